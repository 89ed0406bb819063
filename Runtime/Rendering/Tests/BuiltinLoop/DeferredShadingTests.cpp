// The deferred shading path's rules: the opaque order against an independent ordering of
// random items, the classification of items between the G-buffer and the forward path (deferred
// sub-shaders, shadowmask modes, bake kinds, lightmap indices, layers), the receiver box, the
// G-buffer stencil values, the range cut, the shadow fade vector, the shared records' last
// holder on another thread, and the reflection probes' order and clip-plane cases.
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredShading.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <thread>
#include <tuple>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredReflections.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The order written out as a key tuple per item (static batches first, then the rest), so the
// sort is checked against something other than the comparator it runs.
auto ReferenceKey(const LoopDrawItem& item, const RenderNode& node, bool distanceSort)
{
    const bool batched = node.renderData.staticBatchSubMeshCount != 0;
    // The top byte of the float holds the sign and the upper seven exponent bits, which gives
    // coarse distance steps: -0.25 gives 0xBE, -1.0 and -1.5 both give 0xBF, -64 gives 0xC2. Items
    // in one bucket are left to the later keys.
    const uint32_t bucket = distanceSort && !batched ? std::bit_cast<uint32_t>(item.sortKey) >> 24 : 0u;
    // Both indices share one word with the second in the high half, so the second index outweighs
    // the first and a node with 0xFFFF in both sorts last.
    const uint32_t lightmaps = batched ? 0u : (node.renderData.lightmapIndex[0] | (uint32_t(node.renderData.lightmapIndex[1]) << 16));
    // Tuples compare from left to right, so an earlier field outranks all later ones. A field that
    // does not apply to the item's kind is 0 and ties within that kind. The complement puts larger
    // sub-keys first, and the negated sort key puts -0.25 before -4000.
    return std::make_tuple(item.sortingOrder, item.renderQueue, batched ? 0 : 1, bucket, lightmaps, item.materialKey,
                           batched ? node.geometryKey : 0, batched ? node.renderData.staticBatchFirstSubMesh : 0,
                           batched ? 0u : ~item.batchSubKey, batched ? 0.0f : -item.sortKey);
}

TEST(DeferredShadingSort, RandomItemsEndInTheOrderOfAnIndependentKey)
{
    std::mt19937 random(194);
    for (bool distanceSort : {false, true})
        for (int32_t count : {0, 1, 31, 32, 66, 700})
        {
            RenderNodeQueue queue(kMemTempAlloc);
            dynamic_array<LoopDrawItem> items(kMemTempAlloc);
            for (int32_t i = 0; i < count; ++i)
            {
                // Few values per key so that every rule decides some pairs.
                RenderNode node;
                // About a third of the nodes are static batches; the fields that only the other
                // kind uses are filled too, so a comparator that reads them by mistake gives a
                // different order.
                node.renderData.staticBatchSubMeshCount = random() % 3 == 0 ? 2 : 0;
                node.renderData.staticBatchFirstSubMesh = static_cast<uint16_t>(random() % 3);
                node.geometryKey = static_cast<int32_t>(random() % 3) - 1;
                node.renderData.lightmapIndex[0] = random() % 2 == 0 ? 0xFFFF : static_cast<uint16_t>(random() % 2);
                node.renderData.lightmapIndex[1] = random() % 2 == 0 ? 0xFFFF : 1;
                LoopDrawItem& item = items.emplace_back();
                // The sort moves items but not nodes, so this index is the link back to the node
                // and also the item's identity in the check below.
                item.nodeIndex = static_cast<uint32_t>(i);
                // The value with the top bit set and the negative queue below would change places
                // under a comparison of the wrong signedness.
                item.sortingOrder = random() % 4 == 0 ? 0x80000000u : 7u;
                item.renderQueue = static_cast<int16_t>(random() % 4 == 0 ? -5 : 2000);
                item.materialKey = static_cast<uint32_t>(random() % 3) << 20;
                item.batchSubKey = static_cast<uint32_t>(random() % 3);
                const float keys[] = {-0.25f, -1.0f, -1.5f, -64.0f, -4000.0f};
                item.sortKey = keys[random() % 5];
                queue.GetNodes().push_back(node);
            }
            SortDeferredShadingItems(items, queue, distanceSort);
            for (size_t i = 1; i < items.size(); ++i)
            {
                const auto before = ReferenceKey(items[i - 1], queue.GetNode(static_cast<int32_t>(items[i - 1].nodeIndex)), distanceSort);
                const auto after = ReferenceKey(items[i], queue.GetNode(static_cast<int32_t>(items[i].nodeIndex)), distanceSort);
                // Only a strict inversion fails, so items whose keys tie in full may end in either
                // order.
                ASSERT_FALSE(after < before) << "count " << count << " distance " << distanceSort << " at " << i;
            }
            std::vector<uint32_t> seen;
            for (const LoopDrawItem& item : items)
                seen.push_back(item.nodeIndex);
            // Once sorted, the indices must equal their positions: 0, 1, 1 fails at position 2.
            std::sort(seen.begin(), seen.end());
            for (size_t i = 0; i < seen.size(); ++i)
                ASSERT_EQ(seen[i], i) << "every item kept once";
        }
}

