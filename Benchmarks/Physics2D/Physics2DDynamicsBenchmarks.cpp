// The 2D solver's contacts and bodies: the collide pass over 5,000 resting contacts (awake boxes
// on one static slab, one touching contact each) beside Box2D 2.4.1's b2ContactManager::Collide
// on the same scene, and the mass computation of a 10-fixture body through the owner hooks
// beside the same body without them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Dynamics/BodyOwnerHooks.h"
#include "Modules/Physics2D/Solver/Dynamics/Contacts/Contact.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kRestingCount = 5000;

// Builds a world whose contacts already touch without a single step, so the bodies stay exactly
// where they are placed and every timed pass sees the same scene.
std::unique_ptr<b2World> RestingWorld()
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    b2BodyDef groundDef;
    b2Body* ground = world->CreateBody(&groundDef);
    b2PolygonShape slab;
    // The slab spans x from -1 to 9999 with its top at y = 0, which covers the boxes at x = 0, 2,
    // ... 9998.
    slab.SetAsBox(float(kRestingCount), 0.5f, b2Vec2(float(kRestingCount) - 1.0f, -0.5f), 0.0f);
    ground->CreateFixture(&slab, 0.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    for (int32_t i = 0; i < kRestingCount; ++i)
    {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        // With a half height of 0.5 the bottom lies at -0.005, a slight overlap that makes the
        // pair touch at once. The spacing of 2 leaves gaps of 1, so neighbouring boxes make no
        // contacts with each other.
        def.position.Set(2.0f * float(i), 0.495f);
        // The collide pass skips contacts without an awake body, so a sleeping box would drop out
        // of the measurement.
        def.allowSleep = false;
        world->CreateBody(&def)->CreateFixture(&box, 1.0f);
    }
    // The order matters: the first call creates the contacts from overlapping proxies, the second
    // computes their manifolds and sets the touching flags that the benchmark checks.
    world->m_contactManager.FindNewContacts();
    world->m_contactManager.Collide();
    return world;
}

void BM_Physics2DContactCollideMorix(benchmark::State& state)
{
    std::unique_ptr<b2World> world = RestingWorld();
    int32_t touching = 0;
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext())
        touching += c->IsTouching() ? 1 : 0;
    // No return is needed, since the timed loop runs no iterations after SkipWithError.
    if (world->GetContactCount() != kRestingCount || touching != kRestingCount)
        state.SkipWithError("the scene does not rest on one touching contact per box");
    for (auto _ : state)
        world->m_contactManager.Collide();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRestingCount);
}

void BM_Physics2DContactCollidePeer(benchmark::State& state)
{
    peer::RestingScene scene(kRestingCount);
    if (scene.ContactCount() != kRestingCount || scene.TouchingCount() != kRestingCount)
        state.SkipWithError("the scene does not rest on one touching contact per box");
    for (auto _ : state)
        scene.Collide();
    state.SetItemsProcessed(int64_t(state.iterations()) * kRestingCount);
}

// An owner with automatic mass that rebuilds nothing.
struct Owner
{
    float mass = 1.0f;
};

// Accepts the mass computed from the fixtures unchanged, so the hooked run ends with the same mass
// and differs by the cost of going through the owner.
b2OwnerMass ResolveMass(void* owner, const b2ComputedMass& computed, bool)
{
    Owner* self = static_cast<Owner*>(owner);
    self->mass = computed.automaticMass;
    return b2OwnerMass{self->mass, true, false, 0.0f, false, b2Vec2(0.0f, 0.0f)};
}

void UpdateConstraints(void*, bool) {}

const b2BodyOwnerHooks kHooks{ResolveMass, UpdateConstraints};

void ResetMassData(benchmark::State& state, const b2BodyOwnerHooks* hooks)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    Owner owner;
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.userData = &owner;
    b2Body* body = world->CreateBody(&def);
    for (int32_t i = 0; i < 10; ++i)
    {
        b2PolygonShape box;
        // Each fixture gets its own place, angle and density: for i = 4 the centre is (4, 0.5),
        // the angle 0.4 and the density 5.
        box.SetAsBox(0.5f, 0.25f, b2Vec2(float(i), 0.5f * float(i % 3)), 0.1f * float(i));
        b2FixtureDef fixtureDef;
        fixtureDef.shape = &box;
        fixtureDef.density = 1.0f + float(i);
        body->CreateFixture(&fixtureDef, false);
    }
    // The hooks are set for the whole solver, not per body, and only after the fixtures exist, so
    // that building the body stays outside them.
    SetBodyOwnerHooks(hooks);
    for (auto _ : state)
    {
        body->ResetMassData();
        benchmark::DoNotOptimize(body->m_I);
    }
    // Cleared before the function returns, because a later benchmark would otherwise run with
    // these hooks, and because owner is destroyed before world.
    SetBodyOwnerHooks(nullptr);
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Physics2DResetMassDataWithHooks(benchmark::State& state) { ResetMassData(state, &kHooks); }
void BM_Physics2DResetMassDataWithoutHooks(benchmark::State& state) { ResetMassData(state, nullptr); }
} // namespace

BENCHMARK(BM_Physics2DContactCollideMorix)->Name("BM_Physics2DContactCollide/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Physics2DContactCollidePeer)->Name("BM_Physics2DContactCollide/Peer")->Unit(benchmark::kMicrosecond);
// The pair's peer is the same body without the hooks record.
BENCHMARK(BM_Physics2DResetMassDataWithHooks)->Name("BM_Physics2DResetMassData_vsNoHooks/Morix");
BENCHMARK(BM_Physics2DResetMassDataWithoutHooks)->Name("BM_Physics2DResetMassData_vsNoHooks/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
