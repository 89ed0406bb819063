// Render surfaces and targets: commands carry the recorder's ClientRenderSurface records; the
// render thread works on the back end's records they hold, and fills them in when it creates
// them.
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// The back end creates its surface from the description the recorder filled in.
// The description travels in the command, copied when it was recorded: the main thread goes on
// writing the record's pending load and store actions while the render thread replays.
void ReadSurfaceDescription(CrossThreadStream& stream, RenderSurfaceHandle backend)
{
    // The read comes before the null test because the writer sends the description in every case.
    // Skipping it would leave the next command to be read from the middle of these bytes.
    const RenderSurfaceBase description = stream.ReadValue<RenderSurfaceBase>();
    // Without a back-end surface there is nothing to fill, and the description is dropped.
    if (backend != nullptr)
        std::memcpy(static_cast<void*>(backend), &description, sizeof(RenderSurfaceBase));
}

// Counterpart of ReadSurfaceDescription. It writes one whole RenderSurfaceBase whatever the record
// is, so the command's length does not depend on a null pointer.
void WriteSurfaceDescription(CrossThreadStream& stream, const ClientRenderSurface* record)
{
    RenderSurfaceBase description;
    // The cast to the base limits the copy to the RenderSurfaceBase part of the record, which is
    // the part the reader copies into the back end's surface.
    if (record != nullptr)
        std::memcpy(static_cast<void*>(&description), static_cast<const RenderSurfaceBase*>(record), sizeof(RenderSurfaceBase));
    stream.WriteValue<RenderSurfaceBase>(description);
}

// Common head of four commands. The word is the colour flag for an allocation, the format for a
// colour or depth create, and the texture id for an alias; the create and alias writers append the
// description after it.
void WriteSurfaceRecordAndWord(CrossThreadStream& stream, GfxCommandId id, ClientRenderSurface* record, uint32_t word)
{
    gfx_codec::WriteCommandId(stream, id);
    stream.WriteValue<ClientRenderSurface*>(record);
    stream.WriteValue<uint32_t>(word);
}

// Gives the record its back-end surface. It has to replay before the create, alias and target
// commands that use the record, since they work through the backend stored here.
void ReplayAllocRenderSurfaceRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientRenderSurface*>();
    const bool color = stream.ReadValue<uint32_t>() != 0;
    // Both values have been read by now, so a null record skips the allocation without upsetting
    // the stream. Allocating anyway would leave a surface that no record refers to.
    if (record != nullptr)
        StoreSurfaceBackend(*record, worker.GetBackend()->AllocRenderSurface(color));
}

// Ends the life of the record as well as of its back-end surface. Deleting the record here, in
// stream order, keeps it valid for the commands recorded earlier that carry its raw pointer.
void ReplayDeallocRenderSurfaceRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientRenderSurface*>();
    if (record == nullptr)
        return;
    // The back-end surface goes first, because its handle is read from the record that is deleted
    // next. A record that has no back-end surface is just deleted.
    if (record->backend != nullptr)
        worker.GetBackend()->DeallocRenderSurface(record->backend);
    MORIX_DELETE(record, kMemGfxThread);
}

// One body serves colour and depth: the template argument picks the device call, and the two
// instances are registered under their own ids.
template<bool Color>
void ReplayCreateSurfacePlatformRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientRenderSurface*>();
    const uint32_t format = stream.ReadValue<uint32_t>();
    // The description has to be in the back end's surface before the create call, which is given
    // just that surface and the format. The call is made even without a target so that the bytes
    // are consumed.
    ReadSurfaceDescription(stream, record != nullptr ? record->backend : nullptr);
    if (record == nullptr || record->backend == nullptr)
        return;
    GfxDevice* device = worker.GetBackend();
    const bool created =
        Color ? device->CreateColorSurfacePlatform(record->backend, format) : device->CreateDepthSurfacePlatform(record->backend, format);
    if (!created)
    {
        // A failure is noted on both sides, in the recorder's record and in the back end's
        // surface. The bit is or-ed in, so the other flags keep their values.
        MarkSurfaceCreateFailed(*record);
        record->backend->flags |= kSurfaceCreateFailed;
    }
}

