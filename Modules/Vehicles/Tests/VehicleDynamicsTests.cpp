// Cars on the real engine against closed forms printed by the independent NumPy model: a car
// settles with no jounce and springs carrying its sprung masses; without a damper it bounces at
// sqrt(k / m) / 2 pi; with its wheels locked it stops in v^2 / (2 mu g) (mu the forward
// asymptote value); steered at walking pace it turns on wheelbase / tan(steer); sprung masses of
// many layouts against NumPy's least-norm solution; the wheel's world pose and rpm.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Rotations.h"
#include "Modules/Vehicles/Tests/VehicleTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds a car or a bare body, steps the physics at 0.02 s and compares what the body, wheels and
// query results report with values the reference script derives from the same mass, speed or
// geometry. Tests that drive the car first let it settle, then set speeds, brakes, steering or
// motor torque, and only then measure, since contacts and loads come from the steps before. The
// sprung mass tests take no steps: one calls the PhysX solver directly, the other reads the masses
// back from the wheels.
class VehicleDynamicsTest : public test::VehicleTest
{
protected:
    float SpeedOf(const test::Car& car) const { return Magnitude(car.body->GetVelocity()); }
    const physx::PxWheelQueryResult* Result(const test::Car& car, int wheel) const { return car.wheels[wheel]->GetWheelResult(); }
    // Each wheel spun to roll at the body's speed, so the start has no slip.
    void Roll(const test::Car& car, const Vector3f& velocity)
    {
        // Only the z part sets the spin, so the car has to face along z. At 20 m/s the wheels get
        // 20 / 0.35, about 57.1 rad/s.
        car.body->SetVelocity(velocity);
        for (WheelCollider* wheel : car.wheels)
            VehicleOf(*car.body)->mWheelsDynData.setWheelRotationSpeed(wheel->GetWheelIndex(), velocity.z / test::kWheelRadius);
    }
};

TEST_F(VehicleDynamicsTest, ASettledCarRestsWithNoJounceOnItsSprungMasses)
{
    Ground();
    // Dropped from 5 cm above rest; 200 steps give it four seconds to come to rest on its dampers.
    test::Car car = MakeCar(Vector3f(0, test::kCarRestHeight + 0.05f, 0));
    Step(200);
    const double restLoad = ReferenceValue(Reference("models sprung=" + std::to_string(test::kCarMass / 4)), "rest_load");
    for (int i = 0; i < 4; ++i)
    {
        const physx::PxWheelQueryResult* result = Result(car, i);
        // Stops the test before a null result is dereferenced below.
        ASSERT_NE(result, nullptr);
        EXPECT_FALSE(result->isInAir);
        EXPECT_TRUE(car.wheels[i]->IsGrounded());
        EXPECT_NEAR(car.wheels[i]->GetSprungMass(), test::kCarMass / 4, 1e-2f);
        EXPECT_NEAR(result->suspJounce, 0.0f, 1e-3f) << i;
        // Zero jounce is not zero force: at the rest position the spring already carries its
        // quarter of the car.
        EXPECT_NEAR(result->suspSpringForce, restLoad, 1e-3 * restLoad) << i;
        EXPECT_NEAR(result->tireContactPoint.y, 0.0f, 1e-3f);
        EXPECT_NEAR(result->tireContactNormal.y, 1.0f, 1e-5f);
    }
    EXPECT_NEAR(car.root->QueryTransform()->GetPosition().y, test::kCarRestHeight, 1e-3f);
    EXPECT_LT(SpeedOf(car), 1e-3f);
}

TEST_F(VehicleDynamicsTest, WithoutADamperACarBouncesAtTheSpringsFrequency)
{
    Ground();
    // Starting 5 cm below rest makes the springs push the body up first, so an upward crossing
    // comes early.
    test::Car car = MakeCar(Vector3f(0, test::kCarRestHeight - 0.05f, 0));
    for (WheelCollider* wheel : car.wheels)
    {
        JointSpring spring = wheel->GetSuspensionSpring();
        // With damping the bounce would die away and leave too few crossings to time.
        spring.damper = 0.0f;
        wheel->SetSuspensionSpring(spring);
    }
    // Upward crossings of the rest height, interpolated within their step.
    std::vector<double> crossings;
    float previous = car.root->QueryTransform()->GetPosition().y - test::kCarRestHeight;
    for (int step = 1; step <= 250; ++step)
    {
        Step(1);
        const float now = car.root->QueryTransform()->GetPosition().y - test::kCarRestHeight;
        // Strict on one side only, so a height of exactly zero counts once. For example, -0.01
        // then 0.03 at step 10 gives 9 + 0.25 steps, or 0.185 s.
        if (previous < 0.0f && now >= 0.0f)
            crossings.push_back((step - 1 + previous / (previous - now)) * test::kVehicleStep);
        previous = now;
    }
    ASSERT_GE(crossings.size(), 4u);
    // N crossings enclose N - 1 full periods, and taking the whole span spreads the timing error
    // over all of them.
    const double frequency = (crossings.size() - 1) / (crossings.back() - crossings.front());
    std::ostringstream arguments;
    // The 35000 has to match the spring rate the wheels start with, as the test changes only their
    // damper. With 375 kg a wheel, sqrt(k / m) / 2 pi is about 1.54 Hz, so five seconds hold about
    // eight crossings.
    arguments << "models k=35000 m=" << test::kCarMass / 4;
    const double expected = ReferenceValue(Reference(arguments.str()), "bounce_hz");
    EXPECT_NEAR(frequency, expected, 0.02 * expected);
}

