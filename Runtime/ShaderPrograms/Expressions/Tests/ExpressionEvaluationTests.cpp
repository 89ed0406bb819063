/*
 * Parses short expression texts, binds values to their names, evaluates them and compares the
 * resulting typed values. The table tests go through ExpectCases, which gives each row its own
 * ExpressionRun, so an assignment in one row cannot reach the next. Tests that look at side
 * effects, call arguments or single bytes drive an ExpressionRun themselves, in the same order:
 * parse, bind, evaluate. The last test reads bindings and programs with their expected results
 * from the output of a Python script and compares them byte by byte, treating NaNs as equal.
 */
#include "Runtime/ShaderPrograms/Expressions/ExpressionEvaluation.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/ShaderPrograms/Expressions/Tests/Fixtures/ExpressionTestPrograms.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::BoolVector;
using test::Describe;
using test::ExpressionRun;
using test::FloatVector;
using test::IntVector;

// Its exact bits matter as well: the negation test compares them with the sign bit flipped.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

// The values every case may read: a NaN, the 32-bit limits, vectors of each base type.
void BindCommonValues(ExpressionRun& run)
{
    // The names x, y, v, t and f stay unbound here; many rows rely on them starting untyped with
    // no components, so binding one of them would change those expectations.
    run.Bind("n", FloatVector({kNaN}));
    // Far above INT32_MAX (about 2.1e9), so a cast of it to int has to be clamped, in either
    // direction once it is negated.
    run.Bind("big", FloatVector({3.0e10f}));
    run.Bind("imin", IntVector({INT32_MIN}));
    run.Bind("s", IntVector({7}));
    run.Bind("a2", IntVector({1, 2}));
    run.Bind("a3", IntVector({1, 2, 3}));
    run.Bind("b3", IntVector({10, 20, 30}));
    run.Bind("f2", FloatVector({0.5f, -1.5f}));
    run.Bind("bb", BoolVector({1}));
    run.Bind("bv", BoolVector({1, 0}));
}

struct EvaluationCase
{
    const char* text;
    ExpressionValue expected;
};

// The count is part of the expected value: 0 for a name nothing has set, 1 for the result of an
// unbound function or an argument the call leaves out.
ExpressionValue Untyped(uint64_t count)
{
    return ExpressionValue::Cleared(ExpressionType::None, count);
}

// A parse failure leaves this helper through ASSERT_TRUE, so the remaining rows are skipped, while
// the calling test goes on after the call. A wrong value is reported and the next row still runs.
void ExpectCases(const std::vector<EvaluationCase>& cases)
{
    for (const EvaluationCase& c : cases)
    {
        ExpressionRun run;
        ASSERT_TRUE(run.Parse(c.text)) << c.text << ": " << run.Errors();
        BindCommonValues(run);
        const ExpressionValue result = run.Evaluate();
        EXPECT_TRUE(test::SameValue(result, c.expected)) << c.text << " gives " << Describe(result) << ", expected " << Describe(c.expected);
    }
}

TEST(ExpressionEvaluation, ArithmeticFollowsTheWiderTypeAndWraps)
{
    // Int results keep the low 32 bits: 65536 * 65536 is 2^32, which leaves 0, and 0 - 2147483647
    // - 2 is -2147483649, one below the range, which comes round to INT32_MAX. Two ints divide as
    // ints, towards zero, so -5 / 2 is -2; one float operand makes the division a float one.
    ExpectCases({
        {"5 / 2", IntVector({2})},
        {"-5 / 2", IntVector({-2})},
        {"5.0 / 2", FloatVector({2.5f})},
        {"2147483647 + 1", IntVector({INT32_MIN})},
        {"65536 * 65536", IntVector({0})},
        {"0 - 2147483647 - 2", IntVector({INT32_MAX})},
        {"1 + 2.0", FloatVector({3.0f})},
        {"true + 2", IntVector({3})},
        {"1.0 / 0.0", FloatVector({kInfinity})},
        {"0.1 + 0.2", FloatVector({0.1f + 0.2f})},
        {"f2 * 2", FloatVector({1.0f, -3.0f})},
        // Operands that do not fit give the left operand unchanged.
        {"true + true", BoolVector({1})},
        {"bv * bb", BoolVector({1, 0})},
        {"1 == x", IntVector({1})},
        {"x + 1", Untyped(0)},
        {"3 - x", IntVector({3})},
        // Division the hardware would trap on.
        {"1 / 0", IntVector({0})},
        {"imin / -1", IntVector({INT32_MIN})},
        {"imin / 1", IntVector({INT32_MIN})},
    });
}

