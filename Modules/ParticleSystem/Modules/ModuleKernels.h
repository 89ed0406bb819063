#pragma once
// What the particle modules' kernels share: per-particle random draws four at a time, the
// choice of the curve kernel and the evaluators it picks, the basis that carries a module's
// vectors into the simulation space, column writes with streaming stores, the processor's
// reciprocal estimates, and the rules of the modules' animated writes.
//
// A kernel processes particles in groups of four from a multiple of four (the store's arrays
// hold the count rounded up to four). It picks its curve kernel once per call, then runs one
// loop instantiated for that kernel's evaluator:
//
//     WithCurveEvaluator(curve, [&](const auto& evaluate) {
//         for (size_t i = first; i < end; i += 4)
//             Store4(out + i, evaluate(ParticleAge4(ages + i), draws));
//     });
//
// The velocity and force modules take one kernel for their three axes from the first axis
// (WithSharedCurveEvaluators); the others choose per axis.
//
// Pure functions and plain values; any thread (the update and geometry jobs call them).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>
#include <xmmintrin.h>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Math/Vector3.h"
#include "Modules/ParticleSystem/Values/FastCubicCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"
#include "Modules/ParticleSystem/Values/MinMaxFastCubic.h"
#include "Modules/ParticleSystem/Values/MinMaxPiecewiseCubic.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"

