#include "Foundation/Platform/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Strings/String.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> Lines(const String& trace)
{
    std::vector<std::string> lines;
    std::istringstream in(trace.c_str());
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

__attribute__((noinline)) std::vector<std::string> TraceFromHere(int framesToSkip)
{
    const std::vector<std::string> lines = Lines(GetStacktrace(framesToSkip));
    asm volatile("" ::: "memory");
    return lines;
}

volatile int s_Sink = 0;
__attribute__((noinline)) std::vector<std::string> TraceFromDepth(int depth)
{
    if (depth == 0)
        return TraceFromHere(0);
    std::vector<std::string> lines = TraceFromDepth(depth - 1);
    s_Sink = s_Sink + 1; // keeps the recursion from becoming a loop
    return lines;
}

// A stand-in for the managed runtime that knows one address.
void* s_KnownAddress = nullptr;
int s_Freed = 0;
const char* DescribeKnown(void* address) { return address == s_KnownAddress ? strdup("Morix.Tests:Method () [0x1]") : nullptr; }
void FreeDescription(const char* text)
{
    ++s_Freed;
    std::free(const_cast<char*>(text));
}
bool ResolveKnown(void* address, ManagedFrameInfo& info)
{
    if (address != s_KnownAddress)
        return false;
    info.methodName = "Method";
    info.sourceLine = 12;
    return true;
}
const NativeStackTraceHooks kHooks = {&DescribeKnown, &FreeDescription, &ResolveKnown};

class ScopedHooks
{
public:
    ScopedHooks() { SetNativeStackTraceHooks(&kHooks); }
    ~ScopedHooks() { SetNativeStackTraceHooks(nullptr); }
};

TEST(NativeStackTrace, EveryLineEndsWithALineFeedAndNamesExportedFunctions)
{
    const String trace = GetStacktrace(0);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.c_str()[trace.length() - 1], '\n');
    const std::vector<std::string> lines = Lines(trace);
    EXPECT_GE(lines.size(), 3u);
    EXPECT_LE(lines.size(), static_cast<size_t>(kMaxNativeStackFrames));
    // The programs export their symbols, so the C library names this test's body.
    EXPECT_NE(std::string(trace.c_str()).find("NativeStackTrace_EveryLineEndsWithALineFeedAndNamesExportedFunctions_Test8TestBody"),
              std::string::npos)
        << trace.c_str();
}

std::string s_RecordTrace;
void KeepRecordTrace(void*, const LogRecord& record, LogType, bool)
{
    s_RecordTrace = record.stackTrace != nullptr ? record.stackTrace : "";
}

// A log type set to the full native trace: the record carries the stack of the code that logged.
TEST(NativeStackTrace, FullLogTypeRecordsNameTheLoggingFunction)
{
    SetStackTraceType(kLogTypeLog, kStackTraceFull);
    GetEngineCallbacks().log.Register(&KeepRecordTrace, nullptr);
    PostLogMessage("traced", 0, "", 0, kLogModeInfo);
    GetEngineCallbacks().log.Unregister(&KeepRecordTrace, nullptr);
    ResetStackTraceTypesToDefaults();
    EXPECT_NE(s_RecordTrace.find("NativeStackTrace_FullLogTypeRecordsNameTheLoggingFunction_Test8TestBody"), std::string::npos)
        << s_RecordTrace;
}

TEST(NativeStackTrace, SkipsTheAskedNumberOfFramesFromTheInside)
{
    std::vector<std::string> traces[3];
    // One call site, so every frame outside TraceFromHere is the same in all three: the loop
    // must stay a loop (unrolled, each call returns to an address of its own).
#pragma GCC unroll 1
    for (int skip = 0; skip < 3; ++skip)
        traces[skip] = TraceFromHere(skip);
    ASSERT_GE(traces[0].size(), 4u);
    for (int skip = 1; skip < 3; ++skip)
        EXPECT_EQ(traces[skip], std::vector<std::string>(traces[0].begin() + skip, traces[0].end())) << skip;
    EXPECT_TRUE(TraceFromHere(kMaxNativeStackFrames).empty());
}

TEST(NativeStackTrace, StopsAt128Frames) { EXPECT_EQ(TraceFromDepth(300).size(), static_cast<size_t>(kMaxNativeStackFrames)); }

