// The Vulkan back end's render-target services on lavapipe beside the plain form of the same
// work, recorded into a primary command buffer 64 times per iteration (nothing submitted):
// - an unchanged VKRenderPassTracker::SetRenderPassSetup, Begin and EndWithStoreActions of a
//   pass whose render passes and framebuffer are cached (a 64 x 64 colour surface with its own
//   image) against vkCmdBeginRenderPass and vkCmdEndRenderPass with the same prebuilt objects;
// - FramebufferCache::GetFramebuffer of a cached back-buffer attachment (16 framebuffers in the
//   cache) against std::map::find of the same key in a map of the same keys.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <optional>

#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Passes recorded per iteration. Beginning, ending and resetting the command buffer is inside the
// timing on both sides, so 64 passes spread that fixed cost thinly.
constexpr int kPasses = 64;
constexpr uint32_t kSwapChainImages = 16;

// The function-local static runs its initialiser once, so the benchmarks share one context. A null
// result is kept too: creation is not tried again, and every benchmark then reports itself
// skipped.
VKContext* TargetBenchmarkContext()
{
    static VKContext* context = [] {
        // Set before the context is created, because the Vulkan loader reads the variable when it
        // looks for drivers. The final 0 means a value already in the environment wins, so another
        // driver can be chosen from outside.
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// The device's target services; the surfaces' images are made on a recorder of their own.
struct TargetServices
{
    // Members are constructed in declaration order, whatever the order of this list: fences must
    // stay declared before queue, and queue before buffers, since each is passed to the next. The
    // image manager is set up in the body, once the buffers and framebuffer cache it is given
    // exist.
    explicit TargetServices(VKContext& context)
        : queue(context.device, fences)
        , buffers(context.physicalDevice, context.device, queue)
        , framebuffers(context.device)
        , renderPasses(context.device)
        , recorder(context.device, context.queueFamilyIndex)
    {
        fences.Init(context.device, 3);
        images.Init(context.physicalDevice, context.device, &buffers, &framebuffers, queue);
    }
    // This body runs while all members are still alive; their own destructors follow in reverse
    // order, recorder first. The fences are not shut down here: each benchmark does that itself
    // before its services go out of scope.
    ~TargetServices()
    {
        queue.DestroyAll();
        images.Shutdown();
        buffers.Destroy();
    }
    FenceRing fences;
    DeferredReleaseQueue queue;
    BufferManager buffers;
    FramebufferCache framebuffers;
    VKRenderPassCache renderPasses;
    VKImageManager images;
    VKCommandBuffer recorder;
};

// Holds the images without owning them; CachedFramebuffers creates and releases them. An index of
// 16 or more gives null.
class BenchmarkSwapChain final : public SwapChainImageSource
{
public:
    VKImage* GetSwapChainImage(uint32_t index) const override { return index < kSwapChainImages ? images[index] : nullptr; }
    bool UsesBackBuffers() const override { return false; }
    VKImage* GetBackBufferImage(uint32_t) const override { return nullptr; }
    VkExtent2D GetSwapChainExtent() const override { return {64, 64}; }
    VKImage* images[kSwapChainImages] = {};
};

// The setup keeps the surface's address, so the surface must outlive it and stay where it is.
RenderPassSetup OneColorSetup(VKRenderSurface& surface)
{
    RenderPassSetup setup;
    // The 0 is an index into the attachments, naming the single one added on the next line.
    setup.subPasses.emplace_back().colors.push_back(0);
    setup.attachments.push_back(RenderPassAttachmentSetup::Color(&surface, kLoadActionKeep, kStoreActionKeep));
    return setup;
}

void BM_VulkanCachedRenderPassMorix(benchmark::State& state)
{
    VKContext* context = TargetBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        TargetServices services(*context);
        VKRenderSurface surface;
        surface.width = 64;
        surface.height = 64;
        // Creating the surface takes a recorder, so a recording is opened just for that, then
        // ended and reset without being submitted. The reset lets the timed loop begin the same
        // recorder again.
        services.recorder.Begin(VKCommandBufferMode::Primary);
        VKRenderSurface::CreateColor(surface, services.recorder, services.images, 0);
        services.recorder.End();
        services.recorder.Reset(0);
        const RenderPassSetup setup = OneColorSetup(surface);
        RenderPassViewport viewport;
        VKRenderPassTracker tracker(&viewport, services.framebuffers, services.renderPasses, false);
        // The services are new in each run and nothing warms them up, so the first timed pass also
        // pays for whatever the caches do not hold yet.
        for (auto _ : state)
        {
            services.recorder.Begin(VKCommandBufferMode::Primary);
            for (int i = 0; i < kPasses; ++i)
            {
                tracker.SetRenderPassSetup(services.recorder, setup);
                tracker.Begin(services.recorder);
                tracker.EndWithStoreActions(services.recorder, true, 0, 3);
            }
            services.recorder.End();
            services.recorder.Reset(0);
        }
        // Counts passes, not iterations: 1000 iterations report 64000 items, which makes the rate
        // comparable with the peer's.
        state.SetItemsProcessed(state.iterations() * kPasses);
        // The surface goes back to the image manager here, before the services' destructor shuts
        // that manager down.
        VKRenderSurface::Release(surface, services.images);
        services.fences.Shutdown(context->device);
    }
}

void BM_VulkanCachedRenderPassPeer(benchmark::State& state)
{
    VKContext* context = TargetBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        TargetServices services(*context);
        VKRenderSurface surface;
        surface.width = 64;
        surface.height = 64;
        services.recorder.Begin(VKCommandBufferMode::Primary);
        VKRenderSurface::CreateColor(surface, services.recorder, services.images, 0);
        services.recorder.End();
        services.recorder.Reset(0);
        const RenderPassSetup setup = OneColorSetup(surface);
        RenderPassKey key;
        // Built from the same setup as the Morix side uses, so the pass has the same attachment
        // description. The lookup happens once, outside the timing.
        BuildRenderPassKey(key, setup);
        const VkRenderPass pass = services.renderPasses.GetOrCreate(key);
        // A named local because the create info points at it; it must live until
        // vkCreateFramebuffer has returned.
        VkImageView view = surface.ownImage->GetMainView();
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = pass;
        info.attachmentCount = 1;
        info.pAttachments = &view;
        info.width = 64;
        info.height = 64;
        info.layers = 1;
        VkFramebuffer framebuffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateFramebuffer(context->device, &info, nullptr, &framebuffer);
        // No clear values are given: the attachment is loaded with its contents kept, so there is
        // nothing to clear.
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = pass;
        begin.framebuffer = framebuffer;
        begin.renderArea = {{0, 0}, {64, 64}};
        for (auto _ : state)
        {
            const VkCommandBuffer commands = services.recorder.Begin(VKCommandBufferMode::Primary);
            for (int i = 0; i < kPasses; ++i)
            {
                g_Vulkan.vkCmdBeginRenderPass(commands, &begin, VK_SUBPASS_CONTENTS_INLINE);
                g_Vulkan.vkCmdEndRenderPass(commands);
            }
            services.recorder.End();
            services.recorder.Reset(0);
        }
        state.SetItemsProcessed(state.iterations() * kPasses);
        // Created directly and unknown to the framebuffer cache, so it has to be destroyed by
        // hand.
        g_Vulkan.vkDestroyFramebuffer(context->device, framebuffer, nullptr);
        VKRenderSurface::Release(surface, services.images);
        services.fences.Shutdown(context->device);
    }
}

