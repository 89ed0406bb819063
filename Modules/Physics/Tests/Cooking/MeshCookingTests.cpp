// The cooking service on the real engine: cooked bytes (their header against hand-written bytes,
// the other byte order, damaged bytes refused), the collision data's failures and welding, and
// the mesh asset's shared forms cooked through the module interface.
#include "Modules/Physics/Cooking/MeshCooking.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/Physics/Cooking/CollisionMeshData.h"
#include "Modules/Physics/Cooking/FastCooker.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct MeshHolder
{
    MeshHolder()
    {
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        mesh->SetName("Quad");
    }
    ~MeshHolder() { Object::Delete(mesh); }
    Mesh* mesh;
};

// Two triangles of a unit quad whose shared corners are stored twice.
void FillQuad(Mesh& mesh)
{
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}};
    const uint32_t indices[] = {0, 1, 2, 3, 4, 5};
    mesh.SetVertices(vertices, 6);
    ASSERT_TRUE(mesh.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
}

void FillTetrahedron(Mesh& mesh)
{
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const uint32_t indices[] = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
    mesh.SetVertices(vertices, 4);
    ASSERT_TRUE(mesh.SetIndices(indices, 12, 0, kMeshTopologyTriangles, true, 0));
}

// The header as written by hand: "MXPM", kind 2 (triangles), version 1, the flags, a reserved
// zero, then the counts (little-endian here, big-endian for the other byte order).
TEST(MeshCooking, CookedBytesCarryTheHeaderAndReadBack)
{
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    MeshHolder holder;
    FillQuad(*holder.mesh);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    CookMeshToBytes(*holder.mesh, false, false, false, bytes);
    ASSERT_GE(bytes.size(), 16u);
    // Welded: 4 vertices, 2 triangles.
    const uint8_t header[] = {'M', 'X', 'P', 'M', 2, 1, bytes[6], 0, 4, 0, 0, 0, 2, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), std::vector<uint8_t>(header, header + 16));
    EXPECT_EQ(bytes[6] & 1, 0) << "little-endian";
    void* form = CreateMeshFromBytes(false, bytes.data(), bytes.size());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(form)->getNbTriangles(), 2u);
    ReleaseTriangleMeshForm(form);

    dynamic_array<uint8_t> swapped(kMemTempAlloc);
    CookMeshToBytes(*holder.mesh, false, false, true, swapped);
    ASSERT_GE(swapped.size(), 16u);
    EXPECT_EQ(swapped[6] & 1, 1) << "big-endian";
    const uint8_t counts[] = {0, 0, 0, 4, 0, 0, 0, 2};
    EXPECT_EQ(std::vector<uint8_t>(swapped.begin() + 8, swapped.begin() + 16), std::vector<uint8_t>(counts, counts + 8));
    // Later cooks are back on the machine's own order.
    MeshHolder tetrahedron;
    FillTetrahedron(*tetrahedron.mesh);
    dynamic_array<uint8_t> again(kMemTempAlloc);
    CookMeshToBytes(*tetrahedron.mesh, true, false, false, again);
    ASSERT_GE(again.size(), 8u);
    EXPECT_EQ(again[4], 1) << "convex";
    EXPECT_EQ(again[6] & 1, 0);
}

// Damaged stored bytes give no form, so the mesh cooks afresh: every truncation of good bytes
// and a count raised past the data.
TEST(MeshCooking, DamagedBytesGiveNoForm)
{
    ASSERT_NE(GetPhysicsSDK(), nullptr);
    MeshHolder holder;
    FillQuad(*holder.mesh);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    CookMeshToBytes(*holder.mesh, false, false, false, bytes);
    ASSERT_FALSE(bytes.empty());
    test::LogCapture capture;
    for (size_t length = 1; length < bytes.size(); ++length)
        EXPECT_EQ(CreateMeshFromBytes(false, bytes.data(), length), nullptr) << length;
    dynamic_array<uint8_t> raised(bytes);
    raised[12] = 0xFF;
    EXPECT_EQ(CreateMeshFromBytes(false, raised.data(), raised.size()), nullptr);
    EXPECT_EQ(CreateMeshFromBytes(true, bytes.data(), bytes.size()), nullptr) << "a triangle mesh is no hull";
}

// A failed cook empties the array; a mesh without vertices gives false and no log.
TEST(MeshCooking, AMeshWithoutVerticesCooksNothing)
{
    MeshHolder holder;
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.push_back(7);
    CookMeshToBytes(*holder.mesh, false, false, false, bytes);
    EXPECT_TRUE(bytes.empty());
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    test::LogCapture capture;
    EXPECT_FALSE(ExtractCollisionMeshData(*holder.mesh, vertices, indices, remap, false));
    EXPECT_TRUE(capture.Records().empty());
    Matrix4x4f identity;
    identity.SetIdentity();
    EXPECT_EQ(CreatePhysicsMesh(*holder.mesh, false, 14, identity, 0, 0.0f), nullptr);
}

