// The Tree component: the legacy "_Wind" from the wind zones in the tree's local space, the
// SpeedTree path's material test, the LOD-group leader rule (one evaluation over the group's
// bounds, followers copying the block or its billboard subset), the visible-tree list and its
// once-per-rendered-frame update, and the removal hook; trees walking through a sphere zone
// against the NumPy port of the wind manager, frame by frame.
#include "Modules/Terrain/Tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Billboards/BillboardAsset.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Tests/SpeedTreeWindTestSupport.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/RecordingRemap.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int32_t Id(const char* name) { return FastPropertyName(name).GetId(); }

Vector4f VectorOf(const ShaderPropertyStore& store, const char* name)
{
    const int32_t index = store.FindEntry(Id(name), kShaderPropertyVector);
    return index >= 0 ? store.GetVectorAt(index) : Vector4f(-99.0f, -99.0f, -99.0f, -99.0f);
}

std::vector<float> FloatsOf(const ShaderPropertyStore& store)
{
    const float* values = static_cast<const float*>(store.GetValuePointerAt(0));
    return std::vector<float>(values, values + store.GetValueByteCount() / 4);
}

// A fresh wind manager, play mode on and the clock stepping 0.1 s per frame; everything made is
// destroyed after.
class TreeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
        m_WasPlaying = IsPlayModeActive();
        SetPlayModeActive(true);
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = test::ProduceForTest<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        m_Time->SetCaptureFrameRate(10);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        NextFrame();
    }
    void TearDown() override
    {
        for (size_t i = 0; i < m_Objects.size(); ++i)
            if (FindInInstanceIDMap(m_Ids[i], false) == m_Objects[i])
                DestroyObjectImmediate(m_Objects[i]);
        for (Object* object : m_Assets)
            Object::Delete(object);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
        SetPlayModeActive(m_WasPlaying);
        SpeedTreeLocalWind::Cleanup(nullptr);
        SpeedTreeLocalWind::Initialize(nullptr);
    }

    static void NextFrame() { TimeManagerInstance()->Update(); }
    static float Now() { return static_cast<float>(TimeManagerInstance()->GetCurrentTime()); }

    GameObject& Keep(GameObject* gameObject)
    {
        m_Objects.push_back(gameObject);
        m_Ids.push_back(gameObject->GetInstanceID());
        return *gameObject;
    }
    WindZone& AddZone(WindZone::Mode mode, const Vector3f& position, float radius, float main)
    {
        GameObject& gameObject = Keep(CreateGameObject("Zone", "Transform", "WindZone", nullptr));
        gameObject.QueryTransform()->SetPosition(position);
        WindZone& zone = *gameObject.QueryComponent<WindZone>();
        zone.m_Mode = mode;
        zone.m_Radius = radius;
        zone.m_WindMain = main;
        zone.m_WindTurbulence = 0.0f;
        zone.m_WindPulseMagnitude = 0.0f;
        return zone;
    }
    SpeedTreeWindAsset& AddAsset(uint32_t seed)
    {
        SpeedTreeWindAsset* asset = test::ProduceForTest<SpeedTreeWindAsset>();
        XorshiftRandom random(seed);
        test::Randomise(asset->GetWind(), random, false);
        asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Assets.push_back(asset);
        return *asset;
    }
    // A material whose saved floats hold "_WindQuality" = quality, or none when quality < 0.
    InstanceID AddMaterial(float quality)
    {
        Material* material = test::ProduceForTest<Material>();
        if (quality >= 0.0f)
            material->GetSavedProperties().m_Floats[Id("_WindQuality")] = quality;
        m_Assets.push_back(material);
        return material->GetInstanceID();
    }
    // A renderer of the class with a Tree naming the asset (0 for none) and one material slot.
    Tree& AddTree(const char* rendererClass, InstanceID asset, InstanceID material, const Vector3f& position = Vector3f::zero)
    {
        GameObject& gameObject = Keep(CreateGameObject("Tree", "Transform", rendererClass, "Tree", nullptr));
        gameObject.QueryTransform()->SetPosition(position);
        Renderer& renderer = *gameObject.QueryComponent<Renderer>();
        if (BillboardRenderer* billboard = gameObject.QueryComponent<BillboardRenderer>(); billboard != nullptr)
        {
            // A billboard draws with its asset's material.
            BillboardAsset* billboardAsset = test::ProduceForTest<BillboardAsset>();
            billboardAsset->SetMaterial(material);
            m_Assets.push_back(billboardAsset);
            billboard->SetBillboard(billboardAsset->GetInstanceID());
        }
        else
        {
            renderer.SetMaterialCount(1);
            renderer.SetMaterialID(0, material);
        }
        Tree& tree = *gameObject.QueryComponent<Tree>();
        tree.SetSpeedTreeWindAssetID(asset);
        return tree;
    }
    static Renderer& RendererOf(Tree& tree) { return *tree.GetGameObject().QueryComponent<Renderer>(); }
    static MeshRenderer& MeshRendererOf(Tree& tree) { return *tree.GetGameObject().QueryComponent<MeshRenderer>(); }

    std::vector<GameObject*> m_Objects;
    std::vector<InstanceID> m_Ids;
    std::vector<Object*> m_Assets;
    bool m_WasPlaying = false;
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
};