TEST(DeferredShadingRules, DynamicBatchingDistanceSortAndShadowmaskMode)
{
    // Batching needs both the request in the first argument and a threading mode without graphics
    // jobs.
    EXPECT_TRUE(DeferredDynamicBatchingAllowed(true, kGfxThreadingModeDirect));
    EXPECT_TRUE(DeferredDynamicBatchingAllowed(true, kGfxThreadingModeThreaded));
    EXPECT_FALSE(DeferredDynamicBatchingAllowed(true, kGfxThreadingModeLegacyJobs)) << "graphics jobs record in parallel";
    EXPECT_FALSE(DeferredDynamicBatchingAllowed(true, kGfxThreadingModeNativeJobs));
    EXPECT_FALSE(DeferredDynamicBatchingAllowed(false, kGfxThreadingModeDirect));

    // Mode 0 sorts by distance only when the second argument is false. Mode 1 sorts even when it
    // is true, and modes 2 and 3 do not sort even when it is false.
    EXPECT_TRUE(DeferredDistanceSort(1, true));
    EXPECT_TRUE(DeferredDistanceSort(0, false));
    EXPECT_FALSE(DeferredDistanceSort(0, true));
    EXPECT_FALSE(DeferredDistanceSort(2, false));
    EXPECT_FALSE(DeferredDistanceSort(3, false));

    // Without a shadowmask the target count does not matter. With one, the step lies between 4 and
    // 5 targets: up to 4 the items go forward, from 5 the G-buffer has a target for the mask.
    EXPECT_EQ(DeferredShadowmaskModeFor(false, 4), kDeferredShadowmaskNone);
    EXPECT_EQ(DeferredShadowmaskModeFor(true, 4), kDeferredShadowmaskForward);
    EXPECT_EQ(DeferredShadowmaskModeFor(true, 3), kDeferredShadowmaskForward);
    EXPECT_EQ(DeferredShadowmaskModeFor(true, 5), kDeferredShadowmaskTarget);
    EXPECT_EQ(DeferredShadowmaskModeFor(true, 8), kDeferredShadowmaskTarget);
}

// Builds one-slot nodes with matching draw items and classifies them without a device or a loop
// state. The scene is declared first, so it is destroyed after the items and inputs that point
// into it.
class DeferredClassification : public ::testing::Test
{
protected:
    DeferredClassification()
    {
        Shader* deferred = scene.MakeShader({test::LoopTestScene::MakeSubShader({"DEFERRED"})});
        Shader* forwardOnly = scene.MakeShader({test::LoopTestScene::MakeSubShader({"FORWARDBASE"})});
        deferredMaterial = scene.MakeMaterial(deferred, 11);
        forwardMaterial = scene.MakeMaterial(forwardOnly, 12);
        inputs.queue = scene.queue.get();
        // The distance that the depth cases are measured against; the default node depth of 5 lies
        // well inside it.
        inputs.shadowDistance = 10.0f;
    }