// Reads the same layout as the create replay, with a texture id in place of the format. The alias
// call's outcome is not looked at, so no failure is marked here.
void ReplayAliasRenderSurfacePlatformRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* record = stream.ReadValue<ClientRenderSurface*>();
    const TextureID texture = stream.ReadValue<uint32_t>();
    ReadSurfaceDescription(stream, record != nullptr ? record->backend : nullptr);
    if (record == nullptr || record->backend == nullptr)
        return;
    worker.GetBackend()->AliasRenderSurfacePlatform(record->backend, texture);
}

// Works on its own copy of the setup, in which the recorder's handles are replaced by the back
// end's before the device sees them.
void ReplaySetRenderTargetsRecord(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    RenderTargetsDesc setup = stream.ReadValue<RenderTargetsDesc>();
    GfxDevice* device = worker.GetBackend();
    // Slots the recorder left without a back-end surface draw into the back buffer.
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount);
    // All slots are translated, not just the counted ones, so no recorder handle is left in the
    // array. With colorCount 2 and no surface in slot 1, slot 1 gets the back buffer while empty
    // slots from 2 on stay null. A colorCount of -1 counts as 0, so no slot is filled in.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
    {
        RenderSurfaceHandle& color = setup.colors[i];
        color = gfx_codec::ToBackend(color);
        if (color == nullptr && i < count)
            color = device->GetBackBufferColorSurface();
    }
    // Depth has no count to consult, so a missing depth surface is replaced by the back buffer's
    // in every case.
    setup.depth = gfx_codec::ToBackend(setup.depth);
    if (setup.depth == nullptr)
        setup.depth = device->GetBackBufferDepthSurface();
    device->SetRenderTargets(setup);
}

// Points the recorder's back-buffer records at the surfaces the device reports now. Either record
// may be null and is then left out.
void StoreBackBufferSurfaces(GfxDevice* device, ClientRenderSurface* color, ClientRenderSurface* depth)
{
    if (color != nullptr)
        StoreSurfaceBackend(*color, device->GetBackBufferColorSurface());
    if (depth != nullptr)
        StoreSurfaceBackend(*depth, device->GetBackBufferDepthSurface());
}

void ReplaySetActiveContextRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    auto* context = stream.ReadValue<GLContext*>();
    auto* color = stream.ReadValue<ClientRenderSurface*>();
    auto* depth = stream.ReadValue<ClientRenderSurface*>();
    // The switch comes before the back buffer is asked for, so the records receive the surfaces
    // the device reports after the change.
    worker.GetBackend()->SetActiveContext(context);
    StoreBackBufferSurfaces(worker.GetBackend(), color, depth);
}

// Same sequence as for a context: read all three values, switch, then refresh the two records.
void ReplaySetActiveDisplayRecords(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    const int display = stream.ReadValue<int32_t>();
    auto* color = stream.ReadValue<ClientRenderSurface*>();
    auto* depth = stream.ReadValue<ClientRenderSurface*>();
    worker.GetBackend()->SetActiveDisplay(display);
    StoreBackBufferSurfaces(worker.GetBackend(), color, depth);
}
// A render pass: the sub-passes with their attachment-index lists, the attachments, then the
// depth attachment's index; every count is 8 bytes, before its elements.
void WriteIndexList(CrossThreadStream& stream, const dynamic_array<int32_t>& indices)
{
    // Three indices travel as the count 3 followed by 12 bytes. The narrowing to 32 bits relies on
    // the size check WriteGfxCmd_BeginRenderPass makes before it calls this.
    stream.WriteValue<uint64_t>(indices.size());
    gfx_codec::WriteBytes(stream, indices.data(), static_cast<uint32_t>(indices.size() * sizeof(int32_t)));
}

// Returns false when the count is over the limit, with the elements still unread. The stream
// position is then of no further use for this command, and the caller has to give it up.
bool ReadIndexList(CrossThreadStream& stream, dynamic_array<int32_t>& indices)
{
    const uint64_t count = stream.ReadValue<uint64_t>();
    // The test comes before the count is used, so a wild value sizes neither the read nor the
    // list.
    if (count > kMaxRenderPassItems)
        return false;
    const auto* read = static_cast<const int32_t*>(gfx_codec::ReadBytes(stream, static_cast<uint32_t>(count * sizeof(int32_t))));
    indices.resize_uninitialized(static_cast<size_t>(count));
    // An empty list skips the copy, as memcpy must not be given null pointers even for zero bytes.
    if (count != 0)
        std::memcpy(indices.data(), read, static_cast<size_t>(count) * sizeof(int32_t));
    return true;
}

