// The built-in loop's draw lists: the opaque/transparent split, shadows-only renderers, material
// keys, static-batch sub-meshes, sorting groups, replacement shaders and the three sort modes.
#include "Runtime/Rendering/Drawing/LoopDrawItem.h"

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds small scenes of nodes, materials and shaders, turns them into draw items and compares the
// items' fields with values worked out by hand. A test fills the scene, changes the sort
// parameters where it needs to, then calls Build, which hands both to BuildLoopDrawLists and
// leaves the result in the two lists. Items are expected in the order in which nodes and their
// materials were added, not in sorted order. The replacement test calls BuildLoopDrawLists itself
// with a new scene per row, and the sort-key test works on LoopSortParameters without a scene.
class LoopDrawItemTest : public ::testing::Test
{
protected:
    void Build(const LoopReplacement& replacement = {}, const LoopSortingGroupEntry* groups = nullptr, int32_t groupCount = 0)
    {
        // Emptying both lists first lets the size checks count the items of this build alone.
        opaque.clear();
        transparent.clear();
        BuildLoopDrawLists(*scene.queue, sort, replacement, groups, groupCount, opaque, transparent);
    }

    test::LoopTestScene scene;
    LoopSortParameters sort;
    dynamic_array<LoopDrawItem> opaque{kMemTempAlloc};
    dynamic_array<LoopDrawItem> transparent{kMemTempAlloc};
};

TEST_F(LoopDrawItemTest, EffectiveQueueSplitsAt2500)
{
    Shader* geometry = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"Queue", "Geometry"}})});
    Shader* transparentShader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"Queue", "Transparent"}})});
    SharedMaterialData* a = scene.MakeMaterial(geometry, 1);
    SharedMaterialData* b = scene.MakeMaterial(transparentShader, 2);
    // The last list holds one queue override per material slot, and -1 keeps the shader's queue.
    // Slots 0, 2 and 4 resolve to 2500, 2000 and 1000 and are opaque; slots 1 and 3 resolve to
    // 2501 and 3000 and are transparent. Slot 4 shows that the split looks at the resolved queue,
    // since its shader alone would make it transparent.
    scene.AddNode({a, a, a, b, b}, Vector3f(0, 0, 0), {2500, 2501, -1, -1, 1000});
    Build();

    ASSERT_EQ(opaque.size(), 3u);
    ASSERT_EQ(transparent.size(), 2u);
    EXPECT_EQ(opaque[0].renderQueue, 2500);
    EXPECT_EQ(opaque[1].renderQueue, 2000); // the shader's queue
    EXPECT_EQ(opaque[2].renderQueue, 1000); // an override below the shader's
    EXPECT_EQ(opaque[2].materialIndex, 4);
    EXPECT_EQ(transparent[0].renderQueue, 2501);
    EXPECT_EQ(transparent[1].renderQueue, 3000);
    EXPECT_EQ(transparent[1].shader, transparentShader);
    // Without a replacement shader no sub-shader is chosen at this stage, which the item records
    // as -1.
    EXPECT_EQ(transparent[1].subShaderIndex, -1);
}

TEST_F(LoopDrawItemTest, ShadowsOnlyRenderersGiveNoItems)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    // The shadows-only node is added last, so the three nodes that do give items keep indices 0 to
    // 2 and the loop below can compare node index with item index.
    for (ShadowCastingMode mode : {kShadowCastingOff, kShadowCastingOn, kShadowCastingTwoSided, kShadowCastingShadowsOnly})
        scene.AddNode({material}).renderData.SetShadowCastingMode(mode);
    Build();

    ASSERT_EQ(opaque.size(), 3u);
    for (size_t i = 0; i < opaque.size(); ++i)
        EXPECT_EQ(opaque[i].nodeIndex, i);
}

