// The "Physics" module's internal calls as scripts reach them: C# of the physics test scripts
// (BindingScripts.cs) run on the real runtime against a scene of the test's making. The table
// against a hand transcription of the scripting surface's lists (order included) and the
// module assembly's declarations; property round trips per class; null and argument
// exceptions; casts and overlaps with their arrays (the managed hit elements read byte for
// byte); stepping, broad-phase regions, materials and a script's push on a body.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Physics/Bindings/PhysicsBindingFunctions.h"
#include "Modules/Physics/Bodies/ConstantForce.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Tests/Bindings/PhysicsBindingReach.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Modules/Physics/Tests/Fixtures/PhysicsTestTime.h"
#include "Tools/TestSupport/ChildProgram.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;
const char* const kNullReference = "exception System.NullReferenceException []";

class PhysicsBindingsTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        test::ColliderTest::SetUp();
        RegisterPhysicsBindings();
        if (test::CountingPhysicsEntries())
            test::RegisterCountingPhysicsEntries();
        gravity = manager->GetGravity();
        bounceThreshold = manager->GetBounceThreshold();
        sleepThreshold = manager->GetSleepThreshold();
        contactOffset = manager->GetDefaultContactOffset();
        iterations = manager->GetDefaultSolverIterations();
        velocityIterations = manager->GetDefaultSolverVelocityIterations();
    }
    // In a counting run: the entries no test's script reached.
    static void TearDownTestSuite()
    {
        if (!test::CountingPhysicsEntries())
            return;
        const std::vector<std::string> unreached = test::UnreachedPhysicsEntries();
        std::printf("physics entries not reached: %zu\n", unreached.size());
        for (const std::string& name : unreached)
            std::printf("  %s\n", name.c_str());
        std::fflush(stdout);
    }
    // The scene outlives the manager: the settings scripts change go back to the defaults.
    void TearDown() override
    {
        manager->SetGravity(gravity);
        manager->SetBounceThreshold(bounceThreshold);
        manager->SetSleepThreshold(sleepThreshold);
        manager->SetDefaultSolverIterations(iterations);
        manager->SetDefaultSolverVelocityIterations(velocityIterations);
        manager->SetDefaultContactOffset(contactOffset);
        test::ColliderTest::TearDown();
    }

    // A static method of PhysicsBindingScripts; fails the test when it throws.
    MonoObject* Call(const char* method, std::vector<void*> arguments)
    {
        return test::CallScriptMethod(test::kPhysicsTestScriptsSlot, "", "PhysicsBindingScripts", method, std::move(arguments));
    }
    std::string CallForString(const char* method, std::vector<void*> arguments)
    {
        return test::ResultText(Call(method, std::move(arguments)));
    }

    static MonoObject* Managed(Object* object) { return GetOrCreateManagedObject(object); }

    template<class T>
    T* Component(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* holder = Node(name);
        Place(*holder, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        return Add<T>(*holder);
    }

    // A component whose game object is destroyed: its wrapper made first, then released.
    template<class T>
    MonoObject* DestroyedWrapper()
    {
        GameObject* holder = Node("doomed");
        MonoObject* wrapper = Managed(Add<T>(*holder));
        roots.pop_back();
        DestroyObjectImmediate(holder);
        return wrapper;
    }

    test::ScopedScriptingManager scripting;
    Vector3f gravity;
    float bounceThreshold = 0, sleepThreshold = 0, contactOffset = 0;
    int32_t iterations = 0, velocityIterations = 0;
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The binding tests run again in a child of this program with every entry counted: their C#
// scripts reach each of the table's entries at least once.
TEST(PhysicsBindingReach, TheBindingTestsScriptsReachEveryEntry)
{
    const test::ChildResult run =
        test::RunProgram("/proc/self/exe", {"/proc/self/exe", "--gtest_filter=PhysicsBindingsTest.*"},
                         {{"MORIX_PHYSICS_COUNT_ENTRIES", "1"}, {"GTEST_TOTAL_SHARDS", "1"}, {"GTEST_SHARD_INDEX", "0"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const size_t at = run.output.find("physics entries not reached: ");
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(at, run.output.find('\n', at) - at), "physics entries not reached: 0") << run.output.substr(at);
}

// The table's names, in order, are the transcription's (CharacterJoint's 20 only once that
// component is built in); each entry is declared by the module assembly.
TEST_F(PhysicsBindingsTest, TheTableIsTheListsInOrderAndTheAssemblyDeclaresEveryEntry)
{
    const std::vector<std::string> listed = Lines(test::CommandOutput("/usr/bin/python3 " MORIX_PHYSICS_BINDING_NAMES_SCRIPT));
    ASSERT_EQ(listed.size(), 350u);
    std::vector<std::string> expected;
    size_t characterJoint = 0;
    for (const std::string& name : listed)
    {
        const bool ofCharacterJoint = name.rfind("MorixEngine.CharacterJoint::", 0) == 0;
        characterJoint += ofCharacterJoint ? 1 : 0;
        if (!ofCharacterJoint || MORIX_PHYSICS_HAS_CHARACTER_JOINT)
            expected.push_back(name);
    }
    EXPECT_EQ(characterJoint, 20u);

    size_t count = 0;
    const char* const* names = GetPhysicsBindingNames(count);
    const void* const* functions = GetPhysicsBindingFunctions();
    EXPECT_EQ(names[count], nullptr);
    EXPECT_EQ(functions[count], nullptr);
    std::vector<std::string> registered;
    MonoImage* module = test::BootManager().GetAssemblyImage(test::kPhysicsModuleSlot);
    ASSERT_NE(module, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = names[i];
        registered.push_back(name);
        EXPECT_NE(functions[i], nullptr) << name;
        const size_t separator = name.find("::");
        const std::string klassName = name.substr(sizeof("MorixEngine.") - 1, separator - (sizeof("MorixEngine.") - 1));
        const std::string member = name.substr(separator + 2);
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(module, "MorixEngine", klassName.c_str());
        ASSERT_NE(klass, nullptr) << klassName;
        EXPECT_NE(g_ScriptingRuntime.mono_class_get_method_from_name(klass, member.c_str(), -1), nullptr) << "not declared: " << name;
    }
    EXPECT_EQ(registered, expected);
}

// One row per family and class: written from C# through the property's setter, read back
// through its getter (the clamps and retired settings visible), and the native side agreeing.
TEST_F(PhysicsBindingsTest, PropertiesRoundTripFromScripts)
{
    Rigidbody* body = Component<Rigidbody>("body");
    BoxCollider* box = Component<BoxCollider>("box", Vector3f(10, 0, 0));
    SphereCollider* sphere = Component<SphereCollider>("sphere", Vector3f(20, 0, 0));
    CapsuleCollider* capsule = Component<CapsuleCollider>("capsule", Vector3f(30, 0, 0));
    CharacterController* controller = Component<CharacterController>("controller", Vector3f(40, 0, 0));
    ConstantForce* constant = Component<ConstantForce>("constant", Vector3f(50, 0, 0));
    SpringJoint* spring = Component<SpringJoint>("spring", Vector3f(60, 0, 0));
    HingeJoint* hinge = Component<HingeJoint>("hinge", Vector3f(70, 0, 0));
    ConfigurableJoint* configurable = Component<ConfigurableJoint>("configurable", Vector3f(80, 0, 0));
    MeshCollider* meshCollider = Component<MeshCollider>("mesh", Vector3f(90, 0, 0));
    struct Row
    {
        Object* target; // null for the static settings of Physics
        const char* property;
        const char* value; // null: read only
        const char* expected;
    };
    const Row rows[] = {
        {nullptr, "gravity", "1,-20,3", "1,-20,3"},
        {nullptr, "bounceThreshold", "3.5", "3.5"},
        {nullptr, "defaultSolverIterations", "12", "12"},
        {nullptr, "defaultSolverVelocityIterations", "3", "3"},
        {nullptr, "sleepThreshold", "0.25", "0.25"},
        {nullptr, "queriesHitTriggers", "false", "false"},
        {nullptr, "queriesHitBackfaces", "true", "true"},
        {nullptr, "interCollisionDistance", "0.5", "0.5"},
        {nullptr, "interCollisionSettingsToggle", "true", "true"},
        {nullptr, "autoSyncTransforms", "false", "false"},
        {nullptr, "minPenetrationForPenalty", "5", "0"},
        {nullptr, "maxAngularVelocity", "9", "0"},
        {nullptr, "penetrationPenaltyForce", "7", "0"},
        {nullptr, "sleepVelocity", "3", "0"},
        {body, "mass", "2.5", "2.5"},
        {body, "drag", "0.75", "0.75"},
        {body, "angularDrag", "0.5", "0.5"},
        {body, "velocity", "1,2,3", "1,2,3"},
        {body, "angularVelocity", "0,0.5,0", "0,0.5,0"},
        {body, "useGravity", "false", "false"},
        {body, "constraints", "14", "14"},
        {body, "collisionDetectionMode", "2", "2"},
        {body, "interpolation", "1", "1"},
        {body, "solverIterations", "9", "9"},
        {body, "maxAngularVelocity", "12", "12"},
        {body, "maxDepenetrationVelocity", "4", "4"},
        {body, "detectCollisions", "false", "false"},
        {body, "useConeFriction", "true", "false"},
        {body, "sleepAngularVelocity", "3", "0"},
        {body, "centerOfMass", "0.125,0.25,0.5", "0.125,0.25,0.5"},
        {body, "isKinematic", "true", "true"},
        {box, "size", "1,2,3", "1,2,3"},
        {box, "center", "0.5,0,0", "0.5,0,0"},
        {box, "isTrigger", "true", "true"},
        {box, "enabled", "false", "false"},
        {sphere, "radius", "2.5", "2.5"},
        {sphere, "center", "0,1,0", "0,1,0"},
        {capsule, "radius", "0.75", "0.75"},
        {capsule, "height", "3", "3"},
        {capsule, "direction", "2", "2"},
        {controller, "slopeLimit", "30", "30"},
        {controller, "stepOffset", "0.25", "0.25"},
        {controller, "minMoveDistance", "0.01", "0.01"},
        {controller, "detectCollisions", "false", "false"},
        {controller, "enableOverlapRecovery", "false", "false"},
        {controller, "isGrounded", nullptr, "false"},
        {constant, "force", "1,2,3", "1,2,3"},
        {constant, "relativeForce", "4,5,6", "4,5,6"},
        {constant, "torque", "0,1,0", "0,1,0"},
        {constant, "relativeTorque", "0,0,-1", "0,0,-1"},
        {spring, "spring", "50", "50"},
        {spring, "damper", "2", "2"},
        {spring, "maxDistance", "2", "2"},
        {spring, "tolerance", "0.125", "0.125"},
        {spring, "breakForce", "100", "100"},
        {spring, "enablePreprocessing", "false", "false"},
        {spring, "massScale", "2", "2"},
        {spring, "anchor", "0,1,0", "0,1,0"},
        {hinge, "useMotor", "true", "true"},
        {hinge, "useLimits", "true", "true"},
        {configurable, "xMotion", "1", "1"},
        {configurable, "rotationDriveMode", "1", "1"},
        {configurable, "projectionDistance", "0.5", "0.5"},
        {configurable, "swapBodies", "true", "true"},
        {configurable, "targetPosition", "1,2,3", "1,2,3"},
        {configurable, "targetVelocity", "0,0,2", "0,0,2"},
        {configurable, "targetAngularVelocity", "1,0,0", "1,0,0"},
        {configurable, "secondaryAxis", "0,0,1", "0,0,1"},
        {configurable, "angularZMotion", "2", "2"},
        {configurable, "projectionAngle", "15", "15"},
        {configurable, "configuredInWorldSpace", "true", "true"},
        {configurable, "breakTorque", "50", "50"},
        {configurable, "connectedMassScale", "3", "3"},
        {configurable, "enableCollision", "true", "true"},
        {configurable, "autoConfigureConnectedAnchor", "false", "false"},
        {configurable, "connectedAnchor", "1,0,0", "1,0,0"},
        {hinge, "useSpring", "true", "true"},
        {hinge, "axis", "0,1,0", "0,1,0"},
        {controller, "radius", "0.4", "0.4"},
        {controller, "height", "1.75", "1.75"},
        {controller, "skinWidth", "0.05", "0.05"},
        {controller, "center", "0,1,0", "0,1,0"},
        {sphere, "contactOffset", "0.05", "0.05"},
        {meshCollider, "convex", "true", "true"},
        {meshCollider, "cookingOptions", "6", "6"},
        {meshCollider, "skinWidth", "0.02", "0.02"},
        {body, "position", "1,2,3", "1,2,3"},
        {capsule, "center", "0,0.5,0", "0,0.5,0"},
        {controller, "velocity", nullptr, "0,0,0"},
        {nullptr, "sleepAngularVelocity", "3", "0"},
        {nullptr, "autoSimulation", "false", "false"},
        {nullptr, "autoSimulation", "true", "true"},
        {body, "sleepVelocity", "3", "0"},
        {body, "sleepThreshold", "0.25", "0.25"},
        {hinge, "velocity", nullptr, "0"},
        {configurable, "angularXDrive", "1,2,3", "1,2,3"},
        {nullptr, "defaultContactOffset", "0.02", "0.02"},
        {nullptr, "interCollisionStiffness", "0.5", "0.5"},
        {body, "solverVelocityIterations", "4", "4"},
        {body, "rotation", "0,1,0,0", "0,1,0,0"},
        {body, "inertiaTensor", "1,2,3", "1,2,3"},
        {body, "inertiaTensorRotation", "0,1,0,0", "0,1,0,0"},
        {body, "freezeRotation", "true", "true"},
        {spring, "minDistance", "0.5", "0.5"},
        {hinge, "angle", nullptr, "0"},
        {configurable, "yMotion", "0", "0"},
        {configurable, "zMotion", "1", "1"},
        {configurable, "angularXMotion", "1", "1"},
        {configurable, "angularYMotion", "0", "0"},
        {configurable, "projectionMode", "1", "1"},
        {configurable, "targetRotation", "0,1,0,0", "0,1,0,0"},
        // Value records: their members in order (a drive's spring, damper and force; a limit's
        // angle or distance, bounciness and contact distance; a limit spring's spring and damper).
        {configurable, "linearLimitSpring", "2,0.5", "2,0.5"},
        {configurable, "angularYZLimitSpring", "3,0.25", "3,0.25"},
        {configurable, "lowAngularXLimit", "-20,0.5,0.125", "-20,0.5,0.125"},
        {configurable, "highAngularXLimit", "30,0.25,0.5", "30,0.25,0.5"},
        {configurable, "angularYLimit", "45,0,0", "45,0,0"},
        {configurable, "angularZLimit", "60,0.5,0", "60,0.5,0"},
        {configurable, "yDrive", "1,2,3", "1,2,3"},
        {configurable, "zDrive", "4,5,6", "4,5,6"},
        {configurable, "angularYZDrive", "7,8,9", "7,8,9"},
        {configurable, "slerpDrive", "1,0.5,20", "1,0.5,20"},
    };
    for (const Row& row : rows)
    {
        MonoObject* target = row.target != nullptr ? Managed(row.target) : nullptr;
        MonoString* type = NewManagedString("Physics");
        MonoString* property = NewManagedString(row.property);
        MonoString* value = row.value != nullptr ? NewManagedString(row.value) : nullptr;
        EXPECT_EQ(CallForString("SetAndGet", {target, type, property, value}), row.expected) << row.property;
    }
    // The native side holds what the scripts wrote.
    EXPECT_EQ(manager->GetGravity().y, -20.0f);
    EXPECT_TRUE(manager->GetQueriesHitBackfaces());
    EXPECT_EQ(body->GetStoredMass(), 2.5f);
    EXPECT_EQ(box->GetSize().z, 3.0f);
    EXPECT_EQ(sphere->GetRadius(), 2.5f);
    EXPECT_EQ(capsule->GetDirection(), 2);
    EXPECT_EQ(controller->GetSlopeLimit(), 30.0f);
    EXPECT_EQ(constant->GetRelativeForce().y, 5.0f);
    EXPECT_EQ(spring->GetSpring(), 50.0f);
    EXPECT_TRUE(hinge->GetUseMotor());
    EXPECT_TRUE(configurable->GetSwapBodies());
    EXPECT_EQ(configurable->GetSlerpDrive().maximumForce, 20.0f);
    EXPECT_EQ(configurable->GetLowAngularXLimit().limit, -20.0f);
    EXPECT_EQ(spring->GetMinDistance(), 0.5f);
}

// A unit box's body at rest, its velocities set from C#: v + w x r at a point one above the
// centre is (1, 0, 0) + (0, 0, 1) x (0, 1, 0) = 0, two above (-1, 0, 0). Density 3 over the unit
// volume gives the actor 3 kg but leaves the stored 1 kg, which the resets bring back: inertia
// m (1 + 1) / 12 = 1/6 about each axis.
TEST_F(PhysicsBindingsTest, BodyMethodsFromScripts)
{
    Rigidbody* body = Component<Rigidbody>("body");
    Add<BoxCollider>(body->GetGameObject());
    body->SetUseGravity(false);
    const std::string read = CallForString("BodyMethods", {Managed(body)});
    float point[3], relative[3], mass = 0, centre[3], inertia[3];
    char asleep[8] = {}, awake[8] = {};
    ASSERT_EQ(std::sscanf(read.c_str(), "point %f,%f,%f relative %f,%f,%f asleep %7s then %7s mass %f centre %f,%f,%f inertia %f,%f,%f",
                          &point[0], &point[1], &point[2], &relative[0], &relative[1], &relative[2], asleep, awake, &mass, &centre[0],
                          &centre[1], &centre[2], &inertia[0], &inertia[1], &inertia[2]),
              15)
        << read;
    const float expectedRelative[3] = {-1, 0, 0};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(point[i], 0.0f, 1e-5f) << read;
        EXPECT_NEAR(relative[i], expectedRelative[i], 1e-5f) << read;
        EXPECT_NEAR(centre[i], 0.0f, 1e-6f) << read;
        EXPECT_NEAR(inertia[i], 1.0f / 6.0f, 1e-6f) << read;
    }
    EXPECT_STREQ(asleep, "yes");
    EXPECT_STREQ(awake, "no");
    EXPECT_NEAR(mass, 3.0f, 1e-5f) << read;
    EXPECT_EQ(body->GetMass(), 1.0f);
}

// Impulses from C# and one step, on 2 kg unit boxes without gravity or damping (inertia
// 2 (1 + 1) / 12 = 1/3): 2 along z one unit off the centre along x gives v = (0, 0, 1) and
// w = 3 (r x J) = (0, -6, 0); 2 along the local x of a body turned a quarter about z, v = (0, 1, 0),
// with the local torque 0.5 about x (world y) and 0.5 about world z, w = (0, 1.5, 1.5); 10 from
// 3 to the left of the centre within 10, falling off from the bounds 2.5 away, 7.5 along x,
// v = (3.75, 0, 0). A kinematic body's moves arrive after the step.
TEST_F(PhysicsBindingsTest, BodyImpulsesFromScripts)
{
    Rigidbody* bodies[4] = {};
    for (int i = 0; i < 4; ++i)
    {
        const std::string name = "pushed" + std::to_string(i);
        bodies[i] = Component<Rigidbody>(name.c_str(), Vector3f(10.0f * static_cast<float>(i), 0, 0));
        Add<BoxCollider>(bodies[i]->GetGameObject());
        bodies[i]->SetUseGravity(false);
        bodies[i]->SetDrag(0.0f);
        bodies[i]->SetAngularDrag(0.0f);
        bodies[i]->SetMass(2.0f);
    }
    const float half = std::sqrt(0.5f);
    Place(bodies[1]->GetGameObject(), Vector3f(10, 0, 0), Quaternionf(0, 0, half, half), Vector3f(1, 1, 1));
    bodies[3]->SetIsKinematic(true);
    manager->SyncTransforms();
    Call("BodyPushes", {Managed(bodies[0]), Managed(bodies[1]), Managed(bodies[2]), Managed(bodies[3])});
    manager->Simulate(kStep);
    struct Row
    {
        int body;
        Vector3f velocity, angular;
    };
    const Row rows[] = {
        {0, Vector3f(0, 0, 1), Vector3f(0, -6, 0)},
        {1, Vector3f(0, 1, 0), Vector3f(0, 1.5f, 1.5f)},
        {2, Vector3f(3.75f, 0, 0), Vector3f(0, 0, 0)},
    };
    for (const Row& row : rows)
    {
        const Vector3f v = bodies[row.body]->GetVelocity(), w = bodies[row.body]->GetAngularVelocity();
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(v[i], row.velocity[i], 1e-4f) << "body " << row.body << " axis " << i;
            EXPECT_NEAR(w[i], row.angular[i], 1e-4f) << "body " << row.body << " axis " << i;
        }
    }
    const physx::PxTransform moved = bodies[3]->GetActor()->getGlobalPose();
    EXPECT_NEAR(moved.p.x, 30.0f, 1e-5f);
    EXPECT_NEAR(moved.p.y, 1.0f, 1e-5f);
    EXPECT_NEAR(moved.q.z, 0.6f, 1e-5f);
    EXPECT_NEAR(moved.q.w, 0.8f, 1e-5f);
}

// The joint base's forces and the hinge's angle at rest, a mesh collider's mesh set and cleared by
// reference, and a controller's simple move in the air.
TEST_F(PhysicsBindingsTest, JointForcesMeshReferencesAndSimpleMovesFromScripts)
{
    ConfigurableJoint* joint = Component<ConfigurableJoint>("joint");
    HingeJoint* hinge = Component<HingeJoint>("hinge", Vector3f(5, 0, 0));
    MeshCollider* meshCollider = Component<MeshCollider>("mesh", Vector3f(10, 0, 0));
    CharacterController* controller = Component<CharacterController>("walker", Vector3f(20, 50, 0));
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    mesh->SetName("Quad");
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(vertices, 4);
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, true, 0));
    EXPECT_EQ(
        CallForString("JointAndShapeReads", {Managed(joint), Managed(hinge), Managed(meshCollider), Managed(mesh), Managed(controller)}),
        "force 0,0,0 torque 0,0,0 angle 0 mesh Quad then none simple move airborne");
    EXPECT_EQ(meshCollider->GetSharedMesh(), 0);
    Object::Delete(mesh);
}

