/*
 * Evaluates curve settings for four particles at a time, integrates them over a particle's age,
 * and carries module ranges and bases into simulation space. ChooseSharedCurveKernel lets the
 * first axis pick one kernel for all three, and the SharedFast functions shape each axis to fit
 * it. ClosedFormAxis::Build takes the same choice and has to run before Integral or
 * DoubleIntegral, which switch on the form it stores. The script and animation writes end by
 * refreshing polynomial readiness, which later kernel choices read.
 */
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

#include <bit>
#include <type_traits>

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"

namespace morix
{
// Each lane is worked out alone. In scalar range mode with minScalar 2, scalar 4 and a draw of
// 0.25, a lane gets (4 - 2) x 0.25 + 2 = 2.5.
Float4 EvaluatedCurveEvaluator::operator()(Float4 t, Float4 r) const
{
    const MinMaxCurve& curve = *value;
    const MinMaxCurveState state = curve.GetEffectiveState();
    // A curve mode without its max curve counts as not curved and falls back to the plain scalar,
    // which also keeps the dereference below valid.
    const bool curved = (state == kMinMaxCurveScaledCurve || state == kMinMaxCurveCurveRange) && curve.maxCurve != nullptr;
    Float4 out;
    for (int lane = 0; lane < 4; ++lane)
    {
        if (!curved)
        {
            out[lane] = state == kMinMaxCurveScalarRange ? (curve.scalar - curve.minScalar) * r[lane] + curve.minScalar : curve.scalar;
            continue;
        }
        const float hi = curve.maxCurve->curve.EvaluateWithoutCache(t[lane]) * curve.scalar;
        if (state != kMinMaxCurveCurveRange || curve.minCurve == nullptr)
        {
            out[lane] = hi;
            continue;
        }
        // In the curve modes scalar multiplies both curves; minScalar plays no part.
        const float lo = curve.minCurve->curve.EvaluateWithoutCache(t[lane]) * curve.scalar;
        out[lane] = (hi - lo) * r[lane] + lo;
    }
    return out;
}

// Both segments get the same constant term, so the side of splitTime a time falls on makes no
// difference. This relies on a new FastCubicCurve starting with its other coefficients at zero.
FastCubicCurve ConstantFastCubic(float value)
{
    FastCubicCurve form;
    form.segments[0][3] = value;
    form.segments[1][3] = value;
    form.splitTime = 1.0f;
    return form;
}

MinMaxCurveKernel ChooseSharedCurveKernel(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z)
{
    const MinMaxCurveState state = x.GetEffectiveState();
    // The constant modes are settled before readiness is looked at, so an unready y or z cannot
    // push a constant x onto the slower curve path.
    if (state == kMinMaxCurveScalar)
        return MinMaxCurveKernel::kScalar;
    if (state == kMinMaxCurveScalarRange)
        return MinMaxCurveKernel::kScalarRange;
    if (!x.IsPolynomialReady() || !y.IsPolynomialReady() || !z.IsPolynomialReady())
        return MinMaxCurveKernel::kEvaluatedCurves;
    return state == kMinMaxCurveCurveRange ? MinMaxCurveKernel::kFastCurveRange : MinMaxCurveKernel::kFastScaledCurve;
}

FastCurveRangeEvaluator SharedFastCurveRange(const MinMaxCurve& value)
{
    // Equal halves make max - min zero, so the draw drops out of the blend. Neither this function
    // nor the evaluator multiplies by scalar, so a fastCubic has to carry it already.
    if (value.maxCurve == nullptr)
        return FastCurveRangeEvaluator(ConstantFastCubic(value.scalar), ConstantFastCubic(value.scalar));
    const FastCubicCurve& max = value.maxCurve->fastCubic;
    const bool range = value.GetEffectiveState() == kMinMaxCurveCurveRange && value.minCurve != nullptr;
    return FastCurveRangeEvaluator(range ? value.minCurve->fastCubic : max, max);
}

FastScaledCurveEvaluator SharedFastScaledCurve(const MinMaxCurve& value)
{
    return FastScaledCurveEvaluator(value.maxCurve != nullptr ? value.maxCurve->fastCubic : ConstantFastCubic(value.scalar));
}

// Works in whole groups of four, so the arrays need room up to the next multiple of four: begin 4
// and end 10 read inputs 4 to 11 and write out[0] to out[7].
void EvaluateCurveAtAges(const MinMaxCurve& value, const float* agePercent, const uint32_t* seeds, uint32_t constant, int draw, size_t begin,
                         size_t end, float* out)
{
    WithCurveEvaluator(value, [&](const auto& evaluate) {
        using Evaluator = std::decay_t<decltype(evaluate)>;
        const bool drawn = evaluate.NeedsRandom();
        for (size_t i = begin; i < end; i += 4)
        {
            // Evaluators that ignore time never touch agePercent, and seeds are read only when the
            // draw matters.
            const Float4 t = Evaluator::kUsesTime ? ParticleAge4(agePercent + i) : Splat4(0.0f);
            Float4 r = Splat4(0.0f);
            if (Evaluator::kUsesRandom && drawn)
            {
                // Draws past the requested count come back as 0, so the count has to be at least
                // draw + 1; asking for no more skips the unused generator steps.
                const ParticleDraws4 draws = DrawParticleRandom4(seeds + i, constant, draw + 1);
                r = draw == 0 ? draws.first : (draw == 1 ? draws.second : draws.third);
            }
            Store4(out + (i - begin), evaluate(t, r));
        }
    });
}

namespace
{
// Atomic because builds may run on several jobs at once; exchange hands the old value back, so one
// caller alone sees false and logs.
std::atomic<bool> s_ReportedLongClosedFormCurve{false};

bool FitsThePiecewiseForm(const CachedParticleCurve* curve)
{
    // A missing curve counts as fitting, so it does not by itself rule out the piecewise form.
    return curve == nullptr || ClassifyCurveForPiecewiseCubic(curve->curve) != kPiecewiseCubicTooManySegments;
}

// lo + (hi - lo) x r, the blend every random mode makes.
inline float Blend(float lo, float hi, float r) { return (hi - lo) * r + lo; }
} // namespace

// The shared constant kernels override the axis's own mode; after them an axis without usable
// curves takes its own constants, and only then are the fast and piecewise forms considered.
void ClosedFormAxis::Build(const MinMaxCurve& axis, MinMaxCurveKernel shared, bool doubleIntegral)
{
    m_Scalar = axis.scalar;
    m_MinScalar = axis.minScalar;
    const MinMaxCurveState own = axis.GetEffectiveState();
    const bool curved = (own == kMinMaxCurveScaledCurve || own == kMinMaxCurveCurveRange) && axis.maxCurve != nullptr;
    if (shared == MinMaxCurveKernel::kScalar)
        m_Form = Form::kConstant;
    else if (shared == MinMaxCurveKernel::kScalarRange)
        m_Form = Form::kConstantRange;
    else if (!curved)
        m_Form = own == kMinMaxCurveScalarRange ? Form::kConstantRange : Form::kConstant;
    else if (shared != MinMaxCurveKernel::kEvaluatedCurves && axis.IsPolynomialReady())
    {
        m_Form = Form::kFast;
        m_Fast.Build(axis);
        // Copied before Integrate, which changes the form in place: the double integral has to
        // start from the original polynomial. With doubleIntegral false the copy stays
        // unintegrated, so DoubleIntegral must not be called on a curved axis built that way.
        m_FastDouble = m_Fast;
        m_Fast.Integrate();
        if (doubleIntegral)
            m_FastDouble.DoubleIntegrate();
    }
    else if (!FitsThePiecewiseForm(axis.maxCurve) || (own == kMinMaxCurveCurveRange && !FitsThePiecewiseForm(axis.minCurve)))
    {
        // The procedural test keeps such curves out of the closed form; one that gets here adds
        // nothing rather than a wrong displacement.
        m_Form = Form::kNothing;
        if (!s_ReportedLongClosedFormCurve.exchange(true))
            MORIX_LOG_WARNING("A particle curve needs more than eight segments for its closed form; the axis adds nothing there");
    }
    else
    {
        m_Form = Form::kPiecewise;
        m_Piecewise.Build(axis);
        m_PiecewiseDouble = m_Piecewise;
        m_Piecewise.Integrate();
        if (doubleIntegral)
            m_PiecewiseDouble.DoubleIntegrate();
    }
}

// The draw stays fixed while a grows, so blending the two integrals equals integrating the blend.
// Constants 2 and 6 with r 0.5 blend to 4, and at a = 0.5 give 2. The result is per normalised
// age; no lifetime enters here.
float ClosedFormAxis::Integral(float a, float r) const
{
    switch (m_Form)
    {
        case Form::kConstant: return m_Scalar * a;
        case Form::kConstantRange: return Blend(m_MinScalar, m_Scalar, r) * a;
        case Form::kFast: return Blend(m_Fast.min.EvaluateIntegral(a), m_Fast.max.EvaluateIntegral(a), r);
        case Form::kPiecewise: return Blend(m_Piecewise.min.EvaluateIntegral(a), m_Piecewise.max.EvaluateIntegral(a), r);
        case Form::kNothing: break;
    }
    return 0.0f;
}

float ClosedFormAxis::DoubleIntegral(float a, float r) const
{
    switch (m_Form)
    {
        // The double integral of a constant v is v x a x a / 2: v = 4 at a = 0.5 gives 0.5.
        case Form::kConstant: return m_Scalar * a * a * 0.5f;
        case Form::kConstantRange: return Blend(m_MinScalar, m_Scalar, r) * a * a * 0.5f;
        case Form::kFast: return Blend(m_FastDouble.min.EvaluateDoubleIntegral(a), m_FastDouble.max.EvaluateDoubleIntegral(a), r);
        case Form::kPiecewise:
            return Blend(m_PiecewiseDouble.min.EvaluateDoubleIntegral(a), m_PiecewiseDouble.max.EvaluateDoubleIntegral(a), r);
        case Form::kNothing: break;
    }
    return 0.0f;
}

void ProceduralMotionBox(const ParticleValueRange ranges[3], float scale, bool inWorldSpace, const Matrix4x4f& worldToLocal, float box[6])
{
    for (int axis = 0; axis < 3; ++axis)
    {
        // Expects scale to be 0 or above, since a negative one would swap the two ends.
        box[axis] = ranges[axis].min * scale;
        box[axis + 3] = ranges[axis].max * scale;
    }
    if (!inWorldSpace)
        return;
    Matrix4x4f rotation = worldToLocal;
    // A displacement has no position, so only the rotation and scale part may act on it; the
    // translation would shift the box by the emitter's place.
    rotation.m_Data[12] = rotation.m_Data[13] = rotation.m_Data[14] = 0.0f;
    const MinMaxAABB local(Vector3f(box[0], box[1], box[2]), Vector3f(box[3], box[4], box[5]));
    MinMaxAABB turned(Vector3f(INFINITY, INFINITY, INFINITY), Vector3f(-INFINITY, -INFINITY, -INFINITY));
    TransformMinMaxBoundsByCorners(local, rotation, turned);
    for (int axis = 0; axis < 3; ++axis)
    {
        box[axis] = turned.GetMin()[axis];
        box[axis + 3] = turned.GetMax()[axis];
    }
}

ModuleSpaceBasis CalculateModuleSpaceBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                                           const Matrix4x4f& worldToLocal, const Vector3f& emitterScale)
{
    const Matrix3x3f basis = BuildModuleSpaceBasis(simulationInWorld, moduleInWorld, localToWorld, worldToLocal, emitterScale);
    ModuleSpaceBasis out;
    // Lane n of each column holds row n of the basis, the layout ApplyX, ApplyY and ApplyZ index;
    // the fourth lane is padding.
    for (int column = 0; column < 3; ++column)
        out.column[column] = Float4{basis(0, column), basis(1, column), basis(2, column), 0.0f};
    return out;
}

