/*
 * Tests how recorded command streams are replayed into a primary command buffer. Tests fill one or
 * more recorders, pass them to Replay, and compare the Vulkan calls captured by CommandLog with an
 * expected list, or check copied bytes or collected handles. One CommandReplayState is shared by
 * the recorders of a test, so a begun framebuffer or a waiting barrier carries from one recorder
 * to the next. Finish then flushes what is still pending and submits the primary. Log lines are
 * cleared just before the replay, so calls made while recording do not count.
 */
#include "Runtime/GfxBackends/vulkan/Commands/ReplayRecorders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Tests/Commands/CommandLog.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::CommandLog;

// The executor's side: a primary recorder "P" that receives the replay, submitted and waited
// for by Finish, so the validation layer sees every replayed command run.
class ReplayRecordersTest : public test::RecordingTest
{
protected:
    // The base SetUp runs first because the primary is built from m_Device and Context(). The
    // state keeps a raw pointer into m_Primary, so the optional must not be emplaced again during
    // a test.
    void SetUp() override
    {
        test::RecordingTest::SetUp();
        m_Log.emplace();
        m_Primary.emplace(m_Device, Context()->queueFamilyIndex);
        m_State.primary = &*m_Primary;
        CommandLog::Name(m_Primary->Begin(VKCommandBufferMode::Primary), "P");
    }
    // The primary and the recorders were built from m_Device, so they are destroyed before the
    // base class tears down.
    void TearDown() override
    {
        m_Log.reset();
        m_Primary.reset();
        m_Recorders.clear();
        test::RecordingTest::TearDown();
    }

    // Recorders are held by unique_ptr so that a returned reference stays valid when a later call
    // makes the vector grow; tests hold several at once.
    VKCommandBuffer& MakeRecorder()
    {
        m_Recorders.push_back(std::make_unique<VKCommandBuffer>(m_Device, Context()->queueFamilyIndex));
        return *m_Recorders.back();
    }
    // Recorders are replayed in argument order, and nothing is submitted here. m_State keeps what
    // is pending until Finish.
    void Replay(std::initializer_list<VKCommandBuffer*> recorders)
    {
        std::vector<VKCommandBuffer*> list(recorders);
        ReplayRecorders(m_State, list.data(), static_cast<uint32_t>(list.size()));
    }
    // What the executor does at its submit.
    void Finish()
    {
        // Barriers that no later record needed are still waiting in m_State. They must go into the
        // primary before End closes it.
        FlushPendingBarriers(m_State, m_Primary->GetCommandBuffer());
        m_State.ResetForSubmit();
        SubmitAndWait(m_Primary->End());
    }
    // The returned struct points at m_Clear, a fixture member, so it stays valid after this call.
    // Its red value of 0.5 is what the log shows as "clears=1 0.500000".
    VkRenderPassBeginInfo BeginInfo(VkRenderPass pass, VkFramebuffer framebuffer)
    {
        VkRenderPassBeginInfo begin = {};
        begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
        begin.renderPass = pass;
        begin.framebuffer = framebuffer;
        begin.renderArea = {{0, 0}, {4, 4}};
        begin.clearValueCount = 1;
        begin.pClearValues = &m_Clear;
        return begin;
    }
    // An ended secondary inside the recorder's current pass, named for the log.
    void Secondary(VKCommandBuffer& recorder, VkRenderPass pass, VkFramebuffer framebuffer, const char* name, uint32_t subpass = 0)
    {
        // The name belongs to the handle Begin returns, which is how the buffer shows up in a
        // vkCmdExecuteCommands line.
        CommandLog::Name(recorder.Begin(VKCommandBufferMode::InsideRenderPass, pass, framebuffer, subpass), name);
        recorder.End();
    }

    std::optional<CommandLog> m_Log;
    std::optional<VKCommandBuffer> m_Primary;
    std::vector<std::unique_ptr<VKCommandBuffer>> m_Recorders;
    CommandReplayState m_State;
    VkClearValue m_Clear = {{{0.5f, 0.0f, 0.0f, 1.0f}}};
};

