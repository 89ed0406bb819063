/*
 * Keeps the list of active particle systems and drives their update for each frame. Scheduling
 * refreshes the emitter transforms, samples the time, finds the root systems that nobody spawns
 * into, shares out the collision budget and turns each root with its sub-emitters into a chain of
 * dependent jobs. A job runs one system on a worker, and its results are applied later on the main
 * thread while jobPending is still set. Geometry jobs read the same particle stores, so they are
 * waited for before new update jobs start. The single manager instance is created and destroyed by
 * the functions at the end.
 */
#include "Modules/ParticleSystem/Core/ParticleSystemManager.h"

#include <algorithm>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Modules/ParticleSystem/Core/ParticleRendererHooks.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

namespace morix
{
namespace
{
// Update jobs read this pointer from worker threads as well, and treat null as a frame with a
// delta of 0.
ParticleSystemManager* s_Manager = nullptr;

// The update job: one update of one system with the frame's sampled delta, then the record the
// job owns is freed.
void ParticleSystemUpdateJob(void* userData)
{
    ParticleSystemUpdateData* data = static_cast<ParticleSystemUpdateData*>(userData);
    // Taken out of the record up front, because the closing notification still needs the system
    // after the record is deleted.
    ParticleSystem& system = *data->system;
    const ParticleSystemManager* manager = GetParticleSystemManagerPtr();
    if (manager != nullptr)
        manager->NotifyUpdateJob(system, false);
    // The deltas come from the manager's samples and not from the time manager, so all jobs of a
    // frame see the same values.
    const float dt = manager == nullptr                     ? 0.0f
                     : system.GetSettings().useUnscaledTime ? manager->GetUnscaledDeltaTime()
                                                            : manager->GetDeltaTime();
    data->Run(kParticleUpdateNone, system.collisionBudget, dt);
    MORIX_DELETE(data, kMemTempJobAlloc);
    if (manager != nullptr)
        manager->NotifyUpdateJob(system, true);
}

bool HandleLess(const TransformHierarchyHandle& a, const TransformHierarchyHandle& b)
{
    // Hierarchies are separate allocations, and only std::less guarantees a total order for
    // unrelated pointers. Handles of one hierarchy end up side by side, ordered by index.
    return a.hierarchy != b.hierarchy ? std::less<TransformHierarchy*>()(a.hierarchy, b.hierarchy) : a.index < b.index;
}

bool QueriesWorldCollision(const ParticleSystem& system)
{
    const CollisionModule& collision = system.GetModules().collision;
    return collision.enabled && collision.type == kParticleCollisionWorld;
}
} // namespace

ParticleSystemManager::ParticleSystemManager(uint32_t seed) : m_ActiveSystems(kMemParticles), m_SeedRandom(seed)
{
    m_ActiveSystems.reserve(kInitialActiveCapacity);
}

// Resetting the index marks the surviving systems as unlisted, so none keeps a position in a list
// that is gone.
ParticleSystemManager::~ParticleSystemManager()
{
    // Systems still listed outlive the manager (the class goes before its objects at shutdown).
    for (ParticleSystem* system : m_ActiveSystems)
        system->activeIndex = -1;
}

// The system must not be listed yet. A second entry would overwrite activeIndex, and RemoveActive
// could then take out only the later one. AddActiveIfAbsent makes that check.
void ParticleSystemManager::AddActive(ParticleSystem& system)
{
    system.activeIndex = static_cast<int32_t>(m_ActiveSystems.size());
    m_ActiveSystems.push_back(&system);
}

void ParticleSystemManager::AddActiveIfAbsent(ParticleSystem& system)
{
    if (system.activeIndex == -1)
        AddActive(system);
}

// Removes in constant time by moving the last system into the gap, so the order of the list is not
// kept. Removing B from A, B, C, D gives A, D, C, with D's index changed from 3 to 1.
void ParticleSystemManager::RemoveActive(ParticleSystem& system)
{
    const int32_t index = system.activeIndex;
    // Covers systems that are not listed and an index that no longer points at this system; both
    // leave the list alone.
    if (index < 0 || static_cast<size_t>(index) >= m_ActiveSystems.size() || m_ActiveSystems[static_cast<size_t>(index)] != &system)
        return;
    system.activeIndex = -1;
    ParticleSystem* last = m_ActiveSystems.back();
    m_ActiveSystems.pop_back();
    // If the removed system was itself the last one, the pop has already done the work, and
    // writing to its old index would go past the end.
    if (last != &system)
    {
        m_ActiveSystems[static_cast<size_t>(index)] = last;
        last->activeIndex = index;
    }
}

void ParticleSystemManager::WaitForGeometryJobs()
{
    for (int kind = 0; kind < kParticleGeometryKindCount; ++kind)
    {
        // With a threaded device the job group is stored on the render thread: it is known once
        // the CPU fence placed after the scheduling has passed. A direct device stores it while
        // scheduling and places no fence.
        if (m_GeometryFence[kind] != 0)
        {
            if (GfxDevice* device = CurrentGfxDevice())
                device->WaitOnCpuFence(m_GeometryFence[kind]);
            // Zero means that no fence is outstanding, so the next call does not wait for this one
            // again.
            m_GeometryFence[kind] = 0;
        }
        SyncJobGroup(m_GeometryJob[kind]);
    }
}

void ParticleSystemManager::SetGeometryFence(ParticleGeometryKind kind, uint32_t fence)
{
    if (kind >= 0 && kind < kParticleGeometryKindCount)
        m_GeometryFence[kind] = fence;
}

void ParticleSystemManager::SetGeometryJob(ParticleGeometryKind kind, const JobGroupHandle& handle)
{
    if (kind >= 0 && kind < kParticleGeometryKindCount)
        m_GeometryJob[kind] = handle;
}

void ParticleSystemManager::ClearGeometryJobs()
{
    for (JobGroupHandle& handle : m_GeometryJob)
        handle.Clear();
}

// Brings the emitter state of the systems up to date with their transforms. The transforms
// reported as changed are joined by those that have to be read anyway, and each is then handled
// once. It runs before an update is scheduled and before geometry is prepared.
void ParticleSystemManager::RefreshEmitterTransforms()
{
    dynamic_array<TransformHierarchyHandle> changed(kMemTempAlloc);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch != nullptr && m_TransformChangeSystem >= 0)
        dispatch->GetChangedTransforms(m_TransformChangeSystem, changed);
    bool appended = false;
    for (ParticleSystem* system : m_ActiveSystems)
    {
        ParticleSystemState& state = system->GetState();
        // Set for every active system, so one whose transform is not read again below shows no
        // movement between its previous and current position.
        state.previousPosition = system->GetEmitterPosition();
        const ParticleSystemModules& modules = system->GetModules();
        // These systems also depend on something other than their own transform, a source renderer
        // or a custom simulation space, so they are read even when their own transform has not
        // been reported.
        bool reread = (modules.shape.enabled && modules.shape.ResolveSourceRendererTransform() != nullptr) ||
                      system->GetSettings().moveWithTransform == kParticleSimulationCustom;
        if (state.transformDirty)
        {
            state.transformDirty = false;
            reread = true;
        }
        GameObject* gameObject = system->GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
        if (reread && transform != nullptr && transform->GetHierarchy() != nullptr)
        {
            changed.push_back(transform->GetHierarchyHandle());
            appended = true;
        }
    }
    if (appended)
    {
        // A transform can be both reported and appended. Handled twice, its second pass would copy
        // the new position into previousPosition and lose the movement. std::unique drops only
        // neighbouring duplicates, hence the sort.
        std::sort(changed.begin(), changed.end(), &HandleLess);
        auto last = std::unique(changed.begin(), changed.end(), [](const TransformHierarchyHandle& a, const TransformHierarchyHandle& b) {
            return a.hierarchy == b.hierarchy && a.index == b.index;
        });
        changed.resize_uninitialized(static_cast<size_t>(last - changed.begin()));
    }
    for (const TransformHierarchyHandle& handle : changed)
    {
        Transform* transform = handle.hierarchy != nullptr ? handle.hierarchy->transforms[handle.index] : nullptr;
        GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        ParticleSystem* system = gameObject != nullptr ? gameObject->QueryComponent<ParticleSystem>() : nullptr;
        if (system == nullptr)
            continue;
        ParticleSystemState& state = system->GetState();
        // Must come before UpdateEmitterTransform, which replaces the position saved here. This
        // also covers reported systems that are not in the active list and so missed the loop
        // above.
        state.previousPosition = system->GetEmitterPosition();
        system->UpdateEmitterTransform(*transform);
        system->UpdateRigidbodyVelocity();
        if (state.culled && (state.playState != kParticleStopped || system->GetParticleCount() > 0))
            if (ParticleSystemRenderer* renderer = system->GetParticleRenderer())
                SetParticleRendererBounds(*renderer, system->GetWorldBounds());
    }
}

