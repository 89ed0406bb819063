// Scripts asking the navigation mesh beside the same queries made natively: 100,000
// NavMesh.SamplePosition calls from a C# loop over 1,000 points on a 4 × 4 floor of grid tiles,
// beside 100,000 manager SamplePosition calls over the same points with the filter the call
// builds (costs 1, every area, every agent type).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedClassTable.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/Manager/NavigationManager.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// GetFloor hands both rows one fixture: a navigation surface, a list of points and, when the
// scripting runtime starts, a managed copy of those points with the script method to run. The
// script row enters managed code once per iteration and leaves the 100,000 calls to the loop
// there, so the cost of entering is spread over all of them. The native row makes its calls one by
// one from C++. Both count calls as items, which makes their rates comparable.
constexpr int32_t kCalls = 100000;
constexpr int kPoints = 1000;
constexpr float kMaxDistance = 1.0f;

// The floor added to the player's navigation manager (made for the row when there is none), the
// points, and the script's loop.
struct ScriptFloor
{
    bool madeManager = false;
    NavMeshData* data = nullptr;
    int32_t surface = 0;
    std::vector<Vector3f> points;
    MonoArray* managedPoints = nullptr;
    uint32_t pointsHandle = 0;
    MonoMethod* loop = nullptr;
};

// The first lambda makes the fixture and the second takes it down. If the runtime does not start,
// the maker returns early with loop and managedPoints still null: the script row then skips
// itself, while the native row can still run. A surface of 0 marks the state as failed, and the
// callers' timing loops then run no iteration.
const ScriptFloor& GetFloor(benchmark::State& state)
{
    const ScriptFloor& floor = bench::RowValue(
        [] {
            ScriptFloor made;
            if (GetNavigationManager() == nullptr)
            {
                CreateNavigationManager();
                // Remembered so that the teardown destroys only a manager made here and leaves one
                // that was already there.
                made.madeManager = true;
            }
            Object* object = ProduceObject(nullptr, NavMeshData::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
            made.data = static_cast<NavMeshData*>(object);
            NavMeshBuildSettings settings;
            // 12 cells of 0.5 make a tile 6 units wide, so four tiles a side give 24 units. The
            // points below are drawn from 0.1 to 23.9 to stay just inside that.
            settings.tileSize = 12;
            settings.cellSize = 0.5f;
            made.data->SetNavMeshBuildSettings(settings);
            for (int x = 0; x < 4; ++x)
                for (int y = 0; y < 4; ++y)
                {
                    test::GridTileShape shape;
                    shape.tileX = x;
                    shape.tileY = y;
                    shape.divisions = 6;
                    const std::vector<uint8_t> blob = test::WriteTileBlob(test::MakeGridTile(shape));
                    made.data->GetNavMeshTiles().emplace_back().m_MeshData.assign(blob.data(), blob.data() + blob.size());
                }
            made.surface = GetNavigationManager()->AddNavMeshData(made.data);
            // A fixed seed repeats the same points from run to run. Their heights stay below 0.8,
            // less than the search distance of 1.
            std::mt19937 random(475);
            std::uniform_real_distribution<float> place(0.1f, 23.9f), above(0.0f, 0.8f);
            for (int i = 0; i < kPoints; ++i)
                made.points.emplace_back(place(random), above(random), place(random));
            if (!bench::StartBenchmarkRuntime())
                return made;
            MonoClass* queries = bench::FindBenchmarkClass("NavMeshQueries");
            // The lookup goes by name and parameter count; the 3 matches the array, count and
            // distance passed at the invoke.
            made.loop = queries != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(queries, "SampleLoop", 3) : nullptr;
            made.managedPoints = NewManagedArray(GetEngineClass(kEngineClassVector3), sizeof(Vector3f), kPoints);
            if (made.managedPoints != nullptr)
            {
                // The 1 asks for a pinned handle. The garbage collector does not see the pointer
                // kept in this native struct, so the handle is what keeps the array alive and at
                // the same address for every later invoke.
                made.pointsHandle = g_ScriptingRuntime.mono_gchandle_new(reinterpret_cast<MonoObject*>(made.managedPoints), 1);
                memcpy(ManagedArrayElementAddress(made.managedPoints, 0, sizeof(Vector3f)), made.points.data(), sizeof(Vector3f) * kPoints);
            }
            return made;
        },
        [](ScriptFloor& made) {
            if (made.pointsHandle != 0)
                g_ScriptingRuntime.mono_gchandle_free(made.pointsHandle);
            // The surface leaves the manager before its data object is deleted, and the manager
            // goes last, so it is never left holding deleted data.
            if (NavigationManager* manager = GetNavigationManager())
                manager->RemoveNavMeshData(made.surface);
            Object::Delete(made.data);
            if (made.madeManager)
                DestroyNavigationManager();
        });
    if (floor.surface == 0)
        state.SkipWithError("the floor was not added");
    return floor;
}

void BM_ScriptSamplePositionMorix(benchmark::State& state)
{
    const ScriptFloor& floor = GetFloor(state);
    if (floor.loop == nullptr || floor.managedPoints == nullptr)
    {
        state.SkipWithError("the scripting runtime or the benchmark scripts are missing");
        return;
    }
    int32_t count = kCalls;
    float maxDistance = kMaxDistance;
    for (auto _ : state)
    {
        // Mono takes a reference argument as the object pointer itself and a value argument as the
        // address of the value, hence the & on the last two. The null before the array means there
        // is no instance, as for a static method.
        void* arguments[] = {floor.managedPoints, &count, &maxDistance};
        MonoObject* exception = nullptr;
        benchmark::DoNotOptimize(g_ScriptingRuntime.mono_runtime_invoke(floor.loop, nullptr, arguments, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_ScriptSamplePositionPeer(benchmark::State& state)
{
    const ScriptFloor& floor = GetFloor(state);
    NavigationManager* manager = GetNavigationManager();
    PathFilter filter;
    filter.agentTypeID = -1;
    for (auto _ : state)
    {
        int found = 0;
        NavMeshQueryHit hit;
        // The modulo walks the 1,000 points in order 100 times. Counting the hits gives each call
        // a result that is used.
        for (int32_t i = 0; i < kCalls; ++i)
            found += manager->SamplePosition(hit, floor.points[size_t(i % kPoints)], filter, kMaxDistance) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
} // namespace

BENCHMARK(BM_ScriptSamplePositionMorix)->Name("BM_ScriptSamplePosition/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptSamplePositionPeer)->Name("BM_ScriptSamplePosition/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
