// Block allocation over one address range from four threads at once: a million allocate/free
// pairs of random sizes through the lock-free buddy allocator, and through a mutex-guarded
// free list in a std::map over the same range (best fit through a size-ordered set beside it,
// neighbours merged on free). The range is that of a Vulkan device-memory pool: 128 chunks of
// 256 KiB, blocks from 256 bytes. Each thread keeps its last 64 blocks, so that the range
// fragments; both sides see the same sizes in the same order.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Memory/BuddyAllocator.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kThreads = 4;
int PairsPerThread() { return morix::bench::Size(250000, 5000); }
constexpr uint32_t kMinBlock = 256;
constexpr uint32_t kChunkSize = 0x40000;
constexpr uint32_t kChunkCount = 128;
constexpr int kHeld = 64;

// Log-uniform sizes from 1 byte to 64 KiB, one list per thread. Each row asks for them before
// its timing starts, or the first row to run would time their making.
const std::vector<std::vector<uint32_t>>& RequestSizes()
{
    static const std::vector<std::vector<uint32_t>> sizes = [] {
        std::vector<std::vector<uint32_t>> lists(kThreads);
        for (int t = 0; t < kThreads; ++t)
        {
            std::mt19937 random(17 + t);
            lists[t].resize(PairsPerThread());
            for (uint32_t& size : lists[t])
                size = 1 + random() % (uint32_t(1) << (random() % 17));
        }
        return lists;
    }();
    return sizes;
}

void StartTogether(std::atomic<bool>& go)
{
    while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
}

template<class Thread>
void RunThreads(std::atomic<int>& refused, Thread body)
{
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            StartTogether(go);
            refused.fetch_add(body(RequestSizes()[t]), std::memory_order_relaxed);
        });
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();
}

void BM_BuddyAllocatorPairsMorix(benchmark::State& state)
{
    morix::BuddyAllocator allocator(morix::kMemGfxDevice, kMinBlock, kChunkSize, kChunkCount);
    std::atomic<int> refused{0};
    RequestSizes();
    for (auto _ : state)
    {
        RunThreads(refused, [&allocator](const std::vector<uint32_t>& sizes) {
            uint32_t held[kHeld] = {};
            int failures = 0;
            for (int i = 0; i < PairsPerThread(); ++i)
            {
                uint32_t& slot = held[i % kHeld];
                allocator.Free(slot);
                slot = allocator.Allocate(sizes[i]);
                failures += slot == 0;
            }
            for (uint32_t handle : held)
                allocator.Free(handle);
            return failures;
        });
    }
    if (refused.load() != 0 || !allocator.AllFree())
        state.SkipWithError("the buddy allocator refused a block or lost one");
    state.SetItemsProcessed(state.iterations() * kThreads * PairsPerThread());
}

// Free extents by offset (for merging neighbours) and by size (for best fit), under one mutex.
class MutexFreeList
{
public:
    MutexFreeList(uint32_t rangeBytes) { Insert(0, rangeBytes); }

    // The offset of a block of the size, or -1.
    int64_t Allocate(uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        const auto fit = m_BySize.lower_bound({size, 0});
        if (fit == m_BySize.end())
            return -1;
        const auto [extentSize, offset] = *fit;
        m_BySize.erase(fit);
        m_ByOffset.erase(offset);
        if (extentSize > size)
            Insert(offset + size, extentSize - size);
        return offset;
    }

    void Free(uint32_t offset, uint32_t size)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        auto next = m_ByOffset.lower_bound(offset);
        if (next != m_ByOffset.end() && next->first == offset + size)
        {
            size += next->second;
            m_BySize.erase({next->second, next->first});
            next = m_ByOffset.erase(next);
        }
        if (next != m_ByOffset.begin())
        {
            const auto previous = std::prev(next);
            if (previous->first + previous->second == offset)
            {
                offset = previous->first;
                size += previous->second;
                m_BySize.erase({previous->second, previous->first});
                m_ByOffset.erase(previous);
            }
        }
        Insert(offset, size);
    }

    bool AllFree(uint32_t rangeBytes) const { return m_ByOffset.size() == 1 && m_ByOffset.begin()->second == rangeBytes; }

private:
    void Insert(uint32_t offset, uint32_t size)
    {
        m_ByOffset.emplace(offset, size);
        m_BySize.emplace(size, offset);
    }

    std::mutex m_Mutex;
    std::map<uint32_t, uint32_t> m_ByOffset;
    std::set<std::pair<uint32_t, uint32_t>> m_BySize;
};

void BM_BuddyAllocatorPairsPeer(benchmark::State& state)
{
    MutexFreeList freeList(kChunkSize * kChunkCount);
    std::atomic<int> refused{0};
    RequestSizes();
    for (auto _ : state)
    {
        RunThreads(refused, [&freeList](const std::vector<uint32_t>& sizes) {
            // The same block sizes as the buddy allocator hands out.
            struct Block
            {
                int64_t offset = -1;
                uint32_t size = 0;
            };
            Block held[kHeld];
            int failures = 0;
            for (int i = 0; i < PairsPerThread(); ++i)
            {
                Block& slot = held[i % kHeld];
                if (slot.offset >= 0)
                    freeList.Free(static_cast<uint32_t>(slot.offset), slot.size);
                slot.size = std::max(kMinBlock, std::bit_ceil(sizes[i]));
                slot.offset = freeList.Allocate(slot.size);
                failures += slot.offset < 0;
            }
            for (const Block& block : held)
                if (block.offset >= 0)
                    freeList.Free(static_cast<uint32_t>(block.offset), block.size);
            return failures;
        });
    }
    if (refused.load() != 0 || !freeList.AllFree(kChunkSize * kChunkCount))
        state.SkipWithError("the free list refused a block or lost one");
    state.SetItemsProcessed(state.iterations() * kThreads * PairsPerThread());
}
} // namespace

BENCHMARK(BM_BuddyAllocatorPairsMorix)->Name("BM_BuddyAllocatorPairs/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuddyAllocatorPairsPeer)->Name("BM_BuddyAllocatorPairs/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