TEST_F(ReplayRecordersTest, SecondariesOfARenderPassRunInOneExecuteBetweenBeginAndEnd)
{
    VkImageView view = MakeColorTarget();
    VkRenderPass a = MakeRenderPass(false);
    // B is handed to EndRenderPass but must not be used: F has not been begun before in this
    // replay, so A is expected.
    VkRenderPass b = MakeRenderPass(true);
    VkFramebuffer framebuffer = MakeFramebuffer(a, view);
    CommandLog::Name(a, "A");
    CommandLog::Name(framebuffer, "F");
    VKCommandBuffer& recorder = MakeRecorder();
    // A plain secondary first (no render pass to continue).
    recorder.Begin(VKCommandBufferMode::InsideRenderPass);
    recorder.End();
    {
        // The caller's begin info and clear values may be gone before the replay.
        VkClearValue clear = {{{0.75f, 0.0f, 0.0f, 1.0f}}};
        // The local clear value is 0.75 rather than the fixture's 0.5, so the log tells which one
        // reached the replay.
        VkRenderPassBeginInfo begin = BeginInfo(a, framebuffer);
        begin.pClearValues = &clear;
        // Recorded as INLINE, yet the log expects contents=1 (secondary command buffers), since
        // the replay fills the pass through vkCmdExecuteCommands.
        recorder.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
        // Wiping the value shows that the recorder took a copy: a kept pointer could not be relied
        // on to give the expected 0.750000.
        std::memset(&clear, 0, sizeof(clear));
    }
    Secondary(recorder, a, framebuffer, "S1");
    Secondary(recorder, a, framebuffer, "S2");
    // The A and B variants arrive only with the end record, so the replay has to hold back the
    // begin until it knows which pass to use.
    recorder.EndRenderPass(a, b);
    CommandLog::Lines().clear();
    Replay({&recorder});
    Finish();
    // The first ExecuteSecondary (the empty buffer before the pass) is executed alone.
    const std::vector<std::string> expected = {
        "vkCmdExecuteCommands P " + CommandLog::NameOf(recorder.GetUsedList()[0]),
        "vkCmdBeginRenderPass P A F contents=1 clears=1 0.750000",
        "vkCmdExecuteCommands P S1 S2",
        "vkCmdEndRenderPass P",
    };
    EXPECT_EQ(CommandLog::Lines(), expected);
}

TEST_F(ReplayRecordersTest, TheSameFramebufferRightAfterItselfBeginsPassB)
{
    VkImageView view = MakeColorTarget();
    VkRenderPass a = MakeRenderPass(false);
    VkRenderPass b = MakeRenderPass(true);
    VkFramebuffer first = MakeFramebuffer(a, view);
    // F2 shares its view and render pass with F1. The A expected for the third pass therefore
    // shows that framebuffer handles are compared, not the images behind them.
    VkFramebuffer second = MakeFramebuffer(a, view);
    CommandLog::Name(a, "A");
    CommandLog::Name(b, "B");
    CommandLog::Name(first, "F1");
    CommandLog::Name(second, "F2");
    // Each pass in a recorder of its own: the framebuffer begun last carries across them.
    const VkFramebuffer order[] = {first, first, second};
    const char* names[] = {"S1", "S2", "S3"};
    std::vector<VKCommandBuffer*> recorders;
    for (int i = 0; i < 3; ++i)
    {
        VKCommandBuffer& recorder = MakeRecorder();
        recorder.Begin(VKCommandBufferMode::InsideRenderPass, a, order[i]);
        recorder.End();
        // After Reset(1) the empty secondary begun above leaves no line in the expected log,
        // unlike the first test, where it is executed alone.
        recorder.Reset(1);
        const VkRenderPassBeginInfo begin = BeginInfo(a, order[i]);
        recorder.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
        Secondary(recorder, a, order[i], names[i]);
        recorder.EndRenderPass(a, b);
        recorders.push_back(&recorder);
    }
    CommandLog::Lines().clear();
    // All three go through one replay: F1 begins A, F1 again begins B, and F2 differs from the
    // framebuffer before it, so it begins A.
    Replay({recorders[0], recorders[1], recorders[2]});
    Finish();
    const std::vector<std::string> expected = {
        "vkCmdBeginRenderPass P A F1 contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S1", "vkCmdEndRenderPass P",
        "vkCmdBeginRenderPass P B F1 contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S2", "vkCmdEndRenderPass P",
        "vkCmdBeginRenderPass P A F2 contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S3", "vkCmdEndRenderPass P",
    };
    EXPECT_EQ(CommandLog::Lines(), expected);
}

