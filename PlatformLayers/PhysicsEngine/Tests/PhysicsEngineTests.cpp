/*
 * Checks a PhysX-style layer built on Bullet through its public calls: creation, memory, refused
 * input, materials, body motion, sleep and stepping. Many tests build an Engine, change an actor,
 * step, and compare the outcome with a formula worked out beside it; the last group steps a
 * hand-built Bullet world in parallel and compares poses. Tests that count errors clear the
 * recorder just before the calls they judge. A test with its own foundation releases the
 * foundation last, since a second one is refused while the first lives and the live block count
 * must end at zero.
 */
#include "PlatformLayers/PhysicsEngine/Actors/PhysicsEngineActors.h"

#include <gtest/gtest.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace physx;
using namespace physx_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// The closed forms widen this same float to double, so both sides of a comparison use the same
// rounded step length.
constexpr float kDt = 1.0f / 60.0f;

// A refused version must leave nothing behind: if a failed call had kept a foundation, the valid
// call after the loop would be refused as a second one. The final live count covers the failed
// attempts as well as the good one.
TEST(PhysicsEngineFoundation, CreationTakesOnlyItsVersion)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    for (PxU32 version : {0u, 0x03030200u, 0x03030301u, 0x03040000u})
    {
        EXPECT_EQ(PxCreateFoundation(version, allocator, errors), nullptr) << std::hex << version;
    }
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    ASSERT_NE(foundation, nullptr);
    EXPECT_EQ(PxCreateFoundation(kPxPhysicsVersion, allocator, errors), nullptr) << "a second foundation";
    // The SDK checks the version on its own, even with a valid foundation, and the refusal must
    // not stop the correct call that follows.
    EXPECT_EQ(PxCreateBasePhysics(0x03030200u, *foundation, PxTolerancesScale()), nullptr);
    PxPhysics* physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
    ASSERT_NE(physics, nullptr);
    EXPECT_EQ(physics->getTolerancesScale().mass, 1000.0f);
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live.load(), 0);
}

// Every block the layer and Bullet take comes from the allocator at 16 bytes, and all of it
// is returned once everything is released.
TEST(PhysicsEngineFoundation, AllocationsGoThroughTheCallbackAndReturn)
{
    CountingAllocator allocator;
    RecordingErrors errors;
    // Two real workers let blocks be taken off the test's thread, which is why the allocator's
    // counters are atomic.
    ThreadDispatcher dispatcher(2);
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    PxPhysics* physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.filterShader = SolveAllShader;
    desc.cpuDispatcher = &dispatcher;
    PxScene* scene = physics->createScene(desc);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
    ground->createShape(PxBoxGeometry(10, 1, 10), *material);
    scene->addActor(*ground);
    std::vector<PxRigidDynamic*> bodies;
    for (int i = 0; i < 20; ++i)
    {
        // Neighbours start about 1 apart with radius 0.3, so no two spheres touch at first. The
        // lowest has its underside 0.7 above the floor; 30 steps drop a free body about 1.27, so
        // at least one contact arises during the loop.
        PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0.1f * i, 1.0f + i, 0)));
        body->createShape(PxSphereGeometry(0.3f), *material);
        scene->addActor(*body);
        bodies.push_back(body);
    }
    // The baseline is read after all actors exist, so any growth comes from stepping and not from
    // setup.
    const long before = allocator.allocations.load();
    for (int i = 0; i < 30; ++i)
    {
        scene->simulate(kDt);
        scene->fetchResults(true);
    }
    EXPECT_GT(allocator.allocations.load(), before) << "Bullet's pairs and manifolds come from the callback too";
    EXPECT_FALSE(allocator.misaligned);
    // The layer's own tally and the allocator's must agree while blocks are still held, not just
    // when both reach zero.
    EXPECT_EQ(PxGetLiveAllocationCount(), static_cast<PxU64>(allocator.live.load()));
    // Bodies and ground go before their scene. The material is not released by hand, so the zero
    // count below also shows that releasing the SDK frees what it still owns.
    for (PxRigidDynamic* body : bodies)
        body->release();
    ground->release();
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live.load(), 0);
    EXPECT_EQ(PxGetLiveAllocationCount(), 0u);
    EXPECT_TRUE(errors.codes.empty());
}

// Uses one refused call, a NaN velocity, as a probe that makes exactly one report, and varies the
// mask alone. Clearing just the invalid-parameter bit silences it; the other two masks let it
// through. Checking the total as well as the count shows that no other code is reported in its
// place.
TEST(PhysicsEngineFoundation, ErrorLevelMaskFiltersReports)
{
    Engine engine;
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(1), PxTransform());
    struct Row
    {
        PxErrorCode::Enum mask;
        int expected;
    } rows[] = {{PxErrorCode::eMASK_ALL, 1},
                {static_cast<PxErrorCode::Enum>(0xFFFFFF7D), 1},
                {static_cast<PxErrorCode::Enum>(~PxErrorCode::eINVALID_PARAMETER), 0}};
    for (const Row& row : rows)
    {
        engine.errors.clear();
        engine.foundation->setErrorLevel(row.mask);
        body->setLinearVelocity(PxVec3(kNaN, 0, 0));
        EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), row.expected) << std::hex << row.mask;
        EXPECT_EQ(engine.errors.codes.size(), static_cast<size_t>(row.expected));
    }
}

// Bullet would spread a NaN through the whole island: every setter refuses it.
TEST(PhysicsEngineActors, NonFiniteValuesAreRefusedAndNotApplied)
{
    Engine engine;
    PxShape* shape = nullptr;
    // Position and velocity differ from their defaults, so a setter that reset the body instead of
    // leaving it alone would be noticed.
    PxRigidDynamic* body = engine.addDynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(1, 2, 3)), &shape);
    body->setLinearVelocity(PxVec3(1, 0, 0));
    const PxTransform nanPose(PxVec3(kNaN, 0, 0));
    const PxTransform infPose(PxVec3(0, kInf, 0));
    // A zero quaternion is finite but has no length, so it describes no rotation and must be
    // refused like a NaN.
    const PxTransform badRotation(PxVec3(0, 0, 0), PxQuat(0, 0, 0, 0));
    // Each row makes one bad call through a lambda; its name goes into the failure message. The
    // sphere geometry row holds finite numbers and is refused because the shape is a box and keeps
    // its kind.
    struct Row
    {
        const char* name;
        std::function<void()> call;
    } rows[] = {
        {"setGlobalPose NaN", [&] { body->setGlobalPose(nanPose); }},
        {"setGlobalPose inf", [&] { body->setGlobalPose(infPose); }},
        {"setGlobalPose zero quaternion", [&] { body->setGlobalPose(badRotation); }},
        {"setLinearVelocity", [&] { body->setLinearVelocity(PxVec3(0, kNaN, 0)); }},
        {"setAngularVelocity", [&] { body->setAngularVelocity(PxVec3(kInf, 0, 0)); }},
        {"addForce", [&] { body->addForce(PxVec3(kNaN, 0, 0)); }},
        {"addTorque", [&] { body->addTorque(PxVec3(0, 0, kNaN), PxForceMode::eIMPULSE); }},
        {"setMass", [&] { body->setMass(kNaN); }},
        {"setMassSpaceInertiaTensor", [&] { body->setMassSpaceInertiaTensor(PxVec3(1, kInf, 1)); }},
        {"setCMassLocalPose", [&] { body->setCMassLocalPose(nanPose); }},
        {"setLinearDamping", [&] { body->setLinearDamping(kNaN); }},
        {"shape setLocalPose", [&] { shape->setLocalPose(infPose); }},
        {"shape setGeometry", [&] { shape->setGeometry(PxBoxGeometry(kNaN, 1, 1)); }},
        {"shape setGeometry of another kind", [&] { shape->setGeometry(PxSphereGeometry(1)); }},
        {"addForceAtPos", [&] { PxRigidBodyExt::addForceAtPos(*body, PxVec3(1, 0, 0), PxVec3(kNaN, 0, 0)); }},
    };
    for (const Row& row : rows)
    {
        engine.errors.clear();
        row.call();
        // Exactly one report is expected even from addForceAtPos, a helper that affects both force
        // and torque.
        EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1) << row.name;
        EXPECT_TRUE(body->getGlobalPose().isValid()) << row.name;
        EXPECT_EQ(body->getGlobalPose().p, PxVec3(1, 2, 3)) << row.name;
        EXPECT_EQ(body->getLinearVelocity(), PxVec3(1, 0, 0)) << row.name;
        EXPECT_EQ(body->getAngularVelocity(), PxVec3(0, 0, 0)) << row.name;
        // No mass was set here, so 1 is the default, and it also shows that creating a shape does
        // not compute a mass.
        EXPECT_EQ(body->getMass(), 1.0f) << row.name;
        EXPECT_EQ(body->getLinearDamping(), 0.0f) << row.name;
        PxBoxGeometry box;
        ASSERT_TRUE(shape->getBoxGeometry(box)) << row.name;
        EXPECT_EQ(box.halfExtents, PxVec3(0.5f, 0.5f, 0.5f)) << row.name;
        EXPECT_TRUE(shape->getLocalPose().isValid()) << row.name;
    }
    engine.errors.clear();
    EXPECT_EQ(body->createShape(PxSphereGeometry(kNaN), *engine.material), nullptr);
    // The half height is finite but negative: geometry is checked for its range, not just for NaN.
    EXPECT_EQ(body->createShape(PxCapsuleGeometry(1, -1), *engine.material), nullptr);
    EXPECT_EQ(engine.physics->createRigidDynamic(nanPose), nullptr);
    // Three refused creations give three reports, and the shape count stays at 1, so no half-built
    // shape stays attached.
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 3);
    EXPECT_EQ(body->getNbShapes(), 1u);
    // A NaN force or torque that had been stored would not show in the pose until a step used it,
    // so the pose is read once more after one.
    engine.step();
    EXPECT_TRUE(body->getGlobalPose().isValid());
}

