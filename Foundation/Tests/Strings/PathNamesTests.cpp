/*
 * Table-driven tests for in-place range replacement, path root removal and canonicalizing, file
 * name checks and repairs, and the two escaping schemes. Rows pass C text in as a String, and the
 * Text helper turns a String result into a std::string for comparison. The ReplaceRange tests
 * change their argument and look at it afterwards, while the path and name functions are judged by
 * what they return. The tests share no state, so their order does not matter.
 */
#include "Foundation/Strings/PathNames.h"

#include <gtest/gtest.h>

#include <string>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct OneInOneOut
{
    const char* input;
    const char* expected;
};

// Built from pointer and length, so a wrong length or a NUL inside the text shows up in the
// comparison instead of cutting it short.
std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

// A count that runs past the end is cut to what is left: position 6 of "hello world" leaves 5
// characters, so a count of 100 replaces just "world". A position equal to the length is valid and
// appends.
TEST(PathNames, ReplaceRangeShrinksGrowsAndClampsTheCount)
{
    struct Case
    {
        const char* text;
        size_t position;
        size_t count;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"hello world", 0, 5, "bye", "bye world"},
        {"hello world", 6, 100, "there, friend", "hello there, friend"},
        {"abc", 3, 0, "def", "abcdef"},
        {"abc", 1, 1, "", "ac"},
        {"short", 5, 0, " text grown well past the inline capacity", "short text grown well past the inline capacity"},
        {"", 0, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        String text(c.text);
        ReplaceRange(text, c.position, c.count, c.replacement, std::strlen(c.replacement));
        EXPECT_EQ(Text(text), c.expected) << c.text;
        // The terminator must move with the new length, both when the text shrinks and when it
        // grows out of the inline buffer.
        EXPECT_EQ(text.c_str()[text.length()], '\0');
    }
}

TEST(PathNames, ReplaceRangeWithItsOwnCharacters)
{
    String text("0123456789abcdefghij");
    // The source is characters 10 to 19 of the string being edited. Replacing 2 characters with 10
    // shifts the tail by 8, so the source must be saved or tracked before the tail moves, or the
    // wrong characters would be copied.
    ReplaceRange(text, 0, 2, text.c_str() + 10, 10);
    EXPECT_EQ(Text(text), "abcdefghij23456789abcdefghij");

    // Long enough to take the temporary-memory copy.
    std::string longText(3000, 'x');
    longText += "tail";
    String big(longText.c_str());
    ReplaceRange(big, big.length(), 0, big.c_str(), big.length());
    EXPECT_EQ(Text(big), longText + longText);
}

TEST(PathNames, ReplaceRangeOnABorrowedStringLeavesTheOutsideText)
{
    static const char kOutside[] = "borrowed characters here";
    String text = String::Borrow(kOutside, sizeof(kOutside) - 1);
    // The borrowed array is not the string's to change, so the edit has to go to storage of its
    // own. "lent" is shorter than "borrowed" and would have fitted in place, which makes a stray
    // write visible in kOutside.
    ReplaceRange(text, 0, 8, "lent", 4);
    EXPECT_EQ(Text(text), "lent characters here");
    EXPECT_STREQ(kOutside, "borrowed characters here");
}

// Position 4 is one past the append position of a 3-character string, so the call is ignored
// rather than clamped to an append.
TEST(PathNames, ReplaceRangePastTheEndChangesNothing)
{
    String text("abc");
    ReplaceRange(text, 4, 1, "x", 1);
    EXPECT_EQ(Text(text), "abc");
}

// A drive, a device prefix or a server with its share is removed, and backslashes come out as
// slashes. The slash after the root stays, so "C:/dir/f" gives "/dir/f" but "C:dir" gives "dir". A
// plain leading slash is no root here and is kept.
TEST(PathNames, StripPathRootCases)
{
    const OneInOneOut cases[] = {
        {"//?/C:/dir/f", "/dir/f"},
        {"\\\\?\\C:\\dir\\f", "/dir/f"},
        {"//./C:/dir/f", "/dir/f"},
        {"C:/dir/f", "/dir/f"},
        {"//?/UNC/server/share/dir", "/dir"},
        {"\\\\server\\share\\dir", "/dir"},
        {"//server/share/dir", "/dir"},
        {"C:dir", "dir"},
        {"/usr/lib", "/usr/lib"},
        {"a/b", "a/b"},
        {"//?/C:", ""},
        {"", ""},
    };
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(StripPathRoot(String(c.input))), c.expected) << c.input;
}