    // The defaults describe a node that stays in the G-buffer: deferred shader, no static
    // lightmap, in shadow range and receiving shadows. Each test changes only the fields it is
    // about.
    struct NodeDesc
    {
        bool deferred = true;
        int32_t layer = 0;
        uint16_t staticLightmap = 0xFFFF;
        float depth = 5.0f;
        bool receives = true;
        uint8_t probeUsage = 0;
    };

    void Add(const NodeDesc& desc)
    {
        RenderNode& node = scene.AddNode({desc.deferred ? deferredMaterial : forwardMaterial}, Vector3f(0, 0, -desc.depth));
        node.layer = desc.layer;
        node.renderData.lightmapIndex[0] = desc.staticLightmap;
        node.renderData.SetReceiveShadows(desc.receives);
        node.renderData.SetLightProbeUsage(desc.probeUsage);
        LoopDrawItem& item = opaque.emplace_back();
        item.shader = node.materials[0].sharedData->shader;
        // The new node is the last in the queue. Tests that loop over cases clear the items but
        // not the queue, so the item's own position would point to an older node.
        item.nodeIndex = static_cast<uint32_t>(scene.queue->GetNodeCount() - 1);
        // Has to agree with the node's position, which lies at z = -depth.
        item.cameraDepth = desc.depth;
    }

    // Classifies on the calling thread and without sorting, so results keep the order of the Add
    // calls. Leftovers go to the fixture's array through the pointer given at creation. The caller
    // owns the returned record and must release it.
    DeferredShadingData* Classify()
    {
        DeferredShadingData* data = CreateDeferredShadingData(nullptr, opaque, &leftovers, DeferredShadingFlags{});
        ClassifyDeferredItems(*data, inputs);
        return data;
    }

    test::LoopTestScene scene;
    SharedMaterialData* deferredMaterial = nullptr;
    SharedMaterialData* forwardMaterial = nullptr;
    dynamic_array<LoopDrawItem> opaque{kMemTempAlloc};
    dynamic_array<LoopDrawItem> leftovers{kMemTempAlloc};
    DeferredClassifyInputs inputs;
};

