// The 2D solver's joints: a 100-link revolute chain swinging from a fixed pivot, 50 cars on
// sprung, driven wheel joints driving along a floor, a tower of 50 welded boxes and 100 boxes
// pulled by mouse joints, each stepped 600 times beside Box2D 2.4.1 on the same scene. Our
// per-step limits are set to the peer's compiled ones.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/MouseJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/RevoluteJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WeldJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/Joints/WheelJoint.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One timed iteration is 600 steps of 1/60 s, ten simulated seconds. Both worlds take the same
// step length, so neither has more motion to solve.
constexpr float kDt = 1.0f / 60.0f;
constexpr int32_t kSteps = 600;

using test::PeerLimits;

// The same scene in both worlds, built body by body and joint by joint.
struct Scene
{
    // Both worlds get the same gravity here. A change to one value has to be made in the other as
    // well, or the two scenes drift apart.
    Scene() : ours(std::make_unique<b2World>(b2Vec2(0.0f, -10.0f))), peer(std::make_unique<peer::World>(peer::Vec{0.0f, -10.0f})) {}

    // A box of half extents (hx, hy), or a circle of radius hx when hy is 0.
    int32_t Add(int32_t type, b2Vec2 position, float hx, float hy)
    {
        b2BodyDef def;
        def.type = b2BodyType(type);
        // The angle stays at its default of zero, so each body starts axis-aligned and the joint
        // anchors can be given as plain world points.
        def.position = position;
        b2Body* body = ours->CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = hx;
        b2PolygonShape box;
        // A circle leaves box unset. The same test on hy picks the shape for the fixture and for
        // the peer's record, so the unset polygon is not read.
        if (hy > 0.0f)
            box.SetAsBox(hx, hy);
        b2FixtureDef fixtureDef;
        fixtureDef.shape = hy > 0.0f ? static_cast<const b2Shape*>(&box) : &circle;
        fixtureDef.density = 1.0f;
        fixtureDef.friction = 0.6f;
        body->CreateFixture(&fixtureDef);
        bodies.push_back(body);

        // Value-initialised, so whatever is not filled in below, such as the normals of a circle,
        // is zero and not stack garbage.
        peer::WorldBody record{};
        if (hy > 0.0f)
        {
            record.shape.kind = peer::ShapeKind::Polygon;
            // The skin radius, vertices, normals and centroid are taken from our finished polygon
            // and not rebuilt from hx and hy, so both solvers collide exactly the same numbers.
            record.shape.radius = box.m_radius;
            record.shape.count = box.m_count;
            for (int32_t i = 0; i < box.m_count; ++i)
            {
                record.shape.points[i] = peer::Vec{box.m_vertices[i].x, box.m_vertices[i].y};
                record.shape.normals[i] = peer::Vec{box.m_normals[i].x, box.m_normals[i].y};
            }
            record.shape.centroid = peer::Vec{box.m_centroid.x, box.m_centroid.y};
        }
        else
        {
            record.shape.kind = peer::ShapeKind::Circle;
            record.shape.radius = hx;
            record.shape.count = 1;
            record.shape.points[0] = peer::Vec{0.0f, 0.0f};
        }
        record.type = type;
        record.position = peer::Vec{position.x, position.y};
        record.density = 1.0f;
        record.friction = 0.6f;
        // Has to be set, because the zeroed record would say false while b2BodyDef lets a body
        // sleep by default. One world would then go on solving bodies that the other had put to
        // rest.
        record.allowSleep = true;
        // The peer's index is also used to index bodies, so the peer has to number its bodies from
        // 0 in the order they are added, and each body has to be added to both worlds.
        return peer->AddBody(record);
    }

    void Revolute(int32_t a, int32_t b, b2Vec2 anchor)
    {
        b2RevoluteJointDef def;
        // Initialize turns the world anchor into one local anchor per body from their current
        // poses, so both bodies must already stand where the joint is to hold them.
        def.Initialize(bodies[size_t(a)], bodies[size_t(b)], anchor);
        ours->CreateJoint(&def);
        // The false flags and their zeros match the defaults of def, whose limit and motor are
        // both off.
        peer->AddRevoluteJoint(peer::RevoluteJointRecord{a, b, {anchor.x, anchor.y}, false, 0.0f, 0.0f, false, 0.0f, 0.0f});
    }

