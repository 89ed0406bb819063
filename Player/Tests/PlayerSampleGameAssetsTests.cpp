// The sample game's stored meshes, read back in this process through the object store as the
// game reads them: the plain quad, the quantised cube and the drawn cube of "sharedassets0.assets".
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameManagers/PreloadData.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Director/DirectorManager.h"
#include "Runtime/Director/PlayableGraph.h"
#include "Runtime/Director/Tests/Fixtures/DirectorTestGraphs.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsAssets/Textures/TextureImageData.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/Light.h"
#include "Runtime/Rendering/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"
#include "Runtime/Rendering/Settings/Skybox.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/AnimatorController.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Legacy/Animation.h"
#include "Modules/Animation/Playables/AnimatorControllerPlayable.h"
#include "Modules/Animation/Records/AnimatorClipInfo.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Materials/PhysicsMaterial2D.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/Animator/AnimatorEntry.h"
#include "Tools/SampleGame/Scenes/Billboards/BillboardsEntry.h"
#include "Tools/SampleGame/Scenes/Bodies2D/Bodies2DEntry.h"
#include "Tools/SampleGame/Scenes/CameraViews/CameraViewsEntry.h"
#include "Tools/SampleGame/Scenes/Cubemap/CubemapEntry.h"
#include "Tools/SampleGame/Scenes/CustomTexture/CustomTextureEntry.h"
#include "Tools/SampleGame/Scenes/LegacyAnimation/LegacyAnimationEntry.h"
#include "Tools/SampleGame/Scenes/LightProbes/LightProbesEntry.h"
#include "Tools/SampleGame/Scenes/Navigation/NavigationEntry.h"
#include "Tools/SampleGame/Scenes/Reflections/ReflectionsEntry.h"
#include "Tools/SampleGame/Scenes/ScriptMeshes/ScriptMeshesEntry.h"
#include "Tools/SampleGame/Scenes/SpritesUI/SpritesUIEntry.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The scene's script meshes, billboards and 2D bodies: none where it holds none of the kind.
const std::vector<ListedScriptMesh>& ScriptMeshesOf(const ListedScene& scene)
{
    // Static because the function returns a reference: a local vector would be gone by the time
    // the caller loops over it. The same holds for the empty values in the two similar helpers for
    // billboards and 2D bodies.
    static const std::vector<ListedScriptMesh> none;
    const ListedScriptMeshes* meshes = scene.Find<ListedScriptMeshes>();
    return meshes != nullptr ? meshes->meshes : none;
}

const ListedBillboards& BillboardsOf(const ListedScene& scene)
{
    static const ListedBillboards none;
    const ListedBillboards* billboards = scene.Find<ListedBillboards>();
    return billboards != nullptr ? *billboards : none;
}

size_t SpritesTextMeshes(const ListedScene& scene)
{
    // The result is a number, not a flag, because the renderer count of a scene adds it as one of
    // its terms.
    const ListedSpritesUI* sprites = scene.Find<ListedSpritesUI>();
    return sprites != nullptr && sprites->hasTextMesh ? 1 : 0;
}

const std::vector<ListedBody2D>& Bodies2DOf(const ListedScene& scene)
{
    static const std::vector<ListedBody2D> none;
    const ListedBodies2D* bodies = scene.Find<ListedBodies2D>();
    return bodies != nullptr ? bodies->bodies : none;
}
// A store for a test that loads the game's objects, which outlive the store: when the test ends
// (also on a failed assertion) every object loaded from the game's data folder is deleted with
// the store it made, so that a later store's numbers name no object of this one.
class GameObjectsStore
{
public:
    // The store is made here only if the process has none, and only a store made here is destroyed
    // again. The folder must end in a slash, because file names are appended to it as they are.
    explicit GameObjectsStore(std::string folder) : m_Folder(std::move(folder)), m_Own(GetObjectStorePtr() == nullptr)
    {
        if (m_Own)
            CreateObjectStore();
    }
    ~GameObjectsStore()
    {
        // With an error code the directory iterator does not throw when a folder cannot be opened:
        // it becomes the end iterator, so a data folder without "Resources/" just gives no
        // entries.
        std::error_code error;
        for (const std::string& folder : {m_Folder, m_Folder + "Resources/"})
            for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            {
                // Subfolders are passed over here; "Resources/" gets its own turn in the outer
                // loop.
                if (!entry.is_regular_file(error) || entry.path().filename() == "boot.config")
                    continue;
                // Under its path and under its name alone, as a level names its shared assets.
                for (const std::string& path : {entry.path().string(), entry.path().filename().string()})
                {
                    // The list is collected under the store's lock and deleted after the unlock,
                    // from the copy. It is made anew for each path, so no ID from the previous
                    // path is deleted a second time.
                    dynamic_array<InstanceID> ids(kMemTempAlloc);
                    GetObjectStore().Lock();
                    GetObjectStore().CollectInstanceIDsOfFile(String(path.c_str()), ids);
                    GetObjectStore().Unlock();
                    DeleteObjectsBatch(ids.data(), ids.size());
                }
            }
        // Comes after the deletions, since those ask the store which instance IDs belong to which
        // file. A store that was there before the test stays, though the objects loaded from the
        // folder are deleted in that case too.
        if (m_Own)
            DestroyObjectStore();
    }
    // A copy would delete the same objects and destroy the same store a second time.
    GameObjectsStore(const GameObjectsStore&) = delete;
    GameObjectsStore& operator=(const GameObjectsStore&) = delete;

private:
    // Kept as a copy, because the destructor needs the path at the end of the test.
    std::string m_Folder;
    // True when the constructor made the store, and so the destructor must destroy it.
    bool m_Own;
};

// The object stored at the path ID in the file of the data folder, loaded: null when it is
// missing or not of the class.
Object* LoadStored(const std::string& folder, const std::string& file, int64_t pathID, const TypeRecord* type)
{
    // The file is named by its full path, for example the folder followed by "level0". Callers
    // static_cast the result without looking at its class: that holds because an object of another
    // class comes back as null, and a null pointer stays null through the cast.
    const InstanceID id = GetObjectStore().InstanceIDForFileObject(String((folder + file).c_str()), pathID);
    Object* object = LoadObjectByInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(type) ? object : nullptr;
}

// Every object of the class in the file of the data folder, loaded, in file order.
std::vector<Object*> LoadAllStored(const std::string& folder, const std::string& file, const TypeRecord* type)
{
    ObjectStore& store = GetObjectStore();
    // Two parallel arrays, filled in one call: entry i of one is the path ID of the object whose
    // class is entry i of the other. The loop below stops at the shorter one.
    dynamic_array<int64_t> pathIDs(kMemTempAlloc);
    dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
    store.Lock();
    store.ListObjectsAndClassesOfFile(String((folder + file).c_str()), pathIDs, classes);
    store.Unlock();
    // The lock is released before the loading starts, which works from the copied lists. An object
    // that is listed but fails to load leaves a null entry, so the result's size still counts it
    // and a caller that dereferences entries has to expect null.
    std::vector<Object*> found;
    for (size_t i = 0; i < pathIDs.size() && i < classes.size(); ++i)
        if (classes[i] != nullptr && TypeRecord::IsDerivedFrom(classes[i], type))
            found.push_back(LoadStored(folder, file, pathIDs[i], type));
    return found;
}

// The scripts the file's behaviours name, each once, in the order first named.
template<class All>
std::vector<InstanceID> ScriptsNamedByBehaviours(const std::string& file, const All& all)
{
    // A vector with a linear search instead of a set, to keep the order in which the behaviours
    // name the scripts. Behaviours that did not load, and those with script ID 0, add nothing.
    std::vector<InstanceID> scripts;
    for (Object* object : all(file, MonoBehaviour::GetStaticTypeRecord()))
    {
        const InstanceID script = object != nullptr ? static_cast<MonoBehaviour*>(object)->GetScriptInstanceID() : 0;
        if (script != 0 && std::find(scripts.begin(), scripts.end(), script) == scripts.end())
            scripts.push_back(script);
    }
    return scripts;
}

// The script a behaviour names, read from the managers' assets of the data folder, where the
// game's scripts are stored (null, with a failure, when it names another file).
template<class Load>
const MonoScript* StoredScript(InstanceID script, const Load& load)
{
    // The path and the path ID are read under one lock, and the path is copied into a std::string
    // before the unlock. Only the last part of the path is compared, so it makes no difference
    // whether the store gives the bare name or the data folder's full path.
    ObjectStore& store = GetObjectStore();
    store.Lock();
    const std::string path = store.PathOfInstanceID(script).c_str();
    const int64_t pathID = store.PathIDOfInstanceID(script);
    store.Unlock();
    if (std::filesystem::path(path).filename() != "globalgamemanagers.assets")
    {
        // Records a failure without ending the test. The callers skip the null result, so the
        // remaining scripts are still looked at.
        ADD_FAILURE() << "a behaviour's script is stored in " << path;
        return nullptr;
    }
    return static_cast<const MonoScript*>(load("globalgamemanagers.assets", pathID, MonoScript::GetStaticTypeRecord()));
}

TEST(SampleGameAssets, TheSharedAssetsHoldAPlainQuadAQuantisedCubeAndTheDrawnCube)
{
    const std::string path = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/sharedassets0.assets";
    // Remembers whether the store is this test's own, so that one made by other code is not
    // destroyed at the end.
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    // One row of expectations for each stored mesh. The counts follow from the shapes: a quad has
    // 4 vertices and 2 triangles, so 6 indices; a cube with 4 vertices for each of its 6 faces has
    // 24 vertices and 6 x 6 = 36 indices.
    struct Stored
    {
        int64_t pathID;
        const char* name;
        uint8_t compression;
        uint32_t vertices;
        uint32_t indices;
    };
    for (const Stored stored : {Stored{4, "Quad", 0, 4, 6}, Stored{5, "QuantisedCube", 2, 24, 36}, Stored{7, "Cube", 0, 24, 36}})
    {
        // Made anew for each mesh, so a message logged while loading is reported under the mesh
        // that caused it.
        test::LogCapture capture;
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), stored.pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        ASSERT_NE(object, nullptr) << stored.name;
        // Must pass before the cast in the next line, which does not check the class itself. Being
        // an ASSERT it ends the test instead of reading a wrong object as a mesh.
        ASSERT_TRUE(object->IsDerivedFrom(Mesh::GetStaticTypeRecord())) << stored.name;
        const Mesh& mesh = *static_cast<Mesh*>(object);
        EXPECT_STREQ(mesh.GetName(), stored.name);
        EXPECT_EQ(mesh.GetMeshCompression(), stored.compression);
        EXPECT_EQ(mesh.GetVertexCount(), stored.vertices);
        EXPECT_EQ(mesh.GetTotalIndexCount(), stored.indices);
        EXPECT_EQ(mesh.GetIndexFormat(), kMeshIndexFormat16);
        // Each index has to name an existing vertex: for the quad's 4 vertices the highest one
        // allowed is 3, for the cubes' 24 it is 23.
        EXPECT_TRUE(mesh.CheckIndicesBelow(stored.vertices));
        EXPECT_TRUE(capture.Messages().empty()) << stored.name;
        // The mesh is deleted while its store still exists, as a loaded object would otherwise
        // outlive it.
        DeleteObjectByInstanceID(instanceID, false);
    }
    if (ownStore)
        DestroyObjectStore();
}

TEST(SampleGameAssets, TheSceneCarriesLightmapSettingsWithoutLightmaps)
{
    const std::string path = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/level0";
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    // Starts before the load, so that the check for an empty log below covers the reading of the
    // settings as well.
    test::LogCapture capture;
    const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 100);
    Object* object = LoadObjectByInstanceID(instanceID);
    ASSERT_NE(object, nullptr);
    ASSERT_TRUE(object->IsDerivedFrom(LightmapSettings::GetStaticTypeRecord()));
    const LightmapSettings& settings = *static_cast<LightmapSettings*>(object);
    EXPECT_TRUE(settings.GetLightmaps().empty());
    EXPECT_EQ(settings.GetLightmapsMode(), kLightmapsModeDirectional);
    // Compared exactly: 1.0 has an exact float form, so a value read back as stored needs no
    // tolerance.
    EXPECT_EQ(settings.GetSharedData().GetGISettings().m_IndirectOutputScale, 1.0f);
    EXPECT_TRUE(settings.GetSharedData().GetGISettings().m_EnableRealtimeLightmaps);
    EXPECT_TRUE(settings.GetUseShadowmask());
    EXPECT_TRUE(settings.GetEnlightenSceneMapping().IsEmpty());
    EXPECT_TRUE(capture.Messages().empty());
    DeleteObjectByInstanceID(instanceID, false);
    if (ownStore)
        DestroyObjectStore();
}

