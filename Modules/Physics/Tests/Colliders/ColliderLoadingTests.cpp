// Colliders of a loaded file: written with the asset-file writer, read through the object store
// and awoken as loaded objects are, they make their shapes on load (on the body above them or on
// a static actor of their own) and follow their objects afterwards.
#include "Modules/Physics/Colliders/Collider.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/MeshCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Colliders/FileLoadingTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ColliderLoadingTest : public test::FileLoadingTest<test::ColliderTest>
{
};

// A body with a box below it and a sphere of its own, as a scene file holds them.
TEST_F(ColliderLoadingTest, LoadedCollidersMakeTheirShapesAndFollowTheirObjects)
{
    std::vector<Object*> made;
    GameObject* body = MakeObject("Body", Vector3f(0, 5, 0), made);
    Attach<Rigidbody>(*body, made);
    GameObject* child = MakeObject("Child", Vector3f(1, 0, 0), made);
    Attach<BoxCollider>(*child, made)->SetSize(Vector3f(2, 4, 2));
    Transform* bodyTransform = body->QueryTransform();
    Transform* childTransform = child->QueryTransform();
    childTransform->SetParentInternal(bodyTransform);
    bodyTransform->GetChildrenInternal().push_back(childTransform);
    GameObject* floor = MakeObject("Floor", Vector3f(0, -1, 0), made);
    Attach<SphereCollider>(*floor, made)->SetRadius(3.0f);

    std::string path;
    ASSERT_TRUE(WriteObjects(made, "level.assets", path));
    bodyTransform->GetChildrenInternal().clear();
    childTransform->SetParentInternal(nullptr);
    DeleteObjects(made);
    ASSERT_EQ(GetPhysicsSDK()->getNbShapes(), shapesBefore) << "nothing was made before the load";

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    // made: body transform, body, rigidbody, child transform, child, box, floor transform, floor, sphere.
    GameObject* loadedBody = Loaded<GameObject>(instanceIDs[1]);
    Rigidbody* loadedRigidbody = Loaded<Rigidbody>(instanceIDs[2]);
    BoxCollider* box = Loaded<BoxCollider>(instanceIDs[5]);
    GameObject* loadedFloor = Loaded<GameObject>(instanceIDs[7]);
    SphereCollider* sphere = Loaded<SphereCollider>(instanceIDs[8]);
    ASSERT_NE(loadedBody, nullptr);
    ASSERT_NE(loadedFloor, nullptr);
    roots.push_back(loadedBody);
    roots.push_back(loadedFloor);
    ASSERT_NE(loadedRigidbody, nullptr);
    ASSERT_NE(box, nullptr);
    ASSERT_NE(sphere, nullptr);
    ASSERT_TRUE(loadedBody->IsActiveInHierarchy());

    ASSERT_NE(box->GetShape(), nullptr);
    EXPECT_EQ(box->GetAttachedRigidbody(), loadedRigidbody);
    EXPECT_EQ(box->GetShape()->getActor(), loadedRigidbody->GetActor());
    test::ExpectPoseNear(box->GetShape()->getLocalPose(), Vector3f(1, 0, 0), Quaternionf(0, 0, 0, 1));
    physx::PxBoxGeometry boxGeometry;
    ASSERT_TRUE(box->GetShape()->getBoxGeometry(boxGeometry));
    EXPECT_FLOAT_EQ(boxGeometry.halfExtents.y, 2.0f);
    ASSERT_NE(sphere->GetShape(), nullptr);
    EXPECT_EQ(sphere->GetAttachedRigidbody(), nullptr);
    test::ExpectPoseNear(sphere->GetShape()->getActor()->getGlobalPose(), Vector3f(0, -1, 0), Quaternionf(0, 0, 0, 1));
    physx::PxSphereGeometry sphereGeometry;
    ASSERT_TRUE(sphere->GetShape()->getSphereGeometry(sphereGeometry));
    EXPECT_FLOAT_EQ(sphereGeometry.radius, 3.0f);

    // Moves after the load reach the engine with the next step.
    loadedFloor->QueryTransform()->SetPosition(Vector3f(4, -1, 0));
    box->GetGameObject().QueryTransform()->SetLocalPosition(Vector3f(0, 0, 2));
    manager->Simulate(0.02f);
    test::ExpectPoseNear(sphere->GetShape()->getActor()->getGlobalPose(), Vector3f(4, -1, 0), Quaternionf(0, 0, 0, 1));
    test::ExpectPoseNear(box->GetShape()->getLocalPose(), Vector3f(0, 0, 2), Quaternionf(0, 0, 0, 1));
}

