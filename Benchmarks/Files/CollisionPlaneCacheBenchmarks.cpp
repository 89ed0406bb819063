// CollisionPlaneCache lookups that hit, beside std::unordered_map holding the same 10,000
// keys. Both sides build the key the same way (the cell of the position hashed with
// CityHash64, XOR the direction index) and look it up; the cache compares a 32-bit tag before
// the key in an open-addressed table, the peer walks its buckets.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Runtime/Files/Utilities/CollisionPlaneCache.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::CollisionPlaneCache;
using morix::Vector3f;

constexpr int kEntries = 10000;
constexpr float kCellSize = 0.5f;

struct Query
{
    Vector3f position;
    Vector3f direction;
};

struct CachedPlane
{
    Vector3f normal;
    Vector3f point;
    int32_t firstValue;
    int32_t secondValue;
};

// Positions in distinct cells (a 25 x 20 x 20 grid of them), with random directions.
std::vector<Query> MakeQueries()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> component(-1.0f, 1.0f);
    std::uniform_real_distribution<float> inCell(0.05f, 0.45f);
    std::vector<Query> queries;
    for (int i = 0; i < kEntries; ++i)
    {
        const float x = static_cast<float>(i % 25) * kCellSize + inCell(random);
        const float y = static_cast<float>((i / 25) % 20) * 4.0f * kCellSize + inCell(random);
        const float z = static_cast<float>(i / 500) * kCellSize + inCell(random);
        queries.push_back(Query{Vector3f(x, y, z), Vector3f(component(random), component(random), component(random))});
    }
    std::shuffle(queries.begin(), queries.end(), random);
    return queries;
}

void BM_CollisionPlaneCacheFindHitMorix(benchmark::State& state)
{
    const std::vector<Query> queries = MakeQueries();
    CollisionPlaneCache cache;
    for (int i = 0; i < kEntries; ++i)
        cache.Insert(queries[i].position, queries[i].direction, Vector3f(0, 1, 0), queries[i].position, i, kCellSize, -i);
    size_t next = 0;
    int64_t sum = 0;
    for (auto _ : state)
    {
        const Query& query = queries[next];
        next = next + 1 == queries.size() ? 0 : next + 1;
        Vector3f normal;
        Vector3f point;
        int32_t first = 0;
        int32_t second = 0;
        cache.Find(query.position, query.direction, kCellSize, normal, point, first, second);
        sum += first;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_CollisionPlaneCacheFindHitPeer(benchmark::State& state)
{
    const std::vector<Query> queries = MakeQueries();
    std::unordered_map<uint64_t, CachedPlane> map;
    for (int i = 0; i < kEntries; ++i)
        map[CollisionPlaneCache::MakeKey(queries[i].position, queries[i].direction, kCellSize)] =
            CachedPlane{Vector3f(0, 1, 0), queries[i].position, i, -i};
    size_t next = 0;
    int64_t sum = 0;
    for (auto _ : state)
    {
        const Query& query = queries[next];
        next = next + 1 == queries.size() ? 0 : next + 1;
        const auto found = map.find(CollisionPlaneCache::MakeKey(query.position, query.direction, kCellSize));
        if (found != map.end())
            sum += found->second.firstValue;
    }
    benchmark::DoNotOptimize(sum);
}
} // namespace

BENCHMARK(BM_CollisionPlaneCacheFindHitMorix)->Name("CollisionPlaneCacheFindHit/Morix");
BENCHMARK(BM_CollisionPlaneCacheFindHitPeer)->Name("CollisionPlaneCacheFindHit/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