// A boolean from managed code is true for any non-zero byte, false only for zero.
TEST_F(PhysicsBindingsTest, BooleansAreTrueForAnyNonZeroByte)
{
    Rigidbody* body = Component<Rigidbody>("body");
    const uint8_t bytes[] = {0x02, 0x80, 0xff, 0x00};
    for (uint8_t byte : bytes)
    {
        Physics_set_queriesHitBackfaces(byte);
        EXPECT_EQ(manager->GetQueriesHitBackfaces(), byte != 0) << int(byte);
        EXPECT_EQ(Physics_get_queriesHitBackfaces(), byte != 0 ? 1 : 0) << int(byte);
        Rigidbody_set_useGravity(Managed(body), byte);
        EXPECT_EQ(body->GetUseGravity(), byte != 0) << int(byte);
    }
}

TEST_F(PhysicsBindingsTest, MaterialsAreMadeNamedClampedAndInstancedOncePerCollider)
{
    EXPECT_EQ(CallForString("NewMaterial", {NewManagedString("Ice")}).substr(0, 10), "[Ice] 0.6 ");
    EXPECT_EQ(CallForString("NewMaterial", {nullptr}).substr(0, 7), "[] 0.6 ");

    Object* shared = ProduceObjectOfClass<PhysicMaterial>(kMemBaseObject, CreationMode::kRegister);
    Object::AssignNewInstanceID(shared);
    shared->Reset();
    shared->AwakeFromLoad(kAwakeModeDefault);
    shared->SetName("Rubber");
    BoxCollider* box = Component<BoxCollider>("box");
    box->SetMaterial(shared->GetInstanceID());
    EXPECT_EQ(CallForString("MaterialTwice", {Managed(box)}), "Rubber (Instance)|same|shared=instance");
    EXPECT_NE(box->GetMaterial(), shared->GetInstanceID());
    // Set through the instance property, the shared material itself is the collider's again, and
    // the next read of the instance property copies it anew.
    EXPECT_EQ(CallForString("SetMaterial", {Managed(box), Managed(shared)}), "Rubber|Rubber (Instance)");

    // Clamps of the material's setters are seen from C#; the retired second frictions read 0.
    test::LogCapture capture;
    MonoObject* material = Managed(shared);
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("bounciness"), NewManagedString("1.5")}), "1");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("dynamicFriction2"), NewManagedString("5")}), "0");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("frictionCombine"), NewManagedString("3")}), "3");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("bounceCombine"), NewManagedString("2")}), "2");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("staticFriction"), NewManagedString("0.25")}), "0.25");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("staticFriction2"), NewManagedString("4")}), "0");
    EXPECT_EQ(CallForString("SetAndGet", {material, nullptr, NewManagedString("dynamicFriction"), NewManagedString("-1")}), "0");
    EXPECT_EQ(static_cast<PhysicMaterial*>(shared)->GetBounciness(), 1.0f);
    DestroyObjectImmediate(shared);
}

