// The simulation step on the real engine: poses written back to transforms, the collision and
// trigger messages scripts hear, refused and skipped steps, pending collider messages and the
// rendered poses of interpolating bodies.

#include "Modules/Physics/Simulation/PhysicsSimulation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassLookup.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/ColliderBookkeeping.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Module/PhysicsModuleClasses.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kStep = 0.02f;
constexpr float kGravity = -9.81f;

int CountOf(const std::string& log, const std::string& word)
{
    int count = 0;
    for (size_t at = log.find(word); at != std::string::npos; at = log.find(word, at + word.size()))
        ++count;
    return count;
}

class PhysicsSimulationTest : public test::ColliderTest
{
protected:
    void SetUp() override
    {
        test::ColliderTest::SetUp();
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        test::ColliderTest::TearDown();
        ClearTriggerPairs();
    }
    // A unit box body at the height, with the script when given.
    Rigidbody* FallingBox(const char* name, float height, const char* script = nullptr)
    {
        GameObject* node = Node(name);
        Place(*node, Vector3f(0, height, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        if (script != nullptr)
            test::AddScriptComponent(scripts, node, test::ScriptClass(script));
        Add<BoxCollider>(*node);
        return Add<Rigidbody>(*node);
    }
    // A static 10 x 1 x 10 box whose top is at height 0.
    GameObject* Ground(const char* script = nullptr)
    {
        GameObject* ground = Node("Ground");
        Place(*ground, Vector3f(0, -0.5f, 0), Quaternionf(0, 0, 0, 1), Vector3f(10, 1, 10));
        if (script != nullptr)
            test::AddScriptComponent(scripts, ground, test::ScriptClass(script));
        Add<BoxCollider>(*ground);
        return ground;
    }
    test::TestObjects scripts;
};

// The physics interface in the registry for the test's length (the script dispatch asks it for
// the Collision of a collision message).
class ScopedPhysicsInterface
{
public:
    ScopedPhysicsInterface() : m_Made(GetPhysicsInterface() == nullptr)
    {
        if (m_Made)
            CreatePhysicsInterface();
    }
    ~ScopedPhysicsInterface()
    {
        if (m_Made)
            DestroyPhysicsInterface();
    }

private:
    bool m_Made;
};

// A script class of the physics test scripts' assembly.
MonoClass* PhysicsScriptClass(const char* name)
{
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kPhysicsTestScriptsSlot), "", name);
    EXPECT_NE(klass, nullptr) << name;
    return klass;
}

// Free fall against the closed form of semi-implicit Euler, v(n) = n g h and
// y(n) = y0 + g h^2 n (n + 1) / 2, over 300 steps: the transform carries the written-back pose.
// Float accumulation over 300 steps of a 176 m fall stays within 5 mm.
TEST_F(PhysicsSimulationTest, FreeFallWritesTheSemiImplicitEulerPoseToTheTransform)
{
    Rigidbody* body = FallingBox("Body", 10.0f);
    Transform* transform = body->GetGameObject().QueryTransform();
    for (int n = 1; n <= 300; ++n)
    {
        manager->Simulate(kStep);
        const double expected = 10.0 + kGravity * kStep * kStep * n * (n + 1) / 2.0;
        ASSERT_NEAR(transform->GetPosition().y, expected, 5e-3) << "step " << n;
        ASSERT_NEAR(body->GetActor()->getLinearVelocity().y, kGravity * kStep * n, 1e-3) << "step " << n;
        ASSERT_EQ(transform->GetPosition().y, body->GetActor()->getGlobalPose().p.y) << "written back exactly";
    }
}

// How near a resting body's collider comes to touching what it rests on: the solver holds it at
// the rest offset (0) less the little it sinks in under gravity (a tenth of a millimetre here),
// well within a tenth of the default contact offset of 1 cm, where contacts begin.
constexpr float kRestingTolerance = 1e-3f;

