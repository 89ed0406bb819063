#pragma once
// The last-resort report of a native fault. The handler of SIGSEGV, SIGBUS, SIGFPE and
// SIGILL writes "Receiving unhandled NULL exception" and the faulting thread's native stack,
// one "#<n> <address> in <name>" line per frame, to the log output (LogPrintf), then ends
// the process with SIGABRT.
//
// The managed runtime installs its own handlers after these and passes on the signals it
// does not handle (its signal chaining); chained calls run on the runtime's small alternate
// signal stack, so the handler keeps its buffers in static storage. Frames without a native
// symbol are named by the managed runtime through CrashHandlerHooks when it has installed
// them, else "(Unknown)". The handler is not async-signal-safe (it writes through stdio):
// the process is ending.
//
// Installation belongs to the main thread during start-up (the root-domain boot) and the
// runtime's shutdown.

namespace morix
{
// The four handlers, in the order SIGSEGV, SIGBUS, SIGFPE, SIGILL. A failed installation
// writes "Error setting signal handler for signal %d" and goes on.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// Default action, empty mask, no flags.
void RestoreDefaultSignalAction(int signalNumber);
// The calling thread's stack, written as the handler writes it.
void PrintNativeStackTrace();

// What the handler asks the managed runtime (see Runtime/Foundation/Callbacks/UpCallSlot.h).
// The runtime installs the record at start-up and removes it at its clean-up.
struct CrashHandlerHooks
{
    // A description of the managed method whose compiled code holds the address, or null.
    const char* (*describeManagedCode)(void* address) = nullptr;
};
void SetCrashHandlerHooks(const CrashHandlerHooks* hooks);
const CrashHandlerHooks* GetCrashHandlerHooks();
} // namespace morix
