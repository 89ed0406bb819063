// Rigidbody on the real engine layer: the actor's life across activation, the settings pushed
// into it, the report flags of its shapes, the pose exchange with the transform, interpolation
// records, the depth lists and the stored form.
#include "Modules/Physics/Bodies/Rigidbody.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Modules/Physics/Bodies/RigidbodyBookkeeping.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Manager/PhysicsScene.h"
#include "Modules/Physics/PhysicsRegistration.h"
#include "Modules/Physics/Tests/Colliders/ColliderTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ColliderTest;

void ExpectVecNear(const physx::PxVec3& actual, const physx::PxVec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Deactivating and re-activating rebuilds the actor outside and then inside the scene; each new
// actor carries the velocities (less the frozen components), the script's centre of mass and
// inertia, solver counts, sleep threshold and velocity limits, and the fields' settings.
TEST_F(ColliderTest, RebuildsCarryTheActorStateAcrossActivation)
{
    struct Row
    {
        const char* name;
        int32_t constraints;
        physx::PxVec3 linear;
        physx::PxVec3 angular;
    };
    const physx::PxVec3 linear(1.5f, -2.0f, 3.0f);
    const physx::PxVec3 angular(0.25f, -0.5f, 0.75f);
    const Row rows[] = {
        {"no constraints", 0, linear, angular},
        {"position Y", kRigidbodyFreezePositionY, {1.5f, 0.0f, 3.0f}, angular},
        {"positions X and Z, rotation Y",
         kRigidbodyFreezePositionX | kRigidbodyFreezePositionZ | kRigidbodyFreezeRotationY,
         {0.0f, -2.0f, 0.0f},
         {0.25f, 0.0f, 0.75f}},
        {"rotations X and Z", kRigidbodyFreezeRotationX | kRigidbodyFreezeRotationZ, linear, {0.0f, -0.5f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        GameObject* top = Node("Body");
        BoxCollider* box = Add<BoxCollider>(*top);
        Rigidbody* body = Add<Rigidbody>(*top);
        ASSERT_NE(body->GetActor(), nullptr);
        ASSERT_EQ(box->GetAttachedRigidbody(), body);
        body->SetCenterOfMass(Vector3f(0.1f, 0.2f, 0.3f));
        body->SetInertiaTensor(Vector3f(2.0f, 3.0f, 4.0f));
        body->SetInertiaTensorRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.9238795f));
        body->SetDrag(0.5f);
        body->SetAngularDrag(0.125f);
        body->SetUseGravity(false);
        // The constraints come in last so the velocities below are not cut by a projection.
        body->GetActor()->setSolverIterationCounts(7, 3);
        body->GetActor()->setSleepThreshold(0.3f);
        body->GetActor()->setMaxAngularVelocity(20.0f);
        body->GetActor()->setMaxDepenetrationVelocity(4.0f);
        body->GetActor()->setLinearVelocity(linear);
        body->GetActor()->setAngularVelocity(angular);
        // Both automatic flags are off: the constraints change no inertia here.
        body->SetConstraints(row.constraints);
        // A constraint projection zeroes frozen velocity components at once; put them back so
        // the rebuild is what strips them.
        body->GetActor()->setLinearVelocity(linear);
        body->GetActor()->setAngularVelocity(angular);
        const physx::PxVec3 inertiaBefore = body->GetActor()->getMassSpaceInertiaTensor();

        for (bool active : {false, true})
        {
            SCOPED_TRACE(active ? "re-activated" : "deactivated");
            top->SetActive(active);
            physx::PxRigidDynamic* actor = body->GetActor();
            ASSERT_NE(actor, nullptr);
            EXPECT_EQ(body->IsInScene(), active);
            EXPECT_EQ(actor->getScene() != nullptr, active);
            EXPECT_EQ(actor->userData, body);
            EXPECT_EQ(actor->getNbShapes(), active ? 1u : 0u);
            ExpectVecNear(actor->getLinearVelocity(), row.linear);
            ExpectVecNear(actor->getAngularVelocity(), row.angular);
            ExpectVecNear(actor->getCMassLocalPose().p, physx::PxVec3(0.1f, 0.2f, 0.3f));
            const physx::PxQuat q = actor->getCMassLocalPose().q;
            EXPECT_NEAR(std::fabs(q.z), 0.38268343f, 1e-5f);
            EXPECT_NEAR(std::fabs(q.w), 0.9238795f, 1e-5f);
            ExpectVecNear(actor->getMassSpaceInertiaTensor(), inertiaBefore);
            physx::PxU32 position = 0, velocity = 0;
            actor->getSolverIterationCounts(position, velocity);
            EXPECT_EQ(position, 7u);
            EXPECT_EQ(velocity, 3u);
            EXPECT_FLOAT_EQ(actor->getSleepThreshold(), 0.3f);
            EXPECT_FLOAT_EQ(actor->getMaxAngularVelocity(), 20.0f);
            EXPECT_FLOAT_EQ(actor->getMaxDepenetrationVelocity(), 4.0f);
            EXPECT_FLOAT_EQ(actor->getLinearDamping(), 0.5f);
            EXPECT_FLOAT_EQ(actor->getAngularDamping(), 0.125f);
            EXPECT_TRUE(actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
            EXPECT_FLOAT_EQ(actor->getMass(), 1.0f);
            EXPECT_FALSE(body->HasAutomaticCenterOfMass());
            EXPECT_FALSE(body->HasAutomaticInertiaTensor());
        }
        DestroyObjectImmediate(roots.back());
        roots.pop_back();
    }
}

// A new actor takes the manager's solver counts and sleep threshold; a carried inertia tensor
// that is not above zero is refused with an error and the computed one stays.
TEST_F(ColliderTest, NewActorsTakeTheManagersDefaultsAndRefuseAZeroCarriedTensor)
{
    manager->SetDefaultSolverIterations(9);
    manager->SetDefaultSolverVelocityIterations(4);
    manager->SetSleepThreshold(0.2f);
    GameObject* top = Node("Body");
    Add<SphereCollider>(*top)->SetRadius(0.5f);
    Rigidbody* body = Add<Rigidbody>(*top);
    physx::PxU32 position = 0, velocity = 0;
    body->GetActor()->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 9u);
    EXPECT_EQ(velocity, 4u);
    EXPECT_FLOAT_EQ(body->GetActor()->getSleepThreshold(), 0.2f);

    // A frozen rotation zeroes a principal component of a script tensor; the rebuild cannot
    // carry it.
    body->SetInertiaTensor(Vector3f(1.0f, 2.0f, 3.0f));
    body->SetConstraints(kRigidbodyFreezeRotationY);
    body->ApplyConstraints();
    ASSERT_EQ(body->GetActor()->getMassSpaceInertiaTensor().y, 0.0f);
    test::LogCapture capture;
    top->SetActive(false);
    const std::vector<test::CapturedRecord> records = capture.Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].message, "Inertia tensor must be larger then zero in all coordinates.");
    EXPECT_EQ(records[0].instanceID, body->GetInstanceID());
}