TEST_F(LoopDrawItemTest, MaterialKeyTakesBlockHashUnlessInstanced)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* plain = scene.MakeMaterial(shader, 0x71ABC);
    SharedMaterialData* instanced = scene.MakeMaterial(shader, 0x71ABC, true);
    RenderNode& node = scene.AddNode({plain, instanced});
    // The upper 12 bits are set on purpose: the key has room for the low 20 bits of the block
    // hash, so 0xFFF must be cut off and 0x12345 kept.
    node.propertyBlockSummary[0] = static_cast<int32_t>(0xFFF12345u);
    Build();

    ASSERT_EQ(opaque.size(), 2u);
    // The material's low 12 bits fill the top of the key: 0x71ABC gives 0xABC, shifted up by 20.
    // The instanced material of the same node leaves the lower 20 bits zero, so differing property
    // blocks don't give its items differing keys.
    EXPECT_EQ(opaque[0].materialKey, (0xABCu << 20) | 0x12345u);
    EXPECT_EQ(opaque[1].materialKey, 0xABCu << 20);
}

TEST_F(LoopDrawItemTest, StaticBatchClampsMaterialIndexToItsSubMeshes)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    RenderNode& batched = scene.AddNode({material, material, material, material, material});
    // The sub-mesh is the first one plus the material index, held to the last of the batch. With
    // first 7 and count 3, materials 0 to 4 give 7, 8, 9, 9, 9, while materialIndex itself stays
    // unclamped.
    batched.renderData.staticBatchFirstSubMesh = 7;
    batched.renderData.staticBatchSubMeshCount = 3;
    batched.geometryKey = 0x12345;
    // This node sets no sub-mesh count, and its materials 0 and 1 map straight to sub-meshes 0 and
    // 1.
    scene.AddNode({material, material}).renderData.staticBatchFirstSubMesh = 0;
    Build();

    ASSERT_EQ(opaque.size(), 7u);
    const uint16_t expected[] = {7, 8, 9, 9, 9, 0, 1};
    for (size_t i = 0; i < 7; ++i)
    {
        EXPECT_EQ(opaque[i].subMeshIndex, expected[i]) << i;
        EXPECT_EQ(opaque[i].materialIndex, i < 5 ? i : i - 5) << i;
    }
    // The low 16 bits of the geometry key go above the 16-bit sub-mesh index, so 0x12345
    // contributes 0x2345. The second node was given no geometry key, and its upper half is zero.
    EXPECT_EQ(opaque[4].batchSubKey, (0x2345u << 16) | 9u);
    EXPECT_EQ(opaque[6].batchSubKey, 1u);
}

TEST_F(LoopDrawItemTest, SortingGroupInsideTableReplacesBoundsAndOrder)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    const uint32_t ownOrder = 0x80018002u;
    // The bits from 12 up are the index into the group table, so these words stand for no group,
    // entry 1 and entry 2. The low bits are the same in the last two, which leaves the index as
    // the one difference between them.
    const uint32_t words[] = {kDefaultSortingGroupWord, (1u << 12) | 5u, (2u << 12) | 5u};
    for (uint32_t word : words)
    {
        RenderNode& node = scene.AddNode({material}, Vector3f(0, 0, 3));
        node.renderData.sortingGroup = word;
        node.renderData.sortingKey = ownOrder;
    }
    // Keys are negated squared distances here: a node at z 3 gives -9, the bounds of entry 1
    // centred at z 10 give -100. Entry 0 lies at z 100, so picking the wrong entry would show up
    // in both the key and the order.
    const LoopSortingGroupEntry groups[2] = {{AABB(Vector3f(0, 0, 100), Vector3f(1, 1, 1)), 11u},
                                             {AABB(Vector3f(0, 0, 10), Vector3f(1, 1, 1)), 22u}};
    Build({}, groups, 2);

    ASSERT_EQ(opaque.size(), 3u);
    EXPECT_EQ(opaque[0].sortingOrder, ownOrder);
    EXPECT_FLOAT_EQ(opaque[0].sortKey, -9.0f);
    EXPECT_EQ(opaque[1].sortingOrder, 22u);
    EXPECT_FLOAT_EQ(opaque[1].sortKey, -100.0f);
    EXPECT_EQ(opaque[1].sortingGroup, words[1]);
    // Index 2 is past the table: the node keeps its own.
    EXPECT_EQ(opaque[2].sortingOrder, ownOrder);
    EXPECT_FLOAT_EQ(opaque[2].sortKey, -9.0f);
}

