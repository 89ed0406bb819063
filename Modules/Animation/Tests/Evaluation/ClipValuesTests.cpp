/*
 * Checks the conversion of flat clip curves into typed value arrays and node transforms, for
 * sampled output as well as for start, stop and reference values. BoundValues binds some slots to
 * curves and leaves others at -1; the tests then tell apart slots taken from a curve, slots given
 * a default and slots left alone, by filling defaults and targets with different numbers. Euler
 * rotations of the sampled output are compared with SciPy, those of the deltas with QuatFromEuler.
 * MakeConstant derives each delta from its curve number, so a wrong curve index shows in the
 * result.
 */
#include "Modules/Animation/Evaluation/ClipValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LiveAllocationCount.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ValueSets;
using test::ValueSetShape;

// SciPy's rotation of degrees about x, y and z in an order (see rotation_reference.py).
float4 ScipyEuler(int order, float x, float y, float z)
{
    // The angles go to the script through a file holding one line, the order and then x, y and z.
    // Nine significant digits are enough to bring a float back exactly.
    test::TempFolder folder;
    std::ostringstream text;
    text.precision(9);
    text << order << " " << x << " " << y << " " << z << "\n";
    const std::string path = folder.WriteFile("angles", text.str());
    std::istringstream output(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_ROTATION_REFERENCE_SCRIPT + " euler " + path));
    // If the output cannot be read, q stays zero, which matches no unit quaternion within the
    // small tolerances used here.
    float4 q(0, 0, 0, 0);
    output >> q.x >> q.y >> q.z >> q.w;
    return q;
}