// A box dropped onto the ground comes to rest on it (its centre half a unit above the top,
// touching); both sides hear one enter, then stays; a lift away ends with one exit on both
// sides.
TEST_F(PhysicsSimulationTest, ABoxFallsOntoTheGroundAndBothSidesHearTheCollision)
{
    Ground("CollisionLogScript");
    Rigidbody* body = FallingBox("Body", 2.0f, "CollisionLogScript");
    std::string log;
    for (int n = 0; n < 150; ++n)
    {
        manager->Simulate(kStep);
        log += " " + test::TakeScriptLog();
    }
    EXPECT_NEAR(body->GetGameObject().QueryTransform()->GetPosition().y, 0.5f, kRestingTolerance);
    EXPECT_EQ(CountOf(log, "Body.enter"), 1) << log;
    EXPECT_EQ(CountOf(log, "Ground.enter"), 1) << log;
    EXPECT_GT(CountOf(log, "Body.stay"), 10) << log;
    EXPECT_EQ(CountOf(log, "Ground.stay"), CountOf(log, "Body.stay"));
    EXPECT_EQ(CountOf(log, ".exit"), 0) << log;
    EXPECT_LT(log.find("Body.enter"), log.find("Body.stay")) << "enter comes first";

    body->GetGameObject().QueryTransform()->SetPosition(Vector3f(0, 20, 0));
    log.clear();
    for (int n = 0; n < 3; ++n)
    {
        manager->Simulate(kStep);
        log += " " + test::TakeScriptLog();
    }
    EXPECT_EQ(CountOf(log, "Body.exit"), 1) << log;
    EXPECT_EQ(CountOf(log, "Ground.exit"), 1) << log;
    EXPECT_NEAR(body->GetGameObject().QueryTransform()->GetPosition().y, 20.0f, 0.1f) << "the lift was pushed as a teleport";
}