TEST(ExpressionEvaluation, ComparisonsAndLogicGiveBools)
{
    // The narrower operand is extended before comparing: a3 == a2 compares {1, 2, 3} with {1, 2,
    // 2}. A NaN fails n >= n, so that operator cannot be computed as the negation of "<". Logic
    // tests a value against zero in its own type: 0.25 counts as true, though it would be 0 as an
    // int, and so does a NaN.
    ExpectCases({
        {"true == 1", BoolVector({1})},
        {"0.5 == true", BoolVector({0})},
        {"false < true", BoolVector({1})},
        {"true <= false", BoolVector({0})},
        {"2 > 1.5", BoolVector({1})},
        {"-3 >= -3", BoolVector({1})},
        {"1 != 1", BoolVector({0})},
        {"1 && 2", BoolVector({1})},
        {"0 || 0.0", BoolVector({0})},
        {"0.25 && true", BoolVector({1})},
        {"a3 == a2", BoolVector({1, 1, 0})},
        {"a3 > 1", BoolVector({0, 1, 1})},
        {"bv || false", BoolVector({1, 0})},
        {"n == n", BoolVector({0})},
        {"n != n", BoolVector({1})},
        {"n < 1.0", BoolVector({0})},
        {"n >= n", BoolVector({0})},
        {"n && true", BoolVector({1})},
    });
}

TEST(ExpressionEvaluation, VectorsOfUnequalWidthsRepeatTheShorterLastComponent)
{
    // In b3 - a2 the missing third component of a2 is read as its last one, 2: 10 - 1, 20 - 2 and
    // 30 - 2 give {9, 18, 28}. The rule holds whichever side is shorter.
    ExpectCases({
        {"a3 + 10", IntVector({11, 12, 13})},
        {"10 + a3", IntVector({11, 12, 13})},
        {"a2 + b3", IntVector({11, 22, 32})},
        {"b3 - a2", IntVector({9, 18, 28})},
        // No component on the left: as many zero components as the wider operand has.
        {"x.x + a3", Untyped(1)},
    });
}

TEST(ExpressionEvaluation, UnaryOperatorsAndCasts)
{
    // "!" and "-" work on each component, while a cast keeps just the first: (int)a3 is 1.
    // Negating INT32_MIN wraps back to itself, and a bool comes out of "-" unchanged. 16777217 is
    // 2^24 + 1, which a float cannot hold, so it rounds to 16777216.
    ExpectCases({
        {"!0", BoolVector({1})},
        {"!2", BoolVector({0})},
        {"!0.0", BoolVector({1})},
        {"!n", BoolVector({0})},
        {"!bv", BoolVector({0, 1})},
        {"!a3", BoolVector({0, 0, 0})},
        {"-imin", IntVector({INT32_MIN})},
        {"-a2", IntVector({-1, -2})},
        {"-bb", BoolVector({1})},
        {"-x", Untyped(0)},
        {"(bool)n", BoolVector({1})},
        {"(bool)0.0", BoolVector({0})},
        {"(bool)a3", BoolVector({1})},
        {"(int)2.9", IntVector({2})},
        {"(int)-2.9", IntVector({-2})},
        {"(int)a3", IntVector({1})},
        {"(int)x", IntVector({0})},
        {"(float)true", FloatVector({1.0f})},
        {"(float)16777217", FloatVector({16777216.0f})},
        {"(float)x", FloatVector({0.0f})},
        // Conversions the plain machine conversion leaves undefined.
        {"(int)n", IntVector({0})},
        {"(int)big", IntVector({INT32_MAX})},
        {"(int)-big", IntVector({INT32_MIN})},
    });
    // Negation flips the sign bit, of a NaN and of zero too.
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("-n"));
    BindCommonValues(run);
    // A NaN compares unequal even to itself, so the check has to be on the bits.
    EXPECT_EQ(test::FloatBits(run.Evaluate().GetFloat(0)), test::FloatBits(kNaN) ^ 0x80000000u);
    ASSERT_TRUE(run.Parse("-0.0"));
    // As floats, -0.0 and 0.0 compare equal; the bits tell them apart. Computing the negation as 0
    // - x would give +0.0 and fail here.
    EXPECT_EQ(test::FloatBits(run.Evaluate().GetFloat(0)), 0x80000000u);
}

