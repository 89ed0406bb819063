#pragma once
// The profiler's record of the graphics device and the player settings (see
// Runtime/Diagnostics/Profiler/ProfilerServices.h), which the device layer installs at its
// start-up and removes at its clean-up: timer queries of the calling thread's device, the
// "graphicsJobs" setting and the capabilities' timer-query support. Main thread.

namespace morix
{
void InstallProfilerGraphicsServices();
void RemoveProfilerGraphicsServices();
} // namespace morix