// Sets the type counts against the statistics. A kinematic body is a dynamic actor by type, so the
// type count is 2, but it does not move under forces, so the statistics count 1 dynamic body.
TEST(PhysicsEngineActors, ActorsCountByTypeAndStatisticsCountMovingBodies)
{
    Engine engine;
    engine.addStatic(PxBoxGeometry(1, 1, 1), PxTransform());
    engine.addStatic(PxSphereGeometry(1), PxTransform(PxVec3(5, 0, 0)));
    engine.addDynamic(PxSphereGeometry(1), PxTransform(PxVec3(0, 5, 0)));
    // Built by hand instead of through addDynamic, so that the kinematic flag is set before the
    // body joins the scene.
    PxRigidDynamic* kinematic = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 9, 0)));
    kinematic->createShape(PxSphereGeometry(1), *engine.material);
    kinematic->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    engine.scene->addActor(*kinematic);
    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eRIGID_STATIC)), 2u);
    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eRIGID_DYNAMIC)), 2u);
    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxU16(3))), 4u);
    EXPECT_EQ(engine.scene->getNbActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eCLOTH)), 0u);
    PxActor* buffer[4] = {};
    // Start index 1 skips the falling sphere, which was added first. One dynamic actor is left, so
    // the call writes and returns 1 although the buffer has room for 4.
    EXPECT_EQ(engine.scene->getActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eRIGID_DYNAMIC), buffer, 4, 1), 1u);
    EXPECT_EQ(buffer[0], kinematic);
    EXPECT_NE(buffer[0]->is<PxRigidDynamic>(), nullptr);
    EXPECT_EQ(buffer[0]->is<PxRigidStatic>(), nullptr);
    PxSimulationStatistics stats;
    engine.scene->getSimulationStatistics(stats);
    EXPECT_EQ(stats.nbDynamicBodies, 1u);
    EXPECT_EQ(stats.nbStaticBodies, 2u);
    // The SDK's count covers all actors, one shape each: two static, one dynamic, one kinematic.
    EXPECT_EQ(engine.physics->getNbShapes(), 4u);
}

TEST(PhysicsEngineActors, ShapesCarryFlagsFilterDataAndUserData)
{
    Engine engine;
    PxShape* shape = nullptr;
    PxRigidDynamic* body = engine.addDynamic(PxCapsuleGeometry(0.5f, 1.0f), PxTransform(), &shape);
    EXPECT_EQ(shape->getFlags(), PxShapeFlags(PxU8(0x0B)));
    EXPECT_EQ(shape->getActor(), body);
    EXPECT_EQ(shape->getGeometryType(), PxGeometryType::eCAPSULE);
    int marker = 0;
    shape->userData = &marker;
    body->userData = &marker;
    // The two sets hold different numbers, so storing them in one place or swapping them would
    // show.
    shape->setSimulationFilterData(PxFilterData(1, 2, 3, 4));
    shape->setQueryFilterData(PxFilterData(5, 6, 0, 8));
    EXPECT_EQ(shape->getSimulationFilterData(), PxFilterData(1, 2, 3, 4));
    EXPECT_EQ(shape->getQueryFilterData(), PxFilterData(5, 6, 0, 8));
    engine.errors.clear();
    // A shape cannot collide and be a trigger at once, so asking for both is refused with one
    // report. Dropping the simulation flag in the next call makes the trigger acceptable.
    shape->setFlags(PxShapeFlags(PxU8(PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE)));
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);
    shape->setFlags(PxShapeFlags(PxU8(PxShapeFlag::eTRIGGER_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE)));
    EXPECT_EQ(shape->getFlags(), PxShapeFlags(PxU8(0x06)));
    PxShape* listed = nullptr;
    EXPECT_EQ(body->getShapes(&listed, 1), 1u);
    EXPECT_EQ(listed, shape);
    EXPECT_EQ(listed->userData, &marker);
    // Releasing the shape takes it off its actor and lowers the SDK's count, while the body itself
    // stays usable.
    shape->release();
    EXPECT_EQ(body->getNbShapes(), 0u);
    EXPECT_EQ(engine.physics->getNbShapes(), 0u);
}

// A lowered shape limit (the tests' hook) refuses the shape past it; 0 restores the full limit.
TEST(PhysicsEngineActors, LoweredShapeLimitRefusesTheNextShape)
{
    Engine engine;
    // This actor is not added to the scene, so Engine's destructor would not find it; the test
    // releases it at the end.
    PxRigidStatic* actor = engine.physics->createRigidStatic(PxTransform());
    // The limit is set by a free function, not on an SDK object, so it has to be put back before
    // other tests run. The checks up to the reset are EXPECT, which carry on after a failure, so
    // the reset is still reached.
    PxSetShapeLimitForTests(2);
    EXPECT_EQ(PxGetShapeLimit(), 2u);
    EXPECT_NE(actor->createShape(PxSphereGeometry(1), *engine.material), nullptr);
    EXPECT_NE(actor->createShape(PxSphereGeometry(1), *engine.material), nullptr);
    engine.errors.clear();
    EXPECT_EQ(actor->createShape(PxSphereGeometry(1), *engine.material), nullptr);
    EXPECT_EQ(engine.errors.codes.size(), 1u);
    PxSetShapeLimitForTests(0);
    EXPECT_EQ(PxGetShapeLimit(), PxPhysics::kMaxShapes);
    EXPECT_NE(actor->createShape(PxSphereGeometry(1), *engine.material), nullptr);
    actor->release();
}

