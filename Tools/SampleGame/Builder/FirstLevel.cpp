/*
 * Makes the first scene in memory and stores it as level0. The nodes and meshes come first, then
 * the game's configuration methods fill the behaviours, then the objects go to one writer in an
 * order that decides their path IDs, and the drawing step adds the last of them and writes the
 * file. FirstScene carries the objects from step to step until DeleteFirstScene takes them apart.
 * References into the shared assets and to stored scripts are mapped before the objects that use
 * them are added. A failure ends the build, so no step undoes a partial one.
 */
#include "Tools/SampleGame/Builder/FirstLevel.h"

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Scripts/TextAsset.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Modules/Director/PlayableDirector.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
namespace
{
// Beyond the scene's consecutive path IDs.
constexpr int64_t kLevelLightmapSettingsPathID = 100;
// The drawn cube's texture and material in level0, where the tests of the stored scene find them.
constexpr int64_t kCheckerTexturePathID = 101;
constexpr int64_t kCheckerMaterialPathID = 102;
// The camera, the two renderers, the ground's texture and material and the light, where the
// tests of the stored scene find them: each above every path ID taken before it (the file
// numbers objects without one from the highest taken), in the order they are added.
constexpr int64_t kCameraPathID = 200;
constexpr int64_t kCubeRendererPathID = 300;
constexpr int64_t kGroundTexturePathID = 400;
constexpr int64_t kGroundMaterialPathID = 401;
constexpr int64_t kGroundRendererPathID = 500;
constexpr int64_t kLightPathID = 600;
// Taken only when the scene has a sky. Without one the number stays unused and the render settings
// still go to 701, so their place does not depend on the sky.
constexpr int64_t kSkyMaterialPathID = 700;
constexpr int64_t kRenderSettingsPathID = 701;

// Makes an active game object with a transform and a mesh filter and returns the three through the
// reference parameters. There is no renderer, so the object draws nothing until the caller adds
// one, as it does for the cube and the ground.
void MakeMeshNode(const char* name, const Mesh& mesh, const Vector3f& position, GameObject*& gameObject, Transform*& transform,
                  MeshFilter*& filter)
{
    gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    transform = Make<Transform>();
    gameObject->AppendComponentPair(transform);
    transform->SetLocalPosition(position);
    filter = Make<MeshFilter>();
    gameObject->AppendComponentPair(filter);
    // The filter holds the mesh by instance ID and does not own it. The writer has to know where
    // that ID is stored, which the mapping of the shared assets provides.
    filter->SetSharedMesh(mesh.GetInstanceID());
}

// Makes an active game object with a transform and a behaviour of the given script, in that
// component order. The script is not owned by the node and has to outlive it.
void MakeNode(const char* name, MonoScript& script, GameObject*& gameObject, Transform*& transform, MonoBehaviour*& behaviour)
{
    gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    transform = Make<Transform>();
    gameObject->AppendComponentPair(transform);
    behaviour = Make<MonoBehaviour>();
    gameObject->AppendComponentPair(behaviour);
    behaviour->SetScript(script.GetInstanceID());
    // ConfigureFirstScene hands these instances to managed code, so a script that makes none is
    // reported here under the node's name.
    if (behaviour->GetInstance() == nullptr)
        Fail(std::string("the script of ") + name + " has no instance");
}

// The sky's material: the gradient shader (stored in the shared assets) with the scene file's
// three sky colours.
Material* MakeSkyMaterial(Shader& shader, const SceneConstants& scene)
{
    // The shader passed in has no content of its own in this program; the material needs its
    // identity, which the writer maps to the shader in the shared assets.
    Material* material = Make<Material>();
    material->SetName("Sky");
    material->SetShader(&shader);
    MorixPropertySheet& saved = material->GetSavedProperties();
    // Clearing first leaves the sheet with exactly the three colours set below, whatever the new
    // material held before.
    saved.Clear();
    // The sheet is keyed by the numeric ID of the property name, so the spelling has to match the
    // shader's property exactly.
    saved.m_Colors[FastPropertyName("_SkyTopColor").GetId()] = scene.skyTop;
    saved.m_Colors[FastPropertyName("_SkyHorizonColor").GetId()] = scene.skyHorizon;
    saved.m_Colors[FastPropertyName("_SkyBottomColor").GetId()] = scene.skyBottom;
    return material;
}

// The index of each listed scene's own quality level (after the project's levels), -1 for a
// scene that plays under scene 0's.
std::vector<int32_t> ListedQualityLevels(const SceneConstants& constants)
{
    // A new settings object is made just to count the levels it starts with, and is deleted at
    // once. The scenes' own levels are numbered on from that count.
    QualitySettings* settings = Make<QualitySettings>();
    int32_t next = static_cast<int32_t>(settings->GetLevelsForWriting().size());
    Object::Delete(settings);
    std::vector<int32_t> levels;
    // The counter moves only for scenes with a level of their own. With three project levels and
    // scenes that have, lack and have one, the result is 3, -1, 4. The numbers hold as long as the
    // levels are stored in the order of this list.
    for (const ListedScene& listed : constants.scenes)
        levels.push_back(listed.hasQuality ? next++ : -1);
    // One entry for each listed scene, in the same order, so the caller can use the scene's index.
    return levels;
}

// What the driver does while it plays the listed scene, as its kinds ask.
ListedSceneDriving DrivingOf(const ListedScene& listed)
{
    // Starts from the structure's defaults, which are what a scene gets when none of its kinds
    // asks for anything.
    ListedSceneDriving driving;
    // The kinds write into the same structure in table order, so where two of them set the same
    // member the later row wins. A kind without an entry or without a driving function is passed
    // over before the scene is asked about it.
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind);
            writing != nullptr && writing->driving != nullptr && HoldsKind(listed, row.kind))
            writing->driving(listed, driving);
    return driving;
}

