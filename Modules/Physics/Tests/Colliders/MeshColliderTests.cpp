// Mesh colliders on the real engine: which form a shape uses (the mesh's shared one with the
// world scale as geometry scale, or a private one with the scale baked in), the readable rule,
// the setters' rebuilds, the stored forms, the non-convex rules under bodies, and rays against
// shared and private meshes at random scales compared with an independent NumPy ray test.
#include "Modules/Physics/Colliders/MeshCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A closed, slightly irregular octahedron wound outward.
const Vector3f kVertices[] = {{1.2f, 0.0f, 0.1f},  {-0.9f, 0.1f, 0.0f}, {0.0f, 1.1f, 0.0f},
                              {0.1f, -1.0f, 0.0f}, {0.0f, 0.0f, 1.3f},  {0.0f, 0.1f, -0.8f}};
const uint32_t kTriangles[] = {0, 2, 4, 2, 1, 4, 1, 3, 4, 3, 0, 4, 2, 0, 5, 1, 2, 5, 3, 1, 5, 0, 3, 5};

class MeshColliderTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        // The program starts no modules: the shared forms cook through the interface the
        // module's initialise callback installs.
        CreatePhysicsInterface();
        mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        mesh->SetName("Octahedron");
        mesh->SetVertices(kVertices, 6);
        ASSERT_TRUE(mesh->SetIndices(kTriangles, 24, 0, kMeshTopologyTriangles, true, 0));
    }
    void TearDown() override
    {
        // The mesh goes first: its colliders drop their shapes on its delete notice.
        if (mesh != nullptr)
            Object::Delete(mesh);
        ColliderTest::TearDown();
    }

    MeshCollider* AddMeshCollider(GameObject& gameObject, int32_t options = 14, bool convex = false)
    {
        MeshCollider* collider = Add<MeshCollider>(gameObject);
        collider->SetCookingOptions(options);
        collider->SetConvex(convex);
        collider->SetSharedMesh(mesh->GetInstanceID());
        return collider;
    }

    static physx::PxVec3 GeometryScale(const MeshCollider& collider)
    {
        physx::PxTriangleMeshGeometry triangles;
        if (collider.GetShape()->getTriangleMeshGeometry(triangles))
            return triangles.scale.scale;
        physx::PxConvexMeshGeometry convex;
        collider.GetShape()->getConvexMeshGeometry(convex);
        return convex.scale.scale;
    }

    Mesh* mesh = nullptr;
};

void ExpectVectorNear(const physx::PxVec3& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Which mesh the shape takes for the options and the object's scale (the object turned about an
// oblique axis): the shared forms only with options 14 and a scale without skew or negative axes.
TEST_F(MeshColliderTest, TheShapeSharesTheMeshsFormOnlyForDefaultOptionsAndAMeshScale)
{
    struct Row
    {
        const char* name;
        int32_t options;
        bool convex;
        Vector3f scale;
        bool shared;
        Vector3f geometryScale;
    };
    const Row rows[] = {
        {"uniform, defaults", 14, false, {2, 2, 2}, true, {2, 2, 2}},
        {"uniform convex, defaults", 14, true, {2, 2, 2}, true, {2, 2, 2}},
        {"non-uniform, defaults", 14, false, {1, 2, 3}, true, {1, 2, 3}},
        {"uniform, inflate bit", 15, false, {2, 2, 2}, false, {1, 1, 1}},
        {"uniform, no cleaning", 10, false, {2, 2, 2}, false, {1, 1, 1}},
        {"one negative axis, defaults", 14, false, {-1, 1, 1}, false, {1, 1, 1}},
        {"one negative axis convex", 14, true, {-1, 2, 1}, false, {1, 1, 1}},
    };
    const Quaternionf oblique = AxisAngleToQuaternion(Vector3f(0.48f, 0.6f, 0.64f), 0.7f);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* holder = Node(row.name);
        Place(*holder, Vector3f(1, 2, 3), oblique, row.scale);
        MeshCollider* collider = AddMeshCollider(*holder, row.options, row.convex);
        ASSERT_NE(collider->GetShape(), nullptr);
        EXPECT_EQ(collider->UsesSharedMesh(), row.shared);
        void* shared = row.convex ? mesh->GetCollisionCache().GetStoredConvexForm() : mesh->GetCollisionCache().GetStoredTriangleForm();
        EXPECT_EQ(collider->GetShapeMesh() == shared, row.shared);
        ExpectVectorNear(GeometryScale(*collider), row.geometryScale);
        if (row.shared)
            ExpectVectorNear(GeometryScale(*collider), holder->QueryTransform()->GetWorldScaleLossy());
        EXPECT_EQ(collider->GetShape()->getGeometryType(),
                  row.convex ? physx::PxGeometryType::eCONVEXMESH : physx::PxGeometryType::eTRIANGLEMESH);
    }
}

