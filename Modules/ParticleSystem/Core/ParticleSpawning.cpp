/*
 * Creates particles in a store and starts sub-emitters from particles that are born, collide or
 * die. A spawn keeps a fixed order: ReserveNewParticles opens whole groups of four,
 * InitializeNewParticles fills and advances them, and CloseGap joins them to the older particles.
 * TriggerSubEmitter turns one particle into a world-space event; the child's
 * EmitFromSubEmitterEvent follows the same order in its own store, then steps the new particles
 * through the time the parent has yet to simulate. Refused memory is noted in the state and logged
 * later by ReportRefusedGrowth.
 */
#include "Modules/ParticleSystem/Core/ParticleSpawning.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"

namespace morix
{
namespace
{
// Adding 3 and clearing the two low bits gives the next multiple of four: 5 becomes 8, while 0 and
// 8 stay.
size_t RoundUp4(size_t n) { return (n + 3) & ~size_t(3); }

// This test singles out local simulation, while ParticleWorldVelocity and MakeEvent single out
// world. A mode that is neither emits through the emitter's matrix and still has its particles
// converted by localToWorld.
Matrix4x4f EmissionMatrix(const ParticleSystemSettings& settings, const ParticleSystemState& state)
{
    if (settings.moveWithTransform == kParticleSimulationLocal)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        return identity;
    }
    return state.emitterLocalToWorld;
}

// Leaves out the translation column: a velocity is a direction, and the system's position must not
// be added to it.
Vector3f Upper3x3Times(const Matrix4x4f& m, const Vector3f& v)
{
    return Vector3f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z, m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z);
}

// The particle's velocity plus module velocity, in world space.
Vector3f ParticleWorldVelocity(const ParticleSystemSettings& settings, const ParticleSystemState& state, const ParticleStore& store,
                               size_t index)
{
    const Vector3f velocity(store.Floats(kParticleVelocityX)[index] + store.Floats(kParticleModuleVelocityX)[index],
                            store.Floats(kParticleVelocityY)[index] + store.Floats(kParticleModuleVelocityY)[index],
                            store.Floats(kParticleVelocityZ)[index] + store.Floats(kParticleModuleVelocityZ)[index]);
    return settings.moveWithTransform != kParticleSimulationWorld ? Upper3x3Times(state.localToWorld, velocity) : velocity;
}

// The event of the particle at index for one sub-emitter entry: world-space position and
// velocity, and the values the entry inherits.
SubEmitterEvent MakeEvent(const ParticleSystemSettings& settings, const ParticleSystemState& state, const ParticleStore& store,
                          size_t index, int32_t properties)
{
    SubEmitterEvent event{};
    Vector3f position(store.Floats(kParticlePositionX)[index], store.Floats(kParticlePositionY)[index],
                      store.Floats(kParticlePositionZ)[index]);
    if (settings.moveWithTransform != kParticleSimulationWorld)
        position = state.localToWorld.MultiplyPoint3(position);
    event.position = position;
    event.velocity = ParticleWorldVelocity(settings, state, store, index);
    // With all bits set each channel is 255, which is opaque white, the tint of an entry that does
    // not inherit colour.
    event.tint = (properties & kParticleInheritColor) != 0 ? store.Words(kParticleColor)[index] : 0xFFFFFFFFu;
    event.sizeMultiplier = Vector3f(1.0f, 1.0f, 1.0f);
    if ((properties & kParticleInheritSize) != 0)
    {
        // The size scale is preferred and the start size stands in without it. The x value fills
        // all three axes unless the store has 3D sizes with both other arrays present.
        const bool scaled = store.hasSizeScale && store.HasArray(kParticleSizeScaleX);
        const ParticleArrayId x = scaled ? kParticleSizeScaleX : kParticleStartSizeX;
        const float sx = store.Floats(x)[index];
        event.sizeMultiplier = Vector3f(sx, sx, sx);
        const ParticleArrayId y = scaled ? kParticleSizeScaleY : kParticleStartSizeY;
        const ParticleArrayId z = scaled ? kParticleSizeScaleZ : kParticleStartSizeZ;
        if (store.has3DSize && store.HasArray(y) && store.HasArray(z))
            event.sizeMultiplier = Vector3f(sx, store.Floats(y)[index], store.Floats(z)[index]);
    }
    if ((properties & kParticleInheritRotation) != 0)
    {
        const float rz = store.Floats(kParticleRotationZ)[index];
        event.rotationOffset = Vector3f(rz, rz, rz);
        if (store.has3DRotation && store.HasArray(kParticleRotationX))
            event.rotationOffset = Vector3f(store.Floats(kParticleRotationX)[index], store.Floats(kParticleRotationY)[index], rz);
        if (store.hasRotationAxis && store.HasArray(kParticleRotationAxisX))
            event.rotationAxis = Vector3f(store.Floats(kParticleRotationAxisX)[index], store.Floats(kParticleRotationAxisY)[index],
                                          store.Floats(kParticleRotationAxisZ)[index]);
    }
    event.lifetimeMultiplier = 1.0f;
    // Despite the field's name this is the parent's remaining life in seconds: at age 25 percent
    // of a 4 second life, 0.75 / 0.25 gives 3.
    if ((properties & kParticleInheritLifetime) != 0)
        event.lifetimeMultiplier =
            (1.0f - 0.01f * store.Floats(kParticleAgePercent)[index]) / store.Floats(kParticleInvStartLifetime)[index];
    // The parent's seed marks the group, so all particles of one event carry the same value.
    event.ribbonGroup = store.Words(kParticleRandomSeed)[index];
    event.parentRemaining = state.simulateRemaining;
    return event;
}
} // namespace