// Creation past the SDK's limit of shapes fails; past 65535 materials too.
TEST(PhysicsEngineActors, ShapeAndMaterialLimits)
{
    Engine engine;
    PxRigidStatic* actor = engine.physics->createRigidStatic(PxTransform());
    // Query-only shapes keep the build cheap: they join no compound.
    const PxShapeFlags queryOnly = PxShapeFlags(static_cast<PxU8>(PxShapeFlag::eSCENE_QUERY_SHAPE));
    // ASSERT ends the test at the first failed creation instead of printing a message for each of
    // the remaining ones.
    for (PxU32 i = 0; i < PxPhysics::kMaxShapes; ++i)
        ASSERT_NE(actor->createShape(PxSphereGeometry(1), *engine.material, queryOnly), nullptr) << i;
    EXPECT_EQ(engine.physics->getNbShapes(), 262143u);
    engine.errors.clear();
    EXPECT_EQ(actor->createShape(PxSphereGeometry(1), *engine.material, queryOnly), nullptr);
    EXPECT_EQ(engine.errors.codes.size(), 1u);
    // Releasing the actor must release all 262143 shapes with it, which the count of 0 confirms.
    actor->release();
    EXPECT_EQ(engine.physics->getNbShapes(), 0u);

    std::vector<PxMaterial*> materials;
    // Engine's own material is already counted, so the loop makes one fewer than the limit.
    while (engine.physics->getNbMaterials() < PxPhysics::kMaxMaterials)
        materials.push_back(engine.physics->createMaterial(0.1f, 0.1f, 0.1f));
    EXPECT_EQ(engine.physics->createMaterial(0.1f, 0.1f, 0.1f), nullptr);
    PxMaterial* first = nullptr;
    EXPECT_EQ(engine.physics->getMaterials(&first, 1, 0), 1u);
    EXPECT_EQ(first, engine.material) << "the first material stays at index 0";
    // Releasing one material frees a place, so the limit applies to materials alive now and not to
    // the number ever made.
    materials.back()->release();
    EXPECT_NE(engine.physics->createMaterial(0.1f, 0.1f, 0.1f), nullptr);
}

TEST(PhysicsEngineMaterials, PairsCombineByTheHigherMode)
{
    using M = PxCombineMode::Enum;
    // With 0.2 and 0.8 the modes give four distinct results: average 0.5, minimum 0.2, product
    // 0.16, maximum 0.8, so the value tells which mode won. The rows rank them average, minimum,
    // multiply, maximum. Values outside the enumeration count as average: 9 with minimum gives
    // 0.2, so the larger number does not win.
    struct Row
    {
        M a, b;
        float expected;
    } rows[] = {
        {PxCombineMode::eAVERAGE, PxCombineMode::eAVERAGE, 0.5f},
        {PxCombineMode::eAVERAGE, PxCombineMode::eMIN, 0.2f},
        {PxCombineMode::eMIN, PxCombineMode::eMULTIPLY, 0.16f},
        {PxCombineMode::eMAX, PxCombineMode::eMULTIPLY, 0.8f},
        {PxCombineMode::eMIN, PxCombineMode::eMAX, 0.8f},
        {static_cast<M>(7), PxCombineMode::eAVERAGE, 0.5f},
        {static_cast<M>(-1), static_cast<M>(9), 0.5f},
        {static_cast<M>(9), PxCombineMode::eMIN, 0.2f},
    };
    for (const Row& row : rows)
    {
        EXPECT_FLOAT_EQ(PxCombineMaterialValues(0.2f, row.a, 0.8f, row.b), row.expected) << row.a << " " << row.b;
        // Swapping both values and modes must change nothing, since the order in which two shapes
        // meet is not the user's to choose.
        EXPECT_FLOAT_EQ(PxCombineMaterialValues(0.8f, row.b, 0.2f, row.a), row.expected) << "swapped";
    }
}

// A bouncy material keeps a dropped ball bouncing; a dead one lets it rest.
TEST(PhysicsEngineMaterials, RestitutionAndCombineModesReachTheContacts)
{
    // Only the ball's mode is set; the ground keeps the default average, and the higher mode
    // decides. Restitutions 0 and 1 therefore give 1 under maximum, which bounces, and 0 under
    // minimum, which does not.
    struct Row
    {
        float groundRestitution, ballRestitution;
        PxCombineMode::Enum mode;
        bool bounces;
    } rows[] = {{0.0f, 0.0f, PxCombineMode::eAVERAGE, false},
                {1.0f, 1.0f, PxCombineMode::eAVERAGE, true},
                {0.0f, 1.0f, PxCombineMode::eMAX, true},
                {0.0f, 1.0f, PxCombineMode::eMIN, false}};
    for (const Row& row : rows)
    {
        Engine engine;
        PxMaterial* ground = engine.physics->createMaterial(0.5f, 0.5f, row.groundRestitution);
        PxMaterial* ball = engine.physics->createMaterial(0.5f, 0.5f, row.ballRestitution);
        ball->setRestitutionCombineMode(row.mode);
        PxRigidStatic* floor = engine.physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        floor->createShape(PxBoxGeometry(10, 1, 10), *ground);
        engine.scene->addActor(*floor);
        PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 3, 0)));
        body->createShape(PxSphereGeometry(0.5f), *ball);
        engine.scene->addActor(*body);
        // The ball rests at height 0.5, so going below 0.6 counts as the impact. Heights are
        // collected from then on; otherwise the starting height of 3 would pass for a bounce.
        float highestAfterImpact = 0;
        bool impacted = false;
        // The fall of 2.5 takes about 0.71 s and a full rebound as long again, so the 2 s covered
        // here include the top of the first bounce.
        for (int i = 0; i < 120; ++i)
        {
            engine.step();
            const float y = body->getGlobalPose().p.y;
            if (y < 0.6f)
                impacted = true;
            if (impacted)
                highestAfterImpact = std::max(highestAfterImpact, y);
        }
        EXPECT_TRUE(impacted);
        // The limit of 1.5 lies well between the resting height of 0.5 and a full rebound to
        // nearly 3.
        EXPECT_EQ(highestAfterImpact > 1.5f, row.bounces) << row.groundRestitution << " " << row.ballRestitution << " " << row.mode;
    }
}

// Boxes slide on a floor, each on a material of its own, some of the materials changed (a
// friction value, a combine mode) once their contacts have begun; the boxes slide together on
// one floor and each alone on a floor of its own. Each stops where the combined friction it had
// at each moment says: v0·t1 − μ1·g·t1²/2 + v1²/(2·μ2·g).
TEST(PhysicsEngineMaterials, FrictionFollowsEachPairsMaterialsAndTheirChanges)
{
    // The combined values follow from the floor's 0.5: the average with 0.1 is 0.3 and with 0.9 is
    // 0.7, the maximum with 0.1 is 0.5, the product is 0.05. A frictionAfter equal to friction, or
    // the average mode, means that this part is left unchanged.
    struct Row
    {
        float friction;
        PxCombineMode::Enum modeAfter; // set after the first steps
        float frictionAfter;
        float combinedBefore, combinedAfter; // with the floor's 0.5
    } rows[] = {{0.1f, PxCombineMode::eAVERAGE, 0.1f, 0.3f, 0.3f},
                {0.9f, PxCombineMode::eAVERAGE, 0.9f, 0.7f, 0.7f},
                {0.9f, PxCombineMode::eAVERAGE, 0.1f, 0.7f, 0.3f},
                {0.1f, PxCombineMode::eMAX, 0.1f, 0.3f, 0.5f},
                {0.1f, PxCombineMode::eMULTIPLY, 0.1f, 0.3f, 0.05f}};
    constexpr size_t kRows = std::size(rows);
    constexpr int kBefore = 6;
    // Six steps make t1 = 0.1 s, the time spent sliding on the first friction value.
    const double v0 = 3.0, g = 9.81, t1 = kBefore * static_cast<double>(kDt);
    // One scene holds the rows given, each box on a floor it shares with the others.
    auto slide = [&](const std::vector<size_t>& which) {
        Engine engine;
        engine.addStatic(PxBoxGeometry(50, 1, 50), PxTransform(PxVec3(0, -1, 0)));
        std::vector<PxMaterial*> materials;
        std::vector<PxRigidDynamic*> boxes;
        for (size_t i : which)
        {
            PxMaterial* material = engine.physics->createMaterial(rows[i].friction, rows[i].friction, 0.0f);
            // Boxes are 1 wide and placed 3 apart in Z while they slide along X, so they share the
            // floor without touching each other.
            PxRigidDynamic* box = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 0.5f, 3.0f * static_cast<float>(i))));
            box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *material);
            engine.scene->addActor(*box);
            box->setLinearVelocity(PxVec3(static_cast<float>(v0), 0, 0));
            materials.push_back(material);
            boxes.push_back(box);
        }
        for (int i = 0; i < kBefore; ++i)
            engine.step();
        for (size_t k = 0; k < which.size(); ++k)
        {
            const Row& row = rows[which[k]];
            // The setters are called just for rows that change something, after contacts have
            // formed. A friction value stored in an existing contact must therefore be renewed,
            // and the unchanged rows show that their pairs are not disturbed.
            if (row.frictionAfter != row.friction)
                materials[k]->setDynamicFriction(row.frictionAfter);
            if (row.modeAfter != PxCombineMode::eAVERAGE)
                materials[k]->setFrictionCombineMode(row.modeAfter);
        }
        // Eight seconds suffice for the slowest row: at combined friction 0.05 a speed of about
        // 2.7 needs about 5.5 s to die out.
        for (int i = 0; i < 480; ++i)
            engine.step();
        for (size_t k = 0; k < which.size(); ++k)
        {
            const Row& row = rows[which[k]];
            const double mu1 = row.combinedBefore, mu2 = row.combinedAfter;
            const double v1 = v0 - mu1 * g * t1;
            // For the first row, mu1 = mu2 = 0.3: v1 is 2.706, the first 0.1 s covers 0.285 and
            // the rest 1.244, so the box should stop near 1.53, give or take 12 percent.
            const double expected = v0 * t1 - 0.5 * mu1 * g * t1 * t1 + v1 * v1 / (2 * mu2 * g);
            EXPECT_NEAR(boxes[k]->getGlobalPose().p.x, expected, 0.12 * expected) << "row " << which[k] << " of " << which.size();
            // Near-zero speed shows that the box has stopped there and is not just passing through
            // the expected place.
            EXPECT_LT(boxes[k]->getLinearVelocity().magnitude(), 0.05f) << "row " << which[k] << " of " << which.size();
        }
    };
    std::vector<size_t> all;
    for (size_t i = 0; i < kRows; ++i)
        all.push_back(i);
    // On the shared floor, friction kept per floor instead of per pair would mix the rows. The
    // single runs then tell such mixing apart from a wrong formula.
    slide(all);
    for (size_t i = 0; i < kRows; ++i)
        slide({i});
}