void ExpectSameRotation(const float4& actual, const float4& expected, float tolerance, const char* what)
{
    // q and -q are the same rotation, so a negative dot product flips the sign of actual before
    // the components are compared.
    const float sign = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(sign * actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(sign * actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(sign * actual.z, expected.z, tolerance) << what;
    EXPECT_NEAR(sign * actual.w, expected.w, tolerance) << what;
}

// The clip curves of the tests, in output order.
enum Curve : int16_t
{
    // Each name is the index of the first curve of its group, and the components follow in order:
    // kQuaternion0 = 3 takes curves 3 to 6 as x, y, z and w. The bindings below store this first
    // index alone.
    kPosition0 = 0,   // 3 curves
    kQuaternion0 = 3, // 4
    kQuaternion1 = 7, // 4
    kEuler0 = 11,     // 3: (0, 90, 0)
    kEuler3 = 14,     // 3: (30, 45, 60)
    kScale0 = 17,     // 3
    kFloat0 = 20,     // 1
    kInts = 21,       // 7
    kCurveCount = 28,
};

// Three positions, four rotations, two scales, three floats, eight ints and a bool, bound:
// position 0; rotation 0 by a quaternion curve (and an Euler curve it wins over), rotation 1
// by a quaternion curve, rotation 2 by Euler angles in order 0, rotation 3 in order 4; scale
// 0; float 0; ints 0..6. Everything else is unbound.
struct BoundValues
{
    // index refers to the arrays of this same object, so the object must stay alive and in place
    // while index is used.
    ValueSets sets{ValueSetShape{3, 4, 2, 3, 8, 1}};
    int16_t positions[3] = {kPosition0, -1, -1};
    int16_t quaternions[4] = {kQuaternion0, kQuaternion1, -1, -1};
    // Rotations 0 and 2 share the Euler curves at 11. Rotation 0 also has a quaternion curve, so
    // it shows which of the two wins; rotation 2 shows what the Euler curves give.
    int16_t eulers[4] = {kEuler0, -1, kEuler0, kEuler3};
    int16_t orders[4] = {0, 0, 0, 4};
    int16_t scales[2] = {kScale0, -1};
    int16_t floats[3] = {kFloat0, -1, -1};
    int16_t ints[8] = {kInts, kInts + 1, kInts + 2, kInts + 3, kInts + 4, kInts + 5, kInts + 6, -1};
    // A 1 marks an int whose curve holds a record number in table and not the value itself; here
    // these are ints 5 and 6.
    int16_t references[8] = {0, 0, 0, 0, 0, 1, 1, 0};
    // Records of eight bytes whose first 32 bits are the value.
    int32_t table[8] = {100, -1, 200, -1, 300, -1, 400, -1};
    ValueArrayCurveIndex index;
    float sampled[kCurveCount] = {};

    BoundValues()
    {
        index.m_PositionCurves = positions;
        index.m_QuaternionCurves = quaternions;
        index.m_EulerCurves = eulers;
        index.m_EulerOrders = orders;
        index.m_ScaleCurves = scales;
        index.m_FloatCurves = floats;
        index.m_IntCurves = ints;
        index.m_IntIsReference = references;
        index.m_References = table;
        // Counted in records, not in 32-bit values: the eight entries of table make four records.
        index.m_ReferenceCount = 4;
        // The values stand in the order of Curve. Quaternion 0 is (0, 0, 0, 2), which has length 2
        // and needs normalising; quaternion 1 is all zeros and has no direction to normalise.
        const float values[kCurveCount] = {1, 2, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 90, 0, 30, 45, 60, 2, 3, 4, 1.25f,
                                           // Ints: toward zero, NaN, beyond the range, then two references.
                                           2.7f, -2.7f, std::numeric_limits<float>::quiet_NaN(), 3e9f,
                                           -std::numeric_limits<float>::infinity(), 1.9f, 7.0f};
        std::copy(values, values + kCurveCount, sampled);
    }
    // Fills an array with defaults that differ, type by type, from the sampled curves and from the
    // sentinels, so the source of a target value can be read from the value.
    ValueArray& Defaults()
    {
        ValueArray& d = sets.Values();
        for (float3& p : d.m_PositionValues)
            p = float3(-1, -2, -3, -4);
        for (float4& q : d.m_QuaternionValues)
            q = float4(0, 0, 0.6f, 0.8f);
        for (float3& s : d.m_ScaleValues)
            s = float3(5, 5, 5, 5);
        for (float& f : d.m_FloatValues)
            f = -8.0f;
        for (int32_t& i : d.m_IntValues)
            i = -9;
        return d;
    }
    // Marks positions, floats and the bool, so that a slot nobody wrote is still recognisable.
    // Rotations, scales and ints keep what the fixture gave them, which the tests below read as
    // scale 1 and int 0. Each call has to return a separate array, since the tests hold several at
    // once.
    ValueArray& Sentinels()
    {
        ValueArray& t = sets.Values();
        for (float3& p : t.m_PositionValues)
            p = float3(77, 77, 77, 77);
        for (float& f : t.m_FloatValues)
            f = 77.0f;
        t.m_BoolValues[0] = true;
        return t;
    }
};

TEST(ClipValues, SampledCurvesFillTheValueArrayAndDefaultsTakeTheMaskValue)
{
    const float4 euler0 = ScipyEuler(0, 0, 90, 0);
    const float4 euler3 = ScipyEuler(4, 30, 45, 60);
    // Runs with both mask values, because a defaulted slot must report exactly the value passed
    // in, while a sampled slot reports true either way.
    for (bool defaultMaskValue : {true, false})
    {
        BoundValues bound;
        const ValueArray& defaults = bound.Defaults();
        ValueArray& target = bound.Sentinels();
        ValueArrayMask& written = bound.sets.Mask();
        ValueArrayMask& input = bound.sets.Mask();
        ValueArrayMaskFill(input, true);
        // Position 2 and float 2 are unbound as well as masked out, so they show that the input
        // mask stops the default from being written too.
        input.m_PositionValues[2] = false;
        input.m_FloatValues[2] = false;
        // The input mask has no say over ints.
        input.m_IntValues[0] = false;
        const ClipOutput output{bound.sampled};
        // The number of live allocations must be the same before and after, so the conversion may
        // leave none behind.
        const int64_t live = test::LiveAllocationCount();
        ClipOutputToValues(defaults, output, bound.index, 8, target, written, defaultMaskValue, &input);
        EXPECT_EQ(test::LiveAllocationCount(), live);

        const float3& p0 = target.m_PositionValues[0];
        // The sentinel's w was 77, so a w of 0 shows that all four lanes were written though the
        // curves supply three.
        EXPECT_TRUE(p0.x == 1 && p0.y == 2 && p0.z == 3 && p0.w == 0);
        EXPECT_TRUE(written.m_PositionValues[0]);
        EXPECT_EQ(target.m_PositionValues[1].y, -2.0f);
        EXPECT_EQ(written.m_PositionValues[1], defaultMaskValue);
        // Neither written nor defaulted.
        EXPECT_EQ(target.m_PositionValues[2].x, 77.0f);
        EXPECT_FALSE(written.m_PositionValues[2]);

        // The quaternion curve before the Euler curve, normalised; a zero quaternion is the
        // identity; Euler angles in their own order.
        ExpectSameRotation(target.m_QuaternionValues[0], float4(0, 0, 0, 1), 0.0f, "quaternion curve");
        // ExpectSameRotation accepts either sign, so this pins w to +1: the sampled (0, 0, 0, 2)
        // divided by its length 2.
        EXPECT_EQ(target.m_QuaternionValues[0].w, 1.0f);
        EXPECT_EQ(target.m_QuaternionValues[1].w, 1.0f);
        ExpectSameRotation(target.m_QuaternionValues[2], euler0, 1.5e-6f, "(0, 90, 0) order 0");
        // Checks the reference itself: 90 degrees about y gives y = sin(45 degrees), about 0.7071.
        // A script that returned nothing would fail here.
        EXPECT_NEAR(euler0.y, 0.70710678f, 1e-7f);
        ExpectSameRotation(target.m_QuaternionValues[3], euler3, 1.5e-6f, "(30, 45, 60) order 4");
        // All four rotations are bound, so the mask is true even when defaultMaskValue is false.
        for (int r = 0; r < 4; ++r)
            EXPECT_TRUE(written.m_QuaternionValues[r]);

        EXPECT_EQ(target.m_ScaleValues[0].z, 4.0f);
        // Scales get w = 0 from curves as positions do, while the defaulted scale 1 takes its
        // whole value from the defaults.
        EXPECT_EQ(target.m_ScaleValues[0].w, 0.0f);
        EXPECT_EQ(target.m_ScaleValues[1].x, 5.0f);
        EXPECT_EQ(written.m_ScaleValues[1], defaultMaskValue);

        EXPECT_EQ(target.m_FloatValues[0], 1.25f);
        EXPECT_TRUE(written.m_FloatValues[0]);
        EXPECT_EQ(target.m_FloatValues[1], -8.0f);
        EXPECT_EQ(written.m_FloatValues[1], defaultMaskValue);
        EXPECT_EQ(target.m_FloatValues[2], 77.0f);
        EXPECT_FALSE(written.m_FloatValues[2]);

        // 2.7, -2.7 toward zero; NaN 0; beyond the range saturated; 1.9 selects record 1; 7
        // lies outside the four records and stores the default, as an unbound int does.
        const int32_t expectedInts[8] = {2, -2, 0, INT32_MAX, INT32_MIN, 200, -9, -9};
        // Int 6 has a curve, but its record number is out of range, so its mask follows
        // defaultMaskValue like that of the unbound int 7.
        const bool expectedWritten[8] = {true, true, true, true, true, true, defaultMaskValue, defaultMaskValue};
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(target.m_IntValues[i], expectedInts[i]) << i;
            EXPECT_EQ(written.m_IntValues[i], expectedWritten[i]) << i;
        }
        // No curve is bound to the bool, and its sentinel must survive the conversion.
        EXPECT_TRUE(target.m_BoolValues[0]);
    }
}

TEST(ClipValues, NodeAndFloatFormsWriteTheirSlotsOnly)
{
    BoundValues bound;
    const ValueArray& defaults = bound.Defaults();
    const ClipOutput output{bound.sampled};
    ValueArray& target = bound.Sentinels();
    ValueArrayMask& written = bound.sets.Mask();
    // The first three arguments choose the position, rotation and scale slot; -1 chooses none.
    // Position 1 is unbound, so it takes the default -1 and, with the last argument true, is
    // marked as written.
    ClipOutputToNodeValues(1, 1, -1, defaults, output, bound.index, target, written, true);
    EXPECT_EQ(target.m_PositionValues[1].x, -1.0f);
    EXPECT_TRUE(written.m_PositionValues[1]);
    EXPECT_EQ(target.m_PositionValues[0].x, 77.0f);
    EXPECT_EQ(target.m_QuaternionValues[1].w, 1.0f);
    // The mask is the stronger check here, since a w of 1 could also come from an untouched
    // rotation.
    EXPECT_TRUE(written.m_QuaternionValues[1]);
    EXPECT_FALSE(written.m_QuaternionValues[0]);
    EXPECT_EQ(target.m_ScaleValues[0].x, 1.0f);
    EXPECT_FALSE(written.m_ScaleValues[0]);
    EXPECT_EQ(target.m_FloatValues[0], 77.0f);
    // Slots outside the arrays are skipped.
    ClipOutputToNodeValues(3, 9, 2, defaults, output, bound.index, target, written, true);
    EXPECT_FALSE(written.m_ScaleValues[1]);

    ValueArray& floats = bound.Sentinels();
    ValueArrayMask& floatsWritten = bound.sets.Mask();
    // Without an input mask no float is held back: float 2, skipped in the test above, now gets
    // the default -8. Its mask stays false because defaults are marked false here.
    ClipOutputToFloatValues(defaults, output, bound.index, floats, floatsWritten, false, nullptr);
    EXPECT_EQ(floats.m_FloatValues[0], 1.25f);
    EXPECT_EQ(floats.m_FloatValues[2], -8.0f);
    EXPECT_TRUE(floatsWritten.m_FloatValues[0]);
    EXPECT_FALSE(floatsWritten.m_FloatValues[2]);
    EXPECT_EQ(floats.m_PositionValues[0].x, 77.0f);
    EXPECT_EQ(floats.m_IntValues[0], 0);

    // An output without values (a clip of no curves) binds nothing: every value is defaulted.
    const ClipOutput empty{nullptr};
    ValueArray& defaulted = bound.Sentinels();
    ValueArrayMask& defaultedWritten = bound.sets.Mask();
    ClipOutputToValues(defaults, empty, bound.index, 8, defaulted, defaultedWritten, false, nullptr);
    // Position 0 is bound to curve 0, yet it takes the default, as there are no values to read.
    EXPECT_EQ(defaulted.m_PositionValues[0].x, -1.0f);
    EXPECT_EQ(defaulted.m_QuaternionValues[2].z, 0.6f);
    EXPECT_EQ(defaulted.m_IntValues[0], -9);
    EXPECT_FALSE(defaultedWritten.m_FloatValues[0]);
}

// A muscle constant whose curve c starts at c + 0.5 and stops at -c, with a reference pose of
// 10 c when asked for.
ClipMuscleConstant& MakeConstant(BlobAllocator& allocator, bool withReferencePose)
{
    // The constant and its arrays all come from the caller's allocator, and nothing here frees
    // them. For curve 7 the start is 7.5, the stop -7 and the reference 70.
    ClipMuscleConstant* constant = allocator.Construct<ClipMuscleConstant>(16);
    ValueDelta* deltas = static_cast<ValueDelta*>(allocator.Allocate(sizeof(ValueDelta) * kCurveCount, 4));
    for (int c = 0; c < kCurveCount; ++c)
        deltas[c] = ValueDelta{c + 0.5f, -float(c)};
    constant->m_ValueArrayDelta.Assign(deltas, kCurveCount);
    // Without this block the reference pose stays unassigned, which is the case where the start
    // values must stand in for it.
    if (withReferencePose)
    {
        float* pose = static_cast<float*>(allocator.Allocate(sizeof(float) * kCurveCount, 4));
        for (int c = 0; c < kCurveCount; ++c)
            pose[c] = 10.0f * c;
        constant->m_ValueArrayReferencePose.Assign(pose, kCurveCount);
    }
    return *constant;
}

TEST(ClipValues, DeltasGiveStartStopAndReferenceValuesOfMaskedBoundCurves)
{
    for (bool withReferencePose : {true, false})
    {
        BoundValues bound;
        const ClipMuscleConstant& constant = MakeConstant(bound.sets.Allocator(), withReferencePose);
        ValueArrayMask& mask = bound.sets.Mask();
        ValueArrayMaskFill(mask, true);
        // Float 0 is bound, so the mask alone decides that it is left out.
        mask.m_FloatValues[0] = false;
        ValueArray& start = bound.Sentinels();
        ValueArray& stop = bound.Sentinels();
        ValueArray& reference = bound.Sentinels();
        // Unlike the conversion of sampled output, this one takes no defaults: a slot that is
        // unbound or masked out is not touched.
        ClipDeltasToValues(constant, bound.index, mask, start, stop, reference);
        // R is the reference pose, or else the start values.
        auto r = [&](int c) { return withReferencePose ? 10.0f * c : c + 0.5f; };
        const float3& p = start.m_PositionValues[0];
        EXPECT_TRUE(p.x == 0.5f && p.y == 1.5f && p.z == 2.5f && p.w == 0.0f);
        EXPECT_EQ(stop.m_PositionValues[0].z, -2.0f);
        // Component y of position 0 is curve 1, so the reference is 10 with a pose and 1.5
        // without.
        EXPECT_EQ(reference.m_PositionValues[0].y, r(1));
        // Unbound: left as it was.
        EXPECT_EQ(start.m_PositionValues[1].x, 77.0f);
        // Quaternions as the curves hold them, not normalised.
        const float4& q = start.m_QuaternionValues[0];
        // Curves 3 to 6 start at c + 0.5. Normalising would bring the components below 1, so the
        // raw numbers prove it did not happen.
        EXPECT_TRUE(q.x == 3.5f && q.y == 4.5f && q.z == 5.5f && q.w == 6.5f);
        EXPECT_EQ(stop.m_QuaternionValues[1].w, -10.0f);
        EXPECT_EQ(reference.m_QuaternionValues[1].x, r(7));
        // Euler curves turned in their order.
        ExpectSameRotation(start.m_QuaternionValues[3], QuatFromEuler(14.5f, 15.5f, 16.5f, kEulerOrderZXY), 0.0f, "start Euler");
        ExpectSameRotation(reference.m_QuaternionValues[2], QuatFromEuler(r(11), r(12), r(13), kEulerOrderXYZ), 0.0f, "reference Euler");
        EXPECT_EQ(stop.m_ScaleValues[0].x, -17.0f);
        // Masked out: left as it was.
        EXPECT_EQ(start.m_FloatValues[0], 77.0f);
        EXPECT_EQ(reference.m_FloatValues[0], 77.0f);

        // Float 0 is let in again for the form that handles floats alone; its curve 20 starts at
        // 20.5 and stops at -20.
        mask.m_FloatValues[0] = true;
        ValueArray& floatStart = bound.Sentinels();
        ValueArray& floatStop = bound.Sentinels();
        ValueArray& floatReference = bound.Sentinels();
        ClipDeltasToFloatValues(constant, bound.index, mask, floatStart, floatStop, floatReference);
        EXPECT_EQ(floatStart.m_FloatValues[0], 20.5f);
        EXPECT_EQ(floatStop.m_FloatValues[0], -20.0f);
        EXPECT_EQ(floatReference.m_FloatValues[0], r(20));
        // The position is bound and its mask is true, so the sentinel shows that this form leaves
        // other types alone.
        EXPECT_EQ(floatStart.m_PositionValues[0].x, 77.0f);
    }
}

TEST(ClipValues, NodeDeltasFallBackToTheIdentityInAllThree)
{
    BoundValues bound;
    const ClipMuscleConstant& constant = MakeConstant(bound.sets.Allocator(), true);
    ValueArrayMask& mask = bound.sets.Mask();
    ValueArrayMaskFill(mask, true);
    // Rotation 0 has a quaternion curve, so its fallback can come from the mask alone.
    mask.m_QuaternionValues[0] = false;
    struct Row
    {
        const char* what;
        int32_t p, q, s;
        bool bound;
    };
    // Bound slots: position 0, rotation 1, scale 0. Fallbacks: -1, masked out (rotation 0),
    // unbound (position 1, scale 1).
    const Row rows[] = {{"bound", 0, 1, 0, true}, {"skipped", -1, -1, -1, false}, {"masked out or unbound", 1, 0, 1, false}};
    for (const Row& row : rows)
    {
        xform start, stop, reference;
        // Nine appears in no expected result, so a component that was not written stands out in
        // both the bound and the fallback rows.
        for (xform* x : {&start, &stop, &reference})
        {
            x->t = float3(9, 9, 9, 9);
            x->q = float4(9, 9, 9, 9);
            x->s = float3(9, 9, 9, 9);
        }
        ClipDeltasToNodeX(row.p, row.q, row.s, constant, bound.index, mask, start, stop, reference);
        if (row.bound)
        {
            EXPECT_EQ(start.t.x, 0.5f);
            EXPECT_EQ(stop.q.w, -10.0f);
            // Scale 0 starts at curve 17, so z is curve 19 and the reference pose gives 190.
            EXPECT_EQ(reference.s.z, 190.0f);
            EXPECT_EQ(start.t.w, 0.0f);
            continue;
        }
        // Here an unusable slot is overwritten with the identity and not left as it was, so
        // callers get a valid transform in all three outputs. The w lanes count too: 0 for the
        // translation, 1 for the scale.
        for (const xform* x : {&start, &stop, &reference})
        {
            EXPECT_TRUE(x->t.x == 0 && x->t.y == 0 && x->t.z == 0 && x->t.w == 0) << row.what;
            EXPECT_TRUE(x->q.x == 0 && x->q.y == 0 && x->q.z == 0 && x->q.w == 1) << row.what;
            EXPECT_TRUE(x->s.x == 1 && x->s.y == 1 && x->s.z == 1 && x->s.w == 1) << row.what;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
