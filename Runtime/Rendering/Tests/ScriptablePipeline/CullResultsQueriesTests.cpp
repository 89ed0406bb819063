// The queries a scriptable pipeline makes of a cull, on cull results filled by hand: the script
// records of visible lights (checked against bytes laid out from the managed layout) and
// probes in every sort order, the light index map against a naive per-object remap, the
// compute-buffer size rule and shadow-caster bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/ScriptablePipeline/CullResultsQueries.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Cull results whose visible lights, per-object light lists and probes a test sets directly.
class HandFilledCull : public testing::Test
{
protected:
    // The results begin as those of a finished cull with empty render data. Tests then fill in
    // lights through AddLights, per-object lists through SetObjectLights or probes directly, call
    // a query and check what it returns or has changed.
    void SetUp() override
    {
        m_Results.renderData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
        m_Results.isCulled = true;
    }

    // The first shadowedRecords lights point at the record with their own number and the others
    // hold -1: AddLights(3, 2) gives 0, 1, -1. Lights are appended, so a test that calls this
    // again must clear the entries first, while the shadow records are resized to the count given.
    void AddLights(int count, int shadowedRecords = 0)
    {
        for (int i = 0; i < count; ++i)
        {
            VisibleLight light;
            light.shadowedLightIndex = i < shadowedRecords ? i : -1;
            m_Results.visibleLights.entries.push_back(light);
        }
        m_Results.shadowedLights.resize_initialized(size_t(shadowedRecords), ShadowedLightRecord());
    }

    // Per-object lists: objects[j] holds object j's light indices; flags[j] its off-screen bit.
    void SetObjectLights(const std::vector<std::vector<int32_t>>& objects, const std::vector<bool>& flags = {})
    {
        // The lists lie one after another in entries, and offsets has one element more than there
        // are objects. For {{3, 1}, {2}, {0, 1}} the offsets are 0, 2, 3, 5, and object j owns the
        // entries from offsets[j] up to offsets[j + 1].
        RendererLightLists& lists = m_Results.renderData->lightLists;
        lists.entries.clear();
        lists.offsets.clear();
        for (size_t j = 0; j < objects.size(); ++j)
        {
            // Objects beyond the end of flags count as on screen, so a test may leave flags out.
            const uint32_t bit = j < flags.size() && flags[j] ? kRendererLightListOffScreenBit : 0u;
            lists.offsets.push_back(static_cast<uint32_t>(lists.entries.size()) | bit);
            for (int32_t light : objects[j])
                lists.entries.push_back(RendererLightEntry{light, 1.0f + float(j)});
        }
        // Closes the last object's range; it belongs to no object and so carries no flag bit.
        lists.offsets.push_back(static_cast<uint32_t>(lists.entries.size()));
    }

    // Object j's light indices as the lists hold them now.
    std::vector<std::vector<int32_t>> ObjectLights(size_t objectCount) const
    {
        const RendererLightLists& lists = m_Results.renderData->lightLists;
        std::vector<std::vector<int32_t>> out(objectCount);
        for (size_t j = 0; j < objectCount; ++j)
        {
            // Both ends are masked, because the end is the next object's offset and may carry that
            // object's flag bit.
            const uint32_t start = lists.offsets[j] & kRendererLightListOffsetMask;
            const uint32_t end = lists.offsets[j + 1] & kRendererLightListOffsetMask;
            for (uint32_t k = start; k < end; ++k)
                out[j].push_back(lists.entries[k].lightIndex);
        }
        return out;
    }

    CullResults m_Results;
};

using CullResultsQueriesTest = HandFilledCull;

