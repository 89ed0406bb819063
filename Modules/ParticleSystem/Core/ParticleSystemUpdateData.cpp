/*
 * Advances a particle system by one update. Prepare gathers what the modules need and lays out the
 * sub-emitter table; Run turns the time passed into steps and ends by calling Release, which drops
 * what was gathered. A step ages, moves and emits particles in the store or, on the procedural
 * path, only ages and records emission batches, from which MaterializeBatches then builds the
 * store once. Time too short for a step waits in simulateRemaining for the next update. The record
 * points into its owner's settings, state and modules, so the owner must outlive it.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Simd/Float4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"
#include "Modules/ParticleSystem/Particles/ParticleRandom01.h"
#include "Modules/ParticleSystem/Values/ParticleRandom.h"

namespace morix
{
namespace
{
// Adding 3 and clearing the low two bits gives the next multiple of four: 5 becomes 8, and 4 stays
// 4.
size_t RoundUpTo4(size_t n) { return (n + 3) & ~size_t(3); }

float MaximumParticleDeltaTime()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetMaximumParticleDeltaTime() : TimeManager::kDefaultMaximumParticleDeltaTime;
}

// Outside play mode the step is a constant 0.02 seconds, whatever the time manager holds. The
// unscaled choice counts only in play mode with a time manager present.
float FixedStepLength(bool unscaled)
{
    if (!IsPlayModeActive())
        return 0.02f;
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return TimeManager::kDefaultFixedDeltaTime;
    return unscaled ? time->GetFixedTime().unscaledDeltaTime : time->GetFixedDeltaTime();
}

// The record's sub-emitter emission: the update that made the record emits.
void TriggerRecordSubEmitter(ParticleUpdateRecord& update, EmissionState& emission, ParticleStore& store, ParticleSubEmitterType kind,
                             int32_t entry, float t0, float t1, float time, float duration, size_t index)
{
    // The cast holds because the constructor, which installs this function as triggerSubEmitter,
    // runs only for a ParticleSystemUpdateData.
    static_cast<ParticleSystemUpdateData&>(update).TriggerSubEmitter(emission, store, kind, entry, t0, t1, time, duration, index);
}
} // namespace

// Lengthens the step while much time is waiting, so that a long backlog takes fewer steps. With a
// base step of 0.02 and a duration of 5, a backlog of 12 gives steps of 1 second; at 5 or below
// the base step returns. A step that is already longer than the limit is kept. The limit itself is
// cut to the duration, so a short loop of 0.5 seconds is not stepped by a whole second.
float ClampStepLength(float backlog, float lastStep, float baseStep, float duration)
{
    if (backlog > 10.0f)
        return lastStep > 1.0f ? lastStep : std::min(duration, 1.0f);
    if (backlog > 5.0f)
        return lastStep > 0.2f ? lastStep : std::min(duration, 0.2f);
    return baseStep;
}

ParticleSystemUpdateData::ParticleSystemUpdateData(ParticleSystem& owner) : ParticleSystemUpdateData(owner, owner.GetParticleRenderer()) {}

ParticleSystemUpdateData::ParticleSystemUpdateData(ParticleSystem& owner, const ParticleSystemRenderer* ownerRenderer)
    : renderer(ownerRenderer)
{
    system = &owner;
    settings = &owner.GetSettings();
    state = &owner.GetState();
    modules = &owner.GetModules();
    rendererSettings = GetParticleRendererSettings(ownerRenderer);
    triggerSubEmitter = &TriggerRecordSubEmitter;
    frameTime = GetParticleTimeNow();
}

// Call before Run: the sub-emitter table, force sources and collision data used by the steps are
// made here. Modules that are switched off are passed over.
void ParticleSystemUpdateData::Prepare()
{
    m_Prepared = true;
    if (modules->sub.enabled)
        BuildSubEmitterTable();
    if (modules->externalForces.enabled)
        modules->externalForces.GatherForceSources(*this);
    if (modules->collision.enabled)
        modules->collision.PrepareUpdate(*this);
    if (modules->shape.enabled)
        modules->shape.BeginMeshEmission(state->worldToLocal);
    if (modules->lights.enabled)
        modules->lights.UpdateTemplate();
}

// Lists the children in one array ordered by birth, collision and death, and points three ranges
// into it. The array belongs to this record until Release; the child systems do not.
void ParticleSystemUpdateData::BuildSubEmitterTable()
{
    dynamic_array<ParticleSystem*> children(kMemTempAlloc);
    dynamic_array<int32_t> properties(kMemTempAlloc);
    system->ListSubEmitters(children, &properties, birthCount, collisionCount, deathCount);
    subEmitterCount = children.size();
    if (subEmitterCount == 0)
        return;
    subEmitterTable = static_cast<ParticleSubEmitterEntry*>(
        MORIX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(ParticleSubEmitterEntry) * static_cast<size_t>(subEmitterCount), 16));
    // Without memory the update goes on with no sub-emitters: the counts must be zero, as other
    // code tests them, not the pointer, before it uses the table.
    if (subEmitterTable == nullptr)
    {
        subEmitterCount = 0;
        birthCount = collisionCount = deathCount = 0;
        return;
    }
    for (size_t i = 0; i < children.size(); ++i)
    {
        ParticleSystem& child = *children[i];
        // A child still updating from an earlier chain is completed before its store is
        // configured: the parent then spawns into it only after that job.
        if (child.jobPending && &child != system)
        {
            MORIX_LOG_ERROR_OBJECT(system->GetInstanceID(), "Sub-emitters must be children of the system that spawns them");
            child.jobPending = false;
            SyncJobGroup(child.updateJob);
        }
        child.ConfigureParticleArrays();
        ParticleSystemState& childState = child.GetState();
        // With stopEmitting set, a child's own step loop emits nothing.
        childState.stopEmitting = true;
        childState.settingsDirty = true;
        childState.isSubEmitter = true;
        if (child.GetModules().shape.enabled)
            child.GetModules().shape.BeginMeshEmission(childState.worldToLocal);
        subEmitterTable[i] = ParticleSubEmitterEntry{properties[i], &child};
    }
    // With 2 birth, 1 collision and 3 death entries, the collision range starts at entry 2 and the
    // death range at entry 3.
    birthEmitters = subEmitterTable;
    collisionEmitters = subEmitterTable + birthCount;
    deathEmitters = subEmitterTable + birthCount + collisionCount;
}

// Frees the table and clears the pointers and counts with it, so that a second call has no table
// to free and no count refers to entries that are gone.
void ParticleSystemUpdateData::Release()
{
    if (subEmitterTable != nullptr)
        MORIX_FREE(kMemTempJobAlloc, subEmitterTable);
    subEmitterTable = nullptr;
    birthEmitters = collisionEmitters = deathEmitters = nullptr;
    subEmitterCount = 0;
    birthCount = collisionCount = deathCount = 0;
    // Also when the module was switched off since, or its planes were made without the rest.
    modules->collision.ReleaseUpdateCache(*this);
    modules->externalForces.ReleaseForceSources(*this);
    m_Prepared = false;
}

// Order matters here: the emitter's velocity is settled first, as emission depends on it, then the
// store is configured, then the steps run, and the bounds follow from where the particles end up.
void ParticleSystemUpdateData::Run(ParticleUpdateFlags flags, int32_t budget, float dt)
{
    ParticleStore& store = system->GetParticles();
    // Never more than two accumulators, however many birth sub-emitters there are: 5 of them still
    // give 2.
    if (modules->sub.enabled && birthCount != 0)
        store.SetEmitAccumulatorCount(std::min(birthCount, 2));
    // Rounded up to a multiple of four, so a budget of 10 becomes 12. The sum is made in 64 bits,
    // where a budget near the 32-bit limit cannot overflow.
    raycastBudget = (static_cast<int64_t>(budget) + 3) & ~int64_t(3);
    const Vector3f position = system->GetEmitterPosition();
    if (state->firstUpdate)
    {
        // With both positions equal, the first update sees a velocity of zero from movement, not a
        // leap from wherever the position stood before.
        state->previousPosition = position;
        // The delay is drawn once, and only for a system that has not run or been culled yet. The
        // generator starts from the system's seed, so the same seed gives the same delay.
        if (state->time == 0.0f && state->cullTime == 0.0 && !state->startDelayDrawn)
        {
            state->startDelayDrawn = true;
            XorshiftRandom random(settings->randomSeed);
            const float r = DrawParticleRandom01(random);
            state->delayRemaining = settings->startDelay.Evaluate(0.0f, r);
        }
        state->firstUpdate = false;
    }
    // A very small dt would blow up the division, so the last velocity stands; it also stands
    // while the system is not playing.
    if (state->playState == kParticlePlaying && dt > 0.0001f)
    {
        // The body's own velocity plus the emitter's movement relative to the body. With dt 0.5, a
        // body going from 0 to 1 and an emitter from 2 to 3.5, the relative part is ((0 - 2) - (1
        // - 3.5)) / 0.5 = 1; with a body velocity of 2 the sum is 3.
        if (state->hasRigidbodyPosition)
            state->emitterVelocity =
                ((state->previousRigidbodyPosition - state->previousPosition) - (state->rigidbodyPosition - position)) / dt +
                state->rigidbodyVelocity;
        else
            state->emitterVelocity = (position - state->previousPosition) / dt;
    }
    store.CollisionEvents().clear();
    system->ConfigureParticleArrays(renderer);
    if (modules->collision.enabled)
        modules->collision.BeginUpdate(*this, store);

    // A negative simulation speed counts as zero: time stands still and never runs backwards.
    const float simulated = std::max(0.0f, settings->simulationSpeed) * dt;
    float stepLength;
    if (HasAnyFlag(flags, kParticleUpdateFixedStep))
        stepLength = FixedStepLength(settings->useUnscaledTime);
    else
    {
        const float maximum = MaximumParticleDeltaTime();
        // Splits the time into equal steps no longer than the maximum: 0.1 seconds with a maximum
        // of 0.03 gives ceil(3.33) = 4 steps of 0.025.
        stepLength = simulated > maximum ? simulated / std::ceil(simulated / maximum) : simulated;
    }
    // A step of zero would never use up the remaining time, and StepLoop would not end; such an
    // update simulates nothing and goes straight to Release.
    if (stepLength >= 0.00001f)
    {
        if (state->playState == kParticlePlaying)
        {
            // Added to what the last update left over. With a fixed step of 0.02 and 0.05
            // simulated, two steps run and 0.01 is carried on.
            state->simulateRemaining += simulated;
            // Emission over distance is done once for the whole update, before the steps, from the
            // velocity found above.
            if (!state->stopEmitting && modules->emission.enabled && modules->emission.rateOverDistance.scalar > 0.0f)
            {
                float t = state->time + state->simulateRemaining;
                // The system time at the end of this update, kept within the duration: at length
                // 5, time 4.8 and 0.5 remaining, a looping system gets 0.3 and any other gets 5.
                t = settings->looping ? std::fmod(t, settings->lengthInSec) : std::min(settings->lengthInSec, t);
                const uint64_t n =
                    modules->emission.EmitOverDistance(state->emission, state->emitterVelocity, t, simulated, settings->lengthInSec);
                EmitParticles(store, n, n, t, simulated, 0.0f);
            }
            StepLoop(store, flags, stepLength);
            // The procedural steps only kept batches, so the particles are built here, before the
            // bounds are taken from them.
            if (HasAnyFlag(flags, kParticleUpdateProcedural))
                MaterializeBatches(store);
        }
        system->UpdateBounds(renderer);
        for (uint64_t i = 0; i < subEmitterCount; ++i)
            subEmitterTable[i].system->GetModules().shape.EndMeshEmission();
        modules->shape.EndMeshEmission();
    }
    Release();
}

// Uses up simulateRemaining in whole steps. In each, the clock advances first, the existing
// particles are stepped next and new ones are emitted last, so a particle born in a step is not
// also moved by that step's full length.
void ParticleSystemUpdateData::StepLoop(ParticleStore& store, ParticleUpdateFlags flags, float baseStep)
{
    const bool procedural = HasAnyFlag(flags, kParticleUpdateProcedural);
    // Kept from before the loop: the start delay below counts down only in an update that began at
    // time 0, and the clock moves during the loop.
    const float entryTime = state->time;
    const float duration = settings->lengthInSec;
    float step = baseStep;
    while (state->simulateRemaining >= step)
    {
        step = ClampStepLength(state->simulateRemaining, step, baseStep, duration);
        const float stepStart = state->time;
        // The clock stands until the start delay has run out.
        if (state->delayRemaining == 0.0f)
        {
            state->time += step;
            if (!settings->looping)
                state->time = std::min(duration, state->time);
            else if (state->time > duration)
            {
                // Subtracting the duration keeps the overshoot: at length 5, a time of 4.9 plus a
                // step of 0.2 goes on at 0.1. Only one duration is taken off per step.
                state->loopCount += 1;
                state->time -= duration;
            }
        }
        // The time still to simulate after this step, counted in steps: 0.05 remaining at a step
        // of 0.02 gives 1.5. It tells EmitParticles how far behind the end of the update the new
        // particles are born.
        const float offset = std::max(0.0f, state->simulateRemaining / step - 1.0f);
        if (!settings->looping && !state->stopEmitting && state->time >= duration)
            system->Stop(kParticleStopEmitting, renderer, frameTime);

        if (procedural)
        {
            // Only the batches grow older here; their particles get their places from that age in
            // MaterializeBatches.
            for (EmissionBatch& batch : state->emissionBatches)
                batch.age += step;
        }
        else
        {
            const ParticleStepLengths steps = ParticleStepLengths::Splat(step);
            IntegrateModules(store, 0, store.GetCount(), steps, true);
            AgeAndMove(store, 0, steps, nullptr);
            RunEventModules(store, 0, steps);
        }

        if (!state->stopEmitting)
        {
            float emitted = step;
            // The delay eats into the step and only the rest emits. With a delay of 0.03 and steps
            // of 0.02, the first step leaves 0.01 and emits nothing; the second ends the delay and
            // emits for 0.01.
            if (entryTime == 0.0f && state->delayRemaining > 0.0f)
            {
                const float before = state->delayRemaining;
                const float left = before - step;
                state->delayRemaining = left >= 0.0f ? left : 0.0f;
                emitted = std::max(0.0f, step - before);
            }
            if (emitted > 0.0f && modules->emission.enabled)
            {
                uint64_t rateCount = 0;
                const uint64_t n = modules->emission.EmitOverTime(state->emission, rateCount, stepStart, state->time, duration);
                if (procedural)
                    RecordEmissionBatch(*system, rateCount, n, state->time, emitted);
                else
                    EmitParticles(store, rateCount, n, state->time, emitted, offset);
            }
        }
        state->simulateRemaining -= step;
        // The external forces find their sources by the bounds, which the step moved.
        if (!procedural && state->simulateRemaining >= step && modules->externalForces.enabled)
            system->UpdateBounds(renderer);
    }
    // When no module needs sizes inside a step, they are worked out once here for all particles;
    // otherwise RunEventModules has already done it in each step.
    if (!system->NeedsSizesDuringStep())
        system->ApplySizeModules(store, 0, store.GetCount());
}

// Steps the particles from first on, without touching the system's clock, its backlog or its
// emission, which StepLoop handles for itself.
void ParticleSystemUpdateData::RunOneStep(ParticleStore& store, size_t first, float stepLength)
{
    const ParticleStepLengths steps = ParticleStepLengths::Splat(stepLength);
    IntegrateModules(store, first, store.GetCount(), steps, true);
    AgeAndMove(store, first, steps, nullptr);
    RunEventModules(store, first, steps);
}

// Lets the modules change velocities and rotations before AgeAndMove applies them. Order matters:
// the velocity clamp follows the velocity, noise and force modules, and rotation by speed follows
// the clamp, so each works on what the earlier ones left in the store.
void ParticleSystemUpdateData::IntegrateModules(ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps,
                                                bool advanceShape)
{
    ParticleSystemModules& m = *modules;
    // Done before the empty range returns, so the shape's phases keep advancing while there are no
    // particles.
    if (advanceShape && m.shape.enabled)
        m.shape.AdvancePhases(*settings, *state, steps);
    if (first == end)
        return;
    m.initial.IntegrateGravity(*settings, *state, store, first, end, steps, m.rotation.enabled || m.rotationBySpeed.enabled);
    const float direction = m.initial.randomizeRotationDirection;
    // The same value for each of the four lanes the modules work in.
    const float randomizeDirection[4] = {direction, direction, direction, direction};
    if (m.rotation.enabled)
        m.rotation.Update(*this, store, first, end, steps, randomizeDirection);
    if (m.velocity.enabled)
        m.velocity.Update(*this, store, first, end, steps);
    if (m.noise.enabled)
        m.noise.Update(*this, store, first, end, steps, state->time, advanceShape);
    if (m.inheritVelocity.enabled)
        m.inheritVelocity.Update(*this, store, first, end, steps);
    if (m.force.enabled)
        m.force.Update(*this, store, first, end, steps);
    if (m.externalForces.enabled)
        m.externalForces.Update(*this, store, first, end, steps);
    if (m.clampVelocity.enabled)
        m.clampVelocity.Update(*this, store, first, end, steps);
    if (m.rotationBySpeed.enabled)
        m.rotationBySpeed.Update(*this, store, first, end, steps, randomizeDirection);
    if (m.customData.enabled)
        m.customData.Update(store, first, end);
}

// Ages and moves four particles at a time, then removes the expired ones. The arrays must be
// readable and writable up to the next multiple of four above the count, because the last group is
// handled whole.
void ParticleSystemUpdateData::AgeAndMove(ParticleStore& store, size_t first, const ParticleStepLengths& steps, int32_t* removalCounter)
{
    const TrailModule& trail = modules->trail;
    const bool trailsOutlive = trail.enabled && trail.mode == kParticleTrailPerParticle && !trail.dieWithParticles;
    const size_t end = RoundUpTo4(store.GetCount());
    float* age = store.Floats(kParticleAgePercent);
    const float* invLifetime = store.Floats(kParticleInvStartLifetime);
    float* px = store.Floats(kParticlePositionX);
    float* py = store.Floats(kParticlePositionY);
    float* pz = store.Floats(kParticlePositionZ);
    float* vx = store.Floats(kParticleVelocityX);
    float* vy = store.Floats(kParticleVelocityY);
    float* vz = store.Floats(kParticleVelocityZ);
    float* mx = store.Floats(kParticleModuleVelocityX);
    float* my = store.Floats(kParticleModuleVelocityY);
    float* mz = store.Floats(kParticleModuleVelocityZ);
    const float* speed = store.Floats(kParticleSpeedModifier);
    // Rotation arrays are optional. Spin about Z needs its angular velocity; the X and Y axes are
    // added only when the store keeps 3D rotation as well.
    const bool rotate = store.hasAngularVelocity && store.Floats(kParticleAngularVelocityZ) != nullptr;
    const bool rotate3D =
        rotate && store.has3DRotation && store.Floats(kParticleAngularVelocityX) != nullptr && store.Floats(kParticleRotationX) != nullptr;
    float* rz = store.Floats(kParticleRotationZ);
    const float* wz = store.Floats(kParticleAngularVelocityZ);
    float* rx = store.Floats(kParticleRotationX);
    float* ry = store.Floats(kParticleRotationY);
    const float* wx = store.Floats(kParticleAngularVelocityX);
    const float* wy = store.Floats(kParticleAngularVelocityY);
    const Float4 s = Load4(steps.values);
    // Ages are in percent of the lifetime: with a lifetime of 2 seconds the inverse is 0.5, and a
    // step of 0.02 adds 0.5 * 2 = 1 percent.
    const Float4 ageStep = s * 100.0f;
    const size_t count = store.GetCount();
    const Int4 lanes = {0, 1, 2, 3};
    // Whether a particle below the count died this step: without one the sweep has nothing to do.
    Int4 died = {0, 0, 0, 0};
    // Starts at the multiple of four at or below first: with first 6 the loop begins at 4, and
    // particles 4 and 5 take part with the lengths that steps holds for their lanes.
    for (size_t i = first - first % 4; i < end; i += 4)
    {
        const Float4 newAge = Min4(Load4(age + i) + Load4(invLifetime + i) * ageStep, Splat4(kParticleDeadAgeCap));
        Store4(age + i, newAge);
        // Lanes past the count are filler and must not report a death: with 6 particles, lanes 6
        // and 7 are masked out. An age of exactly 100 is still alive.
        died |= (newAge > 100.0f) & (lanes + static_cast<int32_t>(i) < static_cast<int32_t>(count));
        if (trailsOutlive)
        {
            // A dead particle kept for its trail stands still.
            const Int4 dead = newAge > 100.0f;
            const Float4 zero = Splat4(0.0f);
            Store4(vx + i, dead ? zero : Load4(vx + i));
            Store4(vy + i, dead ? zero : Load4(vy + i));
            Store4(vz + i, dead ? zero : Load4(vz + i));
            Store4(mx + i, dead ? zero : Load4(mx + i));
            Store4(my + i, dead ? zero : Load4(my + i));
            Store4(mz + i, dead ? zero : Load4(mz + i));
        }
        // The particle's own velocity and the one from the modules are summed for the movement
        // only, and the speed modifier scales that movement; none of the stored velocities changes
        // here.
        Float4 dx = (Load4(vx + i) + Load4(mx + i)) * s;
        Float4 dy = (Load4(vy + i) + Load4(my + i)) * s;
        Float4 dz = (Load4(vz + i) + Load4(mz + i)) * s;
        if (speed != nullptr)
        {
            const Float4 modifier = Load4(speed + i);
            dx *= modifier;
            dy *= modifier;
            dz *= modifier;
        }
        Store4(px + i, Load4(px + i) + dx);
        Store4(py + i, Load4(py + i) + dy);
        Store4(pz + i, Load4(pz + i) + dz);
        if (rotate)
        {
            Store4(rz + i, Load4(rz + i) + Load4(wz + i) * s);
            if (rotate3D)
            {
                Store4(rx + i, Load4(rx + i) + Load4(wx + i) * s);
                Store4(ry + i, Load4(ry + i) + Load4(wy + i) * s);
            }
        }
    }
    if (!AnyLane4(died))
        return;
    if (deathCount == 0)
    {
        store.RemoveExpired(first, trailsOutlive, removalCounter);
        return;
    }
    // Death sub-emitters need each particle before it is gone, so removal passes it to
    // KillParticle. The count is a local of the callback, and a change to it ends there.
    store.RemoveExpired(first, trailsOutlive, removalCounter, [this](ParticleStore& target, size_t index) {
        size_t count = target.GetCount();
        KillParticle(target, index, count);
    });
}

// Runs what depends on where the particles now are, so it must follow AgeAndMove. Sub-emitters
// come last, after collisions, trails and sizes of the step are settled.
void ParticleSystemUpdateData::RunEventModules(ParticleStore& store, size_t first, const ParticleStepLengths& steps)
{
    ParticleSystemModules& m = *modules;
    if (m.collision.enabled)
        m.collision.Update(*this, store, first, steps);
    if (m.trigger.enabled)
        m.trigger.Update(*this, store, first, steps);
    if (m.lights.enabled)
        m.lights.UpdateLights(*this, store, first, steps, m.color, m.colorBySpeed);
    if (m.trail.enabled && m.trail.mode == kParticleTrailPerParticle)
        m.trail.Update(*this, store, first, steps);
    else if (store.GetTrailPointsPerParticle() != 0 && store.TrailHead() != nullptr)
    {
        // Rings kept from an earlier configuration are emptied.
        const uint64_t ring = store.GetTrailPointsPerParticle();
        // The trail arrays have a capacity of their own, so the loop stops at the smaller of the
        // two.
        const size_t count = std::min<size_t>(store.GetCount(), static_cast<size_t>(store.GetTrailCapacity()));
        for (size_t i = 0; i < count; ++i)
        {
            // The head rests one place before slot 0 going round the ring: with 8 points it is 7,
            // and the next place after it is 0.
            store.TrailHead()[i] = ring - 1;
            store.TrailStart()[i] = 0;
            store.TrailCount()[i] = 0;
        }
    }
    if (system->NeedsSizesDuringStep())
        system->ApplySizeModules(store, first, store.GetCount());
    if (m.sub.enabled)
        m.sub.Update(*this, store, first, store.GetCount(), steps);
}

// Rebuilds the whole store from the batches: spawn, start speed, shape, then each particle's
// movement up to its age, the procedural modules, and last the removal of the dead. Nothing in the
// store from an earlier update survives.
void ParticleSystemUpdateData::MaterializeBatches(ParticleStore& store)
{
    dynamic_array<EmissionBatch>& batches = state->emissionBatches;
    if (batches.empty())
        return;
    ParticleSystemModules& m = *modules;
    const bool world = settings->moveWithTransform == kParticleSimulationWorld;
    Vector3f gravity = m.initial.GetGravity() * m.initial.gravityModifier.scalar;
    // Particles outside world space are stored in the simulation space, so gravity is turned into
    // it too.
    if (!world)
        gravity = state->worldToLocal.MultiplyVector3(gravity);
    Matrix4x4f matrix;
    matrix.SetIdentity();
    if (world)
        matrix = state->emitterLocalToWorld;
    const Vector3f emitterVelocity = world ? state->emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // The batches are the whole history the path keeps: every materialisation builds the store
    // from them afresh.
    uint64_t total = 0;
    // A negative count adds nothing, as the cast to unsigned would make it huge.
    for (const EmissionBatch& batch : batches)
        total += static_cast<uint64_t>(std::max(0, batch.count));
    // The 3 extra places leave room for a last group of four: 5 particles ask for 8.
    const size_t room = static_cast<size_t>(total) + 3;
    store.Resize(0);
    if (!store.GrowFor(room, room))
    {
        // The batches stay as they are, so a later update can build from them again; until then
        // the store is empty. The largest refused number is the one kept.
        state->refusedParticleCount = std::max<uint64_t>(state->refusedParticleCount, total);
        return;
    }
    store.Resize(room);
    size_t index = 0;
    size_t kept = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const size_t from = index;
        const bool alive = m.initial.SpawnBatch(*settings, store, matrix, emitterVelocity, batches[b], index);
        // Start speed along each particle's direction, at its batch's time.
        const float t = batches[b].time / settings->lengthInSec;
        for (size_t i = from; i < index; ++i)
        {
            // The random number comes from the particle's stored seed and not from a running
            // generator, so a particle with the same seed gets the same speed at every rebuild.
            const float speed =
                m.initial.startSpeed.Evaluate(t, ParticleRandom01(store.Words(kParticleRandomSeed)[i], kParticleStartSpeedRandomConstant));
            store.Floats(kParticleVelocityX)[i] *= speed;
            store.Floats(kParticleVelocityY)[i] *= speed;
            store.Floats(kParticleVelocityZ)[i] *= speed;
        }
        // A batch whose particles have all died is history no more.
        if (alive)
            batches[kept++] = batches[b];
    }
    batches.resize_uninitialized(kept);
    // Drops the spare places, leaving just the particles that were spawned.
    store.Resize(index);
    const size_t count = store.GetCount();
    if (m.shape.enabled && count != 0)
    {
        Matrix3x3f basis;
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                basis.Get(row, column) = matrix.Get(row, column);
        m.shape.PlaceParticles(*state, store, 0.0f, 0.0f, basis, 0, true, count);
    }
    if (m.lights.enabled)
        m.lights.SelectNewParticles(store, 0, count);
    // Each particle moved to its age in closed form: its start velocity and gravity.
    for (size_t i = 0; i < count; ++i)
    {
        // Percent back to seconds: an age of 50 with an inverse lifetime of 0.5 is 0.5 / 0.5 = 1
        // second.
        const float age = store.Floats(kParticleAgePercent)[i] * 0.01f / store.Floats(kParticleInvStartLifetime)[i];
        const float half = 0.5f * age * age;
        const ParticleArrayId positions[3] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ};
        const ParticleArrayId velocities[3] = {kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        for (int axis = 0; axis < 3; ++axis)
        {
            float& v = store.Floats(velocities[axis])[i];
            // The position needs the start velocity, so it comes before gravity is added to v.
            // With v 10, gravity -10 and an age of 1 second, the particle moves by 10 - 5 = 5 and
            // v ends at 0.
            store.Floats(positions[axis])[i] += v * age + gravity[axis] * half;
            v += gravity[axis] * age;
        }
    }
    if (m.velocity.enabled)
        m.velocity.UpdateProcedural(*this, store);
    if (m.force.enabled)
        m.force.UpdateProcedural(*this, store);
    if (m.rotation.enabled)
    {
        const float threshold[4] = {m.initial.randomizeRotationDirection, m.initial.randomizeRotationDirection,
                                    m.initial.randomizeRotationDirection, m.initial.randomizeRotationDirection};
        m.rotation.UpdateProcedural(store, threshold);
    }
    size_t live = store.GetCount();
    for (size_t i = 0; i < live;)
    {
        // KillParticle lowers live and may put another particle in place i, so i stays where it is
        // and the place is looked at again.
        if (store.Floats(kParticleAgePercent)[i] > 100.0f)
            KillParticle(store, i, live);
        else
            ++i;
    }
    store.Resize(live);
    system->ApplySizeModules(store, 0, live);
}

// Stores an emission as a batch in place of particles, limited so that all batches together stay
// within the maximum particle count. Batches leave the list in MaterializeBatches once their
// particles have died.
void RecordEmissionBatch(ParticleSystem& system, uint64_t rateCount, uint64_t n, float t, float spread)
{
    ParticleSystemState& state = system.GetState();
    uint64_t pending = 0;
    for (const EmissionBatch& batch : state.emissionBatches)
        pending += static_cast<uint64_t>(std::max(0, batch.count));
    const uint64_t cap = static_cast<uint64_t>(std::max(0, system.GetModules().initial.maxNumParticles));
    const uint64_t total = std::min(cap, n + pending);
    // With a maximum of 100, 90 pending and 20 asked for, total is 100 and the batch gets 10. If
    // the maximum was lowered below what is pending, the test yields 0 where the unsigned
    // subtraction would wrap.
    const uint64_t k = total > pending ? total - pending : 0;
    if (k == 0)
        return;
    state.emissionBatches.push_back(EmissionBatch{t, 0.0f, state.emission.accumulator, spread * state.emission.interval,
                                                  static_cast<int32_t>(k), static_cast<int32_t>(rateCount)});
}
} // namespace morix
