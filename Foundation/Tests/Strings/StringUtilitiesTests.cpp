#include "Foundation/Strings/StringUtilities.h"

#include <gtest/gtest.h>

#include <utility>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/MemoryProbes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LiveAllocationCount;
using test::ReadOnlyText;

std::string Text(const String& s) { return std::string(s.c_str(), s.length()); }

std::vector<std::string> Texts(const dynamic_array<String>& pieces)
{
    std::vector<std::string> texts;
    for (const String& piece : pieces)
        texts.push_back(Text(piece));
    return texts;
}

int Sign(int value) { return (value > 0) - (value < 0); }

TEST(StringUtilities, PrefixAndSuffixTests)
{
    struct Case
    {
        const char* text;
        const char* affix;
        bool prefix, prefixIgnoreCase, suffix, suffixIgnoreCase;
    };
    const Case cases[] = {
        {"abc", "", true, true, true, true},
        {"", "", true, true, true, true},
        {"", "a", false, false, false, false},
        {"abc", "ab", true, true, false, false},
        {"abc", "AB", false, true, false, false},
        {"abc", "bc", false, false, true, true},
        {"abc", "BC", false, false, false, true},
        {"ab", "abc", false, false, false, false},
        {"abc", "abc", true, true, true, true},
        // UTF-8 bytes are not case-folded: capital and small e with acute differ.
        {"\xC3\xA9t\xC3\xA9", "\xC3\x89T", false, false, false, false},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T", false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.affix);
        EXPECT_EQ(HasPrefix(c.text, c.affix), c.prefix);
        EXPECT_EQ(HasPrefixIgnoreCase(c.text, c.affix), c.prefixIgnoreCase);
        EXPECT_EQ(HasSuffix(c.text, std::strlen(c.text), c.affix, std::strlen(c.affix)), c.suffix);
        EXPECT_EQ(HasSuffixIgnoreCase(c.text, std::strlen(c.text), c.affix, std::strlen(c.affix)), c.suffixIgnoreCase);
    }
}

TEST(StringUtilities, HasSuffixUsesTheGivenLengthsNotTheTerminator)
{
    // Only the first three bytes count as the text.
    EXPECT_TRUE(HasSuffix("abcdef", 3, "bc", 2));
    EXPECT_FALSE(HasSuffix("abcdef", 3, "ef", 2));
}

TEST(StringUtilities, ComparisonsTakeBytesAsUnsignedAndFoldOnlyAscii)
{
    struct Case
    {
        const char* a;
        const char* b;
        int exact;      // sign of CompareCString
        int ignoreCase; // sign of CompareIgnoreCase
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "ABD", 1, -1},
        {"ABC", "abc", -1, 0},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"", "", 0, 0},
        // A byte above 0x7F is greater than any ASCII byte.
        {"\xE9", "z", 1, 1},
        {"a\x80", "a\x7F", 1, 1},
        // '[' (0x5B) lies between 'Z' and 'a': folding changes the order.
        {"Z", "[", -1, 1},
        {"\xC3\x89", "\xC3\xA9", -1, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(Sign(CompareCString(c.a, c.b)), c.exact);
        EXPECT_EQ(Sign(CompareIgnoreCase(c.a, c.b)), c.ignoreCase);
    }
    EXPECT_EQ(CompareCString("\xE9", "a"), 0xE9 - 'a');
    EXPECT_EQ(CompareIgnoreCase("B", "a"), 'b' - 'a');
}

TEST(StringUtilities, BoundedComparisonsStopAtTheCountOrTheTerminator)
{
    struct Case
    {
        const char* a;
        const char* b;
        size_t n;
        int exact;
        int ignoreCase;
    };
    const Case cases[] = {
        {"abcX", "abcY", 3, 0, 0}, {"abcX", "abcY", 4, -1, -1}, {"ABcX", "abcY", 3, -1, 0},
        {"ab", "ab", 10, 0, 0},    {"ab", "abc", 10, -1, -1},   {"abc", "xyz", 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " n=" + std::to_string(c.n));
        EXPECT_EQ(Sign(CompareCStringN(c.a, c.b, c.n)), c.exact);
        EXPECT_EQ(Sign(CompareIgnoreCaseN(c.a, c.b, c.n)), c.ignoreCase);
    }
}

