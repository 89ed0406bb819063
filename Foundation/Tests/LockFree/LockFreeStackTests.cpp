/*
 * Checks the stack on one thread first, comparing pop order, emptiness and the change counter with
 * exact values, then with several threads popping and pushing at once. The threaded tests keep
 * atomic marks inside the nodes, so a node handed out wrongly shows up as a count. One of them
 * also runs a signal handler on the popping threads, which rearranges the stack in the middle of
 * their work. Totals and leftover nodes are examined after the threads are joined, when nothing
 * else touches the stack.
 */
#include "Foundation/LockFree/LockFreeStack.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TestNode : LockFreeNode
{
    int id = 0;
    // Threads that have popped the node and not yet given it back; more than one at a time is an
    // error.
    std::atomic<int> holders{0};
    // Total removals over a whole test, which must end at exactly 1.
    std::atomic<int> pops{0};
};

// Bounded, so that a stack corrupted into a cycle fails the test instead of hanging it.
std::vector<int> PopAllIds(LockFreeStack& stack)
{
    std::vector<int> ids;
    while (ids.size() < 100000)
    {
        LockFreeNode* node = stack.Pop();
        if (node == nullptr)
            break;
        ids.push_back(static_cast<TestNode*>(node)->id);
    }
    return ids;
}

// Follows the links without a length limit and without popping, so the chain must end in null and
// belong to the caller alone.
std::vector<int> ChainIds(LockFreeNode* first)
{
    std::vector<int> ids;
    for (LockFreeNode* node = first; node != nullptr; node = node->GetNext())
        ids.push_back(static_cast<TestNode*>(node)->id);
    return ids;
}

TEST(LockFreeStack, PopsInReverseOrderAndCountsEveryChange)
{
    LockFreeStack stack;
    TestNode nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i].id = i;
        stack.Push(&nodes[i]);
    }
    EXPECT_EQ(stack.GetCounter(), 3u);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(PopAllIds(stack), (std::vector<int>{2, 1, 0}));
    // Three pushes and three successful pops make 6; the last pop in PopAllIds, which finds the
    // stack empty, adds nothing.
    EXPECT_EQ(stack.GetCounter(), 6u);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(LockFreeStack, PopAndPopAllOnEmptyStackReturnNullAndLeaveCounter)
{
    LockFreeStack stack;
    TestNode node;
    stack.Push(&node);
    ASSERT_EQ(stack.Pop(), &node);
    // The counter stands at 2 here, one push and one pop, so a value kept by the empty calls
    // differs from a freshly reset one.
    const uint64_t counter = stack.GetCounter();
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_EQ(stack.PopAll(), nullptr);
    EXPECT_EQ(stack.GetCounter(), counter);
}

TEST(LockFreeStack, PushRangeOfOneNodeBehavesAsPush)
{
    LockFreeStack viaPush;
    LockFreeStack viaRange;
    TestNode pushed[2];
    TestNode ranged[2];
    for (int i = 0; i < 2; ++i)
    {
        pushed[i].id = ranged[i].id = i;
        viaPush.Push(&pushed[i]);
        viaRange.PushRange(&ranged[i], &ranged[i]);
    }
    // Compared before the next line, because draining the stacks moves their counters on.
    EXPECT_EQ(viaRange.GetCounter(), viaPush.GetCounter());
    EXPECT_EQ(PopAllIds(viaRange), PopAllIds(viaPush));
}

TEST(LockFreeStack, PushRangePlacesChainAboveOldHeadInOneChange)
{
    LockFreeStack stack;
    TestNode nodes[4];
    for (int i = 0; i < 4; ++i)
        nodes[i].id = i;
    stack.Push(&nodes[0]);
    // A chain 1 -> 2 -> 3 built by the caller; 3's link is overwritten by the push.
    nodes[1].SetNext(&nodes[2]);
    nodes[2].SetNext(&nodes[3]);
    // Points 3 back at 1 on purpose: if the push left this link alone, the pops would go round 1,
    // 2, 3, 1 and never reach node 0.
    nodes[3].SetNext(&nodes[1]);
    stack.PushRange(&nodes[1], &nodes[3]);
    // One change for the single push and one for the range, although the range brought three
    // nodes.
    EXPECT_EQ(stack.GetCounter(), 2u);
    EXPECT_EQ(PopAllIds(stack), (std::vector<int>{1, 2, 3, 0}));
}

TEST(LockFreeStack, PopAllDetachesWholeChainTopFirst)
{
    LockFreeStack stack;
    TestNode nodes[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i].id = i;
        stack.Push(&nodes[i]);
    }
    LockFreeNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    // Three pushes and one PopAll: detaching the chain counts once, whatever its length.
    EXPECT_EQ(stack.GetCounter(), 4u);
    EXPECT_EQ(ChainIds(chain), (std::vector<int>{2, 1, 0}));
}

TEST(LockFreeStack, ResetEmptiesAndZeroesCounter)
{
    LockFreeStack stack;
    TestNode node;
    stack.Push(&node);
    stack.Reset();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetCounter(), 0u);
    EXPECT_EQ(stack.Pop(), nullptr);
}

