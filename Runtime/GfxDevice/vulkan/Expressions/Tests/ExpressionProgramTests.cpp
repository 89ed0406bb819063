#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionProgram.h"

#include <gtest/gtest.h>

#include "Runtime/GfxDevice/vulkan/Expressions/ExpressionNodes.h"
#include "Runtime/GfxDevice/vulkan/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"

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
    // The partial tree of a failed parse, a full tree and an unparsed program are all freed
    // (LeakSanitizer sees any block left behind).
    for (const char* text : std::initializer_list<const char*>{"a + b * (c", "x = a.y; f(1, 2, 3, 4)", nullptr})
    {
        ExpressionNameTable names;
        ExpressionProgram program(String(text != nullptr ? text : "1"), kMemUtility);
        if (text != nullptr)
            program.Parse(names, nullptr);
        program.Destroy();
        EXPECT_EQ(program.GetContext(), nullptr);
        EXPECT_TRUE(program.GetSource().empty());
        program.Destroy();
        const ExpressionEnvironment environment;
        (void)environment;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
