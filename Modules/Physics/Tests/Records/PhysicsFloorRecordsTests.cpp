// The records through which the lower floors of the physics module reach the higher ones: the
// manager's (its settings, its sync and its sweeps), the step's (the live trigger pairs) and the
// colliders' (what a body tells the colliders on its actor), as the classes install them, and
// the neutral answers without them.
#include "Modules/Physics/Records/PhysicsManagerHooks.h"

#include <gtest/gtest.h>

#include <memory>

#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Bodies/RigidbodyColliderHooks.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Modules/Physics/Simulation/PhysicsSimulation.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Takes a record out for the test's scope and puts the installed one back.
template<class Record, void (*Set)(const Record*), const Record* (*Get)()>
class ScopedRecordRemoval
{
public:
    ScopedRecordRemoval() : m_Installed(Get()) { Set(nullptr); }
    ~ScopedRecordRemoval() { Set(m_Installed); }
    ScopedRecordRemoval(const ScopedRecordRemoval&) = delete;
    ScopedRecordRemoval& operator=(const ScopedRecordRemoval&) = delete;

private:
    const Record* m_Installed;
};
using WithoutManagerRecord = ScopedRecordRemoval<PhysicsManagerHooks, &SetPhysicsManagerHooks, &GetPhysicsManagerHooks>;
using WithoutTriggerPairRecord = ScopedRecordRemoval<PhysicsTriggerPairHooks, &SetPhysicsTriggerPairHooks, &GetPhysicsTriggerPairHooks>;
using WithoutColliderRecord = ScopedRecordRemoval<RigidbodyColliderHooks, &SetRigidbodyColliderHooks, &GetRigidbodyColliderHooks>;

class PhysicsFloorRecordsTest : public test::ColliderTest
{
protected:
    void TearDown() override
    {
        test::ColliderTest::TearDown();
        ClearTriggerPairs();
    }

    // A unit box body at the position, without gravity.
    Rigidbody* BoxBody(const char* name, const Vector3f& position)
    {
        GameObject* node = Node(name);
        Place(*node, position, Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        Add<BoxCollider>(*node);
        Rigidbody* body = Add<Rigidbody>(*node);
        body->SetUseGravity(false);
        return body;
    }

    static physx::PxShape* FirstShape(const Rigidbody& body)
    {
        physx::PxShape* shape = nullptr;
        return body.GetActor() != nullptr && body.GetActor()->getShapes(&shape, 1) == 1 ? shape : nullptr;
    }
};

// Each row's settings, set on the loaded manager, come down through its record as set, the
// matrix as the manager's own; new colliders and actors take them. Without the record, or
// without a loaded manager, there are no settings: a new collider's contact offset is 0 and a
// new actor keeps the engine's own sleep threshold.
TEST_F(PhysicsFloorRecordsTest, TheManagersSettingsComeDownThroughItsRecord)
{
    struct Row
    {
        const char* name;
        Vector3f gravity;
        float sleepThreshold;
        float contactOffset;
        int32_t iterations;
        int32_t velocityIterations;
        bool autoSync;
        bool backfaces;
    };
    const Row rows[] = {
        {"moon, no sync", Vector3f(0.0f, -1.62f, 0.0f), 0.125f, 0.02f, 9, 3, false, true},
        {"sideways, sync", Vector3f(2.5f, 0.0f, -4.0f), 0.375f, 0.0625f, 17, 5, true, false},
    };
    ASSERT_NE(GetPhysicsManagerHooks(), nullptr) << "installed at PhysX's start";
    // The scene keeps the gravity after the test: it goes back to the manager's own.
    const Vector3f gravity = manager->GetGravity();
    struct GravityBack
    {
        PhysicsManager* manager;
        Vector3f gravity;
        ~GravityBack() { manager->SetGravity(gravity); }
    } gravityBack{manager, gravity};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        manager->SetGravity(row.gravity);
        manager->SetSleepThreshold(row.sleepThreshold);
        manager->SetDefaultContactOffset(row.contactOffset);
        manager->SetDefaultSolverIterations(row.iterations);
        manager->SetDefaultSolverVelocityIterations(row.velocityIterations);
        manager->SetAutoSyncTransforms(row.autoSync);
        manager->SetQueriesHitBackfaces(row.backfaces);
        PhysicsManagerSettings settings;
        ASSERT_TRUE(GetPhysicsManagerSettings(settings));
        EXPECT_EQ(settings.gravity, row.gravity);
        EXPECT_EQ(settings.sleepThreshold, row.sleepThreshold);
        EXPECT_EQ(settings.defaultContactOffset, row.contactOffset);
        EXPECT_EQ(settings.defaultSolverIterations, row.iterations);
        EXPECT_EQ(settings.defaultSolverVelocityIterations, row.velocityIterations);
        EXPECT_EQ(settings.autoSyncTransforms, row.autoSync);
        EXPECT_EQ(settings.queriesHitBackfaces, row.backfaces);
        EXPECT_EQ(settings.layerCollisionMatrix, &manager->GetLayerCollisionMatrix());

        Rigidbody* body = BoxBody(row.name, Vector3f(0, 0, 0));
        ASSERT_NE(body->GetActor(), nullptr);
        EXPECT_EQ(body->GetActor()->getSleepThreshold(), row.sleepThreshold);
        physx::PxU32 positionIterations = 0, velocityIterations = 0;
        body->GetActor()->getSolverIterationCounts(positionIterations, velocityIterations);
        EXPECT_EQ(positionIterations, static_cast<physx::PxU32>(row.iterations));
        EXPECT_EQ(velocityIterations, static_cast<physx::PxU32>(row.velocityIterations));
        EXPECT_EQ(body->GetGameObject().QueryComponent<BoxCollider>()->GetContactOffset(), row.contactOffset);
    }