TEST_F(LoopDrawItemTest, ReplacementShaderChoosesSubShaderByTag)
{
    Shader* opaqueShader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"RenderType", "Opaque"}})});
    Shader* untagged = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    Shader* replacementShader = scene.MakeShader({
        test::LoopTestScene::MakeSubShader({"Always"}, {{"RenderType", "Cutout"}, {"Queue", "AlphaTest"}}),
        test::LoopTestScene::MakeSubShader({"Always"}, {{"RenderType", "Opaque"}, {"Queue", "Overlay"}}),
        test::LoopTestScene::MakeSubShader({"Always"}, {{"RenderType", "Transparent"}}),
    });
    SharedMaterialData* fromShader = scene.MakeMaterial(opaqueShader, 1);
    SharedMaterialData* overridden = scene.MakeMaterial(opaqueShader, 2);
    // An override tag on the material is looked up before the tag of its shader, so this material
    // matches the Cutout sub-shader although its shader says Opaque.
    overridden->SetOverrideTag(ShaderTagToID("RenderType"), ShaderTagToID("Cutout"));
    SharedMaterialData* unmatched = scene.MakeMaterial(opaqueShader, 3);
    unmatched->SetOverrideTag(ShaderTagToID("RenderType"), ShaderTagToID("Sky"));
    SharedMaterialData* noValue = scene.MakeMaterial(untagged, 4);

    struct Row
    {
        SharedMaterialData* material;
        int32_t queueOverride;
        ShaderTagID tag;
        int32_t subShader; // -1: no item
        int32_t queue;
    };
    const ShaderTagID renderType = ShaderTagToID("RenderType");
    // With a tag, the sub-shader whose value equals the material's is used, and no match or no
    // value gives no item. With tag 0 nothing is compared and sub-shader 0 is taken. The queue
    // comes from the chosen replacement sub-shader (Overlay 4000, AlphaTest 2450) unless the node
    // overrides it, as 1500 and 3100 do.
    const Row rows[] = {
        {fromShader, -1, renderType, 1, 4000}, {fromShader, 1500, renderType, 1, 1500}, {overridden, -1, renderType, 0, 2450},
        {unmatched, -1, renderType, -1, 0},    {noValue, -1, renderType, -1, 0},        {noValue, -1, 0, 0, 2450},
        {unmatched, 3100, 0, 0, 3100},
    };
    for (const Row& row : rows)
    {
        // A new scene per row keeps the nodes of earlier rows out of the count; the materials
        // belong to the fixture's scene and stay alive across rows.
        test::LoopTestScene local;
        local.AddNode({row.material}, Vector3f(0, 0, 0), {row.queueOverride});
        opaque.clear();
        transparent.clear();
        BuildLoopDrawLists(*local.queue, sort, {replacementShader, row.tag}, nullptr, 0, opaque, transparent);
        const size_t count = opaque.size() + transparent.size();
        if (row.subShader < 0)
        {
            EXPECT_EQ(count, 0u) << "material " << row.material->ownerMaterial;
            continue;
        }
        ASSERT_EQ(count, 1u) << "material " << row.material->ownerMaterial;
        const LoopDrawItem& item = opaque.empty() ? transparent[0] : opaque[0];
        EXPECT_EQ(item.subShaderIndex, row.subShader) << "material " << row.material->ownerMaterial;
        EXPECT_EQ(item.renderQueue, row.queue) << "material " << row.material->ownerMaterial;
        EXPECT_EQ(item.shader, replacementShader);
        EXPECT_EQ(opaque.empty(), row.queue > kLastOpaqueRenderQueue);
    }
}