TEST_F(TreeTest, TheClassHooksAreInstalled)
{
    EXPECT_TRUE(GetEngineCallbacks().cameraPreRender.Contains(&Tree::UpdateVisibleTrees));
    Tree& tree = AddTree("MeshRenderer", 0, 0);
    tree.GetGameObject().SendMessage(kOnBecameVisibleMessage);
    EXPECT_TRUE(tree.IsInVisibleList()) << "the visibility handler is registered";
    tree.GetGameObject().SendMessage(kOnBecameInvisibleMessage);
    EXPECT_FALSE(tree.IsInVisibleList());
}

// Legacy wind: the zones' force on the renderer's bounds, its direction turned into the tree's
// local space (a turn of 90 degrees about y maps world (x, y, z) to local (-z, y, x)).
TEST_F(TreeTest, LegacyWindIsTheZoneForceInLocalSpace)
{
    Tree& tree = AddTree("MeshRenderer", 0, 0, Vector3f(1.0f, 2.0f, 3.0f));
    tree.GetGameObject().QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.5f * 3.14159265358979f));
    MeshRendererOf(tree).SetWindActive(true);
    tree.UpdateWind();
    ASSERT_NE(RendererOf(tree).GetPropertyBlock(), nullptr);
    const Vector4f none = VectorOf(*RendererOf(tree).GetPropertyBlock(), "_Wind");
    EXPECT_EQ(none.x, 0.0f);
    EXPECT_EQ(none.y, 0.0f);
    EXPECT_EQ(none.z, 0.0f);
    EXPECT_EQ(none.w, 0.0f);
    EXPECT_EQ(RendererOf(tree).GetPropertyBlock()->GetEntryCount(), 1) << "the block is cleared first";
    EXPECT_FALSE(MeshRendererOf(tree).GetWindActive()) << "legacy wind reports off";

    WindZone& zone = AddZone(WindZone::kDirectional, Vector3f::zero, 1.0f, 2.0f);
    zone.GetGameObject().QueryTransform()->SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 0.3f));
    zone.m_WindTurbulence = 0.5f;
    tree.UpdateWind();
    const Vector4f world = WindManager::GetInstance().ComputeWindForce(RendererOf(tree).GetWorldAABB());
    ASSERT_GT(std::fabs(world.y) + std::fabs(world.z), 0.1f) << "the zone blows";
    const Vector4f local = VectorOf(*RendererOf(tree).GetPropertyBlock(), "_Wind");
    EXPECT_NEAR(local.x, -world.z, 1e-5f);
    EXPECT_NEAR(local.y, world.y, 1e-5f);
    EXPECT_NEAR(local.z, world.x, 1e-5f);
    EXPECT_EQ(local.w, world.w);
}

