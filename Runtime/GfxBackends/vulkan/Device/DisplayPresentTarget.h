#pragma once
// DisplayPresentTarget: one display's window bound to a swap chain, the two surfaces that stand
// for that swap chain's back buffer and the index of the image it holds (-1 none acquired, -2
// presented). Making a target current switches the device's back buffer to its display;
// presenting it presents its image. Display 0's target borrows the device's own swap chain and
// surfaces; the targets of further displays get theirs when the display is activated and own
// them. A target without a window is never made current, presented or acquired.
//
// Threads: the thread that drives the main device.

#include <cstdint>

namespace morix
{
class VKSwapChain;
class VulkanGfxDevice;
struct VKRenderSurface;

struct DisplayPresentTarget
{
    VKSwapChain* swapChain = nullptr;
    int32_t displayIndex = -1;
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t imageIndex = -1;
    // The window layer's window (SDL's).
    void* window = nullptr;
    VKRenderSurface* colorSurface = nullptr;
    VKRenderSurface* depthSurface = nullptr;
    // 1: swap chain and surfaces are the device's (display 0).
    uint8_t borrowed = 0;

    // Display 0's target: the device's current swap chain and back-buffer surfaces, borrowed.
    void InitMain(void* mainWindow, uint32_t targetWidth, uint32_t targetHeight, int32_t index, VulkanGfxDevice& device);
    // An owned target's swap chain, surfaces and window go; borrowed and empty ones stay.
    void Destroy(VulkanGfxDevice& device);
    // True when it switched the device to this target.
    bool MakeCurrent(VulkanGfxDevice& device);
    // False only without a window.
    bool Present(VulkanGfxDevice& device);
    void Acquire(VulkanGfxDevice& device);
    // A further display: its window, swap chain and surfaces made from the window layer's
    // window (CreateDisplaySwapChain), made current and reset. True at once when it has a window.
    bool AttachWindow(VulkanGfxDevice& device, void* displayWindow, int32_t targetWidth, int32_t targetHeight, int32_t vSyncCount,
                      int32_t antiAliasing);
};
} // namespace morix
