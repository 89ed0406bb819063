/*
 * Checks how a Vulkan command recorder turns calls into either real vkCmd calls or records in a
 * byte stream. Deferred recording is tested by comparing the stream with offsets worked out by
 * hand, direct recording by comparing the text lines a command log gathers. The usual order is
 * Begin with a mode, then commands, End, and Reset with a frame value before the recorder is used
 * again. Other tests cover stream growth, gathered barriers, the reuse of command buffer handles
 * and what a secondary buffer inherits.
 */
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a handle from a plain number that can be recognised in the stream. No Vulkan object stands
// behind it, so it may only go into deferred commands: those store the value, whereas a direct
// call would hand it to the driver.
template<class Handle>
Handle FakeHandle(uint64_t value)
{
    return reinterpret_cast<Handle>(value);
}

// The bytes a stream must hold, written at the offsets the stream format gives; the bytes no
// Put covers are padding and may hold anything.
class ExpectedStream
{
public:
    explicit ExpectedStream(size_t size) : m_Bytes(size, 0), m_Defined(size, false) {}
    void Put32(size_t offset, uint32_t value) { Put(offset, &value, 4); }
    void Put64(size_t offset, uint64_t value) { Put(offset, &value, 8); }
    // The bounds check is an ASSERT, which leaves only this function: a write past the end is
    // reported and skipped, and the test goes on.
    void Put(size_t offset, const void* bytes, size_t count)
    {
        ASSERT_LE(offset + count, m_Bytes.size());
        std::memcpy(m_Bytes.data() + offset, bytes, count);
        for (size_t i = 0; i < count; ++i)
            m_Defined[offset + i] = true;
    }
    // The size test returns on a mismatch, so the loop can't read past a shorter stream. The loop
    // uses EXPECT and so reports each differing byte with its offset, which leads to the field
    // that is wrong.
    void Check(const AlignedByteBuffer& stream) const
    {
        ASSERT_EQ(stream.size(), m_Bytes.size());
        for (size_t i = 0; i < m_Bytes.size(); ++i)
            if (m_Defined[i])
                EXPECT_EQ(stream.data()[i], m_Bytes[i]) << "byte " << i;
    }

private:
    std::vector<uint8_t> m_Bytes;
    // Parallel to m_Bytes and true where Put has written. Without it an expected zero couldn't be
    // told from padding.
    std::vector<bool> m_Defined;
};

// Adds nothing of its own; the device, the context and the helpers for buffers, passes and
// framebuffers come from the base.
class VKCommandBufferTest : public test::RecordingTest
{
};

