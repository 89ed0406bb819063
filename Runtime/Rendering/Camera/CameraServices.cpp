#include "Runtime/Rendering/Camera/CameraServices.h"

#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureCameraHooks.h"
#include "Runtime/Platform/Linux/RenderingHooks.h"
#include "Runtime/Rendering/Camera/CameraBuiltinLoop.h"
#include "Runtime/Rendering/Camera/CameraGrabPasses.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/CameraManagerHooks.h"
#include "Runtime/Rendering/Culling/RenderableScene.h"
#include "Runtime/Rendering/ScriptRenderingServices.h"

namespace morix
{
namespace
{
CameraManager* Manager() { return GetCameraManagerPtr(); }

void RenderOffscreenCamerasStep()
{
    if (CameraManager* manager = Manager())
        manager->RenderOffscreenCameras();
}

void RenderDisplayStep(int displayIndex)
{
    if (CameraManager* manager = Manager())
        manager->RenderCameras(displayIndex, nullptr);
}

bool AnyCameraNeedsMotionVectorsStep()
{
    const CameraManager* manager = Manager();
    return manager != nullptr && manager->AnyCameraUsesMotionVectors();
}

void StorePreviousMatricesStep()
{
    if (CameraManager* manager = Manager())
        manager->UpdatePreviousViewProjections();
    // Renderers roll their previous matrices once per frame in which motion vectors render.
    if (RendererTransformSync* sync = GetRendererTransformSyncPtr())
        sync->AdvanceFrame();
}

void EndFrameStep()
{
    if (CameraManager* manager = Manager())
        manager->EndFrame();
}

void UpdateScreenSizeStep(int, int)
{
    if (CameraManager* manager = Manager())
        manager->UpdateCameraAspects();
}

void AddRenderObjectNodeService(BehaviourListNode& node)
{
    if (CameraManager* manager = Manager())
        manager->AddRenderObjectNode(node);
}

void UpdateRendererVisibilityStep()
{
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->EndOfFrameVisibility();
}

void ClearFrameRenderNodesStep()
{
    if (RenderableScene* scene = GetRenderableScenePtr())
        scene->ClearIntermediateNodes();
}

Object* FindCameraService(GameObject& gameObject) { return gameObject.QueryComponent<Camera>(); }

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

constexpr CameraManagerHooks kCameraManagerHooks = {
    .RenderOffscreenCameras = &RenderOffscreenCamerasStep,
    .RenderDisplay = &RenderDisplayStep,
    .AnyCameraNeedsMotionVectors = &AnyCameraNeedsMotionVectorsStep,
    .StorePreviousMatrices = &StorePreviousMatricesStep,
    .PrepareSceneForCulling = &PrepareSceneForCulling,
    .EndFrame = &EndFrameStep,
    .UpdateRendererVisibility = &UpdateRendererVisibilityStep,
    .ClearFrameRenderNodes = &ClearFrameRenderNodesStep,
};
constexpr CameraScreenSizeHooks kCameraScreenSizeHooks = {.UpdateScreenSize = &UpdateScreenSizeStep};
// Image filters join a camera once the image-filter chain exists.
constexpr ScriptRenderingServices kScriptRenderingServices = {.addRenderObjectNode = &AddRenderObjectNodeService,
                                                              .findCamera = &FindCameraService};
} // namespace

void InitializeCameraServices()
{
    CreateCameraManager();
    SetCameraManagerHooks(&kCameraManagerHooks);
    SetCameraScreenSizeHooks(&kCameraScreenSizeHooks);
    SetScriptRenderingServices(&kScriptRenderingServices);
    SetRenderTextureCameraHooks(&kRenderTextureCameraHooks);
    SetGrabPassHooks(&GetCameraGrabPassHooks());
    InstallCameraBuiltinLoop();
}

void CleanupCameraServices()
{
    RemoveCameraBuiltinLoop();
    if (GetGrabPassHooks() == &GetCameraGrabPassHooks())
    {
        // The textures the last camera kept go back before the pool goes.
        ReleaseGrabPassTextures();
        SetGrabPassHooks(nullptr);
    }
    if (GetRenderTextureCameraHooks() == &kRenderTextureCameraHooks)
        SetRenderTextureCameraHooks(nullptr);
    SetScriptRenderingServices(nullptr);
    SetCameraScreenSizeHooks(nullptr);
    SetCameraManagerHooks(nullptr);
    DestroyCameraManager();
}
} // namespace morix
