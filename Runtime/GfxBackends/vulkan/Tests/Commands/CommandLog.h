/*
 * Lets a test record real Vulkan commands and compare them afterwards as text. Creating a
 * CommandLog empties the shared lines and names and puts its hooks into g_Vulkan; a hook appends
 * its line first and then calls the driver function saved in Real(). So the log comes first, then
 * the names for handles, then the recording, and Lines() holds the commands in call order.
 * RecordingTest supplies the objects to record with: its Make functions note what they create in
 * vectors, and TearDown waits for the queue and destroys it all.
 */
#pragma once
// Test support of the recorder and replay tests: a logging layer over the command entry points
// (each logged vkCmd* appends its name and arguments to CommandLog::Lines(), then calls the
// driver), names for handles in those lines, and small real objects on the test context (a
// colour image with its view, render passes and framebuffers, host-visible buffers) with a
// submit that waits for the queue.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix::test
{
// Keep one log alive at a time. A second one would find the hooks already in g_Vulkan and save
// them as the real functions, so a hook would end up calling itself.
class CommandLog
{
public:
    CommandLog()
    {
        // The lines and names are static and outlast a log, so leftovers of an earlier test go
        // first. A name given before this point is lost.
        Lines().clear();
        Names().clear();
        m_Barrier.emplace(g_Vulkan.vkCmdPipelineBarrier, &PipelineBarrier);
        // The hook is already in place after the line above but calls through this pointer, so no
        // command may be recorded between the two steps. The same pairing repeats for the other
        // commands, and a newly hooked command needs both halves.
        Real().pipelineBarrier = m_Barrier->Original();
        m_Begin.emplace(g_Vulkan.vkCmdBeginRenderPass, &BeginRenderPass);
        Real().beginRenderPass = m_Begin->Original();
        m_Next.emplace(g_Vulkan.vkCmdNextSubpass, &NextSubpass);
        Real().nextSubpass = m_Next->Original();
        m_End.emplace(g_Vulkan.vkCmdEndRenderPass, &EndRenderPass);
        Real().endRenderPass = m_End->Original();
        m_Execute.emplace(g_Vulkan.vkCmdExecuteCommands, &ExecuteCommands);
        Real().executeCommands = m_Execute->Original();
        m_CopyBuffer.emplace(g_Vulkan.vkCmdCopyBuffer, &CopyBuffer);
        Real().copyBuffer = m_CopyBuffer->Original();
        m_Timestamp.emplace(g_Vulkan.vkCmdWriteTimestamp, &WriteTimestamp);
        Real().writeTimestamp = m_Timestamp->Original();
        m_CopyQueries.emplace(g_Vulkan.vkCmdCopyQueryPoolResults, &CopyQueryPoolResults);
        Real().copyQueryPoolResults = m_CopyQueries->Original();
        m_ResetQueries.emplace(g_Vulkan.vkCmdResetQueryPool, &ResetQueryPool);
        Real().resetQueryPool = m_ResetQueries->Original();
        m_CopyImage.emplace(g_Vulkan.vkCmdCopyImage, &CopyImage);
        Real().copyImage = m_CopyImage->Original();
        m_BlitImage.emplace(g_Vulkan.vkCmdBlitImage, &BlitImage);
        Real().blitImage = m_BlitImage->Original();
    }
    // The hooks and saved pointers exist once per process, so a copy could not be a log of its
    // own.
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;

    // Static because the hooks have Vulkan's fixed signatures, which leave no room for a pointer
    // to the log. The caller gets the list itself and may clear it between two steps of a test.
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    // Lines name a handle by the name given here, else by its value.
    template<class Handle>
    static void Name(Handle handle, const std::string& name)
    {
        // The key is the bare value without the handle's type, and naming the same value again
        // replaces the earlier name.
        Names()[reinterpret_cast<uint64_t>(handle)] = name;
    }
    // A null handle without a name comes out as 0x0. Unnamed values can differ from run to run, so
    // a test that compares whole lines should name the handles in them.
    template<class Handle>
    static std::string NameOf(Handle handle)
    {
        const auto found = Names().find(reinterpret_cast<uint64_t>(handle));
        if (found != Names().end())
            return found->second;
        // 32 characters are ample: the prefix, 16 hex digits and the terminator take 19.
        char text[32];
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(reinterpret_cast<uint64_t>(handle)));
        return text;
    }

private:
    // The driver functions as they were before hooking. The hooks must call these and not
    // g_Vulkan, which would lead straight back into the hook.
    struct RealFunctions
    {
        PFN_vkCmdPipelineBarrier pipelineBarrier = nullptr;
        PFN_vkCmdBeginRenderPass beginRenderPass = nullptr;
        PFN_vkCmdNextSubpass nextSubpass = nullptr;
        PFN_vkCmdEndRenderPass endRenderPass = nullptr;
        PFN_vkCmdExecuteCommands executeCommands = nullptr;
        PFN_vkCmdCopyBuffer copyBuffer = nullptr;
        PFN_vkCmdWriteTimestamp writeTimestamp = nullptr;
        PFN_vkCmdCopyQueryPoolResults copyQueryPoolResults = nullptr;
        PFN_vkCmdResetQueryPool resetQueryPool = nullptr;
        PFN_vkCmdCopyImage copyImage = nullptr;
        PFN_vkCmdBlitImage blitImage = nullptr;
    };
    static RealFunctions& Real()
    {
        static RealFunctions real;
        return real;
    }
    static std::map<uint64_t, std::string>& Names()
    {
        static std::map<uint64_t, std::string> names;
        return names;
    }
    // Used for flags and masks, which are easier to compare with the Vulkan headers in hex;
    // counts, layouts and offsets are written in decimal.
    static std::string Hex(uint64_t value)
    {
        char text[32];
        std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
        return text;
    }

    // The calling convention macros and the parameter list must match the function pointer type
    // exactly, since callers reach this through g_Vulkan as if it were the driver. This applies to
    // all hooks below.
    static VKAPI_ATTR void VKAPI_CALL PipelineBarrier(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                                      VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory,
                                                      uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                                      const VkImageMemoryBarrier* images)
    {
        // One image going from undefined to colour attachment reads: vkCmdPipelineBarrier cb
        // src=0x1 dst=0x400 flags=0x0 memory=0 buffers=0 images=1 color(0->2 0x0->0x100).
        std::string line = "vkCmdPipelineBarrier " + NameOf(cb) + " src=" + Hex(src) + " dst=" + Hex(dst) + " flags=" + Hex(flags) +
                           " memory=" + std::to_string(memoryCount);
        for (uint32_t i = 0; i < memoryCount; ++i)
            line += " (" + Hex(memory[i].srcAccessMask) + "->" + Hex(memory[i].dstAccessMask) + ")";
        line += " buffers=" + std::to_string(bufferCount);
        // Buffers appear by name only; their access masks and ranges are not part of the line, so
        // a test cannot check them here.
        for (uint32_t i = 0; i < bufferCount; ++i)
            line += " " + NameOf(buffers[i].buffer);
        line += " images=" + std::to_string(imageCount);
        for (uint32_t i = 0; i < imageCount; ++i)
            line += " " + NameOf(images[i].image) + "(" + std::to_string(images[i].oldLayout) + "->" + std::to_string(images[i].newLayout) +
                    " " + Hex(images[i].srcAccessMask) + "->" + Hex(images[i].dstAccessMask) + ")";
        // Logged before the driver is called, so the line is there even if the driver stops on the
        // command.
        Lines().push_back(line);
        Real().pipelineBarrier(cb, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
    }
    static VKAPI_ATTR void VKAPI_CALL BeginRenderPass(VkCommandBuffer cb, const VkRenderPassBeginInfo* info, VkSubpassContents contents)
    {
        std::string line = "vkCmdBeginRenderPass " + NameOf(cb) + " " + NameOf(info->renderPass) + " " + NameOf(info->framebuffer) +
                           " contents=" + std::to_string(contents) + " clears=" + std::to_string(info->clearValueCount);
        // Only the first component of each clear value is written, read as a float with six
        // decimals, so a red of 1 appears as 1.000000. For a depth clear the same bytes are the
        // depth.
        for (uint32_t i = 0; i < info->clearValueCount; ++i)
            line += " " + std::to_string(info->pClearValues[i].color.float32[0]);
        Lines().push_back(line);
        Real().beginRenderPass(cb, info, contents);
    }
    static VKAPI_ATTR void VKAPI_CALL NextSubpass(VkCommandBuffer cb, VkSubpassContents contents)
    {
        Lines().push_back("vkCmdNextSubpass " + NameOf(cb) + " contents=" + std::to_string(contents));
        Real().nextSubpass(cb, contents);
    }
    static VKAPI_ATTR void VKAPI_CALL EndRenderPass(VkCommandBuffer cb)
    {
        Lines().push_back("vkCmdEndRenderPass " + NameOf(cb));
        Real().endRenderPass(cb);
    }
    static VKAPI_ATTR void VKAPI_CALL ExecuteCommands(VkCommandBuffer cb, uint32_t count, const VkCommandBuffer* buffers)
    {
        std::string line = "vkCmdExecuteCommands " + NameOf(cb);
        // The secondary buffers follow the primary in execution order, so naming them makes that
        // order visible.
        for (uint32_t i = 0; i < count; ++i)
            line += " " + NameOf(buffers[i]);
        Lines().push_back(line);
        Real().executeCommands(cb, count, buffers);
    }
    static VKAPI_ATTR void VKAPI_CALL CopyBuffer(VkCommandBuffer cb, VkBuffer source, VkBuffer destination, uint32_t count,
                                                 const VkBufferCopy* regions)
    {
        std::string line = "vkCmdCopyBuffer " + NameOf(cb) + " " + NameOf(source) + " " + NameOf(destination);
        // Each region is source offset, destination offset and size: copying 100 bytes from 256 to
        // the start gives (256,0,100).
        for (uint32_t i = 0; i < count; ++i)
            line += " (" + std::to_string(regions[i].srcOffset) + "," + std::to_string(regions[i].dstOffset) + "," +
                    std::to_string(regions[i].size) + ")";
        Lines().push_back(line);
        Real().copyBuffer(cb, source, destination, count, regions);
    }
    static VKAPI_ATTR void VKAPI_CALL WriteTimestamp(VkCommandBuffer cb, VkPipelineStageFlagBits stage, VkQueryPool pool, uint32_t query)
    {
        Lines().push_back("vkCmdWriteTimestamp " + NameOf(cb) + " " + Hex(stage) + " " + NameOf(pool) + " " + std::to_string(query));
        Real().writeTimestamp(cb, stage, pool, query);
    }
    static VKAPI_ATTR void VKAPI_CALL CopyQueryPoolResults(VkCommandBuffer cb, VkQueryPool pool, uint32_t first, uint32_t count,
                                                           VkBuffer buffer, VkDeviceSize offset, VkDeviceSize stride,
                                                           VkQueryResultFlags flags)
    {
        // After the pool come the first query, the query count, the target buffer, its offset, the
        // stride and the flags, separated by spaces and without labels.
        Lines().push_back("vkCmdCopyQueryPoolResults " + NameOf(cb) + " " + NameOf(pool) + " " + std::to_string(first) + " " +
                          std::to_string(count) + " " + NameOf(buffer) + " " + std::to_string(offset) + " " + std::to_string(stride) + " " +
                          Hex(flags));
        Real().copyQueryPoolResults(cb, pool, first, count, buffer, offset, stride, flags);
    }
    // Writes the mip level, the first layer and the layer count: level 1 of layer 0 alone is
    // mip1/0+1.
    static std::string Subresource(const VkImageSubresourceLayers& layers)
    {
        return "mip" + std::to_string(layers.mipLevel) + "/" + std::to_string(layers.baseArrayLayer) + "+" +
               std::to_string(layers.layerCount);
    }
    static VKAPI_ATTR void VKAPI_CALL CopyImage(VkCommandBuffer cb, VkImage source, VkImageLayout sourceLayout, VkImage destination,
                                                VkImageLayout destinationLayout, uint32_t count, const VkImageCopy* regions)
    {
        std::string line = "vkCmdCopyImage " + NameOf(cb) + " " + NameOf(source) + " " + std::to_string(sourceLayout) + " " +
                           NameOf(destination) + " " + std::to_string(destinationLayout);
        // A region shows its source subresource and its width and height. The destination
        // subresource and both offsets are left out, so two copies that differ only there give the
        // same line.
        for (uint32_t i = 0; i < count; ++i)
            line += " (" + Subresource(regions[i].srcSubresource) + " " + std::to_string(regions[i].extent.width) + "x" +
                    std::to_string(regions[i].extent.height) + ")";
        Lines().push_back(line);
        Real().copyImage(cb, source, sourceLayout, destination, destinationLayout, count, regions);
    }
    static VKAPI_ATTR void VKAPI_CALL BlitImage(VkCommandBuffer cb, VkImage source, VkImageLayout sourceLayout, VkImage destination,
                                                VkImageLayout destinationLayout, uint32_t count, const VkImageBlit* regions,
                                                VkFilter filter)
    {
        std::string line = "vkCmdBlitImage " + NameOf(cb) + " " + NameOf(source) + " " + std::to_string(sourceLayout) + " " +
                           NameOf(destination) + " " + std::to_string(destinationLayout) + " filter=" + std::to_string(filter);
        // A blit can change mip level and size, so both subresources are shown. The numbers are
        // the far corner of the destination box, which equals its size only when the box starts at
        // 0.
        for (uint32_t i = 0; i < count; ++i)
            line += " (" + Subresource(regions[i].srcSubresource) + "->" + Subresource(regions[i].dstSubresource) + " " +
                    std::to_string(regions[i].dstOffsets[1].x) + "x" + std::to_string(regions[i].dstOffsets[1].y) + ")";
        Lines().push_back(line);
        Real().blitImage(cb, source, sourceLayout, destination, destinationLayout, count, regions, filter);
    }
    static VKAPI_ATTR void VKAPI_CALL ResetQueryPool(VkCommandBuffer cb, VkQueryPool pool, uint32_t first, uint32_t count)
    {
        // The last two numbers are the first query and the count, not a first and last query.
        Lines().push_back("vkCmdResetQueryPool " + NameOf(cb) + " " + NameOf(pool) + " " + std::to_string(first) + " " +
                          std::to_string(count));
        Real().resetQueryPool(cb, pool, first, count);
    }

    // Optional because each override is created in the constructor body, right before its original
    // pointer is saved.
    std::optional<VulkanEntryPointOverride<PFN_vkCmdPipelineBarrier>> m_Barrier;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdBeginRenderPass>> m_Begin;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdNextSubpass>> m_Next;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdEndRenderPass>> m_End;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdExecuteCommands>> m_Execute;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdCopyBuffer>> m_CopyBuffer;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdWriteTimestamp>> m_Timestamp;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdCopyQueryPoolResults>> m_CopyQueries;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdResetQueryPool>> m_ResetQueries;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdCopyImage>> m_CopyImage;
    std::optional<VulkanEntryPointOverride<PFN_vkCmdBlitImage>> m_BlitImage;
};

// Real objects on the test context, destroyed with the fixture.
class RecordingTest : public VulkanTest
{
protected:
    // A plain pair of handles that can be copied freely; copying it does not copy the buffer, and
    // destroying it frees nothing.
    struct HostBuffer
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        DeviceMemoryAllocation memory;
    };

    void SetUp() override
    {
        VulkanTest::SetUp();
        m_Device = Context()->device;
        // Read once here because each memory allocation below chooses its memory type from this
        // table.
        g_Vulkan.vkGetPhysicalDeviceMemoryProperties(Context()->physicalDevice, &m_MemoryProperties);
    }
    void TearDown() override
    {
        // Without a device nothing was created, and the calls below could not be made.
        if (m_Device == VK_NULL_HANDLE)
            return;
        // The GPU may still be using these objects, and Vulkan forbids destroying them before that
        // work has finished.
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        // Users go before what they refer to: framebuffers, passes, views, images and buffers, and
        // only then the memory beneath them. A handle left null by a failed creation does no harm,
        // as Vulkan ignores null in its destroy calls.
        for (VkFramebuffer framebuffer : m_Framebuffers)
            g_Vulkan.vkDestroyFramebuffer(m_Device, framebuffer, nullptr);
        for (VkRenderPass pass : m_RenderPasses)
            g_Vulkan.vkDestroyRenderPass(m_Device, pass, nullptr);
        for (VkImageView view : m_Views)
            g_Vulkan.vkDestroyImageView(m_Device, view, nullptr);
        for (VkImage image : m_Images)
            g_Vulkan.vkDestroyImage(m_Device, image, nullptr);
        for (HostBuffer& buffer : m_Buffers)
            g_Vulkan.vkDestroyBuffer(m_Device, buffer.buffer, nullptr);
        // This list holds the memory of images only; buffer memory sits beside its buffer and is
        // freed in the next loop.
        for (DeviceMemoryAllocation& memory : m_Memory)
            GetDedicatedMemoryAllocator().Free(m_Device, memory);
        for (HostBuffer& buffer : m_Buffers)
            GetDedicatedMemoryAllocator().Free(m_Device, buffer.memory);
    }

    // The fixture keeps the buffer and frees it in TearDown, so callers use the returned copy but
    // must not destroy it.
    HostBuffer MakeBuffer(VkDeviceSize size, VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT)
    {
        VkBufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        info.size = size;
        info.usage = usage;
        HostBuffer buffer;
        g_Vulkan.vkCreateBuffer(m_Device, &info, nullptr, &buffer.buffer);
        // Coherent memory is requested so that tests can read and write the mapped bytes without
        // flushing or invalidating.
        buffer.memory = AllocateBufferMemory(m_Device, m_MemoryProperties, GetDedicatedMemoryAllocator(), buffer.buffer,
                                             VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // After a failure the test goes on with an invalid allocation.
        EXPECT_TRUE(buffer.memory.IsValid());
        m_Buffers.push_back(buffer);
        return buffer;
    }

    // A 4 x 4 RGBA8 colour attachment (also a transfer destination) and its view.
    VkImageView MakeColorTarget(VkImage* imageOut = nullptr)
    {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {4, 4, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
        VkImage image = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImage(m_Device, &info, nullptr, &image);
        m_Images.push_back(image);
        // The image is given memory before the view is made, since Vulkan requires bound memory
        // for a view. The last argument, 0, asks for no particular memory property.
        m_Memory.push_back(AllocateImageMemory(m_Device, m_MemoryProperties, GetDedicatedMemoryAllocator(), image, 0));
        VkImageViewCreateInfo view = {};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        // Taken from the image so that the two formats cannot drift apart; the image was not
        // created for views of another format.
        view.format = info.format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        VkImageView handle = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImageView(m_Device, &view, nullptr, &handle);
        m_Views.push_back(handle);
        // The image itself is needed only by callers that copy, blit or place barriers; the others
        // pass nothing.
        if (imageOut != nullptr)
            *imageOut = image;
        return handle;
    }

    // Clears (from undefined) or loads (from the attachment layout) its one colour attachment, in
    // one or two subpasses; each subpass waits for the colour writes before it.
    VkRenderPass MakeRenderPass(bool load, uint32_t subpassCount = 1)
    {
        VkAttachmentDescription attachment = {};
        attachment.format = VK_FORMAT_R8G8B8A8_UNORM;
        attachment.samples = VK_SAMPLE_COUNT_1_BIT;
        // Loading needs contents that are already there, and Vulkan does not allow it from the
        // undefined layout, so the load operation and the initial layout change together. A target
        // therefore goes through a clearing pass, or an equivalent barrier, before a loading one.
        attachment.loadOp = load ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
        attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        attachment.initialLayout = load ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
        // The final layout is the one a loading pass expects, so passes on one target can follow
        // each other without a barrier for the layout.
        attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
        // Room for two subpasses, so subpassCount must be 1 or 2. Both are filled in, and the
        // count passed below decides how many Vulkan reads.
        VkSubpassDescription subpasses[2] = {};
        for (VkSubpassDescription& subpass : subpasses)
        {
            subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
            subpass.colorAttachmentCount = 1;
            subpass.pColorAttachments = &reference;
        }
        // The first dependency covers work before the pass and the second leads from subpass 0 to
        // subpass 1.
        VkSubpassDependency dependencies[2] = {};
        dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
        dependencies[0].dstSubpass = 0;
        dependencies[1].srcSubpass = 0;
        dependencies[1].dstSubpass = 1;
        for (VkSubpassDependency& dependency : dependencies)
        {
            dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
            dependency.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
            dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        }
        VkRenderPassCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = 1;
        info.pAttachments = &attachment;
        info.subpassCount = subpassCount;
        info.pSubpasses = subpasses;
        // One dependency per subpass: with a single subpass the second entry must stay out,
        // because it names a subpass 1 that does not exist.
        info.dependencyCount = subpassCount;
        info.pDependencies = dependencies;
        VkRenderPass pass = VK_NULL_HANDLE;
        g_Vulkan.vkCreateRenderPass(m_Device, &info, nullptr, &pass);
        m_RenderPasses.push_back(pass);
        return pass;
    }

    // The pass must have one colour attachment of the view's format. The size is fixed at 4 x 4 to
    // match MakeColorTarget, and a smaller view would not be valid.
    VkFramebuffer MakeFramebuffer(VkRenderPass pass, VkImageView view)
    {
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = pass;
        info.attachmentCount = 1;
        info.pAttachments = &view;
        info.width = 4;
        info.height = 4;
        info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFramebuffer(m_Device, &info, nullptr, &framebuffer);
        m_Framebuffers.push_back(framebuffer);
        return framebuffer;
    }

    // On return the GPU has finished, so mapped results can be read. No fence is used; the whole
    // queue is drained instead. A failed ASSERT leaves only this function, and the calling test
    // carries on unless it checks for the failure.
    void SubmitAndWait(VkCommandBuffer commandBuffer)
    {
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commandBuffer;
        ASSERT_EQ(g_Vulkan.vkQueueSubmit(Context()->graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
        ASSERT_EQ(g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue), VK_SUCCESS);
    }

    VkDevice m_Device = VK_NULL_HANDLE;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    // These vectors are the only owners. An object a test creates by itself must be added to the
    // matching one or destroyed by that test.
    std::vector<HostBuffer> m_Buffers;
    std::vector<DeviceMemoryAllocation> m_Memory;
    std::vector<VkImage> m_Images;
    std::vector<VkImageView> m_Views;
    std::vector<VkRenderPass> m_RenderPasses;
    std::vector<VkFramebuffer> m_Framebuffers;
};
} // namespace morix::test
