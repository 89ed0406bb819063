/*
 * Checks the text of native stack traces: one line for each frame, innermost first, with a number
 * of frames to skip and an upper limit. The helpers take a trace at a known place and split it
 * into lines, which the tests count or compare. They are kept out of line because an inlined
 * helper would have no frame of its own and would shift the lines.
 */
#include "Runtime/Foundation/Platform/NativeStackTrace.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Foundation/Strings/String.h"

namespace morix
{
namespace
{
// getline drops each newline and yields nothing after the last one, so the number of lines equals
// the number of frames.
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
    String trace;
    GetNativeStackTrace(trace, framesToSkip);
    return Lines(trace);
}

// The trace taken here, and the address this function returns to.
__attribute__((noinline)) std::vector<std::string> TraceAndCallerAddress(std::string& callerAddress)
{
    char text[32];
    std::snprintf(text, sizeof text, "[%p]", __builtin_return_address(0));
    callerAddress = text;
    String trace;
    GetNativeStackTrace(trace, 0);
    return Lines(trace);
}

volatile int s_Sink = 0;
// Depth 300 puts 301 frames of this function on the stack, well past the limit of 128.
__attribute__((noinline)) std::vector<std::string> TraceFromDepth(int depth)
{
    if (depth == 0)
        return TraceFromHere(0);
    std::vector<std::string> lines = TraceFromDepth(depth - 1);
    s_Sink = s_Sink + 1; // keeps the recursion from becoming a loop
    return lines;
}

TEST(NativeStackTrace, GivesOneNonEmptyLinePerFrame)
{
    // Starts with text in it to show that the trace replaces the string instead of being appended.
    String trace("left over");
    GetNativeStackTrace(trace, 0);
    ASSERT_FALSE(trace.empty());
    EXPECT_EQ(trace.c_str()[trace.length() - 1], '\n');
    EXPECT_EQ(std::string(trace.c_str()).find("left over"), std::string::npos);
    const std::vector<std::string> lines = Lines(trace);
    EXPECT_GE(lines.size(), 3u);
    EXPECT_LE(lines.size(), static_cast<size_t>(kMaxNativeStackFrames));
    for (const std::string& line : lines)
        EXPECT_FALSE(line.empty());
}

TEST(NativeStackTrace, SkipsTheAskedNumberOfFramesFromTheInside)
{
    std::vector<std::string> traces[3];
    // One call site, so every frame outside TraceFromHere is the same in all three.
    for (int skip = 0; skip < 3; ++skip)
        traces[skip] = TraceFromHere(skip);
    ASSERT_GE(traces[0].size(), 4u);
    for (int skip = 1; skip < 3; ++skip)
        EXPECT_EQ(traces[skip], std::vector<std::string>(traces[0].begin() + skip, traces[0].end())) << skip;
    // A negative skip counts as zero. Only the sizes are compared, because this call site has a
    // different return address from the loop's.
    EXPECT_EQ(TraceFromHere(-5).size(), traces[0].size());
}

TEST(NativeStackTrace, FirstFrameIsTheCallerOfGetNativeStackTrace)
{
    std::string callerAddress;
    const std::vector<std::string> lines = TraceAndCallerAddress(callerAddress);
    ASSERT_FALSE(callerAddress.empty());
    ASSERT_GE(lines.size(), 2u);
    // Line 0 is TraceAndCallerAddress itself, so line 1 is where it returns to.
    EXPECT_NE(lines[1].find(callerAddress), std::string::npos) << lines[1] << " vs " << callerAddress;
}

TEST(NativeStackTrace, StopsAt128Frames) { EXPECT_EQ(TraceFromDepth(300).size(), static_cast<size_t>(kMaxNativeStackFrames)); }

TEST(NativeStackTrace, SkippingMoreFramesThanExistGivesAnEmptyTrace)
{
    String trace("old");
    // The stack under a test body is shallower than the limit, so nothing remains and the old text
    // must go too.
    GetNativeStackTrace(trace, kMaxNativeStackFrames);
    EXPECT_TRUE(trace.empty());
}
} // namespace
} // namespace morix
