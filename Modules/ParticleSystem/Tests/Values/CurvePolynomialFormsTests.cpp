// The fast and piecewise polynomial forms on the cases where their rules bite: the split of a
// three-key curve, the ends' tolerance, one-key integrals, the piecewise form's constant ends and
// the classification of long curves.
#include "Modules/ParticleSystem/Values/FastCubicCurve.h"
#include "Modules/ParticleSystem/Values/PiecewiseCubicCurve.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds curves from literal keys and checks the polynomial forms made from them against values
// worked out by hand. FastCubicCurve holds two cubics and a split time, and its Build refuses a
// curve it cannot represent, so the tests assert the result before they evaluate.
// PiecewiseCubicCurve holds up to eight segments, each with its own end time, and fills the span
// outside the keys with constants. Integrating either form rewrites it in place, after which only
// the integral queries apply. The last test feeds cubic coefficients straight to the root finder.
AnimationCurve CurveOf(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve(kMemParticles);
    curve.Assign(keys.begin(), keys.end());
    return curve;
}

Keyframe Key(float time, float value, float inSlope = 0.0f, float outSlope = 0.0f)
{
    Keyframe key(time, value);
    key.inSlope = inSlope;
    key.outSlope = outSlope;
    return key;
}

TEST(FastCubicCurve, ATwoKeyCurveCopiesItsSegmentAndEndsAtOne)
{
    const AnimationCurve ramp = CurveOf({Key(0, 0, 1, 1), Key(1, 1, 1, 1)});
    FastCubicCurve form;
    ASSERT_TRUE(form.Build(ramp, 1.0f));
    EXPECT_EQ(form.splitTime, 1.0f);
    // With the split at 1, the second segment could only be chosen for a time past 1, so it holds
    // the same cubic as the first.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(form.segments[1][i], form.segments[0][i]) << i;
    EXPECT_FLOAT_EQ(form.Evaluate(0.25f), 0.25f);
}

TEST(FastCubicCurve, AThreeKeyCurveSplitsAtItsMiddleKey)
{
    // The slopes on the two sides of 0.3 differ (-1 in, 3 out), so choosing the wrong segment
    // gives another value. The scalar 2 is built into the coefficients: the keys 1 and -2 come out
    // as 2 and -4.
    const AnimationCurve curve = CurveOf({Key(0, 0, 0, 2), Key(0.3f, 1, -1, 3), Key(1, -2, 0.5f, 0)});
    FastCubicCurve form;
    ASSERT_TRUE(form.Build(curve, 2.0f));
    EXPECT_EQ(form.splitTime, 0.3f);
    // Up to the split the first segment at t itself, after it the second at t - split.
    EXPECT_FLOAT_EQ(form.Evaluate(0.3f), EvaluateCubicPolynomial(form.segments[0], 0.3f));
    EXPECT_FLOAT_EQ(form.Evaluate(0.31f), EvaluateCubicPolynomial(form.segments[1], 0.31f - 0.3f));
    EXPECT_NEAR(form.Evaluate(0.3f), 2.0f, 1e-5f);
    EXPECT_NEAR(form.Evaluate(1.0f), -4.0f, 1e-5f);
    // The split itself and a time just past it sit in neighbouring lanes, so one call must choose
    // a segment for each lane. Exact equality requires the same arithmetic from both evaluation
    // paths.
    const float times[4] = {0.0f, 0.3f, 0.31f, 1.0f};
    float out[4];
    form.Evaluate4(times, out);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[i], form.Evaluate(times[i])) << i;
}

TEST(FastCubicCurve, EndsWithinATenThousandthStillFit)
{
    struct Row
    {
        float first;
        float last;
        int keys;
        bool fits;
    };
    // The ends may lie up to 1e-4 from 0 and 1: 0.99995 is 5e-5 away and fits, 0.999 is 1e-3 away
    // and does not. One key fits at any time, here 0.5, and so does an empty curve, while four
    // keys are too many even with exact ends.
    const Row rows[] = {
        {0.0f, 0.99995f, 2, true}, {0.0f, 0.999f, 2, false}, {5e-5f, 1.0f, 2, true},  {2e-4f, 1.0f, 2, false},
        {0.0f, 1.0f, 4, false},    {0.5f, 0.5f, 1, true},    {0.0f, 1.0f, 0, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.first << " " << row.last << " " << row.keys);
        AnimationCurve curve(kMemParticles);
        if (row.keys == 1)
            curve = CurveOf({Key(row.first, 3)});
        else if (row.keys == 2)
            curve = CurveOf({Key(row.first, 1), Key(row.last, 2)});
        else if (row.keys == 4)
            curve = CurveOf({Key(row.first, 1), Key(0.3f, 2), Key(0.6f, 2), Key(row.last, 1)});
        FastCubicCurve form;
        // A marker written before the build, so that a refused build which had already stored
        // coefficients would show.
        form.segments[0][3] = 42.0f;
        EXPECT_EQ(FastCubicCurve::IsEligible(curve), row.fits);
        EXPECT_EQ(form.Build(curve, 1.0f), row.fits);
        if (!row.fits)
        {
            EXPECT_EQ(form.segments[0][3], 42.0f) << "a refused build leaves the form as it was";
        }
    }
}

