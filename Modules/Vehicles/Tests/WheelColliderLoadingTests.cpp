// Wheel colliders as a scene file holds them: a body with two wheels on children written with
// the asset-file writer, read back through the object store and awoken as loaded objects: the
// wheels join one vehicle with their stored settings and the car settles on the loaded floor.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Physics/Tests/Colliders/FileLoadingTestSupport.h"
#include "Modules/Vehicles/Tests/VehicleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class WheelColliderLoadingTest : public test::FileLoadingTest<test::VehicleTest>
{
};

TEST_F(WheelColliderLoadingTest, LoadedWheelsJoinTheirBodysVehicleAndSettle)
{
    std::vector<Object*> made;
    GameObject* body = MakeObject("Trolley", Vector3f(0, 0.8f, 0), made);
    Attach<Rigidbody>(*body, made)->SetMass(200.0f);
    Attach<BoxCollider>(*body, made)->SetSize(Vector3f(1, 0.2f, 2));
    Transform* bodyTransform = body->QueryTransform();
    std::vector<Transform*> children;
    for (float z : {0.75f, -0.75f})
    {
        GameObject* axle = MakeObject("Axle", Vector3f(0, -0.3f, z), made);
        WheelCollider* wheel = Attach<WheelCollider>(*axle, made);
        wheel->SetRadius(0.35f);
        wheel->SetMass(12.0f);
        Transform* transform = axle->QueryTransform();
        transform->SetParentInternal(bodyTransform);
        bodyTransform->GetChildrenInternal().push_back(transform);
        children.push_back(transform);
    }
    GameObject* floor = MakeObject("Floor", Vector3f(0, -0.5f, 0), made);
    Attach<BoxCollider>(*floor, made)->SetSize(Vector3f(20, 1, 20));

    std::string path;
    ASSERT_TRUE(WriteObjects(made, "garage.assets", path));
    bodyTransform->GetChildrenInternal().clear();
    for (Transform* child : children)
        child->SetParentInternal(nullptr);
    DeleteObjects(made);
    ASSERT_EQ(GetRegisteredVehicleCount(), 0u);

    std::vector<InstanceID> instanceIDs;
    ASSERT_TRUE(LoadAndAwake(path, made.size(), instanceIDs));
    // made: body transform, body, rigidbody, box, then per axle transform, axle, wheel, then the floor's three.
    GameObject* loadedBody = Loaded<GameObject>(instanceIDs[1]);
    Rigidbody* rigidbody = Loaded<Rigidbody>(instanceIDs[2]);
    WheelCollider* wheels[2] = {Loaded<WheelCollider>(instanceIDs[6]), Loaded<WheelCollider>(instanceIDs[9])};
    GameObject* loadedFloor = Loaded<GameObject>(instanceIDs[11]);
    ASSERT_NE(loadedBody, nullptr);
    ASSERT_NE(loadedFloor, nullptr);
    roots.push_back(loadedBody);
    roots.push_back(loadedFloor);
    ASSERT_NE(rigidbody, nullptr);
    ASSERT_NE(wheels[0], nullptr);
    ASSERT_NE(wheels[1], nullptr);
    physx::PxVehicleNoDrive* vehicle = VehicleOf(*rigidbody);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->getNbWheels(), 2u);
    EXPECT_EQ(GetRegisteredVehicleCount(), 1u);
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_EQ(wheel->GetAttachedRigidbody(), rigidbody);
        EXPECT_EQ(wheel->GetRadius(), 0.35f);
        EXPECT_FLOAT_EQ(vehicle->mWheelsSimData.getWheelData(wheel->GetWheelIndex()).mMass, 12.0f);
    }
    Step(100);
    for (WheelCollider* wheel : wheels)
    {
        EXPECT_TRUE(wheel->IsGrounded());
        EXPECT_NEAR(wheel->GetSprungMass(), 100.0f, 1e-2f);
    }
    EXPECT_NEAR(loadedBody->QueryTransform()->GetPosition().y, 0.8f, 2e-3f);

    // The layer message of the game object reaches the wheel's ray.
    wheels[0]->GetGameObject().SetLayer(5);
    EXPECT_EQ(vehicle->mWheelsSimData.getSceneQueryFilterData(wheels[0]->GetWheelIndex()).word0, 5u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
