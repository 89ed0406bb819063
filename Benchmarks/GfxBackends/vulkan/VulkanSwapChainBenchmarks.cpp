// The Vulkan back end's frame and upload paths on lavapipe beside the raw Vulkan calls doing the
// same work:
// - one frame of a 500 x 500 window: acquire, clear, submit and present through VKSwapChain and
//   VKTaskExecutor (inline) against the same calls made by hand on a swap chain of the same
//   format and present mode; each frame waits for its fence, on both sides. Needs an X server
//   (run under xvfb-run); skipped without one.
// - creating a 256 x 256 RGBA8 texture with its pixels (VKImageManager::CreateTexture, then
//   submitted and waited for, and the image released) against a raw image, memory, view and
//   staging buffer with vkCmdCopyBufferToImage between two barriers, submitted, waited for
//   and destroyed.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <optional>
#include <vector>

#include "Benchmarks/Support/BenchmarkVulkanWindow.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Images/TextureImages.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanTaskExecutor.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Measures two paths that do reach the GPU queue: showing a cleared window image, and making a
// texture from pixels in memory. Both run one piece of work at a time, waiting on a fence before
// the next iteration starts, so the figures are the latency of a single frame or upload and not
// the throughput of overlapping ones. The engine rows work through a bundle of fences, release
// queue, buffer manager and image manager; the raw rows keep their Vulkan objects in local
// variables. The clear colour, the subresource range and the window are shared, so both sides do
// the same work.
constexpr int kWindowSize = 500;
// One texture is 256 * 256 * 4 = 262,144 bytes of RGBA8.
constexpr uint32_t kTextureSize = 256;

// May return null, so the callers test it, either directly or through the skip reason.
VKContext* SwapChainBenchmarkContext() { return benchmarks::LavapipeBenchmarkContext(); }

// A 500 x 500 window on the X server, made once.
SDL_Window* BenchmarkWindow()
{
    // A function-local static, so the window is created on the first call and both present rows
    // draw to the same one. A null result is kept too and leads to a skip.
    static SDL_Window* window = benchmarks::CreateX11BenchmarkWindow("benchmark", kWindowSize);
    return window;
}

// The engine services that the rows below need, started and stopped together. It has to outlive
// everything made from it, which is why the rows open an inner scope for their swap chain,
// executor and recorder.
struct Services
{
    // Construction follows the declaration order of the members: fences before the queue that
    // takes them, and the queue before the buffer manager that takes it.
    explicit Services(VKContext& context)
        : device(context.device)
        , queue(context.device, fences)
        , buffers(context.physicalDevice, context.device, queue)
    {
        // Init gives the frame value to start with, which the texture row uses to mark its
        // recorder and fence.
        nextFrame = fences.Init(context.device, 3);
        // The image manager is given the buffer manager and the release queue, so it is set up
        // last.
        images.Init(context.physicalDevice, context.device, &buffers, nullptr, queue);
    }
    // Teardown runs against the direction of setup. Waiting releases are carried out first, while
    // both managers still exist; then images go before the buffer manager they were given, and the
    // fences go last.
    ~Services()
    {
        queue.DestroyAll();
        images.Shutdown();
        buffers.Destroy();
        fences.Shutdown(device);
    }
    // Kept because the destructor needs the device handle to shut the fences down.
    VkDevice device;
    FenceRing fences;
    uint64_t nextFrame = 0;
    DeferredReleaseQueue queue;
    BufferManager buffers;
    VKImageManager images;
};

// Makes a binary semaphore, the default kind. The caller owns it and destroys it.
VkSemaphore MakeSemaphore(VkDevice device)
{
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    VkSemaphore semaphore = VK_NULL_HANDLE;
    g_Vulkan.vkCreateSemaphore(device, &info, nullptr, &semaphore);
    return semaphore;
}

// No flag is set, so the fence starts unsignalled and the first wait really waits for the first
// submission. The caller destroys it.
VkFence MakeFence(VkDevice device)
{
    VkFenceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    g_Vulkan.vkCreateFence(device, &info, nullptr, &fence);
    return fence;
}

const VkClearColorValue kClear = {{0.25f, 0.5f, 0.75f, 1.0f}};
// Colour aspect, one mip level from 0 and one array layer from 0: the whole of a window image, and
// of the raw row's texture.
const VkImageSubresourceRange kColorRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};

