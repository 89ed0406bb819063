// Particles from scripts: an emission whose request sets some fields and leaves the rest to the
// main module (EmitWithParams), one record handed in whole (EmitParticle) and a replacement of
// every particle (SetParticles). Main thread, after the system's jobs are waited for.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

namespace morix
{
namespace
{
// The largest signed component, so (-3, 1, 0.5) gives 1.
float LargestSize(const Vector3f& size) { return std::max({size.x, size.y, size.z}); }

// A record whose start lifetime gives no finite inverse cannot be a particle.
bool HasUsableLifetime(const ParticleSystemParticle& record)
{
    // The inverse is tested on its own because a tiny positive lifetime passes the first two
    // checks: 1e-39 is above zero, yet its inverse is beyond the largest float and becomes
    // infinite.
    return std::isfinite(record.startLifetime) && record.startLifetime > 0.0f && std::isfinite(1.0f / record.startLifetime);
}

// The arrays a record's values need that the store lacks; sets the keep flags as they switch.
void EnableArraysForRecord(ParticleStore& store, ParticleSystemState& state, const ParticleSystemParticle& record, bool rotationAxisAlways)
{
    const Vector3f& angular = record.angularVelocity;
    if (!store.hasAngularVelocity && (angular.x != 0.0f || angular.y != 0.0f || angular.z != 0.0f))
        store.EnableAngularVelocity();
    // Turning about z alone needs no 3D arrays; a tilt or a spin about x or y does. A rotation of
    // (0, 0, 1.5) with no spin leaves them off.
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
    // SetParticles passes true and so gets the axis array even for zero axes; the two emit methods
    // get it only when a component is nonzero.
    if (!store.hasRotationAxis && (rotationAxisAlways || axis.x != 0.0f || axis.y != 0.0f || axis.z != 0.0f))
        store.EnableRotationAxis();
}
} // namespace

// Works on records first: the request's record is copied into one per reserved slot, the initial
// module completes them, and the store takes them in one write. The shape, the start speed and the
// sizes then work on the store itself, and CloseGap joins the new particles to the old ones at the
// end.
void ParticleSystem::EmitWithParams(const EmitRequest& request, int32_t count)
{
    ParticleSystemState& state = *m_State;
    // Set before the checks, so it is raised even when the call emits nothing.
    state.settingsDirty = true;
    // A given start lifetime that gives no finite inverse makes no particle.
    if (count < 1 || (request.overrideStartLifetime && !HasUsableLifetime(request.particle)))
        return;
    EnsureSubEmitterPlaying();
    ParticleStore& store = *m_Particles;
    if (store.GetCount() == 0)
        ConfigureParticleArrays();
    EnableArraysForRecord(store, state, request.particle, false);
    const bool world = m_Settings->moveWithTransform == kParticleSimulationWorld;
    // Room under the cap first, so that a huge count makes no more records than can live.
    uint64_t n = static_cast<uint64_t>(count);
    size_t old = 0;
    const size_t first = ReserveNewParticles(store, n, old);
    if (n == 0)
    {
        // A full system ends here too: with 5 particles and a cap of 5, the reservation rounded
        // the count up to 8 and this puts it back to 5. The report logs only when memory was
        // refused.
        store.Resize(old);
        ReportRefusedGrowth();
        return;
    }
    // Counts slots, not particles: 3 new particles take a whole group, so slots is 4 while n is 3.
    const size_t slots = store.GetCount() - first;
    dynamic_array<ParticleSystemParticle> records(kMemTempAlloc);
    records.resize_uninitialized(slots);
    ParticleSystemParticle given = request.particle;
    given.inheritedVelocity = world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    for (ParticleSystemParticle& record : records)
        record = given;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (m_Settings->moveWithTransform != kParticleSimulationLocal)
        matrix = state.emitterLocalToWorld;
    InitialModule& initial = m_Modules->initial;
    initial.SpawnScriptParticles(*m_Settings, state, store, matrix, request, records.data(), records.size());
    // Comes after SpawnScriptParticles, since the start lifetime and size may have been filled in
    // there rather than by the request.
    for (ParticleSystemParticle& record : records)
    {
        record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
        state.maxSize = std::max(state.maxSize, LargestSize(record.startSize));
    }
    // The records past n copy the last one, so every lane of the last group holds a particle.
    for (size_t k = static_cast<size_t>(n); k < slots; ++k)
        records[k] = records[static_cast<size_t>(n) - 1];
    store.SetParticles(records.data(), static_cast<int32_t>(slots), static_cast<int32_t>(first));
    if (request.placeWithShape && m_Modules->shape.enabled)
    {
        Matrix3x3f basis;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                basis.Get(row, column) = matrix.Get(row, column);
        m_Modules->shape.BeginMeshEmission(state.worldToLocal);
        // A rotation axis given in the request is kept: the shape is told to compute axes only
        // without one.
        m_Modules->shape.PlaceParticles(state, store, 0.0f, 0.0f, basis, first, !request.overrideRotationAxis, n);
        m_Modules->shape.EndMeshEmission();
    }
    if (m_Modules->lights.enabled)
        m_Modules->lights.SelectNewParticles(store, first, n);
    const size_t end = store.GetCount();
    if (store.GetTrailPointsPerParticle() != 0 && store.TrailHead() != nullptr)
    {
        // The trail capacity may be below the particle count, so only slots that have a ring are
        // reset.
        const size_t rings = std::min<size_t>(end, static_cast<size_t>(store.GetTrailCapacity()));
        for (size_t i = first; i < rings; ++i)
        {
            // An empty ring with its head on the last point, so one step forward wraps to point 0:
            // with 8 points the head starts at 7.
            store.TrailHead()[i] = store.GetTrailPointsPerParticle() - 1;
            store.TrailStart()[i] = 0;
            store.TrailCount()[i] = 0;
        }
    }
    if (m_Modules->trigger.enabled && !store.hasTriggerBits)
        store.SetTriggerBits(true);
    // New particles start with the inside bit clear, whatever the slot's earlier particle left
    // there.
    if (store.hasTriggerBits)
        for (size_t i = first; i < end; ++i)
            store.SetTriggerInsideBit(i, false);
    const float t = state.time / m_Settings->lengthInSec;
    const float times[4] = {t, t, t, t};
    // A velocity given in the request is not multiplied by the start speed, and the emitter's
    // velocity is inherited only in world space.
    ApplyStartSpeedAndInheritVelocity(store, first, world ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f), times,
                                      !request.overrideVelocity, world);
    if (!NeedsSizesDuringStep())
        ApplySizeModules(store, first, end);
    // Has to come after the passes above, which find the new particles from first. With 5 old and
    // 3 new ones, the new sit in slots 8 to 10 until here, slots 5 to 7 are the gap and slot 11
    // holds the padding copy.
    store.CloseGap(first, old, static_cast<size_t>(n));
    if (!IsPlaying())
        UpdateBounds();
}