// A body added at run time to an object whose children already have colliders takes them over
// through "ForceRecreateCollider"; removing it hands them static actors again.
TEST_F(ColliderTest, ABodyAddedAtRunTimeTakesOverTheCollidersBelowIt)
{
    GameObject* top = Node("Top");
    GameObject* child = Node("Child", top);
    GameObject* grandchild = Node("Grandchild", child);
    SphereCollider* own = Add<SphereCollider>(*top);
    BoxCollider* below = Add<BoxCollider>(*grandchild);
    ASSERT_EQ(own->GetAttachedRigidbody(), nullptr);
    ASSERT_EQ(below->GetAttachedRigidbody(), nullptr);
    const physx::PxU32 staticActors = test::SceneActorCount();
    Rigidbody* body = Add<Rigidbody>(*top);
    EXPECT_EQ(own->GetAttachedRigidbody(), body);
    EXPECT_EQ(below->GetAttachedRigidbody(), body);
    EXPECT_EQ(body->GetActor()->getNbShapes(), 2u);
    EXPECT_EQ(test::SceneActorCount(), staticActors - 1) << "two static actors gone, the body's actor added";
    DestroyObjectImmediate(body);
    EXPECT_NE(own->GetShape()->getActor()->is<physx::PxRigidStatic>(), nullptr);
    EXPECT_NE(below->GetShape()->getActor()->is<physx::PxRigidStatic>(), nullptr);
}

