#pragma once
// What the vehicle tests share: the collider fixture with the vehicles interface installed and
// the vehicle library and system started as physics start-up and scene creation start them,
// a ground box, and a four-wheel car: a 1500 kg body with a 2 x 0.5 x 4 box, wheels of radius
// 0.35 at (+-0.8, -0.3, +-1.25) with 0.3 of travel resting at half of it, so a car whose
// root stands 0.8 above the ground rests on its wheels with no jounce.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Vehicles/VehicleRegistry.h"
#include "Modules/Vehicles/VehiclesModule.h"
#include "Modules/Vehicles/WheelCollider.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
constexpr float kVehicleStep = 0.02f;
constexpr float kCarMass = 1500.0f;
constexpr float kWheelRadius = 0.35f;
constexpr float kCarRestHeight = 0.8f;
constexpr float kHalfTrack = 0.8f;
constexpr float kHalfWheelbase = 1.25f;

struct Car
{
    GameObject* root = nullptr;
    Rigidbody* body = nullptr;
    WheelCollider* wheels[4] = {};
};

class VehicleTest : public ColliderTest
{
protected:
    void SetUp() override
    {
        ColliderTest::SetUp();
        CreatePhysicsInterface();
        CreateVehiclesInterface();
        const VehiclesModuleInterface* vehicles = GetVehiclesInterface();
        ASSERT_NE(vehicles, nullptr);
        vehicles->InitializeVehicleSDK();
        vehicles->InitializeVehicleSystem();
    }
    void TearDown() override
    {
        ColliderTest::TearDown();
        if (const VehiclesModuleInterface* vehicles = GetVehiclesInterface())
        {
            EXPECT_EQ(GetRegisteredVehicleCount(), 0u) << "every vehicle went with its wheels";
            vehicles->ShutdownVehicleSystem();
            vehicles->CloseVehicleSDK();
        }
        DestroyVehiclesInterface();
    }

    // A static box whose top face is at y = 0.
    BoxCollider* Ground(const Vector3f& size = Vector3f(200, 1, 200), const Vector3f& centre = Vector3f(0, -0.5f, 0))
    {
        GameObject* ground = Node("ground");
        Place(*ground, centre, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        BoxCollider* box = Add<BoxCollider>(*ground);
        box->SetSize(size);
        return box;
    }

    WheelCollider* Wheel(GameObject& parent, const char* name, const Vector3f& position)
    {
        GameObject* node = Node(name, &parent);
        Place(*node, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        WheelCollider* wheel = Add<WheelCollider>(*node);
        wheel->SetRadius(kWheelRadius);
        return wheel;
    }

    Car MakeCar(const Vector3f& position = Vector3f(0, kCarRestHeight, 0))
    {
        Car car;
        car.root = Node("car");
        Place(*car.root, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        car.body = Add<Rigidbody>(*car.root);
        BoxCollider* chassis = Add<BoxCollider>(*car.root);
        chassis->SetSize(Vector3f(2.0f, 0.5f, 4.0f));
        car.body->SetMass(kCarMass);
        const char* names[4] = {"front left", "front right", "rear left", "rear right"};
        const Vector3f places[4] = {Vector3f(-kHalfTrack, -0.3f, kHalfWheelbase), Vector3f(kHalfTrack, -0.3f, kHalfWheelbase),
                                    Vector3f(-kHalfTrack, -0.3f, -kHalfWheelbase), Vector3f(kHalfTrack, -0.3f, -kHalfWheelbase)};
        for (int i = 0; i < 4; ++i)
            car.wheels[i] = Wheel(*car.root, names[i], places[i]);
        return car;
    }

    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            manager->Simulate(kVehicleStep);
    }

    static physx::PxVehicleNoDrive* VehicleOf(const Rigidbody& body) { return static_cast<physx::PxVehicleNoDrive*>(body.GetVehicle()); }

    // The reference script's answer to the command.
    static std::string Reference(const std::string& arguments)
    {
        return CommandOutput(std::string("/usr/bin/python3 ") + MORIX_VEHICLE_REFERENCE_SCRIPT + " " + arguments);
    }
    // The value of "key=value" in a reference line.
    static double ReferenceValue(const std::string& line, const std::string& key)
    {
        const size_t at = line.find(key + "=");
        EXPECT_NE(at, std::string::npos) << key << " in " << line;
        return at == std::string::npos ? 0.0 : std::stod(line.substr(at + key.size() + 1));
    }
};
} // namespace morix::test
