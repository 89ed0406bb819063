// The depth and replacement passes without a GL device: the sort-key bit layout, the job
// count and ranges, which material slots become depth items, dynamic batching under the
// graphics-jobs threading modes, and the draws of a depth pass over a node queue in key order.
#include "Runtime/Rendering/BuiltinLoop/DepthPasses.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/DeferredItemSort.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopPassTestFixture.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One row holds the inputs of MakePassSortKey and the 64-bit key they must give. From the top, the
// key holds the sub-shader in bits 56 to 63, 14 bits of geometry from bit 42, ten bits of depth
// from bit 32, eight bits of material from bit 24, eight bits of first sub-mesh from bit 16, and
// 16 low bits that stay zero for a node that is not static-batched.
struct SortKeyCase
{
    const char* what;
    uint16_t staticBatchSubMeshCount;
    // Counts when staticBatchSubMeshCount is not zero: 0x5A5A5 puts its low 14 bits, 0x25A5, at
    // bit 42 and its low 16 bits, 0xA5A5, at the bottom. With a count of zero, 0x1234 is ignored
    // and the field at bit 42 is filled with ones, its highest value.
    int32_t geometryKey;
    uint16_t firstSubMesh;
    // The lowest bit is dropped before the value is cut to eight bits: 6 gives 0x03, and both
    // 0x1FE and 0x3FF give 0xFF.
    int32_t materialID;
    // The raw float bits go into the key, so the sign bit lands in bit 41 and a negative z gives
    // the larger field: 0x300 for -2.5f against 0x0FE for 1.0f.
    float z;
    int32_t subShader;
    uint64_t expected;
};

TEST(DepthPassSortKey, FieldsLandInTheirBits)
{
    // Written out by hand: 1.0f is 0x3F800000 (top 10 bits 0x0FE), -2.5f is 0xC0200000 (0x300).
    const SortKeyCase cases[] = {
        {"not static-batched", 0, 0x1234, 0x1AB, 0x1FE, 1.0f, 3,
         (3ull << 56) | (0x3FFFull << 42) | (0x0FEull << 32) | (0xFFull << 24) | (0xABull << 16)},
        {"static-batched", 2, 0x5A5A5, 7, 6, -2.5f, 0,
         (0x25A5ull << 42) | (0x300ull << 32) | (0x03ull << 24) | (0x07ull << 16) | 0xA5A5ull},
        {"sub-shader and material bits above their fields are dropped", 0, 0, 0, 0x3FF, 0.0f, 0x1FF,
         (0xFFull << 56) | (0x3FFFull << 42) | (0xFFull << 24)},
    };
    for (const SortKeyCase& c : cases)
    {
        RenderNode node;
        node.renderData.staticBatchSubMeshCount = c.staticBatchSubMeshCount;
        node.renderData.staticBatchFirstSubMesh = c.firstSubMesh;
        node.geometryKey = c.geometryKey;
        EXPECT_EQ(MakePassSortKey(node, c.materialID, c.z, c.subShader), c.expected) << c.what;
    }
}

struct JobCountCase
{
    int32_t items;
    int32_t deviceJobs;
    std::vector<uint32_t> counts;
};

