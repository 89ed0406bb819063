#pragma once
// VulkanJobGfxDevice: everything a Vulkan device needs to record GPU work (the current command
// buffer and its recording state, the viewport and scissor, the graphics and compute binding
// states, its own render-pass tracker, the frame fence value) and pointers to the services the
// main device owns. On its own it is the per-worker device of native graphics jobs: it records,
// never creates resources and never presents. VulkanGfxDevice derives from it and is the one
// main device of the process.
//
// Operations the table declares without a base behaviour that neither class implements answer
// as GfxThreadableDevice does on every back end.
//
// Threads: a job device is driven by the one worker that runs its job; the main device by the
// thread that owns the back end.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsStateRecord.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassTracker.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
class BufferManager;
struct DeviceStateCaches;
class GraphicsBuffer;
class VKCommandBuffer;
class VKImageManager;
class VKRenderPassCache;
class VKRingBuffer;
struct VKContext;
struct GraphicsJobRecord;

// What the device records in now. It mirrors the mode the current VKCommandBuffer was begun
// with (VKCommandBufferMode).
enum class CommandBufferState : uint32_t
{
    InsideRenderPass = 1,
    OutsideRenderPass = 2,
    Closed = 3,
};

// The operations the job device defines itself (VulkanJobGfxDevice.cpp).
#define MORIX_VK_JOB_DEFINES_Clear 1
#define MORIX_VK_JOB_DEFINES_CreateBlendState 1
#define MORIX_VK_JOB_DEFINES_CreateDepthState 1
#define MORIX_VK_JOB_DEFINES_CreateStencilState 1
#define MORIX_VK_JOB_DEFINES_CreateRasterState 1
#define MORIX_VK_JOB_DEFINES_SetInvertCulling 1
#define MORIX_VK_JOB_DEFINES_SetForcedCullMode 1
#define MORIX_VK_JOB_DEFINES_SetViewport 1
#define MORIX_VK_JOB_DEFINES_GetViewport 1
#define MORIX_VK_JOB_DEFINES_SetScissorRect 1
#define MORIX_VK_JOB_DEFINES_DisableScissor 1
#define MORIX_VK_JOB_DEFINES_IsScissorEnabled 1
#define MORIX_VK_JOB_DEFINES_GetScissorRect 1
#define MORIX_VK_JOB_DEFINES_CreateBuffer 1
#define MORIX_VK_JOB_DEFINES_DeleteBuffer 1
#define MORIX_VK_JOB_DEFINES_BeginBufferWrite 1
#define MORIX_VK_JOB_DEFINES_EndBufferWrite 1
#define MORIX_VK_JOB_DEFINES_DiscardContents 1
#define MORIX_VK_JOB_DEFINES_GetActiveRenderColorSurface 1
#define MORIX_VK_JOB_DEFINES_GetActiveRenderDepthSurface 1
#define MORIX_VK_JOB_DEFINES_GetActiveRenderTargetCount 1
#define MORIX_VK_JOB_DEFINES_GetActiveRenderSurfaceWidth 1
#define MORIX_VK_JOB_DEFINES_GetActiveRenderSurfaceHeight 1
#define MORIX_VK_JOB_DEFINES_GetRenderSurfaceRecordSize 1
#define MORIX_VK_JOB_DEFINES_IsThreaded 1
#define MORIX_VK_JOB_DEFINES_BeginFrame 1
#define MORIX_VK_JOB_DEFINES_EndFrame 1
#define MORIX_VK_JOB_DEFINES_CreateComputeConstantBuffers 1
#define MORIX_VK_JOB_DEFINES_SetGlobalDepthBias 1
#define MORIX_VK_JOB_DEFINES_SetRenderTargetsImpl 1
#define MORIX_VK_JOB_DEFINES_GetNativeDevicePointer 1
#define MORIX_VK_JOB_DEFINES_CreateDynamicGeometryBuffer 1
#define MORIX_VK_JOB_DEFINES_GetVertexDeclaration 1
#define MORIX_VK_JOB_DEFINES_DestroyGpuProgram 1
#define MORIX_VK_JOB_DEFINES_SetShadersMainThread 1
// The program rows (VulkanDevicePrograms.cpp).
#define MORIX_VK_JOB_DEFINES_SetShaderPropertiesCopied 1
#define MORIX_VK_JOB_DEFINES_UpdateConstantBuffer 1
#define MORIX_VK_JOB_DEFINES_SetConstantBuffers 1
#define MORIX_VK_JOB_DEFINES_IsShaderActive 1
#define MORIX_VK_JOB_DEFINES_SetBlendState 1
#define MORIX_VK_JOB_DEFINES_SetRasterState 1
#define MORIX_VK_JOB_DEFINES_SetDepthState 1
#define MORIX_VK_JOB_DEFINES_SetStencilState 1
#define MORIX_VK_JOB_DEFINES_SetSRGBWrite 1
#define MORIX_VK_JOB_DEFINES_SetWireframe 1
#define MORIX_VK_JOB_DEFINES_SetOddNegativeScale 1
#define MORIX_VK_JOB_DEFINES_SetTextures 1
#define MORIX_VK_JOB_DEFINES_SetRandomWriteTargetTexture 1
#define MORIX_VK_JOB_DEFINES_SetRandomWriteTargetBuffer 1
#define MORIX_VK_JOB_DEFINES_ClearRandomWriteTargets 1
#define MORIX_VK_JOB_DEFINES_HasRandomWriteTargets 1
#define MORIX_VK_JOB_DEFINES_SetInvertProjectionMatrix 1
#define MORIX_VK_JOB_DEFINES_CalculateDeviceProjectionMatrix 1
#define MORIX_VK_JOB_DEFINES_BeforeDrawCall 1
#define MORIX_VK_JOB_DEFINES_DrawBuffers 1
#define MORIX_VK_JOB_DEFINES_DrawBuffersWithTopology 1
// Indirect and null-geometry draws (VulkanDeviceProceduralDraws.cpp).
#define MORIX_VK_JOB_DEFINES_DrawBuffersIndirect 1
#define MORIX_VK_JOB_DEFINES_DrawNullGeometry 1
#define MORIX_VK_JOB_DEFINES_DrawNullGeometryIndirect 1
#define MORIX_VK_JOB_DEFINES_DrawIndexedNullGeometry 1
#define MORIX_VK_JOB_DEFINES_DrawIndexedNullGeometryIndirect 1
#define MORIX_VK_JOB_DEFINES_GrabIntoRenderSurface 1

