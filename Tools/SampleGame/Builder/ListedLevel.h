#pragma once
// One listed scene as the builder writes it: level<N> (or the scene file of a bundle) with its
// own shared assets, sharedassets<N>.assets. ListedLevel holds what the scene's parts share while
// it is written: the file, the objects made (deleted once it is written), the scripts the file
// names (stored with the managers' assets, StoreScript), the camera, the cubes, the textures and the materials. The builder writes the scene's
// own members (camera, lights, ground, cubes, lighting) and calls each kind the scene holds at
// each of its steps (SceneKindWriting), in the order of the kinds' table, so that a kind adds its
// objects where its step puts them in the file.
//
// Threads: main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/SharedAssets.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
class AssetBundleWriter;
class Camera;
class Component;
class GameObject;
class Light;
class Material;
class MonoBehaviour;
class MonoManager;
class MonoScript;
class Shader;
class Texture;
class Texture2D;
class Transform;

// A script the level's file names: its asset, its stored path ID, and whether the file's type table
// names it (the behaviours of a typed script carry its script type index).
struct ListedLevelScript
{
    std::string className;
    MonoScript* script = nullptr;
    int64_t pathID = 0;
    bool typed = true;
    int16_t typeIndex = -1;
};

// Whether a script's behaviours carry a script type index (every script the level adds, but a
// few whose behaviours the game has always stored without one).
enum class ScriptTypeIndex : int32_t
{
    kListed,
    kUnlisted,
};

class ListedLevel
{
    // First: the level's file is the bundle's when there is one.
    std::unique_ptr<AssetBundleWriter> m_Bundle;
    AssetFileWriter m_LevelWriter;

public:
    ListedLevel(const BuilderOptions& options, const SceneConstants& constants, const ListedScene& listed, MonoManager& manager,
                const AssetFileWriter& sharedAssets, const SampleMeshes& meshes, Shader& litShader, int32_t buildIndex);
    ~ListedLevel();
    ListedLevel(const ListedLevel&) = delete;
    ListedLevel& operator=(const ListedLevel&) = delete;

    const BuilderOptions& options;
    const SceneConstants& constants;
    const ListedScene& listed;
    MonoManager& manager;
    const SampleMeshes& meshes;
    Shader& litShader;
    const int32_t buildIndex;
    // "level<N>" and "sharedassets<N>.assets".
    const std::string levelName;
    const std::string sharedName;
    // The level's file (the bundle's scene file when the scene is written into a bundle).
    AssetFileWriter& writer;
    // The level's own shared assets (its preload data, written last, lists `preloaded`).
    AssetFileWriter sharedWriter;
    std::vector<InstanceID> preloaded;
    // The bundle the scene is written into, or null.
    AssetBundleWriter* bundle() const { return m_Bundle.get(); }

    // The two textures every material of the level can show, and the main camera.
    Texture2D* checker = nullptr;
    Texture2D* white = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    // The lights and the cubes' game objects, in the scene's order.
    std::vector<Light*> lights;
    std::vector<GameObject*> cubeObjects;
    // The full inner angle of the scene's (first) spot light, which the lit shader reads from
    // each material.
    float spotInnerAngle = 0.0f;
    // Objects written after the level's lighting (its lightmap and render settings).
    std::vector<Object*> afterLighting;
    // Textures a kind makes for the cubes, by the name a cube's "texture" gives.
    std::map<std::string, Texture*> cubeTextures;

    // Adds the script of the game's class for the file (the build fails when the game has no such
    // class); what names it in failures.
    void AddScript(const char* className, const char* what, ScriptTypeIndex index = ScriptTypeIndex::kListed);
    // The script of the class, added before; null when the level has none.
    MonoScript* ScriptOf(const char* className) const;
    // A behaviour of the script of the class on the game object, its script set and noted for
    // its script type index.
    MonoBehaviour* AddBehaviour(GameObject& gameObject, const char* className, const char* what);
    // Notes a behaviour made otherwise as one of the script of the class.
    void NoteBehaviour(MonoBehaviour& behaviour, const char* className);
    // The behaviours added of the script of the class, in their order.
    std::vector<MonoBehaviour*> BehavioursOf(const char* className) const;
    // Asks for the script that gives a component of its game object a material when the scene
    // loads (GiveMaterialByScript); called while the scripts are added, it is the last of them.
    void WantMaterialByScript() { m_WantsMaterialByScript = true; }
    // That script on the game object, configured to give its component the material.
    void GiveMaterialByScript(GameObject& gameObject, Material& material);

    // A new active game object with its transform, deleted with the level.
    GameObject* MakeGameObject(const char* name);
    // The same with the transform given (a RectTransform, say), made for it.
    GameObject* MakeGameObjectWith(const char* name, Transform& transform);
    // The level's game objects, in the order they were made (and are written).
    const std::vector<GameObject*>& GameObjects() const { return m_GameObjects; }
    Transform& TransformOf(GameObject& gameObject) const;
    void SetParent(GameObject& child, GameObject& parent);
    // An asset made for the level, deleted with it.
    void Own(Object& asset) { m_Assets.push_back(&asset); }
    // Other objects of the level's kinds, released after its game objects and before its assets.
    void Own(std::shared_ptr<void> objects) { m_KindObjects.push_back(std::move(objects)); }
    // A stand-in for the shared assets' object at the path ID (a shader), which the level's
    // objects name.
    Shader* SharedShader(int64_t pathID);
    // A material of the lit shader added to the file: the texture "checker", "white" or a
    // cube texture of a kind, times the colour, instancing as asked.
    Material* LitMaterial(const char* name, const std::string& texture, const ColorRGBA& color, bool instanced = false);
    // Adds the object to the file; the build fails when the file refuses it (what names it).
    int64_t Add(Object& object, const std::string& what, const AssetFileObjectOptions& objectOptions = AssetFileObjectOptions());
    // A room of six walls about the origin, each one white texel times its colour (+x, -x, +y,
    // -y, +z, -z) on the layer: cubes of half-size wallHalfSize whose inner faces lie halfSize
    // from the origin, so the six overlap only outside the room. Their cube mesh is stored with
    // the scene, apart from the other scenes' drawn cube.
    void AddWallRoom(float halfSize, float wallHalfSize, const ColorRGBA (&walls)[6], int32_t layer);
    // A renderer of the mesh with the one material, casting and receiving as asked. Without a
    // mesh the filter is left empty (a script of the object gives it one).
    static void AddMeshRenderer(GameObject& gameObject, const Mesh* mesh, const Material& material, bool castShadows, bool receiveShadows);

    // The whole level, written: its scripts, its objects and every kind's, its lighting.
    void Write();

private:
    void AddScripts();
    void AddTextures();
    void AddCamera();
    void AddLights();
    void AddGround();
    void AddCubes();
    void AddCubeScriptMaterial(GameObject& cubeObject, const ListedCube& cube);
    void WriteObjects();
    void WriteLighting();
    void WriteFiles();
    void Release();

    std::vector<ListedLevelScript> m_Scripts;
    std::map<Component*, std::string> m_BehaviourScripts;
    bool m_WantsMaterialByScript = false;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Assets;
    std::vector<std::shared_ptr<void>> m_KindObjects;
    // Transforms given a parent, unlinked before the game objects go.
    std::vector<Transform*> m_Children;
};

// The path of a scene of the build settings.
std::string ScenePathOf(const std::string& name);
// The first build index of the listed scenes (scene 0 is build index 0).
constexpr int32_t kFirstListedSceneIndex = 1;
} // namespace morix
