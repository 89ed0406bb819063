#pragma once
// GfxDevice: the graphics device every renderer draws through. Its virtual operations are the
// rows of GfxDeviceOperations.inc, declared from that table and nowhere else; the base class
// also carries the state every back end shares (matrices, built-in shader values, culling and
// depth-bias switches, render-target selectors, stereo state, statistics, the buffer list) and
// implements most operations once on it. Back ends derive from GfxThreadableDevice, are one
// row each of GfxBackends.inc and fill a creator slot by kind (Device/GfxDeviceCreation.h).
//
// Render code never keeps a device: it asks CurrentGfxDevice on its thread (the main thread or
// a thread that bound one), BackendGfxDevice on the render thread and in back-end code, and
// CurrentOrMainGfxDevice from code that may run anywhere.
//
// Threads: a device is driven by one thread at a time (the main thread for a direct device or
// a client, the render thread for a back end behind a threaded client); its state has no locks.
// The slots below are written during start-up, shutdown and ownership hand-over and read from
// any thread (release stores, acquire loads). The identifier counters may be used from any
// thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/VersionedIndexPool.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxDevice/Base/GfxDeviceObjectCounts.h"
#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/AsyncUploadHooks.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
class GeometryJobTasks;
struct GfxDeviceParts;
class ImmediateModeGeometry;
class JobBatcher;

enum GfxThreadingMode : int32_t
{
    kGfxThreadingModeDirect = 0,
    kGfxThreadingModeNonThreadedClient = 1,
    kGfxThreadingModeThreaded = 2,
    kGfxThreadingModeLegacyJobs = 3,
    kGfxThreadingModeNativeJobs = 4,
};

// How a forwarding client is made.
enum GfxDeviceClientFlags : uint32_t
{
    kGfxDeviceClientPrimary = 0,
    // A second client in front of a back end another client already drives.
    kGfxDeviceClientSecondary = 1,
};

// A GPU time stamp the profiler reads back frames later. Devices make them; the ones of this
// build have none.
class GfxTimerQuery
{
public:
    virtual ~GfxTimerQuery() = default;
    virtual void Issue() = 0;
    // Nanoseconds since the previous query of the frame; ~0 (not ready) or ~0 - 1 (disjoint)
    // when there is no result.
    virtual uint64_t GetElapsedNanoseconds(int32_t readMode) = 0;
};

// When the device shows a finished frame: at the start of the next frame (the OpenGL devices)
// or at the end of the frame itself (the Vulkan device).
enum GfxPresentMode : int32_t
{
    kGfxPresentAtNextFrameStart = 0,
    kGfxPresentAtFrameEnd = 1,
};

// The device's frame statistics (two per device: the current record and a saved copy), in
// groups: 1 the draw counters render code increments, 2 three counters the client device keeps
// on the main thread, 3 the screen the device draws to (64 x 64 with 4 bytes per pixel for
// colour, depth and the back buffer until told), 4 further counters, then the frame timing.
// ResetFrameStats zeroes groups 1, 2 and 4; SaveDrawStats and RestoreDrawStats copy those and
// both accumulated times.
// The places of the further counters the devices keep: bytes and counts of buffer uploads.
enum GfxFurtherCounter : int
{
    kGfxStatVertexUploadBytes = 0,
    kGfxStatIndexUploadBytes = 1,
    kGfxStatVertexUploads = 2,
    kGfxStatIndexUploads = 3,
};

struct GfxDeviceStats
{
    // 1. Draw counters.
    int32_t batches = 0;
    int32_t batchedDraws = 0;
    int64_t batchedPrimitives = 0;
    int64_t batchedVertices = 0;
    int32_t drawCalls = 0;
    int64_t triangles = 0;
    int64_t vertices = 0;
    int64_t setPassCalls = 0;
    int64_t dynamicBatchingMicroseconds = 0;
    // 2. The client's counters.
    int64_t clientCounter = 0; // a 32-bit count held in a 64-bit word
    int64_t clientTotals[2] = {};
    // 3. Screen values.
    int32_t screenWidth = 64;
    int32_t screenHeight = 64;
    int32_t screenBytesPerPixel[3] = {4, 4, 4};
    int64_t screenMemoryBytes = 64 * 64 * 12;
    int64_t screenExtra = 0;
    // 4. Further counters (GfxFurtherCounter names the ones the devices keep).
    int64_t furtherCounters[8] = {};
    // 5-7. Frame timing: start (seconds since launch), accumulated main-thread and render-thread
    // seconds, and whether BeginFrameStats is in force.
    double frameStartTime = 0.0;
    float mainThreadSeconds = 0.0f;
    float renderThreadSeconds = 0.0f;
    bool timing = false;

