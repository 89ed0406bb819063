#include "Runtime/Rendering/Frame/FrameEntry.h"

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraOverlays.h"
#include "Runtime/Rendering/Camera/ReflectionProbeCamera.h"
#include "Runtime/Rendering/Flares/FlareLayer.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/ScriptablePipeline/RenderPipelineEntry.h"

namespace morix
{
namespace
{
const CameraOverlays kCameraOverlays = {&RenderCameraFlares, &RenderCameraGUILayer};

// Whether a scriptable pipeline took the display's cameras.
bool RenderCamerasThroughPipeline(CameraManager& cameras, int displayIndex)
{
    if (!IsScriptablePipelineActive())
        return false;
    dynamic_array<Camera*> list(kMemTempAlloc);
    CameraManager::CollectCamerasForDisplay(cameras.GetOnscreenCameras(), displayIndex, list);
    CameraManager::CollectCamerasForDisplay(cameras.GetOffscreenCameras(), displayIndex, list);
    RenderCamerasWithPipeline(list.data(), list.size(), ScriptableCullCallback());
    return true;
}
} // namespace

void RenderCameras(CameraManager& cameras, int displayIndex, PreImageEffectsCallback preImageEffects, RenderLoopCallback* renderLoop)
{
    if (RenderCamerasThroughPipeline(cameras, displayIndex))
        return;
    cameras.RenderCameraStacks(cameras.GetOnscreenCameras(), {true, displayIndex, preImageEffects, renderLoop});
}

void RenderOffscreenCameras(CameraManager& cameras, RenderLoopCallback* renderLoop)
{
    if (IsScriptablePipelineActive())
        return;
    cameras.RenderCameraStacks(cameras.GetOffscreenCameras(), {false, -1, nullptr, renderLoop});
    if (ReflectionProbeRegistry* probes = GetReflectionProbeRegistry())
        probes->Update(&GetReflectionProbeCameraFunctions());
}

void InstallCameraOverlays() { SetCameraOverlays(&kCameraOverlays); }

void RemoveCameraOverlays()
{
    if (GetCameraOverlays() == &kCameraOverlays)
        SetCameraOverlays(nullptr);
}
} // namespace morix