// A pass ended part-way by another recorder and begun again with a KeepRenderPass record keeps
// its own render pass: the final end's A and B were made for the pass's first begin.
TEST_F(ReplayRecordersTest, ABeginFollowedByKeepRenderPassIsBegunAsRecorded)
{
    VkImageView view = MakeColorTarget();
    VkRenderPass a = MakeRenderPass(false);
    VkRenderPass b = MakeRenderPass(true);
    // A third handle, so the log can tell the pass as recorded (K) from either variant named by
    // the final end (A or B).
    VkRenderPass kept = MakeRenderPass(true);
    VkFramebuffer framebuffer = MakeFramebuffer(a, view);
    CommandLog::Name(a, "A");
    CommandLog::Name(b, "B");
    CommandLog::Name(kept, "K");
    CommandLog::Name(framebuffer, "F");
    VKCommandBuffer& first = MakeRecorder();
    const VkRenderPassBeginInfo begin = BeginInfo(a, framebuffer);
    first.Begin(VKCommandBufferMode::InsideRenderPass, a, framebuffer);
    first.End();
    first.Reset(1);
    first.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    Secondary(first, a, framebuffer, "S1");
    // The job's part: the pass ended (no variants), begun again and kept.
    VKCommandBuffer& job = MakeRecorder();
    job.Begin(VKCommandBufferMode::InsideRenderPass, a, framebuffer);
    job.End();
    job.Reset(1);
    // S2 comes from another recorder but belongs to the pass opened by "first", so it is expected
    // in the same execute call as S1.
    Secondary(job, a, framebuffer, "S2");
    // Null variants leave the pass as it was begun, here A.
    job.EndRenderPass(VK_NULL_HANDLE, VK_NULL_HANDLE);
    const VkRenderPassBeginInfo again = BeginInfo(kept, framebuffer);
    job.BeginRenderPass(again, VK_SUBPASS_CONTENTS_INLINE);
    // Marks the begin recorded just above. Without it, the end in "last" would turn K into B,
    // because F was also the framebuffer of the pass before; the "plain" recorder below shows that
    // case.
    job.KeepPendingRenderPass();
    Secondary(job, a, framebuffer, "S3");
    VKCommandBuffer& last = MakeRecorder();
    Secondary(last, a, framebuffer, "S4");
    // Closes the pass begun in "job". A and B are given, but the kept begin must still come out as
    // K.
    last.EndRenderPass(a, b);
    // The same order without the keep: the end's B, as for any pass begun right after itself.
    VKCommandBuffer& plain = MakeRecorder();
    plain.Begin(VKCommandBufferMode::InsideRenderPass, a, framebuffer);
    plain.End();
    plain.Reset(1);
    // Same begin info as in "job", naming K, so the missing keep is what makes the log show B.
    plain.BeginRenderPass(again, VK_SUBPASS_CONTENTS_INLINE);
    Secondary(plain, a, framebuffer, "S5");
    plain.EndRenderPass(a, b);
    CommandLog::Lines().clear();
    Replay({&first, &job, &last, &plain});
    Finish();
    const std::vector<std::string> expected = {
        "vkCmdBeginRenderPass P A F contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S1 S2", "vkCmdEndRenderPass P",
        "vkCmdBeginRenderPass P K F contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S3 S4", "vkCmdEndRenderPass P",
        "vkCmdBeginRenderPass P B F contents=1 clears=1 0.500000", "vkCmdExecuteCommands P S5", "vkCmdEndRenderPass P",
    };
    EXPECT_EQ(CommandLog::Lines(), expected);
}

