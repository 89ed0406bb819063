#pragma once

// What the Vulkan frame benchmarks share: the lavapipe context, a window of SDL's X11 driver, and
// the raw side's swap chain on it made with the engine's choices for that surface. Used from the
// benchmark thread only.

#include <SDL2/SDL.h>
#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix::benchmarks
{
// The process's lavapipe context, made at the first call; null without a Vulkan device.
inline VKContext* LavapipeBenchmarkContext()
{
    static VKContext* context = [] {
        setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 0);
        return CreateVKContext();
    }();
    return context;
}

// A new width x height window on the X server; null without one (no DISPLAY, or a video driver
// other than SDL's X11 one).
inline SDL_Window* CreateX11BenchmarkWindow(const char* title, int width, int height)
{
    if (std::getenv("DISPLAY") == nullptr || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0)
        return nullptr;
    return SDL_CreateWindow(title, 0, 0, width, height, SDL_WINDOW_SHOWN);
}

inline SDL_Window* CreateX11BenchmarkWindow(const char* title, int size) { return CreateX11BenchmarkWindow(title, size, size); }

// The skip reason of a row that needs an X11 window when SDL's video already runs on another
// driver in this process; the program runs such rows again in a process of its own.
inline constexpr char kVulkanWindowRowInOwnProcess[] =
    "SDL's video already runs on the offscreen driver of an earlier GL row of this process; run again in a process of its own";

// Why a Vulkan row that needs the context and a window of CreateX11BenchmarkWindow cannot run,
// or null when it has both. SDL runs one video driver per process: once a GL row of the same run
// has started it on the offscreen driver, no X11 window can be had until the process ends.
inline const char* VulkanWindowRowSkipReason(const VKContext* context, const SDL_Window* window)
{
    if (context == nullptr)
        return "needs a Vulkan device (lavapipe)";
    if (window != nullptr)
        return nullptr;
    if (std::getenv("DISPLAY") == nullptr)
        return "needs an X server (xvfb-run)";
    const char* driver = SDL_WasInit(SDL_INIT_VIDEO) != 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver != nullptr && std::strcmp(driver, "x11") != 0)
        return kVulkanWindowRowInOwnProcess;
    return "SDL made no window on the X server";
}

// A swap chain made by hand on a window's surface, as the engine chooses for it: the first
// non-sRGB format (B8G8R8A8) and IMMEDIATE without sync.
struct RawSwapChain
{
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapChain = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_B8G8R8A8_UNORM;
    VkExtent2D extent = {};
    std::vector<VkImage> images;
};

inline RawSwapChain CreateRawSwapChain(const VKContext& context, Display* display, Window window)
{
    RawSwapChain chain;
    VkXlibSurfaceCreateInfoKHR surfaceInfo = {};
    surfaceInfo.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    surfaceInfo.dpy = display;
    surfaceInfo.window = window;
    g_Vulkan.vkCreateXlibSurfaceKHR(context.instance, &surfaceInfo, nullptr, &chain.surface);
    VkSurfaceCapabilitiesKHR capabilities = {};
    g_Vulkan.vkGetPhysicalDeviceSurfaceCapabilitiesKHR(context.physicalDevice, chain.surface, &capabilities);
    VkSwapchainCreateInfoKHR create = {};
    create.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    create.surface = chain.surface;
    create.minImageCount = ChooseSwapChainImageCount(capabilities);
    create.imageFormat = chain.format;
    create.imageColorSpace = VK_COLOR_SPACE_SRGB_NONLINEAR_KHR;
    create.imageExtent = capabilities.currentExtent;
    create.imageArrayLayers = 1;
    create.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    create.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    create.preTransform = VK_SURFACE_TRANSFORM_IDENTITY_BIT_KHR;
    create.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    create.presentMode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    create.clipped = VK_TRUE;
    g_Vulkan.vkCreateSwapchainKHR(context.device, &create, nullptr, &chain.swapChain);
    chain.extent = create.imageExtent;
    uint32_t count = 0;
    g_Vulkan.vkGetSwapchainImagesKHR(context.device, chain.swapChain, &count, nullptr);
    chain.images.resize(count);
    g_Vulkan.vkGetSwapchainImagesKHR(context.device, chain.swapChain, &count, chain.images.data());
    return chain;
}

inline RawSwapChain CreateRawSwapChain(const VKContext& context, SDL_Window* window)
{
    const SystemWindowInfo native = GetSystemWindowInfo(window);
    return CreateRawSwapChain(context, static_cast<Display*>(native.display), static_cast<Window>(native.surface));
}

