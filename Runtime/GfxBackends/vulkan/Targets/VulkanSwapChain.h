#pragma once
// VKSwapChain: what lies between the main device and a window: the window's Vulkan surface (X11
// or Wayland, by what the window layer says of the window), the swap chain on it, one VKImage
// wrapper per swap-chain image and, when the back-buffer size asked for differs from the
// surface's current size, one off-screen back buffer per image that each present scales onto
// the swap-chain image with a linear blit.
//
// Reset destroys what exists and creates anew from the settings (never naming an old swap
// chain). AcquireNextImage rebuilds surface, swap chain and images once when Vulkan says the
// chain is out of date; other failures of acquire and present are reported and the frame goes
// on. A surface that reports the "any size" extent (Wayland) gets the requested size clamped to
// its limits.
//
// Threads: Reset, AcquireNextImage and GetImageForPresent on the thread that drives the device;
// Present on the submission thread. One mutex covers a whole acquire (recreation included) and
// a whole present, so a present never overlaps a recreation. Before a Reset the caller has
// drained the submission thread and waited for the queue.
#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Targets/SwapChainImageSource.h"

namespace morix
{
class DeferredReleaseQueue;
class DeviceMemoryAllocator;
class ImageViewUsers;
class VKCommandBuffer;
class VKImage;
struct VKContext;

struct SwapChainSettings
{
    // The window layer's window (SDL's), handed to the window layer to name its native window.
    void* window = nullptr;
    // The real window size (kept, not read here).
    int32_t windowWidth = 0;
    int32_t windowHeight = 0;
    // The requested back-buffer size.
    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    uint8_t fullscreen = 0;
    uint8_t spare = 0;
    // 0: no vertical synchronisation.
    int32_t vSyncCount = 0;
    // The back buffer's sample count (read by the device).
    int32_t antiAliasing = 1;
    // The active colour space is linear: the chain's images read and write sRGB.
    bool linearColorSpace = false;
    // An XR runtime that presents without vertical sync overrides vSyncCount; null: none.
    bool (*xrWantsNoVSync)() = nullptr;
};

// The choices Create makes, on their own so that their tables can be checked.
// linear: the active colour space is linear. The first listed 8-bit sRGB format when linear, the
// first listed other format when not; when the list has none of the kind wanted (or says any
// format will do), the first entry of another kind, else B8G8R8A8 of the wanted kind.
VkSurfaceFormatKHR ChooseSwapChainFormat(const VkSurfaceFormatKHR* formats, uint32_t count, bool linear);
bool IsSwapChainSRGBFormat(VkFormat format);
// MAILBOX, FIFO; without vertical sync IMMEDIATE and FIFO_RELAXED in front; FIFO when none is listed.
VkPresentModeKHR ChooseSwapChainPresentMode(const VkPresentModeKHR* modes, uint32_t count, bool verticalSync);
// max(minImageCount, min(maxImageCount, 3)) as unsigned numbers (a maximum of 0, no limit, gives the minimum).
uint32_t ChooseSwapChainImageCount(const VkSurfaceCapabilitiesKHR& capabilities);
// The current extent, or for the special 0xFFFFFFFF extent the requested size within the limits.
VkExtent2D GetSurfaceExtent(const VkSurfaceCapabilitiesKHR& capabilities, int32_t requestedWidth, int32_t requestedHeight);

// The colour back buffer's render surface reads the images through SwapChainImageSource.
class VKSwapChain final : public SwapChainImageSource
{
public:
    static constexpr int32_t kMaximumImageCountWanted = 3;

    VKSwapChain(const VKContext& context, DeferredReleaseQueue& releaseQueue, ImageViewUsers* framebufferCache);
    ~VKSwapChain();
    VKSwapChain(const VKSwapChain&) = delete;
    VKSwapChain& operator=(const VKSwapChain&) = delete;

