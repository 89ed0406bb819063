/*
 * Builds and tears down the component's blocks, sets its defaults and registers its class. The
 * constructor allocates everything at once, so the other methods use the blocks without null
 * tests. Teardown runs in a fixed order: wait for the update job, leave the manager's list, unlink
 * the mesh, then let go of the data. State and settings die with the component, while the store
 * and modules go through the reference count kept inside the store.
 */
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

namespace morix
{
MORIX_IMPLEMENT_TYPE_RECORD(ParticleSystem);

// The caller must already hold a reference, so the count cannot reach zero during the call; that
// is why relaxed order is enough for the increment.
ParticleDataReference RetainParticleData(ParticleStore& store, ParticleSystemModules& modules)
{
    store.refCount.fetch_add(1, std::memory_order_relaxed);
    return {&store, &modules};
}

// fetch_sub returns the count before the decrement, so 1 marks the last owner: with two references
// the first release sees 2 and returns, the second sees 1 and frees. Each reference must name the
// same pair, since whichever comes last supplies the pointers to delete.
void ReleaseParticleData(const ParticleDataReference& reference)
{
    if (reference.store == nullptr)
        return;
    // The last owner sees every write the others made before they let go.
    if (reference.store->refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    // Read first because the label lives in the store, which is deleted below.
    const MemoryLabel label = reference.store->GetLabel();
    MORIX_DELETE(reference.modules, label);
    ParticleStore* store = reference.store;
    MORIX_DELETE(store, label);
}

// An estimate of 1000 with a limit of 100 reserves 128, and the largest result is 50016, so the
// reserve may exceed the particle limit. It is only room, not a count.
size_t ComputePlayReserve(uint64_t estimate, int32_t maxParticles)
{
    const uint64_t cap = std::min<uint64_t>(static_cast<uint32_t>(maxParticles), kMaxReservedParticles);
    const uint64_t reserve = std::min(estimate, cap);
    return static_cast<size_t>((reserve + ParticleStore::kCapacityStep - 1) / ParticleStore::kCapacityStep * ParticleStore::kCapacityStep);
}

ParticleSystem::ParticleSystem(MemoryLabel label) : Component(label)
{
    m_State = MORIX_NEW(ParticleSystemState, label, label);
    m_Settings = MORIX_NEW(ParticleSystemSettings, label, label);
    m_Modules = MORIX_NEW(ParticleSystemModules, label, label);
    m_Particles = MORIX_NEW(ParticleStore, label, label);
    // The mesh link leads back to this component, which is why the destructor must detach it
    // before the modules can outlive the component.
    m_Modules->shape.meshUserLink.user = this;
}

// The job must end first, as it works on the blocks released below. This only waits:
// CompleteUpdate is not called, so nothing is reported for that last step.
ParticleSystem::~ParticleSystem()
{
    // No update job outlives the system it updates, and the frame update forgets it.
    if (jobPending)
    {
        jobPending = false;
        SyncJobGroup(updateJob);
    }
    if (ParticleSystemManager* manager = GetParticleSystemManagerPtr())
        manager->RemoveActive(*this);
    // The modules may outlive the system in a geometry job: the mesh forgets its link now.
    if (m_Modules != nullptr)
        m_Modules->shape.DetachFromMesh();
    ReleaseData();
}

void ParticleSystem::ReleaseData()
{
    const MemoryLabel label = GetMemoryLabel();
    MORIX_DELETE(m_State, label);
    m_State = nullptr;
    MORIX_DELETE(m_Settings, label);
    m_Settings = nullptr;
    // Hands back the component's own reference, so no retain comes before it. If a job still holds
    // one, both blocks live on until that job releases them.
    if (m_Particles != nullptr)
        ReleaseParticleData({m_Particles, m_Modules});
    m_Particles = nullptr;
    m_Modules = nullptr;
}

void ParticleSystem::GetTextureSheetTiles(int32_t& tilesX, int32_t& tilesY) const
{
    const ParticleTextureSheetView sheet = GetTextureSheetView(*m_Modules);
    tilesX = sheet.enabled ? sheet.tilesX : 1;
    tilesY = sheet.enabled ? sheet.tilesY : 1;
}

// The settings' rule runs before the emission check, which takes the length of the system and must
// see the corrected value.
void ParticleSystem::CheckConsistency()
{
    Component::CheckConsistency();
    m_Settings->ApplyConsistencyRule();
    m_Modules->shape.ClampMeshMaterialIndex();
    m_Modules->emission.CheckConsistency(m_Settings->lengthInSec);
    m_Modules->uv.CheckConsistency();
}

void ParticleSystem::ResetDefaults()
{
    Component::ResetDefaults();
    // The renderer's class, from the record it installs (none without it).
    const ParticleRendererHooks* hooks = GetParticleRendererHooks();
    const TypeRecord* rendererType = hooks != nullptr && hooks->typeRecord != nullptr ? hooks->typeRecord() : nullptr;
    // An existing renderer is kept, so a repeated reset does not add a second one. If adding
    // fails, the reason is logged and the reset goes on without a renderer.
    if (GameObject* gameObject = GetGameObjectPtr();
        gameObject != nullptr && rendererType != nullptr && gameObject->FindComponentOfType(rendererType) == nullptr)
    {
        String error;
        if (AddComponent(*gameObject, rendererType, nullptr, &error) == nullptr)
            MORIX_LOG_INFO("%s", error.c_str());
    }
    m_Settings->Reset();
    // Drawn after Reset, so the settings' defaults cannot overwrite the new seed.
    m_Settings->randomSeed = GetParticleSystemManager().GetSeedRandom().Get();
    m_Modules->ResetAll();
}

// The sealed flag matches the final on the class: no type may derive from it.
void RegisterClass_ParticleSystem()
{
    RegisterClass<ParticleSystem>({.className = "ParticleSystem",
                                   .module = "ParticleSystem",
                                   .classID = 198,
                                   .base = &Component::s_TypeRecord,
                                   .flags = kClassSealed,
                                   .initializeClass = &ParticleSystem::InitializeClass,
                                   .cleanupClass = &ParticleSystem::CleanupClass});
}
} // namespace morix
