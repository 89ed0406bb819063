/*
 * Turns recorded command streams into Vulkan work in one of two ways. Primary recorders are only
 * ended and their finished handles listed for the submit, while the streams of other recorders are
 * decoded record by record and issued on one shared primary command buffer. The decoding passes
 * from Walk to Replay, which sorts a record into one of three groups according to whether it may
 * overtake waiting barriers, shapes a render pass or is a plain transfer. What cannot be issued
 * yet (barriers, a render-pass begin, the secondaries inside it) is parked in CommandReplayState
 * and so carries over from one recorder, and one call, to the next.
 */
#include "Runtime/GfxBackends/vulkan/Commands/ReplayRecorders.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/GfxBackends/vulkan/Commands/CommandStream.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"

namespace morix
{
namespace
{
// ExecuteSecondary records of a primary recorder: opcode, padding, handle.
constexpr size_t kExecuteRecordSize = 16;
// The 4-byte opcode is followed by 4 bytes of padding, so the handle starts at byte 8 and ends at
// byte 16. Both constants must agree with the layout that End writes for an
// ExecuteSecondaryRecord, because the loop below reads raw bytes rather than using the stream
// reader.
constexpr size_t kExecuteHandleOffset = 8;

// Collects the ended handles of each recorder in list order, which becomes their order in the
// submit list. Nothing is recorded on state.primary here, and the list is appended to, so several
// calls before a submit add up.
void ReplayPrimaries(CommandReplayState& state, VKCommandBuffer* const* recorders, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        VKCommandBuffer& recorder = *recorders[i];
        // End is what appends the ExecuteSecondary record, so it has to run before the stream is
        // read; otherwise the buffer still open would not reach the submit list.
        if (recorder.HasOpenCommandBuffer())
            recorder.End();
        const AlignedByteBuffer& stream = recorder.GetStream();
        // Only whole records are read: with 40 bytes the offsets 0 and 16 are visited, and 32 is
        // not, since 32 + 16 exceeds 40.
        for (size_t offset = 0; offset + kExecuteRecordSize <= stream.size(); offset += kExecuteRecordSize)
        {
            uint32_t opcode = 0;
            std::memcpy(&opcode, stream.data() + offset, sizeof(opcode));
            // The fixed 16-byte step is valid only while the records are ExecuteSecondary ones.
            // Another opcode has another size, so the scan of this recorder stops there and goes
            // on with the next recorder.
            if (opcode != uint32_t(CommandStreamOpcode::ExecuteSecondary))
                break;
            VkCommandBuffer handle = VK_NULL_HANDLE;
            std::memcpy(&handle, stream.data() + offset + kExecuteHandleOffset, sizeof(handle));
            state.submitList.push_back(handle);
        }
    }
}

// Replays deferred streams onto one primary command buffer. It holds no progress of its own:
// whatever is waiting lives in the shared state, so a pass begun in one recorder's stream can be
// ended in that of a later one.
class SecondaryReplay
{
public:
    SecondaryReplay(CommandReplayState& state, VkCommandBuffer primary) : m_State(state), m_Primary(primary) {}

    // Decodes one stream from its start to its end or to the first record that cannot be read.
    // Stopping early undoes nothing: commands already issued stay on the primary, and parked
    // barriers or a parked begin stay in the state.
    void Walk(VKCommandBuffer& recorder)
    {
        AlignedByteBuffer& stream = recorder.GetStreamForReplay();
        CommandStreamReader reader(stream.data(), stream.size());
        while (!reader.AtEnd())
        {
            // Taken before the opcode is read, so that the log messages give the start of the
            // record.
            const size_t offset = reader.GetOffset();
            uint32_t opcode = 0;
            if (!reader.GetOpcode(opcode))
            {
                MORIX_LOG_ERROR("Vulkan command stream: a record at %zu of %zu bytes is cut short", offset, stream.size());
                return;
            }
            // Checked on the raw number, before Replay casts it to the enum. An unknown opcode has
            // no known size, so the records behind it cannot be located and the walk ends, here
            // without a log message.
            if (opcode > kLastCommandStreamOpcode)
                return;
            if (!Replay(reader, opcode))
            {
                MORIX_LOG_ERROR("Vulkan command stream: record %u at %zu runs past the stream's %zu bytes", opcode, offset, stream.size());
                return;
            }
        }
    }

private:
    // Barriers wait, as do timestamps and query copies, so that the barriers before a command
    // are one call; every other record first flushes them.
    static bool KeepsBarriersPending(CommandStreamOpcode opcode)
    {
        switch (opcode)
        {
            case CommandStreamOpcode::ImageBarriers:
            case CommandStreamOpcode::BufferBarriers:
            case CommandStreamOpcode::WriteTimestamp:
            case CommandStreamOpcode::CopyQueryResults:
            case CommandStreamOpcode::Reserved14:
            case CommandStreamOpcode::KeepRenderPass: return true;
            default: return false;
        }
    }

