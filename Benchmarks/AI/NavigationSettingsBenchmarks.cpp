// The navigation settings beside plain C++: ValidateBuildSettings without messages over a
// million varied records beside a plain copy of each record (for scale only: validation runs
// once per build), and GetAreaFromName over the 32 area names beside a loop of std::string
// compares over the same names (target: at most 1.3x).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/AABB.h"
#include "Modules/AI/Settings/BuildSettingsValidation.h"
#include "Modules/AI/Settings/NavMeshProjectSettings.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Two pairs of rows share this code. The validation pair reads one common list of random records
// and writes into an output vector sized before timing, so neither row allocates that storage
// while timed. The lookup pair searches for the same 33 names, once through a settings object
// after Reset and once through a plain table laid out like it. Each row sums or exposes its
// results so that the work cannot be optimised away.
constexpr int kRecords = 1000000;

// The static is filled on the first call and then shared, and both rows call this before their
// timing loops, so making a million records is never timed.
const std::vector<NavMeshBuildSettings>& Records()
{
    static const std::vector<NavMeshBuildSettings> records = [] {
        std::mt19937 random(466);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::vector<NavMeshBuildSettings> out(kRecords);
        for (NavMeshBuildSettings& s : out)
        {
            // The radius runs from -0.2 to 1.8, so about one record in ten has a negative one: a
            // draw of 0.05 gives -0.1. The two manual flags are each set in about half of the
            // records, which mixes the cases validation meets.
            s.agentRadius = unit(random) * 2.0f - 0.2f;
            s.agentHeight = unit(random) * 4.0f;
            s.agentSlope = unit(random) * 90.0f;
            s.agentClimb = unit(random) * 2.0f;
            s.manualCellSize = unit(random) < 0.5f ? 1 : 0;
            s.cellSize = unit(random) * 0.5f;
            s.manualTileSize = unit(random) < 0.5f ? 1 : 0;
            s.tileSize = int32_t(unit(random) * 2000.0f);
        }
        return out;
    }();
    return records;
}

void BM_NavigationValidateBuildSettingsMorix(benchmark::State& state)
{
    const std::vector<NavMeshBuildSettings>& records = Records();
    std::vector<NavMeshBuildSettings> out(records.size());
    const AABB bounds(Vector3f::zero, Vector3f(50.0f, 20.0f, 50.0f));
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
            ValidateBuildSettings(out[i], nullptr, records[i], bounds);
        benchmark::DoNotOptimize(out.data());
        // Tells the compiler that memory may be read here, so the writes to out have to be carried
        // out in each iteration.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

void BM_NavigationValidateBuildSettingsPeer(benchmark::State& state)
{
    const std::vector<NavMeshBuildSettings>& records = Records();
    std::vector<NavMeshBuildSettings> out(records.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < records.size(); ++i)
            out[i] = records[i];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}

// The names looked up: the three Reset areas' names, then 29 names no area has.
std::vector<std::string> AreaNames()
{
    std::vector<std::string> names = {"Walkable", "Not Walkable", "Jump"};
    for (int i = 3; i < NavMeshProjectSettings::kAreaCount; ++i)
        names.push_back("Area number " + std::to_string(i));
    return names;
}

void BM_NavigationAreaFromNameMorix(benchmark::State& state)
{
    // The object is made, then Reset fills its area names, and only then do lookups start. It is
    // deleted after the loop, outside the timing.
    Object* object = ProduceObject(nullptr, NavMeshProjectSettings::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    NavMeshProjectSettings* settings = static_cast<NavMeshProjectSettings*>(object);
    settings->Reset();
    // The Reset areas: three named, the rest empty; the queries find the three and miss the rest.
    std::vector<String> queries;
    // The names are converted to the engine's String beforehand, so that the loop times lookups
    // and not string construction.
    for (const std::string& name : AreaNames())
        queries.push_back(String(name.c_str()));
    queries.push_back(String("Missing area"));
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (const String& query : queries)
            sum += settings->GetAreaFromName(query);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
    Object::Delete(object);
}

void BM_NavigationAreaFromNamePeer(benchmark::State& state)
{
    std::vector<std::string> table = {"Walkable", "Not Walkable", "Jump"};
    // The 29 added entries are empty strings, like the unnamed areas after Reset, so a miss is
    // compared with all 32.
    table.resize(32);
    std::vector<std::string> queries = AreaNames();
    queries.push_back("Missing area");
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (const std::string& query : queries)
        {
            // The first match wins and a miss stays at -1. One pass over the queries adds 0 + 1 +
            // 2 for the three names and -30 for the misses, giving -27, after 6 + 30 * 32 = 966
            // compares.
            int32_t found = -1;
            for (int32_t i = 0; i < 32; ++i)
                if (table[size_t(i)] == query)
                {
                    found = i;
                    break;
                }
            sum += found;
        }
        benchmark::DoNotOptimize(sum);
    }
    // 33 lookups a pass: the 32 from AreaNames and the missing one.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(queries.size()));
}
} // namespace

BENCHMARK(BM_NavigationValidateBuildSettingsMorix)->Name("BM_NavigationValidateBuildSettings/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationValidateBuildSettingsPeer)->Name("BM_NavigationValidateBuildSettings/Peer")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NavigationAreaFromNameMorix)->Name("BM_NavigationAreaFromName/Morix");
BENCHMARK(BM_NavigationAreaFromNamePeer)->Name("BM_NavigationAreaFromName/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
