#pragma once
// What render textures ask of the cameras, which sit above them (see
// Foundation/Callbacks/UpCallSlot.h): the current camera's target size and rectangles,
// and the notices that a surface or a texture goes. The camera module installs the record when
// it starts and removes it when it stops. Without a record (or a member) there is no current
// camera: requests sized from the camera give nothing, the back buffer's viewport is the whole
// screen, and the notices go nowhere.
//
// Threads: installed on the main thread; called on the main thread.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class RenderTexture;

struct RenderTextureCameraHooks
{
    // The current camera's target size in pixels; false without a current camera.
    bool (*GetCurrentCameraTargetPixelSize)(int32_t& width, int32_t& height) = nullptr;
    // The current camera's pixel rectangle; false without a current camera.
    bool (*GetCurrentCameraPixelRect)(RectInt& rect) = nullptr;
    // The current camera's normalized rectangle for its target (the XR display's rectangle
    // when rendering for it); false without a current camera.
    bool (*GetCurrentCameraViewportForTarget)(Rectf& rect) = nullptr;
    // A surface of a render texture (its owner) goes; each camera drops it as a target buffer.
    void (*OnRenderSurfaceReleased)(RenderSurfaceHandle surface, RenderTexture* owner) = nullptr;
    // A render texture is destroyed; cameras drop it as target texture and stereo target.
    void (*OnRenderTextureDestroyed)(RenderTexture* texture) = nullptr;
};
// The record must stay valid until it is replaced; null removes it.
void SetRenderTextureCameraHooks(const RenderTextureCameraHooks* hooks);
const RenderTextureCameraHooks* GetRenderTextureCameraHooks();
} // namespace morix
