// Forward pass entries: which passes of an item's sub-shader qualify, the flags each entry
// carries, and the two orderings the forward path sorts them with.
#include "Runtime/Rendering/Drawing/ForwardPassEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/Rendering/Drawing/LoopDrawItem.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks how draw items turn into forward pass entries and how those entries are ordered.
// Qualification rules decide which passes of a sub-shader are kept; each kept pass becomes an
// entry that packs its pass index, light mode and item bits into one flags word. The entries refer
// back to items by index, and items to render nodes, so the comparators need a context holding
// both. The comparator tests change two items step by step, and each step relies on the state left
// by the ones before it. The last tests run the path from scene nodes through draw lists and
// entries to a full sort.
TEST(ForwardPassQualification, LightModeRules)
{
    struct Row
    {
        ShaderPassType lightMode;
        bool vertexLit;
        bool lightmapped;
        bool additional;
        bool qualifies;
    };
    // The columns after the mode are vertex-lit, lightmapped, additional lights and the answer.
    // Off the vertex-lit path, ForwardAdd depends on additional lights; on it, the lightmapped
    // flag chooses between Vertex and VertexLM, and the ForwardBase and ForwardAdd rows are
    // refused even with additional lights.
    const Row rows[] = {
        {kShaderPassTypeAlways, false, false, false, true},        {kShaderPassTypeForwardBase, false, true, false, true},
        {kShaderPassTypeForwardAdd, false, false, false, false},   {kShaderPassTypeForwardAdd, false, false, true, true},
        {kShaderPassTypeVertex, false, false, true, false},        {kShaderPassTypeVertexLM, false, true, false, false},
        {kShaderPassTypeShadowCaster, false, false, false, false}, {kShaderPassTypeDeferred, false, false, false, false},
        {kShaderPassTypeAlways, true, false, false, true},         {kShaderPassTypeVertex, true, false, false, true},
        {kShaderPassTypeVertex, true, true, false, false},         {kShaderPassTypeVertexLM, true, true, false, true},
        {kShaderPassTypeVertexLM, true, false, false, false},      {kShaderPassTypeVertexLMRGBM, true, true, false, false},
        {kShaderPassTypeForwardBase, true, false, true, false},    {kShaderPassTypeForwardAdd, true, false, true, false},
    };
    for (const Row& row : rows)
    {
        ForwardPassQualification rules;
        rules.vertexLit = row.vertexLit;
        rules.lightmapped = row.lightmapped;
        rules.hasAdditionalPixelLights = row.additional;
        EXPECT_EQ(IsForwardLightModeQualified(row.lightMode, rules), row.qualifies)
            << "mode " << row.lightMode << " vertex-lit " << row.vertexLit << " lightmapped " << row.lightmapped << " additional "
            << row.additional;
    }
}

class ForwardPassEntryTest : public ::testing::Test
{
protected:
    // Declared before the entries, so it is destroyed after them; the entries point at passes that
    // belong to the scene's shaders.
    test::LoopTestScene scene;
    dynamic_array<ForwardPassEntry> entries{kMemTempAlloc};
};

