// The scoped expectation of log records: what it keeps off the console, and what fails the test
// that holds it (a missing expected record, any other error), seen through GoogleTest's own
// failure catcher and a console capture around it.
#include "Tools/TestSupport/ExpectedLogRecords.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "Foundation/Logging/Log.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
// A substring test, so an expected text matches whatever prefix or line end the console adds
// around the message.
bool Holds(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
} // namespace

TEST(ExpectedLogRecords, AnExpectedRecordIsCountedAndKeptOffTheConsoleWhileOtherTextStillPrints)
{
    // The capture is opened before the expectation and outlives it, so the text read below also
    // holds whatever is printed while the expectation's scope closes.
    test::ConsoleCapture console;
    {
        test::ExpectedLogRecords expected({"the expected refusal"});
        MORIX_LOG_ERROR("the expected refusal of %d", 7);
        MORIX_LOG_ERROR("the expected refusal of %d", 8);
        MORIX_LOG_WARNING("a warning of its own");
        // Expected texts are counted by their index in the list. Both messages contain text 0 and
        // differ only in the number after it (7 and 8), so the count is 2.
        EXPECT_EQ(expected.Count(0), 2u);
    }
    const std::string text = console.Text();
    EXPECT_FALSE(Holds(text, "the expected refusal")) << text;
    EXPECT_TRUE(Holds(text, "a warning of its own")) << text;
}

TEST(ExpectedLogRecords, AnExpectedRecordThatIsNotLoggedFailsTheTest)
{
    // The inner braces matter: a record can only be called missing once the scope ends, so the
    // expectation must be destroyed inside the statement the macro watches.
    EXPECT_NONFATAL_FAILURE({ test::ExpectedLogRecords expected({"never logged"}); }, "no record held \"never logged\"");
}

TEST(ExpectedLogRecords, AnyOtherErrorFailsTheTestAndStillPrints)
{
    test::ConsoleCapture console;
    // The macro passes only if the statement raises exactly one failure, so this also proves that
    // the expected record adds none of its own.
    EXPECT_NONFATAL_FAILURE(
        {
            test::ExpectedLogRecords expected({"the expected one"});
            MORIX_LOG_ERROR("the expected one");
            MORIX_LOG_ERROR("a stray error");
        },
        "an error record that was not expected: a stray error");
    EXPECT_TRUE(Holds(console.Text(), "a stray error")) << console.Text();
    EXPECT_FALSE(Holds(console.Text(), "the expected one")) << console.Text();
}

TEST(ExpectedLogRecords, AllowedTextsNeedNotBeLoggedAndAnOuterScopeHoldsWhatAnInnerOneDoesNot)
{
    test::ConsoleCapture console;
    {
        // The inner scope is destroyed first. The second text is never logged on purpose: an
        // allowed text that stays away must not fail the test.
        const auto outer = test::ExpectedLogRecords::Allowing({"the outer text", "never logged"});
        test::ExpectedLogRecords inner({"the inner text"});
        MORIX_LOG_ERROR("the inner text");
        MORIX_LOG_ERROR("the outer text");
    }
    EXPECT_EQ(console.Text(), "");
}

TEST(ExpectedLogRecords, ASweepTakesAnyErrorOrWarningButNotAnAssert)
{
    test::ConsoleCapture console;
    // Three records go out and exactly one failure may come back, the assert's, so the swept error
    // and warning must both pass silently.
    EXPECT_NONFATAL_FAILURE(
        {
            const auto sweep = test::ExpectedLogRecords::AllowingAnyErrorOrWarning();
            MORIX_LOG_ERROR("a damaged byte at %d", 3);
            MORIX_LOG_WARNING("a field left at its default");
            PostAssertMessage("a broken invariant", __FILE__, __LINE__);
        },
        "an error record that was not expected: a broken invariant");
    EXPECT_FALSE(Holds(console.Text(), "a damaged byte")) << console.Text();
    EXPECT_FALSE(Holds(console.Text(), "a field left at its default")) << console.Text();
    EXPECT_TRUE(Holds(console.Text(), "a broken invariant")) << console.Text();
}
} // namespace morix