TEST(LockFreeStack, HeapStackIsAlignedEmptyAndUsable)
{
    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 16, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->GetCounter(), 0u);
    TestNode node;
    stack->Push(&node);
    EXPECT_EQ(stack->Pop(), &node);
    // Memory from CreateLockFreeStack is given back through FreeThreadLabelBlock, not with delete.
    FreeThreadLabelBlock(stack);
}

// Two nodes passed around by four threads make a node leave and come back between one
// thread's read of the head and its swap: without the counter two threads end up holding
// the same node, or the stack loses or loops its nodes.
TEST(LockFreeStack, ChurnByManyThreadsNeverHandsOneNodeToTwoThreads)
{
    // Fewer nodes than threads, so the same addresses keep returning to the head and pops often
    // meet an empty stack.
    constexpr int kNodes = 2;
    constexpr int kThreads = 4;
    constexpr int kRoundsPerThread = 100000;
    LockFreeStack stack;
    TestNode nodes[kNodes];
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].id = i;
        stack.Push(&nodes[i]);
    }

    // Holds the threads at the start line until all are created, so that they really overlap.
    std::atomic<bool> go{false};
    std::atomic<int> sharedHolds{0};
    std::atomic<long> visits{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRoundsPerThread; ++round)
            {
                LockFreeNode* popped = stack.Pop();
                // An empty stack uses up the round, so visits can end well below 400000.
                if (popped == nullptr)
                    continue;
                TestNode* node = static_cast<TestNode*>(popped);
                // fetch_add returns the earlier value: 0 means this thread is the sole holder, 1
                // that another thread has the node too.
                if (node->holders.fetch_add(1) != 0)
                    sharedHolds.fetch_add(1);
                visits.fetch_add(1);
                // Must come before the push. Once the node is back, another thread may pop it at
                // once and would count a holder that has already finished.
                node->holders.fetch_sub(1);
                stack.Push(node);
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(sharedHolds.load(), 0);
    EXPECT_GT(visits.load(), 0);
    std::vector<int> left = PopAllIds(stack);
    // Which node was pushed last depends on scheduling, so only the set of ids is compared; a lost
    // or repeated node still fails.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<int>{0, 1}));
}

// Where a node is; every move checks that the node was where the mover found it.
enum NodePlace : int
{
    kInMainStack,
    kHeld,
    kParked,
};

struct PlacedNode : LockFreeNode
{
    // Starts as being in the main stack because the test pushes the nodes there directly, without
    // ReturnToMain.
    std::atomic<int> place{kInMainStack};
};

struct AbaScene
{
    LockFreeStack main;
    LockFreeStack parking;
    std::atomic<int> faults{0};
    // Counts handler runs, including those that find the main stack empty.
    std::atomic<int> interruptions{0};
};

// A handler of this kind receives only the signal number, so it reaches the scene through this
// pointer. It is set before the handler is installed and cleared after the workers are joined.
AbaScene* g_AbaScene = nullptr;

// The exchange marks the node held and returns its former place in one step; any place but the
// main stack means the node was popped while someone else had it.
PlacedNode* TakeFromMain(AbaScene& scene)
{
    PlacedNode* node = static_cast<PlacedNode*>(scene.main.Pop());
    if (node != nullptr && node->place.exchange(kHeld) != kInMainStack)
        scene.faults.fetch_add(1);
    return node;
}

// The place is written before the push, since another thread may pop the node the moment it is
// linked and would then find kHeld and report a false fault.
void ReturnToMain(AbaScene& scene, PlacedNode* node)
{
    node->place.store(kInMainStack);
    scene.main.Push(node);
}

// Runs on a popping thread, possibly between its read of the head and its swap: takes the
// top node A and the node B below it, puts A back and parks B. The head is A again, and
// an interrupted pop still holding "A, then B" must now fail its swap.
void MakeAbaOnInterruptedThread(int)
{
    // This may interrupt the same thread inside a Pop or Push on these very stacks, so nothing
    // called here may wait for that operation to finish.
    AbaScene& scene = *g_AbaScene;
    scene.interruptions.fetch_add(1);
    PlacedNode* top = TakeFromMain(scene);
    if (top == nullptr)
        return;
    PlacedNode* below = TakeFromMain(scene);
    ReturnToMain(scene, top);
    if (below == nullptr)
        return;
    // Marked before the push for the same reason as in ReturnToMain: a worker may take it from
    // parking immediately.
    below->place.store(kParked);
    scene.parking.Push(below);
}

