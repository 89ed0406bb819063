/*
 * Records GPU commands either straight into an open Vulkan command buffer or as records in a byte
 * stream that is replayed later on a primary. Begin takes a handle from the free list or the pool
 * and sets the mode, the mode then steers each operation to one of the two routes, and End closes
 * the handle and adds it to the stream. Reset makes the handles reusable and empties the stream,
 * so it must wait until the GPU and the replay have finished with both. In Primary mode, buffer
 * barriers also leave a trace in two pending masks, which are turned into one global barrier
 * before a render pass or at End.
 */
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Commands/CommandStream.h"

namespace morix
{
namespace
{
// What the gathered barrier makes earlier writes visible to: indirect draw arguments and shader
// reads and writes. These accesses belong to stages contained in ALL_GRAPHICS, the destination
// stage it is issued with.
constexpr VkAccessFlags kGlobalBarrierDestinationAccess =
    VK_ACCESS_INDIRECT_COMMAND_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
} // namespace

// Shared by the direct route and the replay, so both give the same buffer layout. Each query takes
// 16 bytes, an 8-byte value and an 8-byte availability word: query 3 has its value at byte 48 and
// its availability at 56, and the destination needs queryCount * 16 bytes. No wait flag is given,
// so a reader must check the availability word before using a value.
void RecordCopyQueryResults(VkCommandBuffer commandBuffer, VkQueryPool queryPool, uint32_t queryCount, VkBuffer destination)
{
    g_Vulkan.vkCmdCopyQueryPoolResults(commandBuffer, queryPool, 0, queryCount, destination, 0, 16,
                                       VK_QUERY_RESULT_64_BIT | VK_QUERY_RESULT_WITH_AVAILABILITY_BIT);
    // The reset has to follow the copy, as it discards the results. Vulkan allows neither command
    // inside a render pass.
    g_Vulkan.vkCmdResetQueryPool(commandBuffer, queryPool, 0, queryCount);
}

VKCommandBuffer::VKCommandBuffer(VkDevice device, uint32_t queueFamilyIndex, bool) : m_Device(device), m_QueueFamilyIndex(queueFamilyIndex)
{
    CreatePool();
    m_Stream.Init(kMemGfxDevice, kStreamCapacity, kStreamGrowthStep);
}

VKCommandBuffer::~VKCommandBuffer()
{
    // The pool frees its command buffers.
    if (m_CommandPool != VK_NULL_HANDLE)
        g_Vulkan.vkDestroyCommandPool(m_Device, m_CommandPool, nullptr);
}

void VKCommandBuffer::CreatePool()
{
    // No creation flags are set, so command buffers from this pool cannot be reset one by one;
    // they become recordable again only when Reset handles the whole pool.
    VkCommandPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    info.queueFamilyIndex = m_QueueFamilyIndex;
    // Reset calls this after destroying the old pool. Clearing the member first keeps it from
    // naming that destroyed pool if the creation fails, and the destructor skips a null pool.
    m_CommandPool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateCommandPool(m_Device, &info, nullptr, &m_CommandPool);
}

// Expects the previous command buffer to have been ended, because the open handle is simply
// replaced. The render pass and framebuffer matter to Vulkan only for secondaries, but are
// remembered in all modes.
VkCommandBuffer VKCommandBuffer::Begin(VKCommandBufferMode mode, VkRenderPass renderPass, VkFramebuffer framebuffer, uint32_t subpass)
{
    m_Mode = mode;
    VkCommandBuffer handle = VK_NULL_HANDLE;
    if (!m_Free.empty())
    {
        // A free handle keeps the level it was allocated with, and the list does not note which
        // that was, so one recorder has to stay with modes of a single level.
        handle = m_Free.back();
        m_Free.pop_back();
    }
    else
    {
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_CommandPool;
        allocate.level = mode == VKCommandBufferMode::Primary ? VK_COMMAND_BUFFER_LEVEL_PRIMARY : VK_COMMAND_BUFFER_LEVEL_SECONDARY;
        allocate.commandBufferCount = 1;
        g_Vulkan.vkAllocateCommandBuffers(m_Device, &allocate, &handle);
    }
    // Listed from the moment it is opened, so that Reset recycles it whether or not End was
    // called.
    m_Used.push_back(handle);
    m_CommandBuffer = handle;

    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    // Declared outside the branch because the begin info points to it until vkBeginCommandBuffer
    // has returned.
    VkCommandBufferInheritanceInfo inheritance = {};
    if (mode != VKCommandBufferMode::Primary)
    {
        inheritance.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_INHERITANCE_INFO;
        // With either handle missing, the secondary is begun as one that executes outside a render
        // pass.
        if (renderPass != VK_NULL_HANDLE && framebuffer != VK_NULL_HANDLE)
        {
            inheritance.renderPass = renderPass;
            inheritance.subpass = subpass;
            inheritance.framebuffer = framebuffer;
            begin.flags |= VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT;
        }
        begin.pInheritanceInfo = &inheritance;
    }
    g_Vulkan.vkBeginCommandBuffer(handle, &begin);
    // A null render pass here is what BufferBarrier reads as being outside a pass.
    m_RenderPass = renderPass;
    m_Framebuffer = framebuffer;
    return handle;
}

// Emits the gathered masks as one memory barrier and clears them. The destinations of earlier
// buffer barriers become its source: after a barrier towards compute-shader writes, this one makes
// graphics work wait for the compute stage and see those writes. Callers must be outside a render
// pass with a command buffer open.
void VKCommandBuffer::IssuePendingBarrier()
{
    // No gathered stage means no buffer barrier since the last issue, so no empty barrier is
    // recorded.
    if (m_PendingStages == 0)
        return;
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = m_PendingAccess;
    barrier.dstAccessMask = kGlobalBarrierDestinationAccess;
    g_Vulkan.vkCmdPipelineBarrier(m_CommandBuffer, m_PendingStages, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, 0, 1, &barrier, 0, nullptr, 0,
                                  nullptr);
    m_PendingStages = 0;
    m_PendingAccess = 0;
}

// Calling it again without a Begin in between returns null and adds no second record, so a handle
// is not executed or submitted twice. The mode is kept, and the replay relies on it to tell
// primaries from secondaries after they have ended.
VkCommandBuffer VKCommandBuffer::End()
{
    const VkCommandBuffer handle = m_CommandBuffer;
    if (handle == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    // Must come before vkEndCommandBuffer, as it still records into the open buffer.
    IssuePendingBarrier();
    g_Vulkan.vkEndCommandBuffer(handle);
    // In the other modes this places the secondary after whatever was deferred while it was open,
    // so the replay issues those commands ahead of it.
    WriteRecord(m_Stream, ExecuteSecondaryRecord{handle});
    m_CommandBuffer = VK_NULL_HANDLE;
    return handle;
}

void VKCommandBuffer::Reset(uint64_t frameValue)
{
    if (GraphicsCapabilitiesInstance().vkRecreateCommandPoolOnReset)
    {
        // Some drivers leak with reused buffers: a fresh pool, and the old handles go with it.
        g_Vulkan.vkDestroyCommandPool(m_Device, m_CommandPool, nullptr);
        CreatePool();
        m_Free.clear();
    }
    else
    {
        g_Vulkan.vkResetCommandPool(m_Device, m_CommandPool, 0);
        // Handles not used since the last reset stay in the free list and the used ones are added
        // behind them. Begin takes from the back: with A and B used in that order, B is handed out
        // first.
        for (VkCommandBuffer handle : m_Used)
            m_Free.push_back(handle);
    }
    m_FrameValue = frameValue;
    m_Used.clear();
    m_CommandBuffer = VK_NULL_HANDLE;
    m_Stream.Rewind();
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
    // With the mode Closed and no open handle, operations called before the next Begin go to the
    // stream.
    m_Mode = VKCommandBufferMode::Closed;
}

// The contents argument counts only in Primary mode. In both cases the pass and framebuffer are
// remembered until EndRenderPass.
void VKCommandBuffer::BeginRenderPass(const VkRenderPassBeginInfo& beginInfo, VkSubpassContents contents)
{
    if (m_Mode == VKCommandBufferMode::Primary)
    {
        // Issued before the pass begins, because inside one Vulkan accepts a barrier only where
        // the subpass declares a matching self-dependency.
        IssuePendingBarrier();
        g_Vulkan.vkCmdBeginRenderPass(m_CommandBuffer, &beginInfo, contents);
        m_SubpassContents = contents;
    }
    else
    {
        // The replay begins the pass itself, always with secondary contents.
        BeginRenderPassRecord record;
        record.beginInfo = const_cast<VkRenderPassBeginInfo*>(&beginInfo);
        // The begin info holds only a pointer to the caller's clear values, so they are given
        // separately for the record to carry along.
        record.clearValues = beginInfo.pClearValues;
        WriteRecord(m_Stream, record);
    }
    m_RenderPass = beginInfo.renderPass;
    m_Framebuffer = beginInfo.framebuffer;
}

void VKCommandBuffer::NextSubpass()
{
    // The next subpass's contents come as the pass's first did (inline when the device records
    // its draws into this primary).
    if (m_Mode == VKCommandBufferMode::Primary)
        g_Vulkan.vkCmdNextSubpass(m_CommandBuffer, m_SubpassContents);
    else
        WriteRecord(m_Stream, NextSubpassRecord{});
}

// The two render passes are used only by the deferred route, where the replay picks one for the
// waiting begin. In Primary mode the pass has already begun on Vulkan, so they have no effect.
void VKCommandBuffer::EndRenderPass(VkRenderPass a, VkRenderPass b)
{
    if (m_Mode == VKCommandBufferMode::Primary)
        g_Vulkan.vkCmdEndRenderPass(m_CommandBuffer);
    else
        WriteRecord(m_Stream, EndRenderPassRecord{a, b});
    // Forgetting the pass also lets BufferBarrier accept barriers again in Primary mode.
    m_RenderPass = VK_NULL_HANDLE;
    m_Framebuffer = VK_NULL_HANDLE;
}

// Has to follow the BeginRenderPass it refers to: the replay clears the keep flag at each begin
// record, so a call made earlier would be lost.
void VKCommandBuffer::KeepPendingRenderPass()
{
    if (m_Mode != VKCommandBufferMode::Primary)
        WriteRecord(m_Stream, KeepRenderPassRecord{});
}

// Unlike buffer barriers, these are neither gathered into the pending masks nor dropped inside a
// render pass.
void VKCommandBuffer::ImageBarrier(VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, uint32_t count,
                                   const VkImageMemoryBarrier* barriers)
{
    if (IsDirect())
        g_Vulkan.vkCmdPipelineBarrier(m_CommandBuffer, srcStageMask, dstStageMask, 0, 0, nullptr, 0, nullptr, count, barriers);
    else
        WriteRecord(m_Stream, ImageBarriersRecord{srcStageMask, dstStageMask, count, barriers});
}

void VKCommandBuffer::BufferBarrier(VkPipelineStageFlags srcStageMask, VkPipelineStageFlags dstStageMask, uint32_t count,
                                    const VkBufferMemoryBarrier* barriers)
{
    if (m_Mode == VKCommandBufferMode::Primary)
    {
        // Inside a render pass a primary cannot take them; they are dropped.
        if (m_RenderPass != VK_NULL_HANDLE)
            return;
        // Gathers the destination side, not the source: the later global barrier continues from
        // the point this one leads to. Barriers towards the compute and transfer stages leave both
        // bits set, and one global barrier then covers them.
        m_PendingStages |= dstStageMask;
        for (uint32_t i = 0; i < count; ++i)
            m_PendingAccess |= barriers[i].dstAccessMask;
    }
    // The gathering above comes in addition to the barrier itself, which is still issued or
    // recorded here.
    if (IsDirect())
        g_Vulkan.vkCmdPipelineBarrier(m_CommandBuffer, srcStageMask, dstStageMask, 0, 0, nullptr, count, barriers, 0, nullptr);
    else
        WriteRecord(m_Stream, BufferBarriersRecord{srcStageMask, dstStageMask, count, barriers});
}

// Image clears are not allowed inside a render pass, so in InsideRenderPass mode the open
// secondary cannot take them and they are deferred to the primary. The record holds the clear
// value itself, so the caller's reference need not outlive the call.
void VKCommandBuffer::ClearDepthStencilImage(VkImage image, VkImageLayout layout, const VkClearDepthStencilValue& value,
                                             uint32_t rangeCount, const VkImageSubresourceRange* ranges)
{
    if (IsDirect())
        g_Vulkan.vkCmdClearDepthStencilImage(m_CommandBuffer, image, layout, &value, rangeCount, ranges);
    else
        WriteRecord(m_Stream, ClearDepthStencilImageRecord{image, layout, value, rangeCount, ranges});
}

void VKCommandBuffer::ClearColorImage(VkImage image, VkImageLayout layout, const VkClearColorValue& value, uint32_t rangeCount,
                                      const VkImageSubresourceRange* ranges)
{
    if (IsDirect())
        g_Vulkan.vkCmdClearColorImage(m_CommandBuffer, image, layout, &value, rangeCount, ranges);
    else
        WriteRecord(m_Stream, ClearColorImageRecord{image, layout, value, rangeCount, ranges});
}

void VKCommandBuffer::CopyBuffer(VkBuffer source, VkBuffer destination, uint32_t regionCount, const VkBufferCopy* regions)
{
    if (IsDirect())
        g_Vulkan.vkCmdCopyBuffer(m_CommandBuffer, source, destination, regionCount, regions);
    else
        WriteRecord(m_Stream, CopyBufferRecord{source, destination, regionCount, regions});
}

// The layouts must be those the images have when the copy executes. On the deferred route,
// barriers recorded earlier are flushed before the copy, so a layout transition placed ahead of it
// in the stream has taken effect by then.
void VKCommandBuffer::CopyImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
                                uint32_t regionCount, const VkImageCopy* regions)
{
    if (IsDirect())
        g_Vulkan.vkCmdCopyImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions);
    else
        WriteRecord(m_Stream, CopyImageRecord{source, sourceLayout, destination, destinationLayout, regionCount, regions});
}

