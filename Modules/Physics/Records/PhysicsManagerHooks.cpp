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

void SyncPhysicsTransformsIfAutoSync()
{
    const PhysicsManagerHooks* hooks = s_ManagerHooks.Get();
    PhysicsManagerSettings settings;
    if (hooks != nullptr && hooks->syncTransforms != nullptr && GetPhysicsManagerSettings(settings) && settings.autoSyncTransforms)
        hooks->syncTransforms();
}
} // namespace morix
