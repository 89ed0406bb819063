// The wheel collider's 30 internal calls as scripts reach them: C# of the vehicle test scripts
// (VehicleScripts.cs) on the real runtime against a car of the test's making. The table against
// the scripting surface's list written out by hand; every call raising NullReferenceException on
// a destroyed wrapper; stored properties, inputs, the ground hit with its managed collider, the
// world pose and the sub-step error.
#include "Modules/Vehicles/WheelColliderBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Modules/Vehicles/Tests/VehicleTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Drives the native wheel colliders through compiled C# methods and compares the text each method
// returns with an expected string. SetUp registers the vehicle calls once the base fixture is up,
// Managed turns a native object into its script wrapper, and Call hands wrappers and pointers to
// plain values to the script class. Where a result depends on contact with the ground, simulation
// steps run between the script calls. Several tests also read the component or its PhysX vehicle
// directly, so a getter and a setter that are wrong in the same way can't agree unnoticed.
class WheelColliderBindingsTest : public test::VehicleTest
{
protected:
    void SetUp() override
    {
        test::VehicleTest::SetUp();
        RegisterVehiclesBindings();
    }

    // Object arguments go in as the wrapper itself and plain values as pointers to the caller's
    // variables, so those variables must live until the call returns.
    std::string Call(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(test::CallScriptMethod(test::kVehiclesTestScriptsSlot, "", "VehicleScripts", method, std::move(arguments)));
    }

    static MonoObject* Managed(Object* object) { return GetOrCreateManagedObject(object); }

    // Built with the fixture object, so it exists before SetUp runs and is destroyed only after
    // TearDown.
    test::ScopedScriptingManager scripting;
};

TEST_F(WheelColliderBindingsTest, TheTableIsTheScriptingSurfacesList)
{
    // Order counts as well as spelling, since the loop below compares index by index: two rows
    // swapped in the table fail here.
    const std::vector<std::string> expected = {"INTERNAL_get_center",
                                               "INTERNAL_set_center",
                                               "get_radius",
                                               "set_radius",
                                               "get_suspensionDistance",
                                               "set_suspensionDistance",
                                               "INTERNAL_get_suspensionSpring",
                                               "INTERNAL_set_suspensionSpring",
                                               "get_forceAppPointDistance",
                                               "set_forceAppPointDistance",
                                               "get_mass",
                                               "set_mass",
                                               "get_wheelDampingRate",
                                               "set_wheelDampingRate",
                                               "INTERNAL_get_forwardFriction",
                                               "INTERNAL_set_forwardFriction",
                                               "INTERNAL_get_sidewaysFriction",
                                               "INTERNAL_set_sidewaysFriction",
                                               "get_motorTorque",
                                               "set_motorTorque",
                                               "get_brakeTorque",
                                               "set_brakeTorque",
                                               "get_steerAngle",
                                               "set_steerAngle",
                                               "get_isGrounded",
                                               "ConfigureVehicleSubsteps",
                                               "get_sprungMass",
                                               "GetGroundHit",
                                               "GetWorldPose",
                                               "get_rpm"};
    size_t count = 0;
    const char* const* names = GetWheelColliderBindingNames(count);
    // Stops the test on a mismatch, because a longer table would make the loop index past the end
    // of the expected list.
    ASSERT_EQ(count, expected.size());
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(names[i], "MorixEngine.WheelCollider::" + expected[i]) << i;
    // The array holds one null entry past its count, so it can also be walked without knowing the
    // count.
    EXPECT_EQ(names[count], nullptr);
}

// The vehicles assembly declares what the declaration writer makes of the rows: a row changed
// without the writer run again shows here.
TEST(WheelColliderDeclarations, TheAssemblysDeclarationsAreTheWritersOutputOfTheRows)
{
    test::TempFolder folder;
    const std::string written = folder.Join("VehiclesBindings.cs");
    // Error output is folded into standard output, so an empty result means that the writer
    // printed nothing on either.
    EXPECT_EQ(test::CommandOutput("/usr/bin/python3 " MORIX_VEHICLES_DECLARATION_WRITER " " + written + " 2>&1"), "");
    const std::string declarations = test::TempFolder::ReadFile(written);
    // Two empty texts would compare equal, so one known declaration has to be present as well.
    EXPECT_NE(declarations.find("public extern float rpm"), std::string::npos) << declarations;
    EXPECT_EQ(declarations, test::TempFolder::ReadFile(MORIX_VEHICLES_DECLARATIONS));
}

