#pragma once
// The external-forces module: the scene's wind zones push a system's particles. Before the
// update job the module snapshots every listed zone on the main thread (position, forward axis
// with its scale, mode, radius and the pulsing strength at the wind time); in the job each
// sub-step adds direction x strength x multiplier x step to every particle's own velocity for a
// directional zone, and a push toward the centre fading to 0 at the radius for a radial zone
// that can reach the system's bounds; the snapshot is freed at the end of the job.
//
// Settings are written on the main thread once the system's jobs are waited for.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"

namespace morix
{
class ParticleStore;
struct ParticleUpdateRecord;

// One zone of the snapshot: nine 32-bit words.
struct WindZoneRecord
{
    float position[3];
    float direction[3];
    int32_t mode;
    float radius;
    float strength;
};
static_assert(sizeof(WindZoneRecord) == 36);

// The pulsing strength of a zone at the wind time: with b = 3.1415927 x time x frequency,
// ((cos b + cos 0.375b + cos 0.05b) x 0.333 x magnitude + 1) x main.
float WindZoneStrength(float windTime, float windMain, float pulseMagnitude, float pulseFrequency);

class ExternalForcesModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ExternalForcesModule";

    explicit ExternalForcesModule(MemoryLabel label);
    void Reset();
    void CopyFrom(const ExternalForcesModule& other);

    // Main thread, before the job: the snapshot of the listed zones into the update record (a
    // zone without a transform is skipped; the count is the records filled).
    void GatherForceSources(ParticleUpdateRecord& update) const;
    // End of the job, whatever enabled says: the snapshot freed, pointer and count 0.
    void ReleaseForceSources(ParticleUpdateRecord& update) const;
    void Update(ParticleUpdateRecord& update, ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static constexpr ModuleAnimatedProperty kAnimatedProperties[] = {
        {"ExternalForcesModule.enabled", ModulePropertyKind::kBool},
        {"ExternalForcesModule.multiplier", ModulePropertyKind::kFloat},
    };
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    float multiplier = 1.0f;
};
} // namespace morix