    // An upload of bytes into a buffer of the description: counted as a vertex upload when its
    // target has bit 0x1 and as an index upload when it has 0x2 (each with its bytes).
    void CountBufferUpload(const GfxBufferDesc& desc, uint64_t bytes);
    // Groups 1, 2 and 4 zeroed.
    void ClearCounters();
    // Groups 1, 2 and 4 and both accumulated times from another record.
    void CopyDrawStatsFrom(const GfxDeviceStats& other);
};

// Matrix-changed bits.
enum GfxMatrixChangedBits : uint32_t
{
    kGfxViewMatrixChanged = 1,
    kGfxProjectionMatrixChanged = 2,
};

// ReloadResources flags.
enum GfxReloadFlags : uint32_t
{
    kGfxReloadBackBuffer = 1,
    kGfxReloadShaders = 2,
    kGfxReloadTextures = 4,
};
MORIX_ENUM_FLAGS(GfxReloadFlags);

// The stereo record of a device until the XR layer gives it more: per-eye matrices (view,
// projection, view-projection and the non-jittered projection), per-eye constants and
// viewports, and a saved copy of the matrices.
struct GfxStereoState
{
    static constexpr int kConstantCount = 8;

    Matrix4x4f matrices[kStereoscopicEyeCount][kStereoMatrixKindCount];
    Matrix4x4f savedMatrices[kStereoscopicEyeCount][kStereoMatrixKindCount];
    Vector4f constants[kStereoscopicEyeCount][kConstantCount];
    RectInt viewports[kStereoscopicEyeCount];
    GfxDevice* device = nullptr;
};

// What ReloadResources asks of the texture layer, which installs the record with its class
// (see Foundation/Callbacks/UpCallSlot.h); without it (or the member) textures are
// left as they are.
struct GfxTextureReloadHooks
{
    // Uploads every texture object again, its old device texture dropped first.
    void (*ReloadAllTextures)() = nullptr;
};
void SetGfxTextureReloadHooks(const GfxTextureReloadHooks* hooks);
const GfxTextureReloadHooks* GetGfxTextureReloadHooks();

class GfxDevice
{
public:
    // The device kind is fixed at construction; every allocation of the device uses the label.
    explicit GfxDevice(GfxDeviceRenderer kind, MemoryLabel label = kMemGfxDevice);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

#define MORIX_GFX_DECLARE_Abstract(Name, Return, Params) virtual Return Name Params = 0;
#define MORIX_GFX_DECLARE_Base(Name, Return, Params) virtual Return Name Params;
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_GFX_DECLARE_##Kind(Name, Return, Params)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_GFX_DECLARE_Base
#undef MORIX_GFX_DECLARE_Abstract

    // ---- Callers' names for operations of the table.
    void SetActiveDisplayOutput(int displayIndex) { SetActiveDisplay(displayIndex); }
    bool ActivateDisplayOutput(int displayIndex) { return QueryDisplay(displayIndex); }
    // The streamed texel upload's names for its two operations.
    void AsyncResourceUpload(int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId)
    {
        ProcessAsyncUploads(timeSliceMilliseconds, bufferSizeMegabytes, stopTextureId);
    }
    void SyncAsyncResourceUpload(TextureID textureId, const AsyncUploadHandle& handle, int bufferSizeMegabytes)
    {
        WaitForAsyncUpload(textureId, handle, bufferSizeMegabytes);
    }
    bool EndsFrameWorkDuringRendering() { return ManagesJobSync(); }
    void WaitForDeviceJobs() { SyncAsyncJobs(); }
    void SetFrameIndex(uint32_t frame) { SetDynamicGeometryFrame(frame); }
    bool IsShaderStageActive(ShaderStage stage) { return IsShaderActive(stage); }
    void* MapBuffer(GfxBuffer* buffer, size_t offset, size_t size) { return BeginBufferWrite(buffer, offset, size); }
    uint64_t NewBufferID() { return CreateBufferID(); }
    void ReleaseBuffer(GfxBuffer* buffer) { DeleteBuffer(buffer); }
    // The compute shader's steps: the program made current before its constants and resources
    // are bound, the kernel's records completed from the program once it is made, and a value
    // outside every constant buffer.
    void SetActiveComputeProgram(ComputeProgramHandle program) { PrepareComputeProgram(program); }
    void ResolveComputeProgramResources(ComputeProgramHandle program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& valueParameters,
                                        bool resourcesResolved)
    {
        ApplyComputeProgramResources(program, kernel, constantBuffers, valueParameters, resourcesResolved);
    }
    void SetComputeUniformParam(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t size, const void* data)
    {
        SetComputeUniform(program, parameter, size, data);
    }
    void ApplyPropertyBlock(const ShaderPropertyBlock& properties) { SetShaderPropertiesShared(properties); }
    void ReleaseSharedMeshData(MeshGpuUploadData* data) { ReleaseMeshGpuData(data); }
    // The bracket of a native plug-in call (back ends override BeforePluginEvent and
    // AfterPluginEvent).
    void BeginPluginEvent() { BeforePluginEvent(); }
    void EndPluginEvent() { AfterPluginEvent(); }