TEST(FastCubicCurve, EmptyIsZeroAndOneKeyIsItsValue)
{
    FastCubicCurve form;
    // An empty curve gives 0 here whatever the scalar, whereas the piecewise form returns the
    // scalar itself.
    ASSERT_TRUE(form.Build(CurveOf({}), 5.0f));
    EXPECT_EQ(form.Evaluate(0.5f), 0.0f);
    // The key's time does not matter: the value is 2 x 1.5 = 3 over the whole range.
    ASSERT_TRUE(form.Build(CurveOf({Key(0.4f, 2)}), 1.5f));
    EXPECT_EQ(form.Evaluate(0.0f), 3.0f);
    EXPECT_EQ(form.Evaluate(1.0f), 3.0f);
}

TEST(FastCubicCurve, OneKeyIntegralsAndTheirRanges)
{
    FastCubicCurve integrated;
    ASSERT_TRUE(integrated.Build(CurveOf({Key(0.5f, 2)}), 1.0f));
    // Copied before the first integration, because each kind of integral must start from the value
    // coefficients.
    FastCubicCurve doubled = integrated;
    integrated.Integrate();
    // The constant 2 integrates to 2t, which runs from 0 to 2, and twice to t squared, which runs
    // from 0 to 1.
    const ParticleValueRange range = integrated.IntegralRange();
    EXPECT_FLOAT_EQ(range.min, 0.0f);
    EXPECT_FLOAT_EQ(range.max, 2.0f);
    doubled.DoubleIntegrate();
    const ParticleValueRange twice = doubled.DoubleIntegralRange();
    EXPECT_FLOAT_EQ(twice.min, 0.0f);
    EXPECT_FLOAT_EQ(twice.max, 1.0f);
}

TEST(FastCubicCurve, AStepHoldsItsLeftValue)
{
    const float infinity = std::numeric_limits<float>::infinity();
    FastCubicCurve form;
    // An infinite slope marks a step. It must not reach the coefficients, where it would turn the
    // value into infinity or NaN.
    ASSERT_TRUE(form.Build(CurveOf({Key(0, 1, 0, infinity), Key(1, 5)}), 1.0f));
    EXPECT_EQ(form.Evaluate(0.99f), 1.0f);
}

TEST(FastCubicCurve, CoerceMakesACurveFit)
{
    // This curve breaks both rules, with four keys and with ends at 0.1 and 0.8.
    AnimationCurve curve = CurveOf({Key(0.1f, 1), Key(0.3f, 2), Key(0.6f, 2), Key(0.8f, 1)});
    FastCubicCurve::Coerce(curve);
    ASSERT_EQ(curve.GetKeyCount(), 3);
    EXPECT_EQ(curve.GetKey(0).time, 0.0f);
    EXPECT_EQ(curve.GetKey(2).time, 1.0f);
    EXPECT_TRUE(FastCubicCurve::IsEligible(curve));
    FastCubicCurve form;
    form.BuildConstant(curve, 4.0f);
    EXPECT_EQ(form.Evaluate(0.7f), 4.0f);
    form.BuildRamp(curve);
    EXPECT_FLOAT_EQ(form.Evaluate(0.7f), 0.7f);
}

TEST(PiecewiseCubicCurve, LongCurvesClassifyByTheirSegmentsAndWraps)
{
    AnimationCurve nine(kMemParticles);
    // Nine keys at the eighths from 0 to 1 make exactly eight segments, the most the form holds.
    for (int i = 0; i < 9; ++i)
        nine.AddKey(Key(i / 8.0f, float(i % 3)));
    EXPECT_EQ(ClassifyCurveForPiecewiseCubic(nine), kPiecewiseCubicRepresentable);
    AnimationCurve late = nine;
    // With the first key at 0.1 the span before it needs a constant segment of its own, which
    // makes nine. The key stays ahead of the next one at 0.125, so the order holds.
    late.GetKey(0).time = 0.1f;
    EXPECT_EQ(ClassifyCurveForPiecewiseCubic(late), kPiecewiseCubicTooManySegments);
    late.SetPreInfinity(kCurveWrapRepeat);
    // The curve still has too many segments, so this also fixes the precedence: a wrap is reported
    // first.
    EXPECT_EQ(ClassifyCurveForPiecewiseCubic(late), kPiecewiseCubicWrapsBefore);
    // The last key is at 0.5, so times from there to 1 would use the wrap, which a constant end
    // cannot express.
    AnimationCurve early = CurveOf({Key(0, 1), Key(0.5f, 2)});
    early.SetPostInfinity(kCurveWrapPingPong);
    EXPECT_EQ(ClassifyCurveForPiecewiseCubic(early), kPiecewiseCubicWrapsAfter);
    EXPECT_EQ(ClassifyCurveForPiecewiseCubic(CurveOf({})), kPiecewiseCubicRepresentable);
}

