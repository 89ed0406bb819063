/*
 * Checks the keyframe and curve helpers, going from a single Hermite segment up to whole scalar,
 * vector and quaternion curves. Small builders make the keys and curves, and results are compared
 * with a separate double precision segment formula, with the scalar form of the same helper, or
 * with what a curve evaluates to before and after an edit. Exact comparisons often mark values
 * that must be copied or held, while tolerances cover values that go through interpolation. The
 * tests share only constants that they do not modify, so they do not depend on the order they run
 * in.
 */
#include "Foundation/Math/AnimationCurveUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kInf = std::numeric_limits<float>::infinity();

// Slopes left out are flat. Both are written explicitly, so the result does not depend on what the
// Keyframe constructor puts there.
Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

// Assigns the keys in bulk, in the order given. The callers list them by ascending time, so keep
// new key lists sorted.
AnimationCurve MakeCurve(const std::vector<Keyframe>& keys)
{
    AnimationCurve curve;
    curve.Assign(keys.data(), keys.data() + keys.size());
    return curve;
}

std::vector<float> Times(const AnimationCurve& curve)
{
    std::vector<float> times;
    for (const Keyframe& key : curve.GetKeys())
        times.push_back(key.time);
    return times;
}

// Value and derivative of a Hermite segment, in double precision, from the textbook form.
struct SegmentPoint
{
    double value;
    double slope;
};

// Slopes are per unit of time, but the basis works on t from 0 to 1, so each slope is multiplied
// by dx going in and the derivative is divided by dx coming out. The two key times must differ,
// since dx is a divisor. Times outside the segment extrapolate the cubic and are not clamped.
SegmentPoint ReferenceSegment(const Keyframe& l, const Keyframe& r, double time)
{
    const double dx = double(r.time) - double(l.time);
    const double t = (time - l.time) / dx;
    const double m0 = l.outSlope * dx;
    const double m1 = r.inSlope * dx;
    const double value = (2 * t * t * t - 3 * t * t + 1) * l.value + (t * t * t - 2 * t * t + t) * m0 + (t * t * t - t * t) * m1 +
                         (-2 * t * t * t + 3 * t * t) * r.value;
    const double derivative =
        (6 * t * t - 6 * t) * l.value + (3 * t * t - 4 * t + 1) * m0 + (3 * t * t - 2 * t) * m1 + (-6 * t * t + 6 * t) * r.value;
    return SegmentPoint{value, derivative / dx};
}

// The in and out slopes differ at each key, so reading the wrong side gives a wrong result. The
// segments last 1, 1.5 and 0.5, so forgetting to scale a slope by the segment length shows up in
// the second and third.
const std::vector<Keyframe> kKeys = {
    Key(0.0f, 1.0f, 0.5f, -2.0f),
    Key(1.0f, -1.0f, 1.5f, 0.7f),
    Key(2.5f, 2.0f, -0.4f, 3.0f),
    Key(3.0f, 0.5f, 1.0f, -1.0f),
};

KeyframeQuaternion QuaternionKey(float time, const Quaternionf& value) { return KeyframeQuaternion(time, value); }

// Compares rotations, not raw components: q and -q are the same rotation, hence the inner fabs.
// For rotations an angle d apart the result is 1 - cos(d / 2), about d * d / 8 for small d, so a
// limit of 1e-6 allows roughly 0.003 radians and 1e-4 roughly 0.03.
float RotationDifference(const Quaternionf& a, const Quaternionf& b)
{
    return std::fabs(1.0f - std::fabs(Dot(Normalize(a), Normalize(b))));
}

TEST(AnimationCurveUtility, HermiteBasisValues)
{
    struct BasisCase
    {
        // The columns follow the order value, slope, slope, value, with h01 last. Mind this when
        // adding rows.
        double t, h00, h10, h11, h01;
    };
    // These inputs and results are exact in binary, so rounding cannot hide an error. The row for
    // 2.0 lies outside the segment and shows that the basis does not clamp t: h00 is 2 * 8 - 3 * 4
    // + 1 = 5.
    const BasisCase cases[] = {
        {0.0, 1.0, 0.0, 0.0, 0.0},      {1.0, 0.0, 0.0, 0.0, 1.0},
        {0.5, 0.5, 0.125, -0.125, 0.5}, {0.25, 0.84375, 0.140625, -0.046875, 0.15625},
        {2.0, 5.0, 2.0, 4.0, -4.0},
    };
    for (const BasisCase& c : cases)
    {
        const HermiteBasisValues basis = HermiteBasis(c.t);
        EXPECT_DOUBLE_EQ(basis.h00, c.h00) << c.t;
        EXPECT_DOUBLE_EQ(basis.h10, c.h10) << c.t;
        EXPECT_DOUBLE_EQ(basis.h11, c.h11) << c.t;
        EXPECT_DOUBLE_EQ(basis.h01, c.h01) << c.t;
    }
}

