// Wheel colliders on the real engine: wheels under one body form one vehicle, a wheel on a child
// rebuilds it (spin kept, torques lost), a removed wheel's slot is reused without a rebuild,
// the 21st wheel and a wheel without a body are refused, the steer clamps, the sub-step rule,
// the scale rule, the stored form against Python's struct writer, and the setters' clamps.
#include "Modules/Vehicles/WheelCollider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Vehicles/Tests/VehicleTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Builds small vehicles with the base fixture's helpers and compares what the component reports
// with what the body and the PhysX vehicle hold. The vehicle count, the wheel total and the dirty
// bits are shared by all vehicles, so the absolute numbers expected here need a start with none
// registered. Adding a wheel can replace the vehicle, and the tests then fetch it again through
// VehicleOf. Some changes reach the vehicle at once and others at the next step, which decides
// whether a check stands before or after Step. The tests of stored data and defaults use a bare
// component without a game object and delete it themselves.
class WheelColliderTest : public test::VehicleTest
{
};

TEST_F(WheelColliderTest, FourWheelsUnderOneBodyAreOneVehicleAndAFifthOnAChildRebuildsIt)
{
    Ground();
    test::Car car = MakeCar();
    physx::PxVehicleNoDrive* vehicle = VehicleOf(*car.body);
    ASSERT_NE(vehicle, nullptr);
    EXPECT_EQ(vehicle->getNbWheels(), 4u);
    EXPECT_EQ(GetRegisteredVehicleCount(), 1u);
    EXPECT_EQ(GetVehicleTotalWheelCount(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(car.wheels[i]->GetWheelIndex(), i);
        EXPECT_EQ(car.wheels[i]->GetAttachedRigidbody(), car.body);
        // The user data leads from a simulated wheel back to its component, so it has to follow
        // the wheel index exactly.
        EXPECT_EQ(vehicle->mWheelsDynData.getUserData(i), car.wheels[i]);
    }
    car.wheels[0]->SetMotorTorque(300.0f);
    Step(5);
    const float spin = vehicle->mWheelsDynData.getWheelRotationSpeed(0);
    // The spin must be nonzero here, or the later check that it survives the rebuild would prove
    // nothing.
    EXPECT_GT(spin, 0.0f) << "the driven wheel turns";

    GameObject* child = Node("trailer", car.root);
    WheelCollider* fifth = Wheel(*child, "spare", Vector3f(0, -0.3f, 0));
    physx::PxVehicleNoDrive* rebuilt = VehicleOf(*car.body);
    // From here the old pointer serves only for this comparison; the vehicle behind it has been
    // replaced.
    ASSERT_NE(rebuilt, vehicle);
    EXPECT_EQ(rebuilt->getNbWheels(), 5u);
    EXPECT_EQ(fifth->GetWheelIndex(), 4);
    EXPECT_EQ(GetRegisteredVehicleCount(), 1u);
    // Wheels are counted in the blocks of four in which PhysX stores them: five wheels need two
    // blocks, 2 * 4 = 8. The 20 wheels of the bus test fill five blocks exactly and count as 20.
    EXPECT_EQ(GetVehicleTotalWheelCount(), 8u) << "five wheels count as eight";
    EXPECT_EQ(car.body->GetVehicleIndex(), 0) << "the new vehicle moved into the old one's place";
    EXPECT_EQ(rebuilt->mWheelsDynData.getWheelRotationSpeed(0), spin) << "spin survives the rebuild";
    EXPECT_EQ(car.wheels[0]->GetMotorTorque(), 0.0f) << "torques do not";
    EXPECT_EQ(rebuilt->mWheelsDynData.getUserData(0), car.wheels[0]);
    // The upper 16 bits of word 2 hold the vehicle index plus 1. The new vehicle was registered at
    // index 1 while the old one still held index 0, hence 2. After it moves to index 0 the tag is
    // out of date until the next step writes 0 + 1 = 1.
    EXPECT_EQ(rebuilt->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 2u) << "old wheels tagged with the new index + 1 at once";
    Step(1);
    EXPECT_EQ(rebuilt->mWheelsSimData.getSceneQueryFilterData(0).word2 >> 16, 1u) << "and re-tagged after the move";
    // Wheels add no shapes to the actor: with five of them it still has just one.
    EXPECT_EQ(car.body->GetActor()->getNbShapes(), 1u);
}

TEST_F(WheelColliderTest, ARemovedWheelIsDisabledAndItsSlotReusedWithoutARebuild)
{
    test::Car car = MakeCar();
    physx::PxVehicleNoDrive* vehicle = VehicleOf(*car.body);
    car.wheels[1]->SetEnabled(false);
    EXPECT_EQ(VehicleOf(*car.body), vehicle);
    // PhysX counts slots here, not enabled wheels, so the number stays at 4 and the disabled flag
    // tells them apart.
    EXPECT_EQ(vehicle->getNbWheels(), 4u);
    EXPECT_TRUE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    EXPECT_EQ(vehicle->mWheelsDynData.getUserData(1), nullptr);
    // The whole filter record is back to its default, so neither the layer nor the vehicle tag of
    // the removed wheel remains in the slot.
    EXPECT_EQ(vehicle->mWheelsSimData.getSceneQueryFilterData(1), physx::PxFilterData());
    EXPECT_EQ(car.wheels[1]->GetWheelIndex(), -1);
    EXPECT_EQ(car.wheels[1]->GetAttachedRigidbody(), nullptr);

    GameObject* extra = Node("extra", car.root);
    WheelCollider* reuse = Wheel(*extra, "reused", Vector3f(0, -0.3f, 0));
    EXPECT_EQ(VehicleOf(*car.body), vehicle) << "no rebuild";
    // Slot 1 is the only free one, so the new wheel takes it and the indices of the other three
    // stay as they were.
    EXPECT_EQ(reuse->GetWheelIndex(), 1);
    EXPECT_FALSE(vehicle->mWheelsSimData.getIsWheelDisabled(1));
    // Taking over a slot marks the vehicle dirty, and no step has run yet to clear the mark.
    EXPECT_TRUE(IsVehicleDirtyBitSet(car.body->GetVehicleIndex()));

    // The last enabled wheel takes the vehicle with it; the body keeps its result array.
    for (WheelCollider* wheel : {car.wheels[0], car.wheels[2], car.wheels[3], reuse})
        wheel->SetEnabled(false);
    EXPECT_EQ(car.body->GetVehicle(), nullptr);
    EXPECT_EQ(car.body->GetVehicleIndex(), -1);
    EXPECT_NE(car.body->GetVehicleWheelResults(), nullptr);
    EXPECT_EQ(GetRegisteredVehicleCount(), 0u);
    // The total falls by the whole block of four once the vehicle goes, not wheel by wheel as each
    // is disabled.
    EXPECT_EQ(GetVehicleTotalWheelCount(), 0u);
}

TEST_F(WheelColliderTest, TheTwentyFirstWheelAndAWheelWithoutABodyAreRefused)
{
    GameObject* root = Node("bus");
    Rigidbody* body = Add<Rigidbody>(*root);
    std::vector<WheelCollider*> wheels;
    // Ten pairs along z: wheel 7 sits at x = 7 % 2 - 0.5 = 0.5 and z = 7 / 2 = 3, by integer
    // division.
    for (int i = 0; i < 20; ++i)
        wheels.push_back(Wheel(*root, "wheel", Vector3f(float(i % 2) - 0.5f, -0.3f, float(i / 2))));
    ASSERT_EQ(VehicleOf(*body)->getNbWheels(), 20u);
    EXPECT_EQ(GetVehicleTotalWheelCount(), 20u);
    // Opened after the first 20 wheels, so the message can only come from the wheels added below.
    test::LogCapture log;
    WheelCollider* extra = Wheel(*root, "21st", Vector3f(0, -0.3f, 30));
    EXPECT_TRUE(log.Contains("Could not create wheel collider.  Maximum number of wheels per actor is 20."));
    EXPECT_EQ(extra->GetWheelIndex(), -1);
    // The refusal leaves the existing vehicle as it was.
    EXPECT_EQ(VehicleOf(*body)->getNbWheels(), 20u);

    GameObject* lone = Node("lone");
    WheelCollider* orphan = Add<WheelCollider>(*lone);
    EXPECT_TRUE(log.Contains("WheelCollider requires an attached Rigidbody to function."));
    EXPECT_EQ(orphan->GetWheelIndex(), -1);
    EXPECT_EQ(orphan->GetAttachedRigidbody(), nullptr);
    // Without a vehicle the getters answer with rest values, and a torque that is set is dropped
    // and reads back as 0.
    EXPECT_EQ(orphan->GetRpm(), 0.0f);
    EXPECT_FALSE(orphan->IsGrounded());
    orphan->SetMotorTorque(5.0f);
    EXPECT_EQ(orphan->GetMotorTorque(), 0.0f);
    // Distinct nonzero values tell an output left alone from one that was zeroed.
    Vector3f position(1, 2, 3);
    Quaternionf rotation(0, 0, 0, 1);
    orphan->GetWorldPose(position, rotation);
    EXPECT_EQ(position, Vector3f(1, 2, 3)) << "no body: the outputs stay";
}

TEST_F(WheelColliderTest, AnInactiveBodyAboveStillCarriesTheWheel)
{
    GameObject* root = Node("car");
    Rigidbody* body = Add<Rigidbody>(*root);
    GameObject* axle = Node("axle", root);
    WheelCollider* wheel = Wheel(*axle, "wheel", Vector3f(0, -0.3f, 0));
    EXPECT_EQ(wheel->GetAttachedRigidbody(), body);
    EXPECT_EQ(wheel->GetWheelIndex(), 0);
}

TEST_F(WheelColliderTest, SteerClampsAndReadsBackInDegrees)
{
    test::Car car = MakeCar();
    struct Case
    {
        // The 30 degree case has to stay last, because the check after the loop reads the angle it
        // leaves in the vehicle. The tolerance covers the conversion to radians and back.
        float set, read;
    } cases[] = {{400.0f, 360.0f}, {-400.0f, -360.0f}, {1e-6f, 0.0f}, {-5e-6f, 0.0f}, {NAN, 0.0f}, {30.0f, 30.0f}};
    for (const Case& c : cases)
    {
        car.wheels[0]->SetSteerAngle(c.set);
        EXPECT_NEAR(car.wheels[0]->GetSteerAngle(), c.read, 1e-3f) << c.set;
    }
    // 30 degrees is 30 / 360 of a full turn of 2 pi, about 0.5236.
    EXPECT_NEAR(VehicleOf(*car.body)->getSteerAngle(0), 30.0f / 360.0f * 2.0f * 3.1415927f, 1e-6f) << "radians in the vehicle";
}

TEST_F(WheelColliderTest, SubStepsAreRefusedWhenNotPositiveAndResetByANewWheel)
{
    test::Car car = MakeCar();
    // This reference points into the current vehicle, so it may be used only until the fifth wheel
    // below causes a rebuild.
    physx::PxVehicleWheelsSimData& sim = VehicleOf(*car.body)->mWheelsSimData;
    EXPECT_EQ(sim.getSubStepThreshold(), 5.0f);
    EXPECT_EQ(sim.getLowForwardSpeedSubStepCount(), 5u);
    EXPECT_EQ(sim.getHighForwardSpeedSubStepCount(), 1u);
    {
        test::LogCapture log;
        // The low count of 3 would be valid, but the 0 beside it refuses the call as a whole: the
        // old low count of 5 stays.
        car.wheels[0]->ConfigureVehicleSubsteps(5.0f, 3, 0);
        EXPECT_TRUE(log.ContainsFor("Invalid configuration of vehicle substeps.", car.wheels[0]->GetInstanceID()));
        EXPECT_EQ(sim.getLowForwardSpeedSubStepCount(), 5u);
    }
    car.wheels[0]->ConfigureVehicleSubsteps(5.0f, 3, 1);
    EXPECT_EQ(VehicleOf(*car.body)->mWheelsSimData.getLowForwardSpeedSubStepCount(), 3u);
    GameObject* extra = Node("extra", car.root);
    Wheel(*extra, "fifth", Vector3f(0, -0.3f, 0));
    // Fetched again, as the rebuild made a new vehicle. The accepted low count of 3 is gone and
    // the initial 5 is back, so a caller has to repeat its setting after such a change.
    physx::PxVehicleWheelsSimData& rebuilt = VehicleOf(*car.body)->mWheelsSimData;
    EXPECT_EQ(rebuilt.getSubStepThreshold(), 5.0f);
    EXPECT_EQ(rebuilt.getLowForwardSpeedSubStepCount(), 5u);
    EXPECT_EQ(rebuilt.getHighForwardSpeedSubStepCount(), 1u);
}

TEST_F(WheelColliderTest, DimensionsFollowTheMagnitudeOfTheLossyScaleY)
{
    // Both signs share one set of expected numbers, since only the magnitude of the scale counts.
    for (float scaleY : {2.0f, -2.0f})
    {
        GameObject* root = Node("car");
        Rigidbody* body = Add<Rigidbody>(*root);
        GameObject* node = Node("wheel", root);
        // Only y is scaled, so a dimension that followed x or z would keep its unscaled size.
        Place(*node, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, scaleY, 1));
        WheelCollider* wheel = Add<WheelCollider>(*node);
        const physx::PxVehicleWheelsSimData& sim = VehicleOf(*body)->mWheelsSimData;
        // The default radius of 0.5 times 2 gives 1.
        EXPECT_FLOAT_EQ(sim.getWheelData(0).mRadius, 1.0f) << scaleY;
        const physx::PxVehicleSuspensionData& suspension = sim.getSuspensionData(0);
        // Compression and droop share the scaled travel between them: 0.3 * 2 = 0.6.
        EXPECT_FLOAT_EQ(suspension.mMaxCompression + suspension.mMaxDroop, 0.6f) << scaleY;
        // The moment of inertia of a solid cylinder, m r^2 / 2, with the default mass of 20 and
        // the scaled radius: 0.5 * 20 * 1 * 1 = 10.
        EXPECT_FLOAT_EQ(sim.getWheelData(0).mMOI, 0.5f * 20.0f * 1.0f * 1.0f);
        EXPECT_EQ(wheel->GetRadius(), 0.5f) << "the stored radius is the unscaled one";
        DestroyObjectImmediate(root);
        // The root is destroyed in each round, so its entry leaves the fixture's list too.
        roots.pop_back();
    }
}

