/*
 * Supplies the table of function pointers through which grab passes query the camera side. Cameras
 * cross this table as untyped pointers: CurrentCamera hands out a Camera, and the two hooks that
 * take one cast it straight back, so nothing but a live Camera may be passed to them. The three
 * pooled-texture entries are plain forwards to functions defined elsewhere.
 */
#include "Runtime/Rendering/Camera/CameraGrabPasses.h"

#include "Foundation/Math/CameraProjection.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/CameraTargetFormat.h"

namespace morix
{
namespace
{
void* CurrentCamera()
{
    // Gives null both before a manager exists and when the stored camera ID no longer resolves.
    const CameraManager* manager = GetCameraManagerPtr();
    return manager != nullptr ? manager->GetCurrentCamera() : nullptr;
}

void DescribeTarget(void* cameraPointer, GrabTargetInfo& info)
{
    const Camera& camera = *static_cast<const Camera*>(cameraPointer);
    // An active render texture takes precedence over the camera. This branch leaves pixelRect and
    // cameraColorFormat untouched, and the other one leaves width, height and colorFormat
    // untouched, so renderTexture tells which set of fields was filled.
    if (const RenderTexture* active = RenderTexture::GetActive(0))
    {
        info.renderTexture = true;
        info.width = active->GetWidth();
        info.height = active->GetHeight();
        info.volumeDepth = active->GetVolumeDepth();
        info.colorFormat = active->GetColorFormat();
        info.dimension = int32_t(active->GetDimension());
        info.dynamicallyScaled = active->GetDesc().HasFlag(kRTFlagDynamicScale);
        return;
    }
    info.renderTexture = false;
    info.pixelRect = RectRoundToInt(camera.GetPixelRect());
    // The format the camera's own targets take; without wide colour under an XR device, as its
    // stack's intermediates do.
    info.cameraColorFormat = GetCameraTargetColorFormat(camera.GetAllowHDR(), false, GetCameraStackVRDevice() != nullptr);
    info.dynamicallyScaled = camera.GetAllowDynamicResolution();
}

void RenderLoopGrabRect(void* cameraPointer, RectInt& rect)
{
    const Camera& camera = *static_cast<const Camera*>(cameraPointer);
    if (camera.IsRenderingStereo())
    {
        // Stereo through an XR device grabs its eye texture whole.
        const RenderTexture* target = camera.GetCurrentTargetTexture();
        // A stereo camera with no current target yields an empty rectangle.
        rect = target != nullptr ? RectInt(0, 0, target->GetWidth(), target->GetHeight()) : RectInt(0, 0, 0, 0);
        return;
    }
    rect = RectRoundToInt(camera.GetTargetRect());
}

// Constant data with static lifetime, so the reference handed out below stays valid for the whole
// run.
constexpr GrabPassHooks kCameraGrabPassHooks = {
    .GetCurrentCamera = &CurrentCamera,
    .DescribeTarget = &DescribeTarget,
    .GetTemporary = &GetPooledGrabTexture,
    .ReleaseTemporary = &ReleasePooledGrabTexture,
    .PrepareTexture = &PreparePooledGrabTexture,
    .GetColorSurface = &GetGrabTextureColorSurface,
    .GetRenderLoopGrabRect = &RenderLoopGrabRect,
};
} // namespace

const GrabPassHooks& GetCameraGrabPassHooks() { return kCameraGrabPassHooks; }
} // namespace morix