// Vulkan expects a multisampled source and a single-sampled destination here.
void VKCommandBuffer::ResolveImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
                                   uint32_t regionCount, const VkImageResolve* regions)
{
    if (IsDirect())
        g_Vulkan.vkCmdResolveImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions);
    else
        WriteRecord(m_Stream, ResolveImageRecord{source, sourceLayout, destination, destinationLayout, regionCount, regions});
}

void VKCommandBuffer::CopyBufferToImage(VkBuffer buffer, VkImage image, VkImageLayout imageLayout, uint32_t regionCount,
                                        const VkBufferImageCopy* regions)
{
    if (IsDirect())
        g_Vulkan.vkCmdCopyBufferToImage(m_CommandBuffer, buffer, image, imageLayout, regionCount, regions);
    else
        WriteRecord(m_Stream, CopyBufferToImageRecord{buffer, image, imageLayout, regionCount, regions});
}

void VKCommandBuffer::CopyImageToBuffer(VkImage image, VkImageLayout imageLayout, VkBuffer buffer, uint32_t regionCount,
                                        const VkBufferImageCopy* regions)
{
    if (IsDirect())
        g_Vulkan.vkCmdCopyImageToBuffer(m_CommandBuffer, image, imageLayout, buffer, regionCount, regions);
    else
        WriteRecord(m_Stream, CopyImageToBufferRecord{image, imageLayout, buffer, regionCount, regions});
}

