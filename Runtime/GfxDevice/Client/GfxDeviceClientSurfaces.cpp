/*
 * Keeps a client-side record for each render surface and passes surface, target and render-pass
 * calls on to the back end. While a command stream is recording, a call writes a command holding
 * the client records, for the render thread to resolve; otherwise it reaches the real device at
 * once, with back-end surfaces put in place of the records. SetRenderTargetsImpl also remembers
 * the active records, and the getters answer from them, or from the current render pass while one
 * of its sub-passes is active. A surface is allocated first, then created or aliased, and
 * deallocated last, because the later steps work through the record that allocation made.
 */
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// Client render surfaces, the back-buffer records, the active-target cache and its getters,
// and the forwarding of render targets and native render passes.

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace
{
// The cast is unchecked: the handle must be a ClientRenderSurface or null, never a back-end
// surface.
ClientRenderSurface* AsClientSurface(RenderSurfaceHandle surface) { return static_cast<ClientRenderSurface*>(surface); }

// The shared description of a client record into its back-end record (which may be larger).
void CopyDescriptionToBackend(const ClientRenderSurface& client)
{
    // Only the base part is overwritten, so whatever the back end keeps behind it survives. A
    // record without a back-end surface has nothing to update.
    if (client.backend != nullptr)
        std::memcpy(static_cast<void*>(client.backend), static_cast<const RenderSurfaceBase*>(&client), sizeof(RenderSurfaceBase));
}
} // namespace

// Starts as a single-sampled 2D surface. The record comes from kMemGfxThread, and whoever deletes
// it must name the same label, as DeallocRenderSurface and DestroySurfaceView do.
ClientRenderSurface* GfxDeviceClient::NewClientSurface(bool color)
{
    ClientRenderSurface* surface = MORIX_NEW(ClientRenderSurface, kMemGfxThread);
    surface->samples = 1;
    surface->dimension = kTexDim2D;
    surface->colorSurface = color ? 1 : 0;
    return surface;
}

// The returned handle can be used in further calls at once, even when its back-end surface does
// not exist yet: commands recorded later are replayed after the allocation.
RenderSurfaceHandle GfxDeviceClient::AllocRenderSurface(bool color)
{
    ClientRenderSurface* surface = NewClientSurface(color);
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The render thread fills in the back end's surface when it replays this.
        WriteGfxCmd_AllocRenderSurface(*stream, surface, color);
        return surface;
    }
    surface->backend = Dispatch<&GfxDevice::AllocRenderSurface>(color);
    return surface;
}

void GfxDeviceClient::DeallocRenderSurface(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    if (CrossThreadStream* stream = RecordingStream())
    {
        // The render thread frees the record after every earlier use.
        WriteGfxCmd_DeallocRenderSurface(*stream, AsClientSurface(surface));
        return;
    }
    // The call takes the record as its argument, so the record can be freed only afterwards.
    Dispatch<&GfxDevice::DeallocRenderSurface>(surface);
    MORIX_DELETE(AsClientSurface(surface), kMemGfxThread);
}

// While recording, true means only that the command was written; a failure in the back end is not
// reported through this result. Without recording it is the back end's own answer.
bool GfxDeviceClient::CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format)
{
    if (surface == nullptr)
        return false;
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_CreateColorSurfacePlatform(*stream, AsClientSurface(surface), format);
        return true;
    }
    // The back end creates from its own record, so the description set on the client's has to be
    // copied there first.
    CopyDescriptionToBackend(*AsClientSurface(surface));
    const bool created = Dispatch<&GfxDevice::CreateColorSurfacePlatform>(surface, format);
    if (!created)
        MarkSurfaceCreateFailed(*surface);
    return created;
}

// Follows the color version: a null surface gives false, and true while recording says nothing yet
// about the back end's result.
bool GfxDeviceClient::CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t format)
{
    if (surface == nullptr)
        return false;
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_CreateDepthSurfacePlatform(*stream, AsClientSurface(surface), format);
        return true;
    }
    CopyDescriptionToBackend(*AsClientSurface(surface));
    const bool created = Dispatch<&GfxDevice::CreateDepthSurfacePlatform>(surface, format);
    if (!created)
        MarkSurfaceCreateFailed(*surface);
    return created;
}

// Unlike the create calls, a null surface is not turned away: only the description copy is
// skipped, and the call still goes on.
void GfxDeviceClient::AliasRenderSurfacePlatform(RenderSurfaceHandle surface, TextureID texture)
{
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_AliasRenderSurfacePlatform(*stream, AsClientSurface(surface), texture);
        return;
    }
    if (surface != nullptr)
        CopyDescriptionToBackend(*AsClientSurface(surface));
    Dispatch<&GfxDevice::AliasRenderSurfacePlatform>(surface, texture);
}

