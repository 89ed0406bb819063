#pragma once
// VulkanGfxDevice: the one main Vulkan device of the process (MainVulkanDevice). It owns every
// shared service: the command-buffer and semaphore pools, the two ring buffers, the state,
// render-pass and framebuffer caches, the buffer and image managers, the swap chain, the task
// executor, the release queue, the display targets and the idle job devices. It is made by
// CreateVulkanGfxDevice (the creator of device kind 21) and destroyed by the device layer.
//
// The frame cycle (VulkanFrameCycle.cpp): the first use of the back buffer in a frame begins
// it (BeginFrameIfNeeded: at most three frames in flight, completed resources recycled, a new
// primary command buffer, the next swap-chain image); recording goes into secondary command
// buffers, one per stretch inside or outside a render pass, which FlushCommandBuffers hands to
// the executor; PresentFrame presents every active display, the main window last, and ends the
// frame with a new fence value. Render targets and clears (VulkanGfxDevice.cpp) drive the
// render-pass tracker, which begins a pass only when something records inside it.
//
// Threads: everything here runs on the thread that owns the back end (the render thread behind
// a threaded client); the executor works inline, or on the "Vulkan Submission Thread" in
// native graphics-jobs mode.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTargetList.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGraphicsJobs.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanTaskExecutor.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanVertexDeclarationCache.h"
#include "Runtime/GfxBackends/vulkan/Memory/MappedMemoryFlushList.h"
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCreationParams.h"

namespace morix
{
class BufferManager;
class ComputeProgramVK;
class DeferredReleaseQueue;
class VulkanBuffer;
// The image dimensions (VulkanImage.h).
enum ImageDimension : int32_t;
class DescriptorSetLayoutCache;
class PipelineCacheVK;
class FramebufferCache;
class VKSwapChain;
struct SwapChainSettings;
struct VKRenderSurface;

// A free stack and a list of items in flight, each with the fence value of the frame that
// last used it (parked in order, so the values never decrease along the list).
template<class Item>
struct FencedPool
{
    struct Parked
    {
        uint64_t fenceValue;
        Item item;
    };
    dynamic_array<Item> free{kMemDynamicArray};
    dynamic_array<Parked> inFlight{kMemDynamicArray};

