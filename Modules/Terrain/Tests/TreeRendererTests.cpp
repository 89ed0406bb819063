// The tree renderer: which instances become nodes (kind, skip flag, wind instance, the wind
// asset scan), where 300 LOD-group trees put their nodes against a float64 NumPy model
// (Fixtures/tree_nodes_reference.py), an instance's update, the light probe range, the scene
// nodes handed to culling, the per-frame wind of LOD trees against the wind manager's NumPy port,
// and the imposter atlas's layout, refresh rule and fade factors.
#include "Modules/Terrain/TreeRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/Tests/SpeedTreeWindTestSupport.h"
#include "Modules/Terrain/Tree.h"
#include "Modules/Terrain/TreeDatabase.h"
#include "Modules/Terrain/TreeImposters.h"
#include "Modules/Wind/WindZone.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A shape left at this value gets no Tree component. Zero cannot mark absence, because
// MakeLODPrefab still adds a Tree for 0 and gives it asset ID 0, the case that the wind asset scan
// has to step over.
constexpr InstanceID kNoTree = 0x7fffffff;

// One mesh renderer of a prefab: its placement under the root, its mesh's bounds, its Tree
// (kNoTree: none, 0: without an asset, else the asset's ID) and its light probe usage.
struct RendererShape
{
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf rotation = Quaternionf::identity();
    Vector3f scale = Vector3f(1.0f, 1.0f, 1.0f);
    // Centre y 1 with extent 1 spans y 0 to 2, so by default a part stands on its pivot and does
    // not reach below it.
    AABB meshBounds = AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f));
    InstanceID tree = kNoTree;
    // Handed to SetLightProbeUsage. The probe tests rely on the exact value: 1 lets a node take a
    // probe, 0 does not, and a billboard set to 2 is treated like 0.
    uint32_t probes = 1;
};

// A plain description of a prefab, which MakeLODPrefab turns into objects. Since lods refers to
// renderers by index, a test that resizes renderers has to rewrite lods too, or the new parts
// belong to no LOD.
struct PrefabShape
{
    // The order here is also the order of the mesh renderers that MakeLODPrefab hands back, and
    // with LOD lists written in ascending order it is the order of a tree's mesh nodes.
    std::vector<RendererShape> renderers;
    // Per LOD, the renderers it lists (indices into renderers).
    std::vector<std::vector<int>> lods;
    // The billboard is not listed in lods. It gets a further LOD of its own at the end, so two
    // lists make three LODs and the billboard's LOD mask is 1 << 2 = 4.
    bool billboard = true;
    // "_WindQuality" of the billboard's material (< 0: none).
    float billboardQuality = 1.0f;
    // Kept apart from RendererShape::probes because the billboard is a different renderer and
    // follows a stricter rule: TheLightProbeRange gives it 2 and expects no probe on its nodes.
    uint32_t billboardProbes = 1;
    // Set as the root's local scale, so it multiplies the parts' own placement as well as the
    // instance's width and height scale. Unequal axes combined with a rotated part make the order
    // of these products visible.
    Vector3f prefabScale = Vector3f(1.0f, 1.0f, 1.0f);
    float groupSize = 2.0f;
};

// Shared ground for the renderer tests: it swaps in a time manager of its own, turns play mode on,
// resets the wind manager and keeps the IDs of what a test creates. A test's TreeRenderer is a
// local variable, so it is gone before TearDown destroys the terrain data and prefabs it refers
// to.
class TreeRendererTest : public testing::Test
{
protected:
    // Saves what it replaces before replacing it: the play mode flag and the time manager in the
    // slot are put back by TearDown. The new manager goes into its slot before its first Update,
    // so code that looks the manager up finds the one that is running.
    void SetUp() override
    {
        // Starts the wind manager afresh. ClearRebuildAndAdd expects absolute counts of private
        // winds, 1 and then 0, so a wind left over from an earlier test in the same process would
        // fail it.
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        m_WasPlaying = IsPlayModeActive();
        SetPlayModeActive(true);
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = test::ProduceForTest<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        // Set after both resets and before the first Update, so that this Update already runs
        // under the chosen rate.
        m_Time->SetCaptureFrameRate(10);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Update();
    }
    // Undoes SetUp in a fixed order: objects first, while the wind and time managers still exist,
    // then the time manager, then the play mode flag, and last a fresh wind manager for the next
    // test.
    void TearDown() override
    {
        // Walks backwards so that what was created last goes first. The lookup by ID matters
        // because a test may have destroyed an object itself, as the wind and billboard assets are
        // in one test below; a stored pointer would dangle there, whereas the ID finds nothing and
        // is skipped. Testing k-- > 0 lets an unsigned index stop at 0, and an empty list is never
        // entered.
        for (size_t k = m_Objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(m_Objects[k], true))
                DestroyObjectImmediate(object);
        // The slot gets its earlier manager back before m_Time is deleted, so it does not point at
        // a destroyed object in between. m_Time is not in m_Objects and therefore has to be
        // deleted here.
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
        SetPlayModeActive(m_WasPlaying);
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
    }

    // Notes an object for TearDown and returns the same pointer, so a creation call can be wrapped
    // in place. It keeps the instance ID and not the pointer, which leaves the test free to
    // destroy the object early.
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // Tree positions are fractions of this size: with a size of 100 along x, an instance at x 0.5
    // stands 50 units from the renderer's origin. The same holds for y, so an instance's height
    // comes from its own position and the size.
    TerrainData* MakeTerrain(const Vector3f& size)
    {
        auto* data = Keep(test::ProduceForTest<TerrainData>());
        data->GetHeightmap().SetResolution(33);
        data->GetHeightmap().SetSize(size);
        return data;
    }
    // The mesh carries bounds and no vertices. Bounds are all that the placement checks read, and
    // setting them directly gives exact numbers to calculate with.
    Mesh* MakeMesh(const AABB& bounds)
    {
        Mesh* mesh = Keep(test::ProduceForTest<Mesh>());
        mesh->SetBounds(bounds);
        return mesh;
    }
    // A negative quality leaves "_WindQuality" out of the material altogether, while 0 would be
    // stored as a real value. The difference matters for billboards, since one without the
    // property gets no wind store. The value is written into the saved properties by name ID
    // because the material is created without a shader that could declare it.
    InstanceID MakeMaterial(float quality)
    {
        Material* material = Keep(Material::CreateWithShader(nullptr, kHideFlagNone));
        if (quality >= 0.0f)
            material->GetSavedProperties().m_Floats[FastPropertyName("_WindQuality").GetId()] = quality;
        return material->GetInstanceID();
    }
    // Records roots alone. Children go with their root when TearDown destroys it, so MakeLODPrefab
    // does not have to track its parts.
    GameObject* MakeNode(const char* name, GameObject* parent)
    {
        GameObject* node = test::MakeHierarchyNode(name, parent);
        if (parent == nullptr)
            m_Objects.push_back(node->GetInstanceID());
        return node;
    }
    // The same seed gives the same wind parameters on each run. The two response values are drawn
    // after Randomise and overwrite what it left, which puts them at 0.5 or above. AwakeFromLoad
    // comes last so that it sees the finished parameters.
    SpeedTreeWindAsset& MakeWindAsset(uint32_t seed)
    {
        SpeedTreeWindAsset* asset = Keep(test::ProduceForTest<SpeedTreeWindAsset>());
        XorshiftRandom random(seed);
        test::Randomise(asset->GetWind(), random, false);
        asset->GetWind().m_sParams.m_fDirectionResponse = 0.5f + random.GetFloat();
        asset->GetWind().m_sParams.m_fStrengthResponse = 0.5f + random.GetFloat();
        asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
        return *asset;
    }

