/*
 * Builds one listed scene in memory and writes it either as a level file with its shared assets
 * file or as a streamed scene bundle. Write drives the fixed steps and, between them, calls the
 * hooks of the kinds the scene holds, which work on this same ListedLevel. Materials, textures and
 * scripts are added to the writer as they are made, while game objects only gather in
 * m_GameObjects until WriteObjects stores them, so later steps can still give them components.
 * Release takes the hierarchy apart and deletes what was made.
 */
#include "Tools/SampleGame/Builder/ListedLevel.h"

#include <algorithm>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Tools/BundleWriter/AssetBundleWriter.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"

namespace morix
{
namespace
{
// The steps of the kinds the scene holds, in the table's order.
template<class Step>
void ForEachKind(const ListedScene& listed, Step step)
{
    // The order comes from kSampleSceneKinds, never from the scene, so hooks of one step run in
    // the same order in every scene. A row without writing, or of a kind the scene lacks, is
    // passed over.
    for (const SampleSceneKindRow& row : kSampleSceneKinds)
        if (const SceneKindWriting* writing = KindWriting(row.kind); writing != nullptr && HoldsKind(listed, row.kind))
            step(*writing);
}

// The full inner angle where the scene's (first) spot light has its smooth edge begin.
float SpotInnerAngleOf(const ListedScene& listed)
{
    // The first spot light decides for the whole scene: with a directional light, a spot of 30 and
    // a spot of 50, the result is 30.
    for (const ListedLight& light : listed.lights)
        if (light.type == SampleLightType::kSpot)
            return light.innerSpotAngle;
    // Without a spot light LitMaterial still stores this zero in its materials.
    return 0.0f;
}

// Null means that the scene goes out as a plain level file. The constructor asks more than once,
// so a kind's bundle function has to give the same answer each time.
const char* BundleOf(const ListedScene& listed)
{
    const char* bundle = nullptr;
    // ForEachKind cannot stop early, so the null test is what lets the first name found win. A
    // kind that answers null leaves the choice to the next one.
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.bundle != nullptr && bundle == nullptr)
            bundle = writing.bundle(listed);
    });
    return bundle;
}
} // namespace

// The constructor also enters this path in the bundle; a scene named "Demo" gives
// "Assets/Scenes/Demo.morix".
std::string ScenePathOf(const std::string& name) { return "Assets/Scenes/" + name + ".morix"; }

// The choice of writer reads m_Bundle, so m_Bundle has to be declared ahead of writer in the
// class. Build index 3 gives "level3" and "sharedassets3.assets"; a bundled scene's serialized
// file takes the scene's name instead of the level's.
ListedLevel::ListedLevel(const BuilderOptions& options_, const SceneConstants& constants_, const ListedScene& listed_,
                         MonoManager& manager_, const AssetFileWriter& sharedAssets, const SampleMeshes& meshes_, Shader& litShader_,
                         int32_t buildIndex_)
    : m_Bundle(BundleOf(listed_) != nullptr ? std::make_unique<AssetBundleWriter>(("BuildPlayer-" + listed_.name + ".sharedAssets").c_str())
                                            : nullptr)
    , options(options_)
    , constants(constants_)
    , listed(listed_)
    , manager(manager_)
    , meshes(meshes_)
    , litShader(litShader_)
    , buildIndex(buildIndex_)
    , levelName("level" + std::to_string(buildIndex_))
    , sharedName("sharedassets" + std::to_string(buildIndex_) + ".assets")
    , writer(m_Bundle != nullptr ? m_Bundle->AddSerializedFile(("BuildPlayer-" + listed_.name).c_str()) : m_LevelWriter)
    , spotInnerAngle(SpotInnerAngleOf(listed_))
{
    // A bundled scene is the bundle's scene file, named as a build names it.
    if (m_Bundle != nullptr)
    {
        m_Bundle->GetBundle().SetAssetBundleName(BundleOf(listed));
        m_Bundle->GetBundle().SetIsStreamedSceneAssetBundle(true);
        m_Bundle->AddRawEntry(ScenePathOf(listed.name).c_str(), 0, 0, 0);
    }
    // Both mappings come before any object is added, so that references to the shared meshes and
    // the lit shader are written as references into the shared assets file. The shader is mapped
    // by its own instance ID to a fixed path ID.
    writer.MapExternalObjects(sharedAssets, kSharedAssetsFileName);
    writer.MapExternalReference(litShader.GetInstanceID(), kSharedAssetsFileName, kLitShaderPathID);
}

