/*
 * Sits between scanner and parser and settles which operand each swizzle takes before the parser
 * sees it. Tokens are read ahead into a buffer while a stack of open forms (regions, assignments,
 * prefixes, casts, binary operators) follows the structure of the statement. A settled swizzle is
 * recorded as counts of parentheses to insert around its operand; one with two equal readings sets
 * a trigger instead. Next drives this pass until tokens are released, then hands them out with the
 * inserted parentheses, or refuses at the trigger. Once the pass has finished, the remaining
 * tokens go through one by one.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionTokenFeed.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionScanner.h"

namespace morix
{
namespace
{
// Binding strength, priority and rule of each binary operator, by token.
struct BinaryOperator
{
    // A higher level binds tighter: Mul at 6 completes before Plus at 5.
    uint8_t level;
    uint8_t priority;
    // Printed in ambiguity reports to name the competing reading.
    uint8_t rule;
};

// Returns false and leaves op untouched for a token that is no binary operator. And and Or share a
// level, so a mix of them groups from the left: a Or b And c is (a Or b) And c.
bool BinaryOperatorOf(ExpressionToken token, BinaryOperator& op)
{
    switch (token)
    {
        case ExpressionToken::And: op = {2, 9, 19}; return true;
        case ExpressionToken::Or: op = {2, 9, 20}; return true;
        case ExpressionToken::Equals: op = {3, 10, 21}; return true;
        case ExpressionToken::NEquals: op = {3, 10, 22}; return true;
        case ExpressionToken::Lt: op = {4, 11, 23}; return true;
        case ExpressionToken::Le: op = {4, 11, 24}; return true;
        case ExpressionToken::Gt: op = {4, 11, 25}; return true;
        case ExpressionToken::Ge: op = {4, 11, 26}; return true;
        case ExpressionToken::Plus: op = {5, 12, 27}; return true;
        case ExpressionToken::Minus: op = {5, 12, 28}; return true;
        case ExpressionToken::Mul: op = {6, 13, 29}; return true;
        case ExpressionToken::Div: op = {6, 13, 30}; return true;
        default: return false;
    }
}

// Below the binary levels 2 to 6, so an assignment stays open while operators extend its value.
constexpr uint8_t kAssignmentLevel = 1;
// Above the binary levels, so an operator completes an open prefix or cast first: -a * b is (-a) *
// b.
constexpr uint8_t kPrefixLevel = 7;
constexpr uint8_t kAssignmentPriority = 15;
constexpr uint8_t kPrefixPriority = 14;
// The rule by which an assignment is an expression.
constexpr uint8_t kAssignmentRule = 34;

// Expects one of the cast rules 16 to 18 that ReadOperand pushes.
const char* CastName(uint8_t rule) { return rule == 16 ? "BOOL_CAST" : rule == 17 ? "INT_CAST" : "FLOAT_CAST"; }

void RuleLine(int indent, const char* symbol, int rule, size_t first, size_t last)
{
    LogPrintf("%*s%s -> <Rule %d, tokens %lu .. %lu>\n", indent, "", symbol, rule, static_cast<unsigned long>(first),
              static_cast<unsigned long>(last));
}

void SymbolLine(int indent, const char* symbol, size_t first, size_t last)
{
    LogPrintf("%*s%s <tokens %lu .. %lu>\n", indent, "", symbol, static_cast<unsigned long>(first), static_cast<unsigned long>(last));
}
} // namespace

ExpressionTokenFeed::ExpressionTokenFeed(ExpressionParseContext& context, ExpressionScanner* scanner)
    : m_Context(context)
    , m_Scanner(scanner)
    , m_Tokens(context.label)
    , m_Text(context.label)
    , m_Forms(context.label)
    , m_Regions(context.label)
    , m_Loosest(context.label)
    , m_Pending(context.label)
{
    // The run lists are an array member and get their label here, before the first Push can use
    // them.
    for (dynamic_array<uint32_t>& runs : m_Runs)
        runs.SetLabel(context.label);
    // The statement form at the bottom is never popped, since a closing parenthesis does not end
    // it. The form and region stacks therefore always have a last element to look at.
    Push(FormKind::Statement, 0, 0, 0, 0, 0);
}

// Selects the list of closed runs a run belongs to, by its first form: 0 for casts, level - 1 for
// binary operators (Plus, level 5, goes to list 4). kRunKinds means the run is in no list, as with
// one that starts with a prefix form.
size_t ExpressionTokenFeed::RunKind(const Form& form)
{
    if (form.kind == FormKind::Cast)
        return 0;
    if (form.kind == FormKind::Binary)
        return static_cast<size_t>(form.level - 1);
    return kRunKinds;
}

// Opens a form on the stack. A run is the stretch of forms above the latest region or assignment,
// and m_Run is the index where the current one starts; it equals the stack size while the run is
// empty. With Statement at 0 and Plus at 1, opening an assignment at 2 files run 1 under Plus and
// starts an empty run at 3. PopTo undoes each of these steps, so the two must change together.
void ExpressionTokenFeed::Push(FormKind kind, uint8_t level, uint8_t priority, uint8_t rule, size_t start, size_t token)
{
    const size_t size = m_Forms.size();
    // A running total that includes the form itself, which lets CastsBetween count a range by one
    // subtraction.
    const uint32_t casts = (size == 0 ? 0 : m_Forms.back().casts) + (kind == FormKind::Cast ? 1 : 0);
    // A call starts out in its first argument, hence the count of 1; a pending value of 0 means no
    // ambiguity is waiting.
    Form form = {kind, level, priority, rule, static_cast<uint32_t>(start), static_cast<uint32_t>(token), casts, kNone, 1, 0};
    if (kind == FormKind::Assignment)
    {
        // The run below closes: it can decide later swizzles by its first form.
        if (m_Run < size)
        {
            form.run = static_cast<uint32_t>(m_Run);
            const size_t runKind = RunKind(m_Forms[m_Run]);
            if (runKind < kRunKinds)
                m_Runs[runKind].push_back(form.run);
        }
    }
    else if (IsRegion(kind))
    {
        // A region only sets the run below aside; it is not closed and goes on growing after the
        // region is popped.
        form.run = static_cast<uint32_t>(m_Run);
        m_Regions.push_back(static_cast<uint32_t>(size));
    }
    m_Forms.push_back(form);
    // Growth failures show as an unchanged size; the flag makes Next refuse from then on.
    if (m_Forms.size() == size)
        m_OutOfMemory = true;
    if (kind == FormKind::Assignment || IsRegion(kind))
        m_Run = size + 1;
}

// Closes forms from the top until size remain, restoring the run and region records that Push
// changed.
void ExpressionTokenFeed::PopTo(size_t size)
{
    while (m_Forms.size() > size)
    {
        const Form form = m_Forms.back();
        m_Forms.pop_back();
        const size_t index = m_Forms.size();
        if (form.kind == FormKind::Assignment)
        {
            // Without a saved run, the run below the assignment was empty and starts again where
            // the assignment stood.
            m_Run = index;
            if (form.run != kNone)
            {
                // The run's first form lies below the assignment and is still on the stack, so its
                // kind names the list Push used. Forms close in reverse order, so the last entry
                // of that list is this run.
                const size_t runKind = RunKind(m_Forms[form.run]);
                if (runKind < kRunKinds)
                    m_Runs[runKind].pop_back();
                m_Run = form.run;
            }
        }
        else if (IsRegion(form.kind))
        {
            m_Regions.pop_back();
            m_Run = form.run;
        }
        else if (m_Run > index)
            m_Run = index;
    }
}

// Counts the casts in [from, to) by the running totals. With totals 0, 1, 1, 2 the range [1, 4)
// holds 2 - 0 = 2 casts.
size_t ExpressionTokenFeed::CastsBetween(size_t from, size_t to) const
{
    if (from >= to)
        return 0;
    return m_Forms[to - 1].casts - (from == 0 ? 0 : m_Forms[from - 1].casts);
}

size_t ExpressionTokenFeed::LowestCast(size_t from, size_t to) const
{
    for (size_t i = from; i < to; ++i)
    {
        if (m_Forms[i].kind == FormKind::Cast)
            return i;
    }
    return SIZE_MAX;
}

// Finds the lowest closed run of the region that starts with a cast or with a binary operator no
// tighter than the level, or SIZE_MAX. Level 5 looks at casts and at levels 2 to 5, leaving out
// Mul and Div.
size_t ExpressionTokenFeed::LowestDecidingRun(size_t regionBottom, uint8_t level) const
{
    size_t lowest = SIZE_MAX;
    for (size_t runKind = 0; runKind < kRunKinds; ++runKind)
    {
        // Casts, then binary forms of levels 2 up to the level.
        if (runKind > 0 && runKind + 1 > level)
            break;
        const dynamic_array<uint32_t>& runs = m_Runs[runKind];
        // Runs are filed in stack order, so each list is ascending and the search skips the runs
        // of enclosing regions.
        const uint32_t* first = std::lower_bound(runs.begin(), runs.end(), static_cast<uint32_t>(regionBottom));
        if (first != runs.end() && *first < lowest)
            lowest = *first;
    }
    return lowest;
}

// Scans as far as the index and keeps the tokens, because the pass looks ahead of what the parser
// has received. The reference points into the buffer and lasts only until a later call makes it
// grow.
const ExpressionTokenFeed::Token& ExpressionTokenFeed::Fetch(size_t index)
{
    while (m_Tokens.size() <= index && !m_OutOfMemory)
    {
        Token token = {};
        token.code = ExpressionToken::End;
        // Once the scanner has reported the end it is not asked again; looking further ahead
        // yields more End tokens.
        if (!m_ScannerEnded)
        {
            ExpressionTokenValue value;
            token.code = ExpressionScanToken(m_Scanner, &value);
            if (token.code == ExpressionToken::End)
                m_ScannerEnded = true;
            else if (token.code == ExpressionToken::Identifier || token.code == ExpressionToken::Swz)
            {
                const size_t length = std::strlen(value.text);
                // Text is kept as an offset because the shared buffer may move when it grows. It
                // is stored without a terminator, which Emit adds.
                token.textBegin = static_cast<uint32_t>(m_Text.size());
                token.textLength = static_cast<uint8_t>(length);
                m_Text.append(value.text, length);
                if (m_Text.size() != token.textBegin + length)
                    m_OutOfMemory = true;
            }
            else if (token.code == ExpressionToken::Float)
                token.floatValue = value.floatValue;
            else if (token.code == ExpressionToken::Integer)
                token.intValue = value.intValue;
            else if (token.code == ExpressionToken::Boolean)
                token.boolValue = value.boolValue;
        }
        const size_t size = m_Tokens.size();
        m_Tokens.push_back(token);
        if (m_Tokens.size() == size)
            m_OutOfMemory = true;
    }
    if (m_OutOfMemory)
    {
        // Static, so that the returned reference stays valid although the buffer may lack the
        // token.
        static const Token kEnd = {};
        return kEnd;
    }
    return m_Tokens[index];
}

// Gives the parser its next token. Tokens from m_Emitted up to m_Released are settled; when there
// are none, the pass advances until it releases some. A statement's tokens are held back until its
// semicolon or until the pass finishes, because a late swizzle can still insert a parenthesis at
// the statement's first token.
ExpressionToken ExpressionTokenFeed::Next(ExpressionTokenValue* value)
{
    for (;;)
    {
        if (m_OutOfMemory)
        {
            // The message is appended once, while the refusal repeats on each call.
            if (!m_OutOfMemoryReported)
                m_Context.ReportError("memory exhausted");
            m_OutOfMemoryReported = true;
            return ExpressionToken::Refused;
        }
        if (m_Emitted < m_Released)
        {
            if (m_Emitted == m_Trigger)
            {
                // Cleared so that the ambiguity is reported a single time.
                m_Trigger = SIZE_MAX;
                ReportAmbiguity();
                return ExpressionToken::Refused;
            }
            const Token& token = m_Tokens[m_Emitted];
            // Inserted parentheses go out one per call, ahead of their token. Before a swizzle
            // they close the operand and before any other token they open it, so the token's code
            // is enough to tell which is due.
            if (m_InsertedSent < token.inserted)
            {
                ++m_InsertedSent;
                return token.code == ExpressionToken::Swz ? ExpressionToken::Right : ExpressionToken::Left;
            }
            m_InsertedSent = 0;
            ++m_Emitted;
            return Emit(token, value);
        }
        if (m_State == State::Finished)
        {
            // Past what the pass settled the parser reads no further than one token.
            Fetch(m_Emitted);
            // Fetch may have run out of memory, so the loop starts over and checks that before
            // emitting.
            m_Released = m_Emitted + 1;
            continue;
        }
        Advance();
    }
}

ExpressionToken ExpressionTokenFeed::Emit(const Token& token, ExpressionTokenValue* value) const
{
    switch (token.code)
    {
        case ExpressionToken::Identifier:
        case ExpressionToken::Swz:
            std::memcpy(value->text, m_Text.data() + token.textBegin, token.textLength);
            value->text[token.textLength] = '\0';
            break;
        case ExpressionToken::Float: value->floatValue = token.floatValue; break;
        case ExpressionToken::Integer: value->intValue = token.intValue; break;
        case ExpressionToken::Boolean: value->boolValue = token.boolValue; break;
        default: break;
    }
    return token.code;
}

// Takes one step of the pass; each step moves the cursor, changes the state or finishes.
void ExpressionTokenFeed::Advance()
{
    switch (m_State)
    {
        case State::ExpectOperand: ReadOperand(m_Cursor); break;
        case State::AfterOperand: ReadAfterOperand(m_Cursor); break;
        case State::AfterSemicolon:
        {
            const ExpressionToken code = CodeAt(m_Cursor);
            // Further semicolons open nothing, so they are released at once.
            if (code == ExpressionToken::Semicolon)
                m_Released = ++m_Cursor;
            else if (code == ExpressionToken::End)
                Finish(m_Cursor);
            else
                m_State = State::ExpectOperand;
            break;
        }
        case State::Finished: break;
    }
}

// Reads a token where an operand must start. Openers, prefixes and casts push a form and stay in
// this state; a literal or a plain name completes an operand. Anything else ends the pass,
// including the closing parenthesis of a call without arguments.
void ExpressionTokenFeed::ReadOperand(size_t index)
{
    const ExpressionToken code = CodeAt(index);
    switch (code)
    {
        case ExpressionToken::Boolean:
        case ExpressionToken::Integer:
        case ExpressionToken::Float:
            m_OperandStart = index;
            m_Cursor = index + 1;
            m_State = State::AfterOperand;
            return;
        case ExpressionToken::Identifier:
        {
            const ExpressionToken next = CodeAt(index + 1);
            if (next == ExpressionToken::Left)
            {
                // The call starts at its name, so a swizzle after the closing parenthesis wraps
                // the name as well.
                Push(FormKind::Call, 0, 0, 0, index, index + 1);
                m_Cursor = index + 2;
                return;
            }
            if (next == ExpressionToken::Assignment)
            {
                Push(FormKind::Assignment, kAssignmentLevel, kAssignmentPriority, kAssignmentRule, index, index + 1);
                m_Cursor = index + 2;
                return;
            }
            // A target may carry one swizzle. It is stepped over here and so never gets
            // parentheses of its own.
            if (next == ExpressionToken::Swz && CodeAt(index + 2) == ExpressionToken::Assignment)
            {
                Push(FormKind::Assignment, kAssignmentLevel, kAssignmentPriority, kAssignmentRule, index, index + 2);
                m_Cursor = index + 3;
                return;
            }
            m_OperandStart = index;
            m_Cursor = index + 1;
            m_State = State::AfterOperand;
            return;
        }
        case ExpressionToken::Left: Push(FormKind::Parenthesis, 0, 0, 0, index, index); break;
        case ExpressionToken::Not: Push(FormKind::Prefix, kPrefixLevel, kPrefixPriority, 31, index, index); break;
        // The state tells the two uses of Minus apart: here it is a prefix, after an operand it is
        // binary.
        case ExpressionToken::Minus: Push(FormKind::Prefix, kPrefixLevel, kPrefixPriority, 32, index, index); break;
        case ExpressionToken::BoolCast: Push(FormKind::Cast, kPrefixLevel, 0, 16, index, index); break;
        case ExpressionToken::IntCast: Push(FormKind::Cast, kPrefixLevel, 0, 17, index, index); break;
        case ExpressionToken::FloatCast: Push(FormKind::Cast, kPrefixLevel, 0, 18, index, index); break;
        // Readings still apart when the parser refuses a token never meet: the syntax error is
        // what the parse reports.
        default: Finish(index); return;
    }
    m_Cursor = index + 1;
}

// Reads the token after a complete operand: swizzles, a binary operator or the end of the region.
// Any other token ends the pass and is left to the parser.
void ExpressionTokenFeed::ReadAfterOperand(size_t index)
{
    const ExpressionToken code = CodeAt(index);
    if (code == ExpressionToken::Swz)
    {
        ReadSwizzles(index);
        return;
    }
    BinaryOperator op;
    if (BinaryOperatorOf(code, op))
    {
        // The forms that bind at least as tightly complete before the operator; its left
        // operand starts where the last of them does.
        size_t start = m_OperandStart;
        // Equal levels complete too, which groups a - b - c from the left. In -a * b + c the
        // operator * closes the prefix and + closes *, and each takes over start 0, so the left
        // operand of + begins at the minus sign.
        while (!IsRegion(m_Forms.back().kind) && m_Forms.back().level >= op.level)
        {
            start = m_Forms.back().start;
            PopTo(m_Forms.size() - 1);
        }
        Push(FormKind::Binary, op.level, op.priority, op.rule, start, index);
        m_Cursor = index + 1;
        m_State = State::ExpectOperand;
        return;
    }
    if (!EndsRegion(code))
    {
        Finish(index);
        return;
    }
    // Taken before CloseRegion, which keeps the region's own form; the cases below still read it.
    const size_t region = m_Regions.back();
    CloseRegion(index);
    switch (code)
    {
        case ExpressionToken::Right:
            // The whole group or call is now one operand, and the state stays after an operand so
            // that a swizzle or operator can follow.
            m_OperandStart = m_Forms[region].start;
            PopTo(region);
            m_Cursor = index + 1;
            break;
        case ExpressionToken::Comma:
            m_Forms[region].arguments += 1;
            m_Cursor = index + 1;
            m_State = State::ExpectOperand;
            break;
        case ExpressionToken::Semicolon:
            m_Cursor = index + 1;
            if (m_Cursor > m_Released)
                m_Released = m_Cursor;
            // CloseRegion may have finished the pass by setting a trigger, and that must stand.
            if (m_State != State::Finished)
                m_State = State::AfterSemicolon;
            break;
        default: Finish(index); break;
    }
}

// Settles a series of adjacent swizzles at once, from the forms open in the region and the token
// that follows. In a + b.x * c the run starts with Plus, looser than Mul, so the swizzle takes the
// sum: (a + b).x * c. In a * b.x + c nothing looser is open and it takes b alone, as it does in a
// + b.x at the end of a statement. A tie is recorded as an ambiguity instead.
void ExpressionTokenFeed::ReadSwizzles(size_t index)
{
    size_t last = index;
    while (CodeAt(last + 1) == ExpressionToken::Swz)
        ++last;
    const size_t next = last + 1;
    const ExpressionToken follow = CodeAt(next);
    // Forms of enclosing regions lie below bottom and play no part.
    const size_t bottom = m_Regions.back() + 1;
    const size_t top = m_Forms.size();

    // Where the readings meet, a form left open above the swizzled operand competes with the
    // operator that ends up above it, and the higher priority wins. The last swizzle takes the
    // operand together with the forms [capture, top).
    size_t capture = top;
    Meeting meeting = Meeting::None;
    Ambiguity ambiguity;
    ambiguity.swizzle = static_cast<uint32_t>(last);
    size_t cast = SIZE_MAX;
    BinaryOperator op;
    if (BinaryOperatorOf(follow, op))
    {
        // A run below an assignment stays open to the region's end in the readings that leave
        // the assignment open; in the others the loosest operator after the swizzle ends up
        // above it. Assignments, prefix forms and tighter operators keep their place; the lowest
        // run that starts with a looser operator gives way (the swizzle takes it and all above),
        // one that starts with a cast or an operator of the same priority cannot choose.
        size_t decider = SIZE_MAX;
        uint8_t loosest = UINT8_MAX;
        // Level 6 admits all binary levels, so the look ahead for operators is skipped when no
        // closed run could decide at all.
        if (LowestDecidingRun(bottom, 6) != SIZE_MAX)
        {
            loosest = LoosestOperatorFrom(next);
            // For 1 + b = c.x * d the closed run starts with Plus (5) and the loosest operator
            // ahead is Mul (6), so the swizzle takes 1 + b = c. With + in place of * the levels
            // tie and the meeting is ambiguous; with Equals (3) the run is not found and the
            // swizzle takes c alone.
            decider = LowestDecidingRun(bottom, loosest);
        }
        if (decider != SIZE_MAX)
        {
            const Form& form = m_Forms[decider];
            if (form.kind == FormKind::Binary && form.level < loosest)
                capture = decider;
            else
            {
                meeting = Meeting::AtRegionEnd;
                ambiguity.firstRule = form.rule;
                ambiguity.secondRule = op.rule;
                ambiguity.spanStart = form.start;
            }
        }
        else if (m_Run < top)
        {
            // The last run: the operator ends up above it in every reading, unless the swizzle
            // takes a looser first form with everything above.
            const Form& form = m_Forms[m_Run];
            if (form.kind == FormKind::Binary && form.level < op.level)
                capture = m_Run;
            else if (CastsBetween(m_Run, top) > 0)
            {
                // The readings meet in the operator's left operand, where a cast over the
                // swizzled operand has no preference.
                meeting = Meeting::AtNextToken;
                cast = LowestCast(m_Run, top);
            }
        }
    }
    else if (CastsBetween(bottom, top) > 0 && EndsRegion(follow))
    {
        // With no operator to follow, a cast anywhere in the region leaves the swizzle two
        // readings: on the cast's operand or on its result.
        meeting = Meeting::AtNextToken;
        cast = LowestCast(bottom, top);
    }
    // The swizzles before the last take their operand alone; a cast among the forms the last
    // one takes could take them too.
    if (meeting == Meeting::None && last > index && CastsBetween(capture, top) > 0)
    {
        meeting = Meeting::AtRegionEnd;
        ambiguity.swizzle = static_cast<uint32_t>(index);
        cast = LowestCast(capture, top);
    }
    if (cast != SIZE_MAX)
    {
        ambiguity.cast = true;
        ambiguity.castToken = m_Forms[cast].token;
        ambiguity.castRule = m_Forms[cast].rule;
    }

    if (meeting == Meeting::AtNextToken)
    {
        // The trigger finishes the pass, so the tokens stay as they are and no parentheses are
        // recorded for this series.
        SetTrigger(next, ambiguity);
        return;
    }
    if (meeting == Meeting::AtRegionEnd)
    {
        Form& region = m_Forms[bottom - 1];
        // The region keeps its first ambiguity. It is reported only if the region closes, so
        // reading goes on and a syntax error before that point comes first.
        if (region.pending == 0)
        {
            const size_t size = m_Pending.size();
            m_Pending.push_back(ambiguity);
            if (m_Pending.size() == size)
                m_OutOfMemory = true;
            // Stored as index + 1, because 0 stands for none.
            region.pending = static_cast<uint32_t>(m_Pending.size());
        }
    }
    else
    {
        // Settled: each swizzle gets parentheses around the operand it takes.
        for (size_t swizzle = index; swizzle < last; ++swizzle)
        {
            // For a.x.y this loop wraps a for .x and the lines after it wrap (a).x for .y, so the
            // parser receives ((a).x).y.
            m_Tokens[m_OperandStart].inserted += 1;
            m_Tokens[swizzle].inserted += 1;
        }
        const size_t start = capture < top ? m_Forms[capture].start : m_OperandStart;
        m_Tokens[start].inserted += 1;
        m_Tokens[last].inserted += 1;
        m_OperandStart = start;
        // The captured forms are now inside the operand and must no longer compete with the
        // operator that follows.
        PopTo(capture);
    }
    m_Cursor = next;
}

bool ExpressionTokenFeed::EndsRegion(ExpressionToken token) const
{
    const Form& region = m_Forms[m_Regions.back()];
    switch (token)
    {
        case ExpressionToken::Right: return region.kind == FormKind::Parenthesis || region.kind == FormKind::Call;
        // The count starts at 1, so three commas are accepted; one after the fourth argument does
        // not end it and stops the pass.
        case ExpressionToken::Comma: return region.kind == FormKind::Call && region.arguments < 4;
        case ExpressionToken::Semicolon:
        case ExpressionToken::End: return region.kind == FormKind::Statement;
        default: return false;
    }
}

// Returns the loosest operator level from the index up to the next assignment or the region's end,
// or UINT8_MAX when there is none.
uint8_t ExpressionTokenFeed::LoosestOperatorFrom(size_t index)
{
    // The binary operators of the region from the token on; parenthesised groups and arguments
    // are operands, and an assignment's value holds the rest of the region (a stop). The
    // region's operators are read once, each keeping the loosest level up to the next stop.
    const size_t region = m_Regions.back();
    // The list stays usable while queries in the same region move forward; another region or an
    // earlier index forces a new reading.
    if (m_LoosestRegion != region || index < m_LoosestFrom)
    {
        m_LoosestRegion = region;
        m_LoosestFrom = index;
        m_LoosestCursor = 0;
        m_Loosest.clear();
        size_t depth = 0;
        bool afterOperand = true;
        for (size_t i = index; !m_OutOfMemory; ++i)
        {
            const ExpressionToken code = CodeAt(i);
            if (code == ExpressionToken::End)
                break;
            if (depth > 0)
            {
                if (code == ExpressionToken::Left)
                    ++depth;
                else if (code == ExpressionToken::Right && --depth == 0)
                    afterOperand = true;
                continue;
            }
            BinaryOperator op;
            if (afterOperand)
            {
                if (BinaryOperatorOf(code, op))
                {
                    m_Loosest.push_back(LoosestEntry{static_cast<uint32_t>(i), op.level});
                    afterOperand = false;
                }
                else if (code != ExpressionToken::Swz)
                    break;
                continue;
            }
            if (code == ExpressionToken::Identifier)
            {
                const ExpressionToken after = CodeAt(i + 1);
                if (after == ExpressionToken::Assignment || (after == ExpressionToken::Swz && CodeAt(i + 2) == ExpressionToken::Assignment))
                {
                    // Level 0 marks the stop. The index then moves on to the assignment sign,
                    // after which an operand is expected again.
                    m_Loosest.push_back(LoosestEntry{static_cast<uint32_t>(i), 0});
                    i += after == ExpressionToken::Assignment ? 1 : 2;
                }
                else if (after == ExpressionToken::Left)
                {
                    depth = 1;
                    ++i;
                }
                else
                    afterOperand = true;
            }
            else if (code == ExpressionToken::Boolean || code == ExpressionToken::Integer || code == ExpressionToken::Float)
                afterOperand = true;
            else if (code == ExpressionToken::Left)
                depth = 1;
            else if (code != ExpressionToken::Not && code != ExpressionToken::Minus && code != ExpressionToken::BoolCast &&
                     code != ExpressionToken::IntCast && code != ExpressionToken::FloatCast)
                break;
        }
        uint8_t loosest = UINT8_MAX;
        // Going backwards turns each level into the loosest one up to the next stop. For * c + d =
        // e == f the levels 6, 5, 0, 3 become 5, 5, UINT8_MAX, 3.
        for (size_t i = m_Loosest.size(); i-- > 0;)
        {
            LoosestEntry& entry = m_Loosest[i];
            if (entry.level == 0)
                loosest = UINT8_MAX;
            else if (entry.level < loosest)
                loosest = entry.level;
            entry.level = loosest;
        }
    }
    // The cursor moves only forward between readings, so the queries on one list pass over it once
    // in total.
    while (m_LoosestCursor < m_Loosest.size() && m_Loosest[m_LoosestCursor].token < index)
        ++m_LoosestCursor;
    return m_LoosestCursor < m_Loosest.size() ? m_Loosest[m_LoosestCursor].level : UINT8_MAX;
}

void ExpressionTokenFeed::CloseRegion(size_t index)
{
    // The forms of the region complete; a pending ambiguity of the region meets here.
    const size_t region = m_Regions.back();
    PopTo(region + 1);
    // What was read of the region's operators is of no use to the next one (a statement or an
    // argument that reuses the region's form).
    if (m_LoosestRegion == region)
        m_LoosestRegion = SIZE_MAX;
    Form& form = m_Forms[region];
    if (form.pending != 0)
    {
        const Ambiguity ambiguity = m_Pending[form.pending - 1];
        // The form of a call or statement is used again for the next argument or statement, which
        // must start with nothing pending.
        form.pending = 0;
        SetTrigger(index, ambiguity);
    }
}

void ExpressionTokenFeed::Finish(size_t releaseThrough)
{
    // Includes the token itself, because Next looks at the trigger only for released tokens. The
    // bound never moves back.
    if (releaseThrough + 1 > m_Released)
        m_Released = releaseThrough + 1;
    m_State = State::Finished;
}

// Makes Next refuse at the token where two readings meet. The lowest index wins, since the parser
// reaches it first.
void ExpressionTokenFeed::SetTrigger(size_t index, const Ambiguity& ambiguity)
{
    if (index < m_Trigger)
    {
        m_Trigger = index;
        m_Reported = ambiguity;
        // Known only now: an ambiguity that waits for its region's end is recorded before that
        // token has been read.
        m_Reported.meetsAt = static_cast<uint32_t>(index);
    }
    Finish(index);
}

// Writes both readings to the log and a single short message to the error sink. Positions are
// those of scanned tokens; inserted parentheses are not counted.
void ExpressionTokenFeed::ReportAmbiguity() const
{
    // Positions count tokens from 1, as the parser counts them.
    const Ambiguity& a = m_Reported;
    LogPrintf("Ambiguity detected.\n");
    LogPrintf("Option 1,\n");
    if (a.cast)
    {
        const size_t c = a.castToken + 1;
        const size_t swizzle = a.swizzle + 1;
        const char* castName = CastName(a.castRule);
        // The operand without the swizzle: a name shows its own rule.
        const bool name = a.castToken + 1 == a.swizzle - 1 && m_Tokens[a.castToken + 1].code == ExpressionToken::Identifier;
        const auto operand = [&](int indent) {
            if (name)
            {
                RuleLine(indent, "EXPRESSION", 14, c + 1, c + 1);
                SymbolLine(indent + 2, "IDENTIFIER", c + 1, c + 1);
            }
            else
                SymbolLine(indent, "EXPRESSION", c + 1, swizzle - 1);
        };
        // The first option swizzles the result of the cast, the second casts the swizzled operand.
        // With the cast, a name and the swizzle as tokens 1 to 3, the inner expression spans 1 ..
        // 2 in the first and 2 .. 3 in the second.
        RuleLine(2, "EXPRESSION", 15, c, swizzle);
        RuleLine(4, "EXPRESSION", a.castRule, c, swizzle - 1);
        SymbolLine(6, castName, c, c);
        operand(6);
        RuleLine(4, "SWIZZLE", 6, swizzle, swizzle);
        SymbolLine(6, "SWZ", swizzle, swizzle);
        LogPrintf("\nOption 2,\n");
        RuleLine(2, "EXPRESSION", a.castRule, c, swizzle);
        SymbolLine(4, castName, c, c);
        RuleLine(4, "EXPRESSION", 15, c + 1, swizzle);
        operand(6);
        RuleLine(6, "SWIZZLE", 6, swizzle, swizzle);
        SymbolLine(8, "SWZ", swizzle, swizzle);
    }
    else
    {
        const size_t first = a.spanStart + 1;
        // The meeting token's index counted from 0 equals the position, counted from 1, of the
        // token before it, so the span ends just short of the meeting.
        const size_t last = a.meetsAt;
        RuleLine(2, "EXPRESSION", a.firstRule, first, last);
        LogPrintf("\nOption 2,\n");
        RuleLine(2, "EXPRESSION", a.secondRule, first, last);
    }
    LogPrintf("\n");
    m_Context.ReportError("syntax is ambiguous");
}
} // namespace morix