TEST_F(PhysicsBindingsTest, DestroyedObjectsRaiseAnEmptyNullReferenceButZeroSweepsAnswerFirst)
{
    EXPECT_EQ(CallForString("SphereRadius", {DestroyedWrapper<SphereCollider>()}), kNullReference);
    MonoObject* body = DestroyedWrapper<Rigidbody>();
    EXPECT_EQ(CallForString("ZeroSweep", {body}), "false");
    EXPECT_EQ(CallForString("ZeroSweepAll", {body}), "0");
    EXPECT_EQ(CallForString("SweepOfDestroyed", {body}), kNullReference);
}

TEST_F(PhysicsBindingsTest, ObjectArgumentsAreCheckedByName)
{
    BoxCollider* box = Component<BoxCollider>("box");
    EXPECT_EQ(CallForString("ArgumentChecks", {Managed(box)}),
              "exception System.ArgumentNullException [Value cannot be null.\nParameter name: colliderA];"
              "exception System.ArgumentNullException [Value cannot be null.\nParameter name: colliderB];"
              "exception System.ArgumentNullException [Value cannot be null.\nParameter name: collider];"
              "exception System.NullReferenceException [];exception System.NullReferenceException [];uv=0,0;contact=null");
}

// Two spheres on the x axis: the ray finds both, each element's bytes are the native record's
// with the collider replaced by its managed object.
TEST_F(PhysicsBindingsTest, RaycastsAnswerManagedHitsAndZeroDirectionsNothing)
{
    SphereCollider* near = Component<SphereCollider>("near", Vector3f(5, 0, 0));
    SphereCollider* far = Component<SphereCollider>("far", Vector3f(9, 0, 0));
    near->SetRadius(1.0f);
    far->SetRadius(0.5f);
    Vector3f origin(0, 0.25f, 0), along(1, 0, 0), zero(0, 0, 0);
    EXPECT_EQ(CallForString("RaycastAllNames", {&origin, &zero}), "0");
    const std::string names = CallForString("RaycastAllNames", {&origin, &along});
    EXPECT_TRUE(names == "2 near:SphereCollider far:SphereCollider" || names == "2 far:SphereCollider near:SphereCollider") << names;

    // The single hit: sphere of radius 1 at x = 5 seen from y = 0.25: x = 5 - sqrt(1 - 0.0625).
    const float x = 5.0f - std::sqrt(1.0f - 0.0625f);
    const std::string single = CallForString("Raycast", {&origin, &along});
    std::istringstream in(single);
    std::string word, name;
    in >> word >> name;
    EXPECT_EQ(word, "hit");
    EXPECT_EQ(name, "near");
    float px = 0;
    std::sscanf(single.c_str() + single.find("p=") + 2, "%f", &px);
    EXPECT_NEAR(px, x, 1e-4f);
    Vector3f up(0, 1, 0);
    EXPECT_EQ(CallForString("Raycast", {&origin, &up}), "miss null");

    MonoArray* hits = reinterpret_cast<MonoArray*>(Call("RaycastAll", {&origin, &along}));
    ASSERT_NE(hits, nullptr);
    const dynamic_array<RaycastHit>& native =
        manager->GetPhysicsQuery().RaycastAll(Ray(origin, along), -5, kPhysicsTriggerUseSettings, 100.0f);
    ASSERT_EQ(ManagedArrayLength(hits), static_cast<int32_t>(native.size()));
    for (size_t i = 0; i < native.size(); ++i)
    {
        const unsigned char* element = static_cast<const unsigned char*>(ManagedArrayElementAddress(hits, static_cast<int32_t>(i), 48));
        EXPECT_EQ(std::memcmp(element, &native[i], 40), 0) << "point, normal, face, distance and barycentric of hit " << i;
        MonoObject* collider = nullptr;
        std::memcpy(&collider, element + 40, sizeof(collider));
        EXPECT_EQ(collider, Managed(native[i].collider));
    }
}