// Release empties every list it walks, so after an earlier call nothing is left to do here.
ListedLevel::~ListedLevel() { Release(); }

void ListedLevel::Release()
{
    // Parent links are cut before any game object is deleted, so no transform keeps a pointer to a
    // deleted one. With two children of one parent, the first turn empties the parent's whole list
    // and the second clears an empty one, but each child still needs its own parent pointer reset.
    for (Transform* child : m_Children)
    {
        if (Transform* parent = child->GetParent())
            parent->GetChildrenInternal().clear();
        child->SetParentInternal(nullptr);
    }
    m_Children.clear();
    for (GameObject* gameObject : m_GameObjects)
        DeleteGameObject(gameObject);
    m_GameObjects.clear();
    // Only the list is emptied; nothing is deleted through it.
    m_KindObjects.clear();
    // Assets go last, after the game objects whose components refer to them.
    for (Object* asset : m_Assets)
        Object::Delete(asset);
    m_Assets.clear();
}

// Stores the script at once, so the order of calls is the order of the scripts in the file and,
// for those marked kListed, in the script type table that WriteObjects makes. Duplicates are not
// looked for, so a class is to be added once.
void ListedLevel::AddScript(const char* className, const char* what, ScriptTypeIndex index)
{
    MonoClass* klass = manager.FindClassInAssembly(className, "", kGameAssembly);
    if (klass == nullptr)
        Fail(std::string("the game's ") + what + " script is missing from Assembly-CSharp.dll");
    ListedLevelScript& added = m_Scripts.emplace_back();
    added.className = className;
    added.script = CreateMonoScriptForClass(klass);
    added.typed = index == ScriptTypeIndex::kListed;
    Own(*added.script);
    added.pathID = StoreScript(*added.script, writer, what);
}

// Null means that no AddScript call has named this class yet.
MonoScript* ListedLevel::ScriptOf(const char* className) const
{
    for (const ListedLevelScript& script : m_Scripts)
        if (script.className == className)
            return script.script;
    return nullptr;
}

// The class must have been added by AddScript beforehand, or the build fails here.
MonoBehaviour* ListedLevel::AddBehaviour(GameObject& gameObject, const char* className, const char* what)
{
    MonoScript* script = ScriptOf(className);
    if (script == nullptr)
        Fail(std::string("the ") + what + " of " + listed.name + " has no script " + className);
    MonoBehaviour* behaviour = AddScriptBehaviour(gameObject, *script, what);
    // WriteObjects finds the script type of a stored component through this entry, and
    // BehavioursOf finds the behaviour by it.
    m_BehaviourScripts[behaviour] = className;
    return behaviour;
}

// For a behaviour made without AddBehaviour: unless it is noted, WriteObjects stores it without
// its script's type index and BehavioursOf passes it over.
void ListedLevel::NoteBehaviour(MonoBehaviour& behaviour, const char* className) { m_BehaviourScripts[&behaviour] = className; }

// The result follows the order in which game objects were made, then the order of components on
// each. Behaviours on objects outside m_GameObjects are not found.
std::vector<MonoBehaviour*> ListedLevel::BehavioursOf(const char* className) const
{
    std::vector<MonoBehaviour*> behaviours;
    for (GameObject* gameObject : m_GameObjects)
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            // AddBehaviour and NoteBehaviour enter only MonoBehaviours under these keys, which is
            // what makes the static_cast below valid.
            const auto found = m_BehaviourScripts.find(component);
            if (found != m_BehaviourScripts.end() && found->second == className)
                behaviours.push_back(static_cast<MonoBehaviour*>(component));
        }
    return behaviours;
}

// AddScripts adds the script needed here only when m_WantsMaterialByScript is set by then;
// otherwise AddBehaviour fails.
void ListedLevel::GiveMaterialByScript(GameObject& gameObject, Material& material)
{
    MonoBehaviour* behaviour = AddBehaviour(gameObject, "SampleComponentMaterial", "component-material script");
    // The managed instance is configured now, ahead of WriteObjects, so that the behaviour is
    // stored with its material.
    ManagedMethodCall configure = ConfigurationCall("ConfigureComponentMaterial");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddObject(GetOrCreateManagedObject(&material));
    RunConfiguration(configure, "ConfigureComponentMaterial");
}