    // A prefab root with an LOD group over child mesh renderers and, in the last LOD, a billboard.
    GameObject* MakeLODPrefab(const PrefabShape& shape, std::vector<MeshRenderer*>* renderers = nullptr)
    {
        GameObject* root = MakeNode("LODTree", nullptr);
        root->QueryTransform()->SetLocalScale(shape.prefabScale);
        // The mesh renderers share this one material. Its wind quality of 1 is separate from the
        // billboard's, which a test can change or leave out through billboardQuality.
        const InstanceID material = MakeMaterial(1.0f);
        // Filled in the order of shape.renderers, so the indices in shape.lods can be used on it
        // directly. The parts must exist before the LODs are built, because a LOD refers to its
        // renderers by instance ID.
        std::vector<InstanceID> ids;
        for (const RendererShape& r : shape.renderers)
        {
            GameObject* child = MakeNode("Part", root);
            Transform& transform = *child->QueryTransform();
            transform.SetLocalPosition(r.position);
            transform.SetLocalRotation(r.rotation);
            transform.SetLocalScale(r.scale);
            auto* filter = static_cast<MeshFilter*>(AddComponentByName(*child, "MeshFilter"));
            filter->SetSharedMesh(MakeMesh(r.meshBounds)->GetInstanceID());
            auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(*child, "MeshRenderer"));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialID(0, material);
            renderer->SetLightProbeUsage(r.probes);
            // Compares with the sentinel and not with 0, so that a shape can ask for a Tree
            // component whose asset is missing.
            if (r.tree != kNoTree)
                static_cast<Tree*>(AddComponentByName(*child, "Tree"))->SetSpeedTreeWindAssetID(r.tree);
            ids.push_back(renderer->GetInstanceID());
            // Optional output for tests that need the source renderers later, for instance to set
            // lightmap indices before the tree renderer is built or to read back placements for
            // the reference model.
            if (renderers != nullptr)
                renderers->push_back(renderer);
        }
        dynamic_array<LOD> lods(kMemTempAlloc);
        // With a billboard one entry more is made than shape.lods has, and lods.back() below
        // refers to it. Without one the sizes agree and the last mesh LOD stays untouched.
        lods.resize(shape.lods.size() + (shape.billboard ? 1 : 0));
        for (size_t l = 0; l < shape.lods.size(); ++l)
        {
            // Gives falling heights of 0.6, 0.3, 0.2 and so on. The billboard's 0.05 stays below
            // them for up to eleven mesh LODs (0.6 / 11 is about 0.055).
            // TheTreesLODRecordsSelectAsTheRuleSays repeats 0.6, 0.3 and 0.05 by hand, so these
            // numbers change together.
            lods[l].screenRelativeHeight = 0.6f / float(l + 1);
            for (int index : shape.lods[l])
                lods[l].renderers.push_back(LODRenderer{ids[size_t(index)]});
        }
        if (shape.billboard)
        {
            GameObject* far = MakeNode("Billboard", root);
            auto* billboard = static_cast<BillboardRenderer*>(AddComponentByName(*far, "BillboardRenderer"));
            BillboardAsset* asset = Keep(test::ProduceForTest<BillboardAsset>());
            asset->SetMaterial(MakeMaterial(shape.billboardQuality));
            billboard->SetBillboard(asset->GetInstanceID());
            billboard->SetLightProbeUsage(shape.billboardProbes);
            lods.back().screenRelativeHeight = 0.05f;
            lods.back().renderers.push_back(LODRenderer{billboard->GetInstanceID()});
        }
        // Added last, once the children and their renderers exist, since SetLODs is given their
        // IDs.
        auto* group = static_cast<LODGroup*>(AddComponentByName(*root, "LODGroup"));
        group->SetLODs(lods);
        group->SetSize(shape.groupSize);
        return root;
    }
    // A prefab without an LOD group, with its mesh and renderer on the root itself. The database
    // classes it as kTreePrototypeMesh, so its instances go into the cells and the mesh tree list
    // and not into the LOD tree list.
    GameObject* MakeMeshPrefab(const AABB& bounds)
    {
        GameObject* root = MakeNode("MeshTree", nullptr);
        auto* filter = static_cast<MeshFilter*>(AddComponentByName(*root, "MeshFilter"));
        filter->SetSharedMesh(MakeMesh(bounds)->GetInstanceID());
        auto* renderer = static_cast<MeshRenderer*>(AddComponentByName(*root, "MeshRenderer"));
        renderer->SetMaterialCount(1);
        renderer->SetMaterialID(0, MakeMaterial(-1.0f));
        return root;
    }
    // The position in prefabs becomes the prototype index that Instance() takes. A null prefab is
    // allowed and still uses up an index. Tests call this before building a TreeRenderer, whose
    // constructor works from the prototype records.
    static void SetPrototypes(TerrainData& data, const std::vector<GameObject*>& prefabs)
    {
        std::vector<TreePrototype> prototypes(prefabs.size());
        for (size_t k = 0; k < prefabs.size(); ++k)
            prototypes[k].prefab = PPtr<GameObject>(prefabs[k]);
        data.GetTreeDatabase().SetTreePrototypes(prototypes.data(), prototypes.size());
    }
    // The database accepts a width or height of 0. Such a tree is still registered, but its nodes
    // carry the skip flag, which several tests use on purpose.
    static TreeInstance Instance(int32_t prototype, const Vector3f& position, float width = 1.0f, float height = 1.0f,
                                 float rotation = 0.0f)
    {
        TreeInstance tree;
        tree.position = position;
        tree.widthScale = width;
        tree.heightScale = height;
        tree.rotation = rotation;
        tree.index = prototype;
        return tree;
    }
    // The cast is unchecked, so it suits scene nodes from a TreeRenderer and no others. The nodes
    // live in the renderer's pool: a reference taken here must not be used after ClearInstances or
    // a rebuild, which rewind that pool.
    static const TreeNode& NodeOf(const SceneNode& scene) { return *static_cast<const TreeNode*>(scene.renderer); }

    // Instance IDs in order of creation. TearDown depends on this order, so new helpers should
    // append when they create.
    std::vector<InstanceID> m_Objects;
    bool m_WasPlaying = false;
    // Owned by the fixture: made in SetUp and deleted in TearDown. Tests advance it themselves
    // when they need another frame.
    TimeManager* m_Time = nullptr;
    // Borrowed from the manager slot and returned there by TearDown, so it is not deleted here.
    Object* m_PreviousTime = nullptr;
};

// Part 0 fills LOD 0 and part 1, raised by half a unit, fills LOD 1; the default billboard adds
// LOD 2. Each tree thus has three nodes, and node k shows LOD k. Several tests rely on this by
// addressing node k of tree j as 3 * j + k.
PrefabShape TwoLODs()
{
    PrefabShape shape;
    shape.renderers.resize(2);
    shape.renderers[1].position = Vector3f(0.0f, 0.5f, 0.0f);
    shape.lods = {{0}, {1}};
    return shape;
}

