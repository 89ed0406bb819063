// Multi-producer queue throughput: four producers and one consumer move a fixed number of
// three-word items, through the lock-free queue and through a mutex-guarded std::deque.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Memory/MemorySystem.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The consumer counts up to kItems = 4 * 50000 = 200000 before it stops, so the producers together
// must enqueue exactly that many items or its loop would never end.
constexpr int kProducers = 4;
constexpr int kItemsPerProducer = 50000;
constexpr int kItems = kProducers * kItemsPerProducer;

// Carries a small integer in a pointer-sized slot. The result is only cast back to an integer,
// never dereferenced.
void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }

// Start gate for the producers: each thread waits here until the consumer thread sets the flag, so
// early threads don't begin enqueuing while later ones are still being created.
void StartTogether(std::atomic<bool>& go)
{
    while (!go.load(std::memory_order_acquire))
        std::this_thread::yield();
}

void BM_QueueMultiProducerMorix(benchmark::State& state)
{
    using namespace morix;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    // The consumer receives other nodes than the producers enqueued (the former dummies);
    // whatever comes back feeds the next round.
    std::vector<LockFreeQueueNode*> nodes;
    // Sized rather than reserved, because the consumer writes it by index. Both vectors then hold
    // kItems entries, which the swap at the end of each round relies on.
    std::vector<LockFreeQueueNode*> returned(kItems);
    nodes.reserve(kItems);
    for (int i = 0; i < kItems; ++i)
    {
        void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
        nodes.push_back(new (memory) LockFreeQueueNode());
    }

    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        // The flag lives for one round and the producers hold a reference to it, so they must be
        // joined before the loop body ends.
        std::atomic<bool> go{false};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
        {
            // p is captured by value because the loop changes it while the threads run; everything
            // else is shared by reference.
            producers.emplace_back([&, p] {
                StartTogether(go);
                // Each producer owns a separate slice, so the vector needs no lock: producer 2
                // takes indices 100000 to 149999.
                LockFreeQueueNode** mine = nodes.data() + p * kItemsPerProducer;
                for (int i = 0; i < kItemsPerProducer; ++i)
                {
                    LockFreeQueueNode* node = mine[i];
                    node->payload[0] = Word(p);
                    node->payload[1] = Word(i);
                    node->payload[2] = Word(1);
                    queue->Enqueue(node);
                }
            });
        }
        // Thread creation and joining fall inside the measured loop along with the queue traffic.
        go.store(true, std::memory_order_release);
        int received = 0;
        while (received < kItems)
        {
            LockFreeQueueNode* node = queue->Dequeue();
            // A null result means no node was obtained this time, so the consumer polls again
            // without yielding.
            if (node == nullptr)
                continue;
            // Every item carries 1 in its last word, so a round adds 200000 to the checksum, and
            // each payload has to be read.
            checksum += reinterpret_cast<uintptr_t>(node->payload[2]);
            returned[received++] = node;
        }
        for (std::thread& producer : producers)
            producer.join();
        nodes.swap(returned);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kItems);

    for (LockFreeQueueNode* node : nodes)
        MORIX_FREE(kMemThread, node);
    DestroyLockFreeQueue(queue, kMemThread);
}

struct PeerItem
{
    void* words[3];
};

void BM_QueueMultiProducerPeer(benchmark::State& state)
{
    std::deque<PeerItem> queue;
    std::mutex mutex;

    uintptr_t checksum = 0;
    for (auto _ : state)
    {
        std::atomic<bool> go{false};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
        {
            producers.emplace_back([&, p] {
                StartTogether(go);
                for (int i = 0; i < kItemsPerProducer; ++i)
                {
                    // The item is built before the lock is taken, which keeps the critical section
                    // down to the push.
                    const PeerItem item{{Word(p), Word(i), Word(1)}};
                    std::lock_guard<std::mutex> lock(mutex);
                    queue.push_back(item);
                }
            });
        }
        go.store(true, std::memory_order_release);
        int received = 0;
        while (received < kItems)
        {
            PeerItem item;
            {
                std::lock_guard<std::mutex> lock(mutex);
                // Leaving through continue also ends the lock's scope, so producers can get the
                // mutex between polls.
                if (queue.empty())
                    continue;
                // Copied out before the pop, which destroys the front element.
                item = queue.front();
                queue.pop_front();
            }
            checksum += reinterpret_cast<uintptr_t>(item.words[2]);
            ++received;
        }
        for (std::thread& producer : producers)
            producer.join();
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * kItems);
}
} // namespace

BENCHMARK(BM_QueueMultiProducerMorix)->Name("BM_QueueMultiProducer/Morix")->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QueueMultiProducerPeer)->Name("BM_QueueMultiProducer/Peer")->UseRealTime()->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
