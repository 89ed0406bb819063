/*
 * Ties a window to a swap chain and a pair of back-buffer surfaces, and switches the device
 * between such sets. InitMain fills a target with objects the device already has, while
 * AttachWindow makes new ones that Destroy frees; the borrowed flag tells the two apart. Present
 * shows the image at imageIndex and Acquire stores the next index there. Acquire works on
 * whichever swap chain the device has current, so the target must have been selected before, as
 * Present does.
 */
#include "Runtime/GfxBackends/vulkan/Device/DisplayPresentTarget.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
void DisplayPresentTarget::InitMain(void* mainWindow, uint32_t targetWidth, uint32_t targetHeight, int32_t index, VulkanGfxDevice& device)
{
    swapChain = device.GetSwapChain();
    displayIndex = index;
    width = targetWidth;
    height = targetHeight;
    imageIndex = -1;
    window = mainWindow;
    colorSurface = static_cast<VKRenderSurface*>(device.GetBackBufferColorSurface());
    depthSurface = static_cast<VKRenderSurface*>(device.GetBackBufferDepthSurface());
    borrowed = 1;
}

void DisplayPresentTarget::Destroy(VulkanGfxDevice& device)
{
    // A borrowed target returns with all its members untouched, because the device still owns what
    // they point to.
    if (borrowed != 0 || window == nullptr)
        return;
    if (swapChain != nullptr)
    {
        // The device must not keep a pointer to the swap chain about to be deleted, so it goes
        // back to its own first.
        if (device.GetSwapChain() == swapChain)
            device.SetSwapChain(device.GetOwnSwapChain());
        MORIX_DELETE(swapChain, kMemGfxDevice);
    }
    swapChain = nullptr;
    for (VKRenderSurface* surface : {colorSurface, depthSurface})
        if (surface != nullptr)
        {
            VKRenderSurface::Release(*surface, device.GetImages());
            MORIX_DELETE(surface, kMemGfxDevice);
        }
    colorSurface = depthSurface = nullptr;
    // The window goes last, after the swap chain that presents to it.
    DestroyWindow(static_cast<SDL_Window*>(window));
    window = nullptr;
}

bool DisplayPresentTarget::MakeCurrent(VulkanGfxDevice& device)
{
    // False also means that this target was current already, so it isn't an error: nothing had to
    // be switched.
    if (window == nullptr || swapChain == device.GetSwapChain())
        return false;
    device.SetBackBufferSurfaces(colorSurface, depthSurface);
    RectInt viewport;
    viewport.width = static_cast<int32_t>(width);
    viewport.height = static_cast<int32_t>(height);
    device.SetViewport(viewport);
    device.SetSwapChain(swapChain);
    // Comes after SetSwapChain, since imageIndex counts within this target's swap chain and would
    // name another display's image before the switch.
    device.RebindBackBuffer(imageIndex);
    return true;
}

bool DisplayPresentTarget::Present(VulkanGfxDevice& device)
{
    if (window == nullptr)
        return false;
    // Switches just what presenting needs: the viewport and the bound back buffer stay as they
    // were. A caller that goes on rendering has to select its target again with MakeCurrent, as
    // PresentAll does at its end.
    if (swapChain != device.GetSwapChain())
    {
        device.SetBackBufferSurfaces(colorSurface, depthSurface);
        device.SetSwapChain(swapChain);
    }
    device.PresentImage(imageIndex, borrowed != 0);
    return true;
}

void DisplayPresentTarget::Acquire(VulkanGfxDevice& device)
{
    if (window == nullptr)
        return;
    // A negative index means that no image was obtained, and the transition below is then skipped.
    imageIndex = device.AcquireNextImage();
    // The main window's frame start brings its new image into the attachment layout; a further
    // display's comes here, its old contents dropped.
    if (swapChain == nullptr || imageIndex < 0)
        return;
    VKImage* image = swapChain->GetRenderImage(static_cast<uint32_t>(imageIndex));
    if (image == nullptr || image->GetLayout() == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL)
        return;
    // Vulkan doesn't let a barrier inside a render pass change an image's layout, so the
    // transition has to be recorded outside one.
    device.EnsureOutsideRenderPass();
    DiscardAndTransitionImage(*device.GetCurrentCommandBuffer(), *image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                              VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
}

bool DisplayPresentTarget::AttachWindow(VulkanGfxDevice& device, void* displayWindow, int32_t targetWidth, int32_t targetHeight,
                                        int32_t vSyncCount, int32_t antiAliasing)
{
    // A second call changes nothing: the new size, vertical sync and antialiasing values are
    // ignored while a window is attached.
    if (window != nullptr)
        return true;
    if (displayWindow == nullptr)
        return false;
    window = displayWindow;
    width = static_cast<uint32_t>(targetWidth);
    height = static_cast<uint32_t>(targetHeight);
    // From here on the target owns its window, swap chain and surfaces, and Destroy will free
    // them.
    borrowed = 0;
    swapChain = MORIX_NEW(VKSwapChain, kMemGfxDevice, device.GetContext(), device.GetReleaseQueue(), &device.GetFramebufferCache());
    colorSurface = MORIX_NEW(VKRenderSurface, kMemGfxDevice);
    depthSurface = MORIX_NEW(VKRenderSurface, kMemGfxDevice);
    VKRenderSurface::InitBackBuffer(*colorSurface);
    VKRenderSurface::BindSwapChain(*colorSurface, swapChain);
    VKRenderSurface::InitBackBuffer(*depthSurface);
    VKRenderSurface::SetDepthBackBuffer(*depthSurface);
    // The device has to point at the new surfaces and swap chain before the reset, because
    // ResetSwapChainOnDevice is given only settings and no target. The caller's former target is
    // not restored here; ActivateDisplay does that.
    device.SetBackBufferSurfaces(colorSurface, depthSurface);
    device.SetSwapChain(swapChain);
    SwapChainSettings settings;
    settings.window = displayWindow;
    settings.windowWidth = settings.width = targetWidth;
    settings.windowHeight = settings.height = targetHeight;
    settings.vSyncCount = vSyncCount;
    settings.antiAliasing = antiAliasing;
    return device.ResetSwapChainOnDevice(settings);
}
} // namespace morix