// Sets how many collision queries each system may make in this update. Values up to
// kParticleCollisionQualityHigh get one per particle; the others share the budget of the current
// quality level. It has to run before the jobs are scheduled, since they read collisionBudget.
void ParticleSystemManager::DistributeCollisionBudget()
{
    ParticleSystem* sharingOnStack[64];
    dynamic_array<ParticleSystem*> sharingOnHeap(kMemTempAlloc);
    // At most one entry is written per active system, so 64 slots are enough for up to 64 systems
    // and the heap array is used beyond that.
    ParticleSystem** sharing = sharingOnStack;
    if (m_ActiveSystems.size() > 64)
    {
        sharingOnHeap.resize_uninitialized(m_ActiveSystems.size());
        sharing = sharingOnHeap.data();
    }
    size_t sharingCount = 0;
    for (ParticleSystem* system : m_ActiveSystems)
    {
        const int32_t quality = system->GetModules().collision.quality;
        if (quality != system->collisionQuality)
        {
            // With an interval of 4 the countdown runs 4, 3, 2, 1, 0 and the system may query only
            // at 0, which is one update in five. With an interval of 0 it may query on every
            // update.
            system->collisionInterval = quality == kParticleCollisionQualityLow ? 4 : 0;
            system->collisionCountdown = system->collisionInterval;
            system->collisionQuality = quality;
        }
        system->collisionBudget = 0;
        GameObject* gameObject = system->GetGameObjectPtr();
        if (QueriesWorldCollision(*system) && system->collisionCountdown == 0 && gameObject != nullptr && gameObject->IsActiveInHierarchy())
        {
            if (quality <= kParticleCollisionQualityHigh)
                system->collisionBudget = static_cast<int32_t>(system->GetParticleCount());
            else
                sharing[sharingCount++] = system;
        }
        system->collisionCountdown = system->collisionCountdown != 0 ? system->collisionCountdown - 1 : system->collisionInterval;
    }
    if (sharingCount == 0)
        return;
    const QualitySetting* level = GetCurrentQualityLevel();
    int64_t total = level != nullptr ? level->particleRaycastBudget : 0;
    // First pass: an equal share each, capped by the particle count. With a budget of 100 and
    // systems of 10, 50 and 80 particles the share is 33, so they get 10, 33 and 33, and 24 are
    // left over.
    const int64_t share = std::max<int64_t>(0, total / static_cast<int64_t>(sharingCount));
    for (size_t i = 0; i < sharingCount; ++i)
    {
        const int64_t given = std::min<int64_t>(static_cast<int64_t>(sharing[i]->GetParticleCount()), share);
        sharing[i]->collisionBudget = static_cast<int32_t>(given);
        total = std::max<int64_t>(0, total - given);
    }
    // Second pass: the remainder goes to systems that still want more, in list order. In the
    // example the second takes 17 and reaches 50, and the third takes the last 7 and reaches 40.
    for (size_t i = 0; i < sharingCount; ++i)
    {
        const int64_t extra = std::min<int64_t>(static_cast<int64_t>(sharing[i]->GetParticleCount()) - sharing[i]->collisionBudget, total);
        sharing[i]->collisionBudget += static_cast<int32_t>(extra);
        total -= extra;
    }
}