// The step a child uses to catch up with its parent. It is based on 0.02 outside play mode, and in
// play mode on the time manager's fixed step, unscaled if the system runs on unscaled time, or on
// the default constant when there is no manager.
float SubEmitterCatchUpStep(bool unscaledTime, float backlog, float duration)
{
    float base = 0.02f;
    if (IsPlayModeActive())
    {
        const TimeManager* time = TimeManagerInstance();
        base = time == nullptr ? TimeManager::kDefaultFixedDeltaTime
                               : (unscaledTime ? time->GetFixedTime().unscaledDeltaTime : time->GetFixedDeltaTime());
    }
    return ClampStepLength(backlog, base, base, duration);
}

// Lowers n to what fits, puts the previous count in old and returns the first new slot. New
// particles start on a group boundary so that four-lane passes over them leave the old ones alone.
// With 5 particles, a cap of 1000 and n of 3, first is 8 and the store is resized to 12; slots 5
// to 7 are a gap. The caller must end with CloseGap, or with Resize(old) when n comes back as 0.
size_t ParticleSystem::ReserveNewParticles(ParticleStore& store, uint64_t& n, size_t& old)
{
    const uint64_t count = store.GetCount();
    const uint64_t cap = static_cast<uint64_t>(std::max(0, m_Modules->initial.maxNumParticles));
    // A count already above a lowered cap leaves no room (rather than placing the surplus past it).
    const uint64_t room = count >= cap ? 0 : cap - count;
    n = std::min(n, room);
    const size_t first = RoundUp4(static_cast<size_t>(count));
    const size_t end = RoundUp4(first + static_cast<size_t>(n));
    // The arrays grow with the live particles, up to the cap, never to the cap at once.
    if (!store.GrowFor(end, RoundUp4(static_cast<size_t>(cap))))
    {
        // The storage could not be had: nothing is spawned and nothing is written; the main
        // thread says so (this may run in the update job).
        m_State->refusedParticleCount = std::max<uint64_t>(m_State->refusedParticleCount, count + n);
        n = 0;
        old = static_cast<size_t>(count);
        // The store was not resized, so the rounded first may lie past its end; the smaller value
        // leaves an empty range from first to the count.
        return std::min(first, store.GetCount());
    }
    // Happens with n at 0 as well, when the count may be rounded up past the live particles; old
    // lets the caller undo that.
    store.Resize(end);
    old = static_cast<size_t>(count);
    return first;
}

