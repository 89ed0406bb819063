// Grid cell space.
//
// - GridLocalToCell: 10^6 local points to cells through the GridLayout slot of a swizzled grid
//   with a gap, against an inlined scalar loop of the same arithmetic (inverse swizzle, spacing
//   reciprocals, biased floor).
// - GridWorldToCell: 100,000 world points to cells on a grid under a three-level hierarchy with
//   rotation and non-uniform scale, against Transform::InverseTransformPoint alone on the same
//   points (the cell arithmetic is the engine row's extra).
// Every row makes its game objects for itself and destroys them when it ends.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Random.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Grid/Grid.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Times the conversion of points to grid cells in two pairs of rows. Both rows of a pair ask for
// the same scene type, whose constructor draws the points from a fixed seed and builds a chain of
// three transforms with the grid on the deepest. The scene and the result vector are ready before
// the timed loop starts, so an iteration is one pass over the points. The local pair depends on
// the grid's cell settings alone, while the world pair also goes through the transforms.
constexpr int kLocalPoints = 1000000;
constexpr int kWorldPoints = 100000;

// The seed is a constant, so two rows that ask for the same count work on equal points. A draw of
// 0.5 lands on 0 on all three axes.
std::vector<Vector3f> RandomPoints(int count)
{
    XorshiftRandom random(156049354u);
    std::vector<Vector3f> points(static_cast<size_t>(count));
    for (Vector3f& p : points)
        p = Vector3f(random.GetFloat() * 200.0f - 100.0f, random.GetFloat() * 200.0f - 100.0f, random.GetFloat() * 20.0f - 10.0f);
    return points;
}

// Keeps instance IDs for teardown and raw pointers for the loops. Both pointers refer to the
// deepest object and hold only while the scene lives. Copying is deleted because two copies would
// both destroy the same objects.
struct GridScene
{
    std::vector<InstanceID> objects;
    Grid* grid = nullptr;
    Transform* leaf = nullptr;
    std::vector<Vector3f> points;

    explicit GridScene(int pointCount) : points(RandomPoints(pointCount))
    {
        Transform* parent = nullptr;
        const Vector3f scales[3] = {Vector3f(2, 1, 0.5f), Vector3f(0.75f, 3, 1.5f), Vector3f(1.25f, 0.5f, 2)};
        const Quaternionf rotations[3] = {Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), Normalize(Quaternionf(-0.3f, 0.2f, 0.5f, 0.8f)),
                                          Normalize(Quaternionf(0.0f, 0.0f, 0.38f, 0.92f))};
        for (int level = 0; level < 3; ++level)
        {
            GameObject* node = CreateGameObject("grid level", "Transform", level == 2 ? "Grid" : nullptr, static_cast<const char*>(nullptr));
            objects.push_back(node->GetInstanceID());
            Transform* transform = node->QueryTransform();
            // Parenting comes before the setters below, so their local values are relative to the
            // final parent.
            if (parent != nullptr)
                transform->SetParent(parent, kSetParentKeepLocalPose);
            transform->SetLocalPosition(Vector3f(float(level) + 1.0f, -2.0f, 0.5f * float(level)));
            transform->SetLocalRotation(rotations[level]);
            transform->SetLocalScale(scales[level]);
            parent = transform;
            if (level == 2)
            {
                grid = node->QueryComponent<Grid>();
                leaf = transform;
            }
        }
        grid->SetCellSize(Vector3f(0.5f, 2.0f, 1.0f));
        grid->SetCellGap(Vector3f(0.25f, 0.0f, 0.5f));
        // Spacing is size plus gap, (0.75, 2, 1.5). The peer reads both back from the grid but has
        // this swizzle's inverse written out by hand, so a change here needs one there.
        grid->SetCellSwizzle(kCellSwizzleYZX);
    }
    ~GridScene()
    {
        // Children go before their parents. The ID lookup skips an object that is already gone,
        // where a stored pointer would dangle.
        for (size_t i = objects.size(); i-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[i], true))
                DestroyObjectImmediate(object);
    }
    GridScene(const GridScene&) = delete;
    GridScene& operator=(const GridScene&) = delete;
};

