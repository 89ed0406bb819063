// The terrain manager's operations through the module's interface record, the module's
// registration, and the per-camera terrain pass's rows (what each terrain submits, neighbour
// links and their warnings, moved terrains).
#include "Modules/Terrain/TerrainManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/CameraProjection.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GI/Enlighten/AlbedoHandOver.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LODCameraPass.h"
#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/ScriptablePipeline/ScriptableCulling.h"
#include "Modules/Terrain/DetailRenderer.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Modules/Terrain/TerrainQuadTree.h"
#include "Modules/Terrain/Tests/DetailTestSupport.h"
#include "Modules/Terrain/Tests/Fixtures/TerrainQuadTreeTestSupport.h"
#include "Modules/Terrain/Tree.h"
#include "Modules/Terrain/TreeRenderer.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace
{
// A live object stands for the camera: sets of a camera that no longer resolves are dropped.
InstanceID s_PassCamera = 0;

// Drives the terrain manager as the engine does, through its interface record and the per-camera
// pass, and reads back the state this leaves in the terrains, the tree renderers and the camera's
// list of submitted nodes. A test usually makes terrains with MakeTerrain, calls RunPass and then
// looks up a terrain's set with SetOf. The camera ID in s_PassCamera ties these steps together:
// pass, submitted list and set lookup all use it as the key. EndFrame empties the submitted lists
// between passes, while the sets stay with their terrains. The manager, the time manager slot and
// the physics interface are global, so a test that replaces one puts it back.
class TerrainManagerTest : public test::DetailTestBase
{
protected:
    void SetUp() override
    {
        // The base fixture goes first because the camera made below is entered in its object list.
        test::DetailTestBase::SetUp();
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = test::ProduceForTest<TimeManager>();
        m_Time->Reset();
        m_Time->ResetTime(true);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        // The fixture's own time manager is reset, installed and then updated once, so each test
        // starts from the same clock whatever ran before it.
        m_Time->Update();
        GameObject* camera = test::MakeHierarchyNode("Camera", nullptr);
        objects.push_back(camera->GetInstanceID());
        // The pass and the set lookups use this ID as their key. It changes with every test, since
        // each one makes its own camera object.
        s_PassCamera = camera->GetInstanceID();
        // SetUp only checks that the manager exists and does not make one. A test that destroys
        // the manager therefore has to create it again before it ends.
        ASSERT_NE(GetTerrainManager(), nullptr) << "the module's initialisation made it";
        ASSERT_EQ(GetTerrainInterface(), &GetTerrainManager()->GetInterface());
    }
    void TearDown() override
    {
        // The submitted lists are emptied before the base fixture tears down, so no list outlives
        // the objects of the test that filled it.
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
        test::DetailTestBase::TearDown();
        // The previous time manager returns to its slot before this test's own is deleted, so the
        // slot never holds a deleted object. The base teardown above still runs with the test's
        // clock installed.
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
    }

    // Looks the record up on each call instead of keeping it, because destroying and creating the
    // manager replaces it. It dereferences without a check, so a manager must exist.
    const TerrainModuleInterface& Record() const { return *GetTerrainInterface(); }

    // Layer and position are set before the component is added, and the data after it. Null data
    // is stored as ID 0; such a terrain is still in the manager's list, which the list and
    // lightmap index tests use to do without a heightmap. The game object's ID goes into the
    // fixture's object list.
    Terrain& MakeTerrain(TerrainData* data, const Vector3f& position, int layer = 0)
    {
        GameObject* gameObject = test::MakeHierarchyNode("Terrain", nullptr);
        objects.push_back(gameObject->GetInstanceID());
        gameObject->SetLayer(layer);
        gameObject->QueryTransform()->SetPosition(position);
        auto* terrain = static_cast<Terrain*>(AddComponentByName(*gameObject, "Terrain"));
        terrain->SetTerrainData(data != nullptr ? data->GetInstanceID() : 0);
        return *terrain;
    }

    // A camera above (40, 30, -20) looking along +z and down, for all layers and scenes.
    static ScriptableCullingParameters Camera(const Vector3f& eye = Vector3f(40.0f, 30.0f, -20.0f))
    {
        // The field of view, near plane and eye given here must agree with the matrices built
        // below, because the camera carries both forms.
        ScriptableCullingParameters camera = test::CameraAt(eye, 60.0f, 0.3f, 256, s_PassCamera);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 0.3f, 2000.0f);
        Matrix4x4f view = Matrix4x4f::identity;
        // Looking along +z: view space -z is world +z, x flips to keep the frame right-handed.
        view.Get(0, 0) = -1.0f;
        view.Get(2, 2) = -1.0f;
        // The translation follows from the flipped axes: view x is eye.x - x, view y is y - eye.y
        // and view z is eye.z - z. With the default eye, the world point (40, 30, 80) comes out at
        // (0, 0, -100), straight ahead at distance 100.
        view.Get(0, 3) = eye.x;
        view.Get(1, 3) = -eye.y;
        view.Get(2, 3) = eye.z;
        // The product is projection times view, so a world point goes through the view first.
        projection *= view;
        camera.viewProjection = projection;
        camera.right = Vector3f(1.0f, 0.0f, 0.0f);
        camera.up = Vector3f(0.0f, 1.0f, 0.0f);
        camera.forward = Vector3f(0.0f, 0.0f, 1.0f);
        camera.cullingMask = ~0u;
        return camera;
    }
    static void RunPass(uint32_t layerMask = ~0u, const Vector3f& eye = Vector3f(40.0f, 30.0f, -20.0f))
    {
        NodeCullParameters sceneCull;
        // The layer mask goes only into the node cull parameters. The camera's own mask keeps all
        // layers, so a test that masks a layer checks that the pass obeys these parameters.
        sceneCull.cullingMask = layerMask;
        sceneCull.sceneMask = ~uint64_t(0);
        GetTerrainInterface()->CullTerrains(Camera(eye), sceneCull);
    }
    // A missing cache, a camera without a list and an empty list all count as 0.
    static size_t SubmittedCount()
    {
        CameraScopedSceneCache* cache = GetCameraScopedSceneCache();
        const CameraScopedNodeList* list = cache != nullptr ? cache->Find(s_PassCamera) : nullptr;
        return list != nullptr ? list->size() : 0;
    }
    // Clears the submitted lists of every camera but not the terrains' renderer sets. A later pass
    // thus starts counting from nothing and still finds the sets of the one before.
    static void EndFrame()
    {
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }
    // Tests take a non-null result as proof that a pass built the set for this camera. The pointer
    // is good only until the terrain drops its sets, so fetch it again after a move.
    static CameraRenderers* SetOf(Terrain& terrain) { return terrain.GetCameraRenderers({~0u, s_PassCamera}, false); }

    test::TerrainDataSet terrains;
    // Owned by the fixture: made in SetUp and deleted in TearDown.
    TimeManager* m_Time = nullptr;
    // Borrowed: only remembered so that TearDown can put it back, never deleted here.
    Object* m_PreviousTime = nullptr;
};