// The same hits read by C# through Marshal from the managed array's elements: 48 bytes apart,
// their first 40 bytes the native records' point, normal, face, distance and barycentric
// coordinate, their colliders the records' own.
TEST_F(PhysicsBindingsTest, HitElementsReadThroughMarshalAreTheNativeRecords)
{
    Component<SphereCollider>("near", Vector3f(5, 0, 0))->SetRadius(1.0f);
    Component<SphereCollider>("far", Vector3f(9, 0, 0))->SetRadius(0.5f);
    Vector3f origin(0, 0.25f, 0.125f), along(1, 0, 0);
    const std::string read = CallForString("HitBytes", {&origin, &along});
    const dynamic_array<RaycastHit>& native =
        manager->GetPhysicsQuery().RaycastAll(Ray(origin, along), -5, kPhysicsTriggerUseSettings, 100.0f);
    ASSERT_EQ(native.size(), 2u);
    std::string expected = "stride 48";
    for (const RaycastHit& hit : native)
    {
        int32_t words[10];
        std::memcpy(words, &hit, sizeof(words));
        expected += " |";
        for (int32_t word : words)
            expected += " " + std::to_string(word);
        expected += std::string(" ") + hit.collider->GetName();
    }
    EXPECT_EQ(read, expected);
}

TEST_F(PhysicsBindingsTest, NonAllocatingOverlapsFillTheCallersArrayOnly)
{
    for (int i = 0; i < 5; ++i)
    {
        const std::string name = "s" + std::to_string(i);
        Component<SphereCollider>(name.c_str(), Vector3f(static_cast<float>(i), 0, 0))->SetRadius(0.25f);
    }
    Vector3f centre(2, 0, 0);
    float radius = 5.0f;
    int32_t two = 2, seven = 7;
    const std::string filled = CallForString("OverlapSphereNonAlloc", {&centre, &radius, &two});
    EXPECT_EQ(filled.substr(0, 2), "2 ");
    EXPECT_EQ(filled.find('-'), std::string::npos) << filled;
    const std::string spare = CallForString("OverlapSphereNonAlloc", {&centre, &radius, &seven});
    EXPECT_EQ(spare.substr(0, 2), "5 ");
    EXPECT_EQ(spare.substr(spare.size() - 4), " - -") << spare;
    EXPECT_EQ(CallForString("NonAllocIntoWrongArrays", {&centre, &radius}),
              "exception System.ArgumentException [The results array must be an array of Collider.];collider array ok;");
}