// The values differ from field to field, so two swapped fields would show up in the byte
// comparison. The record is 29 words of four bytes, 116 in all: type, four of colour, four of
// screen rectangle, sixteen of matrix, range, spot angle, owner ID and a last integer.
TEST_F(CullResultsQueriesTest, AVisibleLightRecordHasTheManagedLayout)
{
    LightRenderData* data = LightRenderData::Create(kMemTempJobAlloc);
    data->type = LightType::Spot;
    data->finalColor = ColorRGBA(0.5f, 0.25f, 2.0f, 1.0f);
    data->range = 7.5f;
    data->spotAngle = 40.0f;
    data->ownerID = 1234;
    data->localToWorld.SetTranslate(Vector3f(1.0f, 2.0f, 3.0f));
    VisibleLight light;
    light.lightData = data;
    light.lightType = 0;
    light.crossesFarPlane = true;
    light.screenRects[0] = Vector4f(0.1f, 0.2f, 0.3f, 0.4f);

    ScriptVisibleLight record;
    ConvertVisibleLight(light, record);
    test::HandWrittenBytes expected;
    expected.Int32(0).Float(0.5f).Float(0.25f).Float(2.0f).Float(1.0f).Float(0.1f).Float(0.2f).Float(0.3f).Float(0.4f);
    // Stored column by column, so the translation 1, 2, 3 sits in elements 12 to 14.
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    for (float value : matrix)
        expected.Float(value);
    expected.Float(7.5f).Float(40.0f).Int32(1234).Int32(2);
    // Must hold before the comparison, which reads sizeof(record) bytes from both sides. It also
    // catches padding inside the record.
    ASSERT_EQ(expected.Size(), sizeof(record));
    EXPECT_EQ(std::memcmp(expected.Get().data(), &record, sizeof(record)), 0);

    // An area light reports its area range.
    data->type = LightType::Area;
    // The range of 7.5 is still set, so the 3 below can come from the area range alone. The
    // light's own lightType is still 0 as well, which shows that the reported type is taken from
    // the render data.
    data->areaRange = 3.0f;
    ConvertVisibleLight(light, record);
    EXPECT_EQ(record.lightType, 3);
    EXPECT_EQ(record.range, 3.0f);
    // Comes after the last conversion, since ConvertVisibleLight reads this data through the
    // light.
    data->Release();
}

TEST_F(CullResultsQueriesTest, OnScreenAndOffScreenListsSplitByTheOffScreenByteInOrder)
{
    AddLights(5);
    for (int i = 0; i < 5; ++i)
    {
        m_Results.visibleLights.entries[size_t(i)].offScreen = i == 1 || i == 4;
        // The rectangle's first component holds the light's number, so the output tells which
        // light each record came from.
        m_Results.visibleLights.entries[size_t(i)].screenRects[0] = Vector4f(float(i), 0, 0, 0);
    }
    dynamic_array<ScriptVisibleLight> onScreen(kMemTempAlloc);
    dynamic_array<ScriptVisibleLight> offScreen(kMemTempAlloc);
    CollectVisibleLights(m_Results, false, onScreen);
    CollectVisibleLights(m_Results, true, offScreen);
    ASSERT_EQ(onScreen.size(), 3u);
    ASSERT_EQ(offScreen.size(), 2u);
    EXPECT_EQ(onScreen[0].screenRect[0], 0.0f);
    EXPECT_EQ(onScreen[1].screenRect[0], 2.0f);
    EXPECT_EQ(onScreen[2].screenRect[0], 3.0f);
    EXPECT_EQ(offScreen[0].screenRect[0], 1.0f);
    EXPECT_EQ(offScreen[1].screenRect[0], 4.0f);
}

TEST_F(CullResultsQueriesTest, ProbesComeInTheOrderOfEachSortOption)
{
    // importance, extent (size = squared extent length), visible
    struct Probe
    {
        int32_t importance;
        float extent;
        bool visible;
    };
    // Probe i gets the ID 100 + i. The invisible 104 has the lowest importance and the largest
    // extent, so it would lead the sorted lists if it were not filtered out.
    const Probe probes[] = {{2, 1.0f, true}, {1, 3.0f, true}, {2, 2.0f, true}, {1, 3.0f, true}, {0, 9.0f, false}, {1, 1.0f, true}};
    ReflectionProbeDataSet& set = m_Results.renderData->reflectionProbes;
    for (size_t i = 0; i < std::size(probes); ++i)
    {
        ReflectionProbeRecord record;
        record.importance = probes[i].importance;
        record.visible = probes[i].visible ? 1 : 0;
        record.probeInstanceID = int32_t(100 + i);
        // The two arrays run in parallel: the bounds at an index belong to the record at the same
        // index.
        set.data.push_back(record);
        // One axis alone has an extent, so the sizes are simply the squares: 1, 9, 4, 9, 81 and 1.
        set.bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(probes[i].extent, 0, 0)));
    }
    struct Case
    {
        // A plain integer, so that a value outside the named options can be listed too.
        int32_t mode;
        std::vector<int32_t> ids;
    };
    // Importance sorts upwards and size downwards, and ties keep the order of the IDs. By
    // importance, 101, 103 and 105 (1) come before 100 and 102 (2). By size, 101 and 103 (9) lead,
    // then 102 (4), then 100 and 105 (1). With both, 105 falls behind the larger probes of
    // importance 1, and 102 goes ahead of 100. Mode 7 gives the same order as size.
    const Case cases[] = {
        {kReflectionProbeSortNone, {100, 101, 102, 103, 105}},
        {kReflectionProbeSortImportance, {101, 103, 105, 100, 102}},
        {kReflectionProbeSortSize, {101, 103, 102, 100, 105}},
        {kReflectionProbeSortImportanceThenSize, {101, 103, 105, 102, 100}},
        {7, {101, 103, 102, 100, 105}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<ScriptVisibleReflectionProbe> out(kMemTempAlloc);
        CollectVisibleReflectionProbes(static_cast<ReflectionProbeSortMode>(c.mode), m_Results, out);
        std::vector<int32_t> ids;
        for (const ScriptVisibleReflectionProbe& probe : out)
            ids.push_back(probe.probeInstanceID);
        EXPECT_EQ(ids, c.ids) << "sort mode " << c.mode;
    }
}

