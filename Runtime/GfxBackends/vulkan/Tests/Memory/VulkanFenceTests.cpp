/*
 * These tests drive a ring of fences that tells which frames the GPU has finished. AcquireFence
 * hands out a fence for the next frame value, the test submits it, and RetireCompleted takes
 * finished fences off in order, oldest first, and raises the completed value. With the maximum
 * number of frames in flight, RetireCompleted blocks on the oldest. To hold the GPU at a known
 * point, the fixture submits a command buffer that waits on a host event, which the test, a timer
 * thread or TearDown sets. The finished fence with the highest value is kept apart from the free
 * ones until a later one finishes.
 */
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// What the back end's table leaves out: the host-set event that holds the GPU in these tests.
struct EventEntryPoints
{
    PFN_vkCreateEvent createEvent = nullptr;
    PFN_vkDestroyEvent destroyEvent = nullptr;
    PFN_vkSetEvent setEvent = nullptr;
    PFN_vkCmdWaitEvents cmdWaitEvents = nullptr;
    PFN_vkFreeCommandBuffers freeCommandBuffers = nullptr;
};

// A queue the test drives: empty fenced submissions, and one that waits on a host event until
// the test (or a timer thread) sets it.
class FenceRingTest : public test::VulkanTest
{
protected:
    void SetUp() override
    {
        test::VulkanTest::SetUp();
        const VkInstance instance = Context()->instance;
        m_Device = Context()->device;
        m_Queue = Context()->graphicsQueue;
        m_Events.createEvent = reinterpret_cast<PFN_vkCreateEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkCreateEvent"));
        m_Events.destroyEvent = reinterpret_cast<PFN_vkDestroyEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkDestroyEvent"));
        m_Events.setEvent = reinterpret_cast<PFN_vkSetEvent>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkSetEvent"));
        m_Events.cmdWaitEvents = reinterpret_cast<PFN_vkCmdWaitEvents>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkCmdWaitEvents"));
        m_Events.freeCommandBuffers =
            reinterpret_cast<PFN_vkFreeCommandBuffers>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkFreeCommandBuffers"));
        ASSERT_NE(m_Events.cmdWaitEvents, nullptr);

        VkCommandPoolCreateInfo pool = {};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.queueFamilyIndex = Context()->queueFamilyIndex;
        ASSERT_EQ(g_Vulkan.vkCreateCommandPool(m_Device, &pool, nullptr, &m_Pool), VK_SUCCESS);
        VkEventCreateInfo event = {};
        event.sType = VK_STRUCTURE_TYPE_EVENT_CREATE_INFO;
        ASSERT_EQ(m_Events.createEvent(m_Device, &event, nullptr, &m_Event), VK_SUCCESS);
        VkCommandBufferAllocateInfo allocate = {};
        allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        allocate.commandPool = m_Pool;
        allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        allocate.commandBufferCount = 1;
        ASSERT_EQ(g_Vulkan.vkAllocateCommandBuffers(m_Device, &allocate, &m_WaitingCommands), VK_SUCCESS);
        // No simultaneous-use flag is given, so this buffer must not be submitted again while it
        // is pending. The tests submit it at most once each.
        VkCommandBufferBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        g_Vulkan.vkBeginCommandBuffer(m_WaitingCommands, &begin);
        // The source stage is the host because vkSetEvent sets the event from the CPU. Waiting at
        // the top of the pipe also holds back the work submitted after it.
        m_Events.cmdWaitEvents(m_WaitingCommands, 1, &m_Event, VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, 0, nullptr, 0,
                               nullptr, 0, nullptr);
        g_Vulkan.vkEndCommandBuffer(m_WaitingCommands);
    }
    void TearDown() override
    {
        // Comes first, because a test that ended early may have left the GPU waiting, and the idle
        // wait below would then never return.
        SetEvent();
        g_Vulkan.vkQueueWaitIdle(m_Queue);
        // Shutdown sets the maximum to 0, as does a ring that was never initialised, so this skips
        // rings with nothing left to release.
        if (m_Ring.GetMaximumInFlight() != 0)
            m_Ring.Shutdown(m_Device);
        if (m_WaitingCommands != VK_NULL_HANDLE)
            m_Events.freeCommandBuffers(m_Device, m_Pool, 1, &m_WaitingCommands);
        // By now the queue is idle and the command buffer that refers to the event has been freed,
        // so nothing uses the event any more.
        m_Events.destroyEvent(m_Device, m_Event, nullptr);
        g_Vulkan.vkDestroyCommandPool(m_Device, m_Pool, nullptr);
    }