    // ---- Helpers over base fields (no slot of their own).
    GfxDeviceRenderer GetRenderer() const { return m_Renderer; }
    GfxPresentMode GetPresentMode() const { return m_PresentMode; }
    void SetPresentMode(GfxPresentMode mode) { m_PresentMode = mode; }
    // The present's preparation step; nothing for the devices of this build.
    void PrepareForPresent(int argument) { m_PreparedPresent = argument; }
    // The per-frame transient buffers go with the dynamic geometry buffer's frame.
    void ReleaseFrameTransientBuffers() {}
    void SetBackBufferSize(int width, int height)
    {
        m_BackBufferWidth = width;
        m_BackBufferHeight = height;
    }
    int GetBackBufferWidth() const { return m_BackBufferWidth; }
    int GetBackBufferHeight() const { return m_BackBufferHeight; }
    int GetActiveDisplayOutput() const { return m_ActiveDisplay; }
    // Left or right: the stereo buffer the overlay draws into.
    void SetStereoTarget(StereoscopicEye eye) { SetStereoEyeTarget(eye); }
    StereoscopicEye GetStereoTarget() const { return m_StereoEyeTarget; }
    uint32_t GetFrameIndex() const { return m_DynamicGeometryFrame; }
    GfxDeviceStats& GetFrameStats() { return m_Stats; }
    // The device objects this device made and has not released, by kind (see
    // GfxDeviceObjectCounts.h). Buffers and render targets are noted by the base class.
    GfxDeviceObjectCounts& GetObjectCounts() { return m_ObjectCounts; }
    const GfxDeviceObjectCounts& GetObjectCounts() const { return m_ObjectCounts; }
    const GfxDeviceStats& GetSavedFrameStats() const { return m_SavedStats; }
    // Stores the screen values (a negative bytes-per-pixel value keeps its value) and the
    // estimate width x height x the three values' sum.
    void SetScreenParams(int width, int height, int colorBytesPerPixel, int depthBytesPerPixel, int backBufferBytesPerPixel);
    bool IsInsideFrame() const { return m_InsideFrame; }

