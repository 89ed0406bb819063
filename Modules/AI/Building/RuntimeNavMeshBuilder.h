#pragma once
// Run-time rebuilds of navigation data from scripts: a synchronous update, or an operation whose
// inputs are prepared on the main thread, whose tiles are chosen on the "NavMesh Builder" thread
// and built by tile jobs, and which a later frame's Update applies to the data and every loaded
// instance of it.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Runtime/Assets/AsyncOperation.h"
#include "Modules/AI/Builder/BuildInputs.h"
#include "Modules/AI/Manager/NavigationManager.h"

namespace morix
{
class JobWorkerQueue;
class RuntimeNavMeshBuilder;
class NavMeshBuildOperation;
RuntimeNavMeshBuilder* GetRuntimeNavMeshBuilder();

class NavMeshBuildOperation : public AsyncOperation
{
public:
    // Where the builder thread is with the operation; a cancel waits while it is preparing, as
    // that thread then reads the target's tiles.
    enum Stage : int32_t
    {
        kQueued = 0,
        kPreparing = 1,
        kPrepared = 2,
    };

    NavMeshBuildOperation(NavMeshData* data, const NavMeshBuildSettings& settings, const AABB& bounds);
    ~NavMeshBuildOperation() override;

    bool IsDone() const override { return m_Finished.load(std::memory_order_acquire); }
    float GetProgress() const override;

    NavMeshData* GetTarget() const { return m_Target.load(std::memory_order_acquire); }
    NavMeshBuildState* GetState() const { return m_State; }
    bool IsPrepared() const { return m_Stage.load(std::memory_order_acquire) == kPrepared; }

private:
    friend class RuntimeNavMeshBuilder;
    friend void RunBuildOperation(void* userData);
    friend NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData*, const NavMeshBuildSettings&, const NavMeshBuildSource*, size_t,
                                                         const AABB&, RuntimeNavMeshBuilder*);

    std::atomic<NavMeshData*> m_Target;
    NavMeshBuildState* m_State = nullptr;
    NavMeshBuildSettings m_Settings;
    AABB m_Bounds;
    std::atomic<int32_t> m_Stage{kQueued};
    std::atomic<bool> m_Finished{false};
};

// The builder thread's job: chooses the tiles and starts their jobs, or lets a cancelled
// operation go.
void RunBuildOperation(void* userData);

class RuntimeNavMeshBuilder
{
public:
    // The manager whose instances completed builds update; null: the player's.
    explicit RuntimeNavMeshBuilder(NavigationManager* manager = nullptr);
    ~RuntimeNavMeshBuilder();
    RuntimeNavMeshBuilder(const RuntimeNavMeshBuilder&) = delete;
    RuntimeNavMeshBuilder& operator=(const RuntimeNavMeshBuilder&) = delete;

    // Queues the operation after cancelling the pending ones of its data; takes one reference.
    void Submit(NavMeshBuildOperation* operation);
    // An operation over before it began (no data): it only waits for its completion step.
    void AdoptFinished(NavMeshBuildOperation* operation);
    void CancelBuilds(const NavMeshData* data);
    // Main thread, every frame: completes the prepared operations whose tiles are built.
    void Update();

    // Null until the first asynchronous build.
    const JobWorkerQueue* GetWorkerQueue() const { return m_Queue; }
    size_t GetPendingCount() const { return m_Pending.size(); }

private:
    NavigationManager* Manager() const { return m_Manager != nullptr ? m_Manager : GetNavigationManager(); }
    NavigationManager* m_Manager = nullptr;
    JobWorkerQueue* m_Queue = nullptr;
    dynamic_array<NavMeshBuildOperation*> m_Pending;
};

// The module's builder (made at module start, gone at its clean-up); null outside.
RuntimeNavMeshBuilder* GetRuntimeNavMeshBuilder();
void CreateRuntimeNavMeshBuilder();
void DestroyRuntimeNavMeshBuilder();

// Both need target data: without it an error is logged (false / an operation finished at once).
bool UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, size_t count,
                       const AABB& bounds, NavigationManager* manager = GetNavigationManager());
// The caller owns the returned reference.
NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
                                              size_t count, const AABB& bounds,
                                              RuntimeNavMeshBuilder* builder = GetRuntimeNavMeshBuilder());
// Writes a finished build into the data and its loaded instances; waits for the tile jobs.
void ApplyBuildResult(NavMeshData& data, NavMeshBuildState& state, const AABB& bounds, NavigationManager* manager = GetNavigationManager());
} // namespace morix