// A scale that needs a private mesh needs a readable mesh: else the error and no shape. The
// shared path does not read the vertices, so an unreadable mesh still collides at unit scale.
TEST_F(MeshColliderTest, APrivateMeshNeedsAReadableMesh)
{
    mesh->SetIsReadable(false);
    GameObject* plain = Node("Plain");
    MeshCollider* shared = AddMeshCollider(*plain);
    EXPECT_NE(shared->GetShape(), nullptr);

    GameObject* mirrored = Node("Mirrored");
    Place(*mirrored, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, -1, 1));
    test::LogCapture capture;
    MeshCollider* collider = AddMeshCollider(*mirrored);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(
        capture.Contains("This MeshCollider requires the mesh to be marked as readable in order to be usable with the given transform."));
}

// Setting the mesh a shape was built from again does nothing; after an edit of the mesh it
// rebuilds, now with a private mesh, since the shared forms are out of date.
TEST_F(MeshColliderTest, TheSameMeshAgainRebuildsOnlyAfterTheMeshWasModified)
{
    GameObject* holder = Node("Holder");
    MeshCollider* collider = AddMeshCollider(*holder);
    physx::PxShape* shape = collider->GetShape();
    ASSERT_NE(shape, nullptr);
    ASSERT_TRUE(collider->UsesSharedMesh());
    collider->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(collider->GetShape(), shape) << "no rebuild";

    Vector3f moved[6];
    std::copy(std::begin(kVertices), std::end(kVertices), moved);
    moved[0].x = 2.0f;
    mesh->SetVertices(moved, 6);
    collider->SetSharedMesh(mesh->GetInstanceID());
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->UsesSharedMesh());
    // The rebuilt shape reaches the moved vertex.
    RaycastHit hit;
    ASSERT_TRUE(collider->Raycast(Ray(Vector3f(5, 0.02f, 0.05f), Vector3f(-1, 0, 0)), hit, 100.0f));
    EXPECT_GT(hit.point.x, 1.5f);
}

// The cooking options rebuild at once, even on an inactive object; convex on an inactive one only
// stores.
TEST_F(MeshColliderTest, CookingOptionsRebuildOnAnInactiveObjectAndConvexOnlyStores)
{
    GameObject* holder = Node("Holder", nullptr, false);
    MeshCollider* collider = Add<MeshCollider>(*holder);
    collider->SetSharedMesh(mesh->GetInstanceID());
    EXPECT_EQ(collider->GetShape(), nullptr);
    collider->SetConvex(true);
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_EQ(collider->GetShape(), nullptr);
    collider->SetCookingOptions(15);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_FALSE(collider->UsesSharedMesh());
    EXPECT_EQ(collider->GetShape()->getGeometryType(), physx::PxGeometryType::eCONVEXMESH);

    // Convex stored while inactive over a triangle shape: a scale change builds the shape again
    // rather than putting a hull into triangle geometry.
    collider->SetConvex(false);
    collider->SetCookingOptions(14);
    ASSERT_EQ(collider->GetShape()->getGeometryType(), physx::PxGeometryType::eTRIANGLEMESH);
    collider->SetConvex(true);
    ASSERT_EQ(collider->GetShape()->getGeometryType(), physx::PxGeometryType::eTRIANGLEMESH);
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));
    collider->ScaleChanged();
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetShape()->getGeometryType(), physx::PxGeometryType::eCONVEXMESH);
    EXPECT_EQ(collider->GetShapeMesh(), mesh->GetCollisionCache().GetStoredConvexForm());
}