TEST_F(VehicleDynamicsTest, LockedWheelsStopTheCarInTheFrictionDistance)
{
    // The box reaches from z = -50 to z = 350, leaving room for the whole slide.
    Ground(Vector3f(40, 1, 400), Vector3f(0, -0.5f, 150));
    test::Car car = MakeCar();
    // Settles the car so the tyres carry load before it is given speed.
    Step(20);
    const float speed = 20.0f;
    Roll(car, Vector3f(0, 0, speed));
    for (WheelCollider* wheel : car.wheels)
        wheel->SetBrakeTorque(100000.0f);
    const float start = car.root->QueryTransform()->GetPosition().z;
    int steps = 0;
    // The cap of 1000 steps, 20 seconds, turns a car that never stops into a failure instead of a
    // hang.
    while (SpeedOf(car) > 0.01f && steps < 1000)
    {
        Step(1);
        ++steps;
    }
    ASSERT_LT(steps, 1000);
    for (WheelCollider* wheel : car.wheels)
        EXPECT_EQ(wheel->GetRpm(), 0.0f) << "locked";
    const float distance = car.root->QueryTransform()->GetPosition().z - start;
    std::ostringstream arguments;
    // A locked wheel slides far past the curve's extremum, so the asymptote value is the friction
    // that counts. With mu = 0.5 and 20 m/s the distance would be 400 / 9.81, about 40.8 m.
    arguments << "models v=" << speed << " mu=" << kDefaultForwardFriction.asymptoteValue;
    const double expected = ReferenceValue(Reference(arguments.str()), "stop_distance");
    EXPECT_NEAR(distance, expected, 0.05 * expected);
    EXPECT_NEAR(car.root->QueryTransform()->GetPosition().x, 0.0f, 0.05f) << "straight";
}

TEST_F(VehicleDynamicsTest, ASteeredCarAtWalkingPaceTurnsOnTheKinematicRadius)
{
    Ground(Vector3f(400, 1, 400), Vector3f(0, -0.5f, 0));
    test::Car car = MakeCar();
    Step(20);
    // For the 2.5 m wheelbase, 15 degrees gives 2.5 / tan(15), a radius of about 9.33 m. The low
    // speed keeps tyre slip small, which the kinematic formula assumes.
    const float steer = 15.0f, speed = 2.0f;
    Roll(car, Vector3f(0, 0, speed));
    // Wheels 0 and 1 are the front pair in MakeCar's order.
    car.wheels[0]->SetSteerAngle(steer);
    car.wheels[1]->SetSteerAngle(steer);
    double radiusSum = 0;
    int samples = 0;
    for (int step = 0; step < 300; ++step)
    {
        // The rear wheels hold the pace.
        const float torque = 400.0f * (speed - SpeedOf(car));
        // Proportional control: at 1.9 m/s each rear wheel gets 400 * 0.1 = 40, and above 2 m/s
        // the torque turns negative and slows the car.
        car.wheels[2]->SetMotorTorque(torque);
        car.wheels[3]->SetMotorTorque(torque);
        Step(1);
        // The first two seconds hold the turn-in, so only the remaining 200 steps enter the mean.
        if (step < 100)
            continue;
        // The rear axle's middle moves on the circle: its speed over the yaw rate.
        const Vector3f yaw = car.body->GetAngularVelocity();
        // The formula measures the radius at the rear axle; the body's origin lies ahead of it and
        // runs on a slightly larger circle.
        const Vector3f rearMiddle = car.root->QueryTransform()->TransformPoint(Vector3f(0, -0.3f, -test::kHalfWheelbase));
        const Vector3f rearVelocity = car.body->GetPointVelocity(rearMiddle);
        radiusSum += Magnitude(rearVelocity) / std::fabs(yaw.y);
        ++samples;
    }
    EXPECT_GT(car.body->GetAngularVelocity().y, 0.0f) << "a positive steer turns right (clockwise from above)";
    const double radius = radiusSum / samples;
    std::ostringstream arguments;
    arguments << "models wheelbase=" << 2 * test::kHalfWheelbase << " steer_deg=" << steer;
    const double expected = ReferenceValue(Reference(arguments.str()), "turn_radius");
    EXPECT_NEAR(radius, expected, 0.05 * expected);
    EXPECT_NEAR(SpeedOf(car), speed, 0.1f);
}

