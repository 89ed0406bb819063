// Scene queries against the physics layer they run on: 10,000 nearest-hit rays through 1,000
// colliders (PhysicsQuery::Raycast with its layer, trigger and detection filter against the
// layer's scene raycast with a filter that accepts every shape); the all-hits ray through 300
// colliders, which allocates nothing once its shared arrays have grown; and the particle
// collision of 10,000 particles among 200 colliders (four at a time, one gathering overlap)
// against a plain loop of the layer's sphere sweeps, one per particle.

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Math/Ray.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Colliders/SphereCollider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"
#include "Modules/Physics/Queries/PhysicsQuery.h"
#include "Modules/Physics/Records/RaycastHit.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// A manager with colliders for the benchmark's length: boxes and spheres at random in a cube
// of the given side, or spheres in a row along x.
class QueryScene
{
public:
    // The order matters: the manager is registered and reset first, then the colliders are added,
    // and their transforms are synchronised last, before any query runs.
    QueryScene(int32_t count, float side, bool row)
    {
        // Without an SDK, or with a manager already registered, nothing is built. m_Manager stays
        // null, Ready returns false, and the destructor leaves the existing manager alone.
        if (GetPhysicsSDK() == nullptr || GetPhysicsManager() != nullptr)
            return;
        Object* object = ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Manager = static_cast<PhysicsManager*>(object);
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
        // The seed is fixed, so two scenes built with the same arguments hold the same colliders
        // and the paired rows query the same geometry.
        std::mt19937 random(3);
        std::uniform_real_distribution<float> place(-0.5f * side, 0.5f * side), size(0.5f, 2.0f), turn(-1.0f, 1.0f);
        for (int32_t i = 0; i < count; ++i)
        {
            GameObject* holder = CreateGameObject("Collider", "Transform", nullptr);
            // In a row the centres are 3 apart and the radius is 1, which leaves a gap of 1
            // between neighbours; the last of 300 spheres sits at x = 897. The side is not used
            // then, so callers may pass 0.
            const Vector3f position = row ? Vector3f(3.0f * static_cast<float>(i), 0, 0) : Vector3f(place(random), place(random), place(random));
            // With w fixed at 1 the quaternion is at least 1 long before it is normalised, so no
            // draw can lead to a division by zero.
            const Quaternionf rotation = Normalize(Quaternionf(turn(random), turn(random), turn(random), 1.0f));
            holder->QueryTransform()->SetLocalPositionRotationScale(position, rotation, Vector3f(1, 1, 1));
            // Outside a row, even indices become spheres with a radius from 0.5 to 2 and odd ones
            // boxes with a size from 1 to 4 on each axis.
            if (row || i % 2 == 0)
                static_cast<SphereCollider*>(AddComponent(*holder, SphereCollider::GetStaticTypeRecord()))->SetRadius(row ? 1.0f : size(random));
            else
                static_cast<BoxCollider*>(AddComponent(*holder, BoxCollider::GetStaticTypeRecord()))
                    ->SetSize(Vector3f(size(random), size(random), size(random)) * 2.0f);
            m_Holders.push_back(holder);
        }
        // No simulation step runs in these benchmarks, so this call has to bring the poses set
        // above into the physics scene before the first query.
        m_Manager->SyncTransforms();
    }
    // The holders go while their manager still exists. The slot is emptied before the manager is
    // deleted, so it never holds a dangling pointer, and the next scene's constructor finds it
    // free.
    ~QueryScene()
    {
        for (GameObject* holder : m_Holders)
            DestroyObjectImmediate(holder);
        if (m_Manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
            Object::Delete(m_Manager);
        }
    }
    // A copy would destroy the same holders and manager a second time.
    QueryScene(const QueryScene&) = delete;
    QueryScene& operator=(const QueryScene&) = delete;
    bool Ready() const { return m_Manager != nullptr; }

private:
    PhysicsManager* m_Manager = nullptr;
    std::vector<GameObject*> m_Holders;
};

constexpr int32_t kRayCount = 10000;
// The scene and the rays share this side. It is also the distance from a ray's origin to its
// target, and twice it is the ray's length.
constexpr float kRaySide = 100.0f;

// Rays from the cube's surroundings towards random points inside it.
std::vector<Ray> RandomRays()
{
    // The fixed seed gives both raycast rows the same rays in the same order.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> inside(-0.5f * kRaySide, 0.5f * kRaySide), unit(-1.0f, 1.0f);
    std::vector<Ray> rays;
    for (int32_t i = 0; i < kRayCount; ++i)
    {
        const Vector3f target(inside(random), inside(random), inside(random));
        // The fallback direction covers a draw too close to zero to be normalised.
        const Vector3f away = NormalizeSafe(Vector3f(unit(random), unit(random), unit(random)), Vector3f(1, 0, 0));
        // The origin lies 100 units from the target and the direction points back at it. A ray of
        // 200 units therefore reaches its target half way and runs on for another 100.
        rays.emplace_back(target + away * kRaySide, -away);
    }
    return rays;
}