TEST(StringUtilities, FindSubstringReturnsTheFirstOccurrence)
{
    const char* text = "abcabc";
    EXPECT_EQ(FindSubstring(text, "ca"), text + 2);
    EXPECT_EQ(FindSubstring(text, "abc"), text);
    EXPECT_EQ(FindSubstring(text, "abd"), nullptr);
    EXPECT_EQ(FindSubstring(text, "CA"), nullptr);
}

TEST(StringUtilities, FindSubstringIgnoreCaseTriesEveryStart)
{
    struct Case
    {
        const char* text;
        const char* pattern;
        int position; // -1: not found
    };
    const Case cases[] = {
        {"aaab", "aab", 1},  {"AAAB", "aab", 1}, {"Hello World", "WORLD", 6},  {"Hello", "", 0}, {"", "a", -1},
        {"abc", "abcd", -1}, {"xyz", "y", 1},    {"\xC3\xA9", "\xC3\x89", -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " / " + c.pattern);
        const char* found = FindSubstringIgnoreCase(c.text, c.pattern);
        if (c.position < 0)
            EXPECT_EQ(found, nullptr);
        else
            EXPECT_EQ(found, c.text + c.position);
    }
    const char* text = "abc";
    EXPECT_EQ(FindSubstringIgnoreCase(text, nullptr), text);
}

TEST(StringUtilities, IsNumberTextAcceptsOneSignOneSeparatorAndADigit)
{
    struct Case
    {
        const char* text;
        bool number;
    };
    const Case cases[] = {
        // clang-format off
        {"-12.5", true}, {"3,5", true}, {"+7", true},   {"7.", true},  {".5", true},  {"0", true},
        {"", false},     {"-", false},  {"1.2.3", false}, {"1-2", false}, {"1e5", false}, {" 5", false},
        {"5 ", false},   {"1.2,3", false}, {".", false}, {"+-1", false}, {"abc", false}, {"1/2", false},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsNumberText(c.text), c.number);
        EXPECT_EQ(IsNumberText(String(c.text)), c.number);
    }
}

TEST(StringUtilities, HasURLSchemeNeedsLettersThenColonSlashSlash)
{
    struct Case
    {
        const char* text;
        bool scheme;
    };
    const Case cases[] = {
        {"abc://host", true}, {"file:///x", true}, {"HTTP://x", true}, {"C:/x", false}, {"://x", false},
        {"1abc://x", false},  {"a1://x", false},   {"http:/x", false}, {"", false},     {"http", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HasURLScheme(String(c.text)), c.scheme);
    }
}

TEST(StringUtilities, ConcatenationsJoinBothPartsWithOneAllocation)
{
    const char* a = "the first part, long enough ";
    const String b("and the second part, long as well");
    const std::string expected = std::string(a) + Text(b);

    const int64_t before = LiveAllocationCount();
    String joined = ConcatCStringString(a, b);
    EXPECT_EQ(LiveAllocationCount() - before, 1);
    EXPECT_EQ(Text(joined), expected);
    EXPECT_EQ(joined.capacity(), expected.size());
    EXPECT_EQ(joined.GetLabel(), kMemString);

    EXPECT_EQ(Text(ConcatCStrings(a, b.c_str())), expected);
    EXPECT_EQ(Text(ConcatStringCString(String(a), b.c_str())), expected);
    EXPECT_EQ(Text(ConcatCStrings("", "")), "");
    EXPECT_EQ(Text(ConcatCStrings("ab", "cd")), "abcd");
}