GameObject* ListedLevel::MakeGameObject(const char* name) { return MakeGameObjectWith(name, *Make<Transform>()); }

// Takes a transform made by the caller, so that a type derived from Transform can be used. The
// order of calls is the order in which WriteObjects stores the objects.
GameObject* ListedLevel::MakeGameObjectWith(const char* name, Transform& transform)
{
    GameObject* gameObject = Make<GameObject>();
    gameObject->SetName(name);
    gameObject->SetIsActiveInternal(true);
    // The transform has to be the first component, because TransformOf takes index 0 without
    // checking its type.
    gameObject->AppendComponentPair(&transform);
    m_GameObjects.push_back(gameObject);
    return gameObject;
}

Transform& ListedLevel::TransformOf(GameObject& gameObject) const { return *static_cast<Transform*>(gameObject.GetComponentPtrAtIndex(0)); }

// Links both directions by hand and notes the child so that Release can undo it. A child is to get
// a parent only once, since nothing here takes it out of a former parent's list.
void ListedLevel::SetParent(GameObject& child, GameObject& parent)
{
    TransformOf(child).SetParentInternal(&TransformOf(parent));
    TransformOf(parent).GetChildrenInternal().push_back(&TransformOf(child));
    m_Children.push_back(&TransformOf(child));
}

// Makes an empty Shader object that serves only as something to refer to: it is not added to this
// file, and its instance ID is mapped to the given path ID in the shared assets file. Materials
// using it are to be added after this call.
Shader* ListedLevel::SharedShader(int64_t pathID)
{
    Shader* shader = Make<Shader>();
    Own(*shader);
    writer.MapExternalReference(shader->GetInstanceID(), kSharedAssetsFileName, pathID);
    return shader;
}

// Needs the textures of AddTextures. A name in cubeTextures wins, then "white" gives the white
// texture, and any other name falls back to the checker without an error. Each call makes and
// stores a new material, even for a repeated name.
Material* ListedLevel::LitMaterial(const char* name, const std::string& texture, const ColorRGBA& color, bool instanced)
{
    const auto made = cubeTextures.find(texture);
    Texture& shown = made != cubeTextures.end() ? *made->second : texture == "white" ? static_cast<Texture&>(*white) : *checker;
    Material* material = MakeLitMaterial(name, litShader, shown, color);
    // The angle reaches the shader through the material, as AddLights does not set it on the
    // light. It must be in place before Add stores the material.
    material->GetSavedProperties().m_Floats[FastPropertyName("_SpotInnerAngle").GetId()] = spotInnerAngle;
    material->SetEnableInstancing(instanced);
    Own(*material);
    Add(*material, "a material");
    return material;
}

// A path ID of 0 is the writer's sign of failure. The text in what completes the message, as in
// "cannot add a material of Demo".
int64_t ListedLevel::Add(Object& object, const std::string& what, const AssetFileObjectOptions& objectOptions)
{
    const int64_t pathID = writer.AddObject(object, objectOptions);
    if (pathID == 0)
        Fail("cannot add " + what + " of " + listed.name);
    return pathID;
}

// The six walls share one mesh but have a material each. Every wall is scaled equally on all axes,
// so wallHalfSize sets its thickness as well as its width.
void ListedLevel::AddWallRoom(float halfSize, float wallHalfSize, const ColorRGBA (&walls)[6], int32_t layer)
{
    Mesh* wallMesh = MakeLitCubeMesh(constants);
    Own(*wallMesh);
    wallMesh->SetName("Wall");
    Add(*wallMesh, "the wall mesh");
    // This order is also the order of the colours in walls: +X, -X, +Y, -Y, +Z, -Z.
    const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int32_t wall = 0; wall < 6; ++wall)
    {
        Material* wallMaterial = LitMaterial("Wall", "white", walls[wall]);
        GameObject* wallObject = MakeGameObject(("Wall " + std::to_string(wall)).c_str());
        wallObject->SetLayer(layer);
        // With halfSize 5 and wallHalfSize 6 the centre lies 11 out along the normal. For a mesh
        // reaching 1 from its centre, the wall then spans 5 to 17, its inner face at halfSize.
        TransformOf(*wallObject)
            .SetLocalPositionRotationScale(normals[wall] * (halfSize + wallHalfSize), Quaternionf::identity(),
                                           Vector3f(wallHalfSize, wallHalfSize, wallHalfSize));
        AddMeshRenderer(*wallObject, wallMesh, *wallMaterial, false, false);
    }
}

