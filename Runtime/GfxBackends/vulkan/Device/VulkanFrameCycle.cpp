// The main Vulkan device's frame cycle: recording states, command-buffer pools, frame start,
// image acquisition, presentation, recycling and swap-chain resets.
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTarget.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"

namespace morix
{
namespace
{
// Image index of a display target whose frame was presented. BeginFrameIfNeeded acts at this value
// alone, so it has to differ from the -1 of a failed acquire: a frame without an image runs on to
// its present instead of being begun again at each call.
constexpr int32_t kImagePresented = -2;
// Depth code of the back buffer's depth surface: the device's depth-stencil format.
constexpr int32_t kBackBufferDepthFormat = 2;

// The modes whose recording EnsureRecordingState closes on a change of state. A primary recording
// is not among them and stays open across passes.
bool IsSecondaryMode(VKCommandBufferMode mode)
{
    return mode == VKCommandBufferMode::InsideRenderPass || mode == VKCommandBufferMode::OutsideRenderPass;
}
} // namespace

// Brings the recording to the target state. With a current command buffer it returns at once if
// the state already matches, and otherwise ends the open pass and any secondary recording. Without
// one it takes a secondary command buffer or goes back to the primary one. It then drops the
// applied state, begins a pending pass when the target is inside one, opens the recording if
// needed and notes the new state.
void VulkanGfxDevice::EnsureRecordingState(CommandBufferState target)
{
    VKCommandBuffer* commandBuffer = GetCurrentCommandBuffer();
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    if (commandBuffer != nullptr)
    {
        if (GetRecordingState() == target)
            return;
        // The tracker gets this command buffer to end the pass on, so the pass is ended before the
        // recording is closed below.
        if (GetRecordingState() == CommandBufferState::InsideRenderPass)
            tracker.EndWithStoreActions(*commandBuffer, true, 0, 3);
        if (commandBuffer->HasOpenCommandBuffer() && IsSecondaryMode(commandBuffer->GetMode()))
            commandBuffer->End();
    }
    else if (m_UseSecondaryCommandBuffers)
        SetCurrentCommandBuffer(AcquireCommandBuffer());
    else
        BeginPrimaryRecording();
    commandBuffer = GetCurrentCommandBuffer();
    // Vulkan state does not carry over from one command buffer to another, so what was applied
    // earlier cannot be relied on after the switch.
    InvalidateAppliedState();

    if (target == CommandBufferState::InsideRenderPass)
    {
        // After an end the tracker holds its setup unbound: it is armed again, loading what the
        // ended pass stored. A device that never had targets takes the back buffer.
        if (!tracker.IsBound())
        {
            if (tracker.GetSetup().attachments.empty())
            {
                ApplyBackBufferTargets();
                tracker.SetBackBufferImageAndLoadAction(GetCurrentImageIndex(), kLoadActionKeep);
            }
            else
                tracker.ContinueAfterEnd(GetCurrentImageIndex());
        }
        if (tracker.IsPending())
            tracker.Begin(*commandBuffer, GetCurrentSubpassIndex());
    }
    // A primary recording is open by now and keeps its mode. For a secondary one the cast needs
    // CommandBufferState and VKCommandBufferMode to use the same values for inside and outside a
    // pass.
    if (!commandBuffer->HasOpenCommandBuffer())
        commandBuffer->Begin(static_cast<VKCommandBufferMode>(target));
    SetRecordingState(target);
}

// Acts only when recording straight into the primary command buffer: there an open pass would
// enclose the layout transitions, which Vulkan restricts inside a render pass. With secondary
// command buffers the open pass is left alone.
void VulkanGfxDevice::EndRenderPassForLayoutMoves()
{
    if (!m_UseSecondaryCommandBuffers && GetRecordingState() == CommandBufferState::InsideRenderPass)
        EnsureOutsideRenderPass();
}

void VulkanGfxDevice::EnsureInsideRenderPass()
{
    // The frame is begun first because BeginFrameIfNeeded leaves the recording outside a pass; in
    // the other order it would undo the state asked for here.
    BeginFrameIfNeeded();
    EnsureRecordingState(CommandBufferState::InsideRenderPass);
}

// Makes the primary command buffer current and opens it unless it is open already. The recording
// state is not changed here, so a caller still needs a step that sets it, as EnsureRecordingState
// does at its end.
void VulkanGfxDevice::BeginPrimaryRecording()
{
    SetCurrentCommandBuffer(m_PrimaryCommandBuffer);
    if (!m_PrimaryCommandBuffer->HasOpenCommandBuffer())
        m_PrimaryCommandBuffer->Begin(VKCommandBufferMode::Primary);
}

// Takes a primary command buffer from the pool, or makes one when the pool has none free, and
// resets it for the current frame's fence value. The pool is used without a lock, unlike the
// secondary one, so this is not for job threads.
VKCommandBuffer* VulkanGfxDevice::AcquirePrimaryCommandBuffer()
{
    VKCommandBuffer* commandBuffer = nullptr;
    if (!m_PrimaryPool.Pop(commandBuffer))
        commandBuffer = MORIX_NEW(VKCommandBuffer, kMemGfxDevice, GetContext().device, GetContext().queueFamilyIndex);
    commandBuffer->Reset(GetFrameFenceValue());
    return commandBuffer;
}

// Gives the command buffer for uploads and clears that must come ahead of the draws:
// FlushCommandBuffers hands it over before the current secondary one. It is taken on first use
// after a flush and given up by the next flush, so the pointer must not be kept across one.
VKCommandBuffer* VulkanGfxDevice::GetUploadCommandBuffer()
{
    VKCommandBuffer* upload = GetOwnUploadCommandBuffer();
    if (upload == nullptr)
    {
        upload = AcquirePrimaryCommandBuffer();
        SetOwnUploadCommandBuffer(upload);
    }
    if (!upload->HasOpenCommandBuffer())
        upload->Begin(VKCommandBufferMode::Primary);
    return upload;
}

// Hands the recorded work to the executor without submitting it; callers follow with Submit or
// SubmitAndPresent. Afterwards there is no current command buffer and the state is Closed, so a
// caller that goes on recording has to call one of the Ensure methods first.
void VulkanGfxDevice::FlushCommandBuffers()
{
    GetGraphicsBindingState().Invalidate();
    VKCommandBuffer* upload = GetOwnUploadCommandBuffer();
    // Both rings are given the upload command buffer, so they come before it is handed over. It is
    // null when nothing was uploaded since the last flush.
    m_UniformRing->FlushAndCopy(upload);
    GetGeometryRing()->FlushAndCopy(upload);
    if (upload != nullptr)
    {
        m_Executor->ExecuteRecorders(&upload, 1);
        // Parked under the frame's fence value rather than freed, since the GPU may read the
        // command buffer until that value completes.
        m_PrimaryPool.Park(GetFrameFenceValue(), upload);
        SetOwnUploadCommandBuffer(nullptr);
    }
    VKCommandBuffer* current = GetCurrentCommandBuffer();
    // The primary command buffer is passed over: the executor already knows it through
    // SetPrimaryRecorder, and it is parked when the next frame begins.
    if (current != nullptr && current != m_PrimaryCommandBuffer)
    {
        if (current->HasOpenCommandBuffer())
            current->End();
        m_Executor->ExecuteRecorders(&current, 1);
        m_SecondaryPool.Park(GetFrameFenceValue(), current);
    }
    SetCurrentCommandBuffer(nullptr);
    SetRecordingState(CommandBufferState::Closed);
    m_OffscreenTargetSinceFlush = false;
}

// Submits the offscreen work when the targets change to the back buffer. An offscreen setup raises
// a flag that the next flush lowers, so a second back-buffer setup in a row submits nothing. The
// first colour surface decides, or the depth surface when there is no colour; a setup with neither
// counts as offscreen.
void VulkanGfxDevice::SubmitOffscreenWorkBefore(const RenderTargetsDesc& setup)
{
    const RenderSurfaceHandle first = setup.colorCount > 0 && setup.colors[0] != nullptr ? setup.colors[0] : setup.depth;
    const bool backBuffer = first != nullptr && first->backBuffer != 0;
    if (!backBuffer)
    {
        m_OffscreenTargetSinceFlush = true;
        return;
    }
    // Recording straight into the primary command buffer, nothing is handed over before the present.
    if (!m_OffscreenTargetSinceFlush || !m_UseSecondaryCommandBuffers || GetCurrentCommandBuffer() == nullptr)
        return;
    // The render texture's pass ends with its store actions, as at any flush; the back buffer's
    // pass begins in a fresh command buffer.
    EnsureOutsideRenderPass();
    // The flush only hands the work over; the submit after it is what sends it to the GPU ahead of
    // the back buffer's pass. It carries no fence, because the frame's fence goes with the
    // present.
    FlushCommandBuffers();
    m_Executor->Submit(VK_NULL_HANDLE);
}

// Acquires the next image of the swap chain and returns its index, or -1 when there is no chain or
// the acquire fails. The semaphore comes from the pool, or is made when none is free.
int32_t VulkanGfxDevice::AcquireNextImage()
{
    VkSemaphore semaphore = VK_NULL_HANDLE;
    if (!m_AcquireSemaphores.Pop(semaphore))
    {
        VkSemaphoreCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        g_Vulkan.vkCreateSemaphore(GetContext().device, &info, nullptr, &semaphore);
    }
    uint32_t index = ~0u;
    // VK_SUBOPTIMAL_KHR counts as success below: the image is acquired and the semaphore gets
    // signalled, although the chain no longer matches the surface exactly.
    const VkResult result = m_SwapChain != nullptr ? m_SwapChain->AcquireNextImage(semaphore, index, nullptr) : VK_ERROR_SURFACE_LOST_KHR;
    // A failed acquire signals nothing: a submit waiting on the semaphore would wait forever.
    if (result != VK_SUCCESS && result != VK_SUBOPTIMAL_KHR)
    {
        // Nothing will signal or wait on this semaphore, so it goes straight to the free list and
        // not through a fence value.
        m_AcquireSemaphores.free.push_back(semaphore);
        return -1;
    }
    m_Executor->SetWaitSemaphore(static_cast<int32_t>(index), semaphore);
    // A submit of this frame is to wait on the semaphore, so it is parked until the frame's fence
    // value completes.
    m_AcquireSemaphores.Park(GetFrameFenceValue(), semaphore);
    return static_cast<int32_t>(index);
}

// Starts a new frame if the current display's last one was presented, and otherwise returns at
// once, so that it can stand before any clear or pass. It parks the old primary command buffer,
// recycles what the GPU has finished with, installs a fresh primary one and acquires an image for
// the target.
void VulkanGfxDevice::BeginFrameIfNeeded()
{
    DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this);
    if (target == nullptr || target->imageIndex != kImagePresented)
        return;
    // The executor must be through with the old primary command buffer and the flush list before
    // both are replaced or reset below.
    m_Executor->Sync();
    if (m_FlushList.IsThreaded())
        m_FlushList.Reset();
    m_Executor->ClearPrimaryRecorder();
    m_PrimaryPool.Park(GetFrameFenceValue(), m_PrimaryCommandBuffer);
    // The fences are retired first because RecycleCompletedResources goes by the completed value
    // read from the ring.
    GetFenceRing().RetireCompleted(GetContext().device);
    RecycleCompletedResources();
    m_PrimaryCommandBuffer = AcquirePrimaryCommandBuffer();
    m_Executor->SetPrimaryRecorder(m_PrimaryCommandBuffer);
    if (!m_UseSecondaryCommandBuffers && GetCurrentCommandBuffer() == nullptr)
        BeginPrimaryRecording();
    // Storing the index also takes the target out of kImagePresented, so later calls in this frame
    // return early. A failed acquire stores -1: the frame is still recorded, and PresentImage
    // submits it without presenting.
    target->imageIndex = AcquireNextImage();
    EnsureOutsideRenderPass();