TEST_F(DeferredClassification, ItemsGoForwardByShaderShadowmaskModeAndBakeKind)
{
    struct Case
    {
        const char* what;
        NodeDesc node;
        int32_t shadowmaskMode;
        bool mainMixed;
        bool forward;
        // Tells the two ways forward apart: set for an item whose shader could be deferred but
        // whose lighting forbids it, clear when there is no deferred sub-shader at all.
        bool fallbackFlag;
    };
    const NodeDesc plain;
    NodeDesc noDeferred = plain;
    noDeferred.deferred = false;
    NodeDesc lightmapped = plain;
    lightmapped.staticLightmap = 3;
    NodeDesc dynamicOnly = plain;
    // 0xFFFE is the edge between two rules. The forward shadowmask mode treats only 0xFFFF as no
    // lightmap, while the mixed main light rule does not count 0xFFFE as lightmapped either.
    dynamicOnly.staticLightmap = 0xFFFE;
    const Case cases[] = {
        {"a deferred shader stays", plain, 0, false, false, false},
        {"no deferred sub-shader: a leftover without the flag", noDeferred, 0, false, true, false},
        {"lightmapped under mode 2", lightmapped, kDeferredShadowmaskForward, false, true, true},
        {"lightmapped under mode 1 stays", lightmapped, kDeferredShadowmaskTarget, false, false, false},
        {"index 0xFFFE under mode 2 (not 0xFFFF)", dynamicOnly, kDeferredShadowmaskForward, false, true, true},
        {"no lightmap under mode 2 stays", plain, kDeferredShadowmaskForward, false, false, false},
        {"lightmapped with a mixed main light", lightmapped, 0, true, true, true},
        {"0xFFFE is not lightmapped: ambient-lit stays under a mixed main light", dynamicOnly, 0, true, false, false},
        {"ambient-lit without lightmap stays under a mixed main light", plain, 0, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The fixture lives for the whole table, so the last case's items must go before the next
        // one is added.
        opaque.clear();
        leftovers.clear();
        Add(c.node);
        inputs.shadowmaskMode = c.shadowmaskMode;
        inputs.mainLightBakeKindMixed = c.mainMixed;
        DeferredShadingData* data = Classify();
        EXPECT_EQ(leftovers.size(), c.forward ? 1u : 0u);
        // The flags run parallel to the opaque items, and an item that stays deferred has an entry
        // too.
        ASSERT_EQ(data->fallbackFlags.size(), 1u);
        EXPECT_EQ(data->fallbackFlags[0], c.fallbackFlag ? kDeferredItemForwardFallback : 0);
        // Each node here is at depth 5 and receives shadows, so one forward item is enough to set
        // the flag.
        EXPECT_EQ(data->forwardReceivers, c.forward) << "the node receives shadows within the distance";
        ReleaseDeferredShadingData(data, nullptr);
    }
}

TEST_F(DeferredClassification, ReceiverBoxAndForwardReceiversFollowTheShadowDistance)
{
    struct Case
    {
        const char* what;
        NodeDesc node;
        bool grows;
        bool forwardReceivers;
    };
    NodeDesc far;
    far.depth = 10.6f; // beyond 10 + the half-size 0.5 projected on the view axis
    NodeDesc straddling;
    // The node's near face is at 9.9, inside the distance of 10, although its centre is outside.
    // The limit for the centre is 10.5.
    straddling.depth = 10.4f;
    NodeDesc farForward = far;
    farForward.deferred = false;
    NodeDesc nearForward;
    // Forward items also grow the receiver box, so this case expects both results to be true.
    nearForward.deferred = false;
    NodeDesc notReceiving;
    notReceiving.deferred = false;
    // In range, yet it must neither grow the box nor count as a forward receiver.
    notReceiving.receives = false;
    const Case cases[] = {
        {"in range", NodeDesc{}, true, false},
        {"beyond by its extents", far, false, false},
        {"past the distance but not past its extents", straddling, true, false},
        {"a forward item beyond", farForward, false, false},
        {"a forward item in range", nearForward, true, true},
        {"a forward item that receives no shadows", notReceiving, false, false},
    };
    inputs.worldToCamera.Get(2, 2) = -1.0f; // the camera looks down -z
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        opaque.clear();
        leftovers.clear();
        Add(c.node);
        DeferredShadingData* data = Classify();
        EXPECT_EQ(!data->receiverBounds.IsEmpty(), c.grows);
        EXPECT_EQ(data->forwardReceivers, c.forwardReceivers);
        if (c.grows)
        {
            // At depth 5 the box reaches from -5.5 to -4.5. This bound is read before the padding,
            // which then moves the upper one by 0.01 to -4.49.
            EXPECT_FLOAT_EQ(data->receiverBounds.minimum.z, -c.node.depth - 0.5f);
            data->receiverBounds.PadForLights();
            EXPECT_FLOAT_EQ(data->receiverBounds.maximum.z, -c.node.depth + 0.51f);
        }
        ReleaseDeferredShadingData(data, nullptr);
    }
}

