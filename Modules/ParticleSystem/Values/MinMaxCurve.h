#pragma once
// MinMaxCurve: the value of a numeric particle setting. A constant, a curve over the
// particle's normalised age, a random blend of two curves, or a random blend of two constants,
// always with a scalar:
//
//   state 0 Scalar       scalar
//   state 1 ScaledCurve  maxCurve(t) * scalar
//   state 2 CurveRange   lo + (hi - lo) * r, lo = minCurve(t) * scalar, hi = maxCurve(t) * scalar
//   state 3 ScalarRange  minScalar + (scalar - minScalar) * r
//
// Curves are heap blocks made on first need and kept when the mode changes; each keeps the
// curve's fast polynomial form, which the update kernels read when polynomialReady is set (the
// scalar is folded into it). States outside 0..3 come from scripts and stored files and are
// kept as given: every kernel, range and transfer treats them as ScalarRange, so no path reads
// a curve that may not exist.
//
// Writers (transfers, scripting, animation) run on the main thread once the owning system's
// update job is waited for; update jobs read values concurrently and never write them. The
// owner frees the curves (FreeCurves, also run by the destructor).

#include <cstdint>

#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Values/FastCubicCurve.h"

namespace morix
{
enum MinMaxCurveState : int16_t
{
    kMinMaxCurveScalar = 0,
    kMinMaxCurveScaledCurve = 1,
    kMinMaxCurveCurveRange = 2,
    kMinMaxCurveScalarRange = 3,
};

// One curve block: the curve and its fast form, 16-byte aligned, under the value's label.
struct alignas(16) CachedParticleCurve
{
    explicit CachedParticleCurve(MemoryLabel label) : curve(label) {}
    AnimationCurve curve;
    FastCubicCurve fastCubic;
};

// The kernel a per-particle operation runs, chosen once per call from the value's state.
enum class MinMaxCurveKernel : int32_t
{
    kScalar,
    kScalarRange,
    kFastScaledCurve,
    kFastCurveRange,
    kEvaluatedCurves,
};

class MinMaxCurve
{
public:
    static constexpr const char* kTypeName = "MinMaxCurve";
    static constexpr int kVersion = 2;

    // The constant 1, no curves.
    explicit MinMaxCurve(MemoryLabel label);
    ~MinMaxCurve() { FreeCurves(); }
    MinMaxCurve(const MinMaxCurve&) = delete;
    MinMaxCurve& operator=(const MinMaxCurve&) = delete;
    // A deep copy of another value's state, scalars and curves (this value keeps its label).
    void CopyFrom(const MinMaxCurve& other);

    // Mode and constants; the curves that exist are flattened, the ramp 0..1 given to those the
    // mode needs, and the fast forms rebuilt.
    void Reset(MinMaxCurveState state, float value);
    // Builds the fast forms; false for the constant modes (and states outside 0..3).
    bool BuildPolynomialCurves();
    // Rebuilds polynomialReady, for writers that changed the state, a scalar or a curve.
    void UpdatePolynomialReady() { SetPolynomialReady(BuildPolynomialCurves()); }
    void EnsureMaxCurve();
    void EnsureMinCurve();
    // The curves the state needs (max for states 1 and 2, min for state 2).
    void EnsureCurvesForState();
    // Frees minCurve, then maxCurve; the pointers become null.
    void FreeCurves();

