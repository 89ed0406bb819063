// A terrain's LOD-group trees drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 128 x 128): three trees of one prefab whose LOD 0 is a red cube and LOD 1 a green one, at
// distances that pick LOD 0, LOD 1 and nothing. The trees reach the camera only as the terrain's
// own node source, so the picture shows the whole path: the pass, the nodes joining the cull,
// the LOD pass over the tree renderer's registry and the drawing of the visible nodes. At each
// tree's projected centre the pixel has the colour of the LOD that the LOD groups' rule gives in
// Python (tree_lod_selection_reference.py), and a culled tree leaves the terrain's colour there.
// The same terrain's waving grass around the camera, alone (no heightmap, no trees): drawn when
// the terrain draws details, nothing when its detail distance or its foliage switch says not.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 128;
constexpr float kTerrainSide = 200.0f;
const Vector3f kEye(100.0f, 2.0f, 0.0f);
// The prefab's group size and its two LODs' screen relative heights.
constexpr float kGroupSize = 2.0f;
constexpr float kHeights[2] = {0.1f, 0.03f};
// Where the three trees stand (world x and z; the flat terrain puts them at height 0).
constexpr float kTrees[3][2] = {{97.0f, 10.0f}, {103.0f, 30.0f}, {100.0f, 80.0f}};
const test::GLTestColor kRed{255, 0, 0, 255};
const test::GLTestColor kGreen{0, 255, 0, 255};
const test::GLTestColor kSky{0, 0, 255, 255};

