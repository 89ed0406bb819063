// The engine's vehicle library: the suspension rays of one batch over a box, a ramp and a
// height field against Bullet's own ray test (a collision world built by hand from the same
// boxes), the closed forms of the box and ramp planes and NumPy's height-field surface; wheels
// over nothing are in the air; the batch refuses rays past its buffer; the inputs refuse values
// that are not finite.
#include "PlatformLayers/PhysicsEngine/Vehicle/PhysicsEngineVehicle.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "PlatformLayers/PhysicsEngine/Tests/PhysicsEngineTestSupport.h"

namespace physx_test
{
namespace
{
// Sits in the upper half of word2, the half that SkipOwnVehicle compares; the lower 16 bits play
// no part in the match.
constexpr PxU32 kOwnTag = 1u << 16;

// Drops a shape when its word2 shares a non-zero upper half with the ray's. A ray tagged 1 << 16
// passes through a box tagged 1 << 16 (1 == 1) but is blocked by a shape whose word2 is 0.
PxQueryHitType::Enum SkipOwnVehicle(PxFilterData query, PxFilterData object, const void*, PxU32, PxHitFlags&)
{
    // The non-zero test comes first so that an untagged ray still hits untagged shapes: 0 == 0
    // alone would skip them.
    return (query.word2 >> 16) != 0 && (query.word2 >> 16) == (object.word2 >> 16) ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

// Feeds the text to the reference script on its standard input and returns what it prints, one
// entry per line with the newline kept. If the pipe cannot be opened the result is empty, which
// the caller notices by comparing counts.
std::vector<std::string> HeightReference(const std::string& input)
{
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/morix_vehicle_heights_XXXXXX";
    const int fd = mkstemp(path);
    FILE* file = fdopen(fd, "w");
    std::fputs(input.c_str(), file);
    // Flushes the text and closes the descriptor that fdopen took over; the script must not start
    // before this or it could read a partial file.
    std::fclose(file);
    const std::string command = std::string("/usr/bin/python3 ") + MORIX_MESH_REFERENCE + " heights < " + path;
    FILE* pipe = popen(command.c_str(), "r");
    std::vector<std::string> lines;
    char buffer[512];
    while (pipe != nullptr && std::fgets(buffer, sizeof(buffer), pipe) != nullptr)
        lines.emplace_back(buffer);
    if (pipe != nullptr)
        pclose(pipe);
    // Comes after pclose, which waits for the script to end, so the input stays in place while it
    // is being read.
    unlink(path);
    return lines;
}

// A batch query together with the memory it writes into. The descriptor holds raw pointers to the
// vectors' storage, so neither vector may be resized while the batch lives.
struct BatchBuffers
{
    explicit BatchBuffers(PxScene& scene, PxU32 capacity) : results(capacity), hits(capacity)
    {
        PxBatchQueryDesc desc;
        desc.queryMemory.userRaycastResultBuffer = results.data();
        desc.queryMemory.userRaycastTouchBuffer = hits.data();
        // Both sizes count elements, not bytes, and match the lengths the vectors were constructed
        // with.
        desc.queryMemory.raycastResultBufferSize = capacity;
        desc.queryMemory.raycastTouchBufferSize = capacity;
        desc.preFilterShader = &SkipOwnVehicle;
        batch = scene.createBatchQuery(desc);
    }
    // The body runs before the vectors are destroyed, so the batch goes while its buffers still
    // exist. Declare the object after the Engine, as the tests do, so that the scene is still
    // there too.
    ~BatchBuffers() { batch->release(); }
    std::vector<PxRaycastQueryResult> results;
    std::vector<PxRaycastHit> hits;
    PxBatchQuery* batch = nullptr;
};

// A vehicle on the actor with wheels at the offsets (from the centre of mass), radius 0.5,
// compression 1 and droop 3: rays from 1.5 above the offset, 5 long.
PxVehicleNoDrive* MakeVehicle(PxPhysics& physics, PxRigidDynamic& actor, const std::vector<PxVec3>& offsets)
{
    // Only a carrier for the settings: setup hands them to the vehicle, which is later read
    // through its own mWheelsSimData, and the carrier is freed before returning. The caller owns
    // the vehicle and must call free on it.
    PxVehicleWheelsSimData* sim = PxVehicleWheelsSimData::allocate(static_cast<PxU32>(offsets.size()));
    for (PxU32 i = 0; i < offsets.size(); ++i)
    {
        PxVehicleSuspensionData suspension;
        // These lengths and the wheel radius fix the ray: it starts compression + radius = 1 + 0.5
        // = 1.5 above the offset and runs compression + droop + 2r = 1 + 3 + 1 = 5. The expected
        // values in the tests repeat those sums, so change them together.
        suspension.mMaxCompression = 1.0f;
        suspension.mMaxDroop = 3.0f;
        suspension.mSpringStrength = 1000.0f;
        suspension.mSprungMass = 10.0f;
        sim->setSuspensionData(i, suspension);
        PxVehicleWheelData wheel;
        wheel.mRadius = 0.5f;
        wheel.mMOI = 1.0f;
        sim->setWheelData(i, wheel);
        sim->setSuspTravelDirection(i, PxVec3(0, -1, 0));
        sim->setWheelCentreOffset(i, offsets[i]);
        sim->setSuspForceAppPointOffset(i, offsets[i]);
        sim->setTireForceAppPointOffset(i, offsets[i]);
        // The tag travels in word2, the only word SkipOwnVehicle reads. It takes effect only if
        // the car's shape carries the same upper half.
        sim->setSceneQueryFilterData(i, PxFilterData(0, 1, kOwnTag, 0));
    }
    PxVehicleNoDrive* vehicle = PxVehicleNoDrive::allocate(static_cast<PxU32>(offsets.size()));
    vehicle->setup(&physics, &actor, *sim);
    vehicle->setToRestState();
    sim->free();
    return vehicle;
}

// The twelve triangles of a box at a pose, outward.
void AddBoxTriangles(btTriangleMesh& mesh, const PxVec3& half, const PxTransform& pose)
{
    // The index bits choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. Corner 5 (binary
    // 101) is (+x, -y, +z).
    const auto corner = [&](int i) {
        const PxVec3 local((i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y, (i & 4) ? half.z : -half.z);
        // The pose is baked into the vertices, so the Bullet objects built on these meshes keep
        // their default transform.
        const PxVec3 world = pose.transform(local);
        return btVector3(world.x, world.y, world.z);
    };
    // Each row walks round the rim of one face, which lets the diagonal from its first to its
    // third corner split it into two triangles.
    const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    for (const auto& face : faces)
    {
        mesh.addTriangle(corner(face[0]), corner(face[1]), corner(face[2]));
        mesh.addTriangle(corner(face[0]), corner(face[2]), corner(face[3]));
    }
}

// What one wheel's ray should find. A zero normal means that there is none to compare, as for the
// height-field wheels, whose reference gives only a height.
struct Expected
{
    bool hit;
    PxVec3 point, normal;
};
} // namespace

TEST(PhysicsEngineVehicles, SuspensionRaysMeetBoxesRampsAndHeightFieldsAsBulletAndTheClosedFormsSay)
{
    Engine engine;
    ASSERT_TRUE(PxInitVehicleSDK(*engine.physics));
    const PxBoxGeometry slab(3, 0.5f, 3);
    // Half extents: the ground's top lies at -0.5 + 0.5 = 0 and it spans x from -13 to -7, while
    // the ramp turns about the origin.
    const PxTransform groundPose(PxVec3(-10, -0.5f, 0));
    const float tilt = 0.3f;
    const PxTransform rampPose(PxVec3(0, 0, 0), PxQuat(tilt, PxVec3(0, 0, 1)));
    engine.addStatic(slab, groundPose);
    engine.addStatic(slab, rampPose);

    // A height field of 6 x 5 samples, 1.5 apart, heights within [-0.3, 0.6].
    const PxU32 rows = 6, columns = 5;
    const float spacing = 1.5f, heightScale = 0.01f;
    const PxTransform fieldPose(PxVec3(8, 0, -3));
    // The fixed seed gives the same heights on every run with the same standard library.
    std::mt19937 random(17);
    std::uniform_int_distribution<int> height(-30, 60);
    std::vector<PxHeightFieldSample> samples(rows * columns);
    std::ostringstream input;
    // The script gets the same spacings and height scale as the geometry below, so both build the
    // same surface.
    input << "f " << rows << " " << columns << " 1 " << spacing << " " << heightScale << " " << spacing << "\n";
    for (PxHeightFieldSample& sample : samples)
    {
        sample.height = static_cast<PxI16>(height(random));
        sample.materialIndex0 = 0x80;
        input << "s " << sample.height << "\n";
    }
    PxHeightFieldDesc desc;
    desc.nbRows = rows;
    desc.nbColumns = columns;
    desc.samples.data = samples.data();
    desc.samples.stride = sizeof(PxHeightFieldSample);
    PxHeightField* field = engine.physics->createHeightField(desc);
    ASSERT_NE(field, nullptr);
    // Six rows make five steps of 1.5 along x, from 8 to 15.5; five columns make four along z,
    // from -3 to 3. The field wheels must stay inside that.
    engine.addStatic(PxHeightFieldGeometry(field, 0, heightScale, spacing, spacing), fieldPose);

    // The car's own box sits in every ray's way and is skipped by its tag.
    PxShape* own = nullptr;
    const PxVec3 carPosition(0, 3, 0);
    // The box's top is at 3 + 0.25 = 3.25 and the rays start at 3 + 1.5 = 4.5, so without the
    // shared tag a ray over the box would stop there and not reach the ground.
    PxRigidDynamic* car = engine.addDynamic(PxBoxGeometry(30, 0.25f, 4), PxTransform(carPosition), &own);
    own->setQueryFilterData(PxFilterData(0, 0, kOwnTag, 0));
    std::vector<PxVec3> offsets;
    for (float x : {-11.0f, -10.0f, -8.5f})
        for (float z : {-1.0f, 1.5f})
            offsets.emplace_back(x, 0, z);
    for (float x : {-1.5f, 0.0f, 1.25f})
        for (float z : {-1.0f, 2.0f})
            offsets.emplace_back(x, 0, z);
    for (float x : {8.7f, 10.6f, 14.9f})
        for (float z : {-2.6f, 2.2f})
            offsets.emplace_back(x, 0, z);
    // Two wheels beyond the ground, the ramp and the field, for the case of a ray that meets
    // nothing.
    offsets.emplace_back(30, 0, 0);
    offsets.emplace_back(-30, 0, 5);
    // 6 + 6 + 6 + 2 = 20 wheels, a full vehicle; one more and allocate would return null.
    ASSERT_EQ(offsets.size(), kPxMaxNbWheels);
    const PxVec3 centre = car->getGlobalPose().transform(car->getCMassLocalPose().p);

    // Bullet's own world of the two boxes, and the closed forms of their top planes.
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    // The boxes as Bullet triangle meshes: its ray test of triangles is exact, where its convex
    // ray test stops within millimetres.
    btTriangleMesh groundTriangles, rampTriangles;
    AddBoxTriangles(groundTriangles, PxVec3(3, 0.5f, 3), groundPose);
    AddBoxTriangles(rampTriangles, PxVec3(3, 0.5f, 3), rampPose);
    // The tree over the triangles is built in this constructor, so both meshes must be filled by
    // now, and they must outlive the shapes that refer to them.
    btBvhTriangleMeshShape groundShape(&groundTriangles, true), rampShape(&rampTriangles, true);
    btCollisionObject ground, ramp;
    ground.setCollisionShape(&groundShape);
    ramp.setCollisionShape(&rampShape);
    world.addCollisionObject(&ground);
    world.addCollisionObject(&ramp);

    std::vector<Expected> expected(offsets.size());
    // Nine significant digits are enough to carry a float through text unchanged, so the script
    // samples the same points as the rays.
    input.precision(9);
    std::vector<size_t> fieldWheels;
    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const PxVec3 origin = centre + offsets[i] + PxVec3(0, 1.5f, 0);
        const PxVec3 end = origin + PxVec3(0, -5, 0);
        // This x range picks out the field wheels. They go to the script because the Bullet world
        // holds only the two boxes. The order of fieldWheels matches the order of the "p" lines,
        // which is how answers find their wheels again.
        if (offsets[i].x > 7 && offsets[i].x < 16)
        {
            fieldWheels.push_back(i);
            input << "p " << offsets[i].x - fieldPose.p.x << " " << offsets[i].z - fieldPose.p.z << "\n";
            continue;
        }
        btCollisionWorld::ClosestRayResultCallback bullet(btVector3(origin.x, origin.y, origin.z), btVector3(end.x, end.y, end.z));
        world.rayTest(bullet.m_rayFromWorld, bullet.m_rayToWorld, bullet);
        expected[i].hit = bullet.hasHit();
        if (!bullet.hasHit())
            continue;
        expected[i].point = PxVec3(bullet.m_hitPointWorld.x(), bullet.m_hitPointWorld.y(), bullet.m_hitPointWorld.z());
        expected[i].normal = PxVec3(bullet.m_hitNormalWorld.x(), bullet.m_hitNormalWorld.y(), bullet.m_hitNormalWorld.z());
        // The planes by hand: the ground's top at y = 0; the ramp's at n.p = 0.5 with
        // n = (-sin t, cos t, 0), met at y = (0.5 + x sin t) / cos t.
        const bool onRamp = std::fabs(offsets[i].x) < 5;
        // At x = 1.25 the ramp gives (0.5 + 1.25 * 0.2955) / 0.9553 = 0.910. The limit of 5 on |x|
        // separates the ramp wheels (-1.5 to 1.25) from the ground wheels (-11 to -8.5).
        const float planeY = onRamp ? (0.5f + offsets[i].x * std::sin(tilt)) / std::cos(tilt) : 0.0f;
        EXPECT_NEAR(expected[i].point.y, planeY, 1e-4f) << "Bullet against the plane, wheel " << i;
        EXPECT_NEAR(expected[i].normal.x, onRamp ? -std::sin(tilt) : 0.0f, 1e-4f) << i;
    }
    const std::vector<std::string> heights = HeightReference(input.str());
    // Stops the test before heights is indexed if the script failed or printed a different number
    // of lines.
    ASSERT_EQ(heights.size(), fieldWheels.size());
    for (size_t k = 0; k < fieldWheels.size(); ++k)
    {
        std::istringstream line(heights[k]);
        float surface;
        line >> surface;
        const size_t i = fieldWheels[k];
        expected[i].hit = true;
        // The offsets serve as world x and z only because the car stands at x = z = 0; moving it
        // sideways would need the centre added here.
        expected[i].point = PxVec3(offsets[i].x, fieldPose.p.y + surface, offsets[i].z);
    }

    BatchBuffers buffers(*engine.scene, 20);
    PxVehicleNoDrive* vehicle = MakeVehicle(*engine.physics, *car, offsets);
    std::vector<PxRaycastQueryResult> slots(20);
    // Must run before PxVehicleUpdates, which turns these hits into wheel results. No simulation
    // step comes between, so the car is still where the expected rays were worked out.
    PxVehicleSuspensionRaycasts(buffers.batch, 1, &vehicle, 20, slots.data());
    std::vector<PxWheelQueryResult> wheels(offsets.size());
    // Points into the storage of wheels, which must keep its size until the update has filled it.
    PxVehicleWheelQueryResult record{wheels.data(), static_cast<PxU32>(wheels.size())};
    PxVehicleDrivableSurfaceToTireFrictionPairs* pairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
    const PxMaterial* materials[1] = {nullptr};
    const PxU32 types[1] = {0};
    pairs->setup(1, 1, materials, types);
    PxVehicleUpdates(1.0f / 60.0f, engine.scene->getGravity(), *pairs, 1, &vehicle, &record);

    for (size_t i = 0; i < offsets.size(); ++i)
    {
        const PxWheelQueryResult& result = wheels[i];
        ASSERT_EQ(!result.isInAir, expected[i].hit) << i;
        EXPECT_EQ(slots[i].hasBlock, expected[i].hit) << "the slot of wheel " << i;
        if (!expected[i].hit)
        {
            // A wheel with no ground hangs at minus the maximum droop set in MakeVehicle.
            EXPECT_FLOAT_EQ(result.suspJounce, -3.0f) << "full droop";
            EXPECT_EQ(result.tireContactShape, nullptr);
            continue;
        }
        EXPECT_NEAR(result.tireContactPoint.x, expected[i].point.x, 1e-4f) << i;
        EXPECT_NEAR(result.tireContactPoint.y, expected[i].point.y, 1e-4f) << i;
        EXPECT_NEAR(result.tireContactPoint.z, expected[i].point.z, 1e-4f) << i;
        if (expected[i].normal.magnitude() > 0)
        {
            EXPECT_NEAR(result.tireContactNormal.x, expected[i].normal.x, 1e-4f) << i;
            EXPECT_NEAR(result.tireContactNormal.y, expected[i].normal.y, 1e-4f) << i;
        }
        EXPECT_GT(result.tireContactNormal.y, 0.5f);
        EXPECT_NE(result.tireContactShape, own);
        // jounce = compression + 2r - distance from the ray's start.
        const float distance = centre.y + 1.5f - expected[i].point.y;
        // On the ground the distance is 3 + 1.5 - 0 = 4.5, giving a jounce of 2 - 4.5 = -2.5. The
        // cap of 1 is the maximum compression and would apply for distances under 1.
        EXPECT_NEAR(result.suspJounce, std::fmin(1.0f, 1.0f + 1.0f - distance), 1e-4f) << i;
        EXPECT_EQ(result.tireSurfaceType, 0u);
    }
    // The world holds pointers to these objects, so they are taken out before the locals are
    // destroyed.
    world.removeCollisionObject(&ground);
    world.removeCollisionObject(&ramp);
    pairs->release();
    vehicle->free();
    field->release();
    PxCloseVehicleSDK();
}

// Both cars stand over the same ground, so the second one's missing hit can come only from its
// rays not being cast.
TEST(PhysicsEngineVehicles, TheBatchRefusesRaysPastItsBufferAndTheLaterVehicleStaysInTheAir)
{
    Engine engine;
    engine.addStatic(PxBoxGeometry(50, 0.5f, 50), PxTransform(PxVec3(0, -0.5f, 0)));
    PxRigidDynamic* first = engine.addDynamic(PxBoxGeometry(1, 0.1f, 1), PxTransform(PxVec3(0, 1, 0)));
    PxRigidDynamic* second = engine.addDynamic(PxBoxGeometry(1, 0.1f, 1), PxTransform(PxVec3(5, 1, 0)));
    const std::vector<PxVec3> offsets = {PxVec3(-1, 0, -1), PxVec3(1, 0, -1), PxVec3(-1, 0, 1)};
    PxVehicleNoDrive* vehicles[2] = {MakeVehicle(*engine.physics, *first, offsets), MakeVehicle(*engine.physics, *second, offsets)};
    // Room for one car: its three wheels use up the four slots, leaving none for the second.
    BatchBuffers buffers(*engine.scene, 4);
    std::vector<PxRaycastQueryResult> slots(4);
    PxVehicleSuspensionRaycasts(buffers.batch, 2, vehicles, 4, slots.data());
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_OPERATION), 1) << "three wheels take four slots: the second car does not fit";
    EXPECT_TRUE(vehicles[0]->wheelRay(0).hasHit);
    EXPECT_FALSE(vehicles[1]->wheelRay(0).hasHit);
    // The suspension call leaves the queue empty, so the loop below fills it from zero.
    EXPECT_EQ(buffers.batch->getNbQueued(), 0u);
    // The queue itself refuses a fifth ray.
    for (int i = 0; i < 5; ++i)
        buffers.batch->raycast(PxVec3(20, 5, 20), PxVec3(0, -1, 0), 10);
    EXPECT_EQ(buffers.batch->getNbQueued(), 4u);
    // The count is cumulative: one error from the second car and one from the fifth ray.
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_OPERATION), 2);
    buffers.batch->execute();
    EXPECT_TRUE(buffers.results[3].hasBlock);
    // The fourth ray took the last slot. It starts at y = 5 over the ground's top at 0, well clear
    // of both cars, hence a distance of 5.
    EXPECT_NEAR(buffers.results[3].block.distance, 5.0f, 1e-5f);
    for (PxVehicleNoDrive* vehicle : vehicles)
        vehicle->free();
}