void ListedLevel::AddMeshRenderer(GameObject& gameObject, const Mesh* mesh, const Material& material, bool castShadows, bool receiveShadows)
{
    MeshFilter* filter = Make<MeshFilter>();
    gameObject.AppendComponentPair(filter);
    // Without a mesh the filter is still added, with instance ID 0.
    filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : InstanceID(0));
    MeshRenderer* renderer = Make<MeshRenderer>();
    gameObject.AppendComponentPair(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material.GetInstanceID());
    renderer->SetShadowCastingMode(castShadows ? kShadowCastingOn : kShadowCastingOff);
    renderer->SetReceiveShadows(receiveShadows);
}

// The order carries dependencies: behaviours need their scripts, lit materials need the textures,
// and game objects must be complete before WriteObjects. A hook that makes game objects after that
// step would not get them stored.
void ListedLevel::Write()
{
    AddScripts();
    AddTextures();
    AddCamera();
    AddLights();
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.beforeGround != nullptr)
            writing.beforeGround(*this);
    });
    AddGround();
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.beforeCubes != nullptr)
            writing.beforeCubes(*this);
    });
    AddCubes();
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.afterCubes != nullptr)
            writing.afterCubes(*this);
    });
    WriteObjects();
    WriteLighting();
    WriteFiles();
}

// The scene's scripts, first in the file, each once: those of the kinds whose scripts head the
// file, the one that gives cubes their material when the scene loads, the other kinds', and
// last the one that gives a component its material.
void ListedLevel::AddScripts()
{
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.scriptsFirst && writing.scripts != nullptr)
            writing.scripts(*this);
    });
    // One script serves all such cubes; AddCubeScriptMaterial gives each its own behaviour.
    if (std::any_of(listed.cubes.begin(), listed.cubes.end(), [](const ListedCube& cube) { return cube.scriptMaterial; }))
        AddScript("SampleScriptMaterial", "material");
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (!writing.scriptsFirst && writing.scripts != nullptr)
            writing.scripts(*this);
    });
    // Tested after both passes, so a kind's scripts hook can still set the flag.
    if (m_WantsMaterialByScript)
        AddScript("SampleComponentMaterial", "component-material");
}

// Textures and materials ahead of the renderers that name them.
void ListedLevel::AddTextures()
{
    checker = MakeCheckerTexture(constants);
    white = MakeWhiteTexture();
    Own(*checker);
    Own(*white);
    // The mode is set before Add, which writes the textures.
    if (options.linearColorSpace)
    {
        checker->SetColorSpaceMode(1);
        white->SetColorSpaceMode(1);
    }
    // For build index 3 this is "level3.resS". The options keep a pointer into this string, so it
    // has to outlive the Add calls below.
    const std::string streamedName = levelName + ".resS";
    AssetFileObjectOptions textureOptions;
    textureOptions.streamedDataPath = options.streamedTextures ? streamedName.c_str() : nullptr;
    Add(*checker, "the checker texture", textureOptions);
    Add(*white, "the white texture", textureOptions);
    // A kind's texture has to be in cubeTextures before AddCubes asks for it by name, or the cube
    // shows the checker.
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.textures != nullptr)
            writing.textures(*this);
    });
}

void ListedLevel::AddCamera()
{
    cameraObject = MakeGameObject("Main Camera");
    cameraObject->SetTag(kMainCameraTag);
    TransformOf(*cameraObject).SetLocalPosition(listed.camera.position);
    TransformOf(*cameraObject).SetLocalRotation(listed.camera.rotation);
    camera = Make<Camera>();
    cameraObject->AppendComponentPair(camera);
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(listed.camera.background);
    camera->SetFieldOfView(listed.camera.fieldOfView);
    if (listed.camera.orthographic)
    {
        camera->SetOrthographic(true);
        camera->SetOrthographicSize(listed.camera.orthographicSize);
    }
    camera->SetNearClipPlane(listed.camera.nearClip);
    camera->SetFarClipPlane(listed.camera.farClip);
    camera->SetRenderingPath(static_cast<CameraRenderingPath>(listed.camera.renderingPath));
    camera->SetAllowHDR(listed.camera.hdr);
    camera->SetAllowMSAA(false);
    camera->SetDepth(0.0f);
    camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    // The hooks come last, so that a kind can replace the settings made above.
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.camera != nullptr)
            writing.camera(*this);
    });
}