// A mesh collider and its mesh read from one file: the collider awakes with a shape on the mesh's
// shared form, scaled by its object, and answers rays on the loaded triangles.
TEST_F(ColliderLoadingTest, ALoadedMeshColliderCollidesWithItsLoadedMesh)
{
    // The program starts no modules: the shared forms cook through the interface.
    CreatePhysicsInterface();
    std::vector<Object*> made;
    Mesh* mesh = Produce<Mesh>();
    mesh->SetName("Ramp");
    const Vector3f vertices[] = {{-1, 0, -1}, {1, 0, -1}, {1, 1, 1}, {-1, 1, 1}};
    const uint32_t indices[] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(vertices, 4);
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    made.push_back(mesh);
    GameObject* ground = MakeObject("Ground", Vector3f(0, 2, 0), made);
    ground->QueryTransform()->SetSerializedLocalTRS(Vector3f(0, 2, 0), Quaternionf(0, 0, 0, 1), Vector3f(3, 3, 3));
    Attach<MeshCollider>(*ground, made)->SetSharedMesh(mesh->GetInstanceID());

    std::string path;
    ASSERT_TRUE(WriteObjects(made, "meshes.assets", path));
    DeleteObjects(made);
    ASSERT_EQ(GetPhysicsSDK()->getNbShapes(), shapesBefore);

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    // made: mesh, ground transform, ground, mesh collider.
    Mesh* loadedMesh = Loaded<Mesh>(instanceIDs[0]);
    GameObject* loadedGround = Loaded<GameObject>(instanceIDs[2]);
    MeshCollider* collider = Loaded<MeshCollider>(instanceIDs[3]);
    ASSERT_NE(loadedMesh, nullptr);
    ASSERT_NE(loadedGround, nullptr);
    roots.push_back(loadedGround);
    ASSERT_NE(collider, nullptr);
    ASSERT_NE(collider->GetShape(), nullptr);
    EXPECT_TRUE(collider->UsesSharedMesh());
    EXPECT_EQ(collider->GetShapeMesh(), loadedMesh->GetCollisionCache().GetStoredTriangleForm());
    // The ramp rises from y 2 at z -3 to y 5 at z 3: at z 1 it stands at 2 + 3 x 4 / 6 = 4.
    RaycastHit hit;
    ASSERT_TRUE(collider->Raycast(Ray(Vector3f(0.5f, 20, 1), Vector3f(0, -1, 0)), hit, 100.0f));
    EXPECT_NEAR(hit.point.y, 4.0f, 1e-4f);
    // Local (1/6, 1/3) lies on the x < z side of the diagonal: the second triangle.
    EXPECT_EQ(hit.faceID, 1);
    roots.clear();
    DestroyObjectImmediate(loadedGround);
    Object::Delete(loadedMesh);
}

// A body read from a file makes one actor in the scene with the file's settings, at its
// transform's pose, and the colliders below it attach as they awaken.
TEST_F(ColliderLoadingTest, ALoadedBodyMakesItsActorWithTheStoredSettings)
{
    std::vector<Object*> made;
    GameObject* body = MakeObject("Body", Vector3f(0, 5, 0), made);
    // The body's fields from bytes written by hand, with a mass past the limit that no setter
    // would have let through: the actor gets the limit.
    Rigidbody* stored = Produce<Rigidbody>();
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Float(1e12f).Float(0.5f).Float(0.25f).UInt8(0).UInt8(1).UInt8(1).Align().Int32(0).Int32(1);
    dynamic_array<uint8_t> fields;
    fields.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    ASSERT_EQ(test::ReadObjectBytes(fields, *stored), fields.size());
    body->AppendComponentPair(stored);
    made.push_back(stored);
    GameObject* child = MakeObject("Child", Vector3f(1, 0, 0), made);
    Attach<BoxCollider>(*child, made);
    Transform* bodyTransform = body->QueryTransform();
    Transform* childTransform = child->QueryTransform();
    childTransform->SetParentInternal(bodyTransform);
    bodyTransform->GetChildrenInternal().push_back(childTransform);

    std::string path;
    ASSERT_TRUE(WriteObjects(made, "body.assets", path));
    bodyTransform->GetChildrenInternal().clear();
    childTransform->SetParentInternal(nullptr);
    DeleteObjects(made);
    const physx::PxU32 actorsBeforeLoad = test::SceneActorCount();

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));

    // made: body transform, body, rigidbody, child transform, child, box.
    GameObject* loadedBody = Loaded<GameObject>(instanceIDs[1]);
    Rigidbody* rigidbody = Loaded<Rigidbody>(instanceIDs[2]);
    BoxCollider* box = Loaded<BoxCollider>(instanceIDs[5]);
    ASSERT_NE(loadedBody, nullptr);
    roots.push_back(loadedBody);
    ASSERT_NE(rigidbody, nullptr);
    ASSERT_NE(box, nullptr);
    physx::PxRigidDynamic* actor = rigidbody->GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(test::SceneActorCount(), actorsBeforeLoad + 1) << "one actor, the body's";
    EXPECT_TRUE(rigidbody->IsInScene());
    EXPECT_EQ(box->GetShape()->getActor(), actor);
    EXPECT_FLOAT_EQ(actor->getMass(), 1e9f);
    EXPECT_FLOAT_EQ(rigidbody->GetStoredMass(), 1e9f);
    EXPECT_FLOAT_EQ(actor->getLinearDamping(), 0.5f);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 0.25f);
    EXPECT_TRUE(actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
    EXPECT_TRUE(actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC));
    EXPECT_TRUE(actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eENABLE_CCD));
    EXPECT_EQ(box->GetShape()->getSimulationFilterData().word2 & kColliderFilterModeBits, 4u);
    EXPECT_NE(rigidbody->GetInterpolationInfo(), nullptr);
    EXPECT_TRUE(rigidbody->GetDepthLink().IsInList());
    test::ExpectPoseNear(actor->getGlobalPose(), Vector3f(0, 5, 0), Quaternionf(0, 0, 0, 1));
    EXPECT_TRUE(rigidbody->GetFollowsTransform()) << "a kinematic body follows its transform";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