// The rows fit items / 256 + 1 jobs, capped by the device count but not below one. So 255 items
// make one job, 256 already make two of 128, 5000 would make 20 but get the device's 3, and 700
// items with a device count of 0 still get one. A share is items / jobs rounded down and the last
// job adds the remainder: 5000 / 3 is 1666, which leaves 1668.
TEST(DepthPassJobs, JobsTake256ItemsEachUpToTheDeviceCountAndTheLastTakesTheRest)
{
    const JobCountCase cases[] = {
        {1000, 8, {250, 250, 250, 250}},
        {1001, 8, {250, 250, 250, 251}},
        {0, 8, {0}},
        {255, 8, {255}},
        {256, 8, {128, 128}},
        {5000, 3, {1666, 1666, 1668}},
        {700, 0, {700}},
    };
    for (const JobCountCase& c : cases)
    {
        const int32_t jobs = ComputePassJobCount(c.items, c.deviceJobs);
        std::vector<uint32_t> counts;
        uint32_t next = 0;
        bool consecutive = true;
        for (int32_t job = 0; job < jobs; ++job)
        {
            uint32_t first = 0;
            uint32_t count = 0;
            SplitPassJobRange(c.items, jobs, job, first, count);
            // A range has to begin where the one before it ended, starting from 0. Since the
            // expected counts add up to the item number, this also shows that no item is skipped
            // or taken twice.
            consecutive = consecutive && first == next;
            next = first + count;
            counts.push_back(count);
        }
        EXPECT_EQ(counts, c.counts) << c.items << " items, " << c.deviceJobs << " device jobs";
        EXPECT_TRUE(consecutive) << c.items << " items";
    }
}

TEST(DepthPassJobs, DynamicBatchingIsRefusedInTheGraphicsJobsModes)
{
    // The mode outlives this test, so it is kept here and put back at the end. A failed EXPECT
    // does not return early, so the restore is still reached.
    const GfxThreadingMode saved = GetGfxThreadingMode();
    const std::pair<GfxThreadingMode, bool> cases[] = {
        {kGfxThreadingModeDirect, true},
        {kGfxThreadingModeThreaded, true},
        {kGfxThreadingModeLegacyJobs, false},
        {kGfxThreadingModeNativeJobs, false},
    };
    for (const auto& [mode, allowed] : cases)
    {
        SetGfxThreadingMode(mode);
        EXPECT_EQ(PassAllowsDynamicBatching(false), allowed) << mode;
        // True means the caller has ruled batching out, and none of the four modes can bring it
        // back.
        EXPECT_FALSE(PassAllowsDynamicBatching(true)) << mode << ": the caller refuses it";
    }
    SetGfxThreadingMode(saved);
}

TEST(DepthPassSort, ItemsOrderByTheirKeysWithTheirTieBreaks)
{
    // The first value of an item is its key, the second its node and the last its material index.
    // Node 1 leads with key 3; nodes 0 and 2 tie on 5, where material index 1 beats 2.
    std::vector<DepthPassItem> depth = {{5, 0, 0, nullptr, 2}, {3, 1, 0, nullptr, 0}, {5, 2, 0, nullptr, 1}};
    SortDeferredItems(depth.data(), depth.data() + depth.size(), DepthPassItemLess);
    EXPECT_EQ(depth[0].nodeIndex, 1u);
    EXPECT_EQ(depth[1].nodeIndex, 2u) << "equal keys: the lower material index first";
    EXPECT_EQ(depth[2].nodeIndex, 0u);

    auto item = [](uint32_t node, uint32_t order, uint64_t key, uint16_t secondary) {
        ReplacementPassItem made;
        made.nodeIndex = node;
        made.sortingOrder = order;
        made.sortKey = key;
        made.secondarySortKey = secondary;
        return made;
    };
    // Node 0 has the smallest key, 1, yet ends last because its sorting order 2 outranks the key.
    // Nodes 2 and 3 tie on order 1 and key 4, so the larger secondary value, 7, goes first; node 1
    // follows them with key 9.
    std::vector<ReplacementPassItem> replacement = {item(0, 2, 1, 0), item(1, 1, 9, 0), item(2, 1, 4, 1), item(3, 1, 4, 7)};
    SortDeferredItems(replacement.data(), replacement.data() + replacement.size(), ReplacementPassItemLess);
    std::vector<uint32_t> order;
    for (const ReplacementPassItem& r : replacement)
        order.push_back(r.nodeIndex);
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1, 0})) << "sorting order, then key, then the secondary value descending";
}

