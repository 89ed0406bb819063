// Transport packet blocks.
//
// - PacketBlockTakeReturn4Threads: 4 threads each take and return 2,500,000 blocks (10,000,000
//   in all per iteration) through the transport's packet pool of 1024 preallocated blocks,
//   against the same pattern on a bare lock-free queue of 1024 preallocated blocks (dequeue a
//   node, touch its block, enqueue the node again). The pool's extra is its spare-node stack,
//   the header clearing and its counters. The test command's smoke run, whose figures are not
//   read, takes and returns 50,000 per thread (the whole count was 13 s of it).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <mutex>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Library/PacketBlockPool.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

int BlocksPerThread() { return bench::Size(2500000, 50000); }
constexpr uint32_t kPreallocated = 1024;
constexpr size_t kBlockSize = 2000 + mnet::kPacketBlockHeaderSize;

mnet::PacketBlockPool& SharedPool()
{
    static mnet::PacketBlockPool* pool = [] {
        mnet::PacketBlockPool* made = new mnet::PacketBlockPool();
        made->Init(kBlockSize, kPreallocated);
        return made;
    }();
    return *pool;
}

LockFreeQueue& SharedQueue()
{
    static LockFreeQueue* queue = [] {
        LockFreeQueue* made = CreateLockFreeQueue(kMemMnet);
        for (uint32_t i = 0; i < kPreallocated; ++i)
        {
            void* node = MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), 16);
            LockFreeQueueNode* queued = new (node) LockFreeQueueNode();
            queued->SetPayload(0, MORIX_MALLOC_ALIGNED(kMemMnet, kBlockSize, 16));
            made->Enqueue(queued);
        }
        return made;
    }();
    return *queue;
}

void BM_PacketBlockTakeReturnMorix(benchmark::State& state)
{
    mnet::PacketBlockPool& pool = SharedPool();
    const int blocks = BlocksPerThread();
    for (auto _ : state)
    {
        for (int i = 0; i < blocks; ++i)
        {
            void* block = pool.Take();
            if (block == nullptr)
                continue;
            static_cast<unsigned char*>(block)[mnet::kPacketBlockHeaderSize] = static_cast<unsigned char>(i);
            pool.Return(block);
        }
    }
    state.SetItemsProcessed(state.iterations() * blocks);
}

void BM_PacketBlockTakeReturnPeer(benchmark::State& state)
{
    LockFreeQueue& queue = SharedQueue();
    const int blocks = BlocksPerThread();
    for (auto _ : state)
    {
        for (int i = 0; i < blocks; ++i)
        {
            LockFreeQueueNode* node = queue.Dequeue();
            if (node == nullptr)
                continue;
            void* block = node->GetPayload(0);
            std::memset(block, 0, mnet::kPacketBlockHeaderSize);
            static_cast<unsigned char*>(block)[mnet::kPacketBlockHeaderSize] = static_cast<unsigned char>(i);
            queue.Enqueue(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * blocks);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
BENCHMARK(BM_PacketBlockTakeReturnMorix)
    ->Name("PacketBlockTakeReturn4Threads/Morix")
    ->Threads(4)
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PacketBlockTakeReturnPeer)
    ->Name("PacketBlockTakeReturn4Threads/Peer")
    ->Threads(4)
    ->UseRealTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
