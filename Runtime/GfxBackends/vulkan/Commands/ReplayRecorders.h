#pragma once
// The replay of recorders' deferred command streams, run by the task executor before a submit.
// The mode of the first recorder decides the path for the whole list:
//
// - Primary: each recorder is ended if still open, and the handles of its ExecuteSecondary
//   records (the stream's leading 16-byte records) join the submit list.
// - Secondary: the commands go to the executor's primary recorder (begun in Primary mode when
//   it has no open command buffer). Barrier records wait until the next record that needs
//   them (timestamps and query copies do not); a render-pass begin waits until its first
//   NextSubpass or EndRenderPass, so the secondaries recorded inside it are executed in one
//   call, and is begun with secondary contents; an EndRenderPass begins the pass as B when its
//   framebuffer is the one begun last, else as A (unless a KeepRenderPass record followed the
//   begin: then as recorded).
//
// CommandReplayState is what the executor keeps across records, recorders and replays until
// its next submit; its pointers lead into the recorders' streams, which stay untouched until
// then. A record that would run past its stream's end (or an opcode above 17) ends the walk of
// that stream.
//
// Threads: the executor's (the device's thread, or the submission thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKCommandBuffer;

struct PendingBarrierRecord
{
    VkPipelineStageFlags srcStageMask = 0;
    VkPipelineStageFlags dstStageMask = 0;
    uint32_t bufferBarrierCount = 0;
    const VkBufferMemoryBarrier* bufferBarriers = nullptr;
    uint32_t imageBarrierCount = 0;
    const VkImageMemoryBarrier* imageBarriers = nullptr;
};

struct CommandReplayState
{
    // The primary recorder the secondary path records into.
    VKCommandBuffer* primary = nullptr;
    // What the primary path collects for the submit.
    dynamic_array<VkCommandBuffer> submitList{kMemGfxDevice};
    dynamic_array<PendingBarrierRecord> pendingBarriers{kMemGfxDevice};
    // A render-pass begin record's begin info, in its stream, not begun yet.
    VkRenderPassBeginInfo* pendingBegin = nullptr;
    // The pending begin was followed by a KeepRenderPass record: no end rewrites its pass.
    bool pendingBeginKept = false;
    // Secondaries waiting for the pending begin.
    dynamic_array<VkCommandBuffer> collectedSecondaries{kMemGfxDevice};
    VkFramebuffer lastBegunFramebuffer = VK_NULL_HANDLE;

    // At every submit: the lists emptied, nothing pending, the framebuffer forgotten.
    void ResetForSubmit();
};

void ReplayRecorders(CommandReplayState& state, VKCommandBuffer* const* recorders, uint32_t count);
// One vkCmdPipelineBarrier per pending barrier record on the open command buffer, in order;
// the list is emptied. The secondary path does it before every record but the barriers,
// timestamps and query copies, and the executor before it submits.
void FlushPendingBarriers(CommandReplayState& state, VkCommandBuffer commandBuffer);
} // namespace morix