TEST(ExpressionEvaluation, SwizzlesReadComponentsAtTheChildWidth)
{
    // A swizzle may be wider than its operand, as in a3.xxxx. Letters past the operand's count
    // read the cleared bytes of the data block, so s.y and a3.w are 0. Bools are picked in steps
    // of one byte, the other types in steps of four.
    ExpectCases({
        {"s.xx", IntVector({7, 7})},
        {"s.y", IntVector({0})},
        {"a3.zyx", IntVector({3, 2, 1})},
        {"a3.xxxx", IntVector({1, 1, 1, 1})},
        {"a3.w", IntVector({0})},
        {"bv.yx", BoolVector({0, 1})},
        {"f2.yyx", FloatVector({-1.5f, -1.5f, 0.5f})},
        {"(a3 + 1).z", IntVector({4})},
    });
}

TEST(ExpressionEvaluation, AssignmentsStoreAndThroughASwizzleWriteComponents)
{
    // The letters name the destinations in order: in a3.yx = a2 the first component, 1, goes to y
    // and the second, 2, to x, which gives {2, 1, 3}. An assignment without a swizzle replaces the
    // slot, count included, so a3 shrinks to two components after a3 = a2. With several statements
    // the last one gives the result.
    ExpectCases({
        {"y = 2.5", FloatVector({2.5f})},
        {"a3 = a2; a3", IntVector({1, 2})},
        // The whole slot is the result; an untyped slot takes the value's type.
        {"v.y = 2.0", FloatVector({0.0f, 2.0f})},
        // No broadcast: the value's second component is its data, zero.
        {"t.xy = 5", IntVector({5, 0})},
        {"a3.yx = a2", IntVector({2, 1, 3})},
        // A write past the count widens the slot; unwritten components stay.
        {"a3.w = 9", IntVector({1, 2, 3, 9})},
        {"a3.x = 5; a3", IntVector({5, 2, 3})},
        {"x = y = 1; x + y", IntVector({2})},
    });
}

TEST(ExpressionEvaluation, ASwizzledWriteConvertsTheValueToTheSlotType)
{
    // The slot keeps its type; each written component is converted to it and lands at the
    // slot's width, touching neither its neighbours nor the bytes past the count.
    ExpectCases({
        {"v.x = true; v.x = 2.0", BoolVector({1})},
        {"v.x = true; v.y = 0.5", BoolVector({1, 1})},
        {"bv.x = 0.0", BoolVector({0, 0})},
        {"bv.y = 2", BoolVector({1, 1})},
        {"bv.w = n", BoolVector({1, 0, 0, 1})},
        {"bv.yx = a2 - 1", BoolVector({1, 0})},
        {"imin.x = true", IntVector({1})},
        {"a3.z = 2.9", IntVector({1, 2, 2})},
        {"a3.zx = -f2", IntVector({1, 2, 0})},
        {"a2.y = n", IntVector({1, 0})},
        {"s.w = true", IntVector({7, 0, 0, 1})},
        {"f2.y = true", FloatVector({0.5f, 1.0f})},
        {"f2.yx = a2", FloatVector({2.0f, 1.0f})},
        {"f2.x = imin", FloatVector({-2147483648.0f, -1.5f})},
        // An untyped value converts to the zero of the slot's type.
        {"a2.x = f(1)", IntVector({0, 2})},
    });
}