// Rebuilds the pass in temporary memory in the order WriteGfxCmd_BeginRenderPass wrote it. Once
// intact turns false, the loops stop and the pass is not handed to the back end.
void ReplayBeginRenderPassDescription(GfxDeviceWorker& worker, CrossThreadStream& stream)
{
    RenderPassSetup pass(kMemTempAlloc);
    const uint64_t subPassCount = stream.ReadValue<uint64_t>();
    bool intact = subPassCount <= kMaxRenderPassItems;
    for (uint64_t i = 0; intact && i < subPassCount; ++i)
    {
        RenderSubPass subPass(kMemTempAlloc);
        // The second list is read only if the first was good, because its count is found right
        // after the first list's elements.
        intact = ReadIndexList(stream, subPass.inputs) && ReadIndexList(stream, subPass.colors);
        subPass.flag = stream.ReadValue<uint32_t>() != 0;
        pass.subPasses.push_back(std::move(subPass));
    }
    // After a bad sub-pass the stream no longer stands at the attachment count, so zero is used
    // instead of reading one.
    const uint64_t attachmentCount = intact ? stream.ReadValue<uint64_t>() : 0;
    intact = intact && attachmentCount <= kMaxRenderPassItems;
    for (uint64_t i = 0; intact && i < attachmentCount; ++i)
    {
        RenderPassAttachmentSetup attachment = stream.ReadValue<RenderPassAttachmentSetup>();
        // The attachment travelled with the recorder's handle, and the back end needs its own
        // surface.
        attachment.surface = gfx_codec::ToBackend(attachment.surface);
        pass.attachments.push_back(attachment);
    }
    if (!intact)
    {
        // The writer never records more: these bytes are not what it wrote.
        worker.OnCommandNotHandled(kGfxCmd_BeginRenderPass, stream);
        return;
    }
    // The depth index is the last value of the command, so it can be read only after all the
    // attachments.
    pass.depthAttachment = stream.ReadValue<int32_t>();
    worker.GetBackend()->BeginRenderPass(pass);
}

void ReplayNextSubPassCall(GfxDeviceWorker& worker, CrossThreadStream&) { worker.GetBackend()->NextSubPass(); }
void ReplayEndRenderPassCall(GfxDeviceWorker& worker, CrossThreadStream&) { worker.GetBackend()->EndRenderPass(); }
} // namespace

void WriteGfxCmd_AllocRenderSurface(CrossThreadStream& stream, ClientRenderSurface* record, bool color)
{
    WriteSurfaceRecordAndWord(stream, kGfxCmd_AllocRenderSurface, record, color ? 1u : 0u);
}

// Hands the record over: the replay deletes it, so the pointer must not be used or recorded again
// after this call.
void WriteGfxCmd_DeallocRenderSurface(CrossThreadStream& stream, ClientRenderSurface* record)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_DeallocRenderSurface);
    stream.WriteValue<ClientRenderSurface*>(record);
}

// The description is captured at this moment, so the record has to be filled in before the call.
// Later changes to the record do not reach this command.
void WriteGfxCmd_CreateColorSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, uint32_t format)
{
    WriteSurfaceRecordAndWord(stream, kGfxCmd_CreateColorSurfacePlatform, record, format);
    WriteSurfaceDescription(stream, record);
}

void WriteGfxCmd_CreateDepthSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, uint32_t format)
{
    WriteSurfaceRecordAndWord(stream, kGfxCmd_CreateDepthSurfacePlatform, record, format);
    WriteSurfaceDescription(stream, record);
}

void WriteGfxCmd_AliasRenderSurfacePlatform(CrossThreadStream& stream, ClientRenderSurface* record, TextureID texture)
{
    WriteSurfaceRecordAndWord(stream, kGfxCmd_AliasRenderSurfacePlatform, record, texture);
    WriteSurfaceDescription(stream, record);
}

// The setup travels with the recorder's handles in it. They are resolved at replay, because a
// surface allocated earlier in the same stream may have no back-end surface yet at this point.
void WriteGfxCmd_SetRenderTargets(CrossThreadStream& stream, const RenderTargetsDesc& setup)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetRenderTargets);
    stream.WriteValue<RenderTargetsDesc>(setup);
}

// Both records are written to by the render thread, so they must outlive the replay. The replay
// reads the three pointers in this same order.
void WriteGfxCmd_SetActiveContext(CrossThreadStream& stream, GLContext* context, ClientRenderSurface* color, ClientRenderSurface* depth)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetActiveContext);
    stream.WriteValue<GLContext*>(context);
    stream.WriteValue<ClientRenderSurface*>(color);
    stream.WriteValue<ClientRenderSurface*>(depth);
}