    // A submission without command buffers is valid and still signals its fence, once the work
    // submitted before it is done. A frame behind the waiting one therefore stays unsignalled too.
    void Submit(VkFence fence, bool waitForEvent = false)
    {
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = waitForEvent ? 1 : 0;
        submit.pCommandBuffers = waitForEvent ? &m_WaitingCommands : nullptr;
        ASSERT_EQ(g_Vulkan.vkQueueSubmit(m_Queue, 1, &submit, fence), VK_SUCCESS);
    }
    // One frame: retire, take a fence, submit.
    void Frame(uint64_t& frameValue, bool waitForEvent = false)
    {
        // Retiring comes first so that a fence is free for AcquireFence, which advances frameValue
        // through the reference. It also means that a frame's own fence is looked at by the next
        // retirement at the earliest.
        m_Ring.RetireCompleted(m_Device);
        Submit(m_Ring.AcquireFence(m_Device, frameValue), waitForEvent);
    }
    // May be called from the timer thread and again from TearDown. The atomic exchange lets just
    // the first caller set the event.
    void SetEvent()
    {
        if (!m_EventSet.exchange(true))
            m_Events.setEvent(m_Device, m_Event);
    }

    VkDevice m_Device = VK_NULL_HANDLE;
    VkQueue m_Queue = VK_NULL_HANDLE;
    EventEntryPoints m_Events;
    VkCommandPool m_Pool = VK_NULL_HANDLE;
    VkEvent m_Event = VK_NULL_HANDLE;
    VkCommandBuffer m_WaitingCommands = VK_NULL_HANDLE;
    std::atomic<bool> m_EventSet{false};
    FenceRing m_Ring;
};

TEST_F(FenceRingTest, InitMakesTheFencesAndAnswersTheFirstFrameValue)
{
    // Frame values start at 1, so a completed value of 0 means that no frame has finished yet.
    EXPECT_EQ(m_Ring.Init(m_Device, 3), 1u);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 0u);
    EXPECT_EQ(m_Ring.GetFreeCount(), 4u) << "three for the frames in flight, one for the newest finished frame";
    EXPECT_EQ(m_Ring.GetInFlightCount(), 0u);
    m_Ring.Shutdown(m_Device);

    // A ring for no frames gets no spare fence either. Acquiring from it returns null, logs one
    // message and leaves the frame value as it was, so a caller can tell that no frame was begun.
    FenceRing empty;
    EXPECT_EQ(empty.Init(m_Device, 0), 1u);
    EXPECT_EQ(empty.GetFreeCount(), 0u);
    empty.RetireCompleted(m_Device);
    test::LogCapture log;
    uint64_t frameValue = 1;
    EXPECT_EQ(empty.AcquireFence(m_Device, frameValue), VK_NULL_HANDLE);
    EXPECT_EQ(frameValue, 1u);
    EXPECT_EQ(log.Records().size(), 1u);
    empty.Shutdown(m_Device);
}

TEST_F(FenceRingTest, SignalledFramesRetireInOrderAndRaiseTheCompletedValue)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    for (int frame = 0; frame < 7; ++frame)
    {
        Frame(frameValue);
        g_Vulkan.vkQueueWaitIdle(m_Queue);
    }
    EXPECT_EQ(frameValue, 8u);
    // Frame retires before it submits, so the seventh frame is still in the ring until this call.
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 7u);
    EXPECT_EQ(m_Ring.GetInFlightCount(), 0u);
    // Of the four fences one is held back as the newest finished, which leaves three.
    EXPECT_EQ(m_Ring.GetFreeCount(), 3u);
}

