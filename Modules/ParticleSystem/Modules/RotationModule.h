#pragma once
// The rotation-over-lifetime module: an angular speed per axis over the particle's normalised
// age (z only unless separateAxes), added to angularVelocity every sub-step (the core clears it
// and integrates it into rotation), turned by the particle's direction sign (the one the main
// module's start rotation uses, so a particle turns one way under every module). In the
// procedural path the module adds the whole rotation since birth in closed form. Its sister
// RotationBySpeedModule turns by speed.
//
// The kernel is chosen per axis, once per call. Settings are written on the main thread once
// the system's jobs are waited for; Update and UpdateProcedural run in the system's update job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

// out[i] += v(i) x s(i) for the groups of four in [first, end): v from the evaluator at
// parameter(i) (evaluated only by the kernels that read a time) and the first draw of seeds plus
// constant, s the particles' direction signs against threshold.
template<class Evaluator, class Parameter>
void AddAngularSpeeds(const Evaluator& evaluate, Parameter&& parameter, const uint32_t* seeds, uint32_t constant, Float4 threshold,
                      float* out, size_t first, size_t end)
{
    const bool drawn = evaluate.NeedsRandom();
    for (size_t i = first; i < end; i += 4)
    {
        Float4 t = Splat4(0.0f);
        if constexpr (Evaluator::kUsesTime)
            t = parameter(i);
        Float4 r = Splat4(0.0f);
        if (Evaluator::kUsesRandom && drawn)
            r = DrawParticleRandomFirst4(seeds + i, constant);
        Store4(out + i, Load4(out + i) + evaluate(t, r) * ParticleRotationSign4(seeds + i, threshold));
    }
}

class RotationModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "RotationModule";
    static constexpr uint32_t kRandomConstant = 0x6AED452Eu;

    explicit RotationModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const RotationModule& other);

    // angularVelocity of the particles [first, end) grows by the module's angular speed; a
    // store without angular velocities is left alone. threshold is the main module's
    // randomizeRotationDirection in four lanes.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps,
                const float threshold[4]) const;
    // Every particle: rotation += the rotation since birth, integral(age) x start lifetime x
    // sign. A curve whose closed form needs more than eight segments adds nothing (reported
    // once; the procedural test refuses such systems).
    void UpdateProcedural(ParticleStore& store, const float threshold[4]) const;
    // Each axis used is constant or a curve the piecewise form holds.
    bool IsProcedural() const;
    // The axes processed: x, y, z with separateAxes, else z alone (curve).
    const MinMaxCurve& AxisCurve(int axis) const { return axis == 2 ? curve : (axis == 1 ? y : x); }

    // "x", "y", "curve" (polynomialReady rebuilt after each), "separateAxes", alignment.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"RotationModule.enabled", ModulePropertyKind::kBool},          {"RotationModule.x.scalar", ModulePropertyKind::kFloat},
        {"RotationModule.x.minScalar", ModulePropertyKind::kFloat},     {"RotationModule.y.scalar", ModulePropertyKind::kFloat},
        {"RotationModule.y.minScalar", ModulePropertyKind::kFloat},     {"RotationModule.curve.scalar", ModulePropertyKind::kFloat},
        {"RotationModule.curve.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve curve;
    bool separateAxes = false;
};

// The rotation modules' defaults: x and y constant 0, curve constant pi/4 per second.
void ResetRotationCurves(MinMaxCurve& x, MinMaxCurve& y, MinMaxCurve& curve);
} // namespace morix
