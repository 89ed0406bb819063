/*
 * Checks what the parser builds and reports, without evaluating anything. Shape turns a syntax
 * tree into a bracketed text by recursion and ProgramShape joins the statements of a run, so a
 * chosen reading can be compared as a string. Failures are checked through the collected error
 * messages, and ambiguities also through the text written to the log, which a ConsoleCapture has
 * to be in place to catch before the parse starts. ParseDirectly sets up the name table, context
 * and scanner by hand for the test that needs the parser's own result code.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionGrammar.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"
#include "Runtime/ShaderPrograms/Expressions/ExpressionScanner.h"
#include "Runtime/ShaderPrograms/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ExpressionRun;

// Indexed by the numeric value of the operator, so the table has to keep the order of
// ExpressionOp; an operator inserted there without a text here shifts the ones after it. The two
// "-" entries belong to different operators.
const char* OpText(ExpressionOp op)
{
    static const char* const kTexts[] = {"&&", "||", "==", "!=", "<", "<=", ">", ">=", "!", "-", "+", "-", "*", "/"};
    return kTexts[static_cast<int>(op)];
}

std::string SwizzleText(const ExpressionSwizzle& swizzle)
{
    // The indices run from 0 to 3 and select from "xyzw": a count of 2 with indices 1 and 0 gives
    // ".yx".
    std::string text = ".";
    for (int i = 0; i < swizzle.count; ++i)
        text += "xyzw"[swizzle.indices[i]];
    return text;
}

// The tree as a fully bracketed text: (op left right), (call f args), (= x value).
std::string Shape(const ExpressionNode* node)
{
    // A missing child appears in the text as "null", so a broken tree fails the comparison instead
    // of crashing the test.
    if (node == nullptr)
        return "null";
    // There is no default case, so a compiler that checks switches over enums can point out a node
    // class added later; until it is handled here it prints as "?".
    switch (node->GetNodeClass())
    {
        case ExpressionNodeClass::Constant:
        {
            const ExpressionValue& value = static_cast<const ConstantNode*>(node)->GetValue();
            if (value.type == ExpressionType::Int)
                return std::to_string(value.GetInt(0));
            if (value.type == ExpressionType::Bool)
                return value.GetBool(0) ? "true" : "false";
            char text[32];
            // The "f" suffix keeps floats apart from ints: 2.0 prints as "2f", the int 2 as "2".
            std::snprintf(text, sizeof(text), "%gf", static_cast<double>(value.GetFloat(0)));
            return text;
        }
        case ExpressionNodeClass::Variable:
            return static_cast<const VariableNode*>(node)->GetName().c_str();
        case ExpressionNodeClass::FunctionCall:
        {
            const FunctionCallNode* call = static_cast<const FunctionCallNode*>(node);
            std::string text = std::string("(call ") + call->GetCallee()->GetName().c_str();
            // Arguments fill the slots from the front, so the first null one ends the list; the
            // bound is tested first because a call with four arguments has no null slot.
            for (int i = 0; i < FunctionCallNode::kMaxArguments && call->GetArgument(i) != nullptr; ++i)
                text += " " + Shape(call->GetArgument(i));
            return text + ")";
        }
        case ExpressionNodeClass::Swizzle:
        {
            const SwizzleNode* swizzle = static_cast<const SwizzleNode*>(node);
            return "(" + SwizzleText(*swizzle->GetSwizzle()) + " " + Shape(swizzle->GetChild()) + ")";
        }
        case ExpressionNodeClass::BoolCast:
            return "(bool " + Shape(static_cast<const CastNode*>(node)->GetChild()) + ")";
        case ExpressionNodeClass::IntCast:
            return "(int " + Shape(static_cast<const CastNode*>(node)->GetChild()) + ")";
        case ExpressionNodeClass::FloatCast:
            return "(float " + Shape(static_cast<const CastNode*>(node)->GetChild()) + ")";
        case ExpressionNodeClass::UnaryOp:
        {
            const UnaryOpNode* unary = static_cast<const UnaryOpNode*>(node);
            // Writes "neg" instead of taking the operator's text, so a negation cannot be mistaken
            // for a subtraction.
            return std::string("(") + (unary->GetOp() == ExpressionOp::OpNot ? "!" : "neg") + " " + Shape(unary->GetChild()) + ")";
        }
        case ExpressionNodeClass::BinaryOp:
        {
            const BinaryOpNode* binary = static_cast<const BinaryOpNode*>(node);
            return std::string("(") + OpText(binary->GetOp()) + " " + Shape(binary->GetLeft()) + " " + Shape(binary->GetRight()) + ")";
        }
        case ExpressionNodeClass::Assignment:
        {
            const AssignmentNode* assignment = static_cast<const AssignmentNode*>(node);
            std::string target = assignment->GetTarget()->GetName().c_str();
            // The swizzle is null for a plain assignment. Otherwise its letters join the name
            // without brackets, so the target a.x looks different from the read (.x a).
            if (assignment->GetSwizzle() != nullptr)
                target += SwizzleText(*assignment->GetSwizzle());
            return "(= " + target + " " + Shape(assignment->GetValue()) + ")";
        }
    }
    return "?";
}

std::string ProgramShape(ExpressionRun& run)
{
    std::string text;
    // Needs a successful parse: after a failed one the root can be null, as the ambiguous cast
    // further down shows.
    for (const ExpressionNode* statement : run.Program().GetContext()->root->GetStatements())
        text += (text.empty() ? "" : "; ") + Shape(statement);
    return text;
}

TEST(ExpressionGrammar, PrecedenceAndTheNearestOperandSwizzle)
{
    // The rows fix some orders that differ from C: "||" binds tighter than "&&", and "==" is
    // looser than "<". An assignment may stand as a right operand, as in a + x = b, and takes what
    // follows it. A second swizzle picks from the result of the first, and extra semicolons after
    // a statement add no statements.
    struct Case
    {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"a + b * c", "(+ a (* b c))"},
        {"a - b - c", "(- (- a b) c)"},
        {"a / b * c", "(* (/ a b) c)"},
        {"a || b && c", "(&& (|| a b) c)"},
        {"a == b < c", "(== a (< b c))"},
        {"a < b + c", "(< a (+ b c))"},
        {"a != b && c >= d", "(&& (!= a b) (>= c d))"},
        {"-a * b", "(* (neg a) b)"},
        {"(int)a + b", "(+ (int a) b)"},
        {"!a == b", "(== (! a) b)"},
        {"- -a", "(neg (neg a))"},
        {"x = a + b", "(= x (+ a b))"},
        {"a + x = b", "(+ a (= x b))"},
        {"x = y = 1", "(= x (= y 1))"},
        {"a + b.x", "(+ a (.x b))"},
        {"-a.x", "(neg (.x a))"},
        {"!a.x", "(! (.x a))"},
        {"x = a.y", "(= x (.y a))"},
        {"a.x = 1", "(= a.x 1)"},
        {"a.x + 1", "(+ (.x a) 1)"},
        {"(a + b).yx", "(.yx (+ a b))"},
        {"a.xy.x", "(.x (.xy a))"},
        {"(int)(a.x)", "(int (.x a))"},
        {"(float)(v.x)", "(float (.x v))"},
        {"f(a.x, b)", "(call f (.x a) b)"},
        {"f(1, 2, 3, 4).y", "(.y (call f 1 2 3 4))"},
        {"a;;b;", "a; b"},
        {"a;", "a"},
        {"1.5f * 2.0", "(* 1.5f 2f)"},
    };
    for (const Case& c : cases)
    {
        ExpressionRun run;
        ASSERT_TRUE(run.Parse(c.text)) << c.text << ": " << run.Errors();
        EXPECT_EQ(ProgramShape(run), c.shape) << c.text;
        // Checked separately because a parse can succeed and still report type errors.
        EXPECT_EQ(run.Errors(), "") << c.text;
    }
}

TEST(ExpressionGrammar, ASwizzleTakesTheReadingWhoseTopRuleHasTheHighestPriority)
{
    // Where a tighter operator follows the swizzle, the reading in which the swizzle takes the
    // looser form before it puts the tighter operator on top, and wins; an assignment, a prefix
    // form or a tighter form keeps its place.
    struct Case
    {
        const char* text;
        const char* shape;
    };
    const Case cases[] = {
        {"a + b.x * c", "(* (.x (+ a b)) c)"},
        {"a * b.x + c", "(+ (* a (.x b)) c)"},
        {"a + b.x + c", "(+ (+ a (.x b)) c)"},
        {"a || b.x && c", "(&& (|| a (.x b)) c)"},
        {"a && b.x == c", "(== (.x (&& a b)) c)"},
        {"a && b * c.x + d", "(+ (.x (&& a (* b c))) d)"},
        {"a + b.x.y * c", "(* (.y (+ a (.x b))) c)"},
        {"-a.x * b", "(* (neg (.x a)) b)"},
        {"x = a + b.x * c", "(= x (* (.x (+ a b)) c))"},
        {"x = y = a.x * b", "(= x (= y (* (.x a) b)))"},
        {"a.x = b + c.y * d", "(= a.x (* (.y (+ b c)) d))"},
        {"a + x = b.y * c", "(* (.y (+ a (= x b))) c)"},
        {"a * x = b.y + c", "(* a (= x (+ (.y b) c)))"},
        {"-x = a.y * b", "(neg (= x (* (.y a) b)))"},
        // The assignment stays open to the end, where "||" is looser than ">=": ">=" keeps its place.
        {"true >= v.x = c.yx - f(1).yx != 2.5 == true || true",
         "(>= true (= v.x (|| (== (!= (- (.yx c) (.yx (call f 1))) 2.5f) true) true)))"},
        // The swizzle takes the cast with the looser "&&": no cast meets a swizzle.
        {"c != !2.5 && (int)c.yx != -1", "(!= (.yx (&& (!= c (! 2.5f)) (int c))) (neg 1))"},
        {"a && (int)b.x == c", "(== (.x (&& a (int b))) c)"},
        {"f(a + b.x * c, d)", "(call f (* (.x (+ a b)) c) d)"},
        {"a * (b + c.x * d).y + e", "(+ (* a (.y (* (.x (+ b c)) d))) e)"},
        // Each statement is weighed on its own operators.
        {"a * x = b.y + c; a == v = c.z || y = b", "(* a (= x (+ (.y b) c))); (== a (= v (|| (.z c) (= y b))))"},
    };
    // One capture spans the whole table, so the check after the loop covers all rows: a swizzle
    // settled by priority must leave no ambiguity report in the log.
    test::ConsoleCapture quiet(true);
    for (const Case& c : cases)
    {
        ExpressionRun run;
        ASSERT_TRUE(run.Parse(c.text)) << c.text << ": " << run.Errors();
        EXPECT_EQ(ProgramShape(run), c.shape) << c.text;
    }
    EXPECT_EQ(quiet.Text(), "");
}

TEST(ExpressionGrammar, TypeReportsFollowTheChosenReading)
{
    // ((1 && 2).x) == 3 refuses the "&&" of two ints first and then compares a bool with an
    // int; 1 && ((2.x) == 3) would report the mismatch of int and bool first.
    ExpressionRun run;
    // Both messages are type reports, which do not make the parse fail. Their order shows which
    // operator was built first, and with it which reading was taken.
    ASSERT_TRUE(run.Parse("1 && 2.x == 3"));
    EXPECT_EQ(run.Errors(), "Bin op AND requires boolean inputs\nMismatching base types for binary op\n");
}

TEST(ExpressionGrammar, ACastThatMeetsASwizzledOperandIsAmbiguous)
{
    // Empty: the text parses. A message: the parse fails with it; an ambiguity also writes its
    // two readings to the log.
    struct Case
    {
        const char* text;
        const char* messages;
    };
    // The loop below compares this pointer, not the text, to decide whether a log is expected, so
    // an ambiguous row has to use this constant rather than repeat the message.
    const char* const kAmbiguous = "syntax is ambiguous\n";
    // A swizzle on an assignment's target is not an operand's swizzle, so (int)a.x = 1 parses.
    // Parentheses settle the question in either direction, and in (int)a + b.x the cast has
    // already closed at the "+", before the swizzle comes.
    const Case cases[] = {
        {"(int)-a.x", kAmbiguous},
        {"(int)a.x.y", kAmbiguous},
        {"-(bool)a.x", kAmbiguous},
        // The cast closes before "+", in the operand the readings share.
        {"x = (int)a.y + b", kAmbiguous},
        // The readings meet where the region ends, against its loosest operator.
        {"(int)x = a.y + b", kAmbiguous},
        {"f((int)x = a.y + b, 1)", kAmbiguous},
        {"a && (int)b.x.y == c", kAmbiguous},
        // Two operators of one priority meet the same way.
        {"a + x = b.y - c", kAmbiguous},
        // A token the parser refuses comes first: the readings never meet.
        {"(int)a.x )", "syntax error, unexpected RIGHT, expecting $end\n"},
        {"(int)x = a.y + )", "syntax error, unexpected RIGHT\n"},
        {"(int)a.x = 1", ""},
        {"((int)a).x", ""},
        {"(int)(a.x)", ""},
        {"(int)a + b.x", ""},
    };
    for (const Case& c : cases)
    {
        test::ConsoleCapture console(true);
        ExpressionRun run;
        // An empty message stands for a parse that must succeed.
        EXPECT_EQ(run.Parse(c.text), c.messages[0] == '\0') << c.text;
        EXPECT_EQ(run.Errors(), c.messages) << c.text;
        const std::string log = console.Text();
        if (c.messages == kAmbiguous)
        {
            // Searching backwards from position 0 can only match at the very start, so this tests
            // that the log begins with the report.
            EXPECT_EQ(log.rfind("Ambiguity detected.\nOption 1,\n", 0), 0u) << c.text << "\n" << log;
            EXPECT_NE(log.find("\nOption 2,\n"), std::string::npos) << c.text << "\n" << log;
        }
        else
            EXPECT_EQ(log, "") << c.text;
    }
}

// The depth of the chain of unary nodes of one kind from the node down, and the node below it.
size_t ChainDepth(const ExpressionNode*& node, ExpressionNodeClass nodeClass)
{
    size_t depth = 0;
    while (node != nullptr && node->GetNodeClass() == nodeClass)
    {
        // Any class other than UnaryOp is read as a swizzle here, so callers may pass only those
        // two. The caller's pointer moves along, which lets a second call carry on where the first
        // stopped.
        node = nodeClass == ExpressionNodeClass::UnaryOp ? static_cast<const UnaryOpNode*>(node)->GetChild()
                                                         : static_cast<const SwizzleNode*>(node)->GetChild();
        ++depth;
    }
    return depth;
}

TEST(ExpressionGrammar, LongRunsOfSwizzlesUnderPrefixFormsParseInOnePass)
{
    // Read by splitting the parse at every swizzle, this text needed millions of stack entries
    // and failed as exhausted; read once, it is 3,000 negations over 2,000 swizzles of a.
    std::string text = std::string(3000, '-') + "a";
    for (int i = 0; i < 2000; ++i)
        text += ".x";
    ExpressionRun run;
    ASSERT_TRUE(run.Parse(text.c_str())) << run.Errors();
    const ExpressionNode* node = run.Program().GetContext()->root->GetStatements()[0];
    // The negations must be counted first: the swizzles bind to the name and so lie beneath them.
    // ChainDepth walks down in a loop, while Shape would recurse through 5,001 nodes on this tree.
    EXPECT_EQ(ChainDepth(node, ExpressionNodeClass::UnaryOp), 3000u);
    EXPECT_EQ(ChainDepth(node, ExpressionNodeClass::Swizzle), 2000u);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetNodeClass(), ExpressionNodeClass::Variable);

    // A thousand casts before a swizzled name fail as ambiguous, without splitting.
    test::ConsoleCapture quiet(true);
    std::string casts;
    for (int i = 0; i < 1000; ++i)
        casts += "(int)";
    casts += "a.x.y";
    ExpressionRun ambiguous;
    EXPECT_FALSE(ambiguous.Parse(casts.c_str()));
    // However many casts meet the swizzled name, one message is reported.
    EXPECT_EQ(ambiguous.Errors(), "syntax is ambiguous\n");
}

TEST(ExpressionGrammar, NamesEnterTheTableWhenTheirRuleCompletes)
{
    ExpressionRun run;
    // In x = y the variable y is complete before the assignment around it, so y gets index 0 and x
    // index 1. In the call, the arguments a and b come before the callee g, whose rule ends at the
    // closing parenthesis, and c is last.
    ASSERT_TRUE(run.Parse("x = y; g(a, b) + c"));
    const char* const order[] = {"y", "x", "a", "b", "g", "c"};
    // Asserted before the lookups, so that a repeated or additional name ends the test here.
    ASSERT_EQ(run.Names().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(run.Names().Find(order[i]), i) << order[i];
}

TEST(ExpressionGrammar, SyntaxErrorsNameTheTokenAndWhatCouldFollow)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    // In these rows "expecting $end" appears where the refused token follows a complete expression
    // outside brackets. Where an operand is still due, or a bracket is open, only the unexpected
    // token is named. A call takes one to four arguments, so f() and a fifth argument are refused,
    // and an assignment's target takes a single swizzle, so a.x.y = 1 fails at the "=".
    const Case cases[] = {
        {"", "syntax error, unexpected $end\n"},
        {"1 = 2", "syntax error, unexpected ASSIGNMENT, expecting $end\n"},
        {"a b", "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"a +", "syntax error, unexpected $end\n"},
        {"(a", "syntax error, unexpected $end\n"},
        {"f()", "syntax error, unexpected RIGHT\n"},
        {"f(1, 2, 3, 4, 5)", "syntax error, unexpected COMMA\n"},
        {"return 1", "syntax error, unexpected RETURN\n"},
        {";a", "syntax error, unexpected SEMICOLON\n"},
        {"a;;;b c", "syntax error, unexpected IDENTIFIER, expecting $end\n"},
        {"(int)", "syntax error, unexpected $end\n"},
        {"a.x.y = 1", "syntax error, unexpected ASSIGNMENT, expecting $end\n"},
    };
    for (const Case& c : cases)
    {
        ExpressionRun run;
        EXPECT_FALSE(run.Parse(c.text)) << c.text;
        EXPECT_EQ(run.Errors(), c.message) << c.text;
    }
}

TEST(ExpressionGrammar, AnAmbiguousCastWritesBothReadingsToTheLog)
{
    // Option 1 swizzles the result of the cast, whose rule spans tokens 1 to 2; option 2 casts the
    // swizzled v, so the swizzle rule spans tokens 2 to 3.
    test::ConsoleCapture console(true);
    ExpressionRun run;
    EXPECT_FALSE(run.Parse("(float)v.x"));
    EXPECT_EQ(run.Errors(), "syntax is ambiguous\n");
    // Tokens 1 "(float)", 2 "v", 3 ".x"; rules 18 (cast), 15 (swizzle), 14 (variable), 6 (swizzle letters).
    const std::string expected = "Ambiguity detected.\n"
                                 "Option 1,\n"
                                 "  EXPRESSION -> <Rule 15, tokens 1 .. 3>\n"
                                 "    EXPRESSION -> <Rule 18, tokens 1 .. 2>\n"
                                 "      FLOAT_CAST <tokens 1 .. 1>\n"
                                 "      EXPRESSION -> <Rule 14, tokens 2 .. 2>\n"
                                 "        IDENTIFIER <tokens 2 .. 2>\n"
                                 "    SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
                                 "      SWZ <tokens 3 .. 3>\n"
                                 "\n"
                                 "Option 2,\n"
                                 "  EXPRESSION -> <Rule 18, tokens 1 .. 3>\n"
                                 "    FLOAT_CAST <tokens 1 .. 1>\n"
                                 "    EXPRESSION -> <Rule 15, tokens 2 .. 3>\n"
                                 "      EXPRESSION -> <Rule 14, tokens 2 .. 2>\n"
                                 "        IDENTIFIER <tokens 2 .. 2>\n"
                                 "      SWIZZLE -> <Rule 6, tokens 3 .. 3>\n"
                                 "        SWZ <tokens 3 .. 3>\n"
                                 "\n";
    // The whole report is compared, so renumbering the grammar's rules or changing the indentation
    // has to be followed in the expected text.
    EXPECT_EQ(console.Text(), expected);
    // Only the readings' shared parts were built: no cast and no swizzle node.
    EXPECT_EQ(run.Program().GetContext()->root, nullptr);

    test::ConsoleCapture quiet(true);
    // Close relatives of the ambiguous text that have one reading: the swizzle is in parentheses,
    // under a prefix minus without a cast, absent, or on both sides of an assignment.
    for (const char* text : {"(float)(v.x)", "-v.x", "(bool)v", "a.x = b.y"})
    {
        ExpressionRun clear;
        EXPECT_TRUE(clear.Parse(text)) << text << ": " << clear.Errors();
    }
    EXPECT_EQ(quiet.Text(), "");
}

// Returns the parser's result code, where ExpressionRun::Parse tells only success from failure.
// Messages go to the caller's string.
ExpressionParseResult ParseDirectly(const std::string& text, String* errors)
{
    ExpressionNameTable names;
    // The context keeps pointers to the name table and the error string, so both must outlive it;
    // the table is declared first and is therefore destroyed after it.
    ExpressionParseContext context(kMemUtility);
    context.names = &names;
    context.errorSink = errors;
    ExpressionScanner* scanner = ExpressionScanSource(text.data(), text.size(), &context);
    const ExpressionParseResult result = ParseExpressionTokens(context, scanner);
    // Runs after the tokens have been read and while the context the scanner was created with
    // still exists. There is no earlier return, so the scanner is released for failed parses too.
    ExpressionScanDestroy(scanner);
    return result;
}

TEST(ExpressionGrammar, ResultsSeparateSyntaxErrorsFromAnExhaustedStack)
{
    test::ConsoleCapture console(true);
    String errors;
    // The messages of these three parses are not checked, so they can share one string.
    EXPECT_EQ(ParseDirectly("a + 1", &errors), ExpressionParseResult::Success);
    EXPECT_EQ(ParseDirectly("a +", &errors), ExpressionParseResult::Failed);
    EXPECT_EQ(ParseDirectly("(float)v.x", &errors), ExpressionParseResult::Failed);

    // Deep nesting within the stack's 10,000 entries parses; past them the parse gives up.
    const std::string deep = std::string(5000, '(') + "a" + std::string(5000, ')');
    // Several messages can gather in one string, so it is emptied before each parse whose text
    // matters.
    errors = String();
    EXPECT_EQ(ParseDirectly(deep, &errors), ExpressionParseResult::Success) << errors.c_str();
    // Each open parenthesis has to stay on the stack until it is closed, so 10,001 of them cannot
    // fit in 10,000 entries, whatever else is stored there.
    const std::string deeper = std::string(10001, '(') + "a" + std::string(10001, ')');
    errors = String();
    // A distinct result, so a caller can tell a text that is nested too deeply from one that is
    // wrong.
    EXPECT_EQ(ParseDirectly(deeper, &errors), ExpressionParseResult::StackExhausted);
    EXPECT_STREQ(errors.c_str(), "memory exhausted\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
