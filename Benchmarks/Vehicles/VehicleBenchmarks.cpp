// The physics engine's vehicles beside Bullet driven directly on the same work. Cars: 100
// four-wheel cars driving on a floor for 300 steps; the engine path is the vehicle update the
// Vehicles module runs each step (one batch of every suspension ray, PxVehicleUpdates with the
// module's tyre function) and the scene's step, the peer btRaycastVehicle cars in a Bullet world
// built by hand (the same chassis, springs, dampers and wheels). Rays: 400 suspension-like rays
// down onto 400 boxes, run as one batch against 400 single scene raycasts with the same filter.

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Vehicles/TireForce.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"
#include "PlatformLayers/PhysicsEngine/Vehicle/PhysicsEngineVehicle.h"
#include "Benchmarks/Support/BenchmarkPhysicsLayer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace physx;

constexpr float kDt = 1.0f / 50.0f;
constexpr int kCars = 100;
// 300 steps of 1/50 s are 6 simulated seconds in each row.
constexpr int kSteps = 300;
constexpr int kRays = 400;
constexpr float kMass = 1500.0f;
constexpr float kRadius = 0.35f;
constexpr float kTravel = 0.3f;
constexpr float kSpring = 35000.0f;
constexpr float kDamper = 4500.0f;
constexpr float kMotor = 200.0f;
const PxVec3 kChassisHalf(1.0f, 0.25f, 2.0f);
// Offsets from the chassis centre. Wheels 0 and 1 are at the front (z = 1.25), 2 and 3 at the
// rear; both rows drive 2 and 3, so the order matters.
const PxVec3 kWheelOffsets[4] = {PxVec3(-0.8f, -0.45f, 1.25f), PxVec3(0.8f, -0.45f, 1.25f), PxVec3(-0.8f, -0.45f, -1.25f),
                                 PxVec3(0.8f, -0.45f, -1.25f)};

// The high 16 bits of word2 carry an owner number, 0 meaning none. Query 3 << 16 against shape 3
// << 16 gives eNONE, so a ray starting inside its own chassis passes through it; against 4 << 16
// or 0 it gives eBLOCK. A query with owner 0 skips nothing.
PxQueryHitType::Enum SkipOwnCar(PxFilterData query, PxFilterData object, const void*, PxU32, PxHitFlags&)
{
    return (query.word2 >> 16) != 0 && (query.word2 >> 16) == (object.word2 >> 16) ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
}

// The same filter as a single raycast's callback.
struct SkipOwnCarCallback final : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData& data, const PxShape* shape, const PxRigidActor*, PxHitFlags& flags) override
    {
        // A callback is handed the shape rather than its filter words, so they are fetched here.
        // The null block and zero size are fine because SkipOwnCar reads neither.
        return SkipOwnCar(data, shape->getQueryFilterData(), nullptr, 0, flags);
    }
    // Pure virtual in PhysX, so it needs a body, but it is called only for queries with
    // ePOSTFILTER, which RayScene's filter does not set.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
};

struct Layer : morix::bench::PhysicsLayerScene
{
    void Floor()
    {
        // Centre at y = -1 with a half height of 1 puts the top face at y = 0, the level the car
        // heights are measured from.
        PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        floor->createShape(PxBoxGeometry(200, 1, 200), *material);
        scene->addActor(*floor);
    }
};

// Where car i starts: a 10 x 10 grid, resting on its wheels.
PxVec3 CarPosition(int i) { return PxVec3(6.0f * (i % 10) - 27.0f, 0.95f, 12.0f * (i / 10) - 54.0f); }

// Owns a batch query with the memory it writes to. PhysX keeps the raw buffer pointers, so the
// vectors must not be resized while the query lives, and a Batch must be declared after the owner
// of its scene so that it is released first.
struct Batch
{
    Batch(PxScene& scene, PxU32 capacity) : results(capacity), hits(capacity)
    {
        PxBatchQueryDesc desc;
        desc.queryMemory.userRaycastResultBuffer = results.data();
        desc.queryMemory.userRaycastTouchBuffer = hits.data();
        desc.queryMemory.raycastResultBufferSize = capacity;
        // One touch slot per query is ample: the ray rows ask for no touches, just the blocking
        // hit.
        desc.queryMemory.raycastTouchBufferSize = capacity;
        desc.preFilterShader = &SkipOwnCar;
        query = scene.createBatchQuery(desc);
    }
    ~Batch() { query->release(); }
    std::vector<PxRaycastQueryResult> results;
    std::vector<PxRaycastHit> hits;
    PxBatchQuery* query;
};