TEST(PhysicsEngineVehicles, InputsAndDataThatAreNotFiniteAreRefused)
{
    Engine engine;
    PxRigidDynamic* body = engine.addDynamic(PxBoxGeometry(1, 0.1f, 1), PxTransform(PxVec3(0, 1, 0)));
    PxVehicleNoDrive* vehicle = MakeVehicle(*engine.physics, *body, {PxVec3(0, 0, 0)});
    // A valid value first, so that the refused NAN can be seen to leave 12 in place and not reset
    // it to 0.
    vehicle->setDriveTorque(0, 12.0f);
    vehicle->setDriveTorque(0, NAN);
    vehicle->setBrakeTorque(0, INFINITY);
    vehicle->setBrakeTorque(0, -1.0f);
    // The vehicle has one wheel, so index 3 is out of range; the angle itself is valid.
    vehicle->setSteerAngle(3, 0.1f);
    EXPECT_EQ(vehicle->getDriveTorque(0), 12.0f);
    EXPECT_EQ(vehicle->getBrakeTorque(0), 0.0f);
    // A copy, so the bad rate reaches the vehicle only through setSuspensionData, which turns it
    // down and leaves the old rate of 0.
    PxVehicleSuspensionData suspension = vehicle->mWheelsSimData.getSuspensionData(0);
    suspension.mSpringDamperRate = -INFINITY;
    vehicle->mWheelsSimData.setSuspensionData(0, suspension);
    EXPECT_EQ(vehicle->mWheelsSimData.getSuspensionData(0).mSpringDamperRate, 0.0f);
    vehicle->mWheelsSimData.setWheelCentreOffset(0, PxVec3(NAN, 0, 0));
    EXPECT_EQ(vehicle->mWheelsSimData.getWheelCentreOffset(0), PxVec3(0, 0, 0));
    // The zero as the last argument is what gets refused; the high-speed count keeps its value of
    // 1.
    vehicle->mWheelsSimData.setSubStepCount(5.0f, 3, 0);
    EXPECT_EQ(vehicle->mWheelsSimData.getHighForwardSpeedSubStepCount(), 1u) << "the allocation's default";
    // One for each refused call: the NAN drive torque, two brake torques, the steer index, the
    // suspension, the wheel offset and the sub-step count. The allocations below come after this
    // check and are not part of the seven.
    EXPECT_EQ(engine.errors.count(PxErrorCode::eINVALID_PARAMETER), 7);
    // The wheel count must lie from 1 to 20; just past either end yields null and there is nothing
    // to free.
    EXPECT_EQ(PxVehicleNoDrive::allocate(21), nullptr);
    EXPECT_EQ(PxVehicleNoDrive::allocate(0), nullptr);
    vehicle->free();
}
} // namespace physx_test
