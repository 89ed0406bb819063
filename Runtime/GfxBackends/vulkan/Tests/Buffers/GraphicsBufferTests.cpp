/*
 * Tests the engine-side graphics buffer: when it swaps its Vulkan buffer for another, which
 * barriers it records, when it appears in the compute registry, and how data and counters are read
 * back. The fixture adds a staging ring and a command recorder to the buffer fixture. A test opens
 * the recorder for the next frame, uses the buffer, submits, and then completes the frame so that
 * the release queue can let go of what the GPU has finished with. Barriers are observed by
 * replacing vkCmdPipelineBarrier while a log object lives.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Every buffer barrier recorded while it lives: stages and the first barrier's accesses. One
// lives at a time.
struct BarrierLog
{
    struct Entry
    {
        VkPipelineStageFlags src;
        VkPipelineStageFlags dst;
        VkAccessFlags srcAccess;
        VkAccessFlags dstAccess;
        VkBuffer buffer;
    };
    BarrierLog() : override(g_Vulkan.vkCmdPipelineBarrier, &Record)
    {
        // The entries are static and outlast a log, so a new log starts by emptying them.
        Entries().clear();
        Real() = override.Original();
    }
    // Static because the replaced entry point is a plain function with no pointer to a log object;
    // the same holds for Real().
    static std::vector<Entry>& Entries()
    {
        static std::vector<Entry> entries;
        return entries;
    }
    static PFN_vkCmdPipelineBarrier& Real()
    {
        static PFN_vkCmdPipelineBarrier real = nullptr;
        return real;
    }
    static VKAPI_ATTR void VKAPI_CALL Record(VkCommandBuffer cb, VkPipelineStageFlags src, VkPipelineStageFlags dst,
                                             VkDependencyFlags flags, uint32_t memoryCount, const VkMemoryBarrier* memory,
                                             uint32_t bufferCount, const VkBufferMemoryBarrier* buffers, uint32_t imageCount,
                                             const VkImageMemoryBarrier* images)
    {
        // Calls without a buffer barrier are forwarded but not logged, so memory and image
        // barriers do not disturb the counts.
        if (bufferCount != 0)
            Entries().push_back({src, dst, buffers[0].srcAccessMask, buffers[0].dstAccessMask, buffers[0].buffer});
        Real()(cb, src, dst, flags, memoryCount, memory, bufferCount, buffers, imageCount, images);
    }
    test::VulkanEntryPointOverride<PFN_vkCmdPipelineBarrier> override;
};

class GraphicsBufferTest : public test::BufferTest
{
protected:
    void SetUp() override
    {
        test::BufferTest::SetUp();
        // The base SetUp must have run: Manager() is built on the device and release queue made
        // there. This call also creates the fixture's manager, before a test can show other memory
        // types.
        m_Staging.emplace(Manager(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 4096, false, 16, RingMemoryMode::HostVisible, nullptr);
        m_Recorder.emplace(m_Device, Context()->queueFamilyIndex);
    }
    void TearDown() override
    {
        m_Recorder.reset();
        // The ring was made from the base fixture's manager, which the base TearDown destroys, so
        // it has to go first.
        m_Staging.reset();
        // Buffers still queued go before the manager that made them.
        if (m_ReleaseQueue)
            m_ReleaseQueue->DestroyAll();
        // Destroyed after the queue is drained, since queued buffers may come from it, and before
        // the base takes down the queue and the device.
        m_TwoHeaps.reset();
        test::BufferTest::TearDown();
    }

    GfxBufferDesc Desc(uint64_t size, uint32_t target, int32_t usage)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = static_cast<int32_t>(target);
        desc.usage = usage;
        return desc;
    }
    GraphicsBufferServices Services(BufferManager& manager, bool discrete = false) { return {&manager, nullptr, discrete}; }
    // Opens the recorder for the next frame, as the device does at a frame start.
    VKCommandBuffer& Open()
    {
        // m_NextFrame is the value the coming submission will carry, so buffers used through this
        // recorder are tied to that frame.
        m_Recorder->Reset(m_NextFrame);
        m_Recorder->Begin(VKCommandBufferMode::Primary);
        return *m_Recorder;
    }
    // The device's finish: submit what was recorded and wait for the GPU.
    static void Finish(void* test)
    {
        // GetData takes a plain function and a user pointer, hence the static method and the cast.
        // The recorder is ended afterwards and needs Open() before it records again.
        auto* self = static_cast<GraphicsBufferTest*>(test);
        self->SubmitAndWait(self->m_Recorder->End());
    }
    // Frames up to now are done: the fence ring passes them.
    void CompleteFrames()
    {
        // An empty submission, there for its fence alone. The order counts: the wait lets the
        // fence signal, RetireCompleted moves the ring past the frame, and only then can Collect
        // free buffers waiting for it. SubmitAndWait by itself does not do this.
        SubmitFrame(VK_NULL_HANDLE);
        g_Vulkan.vkQueueWaitIdle(Context()->graphicsQueue);
        m_Fences.RetireCompleted(m_Device);
        m_ReleaseQueue->Collect();
    }

    std::optional<VKRingBuffer> m_Staging;
    std::optional<VKCommandBuffer> m_Recorder;
    // Kept in the fixture rather than in the one test that fills it, because its buffers can sit
    // in the release queue until TearDown.
    std::optional<BufferManager> m_TwoHeaps;
};

TEST_F(GraphicsBufferTest, TheAccessRuleRecordsOnlyTheHazardsOnTheWholeBuffer)
{
    // A row gives the state tracked so far, the next access, the barrier expected between them,
    // and the state that must be tracked afterwards.
    struct Case
    {
        const char* name;
        BufferAccessState tracked;
        BufferAccessState next;
        bool barrier;
        VkAccessFlags barrierSrcAccess;
        VkAccessFlags barrierDstAccess;
        BufferAccessState after;
    };
    const VkPipelineStageFlags cs = VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    const VkPipelineStageFlags vs = VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    const VkPipelineStageFlags fs = VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    const VkPipelineStageFlags host = VK_PIPELINE_STAGE_HOST_BIT;
    const VkPipelineStageFlags transfer = VK_PIPELINE_STAGE_TRANSFER_BIT;
    // A write on either side of an earlier use needs a barrier. After a read, a write only has to
    // wait for the stages, so both access masks are 0. Two reads need none, but their stages and
    // accesses are merged, so that a later write waits for both: vertex then fragment leaves vs |
    // fs.
    const Case cases[] = {
        {"never used", {0, 0}, {vs, VK_ACCESS_SHADER_READ_BIT}, false, 0, 0, {vs, VK_ACCESS_SHADER_READ_BIT}},
        {"write then write",
         {cs, VK_ACCESS_SHADER_WRITE_BIT},
         {host, VK_ACCESS_HOST_WRITE_BIT},
         true,
         VK_ACCESS_SHADER_WRITE_BIT,
         VK_ACCESS_HOST_WRITE_BIT,
         {host, VK_ACCESS_HOST_WRITE_BIT}},
        {"write then read",
         {transfer, VK_ACCESS_TRANSFER_WRITE_BIT},
         {vs, VK_ACCESS_SHADER_READ_BIT},
         true,
         VK_ACCESS_TRANSFER_WRITE_BIT,
         VK_ACCESS_SHADER_READ_BIT,
         {vs, VK_ACCESS_SHADER_READ_BIT}},
        {"read then write",
         {cs, VK_ACCESS_SHADER_READ_BIT},
         {transfer, VK_ACCESS_TRANSFER_WRITE_BIT},
         true,
         0,
         0,
         {transfer, VK_ACCESS_TRANSFER_WRITE_BIT}},
        {"read then read",
         {vs, VK_ACCESS_SHADER_READ_BIT},
         {fs, VK_ACCESS_UNIFORM_READ_BIT},
         false,
         0,
         0,
         {vs | fs, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT}},
    };
    HostBuffer buffer = MakeBuffer(64);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKCommandBuffer& recorder = Open();
        BarrierLog log;
        BufferAccessState state = c.tracked;
        // Updates the state in place and records into the recorder just opened, so the log holds
        // this row's barrier and no other.
        TransitionBufferAccess(state, recorder, buffer.buffer, c.next.stages, c.next.access);
        ASSERT_EQ(BarrierLog::Entries().size(), c.barrier ? 1u : 0u);
        if (c.barrier)
        {
            const BarrierLog::Entry& e = BarrierLog::Entries()[0];
            EXPECT_EQ(e.src, c.tracked.stages);
            EXPECT_EQ(e.dst, c.next.stages);
            EXPECT_EQ(e.srcAccess, c.barrierSrcAccess);
            EXPECT_EQ(e.dstAccess, c.barrierDstAccess);
            EXPECT_EQ(e.buffer, buffer.buffer);
        }
        EXPECT_EQ(state.stages, c.after.stages);
        EXPECT_EQ(state.access, c.after.access);
        // Finished within the row, because the next Open() resets the same recorder.
        SubmitAndWait(recorder.End());
    }
}

TEST_F(GraphicsBufferTest, StaticUpdatesWriteIntoANewBufferAndTheOldOneWaitsForTheGpu)
{
    GraphicsBuffer buffer(Services(Manager()), Desc(64, kGraphicsBufferVertex, 0), 1, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(buffer.GetCurrentBuffer(), nullptr) << "vertex buffers get their first buffer lazily";
    std::vector<uint8_t> bytes(64, 0x5A);
    // Works without recorder or staging ring because the buffer's memory is mapped. The size of 0
    // stands for the whole buffer, as the comparison of 64 bytes shows.
    buffer.Update(bytes.data(), nullptr, nullptr, 0, 0, 0);
    VulkanBuffer* first = buffer.GetCurrentBuffer();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first->GetMapped(), bytes.data(), 64), 0);
    VKCommandBuffer& recorder = Open();
    // Ties the buffer to the frame being recorded; from here on its contents may not be
    // overwritten.
    EXPECT_EQ(buffer.GetBufferForUse(recorder), first->GetBuffer());
    // Taken as a baseline, so the checks below count just what this update adds to the queue.
    const size_t queued = m_ReleaseQueue->GetQueuedCount();
    bytes.assign(64, 0x33);
    // 16 bytes at offset 8. The write goes to a new buffer, and byte 8 of that one is the first to
    // show 0x33.
    buffer.Update(bytes.data(), nullptr, nullptr, 0, 16, 8);
    ASSERT_NE(buffer.GetCurrentBuffer(), nullptr);
    EXPECT_NE(buffer.GetCurrentBuffer(), first);
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), queued + 1) << "the buffer the frame uses waits for it";
    EXPECT_EQ(static_cast<const uint8_t*>(buffer.GetCurrentBuffer()->GetMapped())[8], 0x33);
    SubmitAndWait(recorder.End());
    // The GPU is already idle here, but the old buffer leaves the queue only when the fence ring
    // has passed its frame.
    CompleteFrames();
    EXPECT_EQ(m_ReleaseQueue->GetQueuedCount(), queued);
}

TEST_F(GraphicsBufferTest, ADynamicBufferInUseGetsAFreshOneAndReusesTheOldestOnceTheGpuIsPast)
{
    GraphicsBuffer buffer(Services(Manager()), Desc(256, kGraphicsBufferVertex, 1), 2, nullptr, nullptr, nullptr, 0);
    // The first write makes the buffer; until GetBufferForUse is called, no frame depends on it.
    ASSERT_NE(buffer.BeginWrite(0), nullptr);
    buffer.EndWrite();
    VulkanBuffer* first = buffer.GetCurrentBuffer();
    VKCommandBuffer& recorder = Open();
    buffer.GetBufferForUse(recorder);
    // In use by the frame being recorded: a fresh buffer, not a wait.
    uint8_t* second = static_cast<uint8_t*>(buffer.BeginWrite(16));
    ASSERT_NE(second, nullptr);
    EXPECT_NE(buffer.GetCurrentBuffer(), first);
    // The pointer already includes the offset: 16 bytes into the fresh buffer's mapping.
    EXPECT_EQ(second, static_cast<uint8_t*>(buffer.GetCurrentBuffer()->GetMapped()) + 16);
    // The first buffer is kept aside for reuse instead of being released.
    EXPECT_EQ(buffer.GetRetiredCount(), 1u);
    VulkanBuffer* secondBuffer = buffer.GetCurrentBuffer();
    // The frame completes; the second buffer is used by the next one.
    SubmitAndWait(recorder.End());
    CompleteFrames();
    VKCommandBuffer& next = Open();
    // Puts the second buffer in use, so the following write cannot stay on it and has to look at
    // the retired ones.
    buffer.GetBufferForUse(next);
    ASSERT_NE(buffer.BeginWrite(0), nullptr);
    EXPECT_EQ(buffer.GetCurrentBuffer(), first) << "the oldest retired buffer, past the GPU, comes back";
    // Still one: the first buffer left the retired list and the second took its place.
    EXPECT_EQ(buffer.GetRetiredCount(), 1u);
    EXPECT_NE(secondBuffer, first);
    SubmitAndWait(next.End());
}

TEST_F(GraphicsBufferTest, AComputeBufferWrittenByAShaderThenOnTheHostGetsOneBarrier)
{
    GraphicsBuffer buffer(Services(Manager()), Desc(64, kGraphicsBufferStructured, 0), 3, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(buffer.GetCurrentBuffer(), nullptr) << "compute buffers are made at once";
    VKCommandBuffer& recorder = Open();
    // Held in an optional so that this log can end before the next begins.
    std::optional<BarrierLog> log(std::in_place);
    // The first use of a fresh buffer needs no barrier. The read after it waits for this write,
    // and the second read adds nothing.
    buffer.Transition(recorder, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    buffer.Transition(recorder, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    buffer.Transition(recorder, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_READ_BIT);
    ASSERT_EQ(BarrierLog::Entries().size(), 1u) << "two reads in a row need no second barrier";
    log.reset(); // one log at a time: each forwards to the entry it replaced
    SubmitAndWait(recorder.End());
    CompleteFrames();
    VKCommandBuffer& next = Open();
    // Recorded while no log lives, so a barrier this transition needs is not counted; the log then
    // sees the update alone.
    buffer.Transition(next, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_ACCESS_SHADER_WRITE_BIT);
    log.emplace();
    const uint32_t value = 7;
    // Writes 4 bytes at offset 0 through the mapping, not by a GPU copy, so the barrier goes from
    // the shader write to the host stage.
    buffer.Update(&value, &next, &*m_Staging, next.GetFrameValue(), 4, 0);
    ASSERT_EQ(BarrierLog::Entries().size(), 1u);
    EXPECT_EQ(BarrierLog::Entries()[0].src, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT));
    EXPECT_EQ(BarrierLog::Entries()[0].dst, static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_HOST_BIT));
    EXPECT_EQ(BarrierLog::Entries()[0].srcAccess, static_cast<VkAccessFlags>(VK_ACCESS_SHADER_WRITE_BIT));
    EXPECT_EQ(BarrierLog::Entries()[0].dstAccess, static_cast<VkAccessFlags>(VK_ACCESS_HOST_WRITE_BIT));
    SubmitAndWait(next.End());
}

// The registry as a map that notes every call.
struct RecordingRegistry final : ComputeBufferRegistry
{
    void RegisterBuffer(int32_t id, GraphicsBuffer* buffer) override
    {
        calls.push_back("register " + std::to_string(id));
        // emplace keeps an entry that is already there, so a second registration under a live id
        // would show in the calls but not replace the buffer.
        buffers.emplace(id, buffer);
    }
    GraphicsBuffer* FindBuffer(int32_t id) const override
    {
        const auto found = buffers.find(id);
        return found != buffers.end() ? found->second : nullptr;
    }
    void UnregisterBuffer(int32_t id) override
    {
        calls.push_back("unregister " + std::to_string(id));
        buffers.erase(id);
    }
    std::map<int32_t, GraphicsBuffer*> buffers;
    std::vector<std::string> calls;
};

// A buffer of a compute kind is found by its id from its making to its end; others never enter.
TEST_F(GraphicsBufferTest, ComputeBuffersEnterTheRegistryByIdWhileTheyLive)
{
    struct Case
    {
        uint32_t target;
        bool registered;
    };
    const Case cases[] = {
        {kGraphicsBufferStructured, true},
        {kGraphicsBufferRaw | kGraphicsBufferAppend, true},
        {kGraphicsBufferVertex, false},
    };
    for (const Case& c : cases)
    {
        // Declared outside the inner scope because the buffer reaches for it in its destructor and
        // must not outlive it.
        RecordingRegistry registry;
        GraphicsBufferServices services = Services(Manager());
        services.computeBuffers = &registry;
        {
            // The scope ends the buffer's life, so that the lookup after it sees the effect of the
            // destructor.
            GraphicsBuffer buffer(services, Desc(64, c.target, 0), 9, nullptr, nullptr, nullptr, 0);
            EXPECT_EQ(registry.FindBuffer(9), c.registered ? &buffer : nullptr) << c.target;
        }
        EXPECT_EQ(registry.FindBuffer(9), nullptr) << c.target;
        // Kinds that register must do so under the buffer's own id before any other call; the
        // others may make no call, not even to unregister.
        if (c.registered)
            EXPECT_EQ(registry.calls.front(), "register 9") << c.target;
        else
            EXPECT_TRUE(registry.calls.empty()) << c.target;
    }
}

// GetData returns the requested bytes whether the buffer is mapped or read through a copy, and
// never reads past the buffer's end.
TEST_F(GraphicsBufferTest, GetDataReadsTheRangeThroughTheMappingOrThroughStaging)
{
    // A device with separate device-local and host-visible memory; it lasts the whole test, as
    // the buffers ask for their memory types when they are made. The driver has one type, which
    // every allocation then really takes.
    ShowMemoryTypes({VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT}, 0x3);
    static PFN_vkAllocateMemory s_RealAllocate = nullptr;
    test::VulkanEntryPointOverride<PFN_vkAllocateMemory> allocate(
        g_Vulkan.vkAllocateMemory, [](VkDevice device, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks* callbacks,
                                      VkDeviceMemory* memory) {
            // The manager may pick type 1, which the driver does not have. Only the index handed
            // to the driver is changed, so the manager goes on treating the memory as the type it
            // chose.
            VkMemoryAllocateInfo real = *info;
            real.memoryTypeIndex = 0;
            return s_RealAllocate(device, &real, callbacks, memory);
        });
    s_RealAllocate = allocate.Original();
    // Made while the two types are shown. The fixture's own manager dates from SetUp and still
    // works with the real type.
    BufferManager& twoHeaps = m_TwoHeaps.emplace(Context()->physicalDevice, m_Device, *m_ReleaseQueue);
    // Values from 1 to 190 in steps of 3, all different and none equal to the 0xEE (238) filler
    // used below.
    std::vector<uint8_t> contents(64);
    for (size_t i = 0; i < contents.size(); ++i)
        contents[i] = static_cast<uint8_t>(i * 3 + 1);
    struct Case
    {
        const char* name;
        BufferManager* manager;
        bool discrete;
        bool mapped;
    };
    // The same reads run twice: once on mapped memory, once on a buffer with no mapping, whose
    // bytes must be copied to staging by the GPU.
    const Case cases[] = {{"host-visible", &Manager(), false, true}, {"device-local", &twoHeaps, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        VKCommandBuffer& upload = Open();
        {
            // The initial contents go in through this recorder and the ring, so in the
            // device-local case the upload is still unsubmitted when the first read is asked for.
            GraphicsBuffer buffer(Services(*c.manager, c.discrete), Desc(64, kGraphicsBufferStructured, 0), 4, contents.data(), &upload,
                                  &*m_Staging, upload.GetFrameValue());
            ASSERT_NE(buffer.GetCurrentBuffer(), nullptr);
            EXPECT_EQ(buffer.GetCurrentBuffer()->GetMapped() != nullptr, c.mapped);
            // Four bytes longer than the read of 16, so a write past the requested length would
            // show.
            std::vector<uint8_t> read(20, 0xEE);
            ASSERT_TRUE(buffer.GetData(read.data(), 16, 32, upload, &Finish, this));
            for (size_t i = 0; i < 20; ++i)
                EXPECT_EQ(read[i], i < 16 ? contents[32 + i] : 0xEE) << i;
            // 16 bytes at 60 of 64: the last 4 arrive, nothing past them is touched.
            std::vector<uint8_t> tail(16, 0xEE);
            VKCommandBuffer& again = Open();
            ASSERT_TRUE(buffer.GetData(tail.data(), 16, 60, again, &Finish, this));
            EXPECT_EQ(std::memcmp(tail.data(), contents.data() + 60, 4), 0);
            EXPECT_EQ(tail[4], 0xEE);
            EXPECT_FALSE(buffer.GetData(tail.data(), 4, 64, again, nullptr, nullptr)) << "nothing lies at the end";
        }
        // The buffer has just gone out of scope; this lets the queue free what it left behind
        // before the next row.
        CompleteFrames();
    }
}

TEST_F(GraphicsBufferTest, CopyCountWritesFourBytesAtTheOffsetAndLeavesTheRest)
{
    // An append buffer carries a counter in a Vulkan buffer of its own; a plain structured one has
    // none.
    GraphicsBuffer append(Services(Manager()), Desc(64, kGraphicsBufferAppend, 0), 5, nullptr, nullptr, nullptr, 0);
    ASSERT_NE(append.GetCounterBuffer(), nullptr);
    GraphicsBuffer structured(Services(Manager()), Desc(64, kGraphicsBufferStructured, 0), 6, nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(structured.GetCounterBuffer(), nullptr);
    std::vector<uint8_t> filler(32, 0xEE);
    VKCommandBuffer& recorder = Open();
    GraphicsBuffer arguments(Services(Manager()), Desc(32, kGraphicsBufferIndirectArguments, 0), 7, filler.data(), &recorder, &*m_Staging,
                             recorder.GetFrameValue());
    EXPECT_NE(arguments.GetCurrentBuffer()->GetUsage() & VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT, 0u);
    // Recorded ahead of CopyCount in the same command buffer, so the copy picks up this value.
    append.SetCounterValue(0xABCD1234u, recorder, &*m_Staging, recorder.GetFrameValue());
    append.CopyCount(arguments, 12, recorder);
    // Ignored: no counter, and a count that would not fit.
    structured.SetCounterValue(1, recorder, &*m_Staging, recorder.GetFrameValue());
    structured.CopyCount(arguments, 0, recorder);
    // 4 bytes at 30 would end at 34, past the 32 of the target. Had this or the copy to 0 gone
    // through, the filler there would be changed.
    append.CopyCount(arguments, 30, recorder);
    std::vector<uint8_t> read(32);
    // The counter write and the copy are merely recorded so far; Finish is what submits them and
    // waits.
    ASSERT_TRUE(arguments.GetData(read.data(), 32, 0, recorder, &Finish, this));
    for (size_t i = 0; i < 32; ++i)
    {
        uint8_t expected = 0xEE;
        // The counter is stored with its low byte first: 0x34, 0x12, 0xCD, 0xAB at offsets 12 to
        // 15.
        if (i >= 12 && i < 16)
            expected = static_cast<uint8_t>(0xABCD1234u >> (8 * (i - 12)));
        EXPECT_EQ(read[i], expected) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