// Boxes dropped on box grounds rest with their colliders touching the ground's top, wherever the
// collider lies in its body and whatever the contact offset: a body 1 cm off its resting height
// fails. Each row falls onto a ground of its own, far from the others.
TEST_F(PhysicsSimulationTest, ABoxRestsWithItsColliderTouchingTheGround)
{
    struct Row
    {
        const char* name;
        Vector3f center; // of the body's collider, in the body
        Vector3f size;
        float contactOffset; // of both colliders; 0 keeps the default
        float restingHeight; // of the body's origin over the ground's top at 0
    };
    const Row rows[] = {
        {"a unit box", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.0f, 0.5f},
        {"its collider 1 cm up in the body", Vector3f(0, 0.01f, 0), Vector3f(1, 1, 1), 0.0f, 0.49f},
        {"its collider 1 cm down in the body", Vector3f(0, -0.01f, 0), Vector3f(1, 1, 1), 0.0f, 0.51f},
        {"a flat box", Vector3f(0, 0, 0), Vector3f(1, 0.5f, 1), 0.0f, 0.25f},
        {"contacts from 3 cm apart", Vector3f(0, 0, 0), Vector3f(1, 1, 1), 0.03f, 0.5f},
    };
    std::vector<std::pair<const Row*, Rigidbody*>> bodies;
    float x = 0.0f;
    for (const Row& row : rows)
    {
        GameObject* ground = Node("Ground");
        Place(*ground, Vector3f(x, -0.5f, 0), Quaternionf(0, 0, 0, 1), Vector3f(10, 1, 10));
        BoxCollider* groundCollider = Add<BoxCollider>(*ground);
        GameObject* node = Node("Body");
        Place(*node, Vector3f(x, 2.0f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        BoxCollider* collider = Add<BoxCollider>(*node);
        collider->SetCenter(row.center);
        collider->SetSize(row.size);
        if (row.contactOffset > 0.0f)
        {
            collider->SetContactOffset(row.contactOffset);
            groundCollider->SetContactOffset(row.contactOffset);
        }
        bodies.emplace_back(&row, Add<Rigidbody>(*node));
        x += 50.0f;
    }
    for (int n = 0; n < 150; ++n)
        manager->Simulate(kStep);
    for (const auto& [row, body] : bodies)
    {
        EXPECT_NEAR(body->GetGameObject().QueryTransform()->GetPosition().y, row->restingHeight, kRestingTolerance) << row->name;
        EXPECT_NEAR(body->GetActor()->getLinearVelocity().magnitude(), 0.0f, 1e-3f) << row->name << ": at rest";
    }
}

// The trigger deliveries: a static trigger T and a body B whose collider is on B's game
// object both hear enter; a non-trigger collider on a child of a body reaches the body only.
TEST_F(PhysicsSimulationTest, TriggerMessagesReachTheTriggerAndTheOtherSidesBody)
{
    struct Row
    {
        const char* name;
        bool childCollider;
        const char* expectedReceivers[2];
        const char* silent;
    };
    const Row rows[] = {
        {"collider on the body", false, {"Trigger.tenter", "Body.tenter"}, nullptr},
        {"collider on a child of the body", true, {"Trigger.tenter", "Body.tenter"}, "Child.tenter"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* triggerNode = Node("Trigger");
        Place(*triggerNode, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 1, 4));
        test::AddScriptComponent(scripts, triggerNode, test::ScriptClass("TriggerLogScript"));
        BoxCollider* trigger = Add<BoxCollider>(*triggerNode);
        trigger->SetIsTrigger(true);

        GameObject* bodyNode = Node("Body");
        Place(*bodyNode, Vector3f(0, 2.0f, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        test::AddScriptComponent(scripts, bodyNode, test::ScriptClass("TriggerLogScript"));
        GameObject* holder = bodyNode;
        if (row.childCollider)
        {
            holder = Node("Child", bodyNode);
            test::AddScriptComponent(scripts, holder, test::ScriptClass("TriggerLogScript"));
        }
        Add<SphereCollider>(*holder);
        Add<Rigidbody>(*bodyNode);

        std::string log;
        for (int n = 0; n < 40; ++n)
        {
            manager->Simulate(kStep);
            log += " " + test::TakeScriptLog();
        }
        for (const char* receiver : row.expectedReceivers)
            EXPECT_EQ(CountOf(log, receiver), 1) << receiver << " in " << log;
        if (row.silent != nullptr)
        {
            EXPECT_EQ(CountOf(log, row.silent), 0) << log;
        }
        // Having fallen through, the body leaves: one exit each.
        for (int n = 0; n < 60; ++n)
        {
            manager->Simulate(kStep);
            log += " " + test::TakeScriptLog();
        }
        EXPECT_EQ(CountOf(log, "Trigger.texit"), 1) << log;
        EXPECT_EQ(CountOf(log, "Body.texit"), 1) << log;
        EXPECT_EQ(GetLiveTriggerPairCount(false), 0u);
        for (GameObject* root : roots)
            DestroyObjectImmediate(root);
        roots.clear();
        ApplyTriggerPairRemovals();
    }
}

// A pair that stays in a trigger whose game object handles "OnTriggerStay" is kept in the stay
// map and hears a stay every step; destroying the other collider drops the pair, so no stay
// reaches a collider that is gone.
TEST_F(PhysicsSimulationTest, TriggerStayRunsEveryStepUntilTheColliderGoes)
{
    GameObject* triggerNode = Node("Trigger");
    Place(*triggerNode, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 4, 4));
    test::AddScriptComponent(scripts, triggerNode, test::ScriptClass("TriggerStayLogScript"));
    Add<BoxCollider>(*triggerNode)->SetIsTrigger(true);
    Rigidbody* body = FallingBox("Body", 0.0f);
    body->SetUseGravity(false);
    std::string log;
    for (int n = 0; n < 5; ++n)
    {
        manager->Simulate(kStep);
        log += " " + test::TakeScriptLog();
    }
    EXPECT_EQ(CountOf(log, "Trigger.tenter"), 1) << log;
    EXPECT_GE(CountOf(log, "Trigger.tstay"), 3) << log;
    EXPECT_EQ(GetLiveTriggerPairCount(true), 1u);

    DestroyObjectImmediate(body->GetGameObject().QueryComponent<BoxCollider>());
    EXPECT_EQ(GetLiveTriggerPairCount(true), 0u) << "the pair is flagged at once";
    manager->Simulate(kStep);
    log = test::TakeScriptLog();
    EXPECT_EQ(CountOf(log, "Trigger.tstay"), 0) << log;
}

// The managed Collision of a report, per side: the other side's body and collider, the
// relative velocity (negated for side 0), the impulse, and the points with this side's
// collider ID first and the normal negated for side 1; a collider that is gone gives ID 0.
TEST_F(PhysicsSimulationTest, TheCollisionObjectShowsTheReportFromEitherSide)
{
    GameObject* groundNode = Ground();
    Collider* ground = groundNode->QueryComponent<BoxCollider>();
    Rigidbody* body = FallingBox("Body", 2.0f);
    Collider* box = body->GetGameObject().QueryComponent<BoxCollider>();
    ContactReport report;
    report.body0 = body;
    report.collider0 = box;
    report.collider1 = ground;
    report.impulse = Vector3f(0, 4, 0);
    report.relativeVelocity = Vector3f(1, -5, 2);
    ContactReportPoint point;
    point.collider0 = box;
    point.collider1 = ground;
    point.point = Vector3f(0.5f, 0, -0.5f);
    point.normal = Vector3f(0, 1, 0);
    point.separation = -0.01f;
    report.points.push_back(point);
    point.collider1 = nullptr;
    report.points.push_back(point);

    test::ScopedScriptingManager scripting;
    const bool madeInterface = GetPhysicsInterface() == nullptr;
    if (madeInterface)
        CreatePhysicsInterface();
    struct InterfaceEnd
    {
        bool made;
        ~InterfaceEnd()
        {
            if (made)
                DestroyPhysicsInterface();
        }
    } interfaceEnd{madeInterface};
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->CreateCollisionObject, nullptr);
    ASSERT_NE(GetPhysicsModuleClasses(), nullptr);
    MonoClass* klass = GetPhysicsModuleClasses()->collision;
    auto at = [&](MonoObject* object, const char* name) {
        return reinterpret_cast<const char*>(object) + GetManagedFieldOffset(GetManagedClassField(klass, name));
    };
    auto vector = [&](MonoObject* object, const char* name) {
        const float* v = reinterpret_cast<const float*>(at(object, name));
        return Vector3f(v[0], v[1], v[2]);
    };
    auto reference = [&](MonoObject* object, const char* name) { return *reinterpret_cast<MonoObject* const*>(at(object, name)); };
    struct Row
    {
        uint8_t side;
        Vector3f velocity;
        Object* otherBody;
        Object* otherCollider;
        float normalY;
        InstanceID thisID;
        InstanceID otherID;
        InstanceID otherIDOfSecond;
        InstanceID thisIDOfSecond;
    };
    const Row rows[] = {
        {0, Vector3f(-1, 5, -2), nullptr, ground, 1.0f, box->GetInstanceID(), ground->GetInstanceID(), 0, box->GetInstanceID()},
        {1, Vector3f(1, -5, 2), body, box, -1.0f, ground->GetInstanceID(), box->GetInstanceID(), box->GetInstanceID(), 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(static_cast<int>(row.side));
        report.side = row.side;
        MonoObject* collision = static_cast<MonoObject*>(physics->CreateCollisionObject(&report));
        ASSERT_NE(collision, nullptr);
        EXPECT_EQ(vector(collision, "m_RelativeVelocity"), row.velocity);
        EXPECT_EQ(vector(collision, "m_Impulse"), Vector3f(0, 4, 0));
        EXPECT_EQ(reference(collision, "m_Rigidbody"), row.otherBody != nullptr ? GetOrCreateManagedObject(row.otherBody) : nullptr);
        EXPECT_EQ(reference(collision, "m_Collider"), GetOrCreateManagedObject(row.otherCollider));
        MonoArray* points = reinterpret_cast<MonoArray*>(reference(collision, "m_Contacts"));
        ASSERT_NE(points, nullptr);
        ASSERT_EQ(*reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(points) + kManagedArrayLengthOffset), 2u);
        for (int i = 0; i < 2; ++i)
        {
            const char* element = static_cast<const char*>(ManagedArrayElementAddress(points, i, 36));
            float floats[6];
            int32_t ids[2];
            float separation;
            std::memcpy(floats, element, sizeof(floats));
            std::memcpy(ids, element + 24, sizeof(ids));
            std::memcpy(&separation, element + 32, sizeof(separation));
            EXPECT_EQ(floats[0], 0.5f);
            EXPECT_EQ(floats[2], -0.5f);
            EXPECT_EQ(floats[4], row.normalY);
            EXPECT_EQ(separation, -0.01f);
            EXPECT_EQ(ids[0], i == 0 ? row.thisID : row.thisIDOfSecond) << i;
            EXPECT_EQ(ids[1], i == 0 ? row.otherID : row.otherIDOfSecond) << i;
        }
    }
}

// The pair filter over a table of word pairs (layers and their matrix, collider pairs that
// ignore each other, disabled collisions, requested reports, triggers and the continuous
// modes 0, 1 and 2 against static and dynamic shapes) against a Python transcription.
TEST_F(PhysicsSimulationTest, ThePairFilterMatchesItsTranscription)
{
    GameObject* a = Node("A");
    GameObject* b = Node("B");
    Collider* colliderA = Add<BoxCollider>(*a);
    Collider* colliderB = Add<BoxCollider>(*b);
    struct Row
    {
        uint32_t attributes0, word0_0, word2_0, attributes1, word0_1, word2_1;
        int32_t ignoredLayerA, ignoredLayerB;
        bool pairIgnored;
    };
    // word 2: bit 0 static, bit 1 dynamic, bits 2-3 the mode (1 continuous, 2 continuous dynamic).
    const Row rows[] = {
        {0, 0, 1, 0, 0, 2, -1, -1, false},
        {0, 3, 2, 0, 5, 2, 3, 5, false},
        {0, 3, 2, 0, 4, 2, 3, 5, false},
        {0, 0, 2, 0, 0, 2, -1, -1, true},
        {0, 0, 2 | 0x10, 0, 0, 1, -1, -1, false},
        {0, 0, 1, 0, 0, 2 | 0x10, -1, -1, false},
        {0, 0x21C00, 2, 0, 0, 1, -1, -1, false},
        {0, 0x21400, 2, 0, 0x21C07, 2, -1, -1, false},
        {0x20, 0, 1, 0, 0x21400, 2, -1, -1, false},
        {0, 0, 1, 0x20, 0, 2, -1, -1, false},
        {0, 0, 2 | (1 << 2), 0, 0, 1, -1, -1, false},
        {0, 0, 2 | (1 << 2), 0, 0, 2, -1, -1, false},
        {0, 0, 2 | (2 << 2), 0, 0, 2, -1, -1, false},
        {0, 0, 2 | (2 << 2), 0, 0, 1, -1, -1, false},
        {0, 0, 1, 0, 0, 2 | (2 << 2), -1, -1, false},
        {0, 0, 2 | (1 << 2), 0, 0, 2 | (1 << 2), -1, -1, false},
        {0x20, 0, 2 | (2 << 2), 0, 0, 2 | (2 << 2), -1, -1, false},
    };
    std::string input;
    for (const Row& row : rows)
        input += FormatString("%u %u %u %u %u %u %d %d %d\n", row.attributes0, row.word0_0, row.word2_0, row.attributes1, row.word0_1,
                              row.word2_1, row.ignoredLayerA, row.ignoredLayerB, row.pairIgnored ? 1 : 0)
                     .c_str();
    const std::string path = testing::TempDir() + "filter_rows.txt";
    {
        FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(input.c_str(), file);
        std::fclose(file);
    }
    std::istringstream expected(test::CommandOutput(std::string("/usr/bin/python3 ") + MORIX_FILTER_REFERENCE_SCRIPT + " " + path));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.word0_0 << " " << row.word2_0 << " / " << row.word0_1 << " " << row.word2_1);
        if (row.ignoredLayerA >= 0)
            manager->IgnoreLayerCollision(row.ignoredLayerA, row.ignoredLayerB, true);
        colliderA->IgnoreCollision(*colliderB, row.pairIgnored);
        physx::PxFilterData data0 = colliderA->GetShape()->getSimulationFilterData();
        physx::PxFilterData data1 = colliderB->GetShape()->getSimulationFilterData();
        data0.word0 = row.word0_0;
        data0.word2 = row.word2_0;
        data1.word0 = row.word0_1;
        data1.word2 = row.word2_1;
        physx::PxPairFlags pairFlags;
        const uint32_t filter = static_cast<uint32_t>(PhysicsFilterShader(row.attributes0, data0, row.attributes1, data1, pairFlags, nullptr, 0));
        uint32_t wantFilter = 99;
        uint32_t wantFlags = 99;
        expected >> wantFilter >> wantFlags;
        EXPECT_EQ(filter, wantFilter);
        if (filter == 0)
        {
            EXPECT_EQ(static_cast<uint32_t>(pairFlags), wantFlags);
        }
        if (row.ignoredLayerA >= 0)
            manager->IgnoreLayerCollision(row.ignoredLayerA, row.ignoredLayerB, false);
        colliderA->IgnoreCollision(*colliderB, false);
    }
}

