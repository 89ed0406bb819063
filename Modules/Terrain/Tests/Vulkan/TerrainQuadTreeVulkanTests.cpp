// The quad tree's drawing scene (Tests/Fixtures/TerrainQuadTreeScene.h) on the Vulkan device
// (lavapipe under the validation layer, 64 x 64) with the built-in "UI/Default" shader's Vulkan
// program: the patches' buffers made and filled through the Vulkan device, four levels drawn,
// the covered pixels matching the NumPy rasterisation of the drawn surface within 0.5% of the
// pixels, every mismatch on a silhouette, no background inside the covered area; full sides on
// every patch open cracks.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeScene.h"
#include "Tools/BuiltinShaders/UIShaders.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kReference = std::string(MORIX_TERRAIN_FIXTURES) + "/terrain_patch_coverage_reference.py";

class TerrainQuadTreeVulkanTest : public test::VulkanSceneTest
{
protected:
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ShaderAssetDesc asset = MakeUIDefaultShaderAsset();
        Shader* shader = LoadStoredShader(asset);
        ASSERT_NE(shader, nullptr);
        m_Material = &KeepAsset(Material::CreateWithShader(shader, kHideFlagNone));
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        m_Tree.reset();
        DestroyMadeGameObjects();
        VulkanSceneTest::TearDown();
    }
    test::QuadTreeSceneDraw DrawTerrain(bool forceFullSides)
    {
        TerrainData& data = test::MakeQuadTreeSceneTerrain(m_Terrains);
        m_Tree = std::make_unique<TerrainQuadTree>(data.GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        Camera& camera = MakeCamera(test::QuadTreeSceneEye(), test::QuadTreeSceneRotation(), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        return test::DrawQuadTreeScene(*m_Tree, camera, m_Material->GetInstanceID(), forceFullSides, Width(), Height());
    }

    Material* m_Material = nullptr;
    test::TerrainDataSet m_Terrains;
    std::unique_ptr<TerrainQuadTree> m_Tree;
};

TEST_F(TerrainQuadTreeVulkanTest, EveryLevelDrawnStitchedCoversWhatTheSurfaceCoversWithoutCracks)
{
    const test::QuadTreeSceneDraw draw = DrawTerrain(false);
    EXPECT_EQ(draw.levels.size(), 4u);
    EXPECT_GT(draw.masks.size(), 1u);
    const test::GLTestImage image = RenderAndReadBack();
    const std::vector<std::string> reference = test::RunQuadTreeSceneReference(kReference, draw.reference, Width());
    ASSERT_EQ(reference.size(), size_t(Height()));
    const test::QuadTreeSceneComparison c = test::CompareQuadTreeScene(image, reference);
    EXPECT_GT(c.covered, Width() * Height() / 4);
    EXPECT_LE(c.mismatches, Width() * Height() / 200) << "within 0.5% of the pixels";
    EXPECT_EQ(c.offSilhouette, 0);
    EXPECT_EQ(c.holes, 0);
    RecordProperty("mismatchedPixels", c.mismatches);
    if (c.mismatches > Width() * Height() / 200 || c.offSilhouette != 0 || c.holes != 0)
        test::WriteGLTestPng(image, "terrain_quadtree_vulkan.png");
}

TEST_F(TerrainQuadTreeVulkanTest, FullSidesEverywhereShowCracks)
{
    const test::QuadTreeSceneDraw draw = DrawTerrain(true);
    ASSERT_GT(draw.masks.size(), 1u);
    const test::GLTestImage image = RenderAndReadBack();
    const std::vector<std::string> reference = test::RunQuadTreeSceneReference(kReference, draw.reference, Width());
    ASSERT_EQ(reference.size(), size_t(Height()));
    EXPECT_GT(test::CompareQuadTreeScene(image, reference).holes, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
