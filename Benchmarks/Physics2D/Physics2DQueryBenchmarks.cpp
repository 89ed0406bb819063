// Ray casts gathering every hit: 10,000 rays of 60 units through 1,000 static colliders (circle
// and turned box colliders scattered over 200 x 200, each on a game object of its own). The
// engine path is PhysicsQuery2D::LinecastAll (filter normalised, every crossed fixture reported
// and filtered through its collider, one hit per collider, sorted by fraction); the peer is Box2D
// 2.4.1's b2World::RayCast on the same shapes, read back from the colliders' fixtures, with a
// callback that gathers every hit without shortening the ray.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Managers/Physics2DParticleRecords.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CircleCollider2D.h"
#include "Modules/Physics2D/Queries/ParticleCollision2D.h"
#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Collision/TimeOfImpact.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Dynamics/WorldCallbacks.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Even indices become circles and odd ones boxes, so 500 of each.
constexpr int32_t kColliderCount = 1000;
constexpr int32_t kRayCount = 10000;

// The peer's copy of a fixture's shape in world space.
peer::Shape PeerShape(const b2Fixture& fixture)
{
    // The pose is baked into the copy, so this has to run after the transforms have reached the
    // bodies, and the copy does not follow a collider that moves later.
    const b2Transform& xf = fixture.GetBody()->GetTransform();
    peer::Shape shape{};
    if (fixture.GetType() == b2Shape::e_circle)
    {
        const b2CircleShape& circle = *static_cast<const b2CircleShape*>(fixture.GetShape());
        const b2Vec2 centre = b2Mul(xf, circle.m_p);
        shape.kind = peer::ShapeKind::Circle;
        shape.radius = circle.m_radius;
        shape.count = 1;
        shape.points[0] = {centre.x, centre.y};
        return shape;
    }
    // Every type other than a circle is taken for a polygon. That holds for the circle and box
    // colliders made here; a collider with edge or chain fixtures would need a branch of its own
    // before this cast.
    const b2PolygonShape& polygon = *static_cast<const b2PolygonShape*>(fixture.GetShape());
    shape.kind = peer::ShapeKind::Polygon;
    shape.radius = polygon.m_radius;
    shape.count = polygon.m_count;
    for (int32_t v = 0; v < polygon.m_count; ++v)
    {
        const b2Vec2 point = b2Mul(xf, polygon.m_vertices[v]);
        // A normal is a direction, so it is only rotated. Adding the position as well would leave
        // it neither unit length nor pointing the right way.
        const b2Vec2 normal = b2Mul(xf.q, polygon.m_normals[v]);
        shape.points[v] = {point.x, point.y};
        shape.normals[v] = {normal.x, normal.y};
    }
    const b2Vec2 centroid = b2Mul(xf, polygon.m_centroid);
    shape.centroid = {centroid.x, centroid.y};
    return shape;
}

class RayScene : public bench::Physics2DWorldScene
{
public:
    RayScene() : Physics2DWorldScene(Vector2f(0.0f, 0.0f))
    {
        // The fixed seed gives both benchmarks the same colliders and rays. Each draw moves the
        // sequence on, so adding or reordering one changes everything placed after it.
        std::mt19937 random(42);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f), extent(0.2f, 1.5f), turn(-3.1f, 3.1f);
        for (int32_t i = 0; i < kColliderCount; ++i)
        {
            // Separate declarators are evaluated from left to right, which fixes the order of the
            // draws. A circle has no use for b but draws it all the same, so each collider takes
            // the same five values.
            const float x = place(random), y = place(random), a = extent(random), b = extent(random), angle = turn(random);
            GameObject* gameObject = CreateGameObject(i % 2 == 0 ? "Circle" : "Box", "Transform", nullptr);
            // A turn about z by angle is the quaternion (0, 0, sin(angle / 2), cos(angle / 2)); an
            // angle of 1 gives about (0, 0, 0.479, 0.878).
            gameObject->QueryTransform()->SetPositionAndRotation(
                Vector3f(x, y, 0.0f), Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
            // For a circle a is the radius; for a box a and b are half extents, doubled because
            // SetSize takes the full size: 0.5 and 1.5 make a box of 1 by 3.
            if (i % 2 == 0)
                static_cast<CircleCollider2D*>(AddComponent(*gameObject, CircleCollider2D::GetStaticTypeRecord()))->SetRadius(a);
            else
                static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))->SetSize(Vector2f(2.0f * a, 2.0f * b));
            m_GameObjects.push_back(gameObject);
        }
        // Must come before the copying below, which reads the body poses and not the transforms.
        world->SyncTransforms();
        std::vector<peer::Shape> peerShapes;
        for (GameObject* gameObject : m_GameObjects)
        {
            const Collider2D* collider = gameObject->QueryComponent<Collider2D>();
            for (const b2Fixture* fixture : collider->GetFixtures())
                peerShapes.push_back(PeerShape(*fixture));
        }
        // Counted by the fixtures found and not by kColliderCount. The vector ends with this
        // constructor, so the peer has to take what it needs from it during the call.
        peerWorld = new peer::RayWorld(peerShapes.data(), static_cast<int32_t>(peerShapes.size()));
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
        for (int32_t i = 0; i < kRayCount; ++i)
        {
            const float x = place(random), y = place(random), h = heading(random);
            // The end lies 60 units from the start along the heading: from (0, 0) with h = 0 it is
            // (60, 0). A ray that starts near the border may leave the field, which costs it hits
            // but is the same for both sides.
            rays.push_back(peer::Ray{{x, y}, {x + 60.0f * std::cos(h), y + 60.0f * std::sin(h)}, 1.0f});
        }
        // The filter is left wide open: -1 has all 32 layer bits set, the depths span the finite
        // floats and the angles go up to a full turn. The engine pays for filtering, but loses no
        // hits that the peer would count.
        filter.layerMask = -1;
        filter.depthMin = -3.4028235e38f;
        filter.depthMax = 3.4028235e38f;
        filter.normalAngleMax = 360.0f;
    }
    // The scene owns peerWorld through a raw pointer, so it must not be copied: both copies would
    // delete the same world.
    ~RayScene() { delete peerWorld; }

    peer::RayWorld* peerWorld = nullptr;
    std::vector<peer::Ray> rays;
    QueryFilter2D filter;
};

