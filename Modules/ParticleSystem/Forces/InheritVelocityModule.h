#pragma once
// The inherit-velocity module: particles of a world-space system carry a share of the moving
// emitter's velocity, over their normalised age. Mode 0 takes the emitter's velocity at birth
// (a constant share goes into the particle's own velocity once; a curve share keeps the birth
// velocity per particle and adds curve(age) x it every step), mode 1 the emitter's velocity of
// the current update, added to the module velocity every step. The birth part and the update
// evaluate the share through the same routine, so a particle's draw is the same at both.
//
// Settings are written on the main thread once the system's jobs are waited for; the birth part
// and Update run in the system's update job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

class InheritVelocityModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "InheritVelocityModule";
    static constexpr uint32_t kShareRandomConstant = 0x0033E627u;
    static constexpr float kCurveLimit = 100000.0f;

    enum Mode : int32_t
    {
        kInitial = 0,
        kCurrent = 1,
    };

    explicit InheritVelocityModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const InheritVelocityModule& other);

    // The share of four particles at their ages and draws (the one evaluation both parts use).
    Float4 EvaluateShare(const float* agePercent, const uint32_t* seeds) const;
    // The birth part for the new particles [first, end) born with the emitter velocity E: in mode
    // 0 a constant share adds share x E to their velocity, a curve share stores E as their birth
    // velocity; mode 1 does nothing at birth.
    void ApplyAtBirth(ParticleStore& store, size_t first, size_t end, const Vector3f& emitterVelocity) const;
    // The module velocity of [first, end) grows by share x V (V the update's emitter velocity in
    // mode 1, the birth velocity in mode 0 with a curve); nothing outside world space.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;

    // Mode 0: the velocity is inherited at birth.
    bool InheritsAtBirth() const { return m_Mode == kInitial; }
    // Mode 0: the store keeps each particle's birth velocity.
    bool NeedsInheritedVelocity() const { return m_Mode == kInitial; }
    // The mode clamped to 0..1, the scalars to +-100000 (polynomialReady rebuilt after scalar).
    void ApplyConsistencyRule();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"InheritVelocityModule.enabled", ModulePropertyKind::kBool},
        {"InheritVelocityModule.m_Curve.scalar", ModulePropertyKind::kFloat},
        {"InheritVelocityModule.m_Curve.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    int32_t m_Mode = kInitial;
    MinMaxCurve m_Curve;
};
} // namespace morix
