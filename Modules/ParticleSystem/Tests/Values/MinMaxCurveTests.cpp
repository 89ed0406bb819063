// MinMaxCurve's modes, lazily made curves and ranges on the cases the rules name, its stored form
// against bytes written by hand (and an older layout's upgrade), round trips of every mode, a
// damaged stream, and modes outside 0..3.
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

#include <gtest/gtest.h>

#include <cstring>

#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"
#include "Modules/ParticleSystem/Tests/Fixtures/ValueTransfers.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Exercises MinMaxCurve as a value and as stored data. The value tests set a mode with Reset,
// replace keys where needed, refresh the polynomial form and then check evaluation and ranges
// against small hand calculations. The transfer tests compare written bytes with streams put
// together by hand, read them back with and without a type tree, and cover an older layout, a
// partial one and damaged data. Across both groups the mode decides which curves count, whichever
// curves happen to be allocated.
float ValueAt(const MinMaxCurve& value, float t, float r) { return value.Evaluate(t, r); }

// Replaces the keys without refreshing the polynomial form. A test that evaluates directly
// afterwards must call UpdatePolynomialReady first, or it may see the form of the old keys.
void SetKeys(CachedParticleCurve* block, std::initializer_list<Keyframe> keys)
{
    ASSERT_NE(block, nullptr);
    block->curve.Assign(keys.begin(), keys.end());
}

