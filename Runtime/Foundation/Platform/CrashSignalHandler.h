#pragma once
// The last-resort report of a native fault. The handler of SIGSEGV, SIGBUS, SIGFPE and
// SIGILL writes "Receiving unhandled NULL exception" and the faulting thread's native stack,
// one "#<n> <address> in <name>" line per frame (libunwind's walk; demangled procedure names,
// else what the managed runtime says about the address, else "(Unknown)"), to the log output
// (LogPrintf, never the cleaned log), then ends the process with SIGABRT.
//
// The managed runtime installs its own handlers after these and passes on the signals it
// does not handle (its signal chaining); SIGPWR, SIGXCPU, SIGQUIT and SIGPIPE stay the
// runtime's. Chained calls run on the runtime's 16 KiB alternate signal stack, so the report
// runs on a stack of its own and the walk's state and name buffers live in static storage; the
// frames of the faulting thread are read where they are. Before it aborts, the handler gives
// SIGABRT back its default action: the runtime's own SIGABRT handler would write crash files
// and may end the process with status 0. The handler is not async-signal-safe (it writes
// through stdio): the process is ending.
//
// Installation belongs to the main thread during start-up (the root-domain boot) and the
// runtime's shutdown.

namespace morix
{
// The four handlers, in the order SIGSEGV, SIGBUS, SIGFPE, SIGILL: SA_SIGINFO alone, an empty
// mask. A failed installation writes "Error setting signal handler for signal %d\n" and goes on.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// Default action, empty mask, no flags.
void RestoreDefaultSignalAction(int signalNumber);
// The crash handlers removed at quit and at the runtime's shut-down: SIGSEGV and SIGABRT get
// their default actions back.
void RemoveCrashHandlers();
// The calling thread's stack, written as the handler writes it, from the caller of this function
// outward.
void PrintNativeStackTrace();
} // namespace morix