TEST_F(PhysicsBindingsTest, BroadphaseSubdivisionsFromOneToSixteen)
{
    const std::string refused = "exception System.ArgumentException [Physics.RebuildBroadphaseRegions requires the subdivisions to be "
                                "greater than zero and less than 17.]";
    const int32_t values[] = {16, 1, 0, 17};
    const std::string expected[] = {"ok", "ok", refused, refused};
    for (int i = 0; i < 4; ++i)
    {
        int32_t value = values[i];
        EXPECT_EQ(CallForString("Subdivisions", {&value}), expected[i]) << value;
    }
}

TEST_F(PhysicsBindingsTest, SimulateRunsOnlyWithAutoSimulationOff)
{
    Rigidbody* body = Component<Rigidbody>("body", Vector3f(0, 10, 0));
    Add<SphereCollider>(body->GetGameObject());
    float step = kStep;
    {
        test::LogCapture capture;
        Call("Simulate", {&step});
        const std::vector<std::string> messages = capture.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0], "Physics.Simulate(...) was called but auto simulation is active. You should disable auto simulation first "
                               "before calling this function therefore the simulation was not run.");
        EXPECT_EQ(capture.Records()[0].mode & 0x200, 0x200);
    }
    EXPECT_EQ(body->GetActor()->getGlobalPose().p.y, 10.0f);
    manager->SetAutoSimulation(false);
    Call("Simulate", {&step});
    // One semi-implicit Euler step under gravity: y = 10 + g h^2.
    EXPECT_NEAR(body->GetActor()->getGlobalPose().p.y, 10.0f - 9.81f * kStep * kStep, 1e-5f);
}

