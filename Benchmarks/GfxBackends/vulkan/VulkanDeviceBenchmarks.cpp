// The Vulkan device's frame on lavapipe beside a raw loop doing the same work: one frame of a
// 500 x 500 window whose colour is cleared and presented through GfxDevice (BeginFrame, Clear,
// EndFrame, PresentFrame: image acquired at the first use, the clear folded into the pass's
// load, the back buffer's depth neither loaded nor stored, three frames in flight) against a vkcube-style loop (per frame in flight: a fence, a
// command buffer and two semaphores; acquire, one render pass whose load clears, submit,
// present). Needs an X server (run under xvfb-run); skipped without one.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <vector>

#include "Benchmarks/Support/BenchmarkVulkanWindow.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Both benchmarks present to one shared window, so each has to tear down its swap chain before the
// other can make one. The engine side leaves acquiring, recording and synchronisation to the
// device, while the peer does them by hand with two separate indices: the frame slot picks the
// fence, pool and semaphores, and the acquired image index picks the framebuffer. Setup and
// teardown lie outside the timed loops, and both sides wait for the GPU before they destroy
// anything.
constexpr int kWindowSize = 500;
// Sizes the peer's arrays only; nothing here passes it to the engine's device.
constexpr uint32_t kFramesInFlight = 3;

VKContext* DeviceBenchmarkContext() { return benchmarks::LavapipeBenchmarkContext(); }

SDL_Window* DeviceBenchmarkWindow()
{
    // Made at the first call and kept, so a failed creation is not tried again.
    static SDL_Window* window = benchmarks::CreateX11BenchmarkWindow("device benchmark", kWindowSize);
    return window;
}

