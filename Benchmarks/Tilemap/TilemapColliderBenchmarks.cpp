// The tilemap's 2D collider on a 100 x 100 tilemap of grid tiles (20 x 20 in the test command's
// smoke run, where a full rebuild of 10,000 tiles takes seconds under the sanitizers).
//
// - TilemapColliderTileChange: one tile's matrix changed and applied at the late update (its
//   cell's fixtures destroyed and made again), against a full rebuild of the same collider.
// - TilemapColliderShapes: the full build's shapes for the 10,000 tiles (outlines placed and
//   decomposed), against decomposing the same 10,000 squares directly.
// Every row works on its own scene and destroys it when it ends.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Foundation/Math/Polygon2D.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Physics2D/Bodies/ColliderGeometry.h"
#include "Modules/Physics2D/Solver/Dynamics/World.h"
#include "Modules/Physics2D/World/Physics2DWorld.h"
#include "Modules/Tilemap/Physics/TilemapCollider2D.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Benchmarks/Physics2D/BenchmarkPhysics2DWorld.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Each row gets a TileFloorScene from bench::RowFixture, whose constructor places the tiles, adds
// the collider and builds its fixtures, so the timed loops start from a finished collider. The
// tile change rows work on the collider's own fixtures, while the shapes rows fill a list of loose
// b2Shape objects that the loop must destroy itself. The side length here sizes both the scene and
// the peer's separate squares, which keeps the two tile counts equal.
int Side() { return bench::Size(100, 20); }

class TileFloorScene : public bench::Physics2DWorldScene
{
public:
    TileFloorScene() : Physics2DWorldScene(Vector2f(0.0f, -10.0f))
    {
        GameObject* grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
        m_GameObjects.push_back(grid);
        GameObject* node = CreateGameObject("Tilemap", "Transform", "Tilemap", nullptr);
        // Inserted at the front, so the list reads Tilemap, Grid, Tile and a walk from the start
        // meets the child before its parent.
        m_GameObjects.insert(m_GameObjects.begin(), node);
        node->QueryTransform()->SetParent(grid->QueryTransform(), kSetParentKeepLocalPose);
        GameObject* asset = CreateGameObject("Tile", "Transform", nullptr);
        m_GameObjects.push_back(asset);
        tilemap = node->QueryComponent<Tilemap>();
        TileData data;
        data.colliderType = kTileColliderGrid;
        const int side = Side();
        // Cells run from (0, 0) to (side - 1, side - 1) and share one asset and one TileData:
        // 10,000 cells at side 100, 400 at side 20.
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const Vector3Int cell(x, y, 0);
                tilemap->SetTileAsset(cell, asset->GetInstanceID());
                tilemap->SetTileData(cell, data);
            }
        collider = static_cast<TilemapCollider2D*>(AddComponent(*node, TilemapCollider2D::GetStaticTypeRecord()));
        // Building here, once all tiles are in place, keeps the first full build out of the timed
        // loops.
        collider->RecreateFixtures(nullptr);
    }

    Tilemap* tilemap = nullptr;
    TilemapCollider2D* collider = nullptr;
};

void TilemapColliderTileChangeMorix(benchmark::State& state)
{
    TileFloorScene& scene = bench::RowFixture<TileFloorScene>();
    Matrix4x4f matrices[2] = {Matrix4x4f::Identity(), Matrix4x4f::Identity()};
    // Only the x scale differs between the two matrices, 1 against 0.5.
    matrices[1](0, 0) = 0.5f;
    int turn = 0;
    const Vector3Int middle(Side() / 2, Side() / 2, 0);
    for (auto _ : state)
    {
        // The increment comes first, so the passes use the halved matrix, identity, halved again
        // and so on. Setting the same matrix every time would leave LateUpdate no change to apply.
        scene.tilemap->SetTransformMatrix(middle, matrices[++turn % 2]);
        scene.collider->LateUpdate();
        benchmark::DoNotOptimize(scene.collider->GetShapeCount());
    }
}

void TilemapColliderTileChangePeer(benchmark::State& state)
{
    TileFloorScene& scene = bench::RowFixture<TileFloorScene>();
    for (auto _ : state)
    {
        // Called directly because no tile changes in this loop, so the rebuild must not depend on
        // pending changes.
        scene.collider->RecreateFixtures(nullptr);
        benchmark::DoNotOptimize(scene.collider->GetShapeCount());
    }
}

void TilemapColliderShapesMorix(benchmark::State& state)
{
    TileFloorScene& scene = bench::RowFixture<TileFloorScene>();
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    for (auto _ : state)
    {
        scene.collider->PrepareShapes(shapes, Matrix4x4f::Identity());
        benchmark::DoNotOptimize(shapes.size());
        // The list holds raw pointers, so clearing it alone would lose the shapes. Destruction is
        // inside the timed loop in both shapes rows and weighs on both.
        for (b2Shape* shape : shapes)
            Collider2D::DestroyShape(shape);
        shapes.clear();
    }
}

void TilemapColliderShapesPeer(benchmark::State& state)
{
    TileFloorScene& scene = bench::RowFixture<TileFloorScene>();
    // The squares do not come from the scene; it is needed for its solver world's allocator, which
    // supplies the shapes.
    b2BlockAllocator& allocator = scene.world->GetSolverWorld()->m_blockAllocator;
    std::vector<Polygon2D> squares;
    const int side = Side();
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            // Corners go clockwise from the lower left: cell (0, 0) gives (0,0), (0,1), (1,1),
            // (1,0).
            const Vector2f corners[4] = {
                {float(x), float(y)}, {float(x), float(y + 1)}, {float(x + 1), float(y + 1)}, {float(x + 1), float(y)}};
            squares.emplace_back(kMemDefault).SetPoints(corners, 4);
        }
    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    for (auto _ : state)
    {
        ColliderErrorState2D error = kColliderErrorNone;
        // All squares are decomposed into one list, so its size after the loop is the total for
        // the pass.
        for (const Polygon2D& square : squares)
            DecomposePolygon(shapes, square, Matrix4x4f::Identity(), Vector2f(0.0f, 0.0f), error, kColliderWeldDistance, allocator);
        benchmark::DoNotOptimize(shapes.size());
        for (b2Shape* shape : shapes)
            Collider2D::DestroyShape(shape);
        shapes.clear();
    }
}

BENCHMARK(TilemapColliderTileChangeMorix)->Name("TilemapColliderTileChange/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapColliderTileChangePeer)->Name("TilemapColliderTileChange/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(TilemapColliderShapesMorix)->Name("TilemapColliderShapes/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(TilemapColliderShapesPeer)->Name("TilemapColliderShapes/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
