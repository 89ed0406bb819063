#pragma once
// ParticleSystem: the component that owns one particle effect (class 198, module
// "ParticleSystem"). It owns four 16-byte-aligned blocks under its label: its stored settings,
// its run-time state, the block of its 22 modules and the store of its live particles. The
// store and the modules block are shared with render jobs by the store's reference count
// (RetainParticleData and ReleaseParticleData): a job may hold them past the component's end,
// and whoever releases the last reference frees both, on whatever thread it runs.
//
// A playing system is stepped once per frame in an update job (ParticleSystemManager.h) that
// owns its store, state and module caches until the main thread completes it. Whatever reads
// or writes a system from the main thread (a script's setter, an animated property, the
// renderer) calls SyncJobs first.
//
// Main thread, but for ReleaseParticleData and what the update job runs (ParticleSystemUpdateData,
// UpdateBounds, the size and colour passes).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ParticleCollisionMessage.h"
#include "Modules/ParticleSystem/Core/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Particles/ParticleStore.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemSettings.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemState.h"

namespace morix
{
class ParticleSystemManager;
class ParticleSystemRenderer;
class Transform;
struct CameraCullData;
struct CullResults;
struct LightCullJobData;
struct VisibleLightList;
class RendererCore;

// What an update does besides stepping: bit 0 steps by the engine's fixed delta, bit 1 records
// emissions as batches instead of stepping particles (the procedural path).
enum ParticleUpdateFlags : uint32_t
{
    kParticleUpdateNone = 0,
    kParticleUpdateFixedStep = 1,
    kParticleUpdateProcedural = 2,
};
MORIX_ENUM_FLAGS(ParticleUpdateFlags);

// Stop: 0 stops emitting and clears the particles, 1 only stops emitting (the particles live on).
enum ParticleStopBehavior : int32_t
{
    kParticleStopEmittingAndClear = 0,
    kParticleStopEmitting = 1,
};

// One entry of the job chain of a root system: the system (null once a deeper entry of the
// same system supersedes it), the job of the system that spawns into it (null for the root)
// and its depth (0 for the root and its direct sub-emitters).
struct SubEmitterChainEntry
{
    ParticleSystem* system;
    JobGroupHandle* dependency;
    int32_t depth;
};

// The store and the modules block one reference stands for.
struct ParticleDataReference
{
    ParticleStore* store;
    ParticleSystemModules* modules;
};

// One more reference to a system's store and modules, for a job that reads them later.
ParticleDataReference RetainParticleData(ParticleStore& store, ParticleSystemModules& modules);
// Gives a reference back; the last one destroys the modules (in reverse block order) and then
// the store. Any thread; touches no main-thread state.
void ReleaseParticleData(const ParticleDataReference& reference);

// The largest particle count a Play reserves for, before it is rounded up to 32.
inline constexpr uint32_t kMaxReservedParticles = 50000;
// What a Play reserves: min(estimate, min(maxParticles, 50000)) compared unsigned (a negative cap
// counts as 50000), rounded up to 32.
size_t ComputePlayReserve(uint64_t estimate, int32_t maxParticles);

class ParticleSystem final : public Component
{
public:
    // The script-side particle record.
    using Particle = ParticleSystemParticle;

    explicit ParticleSystem(MemoryLabel label);
    ~ParticleSystem() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The settings' consistency rule; the modules' checks as they are built.
    void CheckConsistency() override;
    // Module awake steps, play on awake and the active list (not for modes 0 and 16 or an
    // inactive game object).
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    // Waits for the update job, stops emitting, clears and leaves the frame update.
    void Deactivate(DeactivateOperation reason) override;
    // The shape module leaves its cached mesh; the lights module releases its lights.
    void CleanupBeforeDestroy() override;
    // After Reset: a renderer on the game object when it has none, the settings' defaults, a
    // seed from the manager's generator, and every module's defaults in the stored order.
    void ResetDefaults() override;

    ParticleStore& GetParticles() { return *m_Particles; }
    const ParticleStore& GetParticles() const { return *m_Particles; }
    size_t GetParticleCount() const { return m_Particles->GetCount(); }
    ParticleSystemSettings& GetSettings() { return *m_Settings; }
    const ParticleSystemSettings& GetSettings() const { return *m_Settings; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }
    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }

    // The texture-sheet module's tile counts while it is enabled, else 1 and 1.
    void GetTextureSheetTiles(int32_t& tilesX, int32_t& tilesY) const;

    // Setters that keep the limits of every write path.
    void SetLengthInSec(float value) { m_Settings->lengthInSec = ParticleSystemSettings::ClampLength(value); }
    void SetSimulationSpeed(float value) { m_Settings->simulationSpeed = ParticleSystemSettings::ClampSimulationSpeed(value); }
    void SetStopAction(int32_t value) { m_Settings->stopAction = ParticleSystemSettings::ClampStopAction(value); }
    void SetSimulationSpace(int32_t value) { m_Settings->moveWithTransform = ParticleSystemSettings::ClampSpace(value); }
    void SetScalingMode(int32_t value) { m_Settings->scalingMode = ParticleSystemSettings::ClampSpace(value); }

