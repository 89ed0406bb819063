#pragma once
// VKCommandBuffer: the recorder through which the back end records GPU work. It owns a command
// pool and hands out command buffers of one level from it (primary in Primary mode, secondary
// in the two others). Each transfer, clear, barrier and render-pass operation is either called
// on Vulkan at once, on the open command buffer, or appended to the recorder's deferred command
// stream (CommandStream.h), which the executor replays on a primary command buffer around the
// secondaries (ReplayRecorders.h):
//
//   render-pass begin, next subpass, end   at once in Primary mode, else a record;
//   barriers, clears, copies, blits,       at once with a command buffer open in Primary or
//   resolves, timestamps, query copies     OutsideRenderPass mode, else a record.
//
// Buffer barriers in Primary mode are dropped inside a render pass; outside one their
// destination stages and accesses also gather into one global barrier, issued at End and at a
// direct render-pass begin. Every End appends an ExecuteSecondary record of the ended handle,
// which is how ended primaries, too, reach the submit list.
//
// Draws, binds, dynamic state and push constants are recorded by the device straight into
// GetCommandBuffer(). Results of pool and command-buffer calls are not checked.
//
// Threads: one recording thread at a time; the stream is handed to the executor with the
// recorder and must stay untouched until the executor's next submit.

#include <cstdint>

#include "Foundation/Containers/AlignedByteBuffer.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
enum class VKCommandBufferMode : uint32_t
{
    Primary = 0,
    InsideRenderPass = 1,
    OutsideRenderPass = 2,
    Closed = 3,
};

// vkCmdCopyQueryPoolResults of queries 0 to count - 1 (offset 0, stride 16, 64-bit values with
// availability), then vkCmdResetQueryPool of the same queries.
void RecordCopyQueryResults(VkCommandBuffer commandBuffer, VkQueryPool queryPool, uint32_t queryCount, VkBuffer destination);

class VKCommandBuffer
{
public:
    static constexpr size_t kStreamCapacity = 1024;
    static constexpr size_t kStreamGrowthStep = 1024;

    // The last argument has no effect.
    VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex, bool unused = false);
    ~VKCommandBuffer();
    VKCommandBuffer(const VKCommandBuffer&) = delete;
    VKCommandBuffer& operator=(const VKCommandBuffer&) = delete;

    // Opens a command buffer: the last free one, else a new one of the mode's level. A
    // secondary continues the render pass when both the pass and the framebuffer are given.
    VkCommandBuffer Begin(VKCommandBufferMode mode, VkRenderPass renderPass = VK_NULL_HANDLE, VkFramebuffer framebuffer = VK_NULL_HANDLE,
                          uint32_t subpass = 0);
    // Issues the pending global barrier, ends the open command buffer and records it; null
    // when none is open.
    VkCommandBuffer End();
    // Every command buffer becomes reusable (the pool is made anew when the device needs
    // that); the stream rewinds, the mode is Closed. The GPU must be done with them.
    void Reset(uint64_t frameValue);

    void BeginRenderPass(const VkRenderPassBeginInfo& beginInfo, VkSubpassContents contents);
    void NextSubpass();
    // a: the pass as set up; b: its variant that loads what a's clears would have cleared
    // (the replay takes b when the same framebuffer is rendered again right after itself).
    void EndRenderPass(VkRenderPass a, VkRenderPass b);
    // After a BeginRenderPass that takes up a pass ended part-way: the replay begins it with the
    // render pass it was recorded with, whatever the end gives as A and B. Nothing in Primary mode.
    void KeepPendingRenderPass();

    void ImageBarrier(VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, uint32_t count,
                      const VkImageMemoryBarrier* barriers);
    void BufferBarrier(VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, uint32_t count,
                       const VkBufferMemoryBarrier* barriers);
    void ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value, uint32_t rangeCount,
                                const VkImageSubresourceRange* ranges);
    void ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value, uint32_t rangeCount,
                         const VkImageSubresourceRange* ranges);
    void CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t regionCount, const VkBufferCopy* regions);
    void CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t regionCount,
                   const VkImageCopy* regions);
    void ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
                      uint32_t regionCount, const VkImageResolve* regions);
    void CopyBufferToImage(VkBuffer buffer, VkImage image, VkImageLayout imageLayout, uint32_t regionCount,
                           const VkBufferImageCopy* regions);
    void CopyImageToBuffer(VkImage image, VkImageLayout imageLayout, VkBuffer buffer, uint32_t regionCount,
                           const VkBufferImageCopy* regions);
    void BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout, uint32_t regionCount,
                   const VkImageBlit* regions, VkFilter filter);
    void WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool queryPool, uint32_t query);
    // Results of queries 0 to count - 1 as 64-bit values with availability (stride 16) at
    // offset 0 of the buffer; the queries are then reset.
    void CopyQueryResults(VkQueryPool queryPool, uint32_t queryCount, VkBuffer destination);

    VkCommandBuffer GetCommandBuffer() const { return m_CommandBuffer; }
    bool HasOpenCommandBuffer() const { return m_CommandBuffer != VK_NULL_HANDLE; }
    VKCommandBufferMode GetMode() const { return m_Mode; }
    VkRenderPass GetRenderPass() const { return m_RenderPass; }
    VkFramebuffer GetFramebuffer() const { return m_Framebuffer; }
    uint64_t GetFrameValue() const { return m_FrameValue; }
    VkDevice GetDevice() const { return m_Device; }
    uint32_t GetQueueFamilyIndex() const { return m_QueueFamilyIndex; }
    VkCommandPool GetCommandPool() const { return m_CommandPool; }
    const AlignedByteBuffer& GetStream() const { return m_Stream; }
    // The replay patches records in place (a render-pass begin's clear values and pass).
    AlignedByteBuffer& GetStreamForReplay() { return m_Stream; }
    VkPipelineStageFlags GetPendingBarrierStages() const { return m_PendingStages; }
    VkAccessFlags GetPendingBarrierAccess() const { return m_PendingAccess; }
    const dynamic_array<VkCommandBuffer>& GetFreeList() const { return m_Free; }
    const dynamic_array<VkCommandBuffer>& GetUsedList() const { return m_Used; }

private:
    bool IsDirect() const
    {
        return m_CommandBuffer != VK_NULL_HANDLE &&
               (m_Mode == VKCommandBufferMode::Primary || m_Mode == VKCommandBufferMode::OutsideRenderPass);
    }
    void CreatePool();
    void IssuePendingBarrier();

    VkCommandBuffer m_CommandBuffer = VK_NULL_HANDLE;
    VkDevice m_Device;
    uint32_t m_QueueFamilyIndex;
    VKCommandBufferMode m_Mode = VKCommandBufferMode::Closed;
    dynamic_array<VkCommandBuffer> m_Free{kMemGfxDevice};
    dynamic_array<VkCommandBuffer> m_Used{kMemGfxDevice};
    VkCommandPool m_CommandPool = VK_NULL_HANDLE;
    AlignedByteBuffer m_Stream;
    VkRenderPass m_RenderPass = VK_NULL_HANDLE;
    VkSubpassContents m_SubpassContents = VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS;
    VkFramebuffer m_Framebuffer = VK_NULL_HANDLE;
    uint64_t m_FrameValue = 0;
    VkPipelineStageFlags m_PendingStages = 0;
    VkAccessFlags m_PendingAccess = 0;
};
} // namespace morix
