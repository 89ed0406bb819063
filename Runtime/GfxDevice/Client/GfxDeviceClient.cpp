#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// The client's construction, the base state it mirrors on the calling thread, the operations
// it answers itself and its frame and statistics steps.

#include <atomic>
#include <cstring>
#include <sys/time.h>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"

namespace morix
{
namespace
{
// Bit 15 of the shader capabilities: random-write targets.
constexpr uint32_t kShaderCapsRandomWrite = 1u << 15;
constexpr int64_t kNoStallInProgress = -2;

// The main thread's stall timer: written by the thread that writes the ring only.
std::atomic<int64_t> s_MainStallStart{kNoStallInProgress};
std::atomic<int64_t> s_MainStallTotal{0};

int64_t WallClockMicroseconds()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return static_cast<int64_t>(now.tv_sec) * 1000000 + now.tv_usec;
}

bool XrOwnsFramePacing()
{
    const VRDeviceModuleInterface* xr = GetVRDeviceInterface();
    return xr != nullptr && xr->OwnsFramePacing != nullptr && xr->OwnsFramePacing();
}
} // namespace

void StallTimerMain(bool begin)
{
    const int64_t now = WallClockMicroseconds();
    if (begin)
    {
        s_MainStallStart.store(now, std::memory_order_relaxed);
        return;
    }
    const int64_t start = s_MainStallStart.exchange(kNoStallInProgress, std::memory_order_relaxed);
    if (start != kNoStallInProgress)
        s_MainStallTotal.fetch_add(now - start, std::memory_order_relaxed);
}

int64_t GetMainThreadStallMicroseconds() { return s_MainStallTotal.load(std::memory_order_relaxed); }

GfxDeviceClient::GfxDeviceClient(MemoryLabel label, GfxDeviceClientFlags flags, size_t streamSize)
    : GfxDeviceClientForwarding(GfxDeviceRenderer::Null, label)
{
    m_RealDevice = nullptr;
    m_RecordingDepth = 0;
    m_Serialize = m_RecordCommands = GetGfxThreadingMode() != kGfxThreadingModeNonThreadedClient;
    m_SecondaryClient = (flags & kGfxDeviceClientSecondary) != 0;
    SetBuiltinStateDirty(true);
    ConstructStreams(streamSize);
    ResetMatricesToIdentity();
    m_ScissorState = -1;
    m_Wireframe = m_PresentPending = m_RandomWriteTargetsBound = false;
    m_ActiveColorSurfaceCount = 1;
    m_ThreadOwnershipDepth = m_CpuFenceCounter = m_PresentCount = 0;
    // A primary client that records gets its render thread's worker on the main stream; a
    // secondary one shares its primary's, and in mode 1 nothing reads a stream.
    m_Worker = nullptr;
    if (m_RecordingStates[0].m_Stream != nullptr && m_RecordingStates[0].m_Stream->GetMode() == CrossThreadStream::kModeRing && !m_SecondaryClient)
        m_Worker = MORIX_NEW(GfxDeviceWorker, kMemGfxThread, m_RecordingStates[0].m_Stream);
    m_BackBufferColorRecord = NewClientSurface(true);
    m_BackBufferColorRecord->backBuffer = 1;
    m_BackBufferDepthRecord = NewClientSurface(false);
    m_BackBufferDepthRecord->backBuffer = 1;
    SetBackBufferSurfaces(m_BackBufferColorRecord, m_BackBufferDepthRecord);
    JoinClientVertexDeclarationCache();
}