void BM_VehicleCarsDrivingMorix(benchmark::State& state)
{
    // Every wheel of every car keeps this address as its tyre shader data, so it has to outlive
    // the cars; hence it stands outside the loop.
    const morix::WheelTireCurves curves{morix::kDefaultForwardFriction, morix::kDefaultSidewaysFriction};
    for (auto _ : state)
    {
        Layer layer;
        layer.Floor();
        // The module may run the library already; then it stays running.
        const bool started = !PxIsVehicleSDKInitialized() && PxInitVehicleSDK(*layer.physics);
        std::vector<PxVehicleNoDrive*> cars;
        // Sized once up front because records points into it; growing it later would leave those
        // pointers dangling.
        std::vector<PxWheelQueryResult> wheelResults(kCars * 4);
        std::vector<PxVehicleWheelQueryResult> records;
        for (int i = 0; i < kCars; ++i)
        {
            PxRigidDynamic* actor = layer.physics->createRigidDynamic(PxTransform(CarPosition(i)));
            PxShape* shape = actor->createShape(PxBoxGeometry(kChassisHalf), *layer.material);
            // Numbered from i + 1 so that car 0 does not get the "no owner" value 0. The wheels'
            // query data below must carry the same number, or the rays would stop at their own
            // chassis.
            shape->setQueryFilterData(PxFilterData(0, 1, static_cast<PxU32>(i + 1) << 16, 0));
            PxRigidBodyExt::setMassAndUpdateInertia(*actor, kMass);
            layer.scene->addActor(*actor);
            PxVehicleWheelsSimData* sim = PxVehicleWheelsSimData::allocate(4);
            // Below 5 m/s of forward speed the vehicle update takes 5 substeps, above it 1, which
            // steadies the tyre forces of a slow car.
            sim->setSubStepCount(5.0f, 5, 1);
            for (PxU32 w = 0; w < 4; ++w)
            {
                PxVehicleSuspensionData suspension;
                suspension.mSpringStrength = kSpring;
                suspension.mSpringDamperRate = kDamper;
                suspension.mMaxCompression = kTravel * 0.5f;
                suspension.mMaxDroop = kTravel * 0.5f;
                // The four sprung masses have to add up to the chassis mass. The wheels lie
                // symmetrically about the centre, so each takes an equal 1500 / 4 = 375 kg.
                suspension.mSprungMass = kMass / 4;
                sim->setSuspensionData(w, suspension);
                PxVehicleWheelData wheel;
                wheel.mRadius = kRadius;
                wheel.mMass = 20.0f;
                // Moment of inertia of a solid cylinder, half m r squared: 0.5 * 20 * 0.1225 =
                // 1.225.
                wheel.mMOI = 0.5f * 20.0f * kRadius * kRadius;
                sim->setWheelData(w, wheel);
                sim->setSuspTravelDirection(w, PxVec3(0, -1, 0));
                sim->setWheelCentreOffset(w, kWheelOffsets[w]);
                // Suspension and tyre forces act at the bottom of the wheel, y = -0.45 - 0.35 =
                // -0.8 from the chassis centre.
                sim->setSuspForceAppPointOffset(w, kWheelOffsets[w] + PxVec3(0, -kRadius, 0));
                sim->setTireForceAppPointOffset(w, kWheelOffsets[w] + PxVec3(0, -kRadius, 0));
                sim->setSceneQueryFilterData(w, PxFilterData(0, 1, static_cast<PxU32>(i + 1) << 16, 0));
            }
            PxVehicleNoDrive* car = PxVehicleNoDrive::allocate(4);
            // setup copies the simulation data into the car, which is why sim can be freed a few
            // lines on.
            car->setup(layer.physics, actor, *sim);
            // Resting also zeroes the drive torques, so this must come before setDriveTorque.
            car->setToRestState();
            sim->free();
            car->mWheelsDynData.setTireForceShaderFunction(&morix::ComputeWheelTireForce);
            for (PxU32 w = 0; w < 4; ++w)
                car->mWheelsDynData.setTireForceShaderData(w, &curves);
            // The torque stays set until changed, so one call on each rear wheel lasts for the
            // whole run.
            car->setDriveTorque(2, kMotor);
            car->setDriveTorque(3, kMotor);
            cars.push_back(car);
            // Each car gets its own run of four results: car 3 writes to wheelResults[12] to [15].
            records.push_back(PxVehicleWheelQueryResult{&wheelResults[i * 4], 4});
        }
        PxVehicleDrivableSurfaceToTireFrictionPairs* pairs = PxVehicleDrivableSurfaceToTireFrictionPairs::allocate(1, 1);
        const PxMaterial* materials[1] = {nullptr};
        const PxU32 types[1] = {0};
        pairs->setup(1, 1, materials, types);
        // One ray per wheel, 400, plus 32 spare slots. The raycast call below is given the same
        // count, which must not exceed the size of results.
        Batch batch(*layer.scene, kCars * 4 + 32);
        for (int step = 0; step < kSteps; ++step)
        {
            // The order is fixed: the rays find the ground under each wheel, PxVehicleUpdates
            // turns those hits into chassis velocities, and simulate moves the bodies.
            // fetchResults(true) waits for the step to finish, so the next rays see the new poses.
            PxVehicleSuspensionRaycasts(batch.query, kCars, cars.data(), kCars * 4 + 32, batch.results.data());
            PxVehicleUpdates(kDt, layer.scene->getGravity(), *pairs, kCars, cars.data(), records.data());
            layer.scene->simulate(kDt);
            layer.scene->fetchResults(true);
        }
        benchmark::DoNotOptimize(cars[0]->getRigidDynamicActor()->getGlobalPose());
        pairs->release();
        for (PxVehicleNoDrive* car : cars)
            car->free();
        // Closed only when this row started it, and only after the cars and the friction table are
        // gone.
        if (started)
            PxCloseVehicleSDK();
    }
}