void ListedLevel::AddLights()
{
    // Indexed by SampleLightType, so the names must keep its order and a new type needs an entry
    // here. The same value is cast to LightType below, so the two enums must agree as well.
    const char* names[] = {"Spot Light", "Directional Light", "Point Light"};
    for (const ListedLight& entry : listed.lights)
    {
        GameObject* lightObject = MakeGameObject(names[static_cast<int32_t>(entry.type)]);
        TransformOf(*lightObject).SetLocalPosition(entry.position);
        TransformOf(*lightObject).SetLocalRotation(entry.rotation);
        Light* light = Make<Light>();
        lightObject->AppendComponentPair(light);
        light->SetType(static_cast<LightType>(entry.type));
        light->SetColor(entry.color);
        light->SetIntensity(entry.intensity);
        light->SetRange(entry.range);
        light->SetSpotAngle(entry.spotAngle);
        light->SetShadowType(entry.shadowType);
        light->SetShadowStrength(entry.shadowStrength);
        light->SetDrawHalo(entry.drawHalo);
        // Appended in listed order, so before the hooks run an entry here has the same index as
        // its ListedLight.
        lights.push_back(light);
    }
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.afterLights != nullptr)
            writing.afterLights(*this);
    });
}

void ListedLevel::AddGround()
{
    if (!listed.hasGround)
        return;
    const SceneGround& ground = listed.ground;
    Material* groundMaterial = LitMaterial("Ground", "white", ground.color);
    GameObject* groundObject = MakeGameObject("Ground");
    // The shared ground mesh is scene 0's square, scaled to this one's sizes.
    TransformOf(*groundObject).SetLocalPosition(Vector3f(ground.centerX, ground.height, ground.centerZ));
    // With a groundSize of 20, a sizeX of 10 gives a scale of 0.5. The height scale stays 1, as
    // the height is set by the position.
    TransformOf(*groundObject).SetLocalScale(Vector3f(ground.sizeX / constants.groundSize, 1.0f, ground.sizeZ / constants.groundSize));
    AddMeshRenderer(*groundObject, meshes.ground, *groundMaterial, false, true);
}

// A texture named by a kind comes before the cube's whiteTexture flag, and the checker is used
// when neither is given. Cubes are named by index, so the third one is "Cube 2".
void ListedLevel::AddCubes()
{
    for (size_t i = 0; i < listed.cubes.size(); ++i)
    {
        const ListedCube& cube = listed.cubes[i];
        // A cube whose script makes its material stores a white one: only the script's shows
        // the listed colour.
        const std::string texture = !cube.kindTexture.empty() ? cube.kindTexture : cube.whiteTexture ? "white" : "checker";
        Material* cubeMaterial = LitMaterial("Cube", texture, cube.scriptMaterial ? ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f) : cube.color);
        GameObject* cubeObject = MakeGameObject(("Cube " + std::to_string(i)).c_str());
        cubeObject->SetLayer(cube.layer);
        TransformOf(*cubeObject).SetLocalPositionRotationScale(cube.position, cube.rotation, cube.scale);
        AddMeshRenderer(*cubeObject, meshes.litCube, *cubeMaterial, cube.castShadows, cube.receiveShadows);
        cubeObject->QueryComponent<MeshRenderer>()->SetLightProbeUsage(cube.lightProbeUsage);
        // The proxy volume usage needs a volume to sample, so the component goes on the cube
        // itself. Reset gives it its default settings first.
        if (cube.lightProbeUsage == kLightProbeUsageProxyVolume)
        {
            LightProbeProxyVolume* volume = Make<LightProbeProxyVolume>();
            volume->Reset();
            cubeObject->AppendComponentPair(volume);
        }
        // The cube is handed to the hook directly because it is not in cubeObjects yet: during
        // cube 2's hook, this loop has put only cubes 0 and 1 there.
        ForEachKind(listed, [&](const SceneKindWriting& writing) {
            if (writing.cube != nullptr)
                writing.cube(*this, i, *cubeObject);
        });
        cubeObjects.push_back(cubeObject);
        if (cube.scriptMaterial)
            AddCubeScriptMaterial(*cubeObject, cube);
    }
}