void BM_VulkanClearPresentMorix(benchmark::State& state)
{
    SDL_Window* window = DeviceBenchmarkWindow();
    // A null reason means the benchmark can run; otherwise the text becomes the skip message.
    if (const char* reason = benchmarks::VulkanWindowRowSkipReason(DeviceBenchmarkContext(), window))
    {
        state.SkipWithError(reason);
        return;
    }
    GfxDevice* device = CreateVulkanGfxDevice(GetGfxDeviceCreationParams(GfxDeviceRenderer::Vulkan));
    if (device == nullptr)
    {
        state.SkipWithError("the Vulkan device could not be made");
        return;
    }
    device->ResizeSwapChain(window, kWindowSize, kWindowSize, kWindowSize, kWindowSize, 60, false, 0);
    RectInt viewport;
    viewport.width = viewport.height = kWindowSize;
    device->SetViewport(viewport);
    const ColorRGBA color(0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
    {
        device->BeginFrame();
        device->Clear(kGfxClearColor, color, 1.0f, 0);
        device->EndFrame();
        device->PresentFrame(0);
    }
    // Finishes the frames still in flight, so that the device is not deleted under running work.
    device->FinishRendering();
    MORIX_DELETE(device, kMemGfxDevice);
    state.SetItemsProcessed(state.iterations());
}

void BM_VulkanClearPresentPeer(benchmark::State& state)
{
    VKContext* context = DeviceBenchmarkContext();
    SDL_Window* window = DeviceBenchmarkWindow();
    if (const char* reason = benchmarks::VulkanWindowRowSkipReason(context, window))
    {
        state.SkipWithError(reason);
        return;
    }
    const VkDevice device = context->device;
    benchmarks::RawSwapChain chain = benchmarks::CreateRawSwapChain(*context, window);
    const VkFormat format = chain.format;
    // Refers to the vector inside chain, so it is valid only as long as chain is.
    const std::vector<VkImage>& images = chain.images;
    // The driver may make more images than were asked for, so views and framebuffers are counted
    // by what it returned, not by the frames in flight.
    const uint32_t count = static_cast<uint32_t>(images.size());

    VkAttachmentDescription attachment = {};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // The load operation does the clear, which is why the pass needs no commands inside it.
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // Undefined lets the old contents be dropped, and it is also valid for an image that has never
    // been presented. The final layout makes the pass itself bring the image into the state that
    // presenting needs.
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    const VkAttachmentReference reference = {0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass = {};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &reference;
    VkSubpassDependency dependency = {};
    // Ties the layout change at the start of the pass to the colour-output stage. By default it
    // could happen at the very top of the pipe, ahead of a semaphore wait placed at colour output.
    // No source access is named, as there are no earlier writes to keep.
    dependency.srcSubpass = VK_SUBPASS_EXTERNAL;
    dependency.srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    dependency.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    VkRenderPassCreateInfo passInfo = {};
    passInfo.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    passInfo.attachmentCount = 1;
    passInfo.pAttachments = &attachment;
    passInfo.subpassCount = 1;
    passInfo.pSubpasses = &subpass;
    passInfo.dependencyCount = 1;
    passInfo.pDependencies = &dependency;
    VkRenderPass renderPass = VK_NULL_HANDLE;
    g_Vulkan.vkCreateRenderPass(device, &passInfo, nullptr, &renderPass);
    std::vector<VkImageView> views(count);
    std::vector<VkFramebuffer> framebuffers(count);
    // One view and one framebuffer for each image, stored under the image's own index so that the
    // acquired index finds them directly.
    for (uint32_t i = 0; i < count; ++i)
    {
        VkImageViewCreateInfo viewInfo = {};
        viewInfo.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        viewInfo.image = images[i];
        viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
        viewInfo.format = format;
        viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        g_Vulkan.vkCreateImageView(device, &viewInfo, nullptr, &views[i]);
        VkFramebufferCreateInfo framebufferInfo = {};
        framebufferInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        framebufferInfo.renderPass = renderPass;
        framebufferInfo.attachmentCount = 1;
        framebufferInfo.pAttachments = &views[i];
        framebufferInfo.width = chain.extent.width;
        framebufferInfo.height = chain.extent.height;
        framebufferInfo.layers = 1;
        g_Vulkan.vkCreateFramebuffer(device, &framebufferInfo, nullptr, &framebuffers[i]);
    }

    // One pool per frame in flight, reset when its frame comes round again.
    VkCommandPool pools[kFramesInFlight] = {};
    VkCommandBuffer commandBuffers[kFramesInFlight] = {};
    for (uint32_t i = 0; i < kFramesInFlight; ++i)
    {
        VkCommandPoolCreateInfo poolInfo = {};
        poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        poolInfo.queueFamilyIndex = context->queueFamilyIndex;
        g_Vulkan.vkCreateCommandPool(device, &poolInfo, nullptr, &pools[i]);
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        // Each pool holds a single command buffer, so resetting a pool touches no other frame's
        // commands.
        allocate.commandPool = pools[i];
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        g_Vulkan.vkAllocateCommandBuffers(device, &allocate, &commandBuffers[i]);
    }
    // Kept by slot and not by image, because the acquire call needs its semaphore before the image
    // index is known.
    VkSemaphore acquired[kFramesInFlight] = {};
    VkSemaphore finished[kFramesInFlight] = {};
    VkFence fences[kFramesInFlight] = {};
    for (uint32_t i = 0; i < kFramesInFlight; ++i)
    {
        VkSemaphoreCreateInfo semaphoreInfo = {};
        semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        g_Vulkan.vkCreateSemaphore(device, &semaphoreInfo, nullptr, &acquired[i]);
        g_Vulkan.vkCreateSemaphore(device, &semaphoreInfo, nullptr, &finished[i]);
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // The first use of each slot waits on a fence that no submit has touched yet. Unless it
        // starts signalled, that wait, which has no time limit, would never end.
        fenceInfo.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        g_Vulkan.vkCreateFence(device, &fenceInfo, nullptr, &fences[i]);
    }
    const VkClearValue clear = {{{0.25f, 0.5f, 0.75f, 1.0f}}};
    uint32_t frame = 0;
    for (auto _ : state)
    {
        // Runs 0, 1, 2, 0 and so on, so a slot's objects come back into use three frames later.
        const uint32_t slot = frame++ % kFramesInFlight;
        // Holds the CPU until the slot's previous submit is complete; only then may its pool be
        // reset.
        g_Vulkan.vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX);
        // A fence must be unsignalled when it is submitted, and resetting it before the wait would
        // lose the signal being waited for.
        g_Vulkan.vkResetFences(device, 1, &fences[slot]);
        uint32_t index = 0;
        // The index need not follow the slot: slot 2 may well receive image 0.
        g_Vulkan.vkAcquireNextImageKHR(device, chain.swapChain, UINT64_MAX, acquired[slot], VK_NULL_HANDLE, &index);
        const VkCommandBuffer commandBuffer = commandBuffers[slot];
        g_Vulkan.vkResetCommandPool(device, pools[slot], 0);
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        g_Vulkan.vkBeginCommandBuffer(commandBuffer, &begin);
        VkRenderPassBeginInfo passBegin = {};
        passBegin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        passBegin.renderPass = renderPass;
        passBegin.framebuffer = framebuffers[index];
        passBegin.renderArea = {{0, 0}, chain.extent};
        passBegin.clearValueCount = 1;
        passBegin.pClearValues = &clear;
        // Beginning the pass clears the image and ending it moves it to the present layout, so the
        // pair makes up the whole frame.
        g_Vulkan.vkCmdBeginRenderPass(commandBuffer, &passBegin, VK_SUBPASS_CONTENTS_INLINE);
        g_Vulkan.vkCmdEndRenderPass(commandBuffer);
        g_Vulkan.vkEndCommandBuffer(commandBuffer);
        // The slot's fence goes along with the submit, and the wait three frames later depends on
        // it.
        benchmarks::SubmitAndPresentRawFrame(*context, chain, commandBuffer, acquired[slot], finished[slot], fences[slot], index);
    }
    // When the loop ends, up to three frames may still be running, and Vulkan forbids destroying
    // objects that are in use.
    g_Vulkan.vkDeviceWaitIdle(device);
    for (uint32_t i = 0; i < kFramesInFlight; ++i)
    {
        g_Vulkan.vkDestroySemaphore(device, acquired[i], nullptr);
        g_Vulkan.vkDestroySemaphore(device, finished[i], nullptr);
        g_Vulkan.vkDestroyFence(device, fences[i], nullptr);
        // Destroying the pool also frees its command buffer, so that needs no call of its own.
        g_Vulkan.vkDestroyCommandPool(device, pools[i], nullptr);
    }
    // Framebuffers go before the views they use, and the views before the swap chain that owns the
    // images.
    for (uint32_t i = 0; i < count; ++i)
    {
        g_Vulkan.vkDestroyFramebuffer(device, framebuffers[i], nullptr);
        g_Vulkan.vkDestroyImageView(device, views[i], nullptr);
    }
    g_Vulkan.vkDestroyRenderPass(device, renderPass, nullptr);
    benchmarks::DestroyRawSwapChain(*context, chain);
    state.SetItemsProcessed(state.iterations());
}
} // namespace

// Wall time is used on both sides because a frame includes waiting, and lavapipe renders on its
// own threads, which the CPU time of the calling thread would not show.
BENCHMARK(BM_VulkanClearPresentMorix)->Name("VulkanClearPresentFrame/Morix")->UseRealTime();
BENCHMARK(BM_VulkanClearPresentPeer)->Name("VulkanClearPresentFrame/Peer")->UseRealTime();
} // namespace MORIX_BENCHMARK_LOCAL
