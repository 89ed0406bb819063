// The Terrain component: its renderer sets per camera, the changes it gathers, its lightmap and
// material setters, its stored form against bytes written by hand, and its detail renderer
// against a Python model of the patch range and visibility
// (Tests/Fixtures/detail_render_reference.py).
#include "Modules/Terrain/Terrain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Modules/Terrain/DetailRenderer.h"
#include "Modules/Terrain/SplatMaterialSet.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace
{
// Gives each test a time manager of its own, stepped by hand, on top of the data, mesh and texture
// helpers of DetailTestBase. MakeTerrain and MakeCameraID record their objects in the base's list,
// which the base's TearDown is left to clean up. A typical test makes a data and a terrain, asks
// for a camera's renderer set, changes the data or the terrain and looks at what reached that set.
// Global state that tests touch, such as the time manager slot, the play mode and the per-camera
// scene cache, is put back or emptied in TearDown.
class TerrainComponentTest : public test::DetailTestBase
{
protected:
    void SetUp() override
    {
        test::DetailTestBase::SetUp();
        // A time manager of its own: frames advance the rendered-frame count.
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = test::ProduceForTest<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        // Frames advance at a fixed rate of ten a second and not by the clock, so wave times do
        // not depend on the machine's speed.
        m_Time->SetCaptureFrameRate(10);
        // NextFrames and the tests step time through TimeManagerInstance, so the manager has to
        // sit in the slot before the first Update.
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        m_Time->Update();
        // Saved because the wave time test switches play mode off and on.
        m_WasPlaying = IsPlayModeActive();
    }
    void TearDown() override
    {
        // Queued renderers refer to meshes and materials that the base's TearDown is about to
        // destroy, so the cache is emptied first. There may be no cache at all.
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        test::DetailTestBase::TearDown();
        // The slot is restored only after the base has destroyed its objects, so they still find a
        // time manager while they go, and before the manager is deleted.
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
        SetPlayModeActive(m_WasPlaying);
    }
    TimeManager* m_Time = nullptr;
    Object* m_PreviousTime = nullptr;
    bool m_WasPlaying = false;

    // Makes a terrain component on a game object of its own. Layer and position are set before the
    // component is added, so it finds them in place. A null data assigns ID 0, which the tests use
    // for a terrain without data. The reference is good for as long as the game object lives.
    Terrain& MakeTerrain(TerrainData* data, const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f), int layer = 0)
    {
        GameObject* gameObject = test::MakeHierarchyNode("Terrain", nullptr);
        objects.push_back(gameObject->GetInstanceID());
        gameObject->SetLayer(layer);
        gameObject->QueryTransform()->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(AddComponentByName(*gameObject, "Terrain"));
        EXPECT_NE(terrain, nullptr);
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        return *terrain;
    }

    // Any live object stands for a camera: a set survives while its camera's ID resolves.
    InstanceID MakeCameraID()
    {
        GameObject* camera = test::MakeHierarchyNode("Camera", nullptr);
        objects.push_back(camera->GetInstanceID());
        return camera->GetInstanceID();
    }

    // Moves only the frame count and the time; nothing is rendered, so a renderer set counts these
    // frames as unused.
    static void NextFrames(int count)
    {
        for (int k = 0; k < count; ++k)
            TimeManagerInstance()->Update();
    }
};

TEST_F(TerrainComponentTest, TheClassAndItsDefaults)
{
    const TypeRecord* type = Terrain::GetStaticTypeRecord();
    EXPECT_EQ(type->classID, 218);
    EXPECT_STREQ(type->module, "Terrain");
    Terrain& terrain = MakeTerrain(nullptr);
    // Three values are moved away from their defaults first, so that Reset has something to undo.
    terrain.m_TreeDistance = 3.0f;
    // Two 16-bit indices in one word: 3 in the low half for the baked lightmap, 5 in the high half
    // for the realtime one.
    terrain.SetLightmapIndices(0x00050003u);
    terrain.SetMaterialType(2);
    terrain.Reset();
    EXPECT_EQ(terrain.m_TreeDistance, 5000.0f);
    EXPECT_EQ(terrain.m_HeightmapPixelError, 5.0f);
    EXPECT_EQ(terrain.m_SplatMapDistance, 1000.0f);
    EXPECT_EQ(terrain.m_DetailObjectDistance, 80.0f);
    EXPECT_EQ(terrain.m_TreeMaximumFullLODCount, 50);
    // Both halves 0xFFFF, the value for no lightmap.
    EXPECT_EQ(terrain.GetLightmapIndices(), 0xFFFFFFFFu);
    EXPECT_EQ(terrain.GetMaterialType(), 0);
    EXPECT_EQ(terrain.GetLegacySpecular(), ColorRGBA32(127, 127, 127, 255));
    // 0.078125 is 5 / 64, which a float holds exactly, so an exact comparison is sound.
    EXPECT_EQ(terrain.GetLegacyShininess(), 0.078125f);
    EXPECT_EQ(terrain.m_EditorRenderFlags, 7);
    EXPECT_TRUE(terrain.m_FreeUnusedRenderingResources);
    EXPECT_EQ(terrain.m_ReflectionProbeUsage, 1);
}

// The mask miss makes no set; a found set is reused; sets die after 101 unused frames only with
// freeing on, and always once their camera is gone.
TEST_F(TerrainComponentTest, RendererSetsFollowTheCameraRules)
{
    TerrainData* data = MakeTerrainData();
    Terrain& terrain = MakeTerrain(data, Vector3f(0.0f, 0.0f, 0.0f), 5);
    const InstanceID camera = MakeCameraID();
    // Every layer bit but the terrain's. The mask is tested before anything is made, so even a
    // call that may create leaves the count at 0.
    EXPECT_EQ(terrain.GetCameraRenderers({~(1u << 5), camera}, true), nullptr);
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u) << "a camera that skips the layer gets nothing";
    CameraRenderers* set = terrain.GetCameraRenderers({1u << 5, camera}, true);
    ASSERT_NE(set, nullptr);
    EXPECT_NE(set->terrainRenderer, nullptr);
    EXPECT_NE(set->treeRenderer, nullptr);
    EXPECT_NE(set->detailRenderer, nullptr);
    // With false the call may only look up, so a non-null answer proves the set was kept under the
    // camera's ID.
    EXPECT_EQ(terrain.GetCameraRenderers({1u << 5, camera}, false), set);

    // Each row makes one set, lets frames pass, may destroy its camera and then collects. 100 and
    // 101 frames are the two sides of the limit; the last two rows show that a lost camera ends a
    // set at once, whether freeing is on or not.
    const struct
    {
        int frames;
        bool freeUnused;
        bool destroyCamera;
        bool survives;
    } rows[] = {
        {100, true, false, true}, {101, true, false, false}, {101, false, false, true}, {0, false, true, false}, {0, true, true, false},
    };
    for (const auto& row : rows)
    {
        // Starts each row with no sets, so the count at the end can only be 0 or 1.
        terrain.FlushRenderers();
        // A row that destroys its camera gets one of its own; the shared camera has to outlive the
        // loop.
        const InstanceID id = row.destroyCamera ? MakeCameraID() : camera;
        ASSERT_NE(terrain.GetCameraRenderers({~0u, id}, true), nullptr);
        terrain.m_FreeUnusedRenderingResources = row.freeUnused;
        NextFrames(row.frames);
        if (row.destroyCamera)
            DestroyObjectImmediate(FindInInstanceIDMap(id, false));
        terrain.GarbageCollectRenderers();
        EXPECT_EQ(terrain.GetCameraRendererCount(), row.survives ? 1u : 0u) << row.frames << " " << row.freeUnused << row.destroyCamera;
    }
    // The last row left freeing on, so this only spells out the state for what follows.
    terrain.m_FreeUnusedRenderingResources = true;
    EXPECT_EQ(MakeTerrain(nullptr).GetCameraRenderers({~0u, camera}, true), nullptr) << "no data, no set";
}