void BM_Physics2DRaycastAllMorix(benchmark::State& state)
{
    RayScene scene;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
    {
        // Starts again in each iteration, so the counter reports the hits of one pass over the
        // rays however many iterations are run.
        total = 0;
        for (const peer::Ray& ray : scene.rays)
            total += static_cast<int64_t>(PhysicsQuery2D::LinecastAll(Vector2f(ray.p1.x, ray.p1.y), Vector2f(ray.p2.x, ray.p2.y),
                                                                      scene.filter, nullptr, false, hits));
        benchmark::DoNotOptimize(total);
    }
    // Both benchmarks report their hits under the same name, so that a time can be read beside the
    // work behind it.
    state.counters["hits"] = static_cast<double>(total);
}

void BM_Physics2DRaycastAllPeer(benchmark::State& state)
{
    RayScene scene;
    int64_t total = 0;
    for (auto _ : state)
    {
        // The peer takes the whole batch in one call, so its loop over the rays runs on its side.
        total = scene.peerWorld->RayCastAll(scene.rays.data(), kRayCount);
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = static_cast<double>(total);
}

constexpr int32_t kParticleBoxCount = 200;
constexpr int32_t kParticleCount = 10000;

class ParticleScene : public bench::Physics2DWorldScene
{
public:
    ParticleScene() : Physics2DWorldScene(Vector2f(0.0f, 0.0f))
    {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-50.0f, 50.0f), extent(0.5f, 3.0f), turn(-3.1f, 3.1f), move(-1.0f, 1.0f);
        for (int32_t i = 0; i < kParticleBoxCount; ++i)
        {
            const float angle = turn(random);
            GameObject* gameObject = CreateGameObject("Box", "Transform", nullptr);
            gameObject->QueryTransform()->SetPositionAndRotation(
                Vector3f(place(random), place(random), 0.0f), Quaternionf(0.0f, 0.0f, std::sin(0.5f * angle), std::cos(0.5f * angle)));
            static_cast<BoxCollider2D*>(AddComponent(*gameObject, BoxCollider2D::GetStaticTypeRecord()))
                ->SetSize(Vector2f(extent(random), extent(random)));
            m_GameObjects.push_back(gameObject);
        }
        world->SyncTransforms();
        // Particles are packed four to a group. kParticleCount must stay a multiple of 4: 10,002
        // would still give 2,500 groups, and particle 10,000 would then be written to group 2,500,
        // one past the end.
        groups.resize(kParticleCount / 4);
        for (int32_t i = 0; i < kParticleCount; ++i)
        {
            ParticleSegmentGroup& group = groups[static_cast<size_t>(i / 4)];
            // Particle 10, for example, goes into lane 2 of group 2.
            const int k = i % 4;
            group.index[k] = i;
            group.startX[k] = place(random);
            group.startY[k] = place(random);
            // The end is an offset of at most 1 per axis from the start, so the paths are short
            // and few boxes lie near any one of them.
            group.endX[k] = group.startX[k] + move(random);
            group.endY[k] = group.startY[k] + move(random);
            group.startZ[k] = group.endZ[k] = 0.0f;
            group.radius[k] = 0.1f;
        }
        // Well above the 200 boxes in the scene.
        params.maxCollisionShapes = 1000;
        params.collidesWithDynamic = true;
    }
    std::vector<ParticleSegmentGroup> groups;
    ParticleWorldCollisionParams params;
    ParticleStepTime stepTime{{0.02f, 0.02f, 0.02f, 0.02f}};
};

