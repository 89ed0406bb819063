/*
 * Creates one property table, hands it to the animation module and keeps it in a file-level
 * pointer until release. That pointer doubles as the registered flag: registering does nothing
 * while it is set, and releasing clears it, so a later registration builds a new table.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemAnimationBinding.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/AnimatablePropertyTable.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix
{
namespace
{
AnimatablePropertyTable* s_Binding = nullptr;
} // namespace

void RegisterParticleSystemAnimationBinding()
{
    const AnimationModuleInterface* animation = GetAnimationInterface();
    // Tested before the allocation, so no table is made when there is no animation module to take
    // it.
    if (animation == nullptr || animation->RegisterBindingInterface == nullptr || s_Binding != nullptr)
        return;
    s_Binding = MORIX_NEW(AnimatablePropertyTable, kMemAnimation);
    animation->RegisterBindingInterface(ParticleSystem::s_TypeRecord, kBoundPropertyParticleSystem, *s_Binding);
}

void ReleaseParticleSystemAnimationBinding()
{
    if (s_Binding == nullptr)
        return;
    // The animation module may still hold the binding: it lets go before the binding is freed.
    const AnimationModuleInterface* animation = GetAnimationInterface();
    if (animation != nullptr && animation->UnregisterBindingInterface != nullptr)
        animation->UnregisterBindingInterface(ParticleSystem::s_TypeRecord, kBoundPropertyParticleSystem, *s_Binding);
    MORIX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

PropertyBinder* GetParticleSystemAnimationBinding() { return s_Binding; }
} // namespace morix
