/*
 * Holds one pointer to a table of functions and answers through it, so this code reaches the
 * particle system component without including its header. Both helpers test the pointer and then
 * the one entry they call, so a partly filled table still answers.
 */
#include "Modules/ParticleSystem/Particles/ParticleSystemHooks.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
namespace
{
UpCallSlot<const ParticleSystemHooks*> s_SystemHooks;
} // namespace

void SetParticleSystemHooks(const ParticleSystemHooks* hooks) { s_SystemHooks.Set(hooks); }
const ParticleSystemHooks* GetParticleSystemHooks() { return s_SystemHooks.Get(); }

ParticleSystem* ResolveParticleSystem(InstanceID instanceID)
{
    const ParticleSystemHooks* hooks = s_SystemHooks.Get();
    return instanceID != 0 && hooks != nullptr && hooks->resolve != nullptr ? hooks->resolve(instanceID) : nullptr;
}

const TypeRecord* GetParticleSystemTypeRecord()
{
    const ParticleSystemHooks* hooks = s_SystemHooks.Get();
    return hooks != nullptr && hooks->typeRecord != nullptr ? hooks->typeRecord() : Object::GetStaticTypeRecord();
}
} // namespace morix