// The driver and its companion, the director playing the game's playable asset, the main
// camera with the script that counts its messages, and the light.
void MakeFirstSceneNodes(MonoManager& manager, const SceneConstants& constants, FirstScene& scene)
{
    // Classes are looked up in the game's assembly with an empty namespace. Both are tested before
    // any object is made from them.
    MonoClass* driverClass = manager.FindClassInAssembly("SampleDriver", "", kGameAssembly);
    MonoClass* companionClass = manager.FindClassInAssembly("SampleCompanion", "", kGameAssembly);
    if (driverClass == nullptr || companionClass == nullptr)
        Fail("the game's scripts are missing from Assembly-CSharp.dll");
    scene.driverScript = CreateMonoScriptForClass(driverClass);
    scene.companionScript = CreateMonoScriptForClass(companionClass);
    MakeNode("Driver", *scene.driverScript, scene.driverObject, scene.driverTransform, scene.driver);
    MakeNode("Companion", *scene.companionScript, scene.companionObject, scene.companionTransform, scene.companion);
    MonoClass* playableAssetClass = manager.FindClassInAssembly("SamplePlayableAsset", "", kGameAssembly);
    if (playableAssetClass == nullptr)
        Fail("the game's playable asset is missing from Assembly-CSharp.dll");
    scene.playableAssetScript = CreateMonoScriptForClass(playableAssetClass);
    // The playable asset is a behaviour without a game object: it is never appended to one, and it
    // goes into the file as an object in its own right.
    scene.playableAsset = Make<MonoBehaviour>();
    scene.playableAsset->SetScript(scene.playableAssetScript->GetInstanceID());
    scene.directorObject = Make<GameObject>();
    scene.directorObject->SetName("Director");
    scene.directorObject->SetIsActiveInternal(true);
    scene.directorTransform = Make<Transform>();
    scene.directorObject->AppendComponentPair(scene.directorTransform);
    scene.director = Make<PlayableDirector>();
    scene.directorObject->AppendComponentPair(scene.director);
    // Set while both objects are in memory; the asset is added to the file ahead of the director
    // that plays it.
    scene.director->SetPlayableAsset(scene.playableAsset);
    // The link is made by hand at both ends, the companion's parent here and the driver's child
    // list in the next line. Both ends are stored, so one without the other would give the file a
    // hierarchy that disagrees with itself. DeleteFirstScene undoes the same two.
    scene.companionTransform->SetParentInternal(scene.driverTransform);
    scene.driverTransform->GetChildrenInternal().push_back(scene.companionTransform);
    // The camera, ten units back, looking at the origin, with the script that counts its messages.
    MonoClass* watcherClass = manager.FindClassInAssembly("SampleCameraWatcher", "", kGameAssembly);
    if (watcherClass == nullptr)
        Fail("the game's camera script is missing from Assembly-CSharp.dll");
    scene.watcherScript = CreateMonoScriptForClass(watcherClass);
    // The node comes with its watcher script, and the camera is appended further down, so the
    // components stand in the order transform, watcher, camera.
    MakeNode("Main Camera", *scene.watcherScript, scene.cameraObject, scene.cameraTransform, scene.watcher);
    // The main camera of the drawn scene: cleared to the sky (to its background colour without
    // one), forward path, no HDR or MSAA.
    scene.cameraObject->SetTag(kMainCameraTag);
    // The pose is taken from the scene constants, as are the field of view and the clip planes, so
    // the view is changed there and not here.
    scene.cameraTransform->SetLocalPosition(constants.cameraPosition);
    scene.cameraTransform->SetLocalRotation(constants.cameraRotation);
    scene.camera = Make<Camera>();
    scene.cameraObject->AppendComponentPair(scene.camera);
    // With a sky the camera clears to the skybox, whose material is set on the render settings.
    // The background colour is stored in either case.
    scene.camera->SetClearFlags(constants.hasSky ? kCameraClearSkybox : kCameraClearSolidColor);
    scene.camera->SetBackgroundColor(constants.background);
    scene.camera->SetFieldOfView(constants.fieldOfView);
    scene.camera->SetNearClipPlane(constants.nearClip);
    scene.camera->SetFarClipPlane(constants.farClip);
    scene.camera->SetRenderingPath(kCameraRenderingPathForward);
    scene.camera->SetAllowHDR(false);
    scene.camera->SetAllowMSAA(false);
    scene.camera->SetDepth(0.0f);
    // The rectangle is in fractions of the target, so 0, 0, 1, 1 covers the whole of it at any
    // resolution.
    scene.camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The scene's one light: directional, its colour, intensity, rotation and shadows (none or
    // hard, of the file's strength; the bias and normal bias as a new light has them) from the
    // scene file.
    scene.lightObject = Make<GameObject>();
    scene.lightObject->SetName("Directional Light");
    scene.lightObject->SetIsActiveInternal(true);
    scene.lightTransform = Make<Transform>();
    scene.lightObject->AppendComponentPair(scene.lightTransform);
    // Only the rotation is set: a directional light shines the same way everywhere, so its
    // position has no effect.
    scene.lightTransform->SetLocalRotation(constants.lightRotation);
    scene.light = Make<Light>();
    scene.lightObject->AppendComponentPair(scene.light);
    scene.light->SetType(LightType::Directional);
    scene.light->SetColor(constants.lightColor);
    scene.light->SetIntensity(constants.lightIntensity);
    // The strength is stored whatever the type is, and has no effect when the type is none.
    scene.light->SetShadowType(constants.lightShadowType);
    scene.light->SetShadowStrength(constants.lightShadowStrength);
}