// The collision-detection mode and the collisions switch rewrite the shapes only when they
// change: a shape's words set aside by hand stay untouched by a repeated call.
TEST_F(ColliderTest, CollisionModeAndSwitchRewriteTheShapesOnlyOnAChange)
{
    GameObject* top = Node("Body");
    BoxCollider* box = Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    physx::PxShape* shape = box->GetShape();
    ASSERT_NE(shape, nullptr);
    auto word2 = [&] { return shape->getSimulationFilterData().word2; };
    auto setWord2 = [&](uint32_t value) {
        physx::PxFilterData data = shape->getSimulationFilterData();
        data.word2 = value;
        shape->setSimulationFilterData(data);
    };
    EXPECT_EQ(word2(), kColliderFilterDynamicActor);

    body->SetCollisionDetectionMode(kCollisionDetectionContinuousDynamic);
    EXPECT_EQ(word2(), kColliderFilterDynamicActor | 12u);
    EXPECT_TRUE(body->GetActor()->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eENABLE_CCD));
    setWord2(0xF0000002u);
    body->SetCollisionDetectionMode(kCollisionDetectionContinuousDynamic);
    EXPECT_EQ(word2(), 0xF0000002u) << "the same mode again changes nothing";
    body->SetCollisionDetectionMode(kCollisionDetectionDiscrete);
    EXPECT_EQ(word2(), 0xF0000002u & ~kColliderFilterModeBits);
    EXPECT_FALSE(body->GetActor()->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eENABLE_CCD));

    body->SetDetectCollisions(false);
    EXPECT_EQ(word2() & kColliderFilterCollisionsOff, kColliderFilterCollisionsOff);
    setWord2(kColliderFilterDynamicActor);
    body->SetDetectCollisions(false);
    EXPECT_EQ(word2(), kColliderFilterDynamicActor) << "the same switch again changes nothing";
    body->SetDetectCollisions(true);
    EXPECT_EQ(word2(), kColliderFilterDynamicActor);
    EXPECT_TRUE(body->GetDetectCollisions());

    // Without an actor the values are only stored (as wanted and applied).
    Rigidbody* loose =
        static_cast<Rigidbody*>(ProduceObject(nullptr, Rigidbody::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    loose->Reset();
    loose->SetCollisionDetectionMode(kCollisionDetectionContinuous);
    EXPECT_EQ(loose->GetCollisionDetectionMode(), kCollisionDetectionContinuous);
    Object::Delete(loose);
}

// Report flags follow the scripts of the body's object on every shape, in batches of 8,
// keeping each shape's layer byte.
TEST_F(ColliderTest, ReportFlagsFollowTheBodysScriptsOnEveryShape)
{
    test::TestObjects scripts;
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    std::vector<SphereCollider*> spheres;
    for (int i = 0; i < 11; ++i)
    {
        GameObject* child = Node("Child", top);
        child->SetLayer(static_cast<uint32_t>(i + 3));
        spheres.push_back(Add<SphereCollider>(*child));
    }
    ASSERT_EQ(body->GetActor()->getNbShapes(), 11u);
    auto expectFlags = [&](uint32_t request) {
        for (size_t i = 0; i < spheres.size(); ++i)
            EXPECT_EQ(spheres[i]->GetShape()->getSimulationFilterData().word0, (request << 8) | static_cast<uint32_t>(i + 3)) << i;
    };
    expectFlags(0);
    test::AddScriptComponent(scripts, top, test::ScriptClass("CollisionExitScript"));
    expectFlags(532);
    test::AddScriptComponent(scripts, top, test::ScriptClass("CollisionStayScript"));
    expectFlags(540);
}

// A kinematic body gets a new target only when the transform moved by more than the tolerance
// (q and -q being one rotation); a teleport places the actor when it differs.
TEST_F(ColliderTest, KinematicTargetsFollowTheTransformBeyondTheTolerance)
{
    GameObject* top = Node("Body");
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetIsKinematic(true);
    ASSERT_TRUE(body->GetIsKinematic());
    Transform* transform = top->QueryTransform();
    transform->SetPositionAndRotation(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1));
    body->SyncPoseFromTransform();
    EXPECT_TRUE(body->GetFollowsTransform());
    struct Row
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        bool newTarget;
    };
    const Row rows[] = {
        {"a move of 5e-6", {1.000005f, 2, 3}, {0, 0, 0, 1}, false},
        {"the same rotation as -q", {1, 2, 3}, {0, 0, 0, -1}, false},
        {"a move of 2e-5", {1.00002f, 2, 3}, {0, 0, 0, 1}, true},
        {"a turn", {1, 2, 3}, {0, 0.0499792f, 0, 0.99875027f}, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // A marker target that the call must either keep or replace.
        const physx::PxTransform marker(physx::PxVec3(1, 2, 3), physx::PxQuat(0, 0, 0, 1));
        body->GetActor()->setKinematicTarget(marker);
        transform->SetPositionAndRotation(row.position, row.rotation);
        body->SetFollowsTransform(false);
        body->TransformChanged(false);
        EXPECT_TRUE(body->GetFollowsTransform());
        physx::PxTransform target;
        ASSERT_TRUE(body->GetActor()->getKinematicTarget(target));
        if (row.newTarget)
            test::ExpectPoseNear(target, row.position, row.rotation, 1e-6f);
        else
            test::ExpectPoseNear(target, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0.0f);
    }

    // A dynamic body: a teleport places the actor, and its interpolation record is reset.
    body->SetIsKinematic(false);
    body->SetInterpolation(kRigidbodyInterpolate);
    ASSERT_NE(body->GetInterpolationInfo(), nullptr);
    body->GetInterpolationInfo()->reset = 0;
    transform->SetPositionAndRotation(Vector3f(-4, 5, 6), Quaternionf(0, 0, 0, 1));
    body->TransformChanged(true);
    EXPECT_EQ(body->GetInterpolationInfo()->reset, 1);
    test::ExpectPoseNear(body->GetActor()->getGlobalPose(), Vector3f(-4, 5, 6), Quaternionf(0, 0, 0, 1));
}