    if (m_SwapChain != nullptr && target->imageIndex >= 0)
        if (VKImage* image = m_SwapChain->GetRenderImage(static_cast<uint32_t>(target->imageIndex)))
            if (image->GetLayout() != VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
                DiscardAndTransitionImage(*GetCurrentCommandBuffer(), *image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
    // The previous contents of the back buffer are not needed.
    for (RenderSurfaceHandle surface : {GetBackBufferColorSurface(), GetBackBufferDepthSurface()})
        if (surface != nullptr)
            surface->loadAction = kLoadActionDontCare;
    GetRenderPassTracker()->SetBackBufferImageAndLoadAction(target->imageIndex, kLoadActionDontCare);
}

// Makes everything reusable that the GPU has passed, judged by one completed value read at the
// start. The release queue is collected before ForgetDestroyedImageViews, so that views destroyed
// by the collection are dropped from the bindings in the same call.
void VulkanGfxDevice::RecycleCompletedResources()
{
    const uint64_t completed = GetFenceRing().GetCompletedValue();
    m_ReleaseQueue->Collect();
    ForgetDestroyedImageViews();
    m_VertexDeclarations.MergePending();
    m_AcquireSemaphores.Recycle(completed);
    m_JobSemaphores.Recycle(completed);
    m_PrimaryPool.Recycle(completed);
    // Only the secondary pool needs the lock: TakeCommandBufferWithoutReset pops from it under the
    // same mutex.
    MutexLock lock(m_PoolMutex);
    m_SecondaryPool.Recycle(completed);
}

// Ends the back buffer's pass, resolves it if needed, moves the image to the present layout and
// submits. With ownsFrame the submit carries a fence and the target is marked as presented, which
// lets the next frame begin. Without it neither happens, and recording goes on in the same frame.
void VulkanGfxDevice::PresentImage(int32_t imageIndex, bool ownsFrame)
{
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    const VKRenderSurface* color = static_cast<const VKRenderSurface*>(GetBackBufferColorSurface());
    // 1 is a single-sampled back buffer, 2 a multisampled one whose surface reports that it
    // resolves, and 3 a multisampled one that does not. Only 3 needs the separate resolve below: 4
    // samples without Resolves() give 3.
    int32_t endCode = 1;
    if (color != nullptr && color->samples > 1)
        endCode = color->Resolves() ? 2 : 3;
    if (GetCurrentCommandBuffer() == nullptr)
        EnsureOutsideRenderPass();
    tracker.EndWithStoreActions(*GetCurrentCommandBuffer(), true, 3, endCode);
    // The pass is over: what is recorded next is outside it.
    if (GetRecordingState() == CommandBufferState::InsideRenderPass)
        SetRecordingState(CommandBufferState::Closed);
    EnsureOutsideRenderPass();
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();

    VKImage* image = nullptr;
    if (m_SwapChain != nullptr && imageIndex >= 0)
    {
        const uint32_t index = static_cast<uint32_t>(imageIndex);
        if (endCode == 3 && color != nullptr)
            if (VKImage* multisampled = color->GetImage(index); multisampled != nullptr && m_SwapChain->GetRenderImage(index) != nullptr)
                ResolveImageMip(commandBuffer, *multisampled, *m_SwapChain->GetRenderImage(index), 0, 0);
        // Asked for after the resolve, which has to have written the render image before that
        // image is prepared for presenting.
        image = m_SwapChain->GetImageForPresent(commandBuffer, index);
    }
    if (image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_PRESENT_SRC_KHR)
    {
        // The barrier has to wait for the stage that last touched the image: the transfer stage if
        // its access was a copy or resolve, otherwise colour output.
        const VkPipelineStageFlags source = (image->GetAccess() & (VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT)) != 0
                                                ? VK_PIPELINE_STAGE_TRANSFER_BIT
                                                : VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
        TransitionImage(commandBuffer, *image, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, source, VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT);
    }
    FlushCommandBuffers();
    // Without an image (the acquire failed) the work is still submitted, and nothing presented.
    VKSwapChain* presentOn = image != nullptr ? m_SwapChain : nullptr;
    if (ownsFrame)
    {
        const VkFence fence = GetFenceRing().AcquireFence(GetContext().device, FrameFenceValueSlot());
        m_Executor->SubmitAndPresent(presentOn, imageIndex, fence);
        if (DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this))
            target->imageIndex = kImagePresented;
        // Recording straight into the primary command buffer, the next frame is begun at once so
        // that one is open again. With secondary command buffers the first use of the frame begins
        // it.
        if (!m_UseSecondaryCommandBuffers)
            BeginFrameIfNeeded();
    }
    else
    {
        m_Executor->SubmitAndPresent(presentOn, imageIndex, VK_NULL_HANDLE);
        EnsureOutsideRenderPass();
    }
}

// Picks a sample count the device offers for the swap chain's format, using that a Vulkan sample
// flag has the value of its count. A request of 2 may rise to 4; otherwise the count is halved
// until it fits. With 1, 2 and 4 offered (mask 7), a request of 8 gives 8 & 7 = 0, then 4. With 1
// and 4 offered (mask 5), a request of 2 gives 4.
int32_t VulkanGfxDevice::ChooseBackBufferSampleCount(int32_t requested) const
{
    if (requested < 2)
        return 1;
    VkImageFormatProperties properties = {};
    VkFormat format = m_SwapChain != nullptr ? m_SwapChain->GetFormat() : VK_FORMAT_UNDEFINED;
    if (format == VK_FORMAT_UNDEFINED)
        format = VK_FORMAT_B8G8R8A8_UNORM;
    // A format the device does not support reports no sample counts, and the choice then ends at
    // 1.
    g_Vulkan.vkGetPhysicalDeviceImageFormatProperties(GetContext().physicalDevice, format, VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                      VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 0, &properties);
    if (GraphicsCapabilitiesInstance().vkForceSingleSample)
        return 1;
    const VkSampleCountFlags offered = properties.sampleCounts;
    if ((offered & static_cast<VkSampleCountFlags>(requested)) != 0)
        return requested;
    if (requested == 2 && (offered & VK_SAMPLE_COUNT_4_BIT) != 0)
        return 4;
    int32_t count = requested / 2;
    while (count >= 2 && (offered & static_cast<VkSampleCountFlags>(count)) == 0)
        count /= 2;
    return count >= 2 ? count : 1;
}

// Rebuilds the swap chain with new settings and the back-buffer surfaces on top of it. The order
// matters: the pass on the old image ends, the recorded work is submitted and waited for, the
// chain is reset, an image is acquired, and only then are the surfaces rebuilt. The return value
// is the chain's own result; the later steps run either way.
bool VulkanGfxDevice::ResetSwapChainOnDevice(const SwapChainSettings& requested)
{
    SwapChainSettings settings = requested;
    settings.linearColorSpace = m_CreationParams.linearColorSpace;
    settings.xrWantsNoVSync = m_CreationParams.xrWantsNoVSync;
    VKRenderPassTracker& tracker = *GetRenderPassTracker();
    // A device that never had targets learns the back buffer's image here too, so that the
    // frame loop sees a valid state once the chain exists.
    const RenderSurfaceHandle activeColor = GetActiveRenderColorSurface(0);
    // The back buffer is bound again at the end only if the tracker had no targets or was bound to
    // the back buffer. An offscreen target stays bound through the reset.
    bool rebind = tracker.GetSetup().attachments.empty();
    if (activeColor != nullptr && activeColor->backBuffer != 0 && tracker.IsBound())
    {
        if (GetCurrentCommandBuffer() == nullptr)
            EnsureOutsideRenderPass();
        tracker.EndForReset(*GetCurrentCommandBuffer());
        if (GetRecordingState() == CommandBufferState::InsideRenderPass)
            SetRecordingState(CommandBufferState::OutsideRenderPass);
        rebind = true;
    }

    FlushCommandBuffers();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Sync();
    DisplayPresentTarget* target = m_DisplayList.GetCurrent(*this);
    if (target != nullptr && target->imageIndex == kImagePresented)
        GetFenceRing().RetireCompleted(GetContext().device);
    // Sync waits for the executor and this for the GPU: no submitted work may still use the old
    // images when the chain is reset.
    g_Vulkan.vkQueueWaitIdle(m_GraphicsQueue);

    const bool result = m_SwapChain->Reset(settings, nullptr);
    if (target != nullptr && target->borrowed != 0)
    {
        target->window = settings.window;
        target->width = m_SwapChain->GetExtent().width;
        target->height = m_SwapChain->GetExtent().height;
    }
    // Indices of the old chain mean nothing after the reset. A failed acquire stores -1, which
    // IsValidState reports as false once the back buffer is rebound.
    const int32_t imageIndex = AcquireNextImage();
    if (target != nullptr)
        target->imageIndex = imageIndex;

    const int32_t samples = ChooseBackBufferSampleCount(settings.antiAliasing);
    VKRenderSurface* color = static_cast<VKRenderSurface*>(GetBackBufferColorSurface());
    VKRenderSurface* depth = static_cast<VKRenderSurface*>(GetBackBufferDepthSurface());
    const VkExtent2D extent = m_SwapChain->GetExtent();
    if (color != nullptr)
    {
        color->width = static_cast<int32_t>(extent.width);
        color->height = static_cast<int32_t>(extent.height);
    }
    // The primary command buffer is reset in place instead of being parked, which is possible
    // because the queue was idle above and nothing has been submitted since.
    m_PrimaryCommandBuffer->Reset(GetFrameFenceValue());
    EnsureOutsideRenderPass();
    const int32_t depthFormat = m_CreationParams.backBufferWithoutDepth ? 0 : kBackBufferDepthFormat;
    if (depth != nullptr)
        VKRenderSurface::RebuildDepthBackBuffer(*depth, *GetCurrentCommandBuffer(), GetImages(), *m_SwapChain, depthFormat, samples);
    if (color != nullptr)
        VKRenderSurface::RebuildColorBackBuffer(*color, *GetCurrentCommandBuffer(), GetImages(), static_cast<uint32_t>(imageIndex), samples);
    if (rebind)
        RebindBackBuffer(imageIndex);
    return result;
}

// The flush leaves no current command buffer, so after the wait one is opened again outside a pass
// for the caller to go on with.
void VulkanGfxDevice::SubmitAndWaitIdle()
{
    FlushCommandBuffers();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Sync();
    g_Vulkan.vkQueueWaitIdle(m_GraphicsQueue);
    EnsureOutsideRenderPass();
}

// ---- Operations of the table.

void VulkanGfxDevice::PresentFrame(int)
{
    // A frame that never used the back buffer has no image yet: it is begun first, so that
    // every present has one and every fence comes after a retire.
    if (GetCurrentImageIndex() == kImagePresented)
        BeginFrameIfNeeded();
    m_DisplayList.PresentAll(*this);
}

// False once the tracker holds -1 as back-buffer image, the value AcquireNextImage returns on
// failure.
bool VulkanGfxDevice::IsValidState() { return GetRenderPassTracker()->GetBackBufferImageIndex() != -1; }

// Submits what was recorded without waiting for the GPU, then restores the recording state it
// found. Flushed inside a pass, the pass is ended with its contents stored and continued in a new
// command buffer. Does nothing when recording straight into the primary command buffer.
void VulkanGfxDevice::Flush()
{
    if (!m_UseSecondaryCommandBuffers)
        return;
    if (GetCurrentCommandBuffer() != nullptr)
    {
        // Read before the pass is ended, which changes it. Closed is no state to record in, so it
        // comes back as OutsideRenderPass.
        const CommandBufferState noted = GetRecordingState();
        EnsureOutsideRenderPass();
        FlushCommandBuffers();
        m_Executor->Submit(VK_NULL_HANDLE);
        EnsureRecordingState(noted == CommandBufferState::Closed ? CommandBufferState::OutsideRenderPass : noted);
    }
    else
    {
        FlushCommandBuffers();
        m_Executor->Submit(VK_NULL_HANDLE);
    }
}

// Unlike SubmitAndWaitIdle this begins a frame if the last one was presented, and ends an open
// pass before the flush. On return the GPU is idle and recording is open outside a pass.
void VulkanGfxDevice::FinishRendering()
{
    BeginFrameIfNeeded();
    EnsureOutsideRenderPass();
    FlushCommandBuffers();
    m_Executor->Submit(VK_NULL_HANDLE);
    m_Executor->Sync();
    g_Vulkan.vkQueueWaitIdle(m_GraphicsQueue);
    EnsureOutsideRenderPass();
}
} // namespace morix