TEST_F(TerrainManagerTest, TheFourClassesBelongToTheModule)
{
    for (const TypeRecord* type : {SpeedTreeWindAsset::GetStaticTypeRecord(), Terrain::GetStaticTypeRecord(),
                                   TerrainData::GetStaticTypeRecord(), Tree::GetStaticTypeRecord()})
        EXPECT_STREQ(type->module, "Terrain") << type->className;
}

// The clean-up twice, or without an initialisation before it, leaves no manager; the module's
// initialisation brings it back.
TEST_F(TerrainManagerTest, CleanUpToleratesAMissingManager)
{
    DestroyTerrainManager();
    EXPECT_EQ(GetTerrainManager(), nullptr);
    EXPECT_EQ(GetTerrainInterface(), nullptr);
    DestroyTerrainManager();
    EXPECT_EQ(GetTerrainManager(), nullptr);
    EXPECT_EQ(GetTerrainInterface(), nullptr);
    // Besides being checked, this restores the global manager that the SetUp of the following
    // tests expects.
    CreateTerrainManager();
    ASSERT_NE(GetTerrainManager(), nullptr);
    EXPECT_EQ(GetTerrainInterface(), &GetTerrainManager()->GetInterface());
}

TEST_F(TerrainManagerTest, TheListKeepsEachTerrainOnceInOrder)
{
    TerrainManager& manager = *GetTerrainManager();
    // Counts and positions are taken relative to this, so terrains already in the list do not
    // disturb the test.
    const size_t before = manager.GetTerrainCount();
    Terrain& a = MakeTerrain(nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    Terrain& b = MakeTerrain(nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    ASSERT_EQ(manager.GetTerrainCount(), before + 2) << "enabling adds";
    Record().AddTerrain(a);
    EXPECT_EQ(manager.GetTerrainCount(), before + 2) << "added twice, listed once";
    EXPECT_EQ(manager.GetTerrain(before), &a);
    EXPECT_EQ(manager.GetTerrain(before + 1), &b);
    // Disabling takes the terrain out of the list and b moves down to position before. Enabling it
    // again below appends it, which gives b, a.
    a.SetEnabled(false);
    EXPECT_EQ(manager.GetTerrainCount(), before + 1);
    Record().RemoveTerrain(a);
    EXPECT_EQ(manager.GetTerrainCount(), before + 1) << "removing an absent terrain does nothing";
    a.SetEnabled(true);
    EXPECT_EQ(manager.GetTerrain(before + 1), &a) << "back at the end";
    size_t count = 0;
    Object* const* list = Record().GetTerrainList(count);
    ASSERT_EQ(count, before + 2);
    EXPECT_EQ(list[before], &b);

    // Both terrains are still alive and enabled here, yet the new manager starts empty: it does
    // not search for existing terrains.
    DestroyTerrainManager();
    CreateTerrainManager();
    EXPECT_EQ(Record().GetFirstTerrain(), nullptr) << "an empty list";
    EXPECT_EQ(GetTerrainManager()->GetTerrainCount(), 0u);
}

// u and v on the edges succeed, one unit outside fails; a non-terrain object fails.
TEST_F(TerrainManagerTest, SampleHeightCoversTheEdgesOnly)
{
    TerrainData& data = terrains.Make(1, Vector3f(64.0f, 20.0f, 32.0f), 5);
    // The terrain covers x from 100 to 164 and z from -50 to -18, its size of 64 by 32 added to
    // this corner. Its y of 7 is added to each sampled height.
    const Vector3f at(100.0f, 7.0f, -50.0f);
    const struct
    {
        Vector3f world;
        bool inside;
    } rows[] = {
        {Vector3f(100.0f, 0.0f, -50.0f), true},  {Vector3f(164.0f, 0.0f, -18.0f), true},  {Vector3f(164.0f, 0.0f, -50.0f), true},
        {Vector3f(99.0f, 0.0f, -40.0f), false},  {Vector3f(165.0f, 0.0f, -40.0f), false}, {Vector3f(120.0f, 0.0f, -51.0f), false},
        {Vector3f(120.0f, 0.0f, -17.0f), false},
    };
    for (const auto& row : rows)
    {
        float height = -1.0f;
        EXPECT_EQ(Record().SampleHeight(&data, at, row.world, height), row.inside) << row.world.x << " " << row.world.z;
        // The height is compared only on success; after a failure the test makes no claim about
        // the output value.
        if (row.inside)
        {
            const float u = (row.world.x - at.x) / 64.0f, v = (row.world.z - at.z) / 32.0f;
            EXPECT_NEAR(height, data.GetHeightmap().GetInterpolatedHeight(u, v) + 7.0f, 1e-4f);
        }
    }
    // The far corner is the last sample exactly: its stored value over 32766 times the height.
    float corner = 0.0f;
    ASSERT_TRUE(Record().SampleHeight(&data, at, Vector3f(164.0f, 0.0f, -18.0f), corner));
    // One level gives 2 x 2 patches of 16 steps, so samples run from 0 to 32 on each axis and (32,
    // 32) is the last one.
    EXPECT_NEAR(corner, data.GetHeightmap().GetHeight(32, 32) + 7.0f, 1e-4f);
    float unused = 0.0f;
    Terrain& terrain = MakeTerrain(nullptr, at);
    // The argument is a plain object, so the call has to check its type: a Terrain is refused
    // although it is related to the terrain data, and null is refused as well.
    EXPECT_FALSE(Record().SampleHeight(&terrain, at, at, unused));
    EXPECT_FALSE(Record().SampleHeight(nullptr, at, at, unused));
}

// 4^levels meshes named "<name>[x][y]" whose vertices are the samples of their patch: x and z
// from the grid step, y the stored sample over 32766 times the height.
TEST_F(TerrainManagerTest, PatchMeshesAreTheFinestPatches)
{
    TerrainData& data = terrains.Make(1, Vector3f(64.0f, 20.0f, 32.0f), 9);
    data.SetName("Hills");
    dynamic_array<Mesh*> meshes(kMemTempAlloc);
    // The position (5, 0, 5) does not show up in the vertices: the checks below expect x and z to
    // start at 0, local to the terrain.
    ASSERT_TRUE(Record().CreatePatchMeshes(&data, Vector3f(5.0f, 0.0f, 5.0f), meshes));
    ASSERT_EQ(meshes.size(), 4u);
    // A side has 32 steps whatever its length, so the unequal sizes 64 and 32 give steps of 2 and
    // 1. A mix-up of x and z would show.
    const float stepX = 64.0f / 32.0f, stepZ = 32.0f / 32.0f;
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            // Meshes are ordered with x running fastest, so meshes[1] is "Hills[1][0]" and
            // meshes[2] is "Hills[0][1]".
            Mesh* mesh = meshes[size_t(y * 2 + x)];
            ASSERT_NE(mesh, nullptr);
            EXPECT_EQ(std::string(mesh->GetName()), "Hills[" + std::to_string(x) + "][" + std::to_string(y) + "]");
            ASSERT_EQ(mesh->GetVertexCount(), 289u);
            Vector3f positions[289];
            mesh->GetVertices(positions);
            // Every fourth vertex is checked, 0 to 16 on each axis, which includes the edges that
            // neighbouring patches share.
            for (int32_t a = 0; a < 17; a += 4)
                for (int32_t b = 0; b < 17; b += 4)
                {
                    const int32_t ix = 16 * x + a, iz = 16 * y + b;
                    // Within a patch z runs fastest, the opposite of the mesh order. In patch (1,
                    // 0), a = 4 and b = 8 pick vertex 17 * 4 + 8 = 76, which is sample (20, 8) and
                    // lies at x = 40, z = 8.
                    const Vector3f p = positions[17 * a + b];
                    EXPECT_NEAR(p.x, float(ix) * stepX, 1e-4f);
                    EXPECT_NEAR(p.z, float(iz) * stepZ, 1e-4f);
                    EXPECT_NEAR(p.y, data.GetHeightmap().GetHeight(ix, iz), 1e-4f);
                }
            EXPECT_EQ(mesh->GetHideFlags(), HideFlags(61));
            // The caller owns the meshes it receives and has to destroy them. The array's pointers
            // are stale after this loop, so the last call is judged by its return value alone.
            DestroyObjectImmediate(mesh);
        }
    EXPECT_FALSE(Record().CreatePatchMeshes(nullptr, Vector3f(0.0f, 0.0f, 0.0f), meshes));
}

// A box over one finest patch's corner area and one that misses the terrain.
TEST_F(TerrainManagerTest, PatchGeometryMeetsTheBox)
{
    TerrainData& data = terrains.Make(2, Vector3f(64.0f, 20.0f, 64.0f), 3);
    dynamic_array<MeshSharedData*> blocks(kMemTempAlloc);
    const Vector3f at(10.0f, 0.0f, 10.0f);
    // A box that misses the terrain is a success with no blocks. False would mean something else,
    // so the two results are asserted apart.
    ASSERT_TRUE(Record().CollectPatchGeometry(&data, at, blocks, AABB(Vector3f(-500.0f, 0.0f, -500.0f), Vector3f(1.0f, 100.0f, 1.0f))));
    EXPECT_TRUE(blocks.empty()) << "a missing box";
    // Patches are 16 wide; a box strictly inside patch (1, 2) in world space.
    ASSERT_TRUE(
        Record().CollectPatchGeometry(&data, at, blocks, AABB(Vector3f(10.0f + 24.0f, 10.0f, 10.0f + 40.0f), Vector3f(2.0f, 50.0f, 2.0f))));
    ASSERT_EQ(blocks.size(), 1u);
    MeshSharedData& block = *blocks[0];
    EXPECT_EQ(block.vertexData.GetVertexCount(), 289u);
    ASSERT_EQ(block.subMeshes.size(), 1u);
    EXPECT_EQ(block.subMeshes[0].vertexCount, 289u);
    const auto* positions = reinterpret_cast<const Vector3f*>(block.vertexData.GetChannelDataPtr(kShaderChannelVertex));
    // The returned vertices stay local to the terrain although the box was given in world space,
    // so whoever uses them has to add the position.
    EXPECT_NEAR(positions[0].x, 16.0f, 1e-4f) << "terrain-local, patch (1, 2)";
    EXPECT_NEAR(positions[0].z, 32.0f, 1e-4f);
    for (MeshSharedData* b : blocks)
        ReleaseMeshSharedData(b);
}

// Operation 26: (threshold low, offset high); 0xFFFE and 0xFFFF never move, indices below the
// threshold stay; operation 25 adds to the loaded terrains' indices below 0xFFFE.
TEST_F(TerrainManagerTest, LightmapIndexMoves)
{
    Terrain& terrain = MakeTerrain(nullptr, Vector3f(0.0f, 0.0f, 0.0f));
    // Packs both values into one word. An offset of -2 becomes 0xFFFFFFFE in the upper half and
    // leaves the threshold in the lower half untouched.
    const auto word = [](uint32_t threshold, int32_t offset) { return uint64_t(threshold) | uint64_t(uint32_t(offset)) << 32; };
    const struct
    {
        // The baked index is the low 16 bits of the packed value and the realtime index the high
        // 16 bits; each moves by its own word.
        uint32_t before;
        uint64_t baked, realtime;
        uint32_t after;
    } rows[] = {
        {0x00050003u, word(2, 4), word(6, 1), 0x00050007u},
        {0x00050003u, word(4, 4), word(5, -2), 0x00030003u},
        {0xFFFEFFFFu, word(0, 9), word(0, 9), 0xFFFEFFFFu},
        {0x0000FFFDu, word(0xFFFD, 1), word(0, 0), 0x0000FFFEu},
    };
    for (const auto& row : rows)
    {
        terrain.SetLightmapIndices(row.before);
        Record().ShiftLightmapIndices(row.baked, row.realtime);
        EXPECT_EQ(terrain.GetLightmapIndices(), row.after) << std::hex << row.before;
    }
    terrain.SetLightmapIndices(0xFFFE0002u);
    // The game object's ID is in the list on purpose: the operation receives IDs of all kinds and
    // must pass over those that are not terrains.
    const InstanceID loaded[] = {terrain.GetInstanceID(), terrain.GetGameObjectPtr()->GetInstanceID()};
    // The baked index 2 becomes 5, while the realtime half holds 0xFFFE and ignores its offset of
    // 5.
    Record().OffsetLightmapIndices(loaded, 2, 3, 5);
    EXPECT_EQ(terrain.GetLightmapIndices(), 0xFFFE0005u);
    Record().ResetLightmapIndices();
    EXPECT_EQ(terrain.GetLightmapIndices(), 0xFFFFFFFFu);
}

// Operation 27 with the terrain physics module (a collider) and without it.
TEST_F(TerrainManagerTest, NewTerrainGameObjects)
{
    TerrainData& data = terrains.Make(1, Vector3f(32.0f, 10.0f, 32.0f), 0);
    const TerrainPhysicsModuleInterface* physics = GetTerrainPhysicsInterface();
    for (const bool withPhysics : {true, false})
    {
        // Without a physics module there is no interface to test with, so only the second round
        // runs.
        if (withPhysics && physics == nullptr)
            continue;
        // The creation is steered through the global interface pointer, which is why it is swapped
        // here and restored after the loop.
        SetTerrainPhysicsInterface(withPhysics ? physics : nullptr);
        GameObject* gameObject = Record().CreateTerrainGameObject(&data);
        ASSERT_NE(gameObject, nullptr);
        objects.push_back(gameObject->GetInstanceID());
        EXPECT_STREQ(gameObject->GetName(), "Terrain");
        EXPECT_TRUE(gameObject->IsActive());
        Terrain* terrain = gameObject->QueryComponent<Terrain>();
        ASSERT_NE(terrain, nullptr);
        EXPECT_EQ(terrain->GetTerrainDataPtr(), &data);
        // Two components are the transform and the terrain; the collider is the third.
        EXPECT_EQ(gameObject->GetComponentCount(), withPhysics ? 3 : 2);
    }
    SetTerrainPhysicsInterface(physics);
}

// What each setting lets a terrain submit: the heightmap (patch renderers in the camera's list),
// details (the detail renderer's calls), trees (the tree renderer's layer).
TEST_F(TerrainManagerTest, ThePassSubmitsWhatTheSettingsAllow)
{
    TerrainData& data = terrains.Make(2, Vector3f(80.0f, 20.0f, 80.0f), 4);
    Mesh* mesh = MakeMesh({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {}, {}, {}, {{0, 1, 2}}});
    GameObject* prefab = test::MakeHierarchyNode("MeshTree", nullptr);
    objects.push_back(prefab->GetInstanceID());
    // A tree prototype needs a drawable prefab, so it gets a mesh and a material. One triangle is
    // enough because only nodes and settings are examined.
    static_cast<MeshFilter*>(AddComponentByName(*prefab, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
    auto* meshRenderer = static_cast<Renderer*>(AddComponentByName(*prefab, "MeshRenderer"));
    meshRenderer->SetMaterialCount(1);
    meshRenderer->SetMaterialID(0, MakeMaterial(nullptr)->GetInstanceID());
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    TreeInstance tree;
    // Tree positions are fractions of the terrain's size: 0.5 of 80 puts the tree at x = 40, z =
    // 40.
    tree.position = Vector3f(0.5f, 0.0f, 0.5f);
    data.GetTreeDatabase().AddTree(tree);

    struct Row
    {
        const char* name;
        int32_t flags;
        bool foliage;
        float detailDistance;
        float treeDistance;
        bool heightmap, details, trees, splatOnly;
    };
    const Row rows[] = {
        {"all", 7, true, 80.0f, 5000.0f, true, true, true, false},
        {"flags 1", 1, true, 80.0f, 5000.0f, true, false, false, true},
        {"no foliage", 7, false, 80.0f, 5000.0f, true, false, false, false},
        {"detail distance 0.001", 7, true, 0.001f, 5000.0f, true, false, true, false},
        {"tree distance 0.001", 7, true, 80.0f, 0.001f, true, true, false, false},
        {"trees only", 2, true, 80.0f, 5000.0f, false, false, true, false},
    };
    for (const Row& row : rows)
    {
        // Layer 3 is the marker for trees: the tree renderer reports it only if the pass handed it
        // the terrain's layer.
        Terrain& terrain = MakeTerrain(&data, Vector3f(0.0f, 0.0f, 0.0f), 3);
        terrain.m_EditorRenderFlags = row.flags;
        terrain.m_DrawTreesAndFoliage = row.foliage;
        terrain.m_DetailObjectDistance = row.detailDistance;
        terrain.m_TreeDistance = row.treeDistance;
        // The camera stands 20 units in front of the terrain's edge, so no patch is within a splat
        // distance of 1. Patches that are flagged inside all the same show that the distance was
        // not applied.
        terrain.m_SplatMapDistance = 1.0f;
        RunPass();
        CameraRenderers* set = SetOf(terrain);
        // A set exists even where the heightmap is not drawn, as in the row with trees only.
        ASSERT_NE(set, nullptr) << row.name;
        EXPECT_EQ(set->detailRenderer->GetRenderCount() > 0, row.details) << row.name;
        EXPECT_EQ(set->treeRenderer->GetLayer() == 3, row.trees) << row.name;
        int drawn = 0, inside = 0;
        for (const QuadTreeNode& node : set->terrainRenderer->GetNodes())
            if (node.state == kQuadTreeNodeDrawn)
            {
                ++drawn;
                inside += (node.flags & kQuadTreeNodeInsideSplatDistance) != 0 ? 1 : 0;
            }
        EXPECT_EQ(drawn > 0, row.heightmap) << row.name;
        if (row.heightmap)
        {
            // The list also takes renderers other than heightmap patches, so the drawn patches are
            // only a lower bound.
            EXPECT_GE(SubmittedCount(), size_t(drawn)) << row.name << ": a renderer per drawn patch at least";
        }
        if (row.splatOnly)
        {
            EXPECT_EQ(inside, drawn) << "every patch inside the splat distance";
        }
        else if (row.heightmap)
        {
            EXPECT_LT(inside, drawn) << row.name << ": far patches use the base map";
        }
        EndFrame();
        // The terrain leaves the manager's list, otherwise the next row's pass would submit it
        // again and spoil the count.
        terrain.SetEnabled(false);
    }
}

// The trees' scene nodes join the camera's cull as their own source (with a prepared flag
// each), and the tree renderer's LOD registry takes its place in the camera's table.
TEST_F(TerrainManagerTest, TreesJoinTheCameraCull)
{
    TerrainData& data = terrains.Make(2, Vector3f(80.0f, 20.0f, 80.0f), 4);
    Mesh* mesh = MakeMesh({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {}, {}, {}, {{0, 1, 2}}});
    GameObject* prefab = test::MakeHierarchyNode("MeshTree", nullptr);
    objects.push_back(prefab->GetInstanceID());
    static_cast<MeshFilter*>(AddComponentByName(*prefab, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
    auto* meshRenderer = static_cast<Renderer*>(AddComponentByName(*prefab, "MeshRenderer"));
    meshRenderer->SetMaterialCount(1);
    meshRenderer->SetMaterialID(0, MakeMaterial(nullptr)->GetInstanceID());
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    for (int k = 0; k < 5; ++k)
    {
        TreeInstance tree;
        // The five trees stand in a row at z = 40, with x from 36 to 42.4 in steps of 1.6.
        tree.position = Vector3f(0.45f + 0.02f * float(k), 0.0f, 0.5f);
        data.GetTreeDatabase().AddTree(tree);
    }
    Terrain& terrain = MakeTerrain(&data, Vector3f(0.0f, 0.0f, 0.0f));
    // Near enough that the trees stay meshes.
    RunPass(~0u, Vector3f(40.0f, 5.0f, 25.0f));
    CameraRenderers* set = SetOf(terrain);
    ASSERT_NE(set, nullptr);
    CullResults results;
    // The eye differs from the one the pass used, yet the node count has to equal what that pass
    // left in the set. The camera's ID is what connects the two calls.
    Record().AddTerrainRenderersToCull(Camera(), results);
    // A reference into results, so the check after the second call below sees the new count
    // without fetching it again.
    const NodeSource& source = results.parameters.sources[static_cast<int>(NodeSourceKind::TerrainTrees)];
    const size_t expected = set->treeRenderer->GetMeshTreeNodes().size() + set->treeRenderer->GetLODTreeNodes().size();
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(size_t(source.count), expected);
    EXPECT_EQ(GetTerrainManager()->GetPreparedFlags().size(), expected);
    // After the cull the hook marks exactly the visible nodes (here only the last one) as
    // prepared, by node and not by place in the list.
    const bool wasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    SceneCullOutput output;
    // The visible list has one entry, holding the last node's index. With five nodes that is 4 at
    // place 0, so a hook that marked by place would set flag 0 and fail the loop below.
    int32_t last = int32_t(expected) - 1;
    output.lists[static_cast<int>(NodeSourceKind::TerrainTrees)] = VisibleIndexList{&last, 1, 1};
    // The hook is reached through the engine's callback list and not called directly, so its
    // registration is tested too.
    GetEngineCallbacks().sceneCulling.Invoke(output, static_cast<const NodeSource*>(results.parameters.sources));
    SetPlayModeActive(wasPlaying);
    const dynamic_array<uint8_t>& prepared = GetTerrainManager()->GetPreparedFlags();
    for (size_t i = 0; i < prepared.size(); ++i)
        EXPECT_EQ(prepared[i], i + 1 == expected ? 1 : 0) << i;
    // The setting takes effect when the nodes are gathered: no pass runs in between, and the set
    // still holds its trees.
    terrain.m_DrawTreesAndFoliage = false;
    Record().AddTerrainRenderersToCull(Camera(), results);
    EXPECT_EQ(source.count, 0) << "no trees drawn, no nodes";
    // Each camera keeps its own arrays; a destroyed camera's go to the next new one.
    const size_t lists = GetTerrainManager()->GetTreeNodeListCount();
    // Not entered in the fixture's object list, because the test destroys this camera itself.
    GameObject* other = test::MakeHierarchyNode("OtherCamera", nullptr);
    ScriptableCullingParameters second = Camera();
    second.cameraInstanceID = other->GetInstanceID();
    Record().AddTerrainRenderersToCull(second, results);
    EXPECT_EQ(GetTerrainManager()->GetTreeNodeListCount(), lists + 1);
    DestroyObjectImmediate(other);
    GameObject* third = test::MakeHierarchyNode("ThirdCamera", nullptr);
    objects.push_back(third->GetInstanceID());
    second.cameraInstanceID = third->GetInstanceID();
    Record().AddTerrainRenderersToCull(second, results);
    EXPECT_EQ(GetTerrainManager()->GetTreeNodeListCount(), lists + 1) << "the gone camera's place reused";

    // One entry per possible set index, with entry 0 kept for the main registry. All start as
    // null, so any entry found set was written by the call.
    std::vector<LODGroupRegistry*> table(GetLODSetIndexPoolSize() + 1, nullptr);
    // Trees were switched off above and are needed again before the registries are collected.
    terrain.m_DrawTreesAndFoliage = true;
    Record().RegisterTreeLODGroupManagers(s_PassCamera, table.data(), table.size());
    const int32_t index = set->treeRenderer->GetLODGroups().GetLODSetIndex();
    ASSERT_GT(index, 0) << "the tree renderer holds a set index of its own";
    ASSERT_LT(size_t(index), table.size());
    EXPECT_EQ(table[size_t(index)], &set->treeRenderer->GetLODGroups());
    EXPECT_EQ(table[0], nullptr) << "the main registry's entry is not the terrain's";
    EndFrame();
}

// The paths that reach the module from outside it, on a real terrain: the scriptable cull runs
// the pass and takes the trees' nodes as a source (their visible LOD trees prepared by the hook),
// and the LOD pass's registry table gets the tree renderer's registry at its set index (only when
// not restricted to the main one).
TEST_F(TerrainManagerTest, TheCullAndTheLODPassReachARealTerrain)
{
    TerrainData& data = terrains.Make(2, Vector3f(80.0f, 20.0f, 80.0f), 4);
    Mesh* mesh = MakeMesh({{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {}, {}, {}, {{0, 1, 2}}});
    GameObject* prefab = test::MakeHierarchyNode("MeshTree", nullptr);
    objects.push_back(prefab->GetInstanceID());
    static_cast<MeshFilter*>(AddComponentByName(*prefab, "MeshFilter"))->SetSharedMesh(mesh->GetInstanceID());
    auto* meshRenderer = static_cast<Renderer*>(AddComponentByName(*prefab, "MeshRenderer"));
    meshRenderer->SetMaterialCount(1);
    meshRenderer->SetMaterialID(0, MakeMaterial(nullptr)->GetInstanceID());
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    data.GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    for (int k = 0; k < 4; ++k)
    {
        TreeInstance tree;
        tree.position = Vector3f(0.4f + 0.05f * float(k), 0.0f, 0.5f);
        data.GetTreeDatabase().AddTree(tree);
    }
    Terrain& terrain = MakeTerrain(&data, Vector3f(0.0f, 0.0f, 0.0f));
    ScriptableCullingParameters camera = Camera(Vector3f(40.0f, 5.0f, 25.0f));
    Plane planes[kFrustumPlaneCount];
    // This cull tests nodes against the camera's planes, which Camera() does not fill in. They are
    // derived from the same matrix so that both describe one view.
    ExtractFrustumPlanes(camera.viewProjection, planes);
    std::copy(planes, planes + kFrustumPlaneCount, camera.cullingPlanes);
    camera.cullingPlaneCount = kFrustumPlaneCount;
    camera.sceneMask = ~uint64_t(0);

    // Nothing may be submitted before the cull; only then does a count above 0 prove that the cull
    // itself ran the terrain pass.
    ASSERT_EQ(SubmittedCount(), 0u);
    CullResults* results = ScriptableCull(ScriptableCullCallback(), camera);
    ASSERT_NE(results, nullptr);
    // The visible lists are read below, so the jobs that write them have to be finished first.
    results->WaitForAllJobs();
    CameraRenderers* set = SetOf(terrain);
    ASSERT_NE(set, nullptr) << "the cull ran the terrain pass";
    EXPECT_GT(SubmittedCount(), 0u) << "heightmap patches submitted to the camera";
    const int kind = static_cast<int>(NodeSourceKind::TerrainTrees);
    const size_t trees = set->treeRenderer->GetMeshTreeNodes().size() + set->treeRenderer->GetLODTreeNodes().size();
    EXPECT_GT(trees, 0u);
    EXPECT_EQ(size_t(results->parameters.sources[kind].count), trees);
    // The source holds every tree node, the list only the visible ones. At 15 units a 60 degree
    // view reaches about 8.7 to each side, and the trees at x = 32 to 44 are at most 8 from the
    // eye's x of 40.
    EXPECT_GT(results->sceneCullOutput.lists[kind].size, 0) << "some trees in the frustum";
    // From here on results is gone. The set pointer stays usable because the terrain holds the
    // set, not the cull.
    ReleaseCullResults(results);

    CameraCullData cullData;
    cullData.cameraInstanceID = s_PassCamera;
    dynamic_array<LODGroupRegistry*> registries(kMemTempAlloc);
    GatherLODGroupRegistries(cullData, registries, false);
    const int32_t index = set->treeRenderer->GetLODGroups().GetLODSetIndex();
    ASSERT_GT(index, 0) << "the tree renderer holds a set index of its own";
    ASSERT_LT(size_t(index), registries.size());
    EXPECT_EQ(registries[size_t(index)], &set->treeRenderer->GetLODGroups());
    EXPECT_EQ(registries[0], GetLODGroupRegistry());
    GatherLODGroupRegistries(cullData, registries, true);
    // The array is reused from the call before, so this also shows that old entries are cleared
    // and not left standing.
    EXPECT_EQ(registries[size_t(index)], nullptr) << "main only";
    // An ID for which no pass has run, so the terrain has no set to offer.
    cullData.cameraInstanceID = s_PassCamera + 1000;
    GatherLODGroupRegistries(cullData, registries, false);
    EXPECT_EQ(registries[size_t(index)], nullptr) << "another camera has no set of this terrain";
    EndFrame();
}

// The GI's albedo hand-over on a real terrain: a 2 x 2 chunked terrain's systems compose the
// terrain's rectangle in its system with the terrain's chunk rectangle and each chunk's place
// (st' = (sx a, sy b, ox + sx c, oy + sy d), worked by hand), and the meta pass's quad mesh and
// template come from the terrain.
TEST_F(TerrainManagerTest, TheAlbedoHandOverReadsARealTerrain)
{
    TerrainData& data = terrains.Make(1, Vector3f(32.0f, 10.0f, 32.0f), 5);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0.0f, 0.0f, 0.0f));
    // The second rectangle is the one that enters the composed result below.
    terrain.SetDynamicUVST(Vector4f(1.0f, 1.0f, 0.0f, 0.0f), Vector4f(0.5f, 0.25f, 0.25f, 0.5f));
    EnlightenSceneMapping mapping{kMemTempAlloc};
    for (int k = 0; k < 4; ++k)
    {
        EnlightenSystemInformation system;
        // Hashes start at 1 while the system IDs start at 0, which is why the checking loop runs
        // from 1 to 4.
        system.inputSystemHash = Hash128{uint64_t(k) + 1, 0};
        system.rendererIndex = uint32_t(k);
        system.rendererSize = 1;
        mapping.GetSystems().push_back(system);
        EnlightenRendererInformation renderer;
        // All four records name the same terrain and differ only in their system, one for each
        // chunk.
        renderer.renderer = int32_t(terrain.GetInstanceID());
        renderer.systemId = k;
        renderer.dynamicLightmapSTInSystem = Vector4f(0.75f, 0.5f, 0.125f, 0.25f);
        mapping.GetRenderers().push_back(renderer);
    }
    EnlightenTerrainChunksInformation chunks;
    chunks.firstSystemId = 0;
    chunks.numChunksInX = 2;
    chunks.numChunksInY = 2;
    mapping.GetTerrainChunkRecords().push_back(chunks);
    // The index is built from the records, so it has to come after the last of them is added.
    mapping.BuildRendererIndex();
    // Scale 0.75 * 0.5 = 0.375 and 0.5 * 0.25 = 0.125; offset 0.125 + 0.75 * 0.25 = 0.3125 and
    // 0.25 + 0.5 * 0.5 = 0.5. All are exact in binary, so the comparison below needs no tolerance.
    const std::vector<float> composed{0.375f, 0.125f, 0.3125f, 0.5f};
    // Chunks are numbered with x first: system k lies at (k % 2, k / 2), so k = 1 has the offset
    // (0.5, 0) and k = 2 has (0, 0.5).
    const std::vector<std::vector<float>> places{
        {0.5f, 0.5f, 0.0f, 0.0f}, {0.5f, 0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f, 0.5f}, {0.5f, 0.5f, 0.5f, 0.5f}};
    for (uint64_t system = 1; system <= 4; ++system)
    {
        // This local array hides the fixture's object list of the same name within the loop.
        dynamic_array<GIMetaObject> objects(kMemTempAlloc);
        BuildSystemMetaObjects(Hash128{system, 0}, mapping, objects);
        ASSERT_EQ(objects.size(), 1u) << system;
        const GIMetaObject& o = objects[0];
        // Copied into a local because EXPECT_EQ takes its arguments by reference, which a field of
        // a packed record does not allow.
        const int32_t id = o.instanceID;
        EXPECT_EQ(id, terrain.GetInstanceID());
        // The packed record's values copied out.
        const std::vector<float> got{o.lightmapScaleOffset[0],  o.lightmapScaleOffset[1], o.lightmapScaleOffset[2],
                                     o.lightmapScaleOffset[3],  o.terrainTextureScale[0], o.terrainTextureScale[1],
                                     o.terrainTextureOffset[0], o.terrainTextureOffset[1]};
        std::vector<float> expected = composed;
        expected.insert(expected.end(), places[system - 1].begin(), places[system - 1].end());
        EXPECT_EQ(got, expected) << "chunk system " << system;
    }
    Mesh* quad = Record().GetGIQuadMesh(terrain);
    ASSERT_NE(quad, nullptr);
    // The record hands out the terrain's own mesh and not a copy, so the test must not destroy it.
    EXPECT_EQ(quad, terrain.GetUnitQuadMesh());
    EXPECT_EQ(quad->GetVertexCount(), 4u);
    EXPECT_EQ(Record().GetMaterialTemplate(terrain), terrain.GetMaterialTemplate());
}

// Neighbours of another resolution: each side warns once, is not linked, and the terrain still
// draws; equal resolutions link; a neighbour on a layer the camera skips counts as none.
TEST_F(TerrainManagerTest, NeighboursLinkOnlyAtEqualResolution)
{
    TerrainData& fine = terrains.Make(2, Vector3f(64.0f, 20.0f, 64.0f), 1);
    TerrainData& coarse = terrains.Make(1, Vector3f(64.0f, 20.0f, 64.0f), 2);
    TerrainData& same = terrains.Make(2, Vector3f(64.0f, 20.0f, 64.0f), 3);
    Terrain& a = MakeTerrain(&fine, Vector3f(0.0f, 0.0f, 0.0f));
    Terrain& b = MakeTerrain(&coarse, Vector3f(64.0f, 0.0f, 0.0f));
    Terrain& c = MakeTerrain(&same, Vector3f(0.0f, 0.0f, 64.0f), 4);
    // Left, top, right, bottom.
    a.SetNeighbors(nullptr, &c, &b, nullptr);
    b.SetNeighbors(&a, nullptr, nullptr, nullptr);
    c.SetNeighbors(nullptr, nullptr, nullptr, &a);
    {
        test::LogCapture log;
        RunPass();
        EndFrame();
        // The second frame repeats the mismatch, so a warning given on every pass would appear
        // twice in the list.
        RunPass();
        EndFrame();
        std::vector<std::string> warnings;
        // Only messages about neighbours are collected, so other log output cannot break the exact
        // comparison.
        for (const test::CapturedRecord& record : log.Records())
            if (record.message.find("neighbor") != std::string::npos)
                warnings.push_back(record.message);
        const std::vector<std::string> expected = {"Right neighbor of the terrain has a different heightmap resolution. Stop neighboring.",
                                                   "Left neighbor of the terrain has a different heightmap resolution. Stop neighboring."};
        EXPECT_EQ(warnings, expected) << "once per terrain and side, over two frames";
    }
    // After X is the right side and after Z the top. The refused link leaves null, just as if no
    // neighbour had been set.
    TerrainQuadTree* treeA = SetOf(a)->terrainRenderer;
    EXPECT_EQ(treeA->GetNeighbor(HeightmapNeighbors::kAfterX), nullptr) << "no link across resolutions";
    EXPECT_EQ(treeA->GetNeighbor(HeightmapNeighbors::kAfterZ), SetOf(c)->terrainRenderer);
    EXPECT_EQ(SetOf(c)->terrainRenderer->GetNeighbor(HeightmapNeighbors::kBeforeZ), treeA);
    // A camera that skips c's layer: a has no top neighbour.
    RunPass(~(1u << 4));
    EXPECT_EQ(treeA->GetNeighbor(HeightmapNeighbors::kAfterZ), nullptr);
    EndFrame();
}

// 2 x 2 terrains linked through SetNeighbors and drawn by the pass: the drawn patches, their
// levels, edge masks and splat flags equal the brute-force model's selection across the
// terrains (Tests/Fixtures/terrain_quadtree_reference.py), for cameras over the seams.
TEST_F(TerrainManagerTest, LinkedTerrainsMatchTheModelAcrossSeams)
{
    const Vector3f size(200.0f, 60.0f, 200.0f);
    const int32_t levels = 3;
    Terrain* grid[2][2] = {};
    for (int32_t ty = 0; ty < 2; ++ty)
        for (int32_t tx = 0; tx < 2; ++tx)
        {
            // Each terrain gets a different last argument, 900 to 903.
            TerrainData& data = terrains.Make(levels, size, 900u + uint32_t(ty * 2 + tx));
            grid[ty][tx] = &MakeTerrain(&data, Vector3f(float(tx) * size.x, 0.0f, float(ty) * size.z));
            // The model is told these two values as literals in the camera line below, so a change
            // here has to be made there too.
            grid[ty][tx]->m_HeightmapPixelError = 3.0f;
            grid[ty][tx]->m_SplatMapDistance = 150.0f;
        }
    for (int32_t ty = 0; ty < 2; ++ty)
        for (int32_t tx = 0; tx < 2; ++tx)
        {
            // Places outside the grid give null. Terrain (0, 0) thus has only a top neighbour,
            // grid[1][0], and a right one, grid[0][1]; rows are y and grow along z.
            const auto at = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < 2 && y < 2 ? grid[y][x] : nullptr; };
            grid[ty][tx]->SetNeighbors(at(tx - 1, ty), at(tx, ty + 1), at(tx + 1, ty), at(tx, ty - 1));
        }
    // The first eye is over the corner where all four terrains meet. The second is 5 units short
    // of the seam along z, the third near an outer corner, and the fourth 5 units past the seam
    // along x.
    const Vector3f eyes[] = {Vector3f(200.0f, 5.0f, 200.0f), Vector3f(30.0f, 12.0f, 195.0f), Vector3f(390.0f, 3.0f, 20.0f),
                             Vector3f(205.0f, 40.0f, 360.0f)};
    int stitched = 0;
    for (const Vector3f& eye : eyes)
    {
        RunPass(~0u, eye);
        const ScriptableCullingParameters camera = Camera(eye);
        std::ostringstream input;
        // Nine significant digits are enough to carry a float through text unchanged, so the model
        // works on the engine's exact numbers and cannot differ by rounding.
        input.precision(9);
        input << "camera " << eye.x << " " << eye.y << " " << eye.z << " " << camera.fieldOfView << " " << camera.nearClipPlane << " "
              << camera.viewPixelHeight << " " << 3.0f << " " << 0 << " " << 150.0f << "\n";
        input << "grid 2 2 " << levels << "\n";
        std::vector<std::string> engine;
        for (int32_t ty = 0; ty < 2; ++ty)
            for (int32_t tx = 0; tx < 2; ++tx)
            {
                TerrainQuadTree& tree = *SetOf(*grid[ty][tx])->terrainRenderer;
                const Vector3f& p = tree.GetPosition();
                input << "terrain " << tx << " " << ty << " " << p.x << " " << p.y << " " << p.z << "\n";
                const Heightmap& map = grid[ty][tx]->GetTerrainDataPtr()->GetHeightmap();
                for (QuadTreeNode& node : tree.GetNodes())
                {
                    // The model receives the engine's own errors and bounds for each node, so the
                    // comparison covers the selection and not the way these values are computed.
                    const AABB box = map.GetPatchBounds(node.x, node.y, node.level);
                    input << "node " << node.x << " " << node.y << " " << node.level << " "
                          << map.GetPrecomputedError(node.x, node.y, node.level) << " " << box.GetCenter().x << " " << box.GetCenter().y
                          << " " << box.GetCenter().z << " " << box.GetExtent().x << " " << box.GetExtent().y << " " << box.GetExtent().z
                          << "\n";
                    if (node.state == kQuadTreeNodeDrawn)
                    {
                        const int32_t mask = tree.GetEdgeMask(node);
                        // A mask of 15 has all four sides set and means no stitching; anything
                        // else is counted.
                        stitched += mask != 15 ? 1 : 0;
                        std::ostringstream d;
                        // The text has to match the model's output character for character,
                        // because the two are compared as strings.
                        d << "drawn " << tx << " " << ty << " " << node.x << " " << node.y << " " << node.level << " " << mask << " "
                          << ((node.flags & kQuadTreeNodeInsideSplatDistance) != 0 ? 1 : 0);
                        engine.push_back(d.str());
                    }
                }
            }
        // Both sides are sorted because the order of selection does not matter. Duplicates survive
        // sorting, so a patch drawn twice would still fail.
        std::sort(engine.begin(), engine.end());
        // The engine's own selection goes to the script as well, in addition to the data from
        // which the model makes its choice.
        for (const std::string& line : engine)
            input << line << "\n";
        std::istringstream answer(test::RunPythonFixture(MORIX_TERRAIN_FIXTURES "/terrain_quadtree_reference.py", {}, input.str()));
        std::vector<std::string> model;
        std::string checks;
        for (std::string line; std::getline(answer, line);)
        {
            // Lines with the drawn prefix are the model's selection and factor lines are skipped.
            // What remains is kept as the verdict on tiling and balance.
            if (line.rfind("drawn ", 0) == 0)
                model.push_back(line);
            else if (line.rfind("factor ", 0) != 0)
                checks = line;
        }
        std::sort(model.begin(), model.end());
        EXPECT_EQ(engine, model) << "eye " << eye.x << " " << eye.y << " " << eye.z;
        EXPECT_EQ(checks, "tiles 1 balanced 1");
        EndFrame();
    }
    // Guards against an empty success: if no patch met a coarser one, the edge masks would have
    // matched without being tested.
    EXPECT_GT(stitched, 0) << "some patches stitch to coarser neighbours";
}

// A terrain moved since the last frame drops its sets and makes them anew at the new place.
TEST_F(TerrainManagerTest, AMovedTerrainRebuildsItsSets)
{
    TerrainData& data = terrains.Make(1, Vector3f(32.0f, 10.0f, 32.0f), 6);
    Terrain& terrain = MakeTerrain(&data, Vector3f(0.0f, 0.0f, 0.0f));
    RunPass();
    EndFrame();
    // The set is still found after the frame has ended, since clearing the submitted lists does
    // not touch it.
    CameraRenderers* set = SetOf(terrain);
    ASSERT_NE(set, nullptr);
    // The value 9 serves as a marker: it lasts as long as this renderer does, and a renderer made
    // anew reports 1 instead.
    set->treeRenderer->SetLODBiasMultiplier(9.0f);
    RunPass();
    EndFrame();
    EXPECT_EQ(SetOf(terrain)->treeRenderer->GetLODBiasMultiplier(), 9.0f) << "kept while it stays";
    terrain.GetGameObjectPtr()->QueryTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    RunPass();
    EndFrame();
    // The set is looked up again from here on, because the old pointer refers to a set that was
    // dropped.
    ASSERT_NE(SetOf(terrain), nullptr);
    EXPECT_EQ(SetOf(terrain)->treeRenderer->GetLODBiasMultiplier(), 1.0f) << "made anew";
    EXPECT_EQ(SetOf(terrain)->terrainRenderer->GetPosition(), Vector3f(5.0f, 0.0f, 0.0f));
}
} // namespace
} // namespace morix
