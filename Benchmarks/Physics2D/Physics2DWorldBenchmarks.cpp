// The 2D solver's world: stepping a 20-row pyramid of 210 boxes and 1,000 circles falling into a
// box for 300 steps, and 10,000 closest-hit rays through 1,000 fixtures, each beside Box2D 2.4.1
// on the same scene. Our per-step limits are set to the peer's compiled ones (2 units, a quarter
// turn) so that both integrate the same motion.
//
// The pyramid is timed over the same 200 awake steps in both worlds. Our broad phase reports new
// pairs sorted by proxy; Box2D 2.4.1 makes the pyramid's contacts in another order, so they are
// solved in another order (the boxes' heights differ by 0.015 after the first step, where a
// single box on the ground agrees to 1e-6) and the stack settles along another path: ours falls
// asleep about 14 steps later (250 against 240 steps at the 10-step checks), so a row that ran
// each world until it slept timed unequal work. Both stacks are still awake at step 200 ("asleep" counts the iterations
// where one was not); the rows that run until asleep remain, with their step counts and time per
// step.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Dynamics/TwoWorlds.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// 60 steps make a second, so the 200-step rows cover about 3.3 seconds of motion and the 300-step
// rows 5.
constexpr float kDt = 1.0f / 60.0f;

using test::PeerLimits;

// One body record for both worlds.
struct Piece
{
    bool circle;
    float size;
    int32_t type;
    b2Vec2 position;
    b2Vec2 half;
};

// Anything that isn't a circle is cast to a polygon, so a scene may pass only these two kinds. An
// edge or a chain would be read as the wrong type.
peer::Shape PeerShape(const b2Shape& shape)
{
    peer::Shape record{};
    if (shape.GetType() == b2Shape::e_circle)
    {
        const b2CircleShape& circle = static_cast<const b2CircleShape&>(shape);
        record.kind = peer::ShapeKind::Circle;
        record.radius = circle.m_radius;
        record.count = 1;
        record.points[0] = peer::Vec{circle.m_p.x, circle.m_p.y};
        // A circle needs neither normals nor a centroid, so those fields keep their defaults.
        return record;
    }
    const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(shape);
    record.kind = peer::ShapeKind::Polygon;
    record.radius = polygon.m_radius;
    record.count = polygon.m_count;
    for (int32_t i = 0; i < polygon.m_count; ++i)
    {
        record.points[i] = peer::Vec{polygon.m_vertices[i].x, polygon.m_vertices[i].y};
        record.normals[i] = peer::Vec{polygon.m_normals[i].x, polygon.m_normals[i].y};
    }
    record.centroid = peer::Vec{polygon.m_centroid.x, polygon.m_centroid.y};
    return record;
}

// Each scene calls add(shape, type, position) once a body.
template<typename Add>
void Pyramid(Add&& add)
{
    // The ground is one unit thick and centred at y = -0.5, which puts its top at y = 0. The type
    // is 0 for a static body and 2 for a dynamic one.
    b2PolygonShape ground;
    ground.SetAsBox(40.0f, 0.5f);
    add(ground, 0, b2Vec2(0.0f, -0.5f));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    // Row r holds 20 - r boxes, 210 in all, each row shifted by half the 1.125 spacing so that a
    // box rests across two below. Row 0 starts at (-10, 0.5), and row 19 is a single box at about
    // (0.69, 19.5). Rows are one box height apart, so they touch from the start.
    for (int32_t row = 0; row < 20; ++row)
        for (int32_t j = row; j < 20; ++j)
            add(box, 2, b2Vec2(-10.0f + 0.5625f * float(row) + 1.125f * float(j - row), 0.5f + 1.0f * float(row)));
}