void BM_VehicleCarsDrivingPeer(benchmark::State& state)
{
    Layer layer; // Bullet's allocator and globals as the layer sets them
    for (auto _ : state)
    {
        btDefaultCollisionConfiguration configuration;
        btCollisionDispatcher dispatcher(&configuration);
        btDbvtBroadphase broadphase;
        btSequentialImpulseConstraintSolver solver;
        btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
        world.setGravity(btVector3(0, -9.81f, 0));
        // Four iterations, as PhysX uses by default for positions, instead of Bullet's default of
        // ten.
        world.getSolverInfo().m_numIterations = 4;
        btBoxShape floorShape(btVector3(200, 1, 200));
        // Zero mass makes the body static. There is no motion state, so the pose is set directly
        // on the body.
        btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, nullptr, &floorShape));
        floor.setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(0, -1, 0)));
        world.addRigidBody(&floor);
        btBoxShape chassisShape(btVector3(kChassisHalf.x, kChassisHalf.y, kChassisHalf.z));
        btVector3 inertia;
        chassisShape.calculateLocalInertia(kMass, inertia);
        btDefaultVehicleRaycaster raycaster(&world);
        btRaycastVehicle::btVehicleTuning tuning;
        // Stiffness and damping per unit of chassis mass, as btRaycastVehicle takes them.
        tuning.m_suspensionStiffness = kSpring / kMass * 4.0f;
        tuning.m_suspensionCompression = kDamper / kMass;
        // The PhysX spring has one damper rate for both directions, so compression and rebound get
        // the same value, 4500 / 1500 = 3.
        tuning.m_suspensionDamping = kDamper / kMass;
        // Bullet takes this limit in centimetres: 0.3 m becomes 30.
        tuning.m_maxSuspensionTravelCm = kTravel * 100.0f;
        tuning.m_frictionSlip = 1.0f;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;
        for (int i = 0; i < kCars; ++i)
        {
            const PxVec3 p = CarPosition(i);
            auto body = std::make_unique<btRigidBody>(btRigidBody::btRigidBodyConstructionInfo(kMass, nullptr, &chassisShape, inertia));
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(p.x, p.y, p.z)));
            // Keeps Bullet from putting a slow car to sleep, which would drop its work from the
            // measurement.
            body->setActivationState(DISABLE_DEACTIVATION);
            world.addRigidBody(body.get());
            auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster);
            // Axis indices for right, up and forward: x, y, z.
            vehicle->setCoordinateSystem(0, 1, 2);
            for (int w = 0; w < 4; ++w)
            {
                const PxVec3& o = kWheelOffsets[w];
                // Bullet measures the suspension from its upper mount, so the mount is raised by
                // half the travel: -0.45 + 0.15 = -0.3, with a rest length of 0.3. The last
                // argument marks wheels 0 and 1 as front wheels.
                vehicle->addWheel(btVector3(o.x, o.y + kTravel * 0.5f, o.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), kTravel, kRadius, tuning,
                                  w < 2);
            }
            // Bullet takes a force at the tyre rather than a torque: 200 / 0.35 is about 571 N on
            // each rear wheel.
            vehicle->applyEngineForce(kMotor / kRadius, 2);
            vehicle->applyEngineForce(kMotor / kRadius, 3);
            world.addVehicle(vehicle.get());
            bodies.push_back(std::move(body));
            vehicles.push_back(std::move(vehicle));
        }
        // With zero substeps allowed, Bullet takes exactly one step of kDt per call instead of
        // accumulating time. The vehicles were added to the world, so they update inside that
        // step.
        for (int step = 0; step < kSteps; ++step)
            world.stepSimulation(kDt, 0, kDt);
        benchmark::DoNotOptimize(bodies[0]->getWorldTransform());
        for (auto& vehicle : vehicles)
            world.removeVehicle(vehicle.get());
        // The world is declared first and so destroyed last; everything is taken out while it
        // still exists, or its destructor would visit dead bodies.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        world.removeRigidBody(&floor);
    }
}