TEST(MinMaxCurve, ANewValueIsTheConstantOneWithoutCurves)
{
    const MinMaxCurve value(kMemParticles);
    EXPECT_EQ(value.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(value.scalar, 1.0f);
    EXPECT_EQ(value.minScalar, 1.0f);
    EXPECT_EQ(value.minCurve, nullptr);
    EXPECT_EQ(value.maxCurve, nullptr);
    // Without a curve there is nothing to hold as a polynomial, so a constant never reports the
    // fast form as ready.
    EXPECT_FALSE(value.IsPolynomialReady());
    EXPECT_EQ(ValueAt(value, 0.3f, 0.7f), 1.0f);
}

TEST(MinMaxCurve, ResetsMakeRampsAndConstants)
{
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveCurveRange, 2.0f);
    ASSERT_NE(value.minCurve, nullptr);
    ASSERT_NE(value.maxCurve, nullptr);
    EXPECT_TRUE(value.IsPolynomialReady());
    // Both ramps 0..1 times 2: the blend at r 0.25 of 1 and 1 is 1.
    EXPECT_FLOAT_EQ(ValueAt(value, 0.5f, 0.25f), 1.0f);
    // Slope 1 at both keys makes the cubic an exact straight line, which the expected values here
    // rely on.
    EXPECT_EQ(value.maxCurve->curve.GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(value.maxCurve->curve.GetKey(1).inSlope, 1.0f);

    value.Reset(kMinMaxCurveScaledCurve, 5.0f);
    // 0.4 on the ramp times 5 is 2. The random number 0.9 plays no part with a single curve.
    EXPECT_FLOAT_EQ(ValueAt(value, 0.4f, 0.9f), 2.0f);
    // The min curve made for the earlier mode stays, flattened.
    ASSERT_NE(value.minCurve, nullptr);
    EXPECT_EQ(value.minCurve->curve.GetKey(0).value, 1.0f);

    value.Reset(kMinMaxCurveScalar, 0.0f);
    EXPECT_EQ(ValueAt(value, 0.4f, 0.9f), 0.0f);
    EXPECT_NE(value.maxCurve, nullptr) << "changing the mode frees no curve";
    EXPECT_EQ(value.maxCurve->curve.GetKey(1).value, 0.0f) << "flattened at 0 for a scalar of 0";
}

TEST(MinMaxCurve, ALazyCurveIsFlatAtOneUnlessItsScalarIsZero)
{
    MinMaxCurve value(kMemParticles);
    value.scalar = 0.0f;
    value.minScalar = -3.0f;
    value.EnsureMaxCurve();
    value.EnsureMinCurve();
    EXPECT_EQ(value.maxCurve->curve.GetKeyCount(), 2);
    EXPECT_EQ(value.maxCurve->curve.GetKey(0).value, 0.0f);
    // The curve is flat at 1 and not at -3, because the scalar is applied as a factor when the
    // curve is evaluated.
    EXPECT_EQ(value.minCurve->curve.GetKey(1).value, 1.0f);
    value.scalar = 1e-7f;
    // Freed first, so that the curve checked below is one made under the new scalar. The row shows
    // that 1e-7 already counts as zero.
    value.FreeCurves();
    value.EnsureMaxCurve();
    EXPECT_EQ(value.maxCurve->curve.GetKey(0).value, 0.0f);
}

TEST(MinMaxCurve, CurvesTheFastFormCannotHoldAreEvaluatedKeyByKey)
{
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveScaledCurve, 2.0f);
    // Four keys are one more than the fast form holds, even though the ends lie exactly on 0 and
    // 1.
    SetKeys(value.maxCurve, {Keyframe(0.0f, 1.0f), Keyframe(0.25f, 3.0f), Keyframe(0.5f, -1.0f), Keyframe(1.0f, 2.0f)});
    value.UpdatePolynomialReady();
    EXPECT_FALSE(value.IsPolynomialReady());
    for (const float t : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_FLOAT_EQ(ValueAt(value, t, 0.5f), value.maxCurve->curve.EvaluateWithoutCache(t) * 2.0f);
    // The key at 0.25 has the value 3, times the scalar 2.
    EXPECT_FLOAT_EQ(ValueAt(value, 0.25f, 0.0f), 6.0f);

    // Only two keys this time, but the first is 0.01 from 0, beyond the tolerance of 1e-4. Before
    // that key the curve clamps to 4, so time 0 gives 4 x 2 = 8.
    SetKeys(value.maxCurve, {Keyframe(0.01f, 4.0f), Keyframe(1.0f, 4.0f)});
    value.UpdatePolynomialReady();
    EXPECT_FALSE(value.IsPolynomialReady());
    EXPECT_FLOAT_EQ(ValueAt(value, 0.0f, 0.0f), 8.0f);
}

TEST(MinMaxCurve, RangesFollowTheModeRules)
{
    struct Row
    {
        const char* label;
        MinMaxCurveState state;
        float scalar;
        float minScalar;
        ParticleValueRange values;
        ParticleValueRange integral;
        ParticleValueRange doubleIntegral;
    };
    // One constant's range is widened to include 0, so 4 gives 0 to 4, but two constants give just
    // the span between them, whichever is larger. Double integrals of constants are half the
    // value: 5 becomes 2.5. The ramp times -2 integrates to -t^2 and then to -t^3 / 3, which end
    // at -1 and -1/3.
    const Row rows[] = {
        {"constant -3", kMinMaxCurveScalar, -3, -3, {-3, 0}, {-3, 0}, {-1.5f, 0}},
        {"constant 4", kMinMaxCurveScalar, 4, 4, {0, 4}, {0, 4}, {0, 2}},
        {"two constants 5 and 2", kMinMaxCurveScalarRange, 2, 5, {2, 5}, {2, 5}, {1, 2.5f}},
        {"two constants 1 and 3", kMinMaxCurveScalarRange, 3, 1, {1, 3}, {1, 3}, {0.5f, 1.5f}},
        {"ramp times -2", kMinMaxCurveScaledCurve, -2, -2, {-2, 0}, {-1, 0}, {-1.0f / 3.0f, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        MinMaxCurve value(kMemParticles);
        value.Reset(row.state, row.scalar);
        // Set after the reset, so that the row's own value is the one in place when the ranges are
        // taken.
        value.minScalar = row.minScalar;
        const ParticleValueRange values = value.GetValueRange();
        const ParticleValueRange integral = value.GetIntegralRange();
        const ParticleValueRange twice = value.GetDoubleIntegralRange();
        EXPECT_FLOAT_EQ(values.min, row.values.min);
        EXPECT_FLOAT_EQ(values.max, row.values.max);
        EXPECT_FLOAT_EQ(integral.min, row.integral.min);
        EXPECT_FLOAT_EQ(integral.max, row.integral.max);
        EXPECT_NEAR(twice.min, row.doubleIntegral.min, 1e-6f);
        EXPECT_NEAR(twice.max, row.doubleIntegral.max, 1e-6f);
    }
}

TEST(MinMaxCurve, LongCurvesGetTheirRangesFromSamples)
{
    // Eleven keys with the first late: neither fast nor eight segments.
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveScaledCurve, 1.0f);
    // Removes the two ramp keys made by the reset, which would otherwise mix with the ones added
    // below.
    value.maxCurve->curve.Assign(nullptr, nullptr);
    // The keys run from 0.05 to 0.95 and alternate between 1 and 3 with flat slopes, so no segment
    // leaves that band.
    for (int i = 0; i < 11; ++i)
        value.maxCurve->curve.AddKey(Keyframe(0.05f + i * 0.09f, i % 2 == 0 ? 1.0f : 3.0f));
    value.UpdatePolynomialReady();
    ASSERT_FALSE(value.IsPiecewiseRepresentable());
    const ParticleValueRange integral = value.GetIntegralRange();
    // The value lies between 1 and 3 everywhere: so does the integral's slope.
    EXPECT_EQ(integral.min, 0.0f);
    // With a slope between 1 and 3, the integral at time 1 must lie between 1 and 3 too.
    // Integrating t and 3t once more gives the bounds 0.5 and 1.5 for the second integral.
    EXPECT_GT(integral.max, 1.0f);
    EXPECT_LT(integral.max, 3.0f);
    const ParticleValueRange twice = value.GetDoubleIntegralRange();
    EXPECT_GT(twice.max, 0.5f);
    EXPECT_LT(twice.max, 1.5f);
}

TEST(MinMaxCurve, FlagBitsOtherThanTheFastFormsAreKept)
{
    MinMaxCurve value(kMemParticles);
    // Fills the upper four bits. The fast form's flag is the lowest bit, so a curve mode must give
    // 0xF1 and a constant must return to 0xF0.
    value.flags = 0xF0;
    value.Reset(kMinMaxCurveScaledCurve, 1.0f);
    EXPECT_EQ(value.flags, 0xF1);
    value.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_EQ(value.flags, 0xF0);
}

TEST(MinMaxCurve, ModesOutsideTheRangeActAsTwoConstants)
{
    // One value just above the range, one negative and the largest positive one, so that neither a
    // check of the upper end alone nor a table indexed by the mode would do.
    for (const int16_t state : {int16_t(5), int16_t(-1), int16_t(0x7FFF)})
    {
        SCOPED_TRACE(state);
        MinMaxCurve value(kMemParticles);
        value.scalar = 4.0f;
        value.minScalar = 2.0f;
        value.SetState(state);
        EXPECT_EQ(value.minMaxState, state) << "kept as given";
        EXPECT_EQ(value.maxCurve, nullptr);
        EXPECT_FALSE(value.BuildPolynomialCurves());
        EXPECT_EQ(value.GetKernel(), MinMaxCurveKernel::kScalarRange);
        const float t[4] = {0, 0.3f, 0.6f, 1};
        const float r[4] = {0, 0.5f, 1, 0.25f};
        float out[4];
        value.Evaluate4(t, r, out);
        // Halfway between the constants 2 and 4, since r is 0.5 in this lane.
        EXPECT_EQ(out[1], 3.0f);
        EXPECT_EQ(value.GetValueRange().max, 4.0f);
        // The integrals treat the state as two constants as well: the smaller one, 2, is the
        // minimum, and half of the larger one, 4 / 2, is the double integral's maximum.
        EXPECT_EQ(value.GetIntegralRange().min, 2.0f);
        EXPECT_EQ(value.GetDoubleIntegralRange().max, 2.0f);
        EXPECT_TRUE(value.IsPiecewiseRepresentable());
        // The state travels as sixteen bits and must come back equal, -1 included, without being
        // clamped to a known mode on the way.
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
        MinMaxCurve read(kMemParticles);
        ASSERT_TRUE(test::ReadValueBytes(bytes, read));
        EXPECT_EQ(read.minMaxState, state);
        EXPECT_EQ(read.maxCurve, nullptr);
    }
}

// The empty curve of the stream: no keys, clamp on both sides, rotation order 4.
test::HandWrittenBytes EmptyCurveBytes()
{
    test::HandWrittenBytes bytes;
    bytes.Int32(0).Int32(2).Int32(2).Int32(4);
    return bytes;
}

TEST(MinMaxCurveTransfer, AConstantWritesTwoEmptyCurvesAfterItsScalars)
{
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveScalar, 2.5f);
    value.minScalar = -1.0f;
    // Makes a curve the mode does not use. The stream must still hold an empty one, so what is
    // written depends on the mode and not on which blocks exist.
    value.EnsureMaxCurve();
    test::HandWrittenBytes expected;
    // The state takes two bytes, low byte first, and is padded before the floats. The main scalar
    // precedes the minimum, and the max curve precedes the min curve.
    expected.Bytes({0, 0}).Align().Float(2.5f).Float(-1.0f).Append(EmptyCurveBytes()).Append(EmptyCurveBytes());
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), expected.Get());
}