// Flags 1 and 4 before a draw apply once each; 8 drops the sets and does not linger; 16 drops
// the dirty detail patches at once.
TEST_F(TerrainComponentTest, ChangesAreGatheredAndAppliedOnce)
{
    TerrainData* data = MakeTerrainData();
    Terrain& terrain = MakeTerrain(data);
    const InstanceID camera = MakeCameraID();
    CameraRenderers* set = terrain.GetCameraRenderers({~0u, camera}, true);
    ASSERT_NE(set, nullptr);
    // 123 serves as a mark: a rebuild writes the node's error anew, so the value tells whether the
    // nodes were recomputed.
    set->terrainRenderer->GetNodes()[0].error = 123.0f;
    data->NotifyUsers(kTerrainChangedHeightmap);
    data->NotifyUsers(kTerrainChangedDelayedHeightmap);
    // The flags are gathered with a bitwise or, 1 | 4 = 5, and nothing is rebuilt until
    // ApplyPendingChanges.
    EXPECT_EQ(terrain.GetPendingChangeFlags(), 5);
    terrain.ApplyPendingChanges();
    EXPECT_EQ(terrain.GetPendingChangeFlags(), 0);
    EXPECT_NE(set->terrainRenderer->GetNodes()[0].error, 123.0f) << "rebuilt from the heightmap";
    // The mark is set again. This time it must survive, since the first call cleared the flags.
    set->terrainRenderer->GetNodes()[0].error = 123.0f;
    terrain.ApplyPendingChanges();
    EXPECT_EQ(set->terrainRenderer->GetNodes()[0].error, 123.0f) << "nothing left to apply";

    // Leaves flag 2 pending, so that the flush after it has something to clear.
    data->NotifyUsers(kTerrainChangedTreeInstances);
    data->NotifyUsers(kTerrainChangedFlushRenderData);
    EXPECT_EQ(terrain.GetCameraRendererCount(), 0u);
    EXPECT_EQ(terrain.GetPendingChangeFlags(), 0) << "8 is not kept and the flush clears the rest";
    // No renderer set is left at this point; the flag is still kept, so gathering does not depend
    // on having sets.
    data->NotifyUsers(kTerrainChangedWillBeDestroyed);
    EXPECT_EQ(terrain.GetPendingChangeFlags(), 256);
}

// The terrain hears each notice before the game object's scripts, which see every flag sent; a
// single tree's change reaches the tree renderers and the scripts as 2.
TEST_F(TerrainComponentTest, ScriptsHearEveryFlagTheTerrainHears)
{
    TerrainData* data = MakeTerrainData();
    GameObject* user = MakeUser("T");
    auto* terrain = static_cast<Terrain*>(AddComponentByName(*user, "Terrain"));
    ASSERT_NE(terrain, nullptr);
    terrain->SetTerrainData(data->GetInstanceID());
    // Both ways lead to one entry: the data's user is the game object, and the terrain component
    // and the scripts on it are reached through that.
    ASSERT_TRUE(data->HasUser(user));
    ASSERT_NE(terrain->GetCameraRenderers({~0u, MakeCameraID()}, true), nullptr);
    // Empties the log of whatever the setup wrote, so the comparison below starts with the first
    // notice.
    test::TakeScriptLog();
    for (const TerrainChangedFlags flags : {kTerrainChangedHeightmap, kTerrainChangedTreeInstances, kTerrainChangedDelayedHeightmap,
                                            kTerrainChangedDetails, kTerrainChangedWillBeDestroyed})
        data->NotifyUsers(flags);
    // 16 stays pending although the detail patches are dropped as soon as the notice arrives.
    EXPECT_EQ(terrain->GetPendingChangeFlags(), 1 | 2 | 4 | 16 | 256);
    // Sends no flag of its own: the scripts see it as 2, the second "T 2" in the log below.
    data->NotifyUsersTreeChanged(0);
    data->NotifyUsers(kTerrainChangedFlushRenderData);
    // The order of the log is the order of the calls, with no notice merged or left out, although
    // the terrain itself gathers the flags into one value.
    EXPECT_EQ(test::TakeScriptLog(), "T 1 T 2 T 4 T 16 T 256 T 2 T 8");
    EXPECT_EQ(terrain->GetCameraRendererCount(), 0u);
}

TEST_F(TerrainComponentTest, LightmapIndicesTravelAsOneWord)
{
    TerrainData* data = MakeTerrainData();
    Terrain& terrain = MakeTerrain(data);
    // The set is made before the indices change, so the loop shows that a setter reaches renderers
    // that already exist.
    CameraRenderers* set = terrain.GetCameraRenderers({~0u, MakeCameraID()}, true);
    ASSERT_NE(set, nullptr);
    // The rows run on one terrain, each starting from the word the last one left. `which` 0 writes
    // the low half and 1 the high half: 7 gives 0xFFFF0007, -1 puts 0xFFFF back, and 3 in the high
    // half gives 0x0003FFFF. -1 and 65535 are both accepted and both end as 0xFFFF; 65536 and -2
    // fall outside the range and log an error.
    const struct
    {
        int32_t value;
        int32_t which;
        uint32_t word;
        bool error;
    } rows[] = {
        {7, 0, 0xFFFF0007u, false},     {-1, 0, 0xFFFFFFFFu, false},   {3, 1, 0x0003FFFFu, false},
        {65535, 1, 0xFFFFFFFFu, false}, {65536, 0, 0xFFFFFFFFu, true}, {-2, 1, 0xFFFFFFFFu, true},
    };
    for (const auto& row : rows)
    {
        // A fresh capture for each row, so the record count belongs to this call alone.
        test::LogCapture log;
        terrain.SetLightmapIndex(row.value, row.which);
        EXPECT_EQ(terrain.GetLightmapIndices(), row.word) << row.value;
        EXPECT_EQ(set->terrainRenderer->GetLightmapIndex(), uint16_t(row.word & 0xFFFF)) << row.value;
        EXPECT_EQ(set->terrainRenderer->GetRealtimeLightmapIndex(), uint16_t(row.word >> 16)) << row.value;
        EXPECT_EQ(set->detailRenderer->GetLightmapIndex(1), uint16_t(row.word >> 16)) << row.value;
        const std::vector<test::CapturedRecord> records = log.Records();
        ASSERT_EQ(records.size(), row.error ? 1u : 0u) << row.value;
        if (row.error)
        {
            EXPECT_EQ(records[0].message, "Lightmap index must be less than 65535");
        }
    }
    // The realtime rectangle inside the dynamic UV rectangle, by hand: s = (0.5, 0.25, 0.1, 0.2),
    // u = (2, 4, 0.5, 0.25): (1, 1, 0.35, 0.2625).
    terrain.SetLightmapScaleOffset(Vector4f(0.5f, 0.25f, 0.1f, 0.2f), 1);
    // Only the first vector takes part in the effective rectangle below; the second is the
    // chunk's.
    terrain.SetDynamicUVST(Vector4f(2.0f, 4.0f, 0.5f, 0.25f), Vector4f(1.0f, 1.0f, 0.0f, 0.0f));
    // The scales multiply: 0.5 x 2 = 1 and 0.25 x 4 = 1. The offset is the dynamic offset scaled
    // by the lightmap's scale plus the lightmap's own offset: 0.5 x 0.5 + 0.1 = 0.35 and 0.25 x
    // 0.25 + 0.2 = 0.2625.
    const Vector4f effective = set->terrainRenderer->GetRealtimeLightmapScaleOffset();
    EXPECT_FLOAT_EQ(effective.x, 1.0f);
    EXPECT_FLOAT_EQ(effective.y, 1.0f);
    EXPECT_FLOAT_EQ(effective.z, 0.35f);
    EXPECT_FLOAT_EQ(effective.w, 0.2625f);
    EXPECT_EQ(set->detailRenderer->GetLightmapScaleOffset(1), effective);
}