template<typename Add>
void FallingCircles(Add&& add)
{
    b2PolygonShape floor, wallLeft, wallRight;
    floor.SetAsBox(20.0f, 0.5f);
    add(floor, 0, b2Vec2(0.0f, -0.5f));
    // One wall shape serves both sides. Centred at x = -20.5 and 20.5 with a half width of 0.5,
    // the walls have their inner faces at -20 and 20, flush with the ends of the floor, and rise
    // to y = 80.
    wallLeft.SetAsBox(0.5f, 40.0f);
    add(wallLeft, 0, b2Vec2(-20.5f, 40.0f));
    add(wallLeft, 0, b2Vec2(20.5f, 40.0f));
    b2CircleShape circle;
    circle.m_radius = 0.4f;
    // 40 columns by 25 rows. Circle 41 is in column 1, row 1, at (-18.05, 1.95). The spacing of
    // 0.95 against a diameter of 0.8 leaves gaps, so no two circles touch at the start.
    for (int32_t i = 0; i < 1000; ++i)
        add(circle, 2, b2Vec2(-19.0f + 0.95f * float(i % 40), 1.0f + 0.95f * float(i / 40)));
}

// Runs the scene with a callback that turns each shape into a body with one fixture. Only dynamic
// bodies are added to the list, in scene order. The world owns them, so the pointers are good only
// while it lives.
template<typename Scene>
std::unique_ptr<b2World> OurWorld(Scene&& scene, std::vector<b2Body*>* bodies)
{
    auto world = std::make_unique<b2World>(b2Vec2(0.0f, -10.0f));
    scene([&](const b2Shape& shape, int32_t type, b2Vec2 position) {
        b2BodyDef def;
        def.type = b2BodyType(type);
        def.position = position;
        b2Body* body = world->CreateBody(&def);
        b2FixtureDef fixtureDef;
        // The shape is a local of the scene and is gone once the scene returns, so the fixture has
        // to keep its own copy.
        fixtureDef.shape = &shape;
        fixtureDef.density = 1.0f;
        fixtureDef.friction = 0.6f;
        body->CreateFixture(&fixtureDef);
        if (type == 2)
            bodies->push_back(body);
    });
    return world;
}

// The same scene goes through the same steps for the peer. Gravity, density and friction are
// written out in both builders and must be changed together, or the two worlds no longer run the
// same scene. Bodies are known by index here, not by pointer.
template<typename Scene>
std::unique_ptr<peer::World> PeerWorld(Scene&& scene, std::vector<int32_t>* bodies)
{
    auto world = std::make_unique<peer::World>(peer::Vec{0.0f, -10.0f});
    scene([&](const b2Shape& shape, int32_t type, b2Vec2 position) {
        peer::WorldBody record{};
        record.shape = PeerShape(shape);
        record.type = type;
        record.position = peer::Vec{position.x, position.y};
        record.density = 1.0f;
        record.friction = 0.6f;
        // Sleep is asked for explicitly; our side leaves it at the b2BodyDef default, which allows
        // it.
        record.allowSleep = true;
        const int32_t index = world->AddBody(record);
        if (type == 2)
            bodies->push_back(index);
    });
    return world;
}

// Steps of the equal-work pyramid rows, well before either world's pyramid sleeps.
constexpr int32_t kPyramidSteps = 200;

void BM_Physics2DStepPyramidMorix(benchmark::State& state)
{
    // Named so that it lives until the benchmark returns and covers each step taken here. The
    // peer's benchmark has no such object because its limits are compiled in.
    PeerLimits limits;
    int64_t asleep = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<b2Body*> bodies;
        // A function template can't be passed by its bare name. Spelling out the std::function
        // type picks one instance, and the lambda in OurWorld converts to it. The indirect call
        // costs nothing in the result, since the clock is stopped.
        std::unique_ptr<b2World> world = OurWorld(Pyramid<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        // 8 velocity and 3 position iterations, the same in both worlds, as these set how much
        // solving a step does.
        for (int32_t step = 0; step < kPyramidSteps; ++step)
            world->Step(kDt, 8, 3);
        state.PauseTiming();
        // front() is the leftmost box of the bottom row and back() the single box on top. The
        // bodies belong to the world, so they have to be asked before it is reset.
        asleep += !bodies.front()->IsAwake() || !bodies.back()->IsAwake() ? 1 : 0;
        world.reset();
        state.ResumeTiming();
    }
    // A plain total over the iterations, not an average. It should read 0; any other value means
    // that some iterations included steps of a sleeping stack.
    state.counters["asleep"] = double(asleep);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPyramidSteps);
}

