#pragma once
// The force-over-lifetime module: an acceleration per axis over the particle's normalised age,
// in the simulation space or in world space, added to the particle's own velocity times each
// particle's part of the step, so that its effect accumulates over the particle's life. Its
// random values come from the particle's seed (fixed for its life) or, with randomizePerFrame,
// from the module's own four-lane generator afresh at every update: three steps of it per group
// of four particles in every mode, so that its position depends only on the number of groups
// processed. In the procedural path the module adds the velocity change and the displacement
// since birth in closed form, and it gives the box that displacement can span.
//
// Settings are written on the main thread once the system's jobs are waited for. Update and
// UpdateProcedural run in the system's update job, which owns the generator while it runs; the
// calls for one system run one after another in that job.

#include <cstddef>
#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

class ForceModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ForceModule";
    // The per-particle draws (x third, y second, z first).
    static constexpr uint32_t kAxisRandomConstant = 0x12460F3Bu;

    explicit ForceModule(MemoryLabel label);
    // The defaults; the generator is left as it is.
    void Reset();
    void CopyFrom(const ForceModule& other);

    // The generator from the system's seed (lanes s, s + 367, s + 734, s + 1101); the core calls
    // it at every seeding whatever enabled says.
    void SeedRandom(uint32_t seed) { m_Random.SetSeed(seed); }
    void AwakeFromLoad() {}
    // velocity of the particles [first, end) (first a multiple of four) grows by the force times
    // each particle's lane of steps.
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;
    // Every particle: velocity += D(a) L, position += E(a) L^2 (D and E the force's integral and
    // double integral to the normalised age a, L the start lifetime).
    void UpdateProcedural(ParticleUpdateRecord& update, ParticleStore& store) const;
    // The box of the displacement over a lifetime: the double-integral ranges times L^2, through
    // worldToLocal without its translation when the module works in world space.
    void CalculateProceduralBounds(float box[6], const Matrix4x4f& worldToLocal, float largestLifetime) const;
    // Each axis constant or a curve the piecewise form holds, and no random draw per frame.
    bool IsProcedural() const;

    // "x", "y", "z", "inWorldSpace", "randomizePerFrame", alignment; every curve's
    // polynomialReady rebuilt after it in every kind. The generator is not stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"ForceModule.enabled", ModulePropertyKind::kBool},
        {"ForceModule.x.scalar", ModulePropertyKind::kFloat},
        {"ForceModule.x.minScalar", ModulePropertyKind::kFloat},
        {"ForceModule.y.scalar", ModulePropertyKind::kFloat},
        {"ForceModule.y.minScalar", ModulePropertyKind::kFloat},
        {"ForceModule.z.scalar", ModulePropertyKind::kFloat},
        {"ForceModule.z.minScalar", ModulePropertyKind::kFloat},
        {"ForceModule.randomizePerFrame", ModulePropertyKind::kBool},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    XorshiftRandom4& GetRandom() const { return m_Random; }

    MinMaxCurve x;
    MinMaxCurve y;
    MinMaxCurve z;
    bool inWorldSpace = false;
    bool randomizePerFrame = false;

private:
    // Advanced by the update job that owns the system.
    mutable XorshiftRandom4 m_Random;
};
} // namespace morix