    // ---- Non-virtual operations of the base.
    // The checked entry to SetRenderTargetsImpl: a colour count outside 0..8, a depth surface in
    // a colour slot or a colour surface in the depth slot logs an error and binds nothing.
    void SetRenderTargets(const RenderTargetsDesc& setup);
    // The checked entries to the render-pass operations (RenderPass.h). A refused pass logs
    // one error and leaves the pass state as it was; BeginRenderPass inside a pass replaces it.
    void BeginRenderPass(const RenderPassSetup& pass);
    void NextSubPass();
    void EndRenderPass();
    const RenderPassSetup& GetCurrentRenderPass() const { return m_CurrentPass; }
    const dynamic_array<SubPassActions>& GetSubPassActions() const { return m_SubPassActions; }
    // A new record of the source's kind with a copy of its whole record.
    RenderSurfaceHandle CloneRenderSurface(RenderSurfaceHandle source);
    // A clone under another texture id that shares the source's device object; it follows
    // dynamic resolution as a created surface would.
    RenderSurfaceHandle AliasRenderSurface(TextureID texture, RenderSurfaceHandle source);
    // GetRenderSurfaceRecordSize, never less than the shared part of the record.
    size_t RenderSurfaceRecordBytes();
    void InitializeState();
    void ReleaseDeviceResources();
    // Both default vertex buffers with one element each (back ends call it once initialised).
    void CreateDefaultVertexBuffers();
    // The element of a default vertex buffer kind (0: 16 bytes, 1: 28 bytes), null outside 0..1.
    static const void* GetDefaultVertexElement(DefaultVertexBufferKind kind, uint32_t& outSize);
    // The next value of a process-wide counter (first 1): the handles of kernel constant buffers.
    static uint64_t NewComputeResourceId();
    // The device's geometry-job runner (created with the device) and the fences its callers
    // put into their job data: a handle (8-bit generation, 24-bit index), 0 when none is left.
    GeometryJobTasks& GetGeometryJobTasks() { return *m_GeometryJobTasks; }
    uint32_t CreateGeometryJobFence();
    bool IsGeometryJobFenceValid(uint32_t fence) const { return m_GeometryJobFences.IsValid(fence); }
    DynamicGeometryBuffer* GetDynamicGeometryBuffer();
    void DestroyDynamicGeometryBuffer();
    void RegisterBuffer(GfxBuffer* buffer);
    void UnregisterBuffer(GfxBuffer* buffer);
    GfxBuffer* GetBufferListHead() const { return m_BufferListHead; }
    void DrawMeshBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                         const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount);
    // The instancing-buffer steps over the constant-buffer operations: for each index whose key
    // changed, the buffer bound under the old key is replaced by the new key's, then the instance
    // count goes to the following draws (no keys and count 0: only the count) ...
    void ResizeInstancingBuffers(const uint64_t* oldKeys, const uint64_t* newKeys, size_t count, int instanceCount)
    {
        SetConstantBuffers(count, newKeys, oldKeys, static_cast<uint32_t>(instanceCount));
    }
    // ... one writable block per buffer for its complete new contents ...
    void BeginConstantBufferWrites(void** pointers, const uint64_t* keys, const size_t* sizes, size_t count)
    {
        (void)keys;
        AllocateConstantBufferData(pointers, sizes, count);
    }
    // ... and the blocks uploaded once the job that fills them (may be empty) is done.
    void EndConstantBufferWrites(JobGroupHandle& job, void** pointers, const uint64_t* keys, const size_t* sizes, size_t count)
    {
        UploadConstantBufferData(job, count, pointers, keys, sizes);
    }
    // A fresh fence in the pending list, with the job scheduled into it through the batcher.
    JobGroupHandle AddJobFence(JobFunction function, void* data, const JobGroupHandle& dependency, JobBatcher& batcher);
    size_t GetPendingJobFenceCount() const { return m_PendingJobFences.size(); }
    void SetStereoActiveEye(StereoscopicEye eye);
    StereoscopicEye GetStereoActiveEye() const { return m_StereoActiveEye; }
    int GetStereoEyeMask() const { return m_StereoEyeMask; }
    // The viewport starts at (0, 0) and spans active colour surface 0 at the active mip level.
    bool IsViewportFullTarget();
    // Mirrors a rectangle of a back-buffer surface (or one with flag 0x8000) vertically.
    RectInt FlipRectForBackBuffer(RenderSurfaceHandle surface, const RectInt& rect) const;
    void SendVRDeviceEventWithVector(int eventCode, const Vector4f& value) { SendVRDeviceEvent(eventCode, static_cast<intptr_t>(value.x)); }
    void ReloadResources(GfxReloadFlags flags);

    // Whether the device derives from GfxThreadableDevice (AsThreadableDevice).
    bool IsThreadableDevice() const { return m_ThreadableDevice; }

    // ---- Base state readers.
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }
    BuiltinShaderParamValues& GetBuiltinParamValues() { return m_BuiltinParams; }
    const BuiltinShaderParamValues& GetBuiltinParamValues() const { return m_BuiltinParams; }
    bool IsBuiltinStateDirty() const { return m_BuiltinStateDirty; }
    void SetBuiltinStateDirty(bool dirty) { m_BuiltinStateDirty = dirty; }
    uint32_t GetMatrixChangedBits() const { return m_MatrixChangedBits; }
    void ClearMatrixChangedBits() { m_MatrixChangedBits = 0; }
    bool GetInvertProjectionMatrix() const { return m_InvertProjection; }
    bool GetInvertCulling() const { return m_InvertCulling; }
    GfxCullMode GetForcedCullMode() const { return m_ForcedCullMode; }
    float GetGlobalDepthBias() const { return m_GlobalDepthBias; }
    float GetGlobalSlopeDepthBias() const { return m_GlobalSlopeDepthBias; }
    int GetStencilRefBits() const { return m_StencilRefBits; }
    int GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    int GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    SinglePassStereoMode GetSinglePassStereo() const { return m_SinglePassStereo; }
    int GetCurrentSubPass() const { return m_CurrentSubPass; }
    int GetBackBufferSampleCount() const { return m_BackBufferSampleCount; }
    bool IsRecording() const { return m_IsRecording; }
    bool HasThreadableShaders() const { return m_ThreadableShaders; }
    // A byte buffer the thread that drives the device lends to whoever builds the value streams
    // of one of its calls (pass application): taken, filled, handed over, given back empty, so
    // that its capacity stays for the next call. A nested taker finds it lent out and gets an
    // empty buffer of its own.
    dynamic_array<uint8_t> TakeValueScratch() { return dynamic_array<uint8_t>(std::move(m_ValueScratch)); }
    void ReturnValueScratch(dynamic_array<uint8_t>&& scratch)
    {
        scratch.clear();
        m_ValueScratch = std::move(scratch);
    }
    const FastPropertyName& GetFramebufferInputName(int index) const { return m_FramebufferInputNames[index]; }
    ImmediateModeGeometry* GetImmediateModeGeometry() const { return m_Immediate; }
    bool IsDynamicBatchActive() const { return m_Batch.active; }
    const GfxStereoState& GetStereoState() const { return m_Stereo; }

    static constexpr int kFramebufferInputCount = 8;