TEST(NativeStackTrace, UnplacedLinesNameTheManagedMethodWhileTheRuntimeIsUp)
{
    // An address the hooks know, alive for the whole program.
    static int local = 0;
    s_KnownAddress = &local;
    struct Case
    {
        const char* line;
        void* address;
        bool hooks;
        const char* expected;
    };
    const Case cases[] = {
        // The four-character column, the 35-character module column, the description.
        {"3   ???  0x00007f1234 0x0 + 12", &local, true, "3   [Mono JITed code]                  Morix.Tests:Method () [0x1]"},
        {"[0x7f00deadbeef]", &local, true, "[0x7[Mono JITed code]                  Morix.Tests:Method () [0x1]"},
        // Before the runtime is up, or for an address it does not know, the line stays.
        {"3   ???  0x00007f1234 0x0 + 12", &local, false, "3   ???  0x00007f1234 0x0 + 12"},
        {"[0x7f00deadbeef]", nullptr, true, "[0x7f00deadbeef]"},
        // Lines the C library placed in a module stay as they are.
        {"/lib/libc.so.6(+0x1234) [0x7f00]", &local, true, "/lib/libc.so.6(+0x1234) [0x7f00]"},
        {"??", &local, true, "??"},
    };
    for (const Case& c : cases)
    {
        s_Freed = 0;
        String output;
        if (c.hooks)
        {
            ScopedHooks hooks;
            EXPECT_TRUE(IsScriptingRuntimeStarted());
            FormatSymbolLine(c.line, c.address, output);
        }
        else
        {
            EXPECT_FALSE(IsScriptingRuntimeStarted());
            FormatSymbolLine(c.line, c.address, output);
        }
        EXPECT_STREQ(output.c_str(), c.expected) << c.line;
        EXPECT_EQ(s_Freed, std::strcmp(c.expected, c.line) != 0 ? 1 : 0) << c.line;
    }
}

TEST(NativeStackTrace, CaptureKeepsOneSlotForTheTerminatorAndHashesTheAddresses)
{
    void* frames[16];
    frames[0] = &frames;
    EXPECT_EQ(CaptureStackFrames(frames, 1, 0), 0u);
    EXPECT_EQ(frames[0], nullptr);

    const uint32_t hash = CaptureStackFrames(frames, 16, 0);
    int count = 0;
    uint32_t expected = 0;
    for (; frames[count] != nullptr; ++count)
        expected ^= (expected << 7) ^ (expected >> 21) ^ static_cast<uint32_t>(reinterpret_cast<uintptr_t>(frames[count]));
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 15);
    EXPECT_EQ(hash, expected);

    // More frames skipped than exist: nothing, hash 0.
    EXPECT_EQ(CaptureStackFrames(frames, 16, 100000), 0u);
    EXPECT_EQ(frames[0], nullptr);
}

// Above 249 addresses the scratch array comes from the temporary allocator.
TEST(NativeStackTrace, RecordDropsTheSkippedFramesOnceAndFormatsThemAll)
{
    CapturedStack whole;
    CaptureStackIntoRecord(whole, 300, 0);
    CapturedStack skipped;
    CaptureStackIntoRecord(skipped, 300, 2);
    ASSERT_GE(whole.frames.size(), 5u);
    // Both were taken from the same test body, one call site apart: the outer frames agree.
    ASSERT_EQ(skipped.frames.size() + 2, whole.frames.size());
    for (size_t i = 1; i < skipped.frames.size(); ++i)
        EXPECT_EQ(skipped.frames[i], whole.frames[i + 2]) << i;
    EXPECT_NE(whole.hash, 0u);
    EXPECT_EQ(Lines(FormatCapturedStack(whole)).size(), whole.frames.size());

    ScopedHooks hooks;
    s_KnownAddress = whole.frames[1];
    dynamic_array<ManagedFrameInfo> managed;
    ResolveManagedFrames(managed, whole);
    ASSERT_EQ(managed.size(), 1u);
    EXPECT_STREQ(managed[0].methodName.c_str(), "Method");
    EXPECT_EQ(managed[0].sourceLine, 12u);
}

TEST(NativeStackTrace, BufferWritersStopAtTheirLimits)
{
    char small[10];
    std::memset(small, 'z', sizeof small);
    WriteStacktraceToBuffer(small, sizeof small, 128);
    EXPECT_LE(std::strlen(small), 9u);
    EXPECT_GT(std::strlen(small), 0u);

    char lines[4096];
    WriteStacktraceToBuffer(lines, sizeof lines, 2);
    const std::string two(lines);
    EXPECT_EQ(std::count(two.begin(), two.end(), '\n'), 2) << two;

    void* frames[8];
    CaptureStackFrames(frames, 8, 0);
    char symbols[4096];
    WriteStackSymbolLines(symbols, sizeof symbols, frames, 3);
    const std::string three(symbols);
    EXPECT_EQ(std::count(three.begin(), three.end(), '\n'), 3) << three;
    char cut[16];
    WriteStackSymbolLines(cut, sizeof cut, frames, 3);
    EXPECT_EQ(std::string(cut), three.substr(0, 15));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
