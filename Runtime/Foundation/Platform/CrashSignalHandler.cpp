#include "Runtime/Foundation/Platform/CrashSignalHandler.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <libunwind.h>
#include <signal.h>
#include <ucontext.h>

#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Runtime/Foundation/Logging/LogOutput.h"
#include "Runtime/Foundation/Platform/NativeStackTrace.h"

namespace morix
{
namespace
{
[[noreturn]] void OnCrashSignal(int, siginfo_t*, void*);

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
constexpr size_t kNameBufferSize = 8192;
// The report runs on a stack of its own: the handler may run on the runtime's 16 KiB signal
// stack, which the writer and the unwinder (with the sanitizers' larger frames) could overflow.
constexpr size_t kReportStackSize = 256 * 1024;
// The walk starts in the function that captured the context, which stays live while the walk
// reads its frames. From the handler two steps reach the signal trampoline and the faulting
// frame, which is printed first; from PrintNativeStackTrace one step reaches its caller.
constexpr int kHandlerSkippedSteps = 2;
constexpr int kDirectSkippedSteps = 1;

// Static, not on the stack: the unwinder's context and cursor alone take about 2 KB.
unw_context_t s_Context;
unw_cursor_t s_Cursor;
char s_ProcedureName[kNameBufferSize];
char s_DemangledName[kNameBufferSize];
alignas(16) unsigned char s_ReportStack[kReportStackSize];
ucontext_t s_HandlerContext;
ucontext_t s_ReportContext;

// The demangled name when it fits (at most 8,191 bytes kept), else null.
const char* Demangle(const char* mangled)
{
    int status = 0;
    // A null buffer: the demangler allocates; the text is copied and the block given back.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr)
    {
        std::free(demangled);
        return nullptr;
    }
    const size_t length = std::strlen(demangled);
    const bool fits = length < kNameBufferSize;
    if (fits)
        std::memcpy(s_DemangledName, demangled, length + 1);
    std::free(demangled);
    return fits ? s_DemangledName : nullptr;
}

const char* FrameName(unw_cursor_t& cursor, void* address)
{
    unw_word_t offset = 0;
    s_ProcedureName[0] = '\0';
    if (unw_get_proc_name(&cursor, s_ProcedureName, sizeof s_ProcedureName, &offset) == 0 && s_ProcedureName[0] != '\0')
    {
        const char* demangled = Demangle(s_ProcedureName);
        return demangled != nullptr ? demangled : s_ProcedureName;
    }
    const NativeStackTraceHooks* hooks = GetNativeStackTraceHooks();
    if (hooks != nullptr && hooks->describeManagedCode != nullptr)
        if (const char* managed = hooks->describeManagedCode(address))
            return managed; // not given back: the process is ending
    return s_ProcedureName[0] != '\0' ? s_ProcedureName : "(Unknown)";
}

// Walks from the captured context: the skipped steps, then every frame to the outermost.
void PrintFramesFromContext(int skippedSteps)
{
    if (unw_init_local(&s_Cursor, &s_Context) != 0)
        return;
    for (int i = 0; i < skippedSteps; ++i)
        if (unw_step(&s_Cursor) <= 0)
            return;
    int n = 0;
    do
    {
        unw_word_t instruction = 0;
        unw_get_reg(&s_Cursor, UNW_REG_IP, &instruction);
        // The bytes of "#%-3d%016p in %s\n" in the C library's form of %016p ("0x" and 14
        // zero-padded digits), written without the flag the compiler warns about on %p.
        LogPrintf("#%-3d0x%014" PRIxPTR " in %s\n", n++, static_cast<uintptr_t>(instruction),
                  FrameName(s_Cursor, reinterpret_cast<void*>(instruction)));
    } while (unw_step(&s_Cursor) > 0);
}

void ReportOnOwnStack()
{
    LogPrintf("Receiving unhandled NULL exception\n");
    PrintFramesFromContext(kHandlerSkippedSteps);
}

void OnCrashSignal(int, siginfo_t*, void*)
{
    // The frames stay where they are while the report runs on its own stack and reads them.
    if (unw_getcontext(&s_Context) == 0 && getcontext(&s_ReportContext) == 0)
    {
        s_ReportContext.uc_stack.ss_sp = s_ReportStack;
        s_ReportContext.uc_stack.ss_size = sizeof s_ReportStack;
        s_ReportContext.uc_link = &s_HandlerContext;
        makecontext(&s_ReportContext, &ReportOnOwnStack, 0);
        swapcontext(&s_HandlerContext, &s_ReportContext);
    }
    else
        LogPrintf("Receiving unhandled NULL exception\n");
    RestoreDefaultSignalAction(SIGABRT);
    std::abort();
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
    for (int signalNumber : kCrashSignals)
        InstallCrashSignalHandler(signalNumber);
}

void RemoveCrashHandlers()
{
    RestoreDefaultSignalAction(SIGSEGV);
    RestoreDefaultSignalAction(SIGABRT);
}

void RestoreDefaultSignalAction(int signalNumber)
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signalNumber, &action, nullptr);
}

__attribute__((noinline)) void PrintNativeStackTrace()
{
    if (unw_getcontext(&s_Context) == 0)
        PrintFramesFromContext(kDirectSkippedSteps);
    // Keeps the call above from becoming a jump, which would take this frame out of the walk.
    asm volatile("" ::: "memory");
}
} // namespace morix