// "sharedassets0.assets" and "globalgamemanagers.assets" (where the scripts are), as the levels
// name them, mapped to the data folder's files while it lives.
struct SharedAssetsMapping
{
    // Needs an existing store, so it has to be constructed after the one the test makes. The key
    // is the bare file name a level uses, the target the same name under the data folder, which
    // must end in a slash.
    explicit SharedAssetsMapping(const std::string& folder)
    {
        for (const char* from : kFrom)
            GetObjectStore().SetPathRemap(String(from), String((folder + from).c_str()));
    }
    ~SharedAssetsMapping()
    {
        // The test's own store may be gone already, and its mapping with it.
        if (ObjectStore* store = GetObjectStorePtr())
            for (const char* from : kFrom)
                store->SetPathRemap(String(from), String());
    }
    // Both the constructor and the destructor loop over this list, so a name added here is mapped
    // and unmapped alike.
    static constexpr const char* kFrom[] = {"sharedassets0.assets", "globalgamemanagers.assets"};
};

// The drawn cube as the builder stored it, against the scene file the screenshot checker casts
// its rays through: every vertex on its face's plane with the uv the face's axes give, the
// bounds of the half-size-1 cube; the checker texture texel by texel; the material's colour and
// texture.
TEST(SampleGameAssets, TheDrawnCubeItsTextureAndMaterialAreTheSceneFilesConstants)
{
    // The expectations come from the scene file and not from numbers written here, so a change of
    // that file needs the stored game to be built again before this test can pass.
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    const bool ownStore = GetObjectStorePtr() == nullptr;
    if (ownStore)
        CreateObjectStore();
    // The level names its shared assets as the player finds them, in its working directory (the
    // data folder): mapped there, since this process runs elsewhere.
    const SharedAssetsMapping mapping(folder);
    test::LogCapture capture;
    // Ties LoadStored to this test's folder, so that the calls below name only a file, a path ID
    // and a class.
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) {
        return LoadStored(folder, file, pathID, type);
    };

    const Mesh* cube = static_cast<Mesh*>(load("sharedassets0.assets", 7, Mesh::GetStaticTypeRecord()));
    ASSERT_NE(cube, nullptr);
    const uint32_t count = cube->GetVertexCount();
    ASSERT_EQ(count, 24u);
    std::vector<Vector3f> positions(count), normals(count);
    // Two floats a vertex, so vertex i has its u at 2 * i and its v at 2 * i + 1.
    std::vector<float> uvs(count * 2);
    cube->GetVertices(positions.data());
    cube->GetNormals(normals.data());
    cube->GetUVs(0, uvs.data(), 2);
    // Counts the vertices found on each face. The total of 24 alone would also fit a cube with 5
    // vertices on one face and 3 on another.
    int perFace[6] = {};
    for (uint32_t i = 0; i < count; ++i)
    {
        // The normal decides the face. The limit is on the squared distance, so 1e-10 lets a
        // normal be off by less than 1e-5. The value -1 stays when no face matches, and the
        // assertion below then ends the test before the face is used as an index.
        int face = -1;
        for (int f = 0; f < 6; ++f)
            if (SqrMagnitude(normals[i] - scene.faceNormal[f]) < 1e-10f)
                face = f;
        ASSERT_GE(face, 0) << "vertex " << i << " has no face of the scene file";
        ++perFace[face];
        // On a cube of half size 1 the corner lies at distance 1 along its face's normal and at 1
        // or -1 along the face's u axis. The uv maps that range to 0..1: a dot product of -1 gives
        // (-1 + 1) * 0.5 = 0, and one of 1 gives 1.
        EXPECT_NEAR(Dot(positions[i], scene.faceNormal[face]), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(std::fabs(Dot(positions[i], scene.faceU[face])), 1.0f, 1e-6f) << i;
        EXPECT_NEAR(uvs[2 * i], (Dot(positions[i], scene.faceU[face]) + 1.0f) * 0.5f, 1e-6f) << i;
        EXPECT_NEAR(uvs[2 * i + 1], (Dot(positions[i], scene.faceV[face]) + 1.0f) * 0.5f, 1e-6f) << i;
    }
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(perFace[f], 4) << "face " << f;
    // The extent is half the size, so 1 here means bounds two units wide.
    EXPECT_NEAR(cube->GetBounds().GetExtent().x, 1.0f, 1e-6f);
    EXPECT_NEAR(cube->GetBounds().GetExtent().y, 1.0f, 1e-6f);
    EXPECT_NEAR(cube->GetBounds().GetExtent().z, 1.0f, 1e-6f);

    const Texture2D* texture = static_cast<Texture2D*>(load("level0", 101, Texture2D::GetStaticTypeRecord()));
    ASSERT_NE(texture, nullptr);
    EXPECT_STREQ(texture->GetName(), "Checker");
    // The sizes are asserted because the texel loop below runs to the scene file's size and reads
    // the image data without a bounds check.
    ASSERT_EQ(texture->GetDataWidth(), scene.textureSize);
    ASSERT_EQ(texture->GetDataHeight(), scene.textureSize);
    EXPECT_EQ(texture->GetTextureFormat(), kTexFormatRGBA32);
    EXPECT_EQ(texture->GetMipmapCount(), 1);
    EXPECT_EQ(texture->GetSettings().filterMode, 0);
    EXPECT_EQ(texture->GetSettings().wrapU, 0);
    EXPECT_EQ(texture->GetSettings().wrapV, 0);
    ASSERT_NE(texture->GetImageData(), nullptr);
    // Rows follow each other with 4 bytes a texel. In a texture 8 wide, texel (3, 1) starts at
    // byte 4 * (1 * 8 + 3) = 44, and its colour is entry (3 + 1) % 2 = 0 of the two.
    const uint8_t* texels = texture->GetImageData()->GetData();
    for (int32_t y = 0; y < scene.textureSize; ++y)
    {
        for (int32_t x = 0; x < scene.textureSize; ++x)
        {
            const ColorRGBA& color = scene.textureColors[(x + y) % 2];
            // Each channel goes from 0..1 to a byte by rounding and not by cutting off: 0.5 * 255
            // = 127.5 has to be stored as 128.
            const float expected[4] = {color.r, color.g, color.b, color.a};
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(texels[4 * (y * scene.textureSize + x) + c], static_cast<uint8_t>(std::lround(expected[c] * 255.0f)))
                    << x << "," << y << " channel " << c;
        }
    }

    Material* material = static_cast<Material*>(load("level0", 102, Material::GetStaticTypeRecord()));
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Checker");
    // The saved properties are looked up by the ID of a property name. Asserting that the entry
    // was found comes before the iterator is dereferenced, here and for the texture below.
    const MorixPropertySheet& saved = material->GetSavedProperties();
    const auto color = saved.m_Colors.find(FastPropertyName("_Color").GetId());
    ASSERT_NE(color, saved.m_Colors.end());
    EXPECT_EQ(color->second.r, scene.materialColor.r);
    EXPECT_EQ(color->second.g, scene.materialColor.g);
    EXPECT_EQ(color->second.b, scene.materialColor.b);
    EXPECT_EQ(color->second.a, scene.materialColor.a);
    const auto mainTex = saved.m_TexEnvs.find(FastPropertyName("_MainTex").GetId());
    ASSERT_NE(mainTex, saved.m_TexEnvs.end());
    // Equal instance IDs show that the material's reference leads to the very texture checked
    // above, not to another one with the same contents.
    EXPECT_EQ(mainTex->second.m_Texture.GetInstanceID(), texture->GetInstanceID());
    // Checks merely that the material names some shader.
    EXPECT_NE(material->GetShaderID(), InstanceID());
    // Failures are added one for each message, so the report shows the text of everything that was
    // logged.
    for (const std::string& message : capture.Messages())
        ADD_FAILURE() << "logged: " << message;
    // The objects outlive the store: gone with it, so that a later store's numbers name no
    // object of this one.
    for (const InstanceID id : {material->GetShaderID(), material->GetInstanceID(), texture->GetInstanceID(), cube->GetInstanceID()})
        DeleteObjectByInstanceID(id, false);
    // The objects were deleted just before, while the store was there. The mapping is destroyed
    // after this line, when the function returns, which is why its destructor asks whether a store
    // still exists.
    if (ownStore)
        DestroyObjectStore();
}
// The rest of the drawn scene as the builder stored it, read back through the loaders against
// the scene file: the camera, the light and its shadows (bias and normal bias as a new light has
// them), the cube casting and not receiving, the ground's mesh, renderer, white texture and
// material, and the project's shadow settings (every quality level: hard shadows, one cascade,
// the file's distance; no tier with cascaded shadow maps).
TEST(SampleGameAssets, TheCameraLightGroundAndShadowSettingsAreTheSceneFilesConstants)
{
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    // Declared before the mapping for two reasons: the mapping needs the store, and locals are
    // destroyed in reverse order, so the remaps are taken back before the objects and the store
    // go.
    GameObjectsStore objects(folder);
    // The level names its shared assets as the player finds them, in its working directory (the
    // data folder): mapped there, since this process runs elsewhere.
    const SharedAssetsMapping mapping(folder);
    test::LogCapture capture;
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) {
        return LoadStored(folder, file, pathID, type);
    };
    // Exact comparison of the four channels: the expected colours are meant to come back from the
    // stored file unchanged.
    const auto sameColor = [](const ColorRGBA& a, const ColorRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };

    Camera* camera = static_cast<Camera*>(load("level0", 200, Camera::GetStaticTypeRecord()));
    Light* light = static_cast<Light*>(load("level0", 600, Light::GetStaticTypeRecord()));
    const MeshRenderer* cube = static_cast<MeshRenderer*>(load("level0", 300, MeshRenderer::GetStaticTypeRecord()));
    const MeshRenderer* ground = static_cast<MeshRenderer*>(load("level0", 500, MeshRenderer::GetStaticTypeRecord()));
    const Texture2D* white = static_cast<Texture2D*>(load("level0", 400, Texture2D::GetStaticTypeRecord()));
    const Material* groundMaterial = static_cast<Material*>(load("level0", 401, Material::GetStaticTypeRecord()));
    const Mesh* groundMesh = static_cast<Mesh*>(load("sharedassets0.assets", 8, Mesh::GetStaticTypeRecord()));
    // In the managers' file the path ID is the manager's slot plus one, since the slots count from
    // 0 and the path IDs from 1. Slot 0 would be object 1.
    const QualitySettings* quality =
        static_cast<QualitySettings*>(load("globalgamemanagers", kManagerSlotQualitySettings + 1, QualitySettings::GetStaticTypeRecord()));
    const GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        load("globalgamemanagers", kManagerSlotGraphicsSettings + 1, GraphicsSettings::GetStaticTypeRecord()));
    // All the pointers are asserted before the table below is built, because its initialisers call
    // through them at once and not when a row is compared.
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(light, nullptr);
    ASSERT_NE(cube, nullptr);
    ASSERT_NE(ground, nullptr);
    ASSERT_NE(white, nullptr);
    ASSERT_NE(groundMaterial, nullptr);
    ASSERT_NE(groundMesh, nullptr);
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(graphics, nullptr);

    const ShadowSettings& shadows = light->GetLightData().shadows;
    // A row of the table. Flags, integers and floats are all turned into double, so that one loop
    // can compare them and name the row that differs.
    struct Field
    {
        const char* name;
        double stored;
        double expected;
    };
    // The comparison is exact, so an expected float constant has to be written as a float first:
    // double(0.05f) is about 0.0500000007 and would differ from the double 0.05. Colour rows hold
    // the result of a comparison, hence the expected 1.0. The texel row tests the image data for
    // null first, so missing data shows up as a 0 in the report and not as a crash.
    const Field fields[] = {
        {"camera clear flags", double(camera->GetClearFlags()), scene.hasSky ? 1.0 : 2.0},
        {"camera background", double(sameColor(camera->GetBackgroundColor(), scene.background)), 1.0},
        {"camera field of view", double(camera->GetFieldOfView()), double(scene.fieldOfView)},
        {"camera near", double(camera->GetNearClipPlane()), double(scene.nearClip)},
        {"camera far", double(camera->GetFarClipPlane()), double(scene.farClip)},
        {"camera HDR", double(camera->GetAllowHDR()), 0.0},
        {"camera MSAA", double(camera->GetAllowMSAA()), 0.0},
        {"camera depth", double(camera->GetDepth()), 0.0},
        {"light type", double(static_cast<int>(light->GetType())), double(static_cast<int>(LightType::Directional))},
        {"light colour", double(sameColor(light->GetColor(), scene.lightColor)), 1.0},
        {"light intensity", double(light->GetIntensity()), double(scene.lightIntensity)},
        {"light shadow type", double(shadows.m_Type), double(scene.lightShadowType)},
        {"light shadow strength", double(shadows.m_Strength), double(scene.lightShadowStrength)},
        {"light shadow bias", double(shadows.m_Bias), double(0.05f)},
        {"light shadow normal bias", double(shadows.m_NormalBias), double(0.4f)},
        {"cube casts", double(cube->GetShadowCastingMode()), 1.0},
        {"cube receives", double(cube->GetRenderData().GetReceiveShadows()), 0.0},
        {"ground casts", double(ground->GetShadowCastingMode()), 0.0},
        {"ground receives", double(ground->GetRenderData().GetReceiveShadows()), 1.0},
        {"ground vertices", double(groundMesh->GetVertexCount()), 4.0},
        {"ground indices", double(groundMesh->GetTotalIndexCount()), 6.0},
        {"ground width", double(groundMesh->GetBounds().GetExtent().x * 2.0f), double(scene.groundSize)},
        {"ground depth", double(groundMesh->GetBounds().GetExtent().z * 2.0f), double(scene.groundSize)},
        {"ground thickness", double(groundMesh->GetBounds().GetExtent().y), 0.0},
        {"ground texture size", double(white->GetDataWidth() * white->GetDataHeight()), 1.0},
        {"ground texel",
         double(white->GetImageData() != nullptr && white->GetImageData()->GetData()[0] == 255 &&
                white->GetImageData()->GetData()[1] == 255 && white->GetImageData()->GetData()[2] == 255),
         1.0},
    };
    // EXPECT and not ASSERT, so one run reports each row that differs.
    for (const Field& field : fields)
        EXPECT_EQ(field.stored, field.expected) << field.name;
    EXPECT_STREQ(groundMaterial->GetName(), "Ground");
    const MorixPropertySheet& saved = groundMaterial->GetSavedProperties();
    const auto color = saved.m_Colors.find(FastPropertyName("_Color").GetId());
    ASSERT_NE(color, saved.m_Colors.end());
    EXPECT_TRUE(sameColor(color->second, scene.groundColor));
    const auto mainTex = saved.m_TexEnvs.find(FastPropertyName("_MainTex").GetId());
    ASSERT_NE(mainTex, saved.m_TexEnvs.end());
    // The ground's material must name the one-texel texture checked in the table, and the renderer
    // must name this material, which ties the three objects together.
    EXPECT_EQ(mainTex->second.m_Texture.GetInstanceID(), white->GetInstanceID());
    EXPECT_EQ(ground->GetMaterialCount(), 1);
    EXPECT_EQ(ground->GetMaterialID(0), groundMaterial->GetInstanceID());

    // The project's levels (the listed scenes' own follow them) and the tiers no listed scene
    // plays under.
    size_t listedLevels = 0;
    // Marks the tiers that a listed scene sets for itself. Those are compared with the scene's own
    // values in the test of the listed scenes.
    bool listedTier[kGraphicsTierCount] = {};
    for (const ListedScene& listed : scene.scenes)
    {
        listedLevels += listed.hasQuality ? 1 : 0;
        if (listed.hasTier)
            listedTier[listed.tier.tier] = true;
    }
    // Guarantees that at least one level is left for the loop below, which would otherwise pass
    // without having checked anything.
    ASSERT_GT(quality->GetLevels().size(), listedLevels);
    // The sum on the left avoids subtracting unsigned numbers. With 6 levels, 2 of them from
    // listed scenes, i runs from 0 to 3 and the levels 4 and 5 are left out.
    for (size_t i = 0; i + listedLevels < quality->GetLevels().size(); ++i)
    {
        const QualitySetting& level = quality->GetLevels()[i];
        EXPECT_EQ(level.shadows, 1) << level.name.c_str();
        EXPECT_EQ(level.shadowCascades, 1) << level.name.c_str();
        EXPECT_EQ(level.shadowDistance, scene.shadowDistance) << level.name.c_str();
    }
    for (int32_t tier = 0; tier < kGraphicsTierCount; ++tier)
        if (!listedTier[tier])
        {
            EXPECT_FALSE(graphics->GetTierSettings(tier).useCascadedShadowMaps) << tier;
        }

    // The sky the camera clears to: the render settings' material in the scene file's three sky
    // colours, and the gradient shader in the shared assets.
    ASSERT_TRUE(scene.hasSky);
    // Loaded after the check that the scene file has a sky, for the level holds these objects on
    // its account. The expected clear flags of the camera in the table above depend on the same
    // value.
    const RenderSettings* lighting = static_cast<RenderSettings*>(load("level0", 701, RenderSettings::GetStaticTypeRecord()));
    Material* sky = static_cast<Material*>(load("level0", 700, Material::GetStaticTypeRecord()));
    const Shader* skyShader = static_cast<Shader*>(load("sharedassets0.assets", 9, Shader::GetStaticTypeRecord()));
    ASSERT_NE(lighting, nullptr);
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(skyShader, nullptr);
    EXPECT_EQ(lighting->GetSkyboxMaterialID(), sky->GetInstanceID());
    // Without a device here the shader loads unsupported and the material falls back to the
    // default shader: only that it names one is checked.
    EXPECT_NE(sky->GetShaderID(), InstanceID());
    EXPECT_STREQ(skyShader->GetName(), "Skybox/Gradient");
    const MorixPropertySheet& skyColors = sky->GetSavedProperties();
    const std::pair<const char*, ColorRGBA> skyExpected[] = {
        {"_SkyTopColor", scene.skyTop}, {"_SkyHorizonColor", scene.skyHorizon}, {"_SkyBottomColor", scene.skyBottom}};
    // The name is streamed into both checks, so a failure tells which of the three colours is
    // missing or wrong.
    for (const auto& [name, expected] : skyExpected)
    {
        const auto stored = skyColors.m_Colors.find(FastPropertyName(name).GetId());
        ASSERT_NE(stored, skyColors.m_Colors.end()) << name;
        EXPECT_TRUE(sameColor(stored->second, expected)) << name;
    }
    // The camera's and the cube's game objects come with the game's scripts, which this process
    // does not load.
    for (const std::string& message : capture.Messages())
        if (message.find("The referenced script on this Behaviour is missing!") == std::string::npos)
            ADD_FAILURE() << "logged: " << message;
}
// Every scene the scene file lists, read back from the level the builder wrote for it (level1,
// level2, ... in the build settings' order) against its entry: the camera, each light (kind,
// colour, intensity, place, range, cone, shadow), the renderers of the ground, cubes and their
// shadow flags, the instanced cubes' material, the flat ambient light, and the quality level and
// graphics tier the scene plays under.
// The game's sound as the engine's loaders read it back: the audio settings, the clip's metadata
// and its range of level0.res (a RIFF WAV past the file's first byte), the mixer's groups found
// by name with the fader and echo values of its one snapshot, the inactive Speaker's source and
// the camera's listener, each equal to the scene file's constants.
TEST(SampleGameAssets, TheSoundsObjectsAreTheSceneFilesConstants)
{
    // Without a sound section the comparisons below would have nothing to go by, so the test stops
    // early if the scene file has none.
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    ASSERT_TRUE(scene.hasSound);
    const SceneSound& sound = scene.sound;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    GameObjectsStore objects(folder);
    const SharedAssetsMapping mapping(folder);
    // The same file can be asked for objects of different classes; each call names the class it
    // expects, and a wrong path ID therefore shows as a null in the assertions below.
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) {
        return LoadStored(folder, file, pathID, type);
    };
    const AudioManager* manager =
        static_cast<AudioManager*>(load("globalgamemanagers", kManagerSlotAudioManager + 1, AudioManager::GetStaticTypeRecord()));
    AudioClip* clip = static_cast<AudioClip*>(load("level0", 900, AudioClip::GetStaticTypeRecord()));
    AudioMixer* mixer = static_cast<AudioMixer*>(load("level0", 901, AudioMixer::GetStaticTypeRecord()));
    AudioMixerGroup* master = static_cast<AudioMixerGroup*>(load("level0", 902, AudioMixerGroup::GetStaticTypeRecord()));
    AudioMixerGroup* effects = static_cast<AudioMixerGroup*>(load("level0", 903, AudioMixerGroup::GetStaticTypeRecord()));
    GameObject* speaker = static_cast<GameObject*>(load("level0", 905, GameObject::GetStaticTypeRecord()));
    Transform* speakerTransform = static_cast<Transform*>(load("level0", 906, Transform::GetStaticTypeRecord()));
    AudioSource* source = static_cast<AudioSource*>(load("level0", 907, AudioSource::GetStaticTypeRecord()));
    AudioListener* listener = static_cast<AudioListener*>(load("level0", 908, AudioListener::GetStaticTypeRecord()));
    Camera* camera = static_cast<Camera*>(load("level0", 200, Camera::GetStaticTypeRecord()));
    // These assertions come before the first use of the pointers: the stored WAV is found through
    // the clip, and the table calls through the rest.
    ASSERT_NE(manager, nullptr);
    ASSERT_NE(clip, nullptr);
    ASSERT_NE(mixer, nullptr);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(effects, nullptr);
    ASSERT_NE(speaker, nullptr);
    ASSERT_NE(speakerTransform, nullptr);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(camera, nullptr);

    // The stored WAV: a RIFF header at the clip's offset and 4 bytes a frame after its 44.
    const StreamedResource& resource = clip->GetResource();
    // Reads the whole resource file by plain file access, outside the object store. The lambda
    // gives an empty string when the file does not open, and the size check below then fails with
    // a clear message.
    const std::string bytes = [&] {
        std::FILE* file = std::fopen((folder + "level0.res").c_str(), "rb");
        std::string read;
        if (file == nullptr)
            return read;
        char buffer[4096];
        // fread returns the number of bytes it got, so the last, shorter block is appended with
        // its true length and 0 ends the loop.
        for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), file)) > 0;)
            read.append(buffer, n);
        std::fclose(file);
        return read;
    }();
    // Rounded to whole frames, as length times rate need not be a whole number. Half a second at
    // 48000 Hz makes 24000 frames, and with 2 channels of 16 bits, 4 bytes a frame, the resource
    // must hold 44 + 24000 * 4 = 96044 bytes.
    const double frames = std::round(double(sound.length) * sound.sampleRate);
    // The clip's range has to lie within the file before the table reads the header from it:
    // std::string::compare throws when its start lies past the end.
    ASSERT_GE(bytes.size(), resource.m_Offset + resource.m_Size);
    const AudioMixerConstant* constant = mixer->GetConstant();
    ASSERT_NE(constant, nullptr);
    // The sizes are asserted because the code below uses fixed indices: group 0 for the master,
    // group 1 for the effects group, and snapshot and effect 0.
    ASSERT_EQ(constant->groups.size(), 2u);
    ASSERT_EQ(constant->snapshots.size(), 1u);
    ASSERT_EQ(constant->effects.size(), 1u);
    // The snapshot holds one flat array of values. Groups and effects do not store their numbers
    // themselves but an index into it, so a fader is read as values[volumeIndex] and an echo
    // parameter as values[parameterIndices[i]].
    const float* values = constant->snapshots[0].values.data();
    const EffectConstant& echo = constant->effects[0];
    // The table reads the entries 0, 1, 3 and 4, so five have to be there.
    ASSERT_EQ(echo.parameterIndices.size(), 5u);
    dynamic_array<GUID> found(kMemTempAlloc);
    // Searches by the name from the scene file. The table then wants exactly one match and
    // compares its GUID with that of the loaded group, which checks the lookup and the stored ID
    // together.
    FindAudioMixerGroupsByPath(*constant, sound.groupName.c_str(), found);
    const uint32_t effectsIndex = FindAudioMixerGroupIndex(*constant, effects->GetGroupID());
    const AudioSettings& settings = manager->GetSettings();
    const Vector3f at = speakerTransform->GetLocalPosition();
    struct Field
    {
        const char* name;
        double stored;
        double expected;
    };
    // Rows that compare names, pointers or IDs hold a truth value and expect 1.0. The clip length
    // is narrowed to float before it is widened again, because the getter's value has float
    // precision and a full double quotient could differ from it in the last digits.
    const Field fields[] = {
        {"sample rate", double(settings.sampleRate), double(sound.sampleRate)},
        {"DSP buffer size", double(settings.dspBufferSize), double(sound.dspBufferSize)},
        {"speaker mode", double(settings.speakerMode), double(sound.speakerMode)},
        {"audio disabled", double(settings.disableAudio), 0.0},
        {"volume", double(settings.volume), 1.0},
        {"real voices", double(settings.realVoiceCount), 32.0},
        {"clip name", double(std::string(clip->GetName()) == sound.clipName), 1.0},
        {"clip channels", double(clip->GetChannelCount()), 2.0},
        {"clip frequency", double(clip->GetFrequency()), double(sound.sampleRate)},
        {"clip bits", double(clip->GetBitsPerSample()), 16.0},
        {"clip length", double(clip->GetLengthSeconds()), double(float(frames / sound.sampleRate))},
        {"clip load type", double(clip->m_LoadType), 0.0},
        {"clip preloads", double(clip->GetPreloadAudioData()), 1.0},
        {"clip resource file", double(std::string(resource.m_Source.c_str()) == "level0.res"), 1.0},
        {"clip resource after the first byte", double(resource.m_Offset > 0), 1.0},
        {"clip resource size", double(resource.m_Size), 44.0 + frames * 4.0},
        {"clip resource is a WAV",
         double(bytes.compare(resource.m_Offset, 4, "RIFF") == 0 && bytes.compare(resource.m_Offset + 8, 4, "WAVE") == 0), 1.0},
        {"mixer name", double(std::string(mixer->GetName()) == sound.mixerName), 1.0},
        {"mixer output (the device)", double(mixer->GetOutputAudioMixerGroup() == nullptr), 1.0},
        {"master group", double(mixer->GetMasterGroup() == master), 1.0},
        {"master's one child", double(master->GetChildren().size() == 1 && master->GetChildren()[0].Get() == effects), 1.0},
        {"group found by name", double(found.size() == 1 && found[0] == effects->GetGroupID()), 1.0},
        {"group's index by its GUID", double(effectsIndex), 1.0},
        {"group's mixer", double(effects->GetAudioMixer() == mixer), 1.0},
        {"group fader (dB)", double(values[constant->groups[1].volumeIndex]), double(sound.groupVolume)},
        {"master fader (dB)", double(values[constant->groups[0].volumeIndex]), 0.0},
        {"echo type", double(echo.type), 6.0},
        {"echo group", double(echo.groupConstantIndex), 1.0},
        {"echo delay", double(values[echo.parameterIndices[0]]), double(sound.echoDelay)},
        {"echo decay", double(values[echo.parameterIndices[1]]), double(sound.echoDecay)},
        {"echo dry", double(values[echo.parameterIndices[3]]), double(sound.echoDry)},
        {"echo wet", double(values[echo.parameterIndices[4]]), double(sound.echoWet)},
        {"snapshot found", double(mixer->FindSnapshot("Snapshot") != nullptr), 1.0},
        {"speaker name", double(std::string(speaker->GetName()) == "Speaker"), 1.0},
        {"speaker stored inactive", double(speaker->IsActive()), 0.0},
        {"speaker at the camera",
         double(at.x == scene.cameraPosition.x && at.y == scene.cameraPosition.y && at.z == scene.cameraPosition.z), 1.0},
        {"source clip", double(source->GetClip() == clip), 1.0},
        {"source output group", double(source->GetOutputAudioMixerGroup() == effects->GetInstanceID()), 1.0},
        {"source spatial blend", double(source->GetSpatialBlend()), 0.0},
        {"source volume", double(source->GetVolume()), double(sound.sourceVolume)},
        {"source plays on awake", double(source->GetPlayOnAwake()), 1.0},
        {"source loops", double(source->GetLoop()), 0.0},
        {"source on the speaker", double(source->GetGameObjectPtr() == speaker), 1.0},
        {"listener on the camera", double(listener->GetGameObjectPtr() == camera->GetGameObjectPtr()), 1.0},
    };
    // Each row is compared even after a failure, so a single run shows all the differences between
    // the stored sound and the scene file.
    for (const Field& field : fields)
        EXPECT_EQ(field.stored, field.expected) << field.name;
}