// Starts the update jobs of a frame on the main thread. Time, flags and budgets are all settled
// before the first job is scheduled, because the jobs read them without locking.
void ParticleSystemManager::ScheduleFrameUpdate()
{
    RefreshEmitterTransforms();
    // Without a time manager the deltas sampled last are kept.
    if (const TimeManager* time = TimeManagerInstance())
    {
        m_DeltaTime = time->GetDeltaTime();
        m_UnscaledDeltaTime = time->GetActiveTime().unscaledDeltaTime;
    }
    // All flags are cleared before any is set, since a system may be flagged by one that comes
    // later in the list.
    for (ParticleSystem* system : m_ActiveSystems)
        system->GetState().isSubEmitter = false;
    for (ParticleSystem* system : m_ActiveSystems)
        system->FlagSubEmitterChildren();

    // The roots are copied out because EnsureSubEmitterPlaying can append to the active list while
    // the chains are being scheduled.
    dynamic_array<ParticleSystem*> roots(kMemTempAlloc);
    roots.reserve(m_ActiveSystems.size());
    for (ParticleSystem* system : m_ActiveSystems)
        if (!system->GetState().isSubEmitter)
            roots.push_back(system);
    if (!roots.empty())
    {
        // Moved transforms are pushed into the physics scenes before the jobs start, so collision
        // queries meet the colliders at their current places.
        if (const Physics2DModuleInterface* physics2D = GetPhysics2DInterface();
            physics2D != nullptr && physics2D->SyncTransforms != nullptr)
            physics2D->SyncTransforms();
        if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
    }
    DistributeCollisionBudget();

    dynamic_array<JobGroupHandle*> syncList(kMemTempAlloc);
    syncList.reserve(m_ActiveSystems.size());
    dynamic_array<SubEmitterChainEntry> chain(kMemTempAlloc);
    chain.reserve(16);
    // Last frame's geometry jobs read the stores this frame's jobs write.
    WaitForGeometryJobs();
    const TimeManager* time = TimeManagerInstance();
    const double frameTime = time != nullptr ? time->GetCurrentTime() : 0.0;
    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, kJobBatchSize);
    for (ParticleSystem* root : roots)
    {
        chain.clear();
        chain.push_back(SubEmitterChainEntry{root, nullptr, 0});
        ScheduleChain(chain, syncList, batcher, frameTime);
    }
    // Jobs still held in the batch have to be released before the loop below waits on them.
    batcher.FinalFlush();
    // Systems with triggers or world collision finish before this function returns. Only the job
    // is waited for; jobPending stays set, so the completion still follows later.
    for (size_t i = syncList.size(); i-- > 0;)
        if (syncList[i]->IsSet())
            SyncJobGroup(*syncList[i]);
}