    FencedPool()
    {
        free.reserve(8);
        inFlight.reserve(8);
    }
    bool Pop(Item& item)
    {
        if (free.empty())
            return false;
        item = free.back();
        free.pop_back();
        return true;
    }
    void Park(uint64_t fenceValue, Item item) { inFlight.push_back({fenceValue, item}); }
    // Moves the leading entries whose value has completed to the free stack.
    void Recycle(uint64_t completed)
    {
        size_t done = 0;
        while (done < inFlight.size() && inFlight[done].fenceValue <= completed)
            free.push_back(inFlight[done++].item);
        if (done > 0)
            inFlight.erase(inFlight.begin(), inFlight.begin() + done);
    }
};

#define MORIX_VK_MAIN_DEFINES_Clear 1
#define MORIX_VK_MAIN_DEFINES_SetRenderTargetsImpl 1
#define MORIX_VK_MAIN_DEFINES_BeginRenderPassImpl 1
#define MORIX_VK_MAIN_DEFINES_NextSubPassImpl 1
#define MORIX_VK_MAIN_DEFINES_EndRenderPassImpl 1
#define MORIX_VK_MAIN_DEFINES_CreateColorSurfacePlatform 1
#define MORIX_VK_MAIN_DEFINES_CreateDepthSurfacePlatform 1
#define MORIX_VK_MAIN_DEFINES_DestroyRenderSurfacePlatform 1
#define MORIX_VK_MAIN_DEFINES_PresentFrame 1
#define MORIX_VK_MAIN_DEFINES_IsValidState 1
#define MORIX_VK_MAIN_DEFINES_Flush 1
#define MORIX_VK_MAIN_DEFINES_FinishRendering 1
#define MORIX_VK_MAIN_DEFINES_QueryDisplay 1
#define MORIX_VK_MAIN_DEFINES_SetActiveDisplay 1
#define MORIX_VK_MAIN_DEFINES_CopyContextDataFrom 1
#define MORIX_VK_MAIN_DEFINES_GetVertexDeclaration 1
#define MORIX_VK_MAIN_DEFINES_CreateBackendGpuProgram 1
#define MORIX_VK_MAIN_DEFINES_DestroyGpuProgram 1
#define MORIX_VK_MAIN_DEFINES_CreateDynamicGeometryBuffer 1
#define MORIX_VK_MAIN_DEFINES_GetNativeDevicePointer 1
#define MORIX_VK_MAIN_DEFINES_ResizeSwapChain 1
#define MORIX_VK_MAIN_DEFINES_CreateDisplaySwapChain 1
#define MORIX_VK_MAIN_DEFINES_CreateComputeConstantBuffers 1
#define MORIX_VK_MAIN_DEFINES_CreateBuffer 1
#define MORIX_VK_MAIN_DEFINES_ManagesJobSync 1
#define MORIX_VK_MAIN_DEFINES_CreateComputeProgram 1
#define MORIX_VK_MAIN_DEFINES_DestroyComputeProgram 1
#define MORIX_VK_MAIN_DEFINES_GetDefaultHDRRTFormat 1
#define MORIX_VK_MAIN_DEFINES_GenerateRenderSurfaceMips 1
#define MORIX_VK_MAIN_DEFINES_DeleteBuffer 1
// Buffers, textures, copies and read-back (VulkanResourceOperations.cpp).
#define MORIX_VK_MAIN_DEFINES_UpdateBuffer 1
#define MORIX_VK_MAIN_DEFINES_GetNativeBufferPointer 1
#define MORIX_VK_MAIN_DEFINES_SetComputeBufferData 1
#define MORIX_VK_MAIN_DEFINES_GetComputeBufferData 1
#define MORIX_VK_MAIN_DEFINES_SetComputeBufferCounterValue 1
#define MORIX_VK_MAIN_DEFINES_CopyComputeBufferCount 1
#define MORIX_VK_MAIN_DEFINES_UploadTexture2D 1
#define MORIX_VK_MAIN_DEFINES_UploadTextureCube 1
#define MORIX_VK_MAIN_DEFINES_UploadTexture3D 1
#define MORIX_VK_MAIN_DEFINES_UploadTexture2DArray 1
#define MORIX_VK_MAIN_DEFINES_UploadTextureCubeArray 1
#define MORIX_VK_MAIN_DEFINES_UploadTextureSubData2D 1
#define MORIX_VK_MAIN_DEFINES_DeleteTexture 1
#define MORIX_VK_MAIN_DEFINES_SetTextureParams 1
#define MORIX_VK_MAIN_DEFINES_GetNativeTexturePointer 1
#define MORIX_VK_MAIN_DEFINES_SetTextureName 1
#define MORIX_VK_MAIN_DEFINES_CopyTexture 1
#define MORIX_VK_MAIN_DEFINES_CopyTextureElement 1
#define MORIX_VK_MAIN_DEFINES_CopyTextureRegion 1
#define MORIX_VK_MAIN_DEFINES_ResolveColorSurface 1
#define MORIX_VK_MAIN_DEFINES_ResolveDepthIntoTexture 1
#define MORIX_VK_MAIN_DEFINES_GrabIntoRenderSurface 1
#define MORIX_VK_MAIN_DEFINES_ReadbackImage 1
#define MORIX_VK_MAIN_DEFINES_CaptureScreenshot 1
#define MORIX_VK_MAIN_DEFINES_ExecuteGraphicsJobs 1
// Compute work (VulkanDeviceCompute.cpp).
#define MORIX_VK_MAIN_DEFINES_UpdateComputeConstantBuffers 1
#define MORIX_VK_MAIN_DEFINES_UpdateComputeResources 1
#define MORIX_VK_MAIN_DEFINES_DispatchComputeProgram 1
#define MORIX_VK_MAIN_DEFINES_DispatchComputeProgramIndirect 1

// The image views destroyed since the device last looked, wherever they were destroyed: the
// device's binding states still name them in slots nothing bound again.
class DestroyedImageViews final : public ResourceEventListener
{
public:
    void OnImageViewDestroyed(VkImageView view) override;
    // Moves the views destroyed so far into the list (which it clears first); false when none.
    bool Take(dynamic_array<VkImageView>& views);

private:
    Mutex m_Mutex;
    dynamic_array<VkImageView> m_Views{kMemGfxDevice};
    std::atomic<bool> m_Any{false};
};

class VulkanGfxDevice final : public VulkanJobGfxDevice, public VKJobDeviceStack
{
public:
    static constexpr uint64_t kFramesInFlight = 3;
    static constexpr uint32_t kGeometryRingSize = 0x400000;
    static constexpr uint32_t kUniformRingSize = 0x800000;
    static constexpr uint32_t kJobDeviceNodeCount = 64;