void BM_Physics2DStepPyramidPeer(benchmark::State& state)
{
    int64_t asleep = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<int32_t> bodies;
        std::unique_ptr<peer::World> world = PeerWorld(Pyramid<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        for (int32_t step = 0; step < kPyramidSteps; ++step)
            world->Step(kDt, 8, 3);
        state.PauseTiming();
        // The same two boxes are looked up by index, also before the world is destroyed.
        asleep += !world->State(bodies.front()).awake || !world->State(bodies.back()).awake ? 1 : 0;
        world.reset();
        state.ResumeTiming();
    }
    state.counters["asleep"] = double(asleep);
    state.SetItemsProcessed(int64_t(state.iterations()) * kPyramidSteps);
}

// Until the pyramid sleeps, checked every 10 steps: "steps" is each world's count, and items per
// second its steps per second.
void BM_Physics2DStepPyramidUntilAsleepMorix(benchmark::State& state)
{
    PeerLimits limits;
    int64_t steps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<b2Body*> bodies;
        std::unique_ptr<b2World> world = OurWorld(Pyramid<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        // The cap of 1200 steps, 20 seconds of motion, ends the loop even if the stack never comes
        // to rest.
        for (int32_t step = 0; step < 1200; ++step)
        {
            world->Step(kDt, 8, 3);
            ++steps;
            // step counts from 0, so a remainder of 9 means that 10, 20, 30 and so on steps are
            // done. A stack found asleep after 250 steps leaves at step = 249. Both boxes must
            // sleep, and they are only asked on every tenth step.
            if (step % 10 == 9 && !bodies.front()->IsAwake() && !bodies.back()->IsAwake())
                break;
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    // steps adds up over all iterations, and the flag divides it by their number: 3 iterations of
    // 250 steps hold 750 and show 250.
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    // Not multiplied by the iterations, because steps already includes them all.
    state.SetItemsProcessed(steps);
}

void BM_Physics2DStepPyramidUntilAsleepPeer(benchmark::State& state)
{
    int64_t steps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<int32_t> bodies;
        std::unique_ptr<peer::World> world = PeerWorld(Pyramid<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        for (int32_t step = 0; step < 1200; ++step)
        {
            world->Step(kDt, 8, 3);
            ++steps;
            // The same rule as on our side, so the two step counts are rounded up to a multiple of
            // 10 in the same way.
            if (step % 10 == 9 && !world->State(bodies.front()).awake && !world->State(bodies.back()).awake)
                break;
        }
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.counters["steps"] = benchmark::Counter(double(steps), benchmark::Counter::kAvgIterations);
    state.SetItemsProcessed(steps);
}

void BM_Physics2DStepFallingCirclesMorix(benchmark::State& state)
{
    PeerLimits limits;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<b2Body*> bodies;
        std::unique_ptr<b2World> world = OurWorld(FallingCircles<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        // The number of steps is fixed and sleep isn't checked, so bodies that come to rest early
        // make the later steps cheaper. The same 300 is used in the item count below.
        for (int32_t step = 0; step < 300; ++step)
            world->Step(kDt, 8, 3);
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 300);
}

void BM_Physics2DStepFallingCirclesPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<int32_t> bodies;
        std::unique_ptr<peer::World> world = PeerWorld(FallingCircles<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
        state.ResumeTiming();
        for (int32_t step = 0; step < 300; ++step)
            world->Step(kDt, 8, 3);
        state.PauseTiming();
        // Destroying the world and its 1,003 bodies is kept off the clock.
        world.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 300);
}

// 1,000 static fixtures, half boxes and half circles, scattered over 100 × 100, and 10,000 rays
// of length 30 from random points.
template<typename Add>
void Scatter(Add&& add)
{
    // The generator is seeded inside the scene, so each call scatters the same layout, and our
    // world and the peer's get matching positions though they are built separately.
    std::mt19937 random(297);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.5f;
    for (int32_t i = 0; i < 1000; ++i)
    {
        const b2Vec2 position(coordinate(random), coordinate(random));
        // Even numbers are boxes and odd ones circles, 500 of each. Nothing keeps them apart, so
        // some may overlap.
        if (i % 2 == 0)
            add(box, 0, position);
        else
            add(circle, 0, position);
    }
}

// Rays are made in the peer's type, which can take them as they are; our benchmark unpacks the
// points for each call.
std::vector<peer::Ray> Rays()
{
    std::mt19937 random(2970);
    std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
    std::uniform_real_distribution<float> angle(0.0f, 2.0f * b2_pi);
    std::vector<peer::Ray> rays(10000);
    for (peer::Ray& ray : rays)
    {
        ray.p1 = peer::Vec{coordinate(random), coordinate(random)};
        const float a = angle(random);
        // The end is 30 units from p1 in direction a, so all rays are equally long, and some end
        // outside the scattered area.
        ray.p2 = peer::Vec{ray.p1.x + 30.0f * std::cos(a), ray.p1.y + 30.0f * std::sin(a)};
        ray.maxFraction = 1.0f;
    }
    return rays;
}

// Returning the fraction clips the ray at the hit just reported, so what is searched afterwards
// can only be nearer. The last fixture reported is then the closest. Only whether there was one is
// kept.
class ClosestHit : public b2RayCastCallback
{
public:
    float ReportFixture(b2Fixture*, const b2Vec2&, const b2Vec2&, float fraction) override
    {
        hit = true;
        return fraction;
    }
    bool hit = false;
};

void BM_Physics2DRayCastMorix(benchmark::State& state)
{
    std::vector<b2Body*> bodies;
    // Casting doesn't change the world, so one world serves all iterations. The fixtures are all
    // static, so bodies stays empty.
    std::unique_ptr<b2World> world = OurWorld(Scatter<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
    const std::vector<peer::Ray> rays = Rays();
    int32_t hits = 0;
    for (auto _ : state)
    {
        // Cleared for each pass, so the counter shows the hits of one pass over the 10,000 rays
        // and not a sum that grows with the iterations.
        hits = 0;
        for (const peer::Ray& ray : rays)
        {
            // A new callback for each ray, because hit is never set back to false.
            ClosestHit callback;
            world->RayCast(&callback, b2Vec2(ray.p1.x, ray.p1.y), b2Vec2(ray.p2.x, ray.p2.y));
            hits += callback.hit ? 1 : 0;
        }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}

void BM_Physics2DRayCastPeer(benchmark::State& state)
{
    std::vector<int32_t> bodies;
    std::unique_ptr<peer::World> world = PeerWorld(Scatter<std::function<void(const b2Shape&, int32_t, b2Vec2)>>, &bodies);
    const std::vector<peer::Ray> rays = Rays();
    int32_t hits = 0;
    for (auto _ : state)
    {
        // The whole batch goes over in one call that returns the number of hits. It is assigned,
        // not added, so it can be compared with the count on our side.
        hits = world->RayCastClosest(rays.data(), int32_t(rays.size()));
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}
} // namespace

// Each pair of rows shares a name up to the slash, which lets a name filter select both sides of a
// scene together.
BENCHMARK(BM_Physics2DStepPyramidMorix)->Name("BM_Physics2DStepPyramid/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DStepPyramidPeer)->Name("BM_Physics2DStepPyramid/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DStepPyramidUntilAsleepMorix)->Name("BM_Physics2DStepPyramidUntilAsleep/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DStepPyramidUntilAsleepPeer)->Name("BM_Physics2DStepPyramidUntilAsleep/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DStepFallingCirclesMorix)->Name("BM_Physics2DStepFallingCircles/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DStepFallingCirclesPeer)->Name("BM_Physics2DStepFallingCircles/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DRayCastMorix)->Name("BM_Physics2DRayCast/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Physics2DRayCastPeer)->Name("BM_Physics2DRayCast/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
