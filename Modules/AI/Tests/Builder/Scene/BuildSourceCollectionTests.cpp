// Build sources collected from a real scene (the player's rendering layer and object registry)
// and mesh sources resolved into inputs.
#include <gtest/gtest.h>

#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Modules/AI/Builder/BuildInputs.h"
#include "Modules/AI/Builder/BuildSourceCollection.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Builds small scenes of renderers sharing one mesh, collects build sources from them and compares
// component IDs, areas, shapes and transforms; the later tests also resolve sources into build
// inputs and count mesh references. Physics and terrain are replaced by local interface tables
// whose lambdas capture nothing, so they exchange data with the tests through the static fields of
// FakePhysics and FakeTerrains. Those tables are global while set, so each test puts the previous
// one back before its first fatal assertion.
class BuildSourceCollection : public RendererTestWorld
{
protected:
    // A renderer of the test's mesh under the parent (none: a root), at a local position.
    MeshRenderer& Make(const char* name, Transform* parent, const Vector3f& position)
    {
        MeshRenderer& renderer = MakeRenderer(name);
        // One mesh for all renderers lets Collect check the source object of each result against a
        // single ID.
        renderer.SetMeshID(m_Mesh->GetInstanceID());
        Transform& transform = *renderer.GetGameObject().QueryTransform();
        if (parent != nullptr)
        {
            // The root's destruction takes its subtree along.
            transform.SetParent(parent, kSetParentKeepLocalPose);
            // The base fixture must let go of a child, or it would still hold it after the root's
            // destruction.
            Forget(&renderer.GetGameObject());
        }
        // The position is relative to the parent: "inside" at x 3 under "ignored" at x 2 stands at
        // x 5 in the world.
        transform.SetLocalPosition(position);
        return renderer;
    }
    // Markups name their root by the ID of a transform, not of the renderer or game object.
    static Transform& T(MeshRenderer& renderer) { return *renderer.GetGameObject().QueryTransform(); }

    std::vector<InstanceID> Collect(Transform* root, int32_t mask, const std::vector<NavMeshBuildMarkup>& markups,
                                    std::vector<int32_t>* areas = nullptr, int32_t defaultArea = 0)
    {
        // The false after the root switches the bounds off, so the default box limits nothing. IDs
        // and areas are filled in step, in the order of collection.
        dynamic_array<NavMeshBuildSource> out(kMemTempAlloc);
        EXPECT_TRUE(
            CollectBuildSources(mask, AABB(), root, false, kNavMeshCollectRenderMeshes, defaultArea, markups.data(), markups.size(), out));
        std::vector<InstanceID> ids;
        for (const NavMeshBuildSource& source : out)
        {
            ids.push_back(source.componentID);
            // A render mesh source names the component and the mesh separately; both tests that
            // use this helper get the mesh half checked here.
            EXPECT_EQ(source.shape, kNavMeshBuildShapeMesh);
            EXPECT_EQ(source.sourceObjectID, m_Mesh->GetInstanceID());
            if (areas != nullptr)
                areas->push_back(source.area);
        }
        return ids;
    }

    void SetUp() override
    {
        RendererTestWorld::SetUp();
        m_Mesh = &MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    }
    // Held by the base fixture. A test that deletes a mesh itself has to call ForgetMesh first.
    Mesh* m_Mesh = nullptr;
};

// Depth first from the root: an ignored parent leaves out its subtree even where a child inside
// it forces an area; an inactive child is not visited, nor its children.
TEST_F(BuildSourceCollection, MarkupsAndInactiveSubtreesUnderARoot)
{
    // The root holds kept, ignored and sleeping, and each of these has one child: painted, inside
    // and under sleeping.
    MeshRenderer& root = Make("root", nullptr, Vector3f(0, 0, 0));
    MeshRenderer& kept = Make("kept", &T(root), Vector3f(1, 0, 0));
    MeshRenderer& ignored = Make("ignored", &T(root), Vector3f(2, 0, 0));
    MeshRenderer& inside = Make("inside", &T(ignored), Vector3f(3, 0, 0));
    MeshRenderer& sleeping = Make("sleeping", &T(root), Vector3f(4, 0, 0));
    MeshRenderer& underSleeping = Make("under sleeping", &T(sleeping), Vector3f(5, 0, 0));
    MeshRenderer& painted = Make("painted", &T(kept), Vector3f(6, 0, 0));
    // Only the parent is switched off. The child's own flag stays on, so it can drop out only
    // through its parent.
    sleeping.GetGameObject().SetActive(false);
    // The values read as area override flag, area, ignore flag and root transform ID. The painted
    // transform is named twice, with areas 4 and 5, to settle which one counts.
    std::vector<NavMeshBuildMarkup> markups = {{0, 0, 1, T(ignored).GetInstanceID()},
                                               {1, 9, 0, T(inside).GetInstanceID()},
                                               {1, 4, 0, T(painted).GetInstanceID()},
                                               {1, 5, 0, T(painted).GetInstanceID()}};
    std::vector<int32_t> areas;
    const std::vector<InstanceID> ids = Collect(&T(root), -1, markups, &areas, 2);
    const std::vector<InstanceID> expected = {root.GetInstanceID(), kept.GetInstanceID(), painted.GetInstanceID()};
    EXPECT_EQ(ids, expected);
    // The root and kept have no markup and take the default area 2; painted takes 5. Area 9 must
    // not show up, as its renderer lies below the ignored one.
    const std::vector<int32_t> expectedAreas = {2, 2, 5};
    EXPECT_EQ(areas, expectedAreas) << "the later markup for one root wins";
    (void)underSleeping;
}