TEST_F(TerrainComponentTest, SettersClampAndWarn)
{
    Terrain& terrain = MakeTerrain(nullptr);
    // Each channel is clamped to 0..1 and then rounded to a byte: 1.2 becomes 255, -1 becomes 0,
    // and 0.5 x 255 = 127.5 rounds up to 128.
    terrain.SetLegacySpecular(ColorRGBA(1.2f, 0.5f, -1.0f, 1.0f));
    EXPECT_EQ(terrain.GetLegacySpecular(), ColorRGBA32(255, 128, 0, 255));
    {
        test::LogCapture log;
        // 0 is itself out of range, so the smallest multiplier the terrain can hold after this
        // call is 0.001.
        terrain.SetTreeLODBiasMultiplier(0.0f);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "treeLODBiasMultiplier must be greater than 0. Clamp to 0.001.");
        EXPECT_EQ(terrain.GetTreeLODBiasMultiplier(), 0.001f);
    }
    terrain.SetDetailObjectDensity(3.0f);
    EXPECT_EQ(terrain.GetDetailObjectDensity(), 1.0f);
    terrain.SetDetailObjectDensity(-1.0f);
    EXPECT_EQ(terrain.GetDetailObjectDensity(), 0.0f);
    {
        test::LogCapture log;
        // Without data the answer is 0 and the message is logged, so a caller cannot tell this
        // from a real height of 0 by the value alone.
        EXPECT_EQ(terrain.SampleHeight(Vector3f(1.0f, 2.0f, 3.0f)), 0.0f);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Terrain has no valid TerrainData!");
    }
}

// The far corner's height is the last sample's world height: sample value / 32766 x height.
TEST_F(TerrainComponentTest, SampleHeightAtTheFarCornerIsTheLastSample)
{
    TerrainData* data = MakeTerrainData(33);
    data->GetHeightmap().SetSize(Vector3f(64.0f, 30.0f, 48.0f));
    // A sawtooth in 0..1 with a period of 97 samples. It does not fit the row length of 33, so
    // neighbouring rows differ and a mistaken row or column shows up as another height.
    std::vector<float> heights(33 * 33);
    for (size_t k = 0; k < heights.size(); ++k)
        heights[k] = float(k % 97) / 97.0f;
    data->GetHeightmap().SetHeights(0, 0, 33, 33, heights.data());
    Terrain& terrain = MakeTerrain(data, Vector3f(10.0f, 5.0f, -20.0f));
    // The stored sample is the nearest integer of h x 32766.
    const float last = std::round(heights.back() * 32766.0f) / 32766.0f * 30.0f;
    // World (74, 28) less the terrain's (10, -20) is (64, 48), exactly the far corner. The
    // terrain's own y of 5 is not part of the expected value, and the point's y plays no role.
    EXPECT_NEAR(terrain.SampleHeight(Vector3f(74.0f, 0.0f, 28.0f)), last, 1e-4f);
    const AABB bounds = terrain.GetWorldBounds();
    // The centre is the terrain's position plus half its size, so the position is its corner and
    // not its middle.
    EXPECT_NEAR(bounds.GetCenter().x, 10.0f + 32.0f, 1e-4f);
    EXPECT_NEAR(bounds.GetCenter().z, -20.0f + 24.0f, 1e-4f);
}

TEST_F(TerrainComponentTest, TheUnitQuadMesh)
{
    Terrain& terrain = MakeTerrain(nullptr);
    Mesh* mesh = terrain.GetUnitQuadMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(terrain.GetUnitQuadMesh(), mesh) << "made once";
    EXPECT_EQ(uint32_t(mesh->GetHideFlags()), 61u);
    ASSERT_EQ(mesh->GetVertexCount(), 4u);
    // A unit square in the XZ plane, with x running fastest; the index list below depends on this
    // order.
    const Vector3f expected[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)};
    Vector3f positions[4];
    mesh->GetVertices(positions);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(positions[k], expected[k]) << k;
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, 0, false);
    // Two triangles that share the edge from vertex 1 to vertex 2 and wind the same way.
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
}