TEST(AnimationCurveUtility, HermiteInterpolateMatchesTheSegment)
{
    // Written as i + 1 < size because size() is unsigned, so size() - 1 would wrap to a huge
    // number for an empty list.
    for (size_t i = 0; i + 1 < kKeys.size(); ++i)
    {
        for (double f : {0.0, 0.1, 0.5, 0.77, 1.0})
        {
            const float time = float(kKeys[i].time + f * (kKeys[i + 1].time - kKeys[i].time));
            EXPECT_NEAR(HermiteInterpolate(kKeys[i], kKeys[i + 1], time), ReferenceSegment(kKeys[i], kKeys[i + 1], time).value, 1e-5);
        }
    }
    // Each vector component must match a scalar segment with the same numbers. For x, time 0.5 of
    // 2 gives t = 0.25 and the out slope 1 scales to 2, so the value is 0.84375 * 1 + 0.140625 * 2
    // = 1.125. The scalar right key has zero slopes, so this also relies on the vector key
    // constructor leaving its slopes at zero.
    KeyframeVector3 left(0.0f, Vector3f(1.0f, 2.0f, 3.0f));
    left.outSlope = Vector3f(1.0f, -1.0f, 0.0f);
    const KeyframeVector3 right(2.0f, Vector3f(0.0f, 0.0f, 0.0f));
    const Vector3f v = HermiteInterpolate(left, right, 0.5f);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(v[k], HermiteInterpolate(Key(0.0f, left.value[k], 0.0f, left.outSlope[k]), Key(2.0f, 0.0f), 0.5f), 1e-6);
    // Equal key times: the left value.
    EXPECT_EQ(HermiteInterpolate(Key(1.0f, 4.0f, 1.0f, 1.0f), Key(1.0f, 9.0f), 1.0f), 4.0f);
}

// The slope gets a looser tolerance than the value, as it carries an extra division by the segment
// length. The in and out slopes must be identical, because a point inside one cubic has a single
// derivative.
TEST(AnimationCurveUtility, InterpolateKeyframeGivesValueAndSlopeOfTheSegment)
{
    for (size_t i = 0; i + 1 < kKeys.size(); ++i)
    {
        for (double f : {0.0, 0.2, 0.5, 0.9, 1.0})
        {
            const float time = float(kKeys[i].time + f * (kKeys[i + 1].time - kKeys[i].time));
            const Keyframe key = InterpolateKeyframe(kKeys[i], kKeys[i + 1], time);
            const SegmentPoint expected = ReferenceSegment(kKeys[i], kKeys[i + 1], time);
            EXPECT_EQ(key.time, time);
            EXPECT_NEAR(key.value, expected.value, 1e-5) << i << " " << f;
            EXPECT_NEAR(key.inSlope, expected.slope, 1e-4) << i << " " << f;
            EXPECT_EQ(key.inSlope, key.outSlope);
        }
    }
}

// A cubic is fixed by its value and slope at two points. Cutting a segment at a key that has the
// exact value and slope of the curve therefore gives two cubics that trace the same path, and the
// neighbouring keys need no change.
TEST(AnimationCurveUtility, InsertingAnInterpolatedKeyKeepsTheCurve)
{
    AnimationCurve original = MakeCurve(kKeys);
    for (float splitTime : {0.3f, 1.7f, 2.9f})
    {
        AnimationCurve split = MakeCurve(kKeys);
        // The index found is that of the key to the left of splitTime. Using segment + 1 is valid
        // because the split times lie before the last key at 3.0.
        const int segment = split.FindIndex(splitTime);
        ASSERT_GE(segment, 0);
        ASSERT_GE(split.AddKey(InterpolateKeyframe(split.GetKey(segment), split.GetKey(segment + 1), splitTime)), 0);
        for (int step = 0; step <= 60; ++step)
        {
            const float time = 0.05f * float(step);
            EXPECT_NEAR(split.Evaluate(time), original.Evaluate(time), 2e-4) << splitTime << " " << time;
        }
    }
}

TEST(AnimationCurveUtility, InterpolateKeyframeOutsideAndDegenerateSegments)
{
    const Keyframe left = Key(0.0f, 1.0f, 2.0f, 2.0f);
    const Keyframe right = Key(1.0f, 3.0f, -1.0f, -1.0f);
    // Outside the segment the nearer end is held: value 3 after the right key, value 1 before the
    // left one. The slopes become zero instead of those of the end keys, 2 and -1, so the new key
    // does not lead away from the held value.
    const Keyframe past = InterpolateKeyframe(left, right, 1.02f);
    EXPECT_EQ(past.time, 1.02f);
    EXPECT_EQ(past.value, 3.0f);
    EXPECT_EQ(past.inSlope, 0.0f);
    EXPECT_EQ(past.outSlope, 0.0f);
    const Keyframe before = InterpolateKeyframe(left, right, -0.5f);
    EXPECT_EQ(before.value, 1.0f);
    EXPECT_EQ(before.outSlope, 0.0f);

    // Flat segment with a flat left key: a copy of the left key at the new time.
    const Keyframe flatLeft = Key(0.0f, 2.0f, 0.0f, 0.0f);
    const Keyframe flatRight = Key(1.0f, 2.0f, 5.0f, 5.0f);
    const Keyframe copy = InterpolateKeyframe(flatLeft, flatRight, 7.0f);
    EXPECT_EQ(copy.time, 7.0f);
    EXPECT_EQ(copy.value, 2.0f);
    EXPECT_EQ(copy.inSlope, 0.0f);

    // The keys are only 1e-7 apart. The plain derivative halfway is 1.5 / 1e-7, or 15 million, yet
    // the expected slope is the smaller 5729578, so this pins an upper limit on the slope.
    const Keyframe tiny = InterpolateKeyframe(Key(0.0f, 0.0f), Key(1e-7f, 1.0f), 5e-8f);
    EXPECT_EQ(tiny.inSlope, 5729578.0f);
}

