// The object list a system's albedo extraction draws: the mapping's renderer entries at their
// rectangles, and for a chunked terrain's systems the terrain's rectangle composed with its
// "m_ChunkDynamicUVST" and each chunk's place in the terrain's texture space. The expected values
// are worked out by hand from the rule: st' = (sx a, sy b, ox + sx c, oy + sy d) for the entry's
// (sx, sy, ox, oy) and the chunk grid's (a, b, c, d); the chunk of system i of an nx x ny grid at
// scale (1 / nx, 1 / ny) and offset ((i % nx) / nx, (i / nx) / ny).
#include "Runtime/GI/Enlighten/AlbedoHandOver.h"

#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Hashing/Hash128.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Tests/Fixtures/FakeTerrain.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
test::TestClassRegistration s_FakeTerrainClass(&test::RegisterFakeTerrainClass);

std::vector<float> Floats(const GIMetaObject& object)
{
    return {object.lightmapScaleOffset[0], object.lightmapScaleOffset[1], object.lightmapScaleOffset[2], object.lightmapScaleOffset[3],
            object.terrainTextureScale[0], object.terrainTextureScale[1], object.terrainTextureOffset[0], object.terrainTextureOffset[1]};
}

class AlbedoHandOverTest : public testing::Test
{
protected:
    void SetUp() override
    {
        terrain = static_cast<test::FakeTerrain*>(ProduceObject(&test::FakeTerrain::s_TypeRecord, &test::FakeTerrain::s_TypeRecord, 0,
                                                                kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(terrain, nullptr);
        terrain->chunkDynamicUVST = Vector4f(0.5f, 0.25f, 0.25f, 0.5f);
        // A 2 x 2 chunked terrain: system k is chunk (k % 2, k / 2), each drawn from the
        // terrain at its rectangle (0.75, 0.5, 0.125, 0.25) within the system; then a system
        // of a plain renderer.
        for (int k = 0; k < 5; ++k)
        {
            EnlightenSystemInformation system;
            system.inputSystemHash = Hash128{uint64_t(k) + 1, 0};
            system.rendererIndex = uint32_t(k);
            system.rendererSize = 1;
            mapping.GetSystems().push_back(system);
            EnlightenRendererInformation renderer;
            renderer.renderer = k < 4 ? int32_t(terrain->GetInstanceID()) : 4321;
            renderer.systemId = k;
            renderer.dynamicLightmapSTInSystem = Vector4f(0.75f, 0.5f, 0.125f, 0.25f);
            mapping.GetRenderers().push_back(renderer);
        }
        EnlightenTerrainChunksInformation chunks;
        chunks.firstSystemId = 0;
        chunks.numChunksInX = 2;
        chunks.numChunksInY = 2;
        mapping.GetTerrainChunkRecords().push_back(chunks);
        mapping.BuildRendererIndex();
    }
    void TearDown() override
    {
        if (terrain != nullptr)
            Object::Delete(terrain);
    }

    std::vector<float> ObjectOf(uint64_t system)
    {
        dynamic_array<GIMetaObject> objects(kMemTempAlloc);
        BuildSystemMetaObjects(Hash128{system, 0}, mapping, objects);
        EXPECT_EQ(objects.size(), 1u);
        return objects.empty() ? std::vector<float>{} : Floats(objects[0]);
    }

    EnlightenSceneMapping mapping{kMemTempAlloc};
    test::FakeTerrain* terrain = nullptr;
};

TEST_F(AlbedoHandOverTest, ATerrainChunksRectangleComposesWithTheTerrainsChunkGrid)
{
    test::FakeTerrainModule module;
    // (0.75 x 0.5, 0.5 x 0.25, 0.125 + 0.75 x 0.25, 0.25 + 0.5 x 0.5), then the chunk.
    const std::vector<float> composed{0.375f, 0.125f, 0.3125f, 0.5f};
    const std::vector<std::vector<float>> chunks{{0.5f, 0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (uint64_t system = 1; system <= 4; ++system)
    {
        std::vector<float> expected = composed;
        expected.insert(expected.end(), chunks[system - 1].begin(), chunks[system - 1].end());
        EXPECT_EQ(ObjectOf(system), expected) << "chunk system " << system;
    }
    // A renderer of no terrain keeps its rectangle and the whole texture space.
    EXPECT_EQ(ObjectOf(5), (std::vector<float>{0.75f, 0.5f, 0.125f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f}));
}

TEST_F(AlbedoHandOverTest, WithoutTheTerrainModuleATerrainKeepsItsRectangle)
{
    EXPECT_EQ(ObjectOf(2), (std::vector<float>{0.75f, 0.5f, 0.125f, 0.25f, 1.0f, 1.0f, 0.0f, 0.0f}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