// Takes the record nearly as given: the lifetime is capped and the inherited velocity replaced,
// but no shape, start speed or size pass is run as in EmitWithParams.
void ParticleSystem::EmitParticle(const ParticleSystemParticle& particle)
{
    ParticleSystemState& state = *m_State;
    state.settingsDirty = true;
    if (!HasUsableLifetime(particle))
        return;
    ParticleSystemParticle record = particle;
    record.remainingLifetime = std::min(record.remainingLifetime, record.startLifetime);
    state.maxSize = std::max(state.maxSize, LargestSize(record.startSize));
    // The negated test also turns away a NaN lifetime, which a plain "<= 0" would let through.
    if (!(record.remainingLifetime > 0.0f))
        return;
    EnsureSubEmitterPlaying();
    ParticleStore& store = *m_Particles;
    if (store.GetCount() == 0)
        ConfigureParticleArrays();
    EnableArraysForRecord(store, state, record, false);
    record.inheritedVelocity =
        m_Settings->moveWithTransform == kParticleSimulationWorld ? state.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    uint64_t n = 1;
    size_t old = 0;
    const size_t first = ReserveNewParticles(store, n, old);
    if (n == 0)
    {
        store.Resize(old);
        ReportRefusedGrowth();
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

// Null or a count below one empties the system. The records are filtered into a temporary list
// first, and the stored particles are overwritten only once the store has room for all that were
// kept.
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
        // Holds until the first usable record is in the list, so an empty store is configured
        // before that record switches on further arrays.
        if (store.GetCount() == 0 && records.empty())
            ConfigureParticleArrays();
        EnableArraysForRecord(store, state, record, true);
        records.push_back(record);
    }
    if (!store.hasRotationAxis)
        store.EnableRotationAxis();
    const size_t n = records.size();
    // The number of records serves as the growth limit too, so the system's maximum particle count
    // does not cut the list here.
    if (!store.GrowFor(n, n))
    {
        // The particles the system has stay as they were.
        m_State->refusedParticleCount = n;
        ReportRefusedGrowth();
        return;
    }
    store.Resize(n);
    const size_t held = std::min(n, store.GetCount());
    store.SetParticles(records.data(), static_cast<int32_t>(held), 0);
    // Records already past their lifetime go at once, with their death sub-emitters.
    {
        ParticleSystemUpdateData data(*this, GetParticleRenderer());
        size_t live = store.GetCount();
        for (size_t index = 0; index < live;)
        {
            // KillParticle moves the last particle into this slot and lowers live, so index stays
            // put to test the newcomer. An age of exactly 100 is kept.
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
        SetParticleRendererBounds(*renderer, GetWorldBounds());
        SetParticleRendererHasContent(*renderer, true);
    }
}
} // namespace morix
