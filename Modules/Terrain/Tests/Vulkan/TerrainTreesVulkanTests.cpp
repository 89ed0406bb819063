// The terrain tree scenes of the OpenGL tests (Fixtures/TerrainTreeScenes.h) drawn by a camera on
// the Vulkan device (lavapipe under the validation layer) at the GL tests' sizes, with the same
// checks: the LOD-group trees in the colours of their selected LODs (128 x 128), the 400 trees'
// classes under the blue test billboard shader and the built-in billboard shader's quads showing
// the imposter strip, read back from the device's render texture, within 2 pixels of the NumPy
// ray cast (256 x 128), under XR the camera-facing ones too; and the box prototype's strip of
// the imposter atlas, rendered by the atlas's own camera into its render texture and read back,
// against the orthographic silhouette.
#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainTreeScenes.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/TestSupport/Vulkan/VulkanSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class TreeSceneVulkanTest : public test::VulkanSceneTest, public test::TreeSceneHost
{
protected:
    TreeSceneVulkanTest(int width, int height) : VulkanSceneTest(width, height) {}
    void SetUp() override
    {
        VulkanSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        ASSERT_TRUE(m_Mapper.Install(*this));
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        m_Mapper.Remove();
        VulkanSceneTest::TearDown();
    }

    GameObject& KeepGameObject(GameObject* gameObject) override { return Keep(gameObject); }
    Camera& MakeSceneCamera(const Vector3f& position, const Quaternionf& rotation, const ColorRGBA& background) override
    {
        return MakeCamera(position, rotation, background);
    }
    Mesh& MakeSceneMesh(const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                        const std::vector<uint16_t>& indices) override
    {
        return MakeMesh(positions, normals, indices);
    }
    Material& MakeSceneMaterial(Shader& shader, const ColorRGBA& color) override { return MakeMaterial(shader, color); }
    Shader& LoadSceneShader(ShaderAssetDesc& asset) override { return *LoadStoredShader(asset); }
    int PictureWidth() const override { return Width(); }
    int PictureHeight() const override { return Height(); }

    test::TreeSceneMapper m_Mapper;
    test::TerrainDataSet m_Terrains;
};

class TerrainTreesVulkanTest : public TreeSceneVulkanTest
{
protected:
    TerrainTreesVulkanTest() : TreeSceneVulkanTest(128, 128) {}
};

TEST_F(TerrainTreesVulkanTest, EachTreeShowsTheColourOfItsSelectedLOD)
{
    test::LODTreeScene scene;
    ASSERT_TRUE(test::BuildLODTreeScene(*this, m_Mapper, m_Terrains, scene));
    test::ExpectLODTreeColours(RenderAndReadBack(), scene, "terrain_lod_trees_vulkan.png");
}

class TerrainBillboardsVulkanTest : public TreeSceneVulkanTest
{
protected:
    TerrainBillboardsVulkanTest() : TreeSceneVulkanTest(256, 128) {}
};

TEST_F(TerrainBillboardsVulkanTest, EveryTreeShowsTheColourOfItsClass)
{
    test::BillboardTrees trees;
    ASSERT_TRUE(test::BuildBillboardScene(*this, m_Mapper, m_Terrains, test::BillboardScene(), trees));
    test::ExpectBillboardClasses(RenderAndReadBack(), trees, 20, 100, "terrain_billboards_vulkan.png");
}

TEST_F(TerrainBillboardsVulkanTest, BillboardsShowTheImposterStripWithinTwoPixels)
{
    test::BillboardTrees trees;
    ASSERT_TRUE(test::BuildBillboardScene(*this, m_Mapper, m_Terrains, test::SilhouetteBillboardScene(), trees));
    const test::GLTestImage image = RenderAndReadBack();
    TreeImposters* atlas = test::BillboardAtlasOf(trees);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->GetTexture(), nullptr);
    test::ExpectBillboardSilhouettes(image, ReadSurface(atlas->GetTexture()->GetColorSurfaceHandle()), trees,
                                     "terrain_billboard_silhouettes_vulkan.png");
}

TEST_F(TerrainBillboardsVulkanTest, CameraFacingBillboardsFaceTheViewerWithTheirStripWithinTwoPixels)
{
    const test::ScopedActiveXRDevice xr;
    test::BillboardTrees trees;
    ASSERT_TRUE(test::BuildBillboardScene(*this, m_Mapper, m_Terrains, test::CameraFacingBillboardScene(), trees));
    const test::GLTestImage image = RenderAndReadBack();
    TreeImposters* atlas = test::BillboardAtlasOf(trees);
    ASSERT_NE(atlas, nullptr) << "the camera-facing renderer with its own atlas";
    ASSERT_NE(atlas->GetTexture(), nullptr);
    test::ExpectBillboardSilhouettes(image, ReadSurface(atlas->GetTexture()->GetColorSurfaceHandle()), trees,
                                     "terrain_facing_billboards_vulkan.png");
}

class TreeImposterVulkanTest : public TreeSceneVulkanTest
{
protected:
    TreeImposterVulkanTest() : TreeSceneVulkanTest(64, 64) {}
};

TEST_F(TreeImposterVulkanTest, ABoxStripIsItsOrthographicSilhouette)
{
    test::BoxImposterScene scene;
    ASSERT_TRUE(test::BuildBoxImposterScene(*this, *m_Mapper.Unlit(), m_Terrains, scene));
    TreeImposters imposters(scene.data->GetTreeDatabase());
    ASSERT_NE(imposters.GetTexture(), nullptr);
    const float angleX = 0.35f, angleY = 0.8f;
    imposters.UpdateImposters(angleX, angleY);
    ASSERT_TRUE(imposters.GetTexture()->IsCreated());
    test::ExpectBoxStrip(ReadSurface(imposters.GetTexture()->GetColorSurfaceHandle()), imposters, scene, angleX, angleY);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
