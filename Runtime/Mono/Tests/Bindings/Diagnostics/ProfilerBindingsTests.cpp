// The profiler's and the player connection's scripting surface, through the test assembly: the
// player does not run the profiler, so every call answers its neutral value, the three setters
// log that the profiler is not supported, and the five memory queries answer the memory
// system.

#include <gtest/gtest.h>

#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/DiagnosticsCalls.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char kSampler[] = "MorixEngine.Profiling.Sampler";
constexpr const char kCustomSampler[] = "MorixEngine.Profiling.CustomSampler";
constexpr const char kRecorder[] = "MorixEngine.Profiling.Recorder";
constexpr const char kProfiler[] = "MorixEngine.Profiling.Profiler";
constexpr const char kConnection[] = "MorixEngine.PlayerConnectionInternal";

TEST(ProfilerBindings, EveryCallButTheMemoryQueriesAnswersItsNeutralValueSilently)
{
    // Each row gives the type, the method, one argument as text and the expected answer as text:
    // "null" for an absent object or string, "0" for a number or an empty list, "void" for no
    // result. The recorder's set_enabled belongs here because it stays silent; the profiler's own
    // set_enabled, set_enableBinaryLog and set_logFile do log and have a test of their own.
    const test::DiagnosticsCallRow rows[] = {
        {kSampler, "get_name", "", "null"},
        {kSampler, "GetRecorderInternal", "", "null"},
        {kSampler, "GetSamplerInternal", "Update", "null"},
        {kSampler, "GetSamplerNamesInternal", "", "0"},
        {kCustomSampler, "CreateInternal", "Mine", "null"},
        {kCustomSampler, "Begin", "", "void"},
        {kCustomSampler, "BeginWithObject", "", "void"},
        {kCustomSampler, "End", "", "void"},
        {kRecorder, "DisposeNative", "", "void"},
        {kRecorder, "get_enabled", "", "false"},
        {kRecorder, "set_enabled", "true", "void"},
        {kRecorder, "get_elapsedNanoseconds", "", "0"},
        {kRecorder, "get_sampleBlockCount", "", "0"},
        {kProfiler, "get_supported", "", "false"},
        {kProfiler, "get_logFile", "", "null"},
        {kProfiler, "get_enableBinaryLog", "", "false"},
        {kProfiler, "get_enabled", "", "false"},
        {kProfiler, "AddFramesFromFile", "frames.data", "void"},
        {kProfiler, "BeginThreadProfiling", "Workers", "void"},
        {kProfiler, "EndThreadProfiling", "", "void"},
        {kProfiler, "BeginSample", "Sample", "void"},
        {kProfiler, "BeginSampleOnly", "Sample", "void"},
        {kProfiler, "EndSample", "", "void"},
        {kProfiler, "get_maxNumberOfSamplesPerFrame", "", "0"},
        {kProfiler, "set_maxNumberOfSamplesPerFrame", "100", "void"},
        {kProfiler, "get_usedHeapSize", "", "0"},
        {kProfiler, "get_usedHeapSizeLong", "", "0"},
        {kProfiler, "GetRuntimeMemorySizeLong", "", "0"},
        {kProfiler, "GetMonoHeapSizeLong", "", "0"},
        {kProfiler, "GetMonoUsedSizeLong", "", "0"},
        {kConnection, "IsConnected", "", "false"},
        {kConnection, "Initialize", "", "void"},
        {kConnection, "RegisterInternal", "id", "void"},
        {kConnection, "UnregisterInternal", "id", "void"},
        {kConnection, "SendMessage", "id", "void"},
        {kConnection, "PollInternal", "", "void"},
        {kConnection, "DisconnectAll", "", "void"},
    };
    // Opened before the first row and read after the last, so one check covers the silence of the
    // whole table. It does not tell which row logged if it fails.
    test::LogCapture capture;
    for (const test::DiagnosticsCallRow& row : rows)
        EXPECT_EQ(test::CallDiagnostics(row.typeName, row.methodName, row.argument), row.answer) << row.typeName << "::" << row.methodName;
    EXPECT_TRUE(capture.Records().empty());
}