TEST_F(ForwardPassEntryTest, EntriesCarryPassIndexLightModeAndItemBits)
{
    // The passes have indices 0 to 4. ShadowCaster (0) and Vertex (2) do not qualify, which leaves
    // 1, 3 and 4; the one without a light mode name counts as Always.
    SubShader* subShader = test::LoopTestScene::MakeSubShader({"ShadowCaster", "ForwardBase", "Vertex", "ForwardAdd", nullptr});
    Shader* shader = scene.MakeShader({subShader});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    const SubShader& chosen = shader->GetRuntime()->GetSubShader(0);

    ForwardPassQualification rules;
    rules.hasAdditionalPixelLights = true;
    rules.lightmappedOrProbeLit = true;
    // The return value tells whether a grab pass was added, not whether any entry was.
    EXPECT_FALSE(AppendForwardPassEntries(chosen, *material, 7, rules, entries));
    ASSERT_EQ(entries.size(), 3u);
    const uint32_t shared = kForwardPassMultiPass | kForwardPassLightmappedOrProbeLit;
    // The low bits hold the pass index within the sub-shader and the light mode starts at bit 8.
    // The first-pass bit goes to the first pass that qualified, here index 1, not to pass 0.
    EXPECT_EQ(entries[0].flags, shared | kForwardPassFirst | 1u | (kShaderPassTypeForwardBase << 8));
    EXPECT_EQ(entries[1].flags, shared | 3u | (kShaderPassTypeForwardAdd << 8));
    EXPECT_EQ(entries[2].flags, shared | 4u | (kShaderPassTypeAlways << 8));
    for (const ForwardPassEntry& entry : entries)
    {
        EXPECT_EQ(entry.itemIndex, 7);
        EXPECT_EQ(entry.pass, chosen.GetPass(entry.GetPassIndex()));
    }

    // Without additional lights one pass of the three is left: no multi-pass bit.
    entries.clear();
    rules.hasAdditionalPixelLights = false;
    rules.lightmappedOrProbeLit = false;
    // Disabling by the name "Always" also hits pass 4, which has no light mode name of its own.
    material->disabledShaderPasses.push_back(ShaderTagToID("Always"));
    AppendForwardPassEntries(chosen, *material, 2, rules, entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].flags, kForwardPassFirst | 1u | (kShaderPassTypeForwardBase << 8));

    // Every pass disabled or unqualified: nothing.
    entries.clear();
    // The list keeps growing: Always is still disabled, ForwardBase now joins it, and ForwardAdd
    // has no additional lights to draw.
    material->disabledShaderPasses.push_back(ShaderTagToID("ForwardBase"));
    AppendForwardPassEntries(chosen, *material, 2, rules, entries);
    EXPECT_TRUE(entries.empty());
}

TEST_F(ForwardPassEntryTest, SoftVegetationAndGrabPasses)
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    test::TestPassDesc vegetation;
    vegetation.lightMode = "ForwardBase";
    // The tag makes the pass depend on the soft vegetation setting, which is off in the first half
    // of the test.
    vegetation.tags = {{"RequireOptions", "SoftVegetation"}};
    subShader->AddPass(test::MakeTestPass(vegetation));
    test::TestPassDesc grab;
    grab.kind = kShaderPassGrab;
    subShader->AddPass(test::MakeTestPass(grab));
    Shader* shader = scene.MakeShader({subShader});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    const SubShader& chosen = shader->GetRuntime()->GetSubShader(0);
    ASSERT_EQ(chosen.GetPassCount(), 2);

    ForwardPassQualification rules;
    EXPECT_TRUE(AppendForwardPassEntries(chosen, *material, 0, rules, entries));
    ASSERT_EQ(entries.size(), 1u);
    // With the vegetation pass skipped, the grab pass is the only entry and takes the first-pass
    // bit, but keeps its own index 1.
    EXPECT_EQ(entries[0].flags, kForwardPassFirst | kForwardPassGrab | 1u);

    entries.clear();
    rules.softVegetation = true;
    AppendForwardPassEntries(chosen, *material, 0, rules, entries);
    ASSERT_EQ(entries.size(), 2u);
    // Once the option is on, the first-pass bit moves to the vegetation pass and both entries gain
    // the multi-pass bit.
    EXPECT_EQ(entries[0].flags, kForwardPassFirst | kForwardPassMultiPass | (kShaderPassTypeForwardBase << 8));
    EXPECT_EQ(entries[1].flags, kForwardPassMultiPass | kForwardPassGrab | 1u);
}