// A mesh tree prototype, so that the tree renderers hold nodes.
GameObject* MakeTreePrefab(test::DetailTestBase& base, std::vector<InstanceID>& objects, Mesh* mesh, Material* material)
{
    (void)base;
    // Builds the least that a mesh tree needs: a root with a filter for the mesh and a renderer
    // with one material. It is recorded for the teardown like every other object.
    GameObject* root = test::MakeHierarchyNode("MeshTree", nullptr);
    objects.push_back(root->GetInstanceID());
    static_cast<MeshFilter*>(AddComponentByName(*root, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
    auto* renderer = static_cast<Renderer*>(AddComponentByName(*root, "MeshRenderer"));
    // The slot has to exist before slot 0 can be given a material.
    renderer->SetMaterialCount(1);
    renderer->SetMaterialID(0, material->GetInstanceID());
    return root;
}

// With no trees before, every tree renderer is made anew (the multiplier the terrain holds);
// with trees, the existing renderer takes the new one.
TEST_F(TerrainComponentTest, AddTreeInstanceRebuildsOnlyFromEmpty)
{
    TerrainData* data = MakeTerrainData();
    Mesh* mesh = MakeMesh({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {}, {}, {}, {{0, 1, 2}}});
    GameObject* prefab = MakeTreePrefab(*this, objects, mesh, MakeMaterial(nullptr));
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    Terrain& terrain = MakeTerrain(data);
    // The set is made while the data holds no trees; the first AddTreeInstance needs that state to
    // take its rebuilding branch.
    CameraRenderers* set = terrain.GetCameraRenderers({~0u, MakeCameraID()}, true);
    ASSERT_NE(set, nullptr);
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    // 7 differs from the terrain's own multiplier of 1, so it marks this one renderer. A renderer
    // made anew takes 1 from the terrain, one that is appended to keeps the 7.
    set->treeRenderer->SetLODBiasMultiplier(7.0f);
    terrain.AddTreeInstance(tree);
    // The renderer is read through `set` again, since the set stayed and the tree renderer in it
    // was replaced.
    EXPECT_EQ(set->treeRenderer->GetLODBiasMultiplier(), 1.0f) << "made anew";
    EXPECT_EQ(set->treeRenderer->GetInstanceNodes().size(), 1u);
    // Marks the new renderer in turn. Now one tree is present, so the second call must keep it and
    // only add a node.
    set->treeRenderer->SetLODBiasMultiplier(7.0f);
    tree.position = Vector3f(0.25f, 0.0f, 0.75f);
    terrain.AddTreeInstance(tree);
    EXPECT_EQ(set->treeRenderer->GetLODBiasMultiplier(), 7.0f) << "appended to";
    EXPECT_EQ(set->treeRenderer->GetInstanceNodes().size(), 2u);
}

// Enabling registers the game object as a user and makes a material set; disabling undoes
// both; a data change moves the user registration.
TEST_F(TerrainComponentTest, EnablingRegistersTheUserAndTheMaterials)
{
    TerrainData* first = MakeTerrainData();
    TerrainData* second = MakeTerrainData();
    Terrain& terrain = MakeTerrain(first);
    ASSERT_TRUE(terrain.IsRegistered());
    EXPECT_TRUE(first->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_NE(terrain.GetSplatMaterialSet(), nullptr);
    // An enabled terrain leaves the old data and joins the new one in the same call, so it is
    // never a user of both.
    terrain.SetTerrainData(second->GetInstanceID());
    EXPECT_FALSE(first->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_TRUE(second->HasUser(terrain.GetGameObjectPtr()));
    // Everything that enabling set up goes: the registration, the entry in the data's users and
    // the material set.
    terrain.SetEnabled(false);
    EXPECT_FALSE(terrain.IsRegistered());
    EXPECT_FALSE(second->HasUser(terrain.GetGameObjectPtr()));
    EXPECT_EQ(terrain.GetSplatMaterialSet(), nullptr);
    terrain.SetTerrainData(first->GetInstanceID());
    EXPECT_FALSE(first->HasUser(terrain.GetGameObjectPtr())) << "not registered: the users stay";
    // Enabling registers with the data assigned last, here the one set while the component was
    // off.
    terrain.SetEnabled(true);
    EXPECT_TRUE(first->HasUser(terrain.GetGameObjectPtr()));
}

// The binary form by hand (both byte orders), written back the same; the type tree row by row.
void WriteTerrainFields(test::HandWrittenBytes& b, int32_t dataID, int32_t materialID)
{
    // Writes the terrain's own fields in their stored order; the tests write the component's
    // header before calling it. The values differ where possible, so that two swapped fields show.
    // Changing the order, a width or an Align here breaks the match with the field table in
    // TheTypeTreeFollowsTheFieldTable.
    b.Reference(dataID, 0);
    // Tree distance, billboard distance, cross-fade length and full LOD count; then detail
    // distance and density; then pixel error, splat map distance and maximum LOD.
    b.Float(100.0f).Float(40.0f).Float(3.0f).Int32(12).Float(60.0f).Float(0.5f).Float(4.0f).Float(700.0f).Int32(2);
    // Three one-byte flags, then padding to the next multiple of four before the integers. The
    // mixed values 0, 1, 0 would reveal a shift by one.
    b.UInt8(0).UInt8(1).UInt8(0).Align();
    b.Int32(2).Int32(2);
    // Written as single bytes and not as one integer, because the colour keeps its byte order even
    // in the swapped form.
    b.UInt8(10).UInt8(20).UInt8(30).UInt8(40);
    b.Float(0.25f).Reference(materialID, 0);
    // Two 16-bit indices fill four bytes, so no padding follows. Read back as one word they give
    // 0xFFFF0003.
    b.UInt16(3).UInt16(0xFFFF);
    b.Float(0.5f).Float(0.5f).Float(0.125f).Float(0.25f);
    b.Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f);
    // Sixteen different bytes, 0 to 45 in steps of 3, so a swapped or shifted hash cannot pass.
    for (int k = 0; k < 16; ++k)
        b.UInt8(uint8_t(k * 3));
    b.UInt8(0).Align();
    b.Float(1.0f).Float(1.0f).Float(0.5f).Float(0.0f);
    b.Float(0.5f).Float(0.5f).Float(0.25f).Float(0.75f);
}

TEST_F(TerrainComponentTest, TheStoredFormReadsInBothByteOrders)
{
    TerrainData* data = MakeTerrainData();
    // The same values in little-endian and big-endian order, each read into a new terrain, so
    // nothing is left over from the round before.
    for (const bool big : {false, true})
    {
        Terrain& terrain = MakeTerrain(nullptr);
        test::HandWrittenBytes bytes(big);
        // Component: the game object reference; Behaviour: the enabled byte, aligned.
        bytes.Reference(terrain.GetGameObjectPtr()->GetInstanceID(), 0).UInt8(1).Align();
        WriteTerrainFields(bytes, data->GetInstanceID(), 0);
        const dynamic_array<uint8_t> stored = bytes.ToArray();
        // Only the big-endian bytes need the swapping reader; the test thus counts on a
        // little-endian host.
        const uint64_t read = big ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(stored, terrain, kTransferOptionSwapEndianess)
                                  : test::ReadObjectBytes(stored, terrain);
        // Every byte has to be used up; a shorter read would mean a field or some padding was
        // missed.
        EXPECT_EQ(read, stored.size()) << big;
        EXPECT_EQ(terrain.GetTerrainDataID(), data->GetInstanceID());
        EXPECT_EQ(terrain.m_TreeDistance, 100.0f);
        EXPECT_EQ(terrain.m_TreeMaximumFullLODCount, 12);
        EXPECT_EQ(terrain.m_HeightmapMaximumLOD, 2);
        EXPECT_FALSE(terrain.m_CastShadows);
        EXPECT_TRUE(terrain.m_DrawHeightmap);
        EXPECT_FALSE(terrain.m_DrawTreesAndFoliage);
        EXPECT_EQ(terrain.GetMaterialType(), 2);
        EXPECT_EQ(terrain.GetLegacySpecular(), ColorRGBA32(10, 20, 30, 40)) << "the bytes keep their order " << big;
        EXPECT_EQ(terrain.GetLightmapIndices(), 0xFFFF0003u);
        EXPECT_EQ(terrain.GetLightmapScaleOffset(1), Vector4f(1.0f, 2.0f, 3.0f, 4.0f));
        // The top byte of the second half is the last of the sixteen stored bytes: 15 x 3 = 45.
        EXPECT_EQ(terrain.m_ExplicitProbeSetHash.hash2 >> 56, 45u) << "the sixteen bytes in order";
        EXPECT_FALSE(terrain.m_BakeLightProbesForTrees);
        EXPECT_EQ(terrain.GetChunkDynamicUVST(), Vector4f(0.5f, 0.5f, 0.25f, 0.75f));
        const dynamic_array<uint8_t> written = test::WriteObjectBytes(terrain);
        // Writing uses the host's order whatever was read, so the expected bytes are little-endian
        // in both rounds.
        test::HandWrittenBytes little(false);
        little.Reference(terrain.GetGameObjectPtr()->GetInstanceID(), 0).UInt8(1).Align();
        WriteTerrainFields(little, data->GetInstanceID(), 0);
        EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), little.Get());
    }
}

TEST_F(TerrainComponentTest, TheTypeTreeFollowsTheFieldTable)
{
    Terrain& terrain = MakeTerrain(nullptr);
    TypeTree tree;
    test::BuildObjectTypeTree(terrain, tree);
    std::vector<test::NodeRow> rows;
    // Turns the tree into a flat list in stored order, each row with its depth, so it can be
    // compared as a plain vector.
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(tree.Root().Node().version, 3);
    std::vector<test::NodeRow> top;
    // Keeps all direct fields, but of their children only "rgba" and the first and last component
    // of each vector. The inner rows of references and of the hash are left out, to keep the table
    // short.
    for (const test::NodeRow& row : rows)
        if (row.depth == 1 || (row.depth == 2 && (row.name == "rgba" || row.name == "x" || row.name == "w")))
            top.push_back(row);
    // The flag combinations that come up again and again. kAlign stands on the last field of a run
    // of bytes, as on m_DrawTreesAndFoliage, where WriteTerrainFields pads after the third flag.
    constexpr uint32_t kAlign = 0x4000, kHidden = 0x800001, kVector = 0xA00001;
    // Each row holds depth, name, type, size in bytes and flags, in the order of the stored
    // fields.
    const std::vector<test::NodeRow> expected = {
        {1, "m_GameObject", "PPtr<GameObject>", 12, 0x41},
        {1, "m_Enabled", "UInt8", 1, 0x4101},
        {1, "m_TerrainData", "PPtr<TerrainData>", 12, 0},
        {1, "m_TreeDistance", "float", 4, 0},
        {1, "m_TreeBillboardDistance", "float", 4, 0},
        {1, "m_TreeCrossFadeLength", "float", 4, 0},
        {1, "m_TreeMaximumFullLODCount", "int", 4, 0},
        {1, "m_DetailObjectDistance", "float", 4, 0},
        {1, "m_DetailObjectDensity", "float", 4, 0},
        {1, "m_HeightmapPixelError", "float", 4, 0},
        {1, "m_SplatMapDistance", "float", 4, 0},
        {1, "m_HeightmapMaximumLOD", "int", 4, 0},
        {1, "m_CastShadows", "bool", 1, 0},
        {1, "m_DrawHeightmap", "bool", 1, 0},
        {1, "m_DrawTreesAndFoliage", "bool", 1, kAlign},
        {1, "m_ReflectionProbeUsage", "int", 4, 0},
        {1, "m_MaterialType", "int", 4, 0},
        {1, "m_LegacySpecular", "ColorRGBA", 4, 0},
        {2, "rgba", "unsigned int", 4, 1},
        {1, "m_LegacyShininess", "float", 4, 0},
        {1, "m_MaterialTemplate", "PPtr<Material>", 12, 0},
        {1, "m_LightmapIndex", "UInt16", 2, kHidden},
        {1, "m_LightmapIndexDynamic", "UInt16", 2, kHidden},
        {1, "m_LightmapTilingOffset", "Vector4f", 16, kVector},
        {2, "x", "float", 4, kVector},
        {2, "w", "float", 4, kVector},
        {1, "m_LightmapTilingOffsetDynamic", "Vector4f", 16, kVector},
        {2, "x", "float", 4, kVector},
        {2, "w", "float", 4, kVector},
        {1, "m_ExplicitProbeSetHash", "Hash128", 16, kHidden},
        {1, "m_BakeLightProbesForTrees", "bool", 1, kAlign},
        {1, "m_DynamicUVST", "Vector4f", 16, kVector},
        {2, "x", "float", 4, kVector},
        {2, "w", "float", 4, kVector},
        {1, "m_ChunkDynamicUVST", "Vector4f", 16, kVector},
        {2, "x", "float", 4, kVector},
        {2, "w", "float", 4, kVector},
    };
    EXPECT_EQ(top, expected);
}

// A version-2 layout: the template alone picks the material type.
struct TerrainVersion2
{
    // Holds just enough fields to read a terrain: the header and the two that the upgrade looks
    // at. Since the stored tree is matched by name, the fields left out are simply missing.
    PPtr<GameObject> gameObject;
    uint8_t enabled = 1;
    PPtr<Material> materialTemplate;
    int32_t materialType = 0;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version stored here is what makes the reader take the upgrade path; the current one
        // is 3.
        transfer.SetVersion(2);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(materialType, "m_MaterialType");
        transfer.Transfer(materialTemplate, "m_MaterialTemplate");
    }
};

