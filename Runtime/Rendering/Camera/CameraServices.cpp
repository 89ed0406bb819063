#include "Runtime/Rendering/Camera/CameraServices.h"

#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Runtime/Rendering/Camera/CameraGrabPasses.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Halos/HaloManager.h"

namespace morix
{
namespace
{
CameraManager* Manager() { return GetCameraManagerPtr(); }

void UpdateScreenSizeStep(int, int)
{
    if (CameraManager* manager = Manager())
        manager->UpdateCameraAspects();
}

// What render textures ask of the current camera, and the notices cameras hear from them.
bool CurrentCameraPixelSize(int32_t& width, int32_t& height)
{
    const CameraManager* manager = Manager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    const RectInt rect = camera->GetRoundedPixelRect();
    width = rect.width;
    height = rect.height;
    return true;
}

bool CurrentCameraPixelRect(RectInt& rect)
{
    const CameraManager* manager = Manager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    rect = camera->GetRoundedPixelRect();
    return true;
}

bool CurrentCameraViewport(Rectf& rect)
{
    const CameraManager* manager = Manager();
    const Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    rect = camera->GetNormalizedViewportRect();
    return true;
}

constexpr RenderTextureCameraHooks kRenderTextureCameraHooks = {
    .GetCurrentCameraTargetPixelSize = &CurrentCameraPixelSize,
    .GetCurrentCameraPixelRect = &CurrentCameraPixelRect,
    .GetCurrentCameraViewportForTarget = &CurrentCameraViewport,
    .OnRenderSurfaceReleased = &Camera::OnRenderSurfacesReleased,
    .OnRenderTextureDestroyed = &Camera::OnRenderTextureReleased,
};

constexpr CameraScreenSizeHooks kCameraScreenSizeHooks = {.UpdateScreenSize = &UpdateScreenSizeStep};
} // namespace

void InitializeCameraServices()
{
    CreateCameraManager();
    // The halo list lives as long as the camera manager.
    CreateHaloManager();
    SetCameraScreenSizeHooks(&kCameraScreenSizeHooks);
    SetRenderTextureCameraHooks(&kRenderTextureCameraHooks);
    SetGrabPassHooks(&GetCameraGrabPassHooks());
}

void CleanupCameraServices()
{
    if (GetGrabPassHooks() == &GetCameraGrabPassHooks())
    {
        // The textures the last camera kept go back before the pool goes.
        ReleaseGrabPassTextures();
        SetGrabPassHooks(nullptr);
    }
    if (GetRenderTextureCameraHooks() == &kRenderTextureCameraHooks)
        SetRenderTextureCameraHooks(nullptr);
    SetCameraScreenSizeHooks(nullptr);
    DestroyHaloManager();
    DestroyCameraManager();
}
} // namespace morix