protected:
    // The concrete device's own switches over the base fields.
    void SetInsideFrame(bool inside)
    {
        m_InsideFrame = inside;
        m_BuiltinStateDirty = true;
    }
    void StoreInvertCulling(bool invert)
    {
        m_InvertCulling = invert;
        m_BuiltinStateDirty = true;
    }
    void StoreForcedCullMode(GfxCullMode mode)
    {
        m_ForcedCullMode = mode;
        m_BuiltinStateDirty = true;
    }
    void SetThreadableShaders(bool threadable) { m_ThreadableShaders = threadable; }
    void MarkThreadableDevice() { m_ThreadableDevice = true; }
    // A back end whose context came out of another flavour than the kind asked for.
    void SetRendererKind(GfxDeviceRenderer kind) { m_Renderer = kind; }
    void SetRecordingFlag(bool recording) { m_IsRecording = recording; }
    void SetBackBufferSurfaces(RenderSurfaceHandle color, RenderSurfaceHandle depth)
    {
        m_BackBufferColor = color;
        m_BackBufferDepth = depth;
    }
    void SetActiveTargetSelectors(int cubeFace, int mipLevel, int depthSlice)
    {
        m_ActiveCubeFace = cubeFace;
        m_ActiveMipLevel = mipLevel;
        m_ActiveDepthSlice = depthSlice;
    }
    // A device standing in front of another (the client device) takes these over from it.
    void AdoptBackendSettings(GfxDeviceRenderer kind, int maxBufferedFrames, int backBufferSampleCount)
    {
        m_Renderer = kind;
        m_MaxBufferedFrames = maxBufferedFrames;
        m_BackBufferSampleCount = backBufferSampleCount;
    }
    // Drops the cached dynamic geometry buffer without destroying it (a device whose buffer is
    // another device's).
    void ForgetDynamicGeometryBuffer() { m_DynamicGeometryBuffer.store(nullptr, std::memory_order_release); }
    GfxBuffer* GetDefaultVertexBufferSlot(DefaultVertexBufferKind kind) const { return m_DefaultVertexBuffers[kind]; }
    void SetDefaultVertexBufferSlot(DefaultVertexBufferKind kind, GfxBuffer* buffer) { m_DefaultVertexBuffers[kind] = buffer; }
    GfxDeviceStats& GetWritableSavedFrameStats() { return m_SavedStats; }
    // World, projection and world-view matrices and the built-in projection, view and
    // view-projection matrices to identity; built-in values changed, world-view current.
    void ResetMatricesToIdentity();

