/*
 * Records a pipeline's rendering commands and plays them back in order when Submit is called.
 * Recording appends an entry to m_Commands whose payload sits in a side array, reached by index,
 * or in a page block, reached by pointer. Submit waits for the culls, prepares and starts the draw
 * and shadow jobs, walks the commands, then drops the recorded data so that the context can record
 * again. Cull results and temporary textures outlive a submit and are released by the destructor.
 * A table of live contexts lets a raw address be checked before it is used.
 */
#include "Runtime/Rendering/ScriptablePipeline/ScriptableRenderContext.h"

#include <cstring>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Camera/RenderStateBackup.h"
#include "Runtime/Rendering/CommandBuffer/CommandBufferExecution.h"
#include "Runtime/Rendering/Culling/CameraFlags.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Settings/Skybox.h"

namespace morix
{
namespace
{
// Contexts that exist now; few at once (one per pipeline call, nested calls add one each).
constinit ScriptableRenderContext* s_LiveContexts[16] = {};
// Entries below this count are set and those from it upwards are null; AddLiveContext and
// RemoveLiveContext keep it so.
constinit int32_t s_LiveContextCount = 0;

// Payload of the camera commands, placed in the context's pages. It holds an ID rather than a
// pointer, so a camera destroyed between recording and Submit is found missing instead of being
// read after its death.
struct CameraBlock
{
    InstanceID camera = 0;
};

// Turns a recorded ID back into a camera at submit time. It gives null for 0, for an object that
// no longer exists and for an ID that names something other than a camera, hence the type check
// before the cast.
Camera* ResolveCameraID(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

// The table holds 16 contexts. A 17th is logged and left out, so IsLiveContext denies it, though
// it can still record and submit.
void AddLiveContext(ScriptableRenderContext* context)
{
    if (s_LiveContextCount < static_cast<int32_t>(sizeof(s_LiveContexts) / sizeof(s_LiveContexts[0])))
        s_LiveContexts[s_LiveContextCount++] = context;
    else
        MORIX_LOG_ERROR("%s", "Too many nested scriptable render contexts; the newest is not reachable from scripts");
}

void RemoveLiveContext(ScriptableRenderContext* context)
{
    for (int32_t i = 0; i < s_LiveContextCount; ++i)
    {
        if (s_LiveContexts[i] == context)
        {
            // The last entry moves into the gap, so order isn't kept: removing A from A, B, C
            // leaves C, B. A context that never got a slot matches nothing and changes nothing.
            s_LiveContexts[i] = s_LiveContexts[--s_LiveContextCount];
            s_LiveContexts[s_LiveContextCount] = nullptr;
            return;
        }
    }
}

// The shadow jobs of a submit: records of one light recorded back to back share one job, and
// each record draws its split of it.
struct ShadowJobs
{
    // One job per run of records, possibly null. This list is the one used to start, schedule and
    // release, so each job is handled once.
    dynamic_array<DrawShadowsJob*> runJobs{kMemTempAlloc};
    // One entry per record, repeating the job of its run; these pointers are borrowed from runJobs
    // and must not be released.
    dynamic_array<DrawShadowsJob*> recordJobs{kMemTempAlloc};
    // The record's place within its run, from which Submit makes the split mask.
    dynamic_array<int32_t> recordPositions{kMemTempAlloc};
};

// Splits the records into runs of equal lightIndex. Light indices 2, 2, 5, 2 give three jobs, with
// record positions 0, 1, 0, 0: the last record starts a new run because only neighbours are
// compared.
void PrepareShadowJobs(const dynamic_array<DrawShadowsSettings>& records, JobBatcher& batcher, ShadowJobs& jobs)
{
    const size_t count = records.size();
    jobs.recordJobs.resize_initialized(count, nullptr);
    jobs.recordPositions.resize_initialized(count, 0);
    for (size_t start = 0; start < count;)
    {
        size_t end = start + 1;
        while (end < count && records[end].lightIndex == records[start].lightIndex)
            ++end;
        // A run is passed as a pointer and a length, which works because its records lie next to
        // each other in the array.
        DrawShadowsJob* job = PrepareDrawShadows(&records[start], static_cast<int32_t>(end - start), &batcher);
        jobs.runJobs.push_back(job);
        for (size_t i = start; i < end; ++i)
        {
            jobs.recordJobs[i] = job;
            jobs.recordPositions[i] = static_cast<int32_t>(i - start);
        }
        start = end;
    }
}

// The shadow jobs' node work starts, the draws are prepared, then the shadow casters are
// scheduled behind them.
void StartSubmittedJobs(const dynamic_array<DrawShadowsSettings>& shadowRecords, const dynamic_array<DrawRenderersRecord*>& drawRecords,
                        JobBatcher& batcher, ShadowJobs& shadows, dynamic_array<DrawRenderersJob*>& drawJobs)
{
    PrepareShadowJobs(shadowRecords, batcher, shadows);
    // The batched shadow work is flushed before StartDrawShadowsNodes is called on the jobs.
    batcher.FinalFlush();
    for (DrawShadowsJob* job : shadows.runJobs)
        if (job != nullptr)
            StartDrawShadowsNodes(job);
    // Kept parallel to drawRecords, so the index stored in a draw command finds both the record
    // and its job.
    drawJobs.resize_initialized(drawRecords.size(), nullptr);
    for (size_t i = 0; i < drawRecords.size(); ++i)
        drawJobs[i] = PrepareDrawRenderers(*drawRecords[i], &batcher);
    for (DrawShadowsJob* job : shadows.runJobs)
        if (job != nullptr)
            ScheduleDrawShadowsCasters(job, &batcher);
    batcher.Flush();
}

// The camera's own target, render state and shader globals; answers the target it renders into.
RenderTexture* ApplyCameraProperties(Camera& camera)
{
    // Goes back to the camera's own target first, so that a target left current by earlier
    // rendering doesn't reach the state filled in below.
    camera.SetCurrentTargetTexture(camera.GetTargetTexture());
    CameraRenderState state;
    camera.FillRenderState(state);
    camera.SetupRender(CameraGlobalShaderState(), state, kRenderFlagSetRenderTarget);
    // Read after SetupRender, so that the caller gets the target that is current once setup is
    // done.
    return camera.GetCurrentTargetTexture();
}

// A camera that clears to a skybox it has draws it between its skybox command buffers.
void DrawCameraSkybox(Camera& camera)
{
    // Leaving here also skips both groups of command buffers, so they run only when a skybox is
    // really drawn.
    if (camera.GetClearFlags() != kCameraClearSkybox || GetSkyboxMaterialForCamera(camera) == nullptr)
        return;
    camera.ExecuteCommandBuffers(14, CameraGlobalShaderState());
    camera.DrawSkybox();
    camera.ExecuteCommandBuffers(15, CameraGlobalShaderState());
}

// A draw whose command never ran (it cannot happen with records made here) still drops its job;
// every shadow job is released and every draw record finished and deleted.
void ReleaseSubmittedJobs(const dynamic_array<DrawRenderersJob*>& drawJobs, const dynamic_array<DrawShadowsJob*>& shadowJobs,
                          const dynamic_array<DrawRenderersRecord*>& records)
{
    // Submit nulls the entry of each job it executes, so this loop can't release a job a second
    // time.
    for (DrawRenderersJob* job : drawJobs)
        if (job != nullptr)
            job->Release();
    // Expects the list with one entry per run. Given the per-record list, a light with three
    // splits would have its job released three times.
    for (DrawShadowsJob* job : shadowJobs)
        if (job != nullptr)
            ReleaseDrawShadowsJob(job);
    for (DrawRenderersRecord* record : records)
    {
        // The record must still exist while it is being finished, so deletion comes after.
        FinishDrawRenderers(*record);
        MORIX_DELETE(record, kMemTempAlloc);
    }
}
} // namespace

// Only compares addresses, so a pointer held by scripts can be tested even when its context is
// long gone.
bool ScriptableRenderContext::IsLiveContext(const void* address)
{
    if (address == nullptr)
        return false;
    for (int32_t i = 0; i < s_LiveContextCount; ++i)
        if (s_LiveContexts[i] == address)
            return true;
    return false;
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_Commands(kMemDynamicArray), m_Temporaries(kMemTempAlloc), m_ShadowRecords(kMemTempAlloc), m_DrawRecords(kMemTempAlloc)
    , m_CommandBuffers(kMemTempAlloc), m_CommandBufferQueues(kMemTempAlloc), m_CullResults(kMemTempJobAlloc)
    , m_TransientTextures(kMemTempAlloc)
{
    m_Pages.Init("ScriptableRenderContext", kMemTempJobAlloc);
    // The cursor draws from m_Pages, so the pages have to be initialised first.
    PageAllocationCursor::Init(m_Cursor, m_Pages);
    m_Commands.reserve(kReservedCommands);
    AddLiveContext(this);
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    // Done first, so scripts can no longer reach the context while its contents are being torn
    // down.
    RemoveLiveContext(this);
    // A pass left open by the pipeline still gives its textures back.
    if (m_InRenderPass)
        ExecuteEndRenderPass();
    ResolveRenderPassTargets();
    // The context owns these results and keeps them through every Submit, so a later submit can
    // draw from the same cull.
    for (CullResults* results : m_CullResults)
        ReleaseCullResults(results);
    m_CullResults.clear();
    // Covers buffers recorded but never submitted; after a Submit the list is already empty.
    ReleaseCommandBuffers();
    // Records still here were never submitted, so no job was prepared from them and a plain delete
    // is enough.
    for (DrawRenderersRecord* record : m_DrawRecords)
        MORIX_DELETE(record, kMemTempAlloc);
    m_DrawRecords.clear();
    // The table is shared by the command buffers of all submits, so its textures go back to the
    // pool only now.
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        for (const TempRTPair& pair : m_Temporaries)
            if (pair.texture != nullptr)
                pool->Release(pair.texture);
    m_Temporaries.clear();
    m_Pages.ReleaseAll();
}

// Gives zeroed memory from the current page, taking a new page when the rest is too small. The
// block lives until ResetPages or the destructor, is never freed singly and gets no destructor
// call, so it suits plain data only.
void* ScriptableRenderContext::AllocateBlock(uint32_t size)
{
    // Rounds up to a multiple of 16 so that the next block starts aligned: 1 becomes 16, 16 stays
    // 16 and 20 becomes 32.
    const uint32_t aligned = (size + 15u) & ~15u;
    if (m_Cursor.page == nullptr || m_Cursor.usedBytes + aligned > m_Cursor.pageSize)
        PageAllocationCursor::AcquirePage(m_Cursor, kPageSize);
    // Catches a failed page request, and a block too large for even a fresh page. The caller has
    // to handle null.
    if (m_Cursor.page == nullptr || aligned > m_Cursor.pageSize)
        return nullptr;
    void* block = m_Cursor.page + m_Cursor.usedBytes;
    m_Cursor.usedBytes += aligned;
    std::memset(block, 0, size);
    return block;
}

// The order of these calls is the order of execution. A command uses either index, into the side
// array of its kind, or data, a page block; the unused one is -1 or null.
void ScriptableRenderContext::AppendCommand(RenderLoopCommand kind, int32_t index, void* data)
{
    m_Commands.push_back(RenderLoopCommandEntry{kind, index, data});
}

void ScriptableRenderContext::RecordCamera(RenderLoopCommand kind, InstanceID camera)
{
    auto* block = static_cast<CameraBlock*>(AllocateBlock(sizeof(CameraBlock)));
    // Without memory for the payload the command is dropped, so Submit never meets a camera
    // command with no camera block.
    if (block == nullptr)
        return;
    block->camera = camera;
    AppendCommand(kind, -1, block);
}

// Keeps settings and filter by value but results only as a pointer, so the cull results must stay
// alive until Submit has run. Each record is its own allocation, so the returned reference holds
// even when m_DrawRecords grows.
DrawRenderersRecord& ScriptableRenderContext::AddDrawRecord(CullResults* results, const DrawRendererSettings& settings,
                                                            const DrawRenderersFilter& filter)
{
    DrawRenderersRecord* record = MORIX_NEW(DrawRenderersRecord, kMemTempAlloc, kMemDynamicArray);
    record->settings = settings;
    record->cullResults = results;
    record->filter = filter;
    m_DrawRecords.push_back(record);
    // The caller may still add state overrides after this, because the command stores only an
    // index and the record is read at Submit.
    AppendCommand(kRenderLoopDrawRenderers, static_cast<int32_t>(m_DrawRecords.size() - 1), nullptr);
    return *record;
}

void ScriptableRenderContext::DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter)
{
    AddDrawRecord(results, settings, filter);
}

void ScriptableRenderContext::DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter,
                                            const DrawRenderersStateBlock& stateBlock)
{
    DrawRenderersRecord& record = AddDrawRecord(results, settings, filter);
    DrawRenderersStateOverride entry;
    // The single block goes in as a one-entry map under key 0, so both override forms share one
    // list.
    entry.key = 0;
    entry.block = stateBlock;
    record.stateOverrides.push_back(entry);
}

void ScriptableRenderContext::DrawRenderers(CullResults* results, const DrawRendererSettings& settings, const DrawRenderersFilter& filter,
                                            const DrawRenderersStateOverride* stateMap, int32_t count)
{
    DrawRenderersRecord& record = AddDrawRecord(results, settings, filter);
    // A null map or a count of zero or less adds nothing, which leaves the same record as the
    // overload without overrides.
    for (int32_t i = 0; stateMap != nullptr && i < count; ++i)
        record.stateOverrides.push_back(stateMap[i]);
}

// The order of calls matters: a light's splits must be recorded back to back and in split order,
// since the position in the run selects the split. A different light in between starts a new run
// at position 0.
void ScriptableRenderContext::DrawShadows(const DrawShadowsSettings& settings)
{
    m_ShadowRecords.push_back(settings);
    AppendCommand(kRenderLoopDrawShadows, static_cast<int32_t>(m_ShadowRecords.size() - 1), nullptr);
}

void ScriptableRenderContext::RecordCommandBuffer(const RenderingCommandBuffer& buffer, RenderLoopCommand kind, int32_t queueType)
{
    // The context stores what Copy returns and releases it itself; the caller keeps its own
    // buffer. When there is no copy, nothing is recorded.
    RenderingCommandBuffer* copy = buffer.Copy();
    if (copy == nullptr)
        return;
    m_CommandBuffers.push_back(copy);
    // Grows in step with m_CommandBuffers, so one index serves both arrays.
    m_CommandBufferQueues.push_back(queueType);
    AppendCommand(kind, static_cast<int32_t>(m_CommandBuffers.size() - 1), nullptr);
}

void ScriptableRenderContext::ExecuteCommandBuffer(const RenderingCommandBuffer& buffer)
{
    RecordCommandBuffer(buffer, kRenderLoopExecuteCommandBuffer, kCommandBufferGraphicsQueue);
}

// Submit runs this in the same place and by the same path as a plain buffer; the queue type passed
// on to execution is what differs.
void ScriptableRenderContext::ExecuteCommandBufferAsync(const RenderingCommandBuffer& buffer, int32_t queueType)
{
    RecordCommandBuffer(buffer, kRenderLoopExecuteCommandBufferAsync, queueType);
}

// The stereo form only leads to a warning at submit: it applies no camera and leaves the camera
// target as it was.
void ScriptableRenderContext::SetupCameraProperties(InstanceID camera, bool stereo)
{
    RecordCamera(stereo ? kRenderLoopSetupCameraPropertiesStereo : kRenderLoopSetupCameraProperties, camera);
}

void ScriptableRenderContext::DrawSkybox(InstanceID camera) { RecordCamera(kRenderLoopDrawSkybox, camera); }
// This and the two multi-eye commands are recorded in order, but Submit passes over them without
// effect.
void ScriptableRenderContext::StereoEndRender(InstanceID camera) { RecordCamera(kRenderLoopStereoEndRender, camera); }
void ScriptableRenderContext::StartMultiEye(InstanceID camera) { RecordCamera(kRenderLoopStartMultiEye, camera); }
void ScriptableRenderContext::StopMultiEye(InstanceID camera) { RecordCamera(kRenderLoopStopMultiEye, camera); }

// Takes ownership: the destructor releases every entry, so the same results must be added only
// once.
void ScriptableRenderContext::AddCullResults(CullResults* results)
{
    if (results != nullptr)
        m_CullResults.push_back(results);
}

void ScriptableRenderContext::RunCommandBuffer(int32_t index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_CommandBuffers.size())
        return;
    RenderNodeQueue queue(kMemTempAlloc);
    CommandBufferExecutionParameters parameters;
    parameters.context = &CameraGlobalShaderState();
    parameters.nodeQueue = &queue;
    parameters.flags = kCommandBufferExecuteKeepState;
    // Every buffer gets the same table, so temporaries belong to the context rather than to the
    // buffer that made them.
    parameters.temporaries = &m_Temporaries;
    parameters.queueType = m_CommandBufferQueues[static_cast<size_t>(index)];
    // The flag is passed separately because a camera's target can itself be null, which must not
    // be mistaken for no camera having been set up.
    parameters.hasCameraTarget = m_CameraPropertiesSet;
    parameters.cameraTarget = m_CameraPropertiesSet ? m_CameraTarget : nullptr;
    ::morix::ExecuteCommandBuffer(*m_CommandBuffers[static_cast<size_t>(index)], parameters);
}