TEST_F(ReplayRecordersTest, NextSubpassBeginsThePassWithTheFirstSubpassSecondaries)
{
    VkImageView view = MakeColorTarget();
    // Two subpasses, matching the indices 0 and 1 that S1 and S2 are begun with below.
    VkRenderPass pass = MakeRenderPass(false, 2);
    VkFramebuffer framebuffer = MakeFramebuffer(pass, view);
    CommandLog::Name(pass, "A");
    CommandLog::Name(framebuffer, "F");
    VKCommandBuffer& recorder = MakeRecorder();
    recorder.Begin(VKCommandBufferMode::InsideRenderPass, pass, framebuffer);
    recorder.End();
    recorder.Reset(1);
    const VkRenderPassBeginInfo begin = BeginInfo(pass, framebuffer);
    recorder.BeginRenderPass(begin, VK_SUBPASS_CONTENTS_INLINE);
    Secondary(recorder, pass, framebuffer, "S1", 0);
    // S1 must run before the primary moves on, so the begin and S1 are written out at this point.
    // S1 and S2 cannot share one execute call as they would within a single subpass.
    recorder.NextSubpass();
    Secondary(recorder, pass, framebuffer, "S2", 1);
    // Without B the pass stays as begun.
    recorder.EndRenderPass(pass, VK_NULL_HANDLE);
    CommandLog::Lines().clear();
    Replay({&recorder});
    Finish();
    const std::vector<std::string> expected = {
        "vkCmdBeginRenderPass P A F contents=1 clears=1 0.500000",
        "vkCmdExecuteCommands P S1",
        "vkCmdNextSubpass P contents=1",
        "vkCmdExecuteCommands P S2",
        "vkCmdEndRenderPass P",
    };
    EXPECT_EQ(CommandLog::Lines(), expected);
}

TEST_F(ReplayRecordersTest, BarriersWaitForTheNextRecordThatNeedsThemButNotForTimestamps)
{
    VkImage image = VK_NULL_HANDLE;
    MakeColorTarget(&image);
    CommandLog::Name(image, "image");
    HostBuffer source = MakeBuffer(64);
    HostBuffer destination = MakeBuffer(64);
    HostBuffer queries = MakeBuffer(64);
    CommandLog::Name(source.buffer, "src");
    CommandLog::Name(destination.buffer, "dst");
    CommandLog::Name(queries.buffer, "results");
    const VkInstance instance = Context()->instance;
    auto createQueryPool = reinterpret_cast<PFN_vkCreateQueryPool>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkCreateQueryPool"));
    auto destroyQueryPool = reinterpret_cast<PFN_vkDestroyQueryPool>(g_Vulkan.vkGetInstanceProcAddr(instance, "vkDestroyQueryPool"));
    VkQueryPoolCreateInfo poolInfo = {};
    poolInfo.sType = VK_STRUCTURE_TYPE_QUERY_POOL_CREATE_INFO;
    poolInfo.queryType = VK_QUERY_TYPE_TIMESTAMP;
    poolInfo.queryCount = 1;
    VkQueryPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(createQueryPool(m_Device, &poolInfo, nullptr, &pool), VK_SUCCESS);
    CommandLog::Name(pool, "queries");
    // A query has to be reset before a timestamp is written to it. This goes straight into the
    // primary before the log is cleared, so it is not among the expected lines.
    g_Vulkan.vkCmdResetQueryPool(m_Primary->GetCommandBuffer(), pool, 0, 1);

    VKCommandBuffer& recorder = MakeRecorder();
    recorder.Begin(VKCommandBufferMode::OutsideRenderPass);
    recorder.End();
    recorder.Reset(1);
    // Moves the image from UNDEFINED to GENERAL for transfer writes, logged as "0->1 0x0->0x1000".
    VkImageMemoryBarrier toGeneral = {};
    toGeneral.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    toGeneral.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toGeneral.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    toGeneral.newLayout = VK_IMAGE_LAYOUT_GENERAL;
    toGeneral.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toGeneral.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toGeneral.image = image;
    toGeneral.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // Makes the copied bytes visible to host reads. No later record in this stream needs it, so it
    // should still be pending when the replay returns.
    VkBufferMemoryBarrier afterCopy = {};
    afterCopy.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    afterCopy.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    afterCopy.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    afterCopy.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    afterCopy.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    afterCopy.buffer = destination.buffer;
    afterCopy.size = VK_WHOLE_SIZE;
    const VkBufferCopy copy = {0, 0, 64};
    recorder.ImageBarrier(VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &toGeneral);
    recorder.CopyBuffer(source.buffer, destination.buffer, 1, &copy);
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &afterCopy);
    recorder.WriteTimestamp(VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, pool, 0);
    // One record gives two calls: the copy, then a reset of the same query. In the log, flags 0x5
    // are 64-bit results plus availability, which makes the stride 16: two 8-byte values per
    // query.
    recorder.CopyQueryResults(pool, 1, queries.buffer);
    CommandLog::Lines().clear();
    Replay({&recorder});
    const std::vector<std::string> replayed = {
        "vkCmdPipelineBarrier P src=0x1 dst=0x1000 flags=0x0 memory=0 buffers=0 images=1 image(0->1 0x0->0x1000)",
        "vkCmdCopyBuffer P src dst (0,0,64)",
        // The buffer barrier waits behind the timestamp and the query copy.
        "vkCmdWriteTimestamp P 0x2000 queries 0",
        "vkCmdCopyQueryPoolResults P queries 0 1 results 0 16 0x5",
        "vkCmdResetQueryPool P queries 0 1",
    };
    EXPECT_EQ(CommandLog::Lines(), replayed);
    // Cleared again so that the single line checked below comes from Finish, which flushes the
    // waiting buffer barrier.
    CommandLog::Lines().clear();
    Finish();
    ASSERT_EQ(CommandLog::Lines().size(), 1u);
    EXPECT_EQ(CommandLog::Lines()[0], "vkCmdPipelineBarrier P src=0x1000 dst=0x4000 flags=0x0 memory=0 buffers=1 dst images=0");
    // Finish has waited for the submit, so the GPU no longer uses the pool.
    destroyQueryPool(m_Device, pool, nullptr);
}