void GfxDeviceClient::ConstructStreams(size_t streamSize)
{
    // State 0 streams only to a render thread; the display-list stream grows on demand.
    if (m_Serialize && !m_SecondaryClient && streamSize != 0)
    {
        m_RecordingStates[0].m_Stream =
            MORIX_NEW(CrossThreadStream, kMemGfxThread, CrossThreadStream::kModeRing, static_cast<uint32_t>(streamSize), GetMemoryLabel());
        m_RecordingStates[0].m_Stream->SetWriterWaitHook(&StallTimerMain);
    }
    else if (m_Serialize && m_SecondaryClient)
    {
        // A job's client: the render thread reads its stream while the job still writes it, so
        // the writer never waits but chains further blocks of the job stream pool.
        auto* chained = MORIX_NEW(ChainedCrossThreadStream, kMemGfxThread);
        JobStreamBlockPool::AttachStream(*chained);
        m_RecordingStates[0].m_Stream = chained;
    }
    else if (m_Serialize)
    {
        // A client that records without a ring of its own records into a growable stream that
        // its owner hands on; it is never left without one.
        m_RecordingStates[0].m_Stream = MORIX_NEW(CrossThreadStream, kMemGfxThread, CrossThreadStream::kModeGrowable, 0u, kMemGfxThread);
    }
    m_RecordingStates[1].m_Stream = MORIX_NEW(CrossThreadStream, kMemGfxThread, CrossThreadStream::kModeGrowable, 0u, kMemGfxThread);
    m_CurrentRecordingState = &m_RecordingStates[0];
    m_CommandStream = m_RecordingStates[0].m_Stream;
}

// ---- Mirrored base state: the client's own copy first, then the back end.

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    ResetMatricesToIdentity();
    Dispatch<&GfxDevice::InvalidateState>();
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    GfxDevice::SetMaxBufferedFrames(frames);
    Dispatch<&GfxDevice::SetMaxBufferedFrames>(frames);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    Dispatch<&GfxDevice::SetInvertProjectionMatrix>(invert);
}

void GfxDeviceClient::SetStencilRefBits(int bits)
{
    GfxDevice::SetStencilRefBits(bits);
    m_CurrentRecordingState->m_StencilRefBits = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enabled)
{
    m_SRGBWrite = enabled;
    Dispatch<&GfxDevice::SetSRGBWrite>(enabled);
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    StoreInvertCulling(invert);
    Dispatch<&GfxDevice::SetInvertCulling>(invert);
}