TEST(PiecewiseCubicCurve, AShortSpanGetsConstantEnds)
{
    const AnimationCurve curve = CurveOf({Key(0.2f, 1, 0, 1), Key(0.8f, 3, 2, 0)});
    PiecewiseCubicCurve form;
    form.Build(curve, 2.0f);
    ASSERT_EQ(form.segmentCount, 3);
    EXPECT_EQ(form.endTime[0], 0.2f);
    EXPECT_EQ(form.endTime[1], 0.8f);
    // The last segment ends a little past 1, so a time slightly over 1 still finds a segment.
    EXPECT_EQ(form.endTime[2], 1.01f);
    EXPECT_EQ(form.Evaluate(0.1f), 2.0f);
    EXPECT_EQ(form.Evaluate(1.005f), 6.0f);
    EXPECT_NEAR(form.Evaluate(0.8f), 6.0f, 1e-5f);
    // A segment's integral continues where the one before ended: 0.2 x 2 at the first key.
    form.Integrate();
    EXPECT_NEAR(form.EvaluateIntegral(0.2f), 0.4f, 1e-6f);
    // The curve stays positive, so its integral keeps rising and the maximum is the value at the
    // last end time.
    EXPECT_NEAR(form.EvaluateIntegral(1.01f), form.IntegralRange().max, 1e-6f);
    // An empty curve is the scalar itself here.
    PiecewiseCubicCurve empty;
    empty.Build(CurveOf({}), 2.5f);
    EXPECT_EQ(empty.Evaluate(0.5f), 2.5f);
}

TEST(PiecewiseCubicCurve, MoreThanEightSegmentsAreCutAtEight)
{
    AnimationCurve curve(kMemParticles);
    // The keys run from 0.05 to 0.93: eleven spans and two constant ends would need thirteen
    // segments. The eighth is stretched to 1.01, so that every time up to there still has a
    // segment.
    for (int i = 0; i < 12; ++i)
        curve.AddKey(Key(0.05f + i * 0.08f, float(i)));
    PiecewiseCubicCurve form;
    form.Build(curve, 1.0f);
    EXPECT_EQ(form.segmentCount, PiecewiseCubicCurve::kMaxSegments);
    EXPECT_EQ(form.endTime[PiecewiseCubicCurve::kMaxSegments - 1], 1.01f);
}

TEST(ParticleCurveRoots, TheCubicsBranchesFindTheirRoots)
{
    struct Row
    {
        double c3, c2, c1, c0;
        std::initializer_list<double> roots;
    };
    // The coefficients run from the highest power down: 1, -6, 11, -6 is (x - 1)(x - 2)(x - 3). A
    // leading 1e-5 has to be dropped, not solved for: keeping it would move the root at 2 by about
    // 8e-5, far beyond the 1e-6 allowed.
    const Row rows[] = {
        {1, -6, 11, -6, {1, 2, 3}},         // three real roots
        {1, 0, 0, -8, {2}},                 // one real root
        {1e-5, 1, -3, 2, {1, 2}},           // a quadratic below the cubic threshold
        {1e-5, 1e-6, 2, -1, {0.5}},         // a line
        {1e-5, 1e-6, 1e-6, 1, {}},          // a constant
        {1e-5, 1, 0, 1, {}},                // a quadratic without real roots
        {1, -3, 3, -1, {1}},                // a triple root
    };
    for (const Row& row : rows)
    {
        double found[3];
        const int count = FindParticleCurveRoots(row.c3, row.c2, row.c1, row.c0, found);
        for (const double expected : row.roots)
        {
            bool seen = false;
            // Roots may come in any order, and a triple root may be reported more than once. The
            // count itself is checked only where no root is expected.
            for (int i = 0; i < count; ++i)
                seen = seen || std::fabs(found[i] - expected) < 1e-6;
            EXPECT_TRUE(seen) << row.c3 << " " << row.c2 << " " << row.c1 << " " << row.c0 << " root " << expected;
        }
        if (row.roots.size() == 0)
        {
            EXPECT_EQ(count, 0);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