    manager->SetSleepThreshold(0.375f);
    manager->SetDefaultContactOffset(0.0625f);
    float engineSleepThreshold = 0.0f;
    {
        const WithoutManagerRecord removed;
        PhysicsManagerSettings settings;
        settings.sleepThreshold = -1.0f;
        EXPECT_FALSE(GetPhysicsManagerSettings(settings));
        EXPECT_EQ(settings.sleepThreshold, -1.0f) << "left as it was";
        Rigidbody* body = BoxBody("Without", Vector3f(0, 5, 0));
        ASSERT_NE(body->GetActor(), nullptr);
        engineSleepThreshold = body->GetActor()->getSleepThreshold();
        EXPECT_NE(engineSleepThreshold, 0.375f);
        EXPECT_EQ(body->GetGameObject().QueryComponent<BoxCollider>()->GetContactOffset(), 0.0f);
    }
    SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
    PhysicsManagerSettings settings;
    EXPECT_FALSE(GetPhysicsManagerSettings(settings)) << "no manager loaded";
    Rigidbody* body = BoxBody("No manager", Vector3f(0, 10, 0));
    SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_EQ(body->GetActor()->getSleepThreshold(), engineSleepThreshold);
    EXPECT_EQ(body->GetGameObject().QueryComponent<BoxCollider>()->GetContactOffset(), 0.0f);
}

// A body sweeps through the manager's queries: a unit box 5 m along +x of another is 4 m away
// (face to face). Without the record the sweep finds nothing.
TEST_F(PhysicsFloorRecordsTest, ABodysSweepGoesThroughTheManagersRecord)
{
    Rigidbody* body = BoxBody("Sweeper", Vector3f(0, 0, 0));
    BoxBody("Target", Vector3f(5, 0, 0));
    manager->SyncTransforms();
    RaycastHit hit;
    ASSERT_TRUE(body->SweepTest(Vector3f(1, 0, 0), hit, 100.0f, kPhysicsTriggerUseSettings));
    EXPECT_NEAR(hit.distance, 4.0f, 0.05f);
    EXPECT_EQ(body->SweepTestAll(Vector3f(1, 0, 0), 100.0f, kPhysicsTriggerUseSettings).size(), 1u);
    {
        const WithoutManagerRecord removed;
        EXPECT_FALSE(body->SweepTest(Vector3f(1, 0, 0), hit, 100.0f, kPhysicsTriggerUseSettings));
        EXPECT_TRUE(body->SweepTestAll(Vector3f(1, 0, 0), 100.0f, kPhysicsTriggerUseSettings).empty());
    }
    EXPECT_TRUE(body->SweepTest(Vector3f(1, 0, 0), hit, 100.0f, kPhysicsTriggerUseSettings));
}