    // Four particles at once: times t (normalised age) and randoms r in [0, 1].
    void Evaluate4(const float t[4], const float r[4], float out[4]) const
    {
        Float4 value;
        switch (GetKernel())
        {
            case MinMaxCurveKernel::kScalar: value = Splat4(scalar); break;
            case MinMaxCurveKernel::kScalarRange: value = Splat4(scalar - minScalar) * Load4(r) + minScalar; break;
            case MinMaxCurveKernel::kFastScaledCurve: value = maxCurve->fastCubic.Evaluate4(Load4(t)); break;
            case MinMaxCurveKernel::kFastCurveRange:
            {
                const Float4 times = Load4(t);
                const Float4 lo = minCurve->fastCubic.Evaluate4(times);
                value = (maxCurve->fastCubic.Evaluate4(times) - lo) * Load4(r) + lo;
                break;
            }
            default: EvaluateCurves4(t, r, out); return;
        }
        __builtin_memcpy(out, &value, sizeof(value));
    }
    float Evaluate(float t, float r) const;
    MinMaxCurveKernel GetKernel() const
    {
        switch (GetEffectiveState())
        {
            case kMinMaxCurveScalar: return MinMaxCurveKernel::kScalar;
            case kMinMaxCurveScaledCurve:
                if (maxCurve == nullptr)
                    return MinMaxCurveKernel::kScalar;
                return IsPolynomialReady() ? MinMaxCurveKernel::kFastScaledCurve : MinMaxCurveKernel::kEvaluatedCurves;
            case kMinMaxCurveCurveRange:
                if (maxCurve == nullptr || minCurve == nullptr)
                    return MinMaxCurveKernel::kScalar;
                return IsPolynomialReady() ? MinMaxCurveKernel::kFastCurveRange : MinMaxCurveKernel::kEvaluatedCurves;
            default: return MinMaxCurveKernel::kScalarRange;
        }
    }

    // Ranges over t in [0, 1] of the value, its integral and its second integral.
    ParticleValueRange GetValueRange() const;
    ParticleValueRange GetIntegralRange() const;
    ParticleValueRange GetDoubleIntegralRange() const;
    bool IsPiecewiseRepresentable() const;

    // Version 2: "minMaxState" (UInt16, aligned), "scalar", "minScalar", "maxCurve",
    // "minCurve"; both curves are always in the stream. Instantiated for every transfer kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The mode as stored; the mode every operation acts on (states outside 0..3 as 3).
    MinMaxCurveState GetState() const { return static_cast<MinMaxCurveState>(minMaxState); }
    MinMaxCurveState GetEffectiveState() const { return EffectiveStateOf(minMaxState); }
    static MinMaxCurveState EffectiveStateOf(int16_t state)
    {
        return state >= kMinMaxCurveScalar && state <= kMinMaxCurveScalarRange ? static_cast<MinMaxCurveState>(state) : kMinMaxCurveScalarRange;
    }
    // Stored as given (scripts may store any value); rebuilds the fast forms.
    void SetState(int16_t state);
    bool IsPolynomialReady() const { return (flags & kPolynomialReadyBit) != 0; }
    MemoryLabel GetLabel() const { return label; }

    MemoryLabel label;
    int16_t minMaxState;
    // Bit 0: polynomialReady; the other bits are kept as they are.
    uint8_t flags = 0;
    float minScalar;
    float scalar;
    CachedParticleCurve* minCurve = nullptr;
    CachedParticleCurve* maxCurve = nullptr;

private:
    static constexpr uint8_t kPolynomialReadyBit = 1;
    void SetPolynomialReady(bool ready) { flags = static_cast<uint8_t>(ready ? (flags | kPolynomialReadyBit) : (flags & ~kPolynomialReadyBit)); }
    CachedParticleCurve* MakeCurve(float flatValueSource);
    // The kernel of curves the fast form does not hold: each curve evaluated per particle.
    void EvaluateCurves4(const float t[4], const float r[4], float out[4]) const;
    // The value range for curves that neither fit the fast form nor split into eight segments.
    void SampledIntegralRanges(ParticleValueRange& integral, ParticleValueRange& doubleIntegral) const;
    template<class TransferFunction>
    void WriteOrDescribe(TransferFunction& transfer);
    template<class TransferFunction>
    void Read(TransferFunction& transfer);
};

// A curve's flat key pair at value v (both slopes 0), or the ramp (0, 0) -> (1, 1) with slopes
// 1; keys that are not finite are dropped and the caches invalidated.
void FlattenParticleCurve(AnimationCurve& curve, float value);
void RampParticleCurve(AnimationCurve& curve);
// The value a new curve is flat at: 1 when |scalar| > 1e-6, else 0.
float ParticleCurveFlatValue(float scalarValue);
// Keys, wrap modes and rotation order; the target keeps its label, its caches are invalidated.
void CopyParticleCurve(AnimationCurve& target, const AnimationCurve& source);
} // namespace morix
