/*
 * Carries out rebuilds of navigation data, either within one call or as operations that pass from
 * the calling thread to a worker thread, then to tile jobs, and back to Update. An operation's
 * m_Stage tells when its state may be read again by others, and clearing m_Target is what cancels
 * it: it still completes, but nothing is applied. The pending list holds one reference per
 * operation, dropped by Update or the builder's destructor. Both ways end in ApplyBuildResult,
 * which changes the data and then its loaded instances.
 */
#include "Modules/AI/Building/RuntimeNavMeshBuilder.h"

#include <thread>

#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Components/NavigationComponentRecord.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/Settings/BuildSettingsValidation.h"

namespace morix
{
namespace
{
RuntimeNavMeshBuilder* s_Builder = nullptr;

// The builder's entries of the module's one component record, beside the components' own.
void FillBuilderCalls(NavigationComponentCalls& calls, bool on)
{
    // The unary plus turns a captureless lambda into a plain function pointer. With no captures,
    // the calls find the builder through s_Builder, and look it up anew each time.
    calls.UpdateBuildOperations = on ? +[] {
        if (s_Builder != nullptr)
            s_Builder->Update();
    }
                                     : nullptr;
    calls.ForgetBuildData = on ? +[](const NavMeshData* data) {
        if (s_Builder != nullptr)
            s_Builder->CancelBuilds(data);
    }
                               : nullptr;
}

void WaitWhilePreparing(const NavMeshBuildOperation& operation, const std::atomic<int32_t>& stage)
{
    (void)operation;
    // Only the preparing stage is waited for; an operation still queued passes straight through.
    while (stage.load(std::memory_order_acquire) == NavMeshBuildOperation::kPreparing)
        std::this_thread::yield();
}
} // namespace

NavMeshBuildOperation::NavMeshBuildOperation(NavMeshData* data, const NavMeshBuildSettings& settings, const AABB& bounds)
    : AsyncOperation(kMemAI)
    , m_Target(data)
    , m_State(CreateBuildState())
    , m_Settings(settings)
    , m_Bounds(bounds)
{
}

NavMeshBuildOperation::~NavMeshBuildOperation()
{
    // After Update has completed the operation m_State is already null, so DestroyBuildState has
    // to accept null.
    DestroyBuildState(m_State);
    m_State = nullptr;
}

float NavMeshBuildOperation::GetProgress() const
{
    if (IsDone())
        return 1.0f;
    // The records are laid out by the builder thread; before it is done they are not ours to read.
    if (m_State == nullptr || !IsPrepared() || m_State->tileRecords.empty())
        return 0.0f;
    size_t written = 0;
    for (const NavMeshBuildTileRecord& record : m_State->tileRecords)
        written += record.meshData.empty() ? 0 : 1;
    return static_cast<float>(written) / static_cast<float>(m_State->tileRecords.size());
}

void RunBuildOperation(void* userData)
{
    NavMeshBuildOperation* operation = static_cast<NavMeshBuildOperation*>(userData);
    operation->m_Stage.store(NavMeshBuildOperation::kPreparing, std::memory_order_release);
    NavMeshData* data = operation->m_Target.load(std::memory_order_acquire);
    if (data != nullptr)
    {
        NavMeshBuildSettings validated;
        ValidateBuildSettings(validated, nullptr, operation->m_Settings, operation->m_Bounds);
        PrepareTileBuild(*data, *operation->m_State, validated, operation->m_Bounds);
        // Stored last, so whoever loads this stage also sees the records and tileJob laid out by
        // PrepareTileBuild. The tile jobs themselves may still be running.
        operation->m_Stage.store(NavMeshBuildOperation::kPrepared, std::memory_order_release);
        return;
    }
    // The target was cleared before the job began. The state is destroyed and its pointer nulled
    // before the stage changes, because CancelBuilds and Update look at m_State once they see
    // kPrepared, and test it for null. The callback and the list's reference are left to Update.
    DestroyBuildState(operation->m_State);
    operation->m_State = nullptr;
    operation->m_Stage.store(NavMeshBuildOperation::kPrepared, std::memory_order_release);
    operation->m_Finished.store(true, std::memory_order_release);
}

RuntimeNavMeshBuilder::RuntimeNavMeshBuilder(NavigationManager* manager) : m_Manager(manager), m_Pending(kMemAI) {}

RuntimeNavMeshBuilder::~RuntimeNavMeshBuilder()
{
    if (m_Queue != nullptr)
    {
        // The queue goes before the references: a queued job has only a bare pointer to its
        // operation, which the pending list keeps alive.
        m_Queue->Shutdown(JobWorkerQueue::kStopAtOnce);
        MORIX_DELETE(m_Queue, kMemAI);
        m_Queue = nullptr;
    }
    for (NavMeshBuildOperation* operation : m_Pending)
        operation->Release();
    m_Pending.clear();
}

void RuntimeNavMeshBuilder::Submit(NavMeshBuildOperation* operation)
{
    if (m_Queue == nullptr)
    {
        m_Queue = MORIX_NEW(JobWorkerQueue, kMemAI, 1, 65536, -1, 3u, "NavMesh Builder", "Worker Thread");
        m_Queue->SetThreadsPriority(Thread::kBelowNormalPriority);
    }
    // Must come before the operation joins m_Pending, or it would match its own data and be
    // cancelled too.
    CancelBuilds(operation->GetTarget());
    // This reference keeps the operation alive for the worker thread even if the caller releases
    // its own at once.
    operation->Retain();
    m_Pending.push_back(operation);
    m_Queue->ScheduleJob(&RunBuildOperation, operation, nullptr, 0, JobWorkerQueue::kScheduleAtOnce);
}

// Expects stage kPrepared and a null state, which Update takes as done at its next step.
void RuntimeNavMeshBuilder::AdoptFinished(NavMeshBuildOperation* operation)
{
    operation->Retain();
    m_Pending.push_back(operation);
}

void RuntimeNavMeshBuilder::CancelBuilds(const NavMeshData* data)
{
    // Cancelled operations have a null target, so a null argument would match all of them.
    if (data == nullptr)
        return;
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        if (operation->GetTarget() != data)
            continue;
        // Cleared first so a job that has not begun lets the operation go; one that is inside
        // the tile choice is waited for, as it reads the data.
        operation->m_Target.store(nullptr, std::memory_order_release);
        WaitWhilePreparing(*operation, operation->m_Stage);
        if (operation->m_Stage.load(std::memory_order_acquire) == NavMeshBuildOperation::kPrepared && operation->m_State != nullptr)
        {
            // The flag is raised before the wait, so that tile jobs not yet begun can give up
            // instead of being waited for in full. The operation stays in m_Pending for Update to
            // complete.
            operation->m_State->cancel.store(true, std::memory_order_release);
            SyncJobGroup(operation->m_State->tileJob);
        }
    }
}

