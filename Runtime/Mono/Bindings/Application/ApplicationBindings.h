#pragma once
// The internal calls of MorixEngine.Application (the application registrar), with the
// forwarding of log records to the scripts' Application.CallLogCallback that they own (the
// target frame rate they set is the time manager's, TimeManager.h).
//
// The forwarding callback runs on the thread that posted the record; a thread other than the
// main thread is attached to the runtime for the call. Everything else: main thread.

#include <cstdint>

namespace morix
{
// Adds the forwarding callback to the log callbacks once, or removes it.
void SetLogCallbackDefined(bool defined);
bool IsLogCallbackDefined();
} // namespace morix