// Welding merges equal positions and rewrites the indices; skipping it keeps them; a sub-mesh of
// lines adds no triangles and says so.
TEST(MeshCooking, CollisionDataWeldsUnlessSkipped)
{
    MeshHolder holder;
    FillQuad(*holder.mesh);
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint32_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    ASSERT_TRUE(ExtractCollisionMeshData(*holder.mesh, vertices, indices, remap, false));
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(std::vector<uint32_t>(remap.begin(), remap.end()), (std::vector<uint32_t>{0, 1, 2, 2, 3, 0}));
    ASSERT_TRUE(ExtractCollisionMeshData(*holder.mesh, vertices, indices, remap, true));
    EXPECT_EQ(vertices.size(), 6u);
    EXPECT_EQ(std::vector<uint32_t>(indices.begin(), indices.end()), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));

    const uint32_t lines[] = {0, 1};
    holder.mesh->SetSubMeshCount(2, false);
    ASSERT_TRUE(holder.mesh->SetIndices(lines, 2, 1, kMeshTopologyLines, false, 0));
    test::LogCapture capture;
    ASSERT_TRUE(ExtractCollisionMeshData(*holder.mesh, vertices, indices, remap, false));
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_TRUE(capture.Contains("Failed getting triangles. Submesh topology is lines or points."));
}

// The mesh asset reaches the cooking through the module interface: its shared forms are engine
// meshes of its geometry, cooked once.
TEST(MeshCooking, TheMeshsSharedFormsCookThroughTheInterface)
{
    // The program starts no modules: install the interface as the module's initialise callback does.
    CreatePhysicsInterface();
    ASSERT_NE(GetPhysicsInterface(), nullptr);
    ASSERT_NE(GetPhysicsInterface()->CookMeshForm, nullptr);
    MeshHolder holder;
    FillQuad(*holder.mesh);
    void* triangles = holder.mesh->GetBakedTriangleCollisionMesh();
    ASSERT_NE(triangles, nullptr);
    // The default options (14) skip the welding: the corners stored twice stay two vertices.
    EXPECT_EQ(static_cast<physx::PxTriangleMesh*>(triangles)->getNbVertices(), 6u);
    EXPECT_EQ(holder.mesh->GetBakedTriangleCollisionMesh(), triangles);
    MeshHolder tetrahedron;
    FillTetrahedron(*tetrahedron.mesh);
    void* convex = tetrahedron.mesh->GetBakedConvexCollisionMesh();
    ASSERT_NE(convex, nullptr);
    EXPECT_EQ(static_cast<physx::PxConvexMesh*>(convex)->getNbVertices(), 4u);
}

// Options reach the cooking parameters only for the one cook: the saved ones are back after it.
TEST(MeshCooking, CookingParametersAreRestored)
{
    physx::PxCooking* cooking = GetPhysicsCooking();
    ASSERT_NE(cooking, nullptr);
    const physx::PxCookingParams before = cooking->getParams();
    MeshHolder holder;
    FillQuad(*holder.mesh);
    Matrix4x4f identity;
    identity.SetIdentity();
    void* mesh = CreatePhysicsMesh(*holder.mesh, false, 1, identity, 0, 0.5f);
    ASSERT_NE(mesh, nullptr);
    ReleaseTriangleMeshForm(mesh);
    const physx::PxCookingParams after = cooking->getParams();
    EXPECT_EQ(after.skinWidth, before.skinWidth);
    EXPECT_EQ(after.meshCookingHint, before.meshCookingHint);
    EXPECT_EQ(after.targetPlatform, before.targetPlatform);
    EXPECT_EQ(after.meshPreprocessParams.isSet(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH),
              before.meshPreprocessParams.isSet(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The fast cooker cooks for speed with the default tolerances; without a foundation it holds
// nothing and says so.
TEST(FastCooker, CooksForSpeedAndNeedsAFoundation)
{
    ASSERT_NE(GetPhysicsFoundation(), nullptr);
    FastCooker cooker;
    cooker.Initialize(GetPhysicsFoundation());
    ASSERT_NE(cooker.GetCooking(), nullptr);
    const physx::PxCookingParams& params = cooker.GetCooking()->getParams();
    EXPECT_EQ(params.meshCookingHint, physx::PxMeshCookingHint::eCOOKING_PERFORMANCE);
    EXPECT_FLOAT_EQ(params.skinWidth, 0.025f);
    EXPECT_FLOAT_EQ(params.areaTestEpsilon, 0.06f);
    EXPECT_FLOAT_EQ(params.scale.mass, 1000.0f);
    EXPECT_FLOAT_EQ(params.scale.speed, 10.0f);
    EXPECT_FALSE(params.meshPreprocessParams.isSet(physx::PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH));

    test::LogCapture capture;
    cooker.Initialize(nullptr);
    EXPECT_EQ(cooker.GetCooking(), nullptr);
    EXPECT_TRUE(capture.Contains("Could not initialize FastCooker because PxFoundation is null."));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