// With job workers the step runs on them and the previous-pose job splits 1,000 interpolating
// bodies into ranges: after each step every record holds its body's pose from before the step.
TEST_F(PhysicsSimulationTest, ThePreviousPoseJobRecordsEveryBodyOnTheWorkers)
{
    test::ScopedJobWorkers workers(4);
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 1000; ++i)
    {
        GameObject* node = Node("Body");
        Place(*node, Vector3f(static_cast<float>(i % 40) * 3.0f, 10.0f + static_cast<float>(i / 40) * 3.0f, 0), Quaternionf(0, 0, 0, 1),
              Vector3f(1, 1, 1));
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetInterpolation(kRigidbodyInterpolate);
        bodies.push_back(body);
    }
    for (int step = 0; step < 3; ++step)
    {
        std::vector<Vector3f> before;
        for (Rigidbody* body : bodies)
        {
            const physx::PxVec3 p = body->GetActor()->getGlobalPose().p;
            before.push_back(Vector3f(p.x, p.y, p.z));
        }
        manager->Simulate(kStep);
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            const RigidbodyInterpolationInfo* record = bodies[i]->GetInterpolationInfo();
            ASSERT_EQ(record->reset, 0) << i;
            ASSERT_EQ(record->position, before[i]) << i;
            ASSERT_LT(bodies[i]->GetGameObject().QueryTransform()->GetPosition().y, before[i].y) << "written back";
        }
    }
}