TEST(LockFreeStack, NodeTakenAndPutBackDuringPopDoesNotCorruptStack)
{
    constexpr int kNodes = 4;
    constexpr int kWorkers = 2;
#if defined(MORIX_THREAD_SANITIZER)
    // ThreadSanitizer holds signals back, so this run only checks the handler's races.
    constexpr int kSignals = 200;
#else
    constexpr int kSignals = 4000;
#endif
    AbaScene scene;
    g_AbaScene = &scene;
    PlacedNode nodes[kNodes];
    for (PlacedNode& node : nodes)
        scene.main.Push(&node);

    // Installed before any worker is signalled, as the default action of SIGUSR2 ends the process.
    // The signal stays blocked while its own handler runs, so the handler does not nest within a
    // thread.
    struct sigaction action = {};
    action.sa_handler = &MakeAbaOnInterruptedThread;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    struct sigaction previous = {};
    ASSERT_EQ(sigaction(SIGUSR2, &action, &previous), 0);

    std::atomic<bool> stop{false};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed))
            {
                // Brings parked nodes back. Otherwise three handler runs could park three of the
                // four nodes, and with one left there would be no node below the top to remove.
                if (LockFreeNode* parked = scene.parking.Pop())
                {
                    PlacedNode* node = static_cast<PlacedNode*>(parked);
                    if (node->place.exchange(kHeld) != kParked)
                        scene.faults.fetch_add(1);
                    ReturnToMain(scene, node);
                }
                if (PlacedNode* node = TakeFromMain(scene))
                    ReturnToMain(scene, node);
            }
        });
    }
    for (int i = 0; i < kSignals; ++i)
    {
        // Signals the two workers in turn; both are still looping because stop is not yet set.
        pthread_kill(workers[i % kWorkers].native_handle(), SIGUSR2);
        // A short sleep lets the workers run on between signals; a yield would hand this
        // thread's processor to a spinning worker for a whole time slice on a busy machine.
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    stop.store(true);
    for (std::thread& worker : workers)
        worker.join();
    // Restored only after the joins, so that no late signal reaches a worker under the earlier
    // action.
    sigaction(SIGUSR2, &previous, nullptr);
    g_AbaScene = nullptr;

    EXPECT_EQ(scene.faults.load(), 0);
#if !defined(MORIX_THREAD_SANITIZER)
    EXPECT_GT(scene.interruptions.load(), 0);
#endif
    // Gathers the nodes into one stack for counting; their place marks no longer matter.
    while (LockFreeNode* parked = scene.parking.Pop())
        scene.main.Push(parked);
    std::vector<LockFreeNode*> left;
    // Stops after at most five pops, so a looped stack gives a size of 5 instead of 4 and fails
    // without hanging.
    while (left.size() <= kNodes)
    {
        LockFreeNode* node = scene.main.Pop();
        if (node == nullptr)
            break;
        left.push_back(node);
    }
    // Sorting by address puts equal pointers side by side, which std::unique needs to find a
    // repeated node.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left.size(), static_cast<size_t>(kNodes));
    EXPECT_EQ(std::unique(left.begin(), left.end()), left.end());
}

TEST(LockFreeStack, ConcurrentPushersAndPoppersPopEveryNodeExactlyOnce)
{
    constexpr int kPushers = 3;
    constexpr int kPoppers = 3;
    constexpr int kNodesPerPusher = 10000;
    constexpr int kTotal = kPushers * kNodesPerPusher;
    // Sized once at construction, since the atomics make the nodes impossible to copy or move.
    std::vector<TestNode> nodes(kTotal);
    for (int i = 0; i < kTotal; ++i)
        nodes[i].id = i;

    LockFreeStack stack;
    std::atomic<bool> go{false};
    std::atomic<int> popped{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < kPushers; ++p)
    {
        threads.emplace_back([&, p] {
            while (!go.load())
                std::this_thread::yield();
            // Alternate single pushes with two-node ranges.
            for (int i = 0; i < kNodesPerPusher; i += 2)
            {
                // Each pusher owns its own slice: pusher 1 at i = 2 takes nodes 10002 and 10003.
                // The even slice size keeps the second index inside it.
                TestNode* first = &nodes[p * kNodesPerPusher + i];
                TestNode* second = &nodes[p * kNodesPerPusher + i + 1];
                if ((i / 2) % 2 == 0)
                {
                    stack.Push(first);
                    stack.Push(second);
                }
                else
                {
                    // The link must be in place before PushRange makes the pair visible to the
                    // poppers.
                    first->SetNext(second);
                    stack.PushRange(first, second);
                }
            }
        });
    }
    for (int c = 0; c < kPoppers; ++c)
    {
        threads.emplace_back([&, c] {
            while (!go.load())
                std::this_thread::yield();
            // An empty stack does not mean the work is over, as pushers may still be running; only
            // the shared total ends the loop.
            while (popped.load() < kTotal)
            {
                // One popper takes whole chains at a time, the others single nodes.
                LockFreeNode* taken = c == 0 ? stack.PopAll() : stack.Pop();
                if (taken == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                // Pop hands over a single node, so its link is cleared to make the walk below stop
                // after it instead of following nodes this thread does not own.
                if (c != 0)
                    taken->SetNext(nullptr);
                while (taken != nullptr)
                {
                    LockFreeNode* next = taken->GetNext();
                    static_cast<TestNode*>(taken)->pops.fetch_add(1);
                    popped.fetch_add(1);
                    taken = next;
                }
            }
        });
    }
    go.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_TRUE(stack.IsEmpty());
    // Checked per node, because the total alone would hide one node popped twice and another never
    // popped.
    int wrong = 0;
    for (const TestNode& node : nodes)
        wrong += node.pops.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(popped.load(), kTotal);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