// Multiplies the velocity already in the store by the start speed, so the directions must be in
// place and a second call would apply the speed twice. first must be a multiple of four, as the
// loop reads and writes whole groups.
void ParticleSystem::ApplyStartSpeedAndInheritVelocity(ParticleStore& store, size_t first, const Vector3f& emitterVelocity,
                                                       const float times[4], bool applyStartSpeed, bool applyInheritVelocity)
{
    const size_t end = RoundUp4(store.GetCount());
    const InitialModule& initial = m_Modules->initial;
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    const uint32_t* seeds = store.Words(kParticleRandomSeed);
    if (applyStartSpeed)
    {
        for (size_t i = first; i < end; i += 4)
        {
            float draws[4];
            float speed[4];
            // The draw comes from the particle's seed and a constant, not from a running stream,
            // so the same seed gives the same draw whatever the order of spawning.
            Store4(draws, DrawParticleRandomFirst4(seeds + i, kParticleStartSpeedRandomConstant));
            initial.startSpeed.Evaluate4(times, draws, speed);
            const Float4 s = Load4(speed);
            StreamStore4(vx + i, Load4(vx + i) * s);
            StreamStore4(vy + i, Load4(vy + i) * s);
            StreamStore4(vz + i, Load4(vz + i) * s);
        }
    }
    // A constant share goes into the velocity now; a curve share keeps the emitter's velocity
    // for the module to apply over the lifetime.
    const InheritVelocityModule& inherit = m_Modules->inheritVelocity;
    if (applyInheritVelocity && inherit.enabled && inherit.InheritsAtBirth())
        inherit.ApplyAtBirth(store, first, store.GetCount(), emitterVelocity);
    // Completes the streamed stores above, which are weakly ordered, before other threads may be
    // told that the velocities are ready.
    StreamFence();
}

void ParticleSystemUpdateData::EmitParticles(ParticleStore& store, uint64_t rateCount, uint64_t n, float t, float spread, float offset)
{
    if (n == 0)
        return;
    size_t old = 0;
    const size_t first = system->ReserveNewParticles(store, n, old);
    const bool world = settings->moveWithTransform == kParticleSimulationWorld;
    const Vector3f velocity = world ? state->emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // Start curves are read at a share of the system's length: 1.5 seconds into a 5 second system
    // gives 0.3.
    const float time = t / settings->lengthInSec;
    const float times[4] = {time, time, time, time};
    InitializeNewParticles(state->emission, world, velocity, EmissionMatrix(*settings, *state), store, spread, offset, first, times,
                           rateCount, n, true);
    // Also needed when n fell to 0, since the reservation may have rounded the count up.
    store.CloseGap(first, old, static_cast<size_t>(n));
}

