/*
 * Checks how managed stack information is made readable: finding a file and line in trace text,
 * rewriting Mono's raw trace, and resolving a code address to a managed method. The text search
 * depends on a shared project folder, which its test sets for each case. Rewriting and address
 * lookup need a scripting manager and leave their output untouched without one.
 */
#include "Runtime/Mono/Runtime/ManagedStackTrace.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
TEST(ManagedStackTrace, FileAndLineComeFromTheFirstFrameInTheProject)
{
    struct Case
    {
        const char* projectFolder;
        const char* trace;
        bool found;
        const char* file;
        int32_t line;
    };
    // The first frame inside the project wins, and a relative path counts as inside. With
    // /home/me/game/ set, C:\Other\lib.cs:3 is passed over for Assets/Main.cs:7; if no frame
    // qualifies, the first position is used after all. With no folder set, the first position wins
    // at once. Backslashes come back as slashes.
    const Case cases[] = {
        {"", "Foo:Bar () (at Assets/Scripts/Foo.cs:42)\n", true, "Assets/Scripts/Foo.cs", 42},
        {"", "Foo:Bar () (at Assets\\Sub\\Foo.cs:5)\n", true, "Assets/Sub/Foo.cs", 5},
        {"/home/me/game/", "A:B () (at C:\\Other\\lib.cs:3)\nC:D () (at Assets/Main.cs:7)\n", true, "Assets/Main.cs", 7},
        {"/home/me/game/", "A:B () (at C:\\Other\\lib.cs:3)\nC:D () (at D:\\x.cs:8)\n", true, "C:/Other/lib.cs", 3},
        {"", "A:B () (at C:\\Other\\lib.cs:3)\nC:D () (at Assets/Main.cs:7)\n", true, "C:/Other/lib.cs", 3},
        {"C:/Other/", "A:B () (at C:\\Other\\lib.cs:3)\n", true, "C:/Other/lib.cs", 3},
        {"", "Foo:Bar () without a position\n", false, "untouched", 99},
        {"", "(at", false, "untouched", 99},
        {"", "Foo:Bar () (at nowhere)\n", false, "untouched", 99},
    };
    for (const Case& c : cases)
    {
        SetProjectFolder(String(c.projectFolder));
        // A failed search must leave both outputs as they were, which is what untouched and 99
        // show.
        String file("untouched");
        int32_t line = 99;
        EXPECT_EQ(ExtractFileAndLineFromStackTrace(String(c.trace), line, file), c.found) << c.trace;
        EXPECT_EQ(std::string(file.c_str()), c.file) << c.trace;
        EXPECT_EQ(line, c.line) << c.trace;
    }
    // The folder outlives the test, so it is emptied for whatever runs next.
    SetProjectFolder(String());
}

TEST(ManagedStackTrace, PostprocessingNeedsTheScriptingManager)
{
    const char* trace =
        "  at Morix.Tests.Foo.Bar (int) [0x00001] in /src/Foo.cs:12 \n  at Morix.Tests.Foo.Main () [0x00000] in <filename unknown>:0 \n";
    String result("untouched");
    PostprocessManagedStackTrace(trace, result);
    EXPECT_EQ(std::string(result.c_str()), "untouched");
    test::ScopedScriptingManager manager;
    PostprocessManagedStackTrace(trace, result);
    // The leading "at" and the bracketed offset go, the dot before the method becomes a colon, and
    // the position moves into "(at file:line)". The second frame has an unknown file, so its
    // position is dropped altogether.
    EXPECT_EQ(std::string(result.c_str()), "Morix.Tests.Foo:Bar (int) (at /src/Foo.cs:12)\nMorix.Tests.Foo:Main ()\n");
}

namespace MORIX_TEST_LOCAL
{
void* s_CapturedAddress = nullptr;
// Must not be inlined: the builtin gives the return address of the function it ends up in, which
// has to be this one for the address to lie in the managed caller's code.
__attribute__((noinline)) void CaptureCaller() { s_CapturedAddress = __builtin_return_address(0); }

// The address an internal call returns to lies in code the runtime compiled for the managed
// caller; a native address does not.
TEST(ManagedStackTrace, NativeAddressesResolveToManagedMethods)
{
    // Has to come before the managed call, since Mono finds the native function by this registered
    // name.
    RegisterInternalCall("Morix.Tests.Frames::Capture", reinterpret_cast<const void*>(&CaptureCaller));
    test::CallTestMethod("Frames", "CallCapture");
    ASSERT_NE(s_CapturedAddress, nullptr);
    ManagedStackFrame frame;
    frame.line = 77;
    EXPECT_FALSE(ResolveManagedStackFrame(s_CapturedAddress, frame)) << "no scripting manager";
    test::ScopedScriptingManager manager;
    // An address in native code is refused, and the frame keeps its line and its empty name.
    EXPECT_FALSE(ResolveManagedStackFrame(reinterpret_cast<void*>(&CaptureCaller), frame));
    EXPECT_EQ(frame.line, 77);
    EXPECT_TRUE(frame.methodName.empty());
    ASSERT_TRUE(ResolveManagedStackFrame(s_CapturedAddress, frame));
    EXPECT_NE(std::string(frame.methodName.c_str()).find("Capture"), std::string::npos) << frame.methodName.c_str();
    EXPECT_NE(std::string(frame.fullMethodName.c_str()).find("Morix.Tests.Frames:"), std::string::npos) << frame.fullMethodName.c_str();
    EXPECT_STREQ(frame.imageName.c_str(), "Morix.TestFixtures");
    EXPECT_EQ(frame.line, 77) << "the fixtures carry no debug information";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