// An interpolation record exists exactly while interpolation is on and the body is in the
// scene: none for a body outside it, one on entering, none after release.
TEST_F(ColliderTest, InterpolationRecordsExistOnlyInTheScene)
{
    IntrusiveList<RigidbodyInterpolationInfo>& list = GetRigidbodyInterpolationList();
    const size_t before = list.CountEntries();
    GameObject* top = Node("Body", nullptr, false);
    Rigidbody* body = Add<Rigidbody>(*top);
    ASSERT_NE(body->GetActor(), nullptr);
    EXPECT_FALSE(body->IsInScene());
    body->SetInterpolation(kRigidbodyExtrapolate);
    EXPECT_EQ(body->GetInterpolationInfo(), nullptr);
    EXPECT_EQ(list.CountEntries(), before);

    top->SetActive(true);
    RigidbodyInterpolationInfo* record = body->GetInterpolationInfo();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->body, body);
    EXPECT_EQ(record->reset, 1);
    EXPECT_EQ(record->rotation.w, 1.0f);
    EXPECT_EQ(list.CountEntries(), before + 1);
    body->SetInterpolation(kRigidbodyInterpolateNone);
    EXPECT_EQ(list.CountEntries(), before);
    body->SetInterpolation(kRigidbodyInterpolate);
    EXPECT_EQ(list.CountEntries(), before + 1);
    top->SetActive(false);
    EXPECT_EQ(body->GetInterpolationInfo(), nullptr);
    EXPECT_EQ(list.CountEntries(), before);
    top->SetActive(true);
    EXPECT_EQ(list.CountEntries(), before + 1);
    DestroyObjectImmediate(top);
    roots.clear();
    EXPECT_EQ(list.CountEntries(), before);
}

