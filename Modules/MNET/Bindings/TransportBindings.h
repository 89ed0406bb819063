#pragma once
// The internal calls behind the transport's scripting classes (namespace MorixEngine.Networking:
// NetworkTransport, ConnectionConfigInternal, HostTopologyInternal, GlobalConfigInternal and
// ConnectionSimulatorConfig), each registered under its full managed name. Calls of
// NetworkTransport other than start, stop, the started flag, scene ids and the constant
// statistics throw when the library does not run; configuration objects without their record
// throw "GetRef"; script byte arrays are checked against their length before any native call.
//
// Threads: the thread running the script (the main thread).

namespace morix
{
void RegisterTransportBindings();
// The registered names, ending with null.
const char* const* GetTransportBindingNames();
} // namespace morix