TEST_F(TerrainComponentTest, VersionTwoPicksTheMaterialTypeFromTheTemplate)
{
    Material* material = MakeMaterial(nullptr);
    for (const bool withTemplate : {true, false})
    {
        Terrain& terrain = MakeTerrain(nullptr);
        TerrainVersion2 layout;
        layout.gameObject = PPtr<GameObject>(terrain.GetGameObjectPtr());
        // 0 is neither of the expected results, 3 and 1, so the stored type clearly has no say.
        layout.materialType = 0;
        layout.materialTemplate = PPtr<Material>::FromInstanceID(withTemplate ? material->GetInstanceID() : 0);
        test::StoredLayoutImage<TerrainVersion2> image(layout, "Terrain");
        // All bits set is the value for a failed read.
        EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, terrain), ~uint64_t(0));
        EXPECT_EQ(terrain.GetMaterialType(), withTemplate ? 3 : 1);
        EXPECT_EQ(terrain.GetMaterialTemplateID(), withTemplate ? material->GetInstanceID() : 0);
        EXPECT_EQ(terrain.GetTerrainDataID(), 0) << "a missing field is not handed over";
    }
}

// --- Detail rendering ---

Matrix4x4f WorldToClip(const Vector3f& eye, float yaw, float pitch, float fov)
{
    // The forward direction: yaw 0 and pitch 0 look along +z, yaw of a quarter turn along +x, and
    // a positive pitch looks down.
    const Vector3f f(std::sin(yaw) * std::cos(pitch), -std::sin(pitch), std::cos(yaw) * std::cos(pitch));
    // The right vector is world up cross forward: at yaw 0, (0, 1, 0) x (0, 0, 1) = (1, 0, 0). Its
    // length is cos(pitch), so it must be normalised, and a view straight up or down is not
    // allowed because the length would be 0.
    Vector3f r = Cross(Vector3f(0.0f, 1.0f, 0.0f), f);
    r = r / Magnitude(r);
    const Vector3f u = Cross(f, r);
    Matrix4x4f view = Matrix4x4f::identity;
    // The third row is minus forward: in view space the camera looks down the negative z axis, as
    // the projection expects.
    const Vector3f rows[3] = {r, u, -f};
    for (int k = 0; k < 3; ++k)
    {
        view.Get(k, 0) = rows[k].x;
        view.Get(k, 1) = rows[k].y;
        view.Get(k, 2) = rows[k].z;
        // Moves the eye to the origin: a rotated point less the rotated eye position.
        view.Get(k, 3) = -Dot(rows[k], eye);
    }
    Matrix4x4f projection;
    projection.SetPerspective(fov, 1.5f, 0.3f, 1000.0f);
    // The product is projection times view, so a world point goes through the view first.
    projection *= view;
    return projection;
}

// Adds to TerrainComponentTest a script mapper that lists the detail shaders by name, and a
// terrain whose grass is dense enough to test against. Tests that need change notices reach the
// renderer through a Terrain; the others build a DetailRenderer straight from the data's ID.
class DetailRendererTest : public TerrainComponentTest
{
protected:
    void SetUp() override
    {
        TerrainComponentTest::SetUp();
        // A script mapper of its own that lists the three detail shaders.
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = test::ProduceForTest<ScriptMapper>();
        // In the slot before any renderer is made, so that a lookup of the detail shaders goes to
        // this mapper.
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ScriptMapper* mapper = m_Mapper;
        const char* names[3] = {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                "Hidden/TerrainEngine/Details/WavingDoublePass"};
        for (int k = 0; k < 3; ++k)
        {
            // With m_BillboardUsable false the billboard shader is still listed under its name but
            // has no runtime, so it is found and yet cannot be used.
            ShaderRuntime* runtime = k == 0 && !m_BillboardUsable
                                         ? nullptr
                                         : test::MakeTestRuntime(names[k], {test::MakeTestSubShader(0, {test::TestPassDesc{}})});
            Shader* s = test::MakeTestShader(names[k], runtime);
            objects.push_back(s->GetInstanceID());
            mapper->AddShader(s);
        }
    }

