// What the realtime GI mapping asks of the scene's renderers: the list of scene renderers, and
// a renderer's dynamic lightmap scale-offset with or without one of its own.
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds mesh renderers in a test world and checks what the GI mapping functions return for them.
// The two collecting functions append to a list the caller owns, so their tests put a null entry
// in first and expect it to survive. The scale-offset test feeds one record through the same
// renderer with and without additional vertex streams.
class SceneRendererLighting : public test::RendererTestWorld
{
};

TEST_F(SceneRendererLighting, CollectSceneRenderersAppendsTheLoadedRenderersThatAreNotPersistent)
{
    MeshRenderer& first = MakeRenderer("First");
    MeshRenderer& asset = MakeRenderer("Asset");
    MeshRenderer& second = MakeRenderer("Second");
    asset.SetPersistent(true);

    dynamic_array<Object*> renderers(kMemTempAlloc);
    renderers.push_back(nullptr);
    CollectSceneRenderers(renderers);
    // Restored before the first ASSERT, which leaves the test on failure and would skip this line.
    asset.SetPersistent(false);

    ASSERT_EQ(renderers.size(), 3u) << "the entry already there stays, the two scene renderers are added";
    EXPECT_EQ(renderers[0], nullptr);
    // Looks the object up anywhere in the list, so the test does not depend on the order of
    // collection.
    const auto holds = [&renderers](const Object* object) { return std::find(renderers.begin(), renderers.end(), object) != renderers.end(); };
    EXPECT_TRUE(holds(&first));
    EXPECT_TRUE(holds(&second));
    EXPECT_FALSE(holds(&asset));
}

// No terrain class is registered in this program: scene renderers are not taken for terrains,
// and what the list held stays.
TEST_F(SceneRendererLighting, CollectSceneTerrainsFindsNoTerrainWithoutItsClass)
{
    MakeRenderer("Renderer");
    // The precondition of the test: with a registered class the list could rightly grow.
    ASSERT_EQ(FindTypeByName("Terrain"), nullptr);
    dynamic_array<Object*> terrains(kMemTempAlloc);
    terrains.push_back(nullptr);
    CollectSceneTerrains(terrains);
    ASSERT_EQ(terrains.size(), 1u);
    EXPECT_EQ(terrains[0], nullptr);
}

TEST_F(SceneRendererLighting, OnlyARendererWithAdditionalStreamsDividesOutItsOwnScaleOffset)
{
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    MeshRenderer& renderer = MakeRenderer();
    // Set for every row, but it takes effect just while the renderer has additional streams.
    renderer.SetOwnDynamicLightmapST(Vector4f(2.0f, 0.5f, 0.25f, 1.0f));

    struct Case
    {
        const char* what;
        const RendererCore* renderer;
        bool streams;
        Vector4f expected;
    };
    // With streams, the own scale is divided out: 0.5 / 2 = 0.25 and 0.25 / 0.5 = 0.5. The own
    // offset times that new scale is then subtracted: 0.125 - 0.25 * 0.25 = 0.0625 and 0.75 - 1 *
    // 0.5 = 0.25. The other rows return the record's value unchanged.
    const Case cases[] = {
        {"no renderer", nullptr, false, record.dynamicLightmapSTInSystem},
        {"no additional streams", &renderer, false, record.dynamicLightmapSTInSystem},
        {"additional streams", &renderer, true, Vector4f(0.25f, 0.5f, 0.125f - 0.25f * 0.25f, 0.75f - 1.0f * 0.5f)},
    };
    Mesh& streams = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    for (const Case& c : cases)
    {
        // Set or removed in each round, so a row does not depend on the one before it.
        renderer.SetAdditionalVertexStreams(c.streams ? &streams : nullptr);
        EXPECT_EQ(renderer.HasOwnLightmapScaleOffset(), c.streams) << c.what;
        const Vector4f st = ComputeDynamicLightmapST(c.renderer, record);
        EXPECT_FLOAT_EQ(st.x, c.expected.x) << c.what;
        EXPECT_FLOAT_EQ(st.y, c.expected.y) << c.what;
        EXPECT_FLOAT_EQ(st.z, c.expected.z) << c.what;
        EXPECT_FLOAT_EQ(st.w, c.expected.w) << c.what;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