// Fills the reserved slots from first to the end of the store, padding lanes included, then takes
// each group through its own partial step as if its particles had been born at different moments
// within the spread. n goes down with each particle that dies on the way, so the caller must pass
// the changed value to CloseGap.
void ParticleSystemUpdateData::InitializeNewParticles(EmissionState& emission, bool applyInheritVelocity, const Vector3f& emitterVelocity,
                                                      const Matrix4x4f& matrix, ParticleStore& store, float spread, float offset,
                                                      size_t first, const float times[4], uint64_t rateCount, uint64_t& n, bool computeAxes)
{
    // The second test catches a refused reservation, where first equals the unchanged count.
    if (n == 0 || first >= store.GetCount())
        return;
    ParticleSystemModules& m = *modules;
    m.initial.Spawn(store, matrix, first, times);
    if (m.shape.enabled)
    {
        Matrix3x3f basis;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                basis.Get(row, column) = matrix.Get(row, column);
        m.shape.PlaceParticles(*state, store, emission.interval, emission.accumulator, basis, first, computeAxes, n);
    }
    if (m.lights.enabled)
        m.lights.SelectNewParticles(store, first, n);
    // Follows Spawn and the shape because it scales the velocities they leave.
    system->ApplyStartSpeedAndInheritVelocity(store, first, emitterVelocity, times, true, applyInheritVelocity);

    // Sizes are computed group by group here when the step needs them; otherwise that is left to
    // the caller, as Emit does after spawning.
    const bool sizes = system->NeedsSizesDuringStep();
    const size_t end = store.GetCount();
    for (size_t group = first; group < end; group += 4)
    {
        ParticleStepLengths steps;
        float shares[4];
        for (size_t lane = 0; lane < 4; ++lane)
        {
            const uint64_t k = group + lane - first;
            // The first rateCount particles are spread over the step and the others get share 0.
            // With an interval of 0.25, an accumulator of 0.5 and k of 2, the share is 2.5 * 0.25
            // = 0.625; a spread of 0.02 then gives a partial step of 0.0125 seconds. The clamp
            // keeps that step within the spread.
            const float share =
                k < rateCount ? std::min(1.0f, std::max(0.0f, (static_cast<float>(k) + emission.accumulator) * emission.interval)) : 0.0f;
            shares[lane] = share;
            steps.values[lane] = spread * share;
        }
        // Comes before the move, which has to see the velocities as the modules leave them for
        // this partial step.
        IntegrateModules(store, group, group + 4, steps, false);
        // Back along the emitter's path by the particle's share of the spread, then forward by
        // its own motion over the same time.
        const Float4 dt = Load4(steps.values);
        // With share 0.625, offset 0 and spread 0.02, back is 0.0125 seconds, so an emitter moving
        // at 10 units per second places the particle 0.125 units behind.
        const Float4 back = (Load4(shares) + offset) * spread;
        const ParticleArrayId positions[3] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ};
        const ParticleArrayId velocities[3] = {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        const ParticleArrayId moduleVelocities[3] = {kParticleModuleVelocityX, kParticleModuleVelocityY, kParticleModuleVelocityZ};
        const float source[3] = {emitterVelocity.x, emitterVelocity.y, emitterVelocity.z};
        for (int axis = 0; axis < 3; ++axis)
        {
            float* p = store.Floats(positions[axis]) + group;
            const Float4 moved = Load4(p) - Splat4(source[axis]) * back;
            Store4(p, moved + (Load4(store.Floats(velocities[axis]) + group) + Load4(store.Floats(moduleVelocities[axis]) + group)) * dt);
        }
        float* age = store.Floats(kParticleAgePercent) + group;
        // Age is a percentage of the start lifetime: 0.0125 seconds of a 2 second life adds 0.0125
        // * 100 * 0.5 = 0.625.
        Store4(age, Load4(age) + dt * 100.0f * Load4(store.Floats(kParticleInvStartLifetime) + group));
        if (store.hasAngularVelocity && store.HasArray(kParticleAngularVelocityZ))
        {
            float* rz = store.Floats(kParticleRotationZ) + group;
            Store4(rz, Load4(rz) + Load4(store.Floats(kParticleAngularVelocityZ) + group) * dt);
            if (store.has3DRotation && store.HasArray(kParticleRotationX) && store.HasArray(kParticleAngularVelocityX))
            {
                float* rx = store.Floats(kParticleRotationX) + group;
                float* ry = store.Floats(kParticleRotationY) + group;
                Store4(rx, Load4(rx) + Load4(store.Floats(kParticleAngularVelocityX) + group) * dt);
                Store4(ry, Load4(ry) + Load4(store.Floats(kParticleAngularVelocityY) + group) * dt);
            }
        }
        if (sizes)
            system->ApplySizeModules(store, group, group + 4);
        // Last in the group, so birth sub-emitters start from the particle as moved, aged and
        // sized by its partial step.
        if (m.sub.enabled)
            m.sub.Update(*this, store, group, group + 4, steps);
    }

    // Particles that died within their partial step go at once; the reserved end is the count.
    size_t count = store.GetCount();
    // The index does not advance after a kill, because another particle now sits in that slot and
    // needs the same test.
    for (size_t index = first; index < count;)
    {
        if (store.Floats(kParticleAgePercent)[index] > 100.0f)
        {
            KillParticle(store, index, count);
            n = n > 0 ? n - 1 : 0;
        }
        else
            ++index;
    }
}

