// The 3D physics engine beside Bullet driven directly on the same work: 1,000 boxes settling
// on a floor for 300 steps (the same world built by hand, with the layer's settings), and
// 10,000 rays through 1,000 shapes (the scene's raycast with a pre-filter against
// btCollisionWorld::rayTest for the closest hit).

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"
#include "Benchmarks/Support/BenchmarkPhysicsLayer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace physx;

// Four timed rows in two pairs, each pair putting one workload through the engine's scene and
// through Bullet called directly. The settling rows start from the same grid of boxes above the
// same floor and step it kSteps times, with the building of the world inside the timed loop. The
// ray rows build their static shapes before timing starts and share one set of positions and rays,
// so their "hits" counters can be compared. Each row holds a Layer while it works, the Bullet rows
// too, because the layer sets the state Bullet runs with.
constexpr float kDt = 1.0f / 60.0f;
constexpr int kBoxes = 1000;
constexpr int kSteps = 300;
constexpr int kShapes = 1000;
constexpr int kRays = 10000;

// A process has one SDK: when the physics module started it with the engine, the rows make
// their scene on it.
using Layer = morix::bench::PhysicsLayerScene;

// Ten layers of 10 x 10 boxes: the units digit of i picks x, the tens digit z and the hundreds
// digit the height, so box 237 starts at (2.7, 2.7, -1.7). With half extents of 0.5 the boxes
// begin 0.1 apart sideways and 0.05 apart in height, the lowest 0.1 above the floor's top at y =
// 0, so nothing overlaps before the first step.
PxVec3 BoxPosition(int i) { return PxVec3(1.1f * (i % 10) - 5.0f, 0.6f + 1.05f * (i / 100), 1.1f * ((i / 10) % 10) - 5.0f); }

// Bullet multiplies a velocity by (1 - damping)^dt in each step. This solves for the damping that
// makes that factor 1 / (1 + c * kDt): c = 0.05 gives about 0.0488.
float Damping(float c) { return 1.0f - std::pow(1.0f + c * kDt, -1.0f / kDt); }

void BM_PhysicsBoxesSettlingMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        // Made inside the loop, so each iteration settles a new scene and its set-up and teardown
        // count in the time.
        Layer layer;
        PxRigidStatic* floor = layer.physics->createRigidStatic(PxTransform(PxVec3(0, -1, 0)));
        floor->createShape(PxBoxGeometry(50, 1, 50), *layer.material);
        layer.scene->addActor(*floor);
        for (int i = 0; i < kBoxes; ++i)
        {
            PxRigidDynamic* box = layer.physics->createRigidDynamic(PxTransform(BoxPosition(i)));
            box->createShape(PxBoxGeometry(0.5f, 0.5f, 0.5f), *layer.material);
            layer.scene->addActor(*box);
        }
        for (int step = 0; step < kSteps; ++step)
        {
            layer.scene->simulate(kDt);
            // Passing true blocks until the step is done; the next simulate must not start before
            // the results are fetched.
            layer.scene->fetchResults(true);
        }
    }
}

void BM_PhysicsBoxesSettlingPeer(benchmark::State& state)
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
        // Bounds are then refreshed for active bodies alone, so boxes that have gone to sleep skip
        // that work.
        world.setForceUpdateAllAabbs(false);
        world.getSolverInfo().m_numIterations = 4;
        world.getSolverInfo().m_restitutionVelocityThreshold = 2.0f;
        // Shapes and bodies are owned here, since Bullet's world deletes neither. Declared in this
        // order, the bodies are destroyed before the shapes they point to.
        std::vector<std::unique_ptr<btCollisionShape>> shapes;
        std::vector<std::unique_ptr<btRigidBody>> bodies;
        auto add = [&](const btVector3& half, const btVector3& position, float mass) {
            auto* box = new btBoxShape(half);
            box->setMargin(0.04f);
            auto* compound = new btCompoundShape(true);
            compound->addChildShape(btTransform::getIdentity(), box);
            // A compound does not delete its children, so the box and the compound each need an
            // owner.
            shapes.emplace_back(box);
            shapes.emplace_back(compound);
            // A mass of 0 makes the body static, which is how the floor is added. The inertia is
            // handed in as it stands, not calculated from the box.
            btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, compound, mass > 0 ? btVector3(1, 1, 1) : btVector3(0, 0, 0));
            info.m_friction = mass > 0 ? 1.0f : 0.5f;
            auto* body = new btRigidBody(info);
            // Set before the body is added, because the world computes its broadphase bounds from
            // this transform on adding.
            body->setWorldTransform(btTransform(btQuaternion::getIdentity(), position));
            if (mass > 0)
            {
                body->setSleepingThresholds(0.1f, 0.1f);
                body->setDamping(0, std::min(1.0f, Damping(0.05f)));
            }
            world.addRigidBody(body, btBroadphaseProxy::AllFilter, btBroadphaseProxy::AllFilter);
            bodies.emplace_back(body);
        };
        add(btVector3(50, 1, 50), btVector3(0, -1, 0), 0);
        for (int i = 0; i < kBoxes; ++i)
        {
            const PxVec3 p = BoxPosition(i);
            add(btVector3(0.5f, 0.5f, 0.5f), btVector3(p.x, p.y, p.z), 1);
        }
        // With 0 substeps allowed Bullet takes one step of exactly the time passed, without
        // accumulating or interpolating, which matches one simulate call.
        for (int step = 0; step < kSteps; ++step)
            world.stepSimulation(kDt, 0, kDt);
        // The bodies are destroyed before the world, whose destructor still visits the objects it
        // holds, so they have to leave it first.
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
    }
}