void BM_PhysicsRaycastMorix(benchmark::State& state)
{
    QueryScene scene(1000, kRaySide, false);
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    PhysicsQuery& query = GetPhysicsManager()->GetPhysicsQuery();
    const std::vector<Ray> rays = RandomRays();
    int32_t hits = 0;
    for (auto _ : state)
    {
        // Starting again from zero makes the counter the hits of one pass over the rays, whatever
        // number of iterations the framework chooses.
        hits = 0;
        for (const Ray& ray : rays)
        {
            RaycastHit hit;
            // The mask -1 has every bit set, so no layer is left out.
            hits += query.Raycast(ray, hit, -1, kPhysicsTriggerUseSettings, 2.0f * kRaySide) ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRayCount);
}

// Every shape is a blocking hit.
class AcceptAllFilter final : public physx::PxQueryFilterCallback
{
public:
    // The filter data asks only for the pre-filter, so this runs for each candidate shape. The
    // call it costs per shape is part of what the peer row measures.
    physx::PxQueryHitType::Enum preFilter(const physx::PxFilterData&, const physx::PxShape*, const physx::PxRigidActor*,
                                          physx::PxHitFlags&) override
    {
        return physx::PxQueryHitType::eBLOCK;
    }
    // The interface requires this override, but without the post-filter flag the query does not
    // call it.
    physx::PxQueryHitType::Enum postFilter(const physx::PxFilterData&, const physx::PxQueryHit&) override
    {
        return physx::PxQueryHitType::eBLOCK;
    }
};

void BM_PhysicsRaycastPeer(benchmark::State& state)
{
    QueryScene scene(1000, kRaySide, false);
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    const physx::PxScene& physicsScene = *GetPhysicsScene();
    const std::vector<Ray> rays = RandomRays();
    AcceptAllFilter filter;
    const physx::PxQueryFilterData filterData(
        physx::PxFilterData(0, 0, 0, 0),
        physx::PxQueryFlags(static_cast<physx::PxU16>(physx::PxQueryFlag::eSTATIC | physx::PxQueryFlag::eDYNAMIC | physx::PxQueryFlag::ePREFILTER)));
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const Ray& ray : rays)
        {
            // A buffer without a touch array keeps just the nearest blocking hit, which is the
            // counterpart of the single RaycastHit in the other row.
            physx::PxRaycastBuffer buffer;
            const Vector3f& o = ray.origin;
            const Vector3f& d = ray.direction;
            // PhysX expects a direction of unit length; RandomRays has already normalised it.
            physicsScene.raycast(physx::PxVec3(o.x, o.y, o.z), physx::PxVec3(d.x, d.y, d.z), 2.0f * kRaySide, buffer,
                                 physx::PxHitFlags(physx::PxHitFlag::eDEFAULT), filterData, &filter);
            hits += buffer.hasBlock ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kRayCount);
}

// One ray through a row of 300 spheres: every call reports all 300 in the shared result array,
// which has grown to hold them on the first call.
void BM_PhysicsRaycastAllWithoutAllocation(benchmark::State& state)
{
    QueryScene scene(300, 0.0f, true);
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    PhysicsQuery& query = GetPhysicsManager()->GetPhysicsQuery();
    // The ray runs through the centres of all the spheres. It starts at x = -5, so it meets the
    // first at distance 4 and the last, whose near side is at x = 896, at distance 901, inside the
    // limit of 1000.
    const Ray ray(Vector3f(-5.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f));
    // This call grows the shared result array, so it must come before the allocation count and the
    // capacity are read; otherwise the growth would be charged to the loop.
    size_t hits = query.RaycastAll(ray, -1, kPhysicsTriggerUseSettings, 1000.0f).size();
    const int64_t before = test::LiveAllocationCount();
    const size_t capacity = query.GetHitResults().capacity();
    for (auto _ : state)
        hits = query.RaycastAll(ray, -1, kPhysicsTriggerUseSettings, 1000.0f).size();
    // Read before the counters themselves allocate.
    const int64_t left = test::LiveAllocationCount() - before;
    // The capacity is compared as well because a regrowth that frees the old block as it takes a
    // new one would leave the difference in live allocations at 0.
    const bool regrown = query.GetHitResults().capacity() != capacity;
    state.counters["hits"] = static_cast<double>(hits);
    state.counters["allocations"] = static_cast<double>(left);
    state.counters["regrowths"] = regrown ? 1 : 0;
}

