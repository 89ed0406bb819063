// One effector step over 200 touching bodies: an area effector (sort the records by body, one
// force per body at its centre of mass) and a buoyancy effector (each body's box clipped at the
// surface line, buoyancy and drag at the submerged centroid). The peer applies the very same
// forces, read back from the bodies' accumulators after one effector step, through
// b2Body::ApplyForce from a plain loop, so the ratio is the effector's own bookkeeping and force
// law on top of the solver call. The bodies move, so that the fluid's drag gives forces even
// without the settings' gravity.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Effectors/AreaEffector2D.h"
#include "Modules/Physics2D/Effectors/BuoyancyEffector2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBodies = 200;
constexpr float kStep = 0.02f;

// 200 unit boxes in a row inside one effector's trigger; with a fluid, half under its surface.
class EffectorScene : public bench::Physics2DWorldScene
{
public:
    explicit EffectorScene(const TypeRecord* kind) : Physics2DWorldScene(Vector2f(0.0f, 0.0f))
    {
        GameObject* field = MakeGameObject("Field", Vector3f(0.0f, 0.0f, 0.0f));
        BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*field, BoxCollider2D::GetStaticTypeRecord()));
        box->SetSize(Vector2f(3.0f * kBodies + 4.0f, 10.0f));
        box->SetOffset(Vector2f(1.5f * kBodies, -5.0f));
        box->SetIsTrigger(true);
        box->SetUsedByEffector(true);
        effector = static_cast<Effector2D*>(AddComponent(*field, kind));
        for (int i = 0; i < kBodies; ++i)
        {
            GameObject* object = MakeGameObject("Body", Vector3f(3.0f * static_cast<float>(i), 0.0f, 0.0f));
            Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(AddComponent(*object, Rigidbody2D::GetStaticTypeRecord()));
            rigidbody->SetSleepMode(kRigidbodySleepMode2DNeverSleep);
            rigidbody->SetGravityScale(1.0f);
            AddComponent(*object, BoxCollider2D::GetStaticTypeRecord());
            bodies.push_back(rigidbody->GetBody());
        }
        world->StepSimulation(kStep);
        for (b2Body* body : bodies)
        {
            body->SetLinearVelocity(b2Vec2(1.0f, 0.5f));
            body->SetAngularVelocity(0.5f);
        }
        // The forces of one effector step, for the peer.
        for (b2Body* body : bodies)
        {
            body->m_force.SetZero();
            body->m_torque = 0.0f;
        }
        effector->UpdateEffector(kStep);
        for (b2Body* body : bodies)
        {
            forces.push_back(body->m_force);
            points.push_back(body->GetWorldCenter());
        }
    }
    Effector2D* effector = nullptr;
    std::vector<b2Body*> bodies;
    std::vector<b2Vec2> forces;
    std::vector<b2Vec2> points;
};

void RunEffector(benchmark::State& state, const TypeRecord* kind)
{
    EffectorScene scene(kind);
    if (scene.effector->GetContacts().size() != static_cast<size_t>(kBodies))
    {
        state.SkipWithError("the bodies do not touch the effector");
        return;
    }
    for (auto _ : state)
        scene.effector->UpdateEffector(kStep);
    state.SetItemsProcessed(state.iterations() * kBodies);
}

void RunPeer(benchmark::State& state, const TypeRecord* kind)
{
    EffectorScene scene(kind);
    for (auto _ : state)
        for (size_t i = 0; i < scene.bodies.size(); ++i)
            scene.bodies[i]->ApplyForce(scene.forces[i], scene.points[i]);
    state.SetItemsProcessed(state.iterations() * kBodies);
}

void BM_Physics2DAreaEffectorMorix(benchmark::State& state) { RunEffector(state, AreaEffector2D::GetStaticTypeRecord()); }
void BM_Physics2DAreaEffectorPeer(benchmark::State& state) { RunPeer(state, AreaEffector2D::GetStaticTypeRecord()); }
void BM_Physics2DBuoyancyEffectorMorix(benchmark::State& state) { RunEffector(state, BuoyancyEffector2D::GetStaticTypeRecord()); }
void BM_Physics2DBuoyancyEffectorPeer(benchmark::State& state) { RunPeer(state, BuoyancyEffector2D::GetStaticTypeRecord()); }
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DAreaEffectorMorix)->Name("BM_Physics2DAreaEffector/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DAreaEffectorPeer)->Name("BM_Physics2DAreaEffector/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DBuoyancyEffectorMorix)->Name("BM_Physics2DBuoyancyEffector/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DBuoyancyEffectorPeer)->Name("BM_Physics2DBuoyancyEffector/Peer")->Unit(benchmark::kMicrosecond);
