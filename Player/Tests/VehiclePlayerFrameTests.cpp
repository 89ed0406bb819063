// Cars in whole player frames: the "Vehicles" module's interface as its engine-initialised
// callback makes it after physics started, which starts the vehicle library and system; in the
// real loop on a clock the test moves, each fixed step runs the vehicle update before the scene's
// step, so a car settles on its wheels and its rear wheels' torque drives it forward. (The
// player's own start-up of the module runs in the "vehicles3d" scenarios of
// PhysicsPlayerTests.cpp.)
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Player/Tests/Fixtures/FrameTestWorld.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;

class VehicleFrameTest : public test::FrameTestWorld
{
protected:
    void SetUp() override
    {
        // The module's positions were filled when the physics class started; the world's own
        // table starts empty, so they are carried over.
        for (PlayerLoopPosition position : kPositions)
            m_Callbacks.push_back(GetPlayerLoopTable().positions[position]);
        FrameTestWorld::SetUp();
        for (size_t i = 0; i < std::size(kPositions); ++i)
            GetPlayerLoopTable().positions[kPositions[i]] = m_Callbacks[i];
        time->SetFixedDeltaTime(kStep);
        if (GetPhysicsSDK() == nullptr)
            GTEST_SKIP() << "no physics engine";
        m_Saved = GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager);
        manager = static_cast<PhysicsManager*>(
            ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
        manager->Reset();
        // Physics started with the classes; the interface made now starts the vehicle library
        // and system itself, as the player's module initialisation does.
        if (GetVehiclesInterface() == nullptr)
        {
            CreateVehiclesInterface();
            m_MadeVehicles = true;
        }
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        if (manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Saved);
            Object::Delete(manager);
        }
        if (m_MadeVehicles)
        {
            GetVehiclesInterface()->ShutdownVehicleSystem();
            GetVehiclesInterface()->CloseVehicleSDK();
            DestroyVehiclesInterface();
        }
        FrameTestWorld::TearDown();
    }
    GameObject* Box(const char* name, const Vector3f& position, const Vector3f& scale)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", nullptr);
        gameObject->QueryTransform()->SetLocalPositionRotationScale(position, Quaternionf(0, 0, 0, 1), scale);
        AddComponent(*gameObject, BoxCollider::GetStaticTypeRecord());
        m_Objects.push_back(gameObject);
        return gameObject;
    }

    static constexpr PlayerLoopPosition kPositions[] = {kPlayerLoopPhysicsSyncTransforms, kPlayerLoopPhysicsFixedUpdate,
                                                        kPlayerLoopPhysicsInterpolation};
    PhysicsManager* manager = nullptr;

private:
    std::vector<PlayerLoopCallback> m_Callbacks;
    std::vector<GameObject*> m_Objects;
    Object* m_Saved = nullptr;
    bool m_MadeVehicles = false;
};

TEST_F(VehicleFrameTest, ACarSettlesAndDrivesInThePlayersFixedSteps)
{
    ASSERT_NE(GetVehiclesInterface(), nullptr);
    EXPECT_TRUE(physx::PxIsVehicleSDKInitialized());
    GameObject* ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector3f(1, 1, 1));
    ground->QueryComponent<BoxCollider>()->SetSize(Vector3f(100, 1, 100));
    GameObject* car = Box("Car", Vector3f(0, 0.85f, 0), Vector3f(1, 1, 1));
    car->QueryComponent<BoxCollider>()->SetSize(Vector3f(2, 0.5f, 4));
    Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*car, Rigidbody::GetStaticTypeRecord()));
    body->SetMass(1500.0f);
    std::vector<WheelCollider*> wheels;
    for (float x : {-0.8f, 0.8f})
        for (float z : {1.25f, -1.25f})
        {
            GameObject* node = CreateGameObject("Wheel", "Transform", nullptr);
            node->QueryTransform()->SetParent(car->QueryTransform(), kSetParentKeepLocalPose);
            node->QueryTransform()->SetLocalPosition(Vector3f(x, -0.3f, z));
            auto* wheel = static_cast<WheelCollider*>(AddComponent(*node, WheelCollider::GetStaticTypeRecord()));
            wheel->SetRadius(0.35f);
            wheels.push_back(wheel);
        }
    ASSERT_NE(body->GetVehicle(), nullptr);
    int frame = 1;
    for (; frame <= 120; ++frame)
        RunFrameAt(frame / 60.0);
    for (WheelCollider* wheel : wheels)
        EXPECT_TRUE(wheel->IsGrounded());
    EXPECT_NEAR(car->QueryTransform()->GetPosition().y, 0.8f, 5e-3f) << "resting on the springs, not the chassis";
    EXPECT_NEAR(car->QueryTransform()->GetPosition().z, 0.0f, 1e-3f);
    for (WheelCollider* wheel : wheels)
        if (wheel->GetGameObject().QueryTransform()->GetLocalPosition().z < 0)
            wheel->SetMotorTorque(600.0f);
    for (; frame <= 300; ++frame)
        RunFrameAt(frame / 60.0);
    EXPECT_GT(car->QueryTransform()->GetPosition().z, 2.0f) << "driven forward";
    EXPECT_GT(body->GetVelocity().z, 1.0f);
    EXPECT_NEAR(car->QueryTransform()->GetPosition().x, 0.0f, 0.05f);
    EXPECT_EQ(GetRegisteredVehicleCount(), 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