TEST(MinMaxCurveTransfer, ACurveModeWritesItsKeysAndReadsThemBack)
{
    test::HandWrittenBytes stored;
    stored.Bytes({1, 0}).Align().Float(3.0f).Float(0.0f);
    // Two keys, each stored as time, value, in slope and out slope: (0, 1, 0, 2) and (1, 3, 2, 0).
    // The two wraps and the rotation order follow them.
    stored.Int32(2).Float(0).Float(1).Float(0).Float(2).Float(1).Float(3).Float(2).Float(0).Int32(2).Int32(2).Int32(4);
    stored.Append(EmptyCurveBytes());
    MinMaxCurve read(kMemParticles);
    ASSERT_TRUE(test::ReadValueBytes(stored.ToArray(), read));
    EXPECT_EQ(read.GetState(), kMinMaxCurveScaledCurve);
    ASSERT_NE(read.maxCurve, nullptr);
    EXPECT_EQ(read.minCurve, nullptr) << "an unneeded curve is read and dropped";
    EXPECT_TRUE(read.IsPolynomialReady());
    // The last key's value 3 times the scalar 3.
    EXPECT_FLOAT_EQ(ValueAt(read, 1.0f, 0.0f), 9.0f);
    // The dropped min curve is written as an empty one again, so the bytes match the input
    // exactly.
    const dynamic_array<uint8_t> written = test::WriteValueBytes(read);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), stored.Get());
}