// Scripts reach the step through "MorixEngine.Physics::Simulate" once automatic simulation is
// off: a step of 0 is refused with the warning, a real one moves the body.
TEST_F(PhysicsSimulationTest, ScriptsStepTheSceneThroughPhysicsSimulate)
{
    test::ScopedScriptingManager scripting;
    RegisterPhysicsBindings();
    manager->SetAutoSimulation(false);
    MonoMethod* simulate = FindManagedMethodOrLog("MorixEngine.PhysicsModule.dll", "MorixEngine", "Physics", "Simulate");
    ASSERT_NE(simulate, nullptr);
    Rigidbody* body = FallingBox("Body", 3.0f);
    for (float step : {0.0f, kStep})
    {
        test::LogCapture capture;
        ManagedMethodCall call;
        call.InitStatic(simulate);
        call.Arguments().AddFloat(step);
        MonoException* exception = nullptr;
        call.InvokeNoResult(&exception);
        EXPECT_EQ(exception, nullptr);
        if (step == 0.0f)
        {
            ASSERT_EQ(capture.Messages().size(), 1u);
            EXPECT_NE(capture.Messages()[0].find("was called with a negative time"), std::string::npos);
            EXPECT_EQ(body->GetActor()->getGlobalPose().p.y, 3.0f);
        }
        else
            EXPECT_LT(body->GetGameObject().QueryTransform()->GetPosition().y, 3.0f);
    }
}

