// Rebuilding the fixtures of a body's 20 colliders: each collider of a dynamic body (each on a
// child game object, one box each) rebuilds through Collider2D::RecreateFixtures (the touching
// bodies woken, its fixture destroyed and the mass reset, the body and shape matrix found, the
// material resolved, the fixture made and the mass reset again, the body woken). The peer
// destroys and creates the same 20 fixtures through the solver directly, without mass resets,
// and resets the body's mass once. Both let the broad phase take the moved proxies after each
// round, as the next step would.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/Collider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace morix
{
// A unit box around the collider's offset, the shape every rebuild makes.
class BenchmarkBoxCollider2D final : public Collider2D
{
public:
    explicit BenchmarkBoxCollider2D(MemoryLabel label) : Collider2D(label) {}
    ~BenchmarkBoxCollider2D() override = default;
    MORIX_DECLARE_TYPE_RECORD();

    CompositeCapability2D GetCompositeCapability() const override { return kCompositeCapabilityNone; }
    bool PrepareShapes(dynamic_array<b2Shape*>& shapes, const Matrix4x4f& shapeMatrix) override
    {
        b2World* world = GetPhysics2DWorld()->GetSolverWorld();
        const Vector3f center = shapeMatrix.MultiplyPoint3(Vector3f(GetOffset().x, GetOffset().y, 0.0f));
        b2PolygonShape* box = new (world->m_blockAllocator.Allocate(sizeof(b2PolygonShape))) b2PolygonShape;
        box->m_radius = b2_polygonRadius;
        box->SetAsBox(0.5f, 0.5f, b2Vec2(center.x, center.y), 0.0f);
        shapes.push_back(box);
        return true;
    }
};

MORIX_IMPLEMENT_TYPE_RECORD(BenchmarkBoxCollider2D);

void RegisterClass_BenchmarkBoxCollider2D()
{
    RegisterClass<BenchmarkBoxCollider2D>(
        {.className = "BenchmarkBoxCollider2D", .module = "Physics2DBenchmarks", .classID = 910062, .base = &Collider2D::s_TypeRecord});
}
} // namespace morix
MORIX_REGISTER_MODULE_CLASS(Physics2DBenchmarks, BenchmarkBoxCollider2D);

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kColliderCount = 20;

class TwentyColliderBody : public bench::Physics2DWorldScene
{
public:
    TwentyColliderBody() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        // The owner hooks come with the module's registration, which this program skips.
        InstallRigidbody2DOwnerHooks();
        m_Root = CreateGameObject("Body", "Transform", nullptr);
        m_GameObjects.push_back(m_Root);
        rigidbody = static_cast<Rigidbody2D*>(AddComponent(*m_Root, Rigidbody2D::GetStaticTypeRecord()));
        for (int32_t i = 0; i < kColliderCount; ++i)
        {
            GameObject* child = CreateGameObject("Part", "Transform", nullptr);
            child->QueryTransform()->SetParent(m_Root->QueryTransform(), kSetParentKeepLocalPose);
            child->QueryTransform()->SetPosition(Vector3f(float(i % 5), float(i / 5), 0.0f));
            colliders.push_back(static_cast<Collider2D*>(AddComponent(*child, BenchmarkBoxCollider2D::GetStaticTypeRecord())));
        }
    }
    ~TwentyColliderBody()
    {
        // The body goes while the owner hooks are still there.
        DestroyGameObjects();
        RemoveRigidbody2DOwnerHooks();
    }

    Rigidbody2D* rigidbody = nullptr;
    std::vector<Collider2D*> colliders;

private:
    GameObject* m_Root = nullptr;
};

void BM_Physics2DRecreateFixturesMorix(benchmark::State& state)
{
    TwentyColliderBody scene;
    b2World& solver = *scene.world->GetSolverWorld();
    for (auto _ : state)
    {
        for (Collider2D* collider : scene.colliders)
            collider->RecreateFixtures(nullptr);
        // As the next step would: the broad phase's moved proxies are consumed.
        solver.FindNewContacts();
    }
    state.SetItemsProcessed(state.iterations() * kColliderCount);
}

void BM_Physics2DRecreateFixturesPeer(benchmark::State& state)
{
    TwentyColliderBody scene;
    b2Body& body = *scene.rigidbody->GetBody();
    // The same shapes at the same places, in body space.
    std::vector<b2PolygonShape> shapes(kColliderCount);
    std::vector<b2Fixture*> fixtures;
    for (int32_t i = 0; i < kColliderCount; ++i)
        shapes[size_t(i)].SetAsBox(0.5f, 0.5f, b2Vec2(float(i % 5), float(i / 5)), 0.0f);
    for (Collider2D* collider : scene.colliders)
        collider->SetEnabled(false);
    for (b2PolygonShape& shape : shapes)
    {
        b2FixtureDef def;
        def.shape = &shape;
        def.density = 1.0f;
        def.friction = 0.4f;
        fixtures.push_back(body.CreateFixture(&def, false));
    }
    for (auto _ : state)
    {
        for (size_t i = 0; i < fixtures.size(); ++i)
        {
            body.DestroyFixture(fixtures[i], false);
            b2FixtureDef def;
            def.shape = &shapes[i];
            def.density = 1.0f;
            def.friction = 0.4f;
            fixtures[i] = body.CreateFixture(&def, false);
        }
        body.ResetMassData();
        scene.world->GetSolverWorld()->FindNewContacts();
    }
    for (b2Fixture* fixture : fixtures)
        body.DestroyFixture(fixture, false);
    state.SetItemsProcessed(state.iterations() * kColliderCount);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRecreateFixturesMorix)->Name("BM_Physics2DRecreateFixtures/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRecreateFixturesPeer)->Name("BM_Physics2DRecreateFixtures/Peer")->Unit(benchmark::kMicrosecond);