// The game's scripts as a game's build stores them: together in the managers' assets, one
// script a class, and none in a scene's file (a find of a class's script then opens no level);
// the first scene's behaviours name them there.
TEST(SampleGameAssets, TheScriptsAreStoredOnceAClassWithTheManagersAssets)
{
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    GameObjectsStore objects(folder);
    const SharedAssetsMapping mapping(folder);
    test::LogCapture capture;
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) {
        return LoadStored(folder, file, pathID, type);
    };
    const auto all = [&](const std::string& file, const TypeRecord* type) { return LoadAllStored(folder, file, type); };

    // One text for each script, made of assembly, namespace and class, so two classes of the same
    // name in different assemblies or namespaces do not count as duplicates.
    std::vector<std::string> classes;
    for (Object* object : all("globalgamemanagers.assets", MonoScript::GetStaticTypeRecord()))
    {
        ASSERT_NE(object, nullptr);
        const MonoScript& script = *static_cast<MonoScript*>(object);
        classes.push_back(std::string(script.GetAssemblyName().c_str()) + " " + script.GetNamespace().c_str() + "." +
                          script.GetScriptClassName().c_str());
    }
    ASSERT_FALSE(classes.empty());
    // Sorting a copy puts equal names side by side, where adjacent_find sees them; it returns the
    // end when no two neighbours are equal.
    std::vector<std::string> sorted = classes;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a class has two stored scripts";
    // Runs up to and including the number of listed scenes, since level0 is the first scene and
    // the listed ones follow from level1: with 3 listed scenes the files are level0 to level3.
    for (size_t level = 0; level <= scene.scenes.size(); ++level)
        EXPECT_TRUE(all("level" + std::to_string(level), MonoScript::GetStaticTypeRecord()).empty()) << "level" << level;

    std::vector<std::string> named;
    // The list holds each script ID once. A count of exactly 1 for a class name below therefore
    // means that the behaviours using the class share one stored script object, however many they
    // are.
    for (const InstanceID script : ScriptsNamedByBehaviours("level0", all))
        if (const MonoScript* stored = StoredScript(script, load))
            named.push_back(stored->GetScriptClassName().c_str());
    for (const char* expected : {"SampleDriver", "SampleSpinner"})
        EXPECT_EQ(std::count(named.begin(), named.end(), std::string(expected)), 1) << expected;
    // The message about a missing script is expected in this process; anything else that was
    // logged is a failure.
    for (const std::string& message : capture.Messages())
        if (message.find("The referenced script on this Behaviour is missing!") == std::string::npos)
            ADD_FAILURE() << "logged: " << message;
}