void BM_Physics2DCollideParticlesMorix(benchmark::State& state)
{
    ParticleScene scene;
    dynamic_array<ParticleCollisionHit> hits(kMemTempAlloc);
    dynamic_array<ForceAtPoint2D> forces(kMemTempAlloc);
    for (auto _ : state)
    {
        // Cleared for each pass, so that hits.size() after the loop is the count of the last pass
        // and not a sum over all of them.
        hits.clear();
        forces.clear();
        ParticleCollision2D::CollideParticles(scene.stepTime, scene.groups.data(), scene.groups.size(), kParticleCount, scene.params, hits,
                                              forces);
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = static_cast<double>(hits.size());
}

// The fixtures under one particle's swept box.
class SweptBoxCollector : public b2QueryCallback
{
public:
    bool ReportFixture(b2Fixture* fixture) override
    {
        fixtures.push_back(fixture);
        // True asks the world to go on with the query; false would end it at the first fixture and
        // lose the others.
        return true;
    }
    std::vector<b2Fixture*> fixtures;
};

void BM_Physics2DCollideParticlesPeer(benchmark::State& state)
{
    ParticleScene scene;
    // The solver world of the same kind of scene, so the boxes and the tree that finds them match
    // those of the engine path.
    const b2World& world = *scene.world->GetSolverWorld();
    SweptBoxCollector collector;
    int64_t hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (const ParticleSegmentGroup& group : scene.groups)
            for (int k = 0; k < 4; ++k)
            {
                const float r = group.radius[k];
                b2AABB box;
                // The box covers both ends of the path, grown by the radius. A particle of radius
                // 0.1 going from x = 1 to x = 0.4 gets 0.3 to 1.1.
                box.lowerBound.Set(std::fmin(group.startX[k], group.endX[k]) - r, std::fmin(group.startY[k], group.endY[k]) - r);
                box.upperBound.Set(std::fmax(group.startX[k], group.endX[k]) + r, std::fmax(group.startY[k], group.endY[k]) + r);
                // The collector is shared by all particles and only appends, so the last
                // particle's fixtures have to go first.
                collector.fixtures.clear();
                world.QueryAABB(&collector, box);
                b2TOIInput input;
                // A single point with a radius is a circle. It sits at the local origin, so the
                // sweep's centre is the particle's own position.
                input.proxyA.SetPoint(b2Vec2(0.0f, 0.0f), r);
                input.sweepA.localCenter.SetZero();
                // c0 is the pose at time 0 and c the one at time 1, so a time of impact is a
                // fraction of the particle's path.
                input.sweepA.c0.Set(group.startX[k], group.startY[k]);
                input.sweepA.c.Set(group.endX[k], group.endY[k]);
                input.sweepA.a0 = input.sweepA.a = input.sweepA.alpha0 = 0.0f;
                input.tMax = 1.0f;
                bool hit = false;
                for (const b2Fixture* fixture : collector.fixtures)
                {
                    const b2Body* body = fixture->GetBody();
                    // Child 0 is the whole shape, as a polygon has just one child.
                    input.proxyB.Set(fixture->GetShape(), 0);
                    input.sweepB.localCenter = body->GetLocalCenter();
                    // Equal start and end poses make the box stand still during the sweep. The
                    // centre of mass goes with localCenter, from which the sweep works back to the
                    // body's origin.
                    input.sweepB.c0 = input.sweepB.c = body->GetWorldCenter();
                    input.sweepB.a0 = input.sweepB.a = body->GetAngle();
                    input.sweepB.alpha0 = 0.0f;
                    b2TOIOutput output;
                    b2TimeOfImpact(&output, &input);
                    // Overlapped means in contact from the start and touching means reached on the
                    // way; separated and failed results are no hit.
                    if ((output.state == b2TOIOutput::e_overlapped || output.state == b2TOIOutput::e_touching) && !(output.t > input.tMax))
                    {
                        // Later fixtures are searched only up to the earliest impact so far. After
                        // a hit at 0.6, one at 0.3 still replaces it, while one at 0.8 is out of
                        // reach. The input is made anew for each particle, which puts the limit
                        // back to 1.
                        input.tMax = output.t;
                        hit = true;
                    }
                }
                // A particle counts once, however many boxes it meets.
                hits += hit ? 1 : 0;
            }
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(hits);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

// One iteration casts all 10,000 rays, so 1 ms reported is 100 ns a ray.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRaycastAllMorix)->Name("BM_Physics2DRaycastAll/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRaycastAllPeer)->Name("BM_Physics2DRaycastAll/Peer")->Unit(benchmark::kMillisecond);
// Likewise one iteration covers all 10,000 particles, on the engine path and the peer's alike.
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DCollideParticlesMorix)->Name("BM_Physics2DCollideParticles/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DCollideParticlesPeer)->Name("BM_Physics2DCollideParticles/Peer")->Unit(benchmark::kMillisecond);