// Gives the tests two shaders that differ in one thing, whether their sub-shader has a
// ShadowCaster pass, so an item that is missing can be put down to that pass.
class DepthPassTest : public test::LoopPassTest
{
protected:
    void SetUp() override
    {
        // The shaders below are made through scene, which belongs to the base fixture, so the base
        // set-up has to run first.
        test::LoopPassTest::SetUp();
        caster = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ShadowCaster", "ForwardBase"})});
        noCaster = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    }

    // Cuts the items down to node and material slot without sorting them, so one comparison covers
    // both which slots were taken and in what order they were collected.
    std::vector<std::pair<uint32_t, int32_t>> CollectedSlots(const PassJobData& data)
    {
        std::vector<std::pair<uint32_t, int32_t>> slots;
        for (const DepthPassItem& item : data.depthItems)
            slots.emplace_back(item.nodeIndex, item.materialIndex);
        return slots;
    }

    Shader* caster = nullptr;
    Shader* noCaster = nullptr;
};

TEST_F(DepthPassTest, OnlyOpaqueShadowCastingSlotsOfRenderersThatDrawBecomeItems)
{
    SharedMaterialData* casting = scene->MakeMaterial(caster, 2);
    SharedMaterialData* plain = scene->MakeMaterial(noCaster, 4);
    AddNode({casting}, -3.0f);                        // 0: one item
    // Marks the edge of the opaque range: queue 2501 is dropped and 2500 is kept. The item that
    // remains has material index 1, the slot's own position and not a count of accepted slots.
    AddNode({casting, casting}, -3.0f, {2501, 2500}); // 1: only the second slot is opaque
    // Node 2 has the same material as node 0, so the shadows-only mode alone keeps it out.
    AddNode({casting}, -3.0f).renderData.SetShadowCastingMode(kShadowCastingShadowsOnly);
    AddNode({plain}, -3.0f);          // 3: no shadow-caster pass
    AddNode({plain, casting}, -3.0f); // 4: the second slot

    PassJobData* data = CreatePassJobData(*state, PassKind::Depth);
    CollectDepthItemsFromNodes(*data, {}, false);
    EXPECT_EQ(CollectedSlots(*data), (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}, {1, 1}, {4, 1}}));
    for (const DepthPassItem& item : data->depthItems)
    {
        EXPECT_EQ(item.shader, caster);
        EXPECT_EQ(item.subShaderIndex, 0);
    }
    ReleasePassJobData(data);

    // The same rules over a draw-item list, with the items' own queues.
    dynamic_array<LoopDrawItem> items(kMemTempAlloc);
    // The list names single slots, so node 1 gives nothing here: its slot 0 comes with queue 2501,
    // and its slot 1, accepted above, is not listed. Node 4 is listed with its casting slot.
    for (const auto& [node, slot, queue] :
         {std::tuple{0u, 0, 2000}, std::tuple{1u, 0, 2501}, std::tuple{2u, 0, 2000}, std::tuple{3u, 0, 2000}, std::tuple{4u, 1, 2000}})
    {
        // The reference is good until the next emplace_back, which may move the array.
        LoopDrawItem& item = items.emplace_back();
        item.nodeIndex = node;
        item.materialIndex = uint16_t(slot);
        item.renderQueue = int16_t(queue);
    }
    data = CreatePassJobData(*state, PassKind::Depth);
    CollectDepthItemsFromDrawItems(*data, items, {}, false);
    EXPECT_EQ(CollectedSlots(*data), (std::vector<std::pair<uint32_t, int32_t>>{{0, 0}, {4, 1}}));
    ReleasePassJobData(data);
}