// A car with no ground under it: every wheel in the air, no forces, falling freely.
TEST_F(VehicleDynamicsTest, WithoutGroundEveryWheelIsInTheAir)
{
    test::Car car = MakeCar(Vector3f(0, 50, 0));
    Step(10);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(Result(car, i)->isInAir);
        EXPECT_EQ(Result(car, i)->suspSpringForce, 0.0f);
        // Half of the 0.3 travel, since the rest position sits in the middle of it.
        EXPECT_FLOAT_EQ(Result(car, i)->suspJounce, -0.15f) << "hanging at full droop";
        WheelHit hit;
        EXPECT_FALSE(car.wheels[i]->GetGroundHit(hit));
    }
    // Ten steps of 0.02 s under gravity alone: -9.81 * 0.2 = -1.962 m/s.
    EXPECT_NEAR(car.body->GetVelocity().y, -9.81f * 10 * test::kVehicleStep, 1e-3f);
}

TEST_F(VehicleDynamicsTest, TheWorldPoseAndRpmFollowTheWheel)
{
    // Kept so the hit can be matched to this collider and the collider disabled at the end.
    BoxCollider* ground = Ground();
    test::Car car = MakeCar();
    Step(50);
    car.wheels[1]->SetSteerAngle(20.0f);
    car.wheels[1]->SetMotorTorque(50.0f);
    // A few steps carry the new steer and torque into the simulation and set the wheel turning.
    Step(3);
    const physx::PxWheelQueryResult* result = Result(car, 1);
    const Transform& wheelTransform = *car.wheels[1]->GetGameObject().QueryTransform();
    const Transform& body = *car.root->QueryTransform();
    Vector3f position;
    Quaternionf rotation;
    car.wheels[1]->GetWorldPose(position, rotation);
    // m_Center is the compressed position: the wheel hangs (1 - target) d below it, lifted by the
    // jounce, in the body's frame.
    const Vector3f expected =
        body.TransformPoint(body.InverseTransformPoint(wheelTransform.GetPosition()) + Vector3f(0, -0.15f + result->suspJounce, 0));
    EXPECT_NEAR(position.x, expected.x, 1e-5f);
    EXPECT_NEAR(position.y, expected.y, 1e-5f);
    EXPECT_NEAR(position.z, expected.z, 1e-5f);
    const float angle = VehicleOf(*car.body)->mWheelsDynData.getWheelRotationAngle(1);
    // Steer is the outer rotation about y and spin the inner one about x, so the axle turns with
    // the steer; swapping the factors would tilt it as the wheel rolls.
    const Quaternionf local =
        AxisAngleToQuaternion(Vector3f(0, 1, 0), 20.0f / 360.0f * 2 * 3.1415927f) * AxisAngleToQuaternion(Vector3f(1, 0, 0), angle);
    const Quaternionf world = body.GetRotation() * local;
    // q and -q are the same rotation, so the signs are aligned before comparing components.
    const float sign = (world.x * rotation.x + world.y * rotation.y + world.z * rotation.z + world.w * rotation.w) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(rotation.x * sign, world.x, 1e-5f);
    EXPECT_NEAR(rotation.y * sign, world.y, 1e-5f);
    EXPECT_NEAR(rotation.z * sign, world.z, 1e-5f);
    EXPECT_NEAR(rotation.w * sign, world.w, 1e-5f);
    const float omega = VehicleOf(*car.body)->mWheelsDynData.getWheelRotationSpeed(1);
    EXPECT_GT(omega, 0.0f);
    // rad/s to turns per minute, a factor of about 9.55, which is why omega * 10 serves as the
    // scale of the tolerance.
    EXPECT_NEAR(car.wheels[1]->GetRpm(), omega / 6.2831854820251465 * 60.0, 1e-5 * std::fabs(omega * 10));

    WheelHit hit;
    ASSERT_TRUE(car.wheels[1]->GetGroundHit(hit));
    EXPECT_EQ(hit.collider, ground);
    EXPECT_NEAR(hit.force, result->suspSpringForce, 1e-3f);
    // The sine of 20 degrees, about 0.342, is the sideways part of a forward vector turned right.
    EXPECT_NEAR(hit.forwardDir.x, std::sin(20.0f / 180.0f * 3.1415927f), 1e-3f) << "the steered wheel's forward";
    // Removing the ground's shape clears the contact at once.
    ground->SetEnabled(false);
    EXPECT_TRUE(Result(car, 1)->isInAir);
    EXPECT_FALSE(car.wheels[1]->GetGroundHit(hit));
}

