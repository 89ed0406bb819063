#pragma once
// The crash a game can ask for (Application.ForceCrash), to try the crash handling:
//   0  prints "Forcing a crash -- Intentionally Dereferencing NULL pointer" and writes through a
//      null pointer, so the crash signal handler reports the fault and ends the process;
//   1  logs the error "Intentionally caused fatal error" and returns;
//   2  aborts the process.
// Other modes do nothing. Main thread (any thread would do: the process ends).

namespace morix
{
enum ForcedCrashMode : int
{
    kForcedCrashNullDereference = 0,
    kForcedCrashFatalError = 1,
    kForcedCrashAbort = 2,
};

void ForceCrash(ForcedCrashMode mode);
} // namespace morix