    // False when the record runs past the stream (or the opcode has no record).
    bool Replay(CommandStreamReader& reader, uint32_t opcode)
    {
        const CommandStreamOpcode kind = static_cast<CommandStreamOpcode>(opcode);
        if (KeepsBarriersPending(kind))
            return ReplayBeforeBarriers(reader, kind);
        // A pending render pass has not been begun on the primary at this point, so barriers
        // recorded after its begin record, but before its first NextSubpass or EndRenderPass, are
        // still issued outside the pass.
        FlushPendingBarriers(m_State, m_Primary);
        switch (kind)
        {
            case CommandStreamOpcode::ExecuteSecondary:
            case CommandStreamOpcode::BeginRenderPass:
            case CommandStreamOpcode::NextSubpass:
            case CommandStreamOpcode::EndRenderPass: return ReplayPassRecord(reader, kind);
            default: return ReplayTransfer(reader, kind);
        }
    }

    // Reads the record of the type and hands it to the command.
    template<class Record, class Command>
    static bool Play(CommandStreamReader& reader, Command&& command)
    {
        // The command runs only after the whole record has been read, so a truncated record issues
        // nothing and changes no state.
        Record record;
        if (!ReadRecord(reader, record))
            return false;
        command(record);
        return true;
    }

    // Handles the records that leave the barrier list waiting. Timestamps and query copies are
    // issued at once and therefore overtake it: barrier, timestamp, copy in the stream becomes
    // timestamp, barrier, copy on the primary.
    bool ReplayBeforeBarriers(CommandStreamReader& reader, CommandStreamOpcode opcode)
    {
        switch (opcode)
        {
            case CommandStreamOpcode::ImageBarriers:
                return Play<ImageBarriersRecord>(reader, [&](const ImageBarriersRecord& record) {
                    // Only the image half is filled in; the buffer count keeps its default of 0,
                    // so the later barrier call ignores the buffer pointer. The barrier array
                    // itself is not copied, which is why the stream must stay unchanged until the
                    // flush.
                    PendingBarrierRecord pending;
                    pending.srcStageMask = record.srcStageMask;
                    pending.dstStageMask = record.dstStageMask;
                    pending.imageBarrierCount = record.barrierCount;
                    pending.imageBarriers = record.barriers;
                    m_State.pendingBarriers.push_back(pending);
                });
            case CommandStreamOpcode::BufferBarriers:
                return Play<BufferBarriersRecord>(reader, [&](const BufferBarriersRecord& record) {
                    PendingBarrierRecord pending;
                    pending.srcStageMask = record.srcStageMask;
                    pending.dstStageMask = record.dstStageMask;
                    pending.bufferBarrierCount = record.barrierCount;
                    pending.bufferBarriers = record.barriers;
                    m_State.pendingBarriers.push_back(pending);
                });
            case CommandStreamOpcode::WriteTimestamp:
                return Play<WriteTimestampRecord>(reader, [&](const WriteTimestampRecord& record) {
                    g_Vulkan.vkCmdWriteTimestamp(m_Primary, record.stage, record.queryPool, record.query);
                });
            case CommandStreamOpcode::CopyQueryResults:
                return Play<CopyQueryResultsRecord>(reader, [&](const CopyQueryResultsRecord& record) {
                    RecordCopyQueryResults(m_Primary, record.queryPool, record.queryCount, record.destination);
                });
            // Without a pending begin there is nothing to keep, so the flag becomes false and
            // cannot leak into a later pass.
            case CommandStreamOpcode::KeepRenderPass: m_State.pendingBeginKept = m_State.pendingBegin != nullptr; break;
            default: break;
        }
        // Reached by the opcodes that carry nothing to issue; the reader still has to step over
        // their bytes.
        return SkipRecord(reader, uint32_t(opcode));
    }