// The SpeedTree path runs only with a resolvable asset and a first material whose saved
// "_WindQuality" is non-zero; otherwise the block goes (or the legacy path runs).
TEST_F(TreeTest, TheMaterialAndTheAssetChooseThePath)
{
    SpeedTreeWindAsset& asset = AddAsset(7);
    AddZone(WindZone::kDirectional, Vector3f::zero, 1.0f, 1.5f);
    struct Row
    {
        const char* name;
        InstanceID asset;
        float quality; // < 0: no "_WindQuality"; NaN: no material
        bool windOn;
        int32_t entries; // -1: no block
        bool legacy;
    };
    const InstanceID unresolvable = 0x7ffffff0;
    for (const Row& row :
         {Row{"quality 1", asset.GetInstanceID(), 1.0f, true, 16, false}, Row{"quality 0.5", asset.GetInstanceID(), 0.5f, true, 16, false},
          Row{"quality 0", asset.GetInstanceID(), 0.0f, false, -1, false},
          Row{"no quality", asset.GetInstanceID(), -1.0f, false, -1, false},
          Row{"no material", asset.GetInstanceID(), test::kNaN, false, -1, false},
          Row{"unresolvable asset", unresolvable, 1.0f, false, 1, true}, Row{"no asset", 0, 1.0f, false, 1, true}})
    {
        SCOPED_TRACE(row.name);
        Tree& tree = AddTree("MeshRenderer", row.asset, std::isnan(row.quality) ? 0 : AddMaterial(row.quality));
        RendererOf(tree).GetWritablePropertyBlock().SetFloat(Id("_Other"), kShaderPropertyFlagsNone, 3.0f);
        MeshRendererOf(tree).SetWindActive(!row.windOn);
        tree.UpdateWind();
        EXPECT_EQ(MeshRendererOf(tree).GetWindActive(), row.windOn);
        const ShaderPropertyStore* block = RendererOf(tree).GetPropertyBlock();
        if (row.entries < 0)
        {
            EXPECT_EQ(block, nullptr);
            EXPECT_EQ(tree.GetLastWindTime(), -1.0f);
            continue;
        }
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->GetEntryCount(), row.entries);
        EXPECT_EQ(block->FindEntry(Id("_Wind"), kShaderPropertyVector) >= 0, row.legacy);
        if (!row.legacy)
        {
            EXPECT_EQ(FloatsOf(*block).size(), 61u);
            EXPECT_EQ(FloatsOf(*block)[0], 1.0f) << "_WindEnabled";
            EXPECT_EQ(tree.GetLastWindTime(), Now());
        }
    }
}

// Without any zone the shared wind counts as none: "_WindEnabled" stays 0 and the wind is off.
TEST_F(TreeTest, NoZoneMeansNoSpeedTreeWind)
{
    SpeedTreeWindAsset& asset = AddAsset(3);
    Tree& tree = AddTree("MeshRenderer", asset.GetInstanceID(), AddMaterial(1.0f));
    tree.UpdateWind();
    ASSERT_NE(RendererOf(tree).GetPropertyBlock(), nullptr);
    const std::vector<float> floats = FloatsOf(*RendererOf(tree).GetPropertyBlock());
    ASSERT_EQ(floats.size(), 61u);
    for (float value : floats)
        EXPECT_EQ(value, 0.0f);
    EXPECT_FALSE(MeshRendererOf(tree).GetWindActive());
}

