#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Tools/SampleGame/SampleGameShaders.h"

#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Cubemap/CubemapEntry.h"

namespace morix
{
namespace CubemapLevel
{

// The cube sky shader.
constexpr int64_t kCubeSkyShaderPathID = 23;

void AddShaders(const BuilderOptions& options, SharedAssets& shared)
{
    (void)options;
    shared.AddShader(kCubeSkyShaderPathID, &MakeCubeSkyShaderAsset);
}

// The one that renders the cube room into its cube; a script gives the camera's Skybox its sky.
void AddScripts(ListedLevel& level)
{
    level.AddScript("SampleCubemapCapture", "cube capture");
    level.WantMaterialByScript();
}

// The room, the capture camera with its script, the cube it renders into and the sky that
// shows it: the scene's camera sees everything but the room's layer and clears to the sky.
void AddRoom(ListedLevel& level)
{
    const ListedCubemap& room = *level.listed.Find<ListedCubemap>();
    RenderTexture* cube = Make<RenderTexture>();
    level.Own(*cube);
    cube->SetName("Room Cube");
    cube->SetWidth(room.size);
    cube->SetHeight(room.size);
    cube->SetDimension(kTexDimCube);
    cube->SetDepthFormat(kDepthFormatNone);
    cube->SetUseMipMap(false);
    level.Add(*cube, "the cube render texture");
    Shader* cubeSky = level.SharedShader(kCubeSkyShaderPathID);
    Material* cubeSkyMaterial = Make<Material>();
    level.Own(*cubeSkyMaterial);
    cubeSkyMaterial->SetName("Cube Sky");
    cubeSkyMaterial->SetShader(cubeSky);
    MorixPropertySheet& saved = cubeSkyMaterial->GetSavedProperties();
    saved.Clear();
    MorixTexEnv env;
    env.m_Texture = cube;
    saved.m_TexEnvs[FastPropertyName("_Tex").GetId()] = env;
    level.Add(*cubeSkyMaterial, "the cube sky material");
    // The camera's own sky, which a script gives its Skybox when the scene loads.
    level.cameraObject->AppendComponentPair(Make<Skybox>());
    level.GiveMaterialByScript(*level.cameraObject, *cubeSkyMaterial);
    level.camera->SetClearFlags(kCameraClearSkybox);
    level.camera->SetCullingMask(~(1u << room.layer));

    // Walls of cubes of half-size 2 about the room of half-size 1.
    level.AddWallRoom(1.0f, 2.0f, room.walls, room.layer);

    GameObject* captureObject = level.MakeGameObject("Cube Camera");
    level.TransformOf(*captureObject).SetLocalPosition(room.capturePosition);
    Camera* capture = Make<Camera>();
    captureObject->AppendComponentPair(capture);
    capture->SetEnabled(false);
    capture->SetClearFlags(kCameraClearSolidColor);
    capture->SetBackgroundColor(ColorRGBA(0.0f, 0.0f, 0.0f, 1.0f));
    capture->SetCullingMask(1u << room.layer);
    capture->SetNearClipPlane(0.05f);
    capture->SetFarClipPlane(10.0f);
    capture->SetRenderingPath(kCameraRenderingPathForward);
    capture->SetAllowHDR(false);
    capture->SetAllowMSAA(false);
    MonoBehaviour* captureBehaviour = level.AddBehaviour(*captureObject, "SampleCubemapCapture", "cube capture script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureCubemapCapture");
    configure.Arguments().AddObject(captureBehaviour->GetInstance());
    configure.Arguments().AddObject(GetOrCreateManagedObject(capture));
    configure.Arguments().AddObject(GetOrCreateManagedObject(cube));
    RunConfiguration(configure, "ConfigureCubemapCapture");
}
} // namespace CubemapLevel

const SceneKindWriting kCubemapWriting = {
    .scripts = CubemapLevel::AddScripts,
    .beforeCubes = CubemapLevel::AddRoom,
    .sharedAssets = CubemapLevel::AddShaders,
};
} // namespace morix