TEST_F(DeferredClassification, OnlyTheFourLowestExcludedLayersInTheGBufferGetStencilBits)
{
    // Six excluded layers in use by G-buffer items, one excluded layer used only by a leftover
    // and one used layer that no light excludes.
    for (int32_t layer : {20, 3, 9, 14, 5, 27})
    {
        NodeDesc node;
        node.layer = layer;
        Add(node);
    }
    // Lights exclude layer 1 too, but its only item goes forward and writes no G-buffer stencil,
    // so the layer must not use up one of the four bits.
    NodeDesc leftover;
    leftover.deferred = false;
    leftover.layer = 1;
    Add(leftover);
    NodeDesc included;
    included.layer = 8;
    Add(included);
    // Layer 30 is excluded without any item using it, and layer 8 is used without being excluded.
    // The unsigned shifts build the mask before the cast to the signed field.
    inputs.lightExcludedLayers = static_cast<int32_t>((1u << 1) | (1u << 3) | (1u << 5) | (1u << 9) | (1u << 14) | (1u << 20) | (1u << 27) |
                                                      (1u << 30));
    DeferredShadingData* data = Classify();
    // The mask keeps all six layers that are both excluded and present in the G-buffer, not just
    // the four that receive a bit.
    const uint32_t expectedMask = (1u << 3) | (1u << 5) | (1u << 9) | (1u << 14) | (1u << 20) | (1u << 27);
    EXPECT_EQ(static_cast<uint32_t>(data->layers.ExcludedMask()), expectedMask);
    EXPECT_EQ(data->layers.ExcludedCount(), 6);
    // Bits are handed out by layer number and not by order of arrival: 3, 5, 9 and 14 get 8, 4, 2
    // and 1, although layer 20 was added first. -1 means that the layer has no bit.
    const std::pair<int32_t, int32_t> bits[] = {{3, 8}, {5, 4}, {9, 2}, {14, 1}, {20, -1}, {27, -1}, {1, -1}, {8, -1}, {30, -1}};
    for (const auto& [layer, bit] : bits)
        EXPECT_EQ(data->layers.LayerBit(layer), bit) << "layer " << layer;
    ReleaseDeferredShadingData(data, nullptr);
}

TEST_F(DeferredClassification, SortAndClassifyJobsFillTheLoopsLeftoversInSortedOrder)
{
    NodeDesc forward;
    forward.deferred = false;
    for (int32_t i = 0; i < 40; ++i)
        Add(i % 3 == 0 ? forward : NodeDesc{});
    // Item 0 gets 40 and item 39 gets 1. The values are distinct, so the leftovers can be checked
    // for strictly rising order.
    for (size_t i = 0; i < opaque.size(); ++i)
        opaque[i].sortingOrder = static_cast<uint32_t>(opaque.size() - i); // reversed by the sort
    DeferredShadingData* data = CreateDeferredShadingData(nullptr, opaque, &leftovers, DeferredShadingFlags{});
    ScheduleDeferredSortAndClassify(*data, inputs);
    // The jobs write the leftovers and hold references to the record, so neither may be checked
    // before this wait.
    WaitForDeferredClassification(*data);
    // Every third item from 0 to 39 is forward, which makes 14.
    ASSERT_EQ(leftovers.size(), 14u);
    for (size_t i = 1; i < leftovers.size(); ++i)
        EXPECT_LT(leftovers[i - 1].sortingOrder, leftovers[i].sortingOrder);
    EXPECT_EQ(data->referenceCount.load(), 1) << "the jobs dropped theirs";
    ReleaseDeferredShadingData(data, nullptr);
}

