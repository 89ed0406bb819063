/*
 * Parses short expression texts and checks the tree that the parser builds: node classes, static
 * types and counts, swizzle indices, and how many nodes the context holds. An ExpressionRun holds
 * the program under test and collects its error reports and names. Most cases go through
 * OnlyStatement, which takes the single statement from the parsed root, so the parse has to
 * succeed first. Types and counts are read without evaluating anything.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"

#include <gtest/gtest.h>

#include <string>

#include "Runtime/ShaderPrograms/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ExpressionRun;

// Needs a program whose root exists; a failed parse can leave it null, so callers assert the parse
// before calling. The returned node belongs to the run's program and must not be used after the
// run ends or its program is destroyed.
const ExpressionNode& OnlyStatement(ExpressionRun& run)
{
    const dynamic_array<ExpressionNode*>& statements = run.Program().GetContext()->root->GetStatements();
    // ASSERT_EQ can't be used here, because it returns without a value and this function has to
    // return a reference.
    EXPECT_EQ(statements.size(), 1u);
    return *statements[0];
}

TEST(ExpressionNodes, ValueAndOperatorLayouts)
{
    // These numbers are pinned, so resizing the value or inserting an enumerator ahead of these
    // fails here.
    EXPECT_EQ(sizeof(ExpressionValue), 32u);
    EXPECT_EQ(static_cast<int>(ExpressionType::Float), 3);
    EXPECT_EQ(static_cast<int>(ExpressionOp::OpGreaterEqual), 7);
    EXPECT_EQ(static_cast<int>(ExpressionOp::OpDivide), 13);
}

TEST(ExpressionNodes, BinaryOperatorsReportOperandTypesThatDoNotFit)
{
    struct Case
    {
        const char* text;
        // The complete report text, messages in order, each ended by a newline; empty when nothing
        // is reported.
        const char* reports;
        ExpressionType staticType;
    };
    // A variable has no static type, so x + 2.0 raises no mismatch and takes Float from the
    // literal. When both sides are typed, the left one decides: 1 + 2.0 is Int. Logical and
    // comparison operators are Bool whatever their operands. The boolean check follows the left
    // operand: 2 || true gets both messages, true || 2 only the mismatch.
    const Case cases[] = {
        {"1 + 2.0", "Mismatching base types for binary op\n", ExpressionType::Int},
        {"x + 2.0", "", ExpressionType::Float},
        {"2.0 + x", "", ExpressionType::Float},
        {"1 && 2", "Bin op AND requires boolean inputs\n", ExpressionType::Bool},
        {"1.5 || x", "Bin op AND requires boolean inputs\n", ExpressionType::Bool},
        {"2 || true", "Mismatching base types for binary op\nBin op AND requires boolean inputs\n", ExpressionType::Bool},
        {"true || 2", "Mismatching base types for binary op\n", ExpressionType::Bool},
        {"true && false", "", ExpressionType::Bool},
        {"1 < 2.0", "Mismatching base types for binary op\n", ExpressionType::Bool},
        {"(float)x * 2", "Mismatching base types for binary op\n", ExpressionType::Float},
        {"f(1) - 2", "", ExpressionType::Int},
    };
    for (const Case& c : cases)
    {
        ExpressionRun run;
        ASSERT_TRUE(run.Parse(c.text)) << c.text;
        EXPECT_EQ(run.Errors(), c.reports) << c.text;
        // The flag is set exactly when something was reported, although the parse itself
        // succeeded.
        EXPECT_EQ(run.Program().GetContext()->errorFlag, c.reports[0] != '\0') << c.text;
        EXPECT_EQ(OnlyStatement(run).GetStaticType(), c.staticType) << c.text;
    }
}

TEST(ExpressionNodes, StaticCountsFollowSwizzlesAndOperands)
{
    struct Case
    {
        const char* text;
        uint64_t count;
        ExpressionType type;
    };
    // A bare variable has count 0, meaning not known before evaluation, and a swizzle gives its
    // number of letters. In a.xy + 1 the count 2 wins over the literal's 1. The cast reports 1
    // even though its operand has 2. An assignment takes its type from the right side, as v.xz =
    // 2.0 shows with count 2 and Float.
    const Case cases[] = {
        {"1", 1, ExpressionType::Int},
        {"a", 0, ExpressionType::None},
        {"a.xyz", 3, ExpressionType::None},
        {"1.0.xy", 2, ExpressionType::Float},
        {"a.xy + 1", 2, ExpressionType::Int},
        {"-a.xyzw", 4, ExpressionType::None},
        {"!1.x", 1, ExpressionType::Bool},
        {"(int)a.xy", 1, ExpressionType::Int},
        {"v.xz = 2.0", 2, ExpressionType::Float},
        {"v = true", 1, ExpressionType::Bool},
    };
    for (const Case& c : cases)
    {
        ExpressionRun run;
        // "(int)a.xy" is ambiguous; its parenthesised reading stands in for it.
        const std::string text = std::string(c.text) == "(int)a.xy" ? "(int)(a.xy)" : c.text;
        ASSERT_TRUE(run.Parse(text.c_str())) << text << run.Errors();
        EXPECT_EQ(OnlyStatement(run).GetStaticCount(), c.count) << text;
        EXPECT_EQ(OnlyStatement(run).GetStaticType(), c.type) << text;
    }
}

TEST(ExpressionNodes, ParenthesesBuildNoNodeAndEachUseOfANameBuildsOne)
{
    ExpressionRun plain;
    ASSERT_TRUE(plain.Parse("a + a"));
    ExpressionRun wrapped;
    ASSERT_TRUE(wrapped.Parse("((a) + (((a))))"));
    // Two variables, the operator, the statement list and the program.
    EXPECT_EQ(plain.Program().GetContext()->nodes.size(), 5u);
    // Five pairs of parentheses add nothing to the five nodes of the plain text.
    EXPECT_EQ(wrapped.Program().GetContext()->nodes.size(), 5u);

    const ExpressionNode& sum = OnlyStatement(wrapped);
    ASSERT_EQ(sum.GetNodeClass(), ExpressionNodeClass::BinaryOp);
    const BinaryOpNode& op = static_cast<const BinaryOpNode&>(sum);
    ASSERT_EQ(op.GetLeft()->GetNodeClass(), ExpressionNodeClass::Variable);
    ASSERT_EQ(op.GetRight()->GetNodeClass(), ExpressionNodeClass::Variable);
    // Each use of the name has its own node, yet both carry the same index into the table, which
    // holds one entry.
    EXPECT_NE(op.GetLeft(), op.GetRight());
    const VariableNode& left = static_cast<const VariableNode&>(*op.GetLeft());
    const VariableNode& right = static_cast<const VariableNode&>(*op.GetRight());
    EXPECT_EQ(left.GetNameIndex(), right.GetNameIndex());
    EXPECT_STREQ(left.GetName().c_str(), "a");
    EXPECT_EQ(wrapped.Names().size(), 1u);

    ExpressionRun single;
    ASSERT_TRUE(single.Parse("(a)"));
    EXPECT_EQ(OnlyStatement(single).GetNodeClass(), ExpressionNodeClass::Variable);
}

TEST(ExpressionNodes, SwizzlesKeepTheirIndicesInWrittenOrder)
{
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("a.wzxy"));
    const ExpressionNode& node = OnlyStatement(run);
    ASSERT_EQ(node.GetNodeClass(), ExpressionNodeClass::Swizzle);
    const ExpressionSwizzle& swizzle = *static_cast<const SwizzleNode&>(node).GetSwizzle();
    EXPECT_EQ(swizzle.count, 4);
    EXPECT_EQ(swizzle.highestIndex, 3);
    // The letters x, y, z, w stand for 0 to 3, so wzxy becomes 3, 2, 0, 1.
    const int8_t expected[4] = {3, 2, 0, 1};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(swizzle.indices[i], expected[i]) << i;

    ExpressionRun low;
    ASSERT_TRUE(low.Parse("a.yx"));
    const ExpressionSwizzle& yx = *static_cast<const SwizzleNode&>(OnlyStatement(low)).GetSwizzle();
    EXPECT_EQ(yx.count, 2);
    // The highest index comes from the first letter here, so taking it from the last one would
    // give 0 and fail.
    EXPECT_EQ(yx.highestIndex, 1);
}

TEST(ExpressionNodes, AFailedParseKeepsExactlyTheObjectsBuiltBeforeTheFailure)
{
    ExpressionRun run;
    // a, b, c, c + 1 are built; the missing ")" fails before anything else completes.
    EXPECT_FALSE(run.Parse("a * (b + (c + 1)"));
    const ExpressionParseContext& context = *run.Program().GetContext();
    // Without a root, no tree leads to the partial nodes; the context's own list is what still
    // holds them.
    EXPECT_EQ(context.root, nullptr);
    EXPECT_EQ(context.nodes.size(), 6u);
    run.Program().Destroy();
    // The program is asked again because the context reference taken above is no longer valid
    // after Destroy.
    EXPECT_EQ(run.Program().GetContext(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
