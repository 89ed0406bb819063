/*
 * Checks when a released object is really destroyed: at once if the GPU has passed its last use,
 * otherwise when the queue is collected or emptied. The fixture drives a real fence ring, so a
 * test picks the completed frame with AdvanceTo and then calls Release, Collect or DestroyAll.
 * Destructors and the wait-idle hook append to one shared event list, whose order the tests
 * compare.
 */
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Needed because a destructor may run on the thread that calls Release as well as on the one that
// collects.
std::mutex s_EventsMutex;
std::vector<std::string> s_Events;
void RecordEvent(const std::string& event)
{
    std::lock_guard<std::mutex> lock(s_EventsMutex);
    s_Events.push_back(event);
}

class NamedObject final : public DeferredObjectRelease
{
public:
    NamedObject(DeferredReleaseQueue& queue, std::string name, uint64_t lastUse, NamedObject* releaseOnDestruction = nullptr)
        : DeferredObjectRelease(queue)
        , m_Name(std::move(name))
        , m_ReleaseOnDestruction(releaseOnDestruction)
    {
        // Stamps the object with a chosen frame value in place of real GPU use.
        SetLastUse(*GetLastUse(), lastUse);
    }
    ~NamedObject() override
    {
        RecordEvent("destroy " + m_Name);
        // Forced, so the other object joins the queue even when its last use has already
        // completed.
        if (m_ReleaseOnDestruction != nullptr)
            m_ReleaseOnDestruction->Release(true);
    }

private:
    std::string m_Name;
    NamedObject* m_ReleaseOnDestruction;
};

PFN_vkDeviceWaitIdle s_RealDeviceWaitIdle = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL RecordDeviceWaitIdle(VkDevice device)
{
    RecordEvent("wait idle");
    return s_RealDeviceWaitIdle(device);
}

// A real fence ring, advanced frame by frame with empty fenced submissions.
class DeferredReleaseTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        m_Device = Context()->device;
        m_FrameValue = m_Ring.Init(m_Device, 3);
        m_Queue = MORIX_NEW(DeferredReleaseQueue, kMemGfxDevice, m_Device, m_Ring);
        // The list is static and outlives each fixture, so events of an earlier test must be
        // dropped.
        s_Events.clear();
    }
    void TearDown() override
    {
        // The queue was built on the ring and must go first, while the ring is still up.
        MORIX_DELETE(m_Queue, kMemGfxDevice);
        m_Ring.Shutdown(m_Device);
    }
    // Moves forward only: a target below the completed value skips the loop and fails the
    // assertion at the end, so a test must pass rising values.
    void AdvanceTo(uint64_t completed)
    {
        while (m_Ring.GetCompletedValue() < completed)
        {
            m_Ring.RetireCompleted(m_Device);
            const VkFence fence = m_Ring.AcquireFence(m_Device, m_FrameValue);
            VkSubmitInfo submit = {};
            submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
            g_Vulkan.vkQueueSubmit(Context()->graphicsQueue, 1, &submit, fence);
            // Waiting makes the fence signalled for certain, so the RetireCompleted that follows
            // can advance the completed value without polling.
            g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
            m_Ring.RetireCompleted(m_Device);
        }
        ASSERT_EQ(m_Ring.GetCompletedValue(), completed);
    }
    // The object is destroyed through Release, so the caller must not delete it or use the pointer
    // once it may have gone.
    NamedObject* Make(const char* name, uint64_t lastUse, NamedObject* releaseOnDestruction = nullptr)
    {
        return MORIX_NEW(NamedObject, kMemGfxDevice, *m_Queue, name, lastUse, releaseOnDestruction);
    }
    static std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(s_EventsMutex);
        return s_Events;
    }

    VkDevice m_Device = VK_NULL_HANDLE;
    FenceRing m_Ring;
    uint64_t m_FrameValue = 0;
    DeferredReleaseQueue* m_Queue = nullptr;
};