// A non-convex collider under a moving body keeps no shape; the next step logs the message once
// (as an error); turning the body kinematic gives the collider its shape.
TEST_F(MeshColliderTest, ANonConvexColliderWaitsForAKinematicBody)
{
    GameObject* holder = Node("Holder");
    Rigidbody* body = Add<Rigidbody>(*holder);
    MeshCollider* collider = AddMeshCollider(*holder);
    EXPECT_EQ(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->GetPendingMessage().IsLinked());
    {
        test::LogCapture capture;
        manager->Simulate(0.02f);
        manager->Simulate(0.02f);
        const std::string text = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Morix 5.\nIf you want to "
                                 "use a non-convex mesh either make the Rigidbody kinematic or remove the Rigidbody component.";
        int count = 0;
        for (const test::CapturedRecord& record : capture.Records())
            if (record.message.find(text) != std::string::npos)
            {
                ++count;
                EXPECT_EQ(record.type, kLogTypeError);
            }
        EXPECT_EQ(count, 1);
    }
    body->SetIsKinematic(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_EQ(collider->GetAttachedRigidbody(), body);
}

// A non-convex trigger is refused by the setter; set through the stored flag it waits as a
// trigger message with no shape.
TEST_F(MeshColliderTest, ConcaveTriggersAreRefused)
{
    GameObject* holder = Node("Holder");
    MeshCollider* collider = AddMeshCollider(*holder);
    test::LogCapture capture;
    collider->SetIsTrigger(true);
    EXPECT_FALSE(collider->GetIsTrigger());
    EXPECT_TRUE(capture.Contains("Triggers on concave MeshColliders are not supported"));
    collider->SetConvex(true);
    collider->SetIsTrigger(true);
    EXPECT_TRUE(collider->GetIsTrigger());
    collider->SetConvex(false);
    EXPECT_TRUE(collider->GetConvex()) << "convex stays while a trigger";
}

// A stored non-convex trigger on a static object waits with the trigger message and no shape;
// setting convex rebuilds the shape even when the value does not change.
TEST_F(MeshColliderTest, AStoredConcaveTriggerWaitsAndConvexAlwaysRebuilds)
{
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(1).UInt8(1).Align();
    bytes.UInt8(0).Align().Int32(14).Align().Float(0.01f).Reference(0, 0);
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    GameObject* holder = Node("Holder", nullptr, false);
    MeshCollider* trigger = Add<MeshCollider>(*holder);
    ASSERT_EQ(test::ReadObjectBytes(stored, *trigger), stored.size());
    ASSERT_TRUE(trigger->GetIsTrigger());
    trigger->SetSharedMesh(mesh->GetInstanceID());
    test::LogCapture capture;
    holder->Activate();
    EXPECT_EQ(trigger->GetShape(), nullptr);
    EXPECT_TRUE(trigger->GetPendingMessage().IsLinked());
    manager->Simulate(0.02f);
    EXPECT_TRUE(
        capture.Contains("Non-convex MeshCollider cannot be used as a trigger in Morix 5.\nIf you want to use this mesh as a trigger "
                         "you have to make the MeshCollider convex."));

    GameObject* solid = Node("Solid");
    MeshCollider* collider = AddMeshCollider(*solid, 14, true);
    ASSERT_NE(collider->GetShape(), nullptr);
    // A mark on the engine's shape only (the allocator may hand the new shape the old address).
    collider->GetShape()->setContactOffset(0.5f);
    collider->SetConvex(true);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_FLOAT_EQ(collider->GetShape()->getContactOffset(), collider->GetContactOffset()) << "rebuilt";
    EXPECT_NE(collider->GetContactOffset(), 0.5f);
}

// Skin widths clamp to the float range the engine accepts.
TEST_F(MeshColliderTest, SkinWidthClamps)
{
    GameObject* holder = Node("Holder", nullptr, false);
    MeshCollider* collider = Add<MeshCollider>(*holder);
    const struct
    {
        float in, out;
    } rows[] = {{-1.0f, 1.00000005e-20f}, {0.0f, 1.00000005e-20f}, {0.5f, 0.5f}, {INFINITY, 3.40282326e38f}};
    for (const auto& row : rows)
    {
        collider->SetSkinWidth(row.in);
        EXPECT_EQ(collider->GetSkinWidth(), row.out) << row.in;
    }
    collider->SetSkinWidth(std::nanf(""));
    EXPECT_TRUE(std::isnan(collider->GetSkinWidth()));
}

// Version 2 stored "m_InflateMesh": true loads as options 15.
struct VersionTwoLayout
{
    PPtr<GameObject> m_GameObject;
    PPtr<Object> m_Material;
    bool m_IsTrigger = false;
    bool m_Enabled = true;
    bool m_Convex = true;
    bool m_InflateMesh = true;
    float m_SkinWidth = 0.25f;
    PPtr<Object> m_Mesh;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_Enabled, "m_Enabled");
        transfer.Align();
        transfer.Transfer(m_Convex, "m_Convex");
        transfer.Align();
        transfer.Transfer(m_InflateMesh, "m_InflateMesh");
        transfer.Align();
        transfer.Transfer(m_SkinWidth, "m_SkinWidth");
        transfer.Transfer(m_Mesh, "m_Mesh");
    }
};

