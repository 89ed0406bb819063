#pragma once
// What the scanner and the parser of the expression language share: the token codes (the
// parser's numbering, also the order its messages list expected tokens in), the 128-byte token
// value that doubles as the parser's semantic value, and the parser's entry point.

#include <cstdint>

namespace morix
{
class ExpressionNode;
class ExpressionSwizzle;
class ExpressionStatementList;
struct ExpressionParseContext;
struct ExpressionScanner;

enum class ExpressionToken : int
{
    End = 0,
    // What the parser is given for a token refused with a report of its own (an identifier too
    // long for the token value, the token where two readings meet ambiguously): the parse fails
    // without a message of its own.
    Refused = 256,
    Float = 258,
    Boolean,
    Integer,
    Identifier,
    Swz,
    Comma,
    Semicolon,
    Assignment,
    And,
    Or,
    Equals,
    NEquals,
    Lt,
    Le,
    Gt,
    Ge,
    Plus,
    Minus,
    Mul,
    Div,
    Not,
    Neg,
    Left,
    Right,
    Return,
    FloatCast,
    IntCast,
    BoolCast,
    Swz1,
    Swz2,
    Swz3,
    Swz4,
};

// Identifier text and the letters of a swizzle fill it whole: 127 characters and a zero.
constexpr int kExpressionTokenTextCapacity = 128;

union ExpressionTokenValue
{
    float floatValue;
    int32_t intValue;
    uint8_t boolValue;
    char text[kExpressionTokenTextCapacity];
    ExpressionNode* node;
    ExpressionSwizzle* swizzle;
    ExpressionStatementList* statements;
};
static_assert(sizeof(ExpressionTokenValue) == 128, "the token value is a 128-byte record");

enum class ExpressionParseResult : int
{
    Success = 0,
    // A syntax error or an ambiguity.
    Failed = 1,
    StackExhausted = 2,
};

// Parses the scanner's tokens into the context's node list, setting its root when the whole
// program is read, in time linear in the tokens. Syntax and ambiguity messages go to the
// context's error sink; an ambiguity is also written to the log with both readings.
ExpressionParseResult ParseExpressionTokens(ExpressionParseContext& context, ExpressionScanner* scanner);
} // namespace morix