// Walks the listed scenes and compares each level with its entry, kind by kind. Objects of a class
// come back in file order, so much of the test relies on the order in which the level stores them:
// the lights, the probes, the 2D boxes and above all the renderers are matched by position and not
// by name.
TEST(SampleGameAssets, TheListedScenesAreTheSceneFilesEntries)
{
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    ASSERT_FALSE(scene.scenes.empty());
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    GameObjectsStore objects(folder);
    const SharedAssetsMapping mapping(folder);
    test::LogCapture capture;
    // Held as a reference for the lookups further down. GameObjectsStore above has made sure that
    // a store exists.
    ObjectStore& store = GetObjectStore();
    const auto load = [&](const std::string& file, int64_t pathID, const TypeRecord* type) {
        return LoadStored(folder, file, pathID, type);
    };
    const auto all = [&](const std::string& file, const TypeRecord* type) { return LoadAllStored(folder, file, type); };
    const auto sameColor = [](const ColorRGBA& a, const ColorRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; };
    // Positions, scales and box sizes may be off by less than 1e-5 in distance, while colours and
    // plain numbers are compared exactly.
    const auto near = [](const Vector3f& a, const Vector3f& b) { return Magnitude(a - b) < 1e-5f; };

    const BuildSettings* build =
        static_cast<BuildSettings*>(load("globalgamemanagers", kManagerSlotBuildSettings + 1, BuildSettings::GetStaticTypeRecord()));
    const QualitySettings* quality =
        static_cast<QualitySettings*>(load("globalgamemanagers", kManagerSlotQualitySettings + 1, QualitySettings::GetStaticTypeRecord()));
    const GraphicsSettings* graphics = static_cast<GraphicsSettings*>(
        load("globalgamemanagers", kManagerSlotGraphicsSettings + 1, GraphicsSettings::GetStaticTypeRecord()));
    ASSERT_NE(build, nullptr);
    ASSERT_NE(quality, nullptr);
    ASSERT_NE(graphics, nullptr);
    // One more than the listed scenes, because the build settings also hold level0. Asserted, as
    // the loop asks for the path of each of these scenes.
    ASSERT_EQ(build->GetSceneCount(), int(scene.scenes.size()) + 1);
    // OpenGL core first (the device chosen without options), then Vulkan.
    EXPECT_EQ(std::vector<int32_t>(build->m_GraphicsAPIs.begin(), build->m_GraphicsAPIs.end()), (std::vector<int32_t>{17, 21}));
    // Works out the index of the first quality level that belongs to a listed scene; these levels
    // come last in the list. With 6 levels and 2 scenes that bring their own, it is 4, and the
    // loop below moves it on with each such scene.
    size_t ownLevel = quality->GetLevels().size();
    for (const ListedScene& listed : scene.scenes)
        ownLevel -= listed.hasQuality ? 1 : 0;

    for (size_t index = 0; index < scene.scenes.size(); ++index)
    {
        const ListedScene& listed = scene.scenes[index];
        // Adds the scene's name to each failure within this turn of the loop, which matters
        // because the checks are the same for every scene.
        SCOPED_TRACE(listed.name);
        const std::string level = "level" + std::to_string(index + 1);
        EXPECT_EQ(std::string(build->GetScenePath(int(index) + 1).c_str()), "Assets/Scenes/" + listed.name + ".morix");

        // The scene's camera, a cube room's disabled capture camera, which sees only the room's
        // layer (the scene's camera sees everything else and clears to the cube sky), and the
        // second camera of two views as their script finds it (whole screen, every layer, drawn
        // after the scene's camera).
        const std::vector<Object*> cameras = all(level, Camera::GetStaticTypeRecord());
        ASSERT_EQ(cameras.size(),
                  1u + (listed.Has(SampleSceneKind::kCubemap) ? 1u : 0u) + (listed.Has(SampleSceneKind::kCameraViews) ? 1u : 0u));
        Camera* mainCamera = nullptr;
        Camera* captureCamera = nullptr;
        Camera* secondCamera = nullptr;
        // Cameras are told apart by the names of their game objects, so their order in the file
        // does not matter.
        for (Object* object : cameras)
        {
            // The conditional picks which of the three pointers the assignment writes to. A camera
            // with neither of the two names is taken for the capture camera; a scene that should
            // have none is caught by the count above.
            const std::string name = static_cast<Camera*>(object)->GetGameObjectPtr()->GetName();
            (name == "Main Camera" ? mainCamera : name == "Second Camera" ? secondCamera : captureCamera) = static_cast<Camera*>(object);
        }
        ASSERT_NE(mainCamera, nullptr);
        if (listed.Has(SampleSceneKind::kCameraViews))
        {
            // The pointer is null if no camera has the name "Second Camera", so it is asserted
            // before use, even though the number of cameras was right.
            ASSERT_NE(secondCamera, nullptr);
            EXPECT_EQ(secondCamera->GetFieldOfView(), 60.0f) << "the script gives it its own";
            EXPECT_EQ(secondCamera->GetCullingMask(), 0xFFFFFFFFu);
            EXPECT_EQ(secondCamera->GetNormalizedViewportRect(), Rectf(0.0f, 0.0f, 1.0f, 1.0f));
            // A greater depth places this camera after the main one in the drawing order.
            EXPECT_GT(secondCamera->GetDepth(), mainCamera->GetDepth());
            EXPECT_TRUE(near(secondCamera->GetGameObjectPtr()->QueryTransform()->GetLocalPosition(),
                             listed.Find<ListedCameraViews>()->second.position));
            EXPECT_TRUE(sameColor(secondCamera->GetBackgroundColor(), listed.Find<ListedCameraViews>()->second.background));
        }
        Camera& camera = *mainCamera;
        // Local positions are compared with the scene file's, here and for the other objects
        // below.
        const Transform* cameraTransform = camera.GetGameObjectPtr()->QueryTransform();
        EXPECT_TRUE(near(cameraTransform->GetLocalPosition(), listed.camera.position));
        EXPECT_EQ(camera.GetFieldOfView(), listed.camera.fieldOfView);
        EXPECT_EQ(camera.GetNearClipPlane(), listed.camera.nearClip);
        EXPECT_EQ(camera.GetFarClipPlane(), listed.camera.farClip);
        EXPECT_EQ(camera.GetSerializedRenderingPath(), listed.camera.renderingPath);
        EXPECT_EQ(camera.GetAllowHDR(), listed.camera.hdr);
        EXPECT_EQ(camera.GetClearFlags(), listed.Has(SampleSceneKind::kCubemap) ? 1 : 2) << "the room's cube sky, or a solid background";
        // The scripts the scene's parts need, named by its behaviours and stored with the
        // managers' assets, not in the level: the image effects, the command buffer and the check
        // of the camera's path among them.
        {
            // No script may lie in the level itself; the names gathered below come from the
            // managers' assets through StoredScript.
            EXPECT_TRUE(all(level, MonoScript::GetStaticTypeRecord()).empty());
            std::vector<std::string> scripts;
            for (const InstanceID script : ScriptsNamedByBehaviours(level, all))
                if (const MonoScript* stored = StoredScript(script, load))
                    scripts.push_back(stored->GetScriptClassName().c_str());
            // Counts scripts and not behaviours, as each script ID is in the list once. The
            // expected counts are 1 where the scene has the part and 0 elsewhere, so a script that
            // is there without need fails as well.
            const auto named = [&](const char* name) { return std::count(scripts.begin(), scripts.end(), std::string(name)); };
            EXPECT_EQ(named("SampleImageEffect"), !listed.Has(SampleSceneKind::kImageEffects) ? 0 : 1);
            EXPECT_EQ(named("SampleCommandBuffer"), listed.Has(SampleSceneKind::kCommandBuffer) ? 1 : 0);
            EXPECT_EQ(named("SampleCameraPath"), listed.camera.renderingPath != kCameraRenderingPathForward ? 1 : 0);
        }
        EXPECT_TRUE(sameColor(camera.GetBackgroundColor(), listed.camera.background));
        // Stays 0 in a scene without a cube room, where neither the mask nor the entry behind Find
        // is used.
        const uint32_t roomLayerBit = listed.Has(SampleSceneKind::kCubemap) ? 1u << listed.Find<ListedCubemap>()->layer : 0u;
        if (listed.Has(SampleSceneKind::kCubemap))
        {
            // The two masks are each other's complement. For a layer 8 the room's bit is 0x100:
            // the capture camera sees 0x100 and the main camera 0xFFFFFEFF, so no layer is seen by
            // both.
            EXPECT_EQ(camera.GetCullingMask(), ~roomLayerBit);
            ASSERT_NE(captureCamera, nullptr);
            EXPECT_FALSE(captureCamera->GetEnabled());
            EXPECT_EQ(captureCamera->GetCullingMask(), roomLayerBit);
            EXPECT_TRUE(near(captureCamera->GetGameObjectPtr()->QueryTransform()->GetLocalPosition(),
                             listed.Find<ListedCubemap>()->capturePosition));
        }

        const std::vector<Object*> lights = all(level, Light::GetStaticTypeRecord());
        // The sizes have to agree before the loop, which uses one index for the stored lights and
        // the listed ones.
        ASSERT_EQ(lights.size(), listed.lights.size());
        for (size_t i = 0; i < lights.size(); ++i)
        {
            const Light& light = *static_cast<Light*>(lights[i]);
            const ListedLight& expected = listed.lights[i];
            SCOPED_TRACE("light " + std::to_string(i));
            EXPECT_EQ(static_cast<int32_t>(light.GetType()), static_cast<int32_t>(expected.type));
            EXPECT_TRUE(sameColor(light.GetColor(), expected.color));
            EXPECT_EQ(light.GetIntensity(), expected.intensity);
            EXPECT_EQ(light.GetLightData().shadows.m_Type, expected.shadowType);
            EXPECT_EQ(light.GetLightData().shadows.m_Strength, expected.shadowStrength);
            const Transform* transform = light.GetGameObjectPtr()->QueryTransform();
            // A position and a range are checked for point and spot lights only, and a rotation
            // for directional and spot lights only; the other values play no part for the kind of
            // light.
            if (expected.type != SampleLightType::kDirectional)
            {
                EXPECT_TRUE(near(transform->GetLocalPosition(), expected.position));
                EXPECT_EQ(light.GetRange(), expected.range);
            }
            if (expected.type != SampleLightType::kPoint)
            {
                const Quaternionf rotation = transform->GetLocalRotation();
                // The dot product of two unit quaternions is 1 when they are equal. It is -1 for
                // the same rotation with all signs turned, so this check also wants the stored
                // signs to be those of the scene file.
                EXPECT_NEAR(Dot(rotation, expected.rotation), 1.0f, 1e-5f);
            }
            if (expected.type == SampleLightType::kSpot)
            {
                EXPECT_EQ(light.GetSpotAngle(), expected.spotAngle);
            }
        }

        // The ground first, then a room's six walls, then the cubes, then the script meshes, each
        // its own renderer and material; last the drawn 2D boxes (every one but the trigger); the
        // particles scene's circling cube (before the cubes) and the text scene's label (after);
        // the 2D scene's text mesh; the terrain scene's tree prefab (inactive, before the cubes); the
        // navigation scene's boxes and agent cube.
        const std::vector<Object*> renderers = all(level, MeshRenderer::GetStaticTypeRecord());
        // Null in a scene without navigation. The sum below tests it before asking for its boxes.
        const ListedNavigation* navigation = listed.Find<ListedNavigation>();
        const std::vector<ListedBody2D>& bodies2DListed = Bodies2DOf(listed);
        // A trigger is a collider without a renderer, so it must not be counted among the drawn
        // boxes.
        const size_t drawnBodies2D =
            std::count_if(bodies2DListed.begin(), bodies2DListed.end(), [&](const ListedBody2D& body) { return !body.trigger; });
        // A scene with a ground and three cubes and none of the other parts expects 4 renderers. A
        // new scene part that draws with a mesh renderer needs a term here, and a turn of the
        // cursor below if its renderers lie before others that are read.
        ASSERT_EQ(renderers.size(), listed.cubes.size() + ScriptMeshesOf(listed).size() + (listed.hasGround ? 1 : 0) +
                                        (listed.Has(SampleSceneKind::kCubemap) ? 6 : 0) +
                                        (listed.Has(SampleSceneKind::kReflections) ? 7 : 0) + drawnBodies2D +
                                        (listed.Has(SampleSceneKind::kLegacyAnimation) ? 1 : 0) +
                                        (listed.Has(SampleSceneKind::kParticles) ? 1 : 0) + (listed.Has(SampleSceneKind::kText) ? 1 : 0) +
                                        (SpritesTextMeshes(listed)) + (listed.Has(SampleSceneKind::kTerrain) ? 1 : 0) +
                                        (navigation != nullptr ? navigation->boxes.size() + 1 : 0));
        // Index of the next renderer not yet matched. Each block below takes as many renderers as
        // its part stores, in the stored order; a block that took one too few or too many would
        // shift the comparisons of all those after it.
        size_t next = 0;
        if (listed.hasGround)
        {
            const MeshRenderer& ground = *static_cast<MeshRenderer*>(renderers[next++]);
            EXPECT_EQ(ground.GetShadowCastingMode(), 0u);
            EXPECT_TRUE(ground.GetRenderData().GetReceiveShadows());
            EXPECT_TRUE(near(ground.GetGameObjectPtr()->QueryTransform()->GetLocalPosition(),
                             Vector3f(listed.ground.centerX, listed.ground.height, listed.ground.centerZ)));
        }
        if (listed.Has(SampleSceneKind::kCubemap))
        {
            // The walls are stored in the order of these directions. With its centre at 3 and a
            // scale of 2, a cube of half size 1 reaches from 1 to 5 along the direction, so its
            // inner face is at 1.
            const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                         Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
            for (const Vector3f& normal : normals)
            {
                const MeshRenderer& wall = *static_cast<MeshRenderer*>(renderers[next++]);
                EXPECT_EQ(wall.GetShadowCastingMode(), 0u);
                EXPECT_EQ(int(wall.GetGameObjectPtr()->GetLayer()), listed.Find<ListedCubemap>()->layer);
                EXPECT_TRUE(near(wall.GetGameObjectPtr()->QueryTransform()->GetLocalPosition(), normal * 3.0f))
                    << "its inner face on the room's wall";
                EXPECT_TRUE(near(wall.GetGameObjectPtr()->QueryTransform()->GetLocalScale(), Vector3f(2.0f, 2.0f, 2.0f)));
            }
        }
        // A reflection room's six walls and its mirror sphere; its realtime probes, refreshed on
        // awake, capture only the room's layer.
        const std::vector<Object*> probes = all(level, ReflectionProbe::GetStaticTypeRecord());
        // The expected number is 0 in a scene without reflections, so a stray probe fails there.
        // The conditional keeps Find from being dereferenced where the entry is missing.
        ASSERT_EQ(probes.size(), listed.Has(SampleSceneKind::kReflections) ? listed.Find<ListedReflections>()->probes.size() : 0u);
        if (listed.Has(SampleSceneKind::kReflections))
        {
            const ListedReflections& room = *listed.Find<ListedReflections>();
            // The walls of this room scale with its half size. For a half size of 4 the centre of
            // a wall is at 8, and a cube of half size 1 scaled by 4 reaches back to 4, where the
            // room ends.
            const float h = room.roomHalfSize;
            const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                         Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
            for (const Vector3f& normal : normals)
            {
                const MeshRenderer& wall = *static_cast<MeshRenderer*>(renderers[next++]);
                EXPECT_EQ(int(wall.GetGameObjectPtr()->GetLayer()), room.layer);
                EXPECT_TRUE(near(wall.GetGameObjectPtr()->QueryTransform()->GetLocalPosition(), normal * (2.0f * h)))
                    << "its inner face on the room's wall";
                EXPECT_TRUE(near(wall.GetGameObjectPtr()->QueryTransform()->GetLocalScale(), Vector3f(h, h, h)));
            }
            const MeshRenderer& sphere = *static_cast<MeshRenderer*>(renderers[next++]);
            EXPECT_STREQ(sphere.GetGameObjectPtr()->GetName(), "Mirror Sphere");
            EXPECT_EQ(sphere.GetRenderData().GetReflectionProbeUsage(), 1u) << "it blends the probes";
            EXPECT_TRUE(near(sphere.GetGameObjectPtr()->QueryTransform()->GetLocalPosition(), room.spherePosition));
            EXPECT_EQ(int(sphere.GetGameObjectPtr()->GetLayer()), room.sphereLayer);
            // Probes are matched with the entries by index. Their masks differ by kind: with the
            // sphere on layer 9 and the room on layer 8, a probe that sees the scene has
            // 0xFFFFFDFF, so the sphere is not in its own reflection, and any other probe has
            // 0x100.
            for (size_t i = 0; i < probes.size(); ++i)
            {
                const ReflectionProbe& probe = *static_cast<ReflectionProbe*>(probes[i]);
                EXPECT_EQ(probe.GetMode(), kReflectionProbeModeRealtime);
                EXPECT_EQ(probe.GetRefreshMode(), room.probes[i].refreshMode);
                // A probe that sees the scene captures every layer but the sphere's.
                EXPECT_EQ(probe.GetCullingMask(), room.probes[i].seesScene ? ~(1u << room.sphereLayer) : 1u << room.layer);
                EXPECT_EQ(probe.GetShadowDistance(), room.probes[i].shadowDistance);
                EXPECT_EQ(probe.GetResolution(), room.probes[i].resolution);
                EXPECT_TRUE(near(probe.GetBoxSize(), room.probes[i].boxSize));
                EXPECT_TRUE(near(probe.GetGameObjectPtr()->QueryTransform()->GetLocalPosition(), room.probes[i].position));
            }
        }
        // The cubes follow the ground and the walls in the order of the scene file, so the cursor
        // moves on by one for each.
        for (const ListedCube& cube : listed.cubes)
        {
            const MeshRenderer& renderer = *static_cast<MeshRenderer*>(renderers[next++]);
            EXPECT_EQ(renderer.GetShadowCastingMode(), cube.castShadows ? 1u : 0u);
            EXPECT_EQ(renderer.GetRenderData().GetReceiveShadows(), cube.receiveShadows);
            const Transform* transform = renderer.GetGameObjectPtr()->QueryTransform();
            EXPECT_TRUE(near(transform->GetLocalPosition(), cube.position));
            EXPECT_TRUE(near(transform->GetLocalScale(), cube.scale));
            EXPECT_EQ(int32_t(renderer.GetGameObjectPtr()->GetLayer()), cube.layer);
            EXPECT_EQ(renderer.GetRenderData().GetLightProbeUsage(), cube.lightProbeUsage);
            // Works in both directions: a cube that uses a proxy volume must have the component,
            // and a cube that does not must not have it.
            EXPECT_EQ(renderer.GetGameObjectPtr()->QueryComponent<LightProbeProxyVolume>() != nullptr,
                      cube.lightProbeUsage == kLightProbeUsageProxyVolume);
        }
        // The baked probes, named by the level's lightmap settings: each probe's colour in its
        // constant terms, and every cell's neighbours among the cells.
        const std::vector<Object*> probeSets = all(level, LightProbes::GetStaticTypeRecord());
        ASSERT_EQ(probeSets.size(), listed.Has(SampleSceneKind::kLightProbes) ? 1u : 0u);
        if (listed.Has(SampleSceneKind::kLightProbes))
        {
            const LightProbes& probes = *static_cast<LightProbes*>(probeSets[0]);
            const std::vector<Object*> settings = all(level, LightmapSettings::GetStaticTypeRecord());
            ASSERT_EQ(settings.size(), 1u);
            // The settings name the probes by instance ID. Equality shows that the level's
            // lightmap settings lead to the set of probes checked here.
            EXPECT_EQ(static_cast<LightmapSettings*>(settings[0])->GetLightProbesID(), probes.GetInstanceID());
            EXPECT_TRUE(probes.HasUsableCells());
            ASSERT_EQ(probes.GetBakedCoefficients().size(), listed.Find<ListedLightProbes>()->colors.size());
            for (size_t i = 0; i < listed.Find<ListedLightProbes>()->colors.size(); ++i)
            {
                // The 27 coefficients are laid out as nine for each colour channel, so the
                // constant terms of red, green and blue are at 0, 9 and 18. The alpha of 1 is
                // there for the comparison only, since the coefficients have none.
                const SphericalHarmonicsL2& sh = probes.GetBakedCoefficients()[i];
                EXPECT_TRUE(sameColor(ColorRGBA(sh.sh[0], sh.sh[9], sh.sh[18], 1.0f), listed.Find<ListedLightProbes>()->colors[i]))
                    << "probe " << i;
            }
            for (const ListedCube& cube : listed.cubes)
            {
                // The search starts from the cell given here and writes the one it ends in back to
                // the variable, so it is set to 0 again for each cube.
                int32_t cell = 0;
                float weights[4] = {};
                float t = 0.0f;
                // Each cube's centre lies in a cell the walk finds from the first.
                EXPECT_TRUE(FindTetrahedronWeights(probes.GetSetView(), cube.position, cell, weights, t));
                // Four weights that are not negative mean that the point is inside the
                // tetrahedron. The small allowance takes up rounding for a cube on the border of
                // two cells.
                for (float weight : weights)
                    EXPECT_GE(weight, -1e-6f) << "cell " << cell;
            }
        }
        // The script meshes come right after the cubes. They are checked by name too, which would
        // reveal a cursor that has slipped.
        for (const ListedScriptMesh& mesh : ScriptMeshesOf(listed))
        {
            const MeshRenderer& renderer = *static_cast<MeshRenderer*>(renderers[next++]);
            EXPECT_STREQ(renderer.GetGameObjectPtr()->GetName(), mesh.name.c_str());
            EXPECT_EQ(renderer.GetShadowCastingMode(), 0u);
            EXPECT_FALSE(renderer.GetRenderData().GetReceiveShadows());
            const Transform* transform = renderer.GetGameObjectPtr()->QueryTransform();
            EXPECT_TRUE(near(transform->GetLocalPosition(), mesh.position));
            EXPECT_TRUE(near(transform->GetLocalScale(), Vector3f(mesh.scale, mesh.scale, mesh.scale)));
            const MeshFilter* filter = renderer.GetGameObjectPtr()->QueryComponent<MeshFilter>();
            // The filter has to exist although it names no mesh, as the mesh ID is read from it in
            // the next line.
            ASSERT_NE(filter, nullptr);
            EXPECT_EQ(filter->GetSharedMeshID(), 0) << "the mesh is the script's to build";
        }
        // The 2D bodies, last, in the list's order: a box collider of the unit square's size 2 x 2
        // under a transform scaled by the half size (the trigger's too, which has no renderer),
        // a material of its friction and bounciness, a dynamic body's Rigidbody2D with its drags
        // and continuous collision for the bullet, the hinge's anchors (its own in the body's
        // unscaled space, the connected one the world point).
        const std::vector<Object*> boxes2D = all(level, BoxCollider2D::GetStaticTypeRecord());
        const std::vector<Object*> bodies2D = all(level, Rigidbody2D::GetStaticTypeRecord());
        const std::vector<Object*> hinges2D = all(level, ZezuzOriro2D::GetStaticTypeRecord());
        // Is 0 in a scene without 2D bodies; the loop then does not run, and the Find inside it is
        // not dereferenced.
        const size_t expectedBoxes = listed.Has(SampleSceneKind::kBodies2D) ? listed.Find<ListedBodies2D>()->bodies.size() : 0;
        ASSERT_EQ(boxes2D.size(), expectedBoxes);
        // Counted while going through the boxes and compared with the level's totals afterwards.
        size_t dynamicBodies = 0, hinges = 0;
        for (size_t i = 0; i < expectedBoxes; ++i)
        {
            const ListedBody2D& expected = listed.Find<ListedBodies2D>()->bodies[i];
            SCOPED_TRACE(expected.name);
            // Collider i belongs to body i of the list. The name check that follows confirms that
            // the orders agree.
            const BoxCollider2D& box = *static_cast<BoxCollider2D*>(boxes2D[i]);
            const GameObject& gameObject = *box.GetGameObjectPtr();
            EXPECT_STREQ(gameObject.GetName(), expected.name.c_str());
            const Transform* transform = gameObject.QueryTransform();
            EXPECT_TRUE(near(transform->GetLocalPosition(), Vector3f(expected.position.x, expected.position.y, 0.0f)));
            EXPECT_TRUE(near(transform->GetLocalScale(), Vector3f(expected.halfSize.x, expected.halfSize.y, expected.depth)));
            // A turn about the z axis by an angle has sin(angle / 2) as the quaternion's z: a
            // quarter turn gives sin(45 degrees), about 0.7071.
            EXPECT_NEAR(transform->GetLocalRotation().z, std::sin(expected.angle / 2.0f), 1e-6f);
            EXPECT_EQ(box.GetSize(), Vector2f(2.0f, 2.0f));
            EXPECT_EQ(box.GetIsTrigger(), expected.trigger);
            EXPECT_EQ(gameObject.QueryComponent<MeshRenderer>() != nullptr, !expected.trigger);
            // The collider names its material by instance ID, and going through PPtr turns the ID
            // into the object. The next line wants null for a trigger, and the friction is read
            // only where a material was found.
            const PhysicsMaterial2D* material = PPtr<PhysicsMaterial2D>::FromInstanceID(box.GetSharedMaterial()).Get();
            EXPECT_EQ(material != nullptr, !expected.trigger);
            if (material != nullptr)
            {
                EXPECT_EQ(material->GetFriction(), expected.friction);
                EXPECT_EQ(material->GetBounciness(), expected.bounciness);
            }
            const Rigidbody2D* body = gameObject.QueryComponent<Rigidbody2D>();
            // A static body has a collider but no Rigidbody2D, so the component must be missing
            // exactly for those.
            EXPECT_EQ(body != nullptr, !expected.isStatic);
            if (body != nullptr)
            {
                ++dynamicBodies;
                EXPECT_EQ(body->GetBodyType(), kRigidbodyType2DDynamic);
                EXPECT_EQ(body->GetDrag(), expected.linearDrag);
                EXPECT_EQ(body->GetAngularDrag(), expected.angularDrag);
                EXPECT_EQ(body->GetCollisionDetectionMode(),
                          expected.bullet ? kCollisionDetectionMode2DContinuous : kCollisionDetectionMode2DDiscrete);
            }
            const ZezuzOriro2D* hinge = gameObject.QueryComponent<ZezuzOriro2D>();
            EXPECT_EQ(hinge != nullptr, expected.hasHinge);
            if (hinge != nullptr)
            {
                ++hinges;
                EXPECT_FALSE(hinge->GetAutoConfigureConnectedAnchor());
                EXPECT_EQ(hinge->GetConnectedAnchor(), expected.hinge);
                // Takes the anchor from the body's space to the world: scale by the half size,
                // turn by the angle, add the position. With position (1, 2), half size (0.5,
                // 0.25), a quarter turn and the anchor (2, 0), the scaled anchor (1, 0) turns into
                // (0, 1) and lands at (1, 3).
                const float c = std::cos(expected.angle), s = std::sin(expected.angle);
                const Vector2f own(
                    expected.position.x + expected.halfSize.x * c * hinge->GetAnchor().x - expected.halfSize.y * s * hinge->GetAnchor().y,
                    expected.position.y + expected.halfSize.x * s * hinge->GetAnchor().x + expected.halfSize.y * c * hinge->GetAnchor().y);
                EXPECT_NEAR(own.x, expected.hinge.x, 1e-5f) << "the own anchor lands on the hinge";
                EXPECT_NEAR(own.y, expected.hinge.y, 1e-5f) << "the own anchor lands on the hinge";
            }
            // The cursor moves on for drawn boxes only. Moving it for a trigger as well would
            // compare the renderer of the next box with the wrong game object.
            if (!expected.trigger)
            {
                const MeshRenderer& renderer = *static_cast<MeshRenderer*>(renderers[next++]);
                EXPECT_EQ(renderer.GetGameObjectPtr(), &gameObject);
            }
        }
        // Equal totals show that the level has no rigid body or hinge besides those found on the
        // boxes of the list.
        EXPECT_EQ(bodies2D.size(), dynamicBodies);
        EXPECT_EQ(hinges2D.size(), hinges);
        // The animated marker, last: its cube at its first clip's first pose, casting and
        // receiving no shadows, with the legacy Animation component that plays the first clip
        // automatically (culling type 0, wrap mode 0) and lists both, which lie in the scene's own
        // shared assets file from path ID 2 on.
        const std::vector<Object*> animations = all(level, Animation::GetStaticTypeRecord());
        ASSERT_EQ(animations.size(), listed.Has(SampleSceneKind::kLegacyAnimation) ? 1u : 0u);
        if (listed.Has(SampleSceneKind::kLegacyAnimation))
        {
            const ListedLegacyAnimation& animated = *listed.Find<ListedLegacyAnimation>();
            Animation& animation = *static_cast<Animation*>(animations[0]);
            const MeshRenderer& renderer = *static_cast<MeshRenderer*>(renderers[next++]);
            // The renderer taken by the cursor and the Animation component must sit on the same
            // game object.
            EXPECT_EQ(renderer.GetGameObjectPtr(), animation.GetGameObjectPtr());
            EXPECT_STREQ(animation.GetGameObjectPtr()->GetName(), animated.markerName.c_str());
            EXPECT_EQ(renderer.GetShadowCastingMode(), 0u);
            EXPECT_FALSE(renderer.GetRenderData().GetReceiveShadows());
            const Transform* transform = animation.GetGameObjectPtr()->QueryTransform();
            // The first key of the first clip's position curve gives the place where the marker
            // has to be stored.
            EXPECT_TRUE(near(transform->GetLocalPosition(), animated.clips[0].position[0].value));
            EXPECT_TRUE(near(transform->GetLocalScale(), Vector3f(animated.markerScale, animated.markerScale, animated.markerScale)));
            EXPECT_TRUE(animation.GetPlayAutomatically());
            EXPECT_EQ(animation.GetCullingType(), kLegacyCullingAlwaysAnimate);
            EXPECT_EQ(animation.GetWrapMode(), kClipWrapDefault);
            // The file carries the number of the level: the scene at index 0 is level1 and has
            // "sharedassets1.assets". The bare name is used here, not the data folder's path, so
            // that the store gives the same instance IDs as for the references in the level.
            const String shared(("sharedassets" + std::to_string(index + 1) + ".assets").c_str());
            EXPECT_EQ(animation.GetDefaultClip().GetInstanceID(), store.InstanceIDForFileObject(shared, 2));
            ASSERT_EQ(animation.GetClipList().size(), animated.clips.size());
            // Clip c has path ID 2 + c, so the first clip is at 2, the one checked as the default
            // clip above.
            for (size_t c = 0; c < animated.clips.size(); ++c)
                EXPECT_EQ(animation.GetClipList()[c].GetInstanceID(), store.InstanceIDForFileObject(shared, int64_t(2 + c)));
        }
        // One material with instancing on, that of the instanced cubes; every material keeps the
        // spot light's inner angle for the lit shader, but a room's cube sky, whose "_Tex" is the
        // level's cube render texture of the room's size.
        int instanced = 0;
        // Set by the material that has a "_Tex" entry. Finding a second one fails, and after the
        // loop its presence is compared with the kind of the scene.
        const Material* cubeSky = nullptr;
        for (Object* object : all(level, Material::GetStaticTypeRecord()))
        {
            const Material& material = *static_cast<Material*>(object);
            const auto sky = material.GetSavedProperties().m_TexEnvs.find(FastPropertyName("_Tex").GetId());
            if (sky != material.GetSavedProperties().m_TexEnvs.end())
            {
                EXPECT_EQ(cubeSky, nullptr);
                cubeSky = &material;
                Texture* texture = sky->second.m_Texture.Get();
                // The class is tested before the cast, and a texture of another class gives null,
                // which the assertion below reports.
                const RenderTexture* cube = texture != nullptr && texture->IsDerivedFrom(RenderTexture::GetStaticTypeRecord())
                                                ? static_cast<RenderTexture*>(texture)
                                                : nullptr;
                ASSERT_NE(cube, nullptr);
                EXPECT_EQ(cube->GetDimension(), kTexDimCube);
                EXPECT_EQ(cube->GetWidth(), listed.Find<ListedCubemap>()->size);
                // Leaves out the inner-angle check below, which a sky material without that
                // property would fail; it does not take part in the instancing count either.
                continue;
            }
            // The mirror sphere's material has nothing of its own: the probes' cubes are the
            // renderer's.
            if (std::strcmp(material.GetName(), "Mirror") == 0)
            {
                // A material of this name is accepted only in a scene with reflections, so the
                // early exit cannot hide a misplaced one elsewhere.
                EXPECT_TRUE(listed.Has(SampleSceneKind::kReflections));
                continue;
            }
            // The custom render texture's update material is of the zone shader: one colour a zone.
            if (std::strcmp(material.GetName(), "Custom Texture Zones") == 0)
            {
                EXPECT_TRUE(listed.Has(SampleSceneKind::kCustomTexture));
                EXPECT_EQ(material.GetSavedProperties().m_Colors.size(), listed.Find<ListedCustomTexture>()->zones.size());
                continue;
            }
            instanced += material.GetEnableInstancing() ? 1 : 0;
            const auto angle = material.GetSavedProperties().m_Floats.find(FastPropertyName("_SpotInnerAngle").GetId());
            ASSERT_NE(angle, material.GetSavedProperties().m_Floats.end());
            // The first spot light with an inner angle other than 0 gives the expected value for
            // all the remaining materials. In a scene without a spot light it stays 0, and the
            // materials must then hold a 0, not lack the property.
            float innerAngle = 0.0f;
            for (const ListedLight& light : listed.lights)
                if (light.type == SampleLightType::kSpot && innerAngle == 0.0f)
                    innerAngle = light.innerSpotAngle;
            EXPECT_EQ(angle->second, innerAngle);
        }
        EXPECT_EQ(instanced, listed.Has(SampleSceneKind::kInstancedCubes) ? 1 : 0);
        // The billboards: an asset each, the quad of the scene's size naming a material of the
        // billboard's colour.
        const std::vector<Object*> billboardAssets = all(level, BillboardAsset::GetStaticTypeRecord());
        // No billboards are expected where the scene lists none, since BillboardsOf then returns
        // its empty entry.
        ASSERT_EQ(billboardAssets.size(), BillboardsOf(listed).billboards.size());
        for (size_t b = 0; b < billboardAssets.size(); ++b)
        {
            // Size and bottom are the same for all the billboards of a scene, while the colour
            // belongs to each one, so the material is compared with the entry at the same index.
            const BillboardAsset& asset = *static_cast<BillboardAsset*>(billboardAssets[b]);
            EXPECT_EQ(asset.GetWidth(), BillboardsOf(listed).asset.width);
            EXPECT_EQ(asset.GetHeight(), BillboardsOf(listed).asset.height);
            EXPECT_EQ(asset.GetBottom(), BillboardsOf(listed).asset.bottom);
            EXPECT_EQ(asset.GetVertexCount(), 4u);
            EXPECT_EQ(asset.GetIndexCount(), 6u);
            // The asset holds just the material's instance ID. The material is resolved from it
            // and asserted before its colour is looked up.
            const Material* billboardMaterial = PPtr<Material>::FromInstanceID(asset.GetMaterial()).Get();
            ASSERT_NE(billboardMaterial, nullptr);
            const auto colour = billboardMaterial->GetSavedProperties().m_Colors.find(FastPropertyName("_Color").GetId());
            ASSERT_NE(colour, billboardMaterial->GetSavedProperties().m_Colors.end());
            EXPECT_TRUE(sameColor(colour->second, BillboardsOf(listed).billboards[b].color));
        }
        // The custom render texture, initialised and updated once by its material: it is stored
        // without zones, which the script of the cube it textures gives it when the scene starts.
        const std::vector<Object*> customTextures = all(level, CustomRenderTexture::GetStaticTypeRecord());
        ASSERT_EQ(customTextures.size(), listed.Has(SampleSceneKind::kCustomTexture) ? 1u : 0u);
        if (listed.Has(SampleSceneKind::kCustomTexture))
        {
            const CustomRenderTexture& custom = *static_cast<CustomRenderTexture*>(customTextures[0]);
            EXPECT_EQ(custom.GetWidth(), listed.Find<ListedCustomTexture>()->size);
            EXPECT_EQ(custom.GetInitializationMode(), CustomRenderTexture::UpdateMode::Once);
            EXPECT_EQ(custom.GetUpdateMode(), CustomRenderTexture::UpdateMode::Once);
            // Checks that some update material is named; its zone colours are counted in the loop
            // over the materials above.
            EXPECT_NE(custom.GetMaterial(), 0);
            EXPECT_TRUE(custom.GetUpdateZones().empty());
        }

        const std::vector<Object*> settings = all(level, RenderSettings::GetStaticTypeRecord());
        // The first entry is used below, so exactly one settings object is asserted here.
        ASSERT_EQ(settings.size(), 1u);
        const RenderSettings& lighting = *static_cast<RenderSettings*>(settings[0]);
        EXPECT_EQ(lighting.GetAmbientMode(), kAmbientModeFlat);
        EXPECT_TRUE(sameColor(lighting.GetAmbientSkyColor(), listed.ambientSkyColor));
        // The pointer was set in the loop over the materials: a cube sky must be there in a cube
        // room's scene and nowhere else.
        EXPECT_EQ(cubeSky != nullptr, listed.Has(SampleSceneKind::kCubemap));
        // The cube sky is the scene camera's own, given to its Skybox by a script when the scene
        // loads: the stored settings and Skybox name none.
        EXPECT_EQ(lighting.GetSkyboxMaterialID(), 0);
        const std::vector<Object*> skyboxes = all(level, Skybox::GetStaticTypeRecord());
        ASSERT_EQ(skyboxes.size(), listed.Has(SampleSceneKind::kCubemap) ? 1u : 0u);
        if (listed.Has(SampleSceneKind::kCubemap))
        {
            EXPECT_EQ(static_cast<Skybox*>(skyboxes[0])->GetMaterialID(), 0);
        }

        if (listed.hasQuality)
        {
            // Keeps the index within the list before the next line uses it.
            ASSERT_LT(ownLevel, quality->GetLevels().size());
            // The scenes that bring a quality level use up the levels in their own order. If the
            // first own level is 4 and the scenes 0 and 2 bring one, scene 0 gets level 4 and
            // scene 2 gets level 5, while scene 1 leaves the index alone. The name check confirms
            // the pairing.
            const QualitySetting& own = quality->GetLevels()[ownLevel++];
            EXPECT_STREQ(own.name.c_str(), listed.name.c_str());
            EXPECT_EQ(own.shadowDistance, listed.quality.shadowDistance);
            EXPECT_EQ(own.shadowCascades, listed.quality.shadowCascades);
            EXPECT_EQ(own.shadowProjection, listed.quality.shadowProjection);
            EXPECT_EQ(own.shadowResolution, listed.quality.shadowResolution);
        }
        if (listed.hasTier)
        {
            // Compared here because the test of the shared settings leaves out the tiers that a
            // listed scene sets.
            EXPECT_EQ(graphics->GetTierSettings(listed.tier.tier).useCascadedShadowMaps, listed.tier.useCascadedShadowMaps);
        }
    }
    // The collection shader of the screen-space shadows is the engine's, stored in the shared
    // assets (the manager names the file as the player finds it, beside the managers' file).
    FileObjectReference reference;
    // Held over both lookups, since the second one uses the file index that the first one
    // returned. The path is copied into a std::string before the unlock.
    store.Lock();
    ASSERT_TRUE(store.InstanceIDToFileReference(graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows).m_Shader, reference));
    const std::string referenced = store.FileIndexToPath(reference.serializedFileIndex).c_str();
    store.Unlock();
    EXPECT_EQ(std::filesystem::path(referenced).filename(), "sharedassets0.assets");
    // The path ID comes from the reference itself and not from a fixed number, so the test goes on
    // working if the shader moves within the file.
    const Shader* collection = static_cast<Shader*>(load("sharedassets0.assets", reference.pathID, Shader::GetStaticTypeRecord()));
    ASSERT_NE(collection, nullptr);
    EXPECT_STREQ(collection->GetName(), "Hidden/Internal-ScreenSpaceShadows");
    // The levels' game objects come with the game's scripts, which this process does not load.
    for (const std::string& message : capture.Messages())
        if (message.find("The referenced script on this Behaviour is missing!") == std::string::npos)
            ADD_FAILURE() << "logged: " << message;
}
// The legacy clips of every listed scene with legacy animation, read back from the scene's own
// shared assets file (path IDs 2 and 3, preloaded by its preload data) against the scene file's
// tables: legacy, the wrap mode and frame rate, the marker's own position and Euler curves and
// the probe's field curve (class MonoBehaviour, the level's one script) key by key, and the
// events with their times, names and int parameters; the range runs over the keys.
TEST(SampleGameAssets, TheLegacyClipsAreTheSceneFilesKeyTables)
{
    // Each of the clips' tables below is read from here, so the test stops when the scene file
    // cannot be read.
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    GameObjectsStore objects(folder);
    const SharedAssetsMapping mapping(folder);
    test::LogCapture capture;
    ObjectStore& store = GetObjectStore();
    // Fills the two parallel arrays of the caller with the path IDs and classes of one file, under
    // the store's lock. The file is given without the folder, which is added here.
    const auto objectsOf = [&](const std::string& file, dynamic_array<int64_t>& pathIDs, dynamic_array<const TypeRecord*>& classes) {
        store.Lock();
        store.ListObjectsAndClassesOfFile(String((folder + file).c_str()), pathIDs, classes);
        store.Unlock();
    };
    // Exact for each component, unlike the tolerance in the scene test: keys and slopes are
    // expected to come back just as the table has them.
    const auto sameVector = [](const Vector3f& a, const Vector3f& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
    // Counts the scenes that were really checked, because a scene file without such a scene would
    // otherwise pass through the loop untested.
    int animatedScenes = 0;
    for (size_t index = 0; index < scene.scenes.size(); ++index)
    {
        const ListedScene& listed = scene.scenes[index];
        if (!listed.Has(SampleSceneKind::kLegacyAnimation))
            continue;
        ++animatedScenes;
        SCOPED_TRACE(listed.name);
        const ListedLegacyAnimation& animated = *listed.Find<ListedLegacyAnimation>();
        const std::string level = "level" + std::to_string(index + 1);
        const std::string shared = "sharedassets" + std::to_string(index + 1) + ".assets";
        // The probe's script is the one the level's behaviours name; the clips name it as the
        // level does.
        dynamic_array<int64_t> levelIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> levelClasses(kMemTempAlloc);
        objectsOf(level, levelIDs, levelClasses);
        // Holds each script ID once. The assertion below that there is just one makes it the
        // script the curve on the probe's field has to name.
        std::vector<InstanceID> scripts;
        for (size_t i = 0; i < levelIDs.size() && i < levelClasses.size(); ++i)
            if (levelClasses[i] == MonoBehaviour::GetStaticTypeRecord())
            {
                const InstanceID id = store.InstanceIDForFileObject(String((folder + level).c_str()), levelIDs[i]);
                const Object* behaviour = LoadObjectByInstanceID(id);
                ASSERT_NE(behaviour, nullptr);
                const InstanceID script = static_cast<const MonoBehaviour*>(behaviour)->GetScriptInstanceID();
                if (std::find(scripts.begin(), scripts.end(), script) == scripts.end())
                    scripts.push_back(script);
            }
        ASSERT_EQ(scripts.size(), 1u);
        const InstanceID probeScript = scripts[0];

        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        objectsOf(shared, pathIDs, classes);
        // The file holds the preload data and the clips and nothing else: with two clips that
        // makes 3 objects, at the path IDs 1, 2 and 3.
        ASSERT_EQ(pathIDs.size(), 1 + animated.clips.size());
        // The preload data is the first object of the file.
        const InstanceID preloadID = store.InstanceIDForFileObject(String((folder + shared).c_str()), 1);
        const PreloadData* preload = static_cast<PreloadData*>(LoadObjectByInstanceID(preloadID));
        ASSERT_NE(preload, nullptr);
        dynamic_array<InstanceID> preloaded(kMemTempAlloc);
        preload->GetAssets(preloaded);
        // The preload list has to name the clips in the same order as the scene file, which the
        // loop checks entry by entry.
        ASSERT_EQ(preloaded.size(), animated.clips.size());
        for (size_t c = 0; c < animated.clips.size(); ++c)
        {
            const ListedLegacyClip& expected = animated.clips[c];
            SCOPED_TRACE(expected.name);
            const InstanceID clipID = store.InstanceIDForFileObject(String((folder + shared).c_str()), int64_t(2 + c));
            EXPECT_EQ(preloaded[c], clipID);
            Object* object = LoadObjectByInstanceID(clipID);
            ASSERT_NE(object, nullptr);
            // Asserted before the cast to a clip, which checks nothing by itself.
            ASSERT_TRUE(object->IsDerivedFrom(AnimationClip::GetStaticTypeRecord()));
            AnimationClip& clip = *static_cast<AnimationClip*>(object);
            EXPECT_STREQ(clip.GetName(), expected.name.c_str());
            EXPECT_TRUE(clip.IsLegacy());
            EXPECT_EQ(int32_t(clip.GetWrapMode()), expected.wrapMode);
            EXPECT_EQ(clip.GetSampleRate(), expected.frameRate);
            // The clips animate position, Euler angles and one field, so these other kinds of
            // curve must be empty.
            EXPECT_TRUE(clip.GetRotationCurves().empty());
            EXPECT_TRUE(clip.GetScaleCurves().empty());
            EXPECT_TRUE(clip.GetPPtrCurves().empty());
            // Position and Euler curves have the same form, so both are compared in one loop. The
            // pairs hold pointers, so neither the curves nor the tables are copied.
            for (const auto& [curves, table] :
                 {std::pair{&clip.GetPositionCurves(), &expected.position}, std::pair{&clip.GetEulerCurves(), &expected.euler}})
            {
                ASSERT_EQ(curves->size(), 1u);
                const Vector3Curve& curve = (*curves)[0];
                EXPECT_STREQ(curve.path.c_str(), "") << "the marker's own transform";
                // Equal key counts are asserted because the loop uses one index for the curve and
                // the table.
                ASSERT_EQ(size_t(curve.curve.GetKeyCount()), table->size());
                for (size_t k = 0; k < table->size(); ++k)
                {
                    const KeyframeTpl<Vector3f>& key = curve.curve.GetKey(int(k));
                    EXPECT_EQ(key.time, (*table)[k].time);
                    EXPECT_TRUE(sameVector(key.value, (*table)[k].value)) << k;
                    EXPECT_TRUE(sameVector(key.inSlope, (*table)[k].inSlope)) << k;
                    EXPECT_TRUE(sameVector(key.outSlope, (*table)[k].outSlope)) << k;
                }
            }
            ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
            const FloatCurve& field = clip.GetFloatCurves()[0];
            EXPECT_STREQ(field.path.c_str(), "");
            EXPECT_STREQ(field.attribute.c_str(), animated.fieldName.c_str());
            // Three values say what the curve drives: the attribute gives the field, the class
            // says that it belongs to a MonoBehaviour, and the script ID tells which one.
            EXPECT_EQ(field.classType, MonoBehaviour::GetStaticTypeRecord());
            EXPECT_EQ(field.script, probeScript);
            ASSERT_EQ(size_t(field.curve.GetKeyCount()), expected.field.size());
            for (size_t k = 0; k < expected.field.size(); ++k)
            {
                const Keyframe& key = field.curve.GetKey(int(k));
                EXPECT_EQ(key.time, expected.field[k].time);
                EXPECT_EQ(key.value, expected.field[k].value);
                EXPECT_EQ(key.inSlope, expected.field[k].inSlope);
                EXPECT_EQ(key.outSlope, expected.field[k].outSlope);
            }
            // Events are matched by index, so their order counts as well as their number.
            ASSERT_EQ(clip.GetEvents().size(), expected.events.size());
            for (size_t e = 0; e < expected.events.size(); ++e)
            {
                EXPECT_EQ(clip.GetEvents()[e].time, expected.events[e].time);
                EXPECT_STREQ(clip.GetEvents()[e].functionName.c_str(), expected.events[e].functionName.c_str());
                EXPECT_EQ(clip.GetEvents()[e].intParameter, expected.events[e].intParameter);
            }
            const ClipRange range = clip.GetRange();
            EXPECT_EQ(range.start, 0.0f);
            // The clip ends at the last key of the position table. An event or another curve that
            // ran longer would make the range differ and the check fail.
            EXPECT_EQ(range.stop, expected.position.back().time);
        }
    }
    EXPECT_GE(animatedScenes, 1) << "the scene file lists no scene with legacy animation";
    // The probe's behaviour comes with the game's script, which this process does not load.
    for (const std::string& message : capture.Messages())
        if (message.find("The referenced script on this Behaviour is missing!") == std::string::npos)
            ADD_FAILURE() << "logged: " << message;
}
// The CRC-32 of the name's bytes without a terminating zero. States and parameters are both looked
// up by this number in the Animator test.
uint32_t NameHash(const std::string& name) { return ComputeCrc32(name.data(), name.size()); }

// What the scene's controller plays at a frame of the scene, as the pose checker works it out:
// the current state and the weights of the current and next states' clips (clip weight x state
// weight), by clip index.
struct ExpectedPlay
{
    // Name of the current state; its hash is compared with that of the playable.
    std::string state;
    // Pairs of clip index and weight, in the order the playable has to report them.
    std::vector<std::pair<int32_t, float>> current;
    // Empty outside a transition, when there is no next state.
    std::vector<std::pair<int32_t, float>> next;
};

// Works the result out from the scene file's numbers alone, without the controller. Take 10 frames
// a second, an exit time of 1 in a rest clip of 0.3 s, a transition of 0.4 s and a blend u of
// 0.25. Frame 2 (0.2 s) is in the rest state. Frame 4 (0.4 s) has weight 0.25: rest 0.75, sway
// clips 0.1875 and 0.0625. Frame 12 is past the transition and gives the sway clips 0.75 and 0.25.
ExpectedPlay ExpectedPlayAt(const ListedAnimator& animated, int32_t frame)
{
    const float dt = 1.0f / float(animated.captureFramerate);
    // The first bone's keys stand for the clip's length, taken from the first key to the last.
    const std::vector<ListedBoneKey>& rest = animated.clips[size_t(animated.restClip)].bones[0];
    const double time = double(frame) * double(dt);
    // The exit time is a fraction of the clip's length, so 0.5 in a clip of 0.4 s means 0.2 s.
    const double exit = double(animated.exitTime) * double(rest.back().time - rest.front().time);
    // Place of the parameter between the two thresholds, held to 0..1: a parameter below the first
    // threshold plays the first clip alone, one above the second plays the second clip alone. The
    // thresholds must differ, as their difference is the divisor.
    const double u = std::clamp(
        (double(animated.parameterValue) - animated.thresholds[0]) / (animated.thresholds[1] - animated.thresholds[0]), 0.0, 1.0);
    const std::vector<std::pair<int32_t, float>> sway = {{animated.swayClips[0], float(1.0 - u)}, {animated.swayClips[1], float(u)}};
    ExpectedPlay out;
    // Progress of the transition. It is negative before the exit time, a case the first branch
    // below takes before the value is used. The margin of 1e-5 counts a frame that misses the end
    // by rounding as past the transition.
    const double weight = (time - exit) / double(animated.transitionDuration);
    if (time < exit)
        out = {animated.restState, {{animated.restClip, 1.0f}}, {}};
    else if (weight < 1.0 - 1e-5)
    {
        out = {animated.restState, {{animated.restClip, float(1.0 - weight)}}, sway};
        // Changes the copy held in the result. The clips' weights add up to 1 in the sway state,
        // and after this they add up to the transition's weight, so current and next together
        // still make 1.
        for (auto& [clip, w] : out.next)
            w = float(double(w) * weight);
    }
    else
        out = {animated.swayState, sway, {}};
    return out;
}

// The Animator scene's stored assets, loaded through the object store: the rig's Animator plays
// the controller, whose clips are the scene file's in order, and the controller, run by a
// controller playable of its own at the scene's frame time with the scene's parameter, is in the
// states and weights the pose checker expects at the scene's frames 2 (the rest state), 4 (the
// transition) and 12 (the blend).
TEST(SampleGameAssets, TheAnimatorScenesControllerPlaysTheStatesAndWeightsOfItsFrames)
{
    SceneConstants scene;
    std::string error;
    ASSERT_TRUE(ReadSceneConstants(MORIX_SAMPLE_SCENE_FILE, scene, error)) << error;
    const std::string folder = std::string(MORIX_SAMPLE_GAME_FOLDER) + "/SampleGame_Data/";
    // No mapping is made in this test; the level is named by its full path throughout.
    GameObjectsStore objects(folder);
    test::LogCapture capture;
    ObjectStore& store = GetObjectStore();
    int animatorScenes = 0;
    for (size_t index = 0; index < scene.scenes.size(); ++index)
    {
        const ListedScene& listed = scene.scenes[index];
        if (!listed.Has(SampleSceneKind::kAnimator))
            continue;
        ++animatorScenes;
        SCOPED_TRACE(listed.name);
        const ListedAnimator& animated = *listed.Find<ListedAnimator>();
        const std::string level = folder + "level" + std::to_string(index + 1);
        dynamic_array<int64_t> pathIDs(kMemTempAlloc);
        dynamic_array<const TypeRecord*> classes(kMemTempAlloc);
        store.Lock();
        store.ListObjectsAndClassesOfFile(String(level.c_str()), pathIDs, classes);
        store.Unlock();
        // Loads the objects whose class is exactly the given one, not a derived class, from the
        // lists read above.
        const auto loadedOf = [&](const TypeRecord* type) {
            std::vector<Object*> found;
            for (size_t i = 0; i < pathIDs.size() && i < classes.size(); ++i)
                if (classes[i] == type)
                    found.push_back(LoadObjectByInstanceID(store.InstanceIDForFileObject(String(level.c_str()), pathIDs[i])));
            return found;
        };
        const std::vector<Object*> controllers = loadedOf(AnimatorController::GetStaticTypeRecord());
        const std::vector<Object*> animators = loadedOf(Animator::GetStaticTypeRecord());
        ASSERT_EQ(controllers.size(), 1u);
        ASSERT_EQ(animators.size(), 1u);
        ASSERT_NE(controllers[0], nullptr);
        ASSERT_NE(animators[0], nullptr);
        AnimatorController& controller = *static_cast<AnimatorController*>(controllers[0]);
        const Animator& animator = *static_cast<Animator*>(animators[0]);
        EXPECT_STREQ(controller.GetName(), animated.controllerName.c_str());
        // Compares the object itself, so the Animator must refer to the controller that is run
        // below.
        EXPECT_EQ(animator.GetRuntimeAnimatorController(), &controller);
        EXPECT_EQ(animator.GetAvatar(), nullptr);
        EXPECT_TRUE(animator.GetHasTransformHierarchy());
        EXPECT_FALSE(animator.GetApplyRootMotion());
        EXPECT_EQ(animator.GetCullingMode(), AnimatorCullingMode::AlwaysAnimate);
        EXPECT_EQ(animator.GetUpdateMode(), AnimatorUpdateMode::Normal);
        const AnimationClipList& clips = controller.GetClipList();
        // The order matters beyond this loop: the expected weights name clips by their index in
        // the scene file, and the same index is used on this list when the playable is checked.
        ASSERT_EQ(clips.size(), animated.clips.size());
        for (size_t c = 0; c < clips.size(); ++c)
        {
            const Object* clip = LoadObjectByInstanceID(clips[c].m_InstanceID);
            ASSERT_NE(clip, nullptr) << c;
            EXPECT_TRUE(clip->IsDerivedFrom(AnimationClip::GetStaticTypeRecord())) << c;
            EXPECT_STREQ(clip->GetName(), animated.clips[c].name.c_str());
        }
        // Hash and text must agree in the same entry, so a table with the right hash but another
        // name does not pass.
        bool named = false;
        for (const auto& entry : controller.GetNameTable())
            named |= entry.first == NameHash(animated.parameter) && std::string(entry.second.c_str()) == animated.parameter;
        EXPECT_TRUE(named) << "the name table lacks the parameter";

        // The graph is made for this scene alone and destroyed at the end of its turn, so no state
        // or parameter is carried over to the next one.
        PlayableGraph* graph = GetDirectorManager()->CreateGraph();
        AnimatorControllerPlayable* playable = AddAnimationPlayable<AnimatorControllerPlayable>(*graph);
        playable->SetAnimatorController(&controller);
        // The parameter is set before the first step, as the blend of the sway state depends on
        // it. The return value shows that the controller knew the parameter.
        EXPECT_EQ(playable->SetFloat(NameHash(animated.parameter), animated.parameterValue), uint32_t(kAnimatorParameterDone));
        const float dt = 1.0f / float(animated.captureFramerate);
        int checked = 0;
        // Starts at 1, so after the update of frame n the playable has advanced n steps, which is
        // the time ExpectedPlayAt uses for that frame.
        for (int32_t frame = 1; frame <= listed.frames; ++frame)
        {
            // Runs for the frames that are not checked too: the state reached in frame 12 depends
            // on each step before it.
            playable->UpdateStateMachines(dt);
            if (frame != 2 && frame != 4 && frame != 12)
                continue;
            ++checked;
            SCOPED_TRACE("frame " + std::to_string(frame));
            const ExpectedPlay expected = ExpectedPlayAt(animated, frame);
            AnimatorStateInfo info;
            // Reads the current state of layer 0. It is asserted because the info is meaningless
            // when the call fails.
            ASSERT_TRUE(playable->GetAnimatorStateInfo(0, AnimatorStateSelector::kCurrent, info));
            EXPECT_EQ(uint32_t(info.nameHash), NameHash(expected.state));
            // The same comparison for both states. Outside a transition the expected list for the
            // next state is empty, so the playable must report no clips for it either.
            for (const bool current : {true, false})
            {
                dynamic_array<AnimatorClipInfo> played(kMemTempAlloc);
                playable->GetAnimatorClipInfo(0, current, played);
                const std::vector<std::pair<int32_t, float>>& want = current ? expected.current : expected.next;
                // The sizes are asserted before the loop indexes both lists.
                ASSERT_EQ(played.size(), want.size()) << (current ? "current" : "next");
                for (size_t i = 0; i < want.size(); ++i)
                {
                    EXPECT_EQ(played[i].clip.GetInstanceID(), clips[size_t(want[i].first)].m_InstanceID) << i;
                    // The weights may differ slightly, since the playable adds up its time step by
                    // step while the expected value comes from a single multiplication.
                    EXPECT_NEAR(played[i].weight, want[i].second, 1e-5f) << i;
                }
            }
        }
        // A scene with fewer than 12 frames would skip some of the chosen frames; this count makes
        // that a failure.
        EXPECT_EQ(checked, 3);
        // The graph goes while the controller it plays is still loaded, for the objects are
        // deleted only at the end of the test. It also goes before the captured messages are read,
        // so what its destruction logs is among them.
        test::DestroyGraphNow(graph);
    }
    EXPECT_GE(animatorScenes, 1) << "the scene file lists no scene with an Animator";
    // The graph has no output: its controller playable is stepped by hand, and its destruction
    // evaluates it once, saying so.
    for (const std::string& message : capture.Messages())
        if (message.find("PlayableGraph being evaluated with no outputs") == std::string::npos)
            ADD_FAILURE() << "logged: " << message;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
