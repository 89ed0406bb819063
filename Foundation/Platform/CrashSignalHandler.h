#pragma once
// The last-resort report of a fatal signal. The handler of SIGSEGV, SIGBUS, SIGFPE, SIGILL and
// SIGABRT writes one report to the log output (never the cleaned log):
//     Fatal signal 6 (SIGABRT) on thread "MorixGfxDeviceW" (12345)
//     Receiving unhandled NULL exception
//     #0  0x00007f12345678 in <name>
// (a kernel-sent fault also names its address), one "#<n> <address> in <name>" line per frame
// from the interrupted one outward (libunwind's walk; demangled procedure names, else what the
// managed runtime says about the address, else "(Unknown)"), then ends the process by SIGABRT.
//
// The report is async-signal-safe: plain write(2) calls to the log's descriptor, libunwind's
// local walk, libiberty's heap-free demangler, static buffers and a stack of its own (the
// handler may run on the runtime's 16 KiB alternate signal stack). A fault inside malloc or
// with any lock held therefore still gets its report. The runtime's description of managed
// code allocates and locks: a helper thread started with the handlers asks for it, and the
// report waits for it for one second at most in all. A watchdog (SIGALRM after 4 seconds)
// ends the process if the report hangs all the same. Only the first thread that faults writes
// a report; others wait for the end; a fault inside the report ends the process at once.
//
// The managed runtime installs its own handlers after these: for SIGSEGV and SIGBUS it passes
// on the signals it does not handle (its signal chaining), so managed null references stay its
// exceptions. The boot takes the others back afterwards: SIGILL and SIGABRT, whose runtime
// handlers write crash files and may end the process in ways that hang (exit from inside the
// handler) or report success, and SIGFPE, whose runtime handler makes a managed exception
// before it looks where the trap is (and faults on a thread the runtime does not know): the
// engine's handler hands the runtime only the arithmetic traps of compiled managed code
// (TakeCrashSignalFromRuntime). SIGPWR, SIGXCPU, SIGQUIT and SIGPIPE stay the runtime's.
//
// Installation belongs to the main thread during start-up (the root-domain boot) and the
// runtime's shutdown.

namespace morix
{
// The five handlers, in the order SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT: SA_SIGINFO alone, an
// empty mask. A failed installation writes "Error setting signal handler for signal %d\n" and
// goes on. The first call also starts the helper thread that names managed frames.
void InstallCrashSignalHandlers();
void InstallCrashSignalHandler(int signalNumber);
// The engine's handler in place of the runtime's, which it keeps and calls for the traps the
// kernel raises in compiled managed code (outside every loaded module, or in the runtime's
// ahead-of-time images "*.dll.so" and "*.exe.so"); every other delivery is the engine's report.
// A later InstallCrashSignalHandler of the signal forgets the runtime's handler.
void TakeCrashSignalFromRuntime(int signalNumber);
// Default action, empty mask, no flags.
void RestoreDefaultSignalAction(int signalNumber);
// The crash handlers removed at quit and at the runtime's shut-down: SIGSEGV and SIGABRT get
// their default actions back.
void RemoveCrashHandlers();
// The calling thread's stack, written as the handler writes it (through LogPrintf, from the
// caller of this function outward), but with libunwind's names of the procedures and no offsets.
// Any thread; not for signal handlers.
void PrintNativeStackTrace();
} // namespace morix
