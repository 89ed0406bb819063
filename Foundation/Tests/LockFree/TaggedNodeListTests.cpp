#include "Foundation/LockFree/TaggedNodeList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "Foundation/Tests/Fixtures/TestDoorbell.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct TestNode : LockFreeNode
{
    int id = 0;
};

std::vector<int> ChainIds(LockFreeNode* first)
{
    std::vector<int> ids;
    for (LockFreeNode* node = first; node != nullptr; node = node->GetNext())
        ids.push_back(static_cast<TestNode*>(node)->id);
    return ids;
}

class TaggedNodeListTest : public testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < 5; ++i)
            nodes[i].id = i;
        // The list starts as 0 -> 1 with tag 6.
        nodes[0].SetNext(&nodes[1]);
        nodes[1].SetNext(nullptr);
        list.Set(&nodes[0], 6);
    }

    void ExpectList(LockFreeNode* head, uint64_t tag)
    {
        LockFreeNode* loadedHead = nullptr;
        uint64_t loadedTag = 0;
        list.Load(loadedHead, loadedTag);
        EXPECT_EQ(loadedHead, head);
        EXPECT_EQ(loadedTag, tag);
        EXPECT_EQ(list.GetHead(), head);
        EXPECT_EQ(list.GetTag(), tag);
    }

    TestNode nodes[5];
    TaggedNodeList list;
};

TEST_F(TaggedNodeListTest, ResetAndSetChangeBothWords)
{
    ExpectList(&nodes[0], 6);
    list.Reset();
    ExpectList(nullptr, 0);
}

TEST_F(TaggedNodeListTest, AddIfTagPrependsChainAndKeepsTag)
{
    nodes[2].SetNext(&nodes[3]);
    EXPECT_TRUE(list.AddIfTag(&nodes[2], &nodes[3], 6));
    ExpectList(&nodes[2], 6);
    EXPECT_EQ(ChainIds(list.GetHead()), (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(TaggedNodeListTest, AddIfTagAfterTagMovedFailsAndLeavesListAlone)
{
    nodes[2].SetNext(nullptr);
    EXPECT_FALSE(list.AddIfTag(&nodes[2], &nodes[2], 5));
    EXPECT_FALSE(list.AddIfTag(&nodes[2], &nodes[2], 7));
    ExpectList(&nodes[0], 6);
    EXPECT_EQ(nodes[2].GetNext(), nullptr);
}

TEST_F(TaggedNodeListTest, ClaimIfTagSucceedsOnlyWithCurrentHeadAndTag)
{
    struct Case
    {
        const char* what;
        int headIndex;
        uint64_t tag;
        bool claims;
    };
    const Case cases[] = {
        {"stale head", 1, 6, false},
        {"stale tag", 0, 5, false},
        {"future tag", 0, 7, false},
        {"current pair", 0, 6, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        LockFreeNode* claimed = list.ClaimIfTag(&nodes[c.headIndex], c.tag);
        if (c.claims)
        {
            EXPECT_EQ(claimed, &nodes[0]);
            ExpectList(nullptr, 7);
            EXPECT_EQ(ChainIds(claimed), (std::vector<int>{0, 1}));
        }
        else
        {
            EXPECT_EQ(claimed, nullptr);
            ExpectList(&nodes[0], 6);
        }
    }
}

TEST_F(TaggedNodeListTest, ExchangeForTagTakesListAndSetsTag)
{
    LockFreeNode* old = list.ExchangeForTag(8);
    EXPECT_EQ(old, &nodes[0]);
    ExpectList(nullptr, 8);
    // A later add at the old tag is refused.
    nodes[2].SetNext(nullptr);
    EXPECT_FALSE(list.AddIfTag(&nodes[2], &nodes[2], 6));
    ExpectList(nullptr, 8);
}

// Waiters add themselves while the group runs, and the completing thread takes the list
// and moves the tag on: every add that reported success must be in the taken list, and
// no add that reported failure.
TEST(TaggedNodeList, ConcurrentAddsRaceWithExchangeWithoutLosingNodes)
{
    constexpr int kThreads = 4;
    constexpr int kNodesPerThread = 3000;
    constexpr uint64_t kRunningTag = 11;
    std::vector<TestNode> nodes(kThreads * kNodesPerThread);
    for (size_t i = 0; i < nodes.size(); ++i)
        nodes[i].id = static_cast<int>(i);

    TaggedNodeList list;
    list.Set(nullptr, kRunningTag);
    std::vector<std::vector<int>> added(kThreads);
    std::atomic<int> started{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            started.fetch_add(1);
            for (int i = 0; i < kNodesPerThread; ++i)
            {
                TestNode* node = &nodes[t * kNodesPerThread + i];
                if (!list.AddIfTag(node, node, kRunningTag))
                    break;
                added[t].push_back(node->id);
            }
        });
    }
    while (started.load() < kThreads)
        std::this_thread::yield();
    // Let some adds through before completing.
    while (list.GetHead() == nullptr)
        std::this_thread::yield();
    LockFreeNode* taken = list.ExchangeForTag(kRunningTag + 1);
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> takenIds = ChainIds(taken);
    std::multiset<int> takenSet(takenIds.begin(), takenIds.end());
    std::multiset<int> addedSet;
    for (const std::vector<int>& ids : added)
        addedSet.insert(ids.begin(), ids.end());
    EXPECT_EQ(takenSet, addedSet);
    EXPECT_FALSE(takenSet.empty());
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTag(), kRunningTag + 1);
}

// A group's waiters watch the tag alone: the tag a completing thread swaps in must bring
// with it everything that thread wrote before, for a reader that sees the new tag through
// GetTag (and, under the thread sanitizer, must be seen to).
TEST(TaggedNodeList, TagSeenThroughGetTagPublishesTheWritesBeforeTheSwap)
{
    constexpr int kRounds = 20000;
    TaggedNodeList list;
    list.Set(nullptr, 1);
    int payload = -1; // plain memory: what a job writes before its group completes
    std::atomic<int> taken{-1};
    // The two take turns, each sleeping until the other has moved: the reader learns of the
    // payload through GetTag alone.
    test::TestDoorbell swapped;
    test::TestDoorbell payloadTaken;
    std::thread completer([&] {
        for (int round = 0; round < kRounds; ++round)
        {
            payloadTaken.WaitUntil([&] { return taken.load(std::memory_order_acquire) == round - 1; });
            payload = round;
            list.ExchangeForTag(3 + 2 * static_cast<uint64_t>(round));
            swapped.Ring();
        }
    });
    int wrong = 0;
    for (int round = 0; round < kRounds; ++round)
    {
        const uint64_t completed = 3 + 2 * static_cast<uint64_t>(round);
        swapped.WaitUntil([&] { return list.GetTag() == completed; });
        if (payload != round)
            ++wrong;
        taken.store(round, std::memory_order_release);
        payloadTaken.Ring();
    }
    completer.join();
    EXPECT_EQ(wrong, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