TEST(StringUtilities, ConcatStringCStringOfBorrowedTextAndNothingStillBorrows)
{
    ReadOnlyText outside("borrowed characters on a read-only page");
    const String borrowed = String::Borrow(outside.c_str(), outside.length());
    const String result = ConcatStringCString(borrowed, "");
    EXPECT_TRUE(result.IsBorrowed());
    EXPECT_EQ(result.c_str(), outside.c_str());

    const String extended = ConcatStringCString(borrowed, "!");
    EXPECT_FALSE(extended.IsBorrowed());
    EXPECT_EQ(Text(extended), std::string(outside.c_str()) + "!");
}

TEST(StringUtilities, JoinWithSeparatorOnlyBetweenTwoNonEmptyParts)
{
    struct Case
    {
        const char* a;
        const char* b;
        const char* joined;
    };
    const Case cases[] = {
        // clang-format off
        {"a", "b", "a/b"}, {"", "b", "b"}, {"a", "", "a"}, {"", "", ""},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.a) + " + " + c.b);
        const String a(c.a, kMemStaticString);
        const String joined = JoinWithSeparator(a, String("/"), String(c.b));
        EXPECT_EQ(Text(joined), c.joined);
        EXPECT_EQ(joined.GetLabel(), kMemStaticString);
    }
}

TEST(StringUtilities, TrimCharactersRemovesSetCharactersAtBothEnds)
{
    struct Case
    {
        const char* text;
        const char* set;
        const char* trimmed;
    };
    const Case cases[] = {
        // clang-format off
        {"  ab c  ", " ", "ab c"}, {"xxx", "x", ""},     {"", " ", ""},         {"abc", "", "abc"},
        {"\t a \n", " \t\n", "a"}, {"xyabcyx", "xy", "abc"}, {"a", "b", "a"}, {"ba", "b", "a"},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("[") + c.text + "] set [" + c.set + "]");
        const String trimmed = TrimCharacters(String(c.text, kMemStaticString), String(c.set));
        EXPECT_EQ(Text(trimmed), c.trimmed);
        EXPECT_EQ(trimmed.GetLabel(), kMemStaticString);
    }
}

TEST(StringUtilities, RemoveWhitespaceDropsEveryWhitespaceByte)
{
    struct Case
    {
        const char* text;
        const char* result;
    };
    const Case cases[] = {
        {" a\tb\nc\vd\fe\rf g ", "abcdefg"},
        {"nothing_to_remove_in_this_long_text", "nothing_to_remove_in_this_long_text"},
        {"   ", ""},
        {"", ""},
        {"a \x01 b", "a\x01"
                     "b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Text(RemoveWhitespace(String(c.text))), c.result);
    }
    const String unchanged("no_whitespace", kMemStaticString);
    EXPECT_EQ(RemoveWhitespace(unchanged).GetLabel(), kMemStaticString);
}

TEST(StringUtilities, SplitStringSkipsEmptyPiecesAndHonoursTheLimit)
{
    struct Case
    {
        const char* text;
        int maxCount;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {",a,,b,", 0, {"a", "b"}},
        {"a,b,c", 2, {"a", "b,c"}},
        {"a,b,c", 1, {"a,b,c"}},
        {"a,b,c", -1, {"a", "b", "c"}},
        {"a,b,c", 3, {"a", "b", "c"}},
        {"a,b,c", 10, {"a", "b", "c"}},
        {",,a,,b", 2, {"a", ",b"}},
        {"", 0, {}},
        {"", 1, {}},
        {"abc", 0, {"abc"}},
        {",", 0, {}},
        {",,,", 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " max " + std::to_string(c.maxCount));
        dynamic_array<String> pieces;
        SplitString(String(c.text), ',', pieces, c.maxCount);
        EXPECT_EQ(Texts(pieces), c.pieces);
    }
}

TEST(StringUtilities, SplitAppendsPiecesUnderTheSourceLabel)
{
    dynamic_array<String> pieces;
    pieces.push_back(String("kept"));
    SplitString(String("one two", kMemStaticString), ' ', pieces);
    ASSERT_EQ(Texts(pieces), (std::vector<std::string>{"kept", "one", "two"}));
    EXPECT_EQ(pieces[1].GetLabel(), kMemStaticString);
    EXPECT_EQ(pieces[2].GetLabel(), kMemStaticString);
}

TEST(StringUtilities, SplitStringAtAnyOfSplitsAtEverySetCharacter)
{
    struct Case
    {
        const char* text;
        const char* separators;
        int maxCount;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a b,c;d", " ,;", 0, {"a", "b", "c", "d"}},
        // The rest after the limit keeps its leading separator.
        {"a, b; c", ", ;", 2, {"a", " b; c"}},
        {"a b", "", 0, {"a b"}},
        {";;", ";", 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " at [" + c.separators + "]");
        dynamic_array<String> pieces;
        SplitStringAtAnyOf(String(c.text), c.separators, pieces, c.maxCount);
        EXPECT_EQ(Texts(pieces), c.pieces);
    }
}

TEST(StringUtilities, SplitArgumentsHonoursQuotes)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a \"b c\" d\"\"e", {"a", "b c", "de"}},
        {"  one\ttwo\n", {"one", "two"}},
        {"\"\"", {""}},
        {"x \"\" y", {"x", "", "y"}},
        {"\"unclosed quote runs to the end", {"unclosed quote runs to the end"}},
        {"pre\"mid dle\"post", {"premid dlepost"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        dynamic_array<String> words;
        SplitArguments(c.text, words);
        EXPECT_EQ(Texts(words), c.words);
        for (const String& word : words)
            EXPECT_EQ(word.GetLabel(), kMemString);
    }
}

