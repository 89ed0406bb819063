#pragma once
// The managed side of the native input buffer (Runtime/UserInput/NativeInputBuffer.h):
// MorixEngineInternal.Input.NativeInputSystem of "MorixEngine.InputModule.dll". Its three
// static methods (NotifyDeviceDiscovered, NotifyEvents, NotifyUpdate) are looked up once, on
// the buffer's first question (each missing one logs "Unable to find method %s in [%s]%s.%s"),
// and again after every domain reload; the cache is dropped before a domain unloads. The
// buffer reaches them through the record the scripting runtime layer installs.
//
// RegisterNativeInputSystemBindings registers the class's 11 internal calls; the input
// module registers it into the list run after the core registrars.
//
// Main thread.

namespace morix
{
extern const char* const kInputModuleAssemblyName; // "MorixEngine.InputModule.dll"

void RegisterNativeInputSystemBindings();
// The record's life, with the scripting runtime layer's.
void InstallNativeInputManagedCalls();
void RemoveNativeInputManagedCalls();
} // namespace morix
