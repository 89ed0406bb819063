// The Vulkan back end's image services on lavapipe beside the plain form of the same work:
// - VKImageManager::GetSamplerForState through a filled table (64 states asked in turn)
//   against a plain array read, and SamplerCache::GetOrCreate of a known key (shared lock and
//   one probe) against absl::flat_hash_map::find of the same keys.
// - CopyOrBlitImage of a 256 x 256 RGBA8 image in the shader-read layout (four barriers around
//   one copy) against vkCmdCopyImage with the same four barriers written by hand; recorded into
//   a primary command buffer 64 times per iteration, then the pool reset, nothing submitted.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstdlib>
#include <optional>

#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times the engine's sampler lookups and image copy, each Morix function paired with a Peer that
// does the same job by hand. The functions that need Vulkan share one context, made on first use,
// and skip when there is none. Each of them builds its own ImageServices, prepares its samplers or
// images before the timed loop, and shuts the fence ring down before the services go out of scope.
// KeyNumber gives both cache-hit functions the same keys, and CopyImages gives both copy functions
// the same kind of image pair and recorder.
constexpr int kStates = 64;
constexpr int kCopies = 64;

// The result is kept in a static, null included, so after one failure every later caller skips as
// well. setenv gets 0 for its overwrite argument, so a driver already named in the environment
// stays in force. It must run before CreateVKContext, because the Vulkan loader reads the variable
// when it looks for drivers.
VKContext* ImageBenchmarkContext()
{
    static VKContext* context = [] {
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// Members are constructed in the order declared, and each relies on earlier ones: the queue takes
// the fence ring, the buffer manager takes the queue, and images.Init takes both the buffers and
// the queue. Reordering them would pass a constructor a reference to an object that is not built
// yet.
struct ImageServices
{
    explicit ImageServices(VKContext& context) : queue(context.device, fences), buffers(context.physicalDevice, context.device, queue)
    {
        fences.Init(context.device, 3);
        images.Init(context.physicalDevice, context.device, &buffers, nullptr, queue);
    }
    ~ImageServices()
    {
        // Queued releases are destroyed while both managers still exist, and the buffers go last
        // because the image manager was given a pointer to them. The fence ring is left alone
        // here: the benchmark that owns the services calls fences.Shutdown itself.
        queue.DestroyAll();
        images.Shutdown();
        buffers.Destroy();
    }
    FenceRing fences;
    DeferredReleaseQueue queue;
    BufferManager buffers;
    VKImageManager images;
};

// Spreads the number over three fields so that 0 to 63 give 64 different descriptions (8 x 4 x 2).
// For example, 45 gives anisoLevel 1 + 5 = 6, wrapU 5 % 4 = 1 and mipBias 1; the last is an
// integer division, so it is 0 below 32 and 1 from there to 63.
uint64_t KeyNumber(int number)
{
    VKSamplerDescription description;
    description.anisoLevel = 1 + number % 8;
    description.wrapU = number / 8 % 4;
    description.mipBias = float(number / 32);
    return PackSamplerKey(description);
}

void BM_VulkanSamplerForStateMorix(benchmark::State& state)
{
    VKContext* context = ImageBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ImageServices services(*context);
    // Every state is asked for once before timing, so the loop meets only filled entries. The
    // indices step by 4, from 0 to 252, and the loop must use the same step to hit them.
    for (uint32_t s = 0; s < kStates; ++s)
        services.images.GetSamplerForState(s * 4);
    uint32_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(services.images.GetSamplerForState((next % kStates) * 4));
        ++next;
    }
    services.fences.Shutdown(context->device);
}

void BM_VulkanSamplerForStatePeer(benchmark::State& state)
{
    static VKSampler* table[512] = {};
    // The pointers are made-up values from 1 to 64 that are never followed. The highest index is
    // 63 * 4 = 252, well within the 512 entries.
    for (int s = 0; s < kStates; ++s)
        table[s * 4] = reinterpret_cast<VKSampler*>(uintptr_t(s + 1));
    uint32_t next = 0;
    for (auto _ : state)
    {
        VKSampler* sampler = table[(next % kStates) * 4];
        benchmark::DoNotOptimize(sampler);
        ++next;
    }
}

void BM_VulkanSamplerCacheHitMorix(benchmark::State& state)
{
    VKContext* context = ImageBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ImageServices services(*context);
    for (int k = 0; k < kStates; ++k)
        services.images.GetSampler(KeyNumber(k));
    int next = 0;
    for (auto _ : state)
    {
        // The key is packed inside the timed loop, here and in the peer, so both figures include
        // the same KeyNumber cost on top of the lookup.
        benchmark::DoNotOptimize(services.images.GetSamplerCache().GetOrCreate(KeyNumber(next % kStates), context->device));
        ++next;
    }
    services.fences.Shutdown(context->device);
}

void BM_VulkanSamplerCacheHitPeer(benchmark::State& state)
{
    absl::flat_hash_map<uint64_t, VKSampler*> map;
    for (int k = 0; k < kStates; ++k)
        map[KeyNumber(k)] = reinterpret_cast<VKSampler*>(uintptr_t(k + 1));
    int next = 0;
    for (auto _ : state)
    {
        // The result is used without comparing it to end(), which holds only because every key
        // asked for was inserted above.
        const auto found = map.find(KeyNumber(next % kStates));
        benchmark::DoNotOptimize(found->second);
        ++next;
    }
}

// Two images already in the shader-read layout, and the recorder both copy benchmarks write into.
// It must be declared after the ImageServices it draws from, so that it is destroyed first and
// releases its images while the image manager still exists.
struct CopyImages
{
    CopyImages(VKContext& context, ImageServices& services) : recorder(context.device, context.queueFamilyIndex)
    {
        for (VKImage*& image : images)
            image = services.images.CreateTextureImage(kImageDimension2D, 1, {256, 256, 1}, VK_FORMAT_R8G8B8A8_UNORM, 1,
                                                       VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                                           VK_IMAGE_USAGE_SAMPLED_BIT,
                                                       1, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_UNDEFINED);
        // TransitionImage is told only the new layout, so the old one has to come from the image
        // itself. The recorded barriers are dropped by the Reset and never reach a queue; what the
        // benchmarks need is that recording starts from the shader-read layout.
        recorder.Begin(VKCommandBufferMode::Primary);
        for (VKImage* image : images)
            TransitionImage(recorder, *image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                            VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
        recorder.End();
        recorder.Reset(0);
    }
    ~CopyImages()
    {
        for (VKImage* image : images)
            image->Release();
    }
    VKCommandBuffer recorder;
    VKImage* images[2] = {};
};

void BM_VulkanCopyOrBlitImageMorix(benchmark::State& state)
{
    VKContext* context = ImageBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        ImageServices services(*context);
        CopyImages copies(*context, services);
        for (auto _ : state)
        {
            copies.recorder.Begin(VKCommandBufferMode::Primary);
            for (int i = 0; i < kCopies; ++i)
                benchmark::DoNotOptimize(CopyOrBlitImage(copies.recorder, *copies.images[0], *copies.images[1]));
            copies.recorder.End();
            copies.recorder.Reset(0);
        }
        // Counts copies rather than iterations, so the reported rate is per copy: 10 iterations
        // make 640 items.
        state.SetItemsProcessed(state.iterations() * kCopies);
        services.fences.Shutdown(context->device);
    }
}

void BM_VulkanCopyOrBlitImagePeer(benchmark::State& state)
{
    VKContext* context = ImageBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    ImageServices services(*context);
    CopyImages copies(*context, services);
    const VkImage source = copies.images[0]->GetImage();
    const VkImage destination = copies.images[1]->GetImage();
    // Covers one mip level and one layer of the colour aspect, the same part the copy region
    // names. Both queue families are ignored, so no ownership transfer is recorded.
    auto barrier = [](VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags fromAccess, VkAccessFlags toAccess) {
        VkImageMemoryBarrier b = {};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = fromAccess;
        b.dstAccessMask = toAccess;
        b.oldLayout = from;
        b.newLayout = to;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        return b;
    };
    VkImageCopy region = {};
    region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.dstSubresource = region.srcSubresource;
    region.extent = {256, 256, 1};
    const VkImageLayout read = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    for (auto _ : state)
    {
        const VkCommandBuffer commands = copies.recorder.Begin(VKCommandBufferMode::Primary);
        for (int i = 0; i < kCopies; ++i)
        {
            // Every round starts and ends with both images in the read layout, which is why the
            // same old layouts are right for all 64 copies in the buffer.
            VkImageMemoryBarrier in[2] = {barrier(source, read, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, 0x20, 0x800),
                                          barrier(destination, read, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0x20, 0x1000)};
            g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                          nullptr, 1, &in[0]);
            g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                                          nullptr, 1, &in[1]);
            g_Vulkan.vkCmdCopyImage(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, destination,
                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            // These undo the first pair with layouts and access masks swapped, destination first.
            // Each barrier gets its own vkCmdPipelineBarrier call; merging two into one call would
            // change the number of commands being compared.
            VkImageMemoryBarrier out[2] = {barrier(destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, read, 0x1000, 0x20),
                                           barrier(source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, read, 0x800, 0x20)};
            g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, 0, 0, nullptr, 0,
                                          nullptr, 1, &out[0]);
            g_Vulkan.vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, 0, 0, nullptr, 0,
                                          nullptr, 1, &out[1]);
        }
        copies.recorder.End();
        copies.recorder.Reset(0);
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
    services.fences.Shutdown(context->device);
}
} // namespace

BENCHMARK(BM_VulkanSamplerForStateMorix)->Name("VulkanSamplerForState/Morix");
BENCHMARK(BM_VulkanSamplerForStatePeer)->Name("VulkanSamplerForState/Peer");
BENCHMARK(BM_VulkanSamplerCacheHitMorix)->Name("VulkanSamplerCacheHit/Morix");
BENCHMARK(BM_VulkanSamplerCacheHitPeer)->Name("VulkanSamplerCacheHit/Peer");
BENCHMARK(BM_VulkanCopyOrBlitImageMorix)->Name("VulkanCopyOrBlitImage/Morix");
BENCHMARK(BM_VulkanCopyOrBlitImagePeer)->Name("VulkanCopyOrBlitImage/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