TEST_F(MeshColliderTest, VersionTwoInflateFlagLoadsAsOptionFifteen)
{
    VersionTwoLayout layout;
    test::StoredLayoutImage<VersionTwoLayout> image(layout, "MeshCollider");
    GameObject* holder = Node("Holder", nullptr, false);
    MeshCollider* collider = Add<MeshCollider>(*holder);
    EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *collider), image.bytes.size());
    EXPECT_EQ(collider->GetCookingOptions(), 15);
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_FLOAT_EQ(collider->GetSkinWidth(), 0.25f);
}

// The binary form, from bytes written by hand: Collider part, convex, aligned, options, aligned,
// skin width, mesh reference.
TEST_F(MeshColliderTest, BinaryBytesReadIntoTheFields)
{
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Reference(0, 0).UInt8(0).UInt8(1).Align();
    bytes.UInt8(1).Align().Int32(9).Align().Float(0.5f).Reference(0, 0);
    const std::vector<uint8_t>& raw = bytes.Get();
    dynamic_array<uint8_t> stored;
    stored.assign(raw.data(), raw.data() + raw.size());
    GameObject* holder = Node("Holder", nullptr, false);
    MeshCollider* collider = Add<MeshCollider>(*holder);
    EXPECT_EQ(test::ReadObjectBytes(stored, *collider), stored.size());
    EXPECT_TRUE(collider->GetConvex());
    EXPECT_EQ(collider->GetCookingOptions(), 9);
    EXPECT_FLOAT_EQ(collider->GetSkinWidth(), 0.5f);
    EXPECT_EQ(test::WriteObjectBytes(*collider).size(), stored.size());
}

// A scale change re-acquires: a mirrored scale moves a shared shape onto a private mesh.
TEST_F(MeshColliderTest, AScaleChangeReacquiresTheMesh)
{
    GameObject* holder = Node("Holder");
    MeshCollider* collider = AddMeshCollider(*holder);
    ASSERT_TRUE(collider->UsesSharedMesh());
    physx::PxShape* shape = collider->GetShape();
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-2, 1, 1));
    collider->ScaleChanged();
    EXPECT_EQ(collider->GetShape(), shape);
    EXPECT_FALSE(collider->UsesSharedMesh());
    ExpectVectorNear(GeometryScale(*collider), Vector3f(1, 1, 1));
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3));
    collider->ScaleChanged();
    EXPECT_TRUE(collider->UsesSharedMesh());
    ExpectVectorNear(GeometryScale(*collider), Vector3f(3, 3, 3));
}

