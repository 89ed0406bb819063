// The legacy deferred path's shared rules against values written out by hand: the excluded
// layers of the visible lights and their stencil bits, the base pass's stencil references, the
// order of the opaque items rule by rule, the ambient constant in both colour spaces, the
// nearest depth of a node's bounds and the shadow-receiver box.
#include "Runtime/Rendering/BuiltinLoop/LegacyDeferredPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Feeds small hand-built inputs to the free functions of the legacy deferred path and compares the
// results with literal values. The stencil tests follow a chain: the excluded-layer mask is what
// the layer map is built from, and the map is in turn an input of the stencil reference. The order
// tests describe two items at a time in plain structs, spread them over draw items and render
// nodes, and then ask both the comparison and the sort. No test leaves state behind for another,
// so they can run in any order.
TEST(LegacyDeferredLayers, ExcludedLayersAreTheInverseOfTheNonZeroMasksCombined)
{
    struct Case
    {
        std::vector<int32_t> masks;
        int32_t excluded;
    };
    // A layer is excluded as soon as one non-zero mask leaves it out: ~(1 << 3) and ~(1 << 5)
    // together exclude layers 3 and 5. A zero mask has to be skipped; if it took part, {0, -1}
    // would exclude all 32 layers instead of none. An empty list and a list holding only a zero
    // mask both give 0.
    const Case cases[] = {
        {{}, 0},         {{-1, -1}, 0}, {{0, -1}, 0}, {{0}, 0}, {{~(1 << 3), -1}, 1 << 3}, {{~(1 << 3), ~(1 << 5), 0}, (1 << 3) | (1 << 5)},
        {{0x0F}, ~0x0F},
    };
    for (const Case& c : cases)
    {
        VisibleLightList lights(kMemTempAlloc);
        for (int32_t mask : c.masks)
            lights.entries.emplace_back().cullingMask = mask;
        EXPECT_EQ(GetLightExcludedLayers(lights), c.excluded) << c.masks.size() << " lights";
        lights.entries.clear();
    }
}

