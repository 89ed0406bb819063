// Libraries opened at a feature's first use: the record filled from the library, or, for a
// library that is missing, lacks a function or does not match its record, no record and one
// error naming the library, the feature and the reason, however often the feature asks.
#include "Foundation/Platform/FirstUseLibrary.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct MathFunctions
{
    double (*cosine)(double);
    double (*squareRoot)(double);
};

TEST(FirstUseLibraryTest, FillsTheRecordFromTheLibraryAtTheFirstCall)
{
    FirstUseLibrary<MathFunctions> math("libm.so.6", "Arithmetic",
                                        {{"cos", offsetof(MathFunctions, cosine)}, {"sqrt", offsetof(MathFunctions, squareRoot)}});
    test::LogCapture capture;
    const MathFunctions* functions = math.Get();
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(math.Get(), functions);
    EXPECT_EQ(functions->cosine(0.0), 1.0);
    EXPECT_EQ(functions->squareRoot(9.0), 3.0);
    EXPECT_TRUE(capture.Records().empty());
}

TEST(FirstUseLibraryTest, AnUnusableLibraryGivesNoRecordAndOneErrorWithItsReason)
{
    struct Case
    {
        const char* library;
        const char* secondFunction; // null: only the first is listed, which the record does not match
        const char* reason;
    };
    const Case cases[] = {
        {"libmorix-no-such-library.so.1", "sqrt", "libmorix-no-such-library.so.1 could not be loaded"},
        {"libm.so.6", "morix_no_such_function", "libm.so.6 has no function morix_no_such_function"},
        {"libm.so.6", nullptr, "libm.so.6 is listed with functions that do not fill its record"},
        {"", "sqrt", "no library is named for it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.reason);
        test::LogCapture capture;
        FirstUseLibrary<MathFunctions> math =
            c.secondFunction != nullptr
                ? FirstUseLibrary<MathFunctions>(
                      c.library, "Arithmetic",
                      {{"cos", offsetof(MathFunctions, cosine)}, {c.secondFunction, offsetof(MathFunctions, squareRoot)}})
                : FirstUseLibrary<MathFunctions>(c.library, "Arithmetic", {{"cos", offsetof(MathFunctions, cosine)}});
        EXPECT_EQ(math.Get(), nullptr);
        EXPECT_EQ(math.Get(), nullptr);
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("Arithmetic is not available"), std::string::npos) << messages[0];
        EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    }
}

TEST(FirstUseLibraryTest, AFailedOpenLeavesEveryListedFunctionNull)
{
    MathFunctions record{};
    record.cosine = [](double) { return 5.0; };
    const FirstUseFunction functions[] = {{"cos", offsetof(MathFunctions, cosine)},
                                          {"morix_no_such_function", offsetof(MathFunctions, squareRoot)}};
    String error;
    EXPECT_FALSE(OpenFirstUseLibrary("libm.so.6", functions, 2, &record, error));
    EXPECT_EQ(record.cosine, nullptr);
    EXPECT_EQ(record.squareRoot, nullptr);
    EXPECT_FALSE(OpenFirstUseLibrary("libm.so.6", functions, 2, nullptr, error));
    EXPECT_NE(std::string(error.c_str()).find("no record"), std::string::npos);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
