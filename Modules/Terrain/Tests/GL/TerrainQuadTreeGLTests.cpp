// A terrain's heightmap drawn for real through its quad tree (OpenGL on llvmpipe, 128 x 128,
// an unlit one-colour material with back faces culled, so a wrong winding draws nothing): a
// rough 129 x 129 terrain seen from above at a slant, the view wholly over the terrain, so that
// every pixel must show terrain. Two levels or more are drawn, patches stitched where they meet a
// coarser neighbour; a background pixel is a crack. Forcing full sides on every patch must open
// cracks where the levels change.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "Foundation/Math/Quaternion.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraCulling.h"
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const test::GLTestColor kBackground{0, 0, 255, 255};
const ColorRGBA kGround(0.2f, 0.8f, 0.3f, 1.0f);
// Grain on every other sample: stitched and unstitched edges differ by a few pixels.
const float kGrain = 0.005f;

class TerrainQuadTreeGLTest : public test::GLSceneTest
{
protected:
    TerrainQuadTreeGLTest() : GLSceneTest(128, 128) {}
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        m_Tree.reset();
        GLSceneTest::TearDown();
    }

    // The terrain (400 x 400, hills up to 60 with a fine grain), its tree, and a camera 90
    // above (200, 60) pitched 50 degrees down toward +z; the tree drawn for the camera.
    Camera& DrawTerrain(bool forceFullSides, std::set<int32_t>& levels, std::set<int32_t>& masks)
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        Material& material = MakeMaterial(MakeShader("Test/Terrain", {pass}), kGround);
        TerrainData& data = m_Terrains.Make(3, Vector3f(400.0f, 60.0f, 400.0f), 4370);
        Heightmap& map = data.GetHeightmap();
        std::vector<float> values(129 * 129);
        map.GetHeights(0, 0, 129, 129, values.data());
        for (size_t k = 0; k < values.size(); ++k)
            values[k] += ((k * 2654435761u) >> 7) % 2 == 0 ? kGrain : -kGrain;
        map.SetHeights(0, 0, 129, 129, values.data());
        m_Tree = std::make_unique<TerrainQuadTree>(data.GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        const float pitch = 50.0f * 3.14159265f / 180.0f;
        Camera& camera = MakeCamera(Vector3f(200.0f, 90.0f, 60.0f), Quaternionf(std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)),
                                    ColorRGBA(0.0f, 0.0f, 1.0f, 1.0f));
        camera.SetFarClipPlane(2000.0f);
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        ScriptableCullingParameters culling;
        EXPECT_TRUE(GetCameraCullingParameters(camera, false, culling));
        culling.cameraInstanceID = camera.GetInstanceID();
        m_Tree->ComputeLOD(culling, 0, 3.0f, 0.0f);
        m_Tree->EnforceNeighbourLevels();
        TerrainRenderArguments arguments;
        arguments.basemapMaterial = material.GetInstanceID();
        m_Tree->Render(culling, arguments);
        for (QuadTreeNode& node : m_Tree->GetNodes())
            if (node.state == kQuadTreeNodeDrawn)
            {
                levels.insert(node.level);
                masks.insert(node.edgeMask);
                // The renderers read the node's index buffer when the camera builds its nodes.
                if (forceFullSides)
                    node.indexBuffer = m_Tree->GetIndexBuffer(kTerrainPatchEdgesFull);
            }
        return camera;
    }

    static int CountBackground(const test::GLTestImage& image)
    {
        int count = 0;
        for (int y = 0; y < image.GetHeight(); ++y)
            for (int x = 0; x < image.GetWidth(); ++x)
            {
                const test::GLTestColor c = image.At(x, y);
                count += c.r == kBackground.r && c.g == kBackground.g && c.b == kBackground.b ? 1 : 0;
            }
        return count;
    }

    test::TerrainDataSet m_Terrains;
    std::unique_ptr<TerrainQuadTree> m_Tree;
};

TEST_F(TerrainQuadTreeGLTest, StitchedPatchesOfFourLevelsCoverTheViewWithoutCracks)
{
    std::set<int32_t> levels, masks;
    DrawTerrain(false, levels, masks);
    EXPECT_GE(levels.size(), 2u) << "more than one level drawn";
    EXPECT_GT(masks.size(), 1u) << "some sides stitched";
    const test::GLTestImage image = RenderAndReadBack();
    const int background = CountBackground(image);
    EXPECT_EQ(background, 0);
    if (background != 0)
        test::WriteGLTestPng(image, "terrain_quadtree_cracks.png");
}

// The negative control: full sides everywhere leave T-junctions open.
TEST_F(TerrainQuadTreeGLTest, FullSidesEverywhereShowCracks)
{
    std::set<int32_t> levels, masks;
    DrawTerrain(true, levels, masks);
    ASSERT_GT(masks.size(), 1u);
    EXPECT_GT(CountBackground(RenderAndReadBack()), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