TEST(MinMaxCurveTransfer, TheTypeTreeIsTheSameForEveryMode)
{
    // Each row gives depth, name, type, byte size and flags. A size of -1 stands for a node whose
    // length is not fixed.
    const std::vector<test::NodeRow> expected = {
        // The state's alignment marks every node above it.
        {0, "Base", "MinMaxCurve", -1, 0x8000},
        {1, "minMaxState", "UInt16", 2, 0x4000},
        {1, "scalar", "float", 4, 0},
        {1, "minScalar", "float", 4, 0},
        {1, "maxCurve", "AnimationCurve", -1, 0x8000},
    };
    // One mode without curves and one with both. The tree must describe the curves either way,
    // since a single tree has to serve values of every mode.
    for (const MinMaxCurveState state : {kMinMaxCurveScalar, kMinMaxCurveCurveRange})
    {
        MinMaxCurve value(kMemParticles);
        value.Reset(state, 1.0f);
        TypeTree tree;
        test::DescribeValue(value, tree);
        std::vector<test::NodeRow> rows;
        test::Flatten(tree.Root(), 0, rows);
        std::vector<test::NodeRow> top;
        for (const test::NodeRow& row : rows)
            if (row.depth <= 1)
                top.push_back(row);
        // The sixth row is the min curve. It is counted but not compared, and the check on the
        // last row of the whole tree shows that the description runs through to the end of a
        // curve.
        ASSERT_EQ(top.size(), 6u);
        top.resize(5);
        EXPECT_EQ(top, expected);
        EXPECT_EQ(rows.back().name, "m_RotationOrder");
    }
}

// The layout before version 2: a ScalarRange kept its constants as the curves' first keys.
struct OlderScalarRange
{
    uint16_t state = kMinMaxCurveScalarRange;
    float scalar = 0.5f;
    AnimationCurve maxCurve{kMemParticles};
    AnimationCurve minCurve{kMemParticles};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The older version number is what tells the guided read to convert the data.
        transfer.SetVersion(1);
        transfer.Transfer(state, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};

TEST(MinMaxCurveTransfer, AnOlderTwoConstantsValueTakesItsConstantsFromTheFirstKeys)
{
    OlderScalarRange older;
    // The second max key has the value 0, so a conversion that used the last key would be noticed.
    const Keyframe maxKeys[2] = {Keyframe(0.0f, 6.0f), Keyframe(1.0f, 0.0f)};
    const Keyframe minKeys[1] = {Keyframe(0.0f, 2.0f)};
    older.maxCurve.Assign(maxKeys, maxKeys + 2);
    older.minCurve.Assign(minKeys, minKeys + 1);
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree);
        // Described under the type name MinMaxCurve, so that the reader takes this structure for
        // an earlier form of its own type.
        build.TransferWithTypeString(older, "Base", "MinMaxCurve");
    }
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(older);
    MinMaxCurve read(kMemParticles);
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, read));
    EXPECT_EQ(read.GetState(), kMinMaxCurveScalarRange);
    // Each constant is the first key's value times the stored scalar: 2 x 0.5 = 1 and 6 x 0.5 = 3.
    // Once they are taken over, the curves are no longer needed and stay null.
    EXPECT_FLOAT_EQ(read.minScalar, 1.0f);
    EXPECT_FLOAT_EQ(read.scalar, 3.0f);
    EXPECT_EQ(read.maxCurve, nullptr);
    EXPECT_EQ(read.minCurve, nullptr);

    // Without keys a constant is 0.
    older.minCurve.Assign(nullptr, nullptr);
    const dynamic_array<uint8_t> emptyMin = test::WriteValueBytes(older);
    TypeTree sameTree;
    {
        TypeTreeBuildTransfer build(sameTree);
        build.TransferWithTypeString(older, "Base", "MinMaxCurve");
    }
    ASSERT_TRUE(test::ReadValueWithTree(sameTree, emptyMin, read));
    // The same object is read into again and held 1 from before, so 0 shows that the conversion
    // sets the constant even when there is no key.
    EXPECT_EQ(read.minScalar, 0.0f);
}