// ---- Bodies -----------------------------------------------------------------------------------

TEST(PhysicsEngineBodies, FreeFallFollowsTheStepsClosedForm)
{
    Engine engine;
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 100, 0)));
    const double g = 9.81, dt = kDt;
    for (int n = 1; n <= 120; ++n)
    {
        engine.step(kDt);
        const double expected = 100.0 - g * dt * dt * n * (n + 1) / 2.0;
        // ASSERT stops at the first step that drifts, since every later height would be off as
        // well.
        ASSERT_NEAR(body->getGlobalPose().p.y, expected, 2e-4) << n;
    }
    EXPECT_NEAR(body->getLinearVelocity().y, -g * dt * 120, 1e-4);
}

// Damping slows a free body by 1 / (1 + c·dt) a step, with the coefficients and the step length
// in force at that step: each change between steps takes effect at the next one.
TEST(PhysicsEngineBodies, DampingFollowsEachChangeOfCoefficientAndStep)
{
    Engine engine;
    // Without gravity, damping is the one thing that changes the velocity.
    engine.scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 100, 0)));
    body->setLinearVelocity(PxVec3(3, 0, 0));
    body->setAngularVelocity(PxVec3(0, 0, 2));
    // Neighbouring segments change the linear value, the angular value, the step length, or
    // several together, so a factor cached from an earlier segment would show. The fourth changes
    // the step length alone. Zero damping must leave the velocity as it is.
    struct Segment
    {
        float linear, angular, dt;
        int steps;
    };
    const Segment segments[] = {{0.5f, 0.05f, 1.0f / 60, 10}, {2.0f, 0.05f, 1.0f / 60, 10}, {2.0f, 1.0f, 1.0f / 30, 10},
                                {2.0f, 1.0f, 1.0f / 60, 5},   {0.0f, 0.0f, 1.0f / 50, 5},   {4.0f, 0.0f, 1.0f / 50, 5}};
    double linear = 3, angular = 2;
    int segmentIndex = 0;
    for (const Segment& segment : segments)
    {
        body->setLinearDamping(segment.linear);
        body->setAngularDamping(segment.angular);
        for (int n = 0; n < segment.steps; ++n)
        {
            engine.step(segment.dt);
            // For the first segment a step divides by 1 + 0.5/60, so 3 becomes 2.9752. The
            // expected value carries over between segments, as the body's velocity does.
            linear /= 1.0 + double(segment.linear) * double(segment.dt);
            angular /= 1.0 + double(segment.angular) * double(segment.dt);
            // The tolerance scales with the value, so it stays meaningful as the velocity shrinks.
            ASSERT_NEAR(body->getLinearVelocity().x, linear, 1e-4 * linear) << "segment " << segmentIndex << " step " << n;
            ASSERT_NEAR(body->getAngularVelocity().z, angular, 1e-4 * angular) << "segment " << segmentIndex << " step " << n;
        }
        ++segmentIndex;
    }
}

TEST(PhysicsEngineBodies, ForceModesChangeVelocityAsTheirKind)
{
    // Force and impulse are divided by the mass, acceleration and velocity change are not; force
    // and acceleration are multiplied by the step length. With mass 2, amount 4 and a step of 1/60
    // the four results are 0.033, 0.067, 2 and 4, all different.
    struct Row
    {
        PxForceMode::Enum mode;
        float expected; // velocity along X after one step, mass 2, force 4
    } rows[] = {{PxForceMode::eFORCE, 4.0f / 2.0f * kDt},
                {PxForceMode::eACCELERATION, 4.0f * kDt},
                {PxForceMode::eIMPULSE, 4.0f / 2.0f},
                {PxForceMode::eVELOCITY_CHANGE, 4.0f}};
    for (const Row& row : rows)
    {
        Engine engine;
        PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform());
        // Gravity is off so that the Y velocity must stay exactly 0, which also shows that the
        // force does not leak into another axis.
        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
        body->setMass(2.0f);
        body->setAngularDamping(0);
        body->addForce(PxVec3(4, 0, 0), row.mode);
        engine.step();
        EXPECT_NEAR(body->getLinearVelocity().x, row.expected, 1e-6) << row.mode;
        EXPECT_EQ(body->getLinearVelocity().y, 0.0f);
        // Forces last one step only.
        engine.step();
        EXPECT_NEAR(body->getLinearVelocity().x, row.expected, 1e-6) << row.mode;
    }
}

TEST(PhysicsEngineBodies, ForceAtPositionTurnsAboutTheCentreOfMass)
{
    Engine engine;
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(1, 0, 0)));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setAngularDamping(0);
    // Equal moments make the result independent of the axes' orientation, and the mass keeps its
    // default of 1, so the linear impulse of 3 shows up as a speed of 3.
    body->setMassSpaceInertiaTensor(PxVec3(2, 2, 2));
    // An impulse acts at once: the velocities below are read without a step in between.
    PxRigidBodyExt::addForceAtPos(*body, PxVec3(0, 0, 3), PxVec3(1, 1, 0), PxForceMode::eIMPULSE);
    // Impulse 3 along Z at (0, 1, 0) from the centre: torque impulse (3, 0, 0), inertia 2.
    EXPECT_NEAR(body->getLinearVelocity().z, 3.0f, 1e-6);
    EXPECT_NEAR(body->getAngularVelocity().x, 1.5f, 1e-6);
    const PxVec3 v = PxRigidBodyExt::getVelocityAtPos(*body, PxVec3(1, 0, 1));
    // ω × r with ω = (1.5, 0, 0), r = (0, 0, 1): (0, −1.5, 0).
    EXPECT_NEAR(v.y, -1.5f, 1e-6);
    EXPECT_NEAR(v.z, 3.0f, 1e-6);
}

