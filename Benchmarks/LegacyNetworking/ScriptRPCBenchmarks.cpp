// 100,000 remote procedure calls of a script method taking (int, float, Vector3): each packed
// from the managed argument array a script hands over and invoked from its stream on the
// receiving script, beside the same values written and read through the packer alone. The
// counter "managed_share" is the part of the engine's run that the managed invocations alone
// take (the same calls made directly with the values).

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <chrono>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/ScriptRPC.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkMachine.h"
#include "Benchmarks/Support/BenchmarkObjects.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

int CallCount() { return bench::Size(100'000, 100); }

void BM_ScriptRPCMove(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("RPCMoveScript");
    if (klass == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return;
    }
    MonoBehaviour* behaviour = bench::RowValue([&] { return bench::MakeScriptBehaviour(klass); },
                                               [](MonoBehaviour* made) { DestroyObjectImmediate(made->GetGameObjectPtr()); });
    MonoMethod* makeArguments = SearchManagedMethod(klass, "MoveArguments", 0);
    MonoMethod* move = behaviour->FindMethod("Move");
    if (behaviour == nullptr || makeArguments == nullptr || move == nullptr)
    {
        state.SkipWithError("the benchmark script is missing");
        return;
    }
    MonoObject* exception = nullptr;
    MonoArray* arguments =
        reinterpret_cast<MonoArray*>(g_ScriptingRuntime.mono_runtime_invoke(makeArguments, nullptr, nullptr, &exception));
    GameObject& gameObject = behaviour->GetGameObject();
    const int count = CallCount();
    const NetworkViewID viewID = NetworkViewID::MakeAllocatedID(1);
    const uint64_t timestamp = 1000;

    auto engine = [&] {
        for (int i = 0; i < count; ++i)
        {
            peernet::BitStream stream;
            PackRPCForGameObject(gameObject, "Move", stream, arguments, nullptr);
            InvokeRPCOnGameObject(gameObject, "Move", stream, SystemAddress(), viewID, &timestamp, nullptr);
        }
    };
    auto peer = [&] {
        for (int i = 0; i < count; ++i)
        {
            peernet::BitStream stream;
            int32_t step = 7;
            float speed = 0.5f;
            Vector3f position(1.0f, 2.0f, 3.0f);
            BitStreamSerializer writer(stream, false);
            writer.Serialize(step);
            writer.Serialize(speed, 0.0f);
            writer.Serialize(position, 0.0f);
            BitStreamSerializer reader(stream, true);
            reader.Serialize(step);
            reader.Serialize(speed, 0.0f);
            reader.Serialize(position, 0.0f);
            benchmark::DoNotOptimize(position);
        }
    };
    auto managed = [&] {
        for (int i = 0; i < count; ++i)
        {
            Vector3f position(1.0f, 2.0f, 3.0f);
            ManagedMethodCall call;
            call.InitInstance(behaviour->GetInstance(), move);
            call.Arguments().AddInt(7);
            call.Arguments().AddFloat(0.5f);
            call.Arguments().AddStruct(&position);
            call.InvokeForObject();
        }
    };
    std::vector<double> engineRuns, peerRuns, managedRuns;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        peer();
        peerRuns.push_back(bench::SecondsSince(start));
        start = std::chrono::steady_clock::now();
        managed();
        managedRuns.push_back(bench::SecondsSince(start));
        start = std::chrono::steady_clock::now();
        engine();
        engineRuns.push_back(bench::SecondsSince(start));
        state.SetIterationTime(engineRuns.back());
    }
    const double engineMedian = bench::Median(engineRuns);
    if (bench::Median(peerRuns) > 0.0)
        state.counters["vs_peer"] = engineMedian / bench::Median(peerRuns);
    if (engineMedian > 0.0)
        state.counters["managed_share"] = bench::Median(managedRuns) / engineMedian;
    bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * count);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ScriptRPCMove)->Name("ScriptRPCMove_100k/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
