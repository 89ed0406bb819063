// The 2D contact pass: 2,000 awake boxes resting on one ground collider, each pair in Stay;
// Physics2DWorld::FlushContacts copies every entry into an event and sends "OnCollisionStay2D"
// to both colliders (each receiver found again by instance ID). The peer sends the same 4,000
// messages with Component::SendMessage from a plain loop over the colliders. No component of
// these game objects handles the message, so both sides measure the dispatch, not a handler.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Records/Physics2DMessages.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kPairs = 2000;

class RestingScene : public bench::Physics2DWorldScene
{
public:
    RestingScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        GameObject* groundObject = MakeGameObject("Ground", Vector3f(1.5f * kPairs, -0.5f, 0.0f));
        ground = static_cast<BoxCollider2D*>(AddComponent(*groundObject, BoxCollider2D::GetStaticTypeRecord()));
        ground->SetSize(Vector2f(3.0f * kPairs + 4.0f, 1.0f));
        for (int i = 0; i < kPairs; ++i)
        {
            GameObject* boxObject = MakeGameObject("Box", Vector3f(3.0f * static_cast<float>(i), 0.5f, 0.0f));
            Rigidbody2D* body = static_cast<Rigidbody2D*>(AddComponent(*boxObject, Rigidbody2D::GetStaticTypeRecord()));
            body->SetSleepMode(kRigidbodySleepMode2DNeverSleep);
            boxes.push_back(static_cast<BoxCollider2D*>(AddComponent(*boxObject, BoxCollider2D::GetStaticTypeRecord())));
        }
        for (int step = 0; step < 30; ++step)
            world->StepSimulation(0.02f);
    }
    BoxCollider2D* ground = nullptr;
    std::vector<BoxCollider2D*> boxes;
};

void BM_Physics2DContactPassMorix(benchmark::State& state)
{
    RestingScene scene;
    for (auto _ : state)
        scene.world->FlushContacts(nullptr, true);
    state.counters["pairs"] = static_cast<double>(scene.world->GetContactMap().size());
    state.SetItemsProcessed(state.iterations() * kPairs);
}

void BM_Physics2DContactPassPeer(benchmark::State& state)
{
    RestingScene scene;
    ContactEvent2D event;
    MessageData data;
    data.parameterType = &pseudo_types::kCollision2D;
    data.value = reinterpret_cast<intptr_t>(&event);
    for (auto _ : state)
        for (BoxCollider2D* box : scene.boxes)
        {
            scene.ground->SendMessage(kOnCollisionStay2DMessage, data);
            box->SendMessage(kOnCollisionStay2DMessage, data);
        }
    state.SetItemsProcessed(state.iterations() * kPairs);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DContactPassMorix)->Name("BM_Physics2DContactPass/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DContactPassPeer)->Name("BM_Physics2DContactPass/Peer")->Unit(benchmark::kMicrosecond);