// Refused steps log their warning and do nothing; a scene without anything dynamic skips the
// whole step, the push of moved transforms included.
TEST_F(PhysicsSimulationTest, RefusedAndSkippedStepsDoNothing)
{
    const char* negative = "Physics.Simulate(...) was called with a negative time. This is not supported therefore the simulation was not run.";
    Rigidbody* body = FallingBox("Body", 3.0f);
    for (float step : {0.0f, -0.02f})
    {
        test::LogCapture capture;
        manager->Simulate(step);
        ASSERT_EQ(capture.Messages().size(), 1u) << step;
        EXPECT_EQ(capture.Messages()[0], negative);
        EXPECT_EQ(body->GetActor()->getGlobalPose().p.y, 3.0f) << step;
    }
    DestroyObjectImmediate(roots.back());
    roots.pop_back();

    GameObject* wall = Node("Wall");
    BoxCollider* box = Add<BoxCollider>(*wall);
    wall->QueryTransform()->SetPosition(Vector3f(7, 0, 0));
    manager->Simulate(kStep);
    EXPECT_EQ(box->GetShape()->getActor()->getGlobalPose().p.x, 0.0f) << "no sync without a dynamic body";
    manager->SyncTransforms();
    EXPECT_EQ(box->GetShape()->getActor()->getGlobalPose().p.x, 7.0f) << "the change was still pending";
}

// A pending collider message is logged once at the next step with the hierarchy path, then
// the list is empty.
TEST_F(PhysicsSimulationTest, PendingColliderMessagesAreLoggedAtTheNextStep)
{
    ClearLogMessageOnceSet();
    GameObject* top = Node("Top");
    GameObject* child = Node("Odd", top);
    Place(*child, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(-1, 1, 1));
    Add<BoxCollider>(*child);
    FallingBox("Body", 5.0f);
    ASSERT_FALSE(GetPendingPhysicsMessages().IsEmpty());
    test::LogCapture capture;
    manager->Simulate(kStep);
    EXPECT_TRUE(GetPendingPhysicsMessages().IsEmpty());
    const std::vector<std::string> messages = capture.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("BoxColliders does not support negative scale or size."), std::string::npos);
    EXPECT_NE(messages[0].find("convex MeshCollider. Scene hierarchy path \"Top/Odd\""), std::string::npos) << messages[0];
    ClearLogMessageOnceSet();
}