// 400 boxes on a grid and 400 rays straight down onto them, each with a filter word that the
// pre-filter reads.
struct RayScene
{
    RayScene()
    {
        for (int i = 0; i < kRays; ++i)
        {
            // Box centres lie at y = -1 and their tops at -0.5, so each ray from y = 2 hits after
            // 2.5, well within its length of 10.
            PxRigidStatic* box = layer.physics->createRigidStatic(PxTransform(Origin(i) - PxVec3(0, 3, 0)));
            PxShape* shape = box->createShape(PxBoxGeometry(0.8f, 0.5f, 0.8f), *layer.material);
            // Bit 1 of word1 matches the query's, which PhysX's built-in mask test needs before
            // the pre-filter gets its turn.
            shape->setQueryFilterData(PxFilterData(0, 1, 0, 0));
            layer.scene->addActor(*box);
        }
    }
    // Ray 45 is column 5, row 2: x = -10, z = -16. The spacing of 2 exceeds the box width of 1.6,
    // so a ray meets just its own box.
    static PxVec3 Origin(int i) { return PxVec3(2.0f * (i % 20) - 20.0f, 2.0f, 2.0f * (i / 20) - 20.0f); }
    Layer layer;
    // Owner 7 matches no box, so the pre-filter runs in full for each candidate and rejects none.
    // Without ePREFILTER it would not be called.
    const PxQueryFilterData filter{PxFilterData(0, 1, 7u << 16, 0),
                                   PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER))};
};

void BM_VehicleRaysBatchedMorix(benchmark::State& state)
{
    RayScene rays;
    Batch batch(*rays.layer.scene, kRays);
    for (auto _ : state)
    {
        // These calls only queue the rays; execute runs them and fills results in queue order. The
        // queue is empty again afterwards, so each iteration refills it.
        for (int i = 0; i < kRays; ++i)
            batch.query->raycast(RayScene::Origin(i), PxVec3(0, -1, 0), 10.0f, 0, PxHitFlags(PxHitFlag::eDEFAULT), rays.filter);
        batch.query->execute();
        benchmark::DoNotOptimize(batch.results[kRays - 1].block.distance);
    }
}

void BM_VehicleRaysSingleMorix(benchmark::State& state)
{
    RayScene rays;
    SkipOwnCarCallback callback;
    std::vector<PxRaycastHit> hits(kRays);
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            PxRaycastBuffer buffer;
            rays.layer.scene->raycast(RayScene::Origin(i), PxVec3(0, -1, 0), 10.0f, buffer, PxHitFlags(PxHitFlag::eDEFAULT), rays.filter,
                                      &callback);
            // The hit is copied out so that this row, like the batch, leaves all 400 results in
            // memory.
            hits[i] = buffer.block;
        }
        benchmark::DoNotOptimize(hits[kRays - 1].distance);
    }
}
} // namespace

// The single iteration times the whole loop body, including the building and freeing of the cars.
BENCHMARK(BM_VehicleCarsDrivingMorix)->Name("BM_VehicleCarsDriving/Morix")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_VehicleCarsDrivingPeer)->Name("BM_VehicleCarsDriving/Peer")->Unit(benchmark::kMillisecond)->Iterations(1);
// The single rays are the batch's peer: the batch is no slower than the calls it stands for.
BENCHMARK(BM_VehicleRaysBatchedMorix)->Name("BM_VehicleRays/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VehicleRaysSingleMorix)->Name("BM_VehicleRays/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