// Other subsystems see a mesh collider through the interface: its mesh, and its shape as the
// mesh kind at the transform's position with the world scale as size.
TEST_F(MeshColliderTest, TheInterfaceDescribesAMeshCollider)
{
    GameObject* holder = Node("Holder");
    Place(*holder, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 3, 4));
    MeshCollider* collider = AddMeshCollider(*holder);
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->GetMeshColliderMesh(*collider), mesh->GetInstanceID());
    PhysicsColliderShape shape;
    ASSERT_TRUE(physics->GetColliderShape(collider, shape));
    EXPECT_EQ(shape.kind, kPhysicsColliderShapeMesh);
    EXPECT_EQ(shape.mesh, mesh);
    EXPECT_EQ(shape.position, Vector3f(1, 2, 3));
    EXPECT_EQ(shape.size, Vector3f(2, 3, 4));
}

// Rays at random poses and scales (some mirrored, some non-uniform; options 14 and 15) against
// NumPy's nearest ray-triangle hit on the transformed source triangles: distance, the source
// triangle and the outward normal.
TEST_F(MeshColliderTest, RaysMatchTheScaledSourceTriangles)
{
    std::mt19937 random(314);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> magnitude(0.5f, 2.5f);
    struct Case
    {
        MeshCollider* collider;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        Ray ray;
    };
    std::vector<Case> cases;
    std::ostringstream input;
    input.precision(9);
    for (const Vector3f& v : kVertices)
        input << "v " << v.x << " " << v.y << " " << v.z << "\n";
    for (int i = 0; i < 24; i += 3)
        input << "t " << kTriangles[i] << " " << kTriangles[i + 1] << " " << kTriangles[i + 2] << "\n";
    for (int object = 0; object < 8; ++object)
    {
        Vector3f scale(magnitude(random), magnitude(random), magnitude(random));
        if (object % 4 == 1)
            scale.y = -scale.y;
        if (object % 4 == 2)
            scale = Vector3f(scale.x, scale.x, scale.x);
        if (object % 4 == 3)
            scale = Vector3f(-scale.x, -scale.y, scale.z);
        const Vector3f position(20.0f * object, unit(random), unit(random));
        const Quaternionf rotation =
            AxisAngleToQuaternion(Normalize(Vector3f(unit(random), unit(random), unit(random) + 2.0f)), 3.0f * unit(random));
        GameObject* holder = Node("Target");
        Place(*holder, position, rotation, scale);
        MeshCollider* collider = AddMeshCollider(*holder, object < 4 ? 14 : 15);
        ASSERT_NE(collider->GetShape(), nullptr);
        for (int r = 0; r < 12; ++r)
        {
            const Vector3f from = position + Normalize(Vector3f(unit(random), unit(random), unit(random))) * 8.0f;
            const Vector3f target = position + Vector3f(unit(random), unit(random), unit(random)) * 0.3f;
            const Ray ray(from, Normalize(target - from));
            cases.push_back({collider, position, rotation, scale, ray});
            input << "ray " << position.x << " " << position.y << " " << position.z << " " << rotation.x << " " << rotation.y << " "
                  << rotation.z << " " << rotation.w << " " << scale.x << " " << scale.y << " " << scale.z << " " << ray.origin.x << " "
                  << ray.origin.y << " " << ray.origin.z << " " << ray.direction.x << " " << ray.direction.y << " " << ray.direction.z
                  << "\n";
        }
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("rays", input.str());
    std::istringstream expected(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_MESH_COLLIDER_REFERENCE_SCRIPT + " " + path));
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE(i);
        std::string word;
        ASSERT_TRUE(expected >> word);
        ASSERT_EQ(word, "hit") << "every ray is aimed at the middle";
        float distance, nx, ny, nz;
        int face;
        expected >> distance >> face >> nx >> ny >> nz;
        RaycastHit hit;
        ASSERT_TRUE(cases[i].collider->Raycast(cases[i].ray, hit, 100.0f));
        EXPECT_NEAR(hit.distance, distance, 2e-4f);
        EXPECT_EQ(hit.faceID, face);
        EXPECT_GT(hit.normal.x * nx + hit.normal.y * ny + hit.normal.z * nz, 0.999f);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Scene rays on a concave mesh collider at the origin: the face is the source mesh's triangle
// (NumPy), u and v place the hit on that triangle's source corners, and a ray from inside sees
// the back faces only when the manager asks for them.
TEST_F(MeshColliderTest, SceneRaysReportSourceFacesBarycentricsAndBackFaces)
{
    GameObject* holder = Node("Target");
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    MeshCollider* collider = AddMeshCollider(*holder);
    ASSERT_NE(collider->GetShape(), nullptr);
    std::mt19937 random(3150);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Ray> rays;
    std::ostringstream input;
    input.precision(9);
    for (const Vector3f& v : kVertices)
        input << "v " << v.x << " " << v.y << " " << v.z << "\n";
    for (int i = 0; i < 24; i += 3)
        input << "t " << kTriangles[i] << " " << kTriangles[i + 1] << " " << kTriangles[i + 2] << "\n";
    for (int r = 0; r < 24; ++r)
    {
        const Vector3f from = Normalize(Vector3f(unit(random), unit(random), unit(random))) * 6.0f;
        const Ray ray(from, Normalize(Vector3f(unit(random), unit(random), unit(random)) * 0.3f - from));
        rays.push_back(ray);
        input << "ray 0 0 0 0 0 0 1 1 1 1 " << ray.origin.x << " " << ray.origin.y << " " << ray.origin.z << " " << ray.direction.x << " "
              << ray.direction.y << " " << ray.direction.z << "\n";
    }
    test::TempFolder folder;
    const std::string path = folder.WriteFile("rays", input.str());
    std::istringstream expected(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_MESH_COLLIDER_REFERENCE_SCRIPT + " " + path));
    PhysicsQuery& query = manager->GetPhysicsQuery();
    for (size_t i = 0; i < rays.size(); ++i)
    {
        SCOPED_TRACE(i);
        std::string word;
        ASSERT_TRUE(expected >> word);
        ASSERT_EQ(word, "hit");
        float distance, nx, ny, nz;
        int face;
        expected >> distance >> face >> nx >> ny >> nz;
        RaycastHit hit;
        ASSERT_TRUE(query.Raycast(rays[i], hit, -1, kPhysicsTriggerUseSettings, 100.0f));
        EXPECT_EQ(hit.collider, collider);
        EXPECT_NEAR(hit.distance, distance, 2e-4f);
        ASSERT_EQ(hit.faceID, face);
        const Vector3f& a = kVertices[kTriangles[3 * face]];
        const Vector3f& b = kVertices[kTriangles[3 * face + 1]];
        const Vector3f& c = kVertices[kTriangles[3 * face + 2]];
        const Vector3f onTriangle = a * (1.0f - hit.u - hit.v) + b * hit.u + c * hit.v;
        EXPECT_NEAR(onTriangle.x, hit.point.x, 1e-4f);
        EXPECT_NEAR(onTriangle.y, hit.point.y, 1e-4f);
        EXPECT_NEAR(onTriangle.z, hit.point.z, 1e-4f);
    }
    const Ray outward(Vector3f(0.05f, 0.05f, 0.05f), Vector3f(0, 0, 1));
    RaycastHit hit;
    manager->SetQueriesHitBackfaces(false);
    EXPECT_FALSE(query.Raycast(outward, hit, -1, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_TRUE(query.RaycastAll(outward, -1, kPhysicsTriggerUseSettings, 100.0f).empty());
    manager->SetQueriesHitBackfaces(true);
    ASSERT_TRUE(query.Raycast(outward, hit, -1, kPhysicsTriggerUseSettings, 100.0f));
    EXPECT_GT(hit.distance, 1.0f);
    EXPECT_LT(hit.distance, 1.3f);
    EXPECT_EQ(query.RaycastAll(outward, -1, kPhysicsTriggerUseSettings, 100.0f).size(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// ClosestPoint refuses a concave mesh collider with a warning naming the allowed kinds and
// answers the point; a convex one answers a point on its hull.
TEST_F(MeshColliderTest, ClosestPointRefusesConcaveMeshes)
{
    GameObject* holder = Node("Target");
    MeshCollider* concave = AddMeshCollider(*holder);
    ASSERT_NE(concave->GetShape(), nullptr);
    test::LogCapture log;
    const Vector3f far(5, 0, 0);
    const Vector3f answer = manager->GetPhysicsQuery().ClosestPoint(*concave, far, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_EQ(answer.x, 5.0f);
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message,
              "Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.");
    EXPECT_EQ(records[0].mode, 512);

    GameObject* other = Node("Convex");
    MeshCollider* convex = AddMeshCollider(*other, 14, true);
    ASSERT_NE(convex->GetShape(), nullptr);
    const Vector3f onHull = manager->GetPhysicsQuery().ClosestPoint(*convex, far, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1));
    // The octahedron's farthest corner along +X is (1.2, 0, 0.1).
    EXPECT_LT(onHull.x, 1.21f);
    EXPECT_GT(onHull.x, 1.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The texture coordinate under a ray's hit: with the first set holding each vertex's (x, y) and
// the second its (z, x + y), both linear in position, the answer at a hit is read off its point.
// Channel 1 falls back to the first set without a second; no first set, a half-float set, a
// box, a missing collider or a face past the mesh answer (0, 0).
TEST_F(MeshColliderTest, RaycastTexCoordsWeighTheHitTrianglesCorners)
{
    Vector2f first[6], second[6];
    for (int i = 0; i < 6; ++i)
    {
        first[i] = Vector2f(kVertices[i].x, kVertices[i].y);
        second[i] = Vector2f(kVertices[i].z, kVertices[i].x + kVertices[i].y);
    }
    mesh->SetUVVector2(0, first, 6);
    GameObject* holder = Node("Target");
    Place(*holder, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    MeshCollider* collider = AddMeshCollider(*holder);
    ASSERT_NE(collider->GetShape(), nullptr);
    PhysicsQuery& query = manager->GetPhysicsQuery();
    RaycastHit hit;
    ASSERT_TRUE(query.Raycast(Ray(Vector3f(0.3f, 0.2f, 5.0f), Vector3f(0, 0, -1)), hit, -1, kPhysicsTriggerUseSettings, 100.0f));
    ASSERT_GE(hit.faceID, 0);
    const Vector2f uv(hit.u, hit.v);
    const auto expectNear = [](const Vector2f& actual, const Vector2f& expected, const char* what) {
        EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
        EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    };
    const Vector2f atFirst(hit.point.x, hit.point.y);
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 0), atFirst, "first set");
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 1), atFirst, "no second set: the first");
    mesh->SetUVVector2(1, second, 6);
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 1), Vector2f(hit.point.z, hit.point.x + hit.point.y),
               "second set");
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 2), atFirst, "other channels: the first");
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, 8, 0), Vector2f(0, 0), "face past the mesh");
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(nullptr, uv, hit.point, hit.faceID, 0), Vector2f(0, 0), "no collider");

    mesh->EnsureChannelFormat(kShaderChannelTexCoord0, kVertexFormatFloat16, 2);
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 0), Vector2f(0, 0), "half floats");
    mesh->SetUVVector2(0, nullptr, 0);
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(collider, uv, hit.point, hit.faceID, 1), Vector2f(0, 0), "no first set");

    GameObject* other = Node("Box");
    Collider* box = static_cast<Collider*>(AddComponent(*other, BoxCollider::GetStaticTypeRecord()));
    expectNear(PhysicsQuery::CalculateRaycastTexCoord(box, uv, hit.point, 0, 0), Vector2f(0, 0), "a box");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