Float4 ParticleLifetimeFromInverse4(Float4 inverseLifetime)
{
    // Each refinement roughly squares the relative error: for an input of 4, an estimate of 0.249
    // becomes (2 - 0.996) x 0.249 = 0.249996.
    const Float4 estimate = ReciprocalEstimate4(inverseLifetime);
    const Float4 first = (Splat4(std::bit_cast<float>(0x40000002u)) - inverseLifetime * estimate) * estimate;
    const Float4 refined = (Splat4(2.0f) - inverseLifetime * first) * first;
    // Only NaN differs from itself. An input of 0 has an infinite estimate and 0 x infinity is
    // NaN, so the lane keeps the infinity; an infinite input keeps its 0 the same way.
    return Select4(refined != refined, estimate, refined);
}

void SetScriptCurve(MinMaxCurve& target, const MinMaxCurve& value)
{
    // The order matters: the copy brings the mode that decides which curves must exist, and
    // readiness is judged from those curves.
    target.CopyFrom(value);
    target.EnsureCurvesForState();
    target.UpdatePolynomialReady();
}

void WriteAnimatedScalar(MinMaxCurve& value, float scalar)
{
    // Written first, because the refresh has to see the new scalar; otherwise kernel choices would
    // rest on the old value.
    value.scalar = scalar;
    value.UpdatePolynomialReady();
}

void WriteAnimatedMinScalar(MinMaxCurve& value, float minScalar)
{
    value.minScalar = minScalar;
    value.UpdatePolynomialReady();
}
} // namespace morix