// Runs a frame through the engine's classes: acquire an image, record a clear between two layout
// changes, submit and present, then wait.
void BM_VulkanPresentFrameMorix(benchmark::State& state)
{
    VKContext* context = SwapChainBenchmarkContext();
    SDL_Window* window = BenchmarkWindow();
    // A null reason means the row can run; otherwise the text says what is lacking. The test comes
    // before the context is dereferenced.
    if (const char* reason = benchmarks::VulkanWindowRowSkipReason(context, window))
    {
        state.SkipWithError(reason);
        return;
    }
    const VkDevice device = context->device;
    // Declared outside the inner scope so that the swap chain, which is given its queue, is gone
    // before the services are.
    Services services(*context);
    {
        VKSwapChain chain(*context, services.queue, nullptr);
        SwapChainSettings settings;
        settings.window = window;
        settings.width = settings.height = kWindowSize;
        // Creates the swap chain for the settings, so it has to come before the first acquire.
        chain.Reset(settings, nullptr);
        VKCommandBuffer recorder(device, context->queueFamilyIndex);
        VKTaskExecutor executor(nullptr, *context, false, nullptr, nullptr);
        executor.StartThread();
        // The executor submits what this recorder holds, so the same recorder object is filled
        // again for each frame.
        executor.SetPrimaryRecorder(&recorder);
        // One semaphore and one fence are enough because a frame is finished before the next
        // begins.
        const VkSemaphore acquired = MakeSemaphore(device);
        const VkFence fence = MakeFence(device);
        for (auto _ : state)
        {
            uint32_t index = 0;
            // Gives the index of the image to draw to and signals the semaphore once that image
            // may be written.
            chain.AcquireNextImage(acquired, index, nullptr);
            // The recorder can be reset here because the fence wait at the end of the previous
            // iteration has shown its commands to be finished.
            recorder.Reset(0);
            recorder.Begin(VKCommandBufferMode::Primary);
            VKImage& image = *chain.GetRenderImage(index);
            // A clear needs the image in the transfer destination layout. The stage pair makes the
            // clear wait for earlier graphics work on the image.
            TransitionImage(recorder, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                            VK_PIPELINE_STAGE_TRANSFER_BIT);
            recorder.ClearColorImage(image.GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kClear, 1, &kColorRange);
            // Asked for separately from the render image, and given the recorder, so the swap
            // chain may hand back another image and record commands to fill it. The change to the
            // present layout therefore applies to this result and comes after the clear.
            VKImage& present = *chain.GetImageForPresent(recorder, index);
            TransitionImage(recorder, present, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, VK_PIPELINE_STAGE_TRANSFER_BIT,
                            VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
            // Set for each frame before the submission, so that the commands do not start on an
            // image the display still holds.
            executor.SetWaitSemaphore(static_cast<int32_t>(index), acquired);
            executor.SubmitAndPresent(&chain, static_cast<int32_t>(index), fence);
            // The fence must be signalled before the recorder, the semaphore and the fence itself
            // are used again. It is then reset, because a submission needs an unsignalled fence.
            g_Vulkan.vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
            g_Vulkan.vkResetFences(device, 1, &fence);
        }
        // The fence covers the submitted commands but not the presentation, so the device is made
        // idle before the executor is shut down and the semaphore destroyed.
        g_Vulkan.vkDeviceWaitIdle(device);
        executor.Shutdown();
        g_Vulkan.vkDestroySemaphore(device, acquired, nullptr);
        g_Vulkan.vkDestroyFence(device, fence, nullptr);
    }
    state.SetItemsProcessed(state.iterations());
}

// Makes the same frame by hand. The swap chain comes from a helper, and the commands are recorded
// again for each frame as on the engine side.
void BM_VulkanPresentFramePeer(benchmark::State& state)
{
    VKContext* context = SwapChainBenchmarkContext();
    SDL_Window* window = BenchmarkWindow();
    if (const char* reason = benchmarks::VulkanWindowRowSkipReason(context, window))
    {
        state.SkipWithError(reason);
        return;
    }
    const VkDevice device = context->device;
    benchmarks::RawSwapChain chain = benchmarks::CreateRawSwapChain(*context, window);
    // A reference into chain, valid until the raw swap chain is destroyed at the end.
    const std::vector<VkImage>& images = chain.images;

    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context->queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateCommandBuffers(device, &allocate, &commandBuffer);
    const VkSemaphore acquired = MakeSemaphore(device);
    // A second semaphore stands between the submission and the presentation, so that the image is
    // shown after the clear has finished.
    const VkSemaphore finished = MakeSemaphore(device);
    const VkFence fence = MakeFence(device);
    for (auto _ : state)
    {
        uint32_t index = 0;
        // The timeout of UINT64_MAX blocks until an image is free. The index can differ from frame
        // to frame, so the barriers below look the image up anew.
        g_Vulkan.vkAcquireNextImageKHR(device, chain.swapChain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index);
        // Resets the single command buffer through its pool, which was made without the flag for
        // resetting buffers one by one. The fence wait of the previous frame makes this valid.
        g_Vulkan.vkResetCommandPool(device, pool, 0);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        g_Vulkan.vkBeginCommandBuffer(commandBuffer, &begin);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // The undefined layout is right for every frame, whatever layout the image was left in,
        // because the old contents are not needed: the clear covers the whole image.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = images[index];
        barrier.subresourceRange = kColorRange;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                      nullptr, 1, &barrier);
        g_Vulkan.vkCmdClearColorImage(commandBuffer, images[index], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &kClear, 1, &kColorRange);
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // Presentation needs no access mask. The barrier makes the clear's writes available and
        // changes the layout, and the semaphore does the rest of the ordering.
        barrier.dstAccessMask = 0;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0,
                                      nullptr, 1, &barrier);
        g_Vulkan.vkEndCommandBuffer(commandBuffer);
        benchmarks::SubmitAndPresentRawFrame(*context, chain, commandBuffer, acquired, finished, fence, index);
        // Ends the frame as the engine row does, so both rows measure a frame from acquire to
        // finished commands.
        g_Vulkan.vkWaitForFences(device, 1, &fence, VK_TRUE, UINT64_MAX);
        g_Vulkan.vkResetFences(device, 1, &fence);
    }
    // Presentation may still be using the second semaphore after the last fence, so the device has
    // to be idle before anything is destroyed.
    g_Vulkan.vkDeviceWaitIdle(device);
    g_Vulkan.vkDestroySemaphore(device, acquired, nullptr);
    g_Vulkan.vkDestroySemaphore(device, finished, nullptr);
    g_Vulkan.vkDestroyFence(device, fence, nullptr);
    g_Vulkan.vkDestroyCommandPool(device, pool, nullptr);
    benchmarks::DestroyRawSwapChain(*context, chain);
    state.SetItemsProcessed(state.iterations());
}