// An InsideRenderPass recorder defers even while its buffer is open, so these commands end up as
// bytes. A record starts with a 4-byte opcode directly after the previous record, and 64-bit
// fields and structures start at the next multiple of 8. CopyBuffer at 88 therefore leaves 92 to
// 95 unused, while the opcode of EndRenderPass at 252 ends at 256 and its first handle follows
// without a gap.
TEST_F(VKCommandBufferTest, DeferredRecordsHoldTheStreamLayout)
{
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    EXPECT_EQ(recorder.GetMode(), VKCommandBufferMode::Closed);
    EXPECT_EQ(recorder.GetStream().capacity(), 1024u);
    const VkCommandBuffer secondary = recorder.Begin(VKCommandBufferMode::InsideRenderPass);
    ASSERT_NE(secondary, VK_NULL_HANDLE);

    VkImageMemoryBarrier imageBarrier;
    // Clears pNext too, which is copied with the rest of the structure and compared as 0 at 16 +
    // 8.
    std::memset(&imageBarrier, 0, sizeof(imageBarrier));
    imageBarrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    imageBarrier.srcAccessMask = 0x100;
    imageBarrier.dstAccessMask = 0x800;
    imageBarrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    imageBarrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
    imageBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    imageBarrier.image = FakeHandle<VkImage>(0x1234);
    imageBarrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 1, 2, 3, 4};
    recorder.ImageBarrier(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &imageBarrier);

    const VkBufferCopy copy = {16, 32, 48};
    recorder.CopyBuffer(FakeHandle<VkBuffer>(0x1111), FakeHandle<VkBuffer>(0x2222), 1, &copy);

    VkClearValue clears[2];
    // A clear value is a 16-byte union and depthStencil fills only 8 bytes of it. The zeroes set
    // here are what the comparison expects at 240 and 244.
    std::memset(clears, 0, sizeof(clears));
    clears[0].color.float32[0] = 0.25f;
    clears[1].depthStencil = {0.5f, 7};
    VkRenderPassBeginInfo begin;
    std::memset(&begin, 0, sizeof(begin));
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = FakeHandle<VkRenderPass>(0xA0);
    begin.framebuffer = FakeHandle<VkFramebuffer>(0xF0);
    begin.renderArea = {{1, 2}, {30, 40}};
    begin.clearValueCount = 2;
    begin.pClearValues = clears;
    recorder.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    // The recorder tracks the current pass at once, although the command itself is only a record
    // so far.
    EXPECT_EQ(recorder.GetRenderPass(), begin.renderPass);
    EXPECT_EQ(recorder.GetFramebuffer(), begin.framebuffer);
    recorder.NextSubpass();
    recorder.EndRenderPass(FakeHandle<VkRenderPass>(0xA0), FakeHandle<VkRenderPass>(0xB0));
    EXPECT_EQ(recorder.GetRenderPass(), VK_NULL_HANDLE);
    recorder.WriteTimestamp(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, FakeHandle<VkQueryPool>(0x5555), 3);
    recorder.CopyQueryResults(FakeHandle<VkQueryPool>(0x5555), 4, FakeHandle<VkBuffer>(0x6666));
    // End writes one last record with the handle it returns: the ExecuteSecondary at 320.
    EXPECT_EQ(recorder.End(), secondary);

    // Written out from the format: record, offset of its opcode p, its fields.
    ExpectedStream expected(336);
    // ImageBarriers at 0: stages and count at 4, 8, 12; the barrier at 16 (72 bytes).
    expected.Put32(0, 4);
    expected.Put32(4, 0x1);
    expected.Put32(8, 0x1000);
    expected.Put32(12, 1);
    expected.Put32(16 + 0, VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    expected.Put64(16 + 8, 0);
    expected.Put32(16 + 16, 0x100);
    expected.Put32(16 + 20, 0x800);
    expected.Put32(16 + 24, VK_IMAGE_LAYOUT_UNDEFINED);
    expected.Put32(16 + 28, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    expected.Put32(16 + 32, VK_QUEUE_FAMILY_IGNORED);
    expected.Put32(16 + 36, VK_QUEUE_FAMILY_IGNORED);
    expected.Put64(16 + 40, 0x1234);
    const uint32_t range[5] = {VK_IMAGE_ASPECT_COLOR_BIT, 1, 2, 3, 4};
    // The range takes 20 bytes and ends at 84; the structure is padded to 72 bytes and ends at 88,
    // where the next opcode sits.
    expected.Put(16 + 48, range, sizeof(range));
    // CopyBuffer at 88: P = 96.
    expected.Put32(88, 8);
    expected.Put64(96, 0x1111);
    expected.Put64(104, 0x2222);
    expected.Put32(112, 1);
    // The count ends at 116, so the 24-byte region starts at 120 and the record ends at 144.
    expected.Put64(120, 16);
    expected.Put64(128, 32);
    expected.Put64(136, 48);
    // BeginRenderPass at 144: P = 152, the begin info (64 bytes), then the clear values at 216.
    expected.Put32(144, 1);
    expected.Put32(152 + 0, VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    expected.Put64(152 + 8, 0);
    expected.Put64(152 + 16, 0xA0);
    expected.Put64(152 + 24, 0xF0);
    const int32_t area[4] = {1, 2, 30, 40};
    expected.Put(152 + 32, area, sizeof(area));
    expected.Put32(152 + 48, 2);
    // The begin info is copied as it is, so this field holds the address of the caller's array.
    // The values themselves follow at 216.
    expected.Put64(152 + 56, reinterpret_cast<uint64_t>(clears));
    const float quarter = 0.25f;
    const float half = 0.5f;
    // Two values of 16 bytes each: the colour from 216 to 231, then depth, stencil and eight zero
    // bytes from 232 to 247.
    expected.Put(216, &quarter, 4);
    expected.Put32(220, 0);
    expected.Put32(224, 0);
    expected.Put32(228, 0);
    expected.Put(232, &half, 4);
    expected.Put32(236, 7);
    expected.Put32(240, 0);
    expected.Put32(244, 0);
    // NextSubpass at 248.
    expected.Put32(248, 3);
    // EndRenderPass at 252: P = 256.
    expected.Put32(252, 2);
    expected.Put64(256, 0xA0);
    expected.Put64(264, 0xB0);
    // WriteTimestamp at 272: stage at 276, Q = 280.
    expected.Put32(272, 16);
    expected.Put32(276, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    expected.Put64(280, 0x5555);
    expected.Put32(288, 3);
    // CopyQueryResults at 292: P = 296.
    expected.Put32(292, 17);
    expected.Put64(296, 0x5555);
    expected.Put32(304, 4);
    // The query index ends at 308, so the handle moves up to 312.
    expected.Put64(312, 0x6666);
    // ExecuteSecondary at 320: P = 328.
    expected.Put32(320, 0);
    // Ends at 336, the size given to the expected stream.
    expected.Put64(328, reinterpret_cast<uint64_t>(secondary));
    expected.Check(recorder.GetStream());
    recorder.Reset(1);
}

// The recorder is never begun, so the copies are deferred. When an array doesn't fit, the capacity
// grows by the larger of 1,024 and the array's size: 1024 + 1200 = 2224 first, then 2224 + 1024 =
// 3248, because 984 is below the step.
TEST_F(VKCommandBufferTest, StreamGrowsByTheLargerOfStepAndRecord)
{
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    std::vector<VkBufferCopy> regions(50);
    for (size_t i = 0; i < regions.size(); ++i)
        regions[i] = {i, i * 2, i * 3};
    // The handles at 8 and 16, the count at 24; the 1,200-byte array at 32 passes the capacity
    // and grows it by its own size.
    recorder.CopyBuffer(FakeHandle<VkBuffer>(1), FakeHandle<VkBuffer>(2), 50, regions.data());
    EXPECT_EQ(recorder.GetStream().size(), 32u + 1200u);
    EXPECT_EQ(recorder.GetStream().capacity(), 1024u + 1200u);
    EXPECT_EQ(std::memcmp(recorder.GetStream().data() + 32, regions.data(), 1200), 0);
    // The next array (984 bytes at 1,264) ends past 2,224: a growth by the step.
    std::vector<VkBufferCopy> more(41);
    recorder.CopyBuffer(FakeHandle<VkBuffer>(1), FakeHandle<VkBuffer>(2), 41, more.data());
    // The second record starts at 1,232: handles at 1,240 and 1,248, count at 1,256, array from
    // 1,264 to 2,248.
    EXPECT_EQ(recorder.GetStream().size(), 2248u);
    EXPECT_EQ(recorder.GetStream().capacity(), 2224u + 1024u);
    // Reset rewinds and keeps the memory.
    recorder.Reset(5);
    EXPECT_EQ(recorder.GetStream().size(), 0u);
    EXPECT_EQ(recorder.GetStream().capacity(), 3248u);
    EXPECT_EQ(recorder.GetFrameValue(), 5u);
}

// Checks both directions: a direct copy adds a log line and leaves the stream alone, a deferred
// one does the reverse. An open buffer isn't enough for a direct copy, as the InsideRenderPass
// case shows.
TEST_F(VKCommandBufferTest, DirectOrDeferredFollowsModeAndOpenBuffer)
{
    test::CommandLog log;
    // Real buffers, because the direct cases pass them on to Vulkan.
    HostBuffer source = MakeBuffer(64);
    HostBuffer destination = MakeBuffer(64);
    const VkBufferCopy copy = {0, 0, 64};
    struct Case
    {
        VKCommandBufferMode mode;
        bool open;
        bool direct;
    };
    const Case cases[] = {
        {VKCommandBufferMode::Primary, true, true},
        {VKCommandBufferMode::OutsideRenderPass, true, true},
        {VKCommandBufferMode::InsideRenderPass, true, false},
        {VKCommandBufferMode::Primary, false, false},
        {VKCommandBufferMode::OutsideRenderPass, false, false},
    };
    for (const Case& c : cases)
    {
        VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
        recorder.Begin(c.mode);
        if (!c.open)
            recorder.End();
        // Taken after End, which adds a record of its own; measured earlier, that record would be
        // mistaken for the copy.
        const size_t before = recorder.GetStream().size();
        test::CommandLog::Lines().clear();
        recorder.CopyBuffer(source.buffer, destination.buffer, 1, &copy);
        EXPECT_EQ(test::CommandLog::Lines().size(), c.direct ? 1u : 0u) << int(c.mode) << c.open;
        EXPECT_EQ(recorder.GetStream().size() != before, !c.direct) << int(c.mode) << c.open;
        if (c.open)
            recorder.End();
        recorder.Reset(1);
    }
}

// A primary issues buffer barriers right away and collects their destination stages and accesses.
// The collected masks become the source of one global barrier, issued before a render pass begins
// or at End, and are then zero again. Here vertex shader 0x8 and vertex input 0x4 give stages 0xc;
// uniform read 0x8 and vertex attribute read 0x4 give the same number for the accesses.
TEST_F(VKCommandBufferTest, PrimaryBufferBarriersGatherIntoOneGlobalBarrier)
{
    test::CommandLog log;
    HostBuffer buffer = MakeBuffer(64);
    test::CommandLog::Name(buffer.buffer, "buffer");
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    test::CommandLog::Name(recorder.Begin(VKCommandBufferMode::Primary), "P");
    VkBufferMemoryBarrier barriers[2] = {};
    for (VkBufferMemoryBarrier& barrier : barriers)
    {
        barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.buffer = buffer.buffer;
        barrier.size = VK_WHOLE_SIZE;
    }
    barriers[0].dstAccessMask = VK_ACCESS_UNIFORM_READ_BIT;
    barriers[1].dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT;
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 2,
                           barriers);
    // Repeats a stage and an access already collected. The masks are combined bit by bit, so both
    // stay at 0xc.
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT, 1, barriers + 1);
    EXPECT_EQ(recorder.GetPendingBarrierStages(), uint32_t(VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT));
    EXPECT_EQ(recorder.GetPendingBarrierAccess(), uint32_t(VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT));

    // The direct begin issues the gathered barrier; inside the pass a primary drops them,
    // accumulators untouched.
    VkImageView view = MakeColorTarget();
    VkRenderPass pass = MakeRenderPass(false);
    VkFramebuffer framebuffer = MakeFramebuffer(pass, view);
    VkClearValue clear = {};
    VkRenderPassBeginInfo begin = {};
    begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
    begin.renderPass = pass;
    begin.framebuffer = framebuffer;
    begin.renderArea = {{0, 0}, {4, 4}};
    begin.clearValueCount = 1;
    begin.pClearValues = &clear;
    test::CommandLog::Name(pass, "A");
    test::CommandLog::Name(framebuffer, "F");
    recorder.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    // Counted after the begin has logged the gathered barrier and itself, so a barrier issued
    // inside the pass would show as a difference.
    const size_t linesInPass = test::CommandLog::Lines().size();
    EXPECT_EQ(recorder.GetPendingBarrierStages(), 0u);
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, 1, barriers);
    EXPECT_EQ(test::CommandLog::Lines().size(), linesInPass);
    EXPECT_EQ(recorder.GetPendingBarrierStages(), 0u);
    EXPECT_EQ(recorder.GetPendingBarrierAccess(), 0u);
    recorder.EndRenderPass(pass, VK_NULL_HANDLE);
    recorder.End();
    EXPECT_EQ(recorder.GetPendingBarrierStages(), 0u);
    EXPECT_EQ(recorder.GetPendingBarrierAccess(), 0u);
    // The opcode at 0 and a 64-bit handle at 8 make 16 bytes.
    EXPECT_TRUE(recorder.GetStream().size() == 16u) << "only the ended buffer is recorded";

    // No barrier follows the end of the pass: the one given inside it left nothing for End to
    // issue.
    const std::vector<std::string> expected = {
        "vkCmdPipelineBarrier P src=0x1000 dst=0xc flags=0x0 memory=0 buffers=2 buffer buffer images=0",
        "vkCmdPipelineBarrier P src=0x1000 dst=0x4 flags=0x0 memory=0 buffers=1 buffer images=0",
        // The direct begin issues the gathered barrier first.
        "vkCmdPipelineBarrier P src=0xc dst=0x8000 flags=0x0 memory=1 (0xc->0x61) buffers=0 images=0",
        "vkCmdBeginRenderPass P A F contents=0 clears=1 0.000000",
        "vkCmdEndRenderPass P",
    };
    EXPECT_EQ(test::CommandLog::Lines(), expected);
    // The wait has to come before Reset, since a command buffer must not be reset while the queue
    // may still be executing it.
    SubmitAndWait(recorder.GetUsedList()[0]);
    recorder.Reset(1);
}