TEST_F(FenceRingTest, ThreeFramesInFlightBlockUntilTheOldestSignals)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    // Value 1 waits on the event, and 2 and 3 queue up behind it. The retirements inside these
    // calls find fewer than three frames in flight and so return without blocking.
    Frame(frameValue, true);
    Frame(frameValue);
    Frame(frameValue);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 0u) << "the GPU waits for the event";
    ASSERT_EQ(m_Ring.GetInFlightCount(), 3u);
    std::atomic<bool> setBeforeReturn{false};
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Raised before the event is set. In the other order the main thread could wake and read
        // the flag while it was still false.
        setBeforeReturn = true;
        SetEvent();
    });
    m_Ring.RetireCompleted(m_Device);
    EXPECT_TRUE(setBeforeReturn.load()) << "the wait returned before the GPU could have passed the oldest frame";
    timer.join();
    // Just the oldest is sure to have signalled here; whether the polls also catch the other two
    // is a matter of timing. After the idle wait the value must be exactly 3.
    EXPECT_GE(m_Ring.GetCompletedValue(), 1u);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 3u);
}

// The newest finished fence is not handed out again (reset) before a later one finished, so
// that the driver lets its completion go only once its rasteriser is past it; an unsubmitted
// fence, which the GPU never saw, proves nothing and is free at once.
TEST_F(FenceRingTest, TheNewestFinishedFenceIsReusedOnlyAfterALaterOneFinished)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    EXPECT_EQ(m_Ring.GetNewestFinished(), VkFence(VK_NULL_HANDLE));
    const VkFence first = m_Ring.AcquireFence(m_Device, frameValue);
    Submit(first);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 1u);
    EXPECT_EQ(m_Ring.GetNewestFinished(), first);
    EXPECT_EQ(m_Ring.GetFreeCount(), 3u);
    // Every fence in flight and the free ones: the finished one is among neither.
    std::vector<VkFence> handedOut;
    // Takes all three free fences, with values 2, 3 and 4. If the finished fence had been put back
    // among them, it would turn up here.
    for (int i = 0; i < 3; ++i)
        handedOut.push_back(m_Ring.AcquireFence(m_Device, frameValue));
    for (VkFence fence : handedOut)
        EXPECT_NE(fence, first);
    const VkFence lost = handedOut[0];
    // Marks the fence with value 2 as never submitted. It keeps its place in the ring until
    // RetireCompleted reaches it.
    m_Ring.RetireUnsubmitted(lost);
    Submit(handedOut[1]);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 3u) << "the unsubmitted fence and the second";
    EXPECT_EQ(m_Ring.GetNewestFinished(), handedOut[1]) << "the GPU finished it; the unsubmitted one proves nothing";
    // The other two of the four are the newest finished one, value 3, and the one still in flight,
    // value 4.
    EXPECT_EQ(m_Ring.GetFreeCount(), 2u) << "the first and the unsubmitted one";
    Submit(handedOut[2]);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetNewestFinished(), handedOut[2]);
    // Value 4 has finished, so the fence of value 3 gives up its place as the newest and becomes
    // free.
    EXPECT_EQ(m_Ring.GetFreeCount(), 3u);
    EXPECT_EQ(m_Ring.GetInFlightCount(), 0u);
}

// A fence acquired but not yet submitted never signals: it stands for a GPU that has not passed
// the oldest frame while it has passed the next.
TEST_F(FenceRingTest, ASignalledFenceBehindAnUnsignalledOneIsNotRetired)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    const VkFence oldest = m_Ring.AcquireFence(m_Device, frameValue);
    const VkFence second = m_Ring.AcquireFence(m_Device, frameValue);
    Submit(second);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    // Retirement stops at the oldest fence, because the completed value promises that all frames
    // up to it are done, and reporting 2 would include the unfinished 1. With two of three in
    // flight this call polls; a full ring would wait on a fence that nobody has submitted.
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 0u);
    EXPECT_EQ(m_Ring.GetInFlightCount(), 2u);
    Submit(oldest);
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 2u);
}