// Fires the death sub-emitters first and removes the particle second, since the events are read
// from the slot that the removal overwrites. count comes back as the store's new count, and a
// sweep must use it as its limit.
void ParticleSystemUpdateData::KillParticle(ParticleStore& store, size_t index, size_t& count)
{
    if (count == 0 || index >= count)
        return;
    for (int32_t entry = 0; entry < deathCount && deathEmitters != nullptr; ++entry)
    {
        // A fresh stream per dead particle: its seed and the parent's emission stream.
        EmissionState random;
        random.random.SetSeed(store.Words(kParticleRandomSeed)[index] + state->emission.random.GetSeedWord());
        // t0 and t1 are both 0, so the event has no spread, and the spawn time of 1 is the end of
        // the normalised range. The children therefore start where the parent died.
        TriggerSubEmitter(random, store, kParticleSubEmitterDeath, entry, 0.0f, 0.0f, 1.0f, 0.0f, index);
    }
    // The last particle moves into the hole; the store's count is the sweep's count.
    store.KillParticle(index);
    count = store.GetCount();
}

// Birth entries emit by the child's rates over the span from t0 to t1; collision and death entries
// emit the child's first burst at once. kind also serves as the index into the three small tables,
// so its values must keep the order birth, collision, death.
void ParticleSystemUpdateData::TriggerSubEmitter(EmissionState& emission, ParticleStore& store, ParticleSubEmitterType kind, int32_t entry,
                                                 float t0, float t1, float time, float duration, size_t index)
{
    const int32_t kindCounts[3] = {birthCount, collisionCount, deathCount};
    const int32_t kindStarts[3] = {0, birthCount, birthCount + collisionCount};
    const ParticleSubEmitterEntry* const kinds[3] = {birthEmitters, collisionEmitters, deathEmitters};
    if (kind < 0 || kind > 2 || kinds[kind] == nullptr || entry < 0 || entry >= kindCounts[kind] || index >= store.GetCount())
        return;
    // The entry's place when the three lists are laid end to end: with 2 birth and 1 collision
    // entries, the first death entry is number 3.
    const int32_t tableIndex = kindStarts[kind] + entry;
    const ParticleSubEmitterEntry& target = kinds[kind][entry];
    ParticleSystem& child = *target.system;
    const EmissionModule& childEmission = child.GetModules().emission;
    // Guards the read of bursts[0] below; a child without bursts emits nothing on a collision or
    // death.
    if (kind != kParticleSubEmitterBirth && childEmission.GetBurstCount() < 1)
        return;
    // Emission over distance works on a copy, so whatever it changes there does not shift the
    // state that emission over time starts from.
    EmissionState distanceState = emission;
    uint64_t distanceCount = 0;
    uint64_t n = 0;
    uint64_t rateCount = 0;
    if (kind == kParticleSubEmitterBirth)
    {
        // The event is made only once there is something to emit: most births emit nothing in a step.
        if (childEmission.rateOverDistance.scalar != 0.0f)
            distanceCount = childEmission.EmitOverDistance(distanceState, ParticleWorldVelocity(*settings, *state, store, index), t1,
                                                           t1 - t0, duration);
        n = childEmission.EmitOverTime(emission, rateCount, t0, t1, duration);
    }
    else
        n = static_cast<uint64_t>(std::max(0, EmissionModule::BurstCount(emission, childEmission.bursts[0], time)));
    if (distanceCount == 0 && n == 0)
        return;
    SubEmitterEvent event = MakeEvent(*settings, *state, store, index, target.properties);
    event.entryIndex = tableIndex;
    event.spread = t1 - t0;
    event.spawnTime = time;
    if (distanceCount != 0)
    {
        event.random = &distanceState;
        event.count = distanceCount;
        event.rateCount = distanceCount;
        child.EmitFromSubEmitterEvent(event);
    }
    if (n != 0)
    {
        event.random = &emission;
        event.count = n;
        // Stays 0 for collisions and deaths, which gives each of their particles share 0 and no
        // partial step.
        event.rateCount = rateCount;
        child.EmitFromSubEmitterEvent(event);
    }
}