struct RayScene
{
    RayScene()
    {
        std::mt19937 random(309);
        std::uniform_real_distribution<float> coordinate(-25.0f, 25.0f);
        for (int i = 0; i < kShapes; ++i)
            positions.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        for (int i = 0; i < kRays; ++i)
        {
            // Rays run from z = -30 to z = 30 while shape centres stay within 25 and reach at most
            // 0.8 further, so no ray starts inside a shape. The ends are 60 to about 92.7 apart,
            // so the 100 units cast by both rows cover the whole way and the direction is never of
            // zero length.
            const PxVec3 from(coordinate(random), coordinate(random), -30.0f);
            const PxVec3 to(coordinate(random), coordinate(random), 30.0f);
            origins.push_back(from);
            directions.push_back((to - from).getNormalized());
        }
    }
    std::vector<PxVec3> positions, origins, directions;
};

const RayScene& Rays()
{
    // Built on first use and kept, so both ray rows see identical shapes and rays whichever runs
    // first.
    static const RayScene scene;
    return scene;
}

struct BlockAll final : PxQueryFilterCallback
{
    // Blocking on every shape makes the query keep the nearest hit. The call per candidate shape
    // is part of what the row measures.
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape*, const PxRigidActor*, PxHitFlags&) override
    {
        return PxQueryHitType::eBLOCK;
    }
    // Required by the interface; the query flags below ask for the pre-filter and not for this
    // one.
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
};

void BM_PhysicsRaycastMorix(benchmark::State& state)
{
    const RayScene& rays = Rays();
    Layer layer;
    for (int i = 0; i < kShapes; ++i)
    {
        PxRigidStatic* actor = layer.physics->createRigidStatic(PxTransform(rays.positions[i]));
        if (i % 2 == 0)
            actor->createShape(PxSphereGeometry(0.8f), *layer.material);
        else
            actor->createShape(PxBoxGeometry(0.6f, 0.6f, 0.6f), *layer.material);
        layer.scene->addActor(*actor);
    }
    BlockAll filter;
    const PxQueryFilterData data(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)));
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            PxRaycastBuffer hit;
            // The bool result adds 1 for a ray that hits, however many shapes lie along it.
            hits +=
                layer.scene->raycast(rays.origins[i], rays.directions[i], 100.0f, hit, PxHitFlags(static_cast<PxU16>(0xF)), data, &filter);
        }
    }
    benchmark::DoNotOptimize(hits);
    // The sum runs over all iterations, so dividing gives the hits of one pass, at most kRays.
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
}

void BM_PhysicsRaycastPeer(benchmark::State& state)
{
    const RayScene& rays = Rays();
    Layer layer;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btCollisionWorld world(&dispatcher, &broadphase, &configuration);
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;
    for (int i = 0; i < kShapes; ++i)
    {
        // The cast gives both branches a common type; pointers to the two shape classes do not
        // convert to each other.
        btCollisionShape* shape =
            i % 2 == 0 ? static_cast<btCollisionShape*>(new btSphereShape(0.8f)) : new btBoxShape(btVector3(0.6f, 0.6f, 0.6f));
        shapes.emplace_back(shape);
        auto* object = new btCollisionObject();
        object->setCollisionShape(shape);
        object->setWorldTransform(
            btTransform(btQuaternion::getIdentity(), btVector3(rays.positions[i].x, rays.positions[i].y, rays.positions[i].z)));
        world.addCollisionObject(object);
        objects.emplace_back(object);
    }
    world.updateAabbs();
    int hits = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kRays; ++i)
        {
            // Bullet takes two end points instead of a direction and a length, so the same 100
            // units are laid out here.
            const PxVec3 to = rays.origins[i] + rays.directions[i] * 100.0f;
            const btVector3 from(rays.origins[i].x, rays.origins[i].y, rays.origins[i].z), end(to.x, to.y, to.z);
            // A new callback for each ray, as it carries the closest fraction found so far and
            // would cut the next ray short.
            btCollisionWorld::ClosestRayResultCallback result(from, end);
            world.rayTest(from, end, result);
            hits += result.hasHit();
        }
    }
    benchmark::DoNotOptimize(hits);
    state.counters["hits"] = hits / static_cast<double>(state.iterations());
    // As with the settling bodies, the objects are destroyed before the world and must be taken
    // out of it first.
    for (auto& object : objects)
        world.removeCollisionObject(object.get());
}

} // namespace

BENCHMARK(BM_PhysicsBoxesSettlingMorix)->Name("BM_PhysicsBoxesSettling/Morix")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsBoxesSettlingPeer)->Name("BM_PhysicsBoxesSettling/Peer")->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PhysicsRaycastMorix)->Name("BM_PhysicsRaycast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsRaycastPeer)->Name("BM_PhysicsRaycast/Peer")->Unit(benchmark::kMillisecond);

} // namespace MORIX_BENCHMARK_LOCAL