// Schedules the root in chain[0] and everything that it spawns into, directly or further down.
// Each system gets an update record, which the job deletes when it is done.
void ParticleSystemManager::ScheduleChain(dynamic_array<SubEmitterChainEntry>& chain, dynamic_array<JobGroupHandle*>& syncList,
                                          JobBatcher& batcher, double frameTime)
{
    dynamic_array<ParticleSystem*> path(kMemTempAlloc);
    chain[0].system->CollectSubEmitterChain(chain, 0, path);
    for (size_t entryIndex = 0; entryIndex < chain.size(); ++entryIndex)
    {
        const SubEmitterChainEntry entry = chain[entryIndex];
        ParticleSystem* system = entry.system;
        // An entry blanked by CollectSubEmitterChain; the same system follows later in the chain
        // at a greater depth.
        if (system == nullptr)
            continue;
        // Every entry but the root is a sub-emitter. It is kept playing so that its particles are
        // simulated, while its own emission stays stopped.
        if (entryIndex > 0)
        {
            system->EnsureSubEmitterPlaying();
            system->GetState().stopEmitting = true;
            system->GetState().stopTime = frameTime;
        }
        ParticleSystemUpdateData* data = MORIX_NEW(ParticleSystemUpdateData, kMemTempJobAlloc, *system);
        // The preparation configures the children this system spawns into; one whose job is
        // still pending is waited for first (BuildSubEmitterTable), so no child is touched while
        // its job runs.
        data->Prepare();
        system->jobPending = true;
        // The handle is read only now: the spawner comes earlier in the chain, so its updateJob
        // has been filled by this loop. The root has no dependency.
        const JobGroupHandle dependency = entry.dependency != nullptr ? *entry.dependency : JobGroupHandle{};
        // Without a job system (or on a queue shutting down) the update runs here, so the
        // record is not lost.
        batcher.AddOrRunHere(system->updateJob, &ParticleSystemUpdateJob, data, dependency);
        const ParticleSystemModules& modules = system->GetModules();
        if (modules.trigger.enabled || QueriesWorldCollision(*system))
            syncList.push_back(&system->updateJob);
    }
}

void ParticleSystemManager::CompleteAllJobs()
{
    // The size is read again on each round and no iterator is held, so a completion that changes
    // the list leaves nothing dangling here.
    for (size_t i = 0; i < m_ActiveSystems.size(); ++i)
        if (m_ActiveSystems[i]->jobPending)
            m_ActiveSystems[i]->CompletePendingJob();
}

ParticleSystemManager* GetParticleSystemManagerPtr() { return s_Manager; }

double GetParticleTimeNow()
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->GetCurrentTime() : 0.0;
}

// Never fails, unlike GetParticleSystemManagerPtr: a missing manager is created on the spot with
// seed 0. Code that may run after cleanup should use the pointer version, or it would bring the
// manager back.
ParticleSystemManager& GetParticleSystemManager()
{
    if (s_Manager == nullptr)
        CreateParticleSystemManager(0);
    return *s_Manager;
}

// Does nothing if a manager exists, so the seed of the first call is the one that counts.
void CreateParticleSystemManager(uint32_t seed)
{
    if (s_Manager == nullptr)
        s_Manager = MORIX_NEW(ParticleSystemManager, kMemParticles, seed);
}

void DestroyParticleSystemManager()
{
    ParticleSystemManager* manager = s_Manager;
    // The global is cleared first, so code that asks for the manager during the wait gets null and
    // not an object about to be deleted.
    s_Manager = nullptr;
    // No geometry job may run on past the manager that holds its group.
    if (manager != nullptr)
        manager->WaitForGeometryJobs();
    MORIX_DELETE(manager, kMemParticles);
}
} // namespace morix