TEST_F(WheelColliderBindingsTest, EveryCallOnADestroyedWrapperRaisesNullReference)
{
    GameObject* holder = Node("doomed");
    Add<Rigidbody>(*holder);
    // The wrapper has to be fetched while the wheel is alive; it then outlives the native object
    // destroyed below.
    MonoObject* wrapper = Managed(Add<WheelCollider>(*holder));
    // Takes the holder off the fixture's list, which would otherwise keep a pointer to an object
    // this test destroys itself.
    roots.pop_back();
    DestroyObjectImmediate(holder);
    EXPECT_EQ(Call("NullReferences", {wrapper}), "30/30");
}

TEST_F(WheelColliderBindingsTest, ScriptsSetAndReadTheStoredProperties)
{
    test::Car car = MakeCar();
    // The lower limits of the setters show in the text: a radius of 0, a mass of 1E-05 and a
    // damping rate of 0.001. The radius left in force is 0.375, as the vehicle check below
    // confirms.
    EXPECT_EQ(Call("StoredRoundTrip", {Managed(car.wheels[0])}),
              "center=0.5,-0.25,2 radius=0/0.375 travel=0.25 spring=20000,1000,1 point=0.125 mass=1E-05/15 damping=0.001 "
              "forward=0.5,2,1,1.5,0.75 sideways=0.5,2,1,1.5,2");
    EXPECT_EQ(car.wheels[0]->GetCenter(), Vector3f(0.5f, -0.25f, 2.0f));
    // The two curves differ only in stiffness, 0.75 forward and 2 sideways, so a call wired to the
    // wrong curve shows.
    EXPECT_EQ(car.wheels[0]->GetSidewaysFriction().stiffness, 2.0f);
    EXPECT_FLOAT_EQ(VehicleOf(*car.body)->mWheelsSimData.getWheelData(0).mRadius, 0.375f) << "the vehicle followed";
}

TEST_F(WheelColliderBindingsTest, ScriptsDriveBrakeAndSteerAndReadTheWheel)
{
    BoxCollider* ground = Ground();
    ground->GetGameObject().SetName("road");
    test::Car car = MakeCar();
    Step(30);
    // 400 degrees is beyond the steering limit and is expected back as 360.
    float motor = 120.0f, brake = 0.0f, steer = 400.0f;
    const std::string inputs = Call("Inputs", {Managed(car.wheels[1]), &motor, &brake, &steer});
    // The sprung mass is a simulated value, so the exact comparison stops before it and the next
    // line checks only its leading digits.
    EXPECT_EQ(inputs.substr(0, inputs.find(" sprung")), "motor=120 brake=0 steer=360 grounded=true");
    EXPECT_NE(inputs.find("sprung=37"), std::string::npos) << inputs;
    steer = 10.0f;
    Call("Inputs", {Managed(car.wheels[1]), &motor, &brake, &steer});
    Step(5);
    EXPECT_GT(car.wheels[1]->GetRpm(), 0.0f);
    const std::string hit = Call("GroundHit", {Managed(car.wheels[1])});
    EXPECT_NE(hit.find("collider=road:BoxCollider"), std::string::npos) << hit;
    EXPECT_NE(hit.find("normal=0,1,0"), std::string::npos) << hit;
    const std::string pose = Call("WorldPose", {Managed(car.wheels[1])});
    Vector3f position;
    Quaternionf rotation;
    car.wheels[1]->GetWorldPose(position, rotation);
    // stof stops at the first character that isn't part of a number, so it reads x here, and y
    // from the text after the first comma. The tolerance allows for digits lost in the text.
    EXPECT_NEAR(std::stof(pose), position.x, 1e-5f) << pose;
    EXPECT_NEAR(std::stof(pose.substr(pose.find(',') + 1)), position.y, 1e-5f) << pose;

    GameObject* lone = Node("lone");
    test::LogCapture log;
    WheelCollider* orphan = Add<WheelCollider>(*lone);
    EXPECT_EQ(Call("GroundHit", {Managed(orphan)}), "none");
    // The position of sevens is what the outputs held beforehand; a call that zeroed them would
    // show.
    EXPECT_EQ(Call("WorldPose", {Managed(orphan)}), "7,7,7 0,0,0,1") << "no body: the outputs stay";
    float threshold = 5.0f;
    // A count of 0 below the threshold is enough for refusal, though the other is valid. The
    // script still finishes with "done": the error is a log entry tied to the wheel, not an
    // exception.
    int32_t below = 0, above = 1;
    EXPECT_EQ(Call("Substeps", {Managed(car.wheels[0]), &threshold, &below, &above}), "done");
    EXPECT_TRUE(log.ContainsFor("Invalid configuration of vehicle substeps.", car.wheels[0]->GetInstanceID()));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
