// A car driven by a C# script on the real runtime: the script's FixedUpdate (CarDriver of the
// vehicle test scripts) sets every wheel's torque, steer and brake through the internal calls,
// the frame's fixed step then runs the physics step with the vehicle update. The car drives
// over three low boxes, turns right once past 12 m and brakes to a stop past 25 m.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Vehicles/Tests/VehicleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class ScriptDrivenCarTest : public test::VehicleTest
{
protected:
    void SetUp() override
    {
        test::VehicleTest::SetUp();
        RegisterVehiclesBindings();
    }
    test::ScopedScriptingManager scripting;
};

TEST_F(ScriptDrivenCarTest, AScriptDrivesSteersAndBrakesACarOverBoxes)
{
    Ground(Vector3f(200, 1, 200), Vector3f(0, -0.5f, 50));
    for (float z : {5.0f, 7.0f, 9.0f})
    {
        GameObject* bump = Node("bump");
        Place(*bump, Vector3f(0, 0.02f, z), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Add<BoxCollider>(*bump)->SetSize(Vector3f(6, 0.04f, 0.5f));
    }
    test::Car car = MakeCar();
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kVehiclesTestScriptsSlot);
    ASSERT_NE(image, nullptr);
    MonoClass* driver = g_ScriptingRuntime.mono_class_from_name(image, "", "CarDriver");
    ASSERT_NE(driver, nullptr);
    test::TestObjects objects;
    test::AddScriptComponent(objects, car.root, driver);

    test::ScriptFrames frames(false);
    bool overBump = false, turned = false;
    float topSpeed = 0.0f;
    int frame = 0;
    for (; frame < 1500; ++frame)
    {
        frames.RunFrame(test::kVehicleStep);
        manager->Simulate(test::kVehicleStep);
        for (WheelCollider* wheel : car.wheels)
        {
            WheelHit hit;
            if (wheel->GetGroundHit(hit) && std::string(hit.collider->GetGameObject().GetName()) == "bump")
                overBump = true;
        }
        const float speed = Magnitude(car.body->GetVelocity());
        topSpeed = std::fmax(topSpeed, speed);
        turned |= car.wheels[0]->GetSteerAngle() > 0.0f;
        if (frame > 100 && car.wheels[0]->GetBrakeTorque() > 0.0f && speed < 0.01f)
            break;
    }
    ASSERT_LT(frame, 1500) << "the car came to a stop";
    EXPECT_TRUE(overBump) << "the wheels rolled over the boxes";
    EXPECT_TRUE(turned);
    EXPECT_GT(topSpeed, 4.0f) << "the motor drove it";
    EXPECT_EQ(car.wheels[2]->GetMotorTorque(), 0.0f) << "braking drops the motor";
    EXPECT_EQ(car.wheels[2]->GetSteerAngle(), 0.0f) << "the rear wheels do not steer";
    const Vector3f position = car.root->QueryTransform()->GetPosition();
    EXPECT_GT(Magnitude(Vector3f(position.x, 0, position.z)), 25.0f) << "it braked once 25 m from the start";
    EXPECT_GT(position.x, 0.5f) << "a positive steer turns right";
    // The car's heading turned clockwise seen from above.
    const Vector3f forward = RotateVectorByQuat(car.root->QueryTransform()->GetRotation(), Vector3f(0, 0, 1));
    EXPECT_GT(forward.x, 0.1f);
    EXPECT_NEAR(position.y, test::kCarRestHeight, 0.05f) << "it ends on its wheels";
    DestroyObjectImmediate(car.root);
    roots.erase(std::find(roots.begin(), roots.end(), car.root));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