class VulkanJobGfxDevice : public GfxThreadableDevice
{
public:
    VulkanJobGfxDevice(MemoryLabel label, VKContext& context);
    ~VulkanJobGfxDevice() override;

#define MORIX_GFX_OVERRIDE_LISTED(Name) MORIX_VK_JOB_DEFINES_##Name
#include "Runtime/GfxDevice/Base/GfxDeviceOverrides.inc"
#undef MORIX_GFX_OVERRIDE_LISTED

    // The four operations the Vulkan devices add, in this order.
    // A command buffer ready to be begun (main device: from its secondary pool; job device: none).
    virtual VKCommandBuffer* AcquireCommandBuffer();
    // Brings the current command buffer into the pending render pass (main device only).
    virtual void EnsureInsideRenderPass();
    // The command buffer of uploads that must run before the frame's other work.
    virtual VKCommandBuffer* GetUploadCommandBuffer();
    // The swap-chain image index of the frame being recorded: -1 before any acquire, -2 after
    // a present until the next acquire.
    virtual int32_t GetCurrentImageIndex();

    // ---- Programs (VulkanDevicePrograms.cpp).
    // The program of the bindings (the first Vulkan program of its stages) set in the state
    // record with its parameters and value stream, inside the pending pass (main device).
    void SetShadersThreadable(const GpuProgramBindings& programs, const ShaderPropertyBlock* properties) override;
    // A value stream of the current program's layout applied again to its constant buffers.
    void ApplyShaderValues(const uint8_t* values, size_t size);
    // A program about to be destroyed is no longer the state record's.
    void ForgetProgram(GpuProgram* program);