// A ".." removes the component before it; with none left it is kept, unless makeRelative is set,
// which drops it along with leading slashes. So "a/../../b" gives "../b", and "../../a" gives "a"
// when made relative. A trailing slash survives, but a path that cancels out entirely becomes
// empty.
TEST(PathNames, CanonicalizePathCases)
{
    struct Case
    {
        const char* input;
        bool makeRelative;
        const char* expected;
    };
    const Case cases[] = {
        {"/a/b/../c", false, "/a/c"},
        {"a/./b/", false, "a/b/"},
        {"a//b", false, "a/b"},
        // clang-format off
        {"/a/..", false, ""},         {"/", false, ""},           {"../a", false, "../a"},
        {"../a", true, "a"},          {"/x/y", true, "x/y"},      {"a/b/", false, "a/b/"},
        // clang-format on
        {"a\\b\\..\\c", false, "a/c"},
        {"a///b////c", false, "a/b/c"},
        {"a/b/../../c", false, "c"},
        // clang-format off
        {"../../a", false, "../../a"}, {"../../a", true, "a"},   {"a/../../b", false, "../b"},
        {"./.", false, ""},           {"", false, ""},            {"/a/./b/.", false, "/a/b"},
        // clang-format on
        {"a/b/..", false, "a"},
        {"a/b/../", false, "a/"},
        {"//a//", true, "a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(CanonicalizePath(String(c.input), c.makeRelative)), c.expected) << c.input << " " << c.makeRelative;
}

TEST(PathNames, CanonicalizeAndNormalizeKeepTheLabel)
{
    const String labelled("a/./b", kMemTempAlloc);
    EXPECT_EQ(CanonicalizePath(labelled, false).GetLabel(), kMemTempAlloc);
    // Root removal comes before the dots are resolved: "C:\data\..\x\y" becomes "/data/../x/y" and
    // then "/x/y".
    EXPECT_EQ(Text(NormalizePath(String("C:\\data\\..\\x\\y"), false)), "/x/y");
    EXPECT_EQ(Text(NormalizePath(String("//?/UNC/srv/share/a/./b"), true)), "a/b");
}

// Result 0 means valid. Separators and a trailing dot or space give 1; a leading space and the
// other banned characters give 2. IsValidFileName must agree with the zero result in each row.
TEST(PathNames, CheckFileNameCases)
{
    struct Case
    {
        const char* name;
        int result;
    };
    const Case cases[] = {
        // clang-format off
        {"con.txt", 1}, {"nul.x", 1}, {"prn.", 1},  {"com1.a", 1}, {"lpt9.b", 1}, {"con", 0},    {"CON.txt", 0},
        {"aux.txt", 0}, {"com10.a", 0}, {"a/b", 1}, {"a\\b", 1},   {"a.", 1},     {"a ", 1},     {" a", 2},
        {"a:b", 2},     {"a?", 2},     {"a\"b", 2}, {"", 0},       {"file.txt", 0}, {"comx.a", 0},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CheckFileName(String(c.name)), c.result) << c.name;
        EXPECT_EQ(IsValidFileName(String(c.name)), c.result == 0) << c.name;
    }
}

TEST(PathNames, InvalidFileNameCharacters)
{
    EXPECT_STREQ(GetInvalidFileNameChars(), "/?<>\\:*|\"");
    for (const char* c = GetInvalidFileNameChars(); *c != '\0'; ++c)
        EXPECT_FALSE(IsValidFileNameChar(*c)) << *c;
    // The terminator of the invalid set is not a member of it, so '\0' counts as valid; a strchr
    // lookup without a check would find it. Dot and space are fine as characters, though their
    // position in a name can still make it invalid.
    for (char c : {'a', ' ', '.', '_', '-', '\0'})
        EXPECT_TRUE(IsValidFileNameChar(c)) << int(c);
}

// Leading spaces are dropped, banned characters become '_', and a final dot or space is replaced
// too: "  a?b. " gives "a_b._". A name that cannot be repaired this way gives an empty string,
// which callers must expect.
TEST(PathNames, MakeValidFileNameCases)
{
    const OneInOneOut cases[] = {
        // clang-format off
        {"  a?b. ", "a_b._"}, {"a..", "a._"}, {"con.txt", ""}, {"   ", ""}, {"", ""},
        {"My Game: Deluxe*", "My Game_ Deluxe_"}, {"fine", "fine"}, {"a/b\\c", "a_b_c"},
        // clang-format on
    };
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(MakeValidFileName(String(c.input))), c.expected) << c.input;
}

// An underscore starts a two-digit hexadecimal code, so "_41" is 'A' and "_5f" an underscore
// itself. A lone final underscore or one before non-hex characters yields a space, and a single
// digit at the end is still taken: "_4" is the byte 4.
TEST(PathNames, UnescapeFileNameCases)
{
    const OneInOneOut cases[] = {
        // clang-format off
        {"_41bc", "Abc"}, {"a_", "a "}, {"_zzq", " q"}, {"plain text", "plain text"}, {"", ""},
        // clang-format on
        {"x_2fy_5f", "x/y_"},
        {"_4", "\x04"},
    };
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(UnescapeFileName(String(c.input))), c.expected) << c.input;
}

// Letters are lowered, a run of slashes becomes one '-', and the text from '?' on is dropped.
// Percent codes are decoded first, so "%2F" also ends up as '-'. An incomplete code is plain text:
// in "ab%4" the '%' itself is escaped as "_25", giving "ab_254".
TEST(PathNames, EscapeUrlAsFileNameCases)
{
    const OneInOneOut cases[] = {
        {"Data://Dir.x/a b/c?q=1", "data_3a-dir_2ex-a b-c"},
        {"%41%2F", "a-"},
        {"A%2fB", "a-b"},
        {"", ""},
        {"ab%4", "ab_254"},
        {"x%", "x_25"},
        {"caf\xE9", "caf_ffffffe9"},
        {"%3a%7E", "_3a_7e"},
        {"a///b", "a-b"},
    };
    for (const OneInOneOut& c : cases)
        EXPECT_EQ(Text(EscapeUrlAsFileName(String(c.input))), c.expected) << c.input;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
