/*
 * Tests the Vulkan ring buffer: where allocations land in a chunk, what happens to a chunk that is
 * full, which bytes are flushed and whether threads can allocate together. An allocation carries a
 * frame value, and a chunk left behind may be reused or released only after the fences report that
 * frame as completed. To control that moment, the fixture submits a frame that waits on an event,
 * and ReleaseGpu lets it finish. Tests that depend on it read m_NextFrame before allocating, so
 * the value must match the frame submitted afterwards.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"
#include "Runtime/GfxBackends/vulkan/Tests/Fixtures/HeldGpuEvent.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kMiB = 1024 * 1024;

// The host event that holds the GPU on a frame until the test sets it.
class RingBufferTest : public test::BufferTest
{
protected:
    void SetUp() override
    {
        test::BufferTest::SetUp();
        // A failed ASSERT here ends SetUp and GoogleTest skips the test body, but TearDown still
        // runs, then with an empty m_Recorder.
        ASSERT_TRUE(m_Hold.Create(Context()->instance, m_Device));
        m_Recorder.emplace(m_Device, Context()->queueFamilyIndex);
    }
    void TearDown() override
    {
        // The event and the recorder were made on the fixture's device, so both go before the base
        // fixture is torn down.
        m_Hold.Destroy(Context()->graphicsQueue);
        m_Recorder.reset();
        test::BufferTest::TearDown();
    }

    // Submits the current frame held by the event; answers its frame value.
    uint64_t SubmitHeldFrame()
    {
        m_Recorder->Reset(m_NextFrame);
        const VkCommandBuffer commands = m_Recorder->Begin(VKCommandBufferMode::Primary);
        // The wait is recorded at the very top of the pipe, in a command buffer that holds nothing
        // else, so the frame cannot complete before the event is set.
        m_Hold.RecordWait(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT);
        return SubmitFrame(m_Recorder->End());
    }
    void ReleaseGpu()
    {
        // The event has to be set before the queue wait, which would otherwise never return. The
        // fences are retired last, so that callers see the frame as completed.
        m_Hold.Set();
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        m_Fences.RetireCompleted(m_Device);
    }

    test::HeldGpuEvent m_Hold;
    std::optional<VKCommandBuffer> m_Recorder;
};

// A 100 byte request still reports size 100, but the next one starts at the following multiple of
// 256. The pattern is written through the second allocation's mapped address and copied back by
// the GPU, which shows that address and offset mean the same bytes.
TEST_F(RingBufferTest, AllocationsBumpByTheAlignmentAndTheGpuReadsThem)
{
    VKRingBuffer ring(Manager(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4 * kMiB, false, 256,
                      RingMemoryMode::HostVisible, nullptr);
    EXPECT_FALSE(ring.NeedsFlush());
    const RingAllocation first = ring.AllocateWithoutRecorder(100, 1);
    const RingAllocation second = ring.AllocateWithoutRecorder(100, 1);
    ASSERT_NE(first.cpuAddress, nullptr);
    EXPECT_EQ(first.offset, 0u);
    EXPECT_EQ(second.offset, 256u);
    EXPECT_EQ(first.size, 100u);
    EXPECT_EQ(second.buffer, first.buffer);
    EXPECT_EQ(static_cast<uint8_t*>(second.cpuAddress), static_cast<uint8_t*>(first.cpuAddress) + 256);
    // The product passes 255 from i = 86 on (258 becomes 2); the check below applies the same
    // cast, so both sides wrap alike.
    for (int i = 0; i < 100; ++i)
        static_cast<uint8_t*>(second.cpuAddress)[i] = static_cast<uint8_t>(i * 3);

    HostBuffer readBack = MakeBuffer(100);
    std::memset(readBack.memory.mapped, 0, 100);
    m_Recorder->Reset(1);
    const VkCommandBuffer commands = m_Recorder->Begin(VKCommandBufferMode::Primary);
    const VkBufferCopy copy = {second.offset, 0, 100};
    m_Recorder->CopyBuffer(second.buffer, readBack.buffer, 1, &copy);
    ASSERT_EQ(m_Recorder->End(), commands);
    SubmitAndWait(commands);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(static_cast<uint8_t*>(readBack.memory.mapped)[i], static_cast<uint8_t>(i * 3)) << i;
}

// 2 MiB and 3 MiB do not fit together in a 4 MiB chunk. The large request gets a bigger chunk, and
// the old one goes to the release queue instead of staying in the retired list.
TEST_F(RingBufferTest, ALargeRequestReleasesTheRetiredChunksOnceTheGpuIsPastThem)
{
    VKRingBuffer ring(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4 * kMiB, false, 256, RingMemoryMode::HostVisible, nullptr);
    const uint64_t frame = m_NextFrame;
    const VkBuffer firstBuffer = ring.AllocateWithoutRecorder(2 * kMiB, frame).buffer;
    const RingAllocation large = ring.AllocateWithoutRecorder(3 * kMiB, frame);
    ASSERT_NE(large.cpuAddress, nullptr);
    EXPECT_NE(large.buffer, firstBuffer);
    EXPECT_EQ(large.offset, 0u);
    ASSERT_NE(ring.GetCurrentChunk(), nullptr);
    EXPECT_EQ(ring.GetCurrentChunk()->capacity, 12 * kMiB);
    EXPECT_EQ(ring.GetRetiredCount(), 0u);
    // The first chunk's buffer waits for its frame.
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), 1u);
    ASSERT_EQ(SubmitHeldFrame(), frame);
    // The frame is submitted but held, so retiring finds nothing completed and Collect must keep
    // the buffer.
    m_Fences.RetireCompleted(m_Device);
    m_ReleaseQueue->Collect();
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), 1u);
    ReleaseGpu();
    m_ReleaseQueue->Collect();
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), 0u);
}

// Four allocations of 1024 fill a 4096 byte chunk, so each fifth one forces a change of chunk. The
// first change happens with the frame incomplete and the second after it completed, and only the
// second may return to chunk 0.
TEST_F(RingBufferTest, ARetiredChunkIsReusedOnlyOnceItsFrameHasCompleted)
{
    VKRingBuffer ring(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, 256, RingMemoryMode::HostVisible, nullptr);
    const uint64_t frame = m_NextFrame;
    const VkBuffer chunk0 = ring.AllocateWithoutRecorder(1024, frame).buffer;
    for (int i = 0; i < 3; ++i)
        ring.AllocateWithoutRecorder(1024, frame);
    // Full: the fifth retires chunk 0 at this frame, still in flight, so a new chunk is made.
    const RingAllocation inFlight = ring.AllocateWithoutRecorder(1024, frame);
    EXPECT_NE(inFlight.buffer, chunk0);
    EXPECT_EQ(inFlight.offset, 0u);
    EXPECT_EQ(ring.GetRetiredCount(), 1u);
    EXPECT_EQ(ring.GetCurrentChunk()->capacity, 4096u);
    ASSERT_EQ(SubmitHeldFrame(), frame);
    ReleaseGpu();
    // The next frame fills chunk 1; chunk 0 is past the GPU and comes back, from offset 0.
    const uint64_t next = m_NextFrame;
    for (int i = 0; i < 3; ++i)
        ring.AllocateWithoutRecorder(1024, next);
    const RingAllocation reused = ring.AllocateWithoutRecorder(1024, next);
    EXPECT_EQ(reused.buffer, chunk0);
    EXPECT_EQ(reused.offset, 0u);
    // Chunk 1 has taken the place of chunk 0 in the retired list. Swapping them this way releases
    // nothing, so the queue stays empty.
    EXPECT_EQ(ring.GetRetiredCount(), 1u);
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), 0u);
}

TEST_F(RingBufferTest, NonCoherentMemoryIsFlushedInWholeAtomsOnce)
{
    // Leaves one memory type that is host visible but not coherent, so that CPU writes need an
    // explicit flush.
    ShowMemoryTypes({VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT}, 0x1);
    // Declared before the ring, which gets its address, so that it is destroyed after the ring.
    MappedMemoryFlushList flushList(false, m_Device);
    VKRingBuffer ring(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 4096, false, 64, RingMemoryMode::HostVisible, &flushList);
    ASSERT_TRUE(ring.NeedsFlush());
    ASSERT_EQ(Manager().GetNonCoherentAtomSize(), 64u);
    ring.AllocateWithoutRecorder(10, 1);
    ring.AllocateWithoutRecorder(20, 1);
    // The requests of 10 and 20 bytes each take a whole 64 byte step, so 128 bytes are in use.
    EXPECT_EQ(ring.GetCurrentChunk()->allocatedOffset.load(), 128u);
    test::BufferTest::FlushRecorder flushes;
    ring.Flush();
    EXPECT_EQ(flushList.GetPendingCountForTesting(), 1u);
    // Nothing was allocated since the last flush, so a second call must not queue another range.
    ring.Flush();
    EXPECT_EQ(flushList.GetPendingCountForTesting(), 1u);
    flushList.Flush();
    ASSERT_EQ(test::BufferTest::FlushRecorder::Ranges().size(), 1u);
    const VkMappedMemoryRange range = test::BufferTest::FlushRecorder::Ranges()[0];
    // The reference stays usable to the end of the test because the third allocation ends at 192
    // of 4096 bytes and so keeps the same chunk.
    const DeviceMemoryAllocation& memory = ring.GetCurrentChunk()->hostBuffer->GetAllocation();
    EXPECT_EQ(range.memory, memory.memory);
    EXPECT_EQ(range.offset, memory.offset + 0);
    EXPECT_EQ(range.size, 128u);
    // 10 more bytes: the flush starts at the atom holding the flushed offset.
    ring.AllocateWithoutRecorder(10, 1);
    ring.Flush();
    flushList.Flush();
    ASSERT_EQ(test::BufferTest::FlushRecorder::Ranges().size(), 2u);
    EXPECT_EQ(test::BufferTest::FlushRecorder::Ranges()[1].offset, memory.offset + 128);
    EXPECT_EQ(test::BufferTest::FlushRecorder::Ranges()[1].size, 64u);
}

// Each thread fills its allocations with its own number, so an overlap between threads shows up as
// a foreign byte, and the sorted list shows a range handed out twice, even to one thread.
TEST_F(RingBufferTest, EightThreadsGetDisjointRanges)
{
    VKRingBuffer ring(Manager(), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT, 16384, false, 64, RingMemoryMode::HostVisible, nullptr);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 500;
    // Sized before the threads start: each thread appends only to its own inner vector, so no lock
    // is needed.
    std::vector<std::vector<RingAllocation>> results(kThreads);
    std::vector<std::thread> threads;
    const uint64_t frame = m_NextFrame;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
            {
                // 48 bytes occupy a 64 byte step. All threads use one frame that is never
                // submitted, so no retired chunk can come back and repeat a range.
                const RingAllocation allocation = ring.AllocateWithoutRecorder(48, frame);
                if (allocation.cpuAddress != nullptr)
                    std::memset(allocation.cpuAddress, t + 1, allocation.size);
                results[t].push_back(allocation);
            }
        });
    // The checks wait for all threads to finish, so no result is read while it is being written.
    for (std::thread& thread : threads)
        thread.join();
    std::vector<std::pair<VkBuffer, uint64_t>> ranges;
    for (int t = 0; t < kThreads; ++t)
        for (const RingAllocation& allocation : results[t])
        {
            ASSERT_NE(allocation.cpuAddress, nullptr);
            ranges.emplace_back(allocation.buffer, allocation.offset);
            // Nobody else wrote into it.
            for (uint64_t i = 0; i < allocation.size; ++i)
                ASSERT_EQ(static_cast<uint8_t*>(allocation.cpuAddress)[i], t + 1);
        }
    std::sort(ranges.begin(), ranges.end());
    // Sorting puts equal pairs of buffer and offset side by side, so comparing neighbours is
    // enough to find a duplicate.
    EXPECT_EQ(std::adjacent_find(ranges.begin(), ranges.end()), ranges.end());
    // 4,000 allocations of 64 bytes fill 16 chunks of 256.
    EXPECT_GE(ring.GetRetiredCount(), 15u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