// Sprung masses that carry the mass with no moment, for layouts of one to six wheels including
// coincident and collinear ones, against NumPy's least-norm solution.
TEST_F(VehicleDynamicsTest, SprungMassesMatchTheLeastNormSolution)
{
    // Each row is a flat list of x, z pairs, so a row of eight numbers is four wheels.
    const std::vector<std::vector<float>> layouts = {
        {0.3f, 0.2f},
        {-1, 1, 1, -1},
        {-1, 1, 1, 1, 0, -2},
        {-0.8f, 1.25f, 0.8f, 1.25f, -0.8f, -1.25f, 0.8f, -1.25f},
        {-0.8f, 1.5f, 0.8f, 1.5f, -0.8f, -1.0f, 0.8f, -1.0f},
        {0, 1, 0, 1, 0, -1},
        {0, -2, 0, -1, 0, 1, 0, 2},
        {-1, 2, 1, 2, -1, 0, 1, 0, -1, -2, 1, -2.5f},
    };
    const float mass = 1200.0f;
    for (const std::vector<float>& layout : layouts)
    {
        std::vector<physx::PxVec3> points;
        std::ostringstream arguments;
        arguments << "sprung " << mass;
        for (size_t i = 0; i < layout.size(); i += 2)
        {
            points.emplace_back(layout[i], 0.5f, layout[i + 1]);
            arguments << " " << layout[i] << " " << layout[i + 1];
        }
        std::vector<float> masses(points.size());
        // The 1 picks y as the gravity axis, so the shared height of 0.5 has no effect and only x
        // and z act as lever arms. The output array must already have one entry per point.
        physx::PxVehicleComputeSprungMasses(static_cast<physx::PxU32>(points.size()), points.data(), physx::PxVec3(), mass, 1,
                                            masses.data());
        std::istringstream reference(Reference(arguments.str()));
        double sum = 0, momentX = 0, momentZ = 0;
        for (size_t i = 0; i < points.size(); ++i)
        {
            double expected = 0;
            reference >> expected;
            EXPECT_NEAR(masses[i], expected, 1e-5 * mass) << arguments.str() << " wheel " << i;
            sum += masses[i];
            momentX += masses[i] * points[i].x;
            momentZ += masses[i] * points[i].z;
        }
        // A single wheel off the centre cannot cancel its own moment, so balance is asked only of
        // three or more wheels that do not all lie on one line. Rows 5 and 6 have every x at 0.
        if (points.size() >= 3 && layout != layouts[5] && layout != layouts[6])
        {
            EXPECT_NEAR(sum, mass, 1e-5 * mass) << arguments.str();
            EXPECT_NEAR(momentX, 0.0, 1e-5 * mass) << arguments.str();
            EXPECT_NEAR(momentZ, 0.0, 1e-5 * mass) << arguments.str();
        }
    }
}

// A body whose centre of mass lies outside its wheels' support gets negative masses from the
// solve: every wheel then carries an equal share.
TEST_F(VehicleDynamicsTest, NegativeSprungMassesFallBackToEqualShares)
{
    GameObject* root = Node("cart");
    Rigidbody* body = Add<Rigidbody>(*root);
    body->SetMass(400.0f);
    // The wheels span z from -1 to 1. Balancing 400 kg at z = 5 would need 1200 on the front two
    // together and -800 on the rear one.
    body->SetCenterOfMass(Vector3f(0, 0, 5));
    WheelCollider* wheels[3] = {Wheel(*root, "a", Vector3f(-1, -0.3f, 1)), Wheel(*root, "b", Vector3f(1, -0.3f, 1)),
                                Wheel(*root, "c", Vector3f(0, -0.3f, -1))};
    for (WheelCollider* wheel : wheels)
        EXPECT_FLOAT_EQ(wheel->GetSprungMass(), 400.0f / 3) << "the fallback";
    body->SetCenterOfMass(Vector3f(0, 0, 0));
    body->SetMass(300.0f);
    float sum = 0;
    for (WheelCollider* wheel : wheels)
        sum += wheel->GetSprungMass();
    EXPECT_NEAR(sum, 300.0f, 1e-3f) << "a mass change reaches the sprung masses";
    // With the centre at the origin the rear wheel must balance both front ones: 75 + 75 ahead
    // against 150 behind, 300 in all.
    EXPECT_NEAR(wheels[0]->GetSprungMass(), 75.0f, 1e-3f);
    EXPECT_NEAR(wheels[2]->GetSprungMass(), 150.0f, 1e-3f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
