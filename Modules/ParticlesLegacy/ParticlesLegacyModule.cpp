#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Modules/ParticlesLegacy/Animator/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/Bindings/ParticlesLegacyBindings.h"
#include "Modules/ParticlesLegacy/Collision/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Emitters/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/Emitters/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"

namespace morix
{
namespace
{
// Seeded at start-up with their numbers; after every scene load they start again from there.
XorshiftRandom s_AnimatorRandom(kLegacyAnimatorGenerator);
XorshiftRandom s_EllipsoidRandom(kLegacyEllipsoidGenerator);
XorshiftRandom s_MeshRandom(kLegacyMeshGenerator);
XorshiftRandom s_EmissionRandom(kLegacyEmissionGenerator);

void RegisterParticlesLegacyBindingsEntry() { RegisterParticlesLegacyBindings(); }
} // namespace

XorshiftRandom& GetLegacyParticleGenerator(LegacyParticleGenerator generator)
{
    switch (generator)
    {
        case kLegacyAnimatorGenerator:
            return s_AnimatorRandom;
        case kLegacyEllipsoidGenerator:
            return s_EllipsoidRandom;
        case kLegacyMeshGenerator:
            return s_MeshRandom;
        case kLegacyEmissionGenerator:
            break;
    }
    return s_EmissionRandom;
}

void ResetParticleAnimatorRandom() { s_AnimatorRandom.SetSeed(kLegacyAnimatorGenerator); }
void ResetEllipsoidEmitterRandom() { s_EllipsoidRandom.SetSeed(kLegacyEllipsoidGenerator); }
void ResetMeshEmitterRandom() { s_MeshRandom.SetSeed(kLegacyMeshGenerator); }
void ResetParticleEmissionRandom() { s_EmissionRandom.SetSeed(kLegacyEmissionGenerator); }

void AddLevelLoadedReseed(void (*reseed)()) { GetEngineCallbacks().sceneIntegrated.Register(reseed); }

void RemoveLevelLoadedReseed(void (*reseed)()) { GetEngineCallbacks().sceneIntegrated.Unregister(reseed); }

void LegacyParticleFrameUpdate() { UpdateAllParticleEmitters(); }

void LegacyParticleSceneLoadedUpdate() { UpdateAllParticleEmitters(); }

void RegisterLegacyParticleUpdate()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopLegacyParticlesUpdate, &LegacyParticleFrameUpdate);
    GetEngineCallbacks().afterSceneLoadCleanup.RegisterUnique(&LegacyParticleSceneLoadedUpdate);
}

void ShutdownParticlesLegacyModule()
{
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr &&
        frame->GetFrameCallback(kPlayerLoopLegacyParticlesUpdate) == &LegacyParticleFrameUpdate)
        frame->SetFrameCallback(kPlayerLoopLegacyParticlesUpdate, nullptr);
    GetEngineCallbacks().afterSceneLoadCleanup.Unregister(&LegacyParticleSceneLoadedUpdate);
}

void RegisterParticlesLegacyClasses()
{
    RegisterClass_ParticleAnimator();
    RegisterClass_EllipsoidParticleEmitter();
    RegisterClass_ParticleRenderer();
    RegisterClass_WorldParticleCollider();
    RegisterClass_MeshParticleEmitter();
    RegisterClass_ParticleEmitter();
}

void RegisterParticlesLegacyModule()
{
    RegisterModuleCallbacks(GetModuleCallbackLists(), &RegisterLegacyParticleUpdate, &RegisterParticlesLegacyBindingsEntry,
                            &ShutdownParticlesLegacyModule);
}
} // namespace morix

// One entry for the module's list (named after its base class), so that its classes register in
// the module's order.
static ::morix::ClassRegistrationEntry s_ParticlesLegacyClassRegistrationEntry("ParticleEmitter", &::morix::RegisterParticlesLegacyClasses,
                                                                               "ParticlesLegacy");