// An impulse from C# and one step: v = J / m + g h, y = y0 + v h.
TEST_F(PhysicsBindingsTest, AddForceFromAScriptMovesTheBody)
{
    Rigidbody* body = Component<Rigidbody>("body", Vector3f(0, 10, 0));
    Add<SphereCollider>(body->GetGameObject());
    body->SetMass(2.0f);
    Vector3f impulse(4, 6, 0);
    int32_t mode = kForceModeImpulse;
    Call("Push", {Managed(body), &impulse, &mode});
    manager->Simulate(kStep);
    const physx::PxVec3 v = body->GetActor()->getLinearVelocity();
    EXPECT_NEAR(v.x, 2.0f, 1e-5f);
    EXPECT_NEAR(v.y, 3.0f - 9.81f * kStep, 1e-5f);
    EXPECT_NEAR(body->GetActor()->getGlobalPose().p.x, 2.0f * kStep, 1e-5f);
}
// The value records cross with the engine's layouts: each written from C#, read back there and
// held natively; the connected body set and cleared by reference.
TEST_F(PhysicsBindingsTest, JointRecordsAndReferencesCrossWithTheEngineLayouts)
{
    HingeJoint* hinge = Component<HingeJoint>("hinge");
    ConfigurableJoint* configurable = Component<ConfigurableJoint>("configurable", Vector3f(5, 0, 0));
    Rigidbody* other = Component<Rigidbody>("other", Vector3f(0, 3, 0));
    EXPECT_EQ(CallForString("JointRecords", {Managed(hinge), Managed(configurable), Managed(other)}),
              "limits -30 45 0.5 0.25 0.125; motor 90 10 free; spring 5 1 20; drive 3 2 100; linear 1.5 0.25 0.0625; limitSpring 4 0.5; "
              "connected other then none");
    EXPECT_EQ(hinge->GetLimits().max, 45.0f);
    EXPECT_EQ(hinge->GetLimits().contactDistance, 0.125f);
    EXPECT_EQ(hinge->GetMotor().freeSpin, 1);
    EXPECT_EQ(hinge->GetSpring().targetPosition, 20.0f);
    EXPECT_EQ(configurable->GetXDrive().maximumForce, 100.0f);
    EXPECT_EQ(configurable->GetLinearLimit().contactDistance, 0.0625f);
    EXPECT_EQ(configurable->GetAngularXLimitSpring().damper, 0.5f);
    EXPECT_EQ(hinge->GetConnectedBodyID(), 0);
}

// Up to the array's length, written in place with managed colliders; the rest untouched.
TEST_F(PhysicsBindingsTest, NonAllocatingRaysWriteTheCallersHits)
{
    Component<SphereCollider>("near", Vector3f(5, 0, 0))->SetRadius(1.0f);
    Component<SphereCollider>("far", Vector3f(9, 0, 0))->SetRadius(0.5f);
    Vector3f origin(0, 0, 0), along(1, 0, 0), zero(0, 0, 0);
    int32_t three = 3, one = 1;
    const std::string spare = CallForString("RaycastNonAlloc", {&origin, &along, &three});
    EXPECT_TRUE(spare == "2 near@4 far@8.5 -" || spare == "2 far@8.5 near@4 -") << spare;
    const std::string full = CallForString("RaycastNonAlloc", {&origin, &along, &one});
    EXPECT_TRUE(full == "1 near@4" || full == "1 far@8.5") << full;
    EXPECT_EQ(CallForString("RaycastNonAlloc", {&origin, &zero, &three}), "0 - - -");
    // An array longer than the query's own touch buffer: the two hits, the rest untouched.
    int32_t many = 300;
    const std::string longer = CallForString("RaycastNonAlloc", {&origin, &along, &many});
    std::string untouched;
    for (int i = 0; i < 298; ++i)
        untouched += " -";
    EXPECT_TRUE(longer == "2 near@4 far@8.5" + untouched || longer == "2 far@8.5 near@4" + untouched) << longer.substr(0, 40);
}