TEST_F(WheelColliderTest, SettersClampTheirValues)
{
    test::Car car = MakeCar();
    WheelCollider& wheel = *car.wheels[0];
    wheel.SetRadius(-1.0f);
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    wheel.SetRadius(INFINITY);
    EXPECT_EQ(wheel.GetRadius(), 0.0f);
    // The component keeps the 0 while the vehicle gets 1e-5, because PhysX accepts only a radius
    // above zero.
    EXPECT_FLOAT_EQ(VehicleOf(*car.body)->mWheelsSimData.getWheelData(0).mRadius, 1e-5f) << "a zero radius is the smallest wheel";
    wheel.SetSuspensionDistance(NAN);
    EXPECT_EQ(wheel.GetSuspensionDistance(), 0.0f);
    JointSpring spring;
    spring.spring = 100.0f;
    spring.targetPosition = 2.0f;
    wheel.SetSuspensionSpring(spring);
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 1.0f);
    // The target stood at 1 after the clamp from 2, so reading 0 now shows that NaN is turned into
    // 0 and doesn't just leave the old value.
    spring.targetPosition = NAN;
    wheel.SetSuspensionSpring(spring);
    EXPECT_EQ(wheel.GetSuspensionSpring().targetPosition, 0.0f);
    // Only the target position is limited; the strength passes through both calls unchanged.
    EXPECT_EQ(wheel.GetSuspensionSpring().spring, 100.0f);
    wheel.SetMass(-3.0f);
    // Mass has a small positive floor instead of 0, and so has the damping rate below, where a 0
    // becomes 0.001.
    EXPECT_EQ(wheel.GetMass(), 1e-5f);
    wheel.SetWheelDampingRate(0.0f);
    EXPECT_EQ(wheel.GetWheelDampingRate(), 0.001f);
    EXPECT_FLOAT_EQ(VehicleOf(*car.body)->mWheelsSimData.getWheelData(0).mDampingRate, 0.001f);
}