// Bodies in the scene sit in the depth list of their transform's ancestors; hierarchies deeper
// than 62 share list 63 after an error.
TEST_F(ColliderTest, BodiesSitInTheDepthListOfTheirHierarchyDepth)
{
    GameObject* node = Node("Level0");
    std::vector<GameObject*> levels = {node};
    for (int depth = 1; depth <= 64; ++depth)
        levels.push_back(node = Node("Level", node));
    Rigidbody* shallow = Add<Rigidbody>(*levels[2]);
    EXPECT_TRUE(shallow->GetDepthLink().IsInList());
    bool found = false;
    IntrusiveList<RigidbodyDepthLink>& two = GetRigidbodyDepthList(2);
    for (RigidbodyDepthLink* link = two.First(); link != two.End(); link = link->next)
        found |= link->owner == shallow;
    EXPECT_TRUE(found);

    for (int depth : {62, 64})
    {
        SCOPED_TRACE(depth);
        test::LogCapture capture;
        Rigidbody* deep = Add<Rigidbody>(*levels[depth]);
        const std::vector<test::CapturedRecord> records = capture.Records();
        const bool clamped = depth > 62;
        // Adding a component awakes it twice (attached, then added): each insert reports.
        EXPECT_EQ(records.empty(), !clamped);
        for (const test::CapturedRecord& record : records)
            EXPECT_EQ(record.message, "Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        IntrusiveList<RigidbodyDepthLink>& list = GetRigidbodyDepthList(clamped ? 63 : depth);
        EXPECT_EQ(list.End()->previous->owner, deep) << "appended last";
        DestroyObjectImmediate(deep);
    }
    levels[2]->SetActive(false);
    EXPECT_FALSE(shallow->GetDepthLink().IsInList()) << "deactivation unlinks the body";
}

// The body's transform is watched by the full and the animation systems while the body is
// active, and not after it is deactivated.
TEST_F(ColliderTest, TheBodysTransformInterestFollowsItsActivation)
{
    const PhysicsTransformSystems& systems = GetPhysicsTransformSystems();
    ASSERT_NE(systems.full, -1);
    ASSERT_NE(systems.animation, -1);
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    ASSERT_NE(dispatch, nullptr);
    GameObject* top = Node("Body");
    Transform* transform = top->QueryTransform();
    auto interested = [&](int32_t system) {
        return dispatch->IsSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system);
    };
    ASSERT_FALSE(interested(systems.full));
    Add<Rigidbody>(*top);
    EXPECT_TRUE(interested(systems.full));
    EXPECT_TRUE(interested(systems.animation));
    top->SetActive(false);
    EXPECT_FALSE(interested(systems.full));
    EXPECT_FALSE(interested(systems.animation));
    top->SetActive(true);
    EXPECT_TRUE(interested(systems.full));
}