// The client's copy is made at once, so the new description can be read before any back end has
// acted. Just the base part is copied, and the destination keeps its own back-end surface.
void GfxDeviceClient::CopyRenderSurfaceDesc(RenderSurfaceHandle destination, RenderSurfaceHandle source)
{
    if (destination != nullptr && source != nullptr)
        std::memcpy(static_cast<void*>(destination), static_cast<const RenderSurfaceBase*>(source), sizeof(RenderSurfaceBase));
    Dispatch<&GfxDevice::CopyRenderSurfaceDesc>(destination, source);
}

void GfxDeviceClient::DiscardContents(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    Dispatch<&GfxDevice::DiscardContents>(surface);
}

void* GfxDeviceClient::GetNativeRenderSurfacePointer(RenderSurfaceHandle surface) { return BackendSurface(surface); }

void GfxDeviceClient::SetBackBufferColorDepthSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
{
    Dispatch<&GfxDevice::SetBackBufferColorDepthSurfaces>(color, depth);
    // The records take the new descriptions and keep pointing at the back end's back buffer.
    if (color != nullptr && color != m_BackBufferColorRecord)
        std::memcpy(static_cast<void*>(m_BackBufferColorRecord), static_cast<const RenderSurfaceBase*>(color), sizeof(RenderSurfaceBase));
    // Passing the record itself skips the copy, since memcpy must not be given overlapping memory.
    if (depth != nullptr && depth != m_BackBufferDepthRecord)
        std::memcpy(static_cast<void*>(m_BackBufferDepthRecord), static_cast<const RenderSurfaceBase*>(depth), sizeof(RenderSurfaceBase));
    // The copied description brings its source's flag along, so it is set again.
    // IsActiveRenderTargetBackBuffer and ScaledActiveDimension depend on it.
    m_BackBufferColorRecord->backBuffer = 1;
    m_BackBufferDepthRecord->backBuffer = 1;
}

// When waiting is refused, this returns with nothing recorded and the back-buffer records
// unchanged.
void GfxDeviceClient::SetActiveContext(GLContext* context)
{
    if (m_RecordCommands)
    {
        // The render thread points the back-buffer records at the context's surfaces before
        // it answers.
        if (!CanWaitForRenderThread("SetActiveContext"))
            return;
        WriteGfxCmd_SetActiveContext(*m_CommandStream, context, m_BackBufferColorRecord, m_BackBufferDepthRecord);
        CommitAndWaitForDone();
        return;
    }
    Dispatch<&GfxDevice::SetActiveContext>(context);
    // No replay updates the records on this path, so it is done here, after the back end has
    // switched.
    UpdateBackBufferRecords();
}

void GfxDeviceClient::SetActiveDisplay(int displayIndex)
{
    GfxDevice::SetActiveDisplay(displayIndex);
    if (CrossThreadStream* stream = RecordingStream())
    {
        // Does not wait, unlike SetActiveContext: the records follow the new display only once the
        // render thread replays this.
        WriteGfxCmd_SetActiveDisplay(*stream, displayIndex, m_BackBufferColorRecord, m_BackBufferDepthRecord);
        return;
    }
    Dispatch<&GfxDevice::SetActiveDisplay>(displayIndex);
    UpdateBackBufferRecords();
}

// ---- Surface views: client records describing a surface, answered by the client alone.

SurfaceView* GfxDeviceClient::CreateSurfaceView() { return reinterpret_cast<SurfaceView*>(NewClientSurface(true)); }

// In a view, backend points at the surface being viewed, which the view does not own. A null
// surface clears that pointer but leaves the earlier description in the record.
void GfxDeviceClient::SetSurfaceView(SurfaceView*& view, RenderSurfaceHandle surface, int selector)
{
    if (view == nullptr)
        return;
    ClientRenderSurface* record = reinterpret_cast<ClientRenderSurface*>(view);
    if (surface != nullptr)
        std::memcpy(static_cast<void*>(record), static_cast<const RenderSurfaceBase*>(surface), sizeof(RenderSurfaceBase));
    record->backend = surface;
    // The step through uint32_t stops sign extension: a selector of -1 is stored as
    // 0x00000000FFFFFFFF.
    record->reserved = static_cast<uint64_t>(static_cast<uint32_t>(selector));
}

