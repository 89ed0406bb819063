#pragma once
// Scene 0, "level0": the driver and its companion, the director, the main camera, the drawn
// cube, the ground and the light of the scene file's top level, the stored meshes drawn by
// nothing, the game's sound, and the objects the builder's options add (the physics and 2D
// physics scenes, the animated object). The driver is configured with the listed scenes it
// plays after scene 0.
//
// Threads: main thread only.

#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"

namespace morix
{
class AssetFileWriter;
class Camera;
class Light;
class Material;
class MeshFilter;
class MeshRenderer;
class MonoManager;
class PlayableDirector;
class RenderSettings;
class Rigidbody2D;
class TextAsset;
class Transform;

// The objects of scene 0, deleted once every file is written (the listed scenes' materials name
// its lit shader).
struct FirstScene
{
    MonoScript* driverScript = nullptr;
    // A root object of its own (the driver may outlive the scene) with the director that plays
    // the scene's playable asset (a script object of the game's) from the load.
    MonoScript* playableAssetScript = nullptr;
    MonoBehaviour* playableAsset = nullptr;
    GameObject* directorObject = nullptr;
    Transform* directorTransform = nullptr;
    PlayableDirector* director = nullptr;
    MonoScript* companionScript = nullptr;
    GameObject* driverObject = nullptr;
    Transform* driverTransform = nullptr;
    MonoBehaviour* driver = nullptr;
    GameObject* companionObject = nullptr;
    Transform* companionTransform = nullptr;
    MonoBehaviour* companion = nullptr;
    MonoScript* watcherScript = nullptr;
    GameObject* cameraObject = nullptr;
    Transform* cameraTransform = nullptr;
    Camera* camera = nullptr;
    MonoBehaviour* watcher = nullptr;
    GameObject* quadObject = nullptr;
    Transform* quadTransform = nullptr;
    MeshFilter* quadFilter = nullptr;
    GameObject* cubeObject = nullptr;
    Transform* cubeTransform = nullptr;
    MeshFilter* cubeFilter = nullptr;
    // With --physics2d-body: the falling 2D body.
    GameObject* body2DObject = nullptr;
    Transform* body2DTransform = nullptr;
    Rigidbody2D* body2D = nullptr;
    // With --physics-bodies: the ground, the trigger zone, the falling box and its watcher.
    GameObject* physicsObjects[3] = {nullptr, nullptr, nullptr};
    MonoScript* physicsWatcherScript = nullptr;
    MonoBehaviour* physicsWatcher = nullptr;
    // and the probe of the scripting surface, on a game object of its own.
    GameObject* physicsProbeObject = nullptr;
    MonoScript* physicsProbeScript = nullptr;
    // With --physics-joints as well: the hinged, sprung and limb bodies.
    GameObject* physicsJointObjects[3] = {nullptr, nullptr, nullptr};
    // With --vehicles as well: the car and its four wheels (children of the car).
    GameObject* carObject = nullptr;
    GameObject* wheelObjects[4] = {nullptr, nullptr, nullptr, nullptr};
    // With --physics2d-contacts: the 2D ground, trigger zone, falling box and its watcher.
    GameObject* contacts2DObjects[3] = {nullptr, nullptr, nullptr};
    MonoScript* contacts2DWatcherScript = nullptr;
    // The drawn cube.
    MonoScript* spinnerScript = nullptr;
    GameObject* litCubeObject = nullptr;
    Transform* litCubeTransform = nullptr;
    MeshFilter* litCubeFilter = nullptr;
    MeshRenderer* litCubeRenderer = nullptr;
    MonoBehaviour* spinner = nullptr;
    Shader* litShader = nullptr;
    Texture2D* checkerTexture = nullptr;
    Material* checkerMaterial = nullptr;
    RenderSettings* lighting = nullptr;
    // The sky the camera clears to (none without one in the scene file).
    Shader* skyShader = nullptr;
    Material* skyMaterial = nullptr;
    GameObject* lightObject = nullptr;
    Transform* lightTransform = nullptr;
    Light* light = nullptr;
    // The ground under the cube.
    GameObject* groundObject = nullptr;
    Transform* groundTransform = nullptr;
    MeshFilter* groundFilter = nullptr;
    MeshRenderer* groundRenderer = nullptr;
    Texture2D* groundTexture = nullptr;
    Material* groundMaterial = nullptr;
};

void WriteFirstLevel(const BuilderOptions& options, const AssetFileWriter& sharedAssets, TextAsset& notes, MonoManager& manager,
                     const SampleMeshes& meshes, const SceneConstants& constants, FirstScene& scene);
void DeleteFirstScene(FirstScene& scene);

// The notes the driver reads through the shared assets' preload data.
constexpr const char kNotes[] = "The sample game's notes, read through its preload data.\n";

// The objects the builder's options add to scene 0 (FirstLevelOptions.cpp), written into its file.
void AddBody2D(FirstScene& scene, AssetFileWriter& writer);
void AddPhysicsScene(FirstScene& scene, MonoManager& manager, AssetFileWriter& writer, bool meshGround);
void AddPhysicsJoints(FirstScene& scene, AssetFileWriter& writer);
void AddPhysicsCar(FirstScene& scene, AssetFileWriter& writer);
void AddContacts2DScene(FirstScene& scene, MonoManager& manager, AssetFileWriter& writer);
void AddAnimatedObject(AssetFileWriter& writer);
// The global managers' probe of --managers-probe, on a game object of its own in the first scene.
void AddManagersProbe(MonoManager& manager, AssetFileWriter& writer);

// The game's sound in scene 0 (FirstLevelSound.cpp): its objects, added to level0 last
// (WriteSoundObjects).
struct SoundObjects
{
    std::vector<Object*> objects;
};
SoundObjects AddSound(const BuilderOptions& options, const SceneConstants& constants, GameObject& cameraObject, Transform& driverTransform,
                      AssetFileWriter& writer);
void WriteSoundObjects(const SoundObjects& sound, AssetFileWriter& writer);
} // namespace morix