TEST_F(BuildSourceCollection, LayerMaskAndSceneOrderWithoutARoot)
{
    MeshRenderer& a = Make("a", nullptr, Vector3f(0, 0, 0));
    MeshRenderer& b = Make("b", nullptr, Vector3f(10, 0, 0));
    MeshRenderer& c = Make("c", nullptr, Vector3f(20, 0, 0));
    b.GetGameObject().SetLayer(8);
    // A disabled renderer is left out whatever the mask, so neither call below may return c.
    c.SetEnabled(false);
    // Each mask bit admits one layer. With only bit 8 cleared, b on layer 8 drops out and a
    // remains; the next call sets only bit 8 and gets the reverse.
    std::vector<InstanceID> ids = Collect(nullptr, int32_t(~(1u << 8)), {});
    EXPECT_EQ(ids, std::vector<InstanceID>{a.GetInstanceID()});
    ids = Collect(nullptr, 1 << 8, {});
    EXPECT_EQ(ids, std::vector<InstanceID>{b.GetInstanceID()});
    dynamic_array<NavMeshBuildSource> out(kMemTempAlloc);
    // The box spans x 8 to 12. The mesh has half extent 1, so b covers 9 to 11 and a covers -1 to
    // 1, well outside.
    ASSERT_TRUE(CollectBuildSources(-1, AABB(Vector3f(10, 0, 0), Vector3f(2, 2, 2)), nullptr, true, 0, 0, nullptr, 0, out));
    ASSERT_EQ(out.size(), 1u) << "only b's bounds overlap the box";
    EXPECT_EQ(out[0].componentID, b.GetInstanceID());
    // Elements 12 to 14 of the matrix hold the translation, so this is b's x of 10.
    EXPECT_EQ(out[0].transform.m_Data[12], 10.0f) << "the renderer's local-to-world matrix";
}

// Colliders through the physics interface: the query box without root and bounds, and the
// shapes each collider kind becomes. Without the physics module the call fails with no sources.
struct FakePhysics
{
    static inline Vector3f s_Centre, s_Half;
    static inline Quaternionf s_Rotation;
    // The triggers start at -1, so the 0 expected later must have come from the call and cannot be
    // a leftover.
    static inline int32_t s_Mask = 0, s_Triggers = -1;
    // The two lists run in parallel: the shape at an index belongs to the collider at the same
    // index.
    static inline std::vector<Component*> s_Colliders;
    static inline std::vector<PhysicsColliderShape> s_Shapes;
};

