// The physics layer's character controllers beside the capsule sweeps their moves need, issued
// directly: 1,000 controllers on a field of boxes, one move each, against the same scene's
// overlap (recovery), up, sideways and down sweeps per controller with a closest-hit buffer
// and a filter that skips the own shape. The ratio is the controller's bookkeeping (touch
// collection, the touched-surface test, the attempt logic, hit reports, the actor's pose) over
// the queries themselves.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Modules/Physics/Module/PhysicsModule.h"
#include "PlatformLayers/PhysicsEngine/PhysicsEngine.h"
#include "Benchmarks/Support/BenchmarkPhysicsLayer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace physx;

constexpr int kControllers = 1000;
constexpr int kField = 24;
constexpr float kRadius = 0.3f;
constexpr float kHeight = 1.4f;
constexpr float kContactOffset = 0.08f;
constexpr float kStepOffset = 0.3f;
constexpr float kSkin = 0.001f;
const PxQuat kUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f);

struct CountingReport final : PxUserControllerHitReport
{
    void onShapeHit(const PxControllerShapeHit&) override { ++hits; }
    void onControllerHit(const PxControllersHit&) override { ++hits; }
    void onObstacleHit(const PxControllerObstacleHit&) override {}
    long hits = 0;
};

// A floor of 2 x 2 tiles with a low box on every third tile and a wall on every seventh, and
// the controllers standing on it one to a tile.
struct Field : morix::bench::PhysicsLayerScene
{
    Field()
    {
        for (int i = 0; i < kField * kField; ++i)
        {
            const float x = 2.0f * (i % kField), z = 2.0f * (i / kField);
            Static(PxBoxGeometry(1.0f, 0.5f, 1.0f), PxVec3(x, -0.5f, z));
            if (i % 3 == 0)
                Static(PxBoxGeometry(0.3f, 0.1f, 0.3f), PxVec3(x + 0.7f, 0.1f, z + 0.7f));
            if (i % 7 == 0)
                Static(PxBoxGeometry(0.1f, 1.0f, 0.8f), PxVec3(x - 0.75f, 1.0f, z));
        }
        manager = PxCreateControllerManager(*scene);
        for (int i = 0; i < kControllers; ++i)
        {
            PxCapsuleControllerDesc capsule;
            capsule.position = PxExtendedVec3(2.0f * (i % kField), kHeight * 0.5f + kRadius + kContactOffset + kSkin, 2.0f * (i / kField));
            capsule.radius = kRadius;
            capsule.height = kHeight;
            capsule.contactOffset = kContactOffset;
            capsule.stepOffset = kStepOffset;
            capsule.slopeLimit = 0.707f;
            capsule.material = material;
            capsule.reportCallback = &report;
            controllers.push_back(manager->createController(capsule));
        }
    }
    ~Field() { manager->release(); }
    void Static(const PxGeometry& geometry, const PxVec3& position)
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(position));
        actor->createShape(geometry, *material);
        scene->addActor(*actor);
    }

    CountingReport report;
    PxControllerManager* manager;
    std::vector<PxController*> controllers;
};

// Back and forth, so the controllers stay on their tiles.
PxVec3 Displacement(long iteration) { return iteration % 2 == 0 ? PxVec3(0.05f, -0.02f, 0.03f) : PxVec3(-0.05f, -0.02f, -0.03f); }

void BM_CharacterControllerMoveMorix(benchmark::State& state)
{
    Field field;
    const PxFilterData data;
    const PxControllerFilters filters(&data);
    long iteration = 0;
    for (auto _ : state)
    {
        const PxVec3 disp = Displacement(iteration++);
        for (PxController* controller : field.controllers)
            benchmark::DoNotOptimize(controller->move(disp, 0.001f, 0.02f, filters));
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}

// Skips the sweeping capsule's own shape, as the move's filter does.
struct SkipOwn final : PxQueryFilterCallback
{
    PxQueryHitType::Enum preFilter(const PxFilterData&, const PxShape* shape, const PxRigidActor*, PxHitFlags&) override
    {
        return shape == own ? PxQueryHitType::eNONE : PxQueryHitType::eBLOCK;
    }
    PxQueryHitType::Enum postFilter(const PxFilterData&, const PxQueryHit&) override { return PxQueryHitType::eBLOCK; }
    const PxShape* own = nullptr;
};

void BM_CharacterControllerMovePeer(benchmark::State& state)
{
    Field field;
    SkipOwn filter;
    const PxQueryFilterData data(PxQueryFlags(static_cast<PxU16>(PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER)));
    const PxCapsuleGeometry grown(kRadius + kContactOffset, kHeight * 0.5f);
    long iteration = 0;
    for (auto _ : state)
    {
        const PxVec3 disp = Displacement(iteration++);
        const PxVec3 side(disp.x, 0.0f, disp.z);
        const float sideLength = side.magnitude();
        const PxVec3 sideDir = side * (1.0f / sideLength);
        for (PxController* controller : field.controllers)
        {
            PxShape* own = nullptr;
            controller->getActor()->getShapes(&own, 1, 0);
            filter.own = own;
            const PxExtendedVec3 at = controller->getPosition();
            const PxTransform pose(PxVec3(static_cast<float>(at.x), static_cast<float>(at.y), static_cast<float>(at.z)), kUpright);
            PxOverlapHit touches[32];
            PxOverlapBuffer overlap(touches, 32);
            field.scene->overlap(grown, pose, overlap, data, &filter);
            PxSweepBuffer up, across, down;
            field.scene->sweep(grown, pose, PxVec3(0, 1, 0), kStepOffset + kSkin, up, PxHitFlags(PxHitFlag::eDEFAULT), data, &filter);
            field.scene->sweep(grown, pose, sideDir, sideLength + kSkin, across, PxHitFlags(PxHitFlag::eDEFAULT), data, &filter);
            field.scene->sweep(grown, pose, PxVec3(0, -1, 0), kStepOffset - disp.y + 0.003f, down, PxHitFlags(PxHitFlag::eDEFAULT), data,
                               &filter);
            benchmark::DoNotOptimize(up.hasBlock || across.hasBlock || down.hasBlock);
        }
    }
    state.SetItemsProcessed(state.iterations() * kControllers);
}
} // namespace

BENCHMARK(BM_CharacterControllerMoveMorix)->Name("BM_CharacterControllerMove/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CharacterControllerMovePeer)->Name("BM_CharacterControllerMove/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
