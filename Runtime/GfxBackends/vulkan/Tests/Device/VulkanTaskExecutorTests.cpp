/*
 * Checks how the task executor turns queued commands into queue submits, both when it runs them
 * inside the call and when a submission thread runs them. The fixture swaps vkQueueSubmit for a
 * hook that records each submit and then passes it to the driver or refuses it. Tests queue
 * commands, call Sync() so that they have been run, and then read the records; a fence wait is
 * added where the GPU must have finished too. The last two tests skip the hook and work on the
 * bytes of the command stream itself.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanTaskExecutor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Tools/TestSupport/HeapTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::CommandLog;

// What each vkQueueSubmit was given, in order; the driver then runs it.
struct SubmitRecord
{
    uint32_t waitCount = 0;
    VkSemaphore waitSemaphore = VK_NULL_HANDLE;
    VkPipelineStageFlags waitStage = 0;
    std::vector<VkCommandBuffer> commandBuffers;
    uint32_t signalCount = 0;
    VkSemaphore signalSemaphore = VK_NULL_HANDLE;
    VkFence fence = VK_NULL_HANDLE;
};
// In threaded mode the executor's thread appends here while the test thread reads, with no lock
// between them. Look at it after Sync(), when the queued submits have been made.
std::vector<SubmitRecord> s_Submits;
PFN_vkQueueSubmit s_RealSubmit = nullptr;
// Submits that fail with VK_ERROR_OUT_OF_DEVICE_MEMORY before the driver sees them.
int s_FailingSubmits = 0;

// Stands in for vkQueueSubmit. It copies handles out of the first VkSubmitInfo, since the caller's
// arrays need not outlive the call. A count of 0 is legal and submits a fence alone; such a record
// keeps its zero defaults and has no command buffers.
VKAPI_ATTR VkResult VKAPI_CALL LogSubmit(VkQueue queue, uint32_t count, const VkSubmitInfo* submits, VkFence fence)
{
    SubmitRecord record;
    record.fence = fence;
    if (count != 0)
    {
        record.waitCount = submits[0].waitSemaphoreCount;
        if (record.waitCount != 0)
        {
            record.waitSemaphore = submits[0].pWaitSemaphores[0];
            record.waitStage = submits[0].pWaitDstStageMask[0];
        }
        record.commandBuffers.assign(submits[0].pCommandBuffers, submits[0].pCommandBuffers + submits[0].commandBufferCount);
        record.signalCount = submits[0].signalSemaphoreCount;
        if (record.signalCount != 0)
            record.signalSemaphore = submits[0].pSignalSemaphores[0];
    }
    // Recorded before the failure check, so a refused submit also counts in s_Submits.
    s_Submits.push_back(record);
    if (s_FailingSubmits > 0)
    {
        --s_FailingSubmits;
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    }
    return s_RealSubmit(queue, count, submits, fence);
}

// Release() counts instead of deleting, so a test can keep the object on its stack and read the
// count afterwards. The counter is atomic because the release may come from the submission thread.
class CountedObject : public VKSharedObject
{
public:
    void Release() override { releases.fetch_add(1); }
    std::atomic<int> releases{0};
};

// Counts in its destructor through a counter owned by the test, because the object itself is gone
// by the time the count is read.
class OwnedObject : public VKExecutorOwnedObject
{
public:
    explicit OwnedObject(std::atomic<int>* destroyed) : m_Destroyed(destroyed) {}
    ~OwnedObject() override { m_Destroyed->fetch_add(1); }

private:
    std::atomic<int>* m_Destroyed;
};

class TestJobDeviceStack : public VKJobDeviceStack
{
public:
    void ReleaseJobDevice(VulkanJobGfxDevice* jobDevice) override { released.push_back(jobDevice); }
    std::vector<VulkanJobGfxDevice*> released;
};

// Every test runs on an inline and on a threaded executor.
class VKTaskExecutorTest : public test::RecordingTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        test::RecordingTest::SetUp();
        s_Submits.clear();
        s_FailingSubmits = 0;
        // The hook has to be in place before an executor can submit, and s_RealSubmit has to be
        // set before the first submit, as LogSubmit calls through it.
        m_SubmitOverride.emplace(g_Vulkan.vkQueueSubmit, &LogSubmit);
        s_RealSubmit = m_SubmitOverride->Original();
        m_Primary.emplace(m_Device, Context()->queueFamilyIndex);
        VkFenceCreateInfo fenceInfo = {};
        fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        g_Vulkan.vkCreateFence(m_Device, &fenceInfo, nullptr, &m_Fence);
        VkSemaphoreCreateInfo semaphoreInfo = {};
        semaphoreInfo.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        g_Vulkan.vkCreateSemaphore(m_Device, &semaphoreInfo, nullptr, &m_Acquired);
    }
    void TearDown() override
    {
        // The executor goes first: it has pointers to m_Primary and m_JobDevices, and m_JobDevices
        // is declared after it, so it would be destroyed before it. The queue is then idled
        // because several tests submit without waiting on a fence, and command buffers, fences and
        // semaphores must not be destroyed while the GPU still uses them.
        m_Executor.reset();
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        m_Primary.reset();
        g_Vulkan.vkDestroyFence(m_Device, m_Fence, nullptr);
        g_Vulkan.vkDestroySemaphore(m_Device, m_Acquired, nullptr);
        m_SubmitOverride.reset();
        test::RecordingTest::TearDown();
    }

    VKTaskExecutor& MakeExecutor(FenceRing* ring = nullptr, bool start = true)
    {
        // emplace destroys an executor left from an earlier call before building the new one, so a
        // test may call this in a loop.
        m_Executor.emplace(&m_JobDevices, *Context(), GetParam(), nullptr, ring);
        if (start)
            m_Executor->StartThread();
        m_Executor->SetPrimaryRecorder(&*m_Primary);
        return *m_Executor;
    }
    // Signals the "acquired" semaphore the way an acquire would, outside the executor.
    void SignalAcquired()
    {
        // Goes through s_RealSubmit so that it leaves no entry in s_Submits. Vulkan wants access
        // to a queue externally synchronised, so call this while the executor has no commands
        // outstanding, as at the start of a test or after Sync().
        VkSubmitInfo submit = {};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &m_Acquired;
        ASSERT_EQ(s_RealSubmit(Context()->graphicsQueue, 1, &submit, VK_NULL_HANDLE), VK_SUCCESS);
    }
    void WaitForFence() { ASSERT_EQ(g_Vulkan.vkWaitForFences(m_Device, 1, &m_Fence, VK_TRUE, ~uint64_t(0)), VK_SUCCESS); }

    std::optional<test::VulkanEntryPointOverride<PFN_vkQueueSubmit>> m_SubmitOverride;
    std::optional<VKCommandBuffer> m_Primary;
    std::optional<VKTaskExecutor> m_Executor;
    TestJobDeviceStack m_JobDevices;
    VkFence m_Fence = VK_NULL_HANDLE;
    VkSemaphore m_Acquired = VK_NULL_HANDLE;
};

INSTANTIATE_TEST_SUITE_P(Modes, VKTaskExecutorTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Threaded" : "Inline"; });

TEST_P(VKTaskExecutorTest, ThreadExistsOnlyWhenThreaded)
{
    VKTaskExecutor& executor = MakeExecutor();
    EXPECT_EQ(executor.IsThreaded(), GetParam());
    ASSERT_EQ(executor.GetThread() != nullptr, GetParam());
    if (GetParam())
    {
        EXPECT_TRUE(executor.GetThread()->IsRunning());
        EXPECT_STREQ(executor.GetThread()->GetName(), "Vulkan Submission Thread");
    }
    EXPECT_NE(executor.GetRenderFinishedSemaphore(), VK_NULL_HANDLE);
    executor.Shutdown();
    if (GetParam())
    {
        // Shutdown() stops the thread but keeps the Thread object, so GetThread() can still be
        // asked.
        EXPECT_FALSE(executor.GetThread()->IsRunning());
    }
}

TEST_P(VKTaskExecutorTest, DeferredCopiesAreReplayedOnThePrimaryAndSubmittedWithTheFence)
{
    VKTaskExecutor& executor = MakeExecutor();
    HostBuffer source = MakeBuffer(64);
    HostBuffer destination = MakeBuffer(64);
    for (int i = 0; i < 64; ++i)
        static_cast<uint8_t*>(source.memory.mapped)[i] = static_cast<uint8_t>(i * 5 + 1);
    std::memset(destination.memory.mapped, 0, 64);
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    // Source offset 8, destination offset 0, size 32: destination byte 0 gets source byte 8, which
    // is 8 * 5 + 1 = 41, and byte 31 gets source byte 39, which is 196. Bytes 32 to 63 must keep
    // their zeros.
    const VkBufferCopy copy = {8, 0, 32};
    recorder.CopyBuffer(source.buffer, destination.buffer, 1, &copy);
    VKCommandBuffer* recorders[] = {&recorder};
    // The queue carries the recorder pointers, not their contents, so each recorder has to stay
    // alive until Sync() returns.
    executor.ExecuteRecorders(recorders, 1);
    executor.Submit(m_Fence);
    // Sync() waits for the executor to run its commands, not for the GPU. The fence wait after it
    // is what makes the copied bytes ready to read.
    executor.Sync();
    WaitForFence();
    ASSERT_EQ(s_Submits.size(), 1u);
    EXPECT_EQ(s_Submits[0].fence, m_Fence);
    EXPECT_EQ(s_Submits[0].waitCount, 0u);
    EXPECT_EQ(s_Submits[0].signalCount, 0u);
    EXPECT_EQ(s_Submits[0].commandBuffers.size(), 1u) << "the primary the copy was replayed into";
    EXPECT_FALSE(m_Primary->HasOpenCommandBuffer());
    const uint8_t* bytes = static_cast<const uint8_t*>(destination.memory.mapped);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(bytes[i], i < 32 ? static_cast<uint8_t>((i + 8) * 5 + 1) : 0) << i;
}

TEST_P(VKTaskExecutorTest, AStoredWaitSemaphoreIsWaitedOnByTheNextSubmitOnly)
{
    VKTaskExecutor& executor = MakeExecutor();
    SignalAcquired();
    executor.SetWaitSemaphore(2, m_Acquired);
    // This submit takes the semaphore. The second must not wait on it again: nothing signals it a
    // second time, so that wait would never end.
    executor.Submit(VK_NULL_HANDLE);
    executor.Submit(m_Fence);
    executor.Sync();
    WaitForFence();
    ASSERT_EQ(s_Submits.size(), 2u);
    EXPECT_EQ(s_Submits[0].waitCount, 1u);
    EXPECT_EQ(s_Submits[0].waitSemaphore, m_Acquired);
    EXPECT_EQ(s_Submits[0].waitStage, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT));
    EXPECT_TRUE(s_Submits[0].commandBuffers.empty()) << "nothing was recorded: the submit list goes as it is";
    EXPECT_EQ(s_Submits[1].waitCount, 0u);
    // The image index outlives the submit, while the semaphore is cleared by it.
    EXPECT_EQ(executor.GetAcquiredImageIndexForTesting(), 2);
    EXPECT_EQ(executor.GetWaitSemaphoreForTesting(), VK_NULL_HANDLE);
}

TEST_P(VKTaskExecutorTest, BarriersLeftByAReplayBeginAndEndThePrimaryAtTheSubmit)
{
    VKTaskExecutor& executor = MakeExecutor();
    HostBuffer buffer = MakeBuffer(64);
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer.buffer;
    barrier.size = VK_WHOLE_SIZE;
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &barrier);
    CommandLog log;
    CommandLog::Name(buffer.buffer, "B");
    VKCommandBuffer* recorders[] = {&recorder};
    executor.ExecuteRecorders(recorders, 1);
    // The replay opened the primary and left the barrier pending. Submit ends the primary
    // first, so the barrier needs the primary begun again, and ended, before the submit.
    executor.Submit(VK_NULL_HANDLE);
    executor.Sync();
    ASSERT_EQ(s_Submits.size(), 1u);
    // The first buffer is the one the replay opened and Submit ended; the second was begun for the
    // pending barrier alone.
    ASSERT_EQ(s_Submits[0].commandBuffers.size(), 2u);
    EXPECT_NE(s_Submits[0].commandBuffers[0], s_Submits[0].commandBuffers[1]);
    const std::string primary = CommandLog::NameOf(s_Submits[0].commandBuffers[1]);
    ASSERT_EQ(CommandLog::Lines().size(), 1u);
    // src and dst are the stage masks, transfer 0x1000 and host 0x4000, not the access masks. One
    // line in the log means the barrier was recorded once, and its name ties it to the second
    // buffer.
    EXPECT_EQ(CommandLog::Lines()[0], "vkCmdPipelineBarrier " + primary + " src=0x1000 dst=0x4000 flags=0x0 memory=0 buffers=1 B images=0");
    EXPECT_TRUE(executor.GetReplayStateForTesting().pendingBarriers.empty());
    EXPECT_TRUE(executor.GetReplayStateForTesting().submitList.empty());
}

// The present itself is shown on a window under X11 (VKSwapChainTests). With nothing to present
// the frame is submitted alone: a render-finished semaphore signalled for no present would still
// be signalled when the next frame signals it.
TEST_P(VKTaskExecutorTest, SubmitAndPresentWithNothingToPresentSubmitsWithoutSignalling)
{
    VKTaskExecutor& executor = MakeExecutor();
    EXPECT_NE(executor.GetRenderFinishedSemaphore(), VK_NULL_HANDLE) << "made whatever the mode";
    // A second frame shows that the wait was really consumed: the semaphore must be unsignalled
    // before SignalAcquired() may signal it again.
    for (int frame = 0; frame < 2; ++frame)
    {
        SignalAcquired();
        executor.SetWaitSemaphore(1, m_Acquired);
        executor.SubmitAndPresent(nullptr, 1, m_Fence);
        executor.Sync();
        WaitForFence();
        // A fence must be unsignalled when it is handed to a submit, so it is reset for the next
        // frame.
        g_Vulkan.vkResetFences(m_Device, 1, &m_Fence);
    }
    ASSERT_EQ(s_Submits.size(), 2u);
    for (const SubmitRecord& submit : s_Submits)
    {
        EXPECT_EQ(submit.waitSemaphore, m_Acquired);
        EXPECT_EQ(submit.signalCount, 0u);
        EXPECT_EQ(submit.fence, m_Fence);
    }
}

TEST_P(VKTaskExecutorTest, ObjectsJobDevicesAndWorkerSemaphoresAreHandledInQueueOrder)
{
    VKTaskExecutor& executor = MakeExecutor();
    Semaphore workersDone;
    CountedObject shared;
    std::atomic<int> destroyed{0};
    auto* owned = MORIX_NEW(OwnedObject, kMemGfxDevice, &destroyed);
    // A made-up address: the test stack just stores and compares it, so nothing may dereference
    // it.
    auto* jobDevice = reinterpret_cast<VulkanJobGfxDevice*>(uintptr_t(0x1230));
    if (!GetParam())
        workersDone.Signal(); // inline, the wait happens in the call
    executor.WaitOnSemaphore(&workersDone);
    executor.ReleaseObject(&shared);
    executor.DeleteObject(owned);
    executor.DeleteObject(nullptr);
    executor.ReleaseJobDevice(jobDevice);
    if (GetParam())
    {
        // Gives the thread time to run ahead if it ignored the wait. A thread that starts late
        // cannot make the check fail, as the count is then still 0.
        Thread::SleepSeconds(0.02);
        EXPECT_EQ(shared.releases.load(), 0) << "the commands after the wait run only once the workers are done";
        workersDone.Signal();
    }
    executor.Sync();
    EXPECT_EQ(shared.releases.load(), 1);
    EXPECT_EQ(destroyed.load(), 1);
    ASSERT_EQ(m_JobDevices.released.size(), 1u);
    EXPECT_EQ(m_JobDevices.released[0], jobDevice);
}

// A refused submit drops the work, but its frame fence must not stay unsignalled: it is
// submitted alone, and when that fails too the ring is told to count it as finished.
struct FailedSubmitCase
{
    int failingSubmits;
    size_t submitsSeen;
};

TEST_P(VKTaskExecutorTest, ARefusedSubmitIsReportedAndTheFrameFenceStillRetires)
{
    // With 1 failure the work is refused and the fence-only submit reaches the driver. With 2 the
    // counter goes 2, 1, 0 and both are refused, so the driver never sees the fence. The hook
    // records two submits either way.
    const FailedSubmitCase cases[] = {{1, 2}, {2, 2}};
    for (const FailedSubmitCase& c : cases)
    {
        SCOPED_TRACE(c.failingSubmits);
        s_Submits.clear();
        FenceRing ring;
        ring.Init(m_Device, 1);
        uint64_t frameValue = 0;
        const VkFence fence = ring.AcquireFence(m_Device, frameValue);
        VKTaskExecutor& executor = MakeExecutor(&ring);
        test::ConsoleLineCapture console;
        s_FailingSubmits = c.failingSubmits;
        executor.Submit(fence);
        executor.Sync();
        // One line in both cases: a refused fence-only submit adds no second report.
        ASSERT_EQ(console.Lines().size(), 1u);
        EXPECT_EQ(console.Lines()[0],
                  "Vulkan error VK_ERROR_OUT_OF_DEVICE_MEMORY (-2) file: Runtime/GfxDevice/vulkan/VKTaskExecutor, line: 800\n");
        ASSERT_EQ(s_Submits.size(), c.submitsSeen);
        EXPECT_EQ(s_Submits[1].fence, fence);
        EXPECT_EQ(s_Submits[1].commandBuffers.size(), 0u);
        // Every fence is in flight, so this waits for the oldest: it must come back.
        ring.RetireCompleted(m_Device);
        // In the second case no GPU signal can have produced this 1; it comes from the ring being
        // told that the fence is finished.
        EXPECT_EQ(ring.GetCompletedValue(), 1u);
        EXPECT_EQ(ring.GetInFlightCount(), 0u);
        // The executor has a pointer to the ring, which is local to this iteration, so it must go
        // before the ring is shut down.
        m_Executor.reset();
        ring.Shutdown(m_Device);
    }
}

// The queue's bytes, read by the test in place of the thread (not started).
using VKTaskExecutorQueueTest = test::VulkanTest;

TEST_F(VKTaskExecutorQueueTest, CommandsAreLaidOutAsTabledAndCommittedWhole)
{
    VKTaskExecutor executor(nullptr, *Context(), true, nullptr, nullptr);
    CrossThreadStream* queue = executor.GetQueueForTesting();
    ASSERT_NE(queue, nullptr);
    // Invented handles with distinct halves, so a truncated or swapped value would show. They
    // never reach Vulkan because the thread is not started.
    const auto semaphore = reinterpret_cast<VkSemaphore>(uintptr_t(0x1111222233334444));
    const auto fence = reinterpret_cast<VkFence>(uintptr_t(0x5555666677778888));
    auto* first = reinterpret_cast<VKCommandBuffer*>(uintptr_t(0xA0));
    auto* second = reinterpret_cast<VKCommandBuffer*>(uintptr_t(0xB0));
    auto* swapChain = reinterpret_cast<VKSwapChain*>(uintptr_t(0xC0));
    VKCommandBuffer* recorders[] = {first, second};
    executor.SetWaitSemaphore(7, semaphore);
    executor.Submit(fence);
    executor.ExecuteRecorders(recorders, 2);
    executor.SubmitAndPresent(swapChain, 3, fence);
    executor.ClearPrimaryRecorder();
    ASSERT_FALSE(executor.GetThread()->IsRunning());
    executor.Sync(); // no thread: returns at once

    // Offset, then the 4- or 8-byte value expected there.
    struct Field
    {
        uint32_t offset;
        uint32_t size;
        uint64_t value;
    };
    // Each command is a 4-byte id followed by its arguments, with 8-byte values aligned to 8.
    // Submit has its id at 16 and its fence at 24, which leaves 20 to 23 as padding. The gaps at
    // 20, 60 and 76 are not compared. The last id, at 88, ends the stream at 92 bytes.
    const Field fields[] = {
        {0, 4, 1},
        {4, 4, 7},
        {8, 8, 0x1111222233334444},
        {16, 4, 4},
        {24, 8, 0x5555666677778888},
        {32, 4, 5},
        {36, 4, 2},
        {40, 8, 0xA0},
        {48, 8, 0xB0},
        {56, 4, 8},
        {64, 8, 0xC0},
        {72, 4, 3},
        {80, 8, 0x5555666677778888},
        {88, 4, 3},
    };
    ASSERT_TRUE(queue->HasDataToRead());
    // Read as the thread would, to see that the reader's alignment rules meet the writer's.
    queue->ReadBytes(92, 4);
    const uint8_t* bytes = queue->GetReadBuffer();
    for (const Field& field : fields)
    {
        // Starts at zero so that a 4-byte field fills the low half on a little-endian host and
        // compares equal as 64 bits.
        uint64_t value = 0;
        std::memcpy(&value, bytes + field.offset, field.size);
        EXPECT_EQ(value, field.value) << "offset " << field.offset;
    }
    EXPECT_FALSE(queue->HasDataToRead());
    queue->ReadReleaseData();
}

TEST_F(VKTaskExecutorQueueTest, AnUnknownCommandIsSkippedAndTheLoopGoesOn)
{
    VKTaskExecutor executor(nullptr, *Context(), true, nullptr, nullptr);
    CrossThreadStream* queue = executor.GetQueueForTesting();
    // An id with no arguments, written by hand and therefore committed by hand. The reader has to
    // consume exactly these 4 bytes, or the next command would be read from the wrong place.
    queue->WriteValue(uint32_t(13));
    queue->WriteSubmitData();
    executor.SetWaitSemaphore(5, VK_NULL_HANDLE);
    executor.StartThread();
    executor.Sync();
    // The index can be 5 only if the command queued behind the unknown one was decoded and run.
    EXPECT_EQ(executor.GetAcquiredImageIndexForTesting(), 5);
    executor.Shutdown();
    EXPECT_FALSE(executor.GetThread()->IsRunning());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
