// Regenerating a composite collider of 100 overlapping boxes along a wave: the union of every
// member's integer paths by Clipper, the outline chains made from the merged outline and the
// composite's fixture made from them (CompositeCollider2D::GenerateGeometry in manual
// generation, so that every call unites again), then the broad phase's pass over the new
// proxies that the next step would make (without it the move buffer of a world that never steps
// grows by every regeneration's proxies, and each proxy destroyed scans all of it). The peer hands the same integer paths, already
// in Clipper's own containers, to Clipper's union alone.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include <clipper.hpp>

#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Modules/Physics2D/Bodies/BoxCollider2D.h"
#include "Modules/Physics2D/Bodies/CompositeCollider2D.h"
#include "Modules/Physics2D/Bodies/Rigidbody2D.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kBoxes = 100;

class CompositeScene : public bench::Physics2DWorldScene
{
public:
    CompositeScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        m_Object = CreateGameObject("Composite", "Transform", nullptr);
        m_GameObjects.push_back(m_Object);
        static_cast<Rigidbody2D*>(AddComponent(*m_Object, Rigidbody2D::GetStaticTypeRecord()))->SetBodyType(kRigidbodyType2DStatic);
        composite = static_cast<CompositeCollider2D*>(AddComponent(*m_Object, CompositeCollider2D::GetStaticTypeRecord()));
        composite->SetGenerationType(kCompositeGenerationManual);
        for (int i = 0; i < kBoxes; ++i)
        {
            BoxCollider2D* box = static_cast<BoxCollider2D*>(AddComponent(*m_Object, BoxCollider2D::GetStaticTypeRecord()));
            box->SetOffset(Vector2f(0.8f * static_cast<float>(i), 0.5f * std::sin(0.7f * static_cast<float>(i))));
            box->SetUsedByComposite(true);
        }
        composite->GenerateGeometry();
    }
    CompositeCollider2D* composite = nullptr;

private:
    GameObject* m_Object = nullptr;
};

void BM_Physics2DCompositeRegenerationMorix(benchmark::State& state)
{
    CompositeScene scene;
    for (auto _ : state)
    {
        scene.composite->GenerateGeometry();
        scene.world->GetSolverWorld()->FindNewContacts();
        benchmark::DoNotOptimize(scene.composite->GetFixtures().data());
    }
    state.counters["outline_points"] = static_cast<double>(scene.composite->GetPointCount());
    state.SetItemsProcessed(state.iterations() * kBoxes);
}

void BM_Physics2DCompositeRegenerationPeer(benchmark::State& state)
{
    ClipperLib::Paths paths;
    {
        CompositeScene scene;
        for (const SubCollider& entry : scene.composite->GetSubColliders())
            for (const IntPath& path : entry.m_ColliderPaths)
            {
                ClipperLib::Path& copy = paths.emplace_back();
                for (const IntPoint& point : path)
                    copy.emplace_back(point.X, point.Y);
            }
    }
    for (auto _ : state)
    {
        ClipperLib::Clipper clipper;
        clipper.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::Paths result;
        clipper.Execute(ClipperLib::ctUnion, result, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DCompositeRegenerationMorix)
    ->Name("BM_Physics2DCompositeRegeneration/Morix")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_Physics2DCompositeRegenerationPeer)
    ->Name("BM_Physics2DCompositeRegeneration/Peer")
    ->Unit(benchmark::kMicrosecond);
