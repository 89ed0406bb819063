#pragma once
// ParticleSystem: the component that owns one particle effect (class 198, module
// "ParticleSystem"). It owns four 16-byte-aligned blocks under its label: its stored settings,
// its run-time state, the block of its 22 modules and the store of its live particles. The
// store and the modules block are shared with render jobs by the store's reference count
// (RetainParticleData and ReleaseParticleData): a job may hold them past the component's end,
// and whoever releases the last reference frees both, on whatever thread it runs.
//
// Main thread, but for ReleaseParticleData.

#include <cstddef>
#include <cstdint>

#include "Runtime/Foundation/Jobs/JobGroupHandle.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Modules/ParticleSystem/Core/ParticleStore.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Core/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"

namespace morix
{
// The store and the modules block one reference stands for.
struct ParticleDataReference
{
    ParticleStore* store;
    ParticleSystemModules* modules;
};

// One more reference to a system's store and modules, for a job that reads them later.
ParticleDataReference RetainParticleData(ParticleStore& store, ParticleSystemModules& modules);
// Gives a reference back; the last one destroys the modules (in reverse block order) and then
// the store. Any thread; touches no main-thread state.
void ReleaseParticleData(const ParticleDataReference& reference);

// The largest particle count a Play reserves for, before it is rounded up to 32.
inline constexpr uint32_t kMaxReservedParticles = 50000;
// What a Play reserves: min(estimate, min(maxParticles, 50000)) compared unsigned (a negative cap
// counts as 50000), rounded up to 32.
size_t ComputePlayReserve(uint64_t estimate, int32_t maxParticles);

class ParticleSystem final : public Component
{
public:
    // The script-side particle record.
    using Particle = ParticleSystemParticle;

    explicit ParticleSystem(MemoryLabel label);
    ~ParticleSystem() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The settings' consistency rule; the modules' checks as they are built.
    void CheckConsistency() override;
    // After Reset: a renderer on the game object when it has none, the settings' defaults, a
    // seed from the manager's generator, and every module's defaults in the stored order.
    void ResetDefaults() override;

    ParticleStore& GetParticles() { return *m_Particles; }
    const ParticleStore& GetParticles() const { return *m_Particles; }
    size_t GetParticleCount() const { return m_Particles->GetCount(); }
    ParticleSystemSettings& GetSettings() { return *m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return *m_Settings; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }

    // The texture-sheet module's tile counts while it is enabled, else 1 and 1.
    void GetTextureSheetTiles(int32_t& tilesX, int32_t& tilesY) const;

    // Setters that keep the limits of every write path.
    void SetLengthInSec(float value) { m_Settings->lengthInSec = ParticleSystemSettings::ClampLength(value); }
    void SetSimulationSpeed(float value) { m_Settings->simulationSpeed = ParticleSystemSettings::ClampSimulationSpeed(value); }
    void SetStopAction(int32_t value) { m_Settings->stopAction = ParticleSystemSettings::ClampStopAction(value); }
    void SetSimulationSpace(int32_t value) { m_Settings->moveWithTransform = ParticleSystemSettings::ClampSpace(value); }
    void SetScalingMode(int32_t value) { m_Settings->scalingMode = ParticleSystemSettings::ClampSpace(value); }

    // The per-frame world-collision budget's bookkeeping and the manager's list entry.
    int32_t collisionQuality = 0;
    int32_t collisionInterval = 0;
    int32_t collisionCountdown = 0;
    int32_t collisionBudget = 0;
    int32_t activeIndex = -1;
    bool jobPending = false;
    JobGroupHandle updateJob;

private:
    // The destructor's body: state and settings first, then this component's reference to the
    // store and the modules.
    void ReleaseData();
    template<class TransferFunction>
    void TransferSettings(TransferFunction& transfer);

    ParticleStore* m_Particles;
    ParticleSystemSettings* m_Settings;
    ParticleSystemState* m_State;
    ParticleSystemModules* m_Modules;
};

// Classes 198 and 199 of module "ParticleSystem", with the "speed" alias of "simulationSpeed".
// Main thread, before type indices are assigned.
void RegisterParticleSystemClasses();
} // namespace morix
