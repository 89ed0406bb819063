/*
 * Keeps a particle setting's state, scalars and up to two heap curves in step, and works out its
 * values and ranges over the normalised age. A writer changes the state, a scalar or a curve and
 * then runs UpdatePolynomialReady, which folds the scalar into the cubic form of each curve the
 * state needs and records whether that worked. Evaluation picks its kernel from the state and that
 * bit; with the bit clear, EvaluateCurves4 reads the curves themselves and multiplies by the
 * scalar. The integral ranges try the fast cubics first, then piecewise cubics, then sampling.
 */
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AnimationCurveUtility.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/ParticleSystem/Values/MinMaxFastCubic.h"
#include "Modules/ParticleSystem/Values/MinMaxPiecewiseCubic.h"

namespace morix
{
namespace
{
constexpr float kFlatThreshold = 1e-6f;
// Samples of the range search for curves no polynomial form holds.
constexpr int kRangeSamples = 64;

// Counterpart of MakeCurve: the block came from placement new, so the destructor runs by hand
// before the memory goes back under the same label. The pointer is taken by reference and nulled,
// which makes a second FreeCurves, such as the destructor's, do nothing.
void DestroyCurve(CachedParticleCurve*& block, MemoryLabel label)
{
    if (block == nullptr)
        return;
    block->~CachedParticleCurve();
    MORIX_FREE(label, block);
    block = nullptr;
}

// The curve's value without its shared cache: update jobs evaluate concurrently.
float EvaluateShared(const CachedParticleCurve& block, float t) { return block.curve.EvaluateWithoutCache(t); }

// A negative scalar turns a range round: keys 0..1 times -2 give (0, -2), which becomes (-2, 0).
void SwapIfReversed(ParticleValueRange& range)
{
    if (range.min > range.max)
        std::swap(range.min, range.max);
}
} // namespace

// Evaluation multiplies the curve by the scalar, so a curve flat at 1 reproduces the constant:
// scalar 5 gives 1 * 5. The sign is ignored here, so -5 also gives 1 and the scalar supplies the
// sign.
float ParticleCurveFlatValue(float scalarValue) { return std::fabs(scalarValue) > kFlatThreshold ? 1.0f : 0.0f; }

void CopyParticleCurve(AnimationCurve& target, const AnimationCurve& source)
{
    const AnimationCurve::KeyArray& keys = source.GetKeys();
    target.Assign(keys.begin(), keys.end());
    target.SetPreInfinity(static_cast<CurveWrapMode>(source.GetPreInfinity()));
    target.SetPostInfinity(static_cast<CurveWrapMode>(source.GetPostInfinity()));
    target.SetRotationOrder(source.GetRotationOrder());
    target.InvalidateCache();
}

void FlattenParticleCurve(AnimationCurve& curve, float value)
{
    const AnimationCurve::KeyType keys[2] = {AnimationCurve::KeyType(0.0f, value), AnimationCurve::KeyType(1.0f, value)};
    curve.Assign(keys, keys + 2);
    // A value that is not finite loses both keys, which leaves an empty curve.
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

void RampParticleCurve(AnimationCurve& curve)
{
    AnimationCurve::KeyType keys[2] = {AnimationCurve::KeyType(0.0f, 0.0f), AnimationCurve::KeyType(1.0f, 1.0f)};
    // These two slopes bound the one segment and make it a straight line, 0.25 at t = 0.25. With
    // zero slopes it would ease in and out and give 0.15625 there.
    keys[0].outSlope = 1.0f;
    keys[1].inSlope = 1.0f;
    curve.Assign(keys, keys + 2);
    curve.RemoveInvalidKeys();
    curve.InvalidateCache();
}

// The label must be set before any curve is made, since MakeCurve allocates under it. Both curve
// pointers are still null here, so this Reset allocates nothing.
MinMaxCurve::MinMaxCurve(MemoryLabel owner) : label(owner), minMaxState(kMinMaxCurveScalar), minScalar(1.0f), scalar(1.0f)
{
    Reset(kMinMaxCurveScalar, 1.0f);
}

void MinMaxCurve::CopyFrom(const MinMaxCurve& other)
{
    if (&other == this)
        return;
    minMaxState = other.minMaxState;
    flags = other.flags;
    minScalar = other.minScalar;
    scalar = other.scalar;
    const CachedParticleCurve* const sources[2] = {other.minCurve, other.maxCurve};
    CachedParticleCurve** const targets[2] = {&minCurve, &maxCurve};
    for (int i = 0; i < 2; ++i)
    {
        // A curve the source lacks does not free the one held here; that block stays for later
        // use.
        if (sources[i] == nullptr)
            continue;
        // The flat value does not matter, because the keys are overwritten just below.
        if (*targets[i] == nullptr)
            *targets[i] = MakeCurve(0.0f);
        if (*targets[i] == nullptr)
            continue;
        // The curve and its cubic form are copied as a pair, so the ready bit copied with the
        // flags holds for this value without a rebuild.
        CopyParticleCurve((*targets[i])->curve, sources[i]->curve);
        (*targets[i])->fastCubic = sources[i]->fastCubic;
    }
}

// Returns null when the allocation fails, so callers test the pointer after each Ensure call. The
// cubic form is still all zeros here and must not be evaluated until BuildPolynomialCurves has
// filled it.
CachedParticleCurve* MinMaxCurve::MakeCurve(float flatValueSource)
{
    void* memory = MORIX_MALLOC_ALIGNED(label, sizeof(CachedParticleCurve), alignof(CachedParticleCurve));
    if (memory == nullptr)
        return nullptr;
    CachedParticleCurve* block = new (memory) CachedParticleCurve(label);
    FlattenParticleCurve(block->curve, ParticleCurveFlatValue(flatValueSource));
    return block;
}

void MinMaxCurve::EnsureMaxCurve()
{
    if (maxCurve == nullptr)
        maxCurve = MakeCurve(scalar);
}

void MinMaxCurve::EnsureMinCurve()
{
    if (minCurve == nullptr)
        minCurve = MakeCurve(minScalar);
}

void MinMaxCurve::EnsureCurvesForState()
{
    const MinMaxCurveState state = GetEffectiveState();
    if (state == kMinMaxCurveScaledCurve || state == kMinMaxCurveCurveRange)
        EnsureMaxCurve();
    if (state == kMinMaxCurveCurveRange)
        EnsureMinCurve();
}

void MinMaxCurve::FreeCurves()
{
    DestroyCurve(minCurve, label);
    DestroyCurve(maxCurve, label);
}

void MinMaxCurve::SetState(int16_t state)
{
    // The state goes in first because both calls below read it. Changing to a constant mode keeps
    // existing curves but clears the ready bit.
    minMaxState = state;
    EnsureCurvesForState();
    UpdatePolynomialReady();
}

void MinMaxCurve::Reset(MinMaxCurveState state, float value)
{
    // The curves are about to change, so the old cubic forms no longer match them until the update
    // at the end.
    SetPolynomialReady(false);
    minMaxState = state;
    minScalar = scalar = value;
    if (minCurve != nullptr)
        FlattenParticleCurve(minCurve->curve, ParticleCurveFlatValue(minScalar));
    if (maxCurve != nullptr)
        FlattenParticleCurve(maxCurve->curve, ParticleCurveFlatValue(scalar));
    const MinMaxCurveState effective = GetEffectiveState();
    if (effective == kMinMaxCurveScaledCurve || effective == kMinMaxCurveCurveRange)
    {
        // A missing curve is first made flat, then turned into the ramp; state ScaledCurve with
        // value 5 therefore runs from 0 to 5.
        EnsureMaxCurve();
        if (maxCurve != nullptr)
            RampParticleCurve(maxCurve->curve);
    }
    if (effective == kMinMaxCurveCurveRange)
    {
        EnsureMinCurve();
        if (minCurve != nullptr)
            RampParticleCurve(minCurve->curve);
    }
    UpdatePolynomialReady();
}

bool MinMaxCurve::BuildPolynomialCurves()
{
    const MinMaxCurveState state = GetEffectiveState();
    if (state == kMinMaxCurveScalar || state == kMinMaxCurveScalarRange)
        return false;
    EnsureMaxCurve();
    if (maxCurve == nullptr)
        return false;
    // The scalar ends up inside the coefficients, so changing it alone also calls for a rebuild.
    bool ok = maxCurve->fastCubic.Build(maxCurve->curve, scalar);
    if (state == kMinMaxCurveCurveRange)
    {
        EnsureMinCurve();
        if (minCurve == nullptr)
            return false;
        // The lower curve is scaled by scalar too, not by minScalar. One ready bit covers both
        // curves, so both must fit; if the upper one fails, the lower form is left as it was and
        // the false result keeps it from being read.
        if (ok)
            ok = minCurve->fastCubic.Build(minCurve->curve, scalar);
    }
    return ok;
}

// Both pointers are used without a test: GetKernel picks this path only when the curves the state
// needs exist.
void MinMaxCurve::EvaluateCurves4(const float t[4], const float r[4], float out[4]) const
{
    const bool range = GetEffectiveState() == kMinMaxCurveCurveRange;
    for (int i = 0; i < 4; ++i)
    {
        const float hi = EvaluateShared(*maxCurve, t[i]) * scalar;
        if (!range)
        {
            out[i] = hi;
            continue;
        }
        const float lo = EvaluateShared(*minCurve, t[i]) * scalar;
        // Linear blend: lo 2, hi 4 and r 0.25 give 2.5.
        out[i] = (hi - lo) * r[i] + lo;
    }
}

float MinMaxCurve::Evaluate(float t, float r) const
{
    // The same input fills all four slots, so a single particle goes through the same kernel as a
    // batch.
    const float times[4] = {t, t, t, t};
    const float randoms[4] = {r, r, r, r};
    float out[4];
    Evaluate4(times, randoms, out);
    return out[0];
}

bool MinMaxCurve::IsPiecewiseRepresentable() const
{
    const MinMaxCurveState state = GetEffectiveState();
    if (state == kMinMaxCurveScalar || state == kMinMaxCurveScalarRange)
        return true;
    if (maxCurve == nullptr || ClassifyCurveForPiecewiseCubic(maxCurve->curve) != kPiecewiseCubicRepresentable)
        return false;
    return state != kMinMaxCurveCurveRange ||
           (minCurve != nullptr && ClassifyCurveForPiecewiseCubic(minCurve->curve) == kPiecewiseCubicRepresentable);
}

ParticleValueRange MinMaxCurve::GetValueRange() const
{
    const MinMaxCurveState state = GetEffectiveState();
    if (state == kMinMaxCurveScalar)
        return {std::min(0.0f, scalar), std::max(0.0f, scalar)};
    if (state == kMinMaxCurveScalarRange)
        return scalar > minScalar ? ParticleValueRange{minScalar, scalar} : ParticleValueRange{scalar, minScalar};
    // The reversed infinite range lets the first key set both ends. If it is still reversed
    // afterwards, no key was found, and it must be replaced before the scaling, as infinity times
    // a zero scalar is not a number.
    std::pair<float, float> keys{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    if (maxCurve != nullptr)
        keys = ExpandValueRange(keys, maxCurve->curve);
    if (state == kMinMaxCurveCurveRange && minCurve != nullptr)
        keys = ExpandValueRange(keys, minCurve->curve);
    // A curve without keys evaluates to 0.
    if (keys.first > keys.second)
        keys = {0.0f, 0.0f};
    ParticleValueRange range{keys.first * scalar, keys.second * scalar};
    SwapIfReversed(range);
    return range;
}

void MinMaxCurve::SampledIntegralRanges(ParticleValueRange& integral, ParticleValueRange& doubleIntegral) const
{
    // The trapezoid rule over 64 even steps and every key time inside 0..1, for the lower and
    // the upper end of the random blend (the blend's integrals lie between theirs).
    dynamic_array<float> times(kMemTempAlloc);
    times.reserve(kRangeSamples + 1);
    for (int i = 0; i <= kRangeSamples; ++i)
        times.push_back(static_cast<float>(i) / kRangeSamples);
    for (const CachedParticleCurve* block : {minCurve, maxCurve})
    {
        if (block == nullptr)
            continue;
        // Key times become step borders, so no trapezoid straddles a key. Times 0 and 1 are in the
        // grid already, and a repeated time gives a step of 0, which adds nothing.
        for (const AnimationCurve::KeyType& key : block->curve.GetKeys())
            if (key.time > 0.0f && key.time < 1.0f)
                times.push_back(key.time);
    }
    std::sort(times.begin(), times.end());
    integral = {0.0f, 0.0f};
    doubleIntegral = {0.0f, 0.0f};
    // A random of 0 selects the lower curve and 1 the upper; with a single curve both passes give
    // the same result.
    for (const float randomEnd : {0.0f, 1.0f})
    {
        double first = 0.0;
        double second = 0.0;
        float previousValue = Evaluate(0.0f, randomEnd);
        for (size_t i = 1; i < times.size(); ++i)
        {
            const float value = Evaluate(times[i], randomEnd);
            const double step = static_cast<double>(times[i]) - times[i - 1];
            // With values 2 and 4 across a step of 1/64, the first integral grows by 3/64. The
            // second integral applies the same rule to the first one's old and new totals, so
            // first may only be replaced after second is updated.
            const double nextFirst = first + 0.5 * (static_cast<double>(previousValue) + value) * step;
            second += 0.5 * (first + nextFirst) * step;
            first = nextFirst;
            ExpandRange(integral, static_cast<float>(first));
            ExpandRange(doubleIntegral, static_cast<float>(second));
            previousValue = value;
        }
    }
}

ParticleValueRange MinMaxCurve::GetIntegralRange() const
{
    const MinMaxCurveState state = GetEffectiveState();
    if (state == kMinMaxCurveScalar)
        return scalar > 0.0f ? ParticleValueRange{0.0f, scalar} : ParticleValueRange{scalar, 0.0f};
    if (state == kMinMaxCurveScalarRange)
        return scalar > minScalar ? ParticleValueRange{minScalar, scalar} : ParticleValueRange{scalar, minScalar};
    if (IsPolynomialReady())
    {
        // Integrate rewrites coefficients in place, so it runs on a local object; the curves'
        // stored forms must go on holding the plain value for Evaluate4.
        MinMaxFastCubic forms;
        forms.Build(*this);
        forms.Integrate();
        return forms.IntegralRange();
    }
    if (IsPiecewiseRepresentable())
    {
        MinMaxPiecewiseCubic forms;
        forms.Build(*this);
        forms.Integrate();
        return forms.IntegralRange();
    }
    ParticleValueRange integral;
    ParticleValueRange doubleIntegral;
    SampledIntegralRanges(integral, doubleIntegral);
    return integral;
}

ParticleValueRange MinMaxCurve::GetDoubleIntegralRange() const
{
    const MinMaxCurveState state = GetEffectiveState();
    // A constant v integrates twice to v * t * t / 2, which is furthest from 0 at t = 1: scalar 4
    // gives 0..2.
    if (state == kMinMaxCurveScalar)
        return scalar > 0.0f ? ParticleValueRange{0.0f, scalar * 0.5f} : ParticleValueRange{scalar * 0.5f, 0.0f};
    if (state == kMinMaxCurveScalarRange)
        return scalar > minScalar ? ParticleValueRange{minScalar * 0.5f, scalar * 0.5f}
                                  : ParticleValueRange{scalar * 0.5f, minScalar * 0.5f};
    if (IsPolynomialReady())
    {
        MinMaxFastCubic forms;
        forms.Build(*this);
        forms.DoubleIntegrate();
        return forms.DoubleIntegralRange();
    }
    if (IsPiecewiseRepresentable())
    {
        MinMaxPiecewiseCubic forms;
        forms.Build(*this);
        forms.DoubleIntegrate();
        return forms.DoubleIntegralRange();
    }
    ParticleValueRange integral;
    ParticleValueRange doubleIntegral;
    SampledIntegralRanges(integral, doubleIntegral);
    return doubleIntegral;
}
} // namespace morix
