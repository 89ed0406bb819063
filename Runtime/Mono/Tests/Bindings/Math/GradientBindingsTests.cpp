// The gradient's script entry points, called from C# scripts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string ValueScript(const char* method)
{
    test::ScopedScriptingManager manager;
    return test::CallForString("EngineValueScripts", method);
}

TEST(GradientBindings, DefaultGradientHasTwoWhiteOpaqueKeys)
{
    EXPECT_EQ(ValueScript("DefaultGradient"), "(1,1,1,1)@0 (1,1,1,1)@1 | 1@0 1@1 Blend");
}

// Keys are sorted by time, a lone alpha key spreads over the range, and evaluation blends or
// holds by the mode.
TEST(GradientBindings, KeysAreSortedAndEvaluateByMode)
{
    EXPECT_EQ(ValueScript("GradientKeysAndEvaluate"), "(0,0,1,1)@0 (1,0,0,1)@1 | 0.5@0 0.5@1 Blend; (0.5,0,0.5,0.5); fixed (1,0,0,0.5)");
}

// A missing or over-long array is logged and changes nothing, before the native gradient is
// asked for; after Cleanup the gradient is gone and a second Cleanup does nothing.
TEST(GradientBindings, RefusedArraysAndCleanup)
{
    test::LogCapture log;
    EXPECT_EQ(ValueScript("GradientRefusals"), "(1,1,1,1)@0 (1,1,1,1)@1 | 1@0 1@1 Blend; System.NullReferenceException|GetRef; returned; "
                                               "System.NullReferenceException|GetRef; returned");
    const std::vector<std::string> expected = {"SetKeys: Invalid input ColorKey array", "Max number of alpha keys is 8 (given 9)",
                                               "SetKeys: Invalid input AlphaKey array", "SetKeys: Invalid input ColorKey array"};
    EXPECT_EQ(log.Messages(), expected);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
