/*
 * Checks a linked queue that keeps one dummy node at its head. Dequeue moves the oldest item's
 * payload into the current dummy and returns that node, while the item's own node stays behind as
 * the new dummy. A caller therefore gets back a different node from the one it enqueued, and the
 * last dummy is freed with the queue. Single-threaded tests pin down this exchange, chains,
 * in-place use and misuse; two threaded tests then look for lost, repeated, torn or reordered
 * items, with and without node reuse.
 */
#include "Foundation/LockFree/LockFreeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Payload slots hold pointers. The tests store plain numbers in them, which are never
// dereferenced.
void* Word(uintptr_t value) { return reinterpret_cast<void*>(value); }

uintptr_t WordValue(const LockFreeQueueNode* node, int index) { return reinterpret_cast<uintptr_t>(node->GetPayload(index)); }

void SetPayload(LockFreeQueueNode* node, uintptr_t a, uintptr_t b, uintptr_t c)
{
    node->SetPayload(0, Word(a));
    node->SetPayload(1, Word(b));
    node->SetPayload(2, Word(c));
}

// The queue's own label is used for every node that it may free.
LockFreeQueueNode* NewNode()
{
    // Raw memory with placement new, because the queue may free this node itself and needs it to
    // come from the matching allocator.
    void* memory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
    LockFreeQueueNode* node = new (memory) LockFreeQueueNode();
    node->next = nullptr;
    SetPayload(node, 0, 0, 0);
    return node;
}

// Frees the memory without running a destructor. Use it only on nodes the caller owns: those
// returned by Dequeue, or those the queue no longer holds.
void DeleteNode(LockFreeQueueNode* node) { MORIX_FREE(kMemThread, node); }

TEST(LockFreeQueue, DequeueHandsBackFormerDummyCarryingPayload)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    // In an empty queue the head is the dummy. It is remembered here to recognise it when it comes
    // back.
    LockFreeQueueNode* dummy = queue->GetHead();

    LockFreeQueueNode* node = NewNode();
    SetPayload(node, 11, 22, 33);
    queue->Enqueue(node);
    EXPECT_FALSE(queue->IsEmpty());

    LockFreeQueueNode* returned = queue->Dequeue();
    ASSERT_NE(returned, nullptr);
    EXPECT_NE(returned, node);
    // The values 11, 22 and 33 were written to node but are read from the old dummy, so the
    // payload was moved between nodes.
    EXPECT_EQ(returned, dummy);
    EXPECT_EQ(WordValue(returned, 0), 11u);
    EXPECT_EQ(WordValue(returned, 1), 22u);
    EXPECT_EQ(WordValue(returned, 2), 33u);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->GetHead(), node);
    // One successful dequeue has moved the counter from 0 to 1. The next test shows that an empty
    // dequeue leaves it alone.
    EXPECT_EQ(queue->GetHeadCounter(), 1u);

    // The enqueued node is now the queue's dummy and is freed with it.
    DeleteNode(returned);
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, DequeueOnEmptyQueueReturnsNullAndLeavesCounter)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->Dequeue(), nullptr);
    EXPECT_EQ(queue->GetHeadCounter(), 0u);
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, ChainAndSingleEnqueuesComeOutInOrder)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    LockFreeQueueNode* chain[3];
    for (int i = 0; i < 3; ++i)
    {
        chain[i] = NewNode();
        SetPayload(chain[i], 100 + i, 200 + i, 300 + i);
    }
    // Only the links inside the chain are set. The last node keeps the null next from NewNode.
    chain[0]->SetNext(chain[1]);
    chain[1]->SetNext(chain[2]);
    LockFreeQueueNode* single = NewNode();
    SetPayload(single, 103, 203, 303);
    LockFreeQueueNode* tail = NewNode();
    SetPayload(tail, 104, 204, 304);

    // A single node, then a three-node chain, then a single node again.
    queue->Enqueue(single);
    queue->EnqueueChain(chain[0], chain[2]);
    queue->Enqueue(tail);

    std::vector<uintptr_t> seen;
    // Five items involve six nodes. The first call returns the original dummy carrying 103, the
    // second returns single carrying 100, and so on, until tail is left as the dummy for the
    // destroy call to free.
    while (LockFreeQueueNode* node = queue->Dequeue())
    {
        // Ties the three words together: 103 must arrive with 203 and 303, so a payload mixed from
        // two items shows up.
        EXPECT_EQ(WordValue(node, 1), WordValue(node, 0) + 100);
        EXPECT_EQ(WordValue(node, 2), WordValue(node, 0) + 200);
        seen.push_back(WordValue(node, 0));
        DeleteNode(node);
    }
    EXPECT_EQ(seen, (std::vector<uintptr_t>{103, 100, 101, 102, 104}));
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, InPlaceQueueInsideAnotherObject)
{
    // The fields on both sides act as guards: a write outside the embedded queue could change 7 or
    // 9.
    struct Owner
    {
        int before = 7;
        LockFreeQueue queue;
        int after = 9;
    } owner;
    ASSERT_TRUE(owner.queue.InitInPlace(kMemThread));
    EXPECT_EQ(owner.queue.GetLabel(), kMemThread);
    LockFreeQueueNode* node = NewNode();
    SetPayload(node, 5, 6, 7);
    owner.queue.Enqueue(node);
    LockFreeQueueNode* returned = owner.queue.Dequeue();
    ASSERT_NE(returned, nullptr);
    EXPECT_EQ(WordValue(returned, 2), 7u);
    DeleteNode(returned);
    // By now node is the dummy, so it is left to the queue and only the returned node is deleted
    // above.
    owner.queue.ReleaseInPlace();
    EXPECT_EQ(owner.before, 7);
    EXPECT_EQ(owner.after, 9);
}

