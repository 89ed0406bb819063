#include "Foundation/Platform/CrashSignalHandler.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <libunwind.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Platform/ElfSymbolLookup.h"
#include "Foundation/Platform/NativeStackTrace.h"

// libiberty's demangler in its callback form: the same demangler as the C++ runtime's, whose
// working tables live on the stack and whose text goes to the callback, so it needs no heap.
// Declared here rather than through its header, which clashes with the C library's basename.
extern "C" int cplus_demangle_v3_callback(const char* mangled, int options, void (*callback)(const char*, size_t, void*), void* opaque);

namespace morix
{
namespace
{
void OnCrashSignal(int, siginfo_t*, void*);

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr size_t kNameBufferSize = 8192;
// The report runs on a stack of its own: the handler may run on the runtime's 16 KiB signal
// stack, and the demangler keeps about 110 bytes of tables per byte of the name on the stack
// (a 8,191-byte name takes less than 1 MiB).
constexpr size_t kReportStackSize = 2 * 1024 * 1024;
// Past this the report gives up and the process ends all the same; the report takes well under
// a second on its own.
constexpr unsigned kReportWatchdogSeconds = 4;
// What the managed runtime may take, in all, to name compiled managed frames in one report.
constexpr int64_t kManagedNameBudgetNanoseconds = 1000000000;
// From PrintNativeStackTrace one step reaches its caller. From the handler the walk steps past
// the kernel's signal trampoline; when it finds none, two steps (the handler, the trampoline)
// reach the faulting frame on a direct delivery.
constexpr int kDirectSkippedSteps = 1;
constexpr int kHandlerSkippedSteps = 2;
constexpr int kMostHandlerFrames = 32;
// The demangler's flags of __cxa_demangle: parameters, qualifiers, and bare type names.
constexpr int kDemangleOptions = (1 << 0) | (1 << 1) | (1 << 4);

// ---- Text written with write(2) alone.

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void WriteAll(int descriptor, const char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t written = write(descriptor, bytes, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

// One line built without the heap or stdio; text past its capacity is dropped.
class SignalSafeLine
{
public:
    void Clear() { m_Length = 0; }
    SignalSafeLine& Text(const char* text)
    {
        while (*text != '\0' && m_Length < sizeof m_Bytes)
            m_Bytes[m_Length++] = *text++;
        return *this;
    }
    SignalSafeLine& Decimal(uint64_t value)
    {
        char digits[20];
        int count = 0;
        do
        {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && m_Length < sizeof m_Bytes)
            m_Bytes[m_Length++] = digits[--count];
        return *this;
    }
    // Lower-case digits, at least minimumDigits of them.
    SignalSafeLine& Hex(uint64_t value, int minimumDigits)
    {
        char digits[16];
        int count = 0;
        do
        {
            digits[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        for (int i = count; i < minimumDigits && m_Length < sizeof m_Bytes; ++i)
            m_Bytes[m_Length++] = '0';
        while (count > 0 && m_Length < sizeof m_Bytes)
            m_Bytes[m_Length++] = digits[--count];
        return *this;
    }
    SignalSafeLine& PadTo(size_t column)
    {
        while (m_Length < column && m_Length < sizeof m_Bytes)
            m_Bytes[m_Length++] = ' ';
        return *this;
    }
    size_t Length() const { return m_Length; }
    void WriteTo(int descriptor) const { WriteAll(descriptor, m_Bytes, m_Length); }

private:
    char m_Bytes[kNameBufferSize + 64];
    size_t m_Length = 0;
};

const char* SignalName(int signalNumber)
{
    switch (signalNumber)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

// ---- Names of compiled managed frames, asked on another thread.

// The managed runtime's description of an address allocates and takes the runtime's locks, any
// of which the crashing thread may hold (a fault inside malloc holds the heap's lock): the
// handler hands the address to this thread and waits for the answer within a budget, so the
// report itself never waits on a lock. The thread exists from the handlers' installation on,
// with every signal but the faults blocked; it is not attached to the runtime.
enum ManagedNameState : uint32_t
{
    kManagedNameIdle,
    kManagedNameAsked,
    kManagedNameAnswered,
};

struct ManagedNameLookup
{
    std::atomic<uint32_t> state{kManagedNameIdle};
    // False in a forked child, which has no copy of the thread, and once a lookup ran past the
    // budget (the thread may be stuck on a lock the crashing thread holds).
    std::atomic<bool> usable{false};
    void* address = nullptr;
    bool found = false;
    char answer[kNameBufferSize];
};
ManagedNameLookup s_ManagedNames;

long Futex(std::atomic<uint32_t>& word, int operation, uint32_t value, const timespec* timeout)
{
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), operation, value, timeout, nullptr, 0);
}

void* RunManagedNameLookups(void*)
{
    for (;;)
    {
        const uint32_t state = s_ManagedNames.state.load(std::memory_order_acquire);
        if (state != kManagedNameAsked)
        {
            Futex(s_ManagedNames.state, FUTEX_WAIT_PRIVATE, state, nullptr);
            continue;
        }
        s_ManagedNames.found = false;
        const NativeStackTraceHooks* hooks = GetNativeStackTraceHooks();
        if (hooks != nullptr && hooks->describeManagedCode != nullptr)
            if (const char* description = hooks->describeManagedCode(s_ManagedNames.address))
            {
                std::strncpy(s_ManagedNames.answer, description, sizeof s_ManagedNames.answer - 1);
                s_ManagedNames.answer[sizeof s_ManagedNames.answer - 1] = '\0';
                s_ManagedNames.found = true;
                if (hooks->freeDescription != nullptr)
                    hooks->freeDescription(description);
            }
        s_ManagedNames.state.store(kManagedNameAnswered, std::memory_order_release);
        Futex(s_ManagedNames.state, FUTEX_WAKE_PRIVATE, 1, nullptr);
    }
    return nullptr;
}

void ForgetManagedNameLookupInChild() { s_ManagedNames.usable.store(false, std::memory_order_relaxed); }

void StartManagedNameLookups()
{
    static std::atomic<bool> s_Started{false};
    if (s_Started.exchange(true))
        return;
    // Every signal blocked but the faults: a fault inside the runtime's lookup reaches the crash
    // handler, which parks the thread while the report goes on without it.
    sigset_t blocked;
    sigset_t previous;
    sigfillset(&blocked);
    for (int signalNumber : kCrashSignals)
        sigdelset(&blocked, signalNumber);
    pthread_sigmask(SIG_SETMASK, &blocked, &previous);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attributes, &RunManagedNameLookups, nullptr) == 0)
    {
        pthread_setname_np(thread, "CrashNames");
        pthread_atfork(nullptr, nullptr, &ForgetManagedNameLookupInChild);
        s_ManagedNames.usable.store(true, std::memory_order_release);
    }
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

int64_t s_ManagedNameDeadline = 0;

// The runtime's text for the address, or null: no runtime, no answer, or no time left.
const char* AskManagedName(void* address)
{
    const NativeStackTraceHooks* hooks = GetNativeStackTraceHooks();
    if (hooks == nullptr || hooks->describeManagedCode == nullptr || !s_ManagedNames.usable.load(std::memory_order_acquire))
        return nullptr;
    s_ManagedNames.address = address;
    s_ManagedNames.state.store(kManagedNameAsked, std::memory_order_release);
    Futex(s_ManagedNames.state, FUTEX_WAKE_PRIVATE, 1, nullptr);
    for (;;)
    {
        if (s_ManagedNames.state.load(std::memory_order_acquire) == kManagedNameAnswered)
        {
            s_ManagedNames.state.store(kManagedNameIdle, std::memory_order_relaxed);
            return s_ManagedNames.found ? s_ManagedNames.answer : nullptr;
        }
        const int64_t left = s_ManagedNameDeadline - MonotonicNanoseconds();
        if (left <= 0)
        {
            s_ManagedNames.usable.store(false, std::memory_order_relaxed);
            return nullptr;
        }
        const timespec wait = {static_cast<time_t>(left / 1000000000), static_cast<long>(left % 1000000000)};
        Futex(s_ManagedNames.state, FUTEX_WAIT_PRIVATE, kManagedNameAsked, &wait);
    }
}

// ---- The walk.

enum class WalkContext
{
    // In the crash handler: no heap, no locks, no stdio.
    CrashSignal,
    // PrintNativeStackTrace on a running thread.
    Ordinary,
};

// Written by one walk at a time: the crash report's live in static storage (the unwinder's
// context and cursor alone take about 2 KB), an ordinary walk's on its thread's stack.
struct WalkState
{
    unw_context_t context;
    unw_cursor_t cursor;
    char procedureName[kNameBufferSize];
    char demangledName[kNameBufferSize];
};

struct DemangledText
{
    char* bytes;
    size_t length;
    bool overflowed;
};

void AppendDemangled(const char* text, size_t length, void* opaque)
{
    DemangledText& output = *static_cast<DemangledText*>(opaque);
    if (output.overflowed || length >= kNameBufferSize - output.length)
    {
        output.overflowed = true;
        return;
    }
    std::memcpy(output.bytes + output.length, text, length);
    output.length += length;
}

// The demangled name when it fits (at most 8,191 bytes kept), else null.
const char* Demangle(WalkState& walk, WalkContext context)
{
    if (context == WalkContext::CrashSignal)
    {
        DemangledText output = {walk.demangledName, 0, false};
        if (cplus_demangle_v3_callback(walk.procedureName, kDemangleOptions, &AppendDemangled, &output) == 0 || output.overflowed)
            return nullptr;
        walk.demangledName[output.length] = '\0';
        return walk.demangledName;
    }
    int status = 0;
    // A null buffer: the demangler allocates; the text is copied and the block given back.
    char* demangled = abi::__cxa_demangle(walk.procedureName, nullptr, nullptr, &status);
    if (status != 0 || demangled == nullptr)
    {
        std::free(demangled);
        return nullptr;
    }
    const size_t length = std::strlen(demangled);
    const bool fits = length < kNameBufferSize;
    if (fits)
        std::memcpy(walk.demangledName, demangled, length + 1);
    std::free(demangled);
    return fits ? walk.demangledName : nullptr;
}

bool EndsWith(const char* text, const char* ending)
{
    const size_t length = std::strlen(text);
    const size_t endingLength = std::strlen(ending);
    return length >= endingLength && std::strcmp(text + length - endingLength, ending) == 0;
}

// The runtime's ahead-of-time code lies in its images "<assembly>.dll.so" and "<assembly>.exe.so".
bool IsManagedImagePath(const char* path) { return EndsWith(path, ".dll.so") || EndsWith(path, ".exe.so"); }

// How a frame's line names it: with an offset, past the first byte of the function named, or
// into the file of the module named.
struct FrameLabel
{
    const char* name;
    bool hasOffset;
    uintptr_t offset;
};

// The procedure's raw name into the walk's buffer. libunwind's lookup allocates: the report
// reads the symbol tables itself, at the call instruction (a return address may already lie in
// the next function) except in the interrupted frame, and keeps the function's start.
bool FindProcedureName(WalkState& walk, WalkContext context, uintptr_t address, bool interrupted, uintptr_t& start)
{
    walk.procedureName[0] = '\0';
    if (context == WalkContext::CrashSignal)
        return FindElfSymbolName(interrupted ? address : address - 1, walk.procedureName, sizeof walk.procedureName, &start);
    unw_word_t offset = 0;
    return unw_get_proc_name(&walk.cursor, walk.procedureName, sizeof walk.procedureName, &offset) == 0 && walk.procedureName[0] != '\0';
}

// A crash report's name of a frame outside every function symbol: the managed method when the
// runtime knows the address (code compiled at run time, outside every module, or in an
// ahead-of-time image), else the module's file and the offset into it, in the walk's buffers or
// the managed-name helper's.
FrameLabel CrashFrameLabelOutsideSymbols(WalkState& walk, uintptr_t address, bool interrupted)
{
    uintptr_t bias = 0;
    const bool inModule = FindLoadedModulePath(interrupted ? address : address - 1, walk.procedureName, sizeof walk.procedureName, &bias);
    if (!inModule || IsManagedImagePath(walk.procedureName))
        if (const char* managed = AskManagedName(reinterpret_cast<void*>(address)))
            return {managed, false, 0};
    if (inModule)
        return {walk.procedureName, true, address - bias};
    return {"(Unknown)", false, 0};
}

// The frame's name, in the walk's buffers or the managed-name helper's.
FrameLabel LabelFrame(WalkState& walk, WalkContext context, void* address, bool interrupted)
{
    const auto instruction = reinterpret_cast<uintptr_t>(address);
    uintptr_t start = 0;
    if (FindProcedureName(walk, context, instruction, interrupted, start))
    {
        const char* demangled = Demangle(walk, context);
        const char* name = demangled != nullptr ? demangled : walk.procedureName;
        // The ordinary trace names the procedure alone, as libunwind's lookup gives it.
        if (context == WalkContext::CrashSignal)
            return {name, true, instruction - start};
        return {name, false, 0};
    }
    if (context == WalkContext::CrashSignal)
        return CrashFrameLabelOutsideSymbols(walk, instruction, interrupted);
    const NativeStackTraceHooks* hooks = GetNativeStackTraceHooks();
    if (hooks != nullptr && hooks->describeManagedCode != nullptr)
        if (const char* managed = hooks->describeManagedCode(address))
        {
            // Copied (cut to the buffer) and given back at once.
            std::strncpy(walk.demangledName, managed, sizeof walk.demangledName - 1);
            walk.demangledName[sizeof walk.demangledName - 1] = '\0';
            if (hooks->freeDescription != nullptr)
                hooks->freeDescription(managed);
            return {walk.demangledName, false, 0};
        }
    return {walk.procedureName[0] != '\0' ? walk.procedureName : "(Unknown)", false, 0};
}

SignalSafeLine s_ReportLine;

// "#%-3d%016p in %s\n" in the C library's form of %016p: "0x" and at least 14 hex digits; in a
// crash report the name is followed by "+0x" and its offset in hex when it has one.
void WriteFrameLine(WalkContext context, int index, uintptr_t address, const FrameLabel& label)
{
    if (context == WalkContext::Ordinary)
    {
        LogPrintf("#%-3d0x%014" PRIxPTR " in %s\n", index, address, label.name);
        return;
    }
    SignalSafeLine& line = s_ReportLine;
    line.Clear();
    line.Text("#").Decimal(static_cast<uint64_t>(index)).PadTo(4).Text("0x").Hex(address, 14).Text(" in ").Text(label.name);
    if (label.hasOffset)
        line.Text("+0x").Hex(label.offset, 1);
    line.Text("\n");
    line.WriteTo(GetLogOutputDescriptor());
}

// Every frame from the cursor's to the outermost, numbered from 0.
void PrintFramesFrom(WalkState& walk, WalkContext context)
{
    int n = 0;
    do
    {
        unw_word_t instruction = 0;
        unw_get_reg(&walk.cursor, UNW_REG_IP, &instruction);
        const bool interrupted = n == 0 || unw_is_signal_frame(&walk.cursor) > 0;
        const FrameLabel label = LabelFrame(walk, context, reinterpret_cast<void*>(instruction), interrupted);
        WriteFrameLine(context, n++, static_cast<uintptr_t>(instruction), label);
    } while (unw_step(&walk.cursor) > 0);
}

// The kernel's signal trampoline on x86-64 (glibc's __restore_rt): mov $15, %rax; syscall.
bool IsAtSignalReturn(unw_word_t instruction)
{
    static constexpr unsigned char kSignalReturn[] = {0x48, 0xc7, 0xc0, 0x0f, 0x00, 0x00, 0x00, 0x0f, 0x05};
    return std::memcmp(reinterpret_cast<const void*>(instruction), kSignalReturn, sizeof kSignalReturn) == 0;
}

// Steps past the handler's own frames (and those of a runtime handler that chained to it) to
// the frame the signal interrupted. libunwind marks that frame as the signal frame (older
// releases marked the trampoline before it, which is then stepped over).
bool StepToInterruptedFrame(unw_cursor_t& cursor)
{
    for (int i = 0; i < kMostHandlerFrames; ++i)
    {
        if (unw_is_signal_frame(&cursor) > 0)
        {
            unw_word_t instruction = 0;
            unw_get_reg(&cursor, UNW_REG_IP, &instruction);
            return !IsAtSignalReturn(instruction) || unw_step(&cursor) > 0;
        }
        if (unw_step(&cursor) <= 0)
            return false;
    }
    return false;
}

bool SkipSteps(unw_cursor_t& cursor, int count)
{
    for (int i = 0; i < count; ++i)
        if (unw_step(&cursor) <= 0)
            return false;
    return true;
}

// ---- Faults in compiled managed code, handed to the runtime.

// The runtime's actions that TakeCrashSignalFromRuntime replaced, kept for the traps the runtime
// turns into managed exceptions. Written on the main thread before the signal can come.
struct sigaction s_RuntimeActions[NSIG];
std::atomic<bool> s_ForwardsToRuntime[NSIG];

// Code compiled at run time lies outside every loaded module, the ahead-of-time code in the
// runtime's images.
bool IsCompiledManagedCode(uintptr_t address)
{
    char path[1024];
    if (!FindLoadedModulePath(address, path, sizeof path))
        return true;
    return IsManagedImagePath(path);
}

// True when the runtime's handler took the signal: a trap the kernel raised (not a signal sent)
// in compiled managed code.
bool ForwardedToRuntime(int signalNumber, siginfo_t* information, void* context)
{
    if (signalNumber <= 0 || signalNumber >= NSIG || !s_ForwardsToRuntime[signalNumber].load(std::memory_order_acquire) ||
        information == nullptr || information->si_code <= 0 || context == nullptr)
        return false;
    const auto instruction = static_cast<uintptr_t>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    if (!IsCompiledManagedCode(instruction))
        return false;
    const struct sigaction& action = s_RuntimeActions[signalNumber];
    if ((action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction != nullptr)
        action.sa_sigaction(signalNumber, information, context);
    else if ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler != SIG_DFL && action.sa_handler != SIG_IGN)
        action.sa_handler(signalNumber);
    else
        return false;
    return true;
}

// ---- The handler.

WalkState s_CrashWalk;
alignas(16) unsigned char s_ReportStack[kReportStackSize];
ucontext_t s_HandlerContext;
ucontext_t s_ReportContext;
// The kernel's id of the thread writing the report, 0 before any.
std::atomic<pid_t> s_ReportingThread{0};

pid_t CurrentKernelThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// Ends the process by SIGABRT's default action, which no handler of the runtime can turn into
// a clean exit.
[[noreturn]] void EndProcess()
{
    RestoreDefaultSignalAction(SIGABRT);
    std::abort();
}

// A line of its own: the watchdog may interrupt the report in the middle of one.
SignalSafeLine s_WatchdogLine;

void OnReportWatchdog(int)
{
    SignalSafeLine& line = s_WatchdogLine;
    line.Clear();
    line.Text("The crash report did not end within ").Decimal(kReportWatchdogSeconds).Text(" seconds: ending the process\n");
    line.WriteTo(GetLogOutputDescriptor());
    EndProcess();
}

// SIGALRM's handler ends the process however the report fares; the calling thread takes the
// signal if no other does.
void StartReportWatchdog()
{
    struct sigaction action = {};
    action.sa_handler = &OnReportWatchdog;
    sigfillset(&action.sa_mask);
    sigaction(SIGALRM, &action, nullptr);
    sigset_t alarmOnly;
    sigemptyset(&alarmOnly);
    sigaddset(&alarmOnly, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarmOnly, nullptr);
    alarm(kReportWatchdogSeconds);
}

void WriteSignalLine(int signalNumber, const siginfo_t* information)
{
    char threadName[17] = {};
    prctl(PR_GET_NAME, threadName, 0, 0, 0);
    SignalSafeLine& line = s_ReportLine;
    line.Clear();
    line.Text("Fatal signal ").Decimal(static_cast<uint64_t>(signalNumber)).Text(" (").Text(SignalName(signalNumber)).Text(")");
    // The kernel's own signals (a positive code) carry the faulting address; raised ones do not.
    if (information != nullptr && information->si_code > 0 && signalNumber != SIGABRT)
        line.Text(" at address 0x").Hex(reinterpret_cast<uintptr_t>(information->si_addr), 1);
    line.Text(" on thread \"").Text(threadName).Text("\" (").Decimal(static_cast<uint64_t>(CurrentKernelThreadId())).Text(")\n");
    line.WriteTo(GetLogOutputDescriptor());
}

void ReportOnOwnStack()
{
    static constexpr char kHeading[] = "Receiving unhandled NULL exception\n";
    WriteAll(GetLogOutputDescriptor(), kHeading, sizeof kHeading - 1);
    s_ManagedNameDeadline = MonotonicNanoseconds() + kManagedNameBudgetNanoseconds;
    if (unw_init_local(&s_CrashWalk.cursor, &s_CrashWalk.context) != 0)
        return;
    if (!StepToInterruptedFrame(s_CrashWalk.cursor))
    {
        if (unw_init_local(&s_CrashWalk.cursor, &s_CrashWalk.context) != 0 || !SkipSteps(s_CrashWalk.cursor, kHandlerSkippedSteps))
            return;
    }
    PrintFramesFrom(s_CrashWalk, WalkContext::CrashSignal);
}

void OnCrashSignal(int signalNumber, siginfo_t* information, void* context)
{
    if (ForwardedToRuntime(signalNumber, information, context))
        return;
    const pid_t self = CurrentKernelThreadId();
    pid_t reporting = 0;
    if (!s_ReportingThread.compare_exchange_strong(reporting, self))
    {
        if (reporting == self)
        {
            static constexpr char kFaulted[] = "The crash report itself faulted: ending the process\n";
            WriteAll(GetLogOutputDescriptor(), kFaulted, sizeof kFaulted - 1);
            EndProcess();
        }
        // Another thread writes the one report and ends the process (or its watchdog does).
        for (;;)
            pause();
    }
    StartReportWatchdog();
    HoldLogOutputForReport();
    WriteSignalLine(signalNumber, information);
    // The frames stay where they are while the report runs on its own stack and reads them.
    if (unw_getcontext(&s_CrashWalk.context) == 0 && getcontext(&s_ReportContext) == 0)
    {
        s_ReportContext.uc_stack.ss_sp = s_ReportStack;
        s_ReportContext.uc_stack.ss_size = sizeof s_ReportStack;
        s_ReportContext.uc_link = &s_HandlerContext;
        makecontext(&s_ReportContext, &ReportOnOwnStack, 0);
        swapcontext(&s_HandlerContext, &s_ReportContext);
    }
    else
    {
        static constexpr char kHeading[] = "Receiving unhandled NULL exception\n";
        WriteAll(GetLogOutputDescriptor(), kHeading, sizeof kHeading - 1);
    }
    EndProcess();
}
} // namespace

void InstallCrashSignalHandler(int signalNumber)
{
    if (signalNumber > 0 && signalNumber < NSIG)
        s_ForwardsToRuntime[signalNumber].store(false, std::memory_order_release);
    struct sigaction action = {};
    action.sa_sigaction = &OnCrashSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(signalNumber, &action, nullptr) != 0)
        LogPrintf("Error setting signal handler for signal %d\n", signalNumber);
}

void InstallCrashSignalHandlers()
{
    StartManagedNameLookups();
    // libunwind sets up its caches on its first walk, under a lock of its own: that walk is made
    // here rather than in a handler.
    WalkState& walk = s_CrashWalk;
    if (unw_getcontext(&walk.context) == 0 && unw_init_local(&walk.cursor, &walk.context) == 0)
        unw_step(&walk.cursor);
    for (int signalNumber : kCrashSignals)
        InstallCrashSignalHandler(signalNumber);
}

void TakeCrashSignalFromRuntime(int signalNumber)
{
    struct sigaction current = {};
    if (signalNumber <= 0 || signalNumber >= NSIG || sigaction(signalNumber, nullptr, &current) != 0)
        return;
    const bool runtimeHandler = (current.sa_flags & SA_SIGINFO) != 0
                                    ? current.sa_sigaction != nullptr && current.sa_sigaction != &OnCrashSignal
                                    : current.sa_handler != SIG_DFL && current.sa_handler != SIG_IGN;
    InstallCrashSignalHandler(signalNumber);
    if (!runtimeHandler)
        return;
    s_RuntimeActions[signalNumber] = current;
    s_ForwardsToRuntime[signalNumber].store(true, std::memory_order_release);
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
    WalkState walk;
    if (unw_getcontext(&walk.context) == 0 && unw_init_local(&walk.cursor, &walk.context) == 0 &&
        SkipSteps(walk.cursor, kDirectSkippedSteps))
        PrintFramesFrom(walk, WalkContext::Ordinary);
    // Keeps the call above from becoming a jump, which would take this frame out of the walk.
    asm volatile("" ::: "memory");
}
} // namespace morix