TEST_F(ForwardPassEntryTest, VertexLitPathAndLightmapsChooseSubShadersAndPasses)
{
    Shader* both = scene.MakeShader(
        {test::LoopTestScene::MakeSubShader({"ForwardBase", "ForwardAdd"}), test::LoopTestScene::MakeSubShader({"Vertex", "VertexLM"})});
    Shader* vertexOnly = scene.MakeShader({test::LoopTestScene::MakeSubShader({"Vertex", "VertexLM"})});
    Shader* deferredOnly = scene.MakeShader({test::LoopTestScene::MakeSubShader({"Deferred"})});
    SharedMaterialData* bothMaterial = scene.MakeMaterial(both, 1);
    SharedMaterialData* vertexMaterial = scene.MakeMaterial(vertexOnly, 2);
    SharedMaterialData* deferredMaterial = scene.MakeMaterial(deferredOnly, 3);
    scene.AddNode({bothMaterial, vertexMaterial, deferredMaterial});
    // The lightmap index makes this node's items, 3 to 5, lightmapped; node 0 keeps the defaults.
    scene.AddNode({bothMaterial, vertexMaterial, deferredMaterial}).renderData.lightmapIndex[0] = 3;

    struct Row
    {
        bool vertexLitPath;
        bool additional;
        // Per item (node 0's three slots, then node 1's): sub-shader, then the light modes drawn.
        std::vector<std::pair<int32_t, std::vector<int32_t>>> expected;
    };
    const int32_t base = kShaderPassTypeForwardBase;
    const int32_t add = kShaderPassTypeForwardAdd;
    const int32_t vertex = kShaderPassTypeVertex;
    const int32_t vertexLM = kShaderPassTypeVertexLM;
    // The shader that has only vertex passes still draws them off the vertex-lit path, so that
    // choice is made per item. On the vertex-lit path the first shader switches to sub-shader 1
    // and gets no ForwardAdd pass despite additional lights. A shader with only a Deferred pass
    // yields -1 and no entries.
    const Row rows[] = {
        {false, false, {{0, {base}}, {0, {vertex}}, {-1, {}}, {0, {base}}, {0, {vertexLM}}, {-1, {}}}},
        {false, true, {{0, {base, add}}, {0, {vertex}}, {-1, {}}, {0, {base, add}}, {0, {vertexLM}}, {-1, {}}}},
        {true, true, {{1, {vertex}}, {0, {vertex}}, {-1, {}}, {1, {vertexLM}}, {0, {vertexLM}}, {-1, {}}}},
    };
    for (const Row& row : rows)
    {
        // The lists are rebuilt for every row because BuildForwardPassEntries writes the chosen
        // sub-shader index into the items.
        LoopSortParameters sort;
        dynamic_array<LoopDrawItem> items{kMemTempAlloc};
        dynamic_array<LoopDrawItem> transparent{kMemTempAlloc};
        BuildLoopDrawLists(*scene.queue, sort, {}, nullptr, 0, items, transparent);
        ASSERT_EQ(items.size(), 6u);
        // One value per item; a null pointer in the settings stands for no additional lights
        // anywhere.
        const uint8_t additional[6] = {1, 1, 1, 1, 1, 1};
        ForwardPassBuildSettings settings;
        settings.vertexLitPath = row.vertexLitPath;
        settings.hasAdditionalPixelLights = row.additional ? additional : nullptr;
        entries.clear();
        EXPECT_FALSE(BuildForwardPassEntries(items.data(), 6, *scene.queue, settings, entries));
        std::vector<std::vector<int32_t>> modes(6);
        for (const ForwardPassEntry& entry : entries)
        {
            modes[static_cast<size_t>(entry.itemIndex)].push_back(entry.GetLightMode());
            EXPECT_EQ((entry.flags & kForwardPassLightmappedOrProbeLit) != 0, entry.itemIndex >= 3);
        }
        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ(items[i].subShaderIndex, row.expected[i].first) << "item " << i << " vertex-lit " << row.vertexLitPath;
            EXPECT_EQ(modes[i], row.expected[i].second) << "item " << i << " vertex-lit " << row.vertexLitPath;
        }
    }
}

TEST(ForwardPassSorting, CoarseDepthFlag)
{
    // A first argument of 1 gives true whatever the second is, 0 gives the opposite of the second,
    // and 2 gives false where 0 would give true.
    EXPECT_TRUE(ComputeCoarseDepthFlag(1, true));
    EXPECT_TRUE(ComputeCoarseDepthFlag(1, false));
    EXPECT_TRUE(ComputeCoarseDepthFlag(0, false));
    EXPECT_FALSE(ComputeCoarseDepthFlag(0, true));
    EXPECT_FALSE(ComputeCoarseDepthFlag(2, false));
}