void GfxDeviceClient::SetForcedCullMode(GfxCullMode cullMode)
{
    StoreForcedCullMode(cullMode);
    Dispatch<&GfxDevice::SetForcedCullMode>(cullMode);
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    Dispatch<&GfxDevice::SetWireframe>(wireframe);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    Dispatch<&GfxDevice::SetWorldMatrix>(matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    Dispatch<&GfxDevice::SetViewMatrix>(matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    Dispatch<&GfxDevice::SetProjectionMatrix>(matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    Dispatch<&GfxDevice::UpdateViewProjectionMatrix>();
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Dispatch<&GfxDevice::SetViewport>(rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    Dispatch<&GfxDevice::SetScissorRect>(rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    Dispatch<&GfxDevice::DisableScissor>();
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    Dispatch<&GfxDevice::SetGlobalDepthBias>(bias, slopeBias);
}

void GfxDeviceClient::SetSinglePassStereo(SinglePassStereoMode mode)
{
    if (mode == GetSinglePassStereo())
        return;
    GfxDevice::SetSinglePassStereo(mode);
    Dispatch<&GfxDevice::SetSinglePassStereo>(mode);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTargetsBound = true;
    Dispatch<&GfxDevice::SetRandomWriteTargetTexture>(index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    m_RandomWriteTargetsBound = true;
    Dispatch<&GfxDevice::SetRandomWriteTargetBuffer>(index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    Dispatch<&GfxDevice::ClearRandomWriteTargets>();
}

bool GfxDeviceClient::HasRandomWriteTargets()
{
    return (GraphicsCapabilitiesInstance().shaderCaps & kShaderCapsRandomWrite) != 0 && m_RandomWriteTargetsBound;
}

// ---- Shaders: the client notes which stages have a program (a linked program serves stages 1
// and 2), then the back end binds them.

void GfxDeviceClient::SetShadersMainThread(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties)
{
    bool* active = m_CurrentRecordingState->m_StageActive;
    std::memset(active, 0, sizeof(m_CurrentRecordingState->m_StageActive));
    for (int stage = 0; stage < kGpuProgramStageCount; ++stage)
    {
        const GpuProgram* program = programs.programs[stage];
        if (program == nullptr)
            continue;
        if (program->GetStageKind() == kGpuProgramStageKindLinked)
            active[1] = active[2] = true;
        else
            active[stage] = program->GetStageKind() == stage;
    }
    m_CurrentRecordingState->m_ShadersSet = true;
    if (m_RecordCommands && m_CommandStream != nullptr)
    {
        // The prepared values travel with the programs; the render thread binds them.
        if (IsRecording())
            RecordShadersWithPatches(programs);
        else
            WriteGfxCmd_SetShadersThreadable(*m_CommandStream, programs);
        CommitCommands();
        return;
    }
    if (m_RealDevice == nullptr)
        return;
    GfxThreadableDevice* threadable = m_RealDevice->HasThreadableShaders() ? AsThreadableDevice(m_RealDevice) : nullptr;
    if (threadable != nullptr)
        threadable->SetShadersThreadable(programs, properties);
    else
        m_RealDevice->SetShadersMainThread(programs, properties);
    m_RealDevice->ClearMatrixChangedBits();
}

bool GfxDeviceClient::IsShaderActive(ShaderStage stage)
{
    const int index = static_cast<int>(stage);
    return index >= 0 && index < 6 && m_CurrentRecordingState->m_StageActive[index];
}

// ---- Frames, fences and ownership without a render thread.

bool GfxDeviceClient::IsThreaded() { return m_Serialize ? true : Dispatch<&GfxDevice::IsThreaded>(); }

void GfxDeviceClient::BeginFrame()
{
    SetInsideFrame(true);
    SetBuiltinStateDirty(true);
    // The main thread stays at most one frame ahead of the presents the render thread made.
    if (m_RecordCommands && m_PresentPending && m_Worker != nullptr && !XrOwnsFramePacing())
    {
        m_Worker->WaitOnSemaphore(GfxDeviceWorker::kPresentSemaphore);
        m_PresentPending = false;
    }
    if (m_RealDevice != nullptr)
        m_DeviceStateStamp = static_cast<int32_t>(static_cast<uint32_t>(m_RealDevice->GetDeviceStateStamp()));
    Dispatch<&GfxDevice::BeginFrame>();
}

void GfxDeviceClient::EndFrame()
{
    if (!IsInsideFrame())
        return;
    SetInsideFrame(false);
    SetBuiltinStateDirty(true);
    Dispatch<&GfxDevice::EndFrame>();
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode != kGfxThreadingModeLegacyJobs && mode != kGfxThreadingModeNativeJobs)
        FlushVertexDeclarationCache();
}

bool GfxDeviceClient::IsValidState()
{
    if (m_RealDevice == nullptr)
        return true;
    // A job's client cannot borrow the device: the validity the render thread last learnt.
    if (!MayTakeBackend())
        return m_Worker->IsBackendValid();
    // While a render thread holds the back end, the back end is asked there, where this question
    // stands among the commands (the OpenGL device takes the back-buffer size from the screen
    // then), and the answer is the one the render thread last noted: the frame's questions hand
    // no device over. A lost device shows one question later; recovering it borrows the device.
    if (m_RecordCommands && m_Worker != nullptr && m_Worker->IsThreaded())
    {
        // Read before the check is published: the answer never depends on how fast the render
        // thread takes the check.
        const bool noted = m_Worker->IsBackendValid();
        WriteGfxCmd_CheckValidState(*m_CommandStream);
        CommitCommands();
        return noted;
    }
    const bool valid = m_RealDevice->IsValidState();
    if (m_Worker != nullptr)
        m_Worker->NoteBackendValidity(valid);
    return valid;
}

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    // Restoring the device is the main client's, between frames.
    if (!MayTakeBackend())
        return false;
    EndAllGeometryJobs();
    const bool frameOpen = IsInsideFrame();
    if (frameOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool handled = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (m_Worker != nullptr)
        m_Worker->NoteBackendValidity(handled);
    if (frameOpen && handled)
        BeginFrame();
    return handled;
}

namespace
{
// Fence numbers wrap and never take the value 0.
uint32_t NextFenceAfter(uint32_t counter) { return counter + 1 == 0 ? 1u : counter + 1; }
} // namespace

uint32_t GfxDeviceClient::InsertCpuFence()
{
    if (!m_Serialize)
        return 0;
    if (m_CommandStream != nullptr)
    {
        WriteGfxCmd_InsertCpuFence(*m_CommandStream);
        CommitCommands();
    }
    m_CpuFenceCounter = static_cast<int32_t>(NextFenceAfter(static_cast<uint32_t>(m_CpuFenceCounter)));
    return static_cast<uint32_t>(m_CpuFenceCounter);
}

uint32_t GfxDeviceClient::GetNextCpuFence() { return m_Serialize ? NextFenceAfter(static_cast<uint32_t>(m_CpuFenceCounter)) : 0; }

void GfxDeviceClient::WaitOnCpuFence(uint32_t fence)
{
    if (!m_Serialize)
        return;
    if (static_cast<int32_t>(fence - static_cast<uint32_t>(m_CpuFenceCounter)) > 0)
    {
        MORIX_LOG_ERROR("CPU fence is invalid or very old!");
        return;
    }
    if (m_Worker != nullptr)
        m_Worker->WaitOnCpuFence(fence);
}

// Ownership moves only between the calling thread and a render thread; without one (mode 1)
// the calling thread owns the back end throughout. Each hand-over is a rendezvous: the side
// giving the back end up has let it go before the other side takes it.
bool GfxDeviceClient::MayTakeBackend() const
{
    return !(m_SecondaryClient && m_Worker != nullptr && m_Worker->IsThreaded());
}

bool GfxDeviceClient::BorrowBackend(const char* operation)
{
    if (MayTakeBackend())
    {
        AcquireThreadOwnership();
        return true;
    }
    MORIX_LOG_ERROR("%s: a graphics job's device cannot take the device from the render thread; the call is refused", operation);
    return false;
}

void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Serialize)
        return;
    // The render thread may still be using the device when a job asks: a job's client would
    // take it without waiting for the hand-over, so it does not take it at all.
    if (!MayTakeBackend())
    {
        MORIX_LOG_ERROR("AcquireThreadOwnership: a graphics job's device cannot take the device from the render thread; refused");
        return;
    }
    if (++m_ThreadOwnershipDepth > 1)
        return;
    // The hand-over goes to the stream the render thread reads.
    if (CrossThreadStream* mainStream = m_RecordingStates[0].m_Stream)
    {
        WriteGfxCmd_ReleaseThreadOwnership(*mainStream);
        mainStream->WriteSubmitData();
    }
    if (m_Worker != nullptr && !m_SecondaryClient && m_Worker->IsThreaded())
        m_Worker->WaitForDone();
    if (m_RealDevice != nullptr)
        m_RealDevice->AcquireThreadOwnership();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    m_RecordCommands = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Serialize || !MayTakeBackend())
        return;
    if (m_ThreadOwnershipDepth <= 0)
    {
        // Recording the hand-over now would give the render thread a device nobody handed it.
        MORIX_LOG_ERROR("ReleaseThreadOwnership without AcquireThreadOwnership");
        return;
    }
    if (m_ThreadOwnershipDepth-- >= 2)
        return;
    if (m_RealDevice != nullptr)
        m_RealDevice->ReleaseThreadOwnership();
    m_RecordCommands = true;
    if (CrossThreadStream* mainStream = m_RecordingStates[0].m_Stream)
    {
        WriteGfxCmd_AcquireThreadOwnership(*mainStream);
        mainStream->WriteSubmitData();
    }
    if (m_Worker != nullptr && !m_SecondaryClient && m_Worker->IsThreaded())
        m_Worker->WaitForDone();
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    if (!BorrowBackend("GetNativeDevicePointer"))
        return nullptr;
    void* pointer = Dispatch<&GfxDevice::GetNativeDevicePointer>();
    ReleaseThreadOwnership();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    if (!BorrowBackend("GetNativeTexturePointer"))
        return 0;
    const intptr_t pointer = Dispatch<&GfxDevice::GetNativeTexturePointer>(texture);
    ReleaseThreadOwnership();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr || !BorrowBackend("GetNativeBufferPointer"))
        return 0;
    const intptr_t pointer = Dispatch<&GfxDevice::GetNativeBufferPointer>(buffer);
    ReleaseThreadOwnership();
    return pointer;
}

bool GfxDeviceClient::ManagesJobSync()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    return mode != kGfxThreadingModeLegacyJobs && mode != kGfxThreadingModeNativeJobs;
}

void GfxDeviceClient::CopyContextDataFrom(GfxDevice& other)
{
    if (&other == this)
        return;
    GfxDevice::CopyContextDataFrom(other);
    // The settings a job's stream starts with are this client's: a pooled client would
    // otherwise send those its previous job left.
    GfxDevice::SetInvertProjectionMatrix(other.GetInvertProjectionMatrix());
    StoreInvertCulling(other.GetInvertCulling());
    StoreForcedCullMode(other.GetForcedCullMode());
    GfxDevice::SetGlobalDepthBias(other.GetGlobalDepthBias(), other.GetGlobalSlopeDepthBias());
    // A job measures the back buffer by the size its primary was given.
    SetBackBufferSize(other.GetBackBufferWidth(), other.GetBackBufferHeight());
    m_ActiveColorSurfaceCount = 0;
    for (ClientRenderSurface*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_SRGBWrite = other.GetSRGBWrite();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    SyncCurrentDeviceJobs();
    Dispatch<&GfxDevice::DeleteTexture>(texture);
}

// ---- Statistics: the client keeps its own timing and the counters of group 2; the back end
// counts the draws, which SynchronizeStats copies over.

void GfxDeviceClient::ResetFrameStats()
{
    GfxDeviceStats& stats = GetFrameStats();
    stats.clientCounter = 0;
    stats.clientTotals[0] = stats.clientTotals[1] = 0;
    stats.mainThreadSeconds = 0.0f;
    Dispatch<&GfxDevice::ResetFrameStats>();
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    if (!m_RecordCommands || m_CommandStream == nullptr)
        return Dispatch<&GfxDevice::BeginFrameStats>();
    s_MainStallTotal.store(0, std::memory_order_relaxed);
    WriteGfxCmd_BeginFrameStats(*m_CommandStream);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    if (!m_RecordCommands || m_CommandStream == nullptr)
        return Dispatch<&GfxDevice::EndFrameStats>();
    // Time blocked on a full ring is the render thread's, not this frame's work.
    GfxDeviceStats& stats = GetFrameStats();
    const double stalled = static_cast<double>(s_MainStallTotal.load(std::memory_order_relaxed)) * 1e-6;
    stats.mainThreadSeconds = static_cast<float>(static_cast<double>(stats.mainThreadSeconds) - stalled);
    WriteGfxCmd_EndFrameStats(*m_CommandStream);
}

void GfxDeviceClient::SaveDrawStats()
{
    const GfxDeviceStats& stats = GetFrameStats();
    GfxDeviceStats& saved = GetWritableSavedFrameStats();
    saved.clientCounter = stats.clientCounter;
    saved.clientTotals[0] = stats.clientTotals[0];
    saved.clientTotals[1] = stats.clientTotals[1];
    saved.mainThreadSeconds = stats.mainThreadSeconds;
    Dispatch<&GfxDevice::SaveDrawStats>();
}

void GfxDeviceClient::RestoreDrawStats()
{
    GfxDeviceStats& stats = GetFrameStats();
    const GfxDeviceStats& saved = GetSavedFrameStats();
    stats.clientCounter = saved.clientCounter;
    stats.clientTotals[0] = saved.clientTotals[0];
    stats.clientTotals[1] = saved.clientTotals[1];
    stats.mainThreadSeconds = saved.mainThreadSeconds;
    Dispatch<&GfxDevice::RestoreDrawStats>();
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Serialize)
    {
        if (m_RealDevice != nullptr)
            GetFrameStats() = m_RealDevice->GetFrameStats();
        return;
    }
    // The render thread's copy of its last refresh, then the request for the next one: what
    // the main thread reads is one call behind.
    if (m_Worker != nullptr)
        m_Worker->GetLastFrameStats(GetFrameStats());
    if (m_CommandStream != nullptr)
        WriteGfxCmd_SynchronizeStats(*m_CommandStream);
}
} // namespace morix
