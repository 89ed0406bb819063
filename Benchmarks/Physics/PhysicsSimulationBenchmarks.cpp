// The physics module's step and transform push against the physics engine called directly.
// Step: 1,000 boxes resting on a ground box, each a game object with a BoxCollider and a
// Rigidbody kept awake; the engine path is PhysicsManager::Simulate (pending messages, the push
// of moved transforms, the step on the job workers, the parents-first write-back of every awake
// pose, the reports), the peer the scene's simulate and fetchResults alone on the same scene.
// Sync: 10,000 static box colliders whose transforms moved; the engine path is
// PhysicsManager::SyncTransforms (changed transforms from the change bits, each collider's
// actor pose), the peer setGlobalPose of the same poses on the same actors.
// Pose reads: the position and rotation of 1,000 resting bodies through Rigidbody (each read
// asks the manager whether it syncs first; here it does not), the peer getGlobalPose of the
// same actors.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics/Bodies/Rigidbody.h"
#include "Modules/Physics/Colliders/BoxCollider.h"
#include "Modules/Physics/Manager/PhysicsManager.h"
#include "Modules/Physics/Module/PhysicsModule.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kRestingBoxes = 1000;
constexpr int32_t kStaticColliders = 10000;
constexpr float kStep = 0.02f;

// The manager in its slot for the benchmark's length (the program starts the engine's layers,
// which start the physics engine, but loads no project settings).
class ManagerScope
{
public:
    ManagerScope()
    {
        if (GetPhysicsSDK() == nullptr || GetPhysicsManager() != nullptr)
            return;
        Object* object = ProduceObject(nullptr, PhysicsManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
        m_Manager = static_cast<PhysicsManager*>(object);
        SetGameManagerByIndex(kManagerSlotPhysicsManager, m_Manager);
        m_Manager->Reset();
    }
    ~ManagerScope()
    {
        for (GameObject* gameObject : gameObjects)
            DestroyObjectImmediate(gameObject);
        if (m_Manager != nullptr)
        {
            SetGameManagerByIndex(kManagerSlotPhysicsManager, nullptr);
            Object::Delete(m_Manager);
        }
    }
    PhysicsManager* Get() const { return GetPhysicsManager(); }
    GameObject* Box(const Vector3f& position, const Vector3f& scale)
    {
        GameObject* gameObject = CreateGameObject("Box", "Transform", nullptr);
        gameObject->QueryTransform()->SetLocalPositionRotationScale(position, Quaternionf(0, 0, 0, 1), scale);
        AddComponent(*gameObject, BoxCollider::GetStaticTypeRecord());
        gameObjects.push_back(gameObject);
        return gameObject;
    }
    std::vector<GameObject*> gameObjects;

private:
    PhysicsManager* m_Manager = nullptr;
};

class RestingBoxes
{
public:
    RestingBoxes()
    {
        if (scope.Get() == nullptr)
            return;
        scope.Box(Vector3f(0, -0.5f, 0), Vector3f(200, 1, 200));
        for (int32_t i = 0; i < kRestingBoxes; ++i)
        {
            GameObject* box = scope.Box(Vector3f(2.0f * float(i % 40) - 40.0f, 0.5f, 2.0f * float(i / 40) - 25.0f), Vector3f(1, 1, 1));
            Rigidbody* body = static_cast<Rigidbody*>(AddComponent(*box, Rigidbody::GetStaticTypeRecord()));
            // Awake and resting: every step solves every contact and writes every pose back.
            body->GetActor()->setSleepThreshold(0.0f);
        }
        for (int settle = 0; settle < 30; ++settle)
            scope.Get()->Simulate(kStep);
    }
    ManagerScope scope;
};

void BM_PhysicsModuleStepMorix(benchmark::State& state)
{
    RestingBoxes scene;
    PhysicsManager* manager = scene.scope.Get();
    if (manager == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    for (auto _ : state)
        manager->Simulate(kStep);
}

void BM_PhysicsModuleStepPeer(benchmark::State& state)
{
    RestingBoxes scene;
    physx::PxScene* physicsScene = GetPhysicsScene();
    if (scene.scope.Get() == nullptr || physicsScene == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    for (auto _ : state)
    {
        physicsScene->simulate(kStep);
        physicsScene->fetchResults(true);
    }
}

class MovedStatics
{
public:
    MovedStatics()
    {
        if (scope.Get() == nullptr)
            return;
        for (int32_t i = 0; i < kStaticColliders; ++i)
        {
            GameObject* box = scope.Box(Position(i, 0), Vector3f(1, 1, 1));
            transforms.push_back(box->QueryTransform());
            actors.push_back(box->QueryComponent<BoxCollider>()->GetShape()->getActor());
        }
        scope.Get()->SyncTransforms();
    }
    static Vector3f Position(int32_t i, int64_t round)
    {
        return Vector3f(2.0f * float(i % 100), 0.01f * float(round % 7), 2.0f * float(i / 100));
    }
    void Move(int64_t round)
    {
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetPosition(Position(int32_t(i), round));
    }
    ManagerScope scope;
    std::vector<Transform*> transforms;
    std::vector<physx::PxRigidActor*> actors;
};

void BM_PhysicsSyncStaticCollidersMorix(benchmark::State& state)
{
    MovedStatics scene;
    PhysicsManager* manager = scene.scope.Get();
    if (manager == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    int64_t round = 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Move(round++);
        state.ResumeTiming();
        manager->SyncTransforms();
    }
}

void BM_PhysicsSyncStaticCollidersPeer(benchmark::State& state)
{
    MovedStatics scene;
    if (scene.scope.Get() == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    std::vector<physx::PxTransform> poses(scene.actors.size());
    int64_t round = 1;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < poses.size(); ++i)
        {
            const Vector3f p = MovedStatics::Position(int32_t(i), round);
            poses[i] = physx::PxTransform(physx::PxVec3(p.x, p.y, p.z));
        }
        ++round;
        state.ResumeTiming();
        for (size_t i = 0; i < poses.size(); ++i)
            scene.actors[i]->setGlobalPose(poses[i]);
    }
}
void BM_PhysicsPoseReadsMorix(benchmark::State& state)
{
    RestingBoxes scene;
    PhysicsManager* manager = scene.scope.Get();
    if (manager == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    manager->SetAutoSyncTransforms(false);
    std::vector<Rigidbody*> bodies;
    for (GameObject* gameObject : scene.scope.gameObjects)
        if (Rigidbody* body = gameObject->QueryComponent<Rigidbody>())
            bodies.push_back(body);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Rigidbody* body : bodies)
            sum += body->GetPosition().y + body->GetRotation().w;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(bodies.size()));
}

void BM_PhysicsPoseReadsPeer(benchmark::State& state)
{
    RestingBoxes scene;
    if (scene.scope.Get() == nullptr)
    {
        state.SkipWithError("no physics engine");
        return;
    }
    std::vector<physx::PxRigidDynamic*> actors;
    for (GameObject* gameObject : scene.scope.gameObjects)
        if (Rigidbody* body = gameObject->QueryComponent<Rigidbody>())
            actors.push_back(body->GetActor());
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const physx::PxRigidDynamic* actor : actors)
        {
            const physx::PxTransform pose = actor->getGlobalPose();
            sum += pose.p.y + pose.q.w;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(actors.size()));
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsModuleStepMorix)->Name("BM_PhysicsModuleStep/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsModuleStepPeer)->Name("BM_PhysicsModuleStep/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsSyncStaticCollidersMorix)
    ->Name("BM_PhysicsSyncStaticColliders/Morix")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsSyncStaticCollidersPeer)
    ->Name("BM_PhysicsSyncStaticColliders/Peer")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsPoseReadsMorix)->Name("BM_PhysicsPoseReads/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PhysicsPoseReadsPeer)->Name("BM_PhysicsPoseReads/Peer")->Unit(benchmark::kMicrosecond);