// The rows of registration: what each instance becomes.
TEST_F(TreeRendererTest, RegistrationRows)
{
    const Vector3f size(200.0f, 50.0f, 100.0f), origin(10.0f, -2.0f, 30.0f);
    {
        SCOPED_TRACE("every prototype of kind 0");
        TerrainData* data = MakeTerrain(size);
        // Neither a bare object nor a null prefab offers anything to draw, so no prototype has a
        // usable kind. The renderer then keeps no database, and the instance in the list gets no
        // entry.
        SetPrototypes(*data, {MakeNode("Bare", nullptr), nullptr});
        data->GetTreeDatabase().GetInstances().push_back(Instance(0, Vector3f(0.5f, 0.0f, 0.5f)));
        ASSERT_EQ(data->GetTreeDatabase().GetPrototypeData()[0].kind, kTreePrototypeInvalid);
        TreeRenderer renderer(data->GetTreeDatabase(), origin, false);
        EXPECT_EQ(renderer.GetDatabase(), nullptr);
        EXPECT_EQ(renderer.GetImposters(), nullptr);
        EXPECT_TRUE(renderer.GetInstanceNodes().empty());
        // With a null database these calls have to return early. The instance at index 0 exists in
        // the terrain data, so a missing early return would have something to work on.
        renderer.AddTreeInstance();
        renderer.UpdateTreeInstance(0);
        renderer.PrepareForRender();
        dynamic_array<SceneNode> nodes(kMemTempAlloc);
        dynamic_array<AABB> bounds(kMemTempAlloc);
        renderer.CollectSceneNodes(nodes, bounds);
        EXPECT_TRUE(nodes.empty()) << "an empty renderer does nothing";
        EXPECT_TRUE(renderer.GetInstanceNodes().empty());
    }

    SpeedTreeWindAsset& asset = MakeWindAsset(7);
    TerrainData* data = MakeTerrain(size);
    PrefabShape plain = TwoLODs();
    PrefabShape withTrees = TwoLODs();
    withTrees.renderers.resize(3);
    // Puts two parts into LOD 0 and one into LOD 1. The scan for a wind asset ends a LOD at its
    // first Tree, so part 0 without an asset hides part 1, and the asset is found through part 2.
    withTrees.lods = {{0, 1}, {2}};
    withTrees.renderers[0].tree = 0;                     // a Tree without an asset ends LOD 0's scan
    withTrees.renderers[1].tree = asset.GetInstanceID(); // never reached
    withTrees.renderers[2].tree = asset.GetInstanceID(); // LOD 1: found
    GameObject* meshPrefab = MakeMeshPrefab(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
    SetPrototypes(*data, {MakeLODPrefab(plain), MakeLODPrefab(withTrees), meshPrefab, MakeNode("Bare", nullptr)});
    TreeDatabase& trees = data->GetTreeDatabase();
    ASSERT_EQ(trees.GetPrototypeData()[0].kind, kTreePrototypeLODGroup);
    ASSERT_EQ(trees.GetPrototypeData()[1].kind, kTreePrototypeLODGroup);
    ASSERT_EQ(trees.GetPrototypeData()[2].kind, kTreePrototypeMesh);
    dynamic_array<TreeInstance>& instances = trees.GetInstances();
    // The kinds are interleaved so that instance index, node index and wind index all differ.
    // Instance 3, for example, is the first mesh tree and owns mesh node 0, while instance 2
    // starts at LOD node 6.
    instances.push_back(Instance(0, Vector3f(0.1f, 0.0f, 0.2f)));       // plain LOD tree
    instances.push_back(Instance(0, Vector3f(0.3f, 0.0f, 0.2f), 0.0f)); // zero width
    instances.push_back(Instance(1, Vector3f(0.5f, 0.0f, 0.4f)));       // with wind
    instances.push_back(Instance(2, Vector3f(0.7f, 0.0f, 0.6f)));       // mesh tree
    instances.push_back(Instance(3, Vector3f(0.9f, 0.0f, 0.9f)));       // kind 0
    instances.push_back(Instance(2, Vector3f(0.2f, 0.0f, 0.8f), 1.0f, 0.0f));
    TreeRenderer renderer(trees, origin, false);
    ASSERT_EQ(renderer.GetDatabase(), &trees);
    EXPECT_EQ(renderer.GetTerrainSize(), size);
    ASSERT_NE(renderer.GetRootCell(), nullptr) << "the mesh trees' cells";
    // The cells hold instance indices of mesh trees alone: 3 and 5 use prototype 2. Instance 5 has
    // height 0 and is still listed, as skipping is a matter for its node's flag and not for the
    // cells.
    EXPECT_EQ(std::vector<uint64_t>(renderer.GetRootCell()->instances.begin(), renderer.GetRootCell()->instances.end()),
              (std::vector<uint64_t>{3, 5}))
        << "kind 1 only, zero scale included";

    const std::vector<TreePrototypeRenderData>& records = renderer.GetPrototypeRenderData();
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].windAssetID, 0) << "no Tree at all";
    EXPECT_EQ(records[1].windAssetID, asset.GetInstanceID()) << "a Tree without asset on LOD 0 does not stop the scan";
    EXPECT_EQ(records[1].windAsset, &asset);
    ASSERT_EQ(records[1].lodRenderers.size(), 4u) << "three mesh renderers and the billboard";
    // A renderer's mask is 1 << LOD. Renderers 0 and 1 are in LOD 0 and have 1, renderer 2 is in
    // LOD 1 and has 2, and the billboard in LOD 2 has 4. The billboard entry comes last and has no
    // mesh.
    EXPECT_EQ(records[1].lodRenderers[0].lodMask, 1u);
    EXPECT_EQ(records[1].lodRenderers[2].lodMask, 2u);
    EXPECT_EQ(records[1].lodRenderers[3].lodMask, 4u);
    EXPECT_EQ(records[1].lodRenderers[3].mesh, nullptr);
    EXPECT_TRUE(records[1].resolved);
    EXPECT_NE(records[1].billboardAsset, nullptr);

    // Per instance: the first node's index (-1: not drawn) and the node count.
    const dynamic_array<int32_t>& first = renderer.GetInstanceNodes();
    ASSERT_EQ(first.size(), 6u);
    // The index counts within the list of the tree's own kind, so 0 appears twice. Instances 0, 1
    // and 2 start at LOD nodes 0, 3 and 6; instances 3 and 5 are mesh nodes 0 and 1; instance 4
    // has no drawable prototype and gets -1. A reader must know the kind before using the number.
    const int32_t expectedFirst[6] = {0, 3, 6, 0, -1, 1};
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(first[size_t(j)], expectedFirst[j]) << "instance " << j;
    const dynamic_array<SceneNode>& lodNodes = renderer.GetLODTreeNodes();
    ASSERT_EQ(lodNodes.size(), 10u) << "2 + 1 billboard, twice, then 3 + 1";
    ASSERT_EQ(renderer.GetLODTreeBounds().size(), lodNodes.size());
    const int expectedInstance[10] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 2};
    const TreeNodeKind expectedKind[10] = {kLODTreeMeshNode, kLODTreeMeshNode,      kLODTreeBillboardNode, kLODTreeMeshNode,
                                           kLODTreeMeshNode, kLODTreeBillboardNode, kLODTreeMeshNode,      kLODTreeMeshNode,
                                           kLODTreeMeshNode, kLODTreeBillboardNode};
    const uint8_t expectedMask[10] = {1, 2, 4, 1, 2, 4, 1, 1, 2, 4};
    for (size_t k = 0; k < lodNodes.size(); ++k)
    {
        SCOPED_TRACE(k);
        const SceneNode& scene = lodNodes[k];
        EXPECT_EQ(NodeOf(scene).GetInstanceIndex(), expectedInstance[k]);
        EXPECT_EQ(NodeOf(scene).GetKind(), expectedKind[k]);
        EXPECT_EQ(scene.sceneCullingMask, 0x8000000000000000ull);
        EXPECT_EQ(scene.lodDataSetIndex, static_cast<uint16_t>(renderer.GetLODGroups().GetLODSetIndex()));
        EXPECT_EQ(scene.GetLODGroupIndex(), uint32_t(expectedInstance[k] + 1)) << "one record per tree after the placeholder";
        EXPECT_EQ(scene.lodMask, expectedMask[k]);
        // Bit 29 of the LOD word is the skip flag. Instance 1 has width 0, so all three of its
        // nodes carry it; they keep their places in the list, which leaves the indices of later
        // trees unaffected.
        EXPECT_EQ((scene.lodWord >> 29) & 1u, expectedInstance[k] == 1 ? 1u : 0u) << "skip only for the zero-scale tree";
        EXPECT_EQ(scene.GetShadowCastingMode(), NodeOf(scene).GetRenderData().GetShadowCastingMode());
        EXPECT_EQ(scene.occlusionIndex, -1);
        EXPECT_EQ(scene.dynamicOccludee, 1);
        // Both LOD node classes have GetLODTreeIndex, but it is called on the concrete type, so
        // the kind chooses the cast.
        const int32_t lodTree = NodeOf(scene).GetKind() == kLODTreeMeshNode
                                    ? static_cast<const LODTreeMeshNode&>(NodeOf(scene)).GetLODTreeIndex()
                                    : static_cast<const LODTreeBillboardNode&>(NodeOf(scene)).GetLODTreeIndex();
        EXPECT_EQ(lodTree, expectedInstance[k] == 2 ? 0 : -1) << "only the tree with a wind asset has a wind instance";
    }
    // This list holds trees with a wind asset alone, not all LOD trees. Instance 2 is therefore
    // entry 0, and the index stored in a node must be used to get here, not the instance index.
    ASSERT_EQ(renderer.GetLODTrees().size(), 1u);
    const LODTreeInstance& windy = renderer.GetLODTrees()[0];
    EXPECT_EQ(windy.prototypeIndex, 1);
    EXPECT_EQ(windy.windAsset, &asset);
    ASSERT_NE(windy.meshWindProperties, nullptr);
    ASSERT_NE(windy.billboardWindProperties, nullptr);
    EXPECT_EQ(windy.meshWindProperties->GetEntryCount(), 16) << "zero wind filled in";
    EXPECT_EQ(windy.billboardWindProperties->GetEntryCount(), 4);
    EXPECT_EQ(windy.meshWindProperties->GetContentHash(), GetWindPropertiesReferenceHash(false));

    // Mesh trees: registered (never culled in without cells), the zero height one skipped.
    const dynamic_array<SceneNode>& meshNodes = renderer.GetMeshTreeNodes();
    ASSERT_EQ(meshNodes.size(), 2u);
    EXPECT_EQ(NodeOf(meshNodes[0]).GetKind(), kTreeMeshNode);
    EXPECT_EQ(NodeOf(meshNodes[0]).GetInstanceIndex(), 3);
    EXPECT_EQ((meshNodes[0].lodWord >> 29) & 1u, 0u);
    EXPECT_EQ((meshNodes[1].lodWord >> 29) & 1u, 1u);
    EXPECT_EQ(meshNodes[0].GetLODGroupIndex(), 0u);
    EXPECT_EQ(meshNodes[0].lodMask, 0);
    // World position (0.7 x 200 + 10, 0 x 50 - 2, 0.6 x 100 + 30) = (150, -2, 90); bounds centre
    // y 2, extent (1, 2, 1).
    const AABB& meshBounds = renderer.GetMeshTreeBounds()[0];
    EXPECT_EQ(meshBounds.GetCenter(), Vector3f(150.0f, 0.0f, 90.0f));
    EXPECT_EQ(meshBounds.GetExtent(), Vector3f(1.0f, 2.0f, 1.0f));
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> bounds(kMemTempAlloc);
    renderer.CollectSceneNodes(nodes, bounds);
    // Mesh trees are collected from the visible list, which is empty before any cull. What remains
    // is an exact copy of the LOD tree nodes, byte for byte.
    ASSERT_EQ(nodes.size(), lodNodes.size()) << "no mesh tree kept by a cull";
    EXPECT_EQ(std::memcmp(nodes.data(), lodNodes.data(), lodNodes.size() * sizeof(SceneNode)), 0);
    // Fills the visible list by hand as a cull would. It takes instance indices, not node indices:
    // 5 leads to mesh node 1, while 4 has first node -1 and must be dropped instead of being used
    // as an index.
    renderer.GetVisibleMeshTrees().push_back(5);
    renderer.GetVisibleMeshTrees().push_back(4); // not drawn: left out
    renderer.CollectSceneNodes(nodes, bounds);
    // CollectSceneNodes appends and does not clear. The first call left 10 nodes and this one adds
    // 1 mesh tree and 10 LOD nodes, 21 in all, which is why the new mesh node sits at index 10.
    ASSERT_EQ(nodes.size(), 2 * lodNodes.size() + 1);
    EXPECT_EQ(nodes[lodNodes.size()].renderer, meshNodes[1].renderer) << "kept mesh trees first";
}