// Items over plain nodes: each case sets the fields one rule reads and tells which comes first.
class ForwardComparatorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Four nodes for two items, because the submission order step later points the items at
        // nodes 2 and 3.
        for (int i = 0; i < 4; ++i)
            scene.queue->GetNodes().push_back(RenderNode{});
        items[0].nodeIndex = 0;
        items[1].nodeIndex = 1;
    }
    RenderNode& Node(int i) { return scene.queue->GetNode(i); }
    // The context refers to the live items and queue, so a change made between two comparisons
    // takes effect at once.
    ForwardSortContext Context(bool coarse = false) { return {items, scene.queue.get(), coarse}; }

    test::LoopTestScene scene;
    LoopDrawItem items[2];
    // The entries have no pass, only the indices of items 0 and 1; the comparators get everything
    // else from the items, the nodes and the flags.
    ForwardPassEntry a{nullptr, 0, 0};
    ForwardPassEntry b{nullptr, 1, 0};
};

TEST_F(ForwardComparatorTest, OpaqueRulesInOrder)
{
    // Each step makes a rule decide in favour of b after the earlier rules were made equal.
    auto expectBFirst = [&](const char* rule, bool coarse = false) {
        // Both directions are checked, since a comparator that answered true both ways would be
        // invalid for sorting.
        EXPECT_TRUE(CompareOpaquePassEntries(Context(coarse), b, a)) << rule;
        EXPECT_FALSE(CompareOpaquePassEntries(Context(coarse), a, b)) << rule;
    };
    // The top bit is set, so the comparison has to be unsigned: read as signed, 0x90000000 would
    // be negative and a would come first.
    items[0].sortingOrder = 0x90000000u;
    items[1].sortingOrder = 0x10000000u;
    items[0].renderQueue = 1000; // a lower queue does not outrank the sorting order
    items[1].renderQueue = 3000;
    expectBFirst("sorting order");
    items[0].sortingOrder = items[1].sortingOrder;
    items[1].renderQueue = 1000;
    items[0].renderQueue = 2000;
    expectBFirst("queue");
    items[1].renderQueue = 2000;
    b.flags |= kForwardPassFirst;
    expectBFirst("first pass");
    a.flags |= kForwardPassFirst;
    Node(1).renderData.staticBatchSubMeshCount = 2;
    expectBFirst("static batch first");
    Node(0).renderData.staticBatchSubMeshCount = 2;
    items[0].materialKey = 9;
    items[1].materialKey = 3;
    expectBFirst("static: material key");
    items[0].materialKey = 3;
    Node(0).geometryKey = 5;
    // The mesh key is compared as signed; taken as unsigned, -5 would be a huge value and sort
    // last.
    Node(1).geometryKey = -5;
    expectBFirst("static: signed mesh key");
    Node(0).geometryKey = -5;
    Node(0).renderData.staticBatchFirstSubMesh = 4;
    Node(1).renderData.staticBatchFirstSubMesh = 1;
    expectBFirst("static: first sub-mesh");
    Node(0).renderData.staticBatchFirstSubMesh = 1;
    items[0].batchSubKey = 9; // static batches stop at the first sub-mesh
    // Neither entry precedes the other, so inside static batches not even the item index breaks
    // the tie.
    EXPECT_FALSE(CompareOpaquePassEntries(Context(), a, b));
    EXPECT_FALSE(CompareOpaquePassEntries(Context(), b, a));

    Node(0).renderData.staticBatchSubMeshCount = 0;
    Node(1).renderData.staticBatchSubMeshCount = 0;
    items[0].materialKey = 1; // below b's; coarse depth decides first
    // The top byte of -1000.0f is 0xC4 and that of -1.0f is 0xBF, so the nearer b comes first. The
    // full sort key would order these two the other way round.
    items[0].sortKey = -1000.0f;
    items[1].sortKey = -1.0f;
    expectBFirst("coarse depth", true);
    // -1.5f is 0xBFC00000 and -1.0f is 0xBF800000: both have the top byte 0xBF, so coarse depth
    // ties and the next rule decides.
    items[0].sortKey = -1.5f; // same top 8 bits as -1
    Node(0).renderData.lightmapIndex[1] = 2;
    Node(1).renderData.lightmapIndex[1] = 1;
    expectBFirst("lightmap indices", true);
    Node(0).renderData.lightmapIndex[1] = 1;
    Shader* low = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    Shader* high = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"})});
    // Creation order does not guarantee the order of instance IDs, so the two are swapped if
    // needed before they take their roles.
    if (low->GetInstanceID() > high->GetInstanceID())
        std::swap(low, high);
    items[0].shader = high;
    items[1].shader = low;
    // Item 0 still has the lower material key, 1 against 3, so b can win only if the shader is
    // compared first.
    expectBFirst("shader");
    items[0].shader = low;
    items[0].materialKey = 4;
    expectBFirst("material key");
    items[0].materialKey = 3;
    a.flags |= 2u;
    b.flags |= 1u;
    expectBFirst("pass index");
    b.flags = a.flags;
    items[0].batchSubKey = 9;
    items[1].batchSubKey = 8;
    expectBFirst("batch sub-key");
    items[0].batchSubKey = 8;
    // The full key now decides in ascending order: -1.5 comes before -1.0, so the farther item
    // goes first.
    items[0].sortKey = -1.0f;
    items[1].sortKey = -1.5f;
    expectBFirst("sort key");
    items[1].sortKey = -1.0f;
    items[0].nodeIndex = 3;
    items[1].nodeIndex = 2;
    expectBFirst("submission order");
    // Every rule above is now equal, and the lower item index puts a first for the first time in
    // this test.
    items[0].nodeIndex = 2;
    EXPECT_TRUE(CompareOpaquePassEntries(Context(), a, b)) << "item index";
    EXPECT_FALSE(CompareOpaquePassEntries(Context(), b, a)) << "item index";
}