// Bullet's body frame is the centre of mass: the actor's pose and its shapes must not move
// when the centre is set, and the body turns about the new centre.
TEST(PhysicsEngineBodies, CentreOfMassPoseKeepsTheActorAndTurnsAboutTheCentre)
{
    Engine engine;
    PxShape* shape = nullptr;
    PxRigidDynamic* body = engine.addDynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(2, 3, 4)), &shape);
    // The shape is placed off the actor's origin, so its bounds centre at x = 2.5 shows whether
    // setting the centre of mass moved the shape.
    shape->setLocalPose(PxTransform(PxVec3(0.5f, 0, 0)));
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setAngularDamping(0);
    // Lifts the speed limit well above the 2 rad/s used below, so that it cannot shorten the turn.
    body->setMaxAngularVelocity(100);
    // The offset is joined with a rotation, so a layer that converts just the position between the
    // two frames would return a turned actor pose.
    const PxTransform cmass(PxVec3(1, 0, 0), PxQuat(0.3f, PxVec3(0, 0, 1)));
    body->setCMassLocalPose(cmass);
    EXPECT_NEAR((body->getGlobalPose().p - PxVec3(2, 3, 4)).magnitude(), 0.0f, 1e-6);
    EXPECT_NEAR(body->getGlobalPose().q.w, 1.0f, 1e-6);
    EXPECT_NEAR(body->getCMassLocalPose().p.x, 1.0f, 1e-6);
    EXPECT_NEAR(body->getWorldBounds(1.0f).getCenter().x, 2.5f, 1e-5);
    body->setAngularVelocity(PxVec3(0, 2, 0));
    for (int i = 0; i < 30; ++i)
        engine.step();
    const PxTransform pose = body->getGlobalPose();
    // The centre lies at (2, 3, 4) + (1, 0, 0) and has no linear velocity, so it must stay at (3,
    // 3, 4) while the actor's origin circles around it.
    const PxVec3 centre = pose.transform(cmass.p);
    EXPECT_NEAR((centre - PxVec3(3, 3, 4)).magnitude(), 0.0f, 1e-4);
    // The angle is 2·acos|w|: fabs because q and -q are the same rotation, min because rounding
    // can push w just past 1, where acos gives NaN. Thirty steps at 2 rad/s make 1 radian.
    EXPECT_NEAR(2.0f * std::acos(std::min(1.0f, std::fabs(pose.q.w))), 2.0f * 30 * kDt, 1e-3);
}

TEST(PhysicsEngineBodies, MassHelpersMatchClosedForms)
{
    Engine engine;
    PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform());
    body->createShape(PxBoxGeometry(1, 2, 3), *engine.material)->setLocalPose(PxTransform(PxVec3(4, 0, 0)));
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*body, 2.0f));
    // The geometry takes half extents, so sides of 2, 4 and 6 give a volume of 48 and, at density
    // 2, a mass of 96.
    const float mass = 2.0f * 2 * 4 * 6;
    EXPECT_FLOAT_EQ(body->getMass(), mass);
    EXPECT_NEAR((body->getCMassLocalPose().p - PxVec3(4, 0, 0)).magnitude(), 0.0f, 1e-5);
    // A box's principal moments m/3 (b² + c²), in some order of the axes.
    std::vector<float> moments = {body->getMassSpaceInertiaTensor().x, body->getMassSpaceInertiaTensor().y,
                                  body->getMassSpaceInertiaTensor().z};
    // Sorting removes the order of the principal axes, which the test leaves open. The sorted
    // moments are 160, 320 and 416.
    std::sort(moments.begin(), moments.end());
    EXPECT_NEAR(moments[0], mass / 3 * (1 + 4), 1e-3);
    EXPECT_NEAR(moments[1], mass / 3 * (1 + 9), 1e-3);
    EXPECT_NEAR(moments[2], mass / 3 * (4 + 9), 1e-3);
    // This helper takes a total mass, not a density: the body ends at 3 whatever its volume is.
    ASSERT_TRUE(PxRigidBodyExt::setMassAndUpdateInertia(*body, 3.0f));
    EXPECT_FLOAT_EQ(body->getMass(), 3.0f);

    PxRigidDynamic* ball = engine.physics->createRigidDynamic(PxTransform());
    ball->createShape(PxSphereGeometry(0.5f), *engine.material);
    ASSERT_TRUE(PxRigidBodyExt::updateMassAndInertia(*ball, 1000.0f));
    // The volume is 4/3·π·r³ with r³ = 0.125, which gives a mass of about 523.6. A solid sphere's
    // moment is 2/5·m·r², here about 52.4.
    const float ballMass = 1000.0f * 4.0f / 3.0f * float(M_PI) * 0.125f;
    EXPECT_NEAR(ball->getMass(), ballMass, 1e-2);
    EXPECT_NEAR(ball->getMassSpaceInertiaTensor().y, 0.4f * ballMass * 0.25f, 1e-3);
    // Neither body was added to the scene, so Engine's destructor would not release them.
    body->release();
    ball->release();
}

TEST(PhysicsEngineBodies, KinematicTargetsMoveOverTheStepAndGiveVelocity)
{
    Engine engine;
    PxRigidDynamic* body = engine.physics->createRigidDynamic(PxTransform(PxVec3(0, 1, 0)));
    body->createShape(PxBoxGeometry(1, 0.2f, 1), *engine.material);
    // The flag is set before the body joins the scene, so it is kinematic from its first step.
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
    engine.scene->addActor(*body);
    const PxTransform target(PxVec3(0.5f, 1, 0), PxQuat(0.1f, PxVec3(0, 1, 0)));
    body->setKinematicTarget(target);
    PxTransform read;
    // The target can be read back until a step consumes it; before that step the body has not
    // moved.
    EXPECT_TRUE(body->getKinematicTarget(read));
    engine.step();
    EXPECT_NEAR((body->getGlobalPose().p - target.p).magnitude(), 0, 1e-6);
    // The velocity comes from the distance divided by the step: 0.5 in 1/60 s is 30 along X, and
    // 0.1 rad is 6 rad/s about Y.
    EXPECT_NEAR(body->getLinearVelocity().x, 0.5f / kDt, 1e-2);
    EXPECT_NEAR(body->getAngularVelocity().y, 0.1f / kDt, 1e-2);
    EXPECT_FALSE(body->getKinematicTarget(read)) << "a target is used up by its step";
    // Without a new target the body stays and does not fall.
    engine.step();
    EXPECT_NEAR((body->getGlobalPose().p - target.p).magnitude(), 0, 1e-6);
    // Back to dynamic, it falls.
    body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, false);
    engine.step();
    // After the switch back, gravity must act in the very next step.
    EXPECT_LT(body->getGlobalPose().p.y, 1.0f);
}

TEST(PhysicsEngineBodies, BodiesFallAsleepAndWake)
{
    Engine engine;
    engine.addStatic(PxBoxGeometry(10, 1, 10), PxTransform(PxVec3(0, -1, 0)));
    // The box starts 0.02 above its resting height, so it settles almost at once and the time to
    // sleep is nearly all wake counter.
    PxRigidDynamic* body = engine.addDynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0.52f, 0)));
    EXPECT_FALSE(body->isSleeping());
    EXPECT_FLOAT_EQ(body->getWakeCounter(), 0.4f);
    int steps = 0;
    // The bound of 600 steps ends the loop if the body does not fall asleep; the test then fails
    // instead of hanging.
    while (!body->isSleeping() && steps < 600)
    {
        engine.step();
        ++steps;
    }
    EXPECT_TRUE(body->isSleeping());
    // At rest from the first steps: asleep after about the wake counter's 0.4 s.
    EXPECT_LT(steps, 120);
    EXPECT_EQ(body->getWakeCounter(), 0.0f);
    // Waking must refill the counter to its full 0.4, since it reached 0 when the body fell
    // asleep.
    body->wakeUp();
    EXPECT_FALSE(body->isSleeping());
    EXPECT_FLOAT_EQ(body->getWakeCounter(), 0.4f);
    body->putToSleep();
    EXPECT_TRUE(body->isSleeping());
    body->setLinearVelocity(PxVec3(1, 0, 0));
    EXPECT_FALSE(body->isSleeping()) << "a velocity wakes the body";
}