// An LOD group: a plain mesh renderer without a Tree comes first, a billboard next, then three
// mesh renderers with trees naming the asset. The first of those leads: it alone evaluates, over
// the union of the trees' bounds (a sphere zone reaches only the union's middle, so the leader
// gets a private wind); the others copy its block, the billboard only the reduced subset and the
// leader's billboard wind value.
TEST_F(TreeTest, TheFirstMeshRendererOfTheGroupLeads)
{
    SpeedTreeWindAsset& asset = AddAsset(11);
    AddZone(WindZone::kDirectional, Vector3f::zero, 1.0f, 1.0f);
    AddZone(WindZone::kSpherical, Vector3f(9.0f, 0.0f, 0.0f), 3.0f, 4.0f);
    const InstanceID material = AddMaterial(2.0f);
    GameObject& plain = Keep(CreateGameObject("Plain", "Transform", "MeshRenderer", nullptr));
    Tree& billboard = AddTree("BillboardRenderer", asset.GetInstanceID(), material, Vector3f(20.0f, 0.0f, 0.0f));
    Tree& leader = AddTree("MeshRenderer", asset.GetInstanceID(), material);
    Tree& second = AddTree("MeshRenderer", asset.GetInstanceID(), material);
    Tree& third = AddTree("MeshRenderer", asset.GetInstanceID(), material, Vector3f(20.0f, 0.0f, 0.0f));
    GameObject& groupObject = Keep(CreateGameObject("Group", "Transform", "LODGroup", nullptr));
    LODGroup& group = *groupObject.QueryComponent<LODGroup>();
    dynamic_array<LOD> lods(kMemDynamicArray);
    for (const std::vector<Renderer*>& list : std::vector<std::vector<Renderer*>>{
             {plain.QueryComponent<Renderer>(), &RendererOf(billboard)}, {&RendererOf(leader), &RendererOf(second)}, {&RendererOf(third)}})
    {
        LOD& lod = lods.emplace_back(kMemDynamicArray);
        lod.screenRelativeHeight = 0.5f / static_cast<float>(lods.size());
        for (Renderer* renderer : list)
            lod.renderers.push_back(LODRenderer{renderer->GetInstanceID()});
    }
    group.SetLODs(lods);
    ASSERT_EQ(group.GetLinkedRenderers().size(), 5u);

    for (int frame = 0; frame < 3; ++frame)
    {
        SCOPED_TRACE(frame);
        NextFrame();
        GetSpeedTreeLocalWind()->Update(Now());
        // The follower first: it makes the leader evaluate; the leader then finds the time done.
        for (Tree* tree : {&second, &billboard, &leader, &third})
            tree->UpdateWind();
        EXPECT_EQ(leader.GetLastWindTime(), Now());
        for (Tree* follower : {&second, &billboard, &third})
        {
            EXPECT_EQ(follower->GetLastWindTime(), -1.0f);
            EXPECT_EQ(follower->GetLocalWind(), nullptr);
        }
        EXPECT_NE(leader.GetLocalWind(), nullptr) << "the union's bounds reach the sphere";
        const ShaderPropertyStore* block = RendererOf(leader).GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        const std::vector<float> floats = FloatsOf(*block);
        ASSERT_EQ(floats.size(), 61u);
        EXPECT_EQ(floats[0], 1.0f);
        for (Tree* follower : {&second, &third})
        {
            ASSERT_NE(RendererOf(*follower).GetPropertyBlock(), nullptr);
            EXPECT_EQ(FloatsOf(*RendererOf(*follower).GetPropertyBlock()), floats);
            EXPECT_TRUE(MeshRendererOf(*follower).GetWindActive());
        }
        EXPECT_TRUE(MeshRendererOf(leader).GetWindActive());
        ASSERT_EQ(RendererOf(billboard).GetTypeRecord(), BillboardRenderer::GetStaticTypeRecord());
        const ShaderPropertyStore* reduced = RendererOf(billboard).GetPropertyBlock();
        ASSERT_NE(reduced, nullptr);
        EXPECT_EQ(FloatsOf(*reduced).size(), 13u);
        for (const char* name : {"_ST_WindVector", "_ST_WindBranchAdherences"})
        {
            const Vector4f expected = VectorOf(*block, name), got = VectorOf(*reduced, name);
            EXPECT_EQ(got.x, expected.x) << name;
            EXPECT_EQ(got.w, expected.w) << name;
        }
        const Vector4f global = VectorOf(*block, "_ST_WindGlobal"), reducedGlobal = VectorOf(*reduced, "_ST_WindGlobal");
        EXPECT_EQ(reducedGlobal.x, 0.0f);
        EXPECT_EQ(reducedGlobal.y, global.y);
        EXPECT_EQ(static_cast<BillboardRenderer&>(RendererOf(billboard)).GetWindValue(), leader.GetWindState().phases[0]);
    }
    EXPECT_NE(leader.GetWindState().phases[0], 0.0f) << "the wind moved";
}

