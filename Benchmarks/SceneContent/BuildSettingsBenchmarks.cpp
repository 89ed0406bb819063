// The build settings' two hash-table lookups (bisection over the sorted flat tables) beside
// std::unordered_map holding the same 2,000 keys: class records for GetRuntimeClassHash,
// script identity hashes for GetScriptHash. The queries hit and miss at random, half each.
// A cold path: the asset-bundle loader asks once per class of a bundle.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

#include "Foundation/Hashing/Hash128.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Types/TypeRecord.h"
#include "Runtime/SceneContent/GameManagers/BuildSettings.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::BuildSettings;
using morix::Hash128;
using morix::TypeRecord;

// Sets how many entries each of the two tables holds; the fixture also makes an equal number of
// absent keys for each.
constexpr int kEntryCount = 2000;
// Lookups made in one benchmark iteration, and so the factor in each row's items count.
constexpr int kQueryCount = 4096;

// Takes two draws per hash in separate statements, so hash1 always gets the earlier one and a
// fixed seed gives the same hashes.
Hash128 RandomHash(std::mt19937_64& random)
{
    Hash128 hash;
    hash.hash1 = random();
    hash.hash2 = random();
    return hash;
}

// The tables as a read leaves them, and the queries: a present key or an absent one.
struct Tables
{
    // The first half are the types entered in the table, the second half stay out of it and serve
    // as misses. Table and queries hold pointers into this vector, so it must not be resized once
    // filled.
    std::vector<TypeRecord> records = std::vector<TypeRecord>(2 * kEntryCount);
    BuildSettings* settings = nullptr;
    std::vector<const TypeRecord*> typeQueries;
    std::vector<Hash128> scriptQueries;

    Tables()
    {
        settings =
            static_cast<BuildSettings*>(morix::ProduceObject(BuildSettings::GetStaticTypeRecord(), BuildSettings::GetStaticTypeRecord(), 0,
                                                             morix::kMemBaseObject, morix::CreationMode::kRegister));
        // The fixed seed gives the Morix and Peer rows the same hashes and the same sequence of
        // hits and misses.
        std::mt19937_64 random(26);
        std::vector<Hash128> keys;
        std::vector<Hash128> absentKeys;
        for (int i = 0; i < kEntryCount; ++i)
        {
            settings->runtimeClassHashes.push_back(morix::RuntimeClassHash{&records[static_cast<size_t>(i)], RandomHash(random)});
            keys.push_back(RandomHash(random));
            absentKeys.push_back(RandomHash(random));
        }
        settings->SortRuntimeClassHashes();
        // The script table gets no sort call of its own, so the keys are sorted before they are
        // appended; the bisection relies on that order.
        std::sort(keys.begin(), keys.end());
        for (const Hash128& key : keys)
            settings->scriptHashes.push_back(morix::ScriptHash{key, RandomHash(random)});
        // Both bounds are inclusive, so this yields 0 to 1999, valid for each half of the records
        // and for both key vectors.
        std::uniform_int_distribution<int> pick(0, kEntryCount - 1);
        for (int i = 0; i < kQueryCount; ++i)
        {
            const bool hit = (random() & 1) != 0;
            const size_t index = static_cast<size_t>(pick(random));
            // With index 5, a hit asks for records[5] and a miss for records[2005], which was
            // never entered. The script query below reuses the same hit flag and index.
            typeQueries.push_back(&records[hit ? index : kEntryCount + index]);
            scriptQueries.push_back(hit ? keys[index] : absentKeys[index]);
        }
    }
    // Runs before the members are destroyed, so the records that the settings' entries point to
    // still exist while the object goes.
    ~Tables() { morix::DestroyObjectImmediate(settings); }
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;
};

// The row's tables and settings object, destroyed when the row ends.
Tables& GetTables() { return morix::bench::RowFixture<Tables>(); }

struct PointerHasher
{
    size_t operator()(const TypeRecord* record) const { return std::hash<const void*>()(record); }
};
struct HashHasher
{
    // Multiplying one half before the XOR keeps equal halves from cancelling to zero.
    size_t operator()(const Hash128& hash) const { return static_cast<size_t>(hash.hash1 ^ (hash.hash2 * 0x9E3779B97F4A7C15ull)); }
};

void BM_RuntimeClassHashMorix(benchmark::State& state)
{
    const Tables& tables = GetTables();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        // Every result feeds the sum, which is then handed to DoNotOptimize, so the compiler can't
        // drop the lookups.
        for (const TypeRecord* type : tables.typeQueries)
            sum += tables.settings->GetRuntimeClassHash(type).hash1;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueryCount);
}

void BM_RuntimeClassHashPeer(benchmark::State& state)
{
    const Tables& tables = GetTables();
    // Filled from the settings' own entries before the timed loop, so both sides hold the same
    // pairs and building the map isn't measured.
    std::unordered_map<const TypeRecord*, Hash128, PointerHasher> map;
    for (const morix::RuntimeClassHash& entry : tables.settings->runtimeClassHashes)
        map.emplace(entry.type, entry.hash);
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const TypeRecord* type : tables.typeQueries)
        {
            const auto found = map.find(type);
            // A miss adds zero; end() must not be dereferenced.
            sum += found != map.end() ? found->second.hash1 : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueryCount);
}

void BM_ScriptHashMorix(benchmark::State& state)
{
    const Tables& tables = GetTables();
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const Hash128& key : tables.scriptQueries)
            sum += tables.settings->GetScriptHash(key).hash1;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueryCount);
}

void BM_ScriptHashPeer(benchmark::State& state)
{
    const Tables& tables = GetTables();
    // Keyed by the whole Hash128: the hasher only picks the bucket, and equality of the full key
    // decides a match.
    std::unordered_map<Hash128, Hash128, HashHasher> map;
    for (const morix::ScriptHash& entry : tables.settings->scriptHashes)
        map.emplace(entry.key, entry.hash);
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (const Hash128& key : tables.scriptQueries)
        {
            const auto found = map.find(key);
            sum += found != map.end() ? found->second.hash1 : 0;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kQueryCount);
}
} // namespace

BENCHMARK(BM_RuntimeClassHashMorix)->Name("BuildSettingsRuntimeClassHash/Morix");
BENCHMARK(BM_RuntimeClassHashPeer)->Name("BuildSettingsRuntimeClassHash/Peer");
BENCHMARK(BM_ScriptHashMorix)->Name("BuildSettingsScriptHash/Morix");
BENCHMARK(BM_ScriptHashPeer)->Name("BuildSettingsScriptHash/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
