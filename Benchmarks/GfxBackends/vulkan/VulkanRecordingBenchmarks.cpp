// The Vulkan back end's recording services on lavapipe, each beside the plain form of the same
// work in one run:
// - VKRingBuffer::Allocate of 64 bytes (the fast path: one atomic add on the current chunk;
//   chunks are reused as soon as they retire, the frame value being 0) against a bare
//   std::atomic fetch_add loop over the same bump pointer arithmetic.
// - 1,000 buffer copies recorded into a recorder's deferred stream and replayed on a primary
//   command buffer, against the same 1,000 vkCmdCopyBuffer calls recorded directly (command
//   buffers begun, ended and their pools reset in both; nothing is submitted).
// - BufferManager::CreateBuffer of a 4 KiB host-visible buffer and its release, against raw
//   vkCreateBuffer + vkAllocateMemory + vkBindBufferMemory and their destruction.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/ReplayRecorders.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Compares three building blocks of command recording and buffer handling with hand-written
// equivalents. The engine rows share one Vulkan context and build their own small set of fences,
// release queue and buffer manager on the stack, so no row depends on what another left behind.
// Lifetimes follow scope: whatever takes memory from the manager is declared after it and so goes
// before it. No work is sent to the GPU, so the figures are CPU cost alone.
constexpr int kCopies = 1000;