// Four visible trees of two assets (one a billboard with the reduced set) walk back and forth
// through a sphere zone under a directional one for 300 frames; one becomes visible only at
// frame 60, one leaves the list for a while and comes back. Each frame the wind manager steps,
// then the pre-render hook runs for two cameras. Every renderer's block (61 or 13 floats), the
// tree's time record and the billboard's wind value equal the manager's NumPy port within an
// ulp; a port that never releases private winds parts from the trees.
TEST_F(TreeTest, TreesSwayFrameByFrameAsThePortSays)
{
    WindZone& directional = AddZone(WindZone::kDirectional, Vector3f(0.0f, 4.0f, 0.0f), 1.0f, 0.8f);
    directional.GetGameObject().QueryTransform()->SetRotation(EulerToQuaternion(Vector3f(0.2f, 0.9f, 0.0f)));
    directional.m_WindTurbulence = 0.4f;
    WindZone& sphere = AddZone(WindZone::kSpherical, Vector3f(3.0f, 0.0f, 0.0f), 7.0f, 2.5f);
    std::string input = test::ZoneLine(directional.GetState()) + test::ZoneLine(sphere.GetState());
    SpeedTreeWindAsset* assets[2] = {};
    for (int a = 0; a < 2; ++a)
    {
        SpeedTreeWindAsset* asset = test::ProduceForTest<SpeedTreeWindAsset>();
        XorshiftRandom random(441u + static_cast<uint32_t>(a));
        test::Randomise(asset->GetWind(), random, false);
        asset->GetWind().m_sParams.m_fDirectionResponse = 0.5f + random.GetFloat();
        asset->GetWind().m_sParams.m_fStrengthResponse = 0.5f + random.GetFloat();
        input += "asset" + test::ParamsLine(asset->GetWind()).substr(6);
        asset->AwakeFromLoad(kAwakeModeLoadedFromFile);
        m_Assets.push_back(asset);
        assets[a] = asset;
    }
    const InstanceID material = AddMaterial(1.0f);
    const char* classes[4] = {"MeshRenderer", "BillboardRenderer", "MeshRenderer", "MeshRenderer"};
    std::vector<Tree*> trees;
    for (int i = 0; i < 4; ++i)
    {
        trees.push_back(&AddTree(classes[i], assets[i / 2]->GetInstanceID(), material));
        input += "tree " + std::to_string(i / 2) + (i == 1 ? " 1\n" : " 0\n");
    }
    std::vector<std::vector<float>> engine;
    std::vector<float> windValues; // the billboard's, per look of tree 1
    const auto look = [&](int i) {
        Tree& tree = *trees[static_cast<size_t>(i)];
        const AABB bounds = RendererOf(tree).GetWorldAABB();
        input += "look " + std::to_string(i);
        for (int axis = 0; axis < 3; ++axis)
            input += " " + test::Hex(bounds.GetCenter()[axis]);
        for (int axis = 0; axis < 3; ++axis)
            input += " " + test::Hex(bounds.GetExtent()[axis]);
        input += "\n";
        const ShaderPropertyStore* block = RendererOf(tree).GetPropertyBlock();
        const std::vector<float> floats = block != nullptr ? FloatsOf(*block) : std::vector<float>();
        std::vector<float> row = {tree.GetLocalWind() != nullptr ? 2.0f : !floats.empty() && floats[0] == 1.0f ? 1.0f : 0.0f};
        row.insert(row.end(), floats.begin(), floats.end());
        const WindTimeRecord& state = tree.GetWindState();
        row.push_back(state.lastTime);
        row.push_back(state.resynchronise ? 1.0f : 0.0f);
        row.insert(row.end(), state.phases, state.phases + kWindOscillationCount);
        engine.push_back(row);
        if (i == 1)
            windValues.push_back(static_cast<BillboardRenderer&>(RendererOf(tree)).GetWindValue());
    };
    const auto becomeVisible = [&](int i) {
        trees[static_cast<size_t>(i)]->GetGameObject().SendMessage(kOnBecameVisibleMessage);
        input += "resync " + std::to_string(i) + "\n";
        look(i);
    };
    const auto place = [&](int frame) {
        for (int i = 0; i < 4; ++i)
        {
            const float x = 3.0f + 13.0f * std::sin(0.021f * float(frame) * float(i + 1) + float(i));
            trees[static_cast<size_t>(i)]->GetGameObject().QueryTransform()->SetPosition(Vector3f(x, 0.5f * float(i), 0.3f * float(i)));
        }
    };
    place(0);
    for (int i : {0, 1, 2})
        becomeVisible(i);
    for (int frame = 1; frame <= 300; ++frame)
    {
        NextFrame();
        GetSpeedTreeLocalWind()->Update(Now());
        input += "frame " + test::Hex(Now()) + "\n";
        place(frame);
        if (frame == 60 || frame == 230)
            becomeVisible(frame == 60 ? 3 : 1);
        if (frame == 200)
            trees[1]->GetGameObject().SendMessage(kOnBecameInvisibleMessage);
        // The hook's order: the visible list, oldest first; the frame's second camera finds
        // every tree done.
        const int32_t renderedFrame = TimeManagerInstance()->GetRenderedFrameCount();
        std::vector<int> order;
        for (size_t v = 0; v < Tree::GetVisibleTreeCount(); ++v)
        {
            Tree* tree = Tree::GetVisibleTree(v);
            if (tree->GetLastUpdateFrame() != renderedFrame)
                order.push_back(static_cast<int>(std::find(trees.begin(), trees.end(), tree) - trees.begin()));
        }
        Tree::UpdateVisibleTrees(nullptr);
        Tree::UpdateVisibleTrees(nullptr);
        for (int i : order)
            look(i);
    }
    const std::string script = std::string(MORIX_TERRAIN_FIXTURES) + "/speedtree_local_wind_reference.py";
    const std::vector<std::vector<float>> port = test::ParseLocalWindPortRows(test::RunPythonFixture(script, {}, input));
    ASSERT_EQ(port.size(), engine.size());
    int failures = 0, privateLooks = 0, sharedLooks = 0;
    size_t billboardLook = 0;
    std::vector<int> lookTree;
    std::istringstream lines(input);
    for (std::string text; std::getline(lines, text);)
        if (text.rfind("look ", 0) == 0)
            lookTree.push_back(std::stoi(text.substr(5)));
    ASSERT_EQ(lookTree.size(), engine.size());
    for (size_t i = 0; i < engine.size() && failures < 20; ++i)
    {
        ASSERT_EQ(port[i].size(), engine[i].size()) << "look " << i << " of tree " << lookTree[i];
        for (size_t c = 0; c < engine[i].size(); ++c)
            if (test::UlpDistance(engine[i][c], port[i][c]) > 1)
            {
                ADD_FAILURE() << "look " << i << " of tree " << lookTree[i] << " value " << c << ": " << engine[i][c] << " against "
                              << port[i][c];
                ++failures;
            }
        privateLooks += engine[i][0] == 2.0f;
        sharedLooks += engine[i][0] == 1.0f;
        if (lookTree[i] == 1)
        {
            // The billboard's wind value is its phase 0, the last of the row but nine.
            EXPECT_EQ(windValues[billboardLook], port[i][port[i].size() - 10]) << "look " << i;
            ++billboardLook;
        }
    }
    EXPECT_GT(privateLooks, 100) << "the sphere reaches the trees";
    EXPECT_GT(sharedLooks, 100) << "and they leave it";

    const std::vector<std::vector<float>> kept = test::ParseLocalWindPortRows(test::RunPythonFixture(script, {}, input, {"norelease"}));
    ASSERT_EQ(kept.size(), engine.size());
    int differing = 0;
    for (size_t i = 0; i < engine.size(); ++i)
        differing += kept[i][0] != engine[i][0];
    EXPECT_GT(differing, 50) << "a port that never releases records parts from the trees";
}

