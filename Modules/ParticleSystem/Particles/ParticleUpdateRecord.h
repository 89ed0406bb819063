#pragma once
// What one update of one particle system hands its modules: the system's settings and state,
// the renderer's settings, the sub-emitter table, the collision and wind data gathered on the
// main thread before the job, the one step of the update a module starts (a sub-emitter's
// emission), and the sub-emitters' kinds of event and inherited values. The update (Core/ParticleSystemUpdateData.h) fills it and derives from it; the
// modules read it, and write only what their own preparation and release own.
//
// Filled on the main thread before the job is added; read and written by the system's job (or
// on the calling thread for a synchronous update).

#include <cstddef>
#include <cstdint>

namespace morix
{
class ParticleStore;
class ParticleSystem;
class ParticleSystemModules;
struct CollisionPlane;
struct EmissionState;
struct ParticleRendererSettings;
struct ParticleSystemSettings;
struct ParticleSystemState;
struct WindZoneRecord;

// The event a sub-emitter fires on, and the values its particles inherit.
enum ParticleSubEmitterType : int32_t
{
    kParticleSubEmitterBirth = 0,
    kParticleSubEmitterCollision = 1,
    kParticleSubEmitterDeath = 2,
};
enum ParticleSubEmitterInherit : int32_t
{
    kParticleInheritColor = 1,
    kParticleInheritSize = 2,
    kParticleInheritRotation = 4,
    kParticleInheritLifetime = 8,
};

// A system this one spawns into, with the values its particles inherit (ParticleSubEmitterInherit).
struct ParticleSubEmitterEntry
{
    int32_t properties;
    ParticleSystem* system;
};

struct ParticleUpdateRecord
{
    // The update's sub-emitter emission, which the update installs (ParticleSystemUpdateData::TriggerSubEmitter).
    using TriggerSubEmitterFunction = void (*)(ParticleUpdateRecord& update, EmissionState& emission, ParticleStore& store,
                                               ParticleSubEmitterType kind, int32_t entry, float t0, float t1, float time, float duration,
                                               size_t index);

    // Makes entry (counted within its kind: 0 birth, 1 collision, 2 death) of the sub-emitter
    // table emit for the particle at index (ParticleSystemUpdateData::TriggerSubEmitter).
    void TriggerSubEmitter(EmissionState& emission, ParticleStore& store, ParticleSubEmitterType kind, int32_t entry, float t0, float t1,
                           float time, float duration, size_t index)
    {
        triggerSubEmitter(*this, emission, store, kind, entry, t0, t1, time, duration, index);
    }

    ParticleSystem* system = nullptr;
    ParticleSystemSettings* settings = nullptr;
    ParticleSystemState* state = nullptr;
    ParticleSystemModules* modules = nullptr;
    // The settings of the renderer found on the main thread when the record is made (null
    // without one): the job reads no game object.
    const ParticleRendererSettings* rendererSettings = nullptr;
    TriggerSubEmitterFunction triggerSubEmitter = nullptr;
    double frameTime = 0.0;
    ParticleSubEmitterEntry* subEmitterTable = nullptr;
    uint64_t subEmitterCount = 0;
    int32_t birthCount = 0;
    int32_t collisionCount = 0;
    int32_t deathCount = 0;
    ParticleSubEmitterEntry* birthEmitters = nullptr;
    ParticleSubEmitterEntry* collisionEmitters = nullptr;
    ParticleSubEmitterEntry* deathEmitters = nullptr;
    // The collision budget of this update raised to the next multiple of four.
    int64_t raycastBudget = 0;
    // The collision module's planes of this update (main thread, before the job), freed by its
    // release.
    CollisionPlane* collisionPlanes = nullptr;
    int32_t collisionPlaneCount = 0;
    // The external forces' wind zones of this update and the wind time they were taken at
    // (main thread, before the job), freed at the end of the job.
    WindZoneRecord* windZones = nullptr;
    uint64_t windZoneCount = 0;
    float windTime = 0.0f;
};
} // namespace morix
