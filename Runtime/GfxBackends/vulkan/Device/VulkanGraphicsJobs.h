#pragma once
// Native graphics jobs on the Vulkan device. In the native graphics-jobs threading mode the main
// device runs a batch of graphics jobs on the job system's workers: each job records on its own
// idle VulkanJobGfxDevice into its own secondary command buffer, which continues the render pass
// the main device is in. The main device hands the batch to the task executor as one array (what
// it recorded before the batch, then the jobs' buffers in job order) behind a wait on the batch
// semaphore, which the last job to finish posts; the GPU thus runs the jobs as if they had been
// recorded one after another. Recording on the main device goes on in a new command buffer
// inside the same render pass.
//
// Threads: ExecuteGraphicsJobs runs on the thread that owns the back end; RunGraphicsJob on a
// job worker; the submission thread waits for the batch semaphore.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Semaphore.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"

namespace morix
{
class VulkanGfxDevice;

// One per batch, recycled with the frame's fence.
struct JobBatchSemaphore
{
    Semaphore semaphore;
    // Jobs not finished yet; the job that brings it from 1 to 0 posts the semaphore.
    std::atomic<int32_t> remaining{0};
};

// What a job starts from: the main device's state when the batch was made.
struct GraphicsJobRecord
{
    explicit GraphicsJobRecord(MemoryLabel label) : snapshot(label) {}

    RenderPassTrackerState snapshot;
    int32_t subpass = 0;
    RectInt viewport;
    RectInt scissorRect;
    bool scissorEnabled = false;
    // The device's projection flip (a target stored bottom first) and culling flip: the front
    // face of the job's draws follows them.
    bool invertProjection = false;
    bool invertCulling = false;
    // The main device's uniform ring and its state record's pipeline state (key, render-target
    // setup, bindings, dynamic rectangles): the job's draws start from what the device was given.
    VKRingBuffer* uniformRing = nullptr;
    PipelineState pipelineState;
    const ResourceBindingState* graphicsBindings = nullptr;
    VKCommandBuffer* commandBuffer = nullptr;
    VKCommandBuffer* uploadCommandBuffer = nullptr;
    VulkanGfxDevice* mainDevice = nullptr;
    JobBatchSemaphore* batch = nullptr;
    uint64_t frameFenceValue = 0;
    int32_t imageIndex = -1;
};

// The size of the device context record a job restores (the base device's saved context data).
constexpr size_t kGraphicsJobContextRecordSize = 4096;

struct GraphicsJobHeader
{
    GraphicsJobFunction function = nullptr;
    GraphicsJobContext* context = nullptr;
    void* userData = nullptr;
    GraphicsJobRecord* record = nullptr;
    // The main device's context data, restored by the job device.
    void* contextRecord = nullptr;
    // The bindings copied for this job (the record points at it).
    ResourceBindingState bindings;
};

// The job-system entry of one job (data: a GraphicsJobHeader).
void RunGraphicsJob(void* header);
} // namespace morix