TEST_F(PhysicsBindingsTest, CollidersAnswerTheirBodyAndBounds)
{
    BoxCollider* box = Component<BoxCollider>("carrier", Vector3f(3, 0, 0));
    EXPECT_EQ(CallForString("ColliderReads", {Managed(box)}).substr(0, 5), "none ");
    Add<Rigidbody>(box->GetGameObject());
    const AABB bounds = box->GetBounds();
    const std::string read = CallForString("ColliderReads", {Managed(box)});
    char name[32] = {};
    float c[3] = {}, e[3] = {};
    ASSERT_EQ(std::sscanf(read.c_str(), "%31s %f,%f,%f %f,%f,%f", name, &c[0], &c[1], &c[2], &e[0], &e[1], &e[2]), 7) << read;
    EXPECT_STREQ(name, "carrier");
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(c[i], bounds.GetCenter()[i]) << read;
        EXPECT_EQ(e[i], bounds.GetExtent()[i]) << read;
    }
    EXPECT_NEAR(bounds.GetCenter().x, 3.0f, 1e-5f);
}
// A unit quad in the x-z plane whose texture coordinate is (x, z): a hit's coordinate is the
// point's own x and z whichever triangle it lands on; other shapes answer (0, 0).
TEST_F(PhysicsBindingsTest, HitTextureCoordinatesComeFromTheMeshTriangle)
{
    CreatePhysicsInterface();
    Mesh* mesh = static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const Vector3f vertices[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    const Vector2f uvs[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint32_t triangles[] = {0, 2, 1, 0, 3, 2};
    mesh->SetVertices(vertices, 4);
    mesh->SetUVVector2(0, uvs, 4);
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kMeshTopologyTriangles, true, 0));
    MeshCollider* quad = Component<MeshCollider>("quad");
    quad->SetSharedMesh(mesh->GetInstanceID());
    Component<BoxCollider>("block", Vector3f(10, 0, 0));
    struct Row
    {
        Vector3f origin;
        const char* expected;
    };
    const Row rows[] = {
        {Vector3f(0.25f, 5, 0.75f), "quad 0.25,0.75 face 1"},
        {Vector3f(0.75f, 5, 0.25f), "quad 0.75,0.25 face 0"},
        {Vector3f(10, 5, 0), "block 0,0 face -1"},
    };
    for (const Row& row : rows)
    {
        Vector3f origin = row.origin;
        EXPECT_EQ(CallForString("TexCoordDown", {&origin}), row.expected);
    }
    Object::Delete(mesh);
}

// A controller over the ground (its top at y = 0) moved down from C# lands: the flags say below.
TEST_F(PhysicsBindingsTest, ControllersMoveFromScripts)
{
    test::PhysicsTestTime time;
    BoxCollider* ground = Component<BoxCollider>("ground", Vector3f(0, -0.5f, 0));
    ground->SetSize(Vector3f(40, 1, 40));
    CharacterController* controller = Component<CharacterController>("walker", Vector3f(0, 3, 0));
    time.Frame();
    time.Frame();
    Vector3f down(0, -5, 0);
    EXPECT_EQ(CallForString("ControllerMove", {Managed(controller), &down}), "4 grounded 4");
    EXPECT_TRUE(controller->IsGrounded());
}

// A body's shapes swept along x from C#: the wall's face at x = 10 is 9.5 from the unit box's at 0.5.
TEST_F(PhysicsBindingsTest, BodySweepsFromScripts)
{
    Rigidbody* body = Component<Rigidbody>("body");
    Add<BoxCollider>(body->GetGameObject());
    body->SetUseGravity(false);
    BoxCollider* wall = Component<BoxCollider>("wall", Vector3f(10.5f, 0, 0));
    wall->SetSize(Vector3f(1, 4, 4));
    Vector3f along(2, 0, 0), zero(0, 0, 0);
    const std::string hits = CallForString("SweepAll", {Managed(body), &along});
    ASSERT_EQ(hits.substr(0, 7), "1 wall@") << hits;
    EXPECT_NEAR(std::stof(hits.substr(7)), 9.5f, 0.05f) << hits;
    EXPECT_EQ(CallForString("SweepAll", {Managed(body), &zero}), "0");
}

// A unit box at the origin, its top at 0.5: a sphere, capsule or box of half size 0.25 swept down
// from y = 5 meets it after 5 - 0.25 - 0.5 = 4.25, a ray after 4.5; overlaps reach it from 1.5 above
// its top but not from 1.75; its closest points on bounds are the faces' centres.
TEST_F(PhysicsBindingsTest, CastsOverlapsAndChecksOverABoxFromScripts)
{
    BoxCollider* cube = Component<BoxCollider>("cube");
    Rigidbody* body = Add<Rigidbody>(cube->GetGameObject());
    body->SetUseGravity(false);
    Object* material = ProduceObjectOfClass<PhysicMaterial>(kMemBaseObject, CreationMode::kRegister);
    Object::AssignNewInstanceID(material);
    material->Reset();
    material->AwakeFromLoad(kAwakeModeDefault);
    material->SetName("Felt");
    manager->SyncTransforms();
    EXPECT_EQ(CallForString("CastsOverCube", {Managed(cube), Managed(body), Managed(material)}),
              "True False; cube@4.25; 1@4.25; 1@4.25; cube@4.25; 1@4.25; 1@4.25; 1 0; 1 1 cube; 1 1 0; True True False; True False; "
              "0.5,0,0 0,0.5,0; Felt; cube@4.5");
    EXPECT_EQ(cube->GetMaterial(), material->GetInstanceID());
    DestroyObjectImmediate(material);
}