// Submits one command buffer and blocks until it has run. The fence must be unsignalled on entry
// and is unsignalled again on return, so the caller can pass the same one every time. No
// semaphores are involved, as nothing is presented.
void SubmitAndWait(VKContext& context, VkCommandBuffer commandBuffer, VkFence fence)
{
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    g_Vulkan.vkQueueSubmit(context.graphicsQueue, 1, &submit, fence);
    g_Vulkan.vkWaitForFences(context.device, 1, &fence, VK_TRUE, UINT64_MAX);
    g_Vulkan.vkResetFences(context.device, 1, &fence);
}

// Measures an upload from pixels to a finished image, with the frame bookkeeping that the engine's
// deferred releases rely on.
void BM_VulkanTextureCreationMorix(benchmark::State& state)
{
    VKContext* context = SwapChainBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    Services services(*context);
    // All bytes are 0x7F, a mid grey with half alpha; the values do not matter to the cost. The
    // source data below holds a plain pointer to this vector, so it has to live through the loop.
    const std::vector<uint8_t> pixels(size_t(kTextureSize) * kTextureSize * 4, 0x7F);
    SourceImageData data;
    data.pixels = pixels.data();
    data.byteSize = pixels.size();
    {
        // Frames as the device runs them: the recorder carries the frame value, the ring's fence
        // marks it finished, and what the frame released goes at the next collection.
        VKCommandBuffer recorder(context->device, context->queueFamilyIndex);
        for (auto _ : state)
        {
            // The frame value ties the recorder's work to the fence taken from the ring for the
            // same value further down.
            recorder.Reset(services.nextFrame);
            recorder.Begin(VKCommandBufferMode::Primary);
            VKImage* image =
                services.images.CreateTexture(recorder, kImageDimension2D, data, {kTextureSize, kTextureSize, 1}, 4, 0, 1, 0, 1);
            // End closes the recording and gives the raw handle, which is submitted here directly
            // without an executor.
            const VkCommandBuffer commandBuffer = recorder.End();
            const VkFence fence = services.fences.AcquireFence(context->device, services.nextFrame);
            VkSubmitInfo submit = {};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            submit.commandBufferCount = 1;
            submit.pCommandBuffers = &commandBuffer;
            g_Vulkan.vkQueueSubmit(context->graphicsQueue, 1, &submit, fence);
            // Without this wait the fence might not be signalled when the ring looks at it, and
            // the frame would not count as finished.
            g_Vulkan.vkWaitForFences(context->device, 1, &fence, VK_TRUE, UINT64_MAX);
            // Retiring has to come before collecting: it notes which frames are finished, and the
            // queue frees what those frames had released.
            services.fences.RetireCompleted(context->device);
            services.queue.Collect();
            // The image is released after the commands that fill it have finished, so the GPU is
            // no longer writing to it.
            image->Release();
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}

// Does the upload with one staging buffer per texture and destroys everything at once, with no
// release queue.
void BM_VulkanTextureCreationPeer(benchmark::State& state)
{
    VKContext* context = SwapChainBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    const VkDevice device = context->device;
    VkPhysicalDeviceMemoryProperties memoryProperties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context->physicalDevice, &memoryProperties);
    // Memory is taken from the engine's dedicated allocator and not by direct vkAllocateMemory
    // calls. Each of the two allocations in the loop is paired with a Free at its end.
    DedicatedMemoryAllocator& allocator = GetDedicatedMemoryAllocator();
    const std::vector<uint8_t> pixels(size_t(kTextureSize) * kTextureSize * 4, 0x7F);
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context->queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateCommandPool(device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commandBuffer = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateCommandBuffers(device, &allocate, &commandBuffer);
    // One fence serves all iterations, since SubmitAndWait resets it before it returns.
    const VkFence fence = MakeFence(device);
    for (auto _ : state)
    {
        VkImageCreateInfo imageInfo = {};
        imageInfo.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        imageInfo.imageType = VK_IMAGE_TYPE_2D;
        imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        imageInfo.extent = {kTextureSize, kTextureSize, 1};
        imageInfo.mipLevels = 1;
        imageInfo.arrayLayers = 1;
        imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
        imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
        // TRANSFER_DST is for the upload and SAMPLED for the shader read layout the image ends in.
        imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
        VkImage image = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImage(device, &imageInfo, nullptr, &image);
        const DeviceMemoryAllocation imageMemory =
            AllocateImageMemory(device, memoryProperties, allocator, image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = image;
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
        viewInfo.subresourceRange = kColorRange;
        VkImageView view = VK_NULL_HANDLE;
        g_Vulkan.vkCreateImageView(device, &viewInfo, nullptr, &view);

        VkBufferCreateInfo bufferInfo = {};
        bufferInfo.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
        bufferInfo.size = pixels.size();
        bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
        VkBuffer staging = VK_NULL_HANDLE;
        g_Vulkan.vkCreateBuffer(device, &bufferInfo, nullptr, &staging);
        // Coherent memory means the memcpy below needs no flush before the submission.
        const DeviceMemoryAllocation stagingMemory = AllocateBufferMemory(
            device, memoryProperties, allocator, staging, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
        // The copy of 262,144 bytes has to be done before the submission, as the GPU reads the
        // staging buffer when the commands run.
        std::memcpy(stagingMemory.mapped, pixels.data(), pixels.size());

        g_Vulkan.vkResetCommandPool(device, pool, 0);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        g_Vulkan.vkBeginCommandBuffer(commandBuffer, &begin);
        VkImageMemoryBarrier barrier = {};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        // The image is new and holds nothing worth keeping, so it goes from the undefined layout
        // straight to the one the copy needs.
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = kColorRange;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                      nullptr, 1, &barrier);
        // Row length and image height stay 0, which means tightly packed texels: row y is read
        // from y * 1,024 bytes into the staging buffer.
        VkBufferImageCopy region = {};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {kTextureSize, kTextureSize, 1};
        g_Vulkan.vkCmdCopyBufferToImage(commandBuffer, staging, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
        // Makes the copied texels visible to shader reads and moves the image to the layout for
        // sampling, so that it ends ready for use and not merely filled.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT, 0, 0, nullptr, 0,
                                      nullptr, 1, &barrier);
        g_Vulkan.vkEndCommandBuffer(commandBuffer);
        SubmitAndWait(*context, commandBuffer, fence);

        // Can be destroyed straight away, as the wait has shown that the commands are finished.
        // The view goes before its image, and buffer and image go before the memory behind them.
        g_Vulkan.vkDestroyBuffer(device, staging, nullptr);
        allocator.Free(device, stagingMemory);
        g_Vulkan.vkDestroyImageView(device, view, nullptr);
        g_Vulkan.vkDestroyImage(device, image, nullptr);
        allocator.Free(device, imageMemory);
    }
    g_Vulkan.vkDestroyFence(device, fence, nullptr);
    g_Vulkan.vkDestroyCommandPool(device, pool, nullptr);
    // The bytes are those of the source pixels, 262,144 per iteration, so driver padding is not
    // counted.
    state.SetBytesProcessed(state.iterations() * int64_t(pixels.size()));
}
} // namespace

// Wall-clock time, because these rows spend part of each iteration blocked on a fence, which CPU
// time would leave out.
BENCHMARK(BM_VulkanPresentFrameMorix)->Name("VulkanPresentFrame/Morix")->UseRealTime();
BENCHMARK(BM_VulkanPresentFramePeer)->Name("VulkanPresentFrame/Peer")->UseRealTime();
BENCHMARK(BM_VulkanTextureCreationMorix)->Name("VulkanTextureCreation/Morix")->UseRealTime();
BENCHMARK(BM_VulkanTextureCreationPeer)->Name("VulkanTextureCreation/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
