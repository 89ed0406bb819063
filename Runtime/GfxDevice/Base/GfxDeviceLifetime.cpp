#include "Runtime/GfxDevice/Base/GfxDevice.h"

// The device's construction, state reset and destruction, with the geometry parts it owns (its
// job runner, immediate-mode geometry and dynamic geometry buffer), which call back into the
// device: the base makes and destroys them through the record the geometry code installs
// (GfxDeviceParts.h), so that it builds on no part of Geometry/.

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Base/GfxDeviceParts.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GfxDeviceParts*> s_DeviceParts;

// Serialises the lazy creation of every device's dynamic geometry buffer.
Mutex& DynamicGeometryBufferMutex()
{
    static Mutex mutex;
    return mutex;
}
} // namespace

void SetGfxDeviceParts(const GfxDeviceParts* parts) { s_DeviceParts.Set(parts); }
const GfxDeviceParts* GetGfxDeviceParts() { return s_DeviceParts.Get(); }

GfxDevice::GfxDevice(GfxDeviceRenderer kind, MemoryLabel label)
    : m_MemoryLabel(label)
    , m_Renderer(kind)
    , m_PendingJobFences(label)
    , m_CurrentPass(label)
    , m_SubPassActions(label)
{
    m_Parts = GetGfxDeviceParts();
    if (m_Parts == nullptr)
        MORIX_LOG_ERROR("A graphics device is made before the device layer's start-up: it has no geometry parts");
    if (m_Parts != nullptr && m_Parts->createGeometryJobTasks != nullptr)
        m_GeometryJobTasks = m_Parts->createGeometryJobTasks(label);
    m_GeometryJobFences.Init(label);
    static const char* const kFramebufferInputNames[kFramebufferInputCount] = {"_MorixFBInput0", "_MorixFBInput1", "_MorixFBInput2",
                                                                               "_MorixFBInput3", "_MorixFBInput4", "_MorixFBInput5",
                                                                               "_MorixFBInput6", "_MorixFBInput7"};
    for (int i = 0; i < kFramebufferInputCount; ++i)
        m_FramebufferInputNames[i].SetName(kFramebufferInputNames[i]);
    InitializeState();
}

GfxDevice::~GfxDevice()
{
    // The concrete device has gone: its buffers cannot be unmapped through it any more, so
    // the runner only waits for the jobs still writing (devices end their jobs themselves).
    if (m_GeometryJobTasks != nullptr && m_Parts->destroyGeometryJobTasks != nullptr)
        m_Parts->destroyGeometryJobTasks(m_GeometryJobTasks, m_MemoryLabel);
    m_GeometryJobTasks = nullptr;
    m_GeometryJobFences.Reset();
    DestroyDynamicGeometryBuffer();
    DestroyImmediateModeGeometry();
    // Buffers still linked belong to their makers; the list only forgets them.
    while (m_BufferListHead != nullptr)
        UnregisterBuffer(m_BufferListHead);
}

void GfxDevice::DestroyImmediateModeGeometry()
{
    if (m_Immediate != nullptr && m_Parts->destroyImmediateModeGeometry != nullptr)
        m_Parts->destroyImmediateModeGeometry(m_Immediate, m_MemoryLabel);
    m_Immediate = nullptr;
}

void GfxDevice::InitializeState()
{
    m_Stats.ClearCounters();
    m_SavedStats.ClearCounters();
    m_GlobalDepthBias = 0.0f;
    m_GlobalSlopeDepthBias = 0.0f;
    m_BuiltinStateDirty = true;
    m_StencilRefBits = 0;
    m_ActiveCubeFace = -1;
    m_ActiveMipLevel = 0;
    m_ActiveDepthSlice = 0;
    m_StereoActiveEye = kStereoscopicEyeLeft;
    m_SinglePassStereo = kSinglePassStereoNone;
    m_InsideFrame = false;
    m_StereoEyeMask = 3;
    m_IsRecording = false;
    m_ThreadableShaders = false;
    m_InvertProjection = false;
    m_InvertCulling = false;
    m_ForcedCullMode = kGfxCullUnforced;
    m_MatrixChangedBits = 0;
    m_BackBufferSampleCount = 0;
    m_CurrentSubPass = -1;
    m_DynamicGeometryBuffer.store(nullptr, std::memory_order_relaxed);
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
        buffer = nullptr;
    if (m_Immediate == nullptr && m_Parts != nullptr && m_Parts->createImmediateModeGeometry != nullptr)
        m_Immediate = m_Parts->createImmediateModeGeometry(*this, m_MemoryLabel);
    m_BufferListHead = nullptr;
    m_Batch = DynamicBatchState();
    m_Stereo.device = this;
}

void GfxDevice::ReleaseDeviceResources()
{
    DestroyImmediateModeGeometry();
    for (GfxBuffer*& buffer : m_DefaultVertexBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
}

DynamicGeometryBuffer* GfxDevice::GetDynamicGeometryBuffer()
{
    DynamicGeometryBuffer* buffer = m_DynamicGeometryBuffer.load(std::memory_order_acquire);
    if (buffer != nullptr)
        return buffer;
    MutexLock lock(DynamicGeometryBufferMutex());
    buffer = m_DynamicGeometryBuffer.load(std::memory_order_relaxed);
    if (buffer == nullptr)
    {
        buffer = CreateDynamicGeometryBuffer();
        m_DynamicGeometryBuffer.store(buffer, std::memory_order_release);
    }
    return buffer;
}

void GfxDevice::DestroyDynamicGeometryBuffer()
{
    DynamicGeometryBuffer* buffer = m_DynamicGeometryBuffer.exchange(nullptr, std::memory_order_acq_rel);
    if (buffer != nullptr && m_Parts != nullptr && m_Parts->destroyDynamicGeometryBuffer != nullptr)
        m_Parts->destroyDynamicGeometryBuffer(buffer, m_MemoryLabel);
}
} // namespace morix