// 300 LOD-group trees of three prototypes (prefab scales, renderer placements under the root)
// with random scales and rotations: every node matrix and world bounds, and each tree's LOD
// record (world size, reference point), against the float64 model.
TEST_F(TreeRendererTest, ThreeHundredTreesPlaceTheirNodesAsTheModelSays)
{
    // The seed is fixed, but C++ leaves the order of evaluating constructor arguments open, so
    // compilers may hand these draws to different axes. The test still holds, because the model is
    // given the values that were really used and not the seed.
    XorshiftRandom random(441u);
    const auto uniform = [&](float low, float high) { return low + (high - low) * random.GetFloat(); };
    const Vector3f size(180.0f, 40.0f, 120.0f), origin(-20.0f, 3.0f, 15.0f);
    TerrainData* data = MakeTerrain(size);
    std::vector<GameObject*> prefabs;
    std::vector<PrefabShape> shapes(3);
    for (PrefabShape& shape : shapes)
    {
        shape.renderers.resize(3);
        for (RendererShape& r : shape.renderers)
        {
            r.position = Vector3f(uniform(-1, 1), uniform(0, 2), uniform(-1, 1));
            r.rotation = EulerToQuaternion(Vector3f(uniform(-1, 1), uniform(-3, 3), uniform(-1, 1)));
            r.scale = Vector3f(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2));
            r.meshBounds = AABB(Vector3f(uniform(-0.5f, 0.5f), uniform(0, 3), uniform(-0.5f, 0.5f)),
                                Vector3f(uniform(0.2f, 1), uniform(0.5f, 3), uniform(0.2f, 1)));
        }
        // Two mesh nodes in LOD 0, one in LOD 1 and the billboard give four nodes per tree. The
        // inner loop over k below and the model's output both count on that.
        shape.lods = {{0, 1}, {2}};
        shape.prefabScale = Vector3f(uniform(0.5f, 2), uniform(0.5f, 2), uniform(0.5f, 2));
        shape.groupSize = uniform(1, 8);
    }
    std::vector<std::vector<MeshRenderer*>> renderers(3);
    for (size_t p = 0; p < 3; ++p)
        prefabs.push_back(MakeLODPrefab(shapes[p], &renderers[p]));
    SetPrototypes(*data, prefabs);
    TreeDatabase& trees = data->GetTreeDatabase();
    std::ostringstream input;
    // Nine significant digits are enough to read a float back unchanged, so the model starts from
    // the same numbers as the renderer.
    input.precision(9);
    input << "terrain " << size.x << " " << size.y << " " << size.z << " " << origin.x << " " << origin.y << " " << origin.z << "\n";
    for (size_t p = 0; p < 3; ++p)
    {
        const TreePrototypeData& record = trees.GetPrototypeData()[p];
        ASSERT_EQ(record.kind, kTreePrototypeLODGroup);
        // Prefab scale and local bounds are read from the prototype record and not from the shape.
        // The model takes them as given, so this test covers what the renderer does with them and
        // not how the database finds them.
        const Vector3f s = record.prefabScale, c = record.localBounds.GetCenter(), e = record.localBounds.GetExtent();
        input << "proto " << s.x << " " << s.y << " " << s.z << " " << c.x << " " << c.y << " " << c.z << " " << e.x << " " << e.y << " "
              << e.z << " " << shapes[p].groupSize << "\n";
        for (MeshRenderer* renderer : renderers[p])
        {
            // Read back from the components, so that the model sees the placement the renderer
            // will see, including anything the setters did to the values.
            const Transform& t = *renderer->GetGameObject().QueryTransform();
            const Vector3f position = t.GetLocalPosition(), scale = t.GetLocalScale();
            const Quaternionf q = t.GetLocalRotation();
            PPtr<Mesh> meshReference;
            meshReference.SetInstanceID(renderer->GetGameObject().QueryComponent<MeshFilter>()->GetSharedMeshID());
            const AABB mesh = meshReference->GetBounds();
            input << "entry " << p << " " << position.x << " " << position.y << " " << position.z << " " << q.x << " " << q.y << " " << q.z
                  << " " << q.w << " " << scale.x << " " << scale.y << " " << scale.z << " " << mesh.GetCenter().x << " "
                  << mesh.GetCenter().y << " " << mesh.GetCenter().z << " " << mesh.GetExtent().x << " " << mesh.GetExtent().y << " "
                  << mesh.GetExtent().z << "\n";
        }
    }
    for (int j = 0; j < 300; ++j)
    {
        // The prototypes take turns, so tree j uses prototype j % 3. Scales start at 0.3, which
        // keeps zero-size trees out of this test; the skip flag has its own checks elsewhere.
        const TreeInstance tree = Instance(j % 3, Vector3f(random.GetFloat(), random.GetFloat(), random.GetFloat()), uniform(0.3f, 2.5f),
                                           uniform(0.3f, 2.5f), uniform(-7, 7));
        trees.GetInstances().push_back(tree);
        input << "instance " << tree.index << " " << tree.position.x << " " << tree.position.y << " " << tree.position.z << " "
              << tree.widthScale << " " << tree.heightScale << " " << tree.rotation << "\n";
    }
    TreeRenderer renderer(trees, origin, false);
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/tree_nodes_reference.py";
    std::istringstream model(test::RunPythonFixture(script, {}, input.str()));
    // The tolerance is relative above 1 and absolute below it. An expected 160 allows an error of
    // 0.0016, while an expected 0.01 still allows 0.00001, so values near zero do not demand more
    // than float arithmetic can give.
    const auto near = [](double got, double expected) { return std::fabs(got - expected) <= 1e-5 * std::max(1.0, std::fabs(expected)); };
    // Runs on across all trees and is not reset per tree. It checks along the way that nodes are
    // laid out instance by instance with no gaps.
    size_t node = 0;
    int failures = 0;
    std::string line;
    // Leaves after the tree in which the twentieth mismatch is found, since one wrong product
    // would otherwise report thousands of values. A single tree can yield up to 88 of them, 4
    // nodes with 22 values.
    for (int j = 0; j < 300 && failures < 20; ++j)
    {
        for (int k = 0; k < 4; ++k, ++node)
        {
            // An ASSERT, because a missing line would shift all later comparisons by one and make
            // their messages meaningless.
            ASSERT_TRUE(static_cast<bool>(std::getline(model, line)));
            std::istringstream fields(line);
            std::vector<double> expected;
            for (double v; fields >> v;)
                expected.push_back(v);
            ASSERT_EQ(expected.size(), 22u) << line;
            ASSERT_LT(node, renderer.GetLODTreeNodes().size());
            const TreeNode& n = NodeOf(renderer.GetLODTreeNodes()[node]);
            ASSERT_EQ(n.GetInstanceIndex(), j);
            ASSERT_EQ(n.GetKind(), k < 3 ? kLODTreeMeshNode : kLODTreeBillboardNode);
            const Matrix4x4f& m = n.GetRenderData().worldMatrix;
            const AABB& b = renderer.GetLODTreeBounds()[node];
            // Must follow the order of the model's line: the matrix row by row, 16 values, then
            // the centre and the extent of the bounds, 6 more.
            const double got[22] = {m.Get(0, 0),     m.Get(0, 1),     m.Get(0, 2),     m.Get(0, 3),    m.Get(1, 0),     m.Get(1, 1),
                                    m.Get(1, 2),     m.Get(1, 3),     m.Get(2, 0),     m.Get(2, 1),    m.Get(2, 2),     m.Get(2, 3),
                                    m.Get(3, 0),     m.Get(3, 1),     m.Get(3, 2),     m.Get(3, 3),    b.GetCenter().x, b.GetCenter().y,
                                    b.GetCenter().z, b.GetExtent().x, b.GetExtent().y, b.GetExtent().z};
            for (int c = 0; c < 22; ++c)
                if (!near(got[c], expected[size_t(c)]))
                {
                    ADD_FAILURE() << "tree " << j << " node " << k << " value " << c << ": " << got[c] << " against "
                                  << expected[size_t(c)];
                    ++failures;
                }
        }
        ASSERT_TRUE(static_cast<bool>(std::getline(model, line)));
        // After a tree's four node lines comes one line for its LOD record. The first five
        // characters are its label, and substr cuts them off before the four numbers are read.
        std::istringstream fields(line.substr(5));
        double worldSize = 0, x = 0, y = 0, z = 0;
        fields >> worldSize >> x >> y >> z;
        // Record 0 is the placeholder, so tree j has record j + 1.
        const LODGroupRecord& record = renderer.GetLODGroups().GetRecord(uint32_t(j + 1));
        EXPECT_TRUE(near(record.worldSize, worldSize)) << "tree " << j << ": " << record.worldSize << " against " << worldSize;
        EXPECT_TRUE(near(record.worldReferencePoint.x, x) && near(record.worldReferencePoint.y, y) && near(record.worldReferencePoint.z, z))
            << "tree " << j;
    }
    // Makes sure the renderer has no nodes beyond the 4 * 300 that were compared. If the loop
    // stopped early because of failures, this check fails as well.
    EXPECT_EQ(node, renderer.GetLODTreeNodes().size());
}

// An instance's new scale and rotation: its nodes move as a renderer built afresh places them,
// its LOD record follows, and the zero-scale skip flag comes and goes.
TEST_F(TreeRendererTest, UpdateTreeInstanceMovesTheTreesNodes)
{
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape shape = TwoLODs();
    // A turned part under a root with unequal scales makes the matrix depend on the order of the
    // products. With a plain shape, an update that multiplied in another order could still agree
    // with a fresh build.
    shape.renderers[1].rotation = EulerToQuaternion(Vector3f(0.3f, 0.2f, 0.1f));
    shape.prefabScale = Vector3f(1.5f, 2.0f, 0.5f);
    GameObject* meshPrefab = MakeMeshPrefab(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    SetPrototypes(*data, {MakeLODPrefab(shape), meshPrefab});
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(0, Vector3f(0.2f, 0.1f, 0.3f)));
    trees.GetInstances().push_back(Instance(0, Vector3f(0.6f, 0.1f, 0.7f)));
    trees.GetInstances().push_back(Instance(1, Vector3f(0.4f, 0.0f, 0.4f)));
    TreeRenderer renderer(trees, Vector3f(5.0f, 0.0f, 5.0f), false);
    // The first round changes size and rotation of a visible tree. The second sets the width to 0,
    // which has to raise the skip flag on the nodes that were drawable a moment ago.
    for (const auto& [width, height, rotation] : {std::tuple{1.7f, 0.6f, 2.4f}, std::tuple{0.0f, 1.2f, -1.0f}})
    {
        SCOPED_TRACE(width);
        // Instance 0 is an LOD tree and instance 2 a mesh tree, so both update paths run. Instance
        // 1 is left alone as a control.
        for (int j : {0, 2})
        {
            TreeInstance& tree = trees.GetInstances()[size_t(j)];
            tree.widthScale = width;
            tree.heightScale = height;
            tree.rotation = rotation;
            // The database entry must be edited first, since the renderer takes the new scale and
            // rotation from there and is given no more than the index.
            renderer.UpdateTreeInstance(j);
        }
        // A second renderer over the same, already edited database serves as the expected result,
        // so the test needs no numbers of its own for the placement.
        TreeRenderer fresh(trees, Vector3f(5.0f, 0.0f, 5.0f), false);
        ASSERT_EQ(fresh.GetLODTreeNodes().size(), renderer.GetLODTreeNodes().size());
        for (size_t k = 0; k < renderer.GetLODTreeNodes().size(); ++k)
        {
            const SceneNode& moved = renderer.GetLODTreeNodes()[k];
            const SceneNode& built = fresh.GetLODTreeNodes()[k];
            // Compares bytes and allows no tolerance. An update must therefore go through the same
            // arithmetic as registration; a result that is equal mathematically but rounded
            // differently fails.
            EXPECT_EQ(
                std::memcmp(&NodeOf(moved).GetRenderData().worldMatrix, &NodeOf(built).GetRenderData().worldMatrix, sizeof(Matrix4x4f)), 0)
                << k;
            EXPECT_EQ(renderer.GetLODTreeBounds()[k].GetCenter(), fresh.GetLODTreeBounds()[k].GetCenter()) << k;
            EXPECT_EQ(renderer.GetLODTreeBounds()[k].GetExtent(), fresh.GetLODTreeBounds()[k].GetExtent()) << k;
            EXPECT_EQ(moved.lodWord, built.lodWord) << k;
            if (NodeOf(moved).GetKind() == kLODTreeBillboardNode)
            {
                const auto& a = static_cast<const LODTreeBillboardNode&>(NodeOf(moved));
                const auto& b = static_cast<const LODTreeBillboardNode&>(NodeOf(built));
                EXPECT_EQ(a.GetWidth(), b.GetWidth());
                EXPECT_EQ(a.GetHeight(), b.GetHeight());
                // The billboard keeps the rotation as its own value. Tree 0 must show the one from
                // this round and tree 1 its original 0.
                EXPECT_EQ(a.GetRotation(), a.GetInstanceIndex() == 0 ? rotation : 0.0f);
            }
        }
        // Record 1 belongs to instance 0, after the placeholder. Its size has to follow the new
        // scale, or the tree would change LOD at the distance of its old size.
        EXPECT_EQ(renderer.GetLODGroups().GetRecord(1).worldSize, fresh.GetLODGroups().GetRecord(1).worldSize);
        EXPECT_EQ(renderer.GetMeshTreeBounds()[0].GetExtent(), fresh.GetMeshTreeBounds()[0].GetExtent());
        EXPECT_EQ(renderer.GetMeshTreeNodes()[0].lodWord, fresh.GetMeshTreeNodes()[0].lodWord);
        // The untouched tree stays where it was.
        EXPECT_EQ(renderer.GetLODTreeBounds()[3].GetCenter(), fresh.GetLODTreeBounds()[3].GetCenter());
    }
}

