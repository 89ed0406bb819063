#pragma once
// The noise module: particles wander through the curl of a three-component potential of
// lattice gradient noise (ParticleNoiseField.h), sampled at each particle's position, summed
// over octaves, reshaped by remap curves and scrolled over time. The noise vector n, scaled per
// axis by the strength curves, goes into the module velocity (times positionAmount), the
// rotation (times rotationAmount) and the noise columns the renderer's streams read; the size
// pass scales the current size by sizeAmount and the latest n.
//
// Settings are written on the main thread once the system's jobs are waited for. Update and
// UpdateSize run in the system's update job; Update writes the scroll first, then fans larger
// ranges out to child jobs of at most 500 particles and waits for them inside the call.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class NoiseModule;
class ParticleStore;
struct ParticleUpdateRecord;
class Texture2D;

// One job of an update: its particle range, the system's three offset draws and the lanes of
// the step.
struct NoiseJobData
{
    const NoiseModule* module;
    ParticleStore* store;
    size_t first;
    size_t end;
    float offsets[3];
    alignas(16) float steps[4];
};

// The split of n particles into jobs of at most 500: count (n + 499) / 500 and the range of
// each, the ceiling of n / count rounded up to four.
struct NoiseJobSplit
{
    size_t count;
    size_t perJob;
};
NoiseJobSplit SplitNoiseJobs(size_t n);

class NoiseModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "NoiseModule";
    static constexpr uint32_t kStrengthRandomConstant = 0x3EDCBA94u;
    static constexpr uint32_t kPositionRandomConstant = 0xB77CE39Au;
    static constexpr uint32_t kRotationRandomConstant = 0xA92BEDCBu;
    static constexpr uint32_t kSizeRandomConstant = 0x38683AAFu;
    static constexpr size_t kParticlesPerJob = 500;

    explicit NoiseModule(MemoryLabel label);
    // The defaults, the scroll included.
    void Reset();
    void CopyFrom(const NoiseModule& other);

    // The scroll back to 0 at every seeding of the system's own streams.
    void ResetScroll() { scrollOffset = 0.0f; }
    void SeedRandom() { ResetScroll(); }
    // The regular step advances the scroll by scrollSpeed x lane 0 of the steps; then the noise
    // moves, turns and samples the particles [first, end) (first a multiple of four).
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps,
                float systemTime, bool regularStep) const;
    // The module's part of the size pass: the size scale of [first, end) by
    // max(0, a x 0.5 x noise + 1) of the size pass's value so far (earlierPass) or the start size.
    void UpdateSize(ParticleStore& store, size_t first, size_t end, bool earlierPass) const;
    // One job's worth of particles, on the calling thread (the update's jobs run this).
    void RunJob(const NoiseJobData& job) const;
    // Paints the field into a readable texture's top mip as grey and uploads it. Main thread.
    void GeneratePreviewTexture(Texture2D& texture) const;

    // A size amount above 0: the store keeps size scales and noise samples.
    bool AffectsSize() const { return sizeAmount.scalar > 0.0f; }
    float GetScrollOffset() const { return scrollOffset; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Every value within its range after a write (the scalars of the clamped curves, then their
    // polynomialReady, then their minScalars).
    void ClampSettings();

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"NoiseModule.enabled", ModulePropertyKind::kBool},
        {"NoiseModule.strength.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.strength.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.strengthY.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.strengthY.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.strengthZ.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.strengthZ.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.frequency", ModulePropertyKind::kFloat},
        {"NoiseModule.damping", ModulePropertyKind::kBool},
        {"NoiseModule.octaveMultiplier", ModulePropertyKind::kFloat},
        {"NoiseModule.octaveScale", ModulePropertyKind::kFloat},
        {"NoiseModule.scrollSpeed.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.scrollSpeed.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remap.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remap.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remapY.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remapY.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remapZ.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.remapZ.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.positionAmount.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.positionAmount.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.rotationAmount.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.rotationAmount.minScalar", ModulePropertyKind::kFloat},
        {"NoiseModule.sizeAmount.scalar", ModulePropertyKind::kFloat},
        {"NoiseModule.sizeAmount.minScalar", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    MinMaxCurve strength;
    MinMaxCurve strengthY;
    MinMaxCurve strengthZ;
    float frequency = 0.5f;
    bool separateAxes = false;
    bool damping = true;
    int32_t octaves = 1;
    float octaveMultiplier = 0.5f;
    float octaveScale = 2.0f;
    int32_t quality = 2;
    MinMaxCurve scrollSpeed;
    MinMaxCurve remap;
    MinMaxCurve remapY;
    MinMaxCurve remapZ;
    bool remapEnabled = false;
    MinMaxCurve positionAmount;
    MinMaxCurve rotationAmount;
    MinMaxCurve sizeAmount;

private:
    // Integrated by the update job that owns the system.
    mutable float scrollOffset = 0.0f;
};
} // namespace morix