    VKContext& GetContext() const { return *m_Context; }
    VKCommandBuffer* GetCurrentCommandBuffer() const { return m_CurrentCommandBuffer; }
    CommandBufferState GetRecordingState() const { return m_RecordingState; }
    VKRenderPassTracker* GetRenderPassTracker() const { return m_RenderPassTracker; }
    uint64_t GetFrameFenceValue() const { return m_FrameFenceValue; }
    bool IsJobDevice() const { return m_IsJobDevice; }
    const RenderPassViewport& GetDynamicViewport() const { return m_Viewport; }
    // The viewport as the target's rows lie (flipped for targets stored top row first, as the
    // draws see it): what the tracker folds clears by and clips attachment clears to.
    const RenderPassViewport& GetPassViewport() const { return m_PassViewport; }
    // The graphics binding state, whose four sets every change of command buffer or subpass
    // invalidates.
    ResourceBindingState& GetGraphicsBindingState() { return m_GraphicsBindings; }
    ResourceBindingState& GetComputeBindingState() { return m_ComputeBindings; }
    // The render state given since the last draw: the setters above only store it there.
    GraphicsStateRecord& GetStateRecord() { return m_StateRecord; }
    // What was last sent to the current command buffer (VulkanDeviceDraws.cpp).
    const PipelineState& GetAppliedPipelineState() const { return m_AppliedState; }
    // The native render pass's current subpass (four bits).
    int32_t GetCurrentSubpassIndex() const { return m_SubpassByte & 0x0F; }
    // Gives the device its own tracker (the main device's constructor, and the job devices').
    void SetRenderPassTracker(VKRenderPassTracker* tracker);
    void SetUploadCommandBufferForJob(VKCommandBuffer* commandBuffer) { m_UploadCommandBuffer = commandBuffer; }
    void SetImageIndexForJob(int32_t index) { m_ImageIndex = index; }
    // Graphics jobs (VulkanGraphicsJobs.cpp): a job device takes up the state the main device
    // recorded for the job and borrows its services; EndJob closes the job's command buffer.
    void BeginJob(const GraphicsJobRecord& record, BufferManager* buffers, VKImageManager* images, DeviceStateCaches* caches,
                  VKRingBuffer* geometryRing, VKRenderPassCache* renderPasses);
    void EndJob();
    // A job device leaves (OutsideRenderPass) or enters again (InsideRenderPass) the pass its job
    // continues, in the job's own command buffer: the pass is ended there and begun again loading
    // what it stored, so that transfers can be recorded between the two.
    void EnsureJobRecordingState(CommandBufferState target);

protected:
    // The cached descriptor set of each of the four sets forgotten, their dirty level 2: the
    // next draw binds its sets again.
    void InvalidateDescriptorSets();
    // Everything sent to the command buffer is forgotten.
    void InvalidateAppliedState();
    void SetRecordingState(CommandBufferState state) { m_RecordingState = state; }
    void SetCurrentCommandBuffer(VKCommandBuffer* commandBuffer) { m_CurrentCommandBuffer = commandBuffer; }
    void SetFrameFenceValue(uint64_t value) { m_FrameFenceValue = value; }
    uint64_t& FrameFenceValueSlot() { return m_FrameFenceValue; }
    void MarkMainDevice() { m_IsJobDevice = false; }
    void SetSharedServices(BufferManager* buffers, VKImageManager* images, DeviceStateCaches* caches, VKRingBuffer* geometryRing,
                           VKRenderPassCache* renderPasses)
    {
        m_BufferManager = buffers;
        m_ImageManager = images;
        m_StateCaches = caches;
        m_GeometryRing = geometryRing;
        m_RenderPassCache = renderPasses;
    }
    BufferManager* GetBufferManager() const { return m_BufferManager; }
    VKImageManager* GetImageManager() const { return m_ImageManager; }
    DeviceStateCaches* GetStateCaches() const { return m_StateCaches; }
    VKRingBuffer* GetGeometryRing() const { return m_GeometryRing; }
    VKRenderPassCache* GetRenderPassCache() const { return m_RenderPassCache; }
    VKCommandBuffer* GetOwnUploadCommandBuffer() const { return m_UploadCommandBuffer; }
    void SetOwnUploadCommandBuffer(VKCommandBuffer* commandBuffer) { m_UploadCommandBuffer = commandBuffer; }
    // The low four bits of the subpass byte; the upper four stay.
    void SetCurrentSubpassIndex(int32_t index) { m_SubpassByte = uint8_t((m_SubpassByte & 0xF0) | (index & 0x0F)); }
    // The render-target setup the tracker holds (the current targets).
    const RenderPassSetup* GetCurrentSetup() const;
    // The tracker's current targets handed to the state record, whose dynamic rectangles are
    // flipped anew for them (after every change of the tracker's setup).
    void HandTargetsToStateRecord();
    // The pass viewport taken from the state record's dynamic viewport.
    void SyncPassViewport();
    // Whether the recording state follows the command buffer into a begun pass (secondary
    // recording; a job device always records secondaries).
    virtual bool RecordsInSecondaries() const { return true; }
    // Recording straight into a primary, a layout move (an image barrier) cannot be recorded
    // inside the render pass: the pass is ended before it, as for a grab, and the next draw
    // begins it again, loading what it stored, in the subpass it left. Nothing on a device that
    // records into secondaries, whose barriers the replay records ahead of the pass.
    virtual void EndRenderPassForLayoutMoves() {}
    // Whether one of the textures would be moved into the layout shaders read.
    bool TexturesNeedLayoutMoves(int count, const GfxTextureBinding* textures) const;
    // Destroys and frees the tracker (the destructors).
    void DestroyRenderPassTracker();

private:
    // The pending pass begun, the built-in matrices written and the constant buffers bound.
    void BeginPendingRenderPass();
    // The steps every draw takes before its own recording; false: the draw records nothing.
    bool PrepareDraw(GfxPrimitiveType topology, const int* strides, int streamCount, const VertexDeclaration* declaration);
    // The strides the pipeline takes: 0 for a stream without a buffer (it reads the zero buffer).
    const int* StreamStrides(GfxBuffer* const* vertexBuffers, const int* strides, int streamCount, int (&out)[kPipelineMaxStreams]) const;
    // Every stream at offset 0 from binding 0; a stream without a buffer binds the zero buffer.
    // False (nothing bound) when there is no zero buffer for it: the draw is dropped.
    bool BindVertexStreams(VKCommandBuffer& recorder, GfxBuffer* const* vertexBuffers, int streamCount);
    // The arguments' VkBuffer for this command buffer, ready for indirect reads (null: none).
    VkBuffer IndirectArgumentsForUse(GraphicsBuffer& arguments, VKCommandBuffer& recorder);
    void DrawIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
                      VertexDeclaration* declaration, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset);

    VKContext* m_Context;
    BufferManager* m_BufferManager = nullptr;
    VKImageManager* m_ImageManager = nullptr;
    DeviceStateCaches* m_StateCaches = nullptr;
    VKRingBuffer* m_GeometryRing = nullptr;
    VKCommandBuffer* m_CurrentCommandBuffer = nullptr;
    CommandBufferState m_RecordingState = CommandBufferState::Closed;
    ResourceBindingState m_GraphicsBindings;
    ResourceBindingState m_ComputeBindings;
    GraphicsStateRecord m_StateRecord;
    PipelineState m_AppliedState;
    VKRenderPassTracker* m_RenderPassTracker = nullptr;
    VKRenderPassCache* m_RenderPassCache = nullptr;
    bool m_IsJobDevice = true;
    uint64_t m_FrameFenceValue = 0;
    VKCommandBuffer* m_UploadCommandBuffer = nullptr;
    int32_t m_ImageIndex = -1;
    // Viewport and scissor as the device was last given them (the tracker reads the viewport
    // to fold clears and to clip attachment clears).
    RenderPassViewport m_Viewport;
    RenderPassViewport m_PassViewport;
    RectInt m_ScissorRect;
    bool m_ScissorEnabled = false;
    uint8_t m_SubpassByte = 0;
    // A newly set program's constant buffers are fresh storage: every built-in matrix is
    // written at the next draw, whatever the matrix-changed bits say.
    bool m_ProgramMatricesPending = false;
    dynamic_array<uint8_t> m_PropertyValues{kMemGfxDevice};
};
} // namespace morix
