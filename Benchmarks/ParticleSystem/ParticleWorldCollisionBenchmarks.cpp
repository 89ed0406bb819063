// The collision module against the real 3D world and the trigger module.
//
// - WorldCollisionMedium: one collision pass of 100,000 particles among 200 colliders at medium
//   quality with a query budget of 5,000 (the rest answered from the cache), against the same
//   pass at high quality, which queries every particle.
// - TriggerPass: the trigger pass of 100,000 particles against two box colliders, against the
//   same 3D trigger query called one particle at a time.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/PhysicsParticleRecords.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Builds one scene of random box colliders and falling particles, then times collision and trigger
// passes over it. Both collision rows run through the same pass function, which puts the particles
// back, prepares the update data, runs the module and releases the data again, in that order; only
// quality and raycast budget differ. The trigger rows leave the particle arrays alone and differ
// in who builds the query: the module works on the whole store, the other loop fills one query
// group per particle. The particle size, step and trigger shapes set in the scene are repeated as
// plain numbers or lookups in that loop, so they must change together.
constexpr int kParticles = 100000;
constexpr int kColliders = 200;
constexpr float kStep = 0.02f;

// A physics manager with 200 boxes in a cube of side 40, and a world-space system of 100,000
// particles among them, falling at random speeds.
struct CollisionScene
{
    // Stays null when the slot already holds a manager or the type is not registered, so the
    // destructor removes only a manager made here.
    Object* manager = nullptr;
    std::vector<GameObject*> holders;
    ParticleSystem* system = static_cast<ParticleSystem*>(
        ProduceObject(&ParticleSystem::s_TypeRecord, &ParticleSystem::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // Position x, y, z, then velocity x, y, z, in the same order as the id arrays in the
    // constructor and Restore.
    std::vector<float> start[6];

    CollisionScene()
    {
        // This comes before the boxes are made, so their colliders are created with a manager
        // already in the slot.
        if (const TypeRecord* type = FindTypeByName("PhysicsManager"); type != nullptr && GetGameManagerByIndexUnchecked(kManagerSlotPhysicsManager) == nullptr)
        {
            manager = ProduceObject(nullptr, type, 0, kMemBaseObject, CreationMode::kRegister);
            // The slot is filled before Reset, so whatever Reset looks up there finds this
            // manager.
            SetGameManagerByIndex(kManagerSlotPhysicsManager, manager);
            manager->Reset();
        }
        // The fixed seed makes each construction draw the same numbers, so rows that build their
        // own scene still work on the same layout.
        std::mt19937 random(349);
        std::uniform_real_distribution<float> place(-20.0f, 20.0f), size(0.5f, 3.0f), speed(-5.0f, 5.0f);
        for (int i = 0; i < kColliders; ++i)
        {
            GameObject* holder = CreateGameObject("Collider", "Transform", "BoxCollider", nullptr);
            // One draw a statement, so every compiler makes the same scene.
            float values[6];
            // The address tells which half of the array is being filled: elements 0 to 2 become a
            // position, 3 to 5 a scale between 0.5 and 3.
            for (float& value : values)
                value = &value < values + 3 ? place(random) : size(random);
            holder->QueryTransform()->SetLocalPositionRotationScale(Vector3f(values[0], values[1], values[2]), Quaternionf(0, 0, 0, 1),
                                                                    Vector3f(values[3], values[4], values[5]));
            holders.push_back(holder);
        }
        // The boxes got their positions and scales after their colliders were created, and nothing
        // later in these rows synchronises them, so it has to happen here before the first query.
        if (const PhysicsModuleInterface* physics = GetPhysicsInterface(); physics != nullptr && physics->SyncTransforms != nullptr)
            physics->SyncTransforms();
        // World simulation lets the stored positions be compared with the boxes directly; the
        // one-by-one trigger loop passes them on with no transform.
        system->GetSettings().moveWithTransform = kParticleSimulationWorld;
        ParticleStore& store = system->GetParticles();
        store.Reserve(kParticles);
        store.Resize(kParticles);
        const ParticleArrayId ids[6] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ,
                                        kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        for (int c = 0; c < 6; ++c)
        {
            start[c].resize(kParticles);
            // One draw goes both to the store and to the saved copy. Vertical speed is shifted
            // down by 5, so it lies between -10 and 0: a draw of 2 becomes -3, and no particle
            // starts out rising.
            for (int i = 0; i < kParticles; ++i)
                start[c][size_t(i)] = store.Floats(ids[c])[i] = c < 3 ? place(random) : speed(random) - (c == 4 ? 5.0f : 0.0f);
        }
        for (int i = 0; i < kParticles; ++i)
        {
            // Size 0.2 means radius 0.1, the number the one-by-one trigger loop writes into its
            // segments.
            store.Floats(kParticleStartSizeX)[i] = 0.2f;
            store.Floats(kParticleAgePercent)[i] = 10.0f;
        }
        CollisionModule& collision = system->GetModules().collision;
        collision.enabled = true;
        collision.type = kParticleCollisionWorld;
        TriggerModule& trigger = system->GetModules().trigger;
        trigger.enabled = true;
        // The module takes the transforms of the first two boxes; the one-by-one loop finds the
        // collider components on the same two objects, so both test the same shapes.
        trigger.collisionShapes[0] = holders[0]->QueryTransform();
        trigger.collisionShapes[1] = holders[1]->QueryTransform();
        trigger.inside = kParticleTriggerCallback;
    }
    ~CollisionScene()
    {
        // The system goes first because its trigger module refers to the boxes' transforms, then
        // the boxes, and the manager last, while no collider of this scene is left.
        Object::Delete(system);
        for (GameObject* holder : holders)
            DestroyObjectImmediate(holder);
        if (manager != nullptr)
        {
            // Emptying the slot first keeps lookups during the deletion from reaching a manager
            // that is being destroyed.
            SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
            Object::Delete(manager);
        }
    }
    // The scene owns raw pointers, so a copy would delete the same objects twice.
    CollisionScene(const CollisionScene&) = delete;
    CollisionScene& operator=(const CollisionScene&) = delete;

    // The particles back where they started, alive.
    void Restore()
    {
        ParticleStore& store = system->GetParticles();
        const ParticleArrayId ids[6] = {kParticlePositionX, kParticlePositionY, kParticlePositionZ,
                                        kParticleVelocityX, kParticleVelocityY, kParticleVelocityZ};
        // Only positions, velocities and, below, ages are put back; any other per-particle array
        // keeps what the last pass left in it.
        for (int c = 0; c < 6; ++c)
            std::copy(start[c].begin(), start[c].end(), store.Floats(ids[c]));
        std::fill(store.Floats(kParticleAgePercent), store.Floats(kParticleAgePercent) + kParticles, 10.0f);
    }
};

void CollisionPass(benchmark::State& state, int32_t quality)
{
    CollisionScene& scene = bench::RowFixture<CollisionScene>();
    CollisionModule& collision = scene.system->GetModules().collision;
    collision.quality = quality;
    for (auto _ : state)
    {
        // Runs inside the timed loop, so both quality rows carry the same copying cost.
        scene.Restore();
        ParticleSystemUpdateData update(*scene.system);
        collision.PrepareUpdate(update);
        // Set after PrepareUpdate so that this value is the one Update sees. High quality gets one
        // query per particle, 100,000; medium gets 5,000, enough for one particle in twenty.
        update.raycastBudget = quality == kParticleCollisionQualityHigh ? kParticles : 5000;
        collision.Update(update, scene.system->GetParticles(), 0, ParticleStepLengths::Splat(kStep));
        collision.ReleaseUpdateCache(update);
        benchmark::ClobberMemory();
    }
    // Runs once after the timed loop has ended, so its cost is not measured.
    collision.ApplyColliderForces();
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void WorldCollisionMediumMorix(benchmark::State& state) { CollisionPass(state, kParticleCollisionQualityMedium); }
// The same pass at high quality, so the distance between the two rows is what the smaller budget
// saves.
void WorldCollisionMediumPeer(benchmark::State& state) { CollisionPass(state, kParticleCollisionQualityHigh); }

void TriggerPassMorix(benchmark::State& state)
{
    CollisionScene& scene = bench::RowFixture<CollisionScene>();
    TriggerModule& trigger = scene.system->GetModules().trigger;
    ParticleStore& store = scene.system->GetParticles();
    for (auto _ : state)
    {
        ParticleSystemUpdateData update(*scene.system);
        trigger.Update(update, store, 0, ParticleStepLengths::Splat(kStep));
        benchmark::DoNotOptimize(store.TriggerList(kParticleTriggerInside).data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The same query, one particle a call.
void TriggerPassPeer(benchmark::State& state)
{
    CollisionScene& scene = bench::RowFixture<CollisionScene>();
    const PhysicsQueryModuleInterface* physics = GetPhysicsQueryInterface();
    const ParticleStore& store = scene.system->GetParticles();
    Component* colliders[2] = {scene.holders[0]->FindComponentOfType(FindTypeByName("Collider")),
                               scene.holders[1]->FindComponentOfType(FindTypeByName("Collider"))};
    // Kept outside the loop: clear leaves the capacity, so later iterations add indices without
    // allocating.
    std::vector<int32_t> inside;
    for (auto _ : state)
    {
        inside.clear();
        for (int i = 0; i < kParticles; ++i)
        {
            // Zeroed, so if the query interface is missing no particle counts as inside.
            ParticleTriggerGroup group{};
            const Vector3f p(store.Floats(kParticlePositionX)[i], store.Floats(kParticlePositionY)[i], store.Floats(kParticlePositionZ)[i]);
            const Vector3f v(store.Floats(kParticleVelocityX)[i], store.Floats(kParticleVelocityY)[i], store.Floats(kParticleVelocityZ)[i]);
            for (int lane = 0; lane < 4; ++lane)
            {
                // Only lane 0 carries the particle. The other lanes get kParticles, one past the
                // last valid index, but the same geometry, so every lane holds initialised
                // numbers.
                group.segments.index[lane] = lane == 0 ? i : kParticles;
                // The segment runs from where the particle was one step ago to where it is now: at
                // height 1 with speed -5 it starts at 1.1 and ends at 1.
                group.segments.startX[lane] = p.x - v.x * kStep;
                group.segments.startY[lane] = p.y - v.y * kStep;
                group.segments.startZ[lane] = p.z - v.z * kStep;
                group.segments.endX[lane] = p.x;
                group.segments.endY[lane] = p.y;
                group.segments.endZ[lane] = p.z;
                group.segments.radius[lane] = 0.1f;
            }
            if (physics != nullptr && physics->TestParticlesAgainstColliders != nullptr)
                physics->TestParticlesAgainstColliders(&group, 1, colliders, 2);
            if ((group.inside[0] & 1) != 0)
                inside.push_back(i);
        }
        benchmark::DoNotOptimize(inside.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(WorldCollisionMediumMorix)->Name("WorldCollisionMedium/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(WorldCollisionMediumPeer)->Name("WorldCollisionMedium/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(TriggerPassMorix)->Name("TriggerPass/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TriggerPassPeer)->Name("TriggerPass/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