// The visible list: becoming visible appends (or moves to the end) and updates at once; each
// visible tree is updated once per rendered frame, by the first camera.
TEST_F(TreeTest, VisibleTreesUpdateOncePerRenderedFrame)
{
    Tree& first = AddTree("MeshRenderer", 0, 0);
    Tree& second = AddTree("MeshRenderer", 0, 0);
    const size_t before = Tree::GetVisibleTreeCount();
    first.GetGameObject().SendMessage(kOnBecameVisibleMessage);
    second.GetGameObject().SendMessage(kOnBecameVisibleMessage);
    const int32_t frame = TimeManagerInstance()->GetRenderedFrameCount();
    EXPECT_EQ(first.GetLastUpdateFrame(), frame);
    ASSERT_NE(RendererOf(first).GetPropertyBlock(), nullptr) << "updated on becoming visible";
    first.GetGameObject().SendMessage(kOnBecameVisibleMessage);
    ASSERT_EQ(Tree::GetVisibleTreeCount(), before + 2);
    EXPECT_EQ(Tree::GetVisibleTree(before), &second);
    EXPECT_EQ(Tree::GetVisibleTree(before + 1), &first) << "moved to the end";

    // A zone appearing between two cameras of one frame is not seen by the second.
    AddZone(WindZone::kDirectional, Vector3f::zero, 1.0f, 2.0f);
    Tree::UpdateVisibleTrees(nullptr);
    EXPECT_EQ(VectorOf(*RendererOf(first).GetPropertyBlock(), "_Wind").z, 0.0f);
    NextFrame();
    Tree::UpdateVisibleTrees(nullptr);
    const float blowing = VectorOf(*RendererOf(first).GetPropertyBlock(), "_Wind").z;
    EXPECT_GT(blowing, 0.5f);
    EXPECT_EQ(first.GetLastUpdateFrame(), frame + 1);
    EXPECT_EQ(second.GetLastUpdateFrame(), frame + 1);

    second.GetGameObject().SendMessage(kOnBecameInvisibleMessage);
    EXPECT_FALSE(second.IsInVisibleList());
    NextFrame();
    Tree::UpdateVisibleTrees(nullptr);
    EXPECT_EQ(second.GetLastUpdateFrame(), frame + 1) << "an invisible tree is left alone";
    EXPECT_EQ(first.GetLastUpdateFrame(), frame + 2);
}