// Reset with and without an actor; the consistency check lifts a mass below the limit or NaN.
TEST_F(ColliderTest, ResetRestoresTheDefaultsIntoTheActor)
{
    GameObject* top = Node("Body");
    Add<BoxCollider>(*top);
    Rigidbody* body = Add<Rigidbody>(*top);
    body->SetMass(5.0f);
    body->SetDrag(2.0f);
    body->SetAngularDrag(1.0f);
    body->SetUseGravity(false);
    body->SetIsKinematic(true);
    body->SetConstraints(kRigidbodyFreezeAll);
    body->SetCollisionDetectionMode(kCollisionDetectionContinuous);
    body->SetInterpolation(kRigidbodyInterpolate);
    body->Reset();
    physx::PxRigidDynamic* actor = body->GetActor();
    EXPECT_FLOAT_EQ(actor->getMass(), 1.0f);
    EXPECT_FLOAT_EQ(actor->getLinearDamping(), 0.0f);
    EXPECT_FLOAT_EQ(actor->getAngularDamping(), 0.05f);
    EXPECT_FALSE(actor->getActorFlags().isSet(physx::PxActorFlag::eDISABLE_GRAVITY));
    EXPECT_FALSE(actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC));
    EXPECT_FALSE(actor->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eENABLE_CCD));
    EXPECT_EQ(body->GetConstraints(), 0);
    EXPECT_EQ(body->GetInterpolation(), kRigidbodyInterpolateNone);
    EXPECT_EQ(body->GetInterpolationInfo(), nullptr);
    EXPECT_TRUE(body->GetUseGravity());

    struct Row
    {
        float stored;
        float expected;
    };
    const Row rows[] = {{0.0f, 1e-7f}, {-3.0f, 1e-7f}, {std::numeric_limits<float>::quiet_NaN(), 1e-7f}, {2.5f, 2.5f}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.stored);
        Rigidbody* loose =
            static_cast<Rigidbody*>(ProduceObject(nullptr, Rigidbody::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        loose->Reset();
        EXPECT_FLOAT_EQ(loose->GetStoredMass(), 1.0f);
        EXPECT_FLOAT_EQ(loose->GetAngularDrag(), 0.05f);
        test::HandWrittenBytes bytes;
        bytes.Reference(0, 0).Float(row.stored).Float(0.0f).Float(0.05f).UInt8(1).UInt8(0).UInt8(0).Align().Int32(0).Int32(0);
        dynamic_array<uint8_t> stored;
        stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
        ASSERT_EQ(test::ReadObjectBytes(stored, *loose), stored.size());
        loose->CheckConsistency();
        EXPECT_FLOAT_EQ(loose->GetStoredMass(), row.expected);
        Object::Delete(loose);
    }
}

// Version 1 of the stored form, with the freeze-rotation switch.
struct OldLayout
{
    PPtr<GameObject> m_GameObject;
    float m_Mass = 2.0f, m_Drag = 0.0f, m_AngularDrag = 0.05f;
    bool m_UseGravity = true, m_IsKinematic = false;
    uint8_t m_Interpolate = 0;
    bool m_FreezeRotation = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_GameObject, "m_GameObject");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_Drag, "m_Drag");
        transfer.Transfer(m_AngularDrag, "m_AngularDrag");
        transfer.Transfer(m_UseGravity, "m_UseGravity");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Align();
        transfer.Transfer(m_FreezeRotation, "m_FreezeRotation");
    }
};

