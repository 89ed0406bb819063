#pragma once
// The internal calls of MorixEngine.Application (the application registrar), with the two
// pieces of state they own: the target frame rate, which the player core's frame pacing
// reads, and the forwarding of log records to the scripts' Application.CallLogCallback.
//
// The forwarding callback runs on the thread that posted the record; a thread other than the
// main thread is attached to the runtime for the call. Everything else: main thread.

#include <cstdint>

namespace morix
{
// -1 (or anything below 1) means no target; there is no range check.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t rate);

// Adds the forwarding callback to the log callbacks once, or removes it.
void SetLogCallbackDefined(bool defined);
bool IsLogCallbackDefined();
} // namespace morix