// Runs on the child system. It builds a matrix that faces along the parent particle's velocity,
// spawns with the inherited values set as overrides, and then simulates the newcomers alone over
// the parent's remaining time so that both systems end at the same moment.
void ParticleSystem::EmitFromSubEmitterEvent(const SubEmitterEvent& event)
{
    InitialModule& initial = m_Modules->initial;
    // Particles that would not outlive the backlog are not made: a start lifetime of 0.5 with 0.6
    // seconds left to simulate emits none.
    if (event.count == 0 || event.parentRemaining >= initial.startLifetime.scalar)
        return;
    ParticleSystemState& state = *m_State;
    const ParticleSystemSettings& settings = *m_Settings;
    const float speed =
        std::sqrt(event.velocity.x * event.velocity.x + event.velocity.y * event.velocity.y + event.velocity.z * event.velocity.z);
    // A particle that hardly moves gets a zero direction instead of a division by nearly zero;
    // when no rotation can be built from it, the identity is used.
    const Vector3f direction = speed > 0.00001f ? event.velocity / speed : Vector3f(0.0f, 0.0f, 0.0f);
    const float e = std::fabs(direction.z);
    // Blends the up vector from z to y as the motion turns towards z, so that it is never parallel
    // to the direction. Motion along x has up (0, 0, 1), motion along z has up (0, 1, 0).
    const Vector3f up = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - e) + Vector3f(0.0f, 1.0f, 0.0f) * e;
    Matrix3x3f look;
    if (!LookRotationToMatrix(direction, up, look))
        look.SetIdentity();
    const Matrix3x3f rotation = look * state.emitterRotationMatrix;
    Matrix4x4f matrix;
    matrix.SetIdentity();
    matrix.FromMatrix3x3(rotation);
    matrix.Get(0, 3) = event.position.x;
    matrix.Get(1, 3) = event.position.y;
    matrix.Get(2, 3) = event.position.z;
    Vector3f velocity = event.velocity;
    if (settings.moveWithTransform != kParticleSimulationWorld)
    {
        // The event is in world space, so both the matrix and the velocity must be brought into
        // the space this system simulates in.
        matrix = state.worldToLocal * matrix;
        velocity = Upper3x3Times(state.worldToLocal, velocity);
    }
    matrix.Scale(state.emitterScale);
    const float catchUp = SubEmitterCatchUpStep(settings.useUnscaledTime, event.parentRemaining, settings.lengthInSec);

    const ColorRGBA32 tint(static_cast<uint8_t>(event.tint), static_cast<uint8_t>(event.tint >> 8), static_cast<uint8_t>(event.tint >> 16),
                           static_cast<uint8_t>(event.tint >> 24));
    // The overrides live in the initial module, which the child's own emission uses too.
    // ResetSpawnOverrides must follow the spawn, or later particles would take on this parent's
    // values.
    initial.SetSpawnOverrides(tint, event.sizeMultiplier, event.rotationOffset, event.rotationAxis, event.ribbonGroup,
                              event.lifetimeMultiplier);
    ParticleStore& store = *m_Particles;
    uint64_t count = event.count;
    size_t old = 0;
    const size_t first = ReserveNewParticles(store, count, old);
    ParticleSystemUpdateData data(*this, nullptr);
    const float times[4] = {event.spawnTime, event.spawnTime, event.spawnTime, event.spawnTime};
    const Vector3f& axis = event.rotationAxis;
    // A rotation axis of almost no length counts as not inherited, and the shape then computes the
    // axes.
    const bool computeAxes = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z < 0.00001f;
    data.InitializeNewParticles(*event.random, true, velocity, matrix, store, event.spread, 0.0f, first, times, event.rateCount, count,
                                computeAxes);
    initial.ResetSpawnOverrides();

    // The lower limit on the step keeps the loop below from running an enormous number of rounds.
    if (catchUp > 0.0001f && catchUp <= event.parentRemaining && store.GetCount() > first && count != 0)
    {
        int32_t remainingNew = static_cast<int32_t>(std::min<uint64_t>(count, 0x7FFFFFFF));
        const ParticleStepLengths steps = ParticleStepLengths::Splat(catchUp);
        // Whole steps only: a backlog of 0.05 with a step of 0.02 runs twice, and the last 0.01 is
        // dropped. Starting at first leaves the child's older particles untouched.
        for (float remaining = event.parentRemaining; remaining >= catchUp && store.GetCount() > first; remaining -= catchUp)
        {
            data.IntegrateModules(store, first, store.GetCount(), steps, true);
            data.AgeAndMove(store, first, steps, &remainingNew);
            data.RunEventModules(store, first, steps);
        }
        count = static_cast<uint64_t>(std::max(0, remainingNew));
    }
    // Keeps the count within the slots that are left, in case fewer particles remain past first
    // than were counted.
    if (first + count > store.GetCount())
        count = store.GetCount() > first ? store.GetCount() - first : 0;
    store.CloseGap(first, old, static_cast<size_t>(count));
}