TEST_F(BuildSourceCollection, CollidersBecomeShapesAndNeedThePhysicsModule)
{
    // Two renderers take the part of colliders. The fake matches them by pointer alone, so any
    // component will do.
    MeshRenderer& capsuleOwner = Make("capsule", nullptr, Vector3f(0, 0, 0));
    MeshRenderer& meshOwner = Make("mesh", nullptr, Vector3f(5, 0, 0));
    const PhysicsModuleInterface* previous = GetPhysicsInterface();
    PhysicsModuleInterface fake;
    fake.OverlapBox = [](const Vector3f& centre, const Vector3f& half, const Quaternionf& rotation, int32_t mask, int32_t triggers,
                         PhysicsOverlapCallback& callback) {
        FakePhysics::s_Centre = centre;
        FakePhysics::s_Half = half;
        FakePhysics::s_Rotation = rotation;
        FakePhysics::s_Mask = mask;
        FakePhysics::s_Triggers = triggers;
        for (Component* c : FakePhysics::s_Colliders)
            callback.Visit(*c);
    };
    fake.GetColliderShape = [](Object* collider, PhysicsColliderShape& out) {
        // An unknown collider gives false and leaves the output untouched.
        for (size_t i = 0; i < FakePhysics::s_Colliders.size(); ++i)
            if (FakePhysics::s_Colliders[i] == collider)
            {
                out = FakePhysics::s_Shapes[i];
                return true;
            }
        return false;
    };
    // A real turn is used so that a rotation lost on the way into the capsule's matrix would show.
    const Quaternionf turn = AxisAngleToQuaternion(Vector3f(0, 0, 1), 0.5f);
    PhysicsColliderShape capsule;
    capsule.kind = kPhysicsColliderShapeCapsule;
    capsule.position = Vector3f(1, 2, 3);
    capsule.rotation = turn;
    capsule.size = Vector3f(2, 6, 2);
    PhysicsColliderShape mesh;
    mesh.kind = kPhysicsColliderShapeMesh;
    mesh.position = Vector3f(5, 0, 0);
    mesh.rotation = Quaternionf::identity();
    mesh.size = Vector3f(2, 3, 4);
    mesh.mesh = m_Mesh;
    FakePhysics::s_Colliders = {&capsuleOwner, &meshOwner};
    FakePhysics::s_Shapes = {capsule, mesh};
    SetPhysicsInterface(&fake);
    dynamic_array<NavMeshBuildSource> out(kMemTempAlloc);
    const bool collected = CollectBuildSources(0x0F0F, AABB(), nullptr, false, kNavMeshCollectPhysicsColliders, 3, nullptr, 0, out);
    // With no interface set, the second collection sees a player without the physics module.
    SetPhysicsInterface(nullptr);
    dynamic_array<NavMeshBuildSource> stale(kMemTempAlloc);
    // The list starts with one entry, so finding it empty proves that the failing call cleared it.
    stale.push_back(NavMeshBuildSource());
    const bool without = CollectBuildSources(-1, AABB(), nullptr, false, kNavMeshCollectPhysicsColliders, 3, nullptr, 0, stale);
    const size_t leftWithout = stale.size();
    // A failed ASSERT returns at once, so the interface is put back first; otherwise later tests
    // would run without one.
    SetPhysicsInterface(previous);

    EXPECT_FALSE(without);
    EXPECT_EQ(leftWithout, 0u);
    ASSERT_TRUE(collected);
    // Without root or bounds the query covers the whole scene: a box about the origin reaching
    // 1e10 each way.
    EXPECT_EQ(FakePhysics::s_Half, Vector3f(1e10f, 1e10f, 1e10f));
    EXPECT_EQ(FakePhysics::s_Centre, Vector3f(0, 0, 0));
    EXPECT_EQ(FakePhysics::s_Mask, 0x0F0F);
    EXPECT_EQ(FakePhysics::s_Triggers, 0);
    EXPECT_EQ(FakePhysics::s_Rotation, Quaternionf::identity());
    ASSERT_EQ(out.size(), 2u);
    // The expected matrices differ on purpose. The capsule's size (2, 6, 2) stays in the source,
    // so its matrix has only translation and rotation; the mesh's (2, 3, 4) goes into the matrix,
    // and its source size is zero.
    Matrix4x4f tr, trs;
    tr.SetTR(capsule.position, turn);
    trs.SetTRS(mesh.position, mesh.rotation, mesh.size);
    EXPECT_EQ(out[0].shape, kNavMeshBuildShapeCapsule);
    EXPECT_EQ(out[0].size, Vector3f(2, 6, 2)) << "the scaled full size";
    // The 64 bytes are the sixteen floats of the matrix, compared bit for bit.
    EXPECT_EQ(std::memcmp(out[0].transform.m_Data, tr.m_Data, 64), 0) << "no scale in the transform";
    EXPECT_EQ(out[0].sourceObjectID, 0);
    EXPECT_EQ(out[0].area, 3);
    EXPECT_EQ(out[1].shape, kNavMeshBuildShapeMesh);
    EXPECT_EQ(out[1].size, Vector3f(0, 0, 0));
    EXPECT_EQ(std::memcmp(out[1].transform.m_Data, trs.m_Data, 64), 0) << "the scale in the transform";
    EXPECT_EQ(out[1].sourceObjectID, m_Mesh->GetInstanceID());
    EXPECT_EQ(out[1].componentID, meshOwner.GetInstanceID());
}

