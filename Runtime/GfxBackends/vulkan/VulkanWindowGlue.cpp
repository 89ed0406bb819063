#include "Runtime/GfxBackends/vulkan/VulkanWindowGlue.h"

#include <cstring>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/GfxDeviceCreation.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"
#include "Runtime/Platform/Linux/WindowGlue.h"

namespace morix
{
namespace
{
// Vulkan presents only to a surface of the native window system: a window of SDL's offscreen
// or dummy driver has none, and a device made for it would draw nowhere. No window (batch mode)
// presents nothing and needs none.
bool CanVulkanPresentTo(SDL_Window* window, String* reasons)
{
    if (window == nullptr)
        return true;
    // The video driver tells: a window of another one has no system window to ask about.
    const char* driver = GetSdlVideoDriver();
    if (std::strcmp(driver, "x11") == 0 || std::strcmp(driver, "wayland") == 0)
        return true;
    SayWhyNot(reasons, FormatString("Vulkan needs a window of an X server or a Wayland compositor, and SDL's video driver \"%s\" has none: "
                                    "run the player on a display (DISPLAY set, or under xvfb-run with SDL_VIDEODRIVER=x11) or draw through "
                                    "OpenGL (without -force-vulkan)\n",
                                    driver));
    return false;
}

bool TryPrepareForWindow(GfxDeviceRenderer kind, GLContextLevel, SDL_Window* window, String* reasons)
{
    // The back end's probe asks its loader and devices.
    const GfxDeviceProbe probe = GetGfxDeviceProbe(kind);
    return probe != nullptr && probe(kind) && CanVulkanPresentTo(window, reasons);
}

void ApplyScreenSize(const WindowGlueScreenSize& size)
{
    GfxDevice* device = BackendGfxDevice();
    if (device == nullptr)
        return;
    GfxDeviceOwnershipScope ownership;
    device->ResizeSwapChain(size.window, size.windowWidth, size.windowHeight, size.screenWidth, size.screenHeight, size.refreshRate,
                            size.fullscreen, size.vSyncCount);
}

constexpr WindowGlue kVulkanWindowGlue = [] {
    WindowGlue glue;
    glue.TryPrepareForWindow = &TryPrepareForWindow;
    glue.ApplyScreenSize = &ApplyScreenSize;
    return glue;
}();
} // namespace

const WindowGlue& GetVulkanWindowGlue() { return kVulkanWindowGlue; }

void RegisterVulkanWindowGlue() { RegisterWindowGlue(GfxDeviceRenderer::Vulkan, &kVulkanWindowGlue); }

void UnregisterVulkanWindowGlue()
{
    if (GetWindowGlue(GfxDeviceRenderer::Vulkan) == &kVulkanWindowGlue)
        RegisterWindowGlue(GfxDeviceRenderer::Vulkan, nullptr);
}
} // namespace morix