TEST_F(DeferredReleaseTest, AnObjectThePassedGPUNoLongerUsesGoesAtOnce)
{
    AdvanceTo(6);
    // Last use 7 is above the completed 6, so the object is queued.
    Make("early", 7)->Release();
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(m_Queue->GetQueuedCount(), 1u);
    m_Queue->Collect();
    EXPECT_TRUE(Events().empty()) << "frame 7 has not completed";
    AdvanceTo(7);
    // Destroyed inside Release, ahead of the older object, which still waits for a Collect.
    Make("now", 7)->Release();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy now"}));
    m_Queue->Collect();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy now", "destroy early"}));
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
    EXPECT_TRUE(IsStillInUse(m_Ring, 8));
    EXPECT_FALSE(IsStillInUse(m_Ring, 7));
}

TEST_F(DeferredReleaseTest, AForcedReleaseAlwaysQueues)
{
    AdvanceTo(2);
    // Last use 0 has long completed and would be destroyed at once without the force flag.
    Make("unused", 0)->Release(true);
    EXPECT_TRUE(Events().empty());
    m_Queue->Collect();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy unused"}));
}

TEST_F(DeferredReleaseTest, CollectionStopsAtTheFirstObjectStillInUse)
{
    // Queued first, so it holds back the object behind it, whose own frame 5 completes much
    // earlier.
    Make("nine", 9)->Release();
    Make("five", 5)->Release();
    for (uint64_t completed = 5; completed < 9; ++completed)
    {
        AdvanceTo(completed);
        m_Queue->Collect();
        EXPECT_TRUE(Events().empty()) << completed;
    }
    AdvanceTo(9);
    m_Queue->Collect();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy nine", "destroy five"}));
}

// A destructor that releases another object runs under the queue's mutex, which it takes
// again; the object it queued is collected in the same pass.
TEST_F(DeferredReleaseTest, DestructorsMayReleaseFurtherObjectsDuringCollection)
{
    // Not released by the test itself; the destructor of the outer object does that, and a second
    // Release would be one too many.
    NamedObject* inner = Make("inner", 1);
    Make("outer", 1, inner)->Release(true);
    AdvanceTo(1);
    m_Queue->Collect();
    EXPECT_EQ(Events(), (std::vector<std::string>{"destroy outer", "destroy inner"}));
}

TEST_F(DeferredReleaseTest, DestroyAllWaitsForTheDeviceThenDestroysEverything)
{
    test::VulkanEntryPointOverride<PFN_vkDeviceWaitIdle> wait(g_Vulkan.vkDeviceWaitIdle, &RecordDeviceWaitIdle);
    s_RealDeviceWaitIdle = wait.Original();
    // More than the queue's first storage holds, so that it grows while it wraps.
    for (int i = 0; i < 40; ++i)
        Make(("object " + std::to_string(i)).c_str(), 1000 + i)->Release();
    m_Queue->DestroyAll();
    const std::vector<std::string> events = Events();
    ASSERT_EQ(events.size(), 41u);
    EXPECT_EQ(events[0], "wait idle");
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(events[1 + i], "destroy object " + std::to_string(i));
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

TEST_F(DeferredReleaseTest, ObjectsReleasedFromSeveralThreadsAreEachDestroyedOnce)
{
    AdvanceTo(1);
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    for (int thread = 0; thread < kThreads; ++thread)
    {
        threads.emplace_back([&, thread] {
            // Frame 1 has completed and frame 2 has not. Threads 1 and 3 therefore destroy every
            // third object on the spot, 67 each, and the other 666 of the 800 pass through the
            // queue.
            for (int i = 0; i < kEach; ++i)
                Make("x", (i % 3 == 0) ? 1 : 2)->Release(thread % 2 == 0);
        });
    }
    // Runs while the threads are still releasing, so that collecting and queuing overlap.
    for (int pass = 0; pass < 50; ++pass)
        m_Queue->Collect();
    for (std::thread& thread : threads)
        thread.join();
    // The ring advances only after the joins, as the releasing threads depend on its completed
    // value.
    AdvanceTo(2);
    m_Queue->Collect();
    EXPECT_EQ(Events().size(), size_t(kThreads * kEach));
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
