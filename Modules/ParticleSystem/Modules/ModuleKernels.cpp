#include "Modules/ParticleSystem/Modules/ModuleKernels.h"

#include <bit>
#include <type_traits>

#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModule.h"

namespace morix
{
Float4 EvaluatedCurveEvaluator::operator()(Float4 t, Float4 r) const
{
    const MinMaxCurve& curve = *value;
    const MinMaxCurveState state = curve.GetEffectiveState();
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
        const float lo = curve.minCurve->curve.EvaluateWithoutCache(t[lane]) * curve.scalar;
        out[lane] = (hi - lo) * r[lane] + lo;
    }
    return out;
}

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

void EvaluateCurveAtAges(const MinMaxCurve& value, const float* agePercent, const uint32_t* seeds, uint32_t constant, int draw, size_t begin,
                         size_t end, float* out)
{
    WithCurveEvaluator(value, [&](const auto& evaluate) {
        using Evaluator = std::decay_t<decltype(evaluate)>;
        for (size_t i = begin; i < end; i += 4)
        {
            const Float4 t = Evaluator::kUsesTime ? ParticleAge4(agePercent + i) : Splat4(0.0f);
            Float4 r = Splat4(0.0f);
            if constexpr (Evaluator::kUsesRandom)
            {
                const ParticleDraws4 draws = DrawParticleRandom4(seeds + i, constant, draw + 1);
                r = draw == 0 ? draws.first : (draw == 1 ? draws.second : draws.third);
            }
            Store4(out + (i - begin), evaluate(t, r));
        }
    });
}

ModuleSpaceBasis CalculateModuleSpaceBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                                           const Matrix4x4f& worldToLocal, const Vector3f& emitterScale)
{
    const Matrix3x3f basis = BuildModuleSpaceBasis(simulationInWorld, moduleInWorld, localToWorld, worldToLocal, emitterScale);
    ModuleSpaceBasis out;
    for (int column = 0; column < 3; ++column)
        out.column[column] = Float4{basis(0, column), basis(1, column), basis(2, column), 0.0f};
    return out;
}

Float4 ParticleLifetimeFromInverse4(Float4 inverseLifetime)
{
    const Float4 estimate = ReciprocalEstimate4(inverseLifetime);
    const Float4 first = (Splat4(std::bit_cast<float>(0x40000002u)) - inverseLifetime * estimate) * estimate;
    const Float4 refined = (Splat4(2.0f) - inverseLifetime * first) * first;
    return Select4(refined != refined, estimate, refined);
}

void WriteAnimatedScalar(MinMaxCurve& value, float scalar)
{
    value.scalar = scalar;
    value.UpdatePolynomialReady();
}

void WriteAnimatedMinScalar(MinMaxCurve& value, float minScalar)
{
    value.minScalar = minScalar;
    value.UpdatePolynomialReady();
}
} // namespace morix