// Destroying a queue that still holds nodes must not free one of the caller's nodes:
// here the caller frees its queued node itself afterwards, which would be a double free.
TEST(LockFreeQueue, DestroyWhileNotEmptyLogsAndFreesOnlyTheDummy)
{
    test::LogCapture capture;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    LockFreeQueueNode* node = NewNode();
    queue->Enqueue(node);
    DestroyLockFreeQueue(queue, kMemThread);
    EXPECT_TRUE(capture.Contains("still held nodes"));
    // No dequeue has run, so node never became the dummy and still belongs to the test.
    DeleteNode(node);
}

TEST(LockFreeQueue, NullNodesAndUninitialisedQueueAreLoggedNotFollowed)
{
    test::LogCapture capture;
    LockFreeQueue uninitialised;
    // A stack node will do here because the queue must refuse it. A node that was accepted could
    // later be freed by the queue.
    LockFreeQueueNode node{};
    uninitialised.Enqueue(&node);
    EXPECT_TRUE(uninitialised.IsEmpty());
    EXPECT_EQ(uninitialised.Dequeue(), nullptr);

    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    queue->Enqueue(nullptr);
    EXPECT_TRUE(queue->IsEmpty());
    LockFreeStack stack;
    stack.Push(nullptr);
    EXPECT_TRUE(stack.IsEmpty());
    // The count covers the whole test, so an added or removed log line in any of the paths above
    // changes it.
    EXPECT_EQ(capture.Records().size(), 3u);
    DestroyLockFreeQueue(queue, kMemThread);
}

// Payload: producer id, sequence number, and a check word tying the two together.
uintptr_t CheckWord(uintptr_t producer, uintptr_t sequence) { return (producer * 0x9E3779B97F4A7C15ull) ^ (sequence + 0x1234567); }

TEST(LockFreeQueue, ManyProducersOneConsumerKeepEachProducersOrderAndLoseNothing)
{
    constexpr int kProducers = 4;
    constexpr int kItemsPerProducer = 10000;
    constexpr int kTotal = kProducers * kItemsPerProducer;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    std::vector<std::vector<LockFreeQueueNode*>> nodes(kProducers);
    std::set<LockFreeQueueNode*> known;
    // The queue's first dummy counts as known too, since it is the first node that Dequeue
    // returns.
    known.insert(queue->GetHead());
    for (int p = 0; p < kProducers; ++p)
    {
        for (int i = 0; i < kItemsPerProducer; ++i)
        {
            nodes[p].push_back(NewNode());
            known.insert(nodes[p].back());
        }
    }

    // Holds the producers back until all of them exist, so that they compete for the queue from
    // the start.
    std::atomic<bool> go{false};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
    {
        producers.emplace_back([&, p] {
            while (!go.load())
                std::this_thread::yield();
            // The step is uneven: items 0 and 1 go as a chain, 2 and 3 singly, then 4 and 5 as the
            // next chain.
            for (int i = 0; i < kItemsPerProducer;)
            {
                // Every fourth step enqueues a pre-linked pair as one chain.
                if (i % 4 == 0 && i + 1 < kItemsPerProducer)
                {
                    LockFreeQueueNode* first = nodes[p][i];
                    LockFreeQueueNode* second = nodes[p][i + 1];
                    // Payloads and link are written before the enqueue. Once that publishes the
                    // nodes, the consumer may read them at any moment.
                    SetPayload(first, p, i, CheckWord(p, i));
                    SetPayload(second, p, i + 1, CheckWord(p, i + 1));
                    first->SetNext(second);
                    queue->EnqueueChain(first, second);
                    i += 2;
                }
                else
                {
                    SetPayload(nodes[p][i], p, i, CheckWord(p, i));
                    queue->Enqueue(nodes[p][i]);
                    ++i;
                }
            }
        });
    }

    std::vector<uintptr_t> nextSequence(kProducers, 0);
    std::vector<LockFreeQueueNode*> returned;
    int orderFaults = 0;
    int checkFaults = 0;
    go.store(true);
    // Counts items instead of stopping at null, which here only means that the queue is empty for
    // the moment.
    while (static_cast<int>(returned.size()) < kTotal)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        if (node == nullptr)
        {
            std::this_thread::yield();
            continue;
        }
        const uintptr_t producer = WordValue(node, 0);
        const uintptr_t sequence = WordValue(node, 1);
        // The range test comes first because producer indexes nextSequence below. The expected
        // number advances even on a mismatch, so one lost item can count as many faults.
        if (producer >= kProducers || WordValue(node, 2) != CheckWord(producer, sequence))
            ++checkFaults;
        else if (sequence != nextSequence[producer]++)
            ++orderFaults;
        // Nodes are kept, not freed, while the producers run. Their addresses stay unique, which
        // the duplicate check below relies on.
        returned.push_back(node);
    }
    for (std::thread& thread : producers)
        thread.join();

    EXPECT_EQ(checkFaults, 0);
    EXPECT_EQ(orderFaults, 0);
    EXPECT_TRUE(queue->IsEmpty());
    for (int p = 0; p < kProducers; ++p)
        EXPECT_EQ(nextSequence[p], static_cast<uintptr_t>(kItemsPerProducer));

    // Node conservation: each returned node is one of ours, and none comes back twice.
    std::set<LockFreeQueueNode*> distinct(returned.begin(), returned.end());
    EXPECT_EQ(distinct.size(), returned.size());
    for (LockFreeQueueNode* node : returned)
        EXPECT_EQ(known.count(node), 1u);
    // Of the 40,001 known nodes 40,000 were returned. The one left over has to be the current
    // dummy.
    EXPECT_EQ(distinct.count(queue->GetHead()), 0u);

    for (LockFreeQueueNode* node : returned)
        DeleteNode(node);
    DestroyLockFreeQueue(queue, kMemThread);
}

