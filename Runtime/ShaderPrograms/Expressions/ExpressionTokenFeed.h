#pragma once
// The tokens the parser reads: the scanner's, with the reading of every swizzle made explicit.
//
// A swizzle after an operand can end the operand or any form still open around it (a + b.x is
// a + (b.x) or (a + b).x). The language picks between such readings by rule priority: where
// two readings of the same tokens meet, the one whose top rule has the higher priority wins,
// and a cast (no priority) or two rules of one priority make the meeting ambiguous. Which
// reading wins follows from the forms open at the swizzle, the operator after it and, where an
// assignment stays open, the loosest operator up to the end of the region, so one pass over a
// statement settles every swizzle in about constant time per token: the feed holds back the
// statement's tokens while it reads them, puts a pair of parentheses around the operand each
// swizzle takes, and the deterministic parser then builds exactly that reading. Parentheses
// build no node, so the tree, the order its objects are built in and the type reports are
// those of the chosen reading. An ambiguity is reported where the readings would meet, with
// both readings in the log, and fails the parse.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionGrammar.h"

namespace morix
{
struct ExpressionParseContext;
struct ExpressionScanner;

class ExpressionTokenFeed
{
public:
    ExpressionTokenFeed(ExpressionParseContext& context, ExpressionScanner* scanner);
    ExpressionTokenFeed(const ExpressionTokenFeed&) = delete;
    ExpressionTokenFeed& operator=(const ExpressionTokenFeed&) = delete;

    // The next token for the parser, with its value filled as the scanner fills it.
    ExpressionToken Next(ExpressionTokenValue* value);

private:
    enum class State : uint8_t
    {
        ExpectOperand,
        AfterOperand,
        AfterSemicolon,
        // The end of the text is read, or a syntax error or an ambiguity ends what the parse
        // can read: the tokens after it pass as the scanner gives them.
        Finished,
    };

    enum class FormKind : uint8_t
    {
        Binary,
        // "!" or prefix "-".
        Prefix,
        Cast,
        Assignment,
        // The forms below a region's first token: parentheses, a call's argument, a statement.
        Parenthesis,
        Call,
        Statement,
    };

    enum class Meeting : uint8_t
    {
        None,
        // The readings meet at the token after the swizzles.
        AtNextToken,
        // The readings meet only where the region around them ends.
        AtRegionEnd,
    };

    static constexpr uint32_t kNone = UINT32_MAX;

    // A form still open when a token is read: an operator waiting for its right operand, or the
    // start of a region.
    struct Form
    {
        FormKind kind;
        // Binding strength when a binary operator follows (1 the assignment to 7 the prefix forms).
        uint8_t level;
        // The priority of its rule where readings meet (0: none).
        uint8_t priority;
        // Its rule in the grammar, for the ambiguity report.
        uint8_t rule;
        // The first token of the expression it heads.
        uint32_t start;
        // Its operator (or a region's opening) token.
        uint32_t token;
        // Casts among the forms up to this one.
        uint32_t casts;
        // An assignment: the first form of the run below it since the previous assignment or
        // region (kNone: the run is empty). A region: the open run of the region around it.
        uint32_t run;
        // A call: the arguments read so far. A region: its first pending ambiguity, plus one.
        uint32_t arguments;
        uint32_t pending;
    };

    struct Token
    {
        ExpressionToken code;
        uint8_t textLength;
        // Parentheses put before it: opening ones before an operand, closing ones before a swizzle.
        uint32_t inserted;
        uint32_t textBegin;
        union
        {
            float floatValue;
            int32_t intValue;
            uint8_t boolValue;
        };
    };

    // An ambiguity found, reported when the parser reaches the token where the readings meet.
    struct Ambiguity
    {
        // A cast over an operand that ends in the swizzle, or else two rules whose readings meet.
        bool cast = false;
        uint32_t swizzle = 0;
        uint32_t castToken = 0;
        uint8_t castRule = 0;
        uint8_t firstRule = 0;
        uint8_t secondRule = 0;
        uint32_t spanStart = 0;
        uint32_t meetsAt = 0;
    };

    struct LoosestEntry
    {
        uint32_t token;
        // After the scan: the loosest level from this operator to the next assignment (0 marks
        // an assignment while scanning).
        uint8_t level;
    };

    // Binary forms of levels 2 to 6 and casts: the kinds of first form of a run below an
    // assignment that can decide a swizzle.
    static constexpr size_t kRunKinds = 6;

    static bool IsRegion(FormKind kind) { return kind >= FormKind::Parenthesis; }
    static size_t RunKind(const Form& form);

    const Token& Fetch(size_t index);
    ExpressionToken CodeAt(size_t index) { return Fetch(index).code; }
    void Push(FormKind kind, uint8_t level, uint8_t priority, uint8_t rule, size_t start, size_t token);
    void PopTo(size_t size);
    size_t CastsBetween(size_t from, size_t to) const;
    size_t LowestCast(size_t from, size_t to) const;
    // The lowest first form of a run below an assignment in the region that is a cast or a
    // binary form of at most the level (SIZE_MAX: none).
    size_t LowestDecidingRun(size_t regionBottom, uint8_t level) const;
    // The loosest binary operator of the region from the token on, up to an assignment, whose
    // value takes the rest (UINT8_MAX: none).
    uint8_t LoosestOperatorFrom(size_t index);

    void Advance();
    void ReadOperand(size_t index);
    void ReadAfterOperand(size_t index);
    void ReadSwizzles(size_t index);
    bool EndsRegion(ExpressionToken token) const;
    void CloseRegion(size_t index);
    void Finish(size_t releaseThrough);
    void SetTrigger(size_t index, const Ambiguity& ambiguity);
    void ReportAmbiguity() const;
    ExpressionToken Emit(const Token& token, ExpressionTokenValue* value) const;

    ExpressionParseContext& m_Context;
    ExpressionScanner* m_Scanner;
    dynamic_array<Token> m_Tokens;
    dynamic_array<char> m_Text;
    bool m_ScannerEnded = false;
    // A buffer that could not grow fails the parse.
    bool m_OutOfMemory = false;
    bool m_OutOfMemoryReported = false;

    State m_State = State::ExpectOperand;
    // The next token the pass reads.
    size_t m_Cursor = 0;
    // The first token of the operand just read, in AfterOperand.
    size_t m_OperandStart = 0;

    dynamic_array<Form> m_Forms;
    // The region forms, innermost last.
    dynamic_array<uint32_t> m_Regions;
    // The first form of the run above the last assignment or region (the size: none yet).
    size_t m_Run = 0;
    // The runs below assignments, by RunKind, lowest first.
    dynamic_array<uint32_t> m_Runs[kRunKinds];

    // The operators of the region last asked about, read from m_LoosestFrom on.
    size_t m_LoosestRegion = SIZE_MAX;
    size_t m_LoosestFrom = 0;
    size_t m_LoosestCursor = 0;
    dynamic_array<LoosestEntry> m_Loosest;

    // Tokens before this one are settled and may go to the parser.
    size_t m_Released = 0;
    size_t m_Emitted = 0;
    uint32_t m_InsertedSent = 0;

    // The first ambiguity that meets; pending ones wait in their region.
    size_t m_Trigger = SIZE_MAX;
    Ambiguity m_Reported;
    dynamic_array<Ambiguity> m_Pending;
};
} // namespace morix