TEST_F(CullResultsQueriesTest, AMapOfAllMinusOneEmptiesTheListsAndKeepsTheFlagBits)
{
    AddLights(3);
    // Five entries with offsets 0, 2, 2 and 5, the middle two with the flag bit. Once all entries
    // are dropped each offset becomes 0, and the bit must survive that rewrite.
    SetObjectLights({{0, 2}, {}, {1, 2, 0}}, {false, true, true});
    EXPECT_EQ(GetLightIndicesCount(m_Results), 5);
    const int32_t map[3] = {-1, -1, -1};
    SetLightIndexMap(m_Results, map, 3);
    EXPECT_EQ(GetLightIndicesCount(m_Results), 0);
    const dynamic_array<uint32_t>& offsets = m_Results.renderData->lightLists.offsets;
    ASSERT_EQ(offsets.size(), 4u);
    EXPECT_EQ(offsets[0], 0u);
    EXPECT_EQ(offsets[1], kRendererLightListOffScreenBit) << "offset 0, light culling's bit kept";
    EXPECT_EQ(offsets[2], kRendererLightListOffScreenBit);
    EXPECT_EQ(offsets[3], 0u);
    // The map itself is stored at full length, although no entry is left that uses it.
    dynamic_array<int32_t> stored(kMemTempAlloc);
    GetLightIndexMap(m_Results, stored);
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], -1);
}

// The expected lists are built object by object without offsets, so an error in compacting the
// shared array cannot appear on both sides.
TEST_F(CullResultsQueriesTest, RandomMapsRemapEachObjectAsANaiveListSays)
{
    std::mt19937 random(1230u);
    for (int round = 0; round < 40; ++round)
    {
        const int lightCount = 1 + int(random() % 9);
        // Lights are appended and a map set in the last round would stay, so both are cleared;
        // otherwise the identity check below would see the old map.
        m_Results.visibleLights.entries.clear();
        m_Results.lightIndexMap.clear();
        AddLights(lightCount);
        std::vector<std::vector<int32_t>> objects(1 + random() % 12);
        // Up to five lights per object. An object may have none, or the same light more than once.
        for (std::vector<int32_t>& lights : objects)
            for (int k = int(random() % 6); k > 0; --k)
                lights.push_back(int32_t(random() % unsigned(lightCount)));
        SetObjectLights(objects);

        dynamic_array<int32_t> identity(kMemTempAlloc);
        GetLightIndexMap(m_Results, identity);
        for (int i = 0; i < lightCount; ++i)
            ASSERT_EQ(identity[size_t(i)], i) << "the cull's map is the identity";

        // Negative entries drop; two lights may share a target.
        std::vector<int32_t> map(static_cast<size_t>(lightCount));
        // Draws from -2 to lightCount - 1. With three lights the draw is 0 to 4 and the entry -2
        // to 2, so values below -1 must drop a light as well.
        for (int32_t& entry : map)
            entry = int32_t(random() % unsigned(lightCount + 2)) - 2;
        std::vector<std::vector<int32_t>> expected(objects.size());
        size_t total = 0;
        for (size_t j = 0; j < objects.size(); ++j)
            for (int32_t light : objects[j])
                if (map[size_t(light)] >= 0)
                {
                    expected[j].push_back(map[size_t(light)]);
                    ++total;
                }

        SetLightIndexMap(m_Results, map.data(), lightCount);
        ASSERT_EQ(ObjectLights(objects.size()), expected) << "round " << round;
        EXPECT_EQ(GetLightIndicesCount(m_Results), int32_t(total));
        // No flags were given, so the last offset can be compared with the total without masking.
        EXPECT_EQ(m_Results.renderData->lightLists.offsets.back(), total);
        dynamic_array<int32_t> stored(kMemTempAlloc);
        GetLightIndexMap(m_Results, stored);
        EXPECT_EQ(std::vector<int32_t>(stored.begin(), stored.end()), map);
    }
}