TEST(PhysicsEngineBodies, SolverCountsAndVelocityLimitsAreKept)
{
    Engine engine;
    PxRigidDynamic* body = engine.addDynamic(PxSphereGeometry(0.5f), PxTransform());
    PxU32 position = 0, velocity = 0;
    // The counts read here are the defaults. HandWorld uses the same 4 iterations, so a change of
    // this default has to be made there too.
    body->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(velocity, 1u);
    body->setSolverIterationCounts(12, 3);
    body->getSolverIterationCounts(position, velocity);
    EXPECT_EQ(position, 12u);
    EXPECT_EQ(velocity, 3u);
    engine.errors.clear();
    // Zero position iterations are out of range and refused with one report.
    body->setSolverIterationCounts(0, 1);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 1);
    body->setMaxDepenetrationVelocity(3.0f);
    EXPECT_EQ(body->getMaxDepenetrationVelocity(), 3.0f);
    body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
    body->setMaxAngularVelocity(5.0f);
    body->setAngularDamping(0);
    // The speed set is ten times the limit. It is read after a step, so the test covers the limit
    // as stepping applies it.
    body->setAngularVelocity(PxVec3(0, 50, 0));
    engine.step();
    EXPECT_NEAR(body->getAngularVelocity().magnitude(), 5.0f, 1e-4);
}

// ---- Stepping and threads ---------------------------------------------------------------------

// A pile of boxes stepped with 8 workers and with none gives the same bits.
TEST(PhysicsEngineScene, WorkerCountDoesNotChangeTheSteps)
{
    auto run = [](unsigned workers) {
        Engine engine(workers);
        engine.addStatic(PxBoxGeometry(20, 1, 20), PxTransform(PxVec3(0, -1, 0)));
        std::vector<PxRigidDynamic*> bodies;
        for (int i = 0; i < 40; ++i)
            bodies.push_back(
                engine.addDynamic(PxBoxGeometry(0.4f, 0.4f, 0.4f), PxTransform(PxVec3(0.13f * (i % 5), 0.5f + 0.9f * i, 0.07f * (i % 3)))));
        for (int i = 0; i < 200; ++i)
            engine.step();
        std::vector<PxTransform> poses;
        for (PxRigidDynamic* body : bodies)
            poses.push_back(body->getGlobalPose());
        // At least one task per step must pass through the dispatcher, or comparing worker counts
        // would prove nothing.
        EXPECT_GE(engine.dispatcher.submitted.load(), 200);
        return poses;
    };
    // The first run's Engine is destroyed when the lambda returns, before the second begins; two
    // foundations cannot exist together.
    const std::vector<PxTransform> none = run(0), eight = run(8);
    ASSERT_EQ(none.size(), eight.size());
    for (size_t i = 0; i < none.size(); ++i)
    {
        // Comparing bytes is stricter than comparing numbers: even 0.0 and -0.0 would count as
        // different.
        EXPECT_EQ(std::memcmp(&none[i], &eight[i], sizeof(PxTransform)), 0) << i;
    }
}

// Counts how often it is run. A plain int is enough because ManualDispatcher runs tasks on the
// test's own thread.
struct CountingTask final : PxLightCpuTask
{
    void run() override { ++runs; }
    const char* getName() const override { return "Completion Task"; }
    int runs = 0;
};

// The step runs as a task; the completion task runs once the step is over; the step's
// changes to the actors are refused until results are fetched.
TEST(PhysicsEngineScene, StepRunsAsTasksAndRefusesReleasesInFlight)
{
    ManualDispatcher dispatcher;
    CountingAllocator allocator;
    RecordingErrors errors;
    PxFoundation* foundation = PxCreateFoundation(kPxPhysicsVersion, allocator, errors);
    PxPhysics* physics = PxCreateBasePhysics(kPxPhysicsVersion, *foundation, PxTolerancesScale());
    PxSceneDesc desc(physics->getTolerancesScale());
    desc.gravity = PxVec3(0, -10, 0);
    desc.filterShader = SolveAllShader;
    desc.cpuDispatcher = &dispatcher;
    PxScene* scene = physics->createScene(desc);
    PxMaterial* material = physics->createMaterial(0.5f, 0.5f, 0);
    PxRigidDynamic* body = physics->createRigidDynamic(PxTransform(PxVec3(0, 10, 0)));
    PxShape* shape = body->createShape(PxSphereGeometry(1), *material);
    scene->addActor(*body);

    // Lives on the stack and is referred to by the step, so it must outlast the runAll call below.
    CountingTask completion;
    // Ties the task to the scene's task manager with no follower and gives it a first reference,
    // which the test holds.
    completion.setContinuation(*scene->getTaskManager(), nullptr);
    scene->simulate(0.1f, &completion);
    // Gives up the test's reference after simulate has taken its own. Before simulate the task
    // would have been let go too early; without this line it would not be submitted when the step
    // ends.
    completion.removeReference();
    EXPECT_EQ(completion.runs, 0);
    // Only the step may be waiting: the completion task is held back by the step's reference.
    ASSERT_EQ(dispatcher.pending.size(), 1u);
    // Asks without waiting. A blocking call here would not return, since the step runs nowhere but
    // in runAll, on this same thread.
    EXPECT_FALSE(scene->fetchResults(false));

    errors.clear();
    // Three changes in flight are refused with one report each, and nothing is postponed: the
    // actor and shape stay valid, as the counts after them show.
    body->release();
    shape->release();
    scene->removeActor(*body);
    EXPECT_EQ(errors.count(PxErrorCode::eINVALID_OPERATION), 3);
    EXPECT_EQ(scene->getNbActors(PxActorTypeSelectionFlags(PxActorTypeSelectionFlag::eRIGID_DYNAMIC)), 1u);
    EXPECT_EQ(body->getNbShapes(), 1u);

    dispatcher.runAll(); // the step, then the completion task it released
    EXPECT_EQ(completion.runs, 1);
    EXPECT_TRUE(scene->fetchResults(true));
    // One step of 0.1 s at gravity 10 first gives a speed of 1 and then moves 0.1 with it, so the
    // body is at 9.9.
    EXPECT_NEAR(body->getGlobalPose().p.y, 10.0f - 10.0f * 0.1f * 0.1f, 1e-5);
    // The same call that was refused in flight is accepted now that the results are fetched; the
    // live count of zero at the end confirms it.
    body->release();
    scene->release();
    physics->release();
    foundation->release();
    EXPECT_EQ(allocator.live.load(), 0);
}

TEST(PhysicsEngineScene, DescriptionsAndRegionsAreChecked)
{
    Engine engine;
    // One description is mended step by step, so each refusal has a single cause: first the
    // missing shader, then the NaN gravity with the shader in place.
    PxSceneDesc desc(engine.physics->getTolerancesScale());
    desc.cpuDispatcher = &engine.dispatcher;
    engine.errors.clear();
    EXPECT_EQ(engine.physics->createScene(desc), nullptr) << "no filter shader";
    desc.filterShader = SolveAllShader;
    desc.gravity = PxVec3(0, kNaN, 0);
    EXPECT_EQ(engine.physics->createScene(desc), nullptr) << "NaN gravity";
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 2);
    desc.gravity = PxVec3(0, -9.81f, 0);
    desc.broadPhaseType = PxBroadPhaseType::eMBP;
    desc.flags = PxSceneFlags(PxU32(0x4 | 0x10 | 0x20 | 0x40 | 0x200));
    PxScene* scene = engine.physics->createScene(desc);
    ASSERT_NE(scene, nullptr);
    // The five flags joined make 0x274, so the scene must hand back exactly what it was given,
    // with none added or dropped.
    EXPECT_EQ(static_cast<PxU32>(scene->getFlags()), 0x274u);
    for (int i = 0; i < 4; ++i)
    {
        PxBroadPhaseRegion region;
        region.bounds = {PxVec3(float(i), -10, 0), PxVec3(float(i + 1), 10, 1)};
        scene->addBroadPhaseRegion(region, false);
    }
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 4u);
    for (PxU32 i = 0; i < 4; ++i)
        EXPECT_TRUE(scene->removeBroadPhaseRegion(i));
    EXPECT_EQ(scene->getNbBroadPhaseRegions(), 0u);
    // Engine's destructor knows just its own scene, so this second one is released here.
    scene->release();
    // The sweep-and-prune scene keeps no regions.
    PxBroadPhaseRegion region;
    region.bounds = {PxVec3(0, 0, 0), PxVec3(1, 1, 1)};
    engine.errors.clear();
    engine.scene->addBroadPhaseRegion(region, false);
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_OPERATION), 1);
    EXPECT_EQ(engine.scene->getNbBroadPhaseRegions(), 0u);
}

