/*
 * Holds the two installed hook records and answers questions through them. Only the pointers are
 * stored, so a record must stay alive while installed. The helpers check the record and the
 * members they call for null, and fall back to "no" or to doing nothing.
 */
#include "Modules/Physics/Records/PhysicsManagerHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
UpCallSlot<const PhysicsManagerHooks*> s_ManagerHooks;
UpCallSlot<const PhysicsTriggerPairHooks*> s_TriggerPairHooks;
} // namespace

void SetPhysicsManagerHooks(const PhysicsManagerHooks* hooks) { s_ManagerHooks.Set(hooks); }
const PhysicsManagerHooks* GetPhysicsManagerHooks() { return s_ManagerHooks.Get(); }

void SetPhysicsTriggerPairHooks(const PhysicsTriggerPairHooks* hooks) { s_TriggerPairHooks.Set(hooks); }
const PhysicsTriggerPairHooks* GetPhysicsTriggerPairHooks() { return s_TriggerPairHooks.Get(); }

bool GetPhysicsManagerSettings(PhysicsManagerSettings& out)
{
    const PhysicsManagerHooks* hooks = s_ManagerHooks.Get();
    return hooks != nullptr && hooks->settings != nullptr && hooks->settings(out);
}

namespace
{
// The dedicated callback wins; filling the whole settings is the slower fallback, and a failed
// fill counts as off.
bool AutoSyncOf(const PhysicsManagerHooks& hooks)
{
    if (hooks.autoSyncTransforms != nullptr)
        return hooks.autoSyncTransforms();
    PhysicsManagerSettings settings;
    return hooks.settings != nullptr && hooks.settings(settings) && settings.autoSyncTransforms;
}
} // namespace

bool GetPhysicsAutoSyncTransforms()
{
    const PhysicsManagerHooks* hooks = s_ManagerHooks.Get();
    return hooks != nullptr && AutoSyncOf(*hooks);
}

void SyncPhysicsTransformsIfAutoSync()
{
    const PhysicsManagerHooks* hooks = s_ManagerHooks.Get();
    if (hooks == nullptr)
        return;
    // The combined callback tests the setting itself, so AutoSyncOf is asked only before the
    // unconditional push.
    if (hooks->syncTransformsIfAutoSync != nullptr)
        hooks->syncTransformsIfAutoSync();
    else if (hooks->syncTransforms != nullptr && AutoSyncOf(*hooks))
        hooks->syncTransforms();
}
} // namespace morix
