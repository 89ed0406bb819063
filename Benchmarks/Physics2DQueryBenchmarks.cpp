// Ray casts gathering every hit: 10,000 rays of 60 units through 1,000 static shapes (circles
// and turned boxes scattered over 200 x 200). The engine path is PhysicsQuery2D::RaycastAll
// (filter normalised, every crossed fixture reported, one hit per collider, sorted by fraction);
// the peer is Box2D 2.4.1's b2World::RayCast on the same shapes with a callback that gathers every
// hit without shortening the ray. The engine's shapes sit on the ground body with a distinct tag
// per shape as their collider (the all-layers filter compares colliders only, it reads nothing of
// them), so that the figure is the query's and not the components'.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Modules/Physics2D/Queries/PhysicsQuery2D.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/CircleShape.h"
#include "Modules/Physics2D/Solver/Collision/Shapes/PolygonShape.h"
#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Modules/Physics2D/Solver/Dynamics/Body.h"
#include "Modules/Physics2D/Solver/Dynamics/Fixture.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/Solver/Tests/Peer/Box2DPeer.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kShapeCount = 1000;
constexpr int32_t kRayCount = 10000;

class RayScene
{
public:
    RayScene() : m_Tags(kShapeCount)
    {
        if (GetPhysics2DWorld() == nullptr)
        {
            CreatePhysics2DModuleWorld();
            m_MadeWorldObject = true;
        }
        world = GetPhysics2DWorld();
        world->DestroyWorld();
        world->CreateWorld(Vector2f(0.0f, 0.0f));
        std::mt19937 random(42);
        std::uniform_real_distribution<float> place(-100.0f, 100.0f), extent(0.2f, 1.5f), turn(-3.1f, 3.1f);
        std::vector<peer::Shape> peerShapes;
        for (int32_t i = 0; i < kShapeCount; ++i)
        {
            const float x = place(random), y = place(random), a = extent(random), b = extent(random), angle = turn(random);
            peer::Shape shape{};
            b2FixtureDef def;
            def.userData = &m_Tags[static_cast<size_t>(i)];
            b2CircleShape circle;
            b2PolygonShape box;
            if (i % 2 == 0)
            {
                circle.m_p.Set(x, y);
                circle.m_radius = a;
                def.shape = &circle;
                shape.kind = peer::ShapeKind::Circle;
                shape.radius = a;
                shape.count = 1;
                shape.points[0] = {x, y};
            }
            else
            {
                box.SetAsBox(a, b, b2Vec2(x, y), angle);
                box.m_radius = b2_polygonRadius;
                def.shape = &box;
                shape.kind = peer::ShapeKind::Polygon;
                shape.radius = b2_polygonRadius;
                shape.count = box.m_count;
                for (int32_t v = 0; v < box.m_count; ++v)
                {
                    shape.points[v] = {box.m_vertices[v].x, box.m_vertices[v].y};
                    shape.normals[v] = {box.m_normals[v].x, box.m_normals[v].y};
                }
                shape.centroid = {box.m_centroid.x, box.m_centroid.y};
            }
            world->GetGroundBody()->CreateFixture(&def);
            peerShapes.push_back(shape);
        }
        peerWorld = new peer::RayWorld(peerShapes.data(), kShapeCount);
        std::uniform_real_distribution<float> heading(0.0f, 6.2831853f);
        for (int32_t i = 0; i < kRayCount; ++i)
        {
            const float x = place(random), y = place(random), h = heading(random);
            rays.push_back(peer::Ray{{x, y}, {x + 60.0f * std::cos(h), y + 60.0f * std::sin(h)}, 1.0f});
        }
        filter.layerMask = -1;
        filter.depthMin = -3.4028235e38f;
        filter.depthMax = 3.4028235e38f;
        filter.normalAngleMax = 360.0f;
    }
    ~RayScene()
    {
        delete peerWorld;
        // The tags are no colliders: the world's clean-up must not take them for ones.
        for (b2Fixture* fixture = world->GetGroundBody()->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
            fixture->m_userData = nullptr;
        world->DestroyWorld();
        world->CreateWorld(Vector2f(0.0f, 0.0f));
        if (m_MadeWorldObject)
            DestroyPhysics2DModuleWorld();
    }

    Physics2DWorld* world = nullptr;
    peer::RayWorld* peerWorld = nullptr;
    std::vector<peer::Ray> rays;
    QueryFilter2D filter;

private:
    std::vector<char> m_Tags;
    bool m_MadeWorldObject = false;
};

void BM_Physics2DRaycastAllMorix(benchmark::State& state)
{
    RayScene scene;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int64_t total = 0;
    for (auto _ : state)
    {
        total = 0;
        for (const peer::Ray& ray : scene.rays)
            total += static_cast<int64_t>(PhysicsQuery2D::LinecastAll(Vector2f(ray.p1.x, ray.p1.y), Vector2f(ray.p2.x, ray.p2.y),
                                                                      scene.filter, nullptr, false, hits));
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = static_cast<double>(total);
}

void BM_Physics2DRaycastAllPeer(benchmark::State& state)
{
    RayScene scene;
    int64_t total = 0;
    for (auto _ : state)
    {
        total = scene.peerWorld->RayCastAll(scene.rays.data(), kRayCount);
        benchmark::DoNotOptimize(total);
    }
    state.counters["hits"] = static_cast<double>(total);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRaycastAllMorix)->Name("BM_Physics2DRaycastAll/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DRaycastAllPeer)->Name("BM_Physics2DRaycastAll/Peer")->Unit(benchmark::kMillisecond);