private:
    void DestroyImmediateModeGeometry();

    GfxStereoState m_Stereo;
    MemoryLabel m_MemoryLabel;
    BuiltinShaderParamValues m_BuiltinParams;
    Matrix4x4f m_WorldMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldViewMatrix;
    bool m_WorldViewStale = true;
    bool m_InsideFrame = false;
    int32_t m_ActiveCubeFace = -1;
    int32_t m_ActiveMipLevel = 0;
    int32_t m_ActiveDepthSlice = 0;
    StereoscopicEye m_StereoActiveEye = kStereoscopicEyeLeft;
    SinglePassStereoMode m_SinglePassStereo = kSinglePassStereoNone;
    int32_t m_StereoEyeMask = 3;
    bool m_InvertProjection = false;
    bool m_InvertCulling = false;
    GfxCullMode m_ForcedCullMode = kGfxCullUnforced;
    float m_GlobalDepthBias = 0.0f;
    float m_GlobalSlopeDepthBias = 0.0f;
    bool m_BuiltinStateDirty = true;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    GfxDeviceObjectCounts m_ObjectCounts;
    bool m_IsRecording = false;
    bool m_ThreadableShaders = false;
    bool m_ThreadableDevice = false;
    GfxBuffer* m_DefaultVertexBuffers[kDefaultVertexBufferKindCount] = {};
    int32_t m_StencilRefBits = 0;
    uint32_t m_MatrixChangedBits = 0;
    GfxDeviceRenderer m_Renderer;
    int32_t m_MaxBufferedFrames = 1;
    int32_t m_BackBufferSampleCount = 0;
    RenderSurfaceHandle m_BackBufferColor = nullptr;
    RenderSurfaceHandle m_BackBufferDepth = nullptr;
    // The record the device's geometry parts were made with, which destroys them (GfxDeviceParts.h).
    const GfxDeviceParts* m_Parts = nullptr;
    ImmediateModeGeometry* m_Immediate = nullptr;
    dynamic_array<JobGroupHandle> m_PendingJobFences;
    GeometryJobTasks* m_GeometryJobTasks = nullptr;
    VersionedIndexPool m_GeometryJobFences;
    int32_t m_CurrentSubPass = -1;
    RenderPassSetup m_CurrentPass;
    dynamic_array<SubPassActions> m_SubPassActions;
    std::atomic<DynamicGeometryBuffer*> m_DynamicGeometryBuffer{nullptr};
    GfxBuffer* m_BufferListHead = nullptr;
    FastPropertyName m_FramebufferInputNames[kFramebufferInputCount];
    // The batch between BeginDynamicBatching and EndDynamicBatching (GfxDeviceDynamicBatching.cpp).
    struct DynamicBatchState
    {
        bool active = false;
        uint64_t startMicroseconds = 0;
        uint32_t channelMask = 0;
        uint32_t sourceStride = 0;
        uint32_t destinationStride = 0;
        VertexDeclaration* declaration = nullptr;
        uint32_t maxVertices = 0;
        uint32_t indexLimit = 0;
        uint32_t vertices = 0;
        uint32_t indices = 0;
        uint32_t meshes = 0;
        GfxPrimitiveType topology = kPrimitiveTriangles;
        DynamicGeometryChunkHandle chunk;
        uint8_t* vertexWrite = nullptr;
        uint16_t* indexWrite = nullptr;
    };
    DynamicBatchState m_Batch;

    // Fields of the helpers above.
    GfxPresentMode m_PresentMode = kGfxPresentAtNextFrameStart;
    int32_t m_PreparedPresent = 0;
    int32_t m_BackBufferWidth = 0;
    int32_t m_BackBufferHeight = 0;
    int32_t m_ActiveDisplay = 0;
    StereoscopicEye m_StereoEyeTarget = kStereoscopicEyeLeft;
    uint32_t m_DynamicGeometryFrame = 0;
    dynamic_array<uint8_t> m_ValueScratch{kMemGfxDevice};
};

// The answer of an operation that does nothing: the zero of its type, whatever the arguments.
template<class Result, class... Arguments>
Result NeutralGfxAnswer(const Arguments&...)
{
    static_assert(!std::is_reference_v<Result>, "a neutral answer is a value");
    if constexpr (!std::is_void_v<Result>)
        return Result{};
}

