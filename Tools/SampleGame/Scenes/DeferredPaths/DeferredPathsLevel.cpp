#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Rendering/Camera/Camera.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"

namespace morix
{
namespace DeferredPathsLevel
{

// A camera on a deferred path ("renderingPath" 2 or 3).
bool Holds(const ListedScene& listed) { return listed.camera.renderingPath != kCameraRenderingPathForward; }

void AddScripts(ListedLevel& level) { level.AddScript("SampleCameraPath", "camera-path"); }

// The script that checks the camera draws on the scene's rendering path.
void AddPathCheck(ListedLevel& level)
{
    MonoBehaviour* behaviour = level.AddBehaviour(*level.cameraObject, "SampleCameraPath", "camera-path script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureCameraPath");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddInt(level.listed.camera.renderingPath);
    RunConfiguration(configure, "ConfigureCameraPath");
}
} // namespace DeferredPathsLevel

const SceneKindWriting kDeferredPathsWriting = {
    .holds = DeferredPathsLevel::Holds,
    .scripts = DeferredPathsLevel::AddScripts,
    .camera = DeferredPathsLevel::AddPathCheck,
};
} // namespace morix