TEST_F(ReplayRecordersTest, DeferredCopiesRunOnThePrimaryAndMoveTheBytes)
{
    HostBuffer source = MakeBuffer(256);
    HostBuffer middle = MakeBuffer(256);
    HostBuffer destination = MakeBuffer(256);
    // Multiplying by 7, an odd number, gives 256 different byte values, so a block copied from the
    // wrong offset shows up.
    for (int i = 0; i < 256; ++i)
        static_cast<uint8_t*>(source.memory.mapped)[i] = static_cast<uint8_t>(i * 7 + 3);
    std::memset(middle.memory.mapped, 0, 256);
    // 0xEE marks the bytes no copy should touch: 0 to 15 and 144 to 255.
    std::memset(destination.memory.mapped, 0xEE, 256);
    // A recorder with no command buffer open records what it is given.
    VKCommandBuffer& recorder = MakeRecorder();
    // Packs two separate source ranges together: 0-63 goes to middle 0-63, and 128-191 goes to
    // middle 64-127.
    const VkBufferCopy first[2] = {{0, 0, 64}, {128, 64, 64}};
    recorder.CopyBuffer(source.buffer, middle.buffer, 2, first);
    // The second copy reads what the first one writes, so the transfer write must be made visible
    // to the transfer read between them.
    VkBufferMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.buffer = middle.buffer;
    barrier.size = VK_WHOLE_SIZE;
    recorder.BufferBarrier(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 1, &barrier);
    const VkBufferCopy second = {0, 16, 128};
    recorder.CopyBuffer(middle.buffer, destination.buffer, 1, &second);
    // Still closed: the copies went into the stream without opening a command buffer.
    EXPECT_EQ(recorder.GetMode(), VKCommandBufferMode::Closed);
    Replay({&recorder});
    Finish();
    const uint8_t* bytes = static_cast<const uint8_t*>(destination.memory.mapped);
    for (int i = 0; i < 256; ++i)
    {
        // Traces a byte back through both copies. Byte 16 comes from source 0 and holds 3; byte 80
        // comes from middle 64, thus source 128, and holds 899 mod 256 = 131.
        uint8_t expected = 0xEE;
        if (i >= 16 && i < 80)
            expected = static_cast<uint8_t>((i - 16) * 7 + 3);
        else if (i >= 80 && i < 144)
            expected = static_cast<uint8_t>((i - 80 + 128) * 7 + 3);
        ASSERT_EQ(bytes[i], expected) << i;
    }
}