    // params: the player's values the device keeps (the back buffer's depth, the swap chain's
    // colour space and the XR runtime's vertical sync).
    VulkanGfxDevice(MemoryLabel label, VKContext& context, const GfxDeviceCreationParams& params);
    ~VulkanGfxDevice() override;

#define MORIX_GFX_OVERRIDE_LISTED(Name) MORIX_VK_MAIN_DEFINES_##Name
#include "Runtime/GfxDevice/Base/GfxDeviceOverrides.inc"
#undef MORIX_GFX_OVERRIDE_LISTED

    VKCommandBuffer* AcquireCommandBuffer() override;
    // A command buffer of the secondary pool not reset yet: the caller resets it (with the frame
    // fence value) on the thread that records it before its first use. Graphics jobs take theirs
    // so, so that the drivers' freeing of last frame's commands runs on the workers in parallel.
    VKCommandBuffer* TakeCommandBufferWithoutReset();
    void EnsureInsideRenderPass() override;
    VKCommandBuffer* GetUploadCommandBuffer() override;
    int32_t GetCurrentImageIndex() override;

    // ---- The frame cycle (VulkanFrameCycle.cpp).
    // Records in the state (inside or outside a pass); returns with a command buffer open.
    void EnsureRecordingState(CommandBufferState target);
    void EnsureOutsideRenderPass() { EnsureRecordingState(CommandBufferState::OutsideRenderPass); }
    void BeginPrimaryRecording();
    VKCommandBuffer* AcquirePrimaryCommandBuffer();
    void FlushCommandBuffers();
    // Submits what was drawn into render textures when the frame turns to the back buffer:
    // a driver that runs submissions on a thread of its own (lavapipe) then draws them while the
    // rest of the frame is recorded, instead of after the present's submit.
    void SubmitOffscreenWorkBefore(const RenderTargetsDesc& setup);
    // Begins the frame when the current target's index is -2 (presented).
    void BeginFrameIfNeeded();
    int32_t AcquireNextImage();
    void PresentImage(int32_t imageIndex, bool ownsFrame);
    void RecycleCompletedResources();
    bool ResetSwapChainOnDevice(const SwapChainSettings& settings);
    void SubmitAndWaitIdle();
    // The sample count of the back buffer for a request on the swap chain's format.
    int32_t ChooseBackBufferSampleCount(int32_t requested) const;

    // ---- Targets (VulkanGfxDevice.cpp).
    void ApplyBackBufferTargets();
    void RebindBackBuffer(int32_t imageIndex);
    using GfxDevice::SetBackBufferSurfaces;

    // ---- Members other Parts reach.
    VKTaskExecutor& GetExecutor() { return *m_Executor; }
    VKSwapChain* GetSwapChain() const { return m_SwapChain; }
    void SetSwapChain(VKSwapChain* swapChain) { m_SwapChain = swapChain; }
    VKSwapChain* GetOwnSwapChain() const { return m_OwnSwapChain; }
    VKRenderSurface* GetOwnColorBackBuffer() const { return m_ColorBackBuffer; }
    VKRenderSurface* GetOwnDepthBackBuffer() const { return m_DepthBackBuffer; }
    DisplayPresentTargetList& GetDisplayList() { return m_DisplayList; }
    DeferredReleaseQueue& GetReleaseQueue() { return *m_ReleaseQueue; }
    FramebufferCache& GetFramebufferCache() { return *m_FramebufferCache; }
    VKImageManager& GetImages() { return *GetImageManager(); }
    BufferManager& GetBuffers() { return *GetBufferManager(); }
    VKRingBuffer& GetUniformRing() { return *m_UniformRing; }
    VKRingBuffer& GetGeometryRingBuffer() { return *GetGeometryRing(); }
    VKCommandBuffer* GetPrimaryCommandBuffer() const { return m_PrimaryCommandBuffer; }
    bool UsesSecondaryCommandBuffers() const { return m_UseSecondaryCommandBuffers; }
    size_t GetJobDeviceCount() const { return m_JobDeviceCount.load(std::memory_order_relaxed); }
    VulkanVertexDeclarationCache& GetVertexDeclarationCache() { return m_VertexDeclarations; }
    // The process's pipeline cache, loaded from the temporary cache folder when the device was
    // made; null once teardown has saved and destroyed it.
    PipelineCacheVK* GetPipelineCache() const { return m_PipelineCache; }
    // Zeros that vertex streams without a buffer read (made with the device, never written again:
    // job devices read it without a lock).
    VulkanBuffer* GetZeroVertexBuffer() const { return m_ZeroVertexBuffer; }
    // Tests: the pools' sizes.
    size_t GetFreePrimaryCount() const { return m_PrimaryPool.free.size(); }
    size_t GetFreeSecondaryCount() const { return m_SecondaryPool.free.size(); }
    size_t GetAcquireSemaphoreCount() const { return m_AcquireSemaphores.free.size() + m_AcquireSemaphores.inFlight.size(); }