// The stored meshes, the drawn cube and the ground.
void MakeFirstSceneMeshes(const BuilderOptions& options, MonoManager& manager, const SampleMeshes& meshes, const SceneConstants& constants,
                          FirstScene& scene)
{
    // The stored meshes, drawn by nothing: their game objects carry filters only.
    MakeMeshNode("Quad", *meshes.quad, Vector3f(-1.5f, 0.0f, 0.0f), scene.quadObject, scene.quadTransform, scene.quadFilter);
    // Placed 1.5 units to the right, as the quad is to the left, so that the two stay apart.
    MakeMeshNode("QuantisedCube", *meshes.cube, Vector3f(1.5f, 0.0f, 0.0f), scene.cubeObject, scene.cubeTransform, scene.cubeFilter);
    // The drawn cube: its mesh, the checker material and the spinner.
    MonoClass* spinnerClass = manager.FindClassInAssembly("SampleSpinner", "", kGameAssembly);
    if (spinnerClass == nullptr)
        Fail("the game's spinner script is missing from Assembly-CSharp.dll");
    scene.spinnerScript = CreateMonoScriptForClass(spinnerClass);
    MakeMeshNode("Cube", *meshes.litCube, constants.cubePosition, scene.litCubeObject, scene.litCubeTransform, scene.litCubeFilter);
    // This Shader object is left empty and is never added to the file. Its instance ID is what the
    // two lit materials refer to, and AddFirstSceneObjects maps that ID to the shader stored in
    // the shared assets.
    scene.litShader = Make<Shader>();
    // The texture, the material and the renderer are made in this order because each one refers to
    // the one before it.
    scene.checkerTexture = MakeCheckerTexture(constants);
    scene.checkerMaterial = MakeLitMaterial("Checker", *scene.litShader, *scene.checkerTexture, constants.materialColor);
    scene.litCubeRenderer = Make<MeshRenderer>();
    scene.litCubeObject->AppendComponentPair(scene.litCubeRenderer);
    // The slot has to exist before a material can be put in it, so the count is set first.
    scene.litCubeRenderer->SetMaterialCount(1);
    scene.litCubeRenderer->SetMaterialID(0, scene.checkerMaterial->GetInstanceID());
    // The cube throws the light's shadow onto the ground and takes none itself, so that its
    // pixels are those of its own lighting alone.
    scene.litCubeRenderer->SetShadowCastingMode(kShadowCastingOn);
    scene.litCubeRenderer->SetReceiveShadows(false);
    scene.spinner = AddScriptBehaviour(*scene.litCubeObject, *scene.spinnerScript, "spinner script");
    // The ground: the scene file's square at its height under the cube, one white texel times
    // its colour; it receives the cube's shadow and casts none.
    MakeMeshNode("Ground", *meshes.ground, Vector3f(constants.groundCenterX, constants.groundHeight, constants.groundCenterZ),
                 scene.groundObject, scene.groundTransform, scene.groundFilter);
    // Has to be ready before the ground's material, which refers to it.
    scene.groundTexture = MakeWhiteTexture();
    // Both colour textures are switched together, and before they are added to the file, so that
    // the stored textures carry the mode.
    if (options.linearColorSpace)
    {
        scene.checkerTexture->SetColorSpaceMode(1);
        scene.groundTexture->SetColorSpaceMode(1);
    }
    // Shares the shader object with the checker, so one mapping in the writer serves both
    // materials.
    scene.groundMaterial = MakeLitMaterial("Ground", *scene.litShader, *scene.groundTexture, constants.groundColor);
    scene.groundRenderer = Make<MeshRenderer>();
    scene.groundObject->AppendComponentPair(scene.groundRenderer);
    scene.groundRenderer->SetMaterialCount(1);
    scene.groundRenderer->SetMaterialID(0, scene.groundMaterial->GetInstanceID());
    scene.groundRenderer->SetShadowCastingMode(kShadowCastingOff);
    // The opposite of the cube's settings: together the two give one caster and one receiver.
    scene.groundRenderer->SetReceiveShadows(true);
}