TEST_F(ForwardComparatorTest, TransparentRulesInOrder)
{
    auto expectBFirst = [&](const char* rule) {
        EXPECT_TRUE(CompareTransparentPassEntries(Context(), b, a)) << rule;
        EXPECT_FALSE(CompareTransparentPassEntries(Context(), a, b)) << rule;
    };
    items[0].sortingOrder = 2;
    items[1].sortingOrder = 1;
    items[0].sortKey = -100.0f; // farther, but the sorting order rules
    expectBFirst("sorting order");
    items[0].sortingOrder = 1;
    items[0].renderQueue = 3001;
    items[1].renderQueue = 3000;
    expectBFirst("queue");
    items[0].renderQueue = 3000;
    items[0].sortKey = -1.0f;
    // Ascending keys mean farther first: -4 comes before -1.
    items[1].sortKey = -4.0f;
    expectBFirst("far to near");
    items[1].sortKey = -1.0f;
    // An item without a sorting group comes after one that has a group.
    items[0].sortingGroup = kDefaultSortingGroupWord;
    items[1].sortingGroup = 7u << 12;
    expectBFirst("sorting group");
    items[0].sortingGroup = kDefaultSortingGroupWord | 1u; // both none: the low bits do not count
    items[1].sortingGroup = kDefaultSortingGroupWord;
    items[0].nodeIndex = 1;
    items[1].nodeIndex = 0;
    expectBFirst("submission order");
    items[0].nodeIndex = 0;
    items[0].materialKey = 5;
    items[1].materialKey = 4;
    // The flag speaks for a, so b wins only because the material key is compared earlier when both
    // items share a node.
    a.flags |= kForwardPassFirst; // same node: material key outranks the first-pass flag
    expectBFirst("same node: material key");
    items[0].materialKey = 4;
    items[0].materialIndex = 2;
    items[1].materialIndex = 1;
    expectBFirst("same node: material index");
    items[0].materialIndex = 1;
    b.flags |= kForwardPassFirst;
    // Cleared again so that the first-pass rule can now favour b.
    a.flags &= ~kForwardPassFirst;
    expectBFirst("first pass");
    a.flags |= kForwardPassFirst | 3u;
    b.flags |= 2u;
    expectBFirst("pass index");
    b.flags = a.flags;
    items[0].batchSubKey = 9; // not a transparent rule: the item index decides
    EXPECT_TRUE(CompareTransparentPassEntries(Context(), a, b)) << "item index";
    EXPECT_FALSE(CompareTransparentPassEntries(Context(), b, a)) << "item index";
}