// A back buffer over 16 swap-chain images, each with its framebuffer cached.
struct CachedFramebuffers
{
    // The surface is bound to the address of swapChain, and the setup to that of surface, both
    // members of this object, so it must not be copied or moved.
    explicit CachedFramebuffers(TargetServices& services) : services(services)
    {
        for (VKImage*& image : swapChain.images)
            image = services.images.CreateColorSurfaceImage(kImageDimension2D, 1, {64, 64, 1}, 0, VulkanColorSpace::Linear, 1, 0, 1);
        VKRenderSurface::InitBackBuffer(surface);
        VKRenderSurface::BindSwapChain(surface, &swapChain);
        surface.width = 64;
        surface.height = 64;
        setup = OneColorSetup(surface);
        RenderPassKey key;
        // The compatible key is enough here, since Vulkan lets a framebuffer be used with any
        // render pass compatible with the one it was created for.
        BuildCompatibleRenderPassKey(key, setup);
        pass = services.renderPasses.GetOrCreate(key);
        // Recording stays open until the destructor, because the lookups here and in the
        // benchmarks are all handed this recorder.
        services.recorder.Begin(VKCommandBufferMode::Primary);
        for (uint32_t i = 0; i < kSwapChainImages; ++i)
        {
            FramebufferBinding binding;
            services.framebuffers.GetFramebuffer(binding, services.recorder, setup, pass, i);
            // The raw handles become the values of the peer's map.
            framebuffers[i] = binding.framebuffer;
        }
    }
    ~CachedFramebuffers()
    {
        services.recorder.End();
        services.recorder.Reset(0);
        for (VKImage* image : swapChain.images)
            image->Release();
    }
    TargetServices& services;
    BenchmarkSwapChain swapChain;
    VKRenderSurface surface;
    RenderPassSetup setup;
    VkRenderPass pass = VK_NULL_HANDLE;
    VkFramebuffer framebuffers[kSwapChainImages] = {};
};