// The map is a flat array of words: word 0 repeats the mask, words 1 to 32 hold the stencil bit of
// layers 0 to 31 or -1, and word 33 holds the number of excluded layers. Bits go out from the
// lowest excluded layer up, as the values 8, 4, 2 and 1.
TEST(LegacyDeferredLayers, TheFirstFourExcludedLayersGetBitsThreeDownToZero)
{
    struct Case
    {
        const char* what;
        int32_t excluded;
        std::vector<std::pair<int32_t, int32_t>> bits; // layer, bit; every other layer -1
        int32_t count;
    };
    // The count is not capped at four: with layers 0, 1, 3, 4 and 8 excluded it is 5, although
    // layer 8 gets -1. Layer 31 is the sign bit of the mask, so the second row also covers a
    // negative mask.
    const Case cases[] = {
        {"none", 0, {}, 0},
        {"four", (1 << 2) | (1 << 5) | (1 << 9) | (1 << 31), {{2, 8}, {5, 4}, {9, 2}, {31, 1}}, 4},
        {"five: the fifth gets no bit", (1 << 0) | (1 << 1) | (1 << 3) | (1 << 4) | (1 << 8), {{0, 8}, {1, 4}, {3, 2}, {4, 1}}, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const LightLayerStencilMap map = BuildLightLayerStencilMap(c.excluded);
        EXPECT_EQ(map.words[0], c.excluded);
        EXPECT_EQ(map.words[33], c.count);
        for (int32_t layer = 0; layer < 32; ++layer)
        {
            // Starting from -1 for all 32 layers makes a bit handed to a layer that is not
            // excluded fail as well.
            int32_t expected = -1;
            for (const auto& [l, bit] : c.bits)
                if (l == layer)
                    expected = bit;
            EXPECT_EQ(map.words[1 + layer], expected) << "layer " << layer;
        }
    }
}

TEST(LegacyDeferredStencil, ReferencesMarkDrawnMixedLitAndLayerBits)
{
    // Layer 4 gets the value 8 and layer 6 the value 4, because the lower layer is served first.
    const LightLayerStencilMap map = BuildLightLayerStencilMap((1 << 4) | (1 << 6));
    struct Case
    {
        uint16_t staticLightmap;
        int32_t probeMode;
        int32_t layer;
        int32_t reference;
    };
    // Each reference is a sum: 128 in every row, 64 for some, and the layer's own bit. {0xFFFE, 1,
    // 6} gives 128 + 64 + 4 = 196. In these rows the 64 needs a lightmap index of 0xFFFE or 0xFFFF
    // together with probe mode 0 or 1; index 0xFFFD or mode 2 loses it. Layer 31 has -1 in the
    // map, which must add nothing instead of setting all bits.
    const Case cases[] = {
        {3, 0, 0, 128},      {3, 1, 4, 136},      {0xFFFF, 0, 0, 192},  {0xFFFE, 1, 6, 196},
        {0xFFFF, 2, 4, 136}, {0xFFFD, 0, 6, 132}, {0xFFFF, 1, 31, 192},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LegacyDeferredStencilReference(c.staticLightmap, static_cast<NodeLightingMode>(c.probeMode), c.layer, map), c.reference)
            << c.staticLightmap << " probe " << c.probeMode << " layer " << c.layer;
    EXPECT_EQ(kDeferredStencilBaseWriteMask & (kDeferredStencilVolumeScratch | 32), 0) << "the base pass leaves bits 4 and 5";
}

// The second argument tells whether the device removes hidden surfaces itself. Mode 1 sorts by
// distance even on such a device, mode 2 sorts on neither kind, and mode 0 sorts only where the
// device lacks the ability.
TEST(LegacyDeferredSort, DistanceSortingFollowsTheModeAndTheDevice)
{
    EXPECT_TRUE(LegacyDeferredDistanceSort(1, true));
    EXPECT_TRUE(LegacyDeferredDistanceSort(0, false));
    EXPECT_FALSE(LegacyDeferredDistanceSort(0, true));
    EXPECT_FALSE(LegacyDeferredDistanceSort(2, false)) << "mode 2 turns it off even without hidden-surface removal";
    EXPECT_FALSE(LegacyDeferredDistanceSort(2, true));
}

// The sort inputs of one item, which the test below divides between a LoopDrawItem and its
// RenderNode. Two default descriptions tie on every rule, so a case only sets the fields it is
// about. A staticBatchCount of 0 makes a plain item.
struct ItemDesc
{
    uint32_t sortingOrder = 0;
    int16_t queue = 2000;
    uint16_t staticBatchCount = 0;
    int32_t staticRoot = 0;
    uint16_t staticFirst = 0;
    float sortKey = 1.0f;
    uint16_t staticLightmap = 0xFFFF;
    uint16_t dynamicLightmap = 0xFFFF;
    uint32_t materialKey = 0;
    uint32_t batchSubKey = 0;
    uint16_t secondary = 0;
};

// In each case first must come out ahead of second.
struct OrderCase
{
    const char* what;
    bool distanceSort;
    ItemDesc first;
    ItemDesc second;
};

// Edits a by-value copy, so the shared base stays unchanged. The lambdas passed in capture
// nothing, which is what lets them convert to a plain function pointer.
ItemDesc With(ItemDesc desc, void (*edit)(ItemDesc&))
{
    edit(desc);
    return desc;
}

TEST(LegacyDeferredSort, ItemsOrderRuleByRule)
{
    const ItemDesc base;
    // Several cases set a later rule against the tested one, so a wrong precedence fails. Bucket
    // case: 1.0f is 0x3F800000 and 4.0f is 0x40800000, so top byte 0x3F goes before 0x40 despite
    // material 9 against 0. Lightmap case: the pairs form 0x00000005 and 0x00010000, so the first
    // is smaller although its static index is larger. Signedness cases: 0x80000000 would be
    // negative if read as signed, and queue -3 would be 65533 if read as unsigned.
    const OrderCase cases[] = {
        {"sorting order, unsigned", false, With(base, [](ItemDesc& d) { d.sortingOrder = 5; }),
         With(base, [](ItemDesc& d) { d.sortingOrder = 0x80000000u; })},
        {"queue, signed", false, With(base, [](ItemDesc& d) { d.queue = -3; }), With(base, [](ItemDesc& d) { d.queue = 1000; })},
        {"two static batches: material before distance", true,
         With(base, [](ItemDesc& d) { d.staticBatchCount = 1, d.materialKey = 1, d.sortKey = 900.0f; }),
         With(base, [](ItemDesc& d) { d.staticBatchCount = 1, d.materialKey = 2, d.sortKey = 0.001f; })},
        {"two static batches: the root, signed", false, With(base, [](ItemDesc& d) { d.staticBatchCount = 2, d.staticRoot = -4; }),
         With(base, [](ItemDesc& d) { d.staticBatchCount = 2, d.staticRoot = 3; })},
        {"two static batches: the first sub-mesh", false, With(base, [](ItemDesc& d) { d.staticBatchCount = 2, d.staticFirst = 1; }),
         With(base, [](ItemDesc& d) { d.staticBatchCount = 2, d.staticFirst = 7; })},
        {"a static batch before a plain item", true, With(base, [](ItemDesc& d) { d.staticBatchCount = 1, d.materialKey = 9; }),
         With(base, [](ItemDesc& d) { d.materialKey = 0, d.sortKey = 0.001f; })},
        {"distance buckets: the top byte", true, With(base, [](ItemDesc& d) { d.sortKey = 1.0f, d.materialKey = 9; }),
         With(base, [](ItemDesc& d) { d.sortKey = 4.0f, d.materialKey = 0; })},
        {"the lightmap pair as one word, dynamic index high", false,
         With(base, [](ItemDesc& d) { d.staticLightmap = 5, d.dynamicLightmap = 0; }),
         With(base, [](ItemDesc& d) { d.staticLightmap = 0, d.dynamicLightmap = 1; })},
        {"without distance sorting the bucket is ignored", false, With(base, [](ItemDesc& d) { d.sortKey = 4.0f, d.materialKey = 0; }),
         With(base, [](ItemDesc& d) { d.sortKey = 1.0f, d.materialKey = 9; })},
        {"batch sub-key, larger first", false, With(base, [](ItemDesc& d) { d.batchSubKey = 0x20001; }),
         With(base, [](ItemDesc& d) { d.batchSubKey = 0x10002; })},
        {"sort key, larger (nearer) first", false, With(base, [](ItemDesc& d) { d.sortKey = -1.0f; }),
         With(base, [](ItemDesc& d) { d.sortKey = -2.0f; })},
        {"secondary order, larger first", false, With(base, [](ItemDesc& d) { d.secondary = 9; }),
         With(base, [](ItemDesc& d) { d.secondary = 2; })},
    };
    for (const OrderCase& c : cases)
    {
        RenderNodeQueue queue(kMemTempAlloc);
        dynamic_array<LoopDrawItem> items(kMemTempAlloc);
        for (const ItemDesc* desc : {&c.first, &c.second})
        {
            RenderNode node;
            node.renderData.staticBatchSubMeshCount = desc->staticBatchCount;
            node.renderData.staticBatchFirstSubMesh = desc->staticFirst;
            node.geometryKey = desc->staticRoot;
            node.renderData.lightmapIndex[0] = desc->staticLightmap;
            node.renderData.lightmapIndex[1] = desc->dynamicLightmap;
            node.secondarySortKey = desc->secondary;
            LoopDrawItem& item = items.emplace_back();
            // Taken before the node is pushed, so it equals the slot the node is about to fill.
            // The comparison finds the static batch, lightmap and secondary values through this
            // index.
            item.nodeIndex = static_cast<uint32_t>(queue.GetNodeCount());
            item.sortingOrder = desc->sortingOrder;
            item.renderQueue = desc->queue;
            item.sortKey = desc->sortKey;
            item.materialKey = desc->materialKey;
            item.batchSubKey = desc->batchSubKey;
            queue.GetNodes().push_back(node);
        }
        const LegacyDeferredSortState state{c.distanceSort, &queue};
        EXPECT_TRUE(CompareLegacyDeferredItems(state, items[0], items[1])) << c.what;
        EXPECT_FALSE(CompareLegacyDeferredItems(state, items[1], items[0])) << c.what;
        // An item must not precede itself; a sort given a comparison that breaks this has no
        // defined result.
        EXPECT_FALSE(CompareLegacyDeferredItems(state, items[0], items[0])) << c.what << ": strict";
        // The pair is put in the wrong order first, so a sort that does nothing leaves nodeIndex 1
        // in front and fails.
        std::swap(items[0], items[1]);
        SortLegacyDeferredItems(state, items);
        EXPECT_EQ(items[0].nodeIndex, 0u) << c.what << ": sorted";
    }
}

TEST(LegacyDeferredAmbient, LinearSpaceConvertsEachColourChannelByItsBranch)
{
    // One channel for each branch of the conversion: 0.04 lies on the straight part near black,
    // 0.5 on the power curve with the offset, and 2.0 above 1, where a plain power of 2.2 takes
    // over.
    const ColorRGBA sky(0.04f, 0.5f, 2.0f, 0.3f);
    const ColorRGBA linear = LegacyDeferredAmbient(sky, true);
    EXPECT_FLOAT_EQ(linear.r, 0.04f / 12.92f);
    EXPECT_NEAR(linear.g, 0.21404114f, 1e-6f); // ((0.5 + 0.055) / 1.055) ^ 2.4
    EXPECT_NEAR(linear.b, 4.5947934f, 1e-5f);  // 2 ^ 2.2
    EXPECT_EQ(linear.a, 0.3f) << "alpha copied";
    EXPECT_EQ(LegacyDeferredAmbient(ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), true).r, 1.0f);
    const ColorRGBA gamma = LegacyDeferredAmbient(sky, false);
    EXPECT_EQ(gamma.r, sky.r);
    EXPECT_EQ(gamma.g, sky.g);
    EXPECT_EQ(gamma.b, sky.b);
}