TEST_F(ForwardPassEntryTest, OpaqueSortPutsFirstPassesAndStaticBatchesAhead)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase", "Always"})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    for (int i = 0; i < 4; ++i)
        scene.AddNode({material}, Vector3f(0, 0, static_cast<float>(i)));
    // One node in the middle becomes a static batch, which has to overtake the farther node 3.
    scene.queue->GetNode(2).renderData.staticBatchSubMeshCount = 1;
    LoopSortParameters sort;
    sort.worldToCamera.SetIdentity();
    dynamic_array<LoopDrawItem> items{kMemTempAlloc};
    dynamic_array<LoopDrawItem> transparent{kMemTempAlloc};
    BuildLoopDrawLists(*scene.queue, sort, {}, nullptr, 0, items, transparent);
    ASSERT_EQ(items.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
        AppendForwardPassEntries(shader->GetRuntime()->GetSubShader(0), *material, i, {}, entries);
    ASSERT_EQ(entries.size(), 8u);
    // Reversed so that the expected order cannot come from entries left the way they were
    // appended.
    std::reverse(entries.begin(), entries.end());
    // The context's false turns coarse depth off, and the true that follows selects the opaque
    // rules.
    SortForwardPassEntries({items.data(), scene.queue.get(), false}, true, entries.data(), static_cast<int32_t>(entries.size()));

    std::vector<std::pair<int32_t, int32_t>> order;
    for (const ForwardPassEntry& entry : entries)
        order.emplace_back(entry.itemIndex, entry.GetPassIndex());
    // First passes: the static batch, then the rest by ascending sort key (farther first);
    // then the second passes the same way.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{2, 0}, {3, 0}, {1, 0}, {0, 0}, {2, 1}, {3, 1}, {1, 1}, {0, 1}};
    EXPECT_EQ(order, expected);
}

TEST_F(ForwardPassEntryTest, TransparentSortDrawsFarToNear)
{
    Shader* shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({"ForwardBase"}, {{"Queue", "Transparent"}})});
    SharedMaterialData* material = scene.MakeMaterial(shader, 1);
    // Nodes 0 to 3 lie at 3, 9, 1 and 5, so far to near gives 1 (9), 3 (5), 0 (3), 2 (1).
    const float distances[] = {3.0f, 9.0f, 1.0f, 5.0f};
    for (float distance : distances)
        scene.AddNode({material}, Vector3f(0, 0, distance));
    LoopSortParameters sort;
    sort.worldToCamera.SetIdentity();
    dynamic_array<LoopDrawItem> opaque{kMemTempAlloc};
    dynamic_array<LoopDrawItem> items{kMemTempAlloc};
    // The Queue tag sends these items to the second output list, so the list under test is passed
    // last here.
    BuildLoopDrawLists(*scene.queue, sort, {}, nullptr, 0, opaque, items);
    ASSERT_EQ(items.size(), 4u);
    for (int32_t i = 0; i < 4; ++i)
        AppendForwardPassEntries(shader->GetRuntime()->GetSubShader(0), *material, i, {}, entries);
    SortForwardPassEntries({items.data(), scene.queue.get(), false}, false, entries.data(), static_cast<int32_t>(entries.size()));
    std::vector<int32_t> order;
    for (const ForwardPassEntry& entry : entries)
        order.push_back(entry.itemIndex);
    EXPECT_EQ(order, (std::vector<int32_t>{1, 3, 0, 2}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