// ---- The layer against the same world built in Bullet by hand -------------------------------

// Bullet driven directly with the settings the layer gives its world and bodies.
struct HandWorld
{
    HandWorld()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.setForceUpdateAllAabbs(false);
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        world.getSolverInfo().m_numIterations = 4;
    }
    ~HandWorld()
    {
        // The bodies vector is declared after the world and so is destroyed before it; without the
        // removal the world's destructor would reach bodies already freed.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
    // Bullet multiplies velocity by (1 - d)^dt, while the layer divides by 1 + c·dt. Solving for d
    // gives this expression: c = 0.5 at 1/60 s gives d of about 0.392, and one step then scales by
    // 0.99174, which is 1/(1 + 0.5/60).
    static float Damping(float c) { return c > 0 ? 1.0f - std::pow(1.0f + c * kDt, -1.0f / kDt) : 0.0f; }
    btRigidBody* add(btCollisionShape* shape, const btTransform& pose, float mass, float friction, bool kinematic = false)
    {
        // The vectors own the shape, the compound and the body, so callers pass new objects and
        // must not delete them.
        shapes.emplace_back(shape);
        auto* compound = new btCompoundShape(true);
        compounds.emplace_back(compound);
        compound->addChildShape(btTransform::getIdentity(), shape);
        // The inertia is fixed at 1 on each axis and not computed from the shape. There is no
        // motion state, so the pose is set and read on the body itself.
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, mass > 0 ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
        info.m_friction = friction;
        auto* body = new btRigidBody(info);
        bodies.emplace_back(body);
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        body->setWorldTransform(pose);
        // The interpolation pose starts equal to the world pose, so a kinematic body has no false
        // velocity in its first step.
        body->setInterpolationWorldTransform(pose);
        if (mass > 0 || kinematic)
        {
            // This is the speed at which v²/2 equals 0.005, that is 0.1.
            const float sleep = std::sqrt(2.0f * 0.005f);
            body->setSleepingThresholds(sleep, sleep);
            body->setDamping(0, 0);
        }
        if (kinematic)
        {
            body->setMassProps(0, btVector3(0, 0, 0));
            body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        }
        btVector3 minimum, maximum;
        compound->getAabb(btTransform::getIdentity(), minimum, maximum);
        const btVector3 size = maximum - minimum;
        // The swept sphere has to fit inside the body: a cube of side 1 gets a radius of 0.4.
        body->setCcdSweptSphereRadius(0.4f * std::min(size.x(), std::min(size.y(), size.z())));
        // Both masks are given so that all bodies meet each other, instead of the groups Bullet
        // picks by itself for static and moving bodies.
        world.addRigidBody(body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
        if (kinematic)
        {
            // A kinematic body is moved from outside, so it must not fall asleep between targets.
            body->forceActivationState(DISABLE_DEACTIVATION);
            body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
            body->setGravity(btVector3(0, 0, 0));
        }
        else if (mass > 0)
        {
            // A dynamic body starts awake with its sleep timer at zero, so falling asleep does not
            // depend on how it was set up.
            body->forceActivationState(ACTIVE_TAG);
            body->setDeactivationTime(0);
        }
        return body;
    }
    // The defaults are those of a fresh layer body, linear 0 and angular 0.05. Bodies with no
    // inverse mass, static or kinematic, are not damped.
    void step(float linearDamping = 0, float angularDamping = 0.05f)
    {
        for (auto& body : bodies)
        {
            if (body->getInvMass() > 0)
                body->setDamping(std::min(1.0f, Damping(linearDamping)), std::min(1.0f, Damping(angularDamping)));
        }
        // Zero substeps makes Bullet take one step of exactly the length given, with no stored
        // remainder and no interpolated poses.
        world.stepSimulation(kDt, 0, kDt);
    }
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    // The world keeps pointers to the four members above, so it is declared after them and
    // destroyed before them.
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &configuration};
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCompoundShape>> compounds;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
};

btBoxShape* HandBox(float x, float y, float z)
{
    auto* box = new btBoxShape(btVector3(x, y, z));
    // The margin is 0.04 but at most a fifth of the smallest half extent: the wall of 0.05 gets
    // 0.01, the cube of 0.5 gets 0.04. The outer size stays the same.
    box->setMargin(std::min(0.04f, 0.2f * std::min(x, std::min(y, z))));
    return box;
}

PxTransform PoseOf(const btRigidBody& body)
{
    // Bullet's pose is that of the centre of mass. It can stand for the actor's pose because the
    // single child sits at the identity and no row moves the centre.
    const btTransform& t = body.getWorldTransform();
    return PxTransform(PxVec3(t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z()),
                       PxQuat(t.getRotation().x(), t.getRotation().y(), t.getRotation().z(), t.getRotation().w()));
}

void ExpectSamePose(const PxTransform& a, const PxTransform& b, const char* row, int step)
{
    EXPECT_NEAR(a.p.x, b.p.x, 1e-6) << row << " step " << step;
    EXPECT_NEAR(a.p.y, b.p.y, 1e-6) << row << " step " << step;
    EXPECT_NEAR(a.p.z, b.p.z, 1e-6) << row << " step " << step;
    // The absolute value accepts q and -q, which are one rotation. Near 1 the product hardly
    // changes with the angle, so a tolerance of 1e-6 allows about 0.003 rad.
    const float dot = std::fabs(a.q.x * b.q.x + a.q.y * b.q.y + a.q.z * b.q.z + a.q.w * b.q.w);
    EXPECT_NEAR(dot, 1.0f, 1e-6) << row << " step " << step;
}

