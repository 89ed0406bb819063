#include "Modules/ParticleSystem/Core/ParticleModuleLeastForms.h"

#include <algorithm>

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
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
    struct Kept
    {
        // 0 birth, 1 collision, 2 death (every other type counts as a death).
        int32_t kind;
        InstanceID emitter;
        ParticleSystem* system;
        int32_t properties;
    };
    const size_t n = subEmitters.size();
    constexpr size_t kStackEntries = 2000 / sizeof(Kept);
    Kept stackEntries[kStackEntries];
    Kept* kept = n <= kStackEntries ? stackEntries : static_cast<Kept*>(MORIX_MALLOC_ALIGNED(kMemTempAlloc, n * sizeof(Kept), alignof(Kept)));
    if (kept == nullptr)
        return 0;
    size_t count = 0;
    for (const SubEmitterData& entry : subEmitters)
    {
        ParticleSystem* child = entry.emitter != 0 ? PPtr<ParticleSystem>::FromInstanceID(entry.emitter).Get() : nullptr;
        GameObject* gameObject = child != nullptr ? child->GetGameObjectPtr() : nullptr;
        // The child's own flag: its parents' activity is not asked.
        if (gameObject == nullptr || !gameObject->IsActive())
            continue;
        const int32_t kind = entry.type == kParticleSubEmitterBirth || entry.type == kParticleSubEmitterCollision ? entry.type : kParticleSubEmitterDeath;
        kept[count++] = Kept{kind, entry.emitter, child, entry.properties};
    }
    // By kind, then target; equal entries keep list order, so the first of them is the one listed.
    std::stable_sort(kept, kept + count, [](const Kept& a, const Kept& b) { return a.kind != b.kind ? a.kind < b.kind : a.emitter < b.emitter; });
    size_t written = 0;
    int32_t* counts[] = {&birthCount, &collisionCount, &deathCount};
    for (size_t i = 0; i < count; ++i)
    {
        if (i > 0 && kept[i].kind == kept[i - 1].kind && kept[i].emitter == kept[i - 1].emitter)
            continue;
        systems[written] = kept[i].system;
        if (properties != nullptr)
            properties[written] = kept[i].properties;
        ++written;
        ++*counts[kept[i].kind];
    }
    if (kept != stackEntries)
        MORIX_FREE(kMemTempAlloc, kept);
    return written;
}

bool SubModuleLeastForm::InheritsSize() const
{
    for (const SubEmitterData& entry : subEmitters)
        if ((entry.properties & kParticleInheritSize) != 0)
            return true;
    return false;
}
} // namespace morix