namespace morix
{
typedef uint32_t UInt4 __attribute__((vector_size(16)));

inline UInt4 LoadWords4(const uint32_t* lanes)
{
    UInt4 value;
    std::memcpy(&value, lanes, sizeof(value));
    return value;
}
inline Int4 AsInt4(UInt4 value) { return reinterpret_cast<Int4>(value); }
// Lanes of a where mask is set (all bits), else of b.
inline Float4 Select4(Int4 mask, Float4 a, Float4 b) { return mask ? a : b; }

// The normalised age of four particles: agePercent x 0.01.
inline Float4 ParticleAge4(const float* agePercent) { return Load4(agePercent) * 0.01f; }

// ---- Per-particle draws.
// A particle's draws are those of a fresh xorshift128 seeded with its seed plus the use's
// constant (ParticleRandom01): the first, second and third step's word, mapped to [0, 1].
struct ParticleDraws4
{
    Float4 first;
    Float4 second;
    Float4 third;
};

inline Float4 RandomWordsToFloat01(UInt4 words) { return __builtin_convertvector(words & 0x7FFFFFu, Float4) * kParticleRandomScale; }

// count (1 to 3) draws of four particles; the draws past count are left 0.
inline ParticleDraws4 DrawParticleRandom4(const uint32_t* seeds, uint32_t constant, int count = 3)
{
    const UInt4 x = LoadWords4(seeds) + constant;
    const UInt4 y = x * 1812433253u + 1u;
    const UInt4 z = y * 1812433253u + 1u;
    const UInt4 w = z * 1812433253u + 1u;
    ParticleDraws4 draws{Splat4(0.0f), Splat4(0.0f), Splat4(0.0f)};
    UInt4 t = x ^ (x << 11);
    const UInt4 r1 = w ^ (w >> 19) ^ t ^ (t >> 8);
    draws.first = RandomWordsToFloat01(r1);
    if (count < 2)
        return draws;
    t = y ^ (y << 11);
    const UInt4 r2 = r1 ^ (r1 >> 19) ^ t ^ (t >> 8);
    draws.second = RandomWordsToFloat01(r2);
    if (count < 3)
        return draws;
    t = z ^ (z << 11);
    const UInt4 r3 = r2 ^ (r2 >> 19) ^ t ^ (t >> 8);
    draws.third = RandomWordsToFloat01(r3);
    return draws;
}
inline Float4 DrawParticleRandomFirst4(const uint32_t* seeds, uint32_t constant) { return DrawParticleRandom4(seeds, constant, 1).first; }

// One value per axis: the third draw for x, the second for y, the first for z.
struct ParticleAxisDraws4
{
    Float4 x;
    Float4 y;
    Float4 z;
};
inline ParticleAxisDraws4 DrawParticleAxisRandom4(const uint32_t* seeds, uint32_t constant)
{
    const ParticleDraws4 draws = DrawParticleRandom4(seeds, constant, 3);
    return {draws.third, draws.second, draws.first};
}

// The rotation direction a particle keeps under every module that turns it: +1 where the
// threshold is below the particle's draw (strictly), else -1.
inline constexpr uint32_t kParticleRotationDirectionConstant = 0xFF2BB1A4u;
inline Float4 ParticleRotationSign4(const uint32_t* seeds, Float4 threshold)
{
    const Float4 draw = DrawParticleRandomFirst4(seeds, kParticleRotationDirectionConstant);
    return Select4(threshold < draw, Splat4(1.0f), Splat4(-1.0f));
}

// ---- Curve evaluators: one per kernel, each answering value(t, r) for four particles.
// kUsesTime and kUsesRandom tell a kernel whether it needs the particles' times (ages or
// speeds) and draws at all; NeedsRandom whether this value's draws matter (a kernel draws once
// per call's decision, not per particle).
struct ScalarCurveEvaluator
{
    static constexpr bool kUsesTime = false;
    static constexpr bool kUsesRandom = false;
    explicit ScalarCurveEvaluator(float value) : value(Splat4(value)) {}
    Float4 operator()(Float4, Float4) const { return value; }
    bool NeedsRandom() const { return kUsesRandom; }
    Float4 value;
};

// minScalar + (scalar - minScalar) x r.
struct ScalarRangeCurveEvaluator
{
    static constexpr bool kUsesTime = false;
    static constexpr bool kUsesRandom = true;
    ScalarRangeCurveEvaluator(float minScalar, float scalar) : lo(minScalar), span(scalar - minScalar) {}
    Float4 operator()(Float4, Float4 r) const { return Splat4(span) * r + lo; }
    bool NeedsRandom() const { return kUsesRandom; }
    float lo;
    float span;
};

struct FastScaledCurveEvaluator
{
    static constexpr bool kUsesTime = true;
    static constexpr bool kUsesRandom = false;
    explicit FastScaledCurveEvaluator(const FastCubicCurve& max) : max(max) {}
    Float4 operator()(Float4 t, Float4) const { return max.Evaluate4(t); }
    bool NeedsRandom() const { return kUsesRandom; }
    FastCubicCurve max;
};

// lo + (hi - lo) x r of the two fast forms.
struct FastCurveRangeEvaluator
{
    static constexpr bool kUsesTime = true;
    static constexpr bool kUsesRandom = true;
    FastCurveRangeEvaluator(const FastCubicCurve& min, const FastCubicCurve& max) : min(min), max(max) {}
    Float4 operator()(Float4 t, Float4 r) const
    {
        const Float4 lo = min.Evaluate4(t);
        return (max.Evaluate4(t) - lo) * r + lo;
    }
    bool NeedsRandom() const { return kUsesRandom; }
    FastCubicCurve min;
    FastCubicCurve max;
};

// The curves evaluated one particle at a time (without their shared caches: jobs evaluate
// concurrently). A value whose mode needs no curve, or that lacks the curve, gives what its
// own mode gives: the scalar, or the blend of the two scalars.
struct EvaluatedCurveEvaluator
{
    static constexpr bool kUsesTime = true;
    static constexpr bool kUsesRandom = true;
    explicit EvaluatedCurveEvaluator(const MinMaxCurve& value) : value(&value) {}
    Float4 operator()(Float4 t, Float4 r) const;
    // Only the blends draw: a single curve (or constant) needs no draw.
    bool NeedsRandom() const
    {
        const MinMaxCurveState state = value->GetEffectiveState();
        return state == kMinMaxCurveCurveRange || state == kMinMaxCurveScalarRange;
    }
    const MinMaxCurve* value;
};

// A fast form that is the constant v (for values that lack the curve a shared kernel reads).
FastCubicCurve ConstantFastCubic(float value);

// The kernel of one value: mode 0, mode 3 (and the modes outside 0..3), the evaluated curves
// without polynomialReady, mode 2, else mode 1 (MinMaxCurve::GetKernel).
template<class Kernel>
void WithCurveEvaluator(const MinMaxCurve& value, Kernel&& kernel)
{
    switch (value.GetKernel())
    {
        case MinMaxCurveKernel::kScalar: kernel(ScalarCurveEvaluator(value.scalar)); break;
        case MinMaxCurveKernel::kScalarRange: kernel(ScalarRangeCurveEvaluator(value.minScalar, value.scalar)); break;
        case MinMaxCurveKernel::kEvaluatedCurves: kernel(EvaluatedCurveEvaluator(value)); break;
        case MinMaxCurveKernel::kFastCurveRange: kernel(FastCurveRangeEvaluator(value.minCurve->fastCubic, value.maxCurve->fastCubic)); break;
        case MinMaxCurveKernel::kFastScaledCurve: kernel(FastScaledCurveEvaluator(value.maxCurve->fastCubic)); break;
    }
}

// The kernel three axes share, chosen from the first axis's mode and whether all three are
// polynomialReady: mode 0 gives every axis its scalar, mode 3 every axis the blend of its two
// scalars (whatever the axis's own mode), then the evaluated curves unless all three are
// ready, then the fast forms of mode 2 or of mode 1.
MinMaxCurveKernel ChooseSharedCurveKernel(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z);

// The fast forms an axis gives a shared fast kernel: its own curves, the max curve for both
// halves when it has no min curve in mode 2, the constant scalar when it has no curve.
FastCurveRangeEvaluator SharedFastCurveRange(const MinMaxCurve& value);
FastScaledCurveEvaluator SharedFastScaledCurve(const MinMaxCurve& value);

template<class Kernel>
void WithSharedCurveEvaluators(const MinMaxCurve& x, const MinMaxCurve& y, const MinMaxCurve& z, Kernel&& kernel)
{
    switch (ChooseSharedCurveKernel(x, y, z))
    {
        case MinMaxCurveKernel::kScalar: kernel(ScalarCurveEvaluator(x.scalar), ScalarCurveEvaluator(y.scalar), ScalarCurveEvaluator(z.scalar)); break;
        case MinMaxCurveKernel::kScalarRange:
            kernel(ScalarRangeCurveEvaluator(x.minScalar, x.scalar), ScalarRangeCurveEvaluator(y.minScalar, y.scalar),
                   ScalarRangeCurveEvaluator(z.minScalar, z.scalar));
            break;
        case MinMaxCurveKernel::kEvaluatedCurves: kernel(EvaluatedCurveEvaluator(x), EvaluatedCurveEvaluator(y), EvaluatedCurveEvaluator(z)); break;
        case MinMaxCurveKernel::kFastCurveRange: kernel(SharedFastCurveRange(x), SharedFastCurveRange(y), SharedFastCurveRange(z)); break;
        case MinMaxCurveKernel::kFastScaledCurve: kernel(SharedFastScaledCurve(x), SharedFastScaledCurve(y), SharedFastScaledCurve(z)); break;
    }
}

// A value evaluated for the particles [begin, end) (begin a multiple of four) into
// out[0, end - begin), at their ages and with the draw'th draw (0 first, 1 second, 2 third) of
// their seeds plus constant.
void EvaluateCurveAtAges(const MinMaxCurve& value, const float* agePercent, const uint32_t* seeds, uint32_t constant, int draw, size_t begin,
                         size_t end, float* out);

// ---- Closed forms.
// One axis of a motion module in closed form over the normalised age a: the integral from 0
// to a of the value the particle's draw r picks, and its double integral. Prepared once per
// call by the kernel the axes share: the constants, the fast forms (all axes polynomialReady),
// else the piecewise forms. An axis whose own mode is constant, or that lacks the curves, takes
// its own mode's constants; one whose curve needs more piecewise segments than the form holds
// adds nothing (reported once).
class ClosedFormAxis
{
public:
    void Build(const MinMaxCurve& axis, MinMaxCurveKernel shared, bool doubleIntegral);
    float Integral(float a, float r) const;
    float DoubleIntegral(float a, float r) const;

private:
    enum class Form : int32_t
    {
        kConstant,
        kConstantRange,
        kFast,
        kPiecewise,
        kNothing,
    };
    Form m_Form = Form::kConstant;
    float m_Scalar = 0.0f;
    float m_MinScalar = 0.0f;
    MinMaxFastCubic m_Fast;
    MinMaxFastCubic m_FastDouble;
    MinMaxPiecewiseCubic m_Piecewise;
    MinMaxPiecewiseCubic m_PiecewiseDouble;
};

// The box (min x, y, z, max x, y, z) of a motion module's displacement: the three axes'
// ranges times scale, or with inWorldSpace the bounds of that box's eight corners through
// worldToLocal with its translation set to zero.
void ProceduralMotionBox(const ParticleValueRange ranges[3], float scale, bool inWorldSpace, const Matrix4x4f& worldToLocal, float box[6]);

// ---- The module space.
// The three columns that carry a module vector (vx, vy, vz) into the simulation space:
// column0 x vx + column1 x vy + column2 x vz (BuildModuleSpaceBasis).
struct ModuleSpaceBasis
{
    Float4 column[3];

