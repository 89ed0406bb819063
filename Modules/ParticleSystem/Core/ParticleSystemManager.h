#pragma once
// The one particle system manager: the list of systems the frame update visits, the frame's
// sampled deltas, the generator of automatic random seeds and the fences of the renderer's
// geometry work.
//
// One frame: ScheduleFrameUpdate (frame position 72) refreshes the emitter transforms that
// changed, samples the deltas, flags sub-emitters, shares the world-collision budget, waits for
// last frame's geometry work and hands one job chain per root system to the workers (a
// sub-emitter's job runs after the job of the system that spawns into it). Jobs of systems with
// trigger or world collision are waited for before it returns; the others run on until
// CompleteAllJobs (the scene's preparation for culling), a system's SyncJobs or
// FinishFrameUpdate (frame position 82), which completes every system and retires the finished.
//
// Active list: a system is listed exactly when its activeIndex is not -1, and then it is the
// entry at that index. Removal moves the last entry into the freed place.
//
// Main thread, but for the update jobs, which touch only their own system. The deltas are
// written before any job of the frame is scheduled.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Random.h"

namespace morix
{
class ParticleSystem;
struct SubEmitterChainEntry;

// The renderer's two kinds of geometry work, each with a fence and a job group.
enum ParticleGeometryKind : int32_t
{
    kParticleGeometryKindFirst = 0,
    kParticleGeometryKindSecond = 1,
    kParticleGeometryKindCount = 2,
};

class ParticleSystemManager
{
public:
    static constexpr size_t kInitialActiveCapacity = 32;
    // Jobs go to the worker queue in batches of this many.
    static constexpr int32_t kJobBatchSize = 100;

    // Empty list, no fences, deltas 1; the seed generator seeded with the given seed (the
    // wall-clock seconds at class initialisation).
    explicit ParticleSystemManager(uint32_t seed);
    ~ParticleSystemManager();
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    XorshiftRandom& GetSeedRandom() { return m_SeedRandom; }

    // The active list.
    const dynamic_array<ParticleSystem*>& GetActiveSystems() const { return m_ActiveSystems; }
    void AddActive(ParticleSystem& system);
    void AddActiveIfAbsent(ParticleSystem& system);
    void RemoveActive(ParticleSystem& system);

    // The frame's deltas as sampled when the frame's update was scheduled (1 before the first
    // frame); the jobs read them.
    float GetDeltaTime() const { return m_DeltaTime; }
    float GetUnscaledDeltaTime() const { return m_UnscaledDeltaTime; }

    // Frame position 72: starts this frame's jobs.
    void ScheduleFrameUpdate();
    // Frame position 82: completes every system and retires the finished ones.
    void FinishFrameUpdate();
    // Completes every listed system with a pending job, reading the list anew after each
    // completion (a completion may change it).
    void CompleteAllJobs();

    // The renderer's geometry work of the last submission: CPU fences first, then the jobs.
    void WaitForGeometryJobs();
    void SetGeometryFence(ParticleGeometryKind kind, uint32_t fence);
    // Overwrites the handle it replaces without waiting.
    void SetGeometryJob(ParticleGeometryKind kind, const JobGroupHandle& handle);
    uint32_t GetGeometryFence(ParticleGeometryKind kind) const { return m_GeometryFence[kind]; }
    // Both handles cleared without waiting (the class clean-up).
    void ClearGeometryJobs();

    // The start of the frame and the geometry preparation: the emitter transforms that
    // changed (or must be re-read) are read again.
    void RefreshEmitterTransforms();
    // The per-frame world-collision query budget of every listed system.
    void DistributeCollisionBudget();

    // The transform-change system and the hierarchy-change entry all systems share (-1 when
    // not registered).
    int32_t GetTransformChangeSystem() const { return m_TransformChangeSystem; }
    int32_t GetHierarchyChangeSystem() const { return m_HierarchyChangeSystem; }
    void SetTransformChangeSystems(int32_t transformSystem, int32_t hierarchySystem)
    {
        m_TransformChangeSystem = transformSystem;
        m_HierarchyChangeSystem = hierarchySystem;
    }

    // A hook that hears of every update job's start and end, on the worker that runs it (for
    // tests and profiling); null for none. Set between frames.
    using UpdateJobObserver = void (*)(ParticleSystem& system, bool finished, void* userData);
    void SetUpdateJobObserver(UpdateJobObserver observer, void* userData)
    {
        m_UpdateJobObserver = observer;
        m_UpdateJobObserverData = userData;
    }
    void NotifyUpdateJob(ParticleSystem& system, bool finished) const
    {
        if (m_UpdateJobObserver != nullptr)
            m_UpdateJobObserver(system, finished, m_UpdateJobObserverData);
    }

private:
    void ScheduleChain(dynamic_array<SubEmitterChainEntry>& chain, dynamic_array<JobGroupHandle*>& syncList, class JobBatcher& batcher,
                       double frameTime);

    dynamic_array<ParticleSystem*> m_ActiveSystems;
    uint32_t m_GeometryFence[kParticleGeometryKindCount] = {};
    JobGroupHandle m_GeometryJob[kParticleGeometryKindCount];
    XorshiftRandom m_SeedRandom;
    float m_DeltaTime = 1.0f;
    float m_UnscaledDeltaTime = 1.0f;
    int32_t m_TransformChangeSystem = -1;
    int32_t m_HierarchyChangeSystem = -1;
    UpdateJobObserver m_UpdateJobObserver = nullptr;
    void* m_UpdateJobObserverData = nullptr;
};

// Null outside the ParticleSystem class's lifetime (class initialisation to clean-up).
ParticleSystemManager* GetParticleSystemManagerPtr();
// The TimeManager's current time in seconds (the particle code's "now"); 0 without one.
double GetParticleTimeNow();
// The manager; one seeded 0 is made when none exists (code running outside the class's
// lifetime, which has no frames).
ParticleSystemManager& GetParticleSystemManager();
void CreateParticleSystemManager(uint32_t seed);
void DestroyParticleSystemManager();
} // namespace morix