// A window on the X server of DISPLAY through its own Xlib connection, not SDL's: SDL's video
// stays on the offscreen driver once a GL row of the same run has started it, so a row that
// must present through X after those makes its window so. Xlib comes from the library SDL's
// X11 driver loads (opened here, so that the benchmarks link no X11 and include none of its
// headers, whose macros clash with the engine's names).
class RawX11Window
{
public:
    RawX11Window(int width, int height)
    {
        if (std::getenv("DISPLAY") == nullptr || (m_Library = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL)) == nullptr)
            return;
        const auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(m_Library, "XOpenDisplay"));
        const auto defaultScreen = reinterpret_cast<int (*)(Display*)>(dlsym(m_Library, "XDefaultScreen"));
        const auto root = reinterpret_cast<Window (*)(Display*, int)>(dlsym(m_Library, "XRootWindow"));
        const auto black = reinterpret_cast<unsigned long (*)(Display*, int)>(dlsym(m_Library, "XBlackPixel"));
        const auto create = reinterpret_cast<Window (*)(Display*, Window, int, int, unsigned, unsigned, unsigned, unsigned long, unsigned long)>(
            dlsym(m_Library, "XCreateSimpleWindow"));
        const auto map = reinterpret_cast<int (*)(Display*, Window)>(dlsym(m_Library, "XMapWindow"));
        const auto sync = reinterpret_cast<int (*)(Display*, int)>(dlsym(m_Library, "XSync"));
        m_Destroy = reinterpret_cast<int (*)(Display*, Window)>(dlsym(m_Library, "XDestroyWindow"));
        m_Close = reinterpret_cast<int (*)(Display*)>(dlsym(m_Library, "XCloseDisplay"));
        if (open == nullptr || defaultScreen == nullptr || root == nullptr || black == nullptr || create == nullptr || map == nullptr ||
            sync == nullptr || m_Destroy == nullptr || m_Close == nullptr || (m_Display = open(nullptr)) == nullptr)
            return;
        const int screen = defaultScreen(m_Display);
        m_Window = create(m_Display, root(m_Display, screen), 0, 0, unsigned(width), unsigned(height), 0, black(m_Display, screen),
                          black(m_Display, screen));
        // Without a window manager the map is done once the server has handled the request.
        if (m_Window != 0)
        {
            map(m_Display, m_Window);
            sync(m_Display, 0);
        }
    }
    ~RawX11Window()
    {
        if (m_Display != nullptr)
        {
            if (m_Window != 0)
                m_Destroy(m_Display, m_Window);
            m_Close(m_Display);
        }
        if (m_Library != nullptr)
            dlclose(m_Library);
    }
    RawX11Window(const RawX11Window&) = delete;
    RawX11Window& operator=(const RawX11Window&) = delete;

    bool IsOpen() const { return m_Window != 0; }
    Display* GetDisplay() const { return m_Display; }
    Window GetWindow() const { return m_Window; }

private:
    void* m_Library = nullptr;
    Display* m_Display = nullptr;
    Window m_Window = 0;
    int (*m_Destroy)(Display*, Window) = nullptr;
    int (*m_Close)(Display*) = nullptr;
};

// After the device is idle.
inline void DestroyRawSwapChain(const VKContext& context, RawSwapChain& chain)
{
    g_Vulkan.vkDestroySwapchainKHR(context.device, chain.swapChain, nullptr);
    g_Vulkan.vkDestroySurfaceKHR(context.instance, chain.surface, nullptr);
    chain = RawSwapChain();
}
// One raw frame's end: the command buffer submitted behind the acquire semaphore (waited on at
// colour output) with the fence, then the image presented behind the rendered semaphore the
// submit signals. The present's result.
inline VkResult SubmitAndPresentRawFrame(const VKContext& context, const RawSwapChain& chain, VkCommandBuffer commandBuffer,
                                         VkSemaphore acquired, VkSemaphore rendered, VkFence fence, uint32_t imageIndex)
{
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.waitSemaphoreCount = 1;
    submit.pWaitSemaphores = &acquired;
    submit.pWaitDstStageMask = &waitStage;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    submit.signalSemaphoreCount = 1;
    submit.pSignalSemaphores = &rendered;
    g_Vulkan.vkQueueSubmit(context.graphicsQueue, 1, &submit, fence);
    VkPresentInfoKHR present = {};
    present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    present.waitSemaphoreCount = 1;
    present.pWaitSemaphores = &rendered;
    present.swapchainCount = 1;
    present.pSwapchains = &chain.swapChain;
    present.pImageIndices = &imageIndex;
    return g_Vulkan.vkQueuePresentKHR(context.presentQueue, &present);
}

} // namespace morix::benchmarks
