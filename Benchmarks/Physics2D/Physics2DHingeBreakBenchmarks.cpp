// 500 hinge joints in one frame: each of 500 unit boxes (a game object with a Rigidbody2D and a
// BoxCollider2D, 2 apart) gets a hinge to the ground at its centre with break force 0, the world
// steps once and its breaking walk breaks every hinge under the boxes' weight ("OnJointBreak2D",
// then the component destroyed). The engine path is AddComponent of the hinge component and
// Physics2DWorld::StepSimulation; the solver path makes the same revolute joints on the same
// world through b2World::CreateJoint, b2World::Step and b2World::DestroyJoint of each joint whose
// reaction exceeds the limit; the peer does that in Box2D 2.4.1. The boxes are put back at rest
// between rounds, outside the timing.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Joints/ZezuzOriro2D.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kHinges = 500;
constexpr float kStep = 0.02f;

class HingeScene : public bench::Physics2DWorldScene
{
public:
    HingeScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        for (int32_t i = 0; i < kHinges; ++i)
        {
            GameObject* gameObject = MakeGameObject("Box", Start(i));
            Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(AddComponent(*gameObject, Rigidbody2D::GetStaticTypeRecord()));
            AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord());
            bodies.push_back(rigidbody->GetBody());
        }
    }
    static Vector3f Start(int32_t i) { return Vector3f(2.0f * float(i), 0.0f, 0.0f); }

    // Every box back at its start, at rest, its transform and its body alike.
    void Reset()
    {
        for (int32_t i = 0; i < kHinges; ++i)
            m_GameObjects[size_t(i)]->QueryTransform()->SetPosition(Start(i));
        world->SyncTransforms();
        for (b2Body* body : bodies)
        {
            body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            body->SetAngularVelocity(0.0f);
        }
    }

    // The hinge components left on the boxes.
    int32_t HingesLeft() const
    {
        int32_t left = 0;
        for (GameObject* gameObject : m_GameObjects)
            for (int index = 0; index < gameObject->GetComponentCount(); ++index)
                left += gameObject->GetComponentPtrAtIndex(index)->GetTypeRecord() == ZezuzOriro2D::GetStaticTypeRecord() ? 1 : 0;
        return left;
    }

    const std::vector<GameObject*>& GameObjects() const { return m_GameObjects; }

    std::vector<b2Body*> bodies;
};

void BM_Physics2DHingeBreakMorix(benchmark::State& state)
{
    HingeScene scene;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        for (GameObject* gameObject : scene.GameObjects())
            static_cast<Joint2D*>(AddComponent(*gameObject, ZezuzOriro2D::GetStaticTypeRecord()))->SetBreakForce(0.0f);
        scene.world->StepSimulation(kStep);
    }
    if (scene.HingesLeft() != 0)
        state.SkipWithError("a hinge did not break");
}

void BM_Physics2DHingeBreakSolver(benchmark::State& state)
{
    HingeScene scene;
    b2World& solver = *scene.world->GetSolverWorld();
    b2Body* ground = scene.world->GetGroundBody();
    std::vector<b2Joint*> joints;
    joints.reserve(kHinges);
    int32_t unbroken = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Reset();
        joints.clear();
        state.ResumeTiming();
        for (b2Body* body : scene.bodies)
        {
            b2RevoluteJointDef def;
            def.Initialize(ground, body, body->GetPosition());
            joints.push_back(solver.CreateJoint(&def));
        }
        solver.Step(kStep, 8, 3);
        for (b2Joint* joint : joints)
        {
            if (joint->GetReactionForce(1.0f / kStep).Length() > 0.0f)
                solver.DestroyJoint(joint);
            else
                ++unbroken;
        }
    }
    if (unbroken != 0)
        state.SkipWithError("a hinge did not break");
}

void BM_Physics2DHingeBreakPeer(benchmark::State& state)
{
    peer::HingeBreakScene scene(kHinges);
    int32_t unbroken = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        unbroken += kHinges - scene.Round(kStep, 0.0f);
    }
    if (unbroken != 0)
        state.SkipWithError("a hinge did not break");
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// Two pairs from the same engine path: against Box2D 2.4.1, and against the solver driven directly.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DHingeBreakMorix)->Name("BM_Physics2DHingeBreak/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DHingeBreakPeer)->Name("BM_Physics2DHingeBreak/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DHingeBreakMorix)->Name("BM_Physics2DHingeBreakOnSolver/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DHingeBreakSolver)->Name("BM_Physics2DHingeBreakOnSolver/Peer")->Unit(benchmark::kMicrosecond);