// A NaN spring reaches the engine's guard: it is refused with a report, the old value kept,
// while the component stores it.
TEST_F(WheelColliderTest, ANaNSpringIsStoredButRefusedByTheEngine)
{
    test::Car car = MakeCar();
    // Starting from the current spring leaves the strength as the only bad field, so the refusal
    // can't be due to another one.
    JointSpring spring = car.wheels[0]->GetSuspensionSpring();
    spring.spring = NAN;
    test::LogCapture log;
    car.wheels[0]->SetSuspensionSpring(spring);
    // NaN is unequal even to itself, so an equality check could not be used here.
    EXPECT_TRUE(std::isnan(car.wheels[0]->GetSuspensionSpring().spring));
    EXPECT_EQ(VehicleOf(*car.body)->mWheelsSimData.getSuspensionData(0).mSpringStrength, 35000.0f);
    EXPECT_TRUE(log.Contains("setSuspensionData")) << "the refusal is reported";
    car.wheels[0]->SetMotorTorque(INFINITY);
    EXPECT_EQ(car.wheels[0]->GetMotorTorque(), 0.0f);
}

// The stored form read from bytes Python's struct module wrote field by field, and written back
// byte for byte.
TEST_F(WheelColliderTest, TheStoredFormMatchesAnIndependentWriter)
{
    // In stored order: centre (3), radius, spring with damper and target (3), suspension distance,
    // force point distance, mass, damping rate, then five numbers for the forward and five for the
    // sideways curve. That makes 21 floats; the final 0 is the enabled flag.
    const std::vector<float> values = {0.5f, -0.25f, 2.0f, 0.375f, 21000.0f, 1500.0f, 0.25f, 0.2f, 0.05f, 12.5f, 0.5f,
                                       0.3f, 1.5f,   0.9f, 0.75f,  1.25f,    0.15f,   1.1f,  0.6f, 0.8f,  0.95f, 0.0f};
    std::ostringstream arguments;
    arguments << "bytes";
    for (float v : values)
        arguments << " " << v;
    const std::string hex = Reference(arguments.str());
    std::vector<uint8_t> expected;
    // Two hex digits make one byte. The bound i + 1 skips a single trailing character, such as a
    // line end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        expected.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    // 12 + 84 + 4 = 100 bytes.
    ASSERT_EQ(expected.size(), 12u + 4u * 21 + 4) << "the game object reference, 21 floats, the flag padded to 4";

    auto* wheel = static_cast<WheelCollider*>(
        ProduceObject(nullptr, WheelCollider::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // Defaults go in first, so a field the read passed over would show its default in the checks
    // below.
    wheel->Reset();
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.assign(expected.data(), expected.data() + expected.size());
    // The read has to consume exactly the bytes given; a field too many or too few shows here
    // before any value is compared.
    ASSERT_EQ(test::ReadObjectBytes(stored, *wheel), stored.size());
    EXPECT_EQ(wheel->GetCenter(), Vector3f(0.5f, -0.25f, 2.0f));
    EXPECT_EQ(wheel->GetRadius(), 0.375f);
    EXPECT_EQ(wheel->GetSuspensionSpring().spring, 21000.0f);
    EXPECT_EQ(wheel->GetSuspensionSpring().targetPosition, 0.25f);
    EXPECT_EQ(wheel->GetSuspensionDistance(), 0.2f);
    EXPECT_EQ(wheel->GetForceAppPointDistance(), 0.05f);
    EXPECT_EQ(wheel->GetMass(), 12.5f);
    EXPECT_EQ(wheel->GetWheelDampingRate(), 0.5f);
    EXPECT_EQ(wheel->GetForwardFriction().extremumSlip, 0.3f);
    EXPECT_EQ(wheel->GetForwardFriction().stiffness, 1.25f);
    EXPECT_EQ(wheel->GetSidewaysFriction().extremumSlip, 0.15f);
    EXPECT_EQ(wheel->GetSidewaysFriction().stiffness, 0.95f);
    EXPECT_FALSE(wheel->GetEnabled());
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*wheel);
    // Compares the raw bytes, so the padding after the flag has to match as well.
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected);
    // The component hangs on no game object, so the fixture's roots don't cover it.
    Object::Delete(wheel);
}

