// Four linked terrains in a scene drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 128 x 128): the quad tree scene's surface (Tests/Fixtures/TerrainQuadTreeScene.h) cut into
// 2 x 2 terrain components of 65 x 65 samples, linked with SetNeighbors, seen at the grazing
// angle, so that the seam across the view joins patches of different levels. The camera's cull
// runs the terrain pass; every terrain's material set makes its materials from an unlit
// one-colour shader registered under the terrain shader names. The picture is compared with the
// NumPy rasterisation of the patches the four quad trees drew (terrain_patch_coverage_reference.py):
// no background pixel inside the covered area. Negative control: the same terrains unlinked open
// cracks against the linked surface.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeScene.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kReference = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/terrain_patch_coverage_reference.py";
constexpr int kSize = 128;
// 65 samples, 64 units a side; the four tiles cover x 64 to 192 and z 0 to 128, so that the
// seam across the view lies near enough for its cracks to be pixels wide.
constexpr int32_t kTileLevels = 2;
constexpr int32_t kTileSide = 16 << kTileLevels;
constexpr int32_t kTileX = 128 - kTileSide;

class TerrainPassGLTest : public test::GLSceneTest
{
protected:
    TerrainPassGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr) << "the engine's start-up registered the module";
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        // Every shader the terrain's materials look up by name is an unlit one (the mapper keeps
        // one name a shader).
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        const SplatShaderNames* names = GetSplatShaderNames(0);
        ASSERT_NE(names, nullptr);
        for (const char* name :
             {names->firstPass, names->addPass, names->baseMap, "Diffuse", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
              "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
            m_Mapper->AddShaderWithName(String(name), MakeShader(name, {pass}).GetInstanceID());
        m_Camera = &MakeCamera(test::QuadTreeSceneEye(), test::QuadTreeSceneRotation(), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        m_Camera->SetFarClipPlane(2000.0f);
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx)
            {
                TerrainData& data = test::MakeQuadTreeSceneTile(m_Terrains, kTileLevels, kTileX + tx * kTileSide, ty * kTileSide);
                GameObject& gameObject = Keep(CreateGameObject("Terrain", "Transform", static_cast<const char*>(nullptr)));
                gameObject.QueryTransform()->SetPosition(Vector3f(float(kTileX + tx * kTileSide), 0.0f, float(ty * kTileSide)));
                auto* terrain = static_cast<Terrain*>(AddComponentByName(gameObject, "Terrain"));
                ASSERT_NE(terrain, nullptr);
                terrain->SetTerrainData(data.GetInstanceID());
                terrain->m_HeightmapPixelError = test::kQuadTreeScenePixelError;
                terrain->m_DrawTreesAndFoliage = false;
                m_Grid[ty][tx] = terrain;
            }
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }

    void Link(bool linked)
    {
        const auto at = [&](int32_t x, int32_t y) {
            return linked && x >= 0 && y >= 0 && x < 2 && y < 2 ? m_Grid[y][x] : static_cast<Terrain*>(nullptr);
        };
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx)
                m_Grid[ty][tx]->SetNeighbors(at(tx - 1, ty), at(tx, ty + 1), at(tx + 1, ty), at(tx, ty - 1));
    }

    // What the four quad trees drew for the camera in the frame just rendered.
    test::QuadTreeSceneDraw Drawn()
    {
        ScriptableCullingParameters culling;
        EXPECT_TRUE(GetCameraCullingParameters(*m_Camera, false, culling));
        test::QuadTreeSceneDraw draw;
        draw.reference = test::QuadTreeSceneCameraLine(culling.fieldOfView, kSize, kSize);
        for (auto& row : m_Grid)
            for (Terrain* terrain : row)
            {
                CameraRenderers* set = terrain->GetCameraRenderers({~0u, m_Camera->GetInstanceID()}, false);
                EXPECT_NE(set, nullptr) << "the camera's pass made the terrain's set";
                if (set != nullptr)
                    test::AppendDrawnPatches(*set->terrainRenderer, draw);
            }
        return draw;
    }
    // The levels drawn on either side of the seam across the view (z = 64).
    std::pair<std::set<int32_t>, std::set<int32_t>> SeamLevels()
    {
        std::pair<std::set<int32_t>, std::set<int32_t>> levels;
        for (int32_t ty = 0; ty < 2; ++ty)
            for (Terrain* terrain : m_Grid[ty])
            {
                CameraRenderers* set = terrain->GetCameraRenderers({~0u, m_Camera->GetInstanceID()}, false);
                if (set == nullptr)
                    continue;
                for (const QuadTreeNode& node : set->terrainRenderer->GetNodes())
                {
                    const int32_t span = 16 << node.level;
                    const bool touches = ty == 0 ? node.y * span + span == kTileSide : node.y == 0;
                    if (node.state == kQuadTreeNodeDrawn && touches)
                        (ty == 0 ? levels.first : levels.second).insert(node.level);
                }
            }
        return levels;
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Camera* m_Camera = nullptr;
    test::TerrainDataSet m_Terrains;
    Terrain* m_Grid[2][2] = {};
};

TEST_F(TerrainPassGLTest, LinkedTerrainsDrawWithoutCracksAlongTheirSeams)
{
    Link(true);
    const test::GLTestImage image = RenderAndReadBack();
    const test::QuadTreeSceneDraw draw = Drawn();
    EXPECT_GE(draw.levels.size(), 3u) << "levels side by side";
    EXPECT_GT(draw.masks.size(), 1u) << "some sides stitched";
    const auto [near, far] = SeamLevels();
    ASSERT_FALSE(near.empty());
    ASSERT_FALSE(far.empty());
    EXPECT_LT(*near.begin(), *far.rbegin()) << "the seam joins a finer near side to a coarser far side";
    const std::vector<std::string> reference = test::RunQuadTreeSceneReference(kReference, draw.reference, kSize);
    ASSERT_EQ(reference.size(), size_t(kSize));
    const test::QuadTreeSceneComparison c = test::CompareQuadTreeScene(image, reference);
    EXPECT_GT(c.covered, kSize * kSize / 4);
    EXPECT_LE(c.mismatches, kSize * kSize / 200) << "within 0.5% of the pixels";
    EXPECT_EQ(c.offSilhouette, 0);
    EXPECT_EQ(c.holes, 0);
    RecordProperty("mismatchedPixels", c.mismatches);
    if (c.mismatches > kSize * kSize / 200 || c.offSilhouette != 0 || c.holes != 0)
        test::WriteGLTestPng(image, "terrain_pass_linked.png");
}

// The negative control: drawn unlinked, each terrain keeps full sides along the seams, which
// leaves the T-junctions against a coarser neighbour open.
TEST_F(TerrainPassGLTest, UnlinkedTerrainsShowCracks)
{
    Link(true);
    RenderAndReadBack();
    const std::vector<std::string> linked = test::RunQuadTreeSceneReference(kReference, Drawn().reference, kSize);
    ASSERT_EQ(linked.size(), size_t(kSize));
    Link(false);
    const test::GLTestImage image = RenderAndReadBack();
    const int holes = test::CompareQuadTreeScene(image, linked).holes;
    EXPECT_GT(holes, 0);
    RecordProperty("holes", holes);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