    void Wheel(int32_t a, int32_t b, b2Vec2 anchor)
    {
        b2WheelJointDef def;
        // The axis is fixed in body a, the chassis: the wheel springs up and down along it and is
        // held sideways.
        def.Initialize(bodies[size_t(a)], bodies[size_t(b)], anchor, b2Vec2(0.0f, 1.0f));
        def.enableMotor = true;
        // Negative is clockwise, which rolls a car towards +x. With wheels of radius 0.4, 5 rad/s
        // is about 2 units/s, so some 20 units in the ten seconds.
        def.motorSpeed = -5.0f;
        def.maxMotorTorque = 20.0f;
        def.frequencyHz = 4.0f;
        def.dampingRatio = 0.7f;
        ours->CreateJoint(&def);
        peer->AddWheelJoint(peer::WheelJointRecord{a, b, {anchor.x, anchor.y}, {0.0f, 1.0f}, true, -5.0f, 20.0f, 4.0f, 0.7f});
    }

    void Weld(int32_t a, int32_t b, b2Vec2 anchor)
    {
        b2WeldJointDef def;
        def.Initialize(bodies[size_t(a)], bodies[size_t(b)], anchor);
        ours->CreateJoint(&def);
        // The two zeros match the def's default frequency and damping, which make the weld rigid
        // and not a soft angular spring.
        peer->AddWeldJoint(peer::WeldJointRecord{a, b, {anchor.x, anchor.y}, 0.0f, 0.0f});
    }

    // Body b grabbed at the world point grab and pulled to target, 5 Hz, damping ratio 0.7.
    void Mouse(int32_t ground, int32_t b, b2Vec2 grab, b2Vec2 target)
    {
        b2MouseJointDef def;
        def.bodyA = bodies[size_t(ground)];
        def.bodyB = bodies[size_t(b)];
        // The joint keeps its grab point in the body's own frame. For a box at (4, 0) grabbed at
        // (4.4, 0.2) this gives (0.4, 0.2).
        def.localAnchorB = b2MulT(def.bodyB->GetTransform(), grab);
        def.target = target;
        // Ample for the boxes of Mice: 1 by 0.5 at density 1 has mass 0.5 and weighs 5, so the
        // joint may pull with up to 40 times the weight.
        def.maxForce = 200.0f;
        def.frequencyHz = 5.0f;
        def.dampingRatio = 0.7f;
        ours->CreateJoint(&def);
        peer->AddMouseJoint(peer::MouseJointRecord{ground, b, {grab.x, grab.y}, {target.x, target.y}, 200.0f, 5.0f, 0.7f});
    }

    std::unique_ptr<b2World> ours;
    std::unique_ptr<peer::World> peer;
    // Borrowed from ours, which owns the bodies; the pointers end with that world.
    std::vector<b2Body*> bodies;
};

std::unique_ptr<Scene> Chain()
{
    auto scene = std::make_unique<Scene>();
    int32_t previous = scene->Add(0, b2Vec2(0.0f, 60.0f), 0.1f, 0.1f);
    for (int32_t i = 0; i < 100; ++i)
    {
        // Link i spans x from i to i + 1 and hangs from the joint at x = i, where the link before
        // it ends. The chain starts level and at rest, and falls from there.
        const int32_t link = scene->Add(2, b2Vec2(0.5f + float(i), 60.0f), 0.5f, 0.125f);
        scene->Revolute(previous, link, b2Vec2(float(i), 60.0f));
        previous = link;
    }
    return scene;
}

std::unique_ptr<Scene> Cars()
{
    auto scene = std::make_unique<Scene>();
    // The floor's top is at y = 0 and it reaches from -400 to 400. The last car starts at x = 288,
    // so it still has over 100 units to drive on.
    scene->Add(0, b2Vec2(0.0f, -0.5f), 400.0f, 0.5f);
    for (int32_t i = 0; i < 50; ++i)
    {
        const float x = -300.0f + 12.0f * float(i);
        const int32_t chassis = scene->Add(2, b2Vec2(x, 1.5f), 1.5f, 0.25f);
        for (const float offset : {-1.0f, 1.0f})
        {
            // A hy of 0 asks for a circle. Its lowest point is at 0.4, so the cars begin with a
            // short drop, and its top at 1.2 stays clear of the chassis, whose underside is at
            // 1.25.
            const int32_t wheel = scene->Add(2, b2Vec2(x + offset, 0.8f), 0.4f, 0.0f);
            scene->Wheel(chassis, wheel, b2Vec2(x + offset, 0.8f));
        }
    }
    return scene;
}

