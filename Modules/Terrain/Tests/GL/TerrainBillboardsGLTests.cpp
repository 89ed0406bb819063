// 400 mesh trees of a terrain drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 256 x 128): the shared billboard scenes (Fixtures/TerrainTreeScenes.h). Seen from above at 45
// degrees with a blue test shader registered as "Hidden/TerrainEngine/BillboardTree" (the
// billboard vertex format: the tree's position, its corner offset in the second texture
// coordinates, spread along "_TreeBillboardCameraRight" and "_TreeBillboardCameraUp"), every
// tree's projected centre has its class's colour (trees another nearer tree may cover there, and
// trees within a unit of the threshold, are left out). Then the built-in billboard shader's
// picture of 400 trees against a NumPy ray cast of the quads showing the atlas strip, and under XR
// the camera-facing shader's quads turned to the viewer, showing its yaw-only atlas.
#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/GL/TreeSceneGLFixture.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Terrain/TreeRenderer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kWidth = 256;
constexpr int kHeight = 128;

class TerrainBillboardsGLTest : public test::TreeSceneGLTest
{
protected:
    explicit TerrainBillboardsGLTest(const test::BillboardScene& scene = test::BillboardScene())
        : TreeSceneGLTest(kWidth, kHeight)
        , m_Scene(scene)
    {
    }
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        ASSERT_TRUE(m_Mapper.Install(*this));
        ASSERT_TRUE(test::BuildBillboardScene(*this, m_Mapper, m_Terrains, m_Scene, m_Trees));
    }
    void TearDown() override
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        DestroyMadeGameObjects();
        m_Mapper.Remove();
        GLSceneTest::TearDown();
    }

    test::BillboardScene m_Scene;
    test::TreeSceneMapper m_Mapper;
    test::BillboardTrees m_Trees;
    test::TerrainDataSet m_Terrains;
};

TEST_F(TerrainBillboardsGLTest, EveryTreeShowsTheColourOfItsClass)
{
    test::ExpectBillboardClasses(RenderAndReadBack(), m_Trees, 20, 100, "terrain_billboards.png");
}

class TerrainBillboardSilhouettesGLTest : public TerrainBillboardsGLTest
{
protected:
    TerrainBillboardSilhouettesGLTest() : TerrainBillboardsGLTest(test::SilhouetteBillboardScene()) {}
};

// Every blue (billboard) and every white (mesh tree) pixel lies within 2 pixels of the same class
// in the ray cast's picture, and the other way round; the ray cast reading the strip mirrored
// parts from the picture.
TEST_F(TerrainBillboardSilhouettesGLTest, BillboardsShowTheImposterStripWithinTwoPixels)
{
    const test::GLTestImage image = RenderAndReadBack();
    TreeImposters* atlas = test::BillboardAtlasOf(m_Trees);
    ASSERT_NE(atlas, nullptr);
    ASSERT_NE(atlas->GetTexture(), nullptr);
    test::ExpectBillboardSilhouettes(image, ReadSurface(atlas->GetTexture()->GetColorSurfaceHandle()), m_Trees,
                                     "terrain_billboard_silhouettes.png");
}

class TerrainFacingBillboardsGLTest : public TerrainBillboardsGLTest
{
protected:
    TerrainFacingBillboardsGLTest() : TerrainBillboardsGLTest(test::CameraFacingBillboardScene()) {}
};

// Under XR the terrain draws through the camera-facing renderer and
// "Hidden/TerrainEngine/CameraFacingBillboardTree": each far tree's quad faces the viewer, the
// band trees (mesh and fading billboard at once) left out.
TEST_F(TerrainFacingBillboardsGLTest, BillboardsFaceTheViewerWithTheirStripWithinTwoPixels)
{
    const test::ScopedActiveXRDevice xr;
    const test::GLTestImage image = RenderAndReadBack();
    TreeImposters* atlas = test::BillboardAtlasOf(m_Trees);
    ASSERT_NE(atlas, nullptr) << "the camera-facing renderer with its own atlas";
    ASSERT_NE(atlas->GetTexture(), nullptr);
    test::ExpectBillboardSilhouettes(image, ReadSurface(atlas->GetTexture()->GetColorSurfaceHandle()), m_Trees,
                                     "terrain_facing_billboards.png");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
