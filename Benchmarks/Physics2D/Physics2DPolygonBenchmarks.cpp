// Decomposing a polygon collider's path: PolygonCollider2D::PrepareShapes on a concave star of
// 200 points (the path moved into body space with welding, tessellated under the odd winding
// rule into pieces of at most 8 vertices, each piece tested for convexity and made into a
// solver polygon, the shapes freed again). The peer hands the same points to libtess2 directly
// and tessellates them the same way, making no shapes.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Tess2.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Physics2D/Bodies/PolygonCollider2D.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kStarPoints = 200;

Polygon2DPath StarPath()
{
    Polygon2DPath path(kMemDefault);
    for (int i = 0; i < kStarPoints; ++i)
    {
        const float angle = 6.2831853f * static_cast<float>(i) / kStarPoints;
        const float radius = i % 2 == 0 ? 4.0f : 3.0f;
        path.push_back(Vector2f(radius * std::cos(angle), radius * std::sin(angle)));
    }
    return path;
}

class PolygonScene : public bench::Physics2DWorldScene
{
public:
    PolygonScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        m_Object = CreateGameObject("Polygon", "Transform", nullptr);
        m_GameObjects.push_back(m_Object);
        polygon = static_cast<PolygonCollider2D*>(AddComponent(*m_Object, PolygonCollider2D::GetStaticTypeRecord()));
        polygon->SetPath(0, StarPath());
    }
    PolygonCollider2D* polygon = nullptr;

private:
    GameObject* m_Object = nullptr;
};

void BM_Physics2DPolygonDecompositionMorix(benchmark::State& state)
{
    PolygonScene scene;
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    for (auto _ : state)
    {
        scene.polygon->PrepareShapes(shapes, Matrix4x4f::identity);
        benchmark::DoNotOptimize(shapes.data());
        for (b2Shape* shape : shapes)
            Collider2D::DestroyShape(shape);
        shapes.clear();
    }
    state.SetItemsProcessed(state.iterations() * kStarPoints);
}

void BM_Physics2DPolygonDecompositionPeer(benchmark::State& state)
{
    const Polygon2DPath path = StarPath();
    for (auto _ : state)
    {
        TESStesselator* tessellator = tessNewTess(nullptr);
        tessAddContour(tessellator, 2, path.data(), static_cast<int>(sizeof(Vector2f)), static_cast<int>(path.size()));
        tessTesselate(tessellator, kTessWindingOdd, kTessPolygons, 8, 2, nullptr);
        benchmark::DoNotOptimize(tessGetElements(tessellator));
        tessDeleteTess(tessellator);
    }
    state.SetItemsProcessed(state.iterations() * kStarPoints);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DPolygonDecompositionMorix)
    ->Name("BM_Physics2DPolygonDecomposition/Morix")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DPolygonDecompositionPeer)
    ->Name("BM_Physics2DPolygonDecomposition/Peer")
    ->Unit(benchmark::kMicrosecond);