// Frees the record only, not the surface it views. The caller's pointer is cleared, so a second
// call does nothing.
void GfxDeviceClient::DestroySurfaceView(SurfaceView*& view)
{
    if (view != nullptr)
        MORIX_DELETE(reinterpret_cast<ClientRenderSurface*>(view), kMemGfxThread);
    view = nullptr;
}

// ---- Active targets.

void GfxDeviceClient::SetRenderTargetsImpl(const RenderTargetsDesc& setup)
{
    // A negative count becomes 0 and one above the limit becomes the limit, which keeps the loops
    // below inside the arrays.
    const int count = setup.colorCount < 0 ? 0 : (setup.colorCount > kMaxColorRenderTargets ? kMaxColorRenderTargets : setup.colorCount);
    // Runs over all slots, not just the used ones, so no surface of an earlier, wider setup stays
    // active.
    for (int i = 0; i < kMaxColorRenderTargets; ++i)
        m_ActiveColorSurfaces[i] = i < count ? AsClientSurface(setup.colors[i]) : nullptr;
    m_ActiveDepthSurface = AsClientSurface(setup.depth);
    m_ActiveColorSurfaceCount = count;

    const RenderSurfaceHandle color = count > 0 ? setup.colors[0] : nullptr;
    // The back buffer is exempt, as its record may hold a size of 0 (see ScaledActiveDimension). A
    // mismatch is only logged, and the targets are set all the same.
    if (color != nullptr && color->backBuffer == 0 && setup.depth != nullptr &&
        (color->width != setup.depth->width || color->height != setup.depth->height))
        MORIX_LOG_ERROR("Dimensions of color surface does not match dimensions of depth surface");

    if (CrossThreadStream* stream = RecordingStream())
    {
        // The setup is written with client records, because their back-end surfaces may not exist
        // before the replay reaches this command.
        WriteGfxCmd_SetRenderTargets(*stream, setup);
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // Slots without a back-end surface draw into the back end's back buffer.
    RenderTargetsDesc translated = setup;
    // With two colors of which the second has no back-end surface, slot 0 gets its own surface and
    // slot 1 the back buffer's color surface. The work is done on a copy, so the caller's setup
    // keeps its client records.
    for (int i = 0; i < count; ++i)
    {
        RenderSurfaceHandle backend = BackendSurface(setup.colors[i]);
        translated.colors[i] = backend != nullptr ? backend : m_RealDevice->GetBackBufferColorSurface();
    }
    RenderSurfaceHandle depth = BackendSurface(setup.depth);
    translated.depth = depth != nullptr ? depth : m_RealDevice->GetBackBufferDepthSurface();
    m_RealDevice->SetRenderTargets(translated);
}

// Inside a sub-pass the index goes through two tables: with sub-pass colors {2, 0}, index 0 gives
// the surface of attachment 2. An index outside either table gives null. Outside a sub-pass the
// remembered targets answer.
RenderSurfaceHandle GfxDeviceClient::GetActiveRenderColorSurface(int index)
{
    const RenderPassSetup& pass = GetCurrentRenderPass();
    const int subPass = GetCurrentSubPass();
    if (subPass >= 0 && subPass < static_cast<int>(pass.subPasses.size()))
    {
        const RenderSubPass& current = pass.subPasses[subPass];
        if (index < 0 || index >= static_cast<int>(current.colors.size()))
            return nullptr;
        const int attachment = current.colors[index];
        return attachment >= 0 && attachment < static_cast<int>(pass.attachments.size()) ? pass.attachments[attachment].surface : nullptr;
    }
    return index >= 0 && index < kMaxColorRenderTargets ? m_ActiveColorSurfaces[index] : nullptr;
}

RenderSurfaceHandle GfxDeviceClient::GetActiveRenderDepthSurface()
{
    const RenderPassSetup& pass = GetCurrentRenderPass();
    const int subPass = GetCurrentSubPass();
    if (subPass >= 0 && subPass < static_cast<int>(pass.subPasses.size()))
    {
        // Depth belongs to the whole pass, so each sub-pass gives the same surface, or null when
        // the attachment index is out of range.
        const int attachment = pass.depthAttachment;
        return attachment >= 0 && attachment < static_cast<int>(pass.attachments.size()) ? pass.attachments[attachment].surface : nullptr;
    }
    return m_ActiveDepthSurface;
}

// Counts slots, not surfaces: a slot whose surface is null is included, so callers must still
// check what GetActiveRenderColorSurface returns.
int GfxDeviceClient::GetActiveRenderTargetCount()
{
    const RenderPassSetup& pass = GetCurrentRenderPass();
    const int subPass = GetCurrentSubPass();
    if (subPass >= 0 && subPass < static_cast<int>(pass.subPasses.size()))
        return static_cast<int>(pass.subPasses[subPass].colors.size());
    return m_ActiveColorSurfaceCount;
}

// Measures color target 0 and gives 0 without one. The record's own size comes first, a fallback
// is used only when that is 0, and dynamic scaling is applied last, to whichever value was found.
int GfxDeviceClient::ScaledActiveDimension(bool width)
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    if (color == nullptr)
        return 0;
    int value = width ? color->width : color->height;
    if (value == 0 && m_RecordCommands && color->backBuffer != 0)
    {
        // While commands are recorded the render thread owns the back end and rewrites its
        // back-buffer surfaces (the OpenGL device takes the screen's size into them at each
        // frame's validity check), so they are not read here: the back buffer measures the size
        // this client was given on resize, the one the back end takes before the frame's draws.
        value = width ? GetBackBufferWidth() : GetBackBufferHeight();
    }
    else if (value == 0)
    {
        if (const RenderSurfaceHandle backend = BackendSurface(color))
            value = width ? backend->width : backend->height;
    }
    if ((LoadSurfaceFlags(*color) & kSurfaceDynamicallyScaled) != 0)
    {
        const ScalableBufferManager& scaler = GetScalableBufferManager();
        // Rounds up: a height of 1081 at a scale of 0.5 is 540.5 and becomes 541. A nonzero size
        // with a positive scale therefore never drops to 0.
        value = static_cast<int>(std::ceil(static_cast<double>(value) * (width ? scaler.GetWidthScale() : scaler.GetHeightScale())));
    }
    return value;
}

