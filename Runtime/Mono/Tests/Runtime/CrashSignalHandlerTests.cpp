// The crash handler and the native stack traces beside the running managed runtime: the boot
// installs the engine's handlers before the runtime's and switches chaining on, so native
// faults on any thread reach the engine's handler, faults in managed code stay the runtime's
// (they become exceptions), and compiled managed frames are named in native traces.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Foundation/Platform/NativeStackTrace.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Foundation/Tests/Platform/CrashTestsUnderThreadSanitizer.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/TempFolder.h"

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

void RegisterNativeFrameCalls()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    RegisterInternalCall("Morix.Tests.NativeFrames::CaptureNativeStack", reinterpret_cast<const void*>(&CaptureNativeStack));
    RegisterInternalCall("Morix.Tests.NativeFrames::FaultInNativeCode", reinterpret_cast<const void*>(&FaultInNativeCode));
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
    else
        raise(fault == "SIGFPE" ? SIGFPE : fault == "SIGILL" ? SIGILL : SIGBUS);
    return 3;
}

ChildResult RunFault(const TempFolder& folder, const std::string& fault)
{
    return RunChild("FaultBesideTheRuntime", BuiltDataFolder(), {folder.Path(), fault});
}

bool HasCrashFiles(const TempFolder& folder)
{
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().filename().string().rfind("mono_crash", 0) == 0)
            return true;
    return false;
}

// Null writes on every kind of thread name the faulting function; raised signals reach the
// same handler. None leaves the runtime's own crash files behind.
TEST(CrashSignalHandlerWithRuntime, NativeFaultsEndWithTheTraceAndSIGABRT)
{
    MORIX_SKIP_CRASH_REPORT_UNDER_THREAD_SANITIZER();
    struct Case
    {
        const char* fault;
        std::vector<const char*> named; // texts the trace must hold
    };
    const char* const faulting = "in morix::test::WriteThroughNullInNativeCode()\n";
    const Case cases[] = {
        // The managed caller of the faulting internal call is named by the runtime.
        {"main", {faulting, " in  (wrapper managed-to-native) Morix.Tests.NativeFrames:FaultInNativeCode ()"}},
        {"attached", {faulting}},
        {"unattached", {faulting}},
        {"SIGFPE", {}},
        {"SIGILL", {}},
        {"SIGBUS", {}},
    };
    for (const Case& c : cases)
    {
        TempFolder folder;
        const ChildResult result = RunFault(folder, c.fault);
        EXPECT_EQ(result.signal, SIGABRT) << c.fault << "\n" << result.output;
        EXPECT_TRUE(HasLinesInOrder(result.output, {std::string("faulting: ") + c.fault, "Receiving unhandled NULL exception", "#0  0x"}))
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