TEST(MinMaxCurveTransfer, EveryModeSurvivesBothReads)
{
    for (int state = 0; state <= 3; ++state)
    {
        SCOPED_TRACE(state);
        MinMaxCurve value(kMemParticles);
        value.Reset(static_cast<MinMaxCurveState>(state), -1.5f);
        value.minScalar = 0.25f;
        // The reset makes only the curves its mode needs, so both pointers have to be checked
        // before keys are set.
        if (value.maxCurve != nullptr)
        {
            SetKeys(value.maxCurve, {Keyframe(0.0f, 2.0f), Keyframe(0.4f, -1.0f), Keyframe(1.0f, 0.5f)});
            // A wrap other than the default clamp, to show that it travels with the keys.
            value.maxCurve->curve.SetPostInfinity(kCurveWrapRepeat);
        }
        if (value.minCurve != nullptr)
            SetKeys(value.minCurve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 3.0f)});
        value.UpdatePolynomialReady();
        const dynamic_array<uint8_t> bytes = test::WriteValueBytes(value);
        TypeTree tree;
        test::DescribeValue(value, tree);
        MinMaxCurve binary(kMemParticles);
        MinMaxCurve guided(kMemParticles);
        ASSERT_TRUE(test::ReadValueBytes(bytes, binary));
        ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, guided));
        // One copy was read by the fixed layout alone and the other by matching the type tree.
        // Both must agree with the original exactly, since floats are stored unchanged and the
        // polynomial form is rebuilt from equal keys.
        for (const MinMaxCurve* read : {&binary, &guided})
        {
            EXPECT_EQ(read->minMaxState, state);
            EXPECT_EQ(read->scalar, -1.5f);
            EXPECT_EQ(read->minScalar, 0.25f);
            EXPECT_EQ(read->IsPolynomialReady(), value.IsPolynomialReady());
            EXPECT_EQ(read->maxCurve != nullptr, value.maxCurve != nullptr);
            EXPECT_EQ(read->minCurve != nullptr, value.minCurve != nullptr);
            for (const float t : {0.0f, 0.2f, 0.4f, 0.7f, 1.0f})
                for (const float r : {0.0f, 0.6f})
                    EXPECT_EQ(read->Evaluate(t, r), value.Evaluate(t, r)) << t << " " << r;
            if (read->maxCurve != nullptr)
            {
                EXPECT_EQ(read->maxCurve->curve.GetPostInfinity(), kCurveWrapRepeat);
            }
        }
    }
}

TEST(MinMaxCurveTransfer, JsonCarriesTheModeScalarsAndCurves)
{
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveCurveRange, 3.0f);
    SetKeys(value.minCurve, {Keyframe(0.0f, -1.0f), Keyframe(1.0f, 2.0f)});
    value.UpdatePolynomialReady();
    JsonWriteTransfer write;
    value.Transfer(write);
    String text;
    write.OutputToString(text, false);
    // Searches the text for the mode's number under its field name, so the check does not depend
    // on the order or formatting of the other fields.
    EXPECT_NE(std::string(text.c_str()).find("\"minMaxState\":2"), std::string::npos) << text.c_str();
    MinMaxCurve read(kMemParticles);
    JsonReadTransfer transfer(text.c_str());
    read.Transfer(transfer);
    EXPECT_EQ(read.GetState(), kMinMaxCurveCurveRange);
    EXPECT_EQ(read.scalar, 3.0f);
    EXPECT_TRUE(read.IsPolynomialReady());
    // At r 0 only the min curve counts: its last key 2 times the scalar 3. The ready flag above
    // shows that reading JSON also rebuilds the polynomial form.
    EXPECT_FLOAT_EQ(read.Evaluate(1.0f, 0.0f), 6.0f);
}