int GfxDeviceClient::GetActiveRenderSurfaceWidth() { return ScaledActiveDimension(true); }
int GfxDeviceClient::GetActiveRenderSurfaceHeight() { return ScaledActiveDimension(false); }

// Looks at color slot 0 only; with no surface there the answer is false.
bool GfxDeviceClient::IsActiveRenderTargetBackBuffer()
{
    const RenderSurfaceHandle color = GetActiveRenderColorSurface(0);
    return color != nullptr && color->backBuffer != 0;
}

// ---- Native render passes: without them the base emulation runs on the client, which sets
// targets through SetRenderTargetsImpl above.

void GfxDeviceClient::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    // NextSubPassImpl and EndRenderPassImpl test the same capability for themselves, so it must
    // not change during a pass, or a pass begun by the emulation would be ended on the real
    // device.
    if (!GraphicsCapabilitiesInstance().hasNativeRenderPass)
    {
        GfxDevice::BeginRenderPassImpl(pass);
        return;
    }
    if (CrossThreadStream* stream = RecordingStream())
    {
        if (WriteGfxCmd_BeginRenderPass(*stream, pass))
            CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    // The surfaces are replaced in a copy, because the getters above hand out surfaces from the
    // current pass and callers expect client records there.
    RenderPassSetup translated(kMemTempAlloc);
    translated.subPasses = pass.subPasses;
    translated.attachments = pass.attachments;
    translated.depthAttachment = pass.depthAttachment;
    // A null result is passed on as it is; the back buffer is not put in its place here, as
    // SetRenderTargetsImpl does.
    for (RenderPassAttachmentSetup& attachment : translated.attachments)
        attachment.surface = BackendSurface(attachment.surface);
    m_RealDevice->BeginRenderPass(translated);
}

void GfxDeviceClient::NextSubPassImpl()
{
    if (!GraphicsCapabilitiesInstance().hasNativeRenderPass)
    {
        GfxDevice::NextSubPassImpl();
        return;
    }
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_NextSubPass(*stream);
        // Committed at each sub-pass change instead of being left in the stream until a later
        // commit.
        CommitCommands();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->NextSubPass();
}

// Takes the same three ways as the begin: base emulation, a recorded command that is committed at
// once, or the real device. With no real device the last one does nothing.
void GfxDeviceClient::EndRenderPassImpl()
{
    if (!GraphicsCapabilitiesInstance().hasNativeRenderPass)
    {
        GfxDevice::EndRenderPassImpl();
        return;
    }
    if (CrossThreadStream* stream = RecordingStream())
    {
        WriteGfxCmd_EndRenderPass(*stream);
        CommitCommands();
        return;
    }
    if (m_RealDevice != nullptr)
        m_RealDevice->EndRenderPass();
}
} // namespace morix