// Mesh sources resolve by ID: a destroyed mesh logs its index and the rest is kept, an
// unreadable one logs its name; inputs hold one reference to the geometry until released.
TEST_F(BuildSourceCollection, MeshSourcesResolveWithACountedReference)
{
    Mesh& gone = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    // The ID is read while the mesh still exists; after the deletion it is all that a source can
    // still name.
    const InstanceID goneID = gone.GetInstanceID();
    ForgetMesh(&gone);
    Object::Delete(&gone);
    Mesh& locked = MakeMesh(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    locked.SetName("Locked mesh");
    locked.SetIsReadable(false);
    // The three sources cover a usable mesh, a deleted one and an unreadable one, in that order,
    // so the missing mesh is reported at index 1.
    NavMeshBuildSource sources[3];
    for (NavMeshBuildSource& source : sources)
    {
        source.transform = Matrix4x4f::Identity();
        source.shape = kNavMeshBuildShapeMesh;
    }
    sources[0].sourceObjectID = m_Mesh->GetInstanceID();
    sources[1].sourceObjectID = goneID;
    sources[2].sourceObjectID = locked.GetInstanceID();
    LogCapture log;
    // Others may hold references too, so the counts below are compared with this one and not with
    // fixed numbers.
    const int32_t before = m_Mesh->GetSharedData().GetReferenceCount();
    NavMeshBuildState* state = CreateBuildState();
    PrepareBuildInputs(*state, sources, 3, Vector3f(0, 0, 0), Quaternionf::identity(), AABB());
    EXPECT_TRUE(log.Contains("RuntimeNavMeshBuilder. Source Mesh missing at index: 1"));
    EXPECT_TRUE(log.Contains("RuntimeNavMeshBuilder: Source mesh Locked mesh is skipped because it does not allow read access"));
    ASSERT_EQ(state->inputs.size(), 1u);
    // The input points at the mesh's own shared data, not at a copy, which is why it needs a
    // reference.
    EXPECT_EQ(state->inputs[0].meshData, &m_Mesh->GetSharedData());
    EXPECT_EQ(m_Mesh->GetSharedData().GetReferenceCount(), before + 1);
    ReleaseBuildInputs(*state);
    // The second release must find nothing left to give back; releasing again would take the count
    // to one below its start.
    ReleaseBuildInputs(*state);
    EXPECT_EQ(m_Mesh->GetSharedData().GetReferenceCount(), before);
    DestroyBuildState(state);
}

// Terrains through the Terrain module's interface: collected after the renderers as a translation
// to the terrain's position, then resolved into one mesh input per mesh the module returns,
// each holding the reference it was handed, its bounds the first sub-mesh's moved by minus the
// terrain position. The world box asked for is the build box placed by the data's placement.
struct FakeTerrains
{
    static inline Component* s_Terrain = nullptr;
    static inline Object* s_Data = nullptr;
    static inline MeshSharedData* s_Mesh = nullptr;
    static inline Vector3f s_AskedPosition;
    static inline AABB s_AskedBox;
};

TEST_F(BuildSourceCollection, TerrainsComeAfterRenderersAndBecomeTheModulesMeshes)
{
    MeshRenderer& renderer = Make("renderer", nullptr, Vector3f(0, 0, 0));
    MeshRenderer& terrainOwner = Make("terrain", nullptr, Vector3f(0, 0, 0));
    // With its renderer off, this object can enter the list only as a terrain. Otherwise there
    // would be three sources instead of two.
    terrainOwner.SetEnabled(false);
    FakeTerrains::s_Terrain = &terrainOwner;
    // The test mesh serves as the terrain data, since only an object with an ID is needed. The
    // terrain source's object ID is therefore the mesh's.
    FakeTerrains::s_Data = m_Mesh;
    // The test holds the first reference itself and gives it back at the end.
    FakeTerrains::s_Mesh = CreateMeshSharedData(kMemAI);
    SubMesh entry;
    // These bounds are in world space: the centre (110, 3, 205) less the terrain position (100, 0,
    // 200) gives the (10, 3, 5) expected of the input.
    entry.localAABB = AABB(Vector3f(110, 3, 205), Vector3f(10, 3, 5));
    FakeTerrains::s_Mesh->subMeshes.push_back(entry);
    const TerrainModuleInterface* previous = GetTerrainInterface();
    TerrainModuleInterface fake;
    fake.GetTerrainList = [](size_t& count) -> Object* const* {
        // The list is static because the caller reads it after the lambda has returned.
        static Object* list[1];
        list[0] = FakeTerrains::s_Terrain;
        count = 1;
        return list;
    };
    fake.GetTerrainData = [](Object&) { return FakeTerrains::s_Data; };
    fake.GetTerrainPosition = [](Object&) { return Vector3f(100, 0, 200); };
    fake.CollectPatchGeometry = [](Object* data, const Vector3f& position, dynamic_array<MeshSharedData*>& out, const AABB& box) {
        EXPECT_EQ(data, FakeTerrains::s_Data);
        FakeTerrains::s_AskedPosition = position;
        FakeTerrains::s_AskedBox = box;
        // Each mesh handed out carries a reference for the receiver, which has to release it. The
        // count goes from 1 to 2 here.
        RetainMeshSharedData(FakeTerrains::s_Mesh);
        out.push_back(FakeTerrains::s_Mesh);
        return true;
    };
    SetTerrainInterface(&fake);
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    // The markup names the terrain's transform and forces area 6 on it, so markups must reach
    // terrains as well as renderers.
    const NavMeshBuildMarkup markup = {1, 6, 0, T(terrainOwner).GetInstanceID()};
    const bool collected = CollectBuildSources(-1, AABB(), nullptr, false, kNavMeshCollectRenderMeshes, 0, &markup, 1, sources);
    NavMeshBuildState* state = CreateBuildState();
    const Quaternionf quarter = AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f);
    // A plain condition guards the index, since an ASSERT here could return with the global
    // interface still pointing at the local fake.
    if (collected && sources.size() == 2)
        PrepareBuildInputs(*state, &sources[1], 1, Vector3f(1, 2, 3), quarter, AABB(Vector3f(0, 0, 0), Vector3f(4, 1, 2)));
    SetTerrainInterface(previous);

    ASSERT_TRUE(collected);
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_EQ(sources[0].componentID, renderer.GetInstanceID());
    EXPECT_EQ(sources[1].shape, kNavMeshBuildShapeTerrain);
    EXPECT_EQ(sources[1].componentID, terrainOwner.GetInstanceID());
    EXPECT_EQ(sources[1].sourceObjectID, m_Mesh->GetInstanceID());
    EXPECT_EQ(sources[1].area, 6);
    EXPECT_EQ(sources[1].transform.m_Data[12], 100.0f);
    EXPECT_EQ(sources[1].transform.m_Data[14], 200.0f);
    // A first element of 1 shows that the matrix carries no scale.
    EXPECT_EQ(sources[1].transform.m_Data[0], 1.0f);
    EXPECT_EQ(FakeTerrains::s_AskedPosition, Vector3f(100, 0, 200));
    // The box turned a quarter about y (extent x and z swap) and moved by the data's position.
    EXPECT_NEAR(FakeTerrains::s_AskedBox.GetCenter().x, 1.0f, 1e-5f);
    // The build box is centred on the origin, so its centre lands on the data's position (1, 2,
    // 3). Its half extents of 4 along x and 2 along z come out as 2 and 4, within a tolerance
    // because the turn is not exact in floats.
    EXPECT_NEAR(FakeTerrains::s_AskedBox.GetCenter().z, 3.0f, 1e-5f);
    EXPECT_NEAR(FakeTerrains::s_AskedBox.GetExtent().x, 2.0f, 1e-5f);
    EXPECT_NEAR(FakeTerrains::s_AskedBox.GetExtent().z, 4.0f, 1e-5f);
    ASSERT_EQ(state->inputs.size(), 1u);
    // The terrain shape is gone after resolving: the input is an ordinary mesh, but keeps the area
    // of its source.
    EXPECT_EQ(state->inputs[0].shape, kNavMeshBuildShapeMesh);
    EXPECT_EQ(state->inputs[0].area, 6);
    EXPECT_EQ(state->inputs[0].meshBounds.GetCenter(), Vector3f(10, 3, 5));
    EXPECT_EQ(state->inputs[0].meshBounds.GetExtent(), Vector3f(10, 3, 5));
    // One reference is the test's own, the other belongs to the input.
    EXPECT_EQ(FakeTerrains::s_Mesh->GetReferenceCount(), 2);
    // Destroying the state gives back the input's reference by itself, without a call of
    // ReleaseBuildInputs before it.
    DestroyBuildState(state);
    EXPECT_EQ(FakeTerrains::s_Mesh->GetReferenceCount(), 1);
    ReleaseMeshSharedData(FakeTerrains::s_Mesh);
}
} // namespace MORIX_TEST_LOCAL
