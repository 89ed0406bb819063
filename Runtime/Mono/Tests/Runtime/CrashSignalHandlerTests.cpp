// The crash handler and the native stack traces beside the running managed runtime: the boot
// installs the engine's handlers before the runtime's and switches chaining on, so native
// faults on any thread reach the engine's handler, faults in managed code stay the runtime's
// (they become exceptions), and compiled managed frames are named in native traces.

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Platform/NativeStackTrace.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/TempFolder.h"

#if defined(__SANITIZE_THREAD__)
#define MORIX_RUNTIME_TESTS_UNDER_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MORIX_RUNTIME_TESTS_UNDER_THREAD_SANITIZER 1
#endif
#endif

namespace morix::test
{
// A fault in native code of its own, named first in the trace. UBSan's null check would end a
// plain null write with status 1 before the fault: this function is left out of its checks.
__attribute__((noinline, no_sanitize("undefined"))) void WriteThroughNullInNativeCode()
{
    static volatile int* volatile s_Null = nullptr;
    *s_Null = 1;
    asm volatile("" ::: "memory");
}

// An integer division by zero in native code (the kernel's trap, not a signal sent).
__attribute__((noinline, no_sanitize("undefined"))) int DivideInNativeCode(int dividend, volatile int* divisor)
{
    return dividend / *divisor;
}

namespace MORIX_TEST_LOCAL
{
MonoString* CaptureNativeStack()
{
    String text = GetStacktrace(0);
    CapturedStack captured;
    CaptureStackIntoRecord(captured, 64, 0);
    dynamic_array<ManagedFrameInfo> managed;
    ResolveManagedFrames(managed, captured);
    text.AppendCString("--- resolved\n");
    for (const ManagedFrameInfo& frame : managed)
    {
        text.Append(frame.imageName);
        text.push_back(' ');
        text.Append(frame.fullMethodName);
        text.push_back('\n');
    }
    return NewManagedString(text.c_str());
}

void FaultInNativeCode() { WriteThroughNullInNativeCode(); }

std::atomic<bool> s_Spinning{false};
void SpinningStarts() { s_Spinning.store(true); }

void RegisterNativeFrameCalls()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterInternalCall("Morix.Tests.NativeFrames::CaptureNativeStack", reinterpret_cast<const void*>(&CaptureNativeStack));
    RegisterInternalCall("Morix.Tests.NativeFrames::FaultInNativeCode", reinterpret_cast<const void*>(&FaultInNativeCode));
    RegisterInternalCall("Morix.Tests.NativeFrames::SpinningStarts", reinterpret_cast<const void*>(&SpinningStarts));
}

// The runtime up with the fixtures, the current folder a fresh one (where the runtime's own
// crash reporter would write its files), then the fault the argument names.
MORIX_CHILD_SCENARIO(FaultBesideTheRuntime)
{
    if (!BootTestRuntime(argc, argv))
        return 1;
    RegisterNativeFrameCalls();
    const std::string where = argv[argc - 2];
    const std::string fault = argv[argc - 1];
    if (chdir(where.c_str()) != 0)
        return 2;
    std::printf("faulting: %s\n", fault.c_str());
    std::fflush(stdout);
    if (fault == "main")
        CallTestMethod("NativeFrames", "FaultFromManagedCaller");
    else if (fault == "attached")
        std::thread([] {
            MonoThread* thread = AttachManagedThread(GetRootManagedDomain());
            WriteThroughNullInNativeCode();
            DetachManagedThread(thread);
        }).join();
    else if (fault == "unattached")
        std::thread([] { WriteThroughNullInNativeCode(); }).join();
    else if (fault == "abort")
        std::thread([] {
            MonoThread* thread = AttachManagedThread(GetRootManagedDomain());
            std::abort();
            DetachManagedThread(thread);
        }).join();
    else if (fault == "managed SIGABRT")
    {
        // A SIGABRT that lands in compiled managed code (sent by another process, say): the
        // runtime's own handler would let the thread go on spinning.
        std::thread spinner([] {
            AttachManagedThread(GetRootManagedDomain());
            CallTestMethod("NativeFrames", "SpinInManagedCode");
        });
        while (!s_Spinning.load())
            std::this_thread::yield();
        // Out of the internal call and into the loop.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pthread_kill(spinner.native_handle(), SIGABRT);
        spinner.join();
    }
    else if (fault == "SIGABRT")
        raise(SIGABRT);
    else if (fault == "unattached SIGFPE")
        std::thread([] { raise(SIGFPE); }).join();
    else if (fault == "unattached division")
        std::thread([] {
            static volatile int s_Zero = 0;
            std::printf("%d\n", DivideInNativeCode(7, &s_Zero));
        }).join();
    else
        raise(fault == "SIGFPE" ? SIGFPE : fault == "SIGILL" ? SIGILL : SIGBUS);
    return 3;
}

// A minute: a signal the engine's handler does not get may leave the child running.
ChildResult RunFault(const TempFolder& folder, const std::string& fault)
{
    return RunChild("FaultBesideTheRuntime", BuiltDataFolder(), {folder.Path(), fault}, {}, std::chrono::minutes(1));
}

bool HasCrashFiles(const TempFolder& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("mono_crash", 0) == 0)
            return true;
    return false;
}