// Light probe range (10, 5): instance 4 takes probe 14, instance 5 none; nodes whose renderer
// uses no probes keep what they had.
TEST_F(TreeRendererTest, TheLightProbeRange)
{
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape shape = TwoLODs();
    // With probes off for the LOD 1 mesh and an unsuitable usage on the billboard, the first of
    // each tree's three nodes is the only one that may take a probe.
    shape.renderers[1].probes = 0;
    shape.billboardProbes = 2;
    SetPrototypes(*data, {MakeLODPrefab(shape)});
    TreeDatabase& trees = data->GetTreeDatabase();
    for (int j = 0; j < 7; ++j)
        trees.GetInstances().push_back(Instance(0, Vector3f(0.1f * float(j), 0.0f, 0.5f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    ASSERT_EQ(renderer.GetLODTreeNodes().size(), 21u);
    for (const SceneNode& scene : renderer.GetLODTreeNodes())
        EXPECT_FALSE(NodeOf(scene).HasExplicitLightProbe());
    // The wide range first gives a probe to each node that uses them. The narrow one must then
    // move the indices of instances 0 to 4 and take the probe away from 5 and 6, which setting the
    // narrow range alone would not show.
    renderer.SetLightProbeRange(0, 100);
    renderer.SetLightProbeRange(10, 5);
    for (const SceneNode& scene : renderer.GetLODTreeNodes())
    {
        const TreeNode& node = NodeOf(scene);
        SCOPED_TRACE(node.GetInstanceIndex());
        // The mesh with usage 0 and the billboard whose renderer's usage is not 1 use none.
        const bool uses = node.GetRenderData().GetLightProbeUsage() != 0;
        // The address comparison picks out node 3 * i of tree i, the LOD 0 mesh.
        EXPECT_EQ(uses, node.GetKind() == kLODTreeMeshNode && &scene == &renderer.GetLODTreeNodes()[size_t(3 * node.GetInstanceIndex())]);
        if (!uses)
        {
            EXPECT_FALSE(node.HasExplicitLightProbe());
            EXPECT_EQ(node.GetLightProbeIndex(), -1);
            continue;
        }
        // The second argument of the range is a count: 5 probes from 10 on serve instances 0 to 4
        // with probes 10 to 14.
        const bool inRange = node.GetInstanceIndex() < 5;
        EXPECT_EQ(node.HasExplicitLightProbe(), inRange);
        EXPECT_EQ(node.GetLightProbeIndex(), inRange ? 10 + node.GetInstanceIndex() : -1);
    }
    // A renderer built with the range already set applies it to each node it makes.
    renderer.ClearInstances();
    // ClearInstances drops the nodes but not the probe range. Node 12 is the first node of
    // instance 4 (3 x 4) and gets 10 + 4 = 14 again; node 15 belongs to instance 5, just past the
    // range.
    renderer.RegisterAllInstances();
    EXPECT_EQ(NodeOf(renderer.GetLODTreeNodes()[12]).GetLightProbeIndex(), 14);
    EXPECT_FALSE(NodeOf(renderer.GetLODTreeNodes()[15]).HasExplicitLightProbe());
}

// The node pool: blocks of max(8192, request) bytes, aligned allocations, and a rewind that keeps
// only the first block.
TEST(TreeNodePoolTest, BlocksAlignmentAndRewind)
{
    TreeNodePool pool(kMemTerrain);
    struct Row
    {
        size_t size, alignment, blocks, lastBlockSize;
    };
    const void* first = nullptr;
    // The first three requests fit one block. 9000 is more than 8192 and gets a block of its own
    // size, which it fills, so the next 8 bytes open a third. The 8000 after them start at offset
    // 16 and end at 8016, which leaves 176, too little for 200, and a fourth block follows.
    for (const Row& row : {Row{100, 16, 1, 8192}, Row{1, 1, 1, 8192}, Row{24, 64, 1, 8192}, Row{9000, 16, 2, 9000}, Row{8, 8, 3, 8192},
                           Row{8000, 16, 3, 8192}, Row{200, 16, 4, 8192}})
    {
        SCOPED_TRACE(row.size);
        void* block = pool.Allocate(row.size, row.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % row.alignment, 0u);
        EXPECT_EQ(pool.GetBlockCount(), row.blocks);
        EXPECT_EQ(pool.GetBlockSize(pool.GetBlockCount() - 1), row.lastBlockSize);
        std::memset(block, 0xAB, row.size); // the memory is the caller's
        // Remembers the very first address, which is the start of block 0 and has to come back
        // after the rewind.
        if (first == nullptr)
            first = block;
    }
    // Frees the later blocks and keeps the first for reuse. What was handed out before is no
    // longer valid, even though the memory of block 0 is still there.
    pool.Rewind();
    EXPECT_EQ(pool.GetBlockCount(), 1u);
    EXPECT_EQ(pool.Allocate(64, 16), first) << "the first block starts over";
}

// What each node kind hands a camera: node flags 3, (wind XOR 1) OR 2 and 1, its materials (the
// prototype's copies, the source renderer's IDs, the billboard's), the owner's layer and mask;
// a carried static lightmap index; and the billboard's draw record.
TEST_F(TreeRendererTest, RenderNodesCarryTheirKindsFlagsAndMaterials)
{
    GameObject* zoneObject = Keep(CreateGameObject("Zone", "Transform", "WindZone", nullptr));
    // The zone has strength before the renderer is built, yet the mesh nodes are expected without
    // wind at first. Wind reaches a node when it is prepared as visible, as the end of this test
    // shows.
    zoneObject->QueryComponent<WindZone>()->m_WindMain = 1.0f;
    SpeedTreeWindAsset& asset = MakeWindAsset(3);
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape shape = TwoLODs();
    shape.renderers.resize(3);
    shape.lods = {{0, 1}, {2}};
    shape.renderers[0].tree = asset.GetInstanceID();
    std::vector<MeshRenderer*> sources;
    GameObject* lodPrefab = MakeLODPrefab(shape, &sources);
    // The constructor goes through the prefab's renderers in order, and from the one marked with
    // the carried index on it marks the rest. The values 5, carried and 7 become 5, carried and
    // carried. It writes to the source renderers themselves, so the order of these three lines'
    // targets is what the test is about.
    sources[0]->SetLightmapIndex(5, kLightmapStatic);
    sources[1]->SetLightmapIndex(TreeRenderer::kCarriedLightmapIndex, kLightmapStatic);
    sources[2]->SetLightmapIndex(7, kLightmapStatic);
    GameObject* meshPrefab = MakeMeshPrefab(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)));
    SetPrototypes(*data, {lodPrefab, meshPrefab});
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(0, Vector3f(0.5f, 0.0f, 0.5f), 1.25f, 0.75f, 0.5f));
    trees.GetInstances().push_back(Instance(1, Vector3f(0.2f, 0.0f, 0.2f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    EXPECT_EQ(sources[0]->GetLightmapIndex(kLightmapStatic), 5) << "before the marked renderer: kept";
    EXPECT_EQ(sources[1]->GetLightmapIndex(kLightmapStatic), 0xFFFE);
    EXPECT_EQ(sources[2]->GetLightmapIndex(kLightmapStatic), 0xFFFE) << "after it: carried";

    TreeRenderCamera camera;
    // The nodes were already made when the layer arrives here, so Render must pass it on to the
    // scene nodes and to the tree nodes, where the mask is 1 << 5.
    renderer.Render(camera, TreeRenderLights(), 5, 100.0f, 50.0f, 5.0f);
    EXPECT_EQ(renderer.GetLayer(), 5);
    ASSERT_EQ(renderer.GetLODTreeNodes().size(), 4u);
    for (const SceneNode& scene : renderer.GetLODTreeNodes())
    {
        EXPECT_EQ(scene.layer, 5) << "the new layer reaches the scene nodes";
        EXPECT_EQ(NodeOf(scene).GetLayer(), 5);
        EXPECT_EQ(NodeOf(scene).GetLayerMask(), 1u << 5);
    }
    const TreePrototypeData& meshRecord = trees.GetPrototypeData()[1];
    const auto& meshNode = static_cast<const TreeMeshNode&>(NodeOf(renderer.GetMeshTreeNodes()[0]));
    ASSERT_EQ(meshNode.GetMaterialCount(), 1);
    // A mesh tree draws with the material copies that the prototype record holds, whereas an LOD
    // tree below uses the IDs of its source renderer. Changing a prefab's material therefore does
    // not reach both kinds in the same way.
    EXPECT_EQ(meshNode.GetMaterialID(0), meshRecord.meshMaterials[0]->GetInstanceID()) << "the prototype's copy";
    EXPECT_EQ(meshNode.GetRenderData().GetLightProbeUsage(), 1u);
    EXPECT_EQ(meshNode.GetRenderData().GetReflectionProbeUsage(), 1u);
    EXPECT_NE(meshNode.GetSharedProperties(), nullptr) << "a store of its own";
    const auto& lodMesh = static_cast<const LODTreeMeshNode&>(NodeOf(renderer.GetLODTreeNodes()[1]));
    EXPECT_EQ(lodMesh.GetMaterialID(0), sources[1]->GetMaterialID(0)) << "the source renderer's material";
    EXPECT_EQ(lodMesh.GetRenderData().lightmapIndex[kLightmapStatic], 0xFFFE);

    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    // Makes room for one node at the end of the queue and lets the tree node write itself there.
    // The slot is uninitialised, so it has to exist before FillRenderNode runs and be filled by
    // it. The result is the node's index, or -1 when there is nothing to draw.
    const auto fill = [&](TreeNode& node) {
        queue.GetNodes().resize_uninitialized(queue.GetNodes().size() + 1);
        RenderNodeFillArgs args;
        args.renderer = &node;
        args.cursor = &cursor;
        args.nodeIndex = static_cast<int32_t>(queue.GetNodes().size() - 1);
        return node.FillRenderNode(queue, args);
    };
    // Fetched anew from the scene nodes because NodeOf gives a const reference and filling needs a
    // node that can be changed.
    auto& meshWritable = *static_cast<TreeNode*>(renderer.GetMeshTreeNodes()[0].renderer);
    auto& lodWritable = *static_cast<TreeNode*>(renderer.GetLODTreeNodes()[0].renderer);
    auto& billboardWritable = *static_cast<TreeNode*>(renderer.GetLODTreeNodes()[3].renderer);
    ASSERT_EQ(billboardWritable.GetKind(), kLODTreeBillboardNode);
    const int32_t meshIndex = fill(meshWritable);
    const int32_t lodIndex = fill(lodWritable);
    const int32_t billboardIndex = fill(billboardWritable);
    ASSERT_GE(meshIndex, 0);
    ASSERT_GE(lodIndex, 0);
    ASSERT_GE(billboardIndex, 0);
    EXPECT_EQ(queue.GetNode(meshIndex).nodeFlags, 3);
    EXPECT_EQ(queue.GetNode(meshIndex).layer, 5);
    EXPECT_EQ(queue.GetNode(lodIndex).nodeFlags, 3) << "no wind yet: (0 XOR 1) OR 2";
    EXPECT_EQ(queue.GetNode(billboardIndex).nodeFlags, 1);
    // The billboard passes its size and rotation through a record of its own. The numbers are
    // those of the instance above, 1.25, 0.75 and 0.5, not scaled any further.
    const auto* record = static_cast<const BillboardNodeData*>(queue.GetNode(billboardIndex).customData);
    ASSERT_NE(record, nullptr);
    EXPECT_FLOAT_EQ(record->widthScale, 1.25f);
    EXPECT_FLOAT_EQ(record->heightScale, 0.75f);
    EXPECT_FLOAT_EQ(record->rotation, 0.5f);
    EXPECT_NE(record->data, nullptr);

    // Wind reaches the LOD mesh node after culling: flags (1 XOR 1) OR 2.
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> culled(kMemTempAlloc);
    renderer.CollectSceneNodes(nodes, culled);
    // The index counts from the pointer passed below, not from the start of the list. Visible mesh
    // trees come first in the list, so the four LOD nodes are found from its end, and 0 means the
    // LOD 0 mesh.
    const int32_t visible[1] = {0};
    uint8_t prepared[1] = {};
    PrepareVisibleTreeNodes(visible, 1, nodes.data() + (nodes.size() - 4), prepared);
    // The same node is filled a second time into a new slot. Only the wind state has changed, so
    // the flags go from (0 XOR 1) OR 2 = 3 to (1 XOR 1) OR 2 = 2.
    const int32_t windy = fill(lodWritable);
    EXPECT_EQ(queue.GetNode(windy).nodeFlags, 2);
    queue.Clear();
}

// Clearing gives the private winds back, releases the wind stores and rewinds the pool; a
// pending rebuild re-registers at the next preparation; an added instance registers at the end.
TEST_F(TreeRendererTest, ClearRebuildAndAdd)
{
    GameObject* zoneObject = Keep(CreateGameObject("Zone", "Transform", "WindZone", nullptr));
    // The sphere is centred where all the trees stand: 0.5 of a terrain of 100 is 50 along x and
    // z. Its radius of 30 thus contains them, which is what earns a tree a private wind.
    zoneObject->QueryTransform()->SetPosition(Vector3f(50.0f, 0.0f, 50.0f));
    WindZone& zone = *zoneObject->QueryComponent<WindZone>();
    zone.m_Mode = WindZone::kSpherical;
    zone.m_Radius = 30.0f;
    zone.m_WindMain = 2.0f;
    SpeedTreeWindAsset& asset = MakeWindAsset(9);
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape shape = TwoLODs();
    shape.renderers[0].tree = asset.GetInstanceID();
    SetPrototypes(*data, {MakeLODPrefab(shape)});
    TreeDatabase& trees = data->GetTreeDatabase();
    for (int j = 0; j < 300; ++j)
        trees.GetInstances().push_back(Instance(0, Vector3f(0.5f, 0.0f, 0.5f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    ASSERT_EQ(renderer.GetLODTreeNodes().size(), 900u);
    EXPECT_GT(renderer.GetNodePool().GetBlockCount(), 1u) << "300 trees fill more than one block";
    const void* firstBlock = renderer.GetNodePool().GetBlockStart(0);
    uint64_t word = 0;
    // Asking for tree 0's wind is what takes out its private wind. All 300 trees stand inside the
    // sphere, yet the count afterwards is 1, since the others have not been asked for.
    ShaderPropertyStore* store = renderer.GetLODTreeWindProperties(0, false, word);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(word & 1u, 1u);
    ASSERT_NE(renderer.GetLODTrees()[0].windHandle, nullptr) << "inside the sphere: a private wind";
    EXPECT_EQ(GetSpeedTreeLocalWind()->GetLocalWindCount(), 1u);
    // An extra reference keeps the store alive through the rebuild, so its count can still be read
    // once the tree has let go. Without it the check below could read freed memory. The matching
    // Release follows that check.
    store->Retain();
    const int32_t references = store->GetRefCount();

    // Marks the rebuild and does no more; the nodes stay in use until PrepareForRender carries it
    // out. That step must return handles and stores before the new trees are registered.
    renderer.RebuildCells(TreeRenderer::kLeafLimit);
    EXPECT_TRUE(renderer.IsRebuildPending());
    renderer.PrepareForRender();
    EXPECT_FALSE(renderer.IsRebuildPending());
    EXPECT_EQ(GetSpeedTreeLocalWind()->GetLocalWindCount(), 0u) << "the handle was given back";
    EXPECT_EQ(store->GetRefCount(), references - 1) << "the tree let its store go";
    store->Release();
    EXPECT_EQ(renderer.GetLODTreeNodes().size(), 900u) << "registered again";
    // The rewind kept the first block, so the new nodes occupy the same memory as the old ones. An
    // old node pointer would still point to something valid-looking but belong to another life of
    // the node.
    EXPECT_EQ(renderer.GetNodePool().GetBlockStart(0), firstBlock);
    EXPECT_EQ(renderer.GetLODTrees().size(), 300u);
    EXPECT_EQ(renderer.GetLODTrees()[0].windHandle, nullptr);

    renderer.ClearInstances();
    EXPECT_EQ(renderer.GetNodePool().GetBlockCount(), 1u);
    EXPECT_TRUE(renderer.GetLODTreeNodes().empty());
    EXPECT_TRUE(renderer.GetInstanceNodes().empty());
    renderer.RegisterAllInstances();
    // The instance goes into the database first, because AddTreeInstance takes no argument and
    // registers the last entry. With 300 trees of 3 nodes its first node is 900, the total becomes
    // 903, and its LOD record is 300 + 1 = 301.
    trees.GetInstances().push_back(Instance(0, Vector3f(0.1f, 0.0f, 0.9f), 2.0f, 2.0f));
    renderer.AddTreeInstance();
    ASSERT_EQ(renderer.GetInstanceNodes().size(), 301u);
    EXPECT_EQ(renderer.GetInstanceNodes()[300], 900);
    EXPECT_EQ(renderer.GetLODTreeNodes().size(), 903u);
    EXPECT_EQ(NodeOf(renderer.GetLODTreeNodes()[902]).GetInstanceIndex(), 300);
    EXPECT_EQ(renderer.GetLODTrees().size(), 301u);
    EXPECT_EQ(renderer.GetLODTrees().back().meshWindProperties->GetEntryCount(), 16) << "zero wind filled in";
    EXPECT_EQ(renderer.GetLODTreeNodes()[902].GetLODGroupIndex(), 301u);
}

// Before each render the cached assets are looked up again: a destroyed wind asset leaves its
// trees without wind, a destroyed billboard asset leaves the billboard nodes drawing nothing;
// the LOD settings come from the global registry, the bias times the terrain's multiplier.
TEST_F(TreeRendererTest, PreparationFollowsDestroyedAssetsAndTheGlobalLODSettings)
{
    SpeedTreeWindAsset& asset = MakeWindAsset(21);
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape shape = TwoLODs();
    shape.renderers[0].tree = asset.GetInstanceID();
    SetPrototypes(*data, {MakeLODPrefab(shape)});
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(0, Vector3f(0.5f, 0.0f, 0.5f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    ASSERT_EQ(renderer.GetLODTrees().size(), 1u);
    ASSERT_EQ(renderer.GetLODTreeNodes().size(), 3u);
    // Kept as a reference across PrepareForRender. That works because no rebuild is pending, so
    // the nodes stay where they are in the pool.
    auto& billboard = *static_cast<LODTreeBillboardNode*>(renderer.GetLODTreeNodes()[2].renderer);
    ASSERT_NE(billboard.GetBillboardAsset(), nullptr);

    LODGroupRegistry* global = GetLODGroupRegistry();
    ASSERT_NE(global, nullptr);
    // The registry is shared by the whole process, so its settings are saved here and put back
    // right after the checks. Those checks are EXPECTs, which do not leave the test, so a failure
    // among them cannot skip the restoring.
    const float bias = global->GetLODBias();
    const int32_t level = global->GetMaximumLODLevel();
    const float duration = global->GetCrossFadeAnimationDuration();
    global->SetLODBias(1.5f);
    global->SetMaximumLODLevel(2);
    global->SetCrossFadeAnimationDuration(0.25f);
    // The bias taken over is the product, 1.5 x 2 = 3. The maximum level and the fade duration are
    // copied as they are.
    renderer.SetLODBiasMultiplier(2.0f);
    renderer.UpdateLODSettings(3);
    EXPECT_EQ(renderer.GetLODGroups().GetLODBias(), 3.0f);
    EXPECT_EQ(renderer.GetLODGroups().GetMaximumLODLevel(), 2);
    EXPECT_EQ(renderer.GetLODGroups().GetCrossFadeAnimationDuration(), 0.25f);
    global->SetLODBias(bias);
    global->SetMaximumLODLevel(level);
    global->SetCrossFadeAnimationDuration(duration);

    // Destroyed behind the renderer's back, while it still caches pointers to both.
    // PrepareForRender must come before anything uses them again, as it looks the assets up and
    // clears what is gone.
    DestroyObjectImmediate(&asset);
    DestroyObjectImmediate(billboard.GetBillboardAsset());
    renderer.PrepareForRender();
    EXPECT_EQ(renderer.GetLODTrees()[0].windAsset, nullptr);
    // Starts at a value other than 0 to show that the call resets the word even when it finds no
    // wind.
    uint64_t word = 7;
    EXPECT_EQ(renderer.GetLODTreeWindProperties(0, false, word), nullptr);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(billboard.GetBillboardAsset(), nullptr);
    RenderNodeQueue queue(kMemTempAlloc);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    queue.GetNodes().resize_uninitialized(1);
    RenderNodeFillArgs args;
    args.renderer = &billboard;
    args.cursor = &cursor;
    EXPECT_EQ(billboard.FillRenderNode(queue, args), -1) << "no asset, no render data";
    // FillRenderNode returned -1, so this slot does not hold a finished node. It is removed before
    // the queue goes out of scope.
    queue.GetNodes().clear();
}

// The renderer's own LOD records select per camera as the LOD groups' rule says (a Python model
// of it): trees at 2, 4, 20 and 50 units show their LOD 0 mesh, LOD 1 mesh, billboard and nothing;
// a node is drawn when its LOD mask meets the camera's mask of its record.
TEST_F(TreeRendererTest, TheTreesLODRecordsSelectAsTheRuleSays)
{
    // A side of 1000 turns d / 1000 into a distance of d units from the camera at the origin.
    TerrainData* data = MakeTerrain(Vector3f(1000.0f, 20.0f, 1000.0f));
    PrefabShape shape = TwoLODs();
    shape.groupSize = 2.0f;
    SetPrototypes(*data, {MakeLODPrefab(shape)});
    TreeDatabase& trees = data->GetTreeDatabase();
    // By the usual rule the screen height is about size / (2 x distance x tan 30°), here 1.73 /
    // distance. That gives roughly 0.87, 0.43, 0.087 and 0.035, which fall into LOD 0 (from 0.6),
    // LOD 1 (from 0.3), the billboard (from 0.05) and nothing.
    const float distances[4] = {2.0f, 4.0f, 20.0f, 50.0f};
    for (float d : distances)
        trees.GetInstances().push_back(Instance(0, Vector3f(d / 1000.0f, 0.0f, 0.0f), 1.0f, 1.0f, 0.3f));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    renderer.SetLODBiasMultiplier(1.0f);
    LODGroupRegistry& groups = renderer.GetLODGroups();
    // Written to the renderer's own registry instead of through UpdateLODSettings, so the
    // process-wide LOD settings have no say in the result.
    groups.SetLODBias(1.0f);
    groups.SetMaximumLODLevel(0);
    LodCameraParameters camera;
    camera.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    camera.fieldOfView = 60.0f;
    // One entry per record, the placeholder included, because a scene node's LOD group index is
    // used on the array without subtracting 1.
    std::vector<uint8_t> masks(groups.GetRecordCount(), 0);
    std::vector<float> fades(groups.GetRecordCount(), 0.0f);
    groups.ComputeLODs(camera, masks.data(), fades.data(), 0.0f);

    std::ostringstream input;
    input.precision(9);
    // Repeats the camera and the bias set above: position 0, field of view 60, bias 1. The model
    // knows nothing else about them, so a change there has to be made here as well.
    input << "camera 0 0 0 60 1\n";
    const float heights[3] = {0.6f, 0.3f, 0.05f};
    for (int j = 0; j < 4; ++j)
    {
        const LODGroupRecord& record = groups.GetRecord(uint32_t(j + 1));
        input << "tree " << record.worldReferencePoint.x << " " << record.worldReferencePoint.y << " " << record.worldReferencePoint.z
              << " " << record.worldSize << " " << heights[0] << " " << heights[1] << " " << heights[2] << "\n";
    }
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/tree_lod_selection_reference.py";
    std::istringstream model(test::RunPythonFixture(script, {}, input.str()));
    const int expected[4] = {0, 1, 2, -1};
    for (int j = 0; j < 4; ++j)
    {
        SCOPED_TRACE(j);
        // Neither a LOD nor the -1 that means nothing is drawn. If the model's output ends early,
        // the failed read leaves -2 in place and the comparison fails.
        int chosen = -2;
        model >> chosen;
        EXPECT_EQ(chosen, expected[j]) << "the model's own answer for this layout";
        // The drawn nodes: their LOD mask meets the record's selection.
        std::vector<int> drawn;
        for (int k = 0; k < 3; ++k)
        {
            const SceneNode& scene = renderer.GetLODTreeNodes()[size_t(3 * j + k)];
            if ((scene.lodMask & masks[scene.GetLODGroupIndex()]) != 0)
                drawn.push_back(k);
        }
        if (chosen < 0)
            EXPECT_TRUE(drawn.empty());
        else
            EXPECT_EQ(drawn, std::vector<int>{chosen}) << "node k holds LOD k: mesh, mesh, billboard";
    }
}

// Wind of LOD trees: prepared once per frame however many cameras see them, a tree unseen for
// two frames restarting from the shared wind (which the other, still seen tree kept moving),
// the mesh stores' 61 floats and the trees' time records against the wind manager's NumPy port,
// the billboard's reduced set and wind value from the same state; a billboard whose material
// has no "_WindQuality" gets no store and wind value 0.
TEST_F(TreeRendererTest, LODTreeWindFollowsThePortOncePerFrame)
{
    GameObject* zoneObject = Keep(CreateGameObject("Zone", "Transform", "WindZone", nullptr));
    zoneObject->QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.2f, 0.8f, 0.0f)));
    WindZone& zone = *zoneObject->QueryComponent<WindZone>();
    // A directional zone has no edge, so both trees live on the shared wind and their different
    // positions do not give them different winds.
    zone.m_Mode = WindZone::kDirectional;
    zone.m_WindMain = 1.1f;
    zone.m_WindTurbulence = 0.3f;
    SpeedTreeWindAsset& asset = MakeWindAsset(12);
    // The model's script lists the zone, the asset and the two trees ahead of any frame. The first
    // six characters of the parameter line are its own label and are replaced by "asset".
    std::string input = test::ZoneLine(zone.GetState()) + "asset" + test::ParamsLine(asset.GetWind()).substr(6) + "tree 0 0\ntree 0 0\n";

    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    PrefabShape windy = TwoLODs();
    windy.renderers[0].tree = asset.GetInstanceID();
    PrefabShape quiet = windy;
    // Differs from the first prefab in the billboard's material alone. The mesh wind of both trees
    // must therefore still match the port.
    quiet.billboardQuality = -1.0f;
    SetPrototypes(*data, {MakeLODPrefab(windy), MakeLODPrefab(quiet)});
    TreeDatabase& trees = data->GetTreeDatabase();
    trees.GetInstances().push_back(Instance(0, Vector3f(0.3f, 0.0f, 0.3f)));
    trees.GetInstances().push_back(Instance(1, Vector3f(0.6f, 0.0f, 0.6f)));
    TreeRenderer renderer(trees, Vector3f(0.0f, 0.0f, 0.0f), false);
    ASSERT_EQ(renderer.GetLODTrees().size(), 2u);
    std::string looks[2];
    for (int t = 0; t < 2; ++t)
    {
        const AABB bounds = renderer.GetLODTrees()[size_t(t)].bounds;
        // The model is told the bounds each tree is looked up with. They are written in hex so
        // that no digits are lost, and prepared once because the trees do not move during the
        // test.
        looks[t] = "look " + std::to_string(t);
        for (int axis = 0; axis < 3; ++axis)
            looks[t] += " " + test::Hex(bounds.GetCenter()[axis]);
        for (int axis = 0; axis < 3; ++axis)
            looks[t] += " " + test::Hex(bounds.GetExtent()[axis]);
        looks[t] += "\n";
    }

    // Nodes 0 to 2 belong to tree 0 and 3 to 5 to tree 1, so starting three entries later leaves
    // the first tree out.
    const int32_t everything[6] = {0, 1, 2, 3, 4, 5};
    std::vector<std::vector<float>> engine;
    std::vector<int> lookTree;
    std::vector<float> windValues;
    std::vector<std::vector<float>> reduced;
    dynamic_array<SceneNode> nodes(kMemTempAlloc);
    dynamic_array<AABB> culled(kMemTempAlloc);
    // Puts one look into the layout of the port's rows: a leading 1, the floats of the mesh store,
    // the last time, the resynchronise flag and the phases. Because of the leading 1, float i of
    // the store is at i + 1, which the indices of the reduced set below depend on.
    const auto rowOf = [](const LODTreeInstance& tree) {
        const ShaderPropertyStore& store = *tree.meshWindProperties;
        const float* values = static_cast<const float*>(store.GetValuePointerAt(0));
        std::vector<float> row = {1.0f};
        row.insert(row.end(), values, values + store.GetValueByteCount() / 4);
        row.push_back(tree.windState.lastTime);
        row.push_back(tree.windState.resynchronise ? 1.0f : 0.0f);
        row.insert(row.end(), tree.windState.phases, tree.windState.phases + kWindOscillationCount);
        return row;
    };
    for (int frame = 1; frame <= 12; ++frame)
    {
        m_Time->Update();
        const float now = static_cast<float>(m_Time->GetCurrentTime());
        // Runs after the clock and before any tree is prepared, since the trees are to follow this
        // frame's shared wind. The model's frame line gets the same time.
        GetSpeedTreeLocalWind()->Update(now);
        input += "frame " + test::Hex(now) + "\n";
        nodes.clear();
        culled.clear();
        renderer.CollectSceneNodes(nodes, culled);
        // Tree 0 is out of sight in frames 6 and 7 and returns in frame 8. Over 12 frames it is
        // looked at 10 times and tree 1 12 times, which makes 22 rows.
        const bool firstSeen = frame < 6 || frame > 7;
        if (frame == 1)
            input += "resync 0\nresync 1\n";
        // The model has to be told about a restart and must read it before the look it applies to.
        // Both trees restart at their first look; tree 0 does so again after its two missed
        // frames.
        if (frame == 8)
            input += "resync 0\n";
        if (firstSeen)
            input += looks[0];
        input += looks[1];
        // Two cameras, each with its own culling input and prepared flags.
        for (int camera = 0; camera < 2; ++camera)
        {
            // The flags are fresh for each camera, so they cannot be what stops a second advance
            // within a frame. That has to come from the tree's own state. The model gets one look
            // per frame, so advancing twice would show up as a difference.
            uint8_t prepared[6] = {};
            const size_t count = firstSeen ? 6 : 3;
            PrepareVisibleTreeNodes(everything + (firstSeen ? 0 : 3), count, nodes.data(), prepared);
            // One flag per scene node: the nodes of the list are marked, the others are not.
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(prepared[i], firstSeen || i >= 3 ? 1 : 0) << i;
        }
        const LODTreeInstance& tree = renderer.GetLODTrees()[0];
        if (firstSeen)
        {
            const auto& mesh = static_cast<const LODTreeMeshNode&>(NodeOf(nodes[0]));
            ASSERT_EQ(mesh.GetSharedProperties(), tree.meshWindProperties);
            ASSERT_EQ(NodeOf(nodes[1]).GetSharedProperties(), tree.meshWindProperties);
            EXPECT_TRUE(mesh.GetWindPresent());
            EXPECT_EQ(mesh.GetNodeFlags(), 2) << "wind present: (1 XOR 1) OR 2";
            // Copies the values, because the next frame writes into the same store. The order,
            // tree 0 before tree 1, is that of the look lines, and rows are paired with the port
            // by position.
            engine.push_back(rowOf(tree));
            lookTree.push_back(0);
            const auto& billboard = static_cast<const LODTreeBillboardNode&>(NodeOf(nodes[2]));
            ASSERT_EQ(billboard.GetSharedProperties(), tree.billboardWindProperties);
            windValues.push_back(billboard.GetWindValue());
            const float* small = static_cast<const float*>(tree.billboardWindProperties->GetValuePointerAt(0));
            reduced.emplace_back(small, small + tree.billboardWindProperties->GetValueByteCount() / 4);
        }
        engine.push_back(rowOf(renderer.GetLODTrees()[1]));
        lookTree.push_back(1);
        const auto& silent = static_cast<const LODTreeBillboardNode&>(NodeOf(nodes[5]));
        EXPECT_EQ(silent.GetSharedProperties(), nullptr) << "no \"_WindQuality\": no store";
        EXPECT_EQ(silent.GetWindValue(), 0.0f);
        EXPECT_TRUE(silent.GetNoWind());
    }
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/speedtree_local_wind_reference.py";
    const std::vector<std::vector<float>> port = test::ParseLocalWindPortRows(test::RunPythonFixture(script, {}, input));
    ASSERT_EQ(port.size(), engine.size());
    size_t firstTreeLook = 0;
    for (size_t i = 0; i < engine.size(); ++i)
    {
        ASSERT_EQ(port[i].size(), engine[i].size());
        // One step between neighbouring floats is allowed, so the engine has to follow the port's
        // float arithmetic operation by operation; a mere reordering can exceed that.
        for (size_t c = 0; c < engine[i].size(); ++c)
            EXPECT_LE(test::UlpDistance(engine[i][c], port[i][c]), 1)
                << "look " << i << " of tree " << lookTree[i] << " value " << c << ": " << engine[i][c] << " against " << port[i][c];
        if (lookTree[i] != 0)
            continue;
        // The reduced set: "_WindEnabled", "_ST_WindVector", "_ST_WindGlobal" with x 0 (its
        // x is a phase slot of the full set) and "_ST_WindBranchAdherences".
        const std::vector<float>& full = port[i];
        const std::vector<float> expected = {full[1], full[2], full[3],  full[4],  full[5],  0.0f,    full[7],
                                             full[8], full[9], full[26], full[27], full[28], full[29]};
        const std::vector<float>& got = reduced[firstTreeLook];
        ASSERT_EQ(got.size(), 13u);
        // Entry 5 is the x of "_ST_WindGlobal", where the two sets differ on purpose. It is left
        // out here and checked to be exactly 0 afterwards.
        for (size_t c = 0; c < 13; ++c)
            if (c != 5)
            {
                EXPECT_LE(test::UlpDistance(got[c], expected[c]), 1) << "look " << i << " reduced " << c;
            }
        EXPECT_EQ(got[5], 0.0f);
        // The phases close the row, ten of them, so size - 10 is the first. The billboard's wind
        // value must be that phase exactly, without the tolerance used above.
        EXPECT_EQ(windValues[firstTreeLook], full[full.size() - 10]) << "phase 0";
        // Advances for looks of tree 0 alone, as reduced and windValues were filled for that tree
        // alone and are shorter than engine.
        ++firstTreeLook;
    }
    // Guards against an empty success: if nothing moved, rows of zeros would agree with each other
    // just as well.
    EXPECT_NE(engine.back().back(), 0.0f) << "the wind moved";
}

// The atlas layout: one prototype of ratio 0.5 gives width 128 and its inset strip; 20 of ratio
// 1 are capped at 2048; a prototype without height (an infinite ratio) is a square strip.
TEST(TreeImposterLayout, WidthAndStrips)
{
    dynamic_array<Rectf> areas(kMemTempAlloc);
    const float half = 0.5f;
    // The strip takes 0.5 x 256 = 128 texels plus 1 between strips, so S = 129, and the nearest
    // power of two is 128. The area is the strip's share of S, 128 / 129, drawn in by one texel of
    // the final width on each side.
    EXPECT_EQ(TreeImposters::ComputeLayout(&half, 1, &areas), 128);
    ASSERT_EQ(areas.size(), 1u);
    EXPECT_FLOAT_EQ(areas[0].x, 1.0f / 128.0f);
    EXPECT_EQ(areas[0].y, 0.0f);
    EXPECT_FLOAT_EQ(areas[0].width, 0.5f * 256.0f / 129.0f - 2.0f / 128.0f);
    EXPECT_EQ(areas[0].height, 1.0f);

    // S = 20 x (256 + 1) = 5140. Its nearest power of two lies above the limit, so the width stays
    // at 2048 and the strips are squeezed to fit.
    const std::vector<float> ones(20, 1.0f);
    EXPECT_EQ(TreeImposters::ComputeLayout(ones.data(), ones.size(), &areas), 2048) << "S = 5140";
    // Strips follow each other: 256 / 5140 each, inset by 1/2048.
    for (size_t i = 0; i < 20; ++i)
    {
        EXPECT_NEAR(areas[i].x, float(i) * 256.0f / 5140.0f + 1.0f / 2048.0f, 1e-6f) << i;
        EXPECT_NEAR(areas[i].width, 256.0f / 5140.0f - 2.0f / 2048.0f, 1e-6f) << i;
    }
    // The nearer power of two: S = 3 x 257 = 771 lies nearer 512 than 1024... by 259 against 253,
    // so 1024; S = 2 x 257 = 514 gives 512.
    EXPECT_EQ(TreeImposters::ComputeLayout(ones.data(), 3, nullptr), 1024);
    EXPECT_EQ(TreeImposters::ComputeLayout(ones.data(), 2, nullptr), 512);
    // Unlimited, the infinite ratio would make S infinite, and dividing infinity by infinity gives
    // NaN. Counted as 1 each, the two strips give S = 514 and a width of 512.
    const float odd[2] = {std::numeric_limits<float>::infinity(), 2.0f};
    EXPECT_EQ(TreeImposters::ComputeLayout(odd, 2, &areas), 512);
    EXPECT_FLOAT_EQ(areas[0].width, 256.0f / 514.0f - 2.0f / 512.0f) << "the infinite ratio counts as 1, a ratio above 1 is capped";
    EXPECT_FALSE(std::isnan(areas[0].width));
}

// Fade factors at pitches 30, 65 and 90 degrees: 0.1, 0.5, 1 (b = 1 - cos pitch); the refresh
// count follows the angle rule while the texture has storage.
TEST_F(TreeRendererTest, ImposterFadeFactorsAndRefreshes)
{
    TerrainData* data = MakeTerrain(Vector3f(100.0f, 20.0f, 100.0f));
    SetPrototypes(*data, {MakeMeshPrefab(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f)))});
    TreeImposters imposters(data->GetTreeDatabase());
    ASSERT_NE(imposters.GetCamera(), nullptr);
    EXPECT_EQ(imposters.GetWidth(), 128) << "ratio 1.9 x 0.5 / 2 = 0.475: S = 122.6, nearer 128";
    ASSERT_NE(imposters.GetTexture(), nullptr);
    EXPECT_EQ(imposters.GetTexture()->GetName(), std::string("Tree Imposter Texture"));
    EXPECT_EQ(imposters.GetTexture()->GetHeight(), 256);
    EXPECT_EQ(imposters.GetCamera()->GetGameObject().GetName(), std::string("Imposter Camera"));
    EXPECT_TRUE(imposters.GetCamera()->GetOrthographic());
    EXPECT_EQ(imposters.GetCamera()->GetCullingMask(), 0u);
    EXPECT_FALSE(imposters.GetCamera()->GetEnabled());
    // Without a graphics device the texture has no storage: every call renders the strips.
    const int32_t before = imposters.GetRefreshCount();
    imposters.UpdateImposters(0.5f, 0.25f);
    imposters.UpdateImposters(0.5f, 0.25f);
    // With storage, the second call with unchanged angles is skipped and the count rises by 1.
    // Without it there is nothing to keep, so both calls count.
    EXPECT_EQ(imposters.GetRefreshCount(), before + (imposters.GetTexture()->IsCreated() ? 1 : 2));
    EXPECT_EQ(imposters.GetLastAngleY(), 0.25f);
    struct Row
    {
        float degrees, factor;
    };
    // The rows fit a smoothstep of t = (pitch - 40) / 50, ignoring the sign of the pitch, with a
    // floor of 0.1. 65 degrees gives t = 0.5 and 0.5; -50 gives t = 0.2 and 0.104, just above the
    // floor; 300 counts as -60, so t = 0.4 and 0.352. 30 degrees lies below the ramp and gets the
    // floor.
    for (const Row& row :
         {Row{30.0f, 0.1f}, Row{65.0f, 0.5f}, Row{90.0f, 1.0f}, Row{-50.0f, 3 * 0.04f - 2 * 0.008f}, Row{300.0f, 3 * 0.16f - 2 * 0.064f}})
    {
        SCOPED_TRACE(row.degrees);
        // The fade factors are taken from the angle of the last update, so this call has to come
        // first in each row.
        imposters.UpdateImposters(row.degrees * 3.1415927f / 180.0f, 0.0f);
        // Both start at -1, a value neither result can take, so an output that is not written is
        // noticed.
        float a = -1.0f, b = -1.0f;
        EXPECT_NEAR(TreeImposters::GetBillboardFadeFactors(imposters, b, a), row.factor, 1e-5f);
        EXPECT_EQ(a, TreeImposters::GetBillboardFadeFactors(imposters, b, a));
        // Brings 300 degrees back to -60. The cosine is the same for 300, -60 and 60, so b depends
        // on how far the view is tilted and not on its direction or on how the angle is wrapped.
        const double pitch = (row.degrees > 90.0f ? row.degrees - 360.0f : row.degrees) * 3.14159265358979 / 180.0;
        EXPECT_NEAR(b, 1.0 - std::cos(pitch), 1e-5);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
