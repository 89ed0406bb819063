#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"

// The client's construction, the base state it mirrors on the calling thread, the operations
// it answers itself and its frame and statistics steps.

#include <cstring>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClientForward.h"
#include "Runtime/GfxDevice/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// Bit 15 of the shader capabilities: random-write targets.
constexpr uint32_t kShaderCapsRandomWrite = 1u << 15;
} // namespace

GfxDeviceClient::GfxDeviceClient(MemoryLabel label, uint32_t flags, size_t streamSize)
    : GfxDeviceClientForwarding(GfxDeviceRenderer::Null, label)
{
    m_RealDevice = nullptr;
    m_RecordingDepth = 0;
    m_Serialize = m_RecordCommands = GetGfxThreadingMode() != kGfxThreadingModeNonThreadedClient;
    m_SecondaryClient = (flags & 1u) != 0;
    SetBuiltinStateDirty(true);
    ConstructStreams(streamSize);
    ResetMatricesToIdentity();
    m_ScissorState = -1;
    m_Wireframe = m_PresentPending = m_RandomWriteTargetsBound = false;
    m_ActiveColorSurfaceCount = 1;
    m_ThreadOwnershipDepth = m_CpuFenceCounter = m_PresentCount = 0;
    // A render thread's worker is made by the recording modes' start-up, not here: in mode 1
    // nothing reads a stream.
    m_Worker = nullptr;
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
        m_RecordingStates[0].m_Stream =
            MORIX_NEW(CrossThreadStream, kMemGfxThread, CrossThreadStream::kModeRing, static_cast<uint32_t>(streamSize), GetMemoryLabel());
    m_RecordingStates[1].m_Stream = MORIX_NEW(CrossThreadStream, kMemGfxThread, CrossThreadStream::kModeGrowable, 0u, kMemGfxThread);
    m_CurrentRecordingState = &m_RecordingStates[0];
    m_CommandStream = m_RecordingStates[0].m_Stream;
}

// ---- Mirrored base state: the client's own copy first, then the back end.

void GfxDeviceClient::InvalidateState()
{
    GfxDevice::InvalidateState();
    ResetMatricesToIdentity();
    Forward(&GfxDevice::InvalidateState);
}

void GfxDeviceClient::SetMaxBufferedFrames(int frames)
{
    GfxDevice::SetMaxBufferedFrames(frames);
    Forward(&GfxDevice::SetMaxBufferedFrames, frames);
}

void GfxDeviceClient::SetInvertProjectionMatrix(bool invert)
{
    if (invert == GetInvertProjectionMatrix())
        return;
    GfxDevice::SetInvertProjectionMatrix(invert);
    Forward(&GfxDevice::SetInvertProjectionMatrix, invert);
}

void GfxDeviceClient::SetStencilRefBits(int bits)
{
    GfxDevice::SetStencilRefBits(bits);
    m_CurrentRecordingState->m_StencilRefBits = bits;
}

void GfxDeviceClient::SetSRGBWrite(bool enabled)
{
    m_SRGBWrite = enabled;
    Forward(&GfxDevice::SetSRGBWrite, enabled);
}

void GfxDeviceClient::SetInvertCulling(bool invert)
{
    StoreInvertCulling(invert);
    Forward(&GfxDevice::SetInvertCulling, invert);
}

void GfxDeviceClient::SetForcedCullMode(int cullMode)
{
    StoreForcedCullMode(cullMode);
    Forward(&GfxDevice::SetForcedCullMode, cullMode);
}

void GfxDeviceClient::SetWireframe(bool wireframe)
{
    m_Wireframe = wireframe;
    Forward(&GfxDevice::SetWireframe, wireframe);
}

void GfxDeviceClient::SetWorldMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetWorldMatrix(matrix);
    Forward(&GfxDevice::SetWorldMatrix, matrix);
}

void GfxDeviceClient::SetViewMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetViewMatrix(matrix);
    Forward(&GfxDevice::SetViewMatrix, matrix);
}

