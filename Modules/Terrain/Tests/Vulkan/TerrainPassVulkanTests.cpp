// The four linked terrain components of the OpenGL pass test (TerrainPassGLTests.cpp) drawn by a
// camera on the Vulkan device (lavapipe under the validation layer, 64 x 64, the pixel error
// halved with the target so that the same patches are drawn): every terrain shader name is the
// built-in "UI/Default" shader's Vulkan program; no background pixel inside the area the NumPy
// rasterisation of the drawn patches covers. Negative control: unlinked, cracks open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeScene.h"
#include "Tools/BuiltinShaders/UIShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kReference = std::string(MORIX_TERRAIN_FIXTURES) + "/terrain_patch_coverage_reference.py";
// Each tile is 16 << 2 = 64 units wide and the first starts at x = 128 - 64 = 64, so the 2 x 2
// grid spans x 64 to 192 and z 0 to 128, with its inner seams at x = 128 and z = 64.
constexpr int32_t kTileLevels = 2;
constexpr int32_t kTileSide = 16 << kTileLevels;
constexpr int32_t kTileX = 128 - kTileSide;

class TerrainPassVulkanTest : public test::VulkanSceneTest
{
protected:
    // An ASSERT only leaves the function it stands in, so a fatal failure in the base SetUp has to
    // be checked for here before its device is used.
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        const SplatShaderNames* names = GetSplatShaderNames(0);
        ASSERT_NE(names, nullptr);
        // Each name gets a shader asset of its own, since the name is stored in the asset. The
        // mapper has to be in its slot and filled before the first camera render looks shaders up
        // by name.
        for (const char* name :
             {names->firstPass, names->addPass, names->baseMap, "Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
              "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
        {
            ShaderAssetDesc asset = MakeUIDefaultShaderAsset();
            asset.name = name;
            asset.parsedForm.m_Name = asset.name.c_str();
            Shader* shader = LoadStoredShader(asset);
            ASSERT_NE(shader, nullptr);
            m_Mapper->AddShaderWithName(String(name), shader->GetInstanceID());
        }
        // The opaque blue is the background that shows wherever a crack lets the view through.
        m_Camera = &MakeCamera(test::QuadTreeSceneEye(), test::QuadTreeSceneRotation(), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        m_Camera->SetFarClipPlane(2000.0f);
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx)
            {
                // The tile's offset in the scene's height field and the game object's position
                // below use the same numbers, so heights meet at the seams: tx = 1, ty = 0 gives
                // 128 and 0 in both.
                TerrainData& data = test::MakeQuadTreeSceneTile(m_Terrains, kTileLevels, kTileX + tx * kTileSide, ty * kTileSide);
                GameObject& gameObject = Keep(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
                gameObject.QueryTransform()->SetPosition(Vector3f(float(kTileX + tx * kTileSide), 0.0f, float(ty * kTileSide)));
                auto* terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
                ASSERT_NE(terrain, nullptr);
                terrain->SetTerrainData(data.GetInstanceID());
                // The error scales with the target's height against 128 pixels, so at 64 it is
                // halved.
                terrain->m_HeightmapPixelError = test::kQuadTreeScenePixelError * float(Height()) / 128.0f;
                terrain->m_DrawTreesAndFoliage = false;
                m_Grid[ty][tx] = terrain;
            }
    }
    // The cache and the game objects go while the test's mapper still holds the slot. The earlier
    // mapper is put back before the test's one is deleted, so the slot does not point at a freed
    // object.
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        // gtest runs TearDown even after a fatal failure in SetUp, when the mapper may not have
        // been made yet.
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        VulkanSceneTest::TearDown();
    }

    // Sets all four neighbours of every tile, in the order x - 1, z + 1, x + 1, z - 1. Places
    // outside the grid are null: tile (0, 0) gets null, m_Grid[1][0], m_Grid[0][1], null. With
    // linked false every neighbour is null, which undoes an earlier Link(true).
    void Link(bool linked)
    {
        const auto at = [&](int32_t x, int32_t y) {
            return linked && x >= 0 && y >= 0 && x < 2 && y < 2 ? m_Grid[y][x] : static_cast<Terrain*>(nullptr);
        };
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx)
                m_Grid[ty][tx]->SetNeighbors(at(tx - 1, ty), at(tx, ty + 1), at(tx + 1, ty), at(tx, ty - 1));
    }
    // Call it after a render, because it reads the patches from the renderers the terrains hold
    // for this camera; a terrain that returns no set adds nothing. It also fills m_Levels.
    std::vector<std::string> DrawnReference()
    {
        ScriptableCullingParameters culling;
        // EXPECT and not ASSERT, which cannot be used in a function that returns a value.
        EXPECT_TRUE(GetCameraCullingParameters(*m_Camera, false, culling));
        test::QuadTreeSceneDraw draw;
        draw.reference = test::QuadTreeSceneCameraLine(culling.fieldOfView, Width(), Height());
        for (auto& row : m_Grid)
            for (Terrain* terrain : row)
                if (CameraRenderers* set = terrain->GetCameraRenderers({~0u, m_Camera->GetInstanceID()}, false))
                    test::AppendDrawnPatches(*set->terrainRenderer, draw);
        m_Levels = draw.levels.size();
        return test::RunQuadTreeSceneReference(kReference, draw.reference, Width());
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Camera* m_Camera = nullptr;
    test::TerrainDataSet m_Terrains;
    Terrain* m_Grid[2][2] = {};
    size_t m_Levels = 0;
};

TEST_F(TerrainPassVulkanTest, LinkedTerrainsDrawWithoutCracksAlongTheirSeams)
{
    Link(true);
    const test::GLTestImage image = RenderAndReadBack();
    const std::vector<std::string> reference = DrawnReference();
    // Cracks can open only where patches of different levels meet, so a scene with too few levels
    // would pass without testing anything.
    EXPECT_GE(m_Levels, 3u) << "levels side by side";
    ASSERT_EQ(reference.size(), size_t(Height()));
    const test::QuadTreeSceneComparison c = test::CompareQuadTreeScene(image, reference);
    // More than 64 * 64 / 4 = 1024 covered pixels are needed, so an empty picture cannot pass. The
    // mismatch limit is 4096 / 200, which integer division makes 20 pixels.
    EXPECT_GT(c.covered, Width() * Height() / 4);
    EXPECT_LE(c.mismatches, Width() * Height() / 200) << "within 0.5% of the pixels";
    EXPECT_EQ(c.offSilhouette, 0);
    EXPECT_EQ(c.holes, 0);
    // The EXPECTs above do not stop the test, so a failing picture still gets written out for
    // inspection.
    if (c.mismatches > Width() * Height() / 200 || c.offSilhouette != 0 || c.holes != 0)
        test::WriteGLTestPng(image, "terrain_pass_vulkan.png");
}

TEST_F(TerrainPassVulkanTest, UnlinkedTerrainsShowCracks)
{
    // The linked render is made only for its patches; its image is dropped. The reference must be
    // taken before the links are cut, so that the unlinked picture is measured against the area
    // the linked terrain covers.
    Link(true);
    RenderAndReadBack();
    const std::vector<std::string> linked = DrawnReference();
    ASSERT_EQ(linked.size(), size_t(Height()));
    Link(false);
    const test::GLTestImage image = RenderAndReadBack();
    const int holes = test::CompareQuadTreeScene(image, linked).holes;
    // Without this control, a comparison that could not detect holes would let the linked test
    // pass.
    EXPECT_GT(holes, 0);
    RecordProperty("holes", holes);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