// Works in two passes: finished operations first leave m_Pending, the others closing up in order,
// and only then are results applied and callbacks run. A callback may submit another build, which
// appends to m_Pending and would upset a loop still walking it.
void RuntimeNavMeshBuilder::Update()
{
    dynamic_array<NavMeshBuildOperation*> ready(kMemTempAlloc);
    size_t kept = 0;
    for (NavMeshBuildOperation* operation : m_Pending)
    {
        // The stage is tested first, as the worker thread owns m_State before that. A null state
        // means cancelled or adopted as finished, and an unset tileJob means that no tile needed
        // building.
        const bool done = operation->IsPrepared() && (operation->m_State == nullptr || !operation->m_State->tileJob.IsSet() ||
                                                      operation->m_State->tileJob.IsCompleted());
        if (done)
            ready.push_back(operation);
        else
            m_Pending[kept++] = operation;
    }
    m_Pending.resize_uninitialized(kept);
    for (NavMeshBuildOperation* operation : ready)
    {
        NavMeshData* data = operation->GetTarget();
        if (data != nullptr && operation->m_State != nullptr)
            ApplyBuildResult(*data, *operation->m_State, operation->m_Bounds, Manager());
        DestroyBuildState(operation->m_State);
        operation->m_State = nullptr;
        // Set before the callback, so the callback sees IsDone as true. Release comes last because
        // it may delete the operation.
        operation->m_Finished.store(true, std::memory_order_release);
        operation->InvokeCompletionCallback();
        operation->Release();
    }
}

RuntimeNavMeshBuilder* GetRuntimeNavMeshBuilder() { return s_Builder; }

void CreateRuntimeNavMeshBuilder()
{
    if (s_Builder != nullptr)
        return;
    s_Builder = MORIX_NEW(RuntimeNavMeshBuilder, kMemAI);
    FillBuilderCalls(GetNavigationComponentRecord(), true);
    PublishNavigationComponentRecord();
}