TEST(MinMaxCurveTransfer, ADamagedStreamLeavesTheValueAsItWas)
{
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveScaledCurve, 2.0f);
    SetKeys(value.maxCurve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 5.0f)});
    value.UpdatePolynomialReady();
    struct Row
    {
        const char* label;
        test::HandWrittenBytes bytes;
    };
    test::HandWrittenBytes huge;
    // The state and both scalars are complete and differ from the value's own, so a reader that
    // stored fields as it went would leave mode 2 or a 7 behind. The key count must be refused
    // before memory is reserved for it.
    huge.Bytes({2, 0}).Align().Float(7.0f).Float(7.0f).Int32(0x7FFFFFFF);
    test::HandWrittenBytes truncated;
    // Announces one key, which takes four floats, but supplies only two.
    truncated.Bytes({2, 0}).Align().Float(7.0f).Float(7.0f).Int32(1).Float(0).Float(1);
    const Row rows[] = {{"a key count past the data", huge}, {"data ending inside a key", truncated}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.label);
        test::LogCapture log;
        // Both rows read into the same value, so the second also depends on the first having left
        // it intact.
        EXPECT_FALSE(test::ReadValueBytes(row.bytes.ToArray(), value));
        EXPECT_TRUE(log.Contains("MinMaxCurve: the stored value ends before its data does"));
        EXPECT_EQ(value.GetState(), kMinMaxCurveScaledCurve);
        EXPECT_EQ(value.scalar, 2.0f);
        // Mode 2 needs a min curve, so a pointer here would mean that part of the failed read was
        // kept.
        EXPECT_EQ(value.minCurve, nullptr);
        // The original last key 5 times the original scalar 2.
        EXPECT_FLOAT_EQ(ValueAt(value, 1.0f, 0.0f), 10.0f);
    }
}

// A stored layout with the state and the scalar only.
struct StateAndScalarOnly
{
    uint16_t state = kMinMaxCurveScaledCurve;
    float scalar = 3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Marked with version 2, so the missing fields are treated as absent and the conversion
        // for older data does not come into play.
        transfer.SetVersion(2);
        transfer.Transfer(state, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
    }
};

TEST(MinMaxCurveTransfer, AFieldMissingFromTheDataKeepsItsCurve)
{
    StateAndScalarOnly stored;
    TypeTree tree;
    {
        TypeTreeBuildTransfer build(tree);
        build.TransferWithTypeString(stored, "Base", "MinMaxCurve");
    }
    const dynamic_array<uint8_t> bytes = test::WriteValueBytes(stored);
    MinMaxCurve value(kMemParticles);
    value.Reset(kMinMaxCurveScaledCurve, 1.0f);
    // The polynomial form is deliberately not refreshed here. The read has to do it, as a form
    // left over from the reset's ramp would not give the value expected below.
    SetKeys(value.maxCurve, {Keyframe(0.0f, 2.0f), Keyframe(1.0f, 2.0f)});
    ASSERT_TRUE(test::ReadValueWithTree(tree, bytes, value));
    EXPECT_EQ(value.maxCurve->curve.GetKey(0).value, 2.0f);
    // The kept curve is flat at 2 and the scalar read from the data is 3, which gives 6.
    EXPECT_FLOAT_EQ(ValueAt(value, 0.5f, 0.0f), 6.0f);
}

TEST(MinMaxCurve, CopiesAreDeep)
{
    MinMaxCurve source(kMemParticles);
    source.Reset(kMinMaxCurveCurveRange, 2.0f);
    SetKeys(source.minCurve, {Keyframe(0.0f, -1.0f), Keyframe(1.0f, -1.0f)});
    source.UpdatePolynomialReady();
    MinMaxCurve copy(kMemParticles);
    copy.CopyFrom(source);
    // Freed before the copy is used: a copy that shared the source's curve blocks would now point
    // at released memory.
    source.FreeCurves();
    ASSERT_NE(copy.minCurve, nullptr);
    // At r 0 the min curve alone counts: -1 times the scalar 2.
    EXPECT_FLOAT_EQ(copy.Evaluate(0.5f, 0.0f), -2.0f);
    EXPECT_TRUE(copy.IsPolynomialReady());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