TEST(AnimationCurveUtility, InterpolateKeyframeKeepsSteps)
{
    // An infinite out slope marks a step: the left value holds for the whole segment. The new key
    // must carry the infinity on both sides, otherwise the part before or after it would turn into
    // a smooth ramp.
    const Keyframe stepped = InterpolateKeyframe(Key(0.0f, 1.0f, 0.0f, kInf), Key(1.0f, 3.0f), 0.5f);
    EXPECT_EQ(stepped.value, 1.0f);
    EXPECT_EQ(stepped.inSlope, kInf);
    EXPECT_EQ(stepped.outSlope, kInf);

    // Vector components step independently. Here x holds at 1, while y still moves from 1 to 3 and
    // is halfway at 2 with slope 1.5 * 2 = 3.
    KeyframeVector3 left(0.0f, Vector3f(1.0f, 1.0f, 1.0f));
    left.outSlope = Vector3f(kInf, 0.0f, 0.0f);
    const KeyframeVector3 vector = InterpolateKeyframe(left, KeyframeVector3(1.0f, Vector3f(3.0f, 3.0f, 3.0f)), 0.5f);
    EXPECT_EQ(vector.value.x, 1.0f);
    EXPECT_FLOAT_EQ(vector.value.y, 2.0f);
    EXPECT_EQ(vector.inSlope.x, kInf);
    EXPECT_FLOAT_EQ(vector.inSlope.y, 3.0f);

    // Quaternions differ from vectors: one stepped component holds the whole value, since mixing
    // held and moving components would give a different rotation. Thus x stays 0 instead of
    // reaching 0.5. The slopes are still worked out per component, so x gets 1.5 while y keeps the
    // infinity.
    KeyframeQuaternion from = QuaternionKey(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    from.outSlope = Quaternionf(0.0f, kInf, 0.0f, 0.0f);
    const KeyframeQuaternion rotation = InterpolateKeyframe(from, QuaternionKey(1.0f, Quaternionf(1.0f, 0.0f, 0.0f, 0.0f)), 0.5f);
    EXPECT_EQ(rotation.value, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(rotation.inSlope.y, kInf);
    EXPECT_FLOAT_EQ(rotation.inSlope.x, 1.5f);
}

// With both end values fixed, only the left out slope and the right in slope are unknown, so two
// inner points determine them. The test samples a segment with known slopes, 1.5 and -2.5, and
// expects to get these back.
TEST(AnimationCurveUtility, FitTangentsRecoversTheSlopesThroughTwoPoints)
{
    const Keyframe shapeLeft = Key(1.0f, 2.0f, 0.0f, 1.5f);
    const Keyframe shapeRight = Key(3.0f, -1.0f, -2.5f, 0.0f);
    for (const auto& positions : {std::pair<float, float>(0.25f, 0.75f), std::pair<float, float>(0.1f, 0.6f)})
    {
        const float a = positions.first;
        const float b = positions.second;
        // The positions a and b are fractions of the segment, not times. The keys are at 1 and 3,
        // so 0.25 means time 1.5. The length of 2 also exposes a fit that returns slopes per
        // fraction instead of per unit of time.
        const float valueA = float(ReferenceSegment(shapeLeft, shapeRight, 1.0 + 2.0 * a).value);
        const float valueB = float(ReferenceSegment(shapeLeft, shapeRight, 1.0 + 2.0 * b).value);
        Keyframe left = Key(1.0f, 2.0f);
        Keyframe right = Key(3.0f, -1.0f);
        FitTangents(left, right, a, b, valueA, valueB);
        EXPECT_NEAR(left.outSlope, 1.5f, 1e-4);
        EXPECT_NEAR(right.inSlope, -2.5f, 1e-4);
        EXPECT_NEAR(HermiteInterpolate(left, right, 1.0f + 2.0f * a), valueA, 1e-5);
        EXPECT_NEAR(HermiteInterpolate(left, right, 1.0f + 2.0f * b), valueB, 1e-5);
        // Only the slopes facing the segment are fitted. The in slope of the left key belongs to
        // the segment before it and must stay.
        EXPECT_EQ(left.inSlope, 0.0f);
    }
    KeyframeVector3 left(0.0f, Vector3f(0.0f, 0.0f, 0.0f));
    KeyframeVector3 right(1.0f, Vector3f(1.0f, 1.0f, 1.0f));
    // Points of the plain smoothstep give zero slopes in every component.
    const float sa = 3.0f * 0.09f - 2.0f * 0.027f;
    const float sb = 3.0f * 0.49f - 2.0f * 0.343f;
    // Starting from 5 proves that the old slope is overwritten and not adjusted. The sampled
    // values are 0.216 at 0.3 and 0.784 at 0.7.
    left.outSlope = Vector3f(5.0f, 5.0f, 5.0f);
    FitTangents(left, right, 0.3f, 0.7f, Vector3f(sa, sa, sa), Vector3f(sb, sb, sb));
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_NEAR(left.outSlope[k], 0.0f, 1e-5);
        EXPECT_NEAR(right.inSlope[k], 0.0f, 1e-5);
    }

    Keyframe close = Key(1.0f, 0.0f, 3.0f, 3.0f);
    // This time is closer to 1 than half a float step, so it rounds to exactly 1.0f and the
    // segment has no length. The fit must then set both slopes to zero instead of dividing by the
    // length; the initial 3 shows that they are really written.
    Keyframe next = Key(1.00000005f, 1.0f, 3.0f, 3.0f);
    FitTangents(close, next, 0.3f, 0.6f, 0.5f, 0.7f);
    EXPECT_EQ(close.outSlope, 0.0f);
    EXPECT_EQ(next.inSlope, 0.0f);
}

// The first key is matched to the last one, so a looping curve has no sign flip where it wraps
// round. The first key gives way here: its value changes from w = 1 to w = -1 and the last key
// stays.
TEST(AnimationCurveUtility, QuaternionContinuityComparesTheFirstKeyWithTheLast)
{
    AnimationCurveQuaternion curve;
    curve.AddKey(QuaternionKey(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    curve.AddKey(QuaternionKey(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, -1.0f)));
    curve.GetKey(0).inSlope = Quaternionf(1.0f, 0.0f, 0.0f, 0.0f);
    EnsureQuaternionContinuity(curve);
    EXPECT_EQ(curve.GetKey(0).value, Quaternionf(0.0f, 0.0f, 0.0f, -1.0f));
    EXPECT_EQ(curve.GetKey(1).value, Quaternionf(0.0f, 0.0f, 0.0f, -1.0f));
    // The slope has to be negated together with the value, because the derivative of -q is minus
    // the derivative of q. Otherwise the segment would leave the key in the wrong direction.
    EXPECT_EQ(curve.GetKey(0).inSlope, Quaternionf(-1.0f, 0.0f, 0.0f, 0.0f));
}

TEST(AnimationCurveUtility, QuaternionContinuityRemovesSignFlipsAlongTheCurve)
{
    const float s = std::sqrt(0.5f);
    // Neighbouring values here have a dot product of -s, so interpolation would take the long way
    // round between them. Negating the second and fourth makes these products +s without changing
    // a rotation.
    const Quaternionf values[] = {
        Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Quaternionf(0.0f, -s, 0.0f, -s),
        Quaternionf(0.0f, 1.0f, 0.0f, 0.0f),
        Quaternionf(0.0f, -s, 0.0f, s),
    };
    AnimationCurveQuaternion curve;
    for (int i = 0; i < 4; ++i)
        curve.AddKey(QuaternionKey(float(i), values[i]));
    // Evaluating before the keys change gives the curve a chance to remember this segment. The
    // comparison at the end then fails if an old result is still returned.
    const Quaternionf cached = curve.Evaluate(1.5f);
    EnsureQuaternionContinuityAndRecalculateSlope(curve);
    for (int i = 1; i < 4; ++i)
        EXPECT_GE(Dot(curve.GetKey(i - 1).value, curve.GetKey(i).value), 0.0f) << i;
    for (int i = 0; i < 4; ++i)
        EXPECT_LT(RotationDifference(curve.GetKey(i).value, values[i]), 1e-6f) << i;
    // Spline slopes of the corrected values: mean of the two quotients inside.
    const Quaternionf inner = (curve.GetKey(2).value - curve.GetKey(0).value) * 0.5f;
    // The keys are one unit apart, so the mean of (v1 - v0) and (v2 - v1) is (v2 - v0) / 2. Had
    // the slopes been taken before the sign changes, they would not match.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(curve.GetKey(1).inSlope[k], inner[k], 1e-6);
    EXPECT_NE(curve.Evaluate(1.5f), cached);

    // The same rotations stored as four scalar curves must end up with the same signs and slopes
    // as the quaternion curve. A sign change has to be applied to the four curves together, or the
    // key would become another rotation.
    AnimationCurve x, y, z, w;
    AnimationCurve* components[4] = {&x, &y, &z, &w};
    for (int i = 0; i < 4; ++i)
    {
        for (int k = 0; k < 4; ++k)
            components[k]->AddKey(Key(float(i), values[i][k]));
    }
    EnsureQuaternionContinuityOfComponentCurves(components);
    for (int i = 0; i < 4; ++i)
    {
        const Quaternionf value(x.GetKey(i).value, y.GetKey(i).value, z.GetKey(i).value, w.GetKey(i).value);
        EXPECT_EQ(value, curve.GetKey(i).value) << i;
        EXPECT_NEAR(x.GetKey(i).inSlope, curve.GetKey(i).inSlope.x, 1e-6);
        EXPECT_NEAR(w.GetKey(i).outSlope, curve.GetKey(i).outSlope.w, 1e-6);
    }

    // Mismatched or missing curves: nothing changes.
    w.AddKey(Key(9.0f, -1.0f));
    AnimationCurve* mismatched[4] = {&x, &y, &z, &w};
    // Negating y and w at key 1 brings the sign flip back, which gives the function something to
    // change. As w now has five keys against four in the others, the key indices no longer pair up
    // and y must stay negated.
    y.GetKey(1).value = -y.GetKey(1).value;
    w.GetKey(1).value = -w.GetKey(1).value;
    EnsureQuaternionContinuityOfComponentCurves(mismatched);
    EXPECT_EQ(y.GetKey(1).value, -curve.GetKey(1).value.y);
    // There is nothing to compare for the null entry. The check is that the call returns without
    // using the pointer.
    AnimationCurve* missing[4] = {&x, nullptr, &z, &w};
    EnsureQuaternionContinuityOfComponentCurves(missing);
}

TEST(AnimationCurveUtility, SplitCurveComponentsCopiesKeysModesAndOrder)
{
    AnimationCurveQuaternion rotations;
    for (int i = 0; i < 3; ++i)
    {
        const float f = float(i);
        KeyframeQuaternion key = QuaternionKey(f * 0.7f, Quaternionf(f, -f, 0.5f, 1.0f - f));
        key.inSlope = Quaternionf(0.1f, 0.2f, 0.3f, 0.4f * f);
        key.outSlope = Quaternionf(-0.1f, f, 0.0f, 2.0f);
        rotations.AddKey(key);
    }
    rotations.SetPreInfinity(kCurveWrapDefault);
    rotations.SetPostInfinity(kCurveWrapPingPong);
    rotations.SetRotationOrder(kOrderYXZ);
    AnimationCurve x, y, z, w;
    // This old key must be gone after the split: the key count below is 3, not 4, so the
    // destination is replaced and not added to.
    x.AddKey(Key(5.0f, 5.0f));
    AnimationCurve* components[4] = {&x, &y, &z, &w};
    SplitCurveComponents(rotations, components);
    for (int k = 0; k < 4; ++k)
    {
        const AnimationCurve& curve = *components[k];
        ASSERT_EQ(curve.GetKeyCount(), 3);
        EXPECT_EQ(curve.GetPreInfinity(), kCurveWrapDefault);
        EXPECT_EQ(curve.GetPostInfinity(), kCurveWrapPingPong);
        EXPECT_EQ(curve.GetRotationOrder(), kOrderYXZ);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(curve.GetKey(i).time, rotations.GetKey(i).time);
            EXPECT_EQ(curve.GetKey(i).value, rotations.GetKey(i).value[k]);
            EXPECT_EQ(curve.GetKey(i).inSlope, rotations.GetKey(i).inSlope[k]);
            EXPECT_EQ(curve.GetKey(i).outSlope, rotations.GetKey(i).outSlope[k]);
        }
    }
    // The times cover both sides of the key range, 0 to 1.4, so the copied wrap modes count too.
    // Exact equality also means that the quaternion curve evaluates x as a scalar curve would,
    // without normalising; these keys are not of unit length.
    for (float time : {-1.0f, 0.3f, 1.0f, 2.2f})
        EXPECT_EQ(x.Evaluate(time), rotations.Evaluate(time).x) << time;

    AnimationCurveVector3 positions;
    positions.AddKey(KeyframeVector3(1.0f, Vector3f(1.0f, 2.0f, 3.0f)));
    // One null destination refuses the whole split with a single log record. The pointers are
    // checked before writing starts, so x keeps its three keys instead of receiving the one from
    // positions.
    AnimationCurve* vectorComponents[3] = {&x, nullptr, &z};
    test::LogCapture capture;
    SplitCurveComponents(positions, vectorComponents);
    EXPECT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(x.GetKeyCount(), 3);
}

TEST(AnimationCurveUtility, CombineCurveComponentAddsKeysAndKeepsTheCurves)
{
    AnimationCurveVector3 target;
    KeyframeVector3 start(0.0f, Vector3f(0.0f, 1.0f, 2.0f));
    start.outSlope = Vector3f(1.0f, -1.0f, 0.5f);
    KeyframeVector3 finish(2.0f, Vector3f(2.0f, -1.0f, 0.0f));
    finish.inSlope = Vector3f(0.0f, 2.0f, 1.0f);
    target.AddKey(start);
    target.AddKey(finish);
    const AnimationCurveVector3 before = target;

    // The result has the key times of both curves: 0 and 2 from the target, 0, 1 and 1.5 from the
    // component. At 1 and 1.5 the target had no key, so x and z need interpolated values and
    // slopes there to keep their shape.
    AnimationCurve component = MakeCurve({Key(0.0f, 5.0f, 0.0f, 1.0f), Key(1.0f, 4.0f, -2.0f, 0.5f), Key(1.5f, 6.0f, 0.0f, 0.0f)});
    component.SetPostWrapMode(2);
    CombineCurveComponent(component, 1, target, 0.0f);
    EXPECT_EQ(target.GetKeyCount(), 4);
    const float expectedTimes[] = {0.0f, 1.0f, 1.5f, 2.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(target.GetKey(i).time, expectedTimes[i]);
    // Not component 0: the wrap modes stay.
    EXPECT_EQ(target.GetPostInfinity(), kCurveWrapClamp);

    AnimationCurveVector3 reference = before;
    for (int step = 0; step <= 40; ++step)
    {
        const float time = 0.05f * float(step);
        const Vector3f combined = target.Evaluate(time);
        const Vector3f original = reference.Evaluate(time);
        EXPECT_NEAR(combined.x, original.x, 2e-4) << time;
        EXPECT_NEAR(combined.z, original.z, 2e-4) << time;
        if (time <= 1.5f)
        {
            EXPECT_NEAR(combined.y, component.EvaluateClamp(time), 2e-4) << time;
        }
    }
    // Past the component's last key the component is held at its last value.
    EXPECT_EQ(target.GetKey(3).value.y, 6.0f);
    // The target key at 2.0 came in with y = -1 and an in slope of 2. Keeping that slope would
    // bend y away from 6 between 1.5 and 2.
    EXPECT_EQ(target.GetKey(3).inSlope.y, 0.0f);
}

// Splitting and recombining must return the keys unchanged. The component curves share the same
// key times, so nothing is interpolated and the comparisons can be exact, with in and out slopes
// kept apart.
TEST(AnimationCurveUtility, CombineIntoEmptyCurveAndSplitRoundTrip)
{
    AnimationCurveVector3 source;
    for (int i = 0; i < 4; ++i)
    {
        const float f = float(i);
        KeyframeVector3 key(f * 0.5f, Vector3f(f, f * f, -f));
        key.inSlope = Vector3f(1.0f, -f, 0.25f);
        key.outSlope = Vector3f(f, 2.0f, -0.25f);
        source.AddKey(key);
    }
    source.SetPreWrapMode(4);
    source.SetRotationOrder(kOrderXYZ);
    AnimationCurve x, y, z;
    AnimationCurve* components[3] = {&x, &y, &z};
    SplitCurveComponents(source, components);

    AnimationCurveVector3 rebuilt;
    // The first call creates the keys and fills y and z with the default 7, which the next two
    // calls overwrite. The wrap mode and rotation order checked below arrive with component 0.
    for (int k = 0; k < 3; ++k)
        CombineCurveComponent(*components[k], k, rebuilt, 7.0f);
    ASSERT_EQ(rebuilt.GetKeyCount(), 4);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(rebuilt.GetKey(i).time, source.GetKey(i).time);
        EXPECT_EQ(rebuilt.GetKey(i).value, source.GetKey(i).value);
        EXPECT_EQ(rebuilt.GetKey(i).inSlope, source.GetKey(i).inSlope);
        EXPECT_EQ(rebuilt.GetKey(i).outSlope, source.GetKey(i).outSlope);
    }
    EXPECT_EQ(rebuilt.GetPreInfinity(), kCurveWrapPingPong);
    EXPECT_EQ(rebuilt.GetRotationOrder(), kOrderXYZ);

    // With only x combined, the other components show the default value 7 and flat slopes.
    AnimationCurveVector3 partial;
    CombineCurveComponent(x, 0, partial, 7.0f);
    EXPECT_EQ(partial.GetKey(2).value, Vector3f(2.0f, 7.0f, 7.0f));
    EXPECT_EQ(partial.GetKey(2).inSlope, Vector3f(1.0f, 0.0f, 0.0f));
}

TEST(AnimationCurveUtility, CombineFromSingleKeyOrUnusableComponent)
{
    AnimationCurveVector3 target;
    target.AddKey(KeyframeVector3(0.0f, Vector3f(1.0f, 1.0f, 1.0f)));
    // A component with one key is a constant, so z becomes 9 at both times and its slope of 3 is
    // dropped. The target also has a single key, so x and y hold 1 at the new time 2.
    AnimationCurve single = MakeCurve({Key(2.0f, 9.0f, 3.0f, 3.0f)});
    CombineCurveComponent(single, 2, target, 0.0f);
    ASSERT_EQ(target.GetKeyCount(), 2);
    EXPECT_EQ(target.GetKey(1).time, 2.0f);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(target.GetKey(i).value, Vector3f(1.0f, 1.0f, 9.0f));
        EXPECT_EQ(target.GetKey(i).inSlope.z, 0.0f);
    }
    // An empty component adds no key times but still writes its component: x becomes 0, while y
    // and z keep their values.
    AnimationCurve empty;
    CombineCurveComponent(empty, 0, target, 0.0f);
    EXPECT_EQ(target.GetKey(0).value, Vector3f(0.0f, 1.0f, 9.0f));

    test::LogCapture capture;
    // A Vector3 curve has components 0 to 2, so index 3 is refused and logged once.
    CombineCurveComponent(single, 3, target, 0.0f);
    EXPECT_EQ(capture.Records().size(), 1u);
}