    Float4 ApplyX(Float4 vx, Float4 vy, Float4 vz) const { return Splat4(column[0][0]) * vx + Splat4(column[1][0]) * vy + Splat4(column[2][0]) * vz; }
    Float4 ApplyY(Float4 vx, Float4 vy, Float4 vz) const { return Splat4(column[0][1]) * vx + Splat4(column[1][1]) * vy + Splat4(column[2][1]) * vz; }
    Float4 ApplyZ(Float4 vx, Float4 vy, Float4 vz) const { return Splat4(column[0][2]) * vx + Splat4(column[1][2]) * vy + Splat4(column[2][2]) * vz; }
};
ModuleSpaceBasis CalculateModuleSpaceBasis(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld,
                                           const Matrix4x4f& worldToLocal, const Vector3f& emitterScale);

// ---- Column writes.
// A column a kernel only writes goes out with streaming stores (it is not read back by this
// core soon); the kernel ends with one StreamFence. Unaligned columns take ordinary stores.
inline void StreamStore4(float* lanes, Float4 value)
{
    if ((reinterpret_cast<uintptr_t>(lanes) & 15) == 0)
        _mm_stream_ps(lanes, reinterpret_cast<__m128>(value));
    else
        Store4(lanes, value);
}
inline void StreamStoreWords4(uint32_t* lanes, UInt4 value)
{
    if ((reinterpret_cast<uintptr_t>(lanes) & 15) == 0)
        _mm_stream_si128(reinterpret_cast<__m128i*>(lanes), reinterpret_cast<__m128i>(value));
    else
        std::memcpy(lanes, &value, sizeof(value));
}
inline void StreamFence() { _mm_sfence(); }

// ---- Reciprocal estimates.
// ReciprocalSqrtEstimate4, ReciprocalEstimate4 and Sqrt4 are the shared four-lane ones.

// A particle's start lifetime from its inverse without a division: the estimate e, refined
// (2.0000005 - v e) e and then (2 - v e1) e1; the estimate where the refinement gives NaN.
// IEEE edges: 0 gives infinity of its sign, an infinity 0, NaN stays NaN.
Float4 ParticleLifetimeFromInverse4(Float4 inverseLifetime);

// ---- Single particles.
// What the single-particle evaluations read of a script-side particle record: its velocities,
// seed and lifetimes (seconds) and start size.
struct ParticleRecordView
{
    Vector3f velocity;
    Vector3f moduleVelocity;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
};
// A record's normalised age: (start - remaining) / start, 0 for a start lifetime of 0; not
// clamped.
inline float RecordNormalizedAge(const ParticleRecordView& record)
{
    return record.startLifetime != 0.0f ? (record.startLifetime - record.remainingLifetime) / record.startLifetime : 0.0f;
}
// A speed's parameter through the remap of a by-speed module's range, in [0, 1]: the clamps in
// the order that takes a NaN to 0.
inline Float4 SpeedParameter4(Float4 speed, float scale, float offset) { return Min4(Max4(speed * scale + offset, Splat4(0.0f)), Splat4(1.0f)); }
// The speeds of four particles: |velocity + moduleVelocity|.
inline Float4 ParticleSpeed4(const float* const velocity[3], const float* const moduleVelocity[3], size_t i)
{
    const Float4 x = Load4(velocity[0] + i) + Load4(moduleVelocity[0] + i);
    const Float4 y = Load4(velocity[1] + i) + Load4(moduleVelocity[1] + i);
    const Float4 z = Load4(velocity[2] + i) + Load4(moduleVelocity[2] + i);
    return Sqrt4(x * x + y * y + z * z);
}
// A by-speed module's range kept at 0 or above in both components (a NaN becomes 0 too).
inline void ApplySpeedRangeRule(float& x, float& y)
{
    x = x < 0.0f || x != x ? 0.0f : x;
    y = y < 0.0f || y != y ? 0.0f : y;
}

// ---- Animated writes.
// One animatable setting of a module, in the module's table: the path (its type name, the
// field, the part) and whether it reads and writes as a bool. Indices count from 0 in the
// table's order; enabled is always 0, a curve gives "scalar" then "minScalar", a gradient its
// min colour's then its max colour's r, g, b, a, a vector one entry per component.
enum class ModulePropertyKind : int32_t
{
    kFloat = 0,
    kBool = 1,
};
struct ModuleAnimatedProperty
{
    const char* path;
    ModulePropertyKind kind;
};
// A bool setting animated: true above 0.001 or below -0.001.
inline bool AnimatedBoolValue(float value) { return value > 0.001f || value < -0.001f; }
// A curve set whole by a script (the caller waits for the system's jobs and flags its
// settings): the value copied, the curves its mode needs made, polynomialReady rebuilt.
void SetScriptCurve(MinMaxCurve& target, const MinMaxCurve& value);
// A curve's scalar or minScalar animated or set by a script: written, then polynomialReady
// rebuilt.
void WriteAnimatedScalar(MinMaxCurve& value, float scalar);
void WriteAnimatedMinScalar(MinMaxCurve& value, float minScalar);
} // namespace morix