void DestroyRuntimeNavMeshBuilder()
{
    // The calls are withdrawn and published before the builder is deleted, so the record no longer
    // leads to it while it is being destroyed.
    FillBuilderCalls(GetNavigationComponentRecord(), false);
    PublishNavigationComponentRecord();
    MORIX_DELETE(s_Builder, kMemAI);
    s_Builder = nullptr;
}

bool UpdateNavMeshData(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources, size_t count,
                       const AABB& bounds, NavigationManager* manager)
{
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("UpdateNavMeshData: there is no NavMeshData to update");
        return false;
    }
    NavMeshBuildSettings validated;
    ValidateBuildSettings(validated, nullptr, settings, bounds);
    NavMeshBuildState* state = CreateBuildState();
    // Here all steps run on the calling thread. ApplyBuildResult waits for the tile jobs, which is
    // why the state can be destroyed right after it.
    PrepareBuildInputs(*state, sources, count, data->GetPosition(), data->GetRotation(), bounds);
    PrepareTileBuild(*data, *state, validated, bounds);
    ApplyBuildResult(*data, *state, bounds, manager);
    DestroyBuildState(state);
    return true;
}

NavMeshBuildOperation* UpdateNavMeshDataAsync(NavMeshData* data, const NavMeshBuildSettings& settings, const NavMeshBuildSource* sources,
                                              size_t count, const AABB& bounds, RuntimeNavMeshBuilder* builder)
{
    NavMeshBuildOperation* operation = MORIX_NEW(NavMeshBuildOperation, kMemAI, data, settings, bounds);
    if (data == nullptr || builder == nullptr)
    {
        if (data == nullptr)
            MORIX_LOG_ERROR("UpdateNavMeshDataAsync: there is no NavMeshData to update");
        else
            MORIX_LOG_ERROR("UpdateNavMeshDataAsync: the navigation builder is not running");
        // Over at once; its completion runs at the builder's next step, as every operation's does.
        DestroyBuildState(operation->m_State);
        operation->m_State = nullptr;
        operation->m_Stage.store(NavMeshBuildOperation::kPrepared, std::memory_order_release);
        operation->m_Finished.store(true, std::memory_order_release);
        if (builder != nullptr)
            builder->AdoptFinished(operation);
        return operation;
    }
    // Has to be finished before Submit: once scheduled, the state belongs to the worker thread
    // until the stage is kPrepared.
    PrepareBuildInputs(*operation->GetState(), sources, count, data->GetPosition(), data->GetRotation(), bounds);
    builder->Submit(operation);
    return operation;
}

void ApplyBuildResult(NavMeshData& data, NavMeshBuildState& state, const AABB& bounds, NavigationManager* manager)
{
    SyncJobGroup(state.tileJob);
    // Either no tile changed or the grid was refused; the data then keeps its stored bounds and
    // settings as well.
    if (state.removedTiles.empty() && state.tileRecords.empty())
        return;
    dynamic_array<int32_t> surfaces(kMemTempAlloc);
    if (manager != nullptr)
    {
        manager->CollectDataInstances(&data, surfaces);
        // removedTiles holds indices into the data's present tile array, so the instances drop
        // their tiles before UpdateTiles changes that array.
        for (const int32_t surfaceID : surfaces)
            manager->RemoveTiles(surfaceID, state.removedTiles);
    }
    dynamic_array<NavMeshTileData> added(kMemTempAlloc);
    added.resize(state.tileRecords.size());
    for (size_t i = 0; i < state.tileRecords.size(); ++i)
    {
        // The blobs leave the records by swap, so a state can be applied only once: a second time
        // it would add tiles with empty blobs.
        added[i].m_MeshData.swap(state.tileRecords[i].meshData);
        added[i].m_Hash = state.tileRecords[i].hash;
    }
    dynamic_array<int32_t> positions(kMemTempAlloc);
    data.UpdateTiles(state.removedTiles, added, positions);
    data.SetSourceBounds(bounds);
    data.SetNavMeshBuildSettings(state.settings);
    // Uses the surfaces collected before the change, so the instances that lost tiles are the ones
    // updated. It must follow UpdateTiles, as `positions` is empty until then.
    if (manager != nullptr)
        for (const int32_t surfaceID : surfaces)
            manager->UpdateDataTiles(surfaceID, state.settings, positions);
}
} // namespace morix