// Removal, of the component alone and with its game object: out of the list, the mesh
// renderer's block and wind flag cleared, the private wind given back.
TEST_F(TreeTest, RemovalClearsTheRendererAndReleasesTheLocalWind)
{
    SpeedTreeWindAsset& asset = AddAsset(5);
    AddZone(WindZone::kSpherical, Vector3f(1.0f, 0.0f, 0.0f), 5.0f, 3.0f);
    for (bool wholeObject : {false, true})
    {
        SCOPED_TRACE(wholeObject ? "game object destroyed" : "component destroyed");
        Tree& tree = AddTree("MeshRenderer", asset.GetInstanceID(), AddMaterial(1.0f));
        GameObject& gameObject = tree.GetGameObject();
        gameObject.SendMessage(kOnBecameVisibleMessage);
        ASSERT_NE(tree.GetLocalWind(), nullptr) << "inside the sphere";
        ASSERT_EQ(GetSpeedTreeLocalWind()->GetLocalWindCount(), 1u);
        ASSERT_TRUE(MeshRendererOf(tree).GetWindActive());
        MeshRenderer& renderer = MeshRendererOf(tree);
        const size_t listed = Tree::GetVisibleTreeCount();
        if (wholeObject)
        {
            DestroyObjectImmediate(&gameObject);
        }
        else
        {
            DestroyObjectImmediate(&tree);
            EXPECT_EQ(renderer.GetPropertyBlock(), nullptr);
            EXPECT_FALSE(renderer.GetWindActive());
        }
        EXPECT_EQ(Tree::GetVisibleTreeCount(), listed - 1);
        EXPECT_EQ(GetSpeedTreeLocalWind()->GetLocalWindCount(), 0u);
    }
}