    // Destroys what exists, keeps the settings and creates from them; with a command buffer the
    // new images are cleared to zero on it. Always true.
    bool Reset(const SwapChainSettings& settings, VKCommandBuffer* commandBuffer);
    // vkAcquireNextImageKHR signalling the semaphore, rebuilt once when out of date. Answers
    // the last result (already reported when it was a failure).
    VkResult AcquireNextImage(VkSemaphore semaphore, uint32_t& imageIndex, VKCommandBuffer* commandBuffer);
    // Presents the image waiting on the semaphore; every result but success is reported.
    VkResult Present(VkSemaphore waitSemaphore, uint32_t imageIndex);
    // The swap-chain image of the index, with the back buffer's scaling blit recorded into it
    // when back buffers are in use; the caller makes it presentable. Null for an index outside.
    VKImage* GetImageForPresent(VKCommandBuffer& commandBuffer, uint32_t imageIndex);
    // Every swap-chain image cleared to zero, left in the colour-attachment layout.
    void ClearImages(VKCommandBuffer& commandBuffer);
    void Destroy();

    VkExtent2D GetExtent() const { return m_Extent; }
    const SwapChainSettings& GetSettings() const { return m_Settings; }
    VkFormat GetFormat() const { return m_Format.format; }
    VkColorSpaceKHR GetColorSpace() const { return m_Format.colorSpace; }
    VkPresentModeKHR GetPresentMode() const { return m_PresentMode; }
    bool UsesBackBuffers() const override { return m_UsesBackBuffers; }
    VkSwapchainKHR GetSwapChain() const { return m_SwapChain; }
    // Whether a Vulkan swap chain exists to present on (any thread: the submission thread asks
    // before it submits, while an acquire may be rebuilding the chain).
    bool CanPresent() const { return m_CanPresent.load(std::memory_order_acquire); }
    VkSurfaceKHR GetSurface() const { return m_Surface; }
    uint32_t GetImageCount() const { return static_cast<uint32_t>(m_Images.size()); }
    // The image rendering targets: the back buffer when in use, else the swap-chain image.
    VKImage* GetRenderImage(uint32_t imageIndex) const;
    VKImage* GetSwapChainImage(uint32_t imageIndex) const override { return imageIndex < m_Images.size() ? m_Images[imageIndex] : nullptr; }
    VKImage* GetBackBuffer(uint32_t imageIndex) const { return imageIndex < m_BackBuffers.size() ? m_BackBuffers[imageIndex] : nullptr; }
    VKImage* GetBackBufferImage(uint32_t imageIndex) const override { return GetBackBuffer(imageIndex); }
    VkExtent2D GetSwapChainExtent() const override { return m_Extent; }

private:
    bool Create(VKCommandBuffer* commandBuffer);
    VkSurfaceKHR CreateSurface();
    bool CreateImages(VkFormat format, VkExtent2D extent);
    VKImage* CreateBackBuffer(const VKImage& swapImage, VkExtent3D size);

    VkExtent2D m_Extent = {0, 0};
    Mutex m_Mutex;
    VkSwapchainKHR m_SwapChain = VK_NULL_HANDLE;
    VkSurfaceKHR m_Surface = VK_NULL_HANDLE;
    dynamic_array<VKImage*> m_Images{kMemDynamicArray};
    dynamic_array<VKImage*> m_BackBuffers{kMemDynamicArray};
    VkSurfaceFormatKHR m_Format = {VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR};
    VkPresentModeKHR m_PresentMode = VK_PRESENT_MODE_FIFO_KHR;
    VkDevice m_Device;
    VkQueue m_PresentQueue;
    uint32_t m_PresentQueueFamily;
    VkInstance m_Instance;
    VkPhysicalDevice m_PhysicalDevice;
    DeviceMemoryAllocator* m_MemoryAllocator;
    DeferredReleaseQueue* m_ReleaseQueue;
    ImageViewUsers* m_FramebufferCache;
    SwapChainSettings m_Settings;
    bool m_UsesBackBuffers = false;
    std::atomic<bool> m_CanPresent{false};
};
} // namespace morix