void ScriptableRenderContext::ReleaseCommandBuffers()
{
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
    {
        // Its temporaries live in the context's table; only its own list is returned here.
        buffer->ReleaseTemporaries();
        buffer->Release();
    }
    // Emptied so that the destructor, which calls this again after a Submit, finds nothing to
    // release twice.
    m_CommandBuffers.clear();
    m_CommandBufferQueues.clear();
}

// Frees every block at once, so no command that points into the pages may remain when this is
// called.
void ScriptableRenderContext::ResetPages()
{
    m_Pages.ReleaseAll();
    // The cursor would otherwise still point into a released page, and the next AllocateBlock
    // would write there.
    PageAllocationCursor::Init(m_Cursor, m_Pages);
}

void ScriptableRenderContext::Submit()
{
    // Camera state doesn't carry over: command buffers that run before the first camera setup of
    // this submit get no camera target.
    m_CameraPropertiesSet = false;
    m_CameraTarget = nullptr;
    // The draws prepared below read the cull output, so all cull jobs have to be finished first.
    for (CullResults* results : m_CullResults)
        results->WaitForAllJobs();
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device != nullptr)
        device->SetSRGBWrite(GetActiveColorSpace() == kColorSpaceLinear);

    JobBatcher batcher;
    // Set up not to flush by itself, so jobs go out at the explicit flushes here and in
    // StartSubmittedJobs.
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);

    const size_t shadowCount = m_ShadowRecords.size();
    ShadowJobs shadows;
    dynamic_array<DrawRenderersJob*> drawJobs(kMemTempAlloc);
    // All jobs are prepared and started before the first command runs, so workers can be busy with
    // later draws while this thread executes earlier commands.
    StartSubmittedJobs(m_ShadowRecords, m_DrawRecords, batcher, shadows, drawJobs);

    // Nothing may be appended to m_Commands during this loop, as growing the array would
    // invalidate the reference and the position worked out for render passes.
    for (const RenderLoopCommandEntry& command : m_Commands)
    {
        // An index of -1 turns into a huge value here, which is why the cases test command.index
        // for being non-negative first.
        const size_t index = static_cast<size_t>(command.index);
        // Only the camera cases use this value, and RecordCamera gives each of them a CameraBlock.
        const InstanceID cameraID = command.data != nullptr ? static_cast<const CameraBlock*>(command.data)->camera : 0;
        switch (command.kind)
        {
            case kRenderLoopDrawRenderers:
                if (command.index >= 0 && index < drawJobs.size() && drawJobs[index] != nullptr)
                {
                    // Execution drops the context's reference.
                    ExecuteDrawRenderers(drawJobs[index]);
                    // Marks the reference as spent, so ReleaseSubmittedJobs skips this job.
                    drawJobs[index] = nullptr;
                }
                break;
            case kRenderLoopDrawShadows:
                // Records of one light execute the same job with different masks: the third record
                // of a run has position 2 and draws with the mask for 2.
                if (command.index >= 0 && index < shadowCount && shadows.recordJobs[index] != nullptr)
                    ExecuteDrawShadows(shadows.recordJobs[index], DrawShadowsSplitMask(shadows.recordPositions[index]));
                break;
            case kRenderLoopExecuteCommandBuffer:
            case kRenderLoopExecuteCommandBufferAsync:
                RunCommandBuffer(command.index);
                break;
            case kRenderLoopSetupCameraProperties:
                // A camera that has vanished since recording leaves the previous target and flag
                // in force for the commands that follow.
                if (Camera* camera = ResolveCameraID(cameraID))
                {
                    m_CameraTarget = ApplyCameraProperties(*camera);
                    m_CameraPropertiesSet = true;
                }
                break;
            case kRenderLoopDrawSkybox:
                if (Camera* camera = ResolveCameraID(cameraID))
                    DrawCameraSkybox(*camera);
                break;
            case kRenderLoopBeginRenderPass:
                // Passes the command's position in the list, found by subtracting the array's
                // start from its address.
                ExecuteBeginRenderPass(size_t(&command - m_Commands.data()));
                break;
            case kRenderLoopBeginSubPass:
                ExecuteBeginSubPass();
                break;
            case kRenderLoopEndRenderPass:
                ExecuteEndRenderPass();
                break;
            case kRenderLoopSetupCameraPropertiesStereo:
                // No XR device exists in this player.
                if (ResolveCameraID(cameraID) != nullptr)
                    LogMessageOnce(String("SetupCameraProperties called with steroSetup == true, but no VRDevice active."), kLogModeWarning, 0);
                break;
            case kRenderLoopStereoEndRender:
            case kRenderLoopStartMultiEye:
            case kRenderLoopStopMultiEye:
                // Each needs an active XR device; none exists here.
                break;
            default:
                LogMessageOnce(FormatString("Unknown RenderLoop command: %d", static_cast<int>(command.kind)), kLogModeScriptError, 0);
                break;
        }
    }

    ReleaseCommandBuffers();
    // Runs after the last command, because shadow jobs stay in use until every split that shares
    // them has been drawn.
    ReleaseSubmittedJobs(drawJobs, shadows.runJobs, m_DrawRecords);

    m_Commands.clear();
    m_Commands.shrink_to_fit();
    m_ShadowRecords.clear();
    m_ShadowRecords.shrink_to_fit();
    // The records were deleted just above; clearing the list keeps the destructor from deleting
    // them again.
    m_DrawRecords.clear();
    m_DrawRecords.shrink_to_fit();
    m_Commands.reserve(kReservedCommands);
    // Comes after m_Commands is cleared, since the camera commands point into these pages.
    ResetPages();
    batcher.Flush();
}
} // namespace morix