// Made on the first call and shared by the rows of this file. A failed creation leaves null in the
// static, so later rows skip without trying again.
VKContext* RecordingBenchmarkContext()
{
    static VKContext* context = [] {
        // Set before the context is made, since the loader reads it while looking for drivers; the
        // 0 leaves a value from the environment in place.
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// The frame clock and release queue a buffer manager needs; nothing is ever in flight.
struct BenchmarkBuffers
{
    // Members are constructed in the order they are declared, not in the order of this list:
    // fences first, then the queue that is given them, then the manager that is given the queue.
    // Changing the declarations would hand out objects not yet constructed.
    explicit BenchmarkBuffers(VKContext& context) : queue(context.device, fences), manager(context.physicalDevice, context.device, queue)
    {
        fences.Init(context.device, 3);
    }
    ~BenchmarkBuffers()
    {
        // Releases still waiting in the queue are carried out before the manager that was built on
        // it is destroyed.
        queue.DestroyAll();
        manager.Destroy();
    }
    FenceRing fences;
    DeferredReleaseQueue queue;
    BufferManager manager;
};

// Measures one allocation per iteration from a ring of the size the raw row uses, with no command
// recorder involved.
void BM_VulkanRingAllocateMorix(benchmark::State& state)
{
    VKContext* context = RecordingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    BenchmarkBuffers buffers(*context);
    {
        // The inner scope ends the ring's life before the fences are shut down and before the
        // manager it was built on is destroyed.
        VKRingBuffer ring(buffers.manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4 * 1024 * 1024, false, 16, RingMemoryMode::HostVisible,
                          nullptr);
        for (auto _ : state)
        {
            // 64 bytes with frame value 0, which no pending work holds back, so the ring can go on
            // for any number of iterations without a frame loop.
            RingAllocation allocation = ring.AllocateWithoutRecorder(64, 0);
            benchmark::DoNotOptimize(allocation);
        }
        state.SetItemsProcessed(state.iterations());
    }
    buffers.fences.Shutdown(context->device);
}

// The bare arithmetic of a bump allocator: take the old offset, add the size, and start again at
// the front when the end is passed.
void BM_VulkanRingAllocatePeer(benchmark::State& state)
{
    std::atomic<uint64_t> offset{0};
    constexpr uint64_t kCapacity = 4 * 1024 * 1024;
    uint8_t* base = static_cast<uint8_t*>(std::malloc(kCapacity));
    for (auto _ : state)
    {
        // Relaxed order is enough, as the counter guards no other data. fetch_add returns the
        // value before the addition, which is the start of this block.
        uint64_t at = offset.fetch_add(64, std::memory_order_relaxed);
        // 4 MiB holds 65,536 blocks of 64 bytes. The last one starts at 4,194,240 and ends exactly
        // at the capacity, so it still fits; the next call sees 4,194,304 and wraps.
        if (at + 64 > kCapacity)
        {
            // Stores 64 and not 0 because the current call takes the block at 0 itself. The
            // separate store relies on the row running on one thread.
            offset.store(64, std::memory_order_relaxed);
            at = 0;
        }
        // The memory is not written to; just the address is worked out, as a caller of an
        // allocator would receive it.
        void* address = base + at;
        benchmark::DoNotOptimize(address);
    }
    state.SetItemsProcessed(state.iterations());
    std::free(base);
}

// The two buffers and the copy regions that both recording rows use, so that they record the same
// commands. It must be declared after the manager it takes its buffers from, so that the buffers
// are released while the manager still exists.
struct CopyBuffers
{
    explicit CopyBuffers(BufferManager& manager)
    {
        source = manager.CreateBuffer(64 * 1024, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        destination = manager.CreateBuffer(64 * 1024, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        // Region i copies 64 bytes at offset i * 64 in both buffers. The last, i = 999, covers
        // 63,936 to 64,000 and stays inside the 65,536 bytes. The regions do not overlap one
        // another.
        for (int i = 0; i < kCopies; ++i)
            regions.push_back({uint64_t(i) * 64, uint64_t(i) * 64, 64});
    }
    ~CopyBuffers()
    {
        source->Release();
        destination->Release();
    }
    // Both pointers are owned here and given back with Release in the destructor.
    VulkanBuffer* source;
    VulkanBuffer* destination;
    std::vector<VkBufferCopy> regions;
};

// An iteration covers the whole path: store the copies in the recorder, replay them on the
// primary, end it, and reset everything for the next round.
void BM_VulkanRecordAndReplayCopiesMorix(benchmark::State& state)
{
    VKContext* context = RecordingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    {
        // Declaration order sets the teardown order: the command buffers go first, then the copy
        // buffers, then the manager and its queue.
        BenchmarkBuffers buffers(*context);
        CopyBuffers copies(buffers.manager);
        VKCommandBuffer recorder(context->device, context->queueFamilyIndex);
        VKCommandBuffer primary(context->device, context->queueFamilyIndex);
        CommandReplayState replay;
        replay.primary = &primary;
        VKCommandBuffer* recorders[] = {&recorder};
        for (auto _ : state)
        {
            for (int i = 0; i < kCopies; ++i)
                recorder.CopyBuffer(copies.source->GetBuffer(), copies.destination->GetBuffer(), 1, &copies.regions[i]);
            // Walks the list of recorders, here just one, and issues its stored commands on
            // replay.primary. That pointer is set once before the loop and has to stay valid
            // through it.
            ReplayRecorders(replay, recorders, 1);
            benchmark::DoNotOptimize(primary.End());
            // The replay state, the primary and the recorder are all reset, or the next iteration
            // would add its 1,000 copies to what this one left.
            replay.ResetForSubmit();
            primary.Reset(0);
            recorder.Reset(0);
        }
        // Counts copies and not iterations, so items per second gives the cost of one copy.
        state.SetItemsProcessed(state.iterations() * kCopies);
    }
}

// The lower bound for the row above: the same calls go straight into a Vulkan command buffer, with
// no stream between.
void BM_VulkanRecordAndReplayCopiesPeer(benchmark::State& state)
{
    VKContext* context = RecordingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    BenchmarkBuffers buffers(*context);
    CopyBuffers copies(buffers.manager);
    VkCommandPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    poolInfo.queueFamilyIndex = context->queueFamilyIndex;
    VkCommandPool pool = VK_NULL_HANDLE;
    g_Vulkan.vkCreateCommandPool(context->device, &poolInfo, nullptr, &pool);
    VkCommandBufferAllocateInfo allocate = {};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer commands = VK_NULL_HANDLE;
    g_Vulkan.vkAllocateCommandBuffers(context->device, &allocate, &commands);
    VkCommandBufferBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    // Fits the use, as the commands are recorded anew in each iteration and no recording is kept.
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    for (auto _ : state)
    {
        g_Vulkan.vkBeginCommandBuffer(commands, &begin);
        for (int i = 0; i < kCopies; ++i)
            g_Vulkan.vkCmdCopyBuffer(commands, copies.source->GetBuffer(), copies.destination->GetBuffer(), 1, &copies.regions[i]);
        g_Vulkan.vkEndCommandBuffer(commands);
        // The pool was made without the flag for resetting single command buffers, so the whole
        // pool is reset. This puts the command buffer back to its initial state, which
        // vkBeginCommandBuffer needs in the next iteration.
        g_Vulkan.vkResetCommandPool(context->device, pool, 0);
    }
    state.SetItemsProcessed(state.iterations() * kCopies);
    g_Vulkan.vkDestroyCommandPool(context->device, pool, nullptr);
}

// Measures a create and release pair while another buffer of the same size and kind stays alive,
// so the loop does not pay for the manager's first allocation.
void BM_VulkanCreateBufferMorix(benchmark::State& state)
{
    VKContext* context = RecordingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    BenchmarkBuffers buffers(*context);
    // The pool and its first chunk exist, as in a running game.
    VulkanBuffer* warm = buffers.manager.CreateBuffer(4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    for (auto _ : state)
    {
        VulkanBuffer* buffer = buffers.manager.CreateBuffer(4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        benchmark::DoNotOptimize(buffer);
        buffer->Release();
    }
    // Has to come before the function returns, where the manager is destroyed.
    warm->Release();
}

// Here an iteration pays for a device memory allocation of its own, the cost that sharing memory
// between buffers avoids.
void BM_VulkanCreateBufferPeer(benchmark::State& state)
{
    VKContext* context = RecordingBenchmarkContext();
    if (context == nullptr)
    {
        state.SkipWithError("no Vulkan device");
        return;
    }
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = 4096;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    for (auto _ : state)
    {
        VkBuffer buffer = VK_NULL_HANDLE;
        g_Vulkan.vkCreateBuffer(context->device, &info, nullptr, &buffer);
        VkMemoryRequirements requirements = {};
        g_Vulkan.vkGetBufferMemoryRequirements(context->device, buffer, &requirements);
        VkMemoryAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        // The required size and not 4,096, since the driver may round it up.
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex = 0;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        g_Vulkan.vkAllocateMemory(context->device, &allocate, nullptr, &memory);
        g_Vulkan.vkBindBufferMemory(context->device, buffer, memory, 0);
        benchmark::DoNotOptimize(buffer);
        // The buffer goes before its memory. Nothing was submitted, so no wait is needed.
        g_Vulkan.vkDestroyBuffer(context->device, buffer, nullptr);
        g_Vulkan.vkFreeMemory(context->device, memory, nullptr);
    }
}
} // namespace

// These rows report the CPU time of the calling thread, which suits them as none of them waits for
// a queue.
BENCHMARK(BM_VulkanRingAllocateMorix)->Name("VulkanRingAllocate/Morix");
BENCHMARK(BM_VulkanRingAllocatePeer)->Name("VulkanRingAllocate/Peer");
BENCHMARK(BM_VulkanRecordAndReplayCopiesMorix)->Name("VulkanRecordAndReplayCopies/Morix");
BENCHMARK(BM_VulkanRecordAndReplayCopiesPeer)->Name("VulkanRecordAndReplayCopies/Peer");
BENCHMARK(BM_VulkanCreateBufferMorix)->Name("VulkanCreateBuffer/Morix");
BENCHMARK(BM_VulkanCreateBufferPeer)->Name("VulkanCreateBuffer/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