std::unique_ptr<Scene> WeldTower()
{
    auto scene = std::make_unique<Scene>();
    int32_t previous = scene->Add(0, b2Vec2(0.0f, -0.5f), 5.0f, 0.5f);
    for (int32_t i = 0; i < 50; ++i)
    {
        const int32_t box = scene->Add(2, b2Vec2(0.0f, 0.5f + float(i)), 0.5f, 0.5f);
        // Box i spans y from i to i + 1, so the anchor at y = i lies on the face it shares with
        // the box below, or with the static base for i = 0.
        scene->Weld(previous, box, b2Vec2(0.0f, float(i)));
        previous = box;
    }
    return scene;
}

std::unique_ptr<Scene> Mice()
{
    auto scene = std::make_unique<Scene>();
    // Only serves as the fixed body a mouse joint needs; it lies far below the grid, out of the
    // boxes' way.
    const int32_t ground = scene->Add(0, b2Vec2(0.0f, -100.0f), 1.0f, 1.0f);
    for (int32_t i = 0; i < 100; ++i)
    {
        // A 10 × 10 grid, 4 units apart, each box grabbed at a corner and pulled up and aside.
        const b2Vec2 at(4.0f * float(i % 10), 4.0f * float(i / 10));
        const int32_t box = scene->Add(2, at, 0.5f, 0.25f);
        scene->Mouse(ground, box, at + b2Vec2(0.4f, 0.2f), at + b2Vec2(1.0f, 1.5f));
    }
    return scene;
}

template<std::unique_ptr<Scene> (*Build)(), bool kOurs>
void StepScene(benchmark::State& state)
{
    // Made before the first Build and kept until the function returns, so the limits hold for
    // every step taken here.
    PeerLimits limits;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Stepping moves the scene for good, so each iteration needs a new one; a reused scene
        // would be timed settled or asleep. Both worlds are built whichever is stepped, but off
        // the clock.
        std::unique_ptr<Scene> scene = Build();
        state.ResumeTiming();
        for (int32_t step = 0; step < kSteps; ++step)
        {
            if (kOurs)
                scene->ours->Step(kDt, 8, 3);
            else
                scene->peer->Step(kDt, 8, 3);
        }
        state.PauseTiming();
        // Freed by hand while the timer is paused. Left to the end of the scope, the destruction
        // of both worlds would be timed.
        scene.reset();
        state.ResumeTiming();
    }
}

void BM_Physics2DRevoluteChainMorix(benchmark::State& state) { StepScene<Chain, true>(state); }
void BM_Physics2DRevoluteChainPeer(benchmark::State& state) { StepScene<Chain, false>(state); }
void BM_Physics2DWheelCarsMorix(benchmark::State& state) { StepScene<Cars, true>(state); }
void BM_Physics2DWheelCarsPeer(benchmark::State& state) { StepScene<Cars, false>(state); }
void BM_Physics2DWeldTowerMorix(benchmark::State& state) { StepScene<WeldTower, true>(state); }
void BM_Physics2DWeldTowerPeer(benchmark::State& state) { StepScene<WeldTower, false>(state); }
void BM_Physics2DMouseJointsMorix(benchmark::State& state) { StepScene<Mice, true>(state); }
void BM_Physics2DMouseJointsPeer(benchmark::State& state) { StepScene<Mice, false>(state); }
} // namespace

// A reported time covers all 600 steps: 60 ms means 0.1 ms a step.
BENCHMARK(BM_Physics2DRevoluteChainMorix)->Name("BM_Physics2DRevoluteChain/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DRevoluteChainPeer)->Name("BM_Physics2DRevoluteChain/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DWheelCarsMorix)->Name("BM_Physics2DWheelCars/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DWheelCarsPeer)->Name("BM_Physics2DWheelCars/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DWeldTowerMorix)->Name("BM_Physics2DWeldTower/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DWeldTowerPeer)->Name("BM_Physics2DWeldTower/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DMouseJointsMorix)->Name("BM_Physics2DMouseJoints/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DMouseJointsPeer)->Name("BM_Physics2DMouseJoints/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