// A stored target position outside [0, 1] or NaN (a damaged file) is kept in range once loaded,
// as the setter keeps it.
TEST_F(WheelColliderTest, AStoredTargetPositionIsClampedAndANaNTakesZero)
{
    const struct
    {
        // Kept as text, so that the sign of a NaN or an infinity gets to the writer unchanged.
        const char* stored;
        float loaded;
    } rows[] = {{"nan", 0.0f}, {"-nan", 0.0f}, {"1.5", 1.0f}, {"-inf", 0.0f}, {"inf", 1.0f}, {"0.75", 0.75f}};
    for (const auto& row : rows)
    {
        std::ostringstream arguments;
        arguments << "bytes 0 0 0 0.5 35000 4500 " << row.stored;
        // Seven values are already in the list, so i from 7 to 21 adds 15 more and makes the 22
        // the stored form needs.
        for (int i = 7; i < 22; ++i)
            arguments << " 1";
        const std::string hex = Reference(arguments.str());
        dynamic_array<uint8_t> stored(kMemTempAlloc);
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            stored.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        auto* wheel = static_cast<WheelCollider*>(
            ProduceObject(nullptr, WheelCollider::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        wheel->Reset();
        ASSERT_EQ(test::ReadObjectBytes(stored, *wheel), stored.size()) << row.stored;
        // The range is expected only after this call; reading the bytes is not relied on to clamp.
        wheel->CheckConsistency();
        EXPECT_EQ(wheel->GetSuspensionSpring().targetPosition, row.loaded) << row.stored;
        EXPECT_EQ(wheel->GetSuspensionSpring().spring, 35000.0f) << row.stored;
        Object::Delete(wheel);
    }
}

TEST_F(WheelColliderTest, ResetGivesThePartsDefaults)
{
    auto* wheel = static_cast<WheelCollider*>(
        ProduceObject(nullptr, WheelCollider::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    wheel->Reset();
    EXPECT_EQ(wheel->GetRadius(), 0.5f);
    EXPECT_EQ(wheel->GetSuspensionSpring().spring, 35000.0f);
    EXPECT_EQ(wheel->GetSuspensionSpring().damper, 4500.0f);
    EXPECT_EQ(wheel->GetSuspensionSpring().targetPosition, 0.5f);
    EXPECT_EQ(wheel->GetSuspensionDistance(), 0.3f);
    EXPECT_EQ(wheel->GetMass(), 20.0f);
    EXPECT_EQ(wheel->GetForwardFriction(), kDefaultForwardFriction);
    EXPECT_EQ(wheel->GetSidewaysFriction(), kDefaultSidewaysFriction);
    // The grip comes from the two friction curves, and the tyre function ignores the surface
    // friction it is given.
    EXPECT_FALSE(wheel->SupportsMaterial());
    Object::Delete(wheel);
}

// Layer changes reach the wheel's ray word 0; a new collider on the body dirties its vehicle.
TEST_F(WheelColliderTest, LayerAndColliderChangesReachTheVehicle)
{
    test::Car car = MakeCar();
    // Building the car leaves its vehicle dirty; one step clears the mark, so a later one must
    // come from the new collider.
    Step(1);
    const int32_t index = car.body->GetVehicleIndex();
    EXPECT_FALSE(IsVehicleDirtyBitSet(index));
    car.wheels[2]->GetGameObject().SetLayer(9);
    // No step lies between the change and this check: the layer is passed on at once.
    EXPECT_EQ(VehicleOf(*car.body)->mWheelsSimData.getSceneQueryFilterData(2).word0, 9u);
    GameObject* bumper = Node("bumper", car.root);
    Add<BoxCollider>(*bumper);
    EXPECT_TRUE(IsVehicleDirtyBitSet(index));
    Step(1);
    physx::PxShape* shapes[2];
    ASSERT_EQ(car.body->GetActor()->getShapes(shapes, 2), 2u);
    // After the step both shapes on the actor, the new one included, carry the index + 1 tag that
    // the wheels' rays use. Index 0 gives 1, so a tagged shape never reads as 0.
    for (physx::PxShape* shape : shapes)
        EXPECT_EQ(shape->getQueryFilterData().word2 >> 16, static_cast<uint32_t>(index + 1));
}

// A body added under wheels made before it takes them on, as it takes the colliders, and its
// removal frees their vehicle.
TEST_F(WheelColliderTest, ABodyAddedLaterTakesTheWheelsOn)
{
    GameObject* root = Node("car");
    GameObject* axle = Node("axle", root);
    test::LogCapture log;
    WheelCollider* wheel = Wheel(*axle, "wheel", Vector3f(0, -0.3f, 0));
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    Rigidbody* body = Add<Rigidbody>(*root);
    EXPECT_EQ(wheel->GetAttachedRigidbody(), body);
    EXPECT_EQ(wheel->GetWheelIndex(), 0);
    ASSERT_NE(VehicleOf(*body), nullptr);
    EXPECT_EQ(VehicleOf(*body)->getNbWheels(), 1u);
    // The body going takes the vehicle with it; the wheel keeps no pointer to either.
    DestroyObjectImmediate(body);
    EXPECT_EQ(GetRegisteredVehicleCount(), 0u);
    EXPECT_EQ(wheel->GetWheelIndex(), -1);
    EXPECT_EQ(wheel->GetAttachedRigidbody(), nullptr);
    // Steps once more with the vehicle gone, which would trip over a reference to it left in the
    // simulation.
    Step(2);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