    // A 16 x 16-patch terrain of 96 x 96 with grass of all three modes in a scattered pattern.
    TerrainData* MakeDetailTerrain()
    {
        TerrainData* data = MakeTerrainData(65);
        // 96 units over 16 patches make each patch 6 x 6 units.
        data->GetHeightmap().SetSize(Vector3f(96.0f, 10.0f, 96.0f));
        DetailDatabase& details = data->GetDetailDatabase();
        Texture2D* texture = MakeTexture(4, 4, ColorRGBA32(40, 200, 40, 255));
        Mesh* mesh = MakeMesh({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
                               {Vector3f(0, 0, 1), Vector3f(0, 0, 1), Vector3f(0, 0, 1)},
                               {},
                               {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1)},
                               {{0, 1, 2}}});
        const std::vector<InstanceID> materials = {MakeMaterial(texture)->GetInstanceID()};
        // The position in this array is the layer number used below: layer 0 is billboard grass,
        // layer 1 a lit mesh and layer 2 waving grass.
        const DetailPrototype prototypes[3] = {GrassPrototype(texture, kDetailModeBillboard),
                                               MeshPrototype(MakePrototypeObject(mesh, &materials), kDetailModeLit),
                                               GrassPrototype(texture, kDetailModeWaving)};
        details.SetDetailPrototypes(prototypes, 3);
        // 16 patches of 4 cells a side give the 64 x 64 cells that each layer is filled with.
        details.SetDetailResolution(16, 4);
        for (int layer = 0; layer < 3; ++layer)
        {
            // `x / 4` and `y / 4` are the patch, so the first condition picks whole patches for a
            // layer and the second every third diagonal of cells in them, with a count of 1 or 2.
            // Patch (0, 0) gives 0, 1 and 2 and holds all three layers; patch (1, 0) gives 2, 3
            // and 4 and holds only layer 0. Many patches thus lack a mesh in some mode, which the
            // tests need.
            std::vector<int32_t> counts(64 * 64, 0);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x)
                    if (((x / 4) * 7 + (y / 4) * 3 + layer) % 5 < 3 && (x + y + layer) % 3 == 0)
                        counts[size_t(x + 64 * y)] = 1 + (x + layer) % 2;
            details.SetLayer(0, 0, 64, 64, layer, counts.data(), counts.size());
        }
        return data;
    }

    // The model's input: the grid and every non-empty patch's bounds per mode (built straight
    // from the database, not through the renderer).
    static void DescribeGrid(TerrainData& data, const Vector3f& position, bool billboards, std::ostringstream& out)
    {
        DetailDatabase& details = data.GetDetailDatabase();
        const Vector3f size = data.GetHeightmap().GetSize();
        // The first line of the model's input: grid size, terrain extent, position and whether
        // billboards are drawn. The Python side reads these fields by position, so both must
        // change together.
        out << "grid 16 " << size.x << " " << size.z << " " << position.x << " " << position.y << " " << position.z << " "
            << (billboards ? 1 : 0) << "\n";
        for (int z = 0; z < 16; ++z)
            for (int x = 0; x < 16; ++x)
            {
                // A patch without any detail gets no line, and the model has to treat it as
                // absent.
                if (details.IsPatchEmpty(x, z))
                    continue;
                for (int mode = 0; mode < 3; ++mode)
                {
                    // Gives null when the patch has nothing in this mode, which is written as
                    // "none" and differs from a patch not listed at all. The density of 1 must
                    // equal the one passed to Render, or the bounds would differ.
                    Mesh* mesh = details.CreatePatchMesh(x, z, size, DetailRenderMode(mode), 1.0f);
                    out << "patch " << x << " " << z << " " << mode;
                    if (mesh == nullptr)
                        out << " none\n";
                    else
                    {
                        const AABB& b = mesh->GetBounds();
                        // The bounds are held as centre and half size; the model wants the lowest
                        // and highest corner.
                        const Vector3f lo = b.GetCenter() - b.GetExtent(), hi = b.GetCenter() + b.GetExtent();
                        out << " " << lo.x << " " << lo.y << " " << lo.z << " " << hi.x << " " << hi.y << " " << hi.z << "\n";
                        // The mesh was made only to be measured and belongs to this loop.
                        DestroyObjectImmediate(mesh);
                    }
                }
            }
    }

    void TearDown() override
    {
        // The base destroys the objects first, while this mapper is still in the slot; only then
        // is the old one put back and this one deleted.
        TerrainComponentTest::TearDown();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        Object::Delete(m_Mapper);
    }

    // SetUp reads this while making the shaders, so a derived fixture must change it before
    // calling SetUp.
    bool m_BillboardUsable = true;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
};

// 40 cameras around and far outside the terrain, collecting on and off: built, drawn and
// released entries and the drawn keys in order equal the model's.
TEST_F(DetailRendererTest, RangeAndVisibilityMatchTheModel)
{
    TerrainData* data = MakeDetailTerrain();
    const Vector3f position(-10.0f, 2.0f, 5.0f);
    for (const bool collect : {true, false})
    {
        // One renderer serves all 40 cameras of a round, because built and released entries depend
        // on what the earlier calls left behind.
        DetailRenderer renderer(data->GetInstanceID(), position);
        std::ostringstream input;
        // Nine significant digits bring a float back unchanged from its text, so the model works
        // on the same values as the engine.
        input.precision(9);
        DescribeGrid(*data, position, true, input);
        std::vector<std::string> engine;
        for (int k = 0; k < 40; ++k)
        {
            const float angle = float(k) * 0.7f;
            // The first 30 cameras go from 20 to 107 units from the terrain's centre, the last 10
            // from 200 to 560, far beyond every draw distance used.
            const float radius = k < 30 ? 20.0f + 3.0f * float(k) : 200.0f + 40.0f * float(k - 30);
            DetailRenderCamera camera;
            camera.position =
                Vector3f(position.x + 48.0f + radius * std::cos(angle), 6.0f + float(k % 4), position.z + 48.0f + radius * std::sin(angle));
            const float yaw = angle + 3.14159265f + 0.3f * float(k % 3 - 1);
            camera.worldToClip = WorldToClip(camera.position, yaw, 0.2f, 50.0f);
            camera.cameraInstanceID = 9001;
            camera.sceneCullingMask = ~uint64_t(0);
            // Every fifth camera sees only 4 units, less than a patch; the others see between 25
            // and 61.
            const float distance = k % 5 == 0 ? 4.0f : 25.0f + float(k % 7) * 6.0f;
            renderer.Render(camera, 0, collect, distance, 1.0f);
            const DetailRenderStats& stats = renderer.GetLastStats();
            // Each call gives one line of counts, followed by a line for each visible entry by
            // mode and key. The comparison is on text, so the wording and the spaces are part of
            // the agreement with the model.
            engine.push_back("call " + std::to_string(stats.built) + " " + std::to_string(stats.drawn) + " " +
                             std::to_string(stats.released));
            for (int mode = 0; mode < 3; ++mode)
                for (const auto& [key, entry] : renderer.GetEntries(DetailRenderMode(mode)))
                    if (entry.visible)
                        engine.push_back("draw " + std::to_string(mode) + " " + std::to_string(key));
            input << "call " << camera.position.x << " " << camera.position.y << " " << camera.position.z << " " << distance << " "
                  << (collect ? 1 : 0);
            // The matrix goes out row by row, sixteen numbers at the end of the call's line.
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                    input << " " << camera.worldToClip.Get(row, col);
            input << "\n";
            if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            {
                // The list is missing when nothing was drawn, which counts as 0. Clearing the
                // cache after each call keeps one camera's renderers out of the next count.
                const CameraScopedNodeList* list = cache->Find(9001);
                EXPECT_EQ(list != nullptr ? int(list->size()) : 0, stats.drawn) << "one renderer per drawn entry";
                cache->ClearAll();
            }
        }
        // The model runs once on the whole sequence, as it also has to carry its entries from call
        // to call.
        std::istringstream answer(test::RunPythonFixture(MORIX_TERRAIN_FIXTURES "/detail_render_reference.py", {}, input.str()));
        std::vector<std::string> model;
        for (std::string line; std::getline(answer, line);)
            model.push_back(line);
        // An empty answer means the script gave nothing, which is reported here before the long
        // comparison.
        ASSERT_FALSE(model.empty()) << "the model ran";
        EXPECT_EQ(engine, model) << "collect " << collect;
        int drawnTotal = 0;
        for (const std::string& line : model)
            drawnTotal += line.rfind("draw ", 0) == 0 ? 1 : 0;
        // Keeps the test honest: engine and model would also agree if no camera saw any grass.
        EXPECT_GT(drawnTotal, 20) << "the cameras see grass";
    }
}