TEST(DeferredShadingStencil, ValuesMarkDeferredMixedLitLayerAndBase)
{
    // Layer 2 is the lowest and gets bit 8, layer 7 gets bit 4.
    const LightLayerStencilMap map = BuildLightLayerStencilMap((1 << 2) | (1 << 7));
    struct Case
    {
        uint16_t staticLightmap;
        int32_t lightingMode;
        int32_t layer;
        int32_t base;
        int32_t value;
    };
    // Each value is a sum of marks: 0x80 in every case, 0x40 for index 0xFFFF or 0xFFFE with
    // lighting mode 0 or 1, the layer's bit, and the base. Layer 2 in mode 1 gives 0x80 + 0x40 + 8
    // = 0xC8; a lightmapped item on layer 7 with base 1 gives 0x80 + 4 + 1 = 0x85. Layer 5 is not
    // in the map and adds nothing.
    const Case cases[] = {
        {0xFFFF, 0, 0, 0, 0xC0}, {0xFFFE, 1, 0, 0, 0xC0}, {0xFFFF, 6, 0, 0, 0x80}, {4, 0, 0, 0, 0x80},
        {0xFFFF, 1, 2, 0, 0xC8}, {4, 0, 7, 0, 0x84},      {4, 0, 7, 0x01, 0x85},   {0xFFFF, 2, 5, 0, 0x80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GBufferStencilValue(c.staticLightmap, static_cast<NodeLightingMode>(c.lightingMode), c.layer, map, c.base), c.value)
            << c.staticLightmap << " mode " << c.lightingMode << " layer " << c.layer;
}

TEST(DeferredShadingRanges, RangesAreTheLargerOfAShareAndTheMinimum)
{
    struct Case
    {
        int32_t items;
        int32_t jobs;
        int32_t minimum;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    };
    // The expected size is the larger of items / jobs + 1 and the minimum. 100 items for 4 jobs
    // give 26 per range, with 22 left for the last; a minimum of 40 leaves only three ranges. No
    // items still give one empty range, and 0 jobs count as one.
    const Case cases[] = {
        {0, 4, 16, {{0, 0}}},
        {10, 4, 16, {{0, 10}}},
        {100, 4, 16, {{0, 26}, {26, 52}, {52, 78}, {78, 100}}},
        {100, 4, 40, {{0, 40}, {40, 80}, {80, 100}}},
        {7, 0, 0, {{0, 7}}},
        {8, 2, 1, {{0, 5}, {5, 8}}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<DeferredItemRange> ranges(kMemTempAlloc);
        SplitGBufferRanges(c.items, c.jobs, c.minimum, ranges);
        ASSERT_EQ(ranges.size(), c.ranges.size()) << c.items << " items, " << c.jobs << " jobs";
        for (size_t i = 0; i < ranges.size(); ++i)
        {
            EXPECT_EQ(ranges[i].first, c.ranges[i].first);
            // The end is exclusive, so each range starts where the one before it ended.
            EXPECT_EQ(ranges[i].end, c.ranges[i].second);
        }
    }
}

TEST(DeferredShadingFade, FadeVectorOverTheLastFifthAndNoFadeWithoutDistance)
{
    // The fade width is a fifth of 40, which is 8. Used as distance * z + w, the result is 0 at 42
    // and 1 at 50; y is 100 / 40.
    const Vector4f fade = DeferredShadowFadeVector(100.0f, 40.0f, 50.0f);
    EXPECT_EQ(fade.x, 0.0f);
    EXPECT_FLOAT_EQ(fade.y, 2.5f);
    EXPECT_FLOAT_EQ(fade.z, 1.0f / 8.0f);
    EXPECT_FLOAT_EQ(fade.w, -(50.0f - 8.0f) / 8.0f);
    const float inf = std::numeric_limits<float>::infinity();
    for (const auto& [d, f] : {std::pair{40.0f, 0.0f}, std::pair{40.0f, -1.0f}, std::pair{0.0f, 0.0f}, std::pair{0.0f, 30.0f},
                               std::pair{-5.0f, 30.0f}})
    {
        // A zero or negative value in either argument turns the fade off: with z at 0 and w at 1,
        // distance * z + w is 1 at any distance.
        const Vector4f none = DeferredShadowFadeVector(100.0f, d, f);
        EXPECT_EQ(none.x, 0.0f);
        EXPECT_EQ(none.y, inf) << d << " " << f;
        EXPECT_EQ(none.z, 0.0f);
        EXPECT_EQ(none.w, 1.0f);
    }
}

TEST(DeferredShadingTargets, TheyScaleDynamicallyOnlyWithTheCameraTargetOnADeviceThatCan)
{
    auto* target = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The target's own switch is still off here, so the device's ability alone must not request
    // scaling. The next checks remove the device's ability and then the target.
    EXPECT_EQ(DeferredTargetRequestFlags(target, true), 0u);
    target->SetUseDynamicScale(true);
    EXPECT_EQ(DeferredTargetRequestFlags(target, false), 0u);
    EXPECT_EQ(DeferredTargetRequestFlags(target, true), 64u) << "the pool's dynamic-scale request";
    EXPECT_EQ(DeferredTargetRequestFlags(nullptr, true), 0u);
    // The test produced the object itself, so it also has to delete it.
    Object::Delete(target);
}

TEST(DeferredShadingRecords, TheLastHolderFreesOnAnyThreadAndDropsTheLoopState)
{
    BuiltinRenderLoop* loop = BuiltinRenderLoop::Create();
    CullRenderData* cullData = MORIX_NEW(CullRenderData, kMemTempJobAlloc, kMemTempJobAlloc);
    BuiltinLoopState* state = CreateBuiltinLoopState(nullptr, cullData, *loop);
    dynamic_array<LoopDrawItem> opaque(kMemTempAlloc);
    opaque.emplace_back().nodeIndex = 3;
    DeferredShadingData* data = CreateDeferredShadingData(state, opaque, nullptr, kDeferredShadingDynamicBatching);
    // One reference belongs to the loop and one to the new record.
    EXPECT_EQ(state->refCount.load(), 2);
    ASSERT_EQ(data->itemOrder.size(), 1u);
    EXPECT_EQ(data->itemOrder[0], 0);
    EXPECT_EQ(data->items[0].nodeIndex, 3u);
    EXPECT_TRUE(data->receiverBounds.IsEmpty());

    ShaderPassContext global(kMemTempAlloc);
    global.stateWord = 5;
    global.stateFlag = 1;
    // The job context copies the pass state and takes a third reference to the loop state.
    PassJobContext* context = CreatePassJobContext(global, state);
    EXPECT_EQ(context->passContext.stateWord, 0) << "the first flag is cleared in the copy";
    EXPECT_EQ(context->passContext.stateFlag, 1);
    EXPECT_EQ(state->refCount.load(), 3);
    // Finish gives back only the loop state reference. The context itself stays allocated until
    // the holder thread releases it.
    context->Finish(); // the device's after-run hook
    EXPECT_EQ(state->refCount.load(), 2);

    SharedLightmapSettingsData* lightmaps = SharedLightmapSettingsData::Create(kMemTempAlloc);
    // The record takes over this second reference, and the test keeps the one from Create so that
    // it can still read the count after the record is gone.
    lightmaps->AddRef();
    data->lightmapData = lightmaps;

    // Taking and dropping an extra reference shows that a release which is not the last leaves the
    // record alive.
    data->AddRef();
    ReleaseDeferredShadingData(data, nullptr);
    // Drops the loop's own reference, which leaves the record as the state's last holder.
    ReleaseBuiltinLoopState(loop->state);
    EXPECT_EQ(state->refCount.load(), 1) << "the record still holds the state";
    // The release of the record on this thread is the last one, so it frees the record, then the
    // loop state, and with that the state's reference to the cull data.
    std::thread holder([data, context] {
        ReleasePassJobContext(context, nullptr);
        ReleaseDeferredShadingData(data, nullptr);
    });
    // The counts below may be read only after the join, since the thread changes them until then.
    holder.join();
    EXPECT_EQ(cullData->refCount.load(), 1) << "the state went with the record";
    EXPECT_EQ(lightmaps->GetReferenceCount(), 1) << "so did the lightmap data reference";
    lightmaps->Release();
    cullData->Release();
    BuiltinRenderLoop::Destroy(loop);
}
TEST(DeferredReflectionsOrder, LessImportantAndThenLargerProbesComeFirst)
{
    // All probes share one centre, so only importance and box size can decide the order.
    auto probe = [](int32_t importance, float half) {
        DeferredReflectionProbe p;
        p.importance = importance;
        p.bounds = AABB(Vector3f(5.0f, 0.0f, 0.0f), Vector3f(half, half, half));
        return p;
    };
    const DeferredReflectionProbe big = probe(1, 4.0f);
    const DeferredReflectionProbe small = probe(1, 1.0f);
    const DeferredReflectionProbe important = probe(2, 0.5f);
    const DeferredReflectionProbe unimportant = probe(0, 0.5f);
    const DeferredReflectionProbe point = probe(1, 0.0f);
    struct Case
    {
        const char* what;
        const DeferredReflectionProbe* a;
        const DeferredReflectionProbe* b;
        bool aFirst;
    };
    // A missing probe is compared as importance 1 with no size, so it loses to any larger box of
    // that importance and ties with the point probe. Equal pairs must give false, as std::sort
    // requires.
    const Case cases[] = {
        {"importance before size", &unimportant, &big, true},  {"importance, the other way", &important, &small, false},
        {"equal importance: the larger box", &big, &small, true}, {"equal in both: neither first", &small, &small, false},
        {"a missing probe counts as importance 1 and no size", nullptr, &small, false},
        {"a missing probe after a larger one of importance 1", &small, nullptr, true},
        {"a missing probe equals a point probe of importance 1", nullptr, &point, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReflectionProbeLess(c.a, c.b), c.aFirst) << c.what;

    std::vector<const DeferredReflectionProbe*> order = {&important, &small, &unimportant, &big};
    std::sort(order.begin(), order.end(), ReflectionProbeLess);
    EXPECT_EQ(order[0], &unimportant);
    EXPECT_EQ(order[1], &big) << "the larger nested box is drawn first, the smaller blends over it";
    EXPECT_EQ(order[2], &small);
    EXPECT_EQ(order[3], &important);
}

TEST(DeferredReflectionsBoxes, ABoxCrossesThePlanesItsExtendedSphereReaches)
{
    // The camera at the origin looks down +z: s = c.z; r = |E|.
    const Vector3f forward(0.0f, 0.0f, 1.0f);
    struct Case
    {
        const char* what;
        Vector3f centre;
        Vector3f extended;
        bool nearPlane;
        bool farPlane;
    };
    // With E = (1, 1, 1) r is about 1.73: at z = 10 the sphere spans 8.27 to 11.73 and touches
    // neither plane, at 49 it reaches 50.73 and passes the far plane at 49.5. The touching case
    // extends only along x, yet its radius of 1 still reaches from 1.3 to the near plane at 0.3.
    const Case cases[] = {
        {"between the planes", {0, 0, 10}, {1, 1, 1}, false, false},
        {"around the camera: near only", {0, 0, 0}, {2, 2, 2}, true, false},
        {"beyond the far plane: far only", {0, 0, 49}, {1, 1, 1}, false, true},
        {"around the whole range: a quad", {0, 0, 20}, {30, 30, 30}, true, true},
        {"exactly touching the near plane counts", {0, 0, 1.3f}, {1, 0, 0}, true, false},
    };
    for (const Case& c : cases)
    {
        // The second argument is the camera's distance along the axis, 0 in this table. In the
        // check after the loop it is -5, so s becomes 5 and a sphere of radius 3.46 stays beyond
        // the near plane.
        const ProbeClipCrossing crossing = ClassifyProbeBox(forward, 0.0f, c.centre, c.extended, 0.3f, 49.5f);
        EXPECT_EQ(crossing.nearPlane, c.nearPlane) << c.what;
        EXPECT_EQ(crossing.farPlane, c.farPlane) << c.what;
    }
    // The camera's own distance along the view axis shifts s.
    EXPECT_FALSE(ClassifyProbeBox(forward, -5.0f, Vector3f(0, 0, 0), Vector3f(2, 2, 2), 0.3f, 49.5f).nearPlane);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
