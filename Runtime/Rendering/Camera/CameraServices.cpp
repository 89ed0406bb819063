/*
 * Starts and stops the camera layer and supplies the adapter functions through which other layers
 * reach the current camera. The start creates the camera manager before anything else and then
 * installs constant tables of function pointers; the clean-up takes the tables out before it
 * destroys the managers. The camera adapters look the manager up again on each call, so without a
 * manager or a current camera they report false or do nothing.
 */
#include "Runtime/Rendering/Camera/CameraServices.h"

#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredDepthTextures.h"
#include "Runtime/Rendering/BuiltinLoop/MotionVectors.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/CameraGrabPasses.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Halos/HaloManager.h"
#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"

namespace morix
{
namespace
{
CameraManager* Manager() { return GetCameraManagerPtr(); }

// The two size arguments are ignored: the manager is asked to update the aspects itself.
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
    // On false, width and height keep whatever the caller had put there.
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
    // Unlike the two pixel queries above, this hands out the normalized rectangle, so the caller
    // gets fractions of the target.
    rect = camera->GetNormalizedViewportRect();
    return true;
}

// The clean-up recognises its own tables by address, so they need static storage and must not be
// copied.
constexpr RenderTextureCameraHooks kRenderTextureCameraHooks = {
    .GetCurrentCameraTargetPixelSize = &CurrentCameraPixelSize,
    .GetCurrentCameraPixelRect = &CurrentCameraPixelRect,
    .GetCurrentCameraViewportForTarget = &CurrentCameraViewport,
    .OnRenderSurfaceReleased = &Camera::OnRenderSurfacesReleased,
    .OnRenderTextureDestroyed = &Camera::OnRenderTextureReleased,
};

// Custom render textures draw their initialisation into the target already active: no source,
// no binding of the destination.
void BlitForCustomRenderTexture(RenderTexture* destination, Material& material, int32_t pass, int32_t depthSlice)
{
    // Without a shader pass context the draw is skipped silently.
    if (ShaderPassContext* context = GetGlobalShaderPassContext())
        BlitWithMaterialPass(*context, nullptr, destination, depthSlice, material, pass, BlitFlags(0));
}
constexpr CustomRenderTextureBlitHooks kCustomRenderTextureBlitHooks = {.BlitWithMaterialPass = &BlitForCustomRenderTexture};

constexpr CameraScreenSizeHooks kCameraScreenSizeHooks = {.UpdateScreenSize = &UpdateScreenSizeStep};

// A renderer drawn outside culling builds its view-dependent geometry for the camera rendering.
bool CurrentWorldToCamera(Matrix4x4f& out)
{
    CameraManager* manager = GetCameraManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return false;
    out = camera->GetWorldToCameraMatrix();
    return true;
}
constexpr VisibleRendererViewHooks kVisibleRendererViewHooks = {.getCurrentWorldToCamera = &CurrentWorldToCamera};
} // namespace

void InitializeCameraServices()
{
    CreateCameraManager();
    SetVisibleRendererViewHooks(&kVisibleRendererViewHooks);
    // The halo list lives as long as the camera manager.
    CreateHaloManager();
    SetCameraScreenSizeHooks(&kCameraScreenSizeHooks);
    SetRenderTextureCameraHooks(&kRenderTextureCameraHooks);
    SetGrabPassHooks(&GetCameraGrabPassHooks());
    SetCustomRenderTextureBlitHooks(&kCustomRenderTextureBlitHooks);
}

void CleanupCameraServices()
{
    // The record is removed only while it is still the one installed here, so a table that someone
    // else has put in its place stays. The same test guards the custom blit, render texture and
    // renderer view records below.
    if (GetGrabPassHooks() == &GetCameraGrabPassHooks())
    {
        // The textures the last camera kept go back before the pool goes.
        ReleaseGrabPassTextures();
        SetGrabPassHooks(nullptr);
    }
    if (GetCustomRenderTextureBlitHooks() == &kCustomRenderTextureBlitHooks)
        SetCustomRenderTextureBlitHooks(nullptr);
    if (GetRenderTextureCameraHooks() == &kRenderTextureCameraHooks)
        SetRenderTextureCameraHooks(nullptr);
    SetCameraScreenSizeHooks(nullptr);
    if (GetVisibleRendererViewHooks() == &kVisibleRendererViewHooks)
        SetVisibleRendererViewHooks(nullptr);
    ReleaseCombineDepthNormalsMaterial();
    ReleaseMotionVectorMaterial();
    // By now no slot points at the adapters in this file. The managers go in the reverse of the
    // order they were created in, because the halo list depends on the camera manager's lifetime.
    DestroyHaloManager();
    DestroyCameraManager();
}
} // namespace morix
