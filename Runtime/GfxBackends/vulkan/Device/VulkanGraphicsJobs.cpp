#include "Runtime/GfxBackends/vulkan/Device/VulkanGraphicsJobs.h"

#include <cstring>

#include "Foundation/Jobs/JobBatcher.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"

namespace morix
{
namespace
{
// Batches up to this many jobs keep their command-buffer array on the stack.
constexpr int kStackCommandBufferJobs = 248;
} // namespace

// ---- The job device's side.

void VulkanJobGfxDevice::BeginJob(const GraphicsJobRecord& record, BufferManager* buffers, VKImageManager* images,
                                  DeviceStateCaches* caches, VKRingBuffer* geometryRing, VKRenderPassCache* renderPasses)
{
    InvalidateState();
    m_CurrentCommandBuffer = record.commandBuffer;
    m_UploadCommandBuffer = record.uploadCommandBuffer;
    m_FrameFenceValue = record.frameFenceValue;
    m_ImageIndex = record.imageIndex;
    SetSharedServices(buffers, images, caches, geometryRing, renderPasses);
    // The main device's render state as a whole: its rectangles (already flipped for the target
    // in the copied pipeline state), the uniform ring and the pipeline state; no program.
    m_StateRecord.CopyFrom(record.viewport, record.scissorRect, record.uniformRing, record.pipelineState);
    SyncPassViewport();
    m_Viewport.x = record.viewport.x;
    m_Viewport.y = record.viewport.y;
    m_Viewport.width = record.viewport.width;
    m_Viewport.height = record.viewport.height;
    m_ScissorRect = record.scissorRect;
    m_ScissorEnabled = record.scissorEnabled;
    // The flags only: the matrices they change come with the device's context data next.
    SetInvertProjectionMatrix(record.invertProjection);
    SetInvertCulling(record.invertCulling);
    if (record.graphicsBindings != nullptr)
        m_GraphicsBindings.CopyFrom(*record.graphicsBindings);
    // Whatever the copied bindings had sent went to another command buffer.
    InvalidateAppliedState();
    SetCurrentSubpassIndex(record.subpass);
    if (m_RenderPassTracker != nullptr && m_CurrentCommandBuffer != nullptr)
        m_RenderPassTracker->RestoreStateForJob(record.snapshot, *m_CurrentCommandBuffer, record.subpass);
    m_RecordingState = m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->HasOpenCommandBuffer()
                           ? CommandBufferState::InsideRenderPass
                           : CommandBufferState::Closed;
}

void VulkanJobGfxDevice::EnsureJobRecordingState(CommandBufferState target)
{
    VKCommandBuffer* commandBuffer = m_CurrentCommandBuffer;
    if (commandBuffer == nullptr || m_RenderPassTracker == nullptr || m_RecordingState == target)
        return;
    VKRenderPassTracker& tracker = *m_RenderPassTracker;
    if (m_RecordingState == CommandBufferState::InsideRenderPass)
    {
        // A pass the main device began is ended in the job's stream (the replay ends it where
        // the job's recording has it); a pass the job began again is ended by its own tracker.
        const bool continued = tracker.IsContinuing() && !tracker.IsBegun();
        tracker.EndWithStoreActions(*commandBuffer, true, 0, 3);
        if (continued)
        {
            // Vulkan ends a pass at its last subpass only: the rest pass empty.
            tracker.StepToLastSubpass(*commandBuffer);
            if (commandBuffer->HasOpenCommandBuffer())
                commandBuffer->End();
            commandBuffer->EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
        }
    }
    if (commandBuffer->HasOpenCommandBuffer() && commandBuffer->GetMode() != VKCommandBufferMode::Primary)
        commandBuffer->End();
    InvalidateAppliedState();
    if (target == CommandBufferState::InsideRenderPass)
    {
        // Begun again on the same targets, every attachment loading what the pass stored; the
        // main device's later recording goes on inside this pass and ends it.
        if (!tracker.IsBound())
            tracker.ContinueAfterEnd(m_ImageIndex);
        // It resumes the subpass the job was in.
        if (tracker.IsPending())
        {
            tracker.Begin(*commandBuffer, GetCurrentSubpassIndex());
            commandBuffer->KeepPendingRenderPass();
        }
        m_StateRecord.GetPipelineState().SetSubpass(uint32_t(tracker.GetSubpass()));
    }
    if (!commandBuffer->HasOpenCommandBuffer())
        commandBuffer->Begin(static_cast<VKCommandBufferMode>(target));
    m_RecordingState = target;
}

void VulkanJobGfxDevice::EndJob()
{
    if (m_CurrentCommandBuffer != nullptr && m_CurrentCommandBuffer->HasOpenCommandBuffer())
        m_CurrentCommandBuffer->End();
    m_CurrentCommandBuffer = nullptr;
    m_UploadCommandBuffer = nullptr;
    m_RecordingState = CommandBufferState::Closed;
}

// ---- The main device's side.

JobBatchSemaphore* VulkanGfxDevice::AcquireJobSemaphore()
{
    JobBatchSemaphore* batch = nullptr;
    if (!m_JobSemaphores.Pop(batch))
        batch = MORIX_NEW(JobBatchSemaphore, kMemGfxDevice);
    batch->remaining.store(0, std::memory_order_relaxed);
    return batch;
}

VulkanJobGfxDevice* VulkanGfxDevice::TakeJobDeviceForJob()
{
    if (VulkanJobGfxDevice* device = TakeJobDevice())
        return device;
    // More jobs at once than threads that can run them: one more device, kept afterwards.
    return CreateJobDevice();
}

void VulkanGfxDevice::ExecuteGraphicsJobs(int count, GraphicsJobFunction function, GraphicsJobContext* const* contexts, void* userData,
                                          JobGroupHandle fence)
{
    if (GetGfxThreadingMode() != kGfxThreadingModeNativeJobs)
    {
        GfxDevice::ExecuteGraphicsJobs(count, function, contexts, userData, fence);
        return;
    }
    // An empty batch: no job would ever post its semaphore.
    if (count <= 0 || contexts == nullptr)
        return;

    // The jobs start from copies of the binding state: none may name a destroyed view.
    ForgetDestroyedImageViews();

    JobBatcher batcher;
    batcher.Init(JobBatcher::kFlagNone, JobBatcher::kNeverFlush);

    const uint32_t total = static_cast<uint32_t>(count) + 1;
    VKCommandBuffer* stackArray[kStackCommandBufferJobs + 1];
    VKCommandBuffer** commandBuffers = stackArray;
    if (count > kStackCommandBufferJobs)
        commandBuffers = static_cast<VKCommandBuffer**>(
            AllocateWithLabel(total * sizeof(VKCommandBuffer*), alignof(VKCommandBuffer*), kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));

    // What was recorded so far is the batch's first buffer.
    // A pending pass begins now: the jobs continue it. Recording inside the pass before, on
    // part of its targets, keeps the device's recording state, so the tracker is asked itself.
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    if (tracker.IsPending())
    {
        EnsureInsideRenderPass();
        if (tracker.IsPending())
            tracker.Begin(*GetCurrentCommandBuffer(), GetCurrentSubpassIndex());
    }
    VKCommandBuffer* current = GetCurrentCommandBuffer();
    if (current != nullptr && current == GetPrimaryCommandBuffer())
        current = nullptr;
    if (current != nullptr && current->HasOpenCommandBuffer())
        current->End();
    commandBuffers[0] = current;
    SetCurrentCommandBuffer(nullptr);
    SetRecordingState(CommandBufferState::Closed);

    RenderPassTrackerState snapshot(kMemTempAlloc);
    tracker.SaveState(snapshot);
    // Outside a pass there is nothing for a job to continue: its recording is refused.
    const bool insidePass = snapshot.renderPass != VK_NULL_HANDLE;
    snapshot.recording = insidePass;
    const int32_t subpass = GetCurrentSubpassIndex();

    JobBatchSemaphore* batch = AcquireJobSemaphore();
    batch->semaphore.Destroy();
    batch->semaphore.Create();
    batch->remaining.store(count, std::memory_order_release);

    const bool discreteMemory = GraphicsCapabilitiesInstance().vkDiscreteMemory;
    // Without a job system nothing would run the jobs while the executor waits for them: they
    // run here, one after another, still each on a job device of its own.
    const bool haveWorkers = GetJobQueue() != nullptr;
    if (!haveWorkers)
        SyncJobGroup(fence);
    for (int i = 0; i < count; ++i)
    {
        GraphicsJobHeader* header = MORIX_NEW(GraphicsJobHeader, kMemTempJobAlloc);
        header->function = function;
        header->context = contexts[i];
        header->userData = userData;
        if (header->context != nullptr)
        {
            header->context->AddReference();
            header->context->device = nullptr;
        }
        header->contextRecord = AllocateWithLabel(kGraphicsJobContextRecordSize, 16, kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__);
        std::memset(header->contextRecord, 0, kGraphicsJobContextRecordSize);
        SaveContextData(header->contextRecord, kGraphicsJobContextRecordSize);

        GraphicsJobRecord* record = MORIX_NEW(GraphicsJobRecord, kMemTempJobAlloc, kMemTempJobAlloc);
        // Reset by the job on its worker (RunGraphicsJob): freeing what the buffer held last
        // time costs the driver as much as recording it, and would serialise the batch here.
        record->commandBuffer = insidePass ? TakeCommandBufferWithoutReset() : nullptr;
        record->uploadCommandBuffer = discreteMemory ? GetUploadCommandBuffer() : nullptr;
        record->snapshot = snapshot;
        record->subpass = subpass;
        record->viewport = GetViewport();
        record->scissorRect = GetScissorRect();
        record->scissorEnabled = IsScissorEnabled();
        record->invertProjection = GetInvertProjectionMatrix();
        record->invertCulling = GetInvertCulling();
        record->uniformRing = m_UniformRing;
        record->pipelineState = GetStateRecord().GetPipelineState();
        header->bindings.CopyFrom(GetGraphicsBindingState());
        record->graphicsBindings = &header->bindings;
        record->mainDevice = this;
        record->batch = batch;
        record->frameFenceValue = GetFrameFenceValue();
        record->imageIndex = GetCurrentImageIndex();
        header->record = record;

        commandBuffers[i + 1] = record->commandBuffer;
        if (haveWorkers)
            AddJobFence(&RunGraphicsJob, header, fence, batcher);
        else
            RunGraphicsJob(header);
    }

    // The submission thread waits for the last job, then runs the buffers in array order.
    m_Executor->WaitOnSemaphore(&batch->semaphore);
    uint32_t executedCount = 0;
    for (uint32_t i = 0; i < total; ++i)
        if (commandBuffers[i] != nullptr)
            commandBuffers[executedCount++] = commandBuffers[i];
    if (executedCount > 0)
        m_Executor->ExecuteRecorders(commandBuffers, executedCount);

    const uint64_t frameFence = GetFrameFenceValue();
    m_JobSemaphores.Park(frameFence, batch);
    {
        MutexLock lock(m_PoolMutex);
        for (uint32_t i = 0; i < executedCount; ++i)
            m_SecondaryPool.Park(frameFence, commandBuffers[i]);
    }

    // Recording goes on in a new buffer inside the same pass (outside one, the next recording
    // acquires its buffer as usual).
    if (insidePass)
    {
        VKCommandBuffer* next = AcquireCommandBuffer();
        SetCurrentCommandBuffer(next);
        // The device's own tracker still holds the pass it began (and ends it): only the new
        // buffer continues it.
        next->Begin(VKCommandBufferMode::InsideRenderPass, snapshot.renderPass, snapshot.framebufferHandle, static_cast<uint32_t>(subpass));
        SetRecordingState(next->HasOpenCommandBuffer() ? CommandBufferState::InsideRenderPass : CommandBufferState::Closed);
    }
    InvalidateAppliedState();
    GetGraphicsBindingState().Invalidate();

    if (commandBuffers != stackArray)
        FreeWithLabel(commandBuffers, kMemTempAlloc);
    batcher.Flush();
}

void RunGraphicsJob(void* data)
{
    GraphicsJobHeader* header = static_cast<GraphicsJobHeader*>(data);
    GraphicsJobRecord* record = header->record;
    VulkanGfxDevice& main = *record->mainDevice;

    // The buffer the main device took for the job, made ready to be begun: only this job touches
    // it until the executor runs the batch.
    if (record->commandBuffer != nullptr)
        record->commandBuffer->Reset(record->frameFenceValue);

    GfxDevice* previous = CurrentGfxDevice();
    VulkanJobGfxDevice* device = main.TakeJobDeviceForJob();
    if (header->context != nullptr)
        header->context->device = device;
    SetCurrentGfxDevice(device);

    main.LendServicesTo(*device, *record);
    device->RestoreContextData(header->contextRecord, kGraphicsJobContextRecordSize);

    device->BeginFrame();
    if (header->function != nullptr)
        header->function(header->context, header->userData);
    if (header->context != nullptr)
        header->context->Finish();
    device->EndFrame();
    device->EndJob();

    JobBatchSemaphore* batch = record->batch;
    if (batch->remaining.fetch_sub(1, std::memory_order_acq_rel) == 1)
        batch->semaphore.Signal();

    SetCurrentGfxDevice(previous);
    main.ReleaseJobDevice(device);

    if (header->context != nullptr)
    {
        header->context->device = nullptr;
        header->context->Release();
    }
    FreeWithLabel(header->contextRecord, kMemTempJobAlloc);
    MORIX_DELETE(record, kMemTempJobAlloc);
    MORIX_DELETE(header, kMemTempJobAlloc);
}
} // namespace morix
