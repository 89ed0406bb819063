#include "Runtime/Foundation/Platform/CrashSignalHandler.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <signal.h>

#include <cinttypes>
#include <cstdlib>

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Foundation/Logging/LogOutput.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CrashHandlerHooks*> s_Hooks;

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr int kMaxFrames = 256;
// The printer's own frame, the handler's and the signal return trampoline.
constexpr int kHandlerFrames = 3;

// Static, not on the stack: the handler may run on the runtime's 16 KiB signal stack.
void* s_Frames[kMaxFrames];

const char* FrameName(void* address);

// framesToSkip counts the printer's own frame.
__attribute__((noinline)) void PrintFrames(int framesToSkip)
{
    const int count = backtrace(s_Frames, kMaxFrames);
    for (int i = framesToSkip, n = 0; i < count; ++i, ++n)
        LogPrintf("#%-3d0x%016" PRIxPTR " in %s\n", n, reinterpret_cast<uintptr_t>(s_Frames[i]), FrameName(s_Frames[i]));
}

[[noreturn]] void OnCrashSignal(int, siginfo_t*, void*)
{
    LogPrintf("Receiving unhandled NULL exception\n");
    PrintFrames(kHandlerFrames);
    // The managed runtime handles SIGABRT with a crash reporter of its own, which writes
    // report files and may end the process with status 0: abort with the default action.
    RestoreDefaultSignalAction(SIGABRT);
    std::abort();
}

const char* FrameName(void* address)
{
    Dl_info info;
    if (dladdr(address, &info) != 0 && info.dli_sname != nullptr && info.dli_sname[0] != '\0')
        return info.dli_sname;
    const CrashHandlerHooks* hooks = s_Hooks.Get();
    if (hooks != nullptr && hooks->describeManagedCode != nullptr)
        if (const char* managed = hooks->describeManagedCode(address))
            return managed;
    return "(Unknown)";
}
} // namespace

void InstallCrashSignalHandler(int signalNumber)
{
    struct sigaction action = {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        LogPrintf("Error setting signal handler for signal %d\n", signalNumber);
}

void InstallCrashSignalHandlers()
{
    // The first backtrace loads the unwinder, which allocates: not inside the handler.
    backtrace(s_Frames, 1);
    for (int signalNumber : kCrashSignals)
        InstallCrashSignalHandler(signalNumber);
}

void RestoreDefaultSignalAction(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

__attribute__((noinline)) void PrintNativeStackTrace() { PrintFrames(2); }

void SetCrashHandlerHooks(const CrashHandlerHooks* hooks) { s_Hooks.Set(hooks); }
const CrashHandlerHooks* GetCrashHandlerHooks() { return s_Hooks.Get(); }
} // namespace morix
