#pragma once
// The number of processors the system has online, which sizes the main job queue. Tests
// may inject a count in its place to exercise the job system's clamps.
// Any thread.

namespace morix
{
// The system's online-processor count; 1 when the system answers 0 or an error.
int OnlineProcessorCount();

// While a positive count is injected, OnlineProcessorCount answers it instead of asking
// the system; 0 or a negative count removes the injection.
void SetOnlineProcessorCountOverride(int count);
} // namespace morix