// No render pass begins here, so it falls to End to issue what was collected: compute stage 0x800
// and shader read 0x20 become the source of the closing barrier.
TEST_F(VKCommandBufferTest, EndIssuesThePendingGlobalBarrier)
{
    test::CommandLog log;
    HostBuffer buffer = MakeBuffer(64);
    VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
    test::CommandLog::Name(recorder.Begin(VKCommandBufferMode::Primary), "P");
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_HOST_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = buffer.buffer;
    barrier.size = VK_WHOLE_SIZE;
    recorder.BufferBarrier(VK_PIPELINE_STAGE_HOST_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 1, &barrier);
    const VkCommandBuffer ended = recorder.End();
    // Entry 0 is the buffer barrier itself, entry 1 the one End adds. The ASSERT protects the
    // index below.
    ASSERT_EQ(test::CommandLog::Lines().size(), 2u);
    EXPECT_EQ(test::CommandLog::Lines()[1],
              "vkCmdPipelineBarrier P src=0x800 dst=0x8000 flags=0x0 memory=1 (0x20->0x61) buffers=0 images=0");
    SubmitAndWait(ended);
    recorder.Reset(1);
}

// With the capability off, Reset moves the used buffers to the free list in the order they were
// begun. With it on, the free list stays empty, since destroying a pool also frees its command
// buffers.
TEST_F(VKCommandBufferTest, ResetRecyclesHandlesUnlessThePoolIsMadeAnew)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are shared global state, so the value is kept here and put back after the
    // loop.
    const bool saved = caps.vkRecreateCommandPoolOnReset;
    for (const bool recreate : {false, true})
    {
        caps.vkRecreateCommandPoolOnReset = recreate;
        VKCommandBuffer recorder(m_Device, Context()->queueFamilyIndex);
        std::vector<VkCommandBuffer> first;
        for (int i = 0; i < 3; ++i)
        {
            first.push_back(recorder.Begin(VKCommandBufferMode::Primary));
            recorder.End();
        }
        const VkCommandPool pool = recorder.GetCommandPool();
        recorder.Reset(2);
        EXPECT_EQ(recorder.GetMode(), VKCommandBufferMode::Closed);
        EXPECT_TRUE(recorder.GetUsedList().empty());
        if (recreate)
        {
            EXPECT_TRUE(recorder.GetFreeList().empty());
            EXPECT_NE(recorder.GetCommandPool(), VK_NULL_HANDLE);
            (void)pool;
            // Handles of the destroyed pool never come back (a new pool may reuse values,
            // but not through the free list).
            const VkCommandBuffer fresh = recorder.Begin(VKCommandBufferMode::Primary);
            EXPECT_EQ(recorder.GetUsedList().size(), 1u);
            EXPECT_TRUE(recorder.GetFreeList().empty());
            EXPECT_NE(fresh, VK_NULL_HANDLE);
            recorder.End();
        }
        else
        {
            ASSERT_EQ(recorder.GetFreeList().size(), 3u);
            for (size_t i = 0; i < 3; ++i)
                EXPECT_EQ(recorder.GetFreeList()[i], first[i]);
            // Begin takes them from the end of the free list.
            EXPECT_EQ(recorder.Begin(VKCommandBufferMode::Primary), first[2]);
            recorder.End();
            // End doesn't return a buffer to the free list, only Reset does. first[2] is thus
            // still in use and the next one from the back is first[1].
            EXPECT_EQ(recorder.Begin(VKCommandBufferMode::Primary), first[1]);
            recorder.End();
        }
        recorder.Reset(3);
    }
    caps.vkRecreateCommandPoolOnReset = saved;
}

