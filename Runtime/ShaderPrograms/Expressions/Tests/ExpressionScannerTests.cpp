/*
 * Runs short texts through the scanner and compares the token kinds, their values and the
 * characters it echoes. Tokens drives one scanner from creation to destruction and flattens the
 * result into a string, with TokenName supplying the kind names, so a whole scan is checked by one
 * comparison. Further tests pin the byte length, the identifier limit and the messages printed
 * before a fatal exit. Those fatal cases run as death tests, since the call under test ends its
 * process.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionScanner.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"
#include "Runtime/ShaderPrograms/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"

// Parts of the generated scanner's machinery that the language itself never calls: an instance
// without a buffer, and the line setter, which refuses such an instance.
int Expressionlex_init(void** scanner);
// Both declarations must stay at global scope: inside the namespace they would name different
// functions and fail to link.
void Expressionset_lineno(int line, void* scanner);

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char* TokenName(ExpressionToken token)
{
    switch (token)
    {
        case ExpressionToken::End: return "$end";
        case ExpressionToken::Refused: return "refused";
        case ExpressionToken::Float: return "FLOAT";
        case ExpressionToken::Boolean: return "BOOLEAN";
        case ExpressionToken::Integer: return "INTEGER";
        case ExpressionToken::Identifier: return "IDENTIFIER";
        case ExpressionToken::Swz: return "SWZ";
        case ExpressionToken::Comma: return "COMMA";
        case ExpressionToken::Semicolon: return "SEMICOLON";
        case ExpressionToken::Assignment: return "ASSIGNMENT";
        case ExpressionToken::And: return "AND";
        case ExpressionToken::Or: return "OR";
        case ExpressionToken::Equals: return "EQUALS";
        case ExpressionToken::NEquals: return "NEQUALS";
        case ExpressionToken::Lt: return "LT";
        case ExpressionToken::Le: return "LE";
        case ExpressionToken::Gt: return "GT";
        case ExpressionToken::Ge: return "GE";
        case ExpressionToken::Plus: return "PLUS";
        case ExpressionToken::Minus: return "MINUS";
        case ExpressionToken::Mul: return "MUL";
        case ExpressionToken::Div: return "DIV";
        case ExpressionToken::Not: return "NOT";
        case ExpressionToken::Left: return "LEFT";
        case ExpressionToken::Right: return "RIGHT";
        case ExpressionToken::Return: return "RETURN";
        case ExpressionToken::FloatCast: return "FLOAT_CAST";
        case ExpressionToken::IntCast: return "INT_CAST";
        case ExpressionToken::BoolCast: return "BOOL_CAST";
        default: break;
    }
    // A kind missing from the switch shows up as a mark in the token string, so the comparison
    // fails visibly.
    return "?";
}

// The tokens of a text, each with its value ("INTEGER 5", "IDENTIFIER a"), separated by spaces;
// what the scanner echoes to the standard output is returned beside it.
std::string Tokens(const std::string& text, std::string* echoed = nullptr)
{
    // Capture starts before the scanner exists, and GoogleTest allows one stdout capture at a
    // time, so every path from here must reach GetCapturedStdout.
    testing::internal::CaptureStdout();
    ExpressionScanner* scanner = ExpressionScanSource(text.data(), text.size(), nullptr);
    std::string tokens;
    // The bound keeps a scanner that never reports the end from hanging the test; it stops after
    // 1000 tokens.
    for (int guard = 0; guard < 1000; ++guard)
    {
        ExpressionTokenValue value;
        // Cleared for each token, so that no value carries over from the one before.
        std::memset(&value, 0, sizeof(value));
        const ExpressionToken token = ExpressionScanToken(scanner, &value);
        if (token == ExpressionToken::End)
            break;
        if (!tokens.empty())
            tokens += ' ';
        tokens += TokenName(token);
        // Has room for the longest accepted identifier: a space, 127 characters and the terminator
        // make 129.
        char detail[160] = "";
        // The kind decides which member is read. Nine significant digits tell any two floats
        // apart, which is why 0.1 is expected as 0.100000001.
        if (token == ExpressionToken::Integer)
            std::snprintf(detail, sizeof(detail), " %d", value.intValue);
        else if (token == ExpressionToken::Float)
            std::snprintf(detail, sizeof(detail), " %.9g", static_cast<double>(value.floatValue));
        else if (token == ExpressionToken::Boolean)
            std::snprintf(detail, sizeof(detail), " %d", value.boolValue);
        else if (token == ExpressionToken::Identifier || token == ExpressionToken::Swz)
            std::snprintf(detail, sizeof(detail), " %s", value.text);
        tokens += detail;
    }
    // Destroyed before the capture is read, so anything printed during destruction would count as
    // echo too.
    ExpressionScanDestroy(scanner);
    const std::string output = testing::internal::GetCapturedStdout();
    if (echoed != nullptr)
        *echoed = output;
    return tokens;
}

TEST(ExpressionScanner, TokensByLongestMatchThenRuleOrder)
{
    struct Case
    {
        const char* text;
        const char* tokens;
        const char* echoed;
    };
    // A byte that fits no rule is echoed and yields no token, so .5 gives a dot on the output and
    // INTEGER 5. There is no exponent form: 1.5e3 splits into a float and a name. Integers keep
    // their low 32 bits: 4294967297 is 2^32 + 1 and gives 1, while the 23 nines give -1, as the
    // largest signed 64-bit value does when cut to 32 bits. A swizzle takes at most four letters,
    // so the fifth in a.xyzwx starts an identifier. Casts match only without inner spaces.
    const Case cases[] = {
        {"1.5f", "FLOAT 1.5", ""},
        {"1.5e3", "FLOAT 1.5 IDENTIFIER e3", ""},
        {"0.1", "FLOAT 0.100000001", ""},
        {".5", "INTEGER 5", "."},
        {"1.x", "INTEGER 1 SWZ x", ""},
        {"4294967297", "INTEGER 1", ""},
        {"2147483648", "INTEGER -2147483648", ""},
        {"99999999999999999999999", "INTEGER -1", ""},
        {"a.xyzwx", "IDENTIFIER a SWZ xyzw IDENTIFIER x", ""},
        {"a.rgb", "IDENTIFIER a IDENTIFIER rgb", "."},
        {"_a __a1 _1", "IDENTIFIER _a IDENTIFIER __a1 INTEGER 1", "_"},
        {"a // b\nc", "IDENTIFIER a IDENTIFIER c", ""},
        {"a // b", "IDENTIFIER a", ""},
        {"return returns", "RETURN IDENTIFIER returns", ""},
        {"true trueish false", "BOOLEAN 1 IDENTIFIER trueish BOOLEAN 0", ""},
        {"(int)x ( int )", "INT_CAST IDENTIFIER x LEFT IDENTIFIER int RIGHT", ""},
        {"(float)(bool)", "FLOAT_CAST BOOL_CAST", ""},
        {"== != > >= < <= =", "EQUALS NEQUALS GT GE LT LE ASSIGNMENT", ""},
        {"& && | || ! - + * / ; ,", "AND AND OR OR NOT MINUS PLUS MUL DIV SEMICOLON COMMA", ""},
        {"a\r\tb\f", "IDENTIFIER a IDENTIFIER b", "\r\f"},
        {"x ? y # \xc3\xa9", "IDENTIFIER x IDENTIFIER y", "?#\xc3\xa9"},
        {"", "", ""},
    };
    for (const Case& c : cases)
    {
        std::string echoed;
        // This call fills echoed, so it has to come before the check below.
        EXPECT_EQ(Tokens(c.text, &echoed), c.tokens) << c.text;
        EXPECT_EQ(echoed, c.echoed) << c.text;
    }
}

TEST(ExpressionScanner, ReadsOnlyTheGivenBytes)
{
    // Embedded zero bytes are stray bytes; nothing past the length is read.
    const char text[] = {'a', '\0', 'b', ' ', 'c'};
    // The length 3 ends before the space and the c; reading on would add IDENTIFIER c to the
    // tokens.
    std::string echoed;
    EXPECT_EQ(Tokens(std::string(text, 3), &echoed), "IDENTIFIER a IDENTIFIER b");
    // Built with an explicit length, because a literal holding just a zero byte would compare as
    // an empty string.
    EXPECT_EQ(echoed, std::string(1, '\0'));
}

TEST(ExpressionScanner, IdentifiersTooLongForTheTokenFailTheParse)
{
    const std::string longest(127, 'a');
    EXPECT_EQ(Tokens(longest), "IDENTIFIER " + longest);
    // Nothing follows the refusal in the string, so the next token after it is the end.
    EXPECT_EQ(Tokens(longest + "a"), "refused");

    test::ExpressionRun fits;
    EXPECT_TRUE(fits.Parse((longest + " + 1").c_str())) << fits.Errors();
    test::ExpressionRun tooLong;
    EXPECT_FALSE(tooLong.Parse(("1 + " + longest + "b").c_str()));
    EXPECT_EQ(tooLong.Errors(), "identifier longer than 127 characters\n");
    // The refused identifier is the only name in the text, so an empty table shows that it was
    // never entered.
    EXPECT_EQ(tooLong.Names().size(), 0u);
}

TEST(ExpressionScannerDeathTest, ALengthWithoutRoomForTheTerminatorsEndsTheProcess)
{
    // The scanner's buffer counts its size in an int, the two zero bytes included.
    static const char text[] = "a";
    // INT_MAX - 1 plus the two zero bytes is INT_MAX + 1, one more than an int holds; INT_MAX - 2
    // would still fit. The anchors in the pattern require this message to be all that is written
    // to stderr.
    EXPECT_EXIT(ExpressionScanSource(text, static_cast<size_t>(INT_MAX) - 1, nullptr), testing::ExitedWithCode(2),
                "^bad buffer in Expression_scan_bytes\\(\\)\n$");
}
TEST(ExpressionScannerDeathTest, FatalMessagesNameTheScannersOwnFunctions)
{
    // The block runs in the child process, which exits inside the line setter, so the scanner
    // instance is not released here.
    EXPECT_EXIT(
        {
            void* scanner = nullptr;
            Expressionlex_init(&scanner);
            Expressionset_lineno(3, scanner);
        },
        testing::ExitedWithCode(2), "^Expressionset_lineno called with no buffer\n$");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