// The driver's configuration: the notes, the sound's length, the spinner's turn and the listed
// scenes it plays after this one.
void ConfigureFirstScene(TextAsset& notes, const SceneConstants& constants, FirstScene& scene)
{
    // Arguments are passed by position, so their order and types here have to match the parameters
    // of the managed method. A mismatch shows up when the build runs, not when it is compiled.
    ManagedMethodCall configure = ConfigurationCall("Configure");
    configure.Arguments().AddObject(scene.driver->GetInstance());
    configure.Arguments().AddObject(scene.companion->GetInstance());
    // The notes are an engine object, so managed code needs the wrapper for them, which is made if
    // there is none yet. Behaviours already have theirs as their instance.
    configure.Arguments().AddObject(GetOrCreateManagedObject(&notes));
    configure.Arguments().AddString(kNotes);
    RunConfiguration(configure, "Configure");
    if (constants.hasSound)
    {
        // The clip, its eight echoes and a quarter second of the quiet after them.
        ManagedMethodCall configureSound = ConfigurationCall("ConfigureSound");
        configureSound.Arguments().AddObject(scene.driver->GetInstance());
        // The delay is in milliseconds and the length in seconds. A clip of 1 second with echoes
        // 250 milliseconds apart gives 1 + 8 * 250 / 1000 + 0.25 = 3.25 seconds.
        configureSound.Arguments().AddFloat(constants.sound.length + 8.0f * constants.sound.echoDelay / 1000.0f + 0.25f);
        RunConfiguration(configureSound, "ConfigureSound");
    }
    ManagedMethodCall configureSpinner = ConfigurationCall("ConfigureSpinner");
    // Passes the managed instance of the spinner on the drawn cube, so AddScriptBehaviour must
    // have run before this.
    configureSpinner.Arguments().AddObject(scene.spinner->GetInstance());
    configureSpinner.Arguments().AddFloat(constants.degreesPerFrame);
    RunConfiguration(configureSpinner, "ConfigureSpinner");
    // The scenes the driver plays after this one, with the quality level and tier of each.
    const std::vector<int32_t> qualityLevels = ListedQualityLevels(constants);
    // Makes four calls for each listed scene, in list order, and the index also picks the scene's
    // quality level.
    for (size_t i = 0; i < constants.scenes.size(); ++i)
    {
        const ListedScene& listed = constants.scenes[i];
        // This call gives the scene's name, while the three that follow pass the driver and a
        // value without saying which scene is meant. They depend on coming straight after it, so
        // the calls must not be regrouped by kind.
        ManagedMethodCall configureScene = ConfigurationCall("ConfigureScene");
        configureScene.Arguments().AddObject(scene.driver->GetInstance());
        configureScene.Arguments().AddString(listed.name.c_str());
        configureScene.Arguments().AddInt(listed.frames);
        configureScene.Arguments().AddInt(listed.earlierShot);
        configureScene.Arguments().AddInt(qualityLevels[i]);
        // -1 tells the driver that the scene has no tier of its own, as it does for the quality
        // level.
        configureScene.Arguments().AddInt(listed.hasTier ? listed.tier.tier : -1);
        RunConfiguration(configureScene, "ConfigureScene");
        const ListedSceneDriving driving = DrivingOf(listed);
        // Called for every listed scene, also when its kinds leave the default, so that no scene
        // is left without a value.
        ManagedMethodCall configureCapture = ConfigurationCall("ConfigureSceneCaptureFramerate");
        configureCapture.Arguments().AddObject(scene.driver->GetInstance());
        configureCapture.Arguments().AddInt(driving.captureFramerate);
        RunConfiguration(configureCapture, "ConfigureSceneCaptureFramerate");
        ManagedMethodCall configureProbe = ConfigurationCall("ConfigureSceneAnimationProbe");
        configureProbe.Arguments().AddObject(scene.driver->GetInstance());
        configureProbe.Arguments().AddBool(driving.animationProbe);
        RunConfiguration(configureProbe, "ConfigureSceneAnimationProbe");
        ManagedMethodCall configureAnimator = ConfigurationCall("ConfigureSceneAnimator");
        configureAnimator.Arguments().AddObject(scene.driver->GetInstance());
        // The parameter and its value go in one call, as the value means nothing without the name.
        configureAnimator.Arguments().AddString(driving.animatorParameter.c_str());
        configureAnimator.Arguments().AddFloat(driving.animatorValue);
        RunConfiguration(configureAnimator, "ConfigureSceneAnimator");
    }
}

