#pragma once
// The record one update of one particle system runs on, and the update itself.
//
// An update: the emitter velocity, the optional arrays, the step length (the frame's
// simulated time d = max(0, simulationSpeed) x dt, cut into equal steps of at most the
// TimeManager's maximumParticleDeltaTime, or the fixed delta), emission by distance, the step
// loop, the bounds and the release of the per-update caches. Each step of the loop advances
// the playback time (not while a start delay remains; a looping system wraps once), stops a
// non-looping system at its end, runs the three passes over the particles and emits:
//
//   pass 1  shape phases, gravity, rotation, velocity, noise, inherit velocity, force,
//           external forces, limit velocity, rotation by speed, custom data
//   pass 2  age (capped at 100.00001), position += (velocity + module velocity) x step
//           (x speed modifier), rotation, then the dead are removed
//   pass 3  collision, trigger, lights, trails, sizes (when needed in the step), birth
//           sub-emitters
//
// A backlog above 10 s is stepped in steps of at least 1 s (or the duration), one above 5 s in
// steps of at least 0.2 s (ClampStepLength).
//
// Prepare runs on the main thread before the job is added; Run and everything it calls runs in
// the system's job (or on the calling thread for a synchronous update) and writes only the
// system's store, state and module run-time state.

#include <cstddef>
#include <cstdint>

#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Particles/ParticleModuleLeastForms.h"
#include "Modules/ParticleSystem/Particles/ParticleUpdateRecord.h"

namespace morix
{
// The step length a backlog is simulated in: at least 1 s (or the duration when shorter) above
// 10 s of backlog, at least 0.2 s (or the duration) above 5 s, the base step otherwise.
float ClampStepLength(float backlog, float lastStep, float baseStep, float duration);

// The update hands its modules its plain record (ParticleUpdateRecord.h), which it derives from.
class ParticleSystemUpdateData : public ParticleUpdateRecord
{
public:
    explicit ParticleSystemUpdateData(ParticleSystem& system);
    // A record for a system whose renderer is already known (a sub-emitter spawning from its
    // parent's job reads no game object).
    ParticleSystemUpdateData(ParticleSystem& system, const ParticleSystemRenderer* renderer);
    ~ParticleSystemUpdateData() { Release(); }
    ParticleSystemUpdateData(const ParticleSystemUpdateData&) = delete;
    ParticleSystemUpdateData& operator=(const ParticleSystemUpdateData&) = delete;

    // Main thread: the sub-emitter table, the external forces' sources, the collision data, the
    // shape's mesh emission and the lights' template.
    void Prepare();
    void BuildSubEmitterTable();
    // Frees what the preparation and the update built; safe to call twice.
    void Release();

    void Run(ParticleUpdateFlags flags, int32_t budget, float dt);
    void StepLoop(ParticleStore& store, ParticleUpdateFlags flags, float stepLength);
    // The three passes from first to the end with one step length.
    void RunOneStep(ParticleStore& store, size_t first, float stepLength);
    void IntegrateModules(ParticleStore& store, size_t first, size_t end, const ParticleStepLengths& steps, bool advanceShape);
    void AgeAndMove(ParticleStore& store, size_t first, const ParticleStepLengths& steps, int32_t* removalCounter);
    void RunEventModules(ParticleStore& store, size_t first, const ParticleStepLengths& steps);
    // Fires the death sub-emitters of the particle at index, then copies the last particle
    // (count - 1) into it and decreases count.
    void KillParticle(ParticleStore& store, size_t index, size_t& count);
    // Makes entry (counted within its kind: 0 birth, 1 collision, 2 death) of the sub-emitter
    // table emit for the particle at index, drawing from emission. Births count the child's
    // distance rate (on a copy of emission) and its time rate over the window t0..t1 of a cycle
    // of the given duration, spread over t1 - t0; collisions and deaths fire the child's first
    // burst. time is the normalised time the child's start values are taken at.
    void TriggerSubEmitter(EmissionState& emission, ParticleStore& store, ParticleSubEmitterType kind, int32_t entry, float t0, float t1,
                           float time, float duration, size_t index);
    // Spawns n particles of this system's own emission at playback time t: rateCount of them
    // spread over spread seconds, all moved back along the emitter's path by offset steps.
    void EmitParticles(ParticleStore& store, uint64_t rateCount, uint64_t n, float t, float spread, float offset);
    // Start values, shape, lights, start speed and the partial first step of the new slots from
    // first to the store's count (the reserved end); particles that die in it are removed and n
    // lowered for each.
    void InitializeNewParticles(EmissionState& emission, bool applyInheritVelocity, const Vector3f& emitterVelocity, const Matrix4x4f& matrix,
                                ParticleStore& store, float spread, float offset, size_t first, const float times[4], uint64_t rateCount,
                                uint64_t& n, bool computeAxes);
    // The procedural path: the recorded batches become particles at their ages.
    void MaterializeBatches(ParticleStore& store);

    // Found on the main thread when the record is made: the job reads no game object.
    const ParticleSystemRenderer* renderer;

private:
    bool m_Prepared = false;
};

// Records an emission of the procedural path, within the particle cap.
void RecordEmissionBatch(ParticleSystem& system, uint64_t rateCount, uint64_t n, float t, float spread);
} // namespace morix
