#pragma once
// The GPU fence manager's per-frame poll, which retires the fences that have passed. The
// manager installs its poll when the device reports fence support and removes it when it is
// destroyed; without one, polling does nothing.
//
// Threads: installed and polled on the main thread.

namespace morix
{
void SetGpuFencePoller(void (*poll)());
bool HasGpuFencePoller();
void PollGpuFences();
} // namespace morix