// Unlike the copies, a blit can scale and convert formats, so the filter is carried in the record
// too.
void VKCommandBuffer::BlitImage(VkImage source, VkImageLayout sourceLayout, VkImage destination, VkImageLayout destinationLayout,
                                uint32_t regionCount, const VkImageBlit* regions, VkFilter filter)
{
    if (IsDirect())
        g_Vulkan.vkCmdBlitImage(m_CommandBuffer, source, sourceLayout, destination, destinationLayout, regionCount, regions, filter);
    else
        WriteRecord(m_Stream, BlitImageRecord{source, sourceLayout, destination, destinationLayout, regionCount, regions, filter});
}

// When deferred, the timestamp is written on the primary ahead of the secondary that was open, so
// it does not mark a point within that secondary's own commands.
void VKCommandBuffer::WriteTimestamp(VkPipelineStageFlagBits stage, VkQueryPool queryPool, uint32_t query)
{
    if (IsDirect())
        g_Vulkan.vkCmdWriteTimestamp(m_CommandBuffer, stage, queryPool, query);
    else
        WriteRecord(m_Stream, WriteTimestampRecord{stage, queryPool, query});
}

// Both routes end in RecordCopyQueryResults. On either one the queries are reset afterwards, so
// their results can be copied only once.
void VKCommandBuffer::CopyQueryResults(VkQueryPool queryPool, uint32_t queryCount, VkBuffer destination)
{
    if (IsDirect())
        RecordCopyQueryResults(m_CommandBuffer, queryPool, queryCount, destination);
    else
        WriteRecord(m_Stream, CopyQueryResultsRecord{queryPool, queryCount, destination});
}
} // namespace morix