TEST(LoopSortKeys, ThreeModesWithBias)
{
    LoopSortParameters sort;
    // A camera at (0, 0, -2) looking down +z: camera-space z = world z + 2.
    sort.worldToCamera.SetIdentity();
    sort.worldToCamera.Get(2, 3) = 2.0f;
    sort.cameraPosition = Vector3f(0, 0, -2);
    sort.sortAxis = Vector3f(0, 1, 0);
    const Vector3f p(3, 4, -2); // distance 5, camera-space z 0
    const Vector3f q(0, 2, 1);  // distance sqrt(13), camera-space z 3

    struct Row
    {
        int32_t mode;
        Vector3f position;
        float bias;
        float key;
        float depth;
    };
    // Mode 1 uses e = distance + bias and the key -e * |e|: for p, 5 + 1 gives -36 and 5 - 7 gives
    // +4, so order is kept past zero. Mode 2 is depth minus bias, 3 - 0.5 = 2.5. Mode 3 negates
    // the position along the sort axis and subtracts the bias, -2 - 1.5 = -3.5. The depth output
    // ignores both mode and bias.
    const Row rows[] = {
        {1, p, 0.0f, -25.0f, 0.0f}, {1, p, 1.0f, -36.0f, 0.0f}, {1, p, -7.0f, 4.0f, 0.0f}, // e = -2: signed square
        {1, q, 0.0f, -13.0f, 3.0f}, {2, q, 0.0f, 3.0f, 3.0f},   {2, q, 0.5f, 2.5f, 3.0f},
        {3, q, 0.0f, -2.0f, 3.0f},  {3, q, 1.5f, -3.5f, 3.0f},
    };
    for (const Row& row : rows)
    {
        sort.sortMode = row.mode;
        float key = 99.0f;
        float depth = 99.0f;
        sort.ComputeSortKeys(row.position, row.bias, key, depth);
        EXPECT_NEAR(key, row.key, 1e-4f) << "mode " << row.mode << " bias " << row.bias;
        EXPECT_NEAR(depth, row.depth, 1e-5f) << "mode " << row.mode;
    }
    // Mode 0 writes neither output. The two start values differ, so a swap of the outputs would be
    // noticed too.
    sort.sortMode = 0;
    float key = 99.0f;
    float depth = 98.0f;
    sort.ComputeSortKeys(p, 0.0f, key, depth);
    EXPECT_EQ(key, 99.0f);
    EXPECT_EQ(depth, 98.0f);

    // The default mode resolves by the flag, true for orthographic and false for perspective; an
    // explicit mode passes through whatever the flag says.
    EXPECT_EQ(ResolveTransparencySortMode(kTransparencySortDefault, true), kTransparencySortOrthographic);
    EXPECT_EQ(ResolveTransparencySortMode(kTransparencySortDefault, false), kTransparencySortPerspective);
    EXPECT_EQ(ResolveTransparencySortMode(kTransparencySortCustomAxis, true), kTransparencySortCustomAxis);
}

TEST_F(LoopDrawItemTest, ItemsStoreNegatedDepth)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    scene.AddNode({material}, Vector3f(0, 0, 4));
    sort.worldToCamera.SetIdentity();
    // World z 4 becomes camera-space z -4. The orthographic sort key keeps that sign, while
    // cameraDepth is stored negated, as 4.
    sort.worldToCamera.Get(2, 2) = -1.0f; // looking down -z in camera space
    sort.sortMode = kTransparencySortOrthographic;
    Build();
    ASSERT_EQ(opaque.size(), 1u);
    EXPECT_FLOAT_EQ(opaque[0].sortKey, -4.0f);
    EXPECT_FLOAT_EQ(opaque[0].cameraDepth, 4.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