// The same box: the ray forms from y = 5 down meet its top after 4.5 (not within 4), a line to
// y = -5 crosses it and one to y = 1 stops short, a sphere or capsule of radius 0.25 meets it
// after 4.25.
TEST_F(PhysicsBindingsTest, RayAndAnswerOnlyQueryFormsOverABoxFromScripts)
{
    Component<BoxCollider>("cube");
    manager->SyncTransforms();
    EXPECT_EQ(CallForString("RayFormsOverCube", {}), "True False; 1@4.5; 1@4.5; True False; cube@4.25; False True; 1@4.25; True False");
}

// A unit sphere at the origin: the point of it nearest (3, 0, 0) is (1, 0, 0) where it stands,
// and placed at (0, 5, 0) the one on the line to (3, 0, 0), (3, -5, 0) / sqrt(34) from there.
// Placed 1.5 from a box of half size 1 it overlaps it by 1 + 1 - 1.5 = 0.5, out along -x.
TEST_F(PhysicsBindingsTest, ClosestPointsAndPenetrationFromScripts)
{
    SphereCollider* sphere = Component<SphereCollider>("sphere");
    sphere->SetRadius(1.0f);
    BoxCollider* box = Component<BoxCollider>("box", Vector3f(0, -20, 0));
    box->SetSize(Vector3f(2, 2, 2));
    const std::string read = CallForString("Geometry", {Managed(sphere), Managed(box)});
    float here[3], placed[3], direction[3], depth = 0;
    ASSERT_EQ(std::sscanf(read.c_str(), "%f,%f,%f %f,%f,%f overlap %f,%f,%f %f", &here[0], &here[1], &here[2], &placed[0], &placed[1],
                          &placed[2], &direction[0], &direction[1], &direction[2], &depth),
              10)
        << read;
    EXPECT_NEAR(here[0], 1.0f, 1e-4f);
    EXPECT_NEAR(here[1], 0.0f, 1e-4f);
    const float norm = std::sqrt(34.0f);
    EXPECT_NEAR(placed[0], 3.0f / norm, 1e-4f);
    EXPECT_NEAR(placed[1], 5.0f - 5.0f / norm, 1e-4f);
    EXPECT_NEAR(direction[0], -1.0f, 1e-4f);
    EXPECT_NEAR(depth, 0.5f, 1e-3f);
}

#if MORIX_PHYSICS_HAS_CHARACTER_JOINT
TEST_F(PhysicsBindingsTest, CharacterJointPropertiesRoundTripFromScripts)
{
    CharacterJoint* joint = Component<CharacterJoint>("character");
    const char* const rows[][3] = {
        {"swingAxis", "0,0,1", "0,0,1"},
        {"enableProjection", "true", "true"},
        {"projectionDistance", "0.5", "0.5"},
        {"projectionAngle", "10", "10"},
        {"twistLimitSpring", "2,0.5", "2,0.5"},
        {"swingLimitSpring", "3,0.25", "3,0.25"},
        {"lowTwistLimit", "-20,0.5,0.125", "-20,0.5,0.125"},
        {"highTwistLimit", "30,0.25,0.5", "30,0.25,0.5"},
        {"swing2Limit", "35,0,0", "35,0,0"},
        {"swing1Limit", "25,0.5,0.25", "25,0.5,0.25"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(CallForString("SetAndGet", {Managed(joint), nullptr, NewManagedString(row[0]), NewManagedString(row[1])}), row[2])
            << row[0];
    EXPECT_TRUE(joint->GetEnableProjection());
    EXPECT_EQ(joint->GetSwingAxis().z, 1.0f);
}
#endif

} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The camera's script ray test ("MorixEngine.Camera::INTERNAL_CALL_RaycastTry", reached through
// Camera.RaycastTry) on the real query interface: a ray from the camera's side picks the body
// whose child collider it meets first, layers outside the camera's masks and the
// Ignore Raycast layer are passed over, and a ray meeting nothing picks null.
TEST_F(PhysicsBindingsTest, TheCameraPicksThroughTheQueryInterface)
{
    GameObject* view = Node("View");
    Camera* camera = Add<Camera>(*view);
    camera->SetCullingMask(0xFFu & ~(1u << 5));
    camera->SetEventMask(0xFFFFFFFFu);
    GameObject* bodyObject = Node("Body");
    Place(*bodyObject, Vector3f(0, 0, 5), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<Rigidbody>(*bodyObject)->SetIsKinematic(true);
    GameObject* child = Node("Child", bodyObject);
    Add<SphereCollider>(*child)->SetRadius(1.0f);
    SphereCollider* hidden = Component<SphereCollider>("Hidden", Vector3f(3, 0, 5));
    hidden->GetGameObject().SetLayer(5);
    SphereCollider* ignored = Component<SphereCollider>("Ignored", Vector3f(-3, 0, 5));
    ignored->GetGameObject().SetLayer(2);
    SphereCollider* plain = Component<SphereCollider>("Plain", Vector3f(0, 3, 5));

    MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(test::CoreClass("Camera"), "RaycastTry", 2);
    ASSERT_NE(method, nullptr);
    const auto pick = [&](const Vector3f& origin) {
        Ray ray(origin, Vector3f(0, 0, 1));
        float distance = 100.0f;
        void* arguments[] = {&ray, &distance};
        MonoObject* exception = nullptr;
        MonoObject* picked = g_ScriptingRuntime.mono_runtime_invoke(method, Managed(camera), arguments, &exception);
        EXPECT_EQ(exception, nullptr);
        return picked;
    };
    EXPECT_EQ(pick(Vector3f(0, 0, 0)), Managed(bodyObject)) << "the body of the child collider";
    EXPECT_EQ(pick(Vector3f(0, 3, 0)), Managed(&plain->GetGameObject()));
    EXPECT_EQ(pick(Vector3f(3, 0, 0)), nullptr) << "a layer the camera does not draw";
    EXPECT_EQ(pick(Vector3f(-3, 0, 0)), nullptr) << "the Ignore Raycast layer";
    EXPECT_EQ(pick(Vector3f(10, 10, 0)), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
