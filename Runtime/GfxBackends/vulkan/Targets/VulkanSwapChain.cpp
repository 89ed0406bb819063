/*
 * Owns the window surface, the Vulkan swap chain and the wrappers of its images, and carries
 * frames from acquire to present. Reset stores the settings, tears down what exists and runs
 * Create, which queries the surface, chooses size, format and present mode, and wraps the
 * resulting images. When the surface cannot have the requested size, rendering goes to back
 * buffers of that size, which GetImageForPresent scales into the swap chain image. A frame runs
 * AcquireNextImage, GetRenderImage, GetImageForPresent and Present in that order. Acquire and
 * present share one mutex, and an out-of-date chain met at acquire is rebuilt under it.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Images/ImageTransfers.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
namespace
{
constexpr const char* kSourceName = "VKSwapChain";
constexpr uint32_t kAnySurfaceExtent = 0xFFFFFFFFu;
// Transfer destination is needed by ClearImages and by the scaling blit in GetImageForPresent,
// colour attachment by direct rendering.
constexpr VkImageUsageFlags kSwapImageUsage =
    VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_INPUT_ATTACHMENT_BIT;
constexpr VkImageUsageFlags kSwapWrapperUsage = kSwapImageUsage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
// Transfer source lets GetImageForPresent blit from the back buffer; colour attachment lets it be
// rendered to in place of the swap chain image.
constexpr VkImageUsageFlags kBackBufferUsage =
    VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr VkComponentMapping kSwapIdentityMapping = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                                 VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};

constexpr VkFormat kSRGB8Formats[] = {
    VK_FORMAT_R8_SRGB,       VK_FORMAT_R8G8_SRGB,     VK_FORMAT_R8G8B8_SRGB,         VK_FORMAT_B8G8R8_SRGB,
    VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB, VK_FORMAT_A8B8G8R8_SRGB_PACK32};

bool WantsVerticalSync(const SwapChainSettings& settings)
{
    if (settings.vSyncCount == 0)
        return false;
    // A sync count other than 0 can still be overruled by the XR callback. The callback is
    // optional, and without one the count decides.
    return !(settings.xrWantsNoVSync != nullptr && settings.xrWantsNoVSync());
}
} // namespace

bool IsSwapChainSRGBFormat(VkFormat format)
{
    return std::find(std::begin(kSRGB8Formats), std::end(kSRGB8Formats), format) != std::end(kSRGB8Formats);
}

VkSurfaceFormatKHR ChooseSwapChainFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linear)
{
    // The equality selects sRGB formats for linear colour, where the hardware encodes on write,
    // and the others when the shaders' output is already encoded. The first match wins, so the
    // order of the surface's list decides between equals.
    for (uint32_t i = 0; i < count; ++i)
        if (formats[i].format != VK_FORMAT_UNDEFINED && IsSwapChainSRGBFormat(formats[i].format) == linear)
            return formats[i];
    // Nothing of the kind wanted: another listed format still gives a picture; a list that
    // names none (or says any format will do) gets the common 8-bit BGRA of the wanted kind.
    for (uint32_t i = 0; i < count; ++i)
        if (formats[i].format != VK_FORMAT_UNDEFINED)
            return formats[i];
    return {linear ? VK_FORMAT_B8G8R8A8_SRGB : VK_FORMAT_B8G8R8A8_UNORM, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
}

VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool verticalSync)
{
    static constexpr VkPresentModeKHR kWithoutSync[] = {VK_PRESENT_MODE_IMMEDIATE_KHR, VK_PRESENT_MODE_FIFO_RELAXED_KHR,
                                                        VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    static constexpr VkPresentModeKHR kWithSync[] = {VK_PRESENT_MODE_MAILBOX_KHR, VK_PRESENT_MODE_FIFO_KHR};
    const VkPresentModeKHR* candidates = verticalSync ? kWithSync : kWithoutSync;
    const size_t candidateCount = verticalSync ? std::size(kWithSync) : std::size(kWithoutSync);
    // Candidates form the outer loop, so their ranking beats the order of the driver's list: with
    // FIFO and MAILBOX listed, both tables give MAILBOX, since each ranks it above FIFO.
    for (size_t c = 0; c < candidateCount; ++c)
        for (uint32_t i = 0; i < count; ++i)
            if (modes[i] == candidates[c])
                return candidates[c];
    // FIFO is the one mode Vulkan requires a presentable surface to support, so it also serves an
    // empty list.
    return VK_PRESENT_MODE_FIFO_KHR;
}

uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities)
{
    // The outer max makes the surface's minimum win over both the wanted count and the reported
    // maximum.
    return std::max(capabilities.minImageCount,
                    std::min(capabilities.maxImageCount, static_cast<uint32_t>(VKSwapChain::kMaximumImageCountWanted)));
}

VkExtent2D GetSurfaceExtent(const VkSurfaceCapabilitiesKHR& capabilities, int32_t requestedWidth, int32_t requestedHeight)
{
    // Vulkan reports this special value in both fields when the window has no size of its own. Any
    // other extent is the window's real size and is taken as it is, whatever was requested.
    if (capabilities.currentExtent.width != kAnySurfaceExtent || capabilities.currentExtent.height != kAnySurfaceExtent)
        return capabilities.currentExtent;
    // The surface takes the swap chain's size: the requested one, within what it allows.
    auto clamp = [](int32_t requested, uint32_t minimum, uint32_t maximum) {
        // A request of 0 or less counts as 1 before the limits apply. With limits 1 to 4096, a
        // request of 5000 gives 4096 and one of 0 gives 1. The inner max keeps the result at the
        // minimum if the maximum is reported below it.
        const uint32_t value = requested > 0 ? static_cast<uint32_t>(requested) : 1u;
        return std::max(minimum, std::min(value, std::max(minimum, maximum)));
    };
    return {clamp(requestedWidth, capabilities.minImageExtent.width, capabilities.maxImageExtent.width),
            clamp(requestedHeight, capabilities.minImageExtent.height, capabilities.maxImageExtent.height)};
}

// Copies handles and creates nothing; the first Reset builds the chain. The release queue and
// framebuffer cache are kept as pointers and handed to each image, so they must outlive this
// object, as must the device and instance that the destructor uses.
VKSwapChain::VKSwapChain(const VKContext& context, DeferredReleaseQueue& releaseQueue, ImageViewUsers* framebufferCache)
    : m_Device(context.device)
    , m_PresentQueue(context.presentQueue)
    , m_PresentQueueFamily(context.queueFamilyIndex)
    , m_Instance(context.instance)
    , m_PhysicalDevice(context.physicalDevice)
    , m_MemoryAllocator(&GetDedicatedMemoryAllocator())
    , m_ReleaseQueue(&releaseQueue)
    , m_FramebufferCache(framebufferCache)
{
}

VKSwapChain::~VKSwapChain() { Destroy(); }

bool VKSwapChain::Reset(const SwapChainSettings& settings, VKCommandBuffer* commandBuffer)
{
    // Either handle is enough to need a teardown: a failed chain creation leaves a surface without
    // a chain. Destroy must run before Create, which overwrites m_UsesBackBuffers and the handles.
    if (m_SwapChain != VK_NULL_HANDLE || m_Surface != VK_NULL_HANDLE)
        Destroy();
    m_Settings = settings;
    return Create(commandBuffer);
}

VkSurfaceKHR VKSwapChain::CreateSurface()
{
    // The windowing system is found at run time from the SDL window, so one build serves both X11
    // and Wayland.
    const SystemWindowInfo info = GetSystemWindowInfo(static_cast<SDL_Window*>(m_Settings.window));
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkResult result = VK_SUCCESS;
    switch (info.kind)
    {
        case kSystemWindowX11:
        {
            VkXlibSurfaceCreateInfoKHR create = {};
            create.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
            create.dpy = static_cast<Display*>(info.display);
            create.window = static_cast<Window>(info.surface);
            // An entry point that was not loaded is reported as a missing extension instead of
            // being called through null.
            result = g_Vulkan.vkCreateXlibSurfaceKHR != nullptr ? g_Vulkan.vkCreateXlibSurfaceKHR(m_Instance, &create, nullptr, &surface)
                                                                : VK_ERROR_EXTENSION_NOT_PRESENT;
            break;
        }
        case kSystemWindowWayland:
        {
            VkWaylandSurfaceCreateInfoKHR create = {};
            create.sType = VK_STRUCTURE_TYPE_WAYLAND_SURFACE_CREATE_INFO_KHR;
            create.display = static_cast<wl_display*>(info.display);
            create.surface = static_cast<wl_surface*>(info.waylandSurface);
            result = g_Vulkan.vkCreateWaylandSurfaceKHR != nullptr
                         ? g_Vulkan.vkCreateWaylandSurfaceKHR(m_Instance, &create, nullptr, &surface)
                         : VK_ERROR_EXTENSION_NOT_PRESENT;
            break;
        }
        default: MORIX_LOG_ERROR("Unsupported windowing backend %d", static_cast<int>(info.kind)); return VK_NULL_HANDLE;
    }
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, kSourceName, __LINE__);
        return VK_NULL_HANDLE;
    }
    return surface;
}

bool VKSwapChain::Create(VKCommandBuffer* commandBuffer)
{
    m_Surface = CreateSurface();
    // Without a surface there is nothing to present on: the chain stays empty (no images, a
    // zero extent) and acquire and present do nothing until the next reset.
    if (m_Surface == VK_NULL_HANDLE)
    {
        m_Extent = {0, 0};
        m_UsesBackBuffers = false;
        return true;
    }

    VkSurfaceCapabilitiesKHR first = {};
    g_Vulkan.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &first);
    VkBool32 supported = VK_FALSE;
    g_Vulkan.vkGetPhysicalDeviceSurfaceSupportKHR(m_PhysicalDevice, m_PresentQueueFamily, m_Surface, &supported);

    const VkExtent2D surfaceExtent = GetSurfaceExtent(first, m_Settings.width, m_Settings.height);
    // For a request of 1280x720 on a 1920x1080 window the sizes differ: m_Extent and the back
    // buffers stay 1280x720 while the swap chain images are 1920x1080. When they match, the swap
    // chain images are rendered to directly.
    const bool sameSize =
        surfaceExtent.width == static_cast<uint32_t>(m_Settings.width) && surfaceExtent.height == static_cast<uint32_t>(m_Settings.height);
    m_UsesBackBuffers = !sameSize;
    // The lower bound of 1 keeps the back buffers from having a zero side. A 0x0 request on a
    // surface that accepts any size never equals the clamped extent, so it takes this path as 1x1.
    m_Extent =
        sameSize ? surfaceExtent
                 : VkExtent2D{static_cast<uint32_t>(std::max(m_Settings.width, 1)), static_cast<uint32_t>(std::max(m_Settings.height, 1))};

    uint32_t formatCount = 0;
    // Vulkan's two-call pattern: the first call with a null array returns the count, the second
    // fills the array. The present modes below are read the same way.
    g_Vulkan.vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, nullptr);
    dynamic_array<VkSurfaceFormatKHR> formats(kMemTempAlloc);
    formats.resize_uninitialized(formatCount);
    if (formatCount > 0)
        g_Vulkan.vkGetPhysicalDeviceSurfaceFormatsKHR(m_PhysicalDevice, m_Surface, &formatCount, formats.data());
    m_Format = ChooseSwapChainFormat(formats.data(), formatCount, m_Settings.linearColorSpace);

    uint32_t modeCount = 0;
    g_Vulkan.vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &modeCount, nullptr);
    dynamic_array<VkPresentModeKHR> modes(kMemTempAlloc);
    modes.resize_uninitialized(modeCount);
    if (modeCount > 0)
        g_Vulkan.vkGetPhysicalDeviceSurfacePresentModesKHR(m_PhysicalDevice, m_Surface, &modeCount, modes.data());
    m_PresentMode = ChooseSwapChainPresentMode(modes.data(), modeCount, WantsVerticalSync(m_Settings));

    VkSurfaceCapabilitiesKHR second = {};
    g_Vulkan.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(m_PhysicalDevice, m_Surface, &second);

    VkSwapchainCreateInfoKHR create = {};
    create.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    create.surface = m_Surface;
    create.minImageCount = ChooseSwapChainImageCount(second);
    create.imageFormat = m_Format.format;
    create.imageColorSpace = m_Format.colorSpace;
    // The same extent that decided m_UsesBackBuffers, so the images and that choice agree. It is
    // not m_Extent, which holds the requested size when back buffers are in use.
    create.imageExtent = surfaceExtent;
    create.imageArrayLayers = 1;
    // Transfer source is added just where the surface offers it, since asking for an unsupported
    // usage would make the creation invalid.
    create.imageUsage = kSwapImageUsage | (first.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    create.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    // Identity is preferred because nothing here rotates the picture. Where it is not offered, the
    // surface's current transform is passed on.
    create.preTransform = (second.supportedTransforms & VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR) != 0 ? VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR
                                                                                                    : second.currentTransform;
    // Opaque makes the compositor ignore the alpha that rendering leaves in the image, so the
    // desktop does not show through the window.
    create.compositeAlpha = (first.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR) != 0 ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
                                                                                                     : VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR;
    create.presentMode = m_PresentMode;
    create.clipped = VK_TRUE;
    // No old chain is handed over: Reset and AcquireNextImage destroy the former one before Create
    // runs.
    create.oldSwapchain = VK_NULL_HANDLE;
    const VkResult result = g_Vulkan.vkCreateSwapchainKHR(m_Device, &create, nullptr, &m_SwapChain);
    if (result != VK_SUCCESS)
    {
        // No chain: reported, and the frames go on without images until the next reset.
        ReportVulkanError(result, kSourceName, __LINE__);
        m_SwapChain = VK_NULL_HANDLE;
        return true;
    }

    CreateImages(m_Format.format, surfaceExtent);
    // Set after the images are wrapped, with release order, so a thread that sees the flag with
    // acquire order also sees the finished arrays. Destroy clears it before taking them apart.
    m_CanPresent.store(true, std::memory_order_release);
    // Without a command buffer the images are left uncleared, as there is nowhere to record the
    // work.
    if (commandBuffer != nullptr && !m_Images.empty())
        ClearImages(*commandBuffer);
    return true;
}

bool VKSwapChain::CreateImages(VkFormat format, VkExtent2D extent)
{
    uint32_t count = 0;
    g_Vulkan.vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &count, nullptr);
    dynamic_array<VkImage> handles(kMemTempAlloc);
    handles.resize_uninitialized(count);
    if (count > 0)
        g_Vulkan.vkGetSwapchainImagesKHR(m_Device, m_SwapChain, &count, handles.data());

    // Vulkan may create more images than minImageCount asked for, so the arrays follow the
    // returned count. Both use the same index, and null entries let Destroy skip slots that were
    // never filled.
    m_Images.resize_initialized(count, nullptr);
    if (m_UsesBackBuffers)
        m_BackBuffers.resize_initialized(count, nullptr);

    VKImage::CreateParameters parameters;
    parameters.format = format;
    parameters.dimension = kImageDimension2D;
    parameters.extent = {extent.width, extent.height, 1};
    parameters.usage = kSwapWrapperUsage;
    for (uint32_t i = 0; i < count; ++i)
    {
        // No memory allocator is passed because the memory belongs to the swap chain; the wrapper
        // adopts the existing handle. Compare CreateBackBuffer, which passes one and creates a
        // real image.
        VKImage* image = MORIX_NEW(VKImage, kMemGfxDevice, *m_ReleaseQueue, m_Device, nullptr, m_FramebufferCache);
        image->Adopt(handles[i], parameters);
        image->CreateViews(m_Device, kSwapIdentityMapping, VK_FORMAT_UNDEFINED);
        m_Images[i] = image;
        if (m_UsesBackBuffers)
        {
            VKImage* backBuffer = CreateBackBuffer(*image, {m_Extent.width, m_Extent.height, 1});
            backBuffer->CreateViews(m_Device, kSwapIdentityMapping, VK_FORMAT_UNDEFINED);
            m_BackBuffers[i] = backBuffer;
        }
    }
    return true;
}

VKImage* VKSwapChain::CreateBackBuffer(const VKImage& swapImage, VkExtent3D size)
{
    VkPhysicalDeviceMemoryProperties memoryProperties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(m_PhysicalDevice, &memoryProperties);
    VKImage::CreateParameters parameters;
    // Taking format, layers and mips from the swap chain image leaves size as the difference
    // between the two, so the blit scales without converting formats.
    parameters.format = swapImage.GetViewFormat();
    parameters.dimension = swapImage.GetDimension();
    parameters.layers = swapImage.GetLayers();
    parameters.mips = swapImage.GetMips();
    parameters.extent = size;
    parameters.usage = kBackBufferUsage;
    parameters.tiling = VK_IMAGE_TILING_OPTIMAL;
    parameters.memoryFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    parameters.retryWithoutDeviceLocal = false;
    VKImage* image = MORIX_NEW(VKImage, kMemGfxDevice, *m_ReleaseQueue, m_Device, m_MemoryAllocator, m_FramebufferCache);
    image->Create(memoryProperties, parameters);
    return image;
}

VKImage* VKSwapChain::GetRenderImage(uint32_t imageIndex) const
{
    return m_UsesBackBuffers ? GetBackBuffer(imageIndex) : GetSwapChainImage(imageIndex);
}

VKImage* VKSwapChain::GetImageForPresent(VKCommandBuffer& commandBuffer, uint32_t imageIndex)
{
    VKImage* image = GetSwapChainImage(imageIndex);
    if (image == nullptr)
        return nullptr;
    // Both images are stamped with the command buffer's frame value, the back buffer further down,
    // because the blit recorded here uses the two of them.
    SetLastUse(*image->GetLastUse(), commandBuffer.GetFrameValue());
    if (!m_UsesBackBuffers)
        return image;
    // Indexing is sound once the swap chain image was found, because CreateImages fills both
    // arrays together for the same index.
    VKImage& backBuffer = *m_BackBuffers[imageIndex];
    SetLastUse(*backBuffer.GetLastUse(), commandBuffer.GetFrameValue());
    // The destination side names the transfer stage because the next access is the blit's write.
    TransitionImage(commandBuffer, *image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
    const VkExtent3D from = backBuffer.GetExtent();
    const VkExtent3D to = image->GetExtent();
    // Each box covers its whole image, with a depth of one slice as 2D images require. A 1280x720
    // back buffer shown at 1920x1080 grows by 1.5 on each axis; if the aspect ratios differ, the
    // picture is stretched, not letterboxed.
    const VkOffset3D sourceBox[2] = {{0, 0, 0}, {static_cast<int32_t>(from.width), static_cast<int32_t>(from.height), 1}};
    const VkOffset3D destinationBox[2] = {{0, 0, 0}, {static_cast<int32_t>(to.width), static_cast<int32_t>(to.height), 1}};
    BlitImageScaled(commandBuffer, backBuffer, 0, 0, sourceBox, *image, 0, 0, destinationBox);
    return image;
}

void VKSwapChain::ClearImages(VKCommandBuffer& commandBuffer)
{
    const VkClearColorValue zero = {};
    // One mip and one layer cover the image entirely, matching the single array layer the chain is
    // created with.
    const VkImageSubresourceRange range = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The general layout grants shader, attachment and transfer access, which only the stages
    // of all commands carry: top of pipe on both sides would order nothing and cannot carry them.
    for (VKImage* image : m_Images)
    {
        TransitionImage(commandBuffer, *image, VK_IMAGE_LAYOUT_GENERAL, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                        VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        commandBuffer.ClearColorImage(image->GetImage(), VK_IMAGE_LAYOUT_GENERAL, zero, 1, &range);
        // Leaves the images in the layout that rendering expects of a colour attachment, once the
        // clear has finished.
        TransitionImage(commandBuffer, *image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT);
    }
}

VkResult VKSwapChain::AcquireNextImage(VkSemaphore semaphore, uint32_t& imageIndex, VKCommandBuffer* commandBuffer)
{
    MutexLock lock(m_Mutex);
    // Without a chain nothing is rebuilt here; that waits for the next Reset. The caller sees the
    // same code as for an out-of-date chain and must not use imageIndex.
    if (m_SwapChain == VK_NULL_HANDLE)
        return VK_ERROR_OUT_OF_DATE_KHR;
    // The timeout lets the call block until an image is free, and the mutex stays held meanwhile,
    // so a Present from another thread waits too.
    VkResult result = g_Vulkan.vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, &imageIndex);
    if (result == VK_ERROR_OUT_OF_DATE_KHR)
    {
        // Destroy frees the chain and the image views at once, so the device must first finish the
        // work that still uses them.
        g_Vulkan.vkDeviceWaitIdle(m_Device);
        if (m_SwapChain != VK_NULL_HANDLE)
            Destroy();
        // Create returns true even when it ends up without a chain, so the handle is tested below
        // instead of its result. Image pointers fetched before this point are stale afterwards,
        // and the extent and format may have changed.
        Create(commandBuffer);
        result = m_SwapChain != VK_NULL_HANDLE
                     ? g_Vulkan.vkAcquireNextImageKHR(m_Device, m_SwapChain, UINT64_MAX, semaphore, VK_NULL_HANDLE, &imageIndex)
                     : VK_ERROR_OUT_OF_DATE_KHR;
        if (result != VK_SUCCESS)
            ReportVulkanError(result, kSourceName, __LINE__);
        return result;
    }
    // Negative codes are errors. VK_SUBOPTIMAL_KHR is positive: the image was acquired and can be
    // presented, so it is returned to the caller without a report.
    if (result < 0)
        ReportVulkanError(result, kSourceName, __LINE__);
    return result;
}

VkResult VKSwapChain::Present(VkSemaphore waitSemaphore, uint32_t imageIndex)
{
    MutexLock lock(m_Mutex);
    if (m_SwapChain == VK_NULL_HANDLE)
        return VK_ERROR_OUT_OF_DATE_KHR;
    VkPresentInfoKHR present = {};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    // With a null semaphore the count is 0 and Vulkan ignores the array pointer, so presenting
    // waits on nothing.
    present.waitSemaphoreCount = waitSemaphore != VK_NULL_HANDLE ? 1 : 0;
    present.pWaitSemaphores = &waitSemaphore;
    present.swapchainCount = 1;
    present.pSwapchains = &m_SwapChain;
    present.pImageIndices = &imageIndex;
    const VkResult result = g_Vulkan.vkQueuePresentKHR(m_PresentQueue, &present);
    // Any code but success is reported, VK_SUBOPTIMAL_KHR included. The chain is not rebuilt here;
    // that happens when a later acquire finds it out of date.
    if (result != VK_SUCCESS)
        ReportVulkanError(result, kSourceName, __LINE__);
    return result;
}

// Goes from the dependents inwards: image views, then the chain, then the surface, the order
// Vulkan requires. Handles are nulled and the arrays emptied, so a second call does nothing more.
// It does not wait for the device itself, so the GPU must be done with the images.
void VKSwapChain::Destroy()
{
    m_CanPresent.store(false, std::memory_order_release);
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] != nullptr)
        {
            // The VkImage belongs to the swap chain: only the wrapper and its views go.
            m_Images[i]->Detach();
            m_Images[i]->DestroyNow();
            m_Images[i] = nullptr;
        }
        // The flag must still have the value it had when the arrays were filled, or the back
        // buffers would be skipped.
        if (m_UsesBackBuffers && i < m_BackBuffers.size() && m_BackBuffers[i] != nullptr)
        {
            // Back buffers have their own memory and do not depend on the chain, so they go
            // through Release rather than DestroyNow.
            m_BackBuffers[i]->Release();
            m_BackBuffers[i] = nullptr;
        }
    }
    m_Images.resize_uninitialized(0);
    m_BackBuffers.resize_uninitialized(0);
    if (m_SwapChain != VK_NULL_HANDLE)
        g_Vulkan.vkDestroySwapchainKHR(m_Device, m_SwapChain, nullptr);
    m_SwapChain = VK_NULL_HANDLE;
    if (m_Surface != VK_NULL_HANDLE)
        g_Vulkan.vkDestroySurfaceKHR(m_Instance, m_Surface, nullptr);
    m_Surface = VK_NULL_HANDLE;
}
} // namespace morix
