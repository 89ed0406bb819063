#pragma once
// A deadline for termination requests. SIGTERM and SIGINT reach the player as a quit request
// (the window layer's handler turns them into a quit event that the main loop takes at its next
// pass), which a main thread stuck in one frame never takes. The deadline's handler stands in
// front of the one installed before it: it calls that handler, then arms an alarm. When the main
// loop takes the quit request (AcknowledgeTerminationRequest) the alarm is cancelled; when it
// does not within the deadline, the alarm's handler writes
//     The main thread did not take the termination request (signal 15, SIGTERM) within 5 seconds:
//     ending the process
// to the log output and ends the process by the signal that asked for it (its default action),
// so the parent sees the process terminated by SIGTERM (or SIGINT). An alarm taken more than 2
// seconds after its deadline was held up with the whole process (a stalled machine, a stopped
// process), when the main thread had no time either: the deadline starts again.
//
// Everything the handlers do is async-signal-safe (write(2), sigaction, alarm, clock_gettime,
// kill). The alarm
// is SIGALRM's: nothing else of the player uses it, but for the crash report's own watchdog,
// which replaces it while a fatal signal's report runs.
//
// Threads: install and acknowledge on the main thread; the handlers run on any thread.

namespace morix
{
constexpr unsigned kTerminationDeadlineSeconds = 5;

// Takes SIGTERM and SIGINT when a handler of their own is installed (the window layer's), and
// leaves a signal with its default or ignoring action as it is. Once per process; a later call
// does nothing.
void InstallTerminationDeadline(unsigned seconds = kTerminationDeadlineSeconds);
// The main loop took the quit request: the running deadline, if any, is cancelled.
void AcknowledgeTerminationRequest();
// Whether a termination signal arrived that the main loop has not acknowledged (for tests).
bool IsTerminationRequestPending();
} // namespace morix