// Emits at the transform's present pose, though the state may still hold the pose of the last
// update. The pose fields are saved, refreshed for the spawn and put back afterwards.
void ParticleSystem::Emit(int32_t count)
{
    if (count < 1)
        return;
    EnsureSubEmitterPlaying();
    ParticleStore& store = *m_Particles;
    if (store.GetCount() == 0)
        ConfigureParticleArrays();
    ParticleSystemState& state = *m_State;
    const Matrix4x4f localToWorld = state.localToWorld;
    const Matrix4x4f worldToLocal = state.worldToLocal;
    const Quaternionf emitterRotation = state.emitterRotation;
    const Matrix3x3f emitterRotationMatrix = state.emitterRotationMatrix;
    const Vector3f shapeScale = state.shapeScale;
    const Vector3f emitterScale = state.emitterScale;
    GameObject* gameObject = GetGameObjectPtr();
    if (Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr)
        UpdateEmitterTransform(*transform);
    ShapeModule& shape = m_Modules->shape;
    if (shape.enabled)
        shape.BeginMeshEmission(state.worldToLocal);
    const size_t before = store.GetCount();
    {
        ParticleSystemUpdateData data(*this, GetParticleRenderer());
        // With no rate share and no spread, the particles are born together, without a shift along
        // the emitter's path.
        data.EmitParticles(store, 0, static_cast<uint64_t>(count), state.time, 0.0f, 0.0f);
    }
    // Starts at the group that holds the first new slot: with 5 particles before, that is slot 4,
    // whose size is worked out again. If sizes are needed during the step, InitializeNewParticles
    // has done this already.
    if (!NeedsSizesDuringStep())
        ApplySizeModules(store, before - before % 4, store.GetCount());
    // The emission matrix keeps what was just read; the rest goes back for the next update.
    state.localToWorld = localToWorld;
    state.worldToLocal = worldToLocal;
    state.emitterRotation = emitterRotation;
    state.emitterRotationMatrix = emitterRotationMatrix;
    state.shapeScale = shapeScale;
    state.emitterScale = emitterScale;
    if (shape.enabled)
        shape.EndMeshEmission();
    ReportRefusedGrowth();
}

// The main-thread half of a refused reservation, which may have happened in the update job where
// only the number is noted.
void ParticleSystem::ReportRefusedGrowth()
{
    ParticleSystemState& state = *m_State;
    if (state.refusedParticleCount == 0)
        return;
    const GameObject* gameObject = GetGameObjectPtr();
    MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Particle system \"%s\" could not get the memory for %llu particles; it keeps its %llu",
                           gameObject != nullptr ? gameObject->GetName() : "", static_cast<unsigned long long>(state.refusedParticleCount),
                           static_cast<unsigned long long>(GetParticleCount()));
    // Cleared so that one refusal is logged once, and so that the next report does not carry an
    // old maximum.
    state.refusedParticleCount = 0;
}
} // namespace morix
