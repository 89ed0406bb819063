#pragma once
// The velocity-over-lifetime module: a velocity per axis over the particle's normalised age, in
// the simulation space or in world space, added to moduleVelocity every sub-step (the core
// clears it first); and a per-particle speed modifier over age, by which the core scales the
// particle's whole velocity when it moves it. In the procedural path the module adds the whole
// displacement since birth in closed form, and it gives the box that displacement can span.
//
// The kernel is chosen once per call from x's mode and whether all three axes are
// polynomialReady; the axes are expected to share x's mode (an axis of another mode that lacks
// the kernel's curves gives what its own mode gives). Random values come from the particles'
// seeds, so the result does not depend on how particles are split into calls.
//
// Settings are written on the main thread once the system's jobs are waited for; Update and
// UpdateProcedural run in the system's update job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

class VelocityModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "VelocityModule";
    // The axes take the third (x), second (y) and first (z) draw; the speed modifier the first.
    static constexpr uint32_t kAxisRandomConstant = 0xE0FBD834u;
    static constexpr uint32_t kSpeedModifierRandomConstant = 0xBA821F34u;

    explicit VelocityModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const VelocityModule& other);

    // moduleVelocity of the particles [first, end) (first a multiple of four) grows by the
    // module's velocity; speedModifier is written where the store keeps it.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;
    // Every particle: position += the displacement since birth, moduleVelocity += the velocity
    // at its age (the speed modifier plays no part).
    void UpdateProcedural(ParticleUpdateRecord& update, ParticleStore& store) const;
    // The box (min x, y, z, max x, y, z) the displacement can span over a lifetime: the
    // integral ranges times the lifetime, through worldToLocal without its translation when the
    // module works in world space.
    void CalculateProceduralBounds(float box[6], const Matrix4x4f& worldToLocal, float largestLifetime) const;
    // Each axis constant or a curve the piecewise form holds.
    bool IsProcedural() const;
    // The speed modifier is not the constant 1: the store keeps it per particle.
    bool NeedsSpeedModifier() const { return speedModifier.GetState() != kMinMaxCurveScalar || speedModifier.scalar != 1.0f; }

    // "x", "y", "z", "speedModifier", "inWorldSpace", alignment; every curve's polynomialReady
    // rebuilt after it in every kind.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"VelocityModule.enabled", ModulePropertyKind::kBool},
        {"VelocityModule.x.scalar", ModulePropertyKind::kFloat},
        {"VelocityModule.x.minScalar", ModulePropertyKind::kFloat},
        {"VelocityModule.y.scalar", ModulePropertyKind::kFloat},
        {"VelocityModule.y.minScalar", ModulePropertyKind::kFloat},
        {"VelocityModule.z.scalar", ModulePropertyKind::kFloat},
        {"VelocityModule.z.minScalar", ModulePropertyKind::kFloat},
        {"VelocityModule.speedModifier.scalar", ModulePropertyKind::kFloat},
        {"VelocityModule.speedModifier.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    MinMaxCurve speedModifier;
    bool inWorldSpace = false;
};
} // namespace morix