void WriteGfxCmd_SetActiveDisplay(CrossThreadStream& stream, int displayIndex, ClientRenderSurface* color, ClientRenderSurface* depth)
{
    gfx_codec::WriteCommandId(stream, kGfxCmd_SetActiveDisplay);
    stream.WriteValue<int32_t>(displayIndex);
    stream.WriteValue<ClientRenderSurface*>(color);
    stream.WriteValue<ClientRenderSurface*>(depth);
}

// Returns whether the pass was recorded. On false the stream holds no begin command for a
// following NextSubPass or EndRenderPass to belong to.
bool WriteGfxCmd_BeginRenderPass(CrossThreadStream& stream, const RenderPassSetup& pass)
{
    // All counts are checked before the id is written, against the limit the replay uses. Finding
    // a list too long halfway through would leave a partial command in the stream.
    bool fits = pass.subPasses.size() <= kMaxRenderPassItems && pass.attachments.size() <= kMaxRenderPassItems;
    for (const RenderSubPass& subPass : pass.subPasses)
        fits = fits && subPass.inputs.size() <= kMaxRenderPassItems && subPass.colors.size() <= kMaxRenderPassItems;
    if (!fits)
    {
        MORIX_LOG_ERROR("BeginRenderPass: more than %u sub-passes, attachments or indices cannot be recorded; nothing was recorded",
                        kMaxRenderPassItems);
        return false;
    }
    gfx_codec::WriteCommandId(stream, kGfxCmd_BeginRenderPass);
    stream.WriteValue<uint64_t>(pass.subPasses.size());
    for (const RenderSubPass& subPass : pass.subPasses)
    {
        WriteIndexList(stream, subPass.inputs);
        WriteIndexList(stream, subPass.colors);
        // The flag follows the two index lists and travels as a whole word, 1 or 0, which the
        // replay turns back into a bool.
        stream.WriteValue<uint32_t>(subPass.flag ? 1u : 0u);
    }
    stream.WriteValue<uint64_t>(pass.attachments.size());
    for (const RenderPassAttachmentSetup& attachment : pass.attachments)
        stream.WriteValue<RenderPassAttachmentSetup>(attachment);
    stream.WriteValue<int32_t>(pass.depthAttachment);
    return true;
}

void WriteGfxCmd_NextSubPass(CrossThreadStream& stream) { gfx_codec::WriteCommandId(stream, kGfxCmd_NextSubPass); }
void WriteGfxCmd_EndRenderPass(CrossThreadStream& stream) { gfx_codec::WriteCommandId(stream, kGfxCmd_EndRenderPass); }

namespace gfx_codec
{
// The colour and depth creates share a template, so the argument must match the id: true for
// colour, false for depth. A mix-up would still read the stream correctly but call the wrong
// create function.
void RegisterSurfaceCommandReplays(ReplayTable& table)
{
    SetReplay(table, kGfxCmd_BeginRenderPass, &ReplayBeginRenderPassDescription);
    SetReplay(table, kGfxCmd_NextSubPass, &ReplayNextSubPassCall);
    SetReplay(table, kGfxCmd_EndRenderPass, &ReplayEndRenderPassCall);
    SetReplay(table, kGfxCmd_AllocRenderSurface, &ReplayAllocRenderSurfaceRecord);
    SetReplay(table, kGfxCmd_DeallocRenderSurface, &ReplayDeallocRenderSurfaceRecord);
    SetReplay(table, kGfxCmd_CreateColorSurfacePlatform, &ReplayCreateSurfacePlatformRecord<true>);
    SetReplay(table, kGfxCmd_CreateDepthSurfacePlatform, &ReplayCreateSurfacePlatformRecord<false>);
    SetReplay(table, kGfxCmd_AliasRenderSurfacePlatform, &ReplayAliasRenderSurfacePlatformRecord);
    SetReplay(table, kGfxCmd_SetRenderTargets, &ReplaySetRenderTargetsRecord);
    SetReplay(table, kGfxCmd_SetActiveContext, &ReplaySetActiveContextRecords);
    SetReplay(table, kGfxCmd_SetActiveDisplay, &ReplaySetActiveDisplayRecords);
}
} // namespace gfx_codec
} // namespace morix