TEST_F(ReplayRecordersTest, PrimariesGiveTheirHandlesInOrderUpToAStrayRecord)
{
    VKCommandBuffer& one = MakeRecorder();
    VKCommandBuffer& two = MakeRecorder();
    std::vector<VkCommandBuffer> begun;
    begun.push_back(one.Begin(VKCommandBufferMode::Primary));
    one.End();
    begun.push_back(one.Begin(VKCommandBufferMode::Primary));
    // Still open: the replay ends it.
    begun.push_back(two.Begin(VKCommandBufferMode::Primary));
    two.End();
    HostBuffer source = MakeBuffer(16);
    HostBuffer destination = MakeBuffer(16);
    const VkBufferCopy copy = {0, 0, 16};
    // Recorded (none open): its record ends the walk of "two".
    two.CopyBuffer(source.buffer, destination.buffer, 1, &copy);
    const VkCommandBuffer afterStray = two.Begin(VKCommandBufferMode::Primary);
    two.End();
    // Four primaries were begun but three are expected: both from "one", and the first from "two",
    // whose walk stops at the copy record.
    Replay({&one, &two});
    EXPECT_FALSE(one.HasOpenCommandBuffer());
    ASSERT_EQ(m_State.submitList.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(m_State.submitList[i], begun[i]) << i;
    // Rules out a reused handle, so a list of three really means the last primary was left out.
    EXPECT_NE(afterStray, begun[2]);
    // These handles are not submitted by the test; Finish submits P alone.
    m_State.submitList.clear();
    Finish();
}

TEST_F(ReplayRecordersTest, AStrayOpcodeOrACutRecordEndsTheWalk)
{
    HostBuffer source = MakeBuffer(16);
    HostBuffer destination = MakeBuffer(16);
    HostBuffer other = MakeBuffer(16);
    const VkBufferCopy copy = {0, 0, 16};
    CommandLog::Name(source.buffer, "src");
    CommandLog::Name(destination.buffer, "dst");
    CommandLog::Name(other.buffer, "other");

    VKCommandBuffer& stray = MakeRecorder();
    stray.Begin(VKCommandBufferMode::OutsideRenderPass);
    stray.End();
    stray.CopyBuffer(source.buffer, destination.buffer, 1, &copy);
    const uint32_t opcode = 18;
    // Writes a bare four-byte opcode with no payload directly into the stream, between two
    // complete copy records.
    std::memcpy(stray.GetStreamForReplay().ReserveAligned(4, 4), &opcode, 4);
    // Identical to the copy before the stray opcode, so a second "src dst" line in the log would
    // mean the walk had gone on.
    stray.CopyBuffer(source.buffer, destination.buffer, 1, &copy);

    VKCommandBuffer& cut = MakeRecorder();
    cut.CopyBuffer(source.buffer, other.buffer, 1, &copy);
    cut.CopyBuffer(source.buffer, other.buffer, 1, &copy);
    // Drops the last eight bytes of the second copy, so that record begins inside the stream but
    // its end is missing. The first copy stays whole and must still be replayed.
    cut.GetStreamForReplay().Rewind(cut.GetStream().size() - 8);

    CommandLog::Lines().clear();
    test::LogCapture log;
    // A stopped walk ends only that recorder: "cut" is still replayed after "stray" has given up.
    Replay({&stray, &cut});
    const std::vector<std::string> expected = {
        "vkCmdExecuteCommands P " + CommandLog::NameOf(stray.GetUsedList()[0]),
        "vkCmdCopyBuffer P src dst (0,0,16)",
        "vkCmdCopyBuffer P src other (0,0,16)",
    };
    EXPECT_EQ(CommandLog::Lines(), expected);
    EXPECT_TRUE(log.Contains("runs past the stream")) << "the cut record is reported";
    Finish();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
