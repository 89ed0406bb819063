// A terrain's LOD-group trees drawn by a camera of the built-in loop on OpenGL (llvmpipe,
// 128 x 128): the shared LOD tree scene (Fixtures/TerrainTreeScenes.h). The trees reach the
// camera only as the terrain's own node source, so the picture shows the whole path: the pass,
// the nodes joining the cull, the LOD pass over the tree renderer's registry and the drawing of
// the visible nodes; a culled tree leaves the terrain's colour there.
// The same terrain's waving grass around the camera, alone (no heightmap, no trees): drawn when
// the terrain draws details, nothing when its detail distance or its foliage switch says not.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/DetailDatabase.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainManager.h"
#include "Modules/Terrain/Tests/GL/TreeSceneGLFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int kSize = 128;
const test::GLTestColor kSky{0, 0, 255, 255};

bool Same(const test::GLTestColor& a, const test::GLTestColor& b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

class TerrainTreesGLTest : public test::TreeSceneGLTest
{
protected:
    TerrainTreesGLTest() : TreeSceneGLTest(kSize, kSize) {}
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(GetTerrainManager(), nullptr);
        ASSERT_TRUE(m_Mapper.Install(*this));
        ASSERT_TRUE(test::BuildLODTreeScene(*this, m_Mapper, m_Terrains, m_Scene));
        m_Camera = m_Scene.camera;
        m_Terrain = m_Scene.terrain;
        m_Data = m_Scene.data;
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
        m_Mapper.Remove();
        GLSceneTest::TearDown();
    }

    test::TreeSceneMapper m_Mapper;
    test::LODTreeScene m_Scene;
    Camera* m_Camera = nullptr;
    Terrain* m_Terrain = nullptr;
    TerrainData* m_Data = nullptr;
    Texture2D* m_Grass = nullptr;
    test::TerrainDataSet m_Terrains;
};

TEST_F(TerrainTreesGLTest, EachTreeShowsTheColourOfItsSelectedLOD)
{
    test::ExpectLODTreeColours(RenderAndReadBack(), m_Scene, "terrain_lod_trees.png");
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