void GfxDeviceClient::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    GfxDevice::SetProjectionMatrix(matrix);
    Forward(&GfxDevice::SetProjectionMatrix, matrix);
}

void GfxDeviceClient::UpdateViewProjectionMatrix()
{
    GfxDevice::UpdateViewProjectionMatrix();
    Forward(&GfxDevice::UpdateViewProjectionMatrix);
}

void GfxDeviceClient::SetViewport(const RectInt& rect)
{
    m_Viewport = rect;
    Forward(&GfxDevice::SetViewport, rect);
}

void GfxDeviceClient::SetScissorRect(const RectInt& rect)
{
    m_ScissorRect = rect;
    m_ScissorState = 1;
    Forward(&GfxDevice::SetScissorRect, rect);
}

void GfxDeviceClient::DisableScissor()
{
    m_ScissorState = 0;
    Forward(&GfxDevice::DisableScissor);
}

void GfxDeviceClient::SetGlobalDepthBias(float bias, float slopeBias)
{
    GfxDevice::SetGlobalDepthBias(bias, slopeBias);
    Forward(&GfxDevice::SetGlobalDepthBias, bias, slopeBias);
}

void GfxDeviceClient::SetSinglePassStereo(int mode)
{
    if (mode == GetSinglePassStereo())
        return;
    GfxDevice::SetSinglePassStereo(mode);
    Forward(&GfxDevice::SetSinglePassStereo, mode);
}

void GfxDeviceClient::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_RandomWriteTargetsBound = true;
    Forward(&GfxDevice::SetRandomWriteTargetTexture, index, texture);
}

void GfxDeviceClient::SetRandomWriteTargetBuffer(int index, GfxBuffer* buffer)
{
    m_RandomWriteTargetsBound = true;
    Forward(&GfxDevice::SetRandomWriteTargetBuffer, index, buffer);
}

void GfxDeviceClient::ClearRandomWriteTargets()
{
    m_RandomWriteTargetsBound = false;
    Forward(&GfxDevice::ClearRandomWriteTargets);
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
    if (m_RealDevice == nullptr)
        return;
    m_RealDevice->SetShadersMainThread(programs, properties);
    m_RealDevice->ClearMatrixChangedBits();
}

bool GfxDeviceClient::IsShaderActive(ShaderStage stage)
{
    const int index = static_cast<int>(stage);
    return index >= 0 && index < 6 && m_CurrentRecordingState->m_StageActive[index];
}

// ---- Frames, fences and ownership without a render thread.

bool GfxDeviceClient::IsThreaded() { return m_Serialize ? true : Forward(&GfxDevice::IsThreaded); }

void GfxDeviceClient::BeginFrame()
{
    SetInsideFrame(true);
    if (m_RealDevice != nullptr)
        m_DeviceStateStamp = static_cast<int32_t>(static_cast<uint32_t>(m_RealDevice->GetDeviceStateStamp()));
    Forward(&GfxDevice::BeginFrame);
}

void GfxDeviceClient::EndFrame()
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (mode != kGfxThreadingModeLegacyJobs && mode != kGfxThreadingModeNativeJobs)
        FlushVertexDeclarationCache();
    SetInsideFrame(false);
    Forward(&GfxDevice::EndFrame);
}

bool GfxDeviceClient::IsValidState() { return m_RealDevice == nullptr || m_RealDevice->IsValidState(); }

bool GfxDeviceClient::HandleInvalidState()
{
    if (IsValidState())
        return true;
    EndAllGeometryJobs();
    const bool frameOpen = IsInsideFrame();
    if (frameOpen)
        EndFrame();
    AcquireThreadOwnership();
    const bool handled = m_RealDevice->HandleInvalidState();
    ReleaseThreadOwnership();
    if (frameOpen && handled)
        BeginFrame();
    return handled;
}

