// The navigation geometry beside plain C++ doing the same steps: BoxPenetration of a million random
// boxes and points (temporary-label point lists) beside the same slice, hull and penetration on
// fixed std::array storage; ConvexHull2D of 24 points a million times beside the same monotone
// chain over std::vector with std::sort. The test command's smoke run, whose figures are not read,
// takes 20,000 of each: the million took 14 s of it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "Modules/AI/Geometry/Geometry2D.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// One input of the box rows: eight corners already in world space, so neither row times the
// building of a box, and the point tested against it.
struct BoxCase
{
    std::array<Vector3f, 8> corners;
    Vector3f point;
};

// The cases of a row: a million, or 20,000 in the smoke run.
int CaseCount() { return bench::Size(1000000, 20000); }

// The list is built on the first call and kept, because the library may enter a benchmark function
// several times while it settles the iteration count. Both box rows take it before their timed
// loop, so they measure the same boxes and the building is not timed.
const std::vector<BoxCase>& BoxCases()
{
    static const std::vector<BoxCase> cases = [] {
        std::mt19937 random(233);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<BoxCase> out(static_cast<size_t>(CaseCount()));
        for (BoxCase& c : out)
        {
            // An angle over about a full turn. The axes made from it are perpendicular unit
            // vectors with the second one straight up, so the boxes turn about the vertical only
            // and just their four upright edges can cross a level.
            const float a = unit(random) * 6.28f;
            GetBoxCorners(Vector3f(unit(random) * 4, unit(random) * 2, unit(random) * 4),
                          Vector3f(0.3f + unit(random), 0.3f + unit(random), 0.3f + unit(random)), Vector3f(std::cos(a), 0, std::sin(a)),
                          Vector3f(0, 1, 0), Vector3f(-std::sin(a), 0, std::cos(a)), c.corners.data());
            c.point = Vector3f(unit(random) * 4, 0, unit(random) * 4);
        }
        return out;
    }();
    return cases;
}