// The map of -1 entries would empty the list if it were applied even in part, so the count of 3
// shows that nothing was touched. The stored map still starts with the identity's 0.
TEST_F(CullResultsQueriesTest, AMapShorterThanTheVisibleLightsIsRefusedAndChangesNothing)
{
    AddLights(3);
    SetObjectLights({{0, 1, 2}});
    const int32_t map[2] = {-1, -1};
    test::LogCapture log;
    SetLightIndexMap(m_Results, map, 2);
    EXPECT_TRUE(log.Contains("SetLightIndexMap needs one entry per visible light"));
    EXPECT_EQ(GetLightIndicesCount(m_Results), 3);
    dynamic_array<int32_t> stored(kMemTempAlloc);
    GetLightIndexMap(m_Results, stored);
    EXPECT_EQ(stored[0], 0);
}

// The three lists hold five entries, so 20 bytes are needed. A missing buffer and one of 4 x 4 =
// 16 bytes give the same message, while 5 x 4 and 1 x 20 both fit.
TEST_F(CullResultsQueriesTest, FillLightIndicesNeedsFourBytesPerEntry)
{
    AddLights(4);
    SetObjectLights({{3, 1}, {2}, {0, 1}});
    const char* kMessage = "FillLightIndices Compute buffer size must be big enough to hold the full light index count.";
    {
        test::LogCapture log;
        FillLightIndices(m_Results, nullptr);
        EXPECT_TRUE(log.Contains(kMessage));
    }
    {
        ComputeBuffer small(4, 4, 0);
        test::LogCapture log;
        FillLightIndices(m_Results, &small);
        EXPECT_TRUE(log.Contains(kMessage)) << "one element fewer than the five entries";
    }
    {
        ComputeBuffer exact(5, 4, 0);
        ComputeBuffer wide(1, 20, 0);
        test::LogCapture log;
        FillLightIndices(m_Results, &exact);
        FillLightIndices(m_Results, &wide);
        EXPECT_TRUE(log.Messages().empty()) << "exactly 4 x N bytes, in any stride";
        // The contents can be read back when a device buffer exists; without one, the size rule is
        // all that is checked. The upload is the entries in object order, without the offsets.
        if (exact.GetDeviceBuffer() != nullptr)
        {
            int32_t uploaded[5] = {};
            exact.GetData(uploaded, sizeof(uploaded), 0);
            const int32_t expected[5] = {3, 1, 2, 0, 1};
            EXPECT_EQ(std::memcmp(uploaded, expected, sizeof(expected)), 0);
        }
    }
}

// Lights 0 and 1 have shadow records and light 2 has none. Just record 0 gets a caster, so the
// three lights cover the three outcomes for an index in range.
TEST_F(CullResultsQueriesTest, ShadowCasterBoundsNeedAnIndexInRangeAndCasters)
{
    AddLights(3, 2);
    ShadowedLightRecord& withCasters = m_Results.shadowedLights[0];
    withCasters.casterBounds = MinMaxAABB(Vector3f(-1, 0, 2), Vector3f(3, 4, 6));
    int32_t index = 0;
    // The list points at this local variable, and m_Results outlives the test body. The list is
    // therefore reset at the end.
    withCasters.casterLists[static_cast<int>(NodeSourceKind::Dynamic)].indices = &index;
    withCasters.casterLists[static_cast<int>(NodeSourceKind::Dynamic)].size = 1;

    // Filled with 9s so that a result that was never written cannot pass for the right one. The
    // box from (-1, 0, 2) to (3, 4, 6) has its centre at (1, 2, 4) and half its size is 2 on each
    // axis.
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_TRUE(GetShadowCasterBounds(m_Results, 0, box));
    EXPECT_EQ(box.m_Center, Vector3f(1, 2, 4));
    EXPECT_EQ(box.m_Extent, Vector3f(2, 2, 2));
    // A record without casters, and a light without a record: false and the zero box, silently.
    for (int32_t light : {1, 2})
    {
        test::LogCapture log;
        box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
        EXPECT_FALSE(GetShadowCasterBounds(m_Results, light, box));
        EXPECT_EQ(box.m_Center, Vector3f(0, 0, 0));
        EXPECT_EQ(box.m_Extent, Vector3f(0, 0, 0));
        EXPECT_TRUE(log.Messages().empty());
    }
    // The nearest indices outside 0 to 2 on either side. Unlike a light without casters, these log
    // a message.
    for (int32_t light : {-1, 3})
    {
        test::LogCapture log;
        EXPECT_FALSE(GetShadowCasterBounds(m_Results, light, box));
        EXPECT_TRUE(log.Contains("Out of range light index")) << light;
    }
    withCasters.casterLists[static_cast<int>(NodeSourceKind::Dynamic)] = VisibleIndexList();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
