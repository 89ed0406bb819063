// Particles handed in whole by scripts: one emitted record (EmitParticle) and a replacement of
// every particle (SetParticles). Main thread, after the system's jobs are waited for.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"

namespace morix
{
namespace
{
float LargestSize(const Vector3f& size) { return std::max({size.x, size.y, size.z}); }

// A record whose start lifetime gives no finite inverse cannot be a particle.
bool HasUsableLifetime(const ParticleSystemParticle& record)
{
    return std::isfinite(record.startLifetime) && record.startLifetime > 0.0f && std::isfinite(1.0f / record.startLifetime);
}

// The arrays a record's values need that the store lacks; sets the keep flags as they switch.
void EnableArraysForRecord(ParticleStore& store, ParticleSystemState& state, const ParticleSystemParticle& record, bool rotationAxisAlways)
{
    const Vector3f& angular = record.angularVelocity;
    if (!store.hasAngularVelocity && (angular.x != 0.0f || angular.y != 0.0f || angular.z != 0.0f))
        store.EnableAngularVelocity();
    if (!state.keep3DRotation && (record.rotation.x != 0.0f || record.rotation.y != 0.0f || angular.x != 0.0f || angular.y != 0.0f))
    {
        store.Enable3DRotation();
        state.keep3DRotation = true;
    }
    const Vector3f& size = record.startSize;
    if (!state.keep3DSize && (size.x != size.y || size.y != size.z))
    {
        store.Enable3DSize();
        state.keep3DSize = true;
    }
    const Vector3f& axis = record.rotationAxis;
    if (!store.hasRotationAxis && (rotationAxisAlways || axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f))
        store.EnableRotationAxis();
}
} // namespace

void ParticleSystem::EmitParticle(const ParticleSystemParticle& particle)
{
    ParticleSystemState& state = *m_State;
    state.settingsDirty = true;
    if (!HasUsableLifetime(particle))
        return;
    ParticleSystemParticle record = particle;
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    state.maxSize = std::max(state.maxSize, LargestSize(record.startSize));
    if (!(record.remainingLifetime > 0.0f))
        return;
    EnsureSubEmitterPlaying();
    ParticleStore& store = *m_Particles;
    if (store.GetCount() == 0)
        ConfigureParticleArrays();
    EnableArraysForRecord(store, state, record, false);
    record.inheritedVelocity = m_Settings->moveWithTransform == kParticleSimulationWorld ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    uint64_t n = 1;
    size_t old = 0;
    const size_t first = ReserveNewParticles(store, n, old);
    if (n == 0)
    {
        store.Resize(old);
        return;
    }
    // The record fills its whole group, so group-wise passes read a particle in every lane.
    const size_t end = store.GetCount();
    for (size_t slot = first; slot < end; ++slot)
        store.SetParticles(&record, 1, static_cast<int32_t>(slot));
    store.CloseGap(first, old, 1);
    if (!IsPlaying())
        UpdateBounds();
}

void ParticleSystem::SetParticles(const ParticleSystemParticle* particles, int32_t count)
{
    ParticleSystemState& state = *m_State;
    state.settingsDirty = true;
    ParticleStore& store = *m_Particles;
    const size_t wanted = particles != nullptr && count > 0 ? static_cast<size_t>(count) : 0;
    // The records kept: lifetimes capped at the start lifetime, the unusable ones dropped.
    dynamic_array<ParticleSystemParticle> records(kMemTempAlloc);
    records.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i)
    {
        if (!HasUsableLifetime(particles[i]))
            continue;
        ParticleSystemParticle record = particles[i];
        record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
        state.maxSize = std::max(state.maxSize, LargestSize(record.startSize));
        if (store.GetCount() == 0 && records.empty())
            ConfigureParticleArrays();
        EnableArraysForRecord(store, state, record, true);
        records.push_back(record);
    }
    if (!store.hasRotationAxis)
        store.EnableRotationAxis();
    const size_t n = records.size();
    store.Reserve((n + ParticleStore::kCapacityStep - 1) / ParticleStore::kCapacityStep * ParticleStore::kCapacityStep);
    store.Resize(n);
    const size_t held = std::min(n, store.GetCount());
    store.SetParticles(records.data(), static_cast<int32_t>(held), 0);
    // Records already past their lifetime go at once, with their death sub-emitters.
    {
        ParticleSystemUpdateData data(*this, GetParticleRenderer());
        size_t live = store.GetCount();
        for (size_t index = 0; index < live;)
        {
            if (store.Floats(kParticleAgePercent)[index] > 100.0f)
                data.KillParticle(store, index, live);
            else
                ++index;
        }
        store.Resize(live);
    }
    UpdateBounds();
    if (ParticleSystemRenderer* renderer = GetParticleRenderer())
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
            UpdateEmitterTransform(*transform);
        renderer->SetLocalBounds(GetWorldBounds());
        renderer->SetHasContent(true);
    }
}
} // namespace morix