TEST(StringUtilities, ReplaceAllNeverOverlapsNorRescans)
{
    struct Case
    {
        const char* text;
        const char* find;
        const char* replacement;
        size_t start;
        const char* result;
    };
    const Case cases[] = {
        {"aaa", "aa", "b", 0, "ba"},
        {"aa", "a", "aa", 0, "aaaa"},
        {"abcabc", "b", "X", 0, "aXcaXc"},
        {"abcabc", "b", "X", 2, "abcaXc"},
        {"abcabc", "bc", "", 0, "aa"},
        {"abcabc", "bc", "<long replacement>", 3, "abca<long replacement>"},
        {"abc", "", "x", 0, "abc"},
        {"abc", "abcd", "x", 0, "abc"},
        {"abc", "bc", "x", 99, "abc"},
        {"abc", "c", "x", 99, "abc"},
        {"path/to/file", "/", "\\", 0, "path\\to\\file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + ": " + c.find + " -> " + c.replacement);
        String text(c.text, kMemStaticString);
        ReplaceAll(text, String(c.find), String(c.replacement), c.start);
        EXPECT_EQ(Text(text), c.result);
        EXPECT_EQ(text.GetLabel(), kMemStaticString);
    }
}

TEST(StringUtilities, InPlaceEditsNeverWriteIntoBorrowedCharacters)
{
    // The outside text is read-only: any write into it faults.
    ReadOnlyText outside("a\\b/c\nd");
    const std::string original = outside.c_str();

    String replaced = String::Borrow(outside.c_str(), outside.length());
    ReplaceAll(replaced, String("/"), String("|"));
    EXPECT_EQ(Text(replaced), "a\\b|c\nd");

    String slashes = String::Borrow(outside.c_str(), outside.length());
    ConvertBackslashesToSlashes(slashes);
    EXPECT_EQ(Text(slashes), "a/b/c\nd");

    String escaped = String::Borrow(outside.c_str(), outside.length());
    EscapeNewlinesAndBackslashes(escaped);
    EXPECT_EQ(Text(escaped), "a\\\\b/c\\nd");

    String unescaped = String::Borrow(outside.c_str(), outside.length());
    UnescapeNewlinesAndBackslashes(unescaped);
    EXPECT_EQ(Text(unescaped), "ab/c\nd");

    EXPECT_EQ(std::string(outside.c_str()), original);
}

TEST(StringUtilities, EscapeAndUnescapeOfNewlinesAndBackslashes)
{
    struct Case
    {
        const char* plain;
        const char* escaped;
    };
    const Case cases[] = {
        {"line1\nline2", "line1\\nline2"},
        {"cr\r\n", "cr\\r\\n"},
        {"back\\slash", "back\\\\slash"},
        {"\\n is not a line feed", "\\\\n is not a line feed"},
        {"nothing special", "nothing special"},
        {"", ""},
        {"\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n\n", "\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n\\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plain);
        String text(c.plain);
        EscapeNewlinesAndBackslashes(text);
        EXPECT_EQ(Text(text), c.escaped);
        UnescapeNewlinesAndBackslashes(text);
        EXPECT_EQ(Text(text), c.plain);
    }
}

TEST(StringUtilities, UnescapeKeepsUnknownEscapesAndATrailingBackslash)
{
    struct Case
    {
        const char* escaped;
        const char* plain;
    };
    const Case cases[] = {
        // clang-format off
        {"\\q", "q"}, {"ab\\", "ab\\"}, {"\\\\\\", "\\\\"}, {"\\r\\n\\t", "\r\nt"}, {"\\", "\\"},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.escaped);
        String text(c.escaped);
        UnescapeNewlinesAndBackslashes(text);
        EXPECT_EQ(Text(text), c.plain);
    }
}

TEST(StringUtilities, ConvertBackslashesToSlashesChangesOnlyBackslashes)
{
    String path("C:\\Program Files\\Game\\\xC3\xA9.txt");
    ConvertBackslashesToSlashes(path);
    EXPECT_EQ(Text(path), "C:/Program Files/Game/\xC3\xA9.txt");
}

TEST(StringUtilities, ScrambleBytesMatchesTheKeyedFormulaAndUndoesItself)
{
    const uint8_t key[] = {0x10, 0xFF, 0x03};
    uint8_t data[300];
    for (size_t i = 0; i < sizeof(data); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 1);
    uint8_t scrambled[sizeof(data)];
    ScrambleBytes(key, sizeof(key), data, sizeof(data), scrambled);
    for (size_t i = 0; i < sizeof(data); ++i)
        ASSERT_EQ(scrambled[i], static_cast<uint8_t>(((i + key[i % 3]) & 0xFF) ^ data[i])) << "byte " << i;

    uint8_t restored[sizeof(data)];
    ScrambleBytes(key, sizeof(key), scrambled, sizeof(scrambled), restored);
    EXPECT_EQ(std::memcmp(restored, data, sizeof(data)), 0);
}

TEST(StringUtilities, ScrambleToHexWritesLowerCaseDigitsAndRoundTrips)
{
    const String key("k");
    String hex;
    ScrambleToHex(key, String("ab"), hex);
    // 'a' ^ ((0 + 'k') & 0xFF), 'b' ^ ((1 + 'k') & 0xFF)
    char expected[5];
    std::snprintf(expected, sizeof(expected), "%02x%02x", 'a' ^ 'k', 'b' ^ ('k' + 1));
    EXPECT_EQ(Text(hex), expected);

    // Short texts use the stack, texts from 2,000 bytes up a temporary block.
    for (size_t length : {size_t(0), size_t(1), size_t(1999), size_t(2000), size_t(5000)})
    {
        SCOPED_TRACE(length);
        std::string plain(length, '\0');
        for (size_t i = 0; i < length; ++i)
            plain[i] = static_cast<char>(i * 31 + 5);
        const String secret("a key of some length");
        String scrambled;
        ScrambleToHex(secret, String(plain.data(), plain.size()), scrambled);
        ASSERT_EQ(scrambled.length(), 2 * length);
        for (char c : Text(scrambled))
            ASSERT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << c;

        String upper(scrambled);
        for (char& c : upper)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        String restored;
        UnscrambleFromHex(secret, upper, restored);
        EXPECT_EQ(Text(restored), plain);
    }
}

TEST(StringUtilities, ScramblingWithAnEmptyKeyIsRefusedWithAnError)
{
    test::LogCapture capture;
    const uint8_t data[] = {1, 2, 3};
    uint8_t output[3] = {};
    ScrambleBytes(nullptr, 0, data, sizeof(data), output);
    EXPECT_EQ(std::memcmp(output, data, sizeof(data)), 0);
    EXPECT_TRUE(capture.Contains("key is empty"));
}

TEST(StringUtilities, NullTextsAreLoggedAndTakenAsEmpty)
{
    test::LogCapture capture;
    EXPECT_TRUE(HasPrefix(nullptr, ""));
    EXPECT_EQ(CompareCString(nullptr, ""), 0);
    EXPECT_FALSE(IsNumberText(static_cast<const char*>(nullptr)));
    EXPECT_EQ(Text(ConcatCStrings(nullptr, "x")), "x");
    EXPECT_FALSE(HasSuffix(nullptr, 3, "a", 1));
    EXPECT_GE(capture.Records().size(), 5u);
}

TEST(StringUtilities, AssignLowercaseFoldsAsciiOnlyAndKeepsLabel)
{
    const String source("MiXeD/Path \xC3\x89Z@[`{", kMemTempAlloc);
    const String lower = AssignLowercase(source);
    EXPECT_STREQ(lower.c_str(), "mixed/path \xC3\x89z@[`{");
    EXPECT_EQ(lower.GetLabel(), kMemTempAlloc);
    EXPECT_STREQ(source.c_str(), "MiXeD/Path \xC3\x89Z@[`{");
}

TEST(StringUtilities, ToUpperASCIIRaisesAsciiLettersOnly)
{
    // Bytes next to the letter ranges and a two-byte UTF-8 letter stay as they are.
    const String source("Transparent+100 \xC3\xA9z@[`{", kMemTempAlloc);
    const String upper = ToUpperASCII(source);
    EXPECT_STREQ(upper.c_str(), "TRANSPARENT+100 \xC3\xA9Z@[`{");
    EXPECT_EQ(upper.GetLabel(), kMemTempAlloc);
    EXPECT_STREQ(source.c_str(), "Transparent+100 \xC3\xA9z@[`{");
    EXPECT_STREQ(ToUpperASCII(String()).c_str(), "");
}

TEST(StringUtilities, AssignLowercaseOfBorrowedTextBorrowsUntilChanged)
{
    static const char kLower[] = "already lower case text";
    static const char kUpper[] = "Needs A Change Here";
    const String lowerBorrowed = String::Borrow(kLower, sizeof(kLower) - 1);
    const String same = AssignLowercase(lowerBorrowed);
    EXPECT_TRUE(same.IsBorrowed());
    EXPECT_EQ(same.c_str(), kLower);
    const String changed = AssignLowercase(String::Borrow(kUpper, sizeof(kUpper) - 1));
    EXPECT_FALSE(changed.IsBorrowed());
    EXPECT_STREQ(changed.c_str(), "needs a change here");
    EXPECT_STREQ(kUpper, "Needs A Change Here");
}
TEST(StringUtilities, StringHasColonLooksAtTheWholeLength)
{
    const std::pair<String, bool> cases[] = {{String("a:b"), true},
                                             {String("ab"), false},
                                             {String(), false},
                                             {String(":"), true},
                                             {String("a rather long text past the inline buffer:"), true}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(StringHasColon(text), expected) << text.c_str();
}
TEST(StringUtilities, FormatWithPlaceholdersReplacesEachIndexOnce)
{
    const String arguments[2] = {String("knight"), String("{0}b,a,")};
    const std::pair<const char*, const char*> cases[] = {
        {"Sprite {0} matches ({1}).", "Sprite knight matches ({0}b,a,)."},
        {"{1}{0}{1}", "{0}b,a,knight{0}b,a,"},
        {"{2} {} {x} {0", "{2} {} {x} {0"},
        {"", ""},
        {"{00}", "knight"},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_STREQ(FormatWithPlaceholders(format, arguments, 2).c_str(), expected) << format;
    EXPECT_STREQ(FormatWithPlaceholders(nullptr, arguments, 2).c_str(), "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