constexpr int32_t kParticleCount = 10000;
constexpr float kParticleSide = 40.0f;

// Particles are laid out in groups of four, with one array per coordinate. kParticleCount must
// stay a multiple of 4: the division rounds down, so any remainder would be written past the last
// group.
std::vector<ParticleSegmentGroup> RandomParticleBlocks()
{
    std::mt19937 random(13);
    std::uniform_real_distribution<float> place(-0.5f * kParticleSide, 0.5f * kParticleSide), move(-1.0f, 1.0f);
    std::vector<ParticleSegmentGroup> blocks(kParticleCount / 4);
    for (int32_t i = 0; i < kParticleCount; ++i)
    {
        // Particle 4097, for example, goes to lane 1 of group 1024.
        ParticleSegmentGroup& block = blocks[static_cast<size_t>(i / 4)];
        const int k = i % 4;
        block.index[k] = i;
        block.startX[k] = place(random);
        block.startY[k] = place(random);
        block.startZ[k] = place(random);
        // Each axis moves by at most 1 unit, so a segment is at most about 1.73 long.
        block.endX[k] = block.startX[k] + move(random);
        block.endY[k] = block.startY[k] + move(random);
        block.endZ[k] = block.startZ[k] + move(random);
        block.radius[k] = 0.1f;
    }
    return blocks;
}

void BM_PhysicsCollideParticlesMorix(benchmark::State& state)
{
    QueryScene scene(200, kParticleSide, false);
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    // The particle entry is a function pointer in the module's interface, so both the interface
    // and the entry are tested before the loop calls through it.
    if (!scene.Ready() || physics == nullptr || physics->CollideParticles == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    const std::vector<ParticleSegmentGroup> blocks = RandomParticleBlocks();
    const ParticleStepTime step{{0.02f, 0.02f, 0.02f, 0.02f}};
    ParticleCollisionParameters parameters;
    // The limit is well above the 200 colliders in the scene.
    parameters.maxCollisionShapes = 1000;
    parameters.collidesWithDynamic = true;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    dynamic_array<ParticleRigidbodyForce> forces(kMemTempAlloc);
    for (auto _ : state)
    {
        // Both arrays outlive the iterations and are emptied before each pass, so the hit counter
        // below describes the last pass alone.
        hits.clear();
        forces.clear();
        // The two sizes differ: 2,500 groups, then the 10,000 particles they hold.
        physics->CollideParticles(step, blocks.data(), blocks.size(), kParticleCount, parameters, hits, forces);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}

void BM_PhysicsCollideParticlesPeer(benchmark::State& state)
{
    QueryScene scene(200, kParticleSide, false);
    if (!scene.Ready())
    {
        state.SkipWithError("no physics engine");
        return;
    }
    const physx::PxScene& physicsScene = *GetPhysicsScene();
    const std::vector<ParticleSegmentGroup> blocks = RandomParticleBlocks();
    int32_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const ParticleSegmentGroup& block : blocks)
            for (int k = 0; k < 4; ++k)
            {
                const physx::PxVec3 start(block.startX[k], block.startY[k], block.startZ[k]);
                const physx::PxVec3 movement = physx::PxVec3(block.endX[k], block.endY[k], block.endZ[k]) - start;
                const float length = movement.magnitude();
                physx::PxSweepBuffer buffer;
                // The sweep needs a unit direction and a separate distance. A particle that hardly
                // moves would divide by almost zero, so it gets an arbitrary unit direction with
                // its tiny length. For a movement of (0.6, 0, 0.8) the length is 1 and the
                // direction is the movement itself.
                physicsScene.sweep(physx::PxSphereGeometry(block.radius[k]), physx::PxTransform(start),
                                   length > 1e-6f ? movement * (1.0f / length) : physx::PxVec3(0, 1, 0), length, buffer);
                // At most one hit is counted per particle, the nearest one along its path.
                hits += buffer.hasBlock ? 1 : 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(state.iterations() * kParticleCount);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsRaycastMorix)->Name("BM_PhysicsSceneRaycast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsRaycastPeer)->Name("BM_PhysicsSceneRaycast/Peer")->Unit(benchmark::kMillisecond);
// One iteration is a single ray, not 10,000, hence microseconds here and milliseconds in the other
// rows. This row has no peer: its result is the counters.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsRaycastAllWithoutAllocation)->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsCollideParticlesMorix)->Name("BM_PhysicsCollideParticles/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsCollideParticlesPeer)->Name("BM_PhysicsCollideParticles/Peer")->Unit(benchmark::kMillisecond);