TEST(LegacyDeferredShadowRange, NearestDepthTakesTheBoundsExtentAlongTheViewAxis)
{
    Matrix4x4f worldToCamera = Matrix4x4f::Identity();
    worldToCamera.Get(2, 0) = 0.6f;
    worldToCamera.Get(2, 1) = 0.0f;
    worldToCamera.Get(2, 2) = -0.8f;
    // The extent along the view axis is the sum of the extents times the absolute values of the
    // matrix's third row: 0.6 * 1 + 0 * 2 + 0.8 * 3 = 3, which leaves a depth of 7. With the sign
    // of -0.8 kept, the sum would be -1.8 and the depth 11.8, behind the centre.
    EXPECT_FLOAT_EQ(NearestCameraDepth(10.0f, worldToCamera, Vector3f(1.0f, 2.0f, 3.0f)), 10.0f - (0.6f + 2.4f));
}

TEST(LegacyDeferredShadowRange, AnEmptyReceiverBoxStaysExactlyEmptyAndAGrownOneIsPadded)
{
    ShadowReceiverBounds box = ShadowReceiverBounds::Empty();
    box.PadForLights();
    EXPECT_TRUE(box.IsEmpty());
    // An infinite minimum lets the first Grow take over the bounds of its box whole.
    EXPECT_EQ(box.minimum.x, std::numeric_limits<float>::infinity());
    // The boxes are given as centre and extent. They span (0.5, 1, 1) to (1.5, 3, 5) and (-1.5,
    // -0.5, -0.5) to (-0.5, 0.5, 0.5), so their union runs from (-1.5, -0.5, -0.5) to (1.5, 3, 5).
    // The padding then moves each side out by 0.01.
    box.Grow(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2)));
    box.Grow(AABB(Vector3f(-1, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(box.IsEmpty());
    box.PadForLights();
    EXPECT_FLOAT_EQ(box.minimum.x, -1.51f);
    EXPECT_FLOAT_EQ(box.minimum.y, -0.51f);
    EXPECT_FLOAT_EQ(box.minimum.z, -0.51f);
    EXPECT_FLOAT_EQ(box.maximum.x, 1.51f);
    EXPECT_FLOAT_EQ(box.maximum.y, 3.01f);
    EXPECT_FLOAT_EQ(box.maximum.z, 5.01f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