// A camera 10 patches outside with a small distance builds nothing when collecting and every
// non-empty patch's meshes (drawing none) when not.
TEST_F(DetailRendererTest, AFarCameraBuildsNothingOnlyWhenCollecting)
{
    TerrainData* data = MakeDetailTerrain();
    int nonEmpty = 0;
    for (int z = 0; z < 16; ++z)
        for (int x = 0; x < 16; ++x)
            nonEmpty += data->GetDetailDatabase().IsPatchEmpty(x, z) ? 0 : 1;
    // Makes sure the expected count of 3 x nonEmpty below is well away from 0.
    ASSERT_GT(nonEmpty, 50);
    DetailRenderCamera camera;
    // 60 units left of the edge at 6 units a patch is 10 patches.
    camera.position = Vector3f(-60.0f, 5.0f, 48.0f);
    // A yaw of a quarter turn looks along +x, straight at the terrain, so the distance of 2 is
    // what rules the patches out and not the direction.
    camera.worldToClip = WorldToClip(camera.position, 1.5707963f, 0.0f, 60.0f);
    camera.cameraInstanceID = 9002;
    for (const bool collect : {true, false})
    {
        DetailRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
        renderer.Render(camera, 0, collect, 2.0f, 1.0f);
        // Without collecting, each non-empty patch gets an entry in all three modes, also in a
        // mode for which it has no mesh.
        EXPECT_EQ(renderer.GetLastStats().built, collect ? 0 : 3 * nonEmpty);
        EXPECT_EQ(renderer.GetLastStats().drawn, 0);
    }
}

