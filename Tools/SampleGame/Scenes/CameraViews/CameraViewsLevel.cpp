/*
 * Builds the level side of a scene with two camera views: it registers one script, puts it on the
 * main camera, adds a plain second camera, then passes the script the listed numbers. The steps
 * share only the level: configuring finds the behaviour by its script name and the cube by its
 * index. So it works only after the camera step and the making of the cubes.
 */
#include <cstdio>
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/CameraViews/CameraViewsEntry.h"

namespace morix
{
namespace CameraViewsLevel
{

// The main camera's script that sets up the two views.
void AddScripts(ListedLevel& level) { level.AddScript("SampleCameraScripts", "camera-views", ScriptTypeIndex::kUnlisted); }

// The two views: the main camera's script, configured once the cubes are made, and the
// second camera as the script finds it (whole screen, field of view 60, every layer), drawn
// after the main one.
void AddCameras(ListedLevel& level)
{
    const SceneCamera& entry = level.listed.Find<ListedCameraViews>()->second;
    level.AddBehaviour(*level.cameraObject, "SampleCameraScripts", "camera-views script");
    GameObject* secondObject = level.MakeGameObject("Second Camera");
    level.TransformOf(*secondObject).SetLocalPosition(entry.position);
    level.TransformOf(*secondObject).SetLocalRotation(entry.rotation);
    Camera* second = Make<Camera>();
    secondObject->AppendComponentPair(second);
    second->SetClearFlags(kCameraClearSolidColor);
    second->SetBackgroundColor(entry.background);
    // The listed field of view and culling mask are not set here; ConfigureViews passes them to
    // the script, so this camera keeps 60 until the script changes it.
    second->SetFieldOfView(60.0f);
    second->SetNearClipPlane(entry.nearClip);
    second->SetFarClipPlane(entry.farClip);
    second->SetRenderingPath(kCameraRenderingPathForward);
    second->SetAllowHDR(false);
    second->SetAllowMSAA(false);
    second->SetDepth(1.0f);
    second->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
}

// Nine significant digits are enough for a float to be read back as the same value: 0.1f is
// written as 0.100000001.
std::string RectText(const float* rect)
{
    // A float takes at most 15 characters in this format, so four with three spaces and the
    // terminator need 64.
    char text[96];
    std::snprintf(text, sizeof(text), "%.9g %.9g %.9g %.9g", rect[0], rect[1], rect[2], rect[3]);
    return std::string(text);
}

// The views' rects, the second camera's field of view and mask, and the swapped cube's renderer.
void ConfigureViews(ListedLevel& level)
{
    const ListedCameraViews& views = *level.listed.Find<ListedCameraViews>();
    // The cast lets one comparison cover both ends: an index of -1 becomes a huge size_t and is
    // refused like one past the last cube.
    if (static_cast<size_t>(views.swapCube) >= level.cubeObjects.size())
        Fail("the camera views of " + level.listed.name + " swap the material of a cube that is not made");
    GameObject* swappedObject = level.cubeObjects[static_cast<size_t>(views.swapCube)];
    ManagedMethodCall configure = ConfigurationCall("ConfigureCameraScripts");
    // The front element exists only if AddCameras has already attached the script. The arguments
    // carry no names, so their order here is what tells the two rects and the floats apart.
    configure.Arguments().AddObject(level.BehavioursOf("SampleCameraScripts").front()->GetInstance());
    configure.Arguments().AddString(RectText(views.mainRect).c_str());
    configure.Arguments().AddString(RectText(views.secondRect).c_str());
    configure.Arguments().AddFloat(views.second.fieldOfView);
    // The cast keeps the mask's bits: 0xFFFFFFFF, every layer, goes over as -1.
    configure.Arguments().AddInt(int32_t(views.secondCullingMask));
    configure.Arguments().AddObject(GetOrCreateManagedObject(swappedObject->QueryComponent<MeshRenderer>()));
    configure.Arguments().AddFloat(views.swapColor.r);
    configure.Arguments().AddFloat(views.swapColor.g);
    configure.Arguments().AddFloat(views.swapColor.b);
    configure.Arguments().AddFloat(views.swapColor.a);
    RunConfiguration(configure, "ConfigureCameraScripts");
}
} // namespace CameraViewsLevel

const SceneKindWriting kCameraViewsWriting = {
    .scripts = CameraViewsLevel::AddScripts,
    .camera = CameraViewsLevel::AddCameras,
    .afterCubes = CameraViewsLevel::ConfigureViews,
};
} // namespace morix