    // ---- Jobs and the frame update.
    // Completes the pending update job (waits for it, then completes it on the main thread
    // unless this system's delta is 0) and, when asked, waits for the renderer's geometry work.
    // With a job pending and a delta of exactly 0 both the completion and the geometry wait are
    // skipped.
    void SyncJobs(bool waitForGeometry);
    // The first half of SyncJobs: false when no job was pending.
    bool CompletePendingJob();
    // The TimeManager's current delta this system advances with (unscaled when useUnscaledTime).
    float GetCurrentDeltaTime() const;
    // The main-thread completion of an update: messages, the renderer's bounds and content,
    // culling, the lights callback, transform interest.
    void CompleteUpdate(ParticleUpdateFlags flags);
    // Marks every listed sub-emitter (and, through systems outside the active list, theirs).
    void FlagSubEmitterChildren();
    // Appends this system's sub-emitters to the chain, deeper positions winning; path holds the
    // systems of the walk above (a system on it is not followed again, so a cycle ends).
    void CollectSubEmitterChain(dynamic_array<SubEmitterChainEntry>& chain, int32_t depth, dynamic_array<ParticleSystem*>& path);
    // A sub-emitter about to be scheduled plays (without emitting on its own) and is listed.
    void EnsureSubEmitterPlaying();
    // The sub-emitter systems the sub-emitters module lists (birth, collision, death); empty
    // when the module is disabled. properties may be null.
    void ListSubEmitters(dynamic_array<ParticleSystem*>& systems, dynamic_array<int32_t>* properties, int32_t& birthCount,
                         int32_t& collisionCount, int32_t& deathCount) const;
    // Switches the store's optional arrays on and off as the enabled modules and the renderer
    // need them, before each update. The update job passes the renderer its preparation found.
    void ConfigureParticleArrays();
    void ConfigureParticleArrays(const ParticleSystemRenderer* renderer);
    // The size modules must run in every step (their results feed another module of the step).
    bool NeedsSizesDuringStep() const;
    // Size over lifetime, size by speed, then the noise module's size part.
    void ApplySizeModules(ParticleStore& store, size_t first, size_t end) const;
    // The renderer's colour pass: start colours (in whole groups of four, so outColors holds the
    // count rounded up to four) into outColors, then the colour modules; the texture-sheet
    // frames into outFrames when it is given. Any thread that builds geometry.
    static void ApplyColorModules(const ParticleSystemModules& modules, const ParticleStore& store, uint32_t* outColors, float* outFrames);
    // One update on the calling thread: transform and rigidbody refresh, preparation, the
    // update, completion.
    void SimulateNow(ParticleUpdateFlags flags, int32_t budget, float dt);
    // Every seeded module takes the settings' seed (initial, shape, collision, lights, force,
    // noise), then every listed sub-emitter's modules take theirs.
    void ResetRandomStreams();
    void ResetOwnRandomStreams();

    // ---- Spawning (Core/ParticleSpawning.cpp).
    // Room for n new particles under the cap (n lowered to fit; 0 when the count is at or above
    // the cap), starting on a fresh group: the store grows to the reserved range and the first
    // new slot is returned; old gets the count before.
    size_t ReserveNewParticles(ParticleStore& store, uint64_t& n, size_t& old);
    // One error line naming the system and the count when a growth of its store was refused
    // since the last report. Main thread.
    void ReportRefusedGrowth();
    // Start speed (the velocity holds the unit direction then) and, in the initial mode of the
    // inherit-velocity module, the emitter velocity, for the new slots from first.
    void ApplyStartSpeedAndInheritVelocity(ParticleStore& store, size_t first, const Vector3f& emitterVelocity, const float times[4],
                                           bool applyStartSpeed, bool applyInheritVelocity);
    // This system, a sub-emitter, spawns for one event of its parent (from the parent's job).
    void EmitFromSubEmitterEvent(const struct SubEmitterEvent& event);
    // Scripts: count particles at the current transform (a stopped system starts playing
    // without emitting by itself). Main thread.
    void Emit(int32_t count);
    // Scripts: count particles of the request's record, the fields it leaves unset taken from
    // the main module (SpawnScriptParticles), placed by the shape when it asks, with start speed
    // unless it sets the velocity. Main thread.
    void EmitWithParams(const EmitRequest& request, int32_t count);
    // Scripts: one particle as given (its remaining lifetime capped at its start lifetime; none
    // when that leaves nothing, or when its start lifetime is not a positive finite number), with
    // the emitter's velocity in world space as its inherited velocity. Main thread.
    void EmitParticle(const ParticleSystemParticle& particle);
    // Scripts: the store holds exactly the count records given (those without a usable start
    // lifetime dropped, lifetimes capped, the dead removed); the arrays their values need are
    // switched on. Main thread.
    void SetParticles(const ParticleSystemParticle* particles, int32_t count);
    // ---- Emitter transform and bounds.
    // The state's matrices, scales and rotation from the transform (the system's own, or the
    // shape's mesh renderer source's), by the scaling mode and the simulation space.
    void UpdateEmitterTransform(Transform& transform);
    // The samples of a Rigidbody (or Rigidbody2D) on the game object or its parents.
    void UpdateRigidbodyVelocity();
    // previousPosition, then the transform and the rigidbody from the system's own transform.
    void RefreshTransformState();
    // The system's interest in its transform's changes.
    void SetTransformInterest(bool on);
    bool HasTransformInterest() const;
    // The bounds of the particles (or, for a system that can be simulated procedurally, of its
    // settings) in simulation space, with the size margin. The update job passes the renderer
    // its preparation found (the job does not walk the game object).
    void UpdateBounds();
    void UpdateBounds(const ParticleSystemRenderer* renderer);
    // The bounds as a world-space box (through localToWorld unless the space is world).
    AABB GetWorldBounds() const;
    // The renderer on the same game object, null without one.
    ParticleSystemRenderer* GetParticleRenderer() const;
    Vector3f GetEmitterPosition() const;