// The stored form: hand-written bytes of the layout read into the fields and the written form
// has the same size; the tree lists the fields in order with their meta flags; version 1 data
// reads "m_FreezeRotation".
TEST_F(ColliderTest, TheStoredFormReadsTheLayoutAndOldFreezeRotation)
{
    // Without a game object (and so without an actor) every getter shows the fields.
    Rigidbody* body =
        static_cast<Rigidbody*>(ProduceObject(nullptr, Rigidbody::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    body->Reset();
    test::HandWrittenBytes bytes;
    bytes.Reference(0, 0).Float(3.0f).Float(0.5f).Float(0.25f).UInt8(0).UInt8(1).UInt8(2).Align().Int32(0x54).Int32(2);
    dynamic_array<uint8_t> stored;
    stored.assign(bytes.Get().data(), bytes.Get().data() + bytes.Get().size());
    ASSERT_EQ(stored.size(), 12u + 24u);
    EXPECT_EQ(test::ReadObjectBytes(stored, *body), stored.size());
    EXPECT_FLOAT_EQ(body->GetStoredMass(), 3.0f);
    EXPECT_FALSE(body->GetUseGravity());
    EXPECT_TRUE(body->GetIsKinematic());
    EXPECT_EQ(body->GetInterpolation(), kRigidbodyExtrapolate);
    EXPECT_EQ(body->GetConstraints(), 0x54);
    EXPECT_EQ(body->GetCollisionDetectionMode(), kCollisionDetectionContinuousDynamic);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*body);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), bytes.Get());

    TypeTree tree;
    test::BuildObjectTypeTree(*body, tree);
    EXPECT_EQ(tree.Root().Node().version, 2);
    std::vector<test::NodeRow> nodes;
    test::Flatten(tree.Root(), 0, nodes);
    std::vector<std::string> names;
    for (const test::NodeRow& node : nodes)
    {
        if (node.depth != 1)
            continue;
        names.push_back(node.name);
        if (node.name == "m_Constraints")
        {
            EXPECT_EQ(node.metaFlags & 0xFFFFFFu & ~0x4000u, 0xC00001u);
        }
        if (node.name == "m_CollisionDetection")
        {
            EXPECT_EQ(node.metaFlags & ~0x4000u, 0x800000u);
        }
        if (node.name == "m_Interpolate")
        {
            EXPECT_EQ(node.type, "UInt8");
        }
    }
    const std::vector<std::string> expected = {"m_GameObject",  "m_Mass",        "m_Drag",        "m_AngularDrag",       "m_UseGravity",
                                               "m_IsKinematic", "m_Interpolate", "m_Constraints", "m_CollisionDetection"};
    EXPECT_EQ(names, expected);

    for (bool freeze : {true, false})
    {
        SCOPED_TRACE(freeze);
        OldLayout layout;
        layout.m_FreezeRotation = freeze;
        test::StoredLayoutImage<OldLayout> image(layout, "Rigidbody");
        body->SetConstraints(kRigidbodyFreezePositionX);
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, image.bytes, *body), image.bytes.size());
        EXPECT_EQ(body->GetConstraints(), freeze ? 112 : 0);
        EXPECT_FLOAT_EQ(body->GetStoredMass(), 2.0f);
    }
    Object::Delete(body);
}

// A collider that notes whether its body's actor was kinematic each time it made its shape, as
// a non-convex mesh collider's shape depends on it.
class KinematicNotingCollider final : public Collider
{
public:
    explicit KinematicNotingCollider(MemoryLabel label) : Collider(label) {}
    void Create(const Rigidbody* ignoredRigidbody) override
    {
        if (GetShape() != nullptr)
            Cleanup();
        if (Rigidbody* body = FindAttachedRigidbody(ignoredRigidbody); body != nullptr && body->GetActor() != nullptr)
            seen.push_back(body->GetActor()->getRigidBodyFlags().isSet(physx::PxRigidBodyFlag::eKINEMATIC));
        FinalizeCreate(physx::PxSphereGeometry(0.5f), ignoredRigidbody);
    }
    std::vector<bool> seen;
};

// The non-convex colliders of a body are made again while the body is kinematic: after the flag
// is set when it becomes kinematic, before it is cleared when it becomes dynamic. A body without
// them makes nothing again.
TEST_F(ColliderTest, NonConvexCollidersAreRemadeWhileTheBodyIsKinematic)
{
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    KinematicNotingCollider* listed = test::AddUnlistedComponent<KinematicNotingCollider>(*top);
    GameObject* child = Node("Child", top);
    KinematicNotingCollider* unlisted = test::AddUnlistedComponent<KinematicNotingCollider>(*child);
    ASSERT_NE(listed->GetShape(), nullptr);
    listed->seen.clear();
    unlisted->seen.clear();
    RigidbodyNonConvexEntry entry;
    entry.collider = listed;
    body->GetNonConvexColliders().PushBack(entry);

    body->SetIsKinematic(true);
    EXPECT_EQ(listed->seen, std::vector<bool>{true});
    body->SetIsKinematic(true);
    EXPECT_EQ(listed->seen, std::vector<bool>{true}) << "no change, nothing remade";
    body->SetIsKinematic(false);
    EXPECT_EQ(listed->seen, (std::vector<bool>{true, true}));
    EXPECT_FALSE(body->GetIsKinematic());
    EXPECT_TRUE(unlisted->seen.empty());
    EXPECT_EQ(listed->GetAttachedRigidbody(), body);
    entry.RemoveFromList();
}