// A body's pose read, its collider's bounds and a static collider's bounds push moved transforms
// into the scene first only while the loaded manager syncs automatically, asked through its
// record; without the record none syncs and each reads the pose the scene last had.
TEST_F(PhysicsFloorRecordsTest, PoseReadsSyncThroughTheManagersRecordWhileAutoSyncIsOn)
{
    struct Row
    {
        const char* name;
        bool autoSync;
        bool record;
    };
    const Row rows[] = {{"on", true, true}, {"off", false, true}, {"on, no record", true, false}, {"off, no record", false, false}};
    float start = 0.0f;
    for (const Row& row : rows)
    {
        Rigidbody* body = BoxBody(row.name, Vector3f(start, 0, 0));
        GameObject* wall = Node(row.name);
        Place(*wall, Vector3f(start, 5, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        BoxCollider* collider = Add<BoxCollider>(*wall);
        BoxCollider* bodyCollider = body->GetGameObject().QueryComponent<BoxCollider>();
        manager->SyncTransforms();
        manager->SetAutoSyncTransforms(row.autoSync);
        body->GetGameObject().QueryTransform()->SetPosition(Vector3f(start + 3.0f, 0, 0));
        wall->QueryTransform()->SetPosition(Vector3f(start + 3.0f, 5, 0));
        const float expected = row.autoSync && row.record ? start + 3.0f : start;
        {
            std::unique_ptr<WithoutManagerRecord> removed(row.record ? nullptr : new WithoutManagerRecord());
            EXPECT_EQ(GetPhysicsAutoSyncTransforms(), row.autoSync && row.record) << row.name;
            EXPECT_NEAR(bodyCollider->GetBounds().m_Center.x, expected, 1e-5f) << row.name;
            EXPECT_NEAR(collider->GetBounds().m_Center.x, expected, 1e-5f) << row.name;
            EXPECT_NEAR(body->GetPosition().x, expected, 1e-5f) << row.name;
        }
        manager->SyncTransforms();
        EXPECT_NEAR(body->GetPosition().x, start + 3.0f, 1e-5f) << row.name;
        EXPECT_NEAR(collider->GetBounds().m_Center.x, start + 3.0f, 1e-5f) << row.name;
        start += 10.0f;
    }
}

// The body's collision detection mode and collision switch reach the shape of its collider
// (the mode bits 4 and 8 of word2, the collisions-off bit 16) through the colliders' record;
// without it the body keeps its own setting and the shape is not told.
TEST_F(PhysicsFloorRecordsTest, ABodyTellsItsCollidersThroughTheCollidersRecord)
{
    ASSERT_NE(GetRigidbodyColliderHooks(), nullptr) << "installed by the collider class";
    Rigidbody* body = BoxBody("Body", Vector3f(0, 0, 0));
    physx::PxShape* shape = FirstShape(*body);
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->getSimulationFilterData().word2 & 28u, 0u);

    body->SetCollisionDetectionMode(kCollisionDetectionContinuousDynamic);
    EXPECT_EQ(shape->getSimulationFilterData().word2 & 12u, 12u);
    body->SetDetectCollisions(false);
    EXPECT_EQ(shape->getSimulationFilterData().word2 & 16u, 16u);
    {
        const WithoutColliderRecord removed;
        body->SetCollisionDetectionMode(kCollisionDetectionContinuous);
        body->SetDetectCollisions(true);
        EXPECT_EQ(body->GetCollisionDetectionMode(), kCollisionDetectionContinuous);
        EXPECT_TRUE(body->GetDetectCollisions());
        EXPECT_EQ(shape->getSimulationFilterData().word2 & 28u, 28u) << "the shape was not told";
    }
    // The body counts its settings as applied: the next changes reach the shape again.
    body->SetCollisionDetectionMode(kCollisionDetectionDiscrete);
    body->SetDetectCollisions(false);
    body->SetDetectCollisions(true);
    EXPECT_EQ(shape->getSimulationFilterData().word2 & 28u, 0u);
}

// A collider that is disabled drops its live trigger pair at once through the step's record;
// without the record the pair stays live until the record is back.
TEST_F(PhysicsFloorRecordsTest, AColliderDropsItsTriggerPairsThroughTheStepsRecord)
{
    ASSERT_NE(GetPhysicsTriggerPairHooks(), nullptr) << "installed at PhysX's start";
    GameObject* triggerNode = Node("Trigger");
    Place(*triggerNode, Vector3f(0, 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(4, 4, 4));
    Add<BoxCollider>(*triggerNode)->SetIsTrigger(true);
    Rigidbody* body = BoxBody("Inside", Vector3f(0, 0, 0));
    BoxCollider* collider = body->GetGameObject().QueryComponent<BoxCollider>();
    manager->Simulate(0.02f);
    manager->Simulate(0.02f);
    ASSERT_EQ(GetLiveTriggerPairCount(false), 1u);
    {
        const WithoutTriggerPairRecord removed;
        collider->SetEnabled(false);
        EXPECT_EQ(GetLiveTriggerPairCount(false), 1u) << "nothing reached the step";
    }
    collider->SetEnabled(true);
    manager->Simulate(0.02f);
    ASSERT_EQ(GetLiveTriggerPairCount(false), 1u);
    collider->SetEnabled(false);
    EXPECT_EQ(GetLiveTriggerPairCount(false), 0u) << "flagged as removed at once";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