// The six vectors of the last mode, the lit mode's zero wave amount, the wave time frozen outside
// play mode; moving away releases and moving back rebuilds the same meshes; SetLayer rebuilds
// only the edited patch.
TEST_F(DetailRendererTest, VectorsWaveTimeAndRebuilds)
{
    TerrainData* data = MakeDetailTerrain();
    // Through a terrain, so that the data's change notices reach the renderer.
    Terrain& terrain = MakeTerrain(data);
    CameraRenderers* set = terrain.GetCameraRenderers({~0u, MakeCameraID()}, true);
    ASSERT_NE(set, nullptr);
    DetailRenderer& renderer = *set->detailRenderer;
    DetailRenderCamera camera;
    camera.position = Vector3f(48.0f, 8.0f, 20.0f);
    camera.right = Vector3f(1.0f, 0.0f, 0.0f);
    camera.up = Vector3f(0.0f, 1.0f, 0.0f);
    camera.worldToClip = WorldToClip(camera.position, 0.0f, 0.3f, 70.0f);
    camera.cameraInstanceID = 9003;
    // Play mode has to be off before the first call, so that `frozen` is a time that has not
    // moved.
    SetPlayModeActive(false);
    renderer.Render(camera, 3, true, 30.0f, 1.0f);
    const float frozen = renderer.GetWaveTime();
    // The frame and the time do advance; only the play mode holds the wave still.
    TimeManagerInstance()->Update();
    renderer.Render(camera, 3, true, 30.0f, 1.0f);
    EXPECT_EQ(renderer.GetWaveTime(), frozen) << "no play mode, no waving";
    EXPECT_EQ(renderer.GetRenderCount(), 2);
    // Defaults of the database: speed 0.5, amount 0.5.
    EXPECT_EQ(renderer.GetLastWaveAndDistance(kDetailModeLit), Vector4f(frozen, 0.2f, 0.0f, 900.0f));
    // The last component is the squared draw distance, 30 x 30 = 900. The third is the wave
    // amount, which the lit mode above has at 0.
    EXPECT_EQ(renderer.GetLastWaveAndDistance(kDetailModeWaving), Vector4f(frozen, 0.2f, 3.0f, 900.0f));
    EXPECT_EQ(renderer.GetLastWaveAndDistance(kDetailModeBillboard), Vector4f(frozen, 0.2f, 3.0f, 900.0f));
    SetPlayModeActive(true);
    TimeManagerInstance()->Update();
    renderer.Render(camera, 3, true, 30.0f, 1.0f);
    const float dt = TimeManagerInstance()->GetDeltaTime();
    // The wave moves by speed x frame time x 0.05; with a speed of 0.5 and a frame of 0.1 s that
    // is 0.0025. One step only, as the two earlier calls added nothing.
    EXPECT_FLOAT_EQ(renderer.GetWaveTime(), frozen + 0.5f * dt * 0.05f);

    ASSERT_NE(GetCameraScopedSceneCache(), nullptr);
    const CameraScopedNodeList* list = GetCameraScopedSceneCache()->Find(9003);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->size(), 0u);
    // The modes are queued in the order billboard, lit, waving, so the last node belongs to the
    // waving mode. The cast relies on the detail renderer being the only one that queued anything
    // for camera 9003.
    const auto* queued = static_cast<const MeshIntermediateRenderer*>(list->GetNodes().back().renderer);
    ASSERT_NE(queued->GetOwnProperties(), nullptr);
    const ShaderPropertyStore& block = *queued->GetOwnProperties();
    // A missing property gives -9 in each component, which no expected vector holds, so it cannot
    // be taken for a real zero.
    const auto vectorOf = [&](const char* name) {
        const int32_t at = block.FindEntry(FastPropertyName(name).GetId(), kShaderPropertyVector);
        return at >= 0 ? block.GetVectorAt(at) : Vector4f(-9.0f, -9.0f, -9.0f, -9.0f);
    };
    // The fourth component is one over the squared draw distance, the inverse of the 900 above.
    EXPECT_EQ(vectorOf("_CameraPosition"), Vector4f(48.0f, 8.0f, 20.0f, 1.0f / 900.0f));
    EXPECT_EQ(vectorOf("_CameraRight"), Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(vectorOf("_CameraUp"), Vector4f(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(vectorOf("_WaveAndDistance").z, 3.0f) << "the last queued renderer is of the waving mode";
    EXPECT_EQ(queued->GetLightmapIndex(0), -1);
    // From here on `list`, `queued` and `block` must not be used, as the renderers they point to
    // are gone.
    GetCameraScopedSceneCache()->ClearAll();

    // Away and back.
    std::vector<std::string> before;
    // Key and vertex count are compared, not mesh pointers, because the rebuilt meshes are new
    // objects. An entry without a mesh counts as 0 vertices.
    for (const auto& [key, entry] : renderer.GetEntries(kDetailModeWaving))
        before.push_back(std::to_string(key) + " " + std::to_string(entry.mesh != nullptr ? entry.mesh->GetVertexCount() : 0));
    // Only the position moves; the view matrix stays, so it is the range alone that empties the
    // entries.
    DetailRenderCamera away = camera;
    away.position = Vector3f(500.0f, 8.0f, 500.0f);
    renderer.Render(away, 3, true, 30.0f, 1.0f);
    EXPECT_TRUE(renderer.GetEntries(kDetailModeWaving).empty());
    // `before` holds one mode, while the count covers all three, so only a lower bound is known
    // here.
    EXPECT_GE(renderer.GetLastStats().released, int(before.size())) << "every entry of the waving mode at least";
    renderer.Render(camera, 3, true, 30.0f, 1.0f);
    std::vector<std::string> after;
    for (const auto& [key, entry] : renderer.GetEntries(kDetailModeWaving))
        after.push_back(std::to_string(key) + " " + std::to_string(entry.mesh != nullptr ? entry.mesh->GetVertexCount() : 0));
    EXPECT_EQ(after, before);

    // Edit one cell of patch (8, 2): only that patch's entries go (in every mode) and are
    // rebuilt at the next call.
    const int32_t one = 2;
    // Cell (33, 9) lies in patch (33 / 4, 9 / 4) = (8, 2). The notice runs from the database
    // through the terrain to its detail renderers, which is why this test needs a Terrain.
    data->GetDetailDatabase().SetLayer(8 * 4 + 1, 2 * 4 + 1, 1, 1, 2, &one, 1);
    renderer.Render(camera, 3, true, 30.0f, 1.0f);
    // Keys are x + z x 16, here 40.
    const int32_t key = 8 + 2 * 16;
    const bool present = renderer.GetEntries(kDetailModeWaving).count(key) != 0;
    EXPECT_TRUE(present);
    // The camera has not moved, so every other patch still has its entries and only the three
    // dropped ones are missing.
    EXPECT_EQ(renderer.GetLastStats().built, 3) << "the edited patch, once per mode";
    GetCameraScopedSceneCache()->ClearAll();
}

// Not collecting, a later call leaves the entries outside its range alone: the flags of what the
// last call drew are cleared all the same, also after an edit dropped one of those entries, and a
// reload drops the rest.
TEST_F(DetailRendererTest, FlagsOfTheLastDrawAreClearedAfterEdits)
{
    TerrainData* data = MakeDetailTerrain();
    Terrain& terrain = MakeTerrain(data);
    CameraRenderers* set = terrain.GetCameraRenderers({~0u, MakeCameraID()}, true);
    ASSERT_NE(set, nullptr);
    DetailRenderer& renderer = *set->detailRenderer;
    DetailRenderCamera camera;
    camera.position = Vector3f(48.0f, 8.0f, 20.0f);
    camera.worldToClip = WorldToClip(camera.position, 0.0f, 0.3f, 70.0f);
    camera.cameraInstanceID = 9004;
    // Lists the keys whose flag is set, in the container's own order, so two results can be
    // compared directly.
    const auto visibleKeys = [&](DetailRenderMode mode) {
        std::vector<int32_t> keys;
        for (const auto& [key, entry] : renderer.GetEntries(mode))
            if (entry.visible)
                keys.push_back(key);
        return keys;
    };
    // Without collecting, this call builds the entries of every non-empty patch, near or far. The
    // count of 3 further down depends on that.
    renderer.Render(camera, 0, false, 30.0f, 1.0f);
    const std::vector<int32_t> drawn = visibleKeys(kDetailModeWaving);
    ASSERT_FALSE(drawn.empty());
    // Edit a drawn patch: its entries go while the last call's list still names them.
    const int32_t key = drawn.front(), one = 2;
    // Undoes the key: `key % 16` is the patch's x and `key / 16` its z; times 4 plus 1 gives a
    // cell inside it.
    data->GetDetailDatabase().SetLayer((key % 16) * 4 + 1, (key / 16) * 4 + 1, 1, 1, 2, &one, 1);
    // Checked before the next Render: the notice itself drops the entry and does not wait for a
    // draw.
    EXPECT_EQ(renderer.GetEntries(kDetailModeWaving).count(key), 0u) << "the edited patch's entry went";
    DetailRenderCamera away = camera;
    // Looks towards the terrain from 400 units in front of it, far outside the distance of 30, so
    // nothing may be drawn.
    away.position = Vector3f(48.0f, 8.0f, -400.0f);
    away.worldToClip = WorldToClip(away.position, 0.0f, 0.3f, 70.0f);
    renderer.Render(away, 0, false, 30.0f, 1.0f);
    EXPECT_EQ(renderer.GetLastStats().drawn, 0);
    // Every other entry is still there from the first call, which shows that leaving the range
    // released nothing.
    EXPECT_EQ(renderer.GetLastStats().built, 3) << "the edited patch built again, once per mode";
    for (const DetailRenderMode mode : {kDetailModeBillboard, kDetailModeLit, kDetailModeWaving})
        EXPECT_TRUE(visibleKeys(mode).empty()) << "no flag left over in mode " << int(mode);
    renderer.Render(camera, 0, false, 30.0f, 1.0f);
    std::vector<int32_t> again = visibleKeys(kDetailModeWaving);
    // The edit changed a count in the patch but left it with grass, so the set of drawn patches is
    // the same.
    EXPECT_EQ(again, drawn) << "the same patches drawn from the same place";
    // Drops every entry while the last call's drawn ones are still flagged; the next call has to
    // cope with a list that names entries no longer there.
    renderer.ReloadAllDetails();
    renderer.Render(away, 0, false, 30.0f, 1.0f);
    EXPECT_GT(renderer.GetLastStats().built, 3) << "every entry built anew after the reload";
    for (const DetailRenderMode mode : {kDetailModeBillboard, kDetailModeLit, kDetailModeWaving})
        EXPECT_TRUE(visibleKeys(mode).empty());
    GetCameraScopedSceneCache()->ClearAll();
}

// Runs the detail setup with a billboard shader that is listed but has no runtime, to show that
// one unusable shader does not stop the other modes.
class UnsupportedBillboardTest : public DetailRendererTest
{
protected:
    void SetUp() override
    {
        // Set before the base's SetUp, which reads it while making the shaders; afterwards it
        // would have no effect.
        m_BillboardUsable = false;
        DetailRendererTest::SetUp();
    }
};

TEST_F(UnsupportedBillboardTest, OnlyTheBillboardModeIsSkipped)
{
    TerrainData* data = MakeDetailTerrain();
    DetailRenderer renderer(data->GetInstanceID(), Vector3f(0.0f, 0.0f, 0.0f));
    DetailRenderCamera camera;
    camera.position = Vector3f(48.0f, 8.0f, 20.0f);
    camera.worldToClip = WorldToClip(camera.position, 0.0f, 0.3f, 70.0f);
    camera.cameraInstanceID = 9004;
    renderer.Render(camera, 0, true, 30.0f, 1.0f);
    // Not even an entry without a mesh is made, so the mode is left out before its patches are
    // looked at.
    EXPECT_TRUE(renderer.GetEntries(kDetailModeBillboard).empty()) << "no billboard patch built or tested";
    EXPECT_FALSE(renderer.GetEntries(kDetailModeLit).empty());
    EXPECT_FALSE(renderer.GetEntries(kDetailModeWaving).empty());
    // The lit and waving patches are really drawn and not only built.
    EXPECT_GT(renderer.GetLastStats().drawn, 0);
    GetCameraScopedSceneCache()->ClearAll();
}
} // namespace
} // namespace morix