TEST(ExpressionEvaluation, ChildrenRunLeftToRightOnceWithoutShortCircuit)
{
    ExpressionRun run;
    // The left side sets x to 1 and the right side then reads it, so 1 + 11 gives 12. With the
    // right side first, x would still be unset when it is read.
    ASSERT_TRUE(run.Parse("(x = 1) + (x = x + 10)"));
    EXPECT_TRUE(test::SameValue(run.Evaluate(), IntVector({12})));
    // Evaluating the right side a second time would leave 21 here.
    EXPECT_TRUE(test::SameValue(run.Value("x"), IntVector({11})));

    // The left operand already decides both results, yet the assignment on the right must still
    // take place. Each text gets its own run, so that x starts unset.
    for (const char* text : {"false && (x = 1)", "true || (x = 1)"})
    {
        ExpressionRun logic;
        ASSERT_TRUE(logic.Parse(text));
        logic.Evaluate();
        EXPECT_TRUE(test::SameValue(logic.Value("x"), IntVector({1}))) << text;
    }
}

// Records what a call hands over and answers with a fixed value.
class RecordingFunction final : public ExpressionFunction
{
public:
    // Copies the arguments into the object, so the test can inspect them after the evaluation has
    // returned.
    ExpressionValue Call(const ExpressionValue (&arguments)[4]) override
    {
        ++calls;
        for (int i = 0; i < 4; ++i)
            received[i] = arguments[i];
        // Differs from the arguments the test passes, so the result can only match if the
        // function's answer comes through.
        return IntVector({99});
    }

    int calls = 0;
    // Starts with type None and count 0, so if no call arrives, the slots do not look like omitted
    // arguments, whose count is 1.
    ExpressionValue received[4] = {};
};

TEST(ExpressionEvaluation, CallsPassFourArgumentsAndUnboundNamesEvaluateNothing)
{
    {
        // No function is bound to f: the call yields an untyped component and x stays unset,
        // because its argument is not evaluated either.
        ExpressionRun run;
        ASSERT_TRUE(run.Parse("f(x = 1)"));
        const ExpressionValue result = run.Evaluate();
        EXPECT_TRUE(test::SameValue(result, Untyped(1))) << Describe(result);
        EXPECT_TRUE(test::SameValue(run.Value("x"), Untyped(0)));
    }
    ExpressionRun run;
    ASSERT_TRUE(run.Parse("f(x = 1, 2.5)"));
    RecordingFunction function;
    // Binding takes the address of a local object, which has to be alive while the program is
    // evaluated.
    run.BindFunction("f", &function);
    const ExpressionValue result = run.Evaluate();
    EXPECT_EQ(function.calls, 1);
    EXPECT_TRUE(test::SameValue(result, IntVector({99})));
    EXPECT_TRUE(test::SameValue(function.received[0], IntVector({1})));
    EXPECT_TRUE(test::SameValue(function.received[1], FloatVector({2.5f})));
    // Arguments the call does not supply are untyped, one component, zero data.
    EXPECT_TRUE(test::SameValue(function.received[2], Untyped(1))) << Describe(function.received[2]);
    EXPECT_TRUE(test::SameValue(function.received[3], Untyped(1))) << Describe(function.received[3]);
    EXPECT_TRUE(test::SameValue(run.Value("x"), IntVector({1})));
}