// With a vehicle on the body: mass changes reach the vehicles' sprung masses, and a release
// cleans up the wheel colliders and lets them find their next actor.
std::vector<float> s_SprungMasses;
Component* s_WheelCollider = nullptr;
std::vector<Component*> s_Forgotten;
void RecordSprungMasses(void*, float mass) { s_SprungMasses.push_back(mass); }
void RecordForgotten(Component& collider) { s_Forgotten.push_back(&collider); }
Component* WheelColliderOf(void*, uint32_t wheel) { return wheel == 1 ? s_WheelCollider : nullptr; }

TEST_F(ColliderTest, AVehicleHearsMassChangesAndItsWheelsMoveOnRelease)
{
    VehiclesModuleInterface vehicles;
    vehicles.RecomputeSprungMasses = &RecordSprungMasses;
    vehicles.GetWheelCollider = &WheelColliderOf;
    vehicles.ForgetCollider = &RecordForgotten;
    const VehiclesModuleInterface* previous = GetVehiclesInterface();
    SetVehiclesInterface(&vehicles);
    s_SprungMasses.clear();
    GameObject* top = Node("Car");
    Rigidbody* upper = Add<Rigidbody>(*top);
    GameObject* chassis = Node("Chassis", top);
    Rigidbody* body = Add<Rigidbody>(*chassis);
    Add<BoxCollider>(*chassis);
    // The wheel's collider stands apart from the body's shapes, so only the wheel list reaches it.
    GameObject* wheel = Node("Wheel");
    SphereCollider* wheelCollider = Add<SphereCollider>(*wheel);
    s_WheelCollider = wheelCollider;
    int vehicle = 0;
    body->SetMass(3.0f);
    EXPECT_TRUE(s_SprungMasses.empty()) << "no vehicle, no notice";
    body->SetVehicle(&vehicle, nullptr, 4);
    body->SetMass(1500.0f);
    ASSERT_FALSE(s_SprungMasses.empty());
    EXPECT_FLOAT_EQ(s_SprungMasses.back(), 1500.0f);
    EXPECT_EQ(body->GetVehicleIndex(), 4);

    // Deactivating the chassis rebuilds its actor outside the scene: the old one's release
    // cleans the wheel up and lets it make its shape again.
    s_Forgotten.clear();
    chassis->SetActive(false);
    EXPECT_NE(std::find(s_Forgotten.begin(), s_Forgotten.end(), wheelCollider), s_Forgotten.end()) << "the wheel was cleaned up";
    EXPECT_NE(wheelCollider->GetShape(), nullptr) << "and made again";
    body->SetVehicle(nullptr, nullptr, -1);
    chassis->SetActive(true);
    DestroyObjectImmediate(body);
    EXPECT_EQ(chassis->QueryComponent<BoxCollider>()->GetAttachedRigidbody(), upper);
    s_WheelCollider = nullptr;
    SetVehiclesInterface(previous);
}

// Slot 7 of the physics interface answers the kinematic flag; other components answer false.
TEST_F(ColliderTest, TheInterfaceAnswersTheKinematicFlag)
{
    CreatePhysicsInterface();
    const PhysicsModuleInterface* physics = GetPhysicsInterface();
    ASSERT_NE(physics, nullptr);
    ASSERT_NE(physics->IsRigidbodyKinematic, nullptr);
    GameObject* top = Node("Body");
    Rigidbody* body = Add<Rigidbody>(*top);
    BoxCollider* box = Add<BoxCollider>(*top);
    EXPECT_FALSE(physics->IsRigidbodyKinematic(*body));
    body->SetIsKinematic(true);
    EXPECT_TRUE(physics->IsRigidbodyKinematic(*body));
    EXPECT_FALSE(physics->IsRigidbodyKinematic(*box));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
