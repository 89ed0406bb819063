// The integer hash map beside std::unordered_map ("<Name>/Peer") and, under the names
// "<Name>VsAbsl", beside Abseil's flat hash map: insertion, hits, misses and erasure of
// 32-bit keys with 32-bit values.

#include <benchmark/benchmark.h>

#include <absl/container/flat_hash_map.h>

#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Foundation/Containers/IntHashMap.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Four operations are written once as templates over a map type and run on 32,768 keys. Small
// adapters give the engine's map and the two standard-style maps the same Insert, Contains,
// ValueOr and Erase, so the loops are identical on every side. GetKeys builds the key lists once
// from a fixed seed, and FillMap stores each present key with its position as the value. A macro
// at the end registers every operation for each pairing.
constexpr int kKeyCount = 1 << 15;

// Keys as instance IDs look: scattered, distinct, both signs. The misses are keys that are
// never inserted.
struct KeySets
{
    std::vector<int32_t> present;
    std::vector<int32_t> absent;
};

const KeySets& GetKeys()
{
    static const KeySets keys = [] {
        KeySets sets;
        std::mt19937 random(1234);
        std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
        // Shared by both loops: a key drawn twice is dropped, and a key already in present can't
        // enter absent. That makes every insertion add an entry and every miss a real miss.
        std::unordered_map<int32_t, bool> used;
        while (static_cast<int>(sets.present.size()) < kKeyCount)
        {
            const int32_t key = any(random);
            if (used.emplace(key, true).second)
                sets.present.push_back(key);
        }
        while (static_cast<int>(sets.absent.size()) < kKeyCount)
        {
            const int32_t key = any(random);
            if (used.emplace(key, false).second)
                sets.absent.push_back(key);
        }
        return sets;
    }();
    return keys;
}

struct MorixMap
{
    morix::IntHashMap<int32_t, int32_t> map;
    void Insert(int32_t key, int32_t value) { map.insert(key, value); }
    bool Contains(int32_t key) const { return map.find(key) != map.end(); }
    // A missing key gives 0, which is also the value stored for the first key, so the result alone
    // doesn't tell a hit from a miss.
    int32_t ValueOr(int32_t key) const
    {
        const auto found = map.find(key);
        return found != map.end() ? found->value() : 0;
    }
    void Erase(int32_t key) { map.erase(key); }
};

// Serves std::unordered_map and absl::flat_hash_map alike, as both insert a pair and reach the
// value through second.
template<class Map>
struct StandardLikeMap
{
    Map map;
    void Insert(int32_t key, int32_t value) { map.insert({key, value}); }
    bool Contains(int32_t key) const { return map.find(key) != map.end(); }
    int32_t ValueOr(int32_t key) const
    {
        const auto found = map.find(key);
        return found != map.end() ? found->second : 0;
    }
    void Erase(int32_t key) { map.erase(key); }
};

using StdMap = StandardLikeMap<std::unordered_map<int32_t, int32_t>>;
using AbslMap = StandardLikeMap<absl::flat_hash_map<int32_t, int32_t>>;

template<class Map>
void FillMap(Map& map)
{
    const std::vector<int32_t>& keys = GetKeys().present;
    // No room is reserved first, so the cost of growing the table is part of the Insert rows.
    for (int i = 0; i < kKeyCount; ++i)
        map.Insert(keys[i], i);
}

template<class Map>
void Insert(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The map is made and destroyed inside the loop body, so its destruction counts in the
        // time as well.
        Map map;
        FillMap(map);
        benchmark::DoNotOptimize(&map);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

template<class Map>
void FindHit(benchmark::State& state)
{
    Map map;
    FillMap(map);
    const std::vector<int32_t>& keys = GetKeys().present;
    for (auto _ : state)
    {
        int64_t sum = 0;
        // Keys are looked up in the order they were inserted. With all of them found, the sum is 0
        // + 1 + ... + 32,767 = 536,854,528.
        for (int32_t key : keys)
            sum += map.ValueOr(key);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

template<class Map>
void FindMiss(benchmark::State& state)
{
    Map map;
    FillMap(map);
    const std::vector<int32_t>& keys = GetKeys().absent;
    for (auto _ : state)
    {
        int found = 0;
        // Each Contains adds 0 or 1; as the two key sets are disjoint, the total stays 0.
        for (int32_t key : keys)
            found += map.Contains(key);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

template<class Map>
void Erase(benchmark::State& state)
{
    const std::vector<int32_t>& keys = GetKeys().present;
    for (auto _ : state)
    {
        // Filling is kept out of the time. The clock runs again before the first erase, so
        // destroying the emptied map at the end of the body is still timed.
        state.PauseTiming();
        Map map;
        FillMap(map);
        state.ResumeTiming();
        for (int32_t key : keys)
            map.Erase(key);
        benchmark::DoNotOptimize(&map);
    }
    state.SetItemsProcessed(state.iterations() * kKeyCount);
}

// Insert, for example, makes IntHashMapInsert/Morix and /Peer, then IntHashMapInsertVsAbsl/Morix
// and /Peer. The engine's map is registered twice so that each peer has a Morix row under its own
// name. The last line carries its own semicolon, so the uses below need none.
#define MORIX_HASH_MAP_BENCHMARK(Operation)                                                                                                \
    BENCHMARK_TEMPLATE(Operation, MorixMap)->Name("IntHashMap" #Operation "/Morix");                                                       \
    BENCHMARK_TEMPLATE(Operation, StdMap)->Name("IntHashMap" #Operation "/Peer");                                                          \
    BENCHMARK_TEMPLATE(Operation, MorixMap)->Name("IntHashMap" #Operation "VsAbsl/Morix");                                                 \
    BENCHMARK_TEMPLATE(Operation, AbslMap)->Name("IntHashMap" #Operation "VsAbsl/Peer");

MORIX_HASH_MAP_BENCHMARK(Insert)
MORIX_HASH_MAP_BENCHMARK(FindHit)
MORIX_HASH_MAP_BENCHMARK(FindMiss)
MORIX_HASH_MAP_BENCHMARK(Erase)
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