    // VKJobDeviceStack: an idle job device back on the stack.
    void ReleaseJobDevice(VulkanJobGfxDevice* jobDevice) override;
    // Pops an idle job device; null when none is idle.
    VulkanJobGfxDevice* TakeJobDevice();

    // ---- Graphics jobs (VulkanGraphicsJobs.cpp).
    // A batch semaphore from the free stack, or a new one; its count 0.
    JobBatchSemaphore* AcquireJobSemaphore();
    // An idle job device, or a new one when every device is busy.
    VulkanJobGfxDevice* TakeJobDeviceForJob();
    // The job device takes up the job's recorded state and borrows this device's services.
    void LendServicesTo(VulkanJobGfxDevice& jobDevice, const GraphicsJobRecord& record)
    {
        jobDevice.BeginJob(record, GetBufferManager(), GetImageManager(), GetStateCaches(), GetGeometryRing(), GetRenderPassCache());
    }
    size_t GetJobSemaphoreCount() const { return m_JobSemaphores.free.size() + m_JobSemaphores.inFlight.size(); }

private:
    struct JobDeviceNode
    {
        LockFreeNode link;
        VulkanJobGfxDevice* device;
    };
    JobDeviceNode* TakeNode();
    void CreateJobDevices();
    VulkanJobGfxDevice* CreateJobDevice();
    void DestroyJobDevices();
    void ClearAttachments(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil);
    // Buffers get the upload command buffer only when host and device memory are apart.
    VKCommandBuffer* GetBufferCommandBuffer();
    // The six texture uploads: a texture without an image is filled through the upload command
    // buffer, one with an image in the current command buffer.
    void UploadTexture(TextureID id, const GfxTextureUpload& upload, ImageDimension dimension, int32_t layers, VkExtent3D extent);
    // The record of texture id (made when missing) and the command buffer its upload records into:
    // the current one when the texture has an image already, the upload command buffer for a new one.
    // Null when there is none; the pass is left first.
    VKCommandBuffer* PrepareTextureUpload(TextureID id, VKTexture*& texture);
    bool RecordsInSecondaries() const override { return m_UseSecondaryCommandBuffers; }
    void EndRenderPassForLayoutMoves() override;
    // The 1 x 1 opaque black textures (2D, 3D, cube, 2D array, cube array) set layouts read where nothing
    // was bound (VulkanDevicePrograms.cpp).
    void CreateFallbackTexture();
    void DestroyFallbackTexture();
    // The zeroed storage image and buffer that random-write slots without a target are written
    // with (VulkanResourceOperations.cpp).
    void CreateNeutralStorage();
    void DestroyNeutralStorage();
    // The fallbacks of integer and multisampled 2D samplers and their nearest sampler
    // (VulkanResourceOperations.cpp; made and dropped with the black textures).
    void CreateTypedFallbacks();
    void DestroyTypedFallbacks();
    // Slots of the device's binding states that hold views destroyed since the last call are
    // unbound (the device thread, before jobs copy the state and at the frame's recycling).
    void ForgetDestroyedImageViews();
    // The program's pipeline (built from what is bound at its first dispatch) and descriptor sets
    // bound outside the pass; false when it has no pipeline.
    bool BindComputeProgram(ComputeProgramVK& program);
    // The host-visible buffer a read-back of bytes copies into: the kept one when it is large
    // enough, else a new one, kept in its place up to kKeptReadbackBytes (a larger one is the
    // caller's to release). Every read-back waits for the GPU, so the kept buffer is idle again
    // when the next one comes. Null when none can be made.
    VulkanBuffer* AcquireReadbackBuffer(uint64_t bytes);
    // Whether the buffer is the kept one (not to be released after the read-back).
    bool IsKeptReadbackBuffer(const VulkanBuffer* buffer) const { return buffer != nullptr && buffer == m_ReadbackBuffer; }
    static constexpr uint64_t kKeptReadbackBytes = 16u << 20;

