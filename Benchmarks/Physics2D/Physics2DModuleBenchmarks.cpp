// The 2D world's step: 1,000 awake boxes resting on the ground body's slab, each a game object
// with a Rigidbody2D, 10 of whose transforms the game moves before each step. The engine path is
// Physics2DWorld::StepSimulation (the moved transforms into their bodies, the solver step, the
// write-back of every awake pose, the change systems cleared); the peer is b2World::Step alone on
// the same world, with the same 10 bodies moved through b2Body::SetTransform.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kBodyCount = 1000;
constexpr int32_t kMovedPerStep = 10;
constexpr float kStep = 0.02f;

class RestingScene : public bench::Physics2DWorldScene
{
public:
    RestingScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        b2PolygonShape slab;
        slab.SetAsBox(float(kBodyCount), 0.5f, b2Vec2(float(kBodyCount) - 1.0f, -0.5f), 0.0f);
        world->GetGroundBody()->CreateFixture(&slab, 0.0f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        for (int32_t i = 0; i < kBodyCount; ++i)
        {
            GameObject* gameObject = MakeGameObject("Box", Vector3f(2.0f * float(i), 0.495f, 0.0f));
            Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(AddComponent(*gameObject, Rigidbody2D::GetStaticTypeRecord()));
            b2Body* body = rigidbody->GetBody();
            body->CreateFixture(&box, 1.0f);
            // Awake and resting: every step solves every contact and writes every pose back.
            body->m_flags &= static_cast<uint16_t>(~b2Body::e_autoSleepFlag);
            m_Bodies.push_back(rigidbody);
        }
        for (int settle = 0; settle < 30; ++settle)
            world->StepSimulation(kStep);
    }
    // The bodies moved before step n: a stride through the row, nudged by a hundredth.
    Rigidbody2D& Moved(int64_t step, int32_t index) const
    {
        return *m_Bodies[static_cast<size_t>((step * 97 + index * 101) % kBodyCount)];
    }

private:
    std::vector<Rigidbody2D*> m_Bodies;
};

void BM_Physics2DModuleStepMorix(benchmark::State& state)
{
    RestingScene scene;
    int64_t step = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kMovedPerStep; ++i)
        {
            Transform& transform = *scene.Moved(step, i).GetGameObject().QueryTransform();
            Vector3f position = transform.GetPosition();
            position.x += (step & 1) != 0 ? 0.01f : -0.01f;
            transform.SetPosition(position);
        }
        scene.world->StepSimulation(kStep);
        ++step;
    }
}

void BM_Physics2DModuleStepPeer(benchmark::State& state)
{
    RestingScene scene;
    b2World& solver = *scene.world->GetSolverWorld();
    int64_t step = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kMovedPerStep; ++i)
        {
            b2Body& body = *scene.Moved(step, i).GetBody();
            b2Vec2 position = body.GetPosition();
            position.x += (step & 1) != 0 ? 0.01f : -0.01f;
            body.SetTransform(position, body.GetAngle());
        }
        solver.Step(kStep, 8, 3);
        ++step;
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DModuleStepMorix)->Name("BM_Physics2DModuleStep/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DModuleStepPeer)->Name("BM_Physics2DModuleStep/Peer")->Unit(benchmark::kMicrosecond);