// The same steps on fixed storage: slice points, monotone chain, facing edge.
float PlainBoxPenetration(const std::array<Vector3f, 8>& c, const Vector3f& p, float r, float ymin, float ymax)
{
    // The two ends of an edge differ in exactly one bit of their corner index, for example 1 and 3
    // in bit 1, so the table relies on the corner order GetBoxCorners writes.
    static constexpr int kEdges[12][2] = {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {4, 5}, {5, 7}, {7, 6}, {6, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Room for the upper bound of 8 corners and 12 edges crossing 2 levels, 8 + 24 = 32; nothing
    // below checks the index.
    std::array<Vector2f, 32> points;
    int n = 0;
    for (const Vector3f& v : c)
        if (ymin < v.y && v.y < ymax)
            points[size_t(n++)] = Vector2f(v.x, v.z);
    for (const auto& e : kEdges)
    {
        const Vector3f lo = c[size_t(e[0])].y > c[size_t(e[1])].y ? c[size_t(e[1])] : c[size_t(e[0])];
        const Vector3f hi = c[size_t(e[0])].y > c[size_t(e[1])].y ? c[size_t(e[0])] : c[size_t(e[1])];
        for (float level : {ymax, ymin})
            if (lo.y < level && level < hi.y)
            {
                const Vector3f q = lo + (hi - lo) * ((level - lo.y) / (hi.y - lo.y));
                points[size_t(n++)] = Vector2f(q.x, q.z);
            }
    }
    // The chain needs the points by x, with ties by y, so that equal points end up side by side.
    std::sort(points.begin(), points.begin() + n,
              [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // One place more than the points, since the chain closes by storing its first point a second
    // time.
    std::array<Vector2f, 33> hull;
    int h = 0;
    // True for a left turn and also for a straight line or a repeated point, where the product is
    // 0. Popping on it keeps corners only: of (0,0), (1,0), (2,0) the middle one goes.
    auto left = [](const Vector2f& a, const Vector2f& b, const Vector2f& q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= 0.0f;
    };
    for (int i = 0; i < n; ++i)
    {
        while (h >= 2 && left(hull[size_t(h - 2)], hull[size_t(h - 1)], points[size_t(i)]))
            --h;
        hull[size_t(h++)] = points[size_t(i)];
    }
    // The way back may not pop the end of the first chain: at least one point of its own must lie
    // above it before anything is removed. It starts at n - 2 because the last point is already on
    // the hull.
    const int lower = h + 1;
    for (int i = n - 2; i >= 0; --i)
    {
        while (h >= lower && left(hull[size_t(h - 2)], hull[size_t(h - 1)], points[size_t(i)]))
            --h;
        hull[size_t(h++)] = points[size_t(i)];
    }
    // Drops the repeated first point. With no points h becomes -1 here, and with one point or
    // points on a line it stays below 3, so an empty or flat slice returns 0 without the
    // penetration call.
    --h;
    if (h < 3)
        return 0.0f;
    float depth = 0.0f;
    ConvexPolygonPenetration(depth, hull.data(), h, Vector2f(p.x, p.z), r);
    return depth;
}

void BM_NavigationBoxPenetrationMorix(benchmark::State& state)
{
    const std::vector<BoxCase>& cases = BoxCases();
    for (auto _ : state)
    {
        // The depths are summed and handed to DoNotOptimize so that the compiler can't drop the
        // calls.
        float sum = 0;
        for (const BoxCase& c : cases)
        {
            float depth;
            BoxPenetration(depth, c.corners.data(), c.point, 0.5f, 0.0f, 2.0f);
            sum += depth;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}

void BM_NavigationBoxPenetrationPeer(benchmark::State& state)
{
    const std::vector<BoxCase>& cases = BoxCases();
    for (auto _ : state)
    {
        float sum = 0;
        // Radius 0.5 and the slab from 0 to 2 must match the arguments of the Morix row, or the
        // two would do different work.
        for (const BoxCase& c : cases)
            sum += PlainBoxPenetration(c.corners, c.point, 0.5f, 0.0f, 2.0f);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(cases.size()));
}

const std::vector<Vector2f>& HullPoints()
{
    // A fixed seed and a single set: each round in both hull rows works on the same 24 points.
    static const std::vector<Vector2f> points = [] {
        std::mt19937 random(24);
        std::uniform_real_distribution<float> unit(-5.0f, 5.0f);
        std::vector<Vector2f> out(24);
        for (Vector2f& p : out)
            p = Vector2f(unit(random), unit(random));
        return out;
    }();
    return points;
}

void BM_NavigationConvexHullMorix(benchmark::State& state)
{
    const std::vector<Vector2f>& source = HullPoints();
    dynamic_array<Vector2f> points(kMemTempAlloc), hull(kMemTempAlloc);
    for (auto _ : state)
    {
        size_t total = 0;
        for (int i = 0, count = CaseCount(); i < count; ++i)
        {
            // Copied afresh each round, as in the peer row, so that the copy weighs on both sides.
            points.assign(source.data(), source.data() + source.size());
            ConvexHull2D(points, hull);
            total += hull.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CaseCount());
}

void BM_NavigationConvexHullPeer(benchmark::State& state)
{
    const std::vector<Vector2f>& source = HullPoints();
    // Declared outside the loops: assign and clear keep a vector's capacity, so later rounds reuse
    // the storage.
    std::vector<Vector2f> points, hull;
    auto left = [](const Vector2f& a, const Vector2f& b, const Vector2f& q) {
        return (b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x) >= 0.0f;
    };
    for (auto _ : state)
    {
        size_t total = 0;
        for (int i = 0, count = CaseCount(); i < count; ++i)
        {
            // The sort below reorders the list in place; without a new copy later rounds would
            // sort points already in order.
            points.assign(source.begin(), source.end());
            std::sort(points.begin(), points.end(),
                      [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
            hull.clear();
            for (const Vector2f& p : points)
            {
                while (hull.size() >= 2 && left(hull[hull.size() - 2], hull.back(), p))
                    hull.pop_back();
                hull.push_back(p);
            }
            const size_t lower = hull.size() + 1;
            // The test lowers k before the body runs, so the 24 points are visited from index 22
            // down to 0 without the unsigned index wrapping inside the loop. It needs a list that
            // isn't empty.
            for (size_t k = points.size() - 1; k-- > 0;)
            {
                while (hull.size() >= lower && left(hull[hull.size() - 2], hull.back(), points[k]))
                    hull.pop_back();
                hull.push_back(points[k]);
            }
            // The way back ended on the first point again, which would otherwise be counted twice
            // in the total.
            hull.pop_back();
            total += hull.size();
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CaseCount());
}
} // namespace

BENCHMARK(BM_NavigationBoxPenetrationMorix)->Name("BM_NavigationBoxPenetration/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationBoxPenetrationPeer)->Name("BM_NavigationBoxPenetration/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationConvexHullMorix)->Name("BM_NavigationConvexHull/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationConvexHullPeer)->Name("BM_NavigationConvexHull/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