// The clipped curve is shifted so that the range start becomes time 0: the range 0.5 to 1.5 gives
// 0, 0.5 for the source key at 1, and 1. The ends are new keys taken from the segments they cut,
// while the inner key keeps its two different slopes.
TEST(AnimationCurveUtility, ClipCurveRangeInterpolatesTheEnds)
{
    const std::vector<Keyframe> keys = {Key(0.0f, 0.0f, 1.0f, 1.0f), Key(1.0f, 2.0f, 0.5f, -0.5f), Key(2.0f, 1.0f, 2.0f, 2.0f)};
    AnimationCurve source = MakeCurve(keys);
    AnimationCurve clipped;
    ASSERT_TRUE(ClipCurveRange(source, clipped, 0.5f, 1.5f));
    EXPECT_EQ(Times(clipped), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    const Keyframe first = InterpolateKeyframe(keys[0], keys[1], 0.5f);
    EXPECT_EQ(clipped.GetKey(0).value, first.value);
    EXPECT_EQ(clipped.GetKey(0).outSlope, first.outSlope);
    EXPECT_EQ(clipped.GetKey(1).value, 2.0f);
    EXPECT_EQ(clipped.GetKey(1).inSlope, 0.5f);
    EXPECT_EQ(clipped.GetKey(1).outSlope, -0.5f);
}

TEST(AnimationCurveUtility, ClipCurveRangePreservesValuesInTheRange)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 6; ++i)
        keys.push_back(Key(0.6f * float(i), std::sin(float(i)), std::cos(float(i)), -std::cos(float(i))));
    struct ClipCase
    {
        float start;
        float end;
        std::vector<float> times;
    };
    // Source keys lie at 0, 0.6 and so on up to 3. A range from 0.9 to 2.5 gets two new end keys
    // around 1.2, 1.8 and 2.4. Ends on a key, or within 0.0004 of one, reuse that key and add no
    // near duplicate, so a first time of -0.0004 is possible. Where the range reaches past the
    // source no end key is added: starting at -1, the key at 0 moves to 1.
    const ClipCase cases[] = {
        {0.9f, 2.5f, {0.0f, 0.3f, 0.9f, 1.5f, 1.6f}},
        {1.2f, 2.4f, {0.0f, 0.6f, 1.2f}},
        {1.2004f, 2.3996f, {-0.0004f, 0.5996f, 1.1996f}},
        {-1.0f, 1.0f, {1.0f, 1.6f, 2.0f}},
        {2.0f, 9.0f, {0.0f, 0.4f, 1.0f}},
        {-2.0f, 5.0f, {2.0f, 2.6f, 3.2f, 3.8f, 4.4f, 5.0f}},
    };
    AnimationCurve source = MakeCurve(keys);
    for (const ClipCase& c : cases)
    {
        AnimationCurve clipped;
        ASSERT_TRUE(ClipCurveRange(source, clipped, c.start, c.end)) << c.start;
        const std::vector<float> times = Times(clipped);
        ASSERT_EQ(times.size(), c.times.size()) << c.start;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_NEAR(times[i], c.times[i], 1e-5) << c.start << " key " << i;
        // Values are compared only where the range overlaps the source keys, 0 to 3. The clipped
        // curve has no keys beyond that part.
        const float from = std::max(c.start, 0.0f);
        const float to = std::min(c.end, 3.0f);
        for (int step = 0; step <= 20; ++step)
        {
            const float time = from + (to - from) * float(step) / 20.0f;
            EXPECT_NEAR(clipped.Evaluate(time - c.start), source.Evaluate(time), 2e-3) << c.start << " " << time;
        }
    }
}

