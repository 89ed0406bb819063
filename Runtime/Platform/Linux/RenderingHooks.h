#pragma once
// The rendering subsystems' operations the window layer calls, one record per owner, each
// installed by its owner when it starts and removed when it stops (see
// Runtime/Foundation/Callbacks/UpCallSlot.h). A missing record or member means that
// subsystem is not running and the step is skipped; the window layer calls them only while a
// graphics device exists.
//
// Threads: installed on the main thread; called where the window layer runs (main thread).

#include <cstdint>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderTextureHooks.h"

struct SDL_Window;

namespace morix
{
// The OpenGL device's own steps.
struct GfxDeviceGLESHooks
{
    // Framebuffer 0 for drawing and reading.
    void (*BindDefaultFramebuffer)() = nullptr;
    // Copies the surface's (0, 0, width, height) onto the window's back buffer
    // (0, 0, windowWidth, windowHeight), filtering linearly when the sizes differ.
    void (*BlitSurfaceToWindow)(RenderSurfaceHandle source, int width, int height, int windowWidth, int windowHeight) = nullptr;
    // The device's bookkeeping after a swap.
    void (*AfterPresent)() = nullptr;
};
void SetGfxDeviceGLESHooks(const GfxDeviceGLESHooks* hooks);
const GfxDeviceGLESHooks* GetGfxDeviceGLESHooks();

// The camera manager, told of every new screen size. (The player's frame, above the cameras,
// calls the camera manager itself.)
struct CameraScreenSizeHooks
{
    void (*UpdateScreenSize)(int width, int height) = nullptr;
};
void SetCameraScreenSizeHooks(const CameraScreenSizeHooks* hooks);
const CameraScreenSizeHooks* GetCameraScreenSizeHooks();

// The screen manager's blit of a lower-resolution back buffer: the "Hidden/BlitCopy"
// material over the LowerResBlitTexture, both owned by the rendering side.
struct ScreenBlitHooks
{
    // Sets the blit texture to width x height (texel size 1 / width, 1 / height), activates
    // pass 0 of the material's first sub-shader and answers the device's pass handle.
    int (*BlitToScreen)(int width, int height) = nullptr;
    // The blit texture's device texture, 0 before it exists.
    TextureID (*GetBlitTextureID)() = nullptr;
};
void SetScreenBlitHooks(const ScreenBlitHooks* hooks);
const ScreenBlitHooks* GetScreenBlitHooks();

// The Vulkan device.
struct VulkanDeviceHooks
{
    void (*ResizeSwapChain)(SDL_Window* window, int windowWidth, int windowHeight, int screenWidth, int screenHeight, int refreshRate,
                            bool fullscreen, int vSyncCount) = nullptr;
    // A new swap chain for an extra display's window, made the device's current one;
    // whether it was created.
    bool (*CreateDisplaySwapChain)(SDL_Window* window, int width, int height, int vSyncCount, int antiAliasing) = nullptr;
};
void SetVulkanDeviceHooks(const VulkanDeviceHooks* hooks);
const VulkanDeviceHooks* GetVulkanDeviceHooks();
} // namespace morix
