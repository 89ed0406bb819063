#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// Attaching a client to its back end, mirroring the back end's default vertex buffers, and
// the client's destruction.

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
void GfxDeviceClient::AttachBackend(GfxDevice* device)
{
    m_RealDevice = device;
    if (device == nullptr)
    {
        // A pool client without a back end reads as the null device.
        AdoptBackendSettings(GfxDeviceRenderer::Null, 1, GetBackBufferSampleCount());
        m_DeviceStateStamp = 0;
        return;
    }
    // The render thread will drive this device (as a threadable one where it is). A job's
    // client shares its primary's worker, which has its back end already.
    if (m_Worker != nullptr && !m_SecondaryClient && !m_Worker->IsThreaded())
    {
        if (GfxThreadableDevice* threadable = AsThreadableDevice(device))
            m_Worker->AttachBackend(threadable);
        else
            m_Worker->AttachBackend(device);
    }
    // A job's client is made on the main thread while a render thread may be driving the back
    // end: it reads only what the back end fixed when it was made, and takes the settings and
    // the back buffer the render thread changes from its primary when it is handed out.
    const bool heldByRenderThread = !MayTakeBackend();
    AdoptBackendSettings(device->GetRenderer(), heldByRenderThread ? GetMaxBufferedFrames() : device->GetMaxBufferedFrames(),
                         device->GetBackBufferSampleCount());
    // The frame loop asks the device it drives when frames are shown.
    SetPresentMode(device->GetPresentMode());
    m_DeviceStateStamp = static_cast<int32_t>(static_cast<uint32_t>(device->GetDeviceStateStamp()));
    if (!heldByRenderThread)
        UpdateBackBufferRecords();
    MirrorDefaultVertexBuffers();
}

void GfxDeviceClient::FollowPrimary(const GfxDeviceClient& primary)
{
    AdoptBackendSettings(primary.GetRenderer(), primary.GetMaxBufferedFrames(), primary.GetBackBufferSampleCount());
    m_DeviceStateStamp = primary.m_DeviceStateStamp;
    // The back-end surfaces as the render thread last published them to the primary's records
    // (or the primary itself set them, holding the back end); a pooled client follows a change of
    // display made since its last job.
    StoreSurfaceBackend(*m_BackBufferColorRecord, LoadSurfaceBackend(*primary.m_BackBufferColorRecord));
    StoreSurfaceBackend(*m_BackBufferDepthRecord, LoadSurfaceBackend(*primary.m_BackBufferDepthRecord));
}

void GfxDeviceClient::AttachJobWorker(GfxDeviceWorker* worker)
{
    if (!m_SecondaryClient)
        return;
    m_Worker = worker;
    AttachBackend(worker != nullptr ? worker->GetBackend() : nullptr);
}

void GfxDeviceClient::ResetJobStream()
{
    CrossThreadStream* stream = m_RecordingStates[0].m_Stream;
    if (stream != nullptr && stream->GetMode() == CrossThreadStream::kModeChained)
        static_cast<ChainedCrossThreadStream*>(stream)->ResetBlocks();
}

void GfxDeviceClient::ShutdownIntoStream(CrossThreadStream& stream)
{
    CrossThreadStream* own = m_RecordingStates[0].m_Stream;
    m_RecordingStates[0].m_Stream = &stream;
    m_CommandStream = &stream;
    DestroyDefaultVertexBufferRecords();
    ReleaseDeviceResources();
    // The geometry buffer's release goes to the render thread through the same stream.
    DestroyDynamicGeometryBuffer();
    m_RecordingStates[0].m_Stream = own;
    m_CommandStream = own;
}

void GfxDeviceClient::UpdateBackBufferRecords()
{
    if (m_RealDevice == nullptr)
        return;
    // Only while the calling thread holds the back end (never a job's client on a render
    // thread's back end): the size its back buffer has now is the one the client measures while
    // it records, until it is given another on resize.
    const RenderSurfaceHandle color = m_RealDevice->GetBackBufferColorSurface();
    StoreSurfaceBackend(*m_BackBufferColorRecord, color);
    StoreSurfaceBackend(*m_BackBufferDepthRecord, m_RealDevice->GetBackBufferDepthSurface());
    if (color != nullptr && color->width > 0 && color->height > 0)
        SetBackBufferSize(color->width, color->height);
}