// Catches what is handed to vkBeginCommandBuffer. The secondary inside a pass gets the continue
// flag, the pass and the framebuffer. The outside one gets none of these, even though a pass is
// given, but still has an inheritance structure, which Vulkan requires for secondary buffers.
TEST_F(VKCommandBufferTest, SecondariesContinueARenderPassOnlyWithPassAndFramebuffer)
{
    PFN_vkBeginCommandBuffer realBegin = g_Vulkan.vkBeginCommandBuffer;
    // Static because a lambda used as a plain function pointer can't capture. They outlive the
    // test body, hence the clearing before use.
    static std::vector<VkCommandBufferBeginInfo> s_Begins;
    static std::vector<VkCommandBufferInheritanceInfo> s_Inheritance;
    static PFN_vkBeginCommandBuffer s_Real = nullptr;
    // Read before the override is in place. If the lambda called through g_Vulkan instead, it
    // would reach itself again without end.
    s_Real = realBegin;
    s_Begins.clear();
    s_Inheritance.clear();
    test::VulkanEntryPointOverride<PFN_vkBeginCommandBuffer> begin(
        g_Vulkan.vkBeginCommandBuffer, [](VkCommandBuffer cb, const VkCommandBufferBeginInfo* info) {
            // This copy keeps only the pInheritanceInfo pointer, whose target may be gone after
            // the call. The inheritance is therefore copied separately, and the pointer is later
            // only compared with null. A null one adds an empty entry, so both vectors keep the
            // same indices.
            s_Begins.push_back(*info);
            s_Inheritance.push_back(info->pInheritanceInfo != nullptr ? *info->pInheritanceInfo : VkCommandBufferInheritanceInfo{});
            return s_Real(cb, info);
        });
    VkImageView view = MakeColorTarget();
    VkRenderPass pass = MakeRenderPass(false);
    VkFramebuffer framebuffer = MakeFramebuffer(pass, view);
    VKCommandBuffer primary(m_Device, Context()->queueFamilyIndex);
    VKCommandBuffer inside(m_Device, Context()->queueFamilyIndex);
    VKCommandBuffer outside(m_Device, Context()->queueFamilyIndex);
    primary.Begin(VKCommandBufferMode::Primary);
    primary.End();
    inside.Begin(VKCommandBufferMode::InsideRenderPass, pass, framebuffer, 0);
    inside.End();
    outside.Begin(VKCommandBufferMode::OutsideRenderPass, pass, VK_NULL_HANDLE, 0);
    outside.End();
    ASSERT_EQ(s_Begins.size(), 3u);
    EXPECT_EQ(s_Begins[0].flags, uint32_t(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT));
    EXPECT_EQ(s_Begins[0].pInheritanceInfo, nullptr);
    EXPECT_EQ(s_Begins[1].flags, uint32_t(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT | VK_COMMAND_BUFFER_USAGE_RENDER_PASS_CONTINUE_BIT));
    EXPECT_EQ(s_Inheritance[1].renderPass, pass);
    EXPECT_EQ(s_Inheritance[1].framebuffer, framebuffer);
    EXPECT_EQ(s_Begins[2].flags, uint32_t(VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT));
    EXPECT_NE(s_Begins[2].pInheritanceInfo, nullptr);
    EXPECT_EQ(s_Inheritance[2].renderPass, VK_NULL_HANDLE);
    EXPECT_EQ(s_Inheritance[2].framebuffer, VK_NULL_HANDLE);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
