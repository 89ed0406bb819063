// The deferred-release queues' start-up and clean-up: the record made once with its two
// queues, and every item still queued released at clean-up, the current queue's first, with
// every node freed (the leak check sees one left behind).
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Names in the order their items were released. The list outlives each test, so a test that
// compares it clears it first.
std::vector<std::string> s_Released;

// Notes its name on release and then deletes itself, so the caller of Release must not touch the
// item afterwards and the tests never free one themselves.
class RecordedRelease : public DeferredReleaseItem
{
public:
    explicit RecordedRelease(const char* name) : m_Name(name) {}
    void Release() override
    {
        s_Released.push_back(m_Name);
        MORIX_DELETE(this, kMemThread);
    }

private:
    // Only the pointer is kept, so the name must outlive the item; the tests pass string literals.
    // s_Released holds its own copy, which stays valid once the item is gone.
    const char* m_Name;
};

// Puts an item straight into the given queue, without going through the process's record as
// ScheduleDeferredRelease does. The node is built by hand in an aligned block under kMemThread,
// the label the queues carry, and the clean-up frees it.
void Enqueue(LockFreeQueue* queue, const char* name)
{
    void* block = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), alignof(LockFreeQueueNode));
    LockFreeQueueNode* node = new (block) LockFreeQueueNode();
    node->SetPayload(kDeferredReleaseItemWord, MORIX_NEW(RecordedRelease, kMemThread, name));
    queue->Enqueue(node);
}

// Gives a test a holder of its own, so creating and destroying queues through it leaves the
// process's record alone.
StaticObjectHolder MakeHolder()
{
    StaticObjectHolder holder;
    InitializeStaticObjectHolder(holder, kMemDefault, "GfxDevice", "DeferredReleaseQueues");
    return holder;
}

TEST(DeferredReleaseQueues, StartUpMakesTheRecordOnce)
{
    StaticObjectHolder holder = MakeHolder();
    CreateDeferredReleaseQueues(&holder);
    DeferredReleaseQueues* made = static_cast<DeferredReleaseQueues*>(holder.instance);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->currentIndex, 0);
    ASSERT_NE(made->queues[0], nullptr);
    ASSERT_NE(made->queues[1], nullptr);
    EXPECT_NE(made->queues[0], made->queues[1]);
    EXPECT_EQ(made->queues[0]->GetLabel(), kMemThread);
    CreateDeferredReleaseQueues(&holder);
    EXPECT_EQ(holder.instance, made) << "a second start-up changes nothing";
    DestroyDeferredReleaseQueues(&holder);
    EXPECT_EQ(holder.instance, nullptr);
}

// Items of this frame and of the next are all released, this frame's first, each queue oldest
// first, whichever queue is current.
TEST(DeferredReleaseQueues, CleanUpReleasesTheCurrentQueueBeforeTheOther)
{
    for (int32_t current : {0, 1})
    {
        s_Released.clear();
        StaticObjectHolder holder = MakeHolder();
        CreateDeferredReleaseQueues(&holder);
        DeferredReleaseQueues* queues = static_cast<DeferredReleaseQueues*>(holder.instance);
        ASSERT_NE(queues, nullptr);
        queues->currentIndex = current;
        LockFreeQueue* now = queues->queues[current];
        LockFreeQueue* next = queues->queues[1 - current];
        // The two queues are filled in turn, so the expected order cannot come from the order of
        // queueing: one queue has to be emptied before the other is begun.
        Enqueue(next, "next 1");
        Enqueue(now, "now 1");
        Enqueue(next, "next 2");
        Enqueue(now, "now 2");
        DestroyDeferredReleaseQueues(&holder);
        EXPECT_EQ(s_Released, (std::vector<std::string>{"now 1", "now 2", "next 1", "next 2"})) << "current queue " << current;
        EXPECT_EQ(holder.instance, nullptr);
    }
}

TEST(DeferredReleaseQueues, CleanUpOfAnEmptyHolderOnlyClearsIt)
{
    StaticObjectHolder holder = MakeHolder();
    DestroyDeferredReleaseQueues(&holder);
    EXPECT_EQ(holder.instance, nullptr);
    CreateDeferredReleaseQueues(&holder);
    DestroyDeferredReleaseQueues(&holder);
    // The holder is already empty here, and a repeated clean-up must not free the record again.
    DestroyDeferredReleaseQueues(&holder);
    EXPECT_EQ(holder.instance, nullptr);
}

// The process's record exists from the start-up pass, under the label "Default" and 16-byte
// alignment.
TEST(DeferredReleaseQueues, TheProcessRecordComesWithTheStartUpPass)
{
    const StaticObjectHolder& holder = GetDeferredReleaseQueuesHolder();
    EXPECT_EQ(holder.label, kMemDefault);
    EXPECT_EQ(holder.alignment, 16u);
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr);
    EXPECT_EQ(GetDeferredReleaseQueues(), holder.instance);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(holder.instance) % 16, 0u);
}

// The frame position's processing of the process record.
TEST(DeferredReleaseQueues, NextFrameItemsWaitForTheSecondProcessing)
{
    ASSERT_NE(GetDeferredReleaseQueues(), nullptr);
    // Each processing handles one queue and flips, so two of them empty both queues of whatever
    // was left there. The list is cleared only afterwards, so those releases do not count.
    ProcessDeferredReleases();
    ProcessDeferredReleases();
    s_Released.clear();
    const int32_t before = GetDeferredReleaseQueues()->currentIndex;
    ProcessDeferredReleases();
    EXPECT_EQ(GetDeferredReleaseQueues()->currentIndex, (before + 1) & 1) << "processing with nothing queued only flips";

    // The flag true puts an item off by one processing: the first call below releases only "now",
    // the second both "next" items in the order they were scheduled.
    ScheduleDeferredRelease(MORIX_NEW(RecordedRelease, kMemThread, "next a"), true);
    ScheduleDeferredRelease(MORIX_NEW(RecordedRelease, kMemThread, "now"), false);
    ScheduleDeferredRelease(MORIX_NEW(RecordedRelease, kMemThread, "next b"), true);
    ProcessDeferredReleases();
    EXPECT_EQ(s_Released, (std::vector<std::string>{"now"}));
    ProcessDeferredReleases();
    EXPECT_EQ(s_Released, (std::vector<std::string>{"now", "next a", "next b"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