// The script types (the scripts stored with the managers' assets), the driver's objects, the
// camera and the stored meshes, first in the file.
void AddFirstSceneObjects(const BuilderOptions& options, const AssetFileWriter& sharedAssets, const SceneConstants& constants,
                          FirstScene& scene, AssetFileWriter& writer, int16_t& spinnerScriptIndex, SoundObjects& sound)
{
    // Makes the shared objects, such as the meshes the filters name, known to this writer by
    // instance ID. This has to come before any object that refers to them is added.
    writer.MapExternalObjects(sharedAssets, kSharedAssetsFileName);
    // The scene's own Shader object is not among the shared writer's objects, so its ID is mapped
    // by hand to the stored shader's place.
    writer.MapExternalReference(scene.litShader->GetInstanceID(), kSharedAssetsFileName, kLitShaderPathID);
    // Both sky objects stay null when there is no sky, and the later steps use that null as the
    // sign. The material is made here and added in AddFirstSceneDrawing.
    if (constants.hasSky)
    {
        scene.skyShader = Make<Shader>();
        scene.skyMaterial = MakeSkyMaterial(*scene.skyShader, constants);
        writer.MapExternalReference(scene.skyShader->GetInstanceID(), kSharedAssetsFileName, kSkyboxShaderPathID);
    }
    // StoreScript puts the script into the managers' assets and returns its path ID there. The
    // second call turns that ID into an index of this file's script type table, which is what a
    // behaviour is added with.
    const int16_t driverScriptIndex = AddStoredScriptReference(writer, StoreScript(*scene.driverScript, writer, "driver"));
    const int16_t companionScriptIndex = AddStoredScriptReference(writer, StoreScript(*scene.companionScript, writer, "companion"));
    const int16_t watcherScriptIndex = AddStoredScriptReference(writer, StoreScript(*scene.watcherScript, writer, "watcher"));
    // Returned through the parameter because the spinner itself is added later, together with the
    // cube it sits on.
    spinnerScriptIndex = AddStoredScriptReference(writer, StoreScript(*scene.spinnerScript, writer, "spinner"));
    AssetFileObjectOptions playableAssetOptions;
    playableAssetOptions.scriptTypeIndex =
        AddStoredScriptReference(writer, StoreScript(*scene.playableAssetScript, writer, "playable asset"));
    // No path ID is asked for, so the writer picks one, and 0 means that the object could not be
    // added.
    if (writer.AddObject(*scene.playableAsset, playableAssetOptions) == 0)
        Fail("cannot add the scene's playable asset");
    AssetFileObjectOptions driverOptions;
    driverOptions.scriptTypeIndex = driverScriptIndex;
    AssetFileObjectOptions companionOptions;
    companionOptions.scriptTypeIndex = companionScriptIndex;
    // Before the driver and the camera, which hold the speaker and the listener.
    sound = AddSound(options, constants, *scene.cameraObject, *scene.driverTransform, writer);
    // The chain runs from left to right and stops at the first failure. Its order sets the path
    // IDs the writer gives out, so reordering it renumbers the scene.
    if (writer.AddObject(*scene.driverObject) == 0 || writer.AddObject(*scene.driverTransform) == 0 ||
        writer.AddObject(*scene.driver, driverOptions) == 0 || writer.AddObject(*scene.companionObject) == 0 ||
        writer.AddObject(*scene.companionTransform) == 0 || writer.AddObject(*scene.companion, companionOptions) == 0 ||
        writer.AddObject(*scene.directorObject) == 0 || writer.AddObject(*scene.directorTransform) == 0 ||
        writer.AddObject(*scene.director) == 0)
        Fail("cannot add the scene's objects");
    AssetFileObjectOptions watcherOptions;
    watcherOptions.scriptTypeIndex = watcherScriptIndex;
    AssetFileObjectOptions cameraOptions;
    // The camera takes 200 and the writer numbers on from there, so the watcher and the two mesh
    // nodes after it get the IDs that follow.
    cameraOptions.pathID = kCameraPathID;
    if (writer.AddObject(*scene.cameraObject) == 0 || writer.AddObject(*scene.cameraTransform) == 0 ||
        writer.AddObject(*scene.camera, cameraOptions) != kCameraPathID || writer.AddObject(*scene.watcher, watcherOptions) == 0)
        Fail("cannot add the camera");
    // These objects take IDs between the camera's 200 and the cube renderer's 300. The optional
    // parts added after them and the cube's own first objects share that range, so together they
    // must stay below 300.
    if (writer.AddObject(*scene.quadObject) == 0 || writer.AddObject(*scene.quadTransform) == 0 ||
        writer.AddObject(*scene.quadFilter) == 0 || writer.AddObject(*scene.cubeObject) == 0 ||
        writer.AddObject(*scene.cubeTransform) == 0 || writer.AddObject(*scene.cubeFilter) == 0)
        Fail("cannot add the mesh objects");
}