    // ---- Playback.
    void Play(bool withPrewarm);
    void Stop(ParticleStopBehavior behavior);
    // The form the update job runs at the end of a non-looping duration.
    void Stop(ParticleStopBehavior behavior, const ParticleSystemRenderer* renderer, double now);
    void Pause();
    void Clear();
    // Fast-forwards by seconds (restarting first when asked) and leaves the system paused.
    void Simulate(float seconds, bool restart, bool fixedTimeStep);
    bool IsPlaying() const;
    bool IsEmitting() const;
    bool IsStopped() const;
    bool IsPaused() const;
    bool IsAlive() const;
    // autoRandomSeed off, then the seed.
    void SetRandomSeed(uint32_t seed);
    // The value on the root of the chain of systems this one belongs to and on every
    // descendant system.
    void SetPlayOnAwake(bool value);
    // The renderer became invisible or visible again. An off-screen (culled) system keeps its
    // update: its clock, its particles, its end and its stop action are those it would have on
    // screen, so a finished effect off-screen is retired like any other.
    void Cull();
    void ResumeFromCull();
    // The test that lets an invisible system stop updating and a seek skip simulation.
    bool ComputeSupportsProcedural() const;
    // The playback operations through a transform's hierarchy (the script calls).
    static void PlayHierarchy(Transform& transform, bool withChildren);
    static void StopHierarchy(Transform& transform, bool withChildren, ParticleStopBehavior behavior);
    static void PauseHierarchy(Transform& transform, bool withChildren);
    static void ClearHierarchy(Transform& transform, bool withChildren);
    static void SimulateHierarchy(Transform& transform, bool withChildren, float seconds, bool restart, bool fixedTimeStep);
    static bool IsAliveHierarchy(Transform& transform, bool withChildren);

    // ---- Class hooks and engine callbacks.
    static void InitializeClass();
    static void CleanupClass();
    // Position 72 immediately followed by position 82 (a scene integrated on the main thread).
    static void UpdateAllNowCallback();
    // Before the renderer builds geometry for the collected particle renderers.
    static void PrepareGeometryCallback(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);
    // The extra lights of a camera's light cull.
    static void AddParticleLightsCallback(LightCullJobData* jobData, CullResults* results, VisibleLightList* lights, int32_t* counter,
                                          int32_t lightType);

    // The per-frame world-collision budget's bookkeeping and the manager's list entry.
    int32_t collisionQuality = 0;
    int32_t collisionInterval = 0;
    int32_t collisionCountdown = 0;
    int32_t collisionBudget = 0;
    int32_t activeIndex = -1;
    bool jobPending = false;
    JobGroupHandle updateJob;

private:
    // The destructor's body: state and settings first, then this component's reference to the
    // store and the modules.
    void ReleaseData();
    // The clear steps shared by Stop and Clear.
    void ClearParticles();
    void FinishClear(const ParticleSystemRenderer* renderer);
    // Positions the system so that simulating the returned amount ends at playback time t.
    bool Seek(float t, float& amount);
    float SubEmitterChainSpan(float start, dynamic_array<const ParticleSystem*>& path) const;
    template<class TransferFunction>
    void TransferSettings(TransferFunction& transfer);

    ParticleStore* m_Particles;
    ParticleSystemSettings* m_Settings;
    ParticleSystemState* m_State;
    ParticleSystemModules* m_Modules;
};

// The messages a system sends its game object (and a collider's): a stop action, a collision
// (kOnParticleCollisionMessage, with the other game object; ParticleCollisionMessage.h), a
// trigger.
extern MessageId kOnParticleSystemStoppedMessage;
extern MessageId kOnParticleTriggerMessage;

// Every system below the transform, depth first, takes the value; a child without a system
// ends its branch.
void ApplyPlayOnAwakeToDescendants(Transform& transform, bool value);

// Class 198 of module "ParticleSystem" (the module's registration registers it with the
// renderer's class), with the "speed" alias of "simulationSpeed". Main thread, before type
// indices are assigned.
void RegisterClass_ParticleSystem();
} // namespace morix
