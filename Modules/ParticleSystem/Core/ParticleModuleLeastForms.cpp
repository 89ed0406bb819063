#include "Modules/ParticleSystem/Core/ParticleModuleLeastForms.h"

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

namespace morix
{
size_t SubModuleLeastForm::ListEmitters(ParticleSystem** systems, int32_t* properties, int32_t& birthCount, int32_t& collisionCount,
                                        int32_t& deathCount) const
{
    birthCount = collisionCount = deathCount = 0;
    // The enable flag lives in the module's base, the class the plain row makes.
    if (!static_cast<const SubModule*>(this)->enabled)
        return 0;
    size_t count = 0;
    int32_t* counts[] = {&birthCount, &collisionCount, &deathCount};
    for (int32_t type = kParticleSubEmitterBirth; type <= kParticleSubEmitterDeath; ++type)
    {
        const size_t groupStart = count;
        for (const SubEmitterData& entry : subEmitters)
        {
            if (entry.type != type)
                continue;
            ParticleSystem* child = PPtr<ParticleSystem>::FromInstanceID(entry.emitter).Get();
            GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
            if (gameObject == nullptr || !gameObject->IsActiveInHierarchy())
                continue;
            // One entry per system and kind.
            bool listed = false;
            for (size_t i = groupStart; i < count && !listed; ++i)
                listed = systems[i] == child;
            if (listed)
                continue;
            systems[count] = child;
            if (properties != nullptr)
                properties[count] = entry.properties;
            ++count;
        }
        *counts[type] = static_cast<int32_t>(count - groupStart);
    }
    return count;
}

bool SubModuleLeastForm::InheritsSize() const
{
    for (const SubEmitterData& entry : subEmitters)
        if ((entry.properties & kParticleInheritSize) != 0)
            return true;
    return false;
}
} // namespace morix
