#pragma once
// The size-over-lifetime module: the particle's start size scaled per axis by a factor over its
// normalised age (one curve for every axis unless separateAxes), written into sizeScale from
// scratch at every pass (a negative factor gives 0); and the same factor for one script-side
// particle record. Its sister SizeBySpeedModule scales by the particle's speed; the size pass
// runs this module first.
//
// The kernel is chosen per axis, once per call. Settings are written on the main thread once
// the system's jobs are waited for; Update runs in the system's update job, EvaluateParticle on
// the main thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;

// out[i] = max(0, f(i)) x base[i] for the groups of four below end, with streaming stores and a
// fence: f from the evaluator at parameter(i) (evaluated only by the kernels that read a time)
// and the first draw of seeds plus constant (only where the value's draws matter).
template<class Evaluator, class Parameter>
void WriteScaledSizes(const Evaluator& evaluate, Parameter&& parameter, const uint32_t* seeds, uint32_t constant, const float* base,
                      float* out, size_t end)
{
    const bool drawn = evaluate.NeedsRandom();
    for (size_t i = 0; i < end; i += 4)
    {
        Float4 t = Splat4(0.0f);
        if constexpr (Evaluator::kUsesTime)
            t = parameter(i);
        Float4 r = Splat4(0.0f);
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleRandomFirst4(seeds + i, constant);
        StreamStore4(out + i, Max4(Splat4(0.0f), evaluate(t, r)) * Load4(base + i));
    }
    StreamFence();
}

class SizeModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "SizeModule";
    static constexpr uint32_t kRandomConstant = 0x8D2C8431u;

    explicit SizeModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const SizeModule& other);

    // sizeScale of the particles [0, end) (whatever first is: recomputing earlier particles
    // gives the same values) = max(0, factor) x startSize, per axis the store has.
    void Update(ParticleStore& store, size_t first, size_t end) const;
    // size (the record's start size) scaled: x only, or x, y and z with threeD.
    void EvaluateParticle(const ParticleRecordView& record, bool threeD, float size[3]) const;
    // The largest factor the axes give (of the three when threeD), at least 0.
    float GetUpperSizeFactor(bool threeD) const;
    // The curve of an axis: its own with separateAxes, else curve.
    const MinMaxCurve& AxisCurve(int axis) const { return !separateAxes || axis == 0 ? curve : (axis == 1 ? y : z); }

    // "curve", "y", "z" (polynomialReady rebuilt after each), "separateAxes", alignment.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"SizeModule.enabled", ModulePropertyKind::kBool},          {"SizeModule.curve.scalar", ModulePropertyKind::kFloat},
        {"SizeModule.curve.minScalar", ModulePropertyKind::kFloat}, {"SizeModule.y.scalar", ModulePropertyKind::kFloat},
        {"SizeModule.y.minScalar", ModulePropertyKind::kFloat},     {"SizeModule.z.scalar", ModulePropertyKind::kFloat},
        {"SizeModule.z.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve curve;
    MinMaxCurve y;
    MinMaxCurve z;
    bool separateAxes = false;
};

// The animated rows the size and rotation modules share: index 0 enabled, then scalar and
// minScalar of the three curves in order; any other index reads 0 and writes nothing.
float GetThreeCurveProperty(bool enabled, const MinMaxCurve* const curves[3], int32_t index);
void SetThreeCurveProperty(bool& enabled, MinMaxCurve* const curves[3], int32_t index, float value);
// The largest factor of a value over [0, 1], at least 0.
float UpperCurveFactor(const MinMaxCurve& value);
} // namespace morix
