/*
 * Builds and tears down the main Vulkan device and carries out its program, surface, target and
 * clear operations. The constructor makes each service after those it depends on, and the
 * destructor waits for the GPU before it frees them. Targets and clears are given to the
 * render-pass tracker, while the Ensure methods open a command buffer or pass when one is needed.
 * What the GPU may still read waits in the release queue, or in a pool under the frame's fence
 * value. Job devices travel through a lock-free list whose nodes are themselves pooled.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTarget.h"
#include "Runtime/GfxBackends/vulkan/Images/DeviceNeutralResources.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/DeviceStateCaches.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanPipelineCache.h"
#include "Runtime/GfxBackends/vulkan/Programs/VulkanGpuPrograms.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Plugins/PluginEvents.h"
#include "Runtime/GfxDevice/Programs/GpuProgram.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Surfaces/RenderPassSetup.h"

namespace morix
{
namespace
{
// Set at constructor step 5, cleared at destructor step 14.
VulkanGfxDevice* s_MainVulkanDevice = nullptr;

bool NativeGraphicsJobs() { return GetGfxThreadingMode() == kGfxThreadingModeNativeJobs; }

// A GPU program kept until the GPU is past the frame it was released in.
class GpuProgramRelease final : public DeferredObjectRelease
{
public:
    GpuProgramRelease(DeferredReleaseQueue& queue, GpuProgram* program) : DeferredObjectRelease(queue), m_Program(program) {}
    // The program goes with the release object, so the queue needs to know nothing about programs.
    ~GpuProgramRelease() override { MORIX_DELETE(m_Program, kMemGfxDevice); }

private:
    GpuProgram* m_Program;
};

// Allocates with 16-byte alignment, or more if the type asks for it, and returns null when memory
// runs out. The object is freed in two steps, a destructor call and FreeWithLabel, as
// DestroyJobDevices does.
template<class T, class... Arguments>
T* NewAligned16(MemoryLabel label, Arguments&&... arguments)
{
    void* memory = AllocateWithLabel(sizeof(T), std::max<size_t>(16, alignof(T)), label, kAllocateOptionMayFail, __FILE__, __LINE__);
    return memory != nullptr ? new (memory) T(std::forward<Arguments>(arguments)...) : nullptr;
}
} // namespace

VulkanGfxDevice* GetVulkanDevice() { return s_MainVulkanDevice; }

void SaveVulkanPipelineCache(VulkanGfxDevice& device)
{
    PipelineCacheVK* cache = device.GetPipelineCache();
    if (cache == nullptr)
        return;
    // The executor finishes what it was handed first, so that the cache is not saved while that
    // work is still going on.
    device.GetExecutor().Sync();
    cache->Save();
}

// Finds the device to record on: the current one with native graphics jobs, otherwise the
// backend's. The renderer is checked before the cast, since static_cast verifies nothing; null
// means there is no device or it belongs to another renderer.
VulkanJobGfxDevice* GetThreadVulkanDevice()
{
    GfxDevice* device = NativeGraphicsJobs() ? CurrentGfxDevice() : BackendGfxDevice();
    return device != nullptr && device->GetRenderer() == GfxDeviceRenderer::Vulkan ? static_cast<VulkanJobGfxDevice*>(device) : nullptr;
}

GfxDevice* CreateVulkanGfxDevice(const GfxDeviceCreationParams& params)
{
    // One main device per process.
    if (s_MainVulkanDevice != nullptr)
        return nullptr;
    VKContext* context = CreateVKContext(&params);
    if (context == nullptr)
        return nullptr;
    // Filled before the device is made, because its constructor reads the choice of secondary
    // command buffers and of host-cached memory from here.
    FillVulkanCapabilities(GraphicsCapabilitiesInstance(), *context);
    VulkanGfxDevice* device = NewAligned16<VulkanGfxDevice>(kMemGfxDevice, kMemGfxDevice, *context, params);
    SetGlobalVkDevice(context->device);
    return device;
}

// Native graphics jobs force secondary command buffers on; otherwise the capabilities decide. The
// body follows the dependencies: the release queue and fences first, then the caches and managers,
// the rings, the back-buffer surfaces, and at last the executor, after which recording can start.
VulkanGfxDevice::VulkanGfxDevice(MemoryLabel label, VKContext& context, const GfxDeviceCreationParams& params)
    : VulkanJobGfxDevice(label, context)
    , m_UseSecondaryCommandBuffers(NativeGraphicsJobs() || GraphicsCapabilitiesInstance().vkUseSecondaryCommandBuffers)
    , m_FlushList(NativeGraphicsJobs(), context.device)
    , m_GraphicsQueue(context.graphicsQueue)
    , m_CreationParams(params)
{
    // Step 4: the release queue and the set layouts (the pools, the mutex, the declaration
    // cache and the display list are members).
    m_ReleaseQueue = MORIX_NEW(DeferredReleaseQueue, kMemGfxDevice, context.device, GetFenceRing());
    m_SetLayouts = MORIX_NEW(DescriptorSetLayoutCache, kMemGfxDevice, context.device);
    GetResourceEventHub().Register(m_DestroyedViews, kResourceEventImageViewDestroyed);

    // The frame is shown at its end, by PresentFrame.
    SetPresentMode(kGfxPresentAtFrameEnd);

    // Step 5.
    MarkMainDevice();
    s_MainVulkanDevice = this;
    // The first fence value has to be known before a command buffer is acquired, since Reset takes
    // it.
    SetFrameFenceValue(GetFenceRing().Init(context.device, kFramesInFlight));

    // Step 6: the shared services in their order.
    VKRenderPassCache* renderPasses = MORIX_NEW(VKRenderPassCache, kMemGfxDevice, context.device);
    m_FramebufferCache = MORIX_NEW(FramebufferCache, kMemGfxDevice, context.device);
    // Nodes are made ahead for the list of job devices. The number is no limit: TakeNode makes
    // another when the pool is empty.
    for (uint32_t i = 0; i < kJobDeviceNodeCount; ++i)
        m_NodePool.Push(&MORIX_NEW(JobDeviceNode, kMemGfxDevice)->link);
    BufferManager* buffers = MORIX_NEW(BufferManager, kMemGfxDevice, context.physicalDevice, context.device, *m_ReleaseQueue);
    VKImageManager* images = MORIX_NEW(VKImageManager, kMemGfxDevice);
    images->Init(context.physicalDevice, context.device, buffers, m_FramebufferCache, *m_ReleaseQueue);
    DeviceStateCaches* caches = MORIX_NEW(DeviceStateCaches, kMemGfxDevice);
    caches->Create();
    m_OwnSwapChain = MORIX_NEW(VKSwapChain, kMemGfxDevice, context, *m_ReleaseQueue, m_FramebufferCache);
    // m_SwapChain is the chain in use and m_OwnSwapChain the one this device deletes; they start
    // out the same.
    m_SwapChain = m_OwnSwapChain;
    SetRenderPassTracker(
        MORIX_NEW(VKRenderPassTracker, kMemGfxDevice, &GetPassViewport(), *m_FramebufferCache, *renderPasses, m_UseSecondaryCommandBuffers));

    // Step 7: the two rings, written by the CPU and read by the GPU in place.
    const VkPhysicalDeviceLimits& limits = GetVulkanPhysicalDeviceProperties().limits;
    // Never below 16 bytes, and raised to the unit in which non-coherent memory is flushed: an
    // atom size of 64 gives 64, one of 4 gives 16.
    const uint32_t geometryAlignment = std::max<uint32_t>(16, static_cast<uint32_t>(limits.nonCoherentAtomSize));
    VKRingBuffer* geometryRing = MORIX_NEW(VKRingBuffer, kMemGfxDevice, *buffers, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                           kGeometryRingSize, false, geometryAlignment, RingMemoryMode::HostVisible, &m_FlushList);
    const RingMemoryMode uniformMemory =
        GraphicsCapabilitiesInstance().vkHasHostCachedMemory ? RingMemoryMode::HostCached : RingMemoryMode::HostVisible;
    m_UniformRing = MORIX_NEW(VKRingBuffer, kMemGfxDevice, *buffers, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                              kUniformRingSize, false, std::max<uint32_t>(1, static_cast<uint32_t>(limits.minUniformBufferOffsetAlignment)),
                              uniformMemory, &m_FlushList);
    SetSharedServices(buffers, images, caches, geometryRing, renderPasses);
    m_ZeroVertexBuffer = CreateZeroVertexBuffer(*buffers);
    // The state record's constant buffers take their transient memory from the uniform ring.
    GetStateRecord().GetConstantBuffers().Init(m_UniformRing, GetStateRecord().GetConstantBuffers().GetAlignment());

    // The base makes its dynamic geometry buffer on first use.

    // Every pipeline of the process is made through one cache, seeded from the cache file.
    m_PipelineCache = MORIX_NEW(PipelineCacheVK, kMemGfxDevice, context.device);
    PublishPipelineCache(m_PipelineCache->GetHandle());

    // Step 10: the back-buffer surfaces.
    m_ColorBackBuffer = MORIX_NEW(VKRenderSurface, kMemGfxDevice);
    VKRenderSurface::InitBackBuffer(*m_ColorBackBuffer);
    VKRenderSurface::BindSwapChain(*m_ColorBackBuffer, m_OwnSwapChain);
    m_DepthBackBuffer = MORIX_NEW(VKRenderSurface, kMemGfxDevice);
    VKRenderSurface::InitBackBuffer(*m_DepthBackBuffer);
    VKRenderSurface::SetDepthBackBuffer(*m_DepthBackBuffer);
    SetBackBufferSurfaces(m_ColorBackBuffer, m_DepthBackBuffer);

    // Steps 11 to 14.
    m_PrimaryCommandBuffer = AcquirePrimaryCommandBuffer();
    m_Executor = MORIX_NEW(VKTaskExecutor, kMemGfxDevice, this, context, NativeGraphicsJobs(), &m_FlushList, &GetFenceRing());
    m_Executor->StartThread();
    // The executor has to know the primary command buffer before recording starts, because
    // FlushCommandBuffers does not hand it over.
    m_Executor->SetPrimaryRecorder(m_PrimaryCommandBuffer);
    if (!m_UseSecondaryCommandBuffers)
        BeginPrimaryRecording();
    EnsureOutsideRenderPass();

    // Step 15.
    SendPluginDeviceEvent(GfxDeviceRenderer::Vulkan, kPluginDeviceInitialize);
    // These come after the executor is running and recording is open. CreateNeutralStorage, for
    // one, records its clear on the upload command buffer, which the next flush hands over.
    CreateDefaultVertexBuffers();
    CreateFallbackTexture();
    CreateNeutralStorage();

    // Steps 16 and 17.
    if (NativeGraphicsJobs())
        CreateJobDevices();
    m_DisplayList.Fill();
}

// Takes the device down in stages: jobs are waited for, the open pass is ended, the recorded work
// is submitted and finished, and the executor and fences are shut down. Only then are the pools
// and services deleted, with the managers kept until the release queue has been emptied.
VulkanGfxDevice::~VulkanGfxDevice()
{
    VKContext& context = GetContext();
    // Graphics jobs still running hold a job device and give it back to this device.
    if (GetPendingJobFenceCount() > 0)
        SyncAsyncJobs();
    // A quit can come between a draw and the frame's end: the open pass ends (storing what it
    // drew) before its command buffers are submitted, since a pass left open cannot be.
    if (GetCurrentCommandBuffer() != nullptr && GetRecordingState() == CommandBufferState::InsideRenderPass)
        EnsureOutsideRenderPass();
    GetResourceEventHub().Unregister(m_DestroyedViews);
    // Steps 1 to 4.
    SendPluginDeviceEvent(GfxDeviceRenderer::Vulkan, kPluginDeviceShutdown);
    DestroyFallbackTexture();
    DestroyNeutralStorage();
    FlushCommandBuffers();
    m_Executor->Submit(VK_NULL_HANDLE);
    SaveVulkanPipelineCache(*this);
    // Withdrawn before the cache is deleted, so that no pipeline is made through a destroyed
    // handle.
    PublishPipelineCache(VK_NULL_HANDLE);
    MORIX_DELETE(m_PipelineCache, kMemGfxDevice);
    m_PipelineCache = nullptr;
    // The further displays' swap chains (and the framebuffers on their images) go at once:
    // the GPU finishes with them first.
    m_Executor->Sync();
    g_Vulkan.vkQueueWaitIdle(m_GraphicsQueue);
    m_DisplayList.Destroy(*this);
    if (m_ReadbackBuffer != nullptr)
    {
        m_ReadbackBuffer->Release();
        m_ReadbackBuffer = nullptr;
    }

    // Step 5.
    ReleaseDeviceResources();
    DestroyDynamicGeometryBuffer();

    // Steps 6 to 8: nothing of a pool goes before the GPU is idle.
    // The queue goes idle before the executor: its render-finished semaphore is still signalled
    // by the last submit until then.
    m_Executor->Shutdown();
    g_Vulkan.vkQueueWaitIdle(m_GraphicsQueue);
    MORIX_DELETE(m_Executor, kMemGfxDevice);
    m_Executor = nullptr;
    GetFenceRing().Shutdown(context.device);
    // The loops below delete only what is in the free lists, so parked command buffers and
    // semaphores have to be recycled first.
    RecycleCompletedResources();
    m_VertexDeclarations.Clear();

    // Step 9.
    SetBackBufferSurfaces(nullptr, nullptr);
    VKRenderSurface::Release(*m_DepthBackBuffer, GetImages());
    VKRenderSurface::Release(*m_ColorBackBuffer, GetImages());
    MORIX_DELETE(m_ColorBackBuffer, kMemGfxDevice);
    MORIX_DELETE(m_DepthBackBuffer, kMemGfxDevice);
    m_ColorBackBuffer = m_DepthBackBuffer = nullptr;
    if (m_ZeroVertexBuffer != nullptr)
        m_ZeroVertexBuffer->Release();
    m_ZeroVertexBuffer = nullptr;
    // Textures still alive lose their images with the device (the image manager's shutdown
    // expects none left, and their memory comes from its allocator).
    GetImages().ReleaseRemainingTextures();
    // Destroys what is still waiting in the queue while the image and buffer managers exist. The
    // queue itself is deleted last, since the services deleted in between were given a reference
    // to it.
    m_ReleaseQueue->DestroyAll();

    // Steps 10 and 11.
    if (GetCurrentCommandBuffer() != nullptr && GetCurrentCommandBuffer() != m_PrimaryCommandBuffer)
        m_SecondaryPool.free.push_back(GetCurrentCommandBuffer());
    // The primary command buffer was left out above because it reaches the free list through its
    // own member below; listed twice, it would be deleted twice.
    SetCurrentCommandBuffer(nullptr);
    if (m_PrimaryCommandBuffer != nullptr)
        m_PrimaryPool.free.push_back(m_PrimaryCommandBuffer);
    m_PrimaryCommandBuffer = nullptr;
    if (VKCommandBuffer* upload = GetOwnUploadCommandBuffer())
        m_PrimaryPool.free.push_back(upload);
    SetOwnUploadCommandBuffer(nullptr);
    for (VKCommandBuffer* commandBuffer : m_PrimaryPool.free)
        MORIX_DELETE(commandBuffer, kMemGfxDevice);
    for (VKCommandBuffer* commandBuffer : m_SecondaryPool.free)
        MORIX_DELETE(commandBuffer, kMemGfxDevice);
    m_PrimaryPool.free.clear();
    m_SecondaryPool.free.clear();
    for (VkSemaphore semaphore : m_AcquireSemaphores.free)
        g_Vulkan.vkDestroySemaphore(context.device, semaphore, nullptr);
    m_AcquireSemaphores.free.clear();
    for (JobBatchSemaphore* batch : m_JobSemaphores.free)
        MORIX_DELETE(batch, kMemGfxDevice);
    m_JobSemaphores.free.clear();

    // Step 12.
    DestroyJobDevices();

    // Step 13.
    MORIX_DELETE(m_UniformRing, kMemGfxDevice);
    m_UniformRing = nullptr;
    VKRingBuffer* geometryRing = GetGeometryRing();
    MORIX_DELETE(geometryRing, kMemGfxDevice);
    DeviceStateCaches* caches = GetStateCaches();
    caches->Destroy();
    MORIX_DELETE(caches, kMemGfxDevice);
    DestroyRenderPassTracker();
    VKImageManager* images = GetImageManager();
    MORIX_DELETE(images, kMemGfxDevice);
    BufferManager* buffers = GetBufferManager();
    buffers->Destroy();
    MORIX_DELETE(buffers, kMemGfxDevice);
    MORIX_DELETE(m_OwnSwapChain, kMemGfxDevice);
    m_OwnSwapChain = m_SwapChain = nullptr;
    // The nodes go after the job devices, because TakeJobDevice returns each emptied node to this
    // pool while DestroyJobDevices runs.
    while (LockFreeNode* node = m_NodePool.Pop())
        MORIX_DELETE(reinterpret_cast<JobDeviceNode*>(node), kMemGfxDevice);
    MORIX_DELETE(m_FramebufferCache, kMemGfxDevice);
    m_FramebufferCache = nullptr;
    VKRenderPassCache* renderPasses = GetRenderPassCache();
    MORIX_DELETE(renderPasses, kMemGfxDevice);
    SetSharedServices(nullptr, nullptr, nullptr, nullptr, nullptr);

    // Step 14.
    s_MainVulkanDevice = nullptr;
    MORIX_DELETE(m_SetLayouts, kMemGfxDevice);
    m_SetLayouts = nullptr;
    m_DisplayList.ReleaseStorage();
    MORIX_DELETE(m_ReleaseQueue, kMemGfxDevice);
    m_ReleaseQueue = nullptr;
}

// ---- Job devices.

VulkanGfxDevice::JobDeviceNode* VulkanGfxDevice::TakeNode()
{
    if (LockFreeNode* node = m_NodePool.Pop())
        return reinterpret_cast<JobDeviceNode*>(node);
    return MORIX_NEW(JobDeviceNode, kMemGfxDevice);
}

void VulkanGfxDevice::ReleaseJobDevice(VulkanJobGfxDevice* jobDevice)
{
    JobDeviceNode* node = TakeNode();
    // Written before the push, since another thread may pop the node as soon as it is in the list.
    node->device = jobDevice;
    m_JobDevices.Push(&node->link);
}

// Returns null when no job device is free and makes none itself. DestroyJobDevices relies on that
// null to end its loop.
VulkanJobGfxDevice* VulkanGfxDevice::TakeJobDevice()
{
    LockFreeNode* node = m_JobDevices.Pop();
    if (node == nullptr)
        return nullptr;
    // The device is read before the node returns to the pool; after that push another thread may
    // take the node and write its own device into it.
    VulkanJobGfxDevice* device = reinterpret_cast<JobDeviceNode*>(node)->device;
    m_NodePool.Push(node);
    return device;
}

void VulkanGfxDevice::CreateJobDevices()
{
    // One device for each processor and one more: 8 processors give 9, and a reported count of 0
    // still gives 2. A device that cannot be made is skipped.
    const int count = std::max(1, OnlineProcessorCount()) + 1;
    for (int i = 0; i < count; ++i)
        if (VulkanJobGfxDevice* jobDevice = CreateJobDevice())
            ReleaseJobDevice(jobDevice);
}

VulkanJobGfxDevice* VulkanGfxDevice::CreateJobDevice()
{
    VulkanJobGfxDevice* jobDevice = NewAligned16<VulkanJobGfxDevice>(kMemGfxDevice, GetMemoryLabel(), GetContext());
    if (jobDevice == nullptr)
        return nullptr;
    // The job device gets a tracker of its own but shares the framebuffer and render-pass caches.
    // The last argument is the choice of secondary command buffers, fixed to true here while the
    // main device passes its own setting.
    jobDevice->SetRenderPassTracker(
        MORIX_NEW(VKRenderPassTracker, kMemGfxDevice, &jobDevice->GetPassViewport(), *m_FramebufferCache, *GetRenderPassCache(), true));
    m_JobDeviceCount.fetch_add(1, std::memory_order_relaxed);
    return jobDevice;
}

// Destroys the job devices found in the list, so those held by running jobs must have been given
// back; the device's destructor waits for the jobs before it comes here. The destructor call and
// the free are separate because NewAligned16 made the object.
void VulkanGfxDevice::DestroyJobDevices()
{
    while (VulkanJobGfxDevice* jobDevice = TakeJobDevice())
    {
        jobDevice->~VulkanJobGfxDevice();
        FreeWithLabel(jobDevice, kMemGfxDevice);
        m_JobDeviceCount.fetch_sub(1, std::memory_order_relaxed);
    }
}

// ---- Operations of the table.

VKCommandBuffer* VulkanGfxDevice::TakeCommandBufferWithoutReset()
{
    VKCommandBuffer* commandBuffer = nullptr;
    {
        // The lock covers the pop alone. A new command buffer is made outside it, so other threads
        // do not wait for the creation.
        MutexLock lock(m_PoolMutex);
        m_SecondaryPool.Pop(commandBuffer);
    }
    if (commandBuffer == nullptr)
        commandBuffer = MORIX_NEW(VKCommandBuffer, kMemGfxDevice, GetContext().device, GetContext().queueFamilyIndex);
    return commandBuffer;
}

VKCommandBuffer* VulkanGfxDevice::AcquireCommandBuffer()
{
    VKCommandBuffer* commandBuffer = TakeCommandBufferWithoutReset();
    commandBuffer->Reset(GetFrameFenceValue());
    return commandBuffer;
}

// The result can be negative: -1 without a display target or after a failed acquire, and
// kImagePresented between a present and the next frame. It has to be tested before it is used as
// an index.
int32_t VulkanGfxDevice::GetCurrentImageIndex()
{
    DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this);
    return target != nullptr ? target->imageIndex : -1;
}

void VulkanGfxDevice::CopyContextDataFrom(GfxDevice&) { MORIX_LOG_ERROR("vulkan: CopyContextDataFrom call is invalid on core device."); }

VertexDeclaration* VulkanGfxDevice::GetVertexDeclaration(const VertexDeclarationKey& key) { return m_VertexDeclarations.Get(key); }

// The shaders layer's creation (GfxDevice::CreateGpuProgram) hands over SPIR-V blobs longer than
// a dummy; the program's set layouts come from the device's shared cache.
GpuProgram* VulkanGfxDevice::CreateBackendGpuProgram(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo)
{
    if (type != kGpuProgramTypeSPIRV)
        return nullptr;
    VulkanProgramDevice programDevice = MakeVulkanProgramDevice(GetContext().device, m_SetLayouts, GraphicsCapabilitiesInstance());
    programDevice.neutral = &GetImages().GetNeutralResources();
    return CreateGpuProgramVK(programDevice, code, codeSize, createInfo);
}

void VulkanGfxDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    // The program is forgotten at once although its deletion waits: later draws must not pick it
    // up, while draws already recorded may still use it. The release object is stamped with the
    // current frame's fence value for that wait.
    ForgetProgram(program);
    GpuProgramRelease* release = MORIX_NEW(GpuProgramRelease, kMemGfxDevice, *m_ReleaseQueue, program);
    *release->GetLastUse() = GetFrameFenceValue();
    release->Release(false);
    GetObjectCounts().NoteReleased(GfxDeviceObjectKind::Program);
}

DynamicGeometryBuffer* VulkanGfxDevice::CreateDynamicGeometryBuffer()
{
    return MORIX_NEW(DeviceDynamicGeometryBuffer, GetMemoryLabel(), this, kDynamicGeometryBufferPerChunk, 0u, 0u);
}


// The handles count from 1, which keeps 0 out of use: three buffers get 1, 2 and 3. Nothing is
// written when outputs is null.
void VulkanGfxDevice::CreateComputeConstantBuffers(int count, const uint32_t*, ConstantBufferHandle* outputs)
{
    // The kernel's constant buffers live in the uniform ring: the handles only number them.
    for (int i = 0; i < count && outputs != nullptr; ++i)
        outputs[i].object = static_cast<uintptr_t>(i + 1);
}

// The frame loop's end-of-frame job synchronisation runs after rendering, except with native
// graphics jobs, whose frame ends before the jobs are waited for.
bool VulkanGfxDevice::ManagesJobSync() { return !NativeGraphicsJobs(); }

ComputeProgramHandle VulkanGfxDevice::CreateComputeProgram(const uint8_t* code, size_t size)
{
    ComputeProgramHandle handle;
    handle.object = reinterpret_cast<uintptr_t>(CreateComputeProgramVK(GetContext().device, m_SetLayouts, code, size));
    return handle;
}

// The caller's handle is set to 0, so destroying it a second time does nothing.
void VulkanGfxDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (program.object != 0)
        DestroyComputeProgramVK(reinterpret_cast<ComputeProgramVK*>(program.object));
    program.object = 0;
}

int VulkanGfxDevice::GetDefaultHDRRTFormat() { return GraphicsCapabilitiesInstance().vkDefaultHDRFormat; }

void VulkanGfxDevice::GenerateRenderSurfaceMips(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    // With no acquired image slot 0 is used, since the cast would turn -1 into 4294967295.
    const uint32_t index = GetCurrentImageIndex() >= 0 ? static_cast<uint32_t>(GetCurrentImageIndex()) : 0;
    if (VKImage* image = static_cast<VKRenderSurface*>(surface)->GetImageForUse(index, *GetCurrentCommandBuffer()))
        GetRenderPassTracker()->QueueMipGeneration(*GetCurrentCommandBuffer(), *image);
}

// This is the context's instance, not its logical device.
void* VulkanGfxDevice::GetNativeDevicePointer() { return GetContext().instance; }

bool VulkanGfxDevice::QueryDisplay(int displayIndex)
{
    return displayIndex >= 0 && m_DisplayList.ActivateDisplay(*this, static_cast<uint32_t>(displayIndex));
}

void VulkanGfxDevice::SetActiveDisplay(int displayIndex)
{
    if (displayIndex >= 0)
        m_DisplayList.MakeCurrent(*this, static_cast<uint32_t>(displayIndex));
}

void VulkanGfxDevice::ResizeSwapChain(SDL_Window* window, int windowWidth, int windowHeight, int screenWidth, int screenHeight, int refreshRate,
                                      bool fullscreen, int vSyncCount)
{
    SwapChainSettings settings;
    settings.window = window;
    settings.windowWidth = windowWidth;
    settings.windowHeight = windowHeight;
    settings.width = screenWidth;
    settings.height = screenHeight;
    settings.refreshRate = refreshRate;
    settings.fullscreen = fullscreen ? 1 : 0;
    settings.vSyncCount = vSyncCount;
    // Fixed at 1, which makes ChooseBackBufferSampleCount return 1: the back buffer set up through
    // here is single-sampled.
    settings.antiAliasing = 1;
    LogPrintf("InitializeOrResetSwapChain %dx%d samples=%d\n", screenWidth, screenHeight, settings.antiAliasing);
    ResetSwapChainOnDevice(settings);
}

bool VulkanGfxDevice::CreateDisplaySwapChain(SDL_Window* window, int width, int height, int vSyncCount, int antiAliasing)
{
    DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this);
    // A borrowed target takes its window and size from ResetSwapChainOnDevice, so no window is
    // attached to it here.
    if (target == nullptr || target->borrowed != 0)
        return false;
    return target->AttachWindow(*this, window, width, height, vSyncCount, antiAliasing);
}

// ---- Render targets, passes and clears.

void VulkanGfxDevice::SetRenderTargetsImpl(const RenderTargetsDesc& setup)
{
    // Comes first because it may flush and so leave no current command buffer; the checks below
    // open one again before the tracker needs it.
    SubmitOffscreenWorkBefore(setup);
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    if (GetCurrentCommandBuffer() == nullptr && tracker.HasPendingClears())
        EnsureOutsideRenderPass();
    RenderPassSetup pass(kMemTempAlloc);
    BuildRenderPassSetup(pass, setup);
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    tracker.SetRenderPassSetup(*GetCurrentCommandBuffer(), pass);
    HandTargetsToStateRecord();
}

// Hands the setup to the tracker as SetRenderTargetsImpl does, but opens a pending pass at once
// instead of leaving that to the first draw or clear. The frame is begun before the setup is
// stored, because beginning it ends the recording state and gives the tracker a new back-buffer
// image.
void VulkanGfxDevice::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    BeginFrameIfNeeded();
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    tracker.SetRenderPassSetup(*GetCurrentCommandBuffer(), pass);
    HandTargetsToStateRecord();
    if (tracker.IsPending())
    {
        // Leaving the outside stretch first: the tracker opens the inside one.
        EnsureRecordingState(CommandBufferState::InsideRenderPass);
    }
    SetCurrentSubpassIndex(0);
}

void VulkanGfxDevice::NextSubPassImpl()
{
    // The index is kept to four bits, so 15 is followed by 0.
    const int32_t index = (GetCurrentSubpassIndex() + 1) & 0x0F;
    SetCurrentSubpassIndex(index);
    // Pipelines are made for the subpass they draw in.
    GetStateRecord().GetPipelineState().SetSubpass(uint32_t(index));
    // Without an open pass only the index moves on, and EnsureRecordingState passes it to the
    // tracker when it begins one.
    if (GetCurrentCommandBuffer() != nullptr && GetRecordingState() == CommandBufferState::InsideRenderPass)
        GetRenderPassTracker()->NextSubPass(*GetCurrentCommandBuffer(), index);
    InvalidateAppliedState();
}

void VulkanGfxDevice::EndRenderPassImpl()
{
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    GetRenderPassTracker()->EndWithStoreActions(*GetCurrentCommandBuffer(), false, 3, 4);
    // The tracker has ended the pass already. The state is corrected by hand so that the next
    // EnsureRecordingState does not end it a second time.
    if (GetRecordingState() == CommandBufferState::InsideRenderPass)
        SetRecordingState(CommandBufferState::OutsideRenderPass);
    // The targets fall back to the back buffer, so that draws without a new setup land there and
    // not in the pass just ended.
    ApplyBackBufferTargets();
}

// Tries to make the clear part of the beginning of a pass that is still pending, and records a
// clear inside the pass only when that is refused. Either way the pass is open on return.
void VulkanGfxDevice::Clear(GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil)
{
    BeginFrameIfNeeded();
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    // This has to come before EnsureInsideRenderPass, which begins a pending pass; from then on
    // there is nothing left to fold the clear into.
    const bool folded = tracker.TryFoldClear(static_cast<RenderPassClearFlags>(flags & kGfxClearAll), color, stencil, depth);
    EnsureInsideRenderPass();
    // The pass can still be pending here: if the recording state was inside already,
    // EnsureRecordingState returned before it reached the tracker.
    if (tracker.IsPending())
    {
        tracker.Begin(*GetCurrentCommandBuffer(), GetCurrentSubpassIndex());
        if (m_UseSecondaryCommandBuffers)
            SetRecordingState(CommandBufferState::InsideRenderPass);
        InvalidateAppliedState();
    }
    if (!folded)
        tracker.ClearInRenderPass(*GetCurrentCommandBuffer(), static_cast<RenderPassClearFlags>(flags & kGfxClearAll), color, stencil, depth);
}

// Records the new surface's setup on the upload command buffer, so a pass being recorded need not
// end for it. A null surface gives false, tested before the cast is dereferenced.
bool VulkanGfxDevice::CreateColorSurfacePlatform(RenderSurfaceHandle surface, uint32_t format)
{
    VKCommandBuffer* upload = GetUploadCommandBuffer();
    return surface != nullptr && upload != nullptr &&
           VKRenderSurface::CreateColor(*static_cast<VKRenderSurface*>(surface), *upload, GetImages(), static_cast<int32_t>(format));
}

bool VulkanGfxDevice::CreateDepthSurfacePlatform(RenderSurfaceHandle surface, uint32_t format)
{
    VKCommandBuffer* upload = GetUploadCommandBuffer();
    return surface != nullptr && upload != nullptr &&
           VKRenderSurface::CreateDepth(*static_cast<VKRenderSurface*>(surface), *upload, GetImages(), static_cast<int32_t>(format));
}

// Drops a render surface whose images may still be named by recorded work. If it is a current
// target the back buffer takes its place; its images are then marked as used by this frame,
// released, and the descriptor sets that could name them are invalidated.
void VulkanGfxDevice::DestroyRenderSurfacePlatform(RenderSurfaceHandle surface)
{
    if (surface == nullptr)
        return;
    if (const RenderPassSetup* setup = GetCurrentSetup())
        for (const RenderPassAttachmentSetup& attachment : setup->attachments)
            if (attachment.surface == surface)
            {
                ApplyBackBufferTargets();
                // The loop has to stop here: the call above put another setup in place of the one
                // whose attachments are being walked.
                break;
            }
    // A surface made and dropped within one frame is still in the frame's command buffers:
    // its images live until the GPU is past this frame.
    VKRenderSurface& vulkanSurface = *static_cast<VKRenderSurface*>(surface);
    // The upload command buffer is preferred if there is one, then the current one. Right after a
    // flush there may be neither, and one is opened.
    VKCommandBuffer* frame = GetOwnUploadCommandBuffer() != nullptr ? GetOwnUploadCommandBuffer() : GetCurrentCommandBuffer();
    if (frame == nullptr)
    {
        EnsureOutsideRenderPass();
        frame = GetCurrentCommandBuffer();
    }
    const uint32_t index = GetCurrentImageIndex() >= 0 ? static_cast<uint32_t>(GetCurrentImageIndex()) : 0;
    // The returned images are dropped on purpose: the two calls are made for the use they note on
    // the frame's command buffer, which has to be there before the release.
    vulkanSurface.GetImageForUse(index, *frame);
    vulkanSurface.GetResolveImageForUse(index, *frame);
    VKRenderSurface::Release(vulkanSurface, GetImages());
    InvalidateDescriptorSets();
}

// Makes the back buffer's colour and depth surfaces the targets. It goes to the tracker directly
// and not through SetRenderTargetsImpl, so SubmitOffscreenWorkBefore is not run and no work is
// submitted from here.
void VulkanGfxDevice::ApplyBackBufferTargets()
{
    RenderTargetsDesc targets;
    targets.colors[0] = GetBackBufferColorSurface();
    targets.depth = GetBackBufferDepthSurface();
    targets.colorCount = 1;
    RenderPassSetup pass(kMemTempAlloc);
    BuildRenderPassSetup(pass, targets);
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    GetRenderPassTracker()->SetRenderPassSetup(*GetCurrentCommandBuffer(), pass);
    HandTargetsToStateRecord();
}

// Stores the image index in both the display target and the tracker, which have to agree on the
// image drawn to. The setup is put in place first, so that the index and load action apply to it.
// The image's old contents are not loaded.
void VulkanGfxDevice::RebindBackBuffer(int32_t imageIndex)
{
    if (DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this))
        target->imageIndex = imageIndex;
    ApplyBackBufferTargets();
    GetRenderPassTracker()->SetBackBufferImageAndLoadAction(imageIndex, kLoadActionDontCare);
}
// Only notes the handle, under the lock because views may be destroyed on another thread than the
// one that calls Take. The bindings are corrected later by ForgetDestroyedImageViews.
void DestroyedImageViews::OnImageViewDestroyed(VkImageView view)
{
    MutexLock lock(m_Mutex);
    m_Views.push_back(view);
    m_Any.store(true, std::memory_order_release);
}

// Moves the noted views to the caller and returns whether there were any. The flag spares the lock
// in the common empty case; a view noted just after the test is picked up by the next call.
bool DestroyedImageViews::Take(dynamic_array<VkImageView>& views)
{
    // Emptied first, so the swap below leaves an empty array behind for the next views and an
    // early return hands out none from an earlier call.
    views.clear();
    if (!m_Any.load(std::memory_order_acquire))
        return false;
    MutexLock lock(m_Mutex);
    views.swap(m_Views);
    // Cleared while the lock is held: done after it, this could wipe the mark of a view pushed
    // since the swap, which would then go unseen until another one came.
    m_Any.store(false, std::memory_order_relaxed);
    return !views.empty();
}

// Vulkan may give a new view the handle value of a destroyed one. A binding record that still held
// the old value could then take the new view for one already bound and skip it, so the value is
// removed from both the drawn bindings and the graphics binding state.
void VulkanGfxDevice::ForgetDestroyedImageViews()
{
    dynamic_array<VkImageView> views(kMemGfxDevice);
    if (!m_DestroyedViews.Take(views))
        return;
    ResourceBindingState& drawn = GetStateRecord().GetPipelineState().bindings;
    for (VkImageView view : views)
    {
        drawn.ForgetImageView(view);
        GetGraphicsBindingState().ForgetImageView(view);
    }
}

// ---- Integer and multisampled sampler fallbacks.

namespace
{
// A one-texel 2D image of the format and sample count with its views, cleared to the value on
// the upload command buffer and left in the layout for shader access; null when the device
// cannot make it.
VKImage* CreateClearedTexel(VKImageManager& images, VkDevice device, VKCommandBuffer& upload, VkFormat format, int32_t samples,
                            VkImageUsageFlags usage, const VkClearColorValue& value, VkImageLayout layout, VkAccessFlags access)
{
    // Transfer-destination usage is added to what the caller asks for, because the clear command
    // requires it.
    VKImage* image = images.CreateImage(format, kImageDimension2D, 1, {1, 1, 1}, VK_IMAGE_TILING_OPTIMAL,
                                        usage | VK_IMAGE_USAGE_TRANSFER_DST_BIT, samples);
    // An image object without memory cannot be cleared or bound, so it is released and treated
    // like a failed creation.
    if (image != nullptr && !image->GetMemory().IsValid())
    {
        image->Release();
        image = nullptr;
    }
    if (image == nullptr)
        return nullptr;
    image->CreateViews(device, VkComponentMapping{}, format);
    DiscardAndTransitionImage(upload, *image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                              VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkImageSubresourceRange range = image->GetDefaultRange();
    upload.ClearColorImage(image->GetImage(), VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
    // The barrier reaches all later commands, so the clear is finished before a shader of
    // whichever stage reads the texel.
    TransitionImage(upload, *image, layout, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, access);
    return image;
}
} // namespace

// Fills the neutral table with the images used for integer and multisampled samplers. Without an
// upload command buffer or a sampler nothing is changed; a single image that cannot be made is
// left out and the rest are still created.
void VulkanGfxDevice::CreateTypedFallbacks()
{
    DeviceNeutralResources& neutral = GetImages().GetNeutralResources();
    VKCommandBuffer* upload = GetUploadCommandBuffer();
    VKSamplerDescription nearest;
    // Integer formats cannot be filtered linearly, so the fallbacks come with a nearest sampler.
    nearest.filterMode = 0;
    const VKSampler* sampler = GetImages().GetSampler(PackSamplerKey(nearest));
    if (upload == nullptr || sampler == nullptr)
        return;
    neutral.nearestSampler = sampler->GetSampler();
    struct Fallback
    {
        VkFormat format;
        int32_t samples;
        VkClearColorValue value;
        // Names the field of the neutral table that receives the view, which lets one loop fill
        // three different fields.
        VkImageView DeviceNeutralResources::*view;
    };
    // Integer images read 0,0,0,1 as an unbound integer sampler does on OpenGL; the
    // multisampled one is the opaque black of the other fallbacks in each sample.
    VkClearColorValue signedValue{}, unsignedValue{}, blackValue{};
    signedValue.int32[3] = 1;
    unsignedValue.uint32[3] = 1;
    blackValue.float32[3] = 1.0f;
    const Fallback fallbacks[] = {
        {VK_FORMAT_R8G8B8A8_SINT, 1, signedValue, &DeviceNeutralResources::signedIntView},
        {VK_FORMAT_R8G8B8A8_UINT, 1, unsignedValue, &DeviceNeutralResources::unsignedIntView},
        {VK_FORMAT_R8G8B8A8_UNORM, 4, blackValue, &DeviceNeutralResources::multisampledView},
    };
    // A fallback's position in this list is also its slot in m_TypedFallbackImages, so an entry
    // added here needs a slot there.
    static_assert(std::size(fallbacks) == std::size(decltype(m_TypedFallbackImages){}));
    for (size_t i = 0; i < std::size(fallbacks); ++i)
    {
        const Fallback& fallback = fallbacks[i];
        if (!FormatSupportsFeatures(fallback.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
            continue;
        VKImage* image = CreateClearedTexel(GetImages(), GetContext().device, *upload, fallback.format, fallback.samples,
                                            VK_IMAGE_USAGE_SAMPLED_BIT, fallback.value, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                                            VK_ACCESS_SHADER_READ_BIT);
        if (image == nullptr)
            continue;
        m_TypedFallbackImages[i] = image;
        neutral.*fallback.view = image->GetSampledView();
    }
}

void VulkanGfxDevice::DestroyTypedFallbacks()
{
    // The caller cleared the table; draws in flight keep the images through the deferred release.
    for (VKImage*& image : m_TypedFallbackImages)
    {
        if (image != nullptr)
            image->Release(true);
        // The loop variable refers to the slot itself, so this empties the member and a second
        // call releases nothing.
        image = nullptr;
    }
}

// ---- Neutral storage.

void VulkanGfxDevice::CreateNeutralStorage()
{
    // The buffer and the image are made independently: if one fails, the other still goes into the
    // neutral table.
    constexpr uint64_t kNeutralBufferBytes = 4096;
    VKCommandBuffer* upload = GetUploadCommandBuffer();
    VulkanBuffer* buffer = GetBuffers().CreateBuffer(
        kNeutralBufferBytes, VK_BUFFER_USAGE_STORAGE_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT,
        VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    // A null source writes zeros (flushed when the memory is not coherent).
    if (buffer != nullptr && buffer->Upload(nullptr, kNeutralBufferBytes, 0, nullptr, nullptr, 0) == 0)
    {
        // An upload result of 0 is a failure. The buffer is then given up, because its contents
        // would be undefined instead of zero.
        buffer->Release();
        buffer = nullptr;
    }
    m_NeutralStorageBuffer = buffer;

    // Float texels, as the random-write textures of most formats are read; one texel, cleared
    // to zero and kept in the general layout that storage descriptors name.
    VkFormat format = VK_FORMAT_R32G32B32A32_SFLOAT;
    // The 8-bit format is only a second choice and is tested again below; if it has no storage
    // support either, the image stays null.
    if (!FormatSupportsFeatures(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
        format = VK_FORMAT_R8G8B8A8_UNORM;
    VKImage* image = nullptr;
    if (upload != nullptr && FormatSupportsFeatures(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT))
    {
        image = CreateClearedTexel(GetImages(), GetContext().device, *upload, format, 1, VK_IMAGE_USAGE_STORAGE_BIT, VkClearColorValue{},
                                   VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT);
    }
    m_NeutralStorageImage = image;
    DeviceNeutralResources& neutral = GetImages().GetNeutralResources();
    // Emptied before it is filled, so a resource that could not be made leaves no older handle in
    // the table.
    neutral.ClearStorage();
    if (image != nullptr)
        neutral.storageImage = image->GetStorageView();
    if (buffer != nullptr)
    {
        neutral.storageBuffer = buffer->GetBuffer();
        neutral.storageBufferSize = kNeutralBufferBytes;
        neutral.storageTexelView = buffer->GetView(1);
    }
}

void VulkanGfxDevice::DestroyNeutralStorage()
{
    // Draws of frames still in flight may read them (their uses are not stamped): both wait in
    // the deferred release queue.
    // No set built after this names them.
    GetImages().GetNeutralResources().ClearStorage();
    if (m_NeutralStorageImage != nullptr)
        m_NeutralStorageImage->Release(true);
    if (m_NeutralStorageBuffer != nullptr)
        m_NeutralStorageBuffer->Release(true);
    // The table and both members are empty from here on, so a second call finds nothing to
    // release.
    m_NeutralStorageImage = nullptr;
    m_NeutralStorageBuffer = nullptr;
}
} // namespace morix