TEST(ExpressionEvaluation, ProducedValuesClearTheirUnusedBytes)
{
    // A bound value with stray bytes past its count: every operation starts from clear data.
    ExpressionValue dirty = IntVector({3});
    // An Int of one component uses bytes 0 to 3; the rest of the block is filled with a value that
    // would show up if an operation copied the block whole.
    for (size_t i = 4; i < 16; ++i)
        dirty.data[i] = 0xAB;
    for (const char* text : {"d + 1", "-d", "!d", "(int)d", "d.x", "d == 3", "d && true", "(float)d", "d.y = 1", "d.x = 2.5"})
    {
        ExpressionRun run;
        ASSERT_TRUE(run.Parse(text));
        run.Bind("d", dirty);
        const ExpressionValue result = run.Evaluate();
        // The number of used bytes follows the result, not the operand: !d is a single bool and
        // must be zero from byte 1 on, while d.y = 1 widens the slot to two ints and must be zero
        // from byte 8 on.
        const size_t used = result.count * ExpressionValue::ComponentWidth(result.type);
        for (size_t i = used; i < 16; ++i)
            EXPECT_EQ(result.data[i], 0) << text << " byte " << i << ": " << Describe(result);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct ReferenceLine
{
    std::string text;
    ExpressionValue value;
};

// "<type> <count> <hex of the 16 data bytes>", as the reference writes a value.
bool ReadValue(const std::string& text, ExpressionValue& value)
{
    int type = 0;
    unsigned long long count = 0;
    char hex[40] = "";
    // The scan takes at most 32 digits and the length test refuses fewer. The caller's value is
    // left untouched when this fails.
    if (std::sscanf(text.c_str(), "%d %llu %32s", &type, &count, hex) != 3 || std::strlen(hex) != 32)
        return false;
    value = ExpressionValue::Cleared(static_cast<ExpressionType>(type), count);
    const std::vector<uint8_t> bytes = test::BytesFromHex(hex);
    // Copies 16 bytes whatever the size of the vector, so it depends on the check for 32 digits
    // above.
    std::memcpy(value.data, bytes.data(), 16);
    return true;
}

bool IsNaNAt(const ExpressionValue& value, size_t component)
{
    // A NaN is the one float unequal to itself. Components at or past the count are refused, so
    // bytes there are still compared exactly even if they would read as a NaN.
    return value.type == ExpressionType::Float && component < value.count && value.GetFloat(component) != value.GetFloat(component);
}

// Bit for bit, except that any NaN matches any NaN: the payload a machine gives a NaN is not
// the language's to define.
bool MatchesReference(const ExpressionValue& actual, const ExpressionValue& expected)
{
    if (actual.type != expected.type || actual.count != expected.count)
        return false;
    // Goes through the whole block in four-byte steps, whatever the type and count, so stray bytes
    // behind the last component count as a mismatch. Bools are compared four at a time.
    for (size_t i = 0; i < 16; i += 4)
    {
        if (IsNaNAt(actual, i / 4) && IsNaNAt(expected, i / 4))
            continue;
        if (std::memcmp(actual.data + i, expected.data + i, 4) != 0)
            return false;
    }
    return true;
}

TEST(ExpressionEvaluation, RandomProgramsMatchAnIndependentReference)
{
    // The 10000 here and the number of programs asserted after the loop have to change together.
    const std::string output = test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_EXPRESSION_REFERENCE + " 10000 20261230");
    std::vector<std::pair<std::string, ExpressionValue>> bindings;
    std::vector<ReferenceLine> programs;
    size_t begin = 0;
    while (begin < output.size())
    {
        size_t end = output.find('\n', begin);
        if (end == std::string::npos)
            end = output.size();
        const std::string line = output.substr(begin, end - begin);
        // If the last line has no newline, end is the size of the output, so begin moves past it
        // and the loop stops.
        begin = end + 1;
        ExpressionValue value;
        // The prefix is five characters long, so the name starts at index 5 and runs to the next
        // space; what follows that space is the value.
        if (line.rfind("bind ", 0) == 0)
        {
            const size_t space = line.find(' ', 5);
            ASSERT_TRUE(space != std::string::npos && ReadValue(line.substr(space + 1), value)) << line;
            bindings.emplace_back(line.substr(5, space - 5), value);
            continue;
        }
        // A tab separates the program from its value, since the program text itself contains
        // spaces.
        const size_t tab = line.find('\t');
        ASSERT_TRUE(tab != std::string::npos && ReadValue(line.substr(tab + 1), value)) << line;
        programs.push_back({line.substr(0, tab), value});
    }
    // Without this, a script that failed and printed nothing would let the test pass with nothing
    // compared.
    ASSERT_EQ(programs.size(), 10000u);
    ASSERT_FALSE(bindings.empty());

    int mismatches = 0;
    for (const ReferenceLine& program : programs)
    {
        // Programs may assign to bound names, so each one gets a new run and the full set of
        // bindings again.
        ExpressionRun run;
        test::ConsoleCapture quiet(true);
        ASSERT_TRUE(run.Parse(program.text.c_str())) << program.text << ": " << run.Errors();
        for (const auto& [name, value] : bindings)
            run.Bind(name.c_str(), value);
        const ExpressionValue result = run.Evaluate();
        // The count goes up only on a mismatch, and the first ten are described in full. Later
        // ones are still counted, and the check after the loop reports the total.
        if (!MatchesReference(result, program.value) && ++mismatches <= 10)
            ADD_FAILURE() << program.text << "\n  gives    " << Describe(result) << "\n  expected " << Describe(program.value);
    }
    EXPECT_EQ(mismatches, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
