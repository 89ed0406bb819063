#include "Runtime/Platform/Linux/RenderingHooks.h"

#include "Runtime/Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const GfxDeviceGLESHooks*> s_GLESHooks;
constinit UpCallSlot<const CameraScreenSizeHooks*> s_CameraScreenSizeHooks;
constinit UpCallSlot<const ScreenBlitHooks*> s_ScreenBlitHooks;
constinit UpCallSlot<const VulkanDeviceHooks*> s_VulkanHooks;
} // namespace

void SetGfxDeviceGLESHooks(const GfxDeviceGLESHooks* hooks) { s_GLESHooks.Set(hooks); }
const GfxDeviceGLESHooks* GetGfxDeviceGLESHooks() { return s_GLESHooks.Get(); }
void SetCameraScreenSizeHooks(const CameraScreenSizeHooks* hooks) { s_CameraScreenSizeHooks.Set(hooks); }
const CameraScreenSizeHooks* GetCameraScreenSizeHooks() { return s_CameraScreenSizeHooks.Get(); }
void SetScreenBlitHooks(const ScreenBlitHooks* hooks) { s_ScreenBlitHooks.Set(hooks); }
const ScreenBlitHooks* GetScreenBlitHooks() { return s_ScreenBlitHooks.Get(); }
void SetVulkanDeviceHooks(const VulkanDeviceHooks* hooks) { s_VulkanHooks.Set(hooks); }
const VulkanDeviceHooks* GetVulkanDeviceHooks() { return s_VulkanHooks.Get(); }
} // namespace morix
