#pragma once
// GPU fences made and waited on by scripts (Graphics.CreateGPUFence, Graphics.WaitOnGPUFence,
// GPUFence.passed). Without the fence manager (a device without GPU fences) a created fence is
// null; waiting on null does nothing; without asynchronous compute every fence counts as passed.
//
//     GpuFenceRecord* fence = CreateGpuFenceFromScript(kGpuFenceStagePixelProcessing);
//     WaitOnGpuFenceFromScript(fence, kGpuFenceStageVertexProcessing);
//
// Threads: main thread (script calls).

#include <cstdint>

namespace morix
{
struct GpuFenceRecord;

// The GPU work a fence follows or a wait precedes, passed on to the device.
enum GpuFenceStage : int32_t
{
    kGpuFenceStageVertexProcessing = 0,
    kGpuFenceStagePixelProcessing = 1,
};

// A fence after the stage's work on the current device; the pending lists hold its one
// reference, so it lives until a poll sees it pass.
GpuFenceRecord* CreateGpuFenceFromScript(GpuFenceStage stage);
void WaitOnGpuFenceFromScript(GpuFenceRecord* fence, GpuFenceStage stage);
bool HasGpuFencePassedFromScript(const GpuFenceRecord* fence);
// For a command buffer that records a create-fence command: the record with one more reference
// for the command, which drops it when the buffer is cleared or destroyed; null without a
// manager.
GpuFenceRecord* AcquireGpuFenceForCommand();
} // namespace morix