TEST(AnimationCurveUtility, ClipCurveRangeRefusesShortSpansAndInvalidSources)
{
    AnimationCurve source = MakeCurve({Key(0.0f, 0.0f), Key(1.0f, 1.0f)});
    AnimationCurve destination = MakeCurve({Key(4.0f, 4.0f)});
    // The refusals in turn: a span of only 0.0005, a range that starts after the last source key,
    // a NaN end, a source with an infinite key time and a source without keys. A refused clip must
    // leave the destination as it was, which the check for the old key at 4 confirms.
    EXPECT_FALSE(ClipCurveRange(source, destination, 0.5f, 0.5005f));
    EXPECT_FALSE(ClipCurveRange(source, destination, 3.0f, 4.0f));
    EXPECT_FALSE(ClipCurveRange(source, destination, 0.5f, std::numeric_limits<float>::quiet_NaN()));
    AnimationCurve invalid = MakeCurve({Key(0.0f, 0.0f), Key(kInf, 1.0f)});
    EXPECT_FALSE(ClipCurveRange(invalid, destination, 0.0f, 1.0f));
    AnimationCurve empty;
    EXPECT_FALSE(ClipCurveRange(empty, destination, 0.0f, 1.0f));
    EXPECT_EQ(Times(destination), (std::vector<float>{4.0f}));

    AnimationCurveQuaternion rotations;
    rotations.AddKey(QuaternionKey(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
    rotations.AddKey(QuaternionKey(2.0f, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f)));
    AnimationCurveQuaternion clipped;
    // The range ends on the last key, so only the start needs a new key: two in total. Its value
    // must equal what the source evaluates to halfway.
    ASSERT_TRUE(ClipCurveRange(rotations, clipped, 1.0f, 2.0f));
    EXPECT_EQ(clipped.GetKeyCount(), 2);
    const Quaternionf start = clipped.Evaluate(0.0f);
    const Quaternionf expected = rotations.Evaluate(1.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(start[k], expected[k], 1e-6);
}

TEST(AnimationCurveUtility, EulerCurvesConvertToQuaternionKeysAndBack)
{
    // Angles in degrees, moderate enough to stay away from the gimbal branch.
    AnimationCurve x = MakeCurve({Key(0.0f, 10.0f, 20.0f, 20.0f), Key(1.0f, 30.0f, 20.0f, 20.0f), Key(2.0f, 50.0f, 20.0f, 20.0f)});
    // The three curves have keys at different times. The quaternion curve needs a key at each
    // distinct one, 0, 0.5, 1, 1.5 and 2, hence the count of 5 below. The slopes equal the rise
    // between keys, for y (20 - -40) / 2 = 30, so the angles change linearly there.
    AnimationCurve y = MakeCurve({Key(0.0f, -40.0f, 30.0f, 30.0f), Key(2.0f, 20.0f, 30.0f, 30.0f)});
    AnimationCurve z = MakeCurve({Key(0.5f, 5.0f, -10.0f, -10.0f), Key(1.5f, -5.0f, -10.0f, -10.0f)});
    // Only x gets a rotation order and a wrap mode. The quaternion curve takes its wrap mode from
    // x, and the conversion must use this order to match the values computed below.
    x.SetRotationOrder(kOrderXYZ);
    // Not repeat: a repeating curve reads its first value at its last key time.
    x.SetPostWrapMode(4);

    AnimationCurveQuaternion rotations;
    ConvertEulerCurvesToQuaternionCurve(x, y, z, rotations);
    EXPECT_EQ(rotations.GetKeyCount(), 5);
    EXPECT_EQ(rotations.GetPostInfinity(), kCurveWrapPingPong);
    for (int i = 0; i < rotations.GetKeyCount(); ++i)
    {
        const float time = rotations.GetKey(i).time;
        const Quaternionf expected = EvaluateEulerCurves(x, y, z, time);
        EXPECT_LT(RotationDifference(rotations.GetKey(i).value, expected), 1e-6f) << time;
        if (i > 0)
        {
            EXPECT_GE(Dot(rotations.GetKey(i - 1).value, rotations.GetKey(i).value), 0.0f);
        }
    }
    // Between keys the quaternion segments follow the Euler curves closely.
    for (int step = 0; step <= 40; ++step)
    {
        const float time = 0.05f * float(step);
        // The curves hold degrees, while EulerToQuaternion takes radians, so each angle is
        // converted first.
        const Vector3f radians(x.Evaluate(time) * kDeg2Rad, y.Evaluate(time) * kDeg2Rad, z.Evaluate(time) * kDeg2Rad);
        EXPECT_LT(RotationDifference(rotations.Evaluate(time), EulerToQuaternion(radians, kOrderXYZ)), 1e-4f) << time;
    }

    // Angles can only be read back in the order they were combined in. The quaternion curve is the
    // sole input of the reverse conversion, so the order is set on it.
    rotations.SetRotationOrder(kOrderXYZ);
    AnimationCurve ex, ey, ez;
    QuaternionCurveToEulerCurves(rotations, ex, ey, ez);
    ASSERT_EQ(ex.GetKeyCount(), 5);
    EXPECT_EQ(ex.GetPostInfinity(), kCurveWrapPingPong);
    for (int i = 0; i < 5; ++i)
    {
        const float time = rotations.GetKey(i).time;
        EXPECT_EQ(ex.GetKey(i).time, time);
        EXPECT_NEAR(ex.GetKey(i).value, x.Evaluate(time), 1e-3) << time;
        EXPECT_NEAR(ey.GetKey(i).value, y.Evaluate(time), 1e-3) << time;
        EXPECT_NEAR(ez.GetKey(i).value, z.Evaluate(time), 1e-3) << time;
        // The x curve rises at about 20 degrees per second; the last key's out slope was
        // never set on the quaternion curve.
        if (i + 1 < 5)
        {
            EXPECT_NEAR(ex.GetKey(i).outSlope, 20.0f, 2.0f) << time;
        }
    }
}

// A single key has no neighbour to derive a slope from, so the slopes must come out as zero. The
// zero quaternion also has no length to normalise by, which makes this the smallest input that
// could produce NaN angles.
TEST(AnimationCurveUtility, QuaternionToEulerOfASingleKeyHasFlatSlopes)
{
    AnimationCurveQuaternion rotations;
    rotations.AddKey(QuaternionKey(3.0f, Quaternionf(0.0f, 0.0f, 0.0f, 0.0f)));
    AnimationCurve x, y, z;
    QuaternionCurveToEulerCurves(rotations, x, y, z);
    ASSERT_EQ(x.GetKeyCount(), 1);
    EXPECT_EQ(x.GetKey(0).time, 3.0f);
    // A zero quaternion reads as the identity.
    EXPECT_EQ(x.GetKey(0).value, 0.0f);
    EXPECT_EQ(y.GetKey(0).inSlope, 0.0f);
    EXPECT_EQ(z.GetKey(0).outSlope, 0.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