TEST_F(FenceRingTest, ShutdownWaitsForTheFramesInFlightAndCountsTheMaximum)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    Frame(frameValue, true);
    Frame(frameValue);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 0u);
    std::thread timer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        SetEvent();
    });
    // Blocks here until the timer sets the event after about 50 milliseconds, as the fences may
    // not be destroyed while the GPU still has to signal them.
    m_Ring.Shutdown(m_Device);
    timer.join();
    // The two frames had the values 1 and 2, so 3 belongs to no submitted frame. After Shutdown
    // the completed value must not be read as the last finished frame.
    EXPECT_EQ(m_Ring.GetCompletedValue(), 3u);
    EXPECT_EQ(m_Ring.GetMaximumInFlight(), 0u);
    EXPECT_EQ(m_Ring.GetInFlightCount() + m_Ring.GetFreeCount(), 0u);
}

PFN_vkWaitForFences s_RealWaitForFences = nullptr;
// Fails just the waits with an unlimited timeout, which is how the ring blocks on its oldest
// fence. Polls with a shorter timeout still get the driver's real answer.
VKAPI_ATTR VkResult VKAPI_CALL LoseTheDeviceOnBlockingWaits(VkDevice device, uint32_t count, const VkFence* fences, VkBool32 waitAll,
                                                            uint64_t timeout)
{
    if (timeout == ~uint64_t(0))
        return VK_ERROR_DEVICE_LOST;
    return s_RealWaitForFences(device, count, fences, waitAll, timeout);
}

TEST_F(FenceRingTest, AFailedBlockingWaitIsReportedAndTheFenceRetires)
{
    uint64_t frameValue = m_Ring.Init(m_Device, 3);
    // No retirement in between: all three stay in flight.
    for (int frame = 0; frame < 3; ++frame)
        Submit(m_Ring.AcquireFence(m_Device, frameValue));
    // All three fences have really signalled by now, so the error seen below comes from the hook
    // alone.
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    test::VulkanEntryPointOverride<PFN_vkWaitForFences> wait(g_Vulkan.vkWaitForFences, &LoseTheDeviceOnBlockingWaits);
    s_RealWaitForFences = wait.Original();
    test::ConsoleLineCapture console;
    // With three frames in flight the ring is full, which forces the blocking wait on the oldest.
    // The failure is printed and the frame still retires, so a lost device cannot leave the ring
    // stuck.
    m_Ring.RetireCompleted(m_Device);
    ASSERT_EQ(console.Lines().size(), 1u);
    // The line is compared as a whole, so the file name and the number in it are part of the text
    // that must be printed.
    EXPECT_EQ(console.Lines()[0], "Vulkan error VK_ERROR_DEVICE_LOST (-4) file: Runtime/GfxDevice/vulkan/VKFence, line: 100\n");
    EXPECT_EQ(m_Ring.GetCompletedValue(), 3u) << "the oldest counts as finished, the polls find the others signalled";
}
// A fence that never reached the queue counts as finished where it stands: between signalled
// ones, as the oldest of a full ring (no wait for ever) and at shutdown.
TEST_F(FenceRingTest, AnUnsubmittedFenceRetiresWithoutAWait)
{
    m_Ring.Init(m_Device, 3);
    uint64_t frameValue = 1;
    Submit(m_Ring.AcquireFence(m_Device, frameValue));
    const VkFence lost = m_Ring.AcquireFence(m_Device, frameValue);
    // Value 2 now stands between two submitted frames. Retirement has to pass over it to reach
    // value 3.
    m_Ring.RetireUnsubmitted(lost);
    Submit(m_Ring.AcquireFence(m_Device, frameValue));
    g_Vulkan.vkQueueWaitIdle(m_Queue);
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 3u);
    EXPECT_EQ(m_Ring.GetInFlightCount(), 0u);

    for (int i = 0; i < 3; ++i)
        m_Ring.RetireUnsubmitted(m_Ring.AcquireFence(m_Device, frameValue));
    // Values 4, 5 and 6 fill the ring with fences that nothing will ever signal. An unlimited wait
    // on the oldest would hang the test here.
    m_Ring.RetireCompleted(m_Device);
    EXPECT_EQ(m_Ring.GetCompletedValue(), 6u);

    m_Ring.RetireUnsubmitted(m_Ring.AcquireFence(m_Device, frameValue));
    // Shutdown waits for frames in flight, so it too must skip the wait for value 7, which was
    // never submitted.
    m_Ring.Shutdown(m_Device);
    EXPECT_EQ(m_Ring.GetInFlightCount(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