// The row fixture is asked for by type alone, so the point count sits in a default constructor.
struct LocalScene : GridScene
{
    LocalScene() : GridScene(kLocalPoints) {}
};
struct WorldScene : GridScene
{
    WorldScene() : GridScene(kWorldPoints) {}
};

void GridLocalToCellMorix(benchmark::State& state)
{
    LocalScene& scene = bench::RowFixture<LocalScene>();
    const GridLayout& layout = *scene.grid;
    std::vector<Vector3Int> cells(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
            cells[i] = layout.LocalToCell(scene.points[i]);
        benchmark::DoNotOptimize(cells.data());
    }
}

// Rounds to nearest, then steps down by one if that went up: 2.6 gives 3, then 2. The bias lifts a
// value just under a whole number into the next cell, so 2.99995 gives 3. NaN gives 0.
inline int32_t PeerFloor(float value)
{
    const float biased = value + 0.0001f;
    float rounded = std::nearbyint(biased);
    if (rounded > biased)
        rounded -= 1.0f;
    if (!(rounded == rounded))
        return 0;
    // 2^31 is exact as a float and INT32_MAX is not, hence the >= test. Casting a value outside
    // the int range would be undefined.
    return rounded >= 2147483648.0f ? INT32_MAX : rounded < -2147483648.0f ? INT32_MIN : static_cast<int32_t>(rounded);
}

// A spacing near zero or infinite gives 0, which puts finite coordinates on that axis in cell 0
// instead of dividing by it.
inline float PeerReciprocal(float spacing) { return std::fabs(spacing) < 0.0001f || std::isinf(spacing) ? 0.0f : 1.0f / spacing; }

void GridLocalToCellPeer(benchmark::State& state)
{
    LocalScene& scene = bench::RowFixture<LocalScene>();
    const Vector3f spacing = scene.grid->GetCellSize() + scene.grid->GetCellGap();
    std::vector<Vector3Int> cells(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
        {
            // The YZX swizzle's inverse: (z, x, y).
            const Vector3f& p = scene.points[i];
            // Point (3, -2, 1) gives 1 / 0.75, 3 / 2 and -2 / 1.5, so cell (1, 1, -2).
            cells[i] = Vector3Int(PeerFloor(p.z * PeerReciprocal(spacing.x)), PeerFloor(p.x * PeerReciprocal(spacing.y)),
                                  PeerFloor(p.y * PeerReciprocal(spacing.z)));
        }
        benchmark::DoNotOptimize(cells.data());
    }
}

void GridWorldToCellMorix(benchmark::State& state)
{
    WorldScene& scene = bench::RowFixture<WorldScene>();
    std::vector<Vector3Int> cells(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
            cells[i] = scene.grid->WorldToCell(scene.points[i]);
        benchmark::DoNotOptimize(cells.data());
    }
}

void GridWorldToCellPeer(benchmark::State& state)
{
    WorldScene& scene = bench::RowFixture<WorldScene>();
    std::vector<Vector3f> locals(scene.points.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < scene.points.size(); ++i)
            locals[i] = scene.leaf->InverseTransformPoint(scene.points[i]);
        benchmark::DoNotOptimize(locals.data());
    }
}

// An iteration covers all the points, so 1 ms means 1 ns a point in the local rows and 10 ns in
// the world rows.
BENCHMARK(GridLocalToCellMorix)->Name("GridLocalToCell/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(GridLocalToCellPeer)->Name("GridLocalToCell/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(GridWorldToCellMorix)->Name("GridWorldToCell/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(GridWorldToCellPeer)->Name("GridWorldToCell/Peer")->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
