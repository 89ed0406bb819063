// Reading 256 x 256 pixels of a render texture back through the Vulkan device on lavapipe
// (GfxDevice::ReadbackImage: a copy into a new host-visible buffer, submit and wait idle, the
// rows blitted into the caller's RGBA32 image as the texture, which may be flipped, stores them,
// bottom first) beside the raw form of the same copy:
// one prebuilt command buffer with vkCmdCopyImageToBuffer into a prebuilt host-visible buffer,
// vkQueueSubmit, vkQueueWaitIdle and a memcpy of the bytes.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times two ways of bringing a rendered colour image back to the CPU and reports bytes per second
// for both. Both rows skip when the shared context could not be made, clear a 256 x 256 target to
// the same colour before timing, and read it inside the loop. The engine row builds a whole
// GfxDevice and tears it down afterwards. The raw row makes its image, buffer and command buffers
// by hand on the shared context, so that its loop holds just submit, wait and memcpy. Setup and
// teardown stay outside the timed loops on both sides.
constexpr int kSize = 256;

// The context is made on the first call and kept in a function-local static for the life of the
// process. A null result is kept as well, so a failed creation is not tried again and callers have
// to test the pointer.
VKContext* ReadbackBenchmarkContext()
{
    static VKContext* context = [] {
        // Has to run before CreateVKContext, because the Vulkan loader reads this variable when it
        // looks for drivers. The last argument 0 keeps a value the user has already set, so
        // another driver can be chosen from the shell.
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// Measures the readback through the engine's device interface. The shared context serves here as a
// test for a usable Vulkan driver; the work itself goes through the device made below, which this
// function owns and deletes.
void BM_VulkanReadbackImageMorix(benchmark::State& state)
{
    if (ReadbackBenchmarkContext() == nullptr)
    {
        state.SkipWithError("needs a Vulkan device");
        return;
    }
    GfxDevice* device = CreateVulkanGfxDevice(GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan));
    if (device == nullptr)
    {
        state.SkipWithError("the Vulkan device could not be made");
        return;
    }
    RenderSurfaceHandle target = device->CreateRenderColorSurface(0, kSize, kSize, 1, 1, kTexDim2D, 0, RenderSurfaceFlags(0));
    RenderTargetsDesc setup;
    setup.colors[0] = target;
    setup.colorCount = 1;
    // The target has to be bound before the viewport and the clear, since both act on the current
    // render targets. The read in the loop names no surface either.
    device->SetRenderTargets(setup);
    RectInt viewport;
    viewport.width = viewport.height = kSize;
    device->SetViewport(viewport);
    // Gives the texture defined contents before the first read, in the same colour the raw row
    // clears to.
    device->Clear(kGfxClearColor, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 1.0f, 0);
    // 256 * 256 * 4 = 262,144 bytes. The image below points into this vector, so it must not be
    // resized or destroyed while the loop runs.
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    GfxImageTarget image;
    image.pixels = pixels.data();
    image.width = kSize;
    image.height = kSize;
    // The distance between rows in bytes, 256 * 4 = 1,024, so the rows lie next to each other
    // without padding.
    image.rowBytes = kSize * 4;
    image.format = kTexFormatRGBA32;
    for (auto _ : state)
    {
        if (!device->ReadbackImage(image, 0, 0, kSize, kSize, 0, 0))
        {
            // SkipWithError does not leave the loop by itself, hence the break. Leaving by break
            // and not by return lets the cleanup below still run.
            state.SkipWithError("the read-back failed");
            break;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    // The order matters: pending rendering is finished first, then the surface is destroyed
    // through the device that made it, and the device goes last.
    device->FinishRendering();
    device->DestroyRenderSurface(target);
    MORIX_DELETE(device, kMemGfxDevice);
    state.SetBytesProcessed(int64_t(state.iterations()) * kSize * kSize * 4);
}

// Returns the first memory type that the resource accepts and that has all the wanted properties.
// Bit i of bits stands for memory type i: with bits = 6 (binary 110) type 0 is passed over and
// types 1 and 2 are tested. Taking the first match is sound because Vulkan orders the types so
// that the better fitting ones come earlier.
uint32_t FindMemoryType(const VKContext& context, uint32_t bits, VkMemoryPropertyFlags wanted)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    for (uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((bits & (1u << i)) != 0 && (properties.memoryTypes[i].propertyFlags & wanted) == wanted)
            return i;
    return 0;
}

// Measures the least work a readback can do with these calls: everything that can be prepared is
// made once before the loop.
void BM_VulkanReadbackImagePeer(benchmark::State& state)
{
    VKContext* context = ReadbackBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("needs a Vulkan device");
        return;
    }
    const VkDevice device = context->device;
    VkImageCreateInfo imageInfo = {};
    imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    imageInfo.imageType = VK_IMAGE_TYPE_2D;
    imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
    imageInfo.extent = {kSize, kSize, 1};
    imageInfo.mipLevels = 1;
    imageInfo.arrayLayers = 1;
    imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
    imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
    // TRANSFER_DST is needed by the clear and TRANSFER_SRC by the copy; without them the two
    // transfer layouts used below would not be valid for this image.
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    VkImage image = VK_NULL_HANDLE;
    g_Vulkan.vkCreateImage(device, &imageInfo, nullptr, &image);
    // Size and allowed memory types are known once the image exists. The size can be larger than
    // the 262,144 bytes of pixels, because an optimally tiled image may need padding.
    VkMemoryRequirements imageNeeds = {};
    g_Vulkan.vkGetImageMemoryRequirements(device, image, &imageNeeds);
    VkMemoryAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = imageNeeds.size;
    allocate.memoryTypeIndex = FindMemoryType(*context, imageNeeds.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    VkDeviceMemory imageMemory = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateMemory(device, &allocate, nullptr, &imageMemory);
    g_Vulkan.vkBindImageMemory(device, image, imageMemory, 0);

    const VkDeviceSize bytes = VkDeviceSize(kSize) * kSize * 4;
    VkBufferCreateInfo bufferInfo = {};
    bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bufferInfo.size = bytes;
    bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    VkBuffer buffer = VK_NULL_HANDLE;
    g_Vulkan.vkCreateBuffer(device, &bufferInfo, nullptr, &buffer);
    VkMemoryRequirements bufferNeeds = {};
    g_Vulkan.vkGetBufferMemoryRequirements(device, buffer, &bufferNeeds);
    // The allocate structure is used again for the buffer, so both the size and the type index
    // have to be replaced.
    allocate.allocationSize = bufferNeeds.size;
    // Host-visible memory can be mapped, and host-coherent memory lets the CPU read it without
    // vkInvalidateMappedMemoryRanges, which is why the loop has no such call.
    allocate.memoryTypeIndex =
        FindMemoryType(*context, bufferNeeds.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    VkDeviceMemory bufferMemory = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateMemory(device, &allocate, nullptr, &bufferMemory);
    g_Vulkan.vkBindBufferMemory(device, buffer, bufferMemory, 0);
    void* mapped = nullptr;
    // Mapped once and left mapped through the loop, so mapping costs nothing per iteration.
    // Freeing the memory at the end also ends the mapping.
    g_Vulkan.vkMapMemory(device, bufferMemory, 0, VK_WHOLE_SIZE, 0, &mapped);

    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context->queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo commandInfo = {};
    commandInfo.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    commandInfo.commandPool = pool;
    commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    // The first command buffer prepares the image and runs once; the second holds the copy.
    commandInfo.commandBufferCount = 2;
    VkCommandBuffer commands[2] = {};
    g_Vulkan.vkAllocateCommandBuffers(device, &commandInfo, commands);
    VkCommandBufferBeginInfo begin = {};
    // No usage flags are set. ONE_TIME_SUBMIT would forbid the repeated submission of the copy,
    // and SIMULTANEOUS_USE is not needed because the queue is idle before the buffer is submitted
    // again.
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;

    // Once: the image into the transfer source layout, filled with a colour.
    g_Vulkan.vkBeginCommandBuffer(commands[0], &begin);
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    // A new image is in the undefined layout. Starting from it lets the driver drop the old
    // contents, which costs nothing here as the clear writes every pixel.
    barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    g_Vulkan.vkCmdPipelineBarrier(commands[0], VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1,
                                  &barrier);
    const VkClearColorValue color = {{0.25f, 0.5f, 0.75f, 1.0f}};
    g_Vulkan.vkCmdClearColorImage(commands[0], image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &color, 1, &barrier.subresourceRange);
    // The same barrier structure now orders the clear before the copy: it makes the clear's writes
    // visible to transfer reads and moves the image to the layout the copy names. Image and
    // subresource range carry over.
    barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    g_Vulkan.vkCmdPipelineBarrier(commands[0], VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    g_Vulkan.vkEndCommandBuffer(commands[0]);
    submit.pCommandBuffers = &commands[0];
    g_Vulkan.vkQueueSubmit(context->graphicsQueue, 1, &submit, VK_NULL_HANDLE);
    // Keeps the preparation out of the timed loop and leaves the image in the transfer source
    // layout, where it stays for all the copies.
    g_Vulkan.vkQueueWaitIdle(context->graphicsQueue);

    // The copy, recorded once and submitted every iteration.
    g_Vulkan.vkBeginCommandBuffer(commands[1], &begin);
    // The zeroed buffer offset, row length and image height mean tightly packed texels from the
    // buffer's start, so row y begins at y * 1,024 bytes and the copy fills exactly the 262,144
    // bytes of the buffer.
    VkBufferImageCopy region = {};
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {kSize, kSize, 1};
    g_Vulkan.vkCmdCopyImageToBuffer(commands[1], image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
    g_Vulkan.vkEndCommandBuffer(commands[1]);
    submit.pCommandBuffers = &commands[1];
    std::vector<uint8_t> pixels(static_cast<size_t>(bytes));
    for (auto _ : state)
    {
        g_Vulkan.vkQueueSubmit(context->graphicsQueue, 1, &submit, VK_NULL_HANDLE);
        // The wait has to come before the memcpy, or the CPU could read bytes the copy has not
        // written yet. It also makes the command buffer free for the next submission.
        g_Vulkan.vkQueueWaitIdle(context->graphicsQueue);
        std::memcpy(pixels.data(), mapped, size_t(bytes));
        benchmark::DoNotOptimize(pixels.data());
    }
    // Destroying the pool frees both command buffers. The last wait has left the queue idle, so
    // nothing here is still in use. Buffer and image go before the memory bound to them.
    g_Vulkan.vkDestroyCommandPool(device, pool, nullptr);
    g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
    g_Vulkan.vkFreeMemory(device, bufferMemory, nullptr);
    g_Vulkan.vkDestroyImage(device, image, nullptr);
    g_Vulkan.vkFreeMemory(device, imageMemory, nullptr);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
} // namespace

// Wall-clock time is used because much of an iteration is spent waiting for the queue, which the
// calling thread's CPU time would hardly show.
BENCHMARK(BM_VulkanReadbackImageMorix)->Name("VulkanReadbackImage256/Morix")->UseRealTime();
BENCHMARK(BM_VulkanReadbackImagePeer)->Name("VulkanReadbackImage256/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