// Nested bodies are written back parents first: after every step each transform holds its own
// body's pose, the child's included.
TEST_F(PhysicsSimulationTest, NestedBodiesAreWrittenBackParentsFirst)
{
    Rigidbody* parent = FallingBox("Parent", 10.0f);
    GameObject* childNode = Node("Child", &parent->GetGameObject());
    Place(*childNode, Vector3f(3, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    Add<SphereCollider>(*childNode);
    Rigidbody* child = Add<Rigidbody>(*childNode);
    child->GetActor()->setLinearVelocity(physx::PxVec3(0, 5, 0));
    for (int n = 0; n < 20; ++n)
    {
        manager->Simulate(kStep);
        for (Rigidbody* body : {parent, child})
        {
            const physx::PxVec3 p = body->GetActor()->getGlobalPose().p;
            const Vector3f t = body->GetGameObject().QueryTransform()->GetPosition();
            ASSERT_NEAR(t.x, p.x, 1e-5f);
            ASSERT_NEAR(t.y, p.y, 1e-5f) << "step " << n;
        }
    }
}

// Rendered poses between steps: mode 1 blends the pose before the step with the one after it
// by t = (now - last step time) / step (clamped), slerping the rotation; mode 2 goes past the
// step by the velocities. Expected values from the closed forms of the fall and the spin.
TEST_F(PhysicsSimulationTest, InterpolatingBodiesRenderBetweenOrPastTheLastStep)
{
    Rigidbody* lerped = FallingBox("Lerped", 10.0f);
    lerped->SetInterpolation(kRigidbodyInterpolate);
    Rigidbody* extrapolated = FallingBox("Extrapolated", 20.0f);
    extrapolated->SetInterpolation(kRigidbodyExtrapolate);
    extrapolated->SetUseGravity(false);
    extrapolated->GetActor()->setAngularDamping(0.0f);
    const float spin = 2.0f;
    extrapolated->GetActor()->setLinearVelocity(physx::PxVec3(1, 0, 0));
    extrapolated->GetActor()->setAngularVelocity(physx::PxVec3(0, 0, spin));
    manager->Simulate(kStep); // the records' reset flags clear at the first step
    manager->Simulate(kStep);
    const double stepTime = 1.0;
    struct Row
    {
        double now;
        double t;
    };
    const Row rows[] = {{1.0, 0.0}, {1.005, 0.25}, {1.01, 0.5}, {1.03, 1.0}, {0.99, 0.0}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.now);
        manager->ResetInterpolatedPoses();
        InterpolateBodies(row.now, stepTime, kStep);
        const double y1 = 10.0 + kGravity * kStep * kStep * 1 * 2 / 2.0;
        const double y2 = 10.0 + kGravity * kStep * kStep * 2 * 3 / 2.0;
        EXPECT_NEAR(lerped->GetGameObject().QueryTransform()->GetPosition().y, y1 * (1 - row.t) + y2 * row.t, 1e-4);

        const double elapsed = row.now - stepTime;
        const double angle = spin * kStep * 2 + spin * elapsed;
        const Transform& t = *extrapolated->GetGameObject().QueryTransform();
        EXPECT_NEAR(t.GetPosition().x, 1.0 * kStep * 2 + elapsed, 1e-4);
        const Quaternionf q = t.GetRotation();
        EXPECT_NEAR(std::fabs(q.z), std::fabs(std::sin(angle / 2)), 1e-4);
        EXPECT_NEAR(std::fabs(q.w), std::fabs(std::cos(angle / 2)), 1e-4);
    }
    EXPECT_EQ(ComputeInterpolationFraction(5.0, 1.0, 0.0f), 0.0f) << "no step yet";
}
// A script that steps the scene from its own "OnCollisionEnter" gets the physics-callback
// warning and the step it asked for does not run: the enter arrives once, and a witness body in
// free fall stays on the closed form of the steps the test ran (a nested step would put it one
// step ahead).
TEST_F(PhysicsSimulationTest, PhysicsSimulateFromOnCollisionEnterIsRefused)
{
    test::ScopedScriptingManager scripting;
    RegisterPhysicsBindings();
    ScopedPhysicsInterface physicsInterface;
    Ground();
    Rigidbody* body = FallingBox("Body", 0.6f);
    test::AddScriptComponent(scripts, &body->GetGameObject(), PhysicsScriptClass("SimulateInCollisionScript"));
    Rigidbody* witness = FallingBox("Witness", 100.0f);
    witness->GetGameObject().QueryTransform()->SetPosition(Vector3f(50, 100, 0));
    const std::string refused =
        "Physics.Simulate(...) was called from a physics callback. This is not supported as it can cause many side effects therefore the "
        "simulation was not run.";
    std::string log;
    int warnings = 0;
    for (int n = 1; n <= 20; ++n)
    {
        test::LogCapture capture;
        manager->Simulate(kStep);
        log += test::TakeScriptLog();
        for (const std::string& message : capture.Messages())
            warnings += message == refused ? 1 : 0;
        const double expected = 100.0 + kGravity * kStep * kStep * n * (n + 1) / 2.0;
        ASSERT_NEAR(witness->GetActor()->getGlobalPose().p.y, expected, 5e-3) << "step " << n;
    }
    EXPECT_EQ(CountOf(log, "Body.enter"), 1) << log;
    EXPECT_EQ(warnings, 1);
    EXPECT_FALSE(manager->IsInSimulation());
}

// A real step's Collision on both sides of a body landing on the ground while sliding: the
// ground sees the body and the body's velocity, the body sees no body and that velocity negated;
// the first contact's normals are opposite.
TEST_F(PhysicsSimulationTest, TheCollisionOfARealStepShowsTheOtherSide)
{
    test::ScopedScriptingManager scripting;
    ScopedPhysicsInterface physicsInterface;
    GameObject* ground = Ground();
    test::AddScriptComponent(scripts, ground, PhysicsScriptClass("CollisionReportScript"));
    Rigidbody* body = FallingBox("Body", 0.55f);
    test::AddScriptComponent(scripts, &body->GetGameObject(), PhysicsScriptClass("CollisionReportScript"));
    body->GetActor()->setLinearVelocity(physx::PxVec3(2, -1, 0));
    std::string log;
    physx::PxVec3 velocity;
    for (int n = 0; n < 20 && log.empty(); ++n)
    {
        manager->Simulate(kStep);
        log = test::TakeScriptLog();
        velocity = body->GetActor()->getLinearVelocity();
    }
    ASSERT_FALSE(log.empty());
    auto field = [&](const std::string& who, const std::string& key) {
        const size_t start = log.find(who + " body=");
        EXPECT_NE(start, std::string::npos) << who << " in " << log;
        const size_t at = log.find(key + "=", start);
        const size_t end = log.find_first_of(" ;", at);
        return log.substr(at + key.size() + 1, end - at - key.size() - 1);
    };
    auto vector = [](const std::string& text) {
        float x = 0, y = 0, z = 0;
        std::sscanf(text.c_str(), "%g,%g,%g", &x, &y, &z);
        return physx::PxVec3(x, y, z);
    };
    EXPECT_EQ(field("Ground", "body"), "Body");
    EXPECT_EQ(field("Ground", "collider"), "Body");
    EXPECT_EQ(field("Body", "body"), "none");
    EXPECT_EQ(field("Body", "collider"), "Ground");
    const physx::PxVec3 groundSees = vector(field("Ground", "v"));
    const physx::PxVec3 bodySees = vector(field("Body", "v"));
    EXPECT_GT(velocity.x, 0.5f) << "still sliding";
    EXPECT_EQ(groundSees, velocity) << log;
    EXPECT_EQ(bodySees, -velocity) << log;
    EXPECT_EQ(vector(field("Ground", "n")), -vector(field("Body", "n")));
    EXPECT_NE(field("Body", "count"), "0");
}

// A trigger whose "OnTriggerStay" disables each collider staying in it: the walk over the stay
// pairs goes on past the pairs the script drops, every visitor hears its one stay, and no later
// stay reaches a disabled collider.
TEST_F(PhysicsSimulationTest, DisablingAColliderInsideOnTriggerStayKeepsTheWalkValid)
{
    test::ScopedScriptingManager scripting;
    RegisterPhysicsBindings();
    GameObject* triggerNode = Node("Trigger");
    Place(*triggerNode, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(10, 4, 10));
    test::AddScriptComponent(scripts, triggerNode, PhysicsScriptClass("DisableInTriggerStayScript"));
    Add<BoxCollider>(*triggerNode)->SetIsTrigger(true);
    std::vector<Rigidbody*> visitors;
    for (int i = 0; i < 3; ++i)
    {
        Rigidbody* visitor = FallingBox(FormatString("Visitor%d", i).c_str(), 0.0f);
        visitor->GetGameObject().QueryTransform()->SetPosition(Vector3f(-3.0f + 3.0f * float(i), 0, 0));
        visitor->SetUseGravity(false);
        visitors.push_back(visitor);
    }
    std::string log;
    for (int n = 0; n < 6; ++n)
    {
        manager->Simulate(kStep);
        log += test::TakeScriptLog();
    }
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(CountOf(log, FormatString("Trigger.tstay Visitor%d;", i).c_str()), 1) << log;
        EXPECT_FALSE(visitors[i]->GetGameObject().QueryComponent<BoxCollider>()->GetEnabled());
    }
    EXPECT_EQ(GetLiveTriggerPairCount(true), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