    // Holds back a render-pass begin until it is known which render pass to use and which
    // secondaries the first subpass contains. The begin reaches Vulkan at the first NextSubpass or
    // EndRenderPass.
    bool ReplayPassRecord(CommandStreamReader& reader, CommandStreamOpcode opcode)
    {
        switch (opcode)
        {
            case CommandStreamOpcode::ExecuteSecondary:
                return Play<ExecuteSecondaryRecord>(reader, [&](const ExecuteSecondaryRecord& record) {
                    // With a begin waiting, the secondary belongs inside that pass and must not
                    // run before it. With none waiting it is executed directly, either outside a
                    // pass or in a later subpass of one that a NextSubpass has already begun.
                    if (m_State.pendingBegin != nullptr)
                        m_State.collectedSecondaries.push_back(record.commandBuffer);
                    else
                        g_Vulkan.vkCmdExecuteCommands(m_Primary, 1, &record.commandBuffer);
                });
            case CommandStreamOpcode::BeginRenderPass:
                return Play<BeginRenderPassRecord>(reader, [&](const BeginRenderPassRecord& record) {
                    // The clear values were copied behind the begin info; an earlier begin that
                    // was never begun is dropped.
                    record.beginInfo->pClearValues = record.clearValues;
                    // The state keeps a pointer into the stream, not a copy, so the render pass
                    // chosen at the end record is written into the recorded begin info itself.
                    m_State.pendingBegin = record.beginInfo;
                    m_State.pendingBeginKept = false;
                });
            case CommandStreamOpcode::NextSubpass:
                return Play<NextSubpassRecord>(reader, [&](const NextSubpassRecord&) {
                    // The secondaries collected so far belong to the subpass being left, so the
                    // pass is begun and they are executed before moving on. This begin uses the
                    // render pass as recorded, since A and B only become known at the end record.
                    BeginPendingRenderPass();
                    ExecuteCollected();
                    g_Vulkan.vkCmdNextSubpass(m_Primary, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
                });
            default:
                return Play<EndRenderPassRecord>(reader, [&](const EndRenderPassRecord& record) {
                    VkRenderPassBeginInfo* begin = m_State.pendingBegin;
                    // The choice has to precede BeginPendingRenderPass, which overwrites
                    // lastBegunFramebuffer. For two passes in a row on framebuffer F, the first
                    // finds no framebuffer and takes A, then F is remembered, and the second finds
                    // F and takes B. If either variant is null, the recorded render pass stays.
                    if (begin != nullptr && !m_State.pendingBeginKept && record.renderPassA != VK_NULL_HANDLE &&
                        record.renderPassB != VK_NULL_HANDLE)
                        begin->renderPass = begin->framebuffer == m_State.lastBegunFramebuffer ? record.renderPassB : record.renderPassA;
                    BeginPendingRenderPass();
                    ExecuteCollected();
                    g_Vulkan.vkCmdEndRenderPass(m_Primary);
                });
        }
    }

    // Issues clears, copies, blits and resolves at once, even while a begin is waiting. They then
    // come ahead of that pass on the primary, which suits Vulkan's rule that these commands are
    // recorded outside a render pass.
    bool ReplayTransfer(CommandStreamReader& reader, CommandStreamOpcode opcode)
    {
        switch (opcode)
        {
            case CommandStreamOpcode::ClearDepthStencilImage:
                return Play<ClearDepthStencilImageRecord>(reader, [&](const ClearDepthStencilImageRecord& record) {
                    // The address of the value in the local record is enough, because Vulkan reads
                    // it during the call.
                    g_Vulkan.vkCmdClearDepthStencilImage(m_Primary, record.image, record.layout, &record.value, record.rangeCount,
                                                         record.ranges);
                });
            case CommandStreamOpcode::ClearColorImage:
                return Play<ClearColorImageRecord>(reader, [&](const ClearColorImageRecord& record) {
                    g_Vulkan.vkCmdClearColorImage(m_Primary, record.image, record.layout, &record.value, record.rangeCount, record.ranges);
                });
            case CommandStreamOpcode::CopyBuffer:
                return Play<CopyBufferRecord>(reader, [&](const CopyBufferRecord& record) {
                    g_Vulkan.vkCmdCopyBuffer(m_Primary, record.source, record.destination, record.regionCount, record.regions);
                });
            case CommandStreamOpcode::CopyImage:
                return Play<CopyImageRecord>(reader, [&](const CopyImageRecord& record) {
                    g_Vulkan.vkCmdCopyImage(m_Primary, record.source, record.sourceLayout, record.destination, record.destinationLayout,
                                            record.regionCount, record.regions);
                });
            case CommandStreamOpcode::CopyBufferToImage:
                return Play<CopyBufferToImageRecord>(reader, [&](const CopyBufferToImageRecord& record) {
                    g_Vulkan.vkCmdCopyBufferToImage(m_Primary, record.buffer, record.image, record.imageLayout, record.regionCount,
                                                    record.regions);
                });
            case CommandStreamOpcode::CopyImageToBuffer:
                return Play<CopyImageToBufferRecord>(reader, [&](const CopyImageToBufferRecord& record) {
                    g_Vulkan.vkCmdCopyImageToBuffer(m_Primary, record.image, record.imageLayout, record.buffer, record.regionCount,
                                                    record.regions);
                });
            case CommandStreamOpcode::BlitImage:
                return Play<BlitImageRecord>(reader, [&](const BlitImageRecord& record) {
                    g_Vulkan.vkCmdBlitImage(m_Primary, record.source, record.sourceLayout, record.destination, record.destinationLayout,
                                            record.regionCount, record.regions, record.filter);
                });
            case CommandStreamOpcode::ResolveImage:
                return Play<ResolveImageRecord>(reader, [&](const ResolveImageRecord& record) {
                    g_Vulkan.vkCmdResolveImage(m_Primary, record.source, record.sourceLayout, record.destination, record.destinationLayout,
                                               record.regionCount, record.regions);
                });
            // An opcode within the valid range but without a case here ends the walk, as a
            // truncated record does.
            default: return false;
        }
    }

    // Begins the waiting pass, if there is one, and remembers its framebuffer for the choice
    // between A and B at a later end record.
    void BeginPendingRenderPass()
    {
        if (m_State.pendingBegin == nullptr)
        {
            // An end record finds nothing pending when a NextSubpass has already begun the pass.
            // The framebuffer is then forgotten, so the next pass on it takes A.
            m_State.lastBegunFramebuffer = VK_NULL_HANDLE;
            return;
        }
        m_State.lastBegunFramebuffer = m_State.pendingBegin->framebuffer;
        g_Vulkan.vkCmdBeginRenderPass(m_Primary, m_State.pendingBegin, VK_SUBPASS_CONTENTS_SECONDARY_COMMAND_BUFFERS);
        m_State.pendingBegin = nullptr;
        m_State.pendingBeginKept = false;
    }

    void ExecuteCollected()
    {
        // Vulkan requires at least one command buffer in vkCmdExecuteCommands, and a pass that
        // only clears may have collected none.
        if (m_State.collectedSecondaries.empty())
            return;
        g_Vulkan.vkCmdExecuteCommands(m_Primary, static_cast<uint32_t>(m_State.collectedSecondaries.size()),
                                      m_State.collectedSecondaries.data());
        m_State.collectedSecondaries.clear();
    }

    CommandReplayState& m_State;
    VkCommandBuffer m_Primary;
};
} // namespace

// The primary recorder is left in place. The pending pointers must be dropped here because they
// lead into streams that may be rewound and rewritten after the submit.
void CommandReplayState::ResetForSubmit()
{
    submitList.clear();
    pendingBarriers.clear();
    pendingBegin = nullptr;
    pendingBeginKept = false;
    collectedSecondaries.clear();
    lastBegunFramebuffer = VK_NULL_HANDLE;
}

void FlushPendingBarriers(CommandReplayState& state, VkCommandBuffer commandBuffer)
{
    // Records are not merged, since each has its own stage masks: three waiting records give three
    // calls. An empty list gives none.
    for (const PendingBarrierRecord& record : state.pendingBarriers)
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, record.srcStageMask, record.dstStageMask, 0, 0, nullptr, record.bufferBarrierCount,
                                      record.bufferBarriers, record.imageBarrierCount, record.imageBarriers);
    state.pendingBarriers.clear();
}

// Does not submit or end the shared primary, and may leave barriers or a begin waiting for the
// next call. On the secondary path the recorders must already have been ended: one still open has
// no ExecuteSecondary record for its current buffer, so that buffer would not be executed.
void ReplayRecorders(CommandReplayState& state, VKCommandBuffer* const* recorders, uint32_t count)
{
    if (count == 0)
        return;
    // End leaves the mode as it was, so a primary that was already ended still takes this path. A
    // recorder that was Reset is Closed and takes the other.
    if (recorders[0]->GetMode() == VKCommandBufferMode::Primary)
    {
        ReplayPrimaries(state, recorders, count);
        return;
    }
    VKCommandBuffer& primary = *state.primary;
    // Opened only when needed, so consecutive replays continue in the same command buffer until
    // the executor ends it.
    if (!primary.HasOpenCommandBuffer())
        primary.Begin(VKCommandBufferMode::Primary);
    // The handle is fetched once, after Begin, so the primary must stay open and unchanged for the
    // whole loop.
    SecondaryReplay replay(state, primary.GetCommandBuffer());
    for (uint32_t i = 0; i < count; ++i)
        replay.Walk(*recorders[i]);
}
} // namespace morix