// Stored form: the game object, then the wind asset reference; the remap visits them in that
// order and replaces the asset.
TEST_F(TreeTest, TheStoredFormAndTheRemapOrder)
{
    Tree& tree = AddTree("MeshRenderer", 0, 0);
    TypeTree typeTree;
    test::BuildObjectTypeTree(tree, typeTree);
    std::vector<test::NodeRow> rows;
    test::Flatten(typeTree.Root(), 0, rows);
    std::vector<std::pair<std::string, std::string>> fields;
    for (const test::NodeRow& row : rows)
        if (row.depth >= 1)
            fields.emplace_back(std::string(row.depth, '.') + row.name, row.type);
    const std::vector<std::pair<std::string, std::string>> expected = {{".m_GameObject", "PPtr<GameObject>"},
                                                                       {"..m_FileID", "int"},
                                                                       {"..m_PathID", "SInt64"},
                                                                       {".m_SpeedTreeWindAsset", "PPtr<SpeedTreeWindAsset>"},
                                                                       {"..m_FileID", "int"},
                                                                       {"..m_PathID", "SInt64"}};
    EXPECT_EQ(fields, expected);

    SpeedTreeWindAsset& asset = AddAsset(4);
    tree.SetSpeedTreeWindAssetID(77);
    test::RecordingRemap functor;
    functor.mapping = {{77, asset.GetInstanceID()}};
    PPtrRemapTransfer remap(kTransferOptionNone, functor, true);
    tree.VirtualTransfer(remap);
    ASSERT_EQ(functor.visits.size(), 2u);
    EXPECT_EQ(functor.visits[0].first, tree.GetGameObject().GetInstanceID());
    EXPECT_EQ(functor.visits[1].first, 77);
    EXPECT_EQ(tree.GetSpeedTreeWindAssetID(), asset.GetInstanceID());
}

std::string TreeScript(const char* method, MonoObject* tree)
{
    return test::ResultText(test::CallScriptMethod(test::kTerrainTestScriptsSlot, "", "TreeScripts", method, {tree}));
}

// MorixEngine.Tree from C#: the data slot holds nothing, hasSpeedTreeWind resolves the asset,
// and a destroyed tree throws from each call.
TEST_F(TreeTest, ScriptsUseTheThreeCallsAndADestroyedTreeThrows)
{
    test::ScopedScriptingManager manager;
    SpeedTreeWindAsset& asset = AddAsset(2);
    Tree& windy = AddTree("MeshRenderer", asset.GetInstanceID(), 0);
    Tree& lost = AddTree("MeshRenderer", 0x7ffffff0, 0);
    Tree& plain = AddTree("MeshRenderer", 0, 0);
    EXPECT_EQ(TreeScript("Use", GetOrCreateManagedObject(&windy)), "null null null wind");
    EXPECT_EQ(TreeScript("Use", GetOrCreateManagedObject(&lost)), "null null null none") << "the asset does not resolve";
    EXPECT_EQ(TreeScript("Use", GetOrCreateManagedObject(&plain)), "null null null none");

    MonoObject* managed = GetOrCreateManagedObject(&windy);
    DestroyObjectImmediate(&windy.GetGameObject());
    std::string expected;
    for (int i = 0; i < 3; ++i)
        expected += "System.NullReferenceException|\n";
    EXPECT_EQ(TreeScript("Each", managed), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