// The base of every device that may run on the render thread (null, OpenGL, Vulkan). A back end
// derives from it directly and declares the operations it defines from the table
// (GfxDeviceOverrides.inc), so that an operation it leaves out answers as on every other back
// end: GfxDevice's base behaviour, or, for the operations without one, this class's answer. That
// is the neutral one (nothing done, the return type's zero) for all but the two it lists.
#define MORIX_THREADABLE_DEFINES_SetShadersMainThread 1
#define MORIX_THREADABLE_DEFINES_DestroySubProgram 1
class GfxThreadableDevice : public GfxDevice
{
public:
    explicit GfxThreadableDevice(GfxDeviceRenderer kind, MemoryLabel label = kMemGfxDevice) : GfxDevice(kind, label) { MarkThreadableDevice(); }

    // SetShadersMainThread logs "Don't call SetShadersMainThread on threadable device! Use
    // GraphicsHelper instead"; DestroySubProgram deletes the variant (its virtual destructor
    // releases what it holds).
#define MORIX_GFX_OVERRIDE_LISTED(Name) MORIX_THREADABLE_DEFINES_##Name
#include "Runtime/GfxDevice/Base/GfxDeviceOverrides.inc"
#undef MORIX_GFX_OVERRIDE_LISTED

    // The neutral answers of the other operations without a base behaviour (GfxDevice.cpp).
#define MORIX_THREADABLE_NEUTRAL_Base(Name, Return, Params)
#define MORIX_THREADABLE_NEUTRAL_Abstract(Name, Return, Params)                                                                            \
    MORIX_GFX_OVERRIDE_UNLESS(MORIX_THREADABLE_DEFINES_##Name, Return Name Params override;)
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) MORIX_THREADABLE_NEUTRAL_##Kind(Name, Return, Params)
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
#undef MORIX_GFX_OPERATION
#undef MORIX_THREADABLE_NEUTRAL_Abstract
#undef MORIX_THREADABLE_NEUTRAL_Base

    // side 0: the creating thread while a client attaches; 1: the render thread as it starts.
    virtual void ActivateContextForWorker(int side);
    virtual void SetShadersThreadable(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties);

    // The shared back-buffer records a device hands out while it has no back buffer of its own
    // (the null device always): 0 by 0, one sample, flagged as the back buffer.
    static RenderSurfaceBase& SharedBackBufferColor();
    static RenderSurfaceBase& SharedBackBufferDepth();

protected:
    // Both records reset and made this device's back buffer.
    void UseSharedBackBuffers();
};

// The device as a threadable one, null for a device that is not (test devices, the client).
inline GfxThreadableDevice* AsThreadableDevice(GfxDevice* device)
{
    return device != nullptr && device->IsThreadableDevice() ? static_cast<GfxThreadableDevice*>(device) : nullptr;
}

// The operation table's counts, checked where the device is declared.
namespace gfx_operation_table
{
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) +1
constexpr int kRowCount = 0
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
    ;
#undef MORIX_GFX_OPERATION
constexpr int IsAbstract(const char* kind) { return kind[0] == 'A' ? 1 : 0; }
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) +IsAbstract(#Kind)
constexpr int kAbstractCount = 0
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
    ;
#undef MORIX_GFX_OPERATION
constexpr int IsKept(const char* client) { return client[0] == 'K' ? 1 : 0; }
#define MORIX_GFX_OPERATION(Name, Return, Params, Args, Kind, Client, Null) +IsKept(#Client)
constexpr int kKeptByClientCount = 0
#include "Runtime/GfxDevice/Base/GfxDeviceOperations.inc"
    ;
#undef MORIX_GFX_OPERATION
} // namespace gfx_operation_table
// With the destructor's two slots the device has 272: the 264 operations callers drive and,
// last, the six steps a back end takes for the layers around it (its programs, the window's
// framebuffer and swap chains), which only the back-end device receives. The client overrides
// every slot (its destructor too) but the 53 it leaves to the base, those six among them.
// SetComputeUniform is recorded as well: left to the base, a threaded client dropped every
// compute value outside a constant buffer. So is DrawBuffersIndirect, the script's indirect
// mesh draw, which the back ends answer and the base leaves undrawn.
static_assert(gfx_operation_table::kRowCount == 270, "the device has 270 operations after its destructor");
static_assert(gfx_operation_table::kAbstractCount == 58, "58 operations have no base behaviour");
static_assert(gfx_operation_table::kKeptByClientCount == 53, "the client keeps the base behaviour of 53 operations");
static_assert(gfx_operation_table::kRowCount + 2 - gfx_operation_table::kKeptByClientCount == 219, "the client overrides 219 slots");