    bool m_UseSecondaryCommandBuffers = true;
    // A render texture was made a target since the last hand-over of command buffers.
    bool m_OffscreenTargetSinceFlush = false;
    MappedMemoryFlushList m_FlushList;
    VKTaskExecutor* m_Executor = nullptr;
    VKCommandBuffer* m_PrimaryCommandBuffer = nullptr;
    // The current display's swap chain, and the main window's, which the device owns.
    VKSwapChain* m_SwapChain = nullptr;
    VKSwapChain* m_OwnSwapChain = nullptr;
    LockFreeStack m_NodePool;
    LockFreeStack m_JobDevices;
    std::atomic<size_t> m_JobDeviceCount{0};
    FencedPool<VKCommandBuffer*> m_PrimaryPool;
    FencedPool<VKCommandBuffer*> m_SecondaryPool;
    FencedPool<VkSemaphore> m_AcquireSemaphores;
    FencedPool<JobBatchSemaphore*> m_JobSemaphores;
    Mutex m_PoolMutex;
    VulkanVertexDeclarationCache m_VertexDeclarations;
    VkQueue m_GraphicsQueue;
    GfxDeviceCreationParams m_CreationParams;
    VKRingBuffer* m_UniformRing = nullptr;
    FramebufferCache* m_FramebufferCache = nullptr;
    DeferredReleaseQueue* m_ReleaseQueue = nullptr;
    DisplayPresentTargetList m_DisplayList;
    DescriptorSetLayoutCache* m_SetLayouts = nullptr;
    PipelineCacheVK* m_PipelineCache = nullptr;
    VKRenderSurface* m_ColorBackBuffer = nullptr;
    VKRenderSurface* m_DepthBackBuffer = nullptr;
    // The dimensions an unbound combined image sampler can have, each with its black texture.
    static constexpr TextureDimension kFallbackDimensions[] = {kTexDim2D, kTexDim3D, kTexDimCube, kTexDim2DArray, kTexDimCubeArray};
    TextureID m_FallbackTextures[5] = {};
    DestroyedImageViews m_DestroyedViews;
    VulkanBuffer* m_ZeroVertexBuffer = nullptr;
    VulkanBuffer* m_ReadbackBuffer = nullptr;
    VKImage* m_NeutralStorageImage = nullptr;
    VulkanBuffer* m_NeutralStorageBuffer = nullptr;
    // Signed integer, unsigned integer, multisampled.
    VKImage* m_TypedFallbackImages[3] = {};
};

// A host-visible vertex buffer of zeros; null when it cannot be made.
VulkanBuffer* CreateZeroVertexBuffer(BufferManager& buffers);

// The creator of device kind 21: the context (null without one), the capabilities, then the
// device (label "GfxDevice", alignment 16); null when either cannot be had.
GfxDevice* CreateVulkanGfxDevice(const GfxDeviceCreationParams& params);
// The main device (null when none exists).
VulkanGfxDevice* GetVulkanDevice();
// The device the calling thread records with: in native graphics-jobs mode the thread's own
// (the job device a worker runs on), else the back-end device.
VulkanJobGfxDevice* GetThreadVulkanDevice();
// The driver's pipeline cache data written to the cache file once the executor has run
// everything queued (the submission thread may still be making pipelines); nothing when the
// device has no pipeline cache. Thread that owns the device.
void SaveVulkanPipelineCache(VulkanGfxDevice& device);
} // namespace morix
