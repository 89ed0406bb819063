/*
 * Checks the reading and ordering of version texts such as 5.6.2f3. The parser reports bad input
 * by a log message while keeping the fields it had read, so both the fields and the log are
 * compared. The ordering checks build their operands with that same parser. The last ones tie the
 * engine's own version to its string and fix the struct's memory layout.
 */
#include "Runtime/Files/Utilities/EngineVersion.h"

#include <cstring>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Utilities/BuildInformation.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct ParseCase
{
    const char* text;
    EngineVersion expected;
    const char* error; // empty when the text is valid
};

TEST(EngineVersion, ParsesFieldsAndStopsAtTheFirstError)
{
    test::ExpectedLogRecords expectedRecords(
        {"separator (.) or end of string expected, got ,", "release type(a|b|f|p|x) or end of string expected, got q",
         "number digit(0 - 9) or end of string expected, got v", "number digit(0 - 9) or end of string expected, got .",
         "number digit(0 - 9) or end of string expected, got z", "number digit(0 - 9) or end of string expected, got 8",
         "number digit(0 - 9) or end of string expected, got 9"});
    // A text that ends before its release letter counts as final, but one that breaks off with an
    // error before that letter stays alpha: 5.6 gives 5.6.0 final, 5,6 gives 5.0.0 alpha. Letters
    // match in upper and lower case, a space ends the version, and the x type takes no build
    // number. A number too large for 32 bits is not stored in part: 2147483648 leaves the major
    // field 0, and the message names 8, the digit that went over the limit.
    const ParseCase cases[] = {
        {"5.0.0a1", {5, 0, 0, kEngineReleaseAlpha, 1}, ""},
        {"5.6.2f3", {5, 6, 2, kEngineReleaseFinal, 3}, ""},
        {"5.6.2F3", {5, 6, 2, kEngineReleaseFinal, 3}, ""},
        {"2017.4.10b12", {2017, 4, 10, kEngineReleaseBeta, 12}, ""},
        {"5.6.1p1 (abcdef)", {5, 6, 1, kEngineReleasePatch, 1}, ""},
        {"5.6", {5, 6, 0, kEngineReleaseFinal, 0}, ""},
        {"5", {5, 0, 0, kEngineReleaseFinal, 0}, ""},
        {"", {0, 0, 0, kEngineReleaseFinal, 0}, ""},
        {nullptr, {0, 0, 0, kEngineReleaseFinal, 0}, ""},
        {"5.6.1x7", {5, 6, 1, kEngineReleaseExperimental, 0}, ""},
        {"5.6.1X", {5, 6, 1, kEngineReleaseExperimental, 0}, ""},
        {"5,6", {5, 0, 0, kEngineReleaseAlpha, 0}, "Invalid version provided - separator (.) or end of string expected, got ,"},
        {"5.6.1q2",
         {5, 6, 1, kEngineReleaseAlpha, 0},
         "Invalid version provided - release type(a|b|f|p|x) or end of string expected, got q"},
        {"v5.6", {0, 0, 0, kEngineReleaseAlpha, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got v"},
        {"5..6", {5, 0, 0, kEngineReleaseAlpha, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got ."},
        {"5.6.2fz", {5, 6, 2, kEngineReleaseFinal, 0}, "Invalid version provided - number digit(0 - 9) or end of string expected, got z"},
        // The largest 32-bit number fits; one more digit is the digit error, not an overflow.
        {"2147483647.1", {2147483647, 1, 0, kEngineReleaseFinal, 0}, ""},
        {"2147483648.1",
         {0, 0, 0, kEngineReleaseAlpha, 0},
         "Invalid version provided - number digit(0 - 9) or end of string expected, got 8"},
        {"5.99999999999",
         {5, 0, 0, kEngineReleaseAlpha, 0},
         "Invalid version provided - number digit(0 - 9) or end of string expected, got 9"},
    };
    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
        test::LogCapture log;
        // Starts from a version with no field at zero, so one the parser fails to reset, such as
        // the build for 5.6, shows.
        EngineVersion version = {1, 2, 3, kEngineReleasePatch, 4};
        ParseEngineVersion(version, c.text);
        EXPECT_EQ(version.m_Major, c.expected.m_Major);
        EXPECT_EQ(version.m_Minor, c.expected.m_Minor);
        EXPECT_EQ(version.m_Revision, c.expected.m_Revision);
        EXPECT_EQ(version.m_ReleaseType, c.expected.m_ReleaseType);
        EXPECT_EQ(version.m_Build, c.expected.m_Build);
        // Valid texts must log nothing at all, so an empty error becomes an empty list, not a list
        // holding one empty message.
        const std::vector<std::string> expectedLog = c.error[0] != '\0' ? std::vector<std::string>{c.error} : std::vector<std::string>{};
        EXPECT_EQ(log.Messages(), expectedLog);
    }
}

TEST(EngineVersion, VersionsOrderFieldByField)
{
    struct Case
    {
        const char* lower;
        const char* higher;
    };
    // Fields weigh in the order major, minor, revision, release type, build, and the types rank a,
    // b, f, p, x. Numbers compare as numbers: 10 comes after 5 and b10 after b2, unlike in text
    // order. A plain 5.6 reads as final build 0 and so sits just below 5.6.0f1.
    const Case cases[] = {
        {"5.6.1f1", "5.6.1p1"}, {"5.6.1p1", "10.1.0a1"}, {"5.6.1a9", "5.6.1b1"}, {"5.6.1b2", "5.6.1b10"},
        {"5.6.1p9", "5.6.1x"},  {"5.6.9f9", "5.7.0a0"},  {"5.6", "5.6.0f1"},
    };
    for (const Case& c : cases)
    {
        const EngineVersion lower = ParseEngineVersion(c.lower);
        const EngineVersion higher = ParseEngineVersion(c.higher);
        EXPECT_TRUE(lower < higher) << c.lower << " < " << c.higher;
        EXPECT_TRUE(higher > lower) << c.higher << " > " << c.lower;
        EXPECT_FALSE(higher < lower);
        EXPECT_FALSE(lower > higher);
        EXPECT_TRUE(lower != higher);
    }
    const EngineVersion same = ParseEngineVersion("5.6.1f1");
    EXPECT_TRUE(same == ParseEngineVersion("5.6.1F1"));
    EXPECT_FALSE(same < ParseEngineVersion("5.6.1f1"));
    EXPECT_FALSE(same > ParseEngineVersion("5.6.1f1"));
}

TEST(EngineVersion, TheEnginesOwnVersionIsItsVersionString)
{
    test::LogCapture log;
    EXPECT_EQ(GetEngineVersion(), ParseEngineVersion(GetEngineVersionWithoutRevision()));
    // Two versions of all zeros would also be equal, so this makes sure the string held a real
    // number.
    EXPECT_GT(GetEngineVersion().m_Major + GetEngineVersion().m_Minor + GetEngineVersion().m_Revision, 0);
    EXPECT_TRUE(log.Messages().empty());
}
// The stored record: five little-endian 32-bit words, written out by hand for 2019.4.31p7.
TEST(EngineVersion, StoredRecordIsFiveWordsInFieldOrder)
{
    const EngineVersion version = ParseEngineVersion("2019.4.31p7");
    // 2019 is 0x7E3, stored low byte first as E3 07, and the patch type is stored as 3. Reordering
    // the fields, renumbering that type or adding padding would change what existing records mean.
    const uint8_t expected[20] = {0xE3, 0x07, 0, 0, 4, 0, 0, 0, 31, 0, 0, 0, 3, 0, 0, 0, 7, 0, 0, 0};
    uint8_t bytes[20];
    std::memcpy(bytes, &version, sizeof(bytes));
    EXPECT_EQ(std::memcmp(bytes, expected, sizeof(bytes)), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