// The device kind's name ("Null", "OpenGL Core", "Vulkan" ...), empty for kinds without one,
// "Unknown device type" outside 0 to 23.
const char* GetDeviceKindName(GfxDeviceRenderer kind);

// ---- The device slots (per-thread access).

// The calling thread's device, or null on a thread that bound none. Inline: render code asks
// on every draw, and the slot is constant-initialised, so the read is one thread-local load.
namespace gfx_device_slots
{
extern thread_local constinit std::atomic<GfxDevice*> t_CurrentDevice;
}
inline GfxDevice* CurrentGfxDevice() { return gfx_device_slots::t_CurrentDevice.load(std::memory_order_relaxed); }
void SetCurrentGfxDevice(GfxDevice* device);
// Empties the calling-thread slot of every thread (the runtime initialisation, order
// kRuntimeInitializeOrderThreadLocalSlots, does it so that no binding survives).
void ResetCurrentGfxDeviceSlots();
// The calling thread's device when it has one, else the main device.
GfxDevice* CurrentOrMainGfxDevice();
// The main device, bound to the calling thread as well; null clears it.
void SetMainGfxDevice(GfxDevice* device);
bool HasMainGfxDevice();
GfxDevice* GetMainGfxDevice();
// The real device the render thread drives (the main device itself without a render thread).
void SetBackendGfxDevice(GfxDevice* device);
GfxDevice* BackendGfxDevice();
// Deletes the back-end device and clears the slot.
void DestroyBackendGfxDevice();
// Records the owner and, when a back-end device exists, tells it (OnOwnerThreadChanged).
void SetBackendGfxDeviceOwnerThread(ThreadId thread);
ThreadId GetBackendGfxDeviceOwnerThread();
bool IsBackendGfxDeviceOwnerThread();
void SetGfxThreadingMode(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
// SyncAsyncJobs on the calling thread's device.
void SyncCurrentDeviceJobs();

// Takes the device's thread ownership for its life when a main device exists and the calling
// thread does not own the back-end device.
class GfxDeviceOwnershipScope
{
public:
    GfxDeviceOwnershipScope();
    ~GfxDeviceOwnershipScope();
    GfxDeviceOwnershipScope(const GfxDeviceOwnershipScope&) = delete;
    GfxDeviceOwnershipScope& operator=(const GfxDeviceOwnershipScope&) = delete;

private:
    GfxDevice* m_Device;
};

// ---- The device choice of the command line.

// The renderer the device choice settled on; None before it.
void SetChosenRendererKind(GfxDeviceRenderer renderer);
GfxDeviceRenderer GetChosenRendererKind();

// The graphics options of the command line: "force-gfx-direct", "force-gfx-st",
// "force-gfx-mt", "force-gfx-jobs" (the threading request), "force-glcore32" ...
// "force-glcore45", "force-glcore", "force-opengl" (OpenGL core at a level) and
// "force-vulkan".
void ParseGfxDeviceOptions();
enum GfxThreadingRequest : int32_t
{
    kGfxThreadingRequestDirect = 0,
    kGfxThreadingRequestNonThreadedClient = 1,
    kGfxThreadingRequestThreaded = 2,
    kGfxThreadingRequestLegacyJobs = 3,
    kGfxThreadingRequestNativeJobs = 4,
    kGfxThreadingRequestJobsFromSettings = 5,
    kGfxThreadingRequestAutomatic = 6,
};
GfxThreadingRequest GetGfxThreadingRequest();
// None when no renderer is forced.
GfxDeviceRenderer GetForcedGfxRenderer();
// The player's entry forces the null device under "nographics", after the options.
void SetForcedGfxRenderer(GfxDeviceRenderer renderer);
// The OpenGL core level the options force (core 3.2 ... 4.5); none when none is.
GLContextLevel GetForcedContextLevel();
} // namespace morix