bool Same(const test::GLTestColor& a, const test::GLTestColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class TerrainTreesGLTest : public test::GLSceneTest
{
protected:
    TerrainTreesGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        const SplatShaderNames* names = GetSplatShaderNames(0);
        ASSERT_NE(names, nullptr);
        for (const char* name :
             {names->firstPass, names->addPass, names->baseMap, "Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
              "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
            m_Mapper->AddShaderWithName(String(name), MakeShader(name, {pass}).GetInstanceID());
        Shader& treeShader = MakeShader("Test/TreeColour", {pass});
        m_Camera = &MakeCamera(kEye, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        m_Camera->SetFarClipPlane(1000.0f);

        // The prefab stands behind the camera: only its parts' places relative to its root count.
        GameObject& prefab = Keep(CreateGameObject("LODTree", "Transform", static_cast<const char*>(nullptr)));
        prefab.QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -500.0f));
        Mesh& cube = MakeCubeMesh();
        dynamic_array<LOD> lods(kMemTempAlloc);
        lods.resize(2);
        const ColorRGBA colours[2] = {ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f), ColorRGBA(0.0f, 1.0f, 0.0f, 1.0f)};
        for (int l = 0; l < 2; ++l)
        {
            GameObject& part = Keep(CreateGameObject("Part", "Transform", static_cast<const char*>(nullptr)));
            part.QueryTransform()->SetParent(prefab.QueryTransform(), kSetParentKeepLocalPose);
            part.QueryTransform()->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
            part.QueryTransform()->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
            static_cast<MeshFilter*>(AddComponentByName(part, "MeshFilter"))->SetSharedMesh(cube.GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(part, "MeshRenderer"));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialID(0, MakeMaterial(treeShader, colours[l]).GetInstanceID());
            lods[size_t(l)].screenRelativeHeight = kHeights[l];
            lods[size_t(l)].renderers.push_back(LODRenderer{renderer->GetInstanceID()});
        }
        auto* group = static_cast<LODGroup*>(AddComponentByName(prefab, "LODGroup"));
        group->SetLODs(lods);
        group->SetSize(kGroupSize);

        TerrainData& data = m_Terrains.Make(2, Vector3f(kTerrainSide, 10.0f, kTerrainSide), 0);
        m_Data = &data;
        TreePrototype prototype;
        prototype.prefab = PPtr<GameObject>(&prefab);
        data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
        for (const auto& place : kTrees)
        {
            TreeInstance tree;
            tree.position = Vector3f(place[0] / kTerrainSide, 0.0f, place[1] / kTerrainSide);
            data.GetTreeDatabase().AddTree(tree);
        }
        GameObject& gameObject = Keep(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
        m_Terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
        ASSERT_NE(m_Terrain, nullptr);
        m_Terrain->SetTerrainData(data.GetInstanceID());
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        if (m_Grass != nullptr)
        {
            m_Data->GetDetailDatabase().DestroyAtlas();
            Object::Delete(m_Grass);
        }
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Camera* m_Camera = nullptr;
    Terrain* m_Terrain = nullptr;
    TerrainData* m_Data = nullptr;
    Texture2D* m_Grass = nullptr;
    test::TerrainDataSet m_Terrains;
};

TEST_F(TerrainTreesGLTest, EachTreeShowsTheColourOfItsSelectedLOD)
{
    const test::GLTestImage image = RenderAndReadBack();
    CameraRenderers* set = m_Terrain->GetCameraRenderers({~0u, m_Camera->GetInstanceID()}, false);
    ASSERT_NE(set, nullptr) << "the camera's pass made the terrain's set";
    ASSERT_EQ(set->treeRenderer->GetLODTreeNodes().size(), 6u) << "three LOD-group trees of two LODs each";
    ScriptableCullingParameters culling;
    ASSERT_TRUE(GetCameraCullingParameters(*m_Camera, false, culling));

    // The model's input: the camera, then each tree's reference point (its foot on the flat
    // terrain), world size (group size at scale 1) and the LODs' heights.
    std::ostringstream input;
    input.precision(9);
    input << "camera " << kEye.x << " " << kEye.y << " " << kEye.z << " " << culling.fieldOfView << " "
          << set->treeRenderer->GetLODGroups().GetLODBias() << "\n";
    for (const auto& place : kTrees)
        input << "tree " << place[0] << " 0 " << place[1] << " " << kGroupSize << " " << kHeights[0] << " " << kHeights[1] << "\n";
    std::istringstream model(
        test::RunPythonFixture(std::string(MORIX_TERRAIN_FIXTURES) + "/tree_lod_selection_reference.py", {}, input.str()));
    int chosen[3] = {-2, -2, -2};
    for (int& c : chosen)
        model >> c;
    EXPECT_EQ(chosen[0], 0) << "the layout: LOD 0, LOD 1, nothing";
    EXPECT_EQ(chosen[1], 1);
    EXPECT_EQ(chosen[2], -1);

    const float t = std::tan(culling.fieldOfView * 3.14159265f / 360.0f);
    bool mismatch = false;
    for (int k = 0; k < 3; ++k)
    {
        // The cube's centre, one unit above the tree's foot, seen by the camera looking along +z.
        const Vector3f d = Vector3f(kTrees[k][0], 1.0f, kTrees[k][1]) - kEye;
        const int px = int(std::floor((d.x / d.z / t + 1.0f) * 0.5f * float(kSize)));
        const int py = int(std::floor((d.y / d.z / t + 1.0f) * 0.5f * float(kSize)));
        const test::GLTestColor pixel = image.At(px, py);
        SCOPED_TRACE(testing::Message() << "tree " << k << " at pixel " << px << ", " << py << ": " << int(pixel.r) << " " << int(pixel.g)
                                        << " " << int(pixel.b));
        if (chosen[k] == 0)
            EXPECT_TRUE(Same(pixel, kRed));
        else if (chosen[k] == 1)
            EXPECT_TRUE(Same(pixel, kGreen));
        else
            EXPECT_TRUE(!Same(pixel, kRed) && !Same(pixel, kGreen) && !Same(pixel, kSky)) << "the terrain, not a tree, nor the sky";
        mismatch |= chosen[k] == 0 ? !Same(pixel, kRed) : chosen[k] == 1 ? !Same(pixel, kGreen) : Same(pixel, kRed) || Same(pixel, kGreen);
    }
    if (mismatch)
        test::WriteGLTestPng(image, "terrain_lod_trees.png");
}
TEST_F(TerrainTreesGLTest, GrassIsDrawnAroundTheCameraOnlyWhenTheTerrainDrawsDetails)
{
    m_Grass = static_cast<Texture2D*>(
        ProduceObject(Texture2D::GetStaticTypeRecord(), Texture2D::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Grass->Reset();
    ASSERT_TRUE(m_Grass->InitTexture(8, 8, kTexFormatRGBA32, kTexture2DCreateNone, 1, -1, 0));
    DetailPrototype grass;
    grass.prototypeTexture = PPtr<Texture2D>::FromInstanceID(m_Grass->GetInstanceID());
    grass.renderMode = kDetailModeWaving;
    DetailDatabase& details = m_Data->GetDetailDatabase();
    details.SetDetailPrototypes(&grass, 1);
    details.SetDetailResolution(16, 8);
    std::vector<int32_t> counts(128 * 128, 0);
    for (size_t i = 0; i < counts.size(); i += 2)
        counts[i] = 2;
    details.SetLayer(0, 0, 128, 128, 0, counts.data(), counts.size());
    // Only the details: no heightmap, no trees.
    m_Terrain->m_DrawHeightmap = false;
    m_Terrain->m_EditorRenderFlags = 1 | 4;
    const auto grassPixels = [&]() {
        const test::GLTestImage image = RenderAndReadBack();
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        int count = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                count += Same(image.At(x, y), kSky) ? 0 : 1;
        return count;
    };
    struct Row
    {
        const char* name;
        float distance;
        bool foliage;
        bool drawn;
    };
    const Row rows[] = {{"details on", 80.0f, true, true},
                        {"distance 0.001", 0.001f, true, false},
                        {"no foliage", 80.0f, false, false},
                        {"on again", 80.0f, true, true}};
    for (const Row& row : rows)
    {
        m_Terrain->m_DetailObjectDistance = row.distance;
        m_Terrain->m_DrawTreesAndFoliage = row.foliage;
        const int pixels = grassPixels();
        if (row.drawn)
        {
            EXPECT_GT(pixels, kSize * kSize / 50) << row.name << ": grass in front of the camera";
            RecordProperty("grassPixels", pixels);
        }
        else
            EXPECT_EQ(pixels, 0) << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