void BM_VulkanFramebufferHitMorix(benchmark::State& state)
{
    VKContext* context = TargetBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        TargetServices services(*context);
        {
            // The inner block destroys this object, ending the recording and releasing the images,
            // before the fences are shut down.
            CachedFramebuffers cached(services);
            FramebufferBinding binding;
            uint32_t next = 0;
            for (auto _ : state)
            {
                // Cycles through the 16 images, so neighbouring lookups ask for different
                // framebuffers: next = 17 asks for image 1. Wrapping at 2^32 keeps the cycle
                // intact, as 16 divides it.
                services.framebuffers.GetFramebuffer(binding, services.recorder, cached.setup, cached.pass, next % kSwapChainImages);
                benchmark::DoNotOptimize(binding.framebuffer);
                ++next;
            }
            // Done while the recorder is still recording, which ends when cached is destroyed.
            binding.Reset(services.recorder);
        }
        services.fences.Shutdown(context->device);
    }
}

void BM_VulkanFramebufferHitPeer(benchmark::State& state)
{
    VKContext* context = TargetBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        TargetServices services(*context);
        {
            CachedFramebuffers cached(services);
            std::map<FramebufferKey, VkFramebuffer> map;
            FramebufferKey keys[kSwapChainImages];
            AttachmentViewRecord records[kFramebufferMaxViews];
            for (uint32_t i = 0; i < kSwapChainImages; ++i)
            {
                // Keys are built ahead from the same setup, pass and image index the Morix side
                // passes on each call, so the loop times the map search alone. The records are
                // scratch space, reused for each key.
                services.framebuffers.BuildKey(keys[i], services.recorder, cached.setup, cached.pass, i, records);
                map.emplace(keys[i], cached.framebuffers[i]);
            }
            uint32_t next = 0;
            for (auto _ : state)
            {
                // Every key searched for was inserted above, so the result is never end() and can
                // be dereferenced unchecked.
                const auto found = map.find(keys[next % kSwapChainImages]);
                benchmark::DoNotOptimize(found->second);
                ++next;
            }
        }
        services.fences.Shutdown(context->device);
    }
}
} // namespace

// Both halves of a pair share the name before the slash, so a filter on VulkanCachedRenderPass
// runs them together.
BENCHMARK(BM_VulkanCachedRenderPassMorix)->Name("VulkanCachedRenderPass/Morix");
BENCHMARK(BM_VulkanCachedRenderPassPeer)->Name("VulkanCachedRenderPass/Peer");
BENCHMARK(BM_VulkanFramebufferHitMorix)->Name("VulkanFramebufferHit/Morix");
BENCHMARK(BM_VulkanFramebufferHitPeer)->Name("VulkanFramebufferHit/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