// The drawn cube, the ground, the light and the scene's lighting, and the sound last.
void AddFirstSceneDrawing(const BuilderOptions& options, const SceneConstants& constants, FirstScene& scene, AssetFileWriter& writer,
                          int16_t spinnerScriptIndex, const SoundObjects& sound)
{
    AssetFileObjectOptions spinnerOptions;
    spinnerOptions.scriptTypeIndex = spinnerScriptIndex;
    // Streamed texels go to "level0.resS", named relative to the data folder (the player's working
    // folder), as a build names them.
    const char* streamedDataPath = options.streamedTextures ? "level0.resS" : nullptr;
    // The same path is given to the checker and the ground, so their texels share one side file. A
    // null path leaves them inside the level file.
    AssetFileObjectOptions textureOptions;
    textureOptions.pathID = kCheckerTexturePathID;
    textureOptions.streamedDataPath = streamedDataPath;
    AssetFileObjectOptions materialOptions;
    materialOptions.pathID = kCheckerMaterialPathID;
    AssetFileObjectOptions cubeRendererOptions;
    cubeRendererOptions.pathID = kCubeRendererPathID;
    // Objects with a fixed ID are checked against that very ID, the others only against 0. The
    // checker's 101 and 102 lie below the camera's 200, so they do not move the numbering; the
    // renderer's 300 does, and the spinner follows it.
    if (writer.AddObject(*scene.checkerTexture, textureOptions) != kCheckerTexturePathID ||
        writer.AddObject(*scene.checkerMaterial, materialOptions) != kCheckerMaterialPathID ||
        writer.AddObject(*scene.litCubeObject) == 0 || writer.AddObject(*scene.litCubeTransform) == 0 ||
        writer.AddObject(*scene.litCubeFilter) == 0 ||
        writer.AddObject(*scene.litCubeRenderer, cubeRendererOptions) != kCubeRendererPathID ||
        writer.AddObject(*scene.spinner, spinnerOptions) == 0)
        Fail("cannot add the drawn cube");
    // The options are filled anew for each object, so a path ID or a streaming path cannot carry
    // over from the one before.
    AssetFileObjectOptions groundTextureOptions;
    groundTextureOptions.pathID = kGroundTexturePathID;
    groundTextureOptions.streamedDataPath = streamedDataPath;
    AssetFileObjectOptions groundMaterialOptions;
    groundMaterialOptions.pathID = kGroundMaterialPathID;
    AssetFileObjectOptions groundRendererOptions;
    groundRendererOptions.pathID = kGroundRendererPathID;
    // The texture and material take 400 and 401, the three objects of the ground are numbered on
    // from there, and the renderer jumps to 500.
    if (writer.AddObject(*scene.groundTexture, groundTextureOptions) != kGroundTexturePathID ||
        writer.AddObject(*scene.groundMaterial, groundMaterialOptions) != kGroundMaterialPathID ||
        writer.AddObject(*scene.groundObject) == 0 || writer.AddObject(*scene.groundTransform) == 0 ||
        writer.AddObject(*scene.groundFilter) == 0 ||
        writer.AddObject(*scene.groundRenderer, groundRendererOptions) != kGroundRendererPathID)
        Fail("cannot add the ground");
    AssetFileObjectOptions lightOptions;
    lightOptions.pathID = kLightPathID;
    // The object and its transform are numbered on from the ground's renderer at 500, and the
    // light itself takes 600.
    if (writer.AddObject(*scene.lightObject) == 0 || writer.AddObject(*scene.lightTransform) == 0 ||
        writer.AddObject(*scene.light, lightOptions) != kLightPathID)
        Fail("cannot add the light");
    // The scene's lightmap settings: no lightmaps, the default GI settings.
    LightmapSettings* lightmapSettings = Make<LightmapSettings>();
    AssetFileObjectOptions lightmapOptions;
    lightmapOptions.pathID = kLevelLightmapSettingsPathID;
    const bool addedLightmapSettings = writer.AddObject(*lightmapSettings, lightmapOptions) != 0;
    // Deleted before the result is tested. The object is local to this step, so it has no place in
    // FirstScene and DeleteFirstScene knows nothing of it.
    Object::Delete(lightmapSettings);
    if (!addedLightmapSettings)
        Fail("cannot add the lightmap settings");
    // The scene's lighting: one flat ambient colour (SampleScene.json's "ambientSkyColor"), no
    // fog, the sky's material. Made without a reset, which would look for the built-in spot
    // cookie.
    scene.lighting = static_cast<RenderSettings*>(ProduceObject(
        RenderSettings::GetStaticTypeRecord(), RenderSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // Made through ProduceObject rather than Make, so the result is tested here. As nothing has
    // been reset, the values the scene relies on are set one by one below.
    if (scene.lighting == nullptr)
        Fail("cannot make the render settings");
    scene.lighting->SetAmbientMode(kAmbientModeFlat);
    scene.lighting->SetAmbientSkyColor(constants.ambientSkyColor);
    scene.lighting->SetUseFog(false);
    // Null when the scene has no sky; the render settings are then stored without a skybox
    // material.
    if (scene.skyMaterial != nullptr)
    {
        AssetFileObjectOptions skyOptions;
        skyOptions.pathID = kSkyMaterialPathID;
        if (writer.AddObject(*scene.skyMaterial, skyOptions) != kSkyMaterialPathID)
            Fail("cannot add the sky's material");
        // Set before the render settings are added, so that the stored settings name the material,
        // which already has its place at 700.
        scene.lighting->SetSkyboxMaterial(scene.skyMaterial);
    }
    AssetFileObjectOptions lightingOptions;
    lightingOptions.pathID = kRenderSettingsPathID;
    if (writer.AddObject(*scene.lighting, lightingOptions) != kRenderSettingsPathID)
        Fail("cannot add the render settings");
    // The sound objects begun in AddSound are completed at the end, after the fixed IDs up to 701
    // have been taken, so they cannot push the numbering past one of them.
    WriteSoundObjects(sound, writer);
    // Nothing can be added to level0 after this line. An optional part belongs before the call of
    // this method.
    if (!writer.WriteFile(Path(options, "level0").c_str()))
        Fail("cannot write level0");
}
} // namespace

// Runs the steps in the order they depend on one another. The configuration needs the behaviours'
// instances, and it has to run before the behaviours are added, so that the stored fields hold
// what it set. The scene's objects stay alive on return, for the caller to release with
// DeleteFirstScene.
void WriteFirstLevel(const BuilderOptions& options, const AssetFileWriter& sharedAssets, TextAsset& notes, MonoManager& manager,
                     const SampleMeshes& meshes, const SceneConstants& constants, FirstScene& scene)
{
    MakeFirstSceneNodes(manager, constants, scene);
    MakeFirstSceneMeshes(options, manager, meshes, constants, scene);
    ConfigureFirstScene(notes, constants, scene);
    AssetFileWriter writer;
    // Filled by AddFirstSceneObjects and used by AddFirstSceneDrawing; the sound objects cross
    // between the two steps in the same way.
    int16_t spinnerScriptIndex = -1;
    SoundObjects sound;
    AddFirstSceneObjects(options, sharedAssets, constants, scene, writer, spinnerScriptIndex, sound);
    // The optional parts come after the driver, the camera and the stored meshes and before the
    // drawn cube, because the drawing step writes the file. Each one that is switched on uses up
    // path IDs below 300.
    if (options.physics2DBody)
        AddBody2D(scene, writer);
    if (options.physicsBodies)
        AddPhysicsScene(scene, manager, writer, options.physicsMeshGround);
    // Joints and the car are added only on top of the physics bodies: asking for joints without
    // bodies adds nothing.
    if (options.physicsBodies && options.physicsJoints)
        AddPhysicsJoints(scene, writer);
    if (options.physicsBodies && options.vehicles)
        AddPhysicsCar(scene, writer);
    if (options.physics2DContacts)
        AddContacts2DScene(scene, manager, writer);
    if (options.animator)
        AddAnimatedObject(writer);
    if (options.managersProbe)
        AddManagersProbe(manager, writer);
    AddFirstSceneDrawing(options, constants, scene, writer, spinnerScriptIndex, sound);
}

// Releases the scene in memory once its file is written. Links between objects are cut first, then
// the game objects go with their components, and the materials, textures, scripts and shaders they
// referred to come after them. The meshes and the notes belong to the caller and are left alone.
void DeleteFirstScene(FirstScene& scene)
{
    // Both ends of the link between driver and companion are cleared, because the two objects are
    // deleted one by one and neither may lead to the other by then.
    scene.driverTransform->GetChildrenInternal().clear();
    scene.companionTransform->SetParentInternal(nullptr);
    for (GameObject* gameObject : {scene.cameraObject, scene.companionObject, scene.driverObject, scene.quadObject, scene.cubeObject,
                                   scene.litCubeObject, scene.lightObject, scene.groundObject})
        DeleteGameObject(gameObject);
    // Null unless the option for the 2D body was on; the tests below do the same for the other
    // optional parts.
    if (scene.body2DObject != nullptr)
        DeleteGameObject(scene.body2DObject);
    // Single entries may be null, so each is tested as well as the list being walked.
    for (GameObject* gameObject : scene.physicsObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    // The script is deleted after the objects whose behaviours were made from it, and the other
    // watcher and probe scripts follow the same rule.
    if (scene.physicsWatcherScript != nullptr)
        Object::Delete(scene.physicsWatcherScript);
    if (scene.physicsProbeObject != nullptr)
        DeleteGameObject(scene.physicsProbeObject);
    if (scene.physicsProbeScript != nullptr)
        Object::Delete(scene.physicsProbeScript);
    for (GameObject* gameObject : scene.physicsJointObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    if (scene.carObject != nullptr)
    {
        // The car's wheels are its children, so the links are cut from both sides, here for the
        // car and in the loop for each wheel, before any of them is deleted. The wheels are taken
        // as present whenever the car is.
        scene.carObject->QueryTransform()->GetChildrenInternal().clear();
        for (GameObject* wheel : scene.wheelObjects)
        {
            wheel->QueryTransform()->SetParentInternal(nullptr);
            DeleteGameObject(wheel);
        }
        DeleteGameObject(scene.carObject);
    }
    for (GameObject* gameObject : scene.contacts2DObjects)
        if (gameObject != nullptr)
            DeleteGameObject(gameObject);
    if (scene.contacts2DWatcherScript != nullptr)
        Object::Delete(scene.contacts2DWatcherScript);
    // The render settings name the sky's material and the material names its shader, so they go in
    // that order, the user before what it uses.
    if (scene.lighting != nullptr)
        Object::Delete(scene.lighting);
    if (scene.skyMaterial != nullptr)
        Object::Delete(scene.skyMaterial);
    if (scene.skyShader != nullptr)
        Object::Delete(scene.skyShader);
    // The game objects with these scripts' behaviours are gone by now, so no live behaviour is
    // left without its script.
    Object::Delete(scene.driverScript);
    Object::Delete(scene.companionScript);
    Object::Delete(scene.watcherScript);
    Object::Delete(scene.spinnerScript);
    // Each material goes before its texture, and the lit shader goes last because both materials
    // share it.
    Object::Delete(scene.checkerMaterial);
    Object::Delete(scene.checkerTexture);
    Object::Delete(scene.groundMaterial);
    Object::Delete(scene.groundTexture);
    Object::Delete(scene.litShader);
}
} // namespace morix