uint32_t GfxDeviceClient::InsertCpuFence() { return m_Serialize ? static_cast<uint32_t>(++m_CpuFenceCounter) : 0; }
uint32_t GfxDeviceClient::GetNextCpuFence() { return m_Serialize ? static_cast<uint32_t>(m_CpuFenceCounter + 1) : 0; }
void GfxDeviceClient::WaitOnCpuFence(uint32_t) {}

// Ownership moves only between the calling thread and a render thread; without one (mode 1)
// the calling thread owns the back end throughout.
void GfxDeviceClient::AcquireThreadOwnership()
{
    if (!m_Serialize)
        return;
    if (++m_ThreadOwnershipDepth > 1)
        return;
    m_RecordCommands = false;
}

void GfxDeviceClient::ReleaseThreadOwnership()
{
    if (!m_Serialize)
        return;
    if (m_ThreadOwnershipDepth-- >= 2)
        return;
    m_RecordCommands = true;
}

void* GfxDeviceClient::GetNativeDevicePointer()
{
    AcquireThreadOwnership();
    void* pointer = Forward(&GfxDevice::GetNativeDevicePointer);
    ReleaseThreadOwnership();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeTexturePointer(TextureID texture)
{
    AcquireThreadOwnership();
    const intptr_t pointer = Forward(&GfxDevice::GetNativeTexturePointer, texture);
    ReleaseThreadOwnership();
    return pointer;
}

intptr_t GfxDeviceClient::GetNativeBufferPointer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return 0;
    AcquireThreadOwnership();
    const intptr_t pointer = Forward(&GfxDevice::GetNativeBufferPointer, buffer);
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
    m_ActiveColorSurfaceCount = 0;
    for (ClientRenderSurface*& surface : m_ActiveColorSurfaces)
        surface = nullptr;
    m_ActiveDepthSurface = nullptr;
    m_SRGBWrite = other.GetSRGBWrite();
}

void GfxDeviceClient::DeleteTexture(TextureID texture)
{
    SyncCurrentDeviceJobs();
    Forward(&GfxDevice::DeleteTexture, texture);
}

// ---- Statistics: the client keeps its own timing and the counters of group 2; the back end
// counts the draws, which SynchronizeStats copies over.

void GfxDeviceClient::ResetFrameStats()
{
    GfxDeviceStats& stats = GetFrameStats();
    stats.clientCounter = 0;
    stats.clientTotals[0] = stats.clientTotals[1] = 0;
    stats.mainThreadSeconds = 0.0f;
    Forward(&GfxDevice::ResetFrameStats);
}

void GfxDeviceClient::BeginFrameStats()
{
    GfxDevice::BeginFrameStats();
    Forward(&GfxDevice::BeginFrameStats);
}

void GfxDeviceClient::EndFrameStats()
{
    GfxDevice::EndFrameStats();
    Forward(&GfxDevice::EndFrameStats);
}

void GfxDeviceClient::SaveDrawStats()
{
    const GfxDeviceStats& stats = GetFrameStats();
    GfxDeviceStats& saved = GetWritableSavedFrameStats();
    saved.clientCounter = stats.clientCounter;
    saved.clientTotals[0] = stats.clientTotals[0];
    saved.clientTotals[1] = stats.clientTotals[1];
    saved.mainThreadSeconds = stats.mainThreadSeconds;
    Forward(&GfxDevice::SaveDrawStats);
}

void GfxDeviceClient::RestoreDrawStats()
{
    GfxDeviceStats& stats = GetFrameStats();
    const GfxDeviceStats& saved = GetSavedFrameStats();
    stats.clientCounter = saved.clientCounter;
    stats.clientTotals[0] = saved.clientTotals[0];
    stats.clientTotals[1] = saved.clientTotals[1];
    stats.mainThreadSeconds = saved.mainThreadSeconds;
    Forward(&GfxDevice::RestoreDrawStats);
}

void GfxDeviceClient::SynchronizeStats()
{
    if (!m_Serialize && m_RealDevice != nullptr)
        GetFrameStats() = m_RealDevice->GetFrameStats();
}
} // namespace morix
