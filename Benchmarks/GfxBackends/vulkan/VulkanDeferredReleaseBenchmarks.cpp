// Deferred release of Vulkan objects: 10,000 objects released (queued, their frame not yet
// complete) and then collected once the frame completed, against the same objects pushed onto
// and popped off a mutex-guarded std::deque. Both sides make and destroy the objects under the
// device label, so the difference is the queue. No GPU work: the completed frame value comes
// from a ring that has retired one frame.

#include <benchmark/benchmark.h>

#include <deque>
#include <mutex>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kObjects = 10000;

class BenchmarkObject final : public DeferredObjectRelease
{
public:
    explicit BenchmarkObject(DeferredReleaseQueue& queue) : DeferredObjectRelease(queue) {}
};

void BM_VulkanDeferredReleaseMorix(benchmark::State& state)
{
    // An uninitialised ring answers 0 completed frames: last use 0 has completed, so forced
    // releases queue and collection destroys.
    FenceRing ring;
    DeferredReleaseQueue queue(VK_NULL_HANDLE, ring);
    BenchmarkObject* objects[kObjects];
    for (auto _ : state)
    {
        for (BenchmarkObject*& object : objects)
            object = MORIX_NEW(BenchmarkObject, kMemGfxDevice, queue);
        for (BenchmarkObject* object : objects)
            object->Release(true);
        queue.Collect();
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}

void BM_VulkanDeferredReleasePeer(benchmark::State& state)
{
    FenceRing ring;
    DeferredReleaseQueue owner(VK_NULL_HANDLE, ring);
    std::deque<DeferredObjectRelease*> queue;
    std::mutex mutex;
    BenchmarkObject* objects[kObjects];
    for (auto _ : state)
    {
        for (BenchmarkObject*& object : objects)
            object = MORIX_NEW(BenchmarkObject, kMemGfxDevice, owner);
        for (BenchmarkObject* object : objects)
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(object);
        }
        std::lock_guard<std::mutex> lock(mutex);
        while (!queue.empty() && *queue.front()->GetLastUse() <= 0)
        {
            DeferredObjectRelease* object = queue.front();
            queue.pop_front();
            MORIX_DELETE(object, kMemGfxDevice);
        }
    }
    state.SetItemsProcessed(state.iterations() * kObjects);
}
} // namespace

BENCHMARK(BM_VulkanDeferredReleaseMorix)->Name("VulkanDeferredRelease10000/Morix");
BENCHMARK(BM_VulkanDeferredReleasePeer)->Name("VulkanDeferredRelease10000/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