// The listed colour goes to the script as four floats, in the order red, green, blue, alpha that
// the managed method has to expect.
void ListedLevel::AddCubeScriptMaterial(GameObject& cubeObject, const ListedCube& cube)
{
    MonoBehaviour* behaviour = AddBehaviour(cubeObject, "SampleScriptMaterial", "material script");
    ManagedMethodCall configure = ConfigurationCall("ConfigureScriptMaterial");
    configure.Arguments().AddObject(behaviour->GetInstance());
    configure.Arguments().AddFloat(cube.color.r);
    configure.Arguments().AddFloat(cube.color.g);
    configure.Arguments().AddFloat(cube.color.b);
    configure.Arguments().AddFloat(cube.color.a);
    RunConfiguration(configure, "ConfigureScriptMaterial");
}

// The script type table (the scripts in their order), then the game objects with their
// components, each behaviour naming its script's type.
void ListedLevel::WriteObjects()
{
    // Type indices must exist before the first behaviour is added, since its options carry one.
    // With scripts A, B and C where B is not typed, only A and C get entries, in that order.
    for (ListedLevelScript& script : m_Scripts)
        if (script.typed)
            script.typeIndex = AddStoredScriptReference(writer, script.pathID);
    for (GameObject* gameObject : m_GameObjects)
    {
        Add(*gameObject, "the game object " + std::string(gameObject->GetName()));
        for (int32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(i);
            AssetFileObjectOptions componentOptions;
            // Components that are not noted behaviours keep the default options.
            if (const auto found = m_BehaviourScripts.find(component); found != m_BehaviourScripts.end())
                for (const ListedLevelScript& script : m_Scripts)
                    if (script.className == found->second)
                        componentOptions.scriptTypeIndex = script.typeIndex;
            Add(*component, "a component of " + std::string(gameObject->GetName()), componentOptions);
        }
    }
}

// The lightmap settings and the render settings (flat ambient light, no fog; made without a
// reset, which would look for the built-in spot cookie), with what the kinds add to them.
void ListedLevel::WriteLighting()
{
    LightmapSettings* lightmapSettings = Make<LightmapSettings>();
    Own(*lightmapSettings);
    RenderSettings* lighting = static_cast<RenderSettings*>(ProduceObject(
        RenderSettings::GetStaticTypeRecord(), RenderSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (lighting == nullptr)
        Fail("cannot make the render settings");
    Own(*lighting);
    lighting->SetAmbientMode(kAmbientModeFlat);
    lighting->SetAmbientSkyColor(listed.ambientSkyColor);
    lighting->SetUseFog(false);
    // The hooks run before both settings are added, so their changes are stored.
    ForEachKind(listed, [&](const SceneKindWriting& writing) {
        if (writing.lighting != nullptr)
            writing.lighting(*this, *lightmapSettings, *lighting);
    });
    Add(*lightmapSettings, "the lightmap settings");
    Add(*lighting, "the lighting");
    // These objects are only added here, so whoever put them in the list has to see to their
    // ownership.
    for (Object* object : afterLighting)
        Add(*object, "an object written after the lighting");
}

void ListedLevel::WriteFiles()
{
    // A bundled scene ends in this branch: the preload list and the shared assets file are written
    // only beside a level file.
    if (m_Bundle != nullptr)
    {
        const std::string file = listed.name + ".bundle";
        if (!m_Bundle->Write(Path(options, file.c_str()).c_str()))
            Fail("cannot write " + file);
        return;
    }
    if (!writer.WriteFile(Path(options, levelName.c_str()).c_str()))
        Fail("cannot write " + levelName);
    PreloadData* preload = Make<PreloadData>();
    Own(*preload);
    if (!preloaded.empty())
        preload->SetAssets(preloaded.data(), preloaded.size());
    AssetFileObjectOptions first;
    first.pathID = 1;
    // The preload data must get path ID 1, although it is added last, so whatever a kind adds to
    // sharedWriter earlier has to leave that ID free. Any other result fails before the file is
    // written.
    if (sharedWriter.AddObject(*preload, first) != 1 || !sharedWriter.WriteFile(Path(options, sharedName.c_str()).c_str()))
        Fail("cannot write " + sharedName);
}
} // namespace morix
