// A terrain's heightmap drawn for real through its quad tree on OpenGL (llvmpipe, 128 x 128, an
// unlit one-colour material with back faces culled, so that a wrong winding draws nothing),
// directly and through the render thread's client: the scene of
// Tests/Fixtures/TerrainQuadTreeScene.h, four levels drawn at a grazing angle. The covered pixels
// match the NumPy rasterisation of the drawn surface within 0.5% of the pixels, every mismatch
// on a silhouette, and no background pixel shows inside the covered area. Forcing full sides on
// every patch must open cracks there.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Frame/FrameEntry.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeScene.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kReference = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/terrain_patch_coverage_reference.py";
constexpr int kSize = 128;

class TerrainQuadTreeGLTest : public test::GLSceneTest, public testing::WithParamInterface<GfxThreadingMode>
{
protected:
    TerrainQuadTreeGLTest() : GLSceneTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        // Before any shader or buffer is made, so that all of them are the client's.
        if (GetParam() != kGfxThreadingModeDirect)
            m_Client = &StartRenderThreadClient(GetParam());
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        m_Tree.reset();
        GLSceneTest::TearDown();
    }

    test::QuadTreeSceneDraw DrawTerrain(bool forceFullSides)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        Material& material = MakeMaterial(MakeShader("Test/Terrain", {pass}), ColorRGBA(0.2f, 0.8f, 0.3f, 1.0f));
        TerrainData& data = test::MakeQuadTreeSceneTerrain(m_Terrains);
        m_Tree = std::make_unique<TerrainQuadTree>(data.GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        Camera& camera = MakeCamera(test::QuadTreeSceneEye(), test::QuadTreeSceneRotation(), ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        return test::DrawQuadTreeScene(*m_Tree, camera, material.GetInstanceID(), forceFullSides, kSize, kSize);
    }
    test::GLTestImage Draw()
    {
        if (m_Client == nullptr)
            return RenderAndReadBack();
        RenderCameras(GetCameraManager(), 0, nullptr, nullptr);
        if (m_Client->IsInsideFrame())
            m_Client->EndFrame();
        test::GLTestImage image(Width(), Height());
        EXPECT_TRUE(m_Client->CaptureScreenshot(RectInt{0, 0, Width(), Height()}, image.Bytes().data()));
        return image;
    }

    GfxDeviceClient* m_Client = nullptr;
    test::TerrainDataSet m_Terrains;
    std::unique_ptr<TerrainQuadTree> m_Tree;
};

TEST_P(TerrainQuadTreeGLTest, EveryLevelDrawnStitchedCoversWhatTheSurfaceCoversWithoutCracks)
{
    const test::QuadTreeSceneDraw draw = DrawTerrain(false);
    ASSERT_FALSE(draw.levels.empty());
    EXPECT_EQ(draw.levels.size(), 4u) << "levels 0 to 3 drawn; drawn from " << *draw.levels.begin() << " to " << *draw.levels.rbegin();
    EXPECT_GT(draw.masks.size(), 1u) << "some sides stitched";
    const test::GLTestImage image = Draw();
    const std::vector<std::string> reference = test::RunQuadTreeSceneReference(kReference, draw.reference, kSize);
    ASSERT_EQ(reference.size(), size_t(kSize));
    const test::QuadTreeSceneComparison c = test::CompareQuadTreeScene(image, reference);
    EXPECT_GT(c.covered, kSize * kSize / 4);
    EXPECT_LT(c.covered, kSize * kSize);
    EXPECT_LE(c.mismatches, kSize * kSize / 200) << "within 0.5% of the pixels";
    EXPECT_EQ(c.offSilhouette, 0);
    EXPECT_EQ(c.holes, 0);
    RecordProperty("mismatchedPixels", c.mismatches);
    RecordProperty("coveredPixels", c.covered);
    if (c.mismatches > kSize * kSize / 200 || c.offSilhouette != 0 || c.holes != 0)
        test::WriteGLTestPng(image, "terrain_quadtree_drawn.png");
}

// The negative control: full sides everywhere leave the T-junctions open.
TEST_P(TerrainQuadTreeGLTest, FullSidesEverywhereShowCracks)
{
    const test::QuadTreeSceneDraw draw = DrawTerrain(true);
    ASSERT_GT(draw.masks.size(), 1u);
    const test::GLTestImage image = Draw();
    const std::vector<std::string> reference = test::RunQuadTreeSceneReference(kReference, draw.reference, kSize);
    ASSERT_EQ(reference.size(), size_t(kSize));
    EXPECT_GT(test::CompareQuadTreeScene(image, reference).holes, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, TerrainQuadTreeGLTest, testing::Values(kGfxThreadingModeDirect, kGfxThreadingModeThreaded),
                         [](const testing::TestParamInfo<GfxThreadingMode>& info) {
                             return info.param == kGfxThreadingModeDirect ? std::string("Direct") : std::string("RenderThread");
                         });
} // namespace MORIX_TEST_LOCAL
} // namespace morix