// Null writes on every kind of thread name the faulting function; raised signals and aborts
// reach the same handler, SIGABRT also where it lands in managed code, whose own handler the
// boot replaced. None leaves the runtime's own crash files behind.
TEST(CrashSignalHandlerWithRuntime, NativeFaultsEndWithTheTraceAndSIGABRT)
{
    struct Case
    {
        const char* fault;
        const char* signal;             // the start of the report's first line
        std::vector<const char*> named; // texts the trace must hold
    };
    const char* const segv = "Fatal signal 11 (SIGSEGV) at address 0x0 on thread ";
    const char* const abrt = "Fatal signal 6 (SIGABRT) on thread ";
    const char* const faulting = "in morix::test::WriteThroughNullInNativeCode()+0x";
    const Case cases[] = {
        // The managed caller of the faulting internal call is named by the runtime.
        {"main", segv, {faulting, " in  (wrapper managed-to-native) Morix.Tests.NativeFrames:FaultInNativeCode ()"}},
        {"attached", segv, {faulting}},
        {"unattached", segv, {faulting}},
        {"SIGFPE", "Fatal signal 8 (SIGFPE) on thread ", {}},
        {"SIGILL", "Fatal signal 4 (SIGILL) on thread ", {}},
        {"SIGBUS", "Fatal signal 7 (SIGBUS) on thread ", {}},
        {"SIGABRT", abrt, {}},
        // On threads the runtime does not know, whose own SIGFPE handler would fault.
        {"unattached SIGFPE", "Fatal signal 8 (SIGFPE) on thread ", {}},
        {"unattached division", "Fatal signal 8 (SIGFPE) at address 0x", {"in morix::test::DivideInNativeCode(int, int volatile*)+0x"}},
        {"abort", abrt, {"in abort+0x"}},
        // The interrupted frame is the managed loop, which the runtime names.
        {"managed SIGABRT", abrt, {"#0  0x", " in  Morix.Tests.NativeFrames:SpinInManagedCode ()"}},
    };
    for (const Case& c : cases)
    {
        TempFolder folder;
        const ChildResult result = RunFault(folder, c.fault);
        EXPECT_EQ(result.signal, SIGABRT) << c.fault << "\n" << result.output;
        EXPECT_TRUE(HasLinesInOrder(result.output,
                                    {std::string("faulting: ") + c.fault + "\n" + c.signal, "Receiving unhandled NULL exception\n#0  0x"}))
            << c.fault << "\n"
            << result.output;
        const size_t firstFrame = result.output.find("#0  0x");
        for (const char* text : c.named)
            EXPECT_NE(result.output.find(text, firstFrame), std::string::npos) << c.fault << " " << text << "\n" << result.output;
        EXPECT_FALSE(HasCrashFiles(folder)) << c.fault;
    }
}

TEST(CrashSignalHandlerWithRuntime, FaultInManagedCodeIsStillTheRuntimesException)
{
    EXPECT_EQ(CallForString("NativeFrames", "CatchNullReference"), "caught");
}

// The engine's SIGFPE handler, in front of the runtime's, hands it the trap of managed code.
TEST(CrashSignalHandlerWithRuntime, ADivisionByZeroInManagedCodeIsStillTheRuntimesException)
{
#if defined(MORIX_RUNTIME_TESTS_UNDER_THREAD_SANITIZER)
    GTEST_SKIP() << "the runtime's SIGFPE handler allocates the managed exception inside the signal handler, which ThreadSanitizer "
                    "refuses";
#endif
    EXPECT_EQ(CallForString("NativeFrames", "CatchDivideByZero"), "caught");
}

TEST(CrashSignalHandlerWithRuntime, NativeTracesNameCompiledManagedFrames)
{
    RegisterNativeFrameCalls();
    // The frames are resolved through the scripting manager.
    ScopedScriptingManager manager;
    const std::string text = CallForString("NativeFrames", "StackFromManagedCaller");
    // The symbol line of a compiled managed frame: its first four characters, the label padded
    // to 35 characters, then the runtime's description.
    EXPECT_NE(text.find("[Mono JITed code]                   (wrapper managed-to-native) Morix.Tests.NativeFrames:CaptureNativeStack ()"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("--- resolved\nMorix.TestFixtures (wrapper managed-to-native) Morix.Tests.NativeFrames:CaptureNativeStack ()\n"),
              std::string::npos)
        << text;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