void GfxDeviceClient::DestroyDefaultVertexBufferRecords()
{
    // Records of the back end's own buffers only; buffers the base code made through the
    // client are deleted through it by ReleaseDeviceResources.
    if (!m_DefaultVertexBuffersMirrored)
        return;
    for (DefaultVertexBufferKind kind : {kDefaultVertexBufferBytes, kDefaultVertexBufferFloats})
    {
        if (GfxBuffer* record = GetDefaultVertexBufferSlot(kind))
            MORIX_DELETE(static_cast<ClientBuffer*>(record), kMemGfxThread);
        SetDefaultVertexBufferSlot(kind, nullptr);
    }
    m_DefaultVertexBuffersMirrored = false;
}

void GfxDeviceClient::MirrorDefaultVertexBuffers()
{
    if (!GraphicsCapabilitiesInstance().hasDefaultVertexBuffers || m_RealDevice == nullptr)
        return;
    DestroyDefaultVertexBufferRecords();
    for (DefaultVertexBufferKind kind : {kDefaultVertexBufferBytes, kDefaultVertexBufferFloats})
    {
        GfxBuffer* backend = m_RealDevice->GetDefaultVertexBuffer(kind, 1);
        if (backend == nullptr)
            continue;
        ClientBuffer* record = MORIX_NEW(ClientBuffer, kMemGfxThread);
        record->desc = backend->desc;
        record->backend = backend;
        SetDefaultVertexBufferSlot(kind, record);
    }
    m_DefaultVertexBuffersMirrored = true;
}

void GfxDeviceClient::StartRenderThread()
{
    if (m_Worker == nullptr || m_SecondaryClient || m_RealDevice == nullptr || m_Worker->IsThreaded())
        return;
    m_Worker->StartThread();
    // The render thread takes the device as it starts; one hand-over there and back returns
    // only once it holds it, so the caller never finds itself still the owner after this.
    AcquireThreadOwnership();
    ReleaseThreadOwnership();
}

GfxDeviceClient::~GfxDeviceClient()
{
    LeaveClientVertexDeclarationCache();
    DestroyDefaultVertexBufferRecords();
    ReleaseDeviceResources();
    // The dynamic geometry buffer draws through this client: it goes while the client is whole.
    DestroyDynamicGeometryBuffer();
    // A job's client borrows its primary's worker: the primary stops and destroys it.
    if (m_SecondaryClient)
        m_Worker = nullptr;
    if (m_Worker != nullptr && m_Worker->IsThreaded())
    {
        // The calling thread takes the back end first, so the device is destroyed where it is
        // current; then the render thread is told to leave its loop, and acknowledges.
        while (m_ThreadOwnershipDepth > 0)
            ReleaseThreadOwnership();
        AcquireThreadOwnership();
        CrossThreadStream& mainStream = *m_RecordingStates[0].m_Stream;
        WriteGfxCmd_Quit(mainStream);
        mainStream.WriteSubmitData();
        m_Worker->WaitForDone();
    }
    // The worker joins its thread and destroys the back end it drove when that is the
    // process's back-end device.
    if (m_Worker != nullptr)
        MORIX_DELETE(m_Worker, kMemGfxThread);
    m_Worker = nullptr;
    DestroyDisplayListReplayer();
    for (ClientRecordingState& state : m_RecordingStates)
    {
        if (state.m_Stream != nullptr)
            MORIX_DELETE(state.m_Stream, kMemGfxThread);
        state.m_Stream = nullptr;
    }
    m_CommandStream = nullptr;
    m_RasterStateMap.clear();
    m_StencilStateMap.clear();
    m_DepthStateMap.clear();
    m_BlendStateMap.clear();
    SetBackBufferSurfaces(nullptr, nullptr);
    MORIX_DELETE(m_BackBufferDepthRecord, kMemGfxThread);
    MORIX_DELETE(m_BackBufferColorRecord, kMemGfxThread);
}
} // namespace morix
