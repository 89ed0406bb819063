/*
 * Ties the legacy particle classes to the engine, so that one emitter step runs both from a
 * player-loop slot and from the scene-loaded list. RegisterParticlesLegacyModule hands over the
 * callbacks for start-up, bindings and clean-up, while the static entry at the end hands over the
 * class registration. Start-up and clean-up mirror each other, and clean-up takes out what
 * start-up put in.
 */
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
void RegisterParticlesLegacyBindingsEntry() { RegisterParticlesLegacyBindings(); }
} // namespace

void LegacyParticleFrameUpdate() { UpdateAllParticleEmitters(); }

void LegacyParticleSceneLoadedUpdate() { UpdateAllParticleEmitters(); }

void RegisterLegacyParticleUpdate()
{
    // Without a frame-slot interface the per-frame step is left out, but the scene-loaded entry
    // below is still added.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface(); frame != nullptr && frame->SetFrameCallback != nullptr)
        frame->SetFrameCallback(kPlayerLoopLegacyParticlesUpdate, &LegacyParticleFrameUpdate);
    GetEngineCallbacks().afterSceneLoadCleanup.RegisterUnique(&LegacyParticleSceneLoadedUpdate);
}

void ShutdownParticlesLegacyModule()
{
    // The slot is cleared only while it still holds this module's function; a callback that
    // someone else has put there since then stays in place.
    if (const ModuleFrameSlots* frame = GetFrameSlotsInterface();
        frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr &&
        frame->GetFrameCallback(kPlayerLoopLegacyParticlesUpdate) == &LegacyParticleFrameUpdate)
        frame->SetFrameCallback(kPlayerLoopLegacyParticlesUpdate, nullptr);
    GetEngineCallbacks().afterSceneLoadCleanup.Unregister(&LegacyParticleSceneLoadedUpdate);
    RemoveLegacyEmitterRendererHooks();
}

// The renderer's side of the emitters' step goes in with the classes.
void RegisterParticlesLegacyClasses()
{
    // The hooks are a constant table of function pointers, so they can go in before the classes
    // themselves are registered.
    InstallLegacyEmitterRendererHooks();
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
