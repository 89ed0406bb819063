#include "Runtime/ShaderPrograms/Expressions/ExpressionProgram.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>

#include "Runtime/ShaderPrograms/Expressions/ExpressionNodes.h"
#include "Runtime/ShaderPrograms/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::Describe;
using test::ExpressionRun;

TEST(ExpressionProgram, EvaluatesStatementsInOrderAndReturnsTheLast)
{
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("a; b = a + 1; b"));
    run.Bind("a", test::IntVector({41}));
    const ExpressionValue result = run.Evaluate();
    EXPECT_TRUE(test::SameValue(result, test::IntVector({42}))) << Describe(result);
    // The assignment stays in the environment after the evaluation.
    EXPECT_TRUE(test::SameValue(run.Value("b"), test::IntVector({42}))) << Describe(run.Value("b"));
}

TEST(ExpressionProgram, ProgramsSharingATableShareTheirNamesAndAssignments)
{
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("x = 1"));
    ExpressionProgram& first = run.Program();
    ASSERT_TRUE(run.Parse("f(y) + x"));
    ExpressionProgram& second = run.Program();
    // x keeps its first index; a callee takes an entry as a variable does, after its argument.
    ASSERT_EQ(run.Names().size(), 3u);
    EXPECT_EQ(run.Names().Find("x"), 0);
    EXPECT_EQ(run.Names().Find("y"), 1);
    EXPECT_EQ(run.Names().Find("f"), 2);
    EXPECT_EQ(run.Names().Find("X"), -1);

    ExpressionRun sums;
    ASSERT_TRUE(sums.Parse("x = 1"));
    ExpressionProgram& assign = sums.Program();
    ASSERT_TRUE(sums.Parse("x + 1"));
    ExpressionEnvironment& environment = sums.Environment();
    assign.Evaluate(environment);
    const ExpressionValue sum = sums.Program().Evaluate(environment);
    EXPECT_TRUE(test::SameValue(sum, test::IntVector({2}))) << Describe(sum);
    (void)first;
    (void)second;
}

TEST(ExpressionProgram, AFailedParseEvaluatesToAnEmptyUntypedValue)
{
    // "1 = 2" completes the whole program before the "=" is seen: the root exists, the parse failed.
    for (const char* text : {"1 = 2", "", "(a", "true; return"})
    {
        ExpressionRun run;
        EXPECT_FALSE(run.Parse(text)) << text;
        EXPECT_FALSE(run.Program().IsParsed());
        const ExpressionValue result = run.Evaluate();
        EXPECT_TRUE(test::SameValue(result, ExpressionValue::Cleared(ExpressionType::None, 0))) << text << ": " << Describe(result);
    }
}

TEST(ExpressionProgram, EmptySourceReportsTheEndOfInput)
{
    ExpressionRun run;
    EXPECT_FALSE(run.Parse(""));
    EXPECT_EQ(run.Errors(), "syntax error, unexpected $end\n");
}

TEST(ExpressionProgram, TypeReportsDoNotFailTheParse)
{
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("1 + 2.0"));
    EXPECT_EQ(run.Errors(), "Mismatching base types for binary op\n");
    EXPECT_TRUE(run.Program().GetContext()->errorFlag);
    // The left operand's type rules: Int 1 converted to Float and added.
    const ExpressionValue result = run.Evaluate();
    EXPECT_TRUE(test::SameValue(result, test::FloatVector({3.0f}))) << Describe(result);
}

TEST(ExpressionProgram, DestroyFreesEveryStateAndCanBeRepeated)
{
    // The partial tree of a failed parse (with and without a root), a full tree and an
    // unparsed program leave no block behind, whether destroyed on purpose or by the destructor.
    // One parse first, so that what the process sets up once (the log's own state) is in place.
    {
        test::ConsoleCapture quiet(true);
        ExpressionNameTable names;
        ExpressionProgram warmUp(String("a + b"), kMemUtility);
        warmUp.Parse(names, nullptr);
    }
    for (const char* text : std::initializer_list<const char*>{"a + b * (c", "1 = 2", "(float)v.x", "x = a.y; f(1, 2, 3, 4)", nullptr})
    {
        for (const bool explicitly : {true, false})
        {
            const int64_t before = test::LiveAllocationCount();
            {
                test::ConsoleCapture quiet(true);
                ExpressionNameTable names;
                String errors;
                ExpressionProgram program(String(text != nullptr ? text : "1 + 2"), kMemUtility);
                if (text != nullptr)
                    program.Parse(names, &errors);
                if (explicitly)
                {
                    program.Destroy();
                    EXPECT_EQ(program.GetContext(), nullptr);
                    EXPECT_TRUE(program.GetSource().empty());
                    program.Destroy();
                }
            }
            EXPECT_EQ(test::LiveAllocationCount(), before) << (text != nullptr ? text : "unparsed") << (explicitly ? " destroyed" : " deleted");
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