// The job system's pattern: several consumers, and returned nodes go back to a pool from
// which the producers take them again.
TEST(LockFreeQueue, SeveralConsumersWithRecycledNodesDeliverEachItemOnce)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 2;
    constexpr int kItemsPerProducer = 8000;
    constexpr int kTotal = kProducers * kItemsPerProducer;
    // Far fewer nodes than the 24,000 items, so each is reused hundreds of times, often while
    // another thread is still working near it.
    constexpr int kPoolNodes = 64;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(queue, nullptr);
    LockFreeStack pool;
    std::vector<LockFreeQueueNode*> allNodes;
    for (int i = 0; i < kPoolNodes; ++i)
    {
        allNodes.push_back(NewNode());
        pool.Push(allNodes.back());
    }

    // One counter per item, at producer * 8000 + sequence: item 5 of producer 2 is at 16,005. The
    // vector is sized once because atomics cannot be moved.
    std::vector<std::atomic<uint8_t>> delivered(kTotal);
    std::atomic<int> consumed{0};
    std::atomic<int> orderFaults{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kItemsPerProducer; ++i)
            {
                LockFreeNode* taken;
                // An empty pool makes the producer wait until a consumer returns a node, which
                // also bounds the length of the queue.
                while ((taken = pool.Pop()) == nullptr)
                    std::this_thread::yield();
                // The pool deals in the base node type. The cast holds because only
                // LockFreeQueueNode objects are ever pushed into it.
                LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(taken);
                SetPayload(node, p, i, CheckWord(p, i));
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            // Per consumer, the items of one producer still arrive in order.
            std::vector<long> lastSequence(kProducers, -1);
            while (consumed.load() < kTotal)
            {
                LockFreeQueueNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                const uintptr_t producer = WordValue(node, 0);
                const uintptr_t sequence = WordValue(node, 1);
                // Both range tests must pass before the values are used as indexes into delivered
                // and lastSequence.
                const bool valid =
                    producer < kProducers && sequence < kItemsPerProducer && WordValue(node, 2) == CheckWord(producer, sequence);
                if (valid)
                {
                    delivered[producer * kItemsPerProducer + sequence].fetch_add(1);
                    // Gaps are normal, since the other consumer takes some items: 0, 3, 4 is fine,
                    // but 3 followed by 3 or 2 is a fault.
                    if (static_cast<long>(sequence) <= lastSequence[producer])
                        orderFaults.fetch_add(1);
                    lastSequence[producer] = static_cast<long>(sequence);
                }
                else
                    orderFaults.fetch_add(1);
                // The payload must have been read by now. Once pushed, the node may be taken and
                // overwritten by a producer.
                pool.Push(node);
                consumed.fetch_add(1);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(orderFaults.load(), 0);
    int wrong = 0;
    // Catches both kinds of error: a lost item has count 0, and one delivered twice has count 2.
    for (const std::atomic<uint8_t>& count : delivered)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue->IsEmpty());

    // The pool now holds every node but the one serving as the dummy, which the queue
    // holds instead: the original dummy has joined the pool.
    std::set<LockFreeNode*> inPool;
    while (LockFreeNode* node = pool.Pop())
        inPool.insert(node);
    // There are 65 nodes in all, the 64 allocated here and the first dummy. The set stores an
    // address once, so a node popped twice would not raise the size.
    EXPECT_EQ(inPool.size(), static_cast<size_t>(kPoolNodes));
    EXPECT_EQ(inPool.count(queue->GetHead()), 0u);
    for (LockFreeNode* node : inPool)
        DeleteNode(static_cast<LockFreeQueueNode*>(node));
    DestroyLockFreeQueue(queue, kMemThread);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