TEST(PhysicsEngineTrajectories, MatchBulletDrivenDirectly)
{
    // Every rotation is built twice, once in each library's type, from the same axis and angle;
    // both must be changed together.
    const btQuaternion slope(btVector3(0, 0, 1), 0.35f);
    const PxQuat pxSlope(0.35f, PxVec3(0, 0, 1));
    const btQuaternion tilt(btVector3(1, 0, 1).normalized(), 0.2f);
    const PxQuat pxTilt(0.2f, PxVec3(1, 0, 1).getNormalized());
    // layer and hand build the same scene on either side and return the body to compare. perStep,
    // if set, runs before both sides step. The two damping values go to the hand-built side alone,
    // so they must repeat what layer sets on its own body.
    struct Row
    {
        const char* name;
        std::function<PxRigidDynamic*(Engine&)> layer;
        std::function<btRigidBody*(HandWorld&)> hand;
        std::function<void(Engine&, PxRigidDynamic&, HandWorld&, btRigidBody&, int)> perStep;
        float linearDamping = 0, angularDamping = 0.05f;
    };
    std::vector<Row> rows;
    rows.push_back({"box settling",
                    [&](Engine& e) {
                        e.addStatic(PxBoxGeometry(20, 1, 20), PxTransform(PxVec3(0, -1, 0)));
                        return e.addDynamic(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 2, 0), pxTilt));
                    },
                    [&](HandWorld& h) {
                        h.add(HandBox(20, 1, 20), btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)), 0, 0.5f);
                        // Bullet multiplies the two frictions, so 0.5 and 1.0 give 0.5, the same
                        // as the layer's average of 0.5 and 0.5.
                        return h.add(HandBox(0.5f, 0.5f, 0.5f), btTransform(tilt, btVector3(0, 2, 0)), 1, 1.0f);
                    },
                    nullptr});
    rows.push_back({"sphere rolling down a slope",
                    [&](Engine& e) {
                        e.addStatic(PxBoxGeometry(20, 1, 20), PxTransform(PxVec3(0, -1, 0), pxSlope));
                        PxRigidDynamic* body = e.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 0.6f, 0)));
                        // The hand-built body has no limit on its spin, so the layer's is raised
                        // out of reach for the long roll.
                        body->setMaxAngularVelocity(1e6f);
                        return body;
                    },
                    [&](HandWorld& h) {
                        h.add(HandBox(20, 1, 20), btTransform(slope, btVector3(0, -1, 0)), 0, 0.5f);
                        return h.add(new btSphereShape(0.5f), btTransform(btQuaternion::getIdentity(), btVector3(0, 0.6f, 0)), 1, 1.0f);
                    },
                    nullptr});
    rows.push_back({"kinematic targets",
                    [&](Engine& e) {
                        PxRigidDynamic* body = e.physics->createRigidDynamic(PxTransform(PxVec3(0, 1, 0)));
                        body->createShape(PxBoxGeometry(1, 0.2f, 1), *e.material);
                        body->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, true);
                        e.scene->addActor(*body);
                        return body;
                    },
                    [&](HandWorld& h) {
                        return h.add(HandBox(1, 0.2f, 1), btTransform(btQuaternion::getIdentity(), btVector3(0, 1, 0)), 0, 1.0f, true);
                    },
                    [](Engine&, PxRigidDynamic& body, HandWorld&, btRigidBody& hand, int n) {
                        const PxTransform target(PxVec3(0.01f * n, 1.0f + 0.3f * std::sin(0.05f * n), 0),
                                                 PxQuat(0.02f * n, PxVec3(0, 1, 0)));
                        body.setKinematicTarget(target);
                        // The old pose is saved before the new one is set, because Bullet takes a
                        // kinematic body's velocity from the difference. In the other order the
                        // difference, and the velocity, would be zero.
                        hand.setInterpolationWorldTransform(hand.getWorldTransform());
                        hand.setWorldTransform(btTransform(btQuaternion(target.q.x, target.q.y, target.q.z, target.q.w),
                                                           btVector3(target.p.x, target.p.y, target.p.z)));
                    }});
    rows.push_back({"damping",
                    [&](Engine& e) {
                        PxRigidDynamic* body = e.addDynamic(PxSphereGeometry(0.5f), PxTransform(PxVec3(0, 50, 0)));
                        body->setLinearDamping(0.5f);
                        body->setAngularDamping(0.3f);
                        body->setLinearVelocity(PxVec3(3, 0, 1));
                        body->setAngularVelocity(PxVec3(0, 2, 0));
                        return body;
                    },
                    [&](HandWorld& h) {
                        btRigidBody* body =
                            h.add(new btSphereShape(0.5f), btTransform(btQuaternion::getIdentity(), btVector3(0, 50, 0)), 1, 1);
                        body->setLinearVelocity(btVector3(3, 0, 1));
                        body->setAngularVelocity(btVector3(0, 2, 0));
                        return body;
                    },
                    nullptr, 0.5f, 0.3f});
    rows.push_back({"gravity off",
                    [&](Engine& e) {
                        PxRigidDynamic* body = e.addDynamic(PxBoxGeometry(0.3f, 0.3f, 0.3f), PxTransform(PxVec3(0, 5, 0)));
                        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
                        body->setLinearVelocity(PxVec3(1, 0.5f, 0));
                        body->setAngularVelocity(PxVec3(0.5f, 1, 0));
                        return body;
                    },
                    [&](HandWorld& h) {
                        btRigidBody* body =
                            h.add(HandBox(0.3f, 0.3f, 0.3f), btTransform(btQuaternion::getIdentity(), btVector3(0, 5, 0)), 1, 1);
                        // Set after add, because adding the body to the world gave it the world's
                        // gravity.
                        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                        body->setGravity(btVector3(0, 0, 0));
                        body->setLinearVelocity(btVector3(1, 0.5f, 0));
                        body->setAngularVelocity(btVector3(0.5f, 1, 0));
                        return body;
                    },
                    nullptr});
    rows.push_back({"continuous detection through a thin wall",
                    [&](Engine& e) {
                        e.addStatic(PxBoxGeometry(0.05f, 3, 3), PxTransform(PxVec3(5, 0, 0)));
                        PxRigidDynamic* body = e.addDynamic(PxSphereGeometry(0.1f), PxTransform(PxVec3(0, 0, 0)));
                        body->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, true);
                        body->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, true);
                        // At 240 the sphere moves 4 per step: from 4 it would land at 8, past the
                        // wall of thickness 0.1 at 5, unless the path between is swept.
                        body->setLinearVelocity(PxVec3(240, 0, 0));
                        return body;
                    },
                    [&](HandWorld& h) {
                        h.add(HandBox(0.05f, 3, 3), btTransform(btQuaternion::getIdentity(), btVector3(5, 0, 0)), 0, 0.5f);
                        // Bullet sweeps a body of one convex shape itself: the sphere without a compound.
                        btRigidBody* body = h.add(new btSphereShape(0.1f), btTransform::getIdentity(), 1, 1);
                        // The sphere just added is the last entry in shapes. Its compound is no
                        // longer used by the body but stays owned by the vector.
                        body->setCollisionShape(h.shapes.back().get());
                        // The shape was replaced after the body joined the world, so its bounds
                        // are brought up to date by hand.
                        h.world.updateSingleAabb(body);
                        body->setFlags(body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
                        body->setGravity(btVector3(0, 0, 0));
                        // Zero would turn the sweep off in Bullet; a tiny threshold keeps it on
                        // for practically any motion.
                        body->setCcdMotionThreshold(1e-7f);
                        body->setLinearVelocity(btVector3(240, 0, 0));
                        return body;
                    },
                    nullptr});
    for (const Row& row : rows)
    {
        // The row's name selects the scene flag and the looser comparison, so renaming this row
        // changes how it is tested. The same holds for the box settling check below.
        const bool ccd = std::string(row.name).find("continuous") != std::string::npos;
        Engine engine(0, SolveAllShader, ccd ? static_cast<PxU32>(PxSceneFlag::eENABLE_CCD) : 0u);
        PxRigidDynamic* body = row.layer(engine);
        // Declared after the Engine and so destroyed before it, while the foundation, and the
        // allocator behind it, still exist.
        HandWorld hand;
        btRigidBody* handBody = row.hand(hand);
        for (int n = 1; n <= 300; ++n)
        {
            if (row.perStep)
                row.perStep(engine, *body, hand, *handBody, n);
            engine.step();
            hand.step(row.linearDamping, row.angularDamping);
            if (ccd)
            {
                // Bullet stops its convex body at the sweep's hit as the layer stops its compound:
                // the same place within a sweep radius, not the same bits.
                if (n == 300)
                {
                    EXPECT_NEAR(body->getGlobalPose().p.x, PoseOf(*handBody).p.x, 0.1f);
                }
            }
            else if (n % 50 == 0 || n == 1)
            {
                ExpectSamePose(body->getGlobalPose(), PoseOf(*handBody), row.name, n);
            }
            // Stops at the first difference, since later poses would differ as well. The failure
            // state belongs to the whole test, so the rows after a failed one stop after one step.
            if (::testing::Test::HasFailure())
                break;
        }
        if (ccd)
        {
            EXPECT_LT(body->getGlobalPose().p.x, 5.0f) << "the fast sphere stops at the wall";
        }
        if (std::string(row.name) == "box settling")
        {
            // Agreement alone could mean that both sides are wrong, so the box must also rest at
            // its half height above the floor.
            EXPECT_NEAR(body->getGlobalPose().p.y, 0.5f, 0.05f);
        }
    }
}

} // namespace MORIX_TEST_LOCAL