TEST_F(DepthPassTest, AReplacementShaderGivesTheSubShaderOfTheMaterialsTag)
{
    Shader* opaque = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"RenderType", "Opaque"}})});
    Shader* replacement = scene->MakeShader({
        test::LoopTestScene::MakeSubShader({"ShadowCaster"}, {{"RenderType", "Transparent"}}),
        test::LoopTestScene::MakeSubShader({"ShadowCaster"}, {{"RenderType", "Opaque"}}),
    });
    // The material's own shader has no ShadowCaster pass, yet an item is made, because the pass is
    // taken from the replacement. Its tag value Opaque matches the second replacement sub-shader,
    // hence index 1.
    AddNode({scene->MakeMaterial(opaque, 2)}, -3.0f);
    PassJobData* data = CreatePassJobData(*state, PassKind::Depth);
    CollectDepthItemsFromNodes(*data, {replacement, ShaderTagToID("RenderType")}, false);
    ASSERT_EQ(data->depthItems.size(), 1u);
    EXPECT_EQ(data->depthItems[0].shader, replacement);
    EXPECT_EQ(data->depthItems[0].subShaderIndex, 1);
    // The top byte of the key is the sub-shader field, so items of one sub-shader stay together
    // when sorted.
    EXPECT_EQ(data->depthItems[0].sortKey >> 56, 1u);
    ReleasePassJobData(data);
}

TEST_F(DepthPassTest, TheDepthPassDrawsNearestFirstAndEachItemOnce)
{
    SharedMaterialData* casting = scene->MakeMaterial(caster, 2);
    AddNode({casting}, -20.0f);
    AddNode({casting}, -2.0f);
    // As near as node 3, but queue 2600 lies past the opaque range, so it is absent from the
    // draws. The others come at distances 2, 5 and 20: nodes 1, 3 and 0.
    AddNode({casting}, -5.0f, {2600});
    AddNode({casting}, -5.0f);
    ShaderPassContext context(kMemTempAlloc);
    EXPECT_EQ(RenderDepthPassForNodes(*state, {}, false, context), 1);
    EXPECT_EQ(draws, (std::vector<std::string>{"1/0", "3/0", "0/0"}));
    EXPECT_FALSE(context.keywords.IsEnabled(kShaderKeywordShadowsDepth)) << "the jobs draw with copies of the context";
}

TEST_F(DepthPassTest, AnEmptyQueueOrListDrawsNothingWhileTheReplacementPassRunsOneEmptyJob)
{
    ShaderPassContext context(kMemTempAlloc);
    dynamic_array<LoopDrawItem> none(kMemTempAlloc);
    Shader* replacement = scene->MakeShader({test::LoopTestScene::MakeSubShader({"Always"})});
    EXPECT_EQ(RenderDepthPassForNodes(*state, {}, false, context), 0);
    EXPECT_EQ(RenderDepthPass(none, *state, {}, false, context), 0);
    // With no nodes the replacement pass still reports one job, where the depth pass above reports
    // 0, so a caller can't read the result as a sign that something was drawn.
    EXPECT_EQ(RenderReplacementPassForNodes(*state, replacement, "RenderType", context), 1);
    EXPECT_EQ(RenderReplacementPass(none, *state, replacement, "", context), 1);
    EXPECT_TRUE(draws.empty());
    // The one reference left is the test's own; a record that was not released, even by a call
    // without items, would keep the count higher.
    EXPECT_EQ(state->refCount.load(), 1) << "every pass record let go of the loop state";
}

TEST_F(DepthPassTest, TheReplacementPassDrawsEveryPassOfTheChosenSubShader)
{
    Shader* opaque = scene->MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"RenderType", "Opaque"}})});
    Shader* replacement = scene->MakeShader({test::LoopTestScene::MakeSubShader({"Always", "Always"}, {{"RenderType", "Opaque"}})});
    AddNode({scene->MakeMaterial(opaque, 2)}, -4.0f);
    AddNode({scene->MakeMaterial(noCaster, 4)}, -1.0f); // no "RenderType": not drawn
    ShaderPassContext context(kMemTempAlloc);
    EXPECT_EQ(RenderReplacementPassForNodes(*state, replacement, "RenderType", context), 1);
    // Two passes of the one chosen sub-shader give two draws of node 0, while the nearer node 1
    // gives none.
    EXPECT_EQ(draws, (std::vector<std::string>{"0/0", "0/0"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