// The public forms scripts call (Sampler.Get, Sampler.GetNames, CustomSampler.Create,
// GetRecorder) pass on the neutral answers, the names list untouched; Debug.DrawLine returns
// having drawn nothing; nothing is logged.
TEST(ProfilerBindings, PublicLookupsFindNothingAndADebugLineReturnsSilently)
{
    test::LogCapture capture;
    // The script packs its results into one string, so this single comparison covers the drawn
    // line and all the lookups together.
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "ProfilingAndDebugLine"), "returned / null 0 1 / null / null");
    EXPECT_TRUE(capture.Records().empty());
}

TEST(ProfilerBindings, TheThreeSettersLogThatTheProfilerIsNotSupportedOnEveryCall)
{
    // set_enabled appears with both values because switching the profiler off is refused just like
    // switching it on: the message does not depend on the argument.
    const test::DiagnosticsCallRow rows[] = {
        {kProfiler, "set_enabled", "false", "void"},
        {kProfiler, "set_enabled", "true", "void"},
        {kProfiler, "set_enableBinaryLog", "true", "void"},
        {kProfiler, "set_logFile", "profile.data", "void"},
    };
    for (const test::DiagnosticsCallRow& row : rows)
    {
        // A new capture for each row is what proves "on every call". If the message were logged
        // only the first time, the second row would find no record and stop the test.
        test::LogCapture capture;
        EXPECT_EQ(test::CallDiagnostics(row.typeName, row.methodName, row.argument), row.answer);
        ASSERT_EQ(capture.Records().size(), 1u) << row.methodName << " " << row.argument;
        EXPECT_EQ(capture.Records()[0].message, "Profiler is not supported in this build");
        EXPECT_EQ(capture.Records()[0].type, kLogTypeError);
        // The record carries the path of the bindings' source file, so moving or renaming that
        // file changes this expected text.
        EXPECT_EQ(capture.Records()[0].file, "Runtime/Mono/Bindings/Diagnostics/ProfilerBindings.cpp");
    }
    // The setters above were given "true" and "profile.data". The getters still answer their
    // neutral values, so a refused value is not kept.
    EXPECT_EQ(test::CallDiagnostics(kProfiler, "get_enabled"), "false");
    EXPECT_EQ(test::CallDiagnostics(kProfiler, "get_logFile"), "null");
}

TEST(ProfilerBindings, MemoryQueriesAnswerTheMemorySystem)
{
    MemorySystem& memory = GetMemorySystem();
    // The scripts' thread has a temporary allocator: the refused size and the smallest one
    // accepted.
    EXPECT_EQ(test::CallDiagnostics(kProfiler, "SetTempAllocatorRequestedSize", "1048575"), "false");
    // The two sizes lie on either side of the limit: 1024 * 1024 = 1048576 is accepted and one
    // byte less is refused, so the limit itself is allowed.
    EXPECT_EQ(test::CallDiagnostics(kProfiler, "SetTempAllocatorRequestedSize", "1048576"), "true");
    // Compared exactly, unlike the totals below, because the test counts on this size staying the
    // same between the script's read and the native one.
    EXPECT_EQ(test::CallDiagnostics(kProfiler, "GetTempAllocatorSize"), std::to_string(memory.GetTempAllocatorSize()));
    // Without this check the comparison above would also pass with 0 on both sides.
    EXPECT_NE(memory.GetTempAllocatorSize(), 0u);
    // The totals move with every allocation: each is a live count, and reserved covers unused.
    for (const char* method : {"GetTotalAllocatedMemoryLong", "GetTotalReservedMemoryLong", "GetTotalUnusedReservedMemoryLong"})
    {
        const std::string answer = test::CallDiagnostics(kProfiler, method);
        // std::stoll throws on empty text, so an empty answer stops the test here with a plain
        // failure instead of an exception.
        ASSERT_FALSE(answer.empty());
        EXPECT_GT(std::stoll(answer), 0) << method;
    }
    // The two figures come from separate calls and memory may be allocated in between, so only
    // their order is checked, not an exact difference.
    EXPECT_GE(std::stoull(test::CallDiagnostics(kProfiler, "GetTotalReservedMemoryLong")),
              std::stoull(test::CallDiagnostics(kProfiler, "GetTotalUnusedReservedMemoryLong")));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
