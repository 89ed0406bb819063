// 100,000 remote procedure calls of a script method taking (int, float, Vector3): each packed
// from the managed argument array a script hands over and invoked from its stream on the
// receiving script, beside the same values written and read through the packer alone. The
// counter "managed_share" is the part of the engine's run that the managed invocations alone
// take (the same calls made directly with the values).
//
// The second row sends the calls between two processes: this one the server, whose copy of
// the object runs the calls, and the benchmark program started again as a client, whose copy
// packs them and sends them over 127.0.0.1. A run is the time from the server asking for a
// batch to the closing call the client sends after it, which arrives after every call of the
// batch has run (one reliable ordered channel); set against the same packer-only and managed
// loops in this process.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/LegacyNetworking/BitStreamSerializer.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "Runtime/LegacyNetworking/RemoteProcedureCalls.h"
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
#include "Benchmarks/Support/ScriptRPCSender.h"

extern char** environ;

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

int CallCount() { return bench::Size(100'000, 100); }

// The same values written and read through the packer alone.
void PackerAlone(int count)
{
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
}

// The managed method called directly with the values.
void ManagedAlone(MonoBehaviour& behaviour, MonoMethod* move, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vector3f position(1.0f, 2.0f, 3.0f);
        ManagedMethodCall call;
        call.InitInstance(behaviour.GetInstance(), move);
        call.Arguments().AddInt(7);
        call.Arguments().AddFloat(0.5f);
        call.Arguments().AddStruct(&position);
        call.InvokeForObject();
    }
}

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
    auto peer = [&] { PackerAlone(count); };
    auto managed = [&] { ManagedAlone(*behaviour, move, count); };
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

constexpr const char* kBatchName = "BenchmarkBatch";
constexpr const char* kClosingName = "BenchmarkBatchDone";
const NetworkViewID kMoveView = NetworkViewID::MakeAllocatedID(1);

// Flags the call handlers raise (main thread).
int g_BatchesAsked = 0;
int g_BatchesDone = 0;
void OnBatch(RPCParameters*) { ++g_BatchesAsked; }
void OnBatchDone(RPCParameters*) { ++g_BatchesDone; }

// The script object with a network view under the manager in the slot: its [RPC] names reach
// the manager's peer, so arriving calls run the script.
MonoBehaviour* MakeViewedScript(MonoClass* klass)
{
    MonoBehaviour* behaviour = bench::MakeScriptBehaviour(klass);
    NetworkView* view = bench::Produce<NetworkView>();
    behaviour->GetGameObject().AppendComponentPair(view);
    view->Reset();
    view->SetStateSynchronization(0); // calls only: no state passes beside them
    view->AwakeFromLoad(kAwakeModeDefault);
    view->SetViewID(kMoveView);
    return behaviour;
}

bool PumpUntil(NetworkManager& manager, const std::function<bool()>& condition, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        manager.NetworkUpdate();
    }
    return true;
}

void SendCall(NetworkManager& manager, const char* name, const NetworkPlayerRecord* player)
{
    peernet::BitStream stream;
    stream.Write(static_cast<uint8_t>(0));
    if (player != nullptr)
        manager.CallOnPlayer(name, player, stream, 0);
    else
        manager.DispatchRPC(name, kRPCTargetServer, stream, NetworkViewID(), 0);
}

void BM_ScriptRPCMoveTwoProcesses(benchmark::State& state)
{
    MonoClass* klass = bench::FindBenchmarkClass("RPCMoveScript");
    if (klass == nullptr)
    {
        state.SkipWithError("no scripting runtime");
        return;
    }
    NetworkManager* previous = GetNetworkManagerIfPresent();
    NetworkManager* server = bench::Produce<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    server->RegisterRPC(kClosingName, &OnBatchDone);
    MonoBehaviour* behaviour = MakeViewedScript(klass);
    MonoMethod* move = behaviour->FindMethod("Move");
    const int count = CallCount();
    g_BatchesDone = 0;
    pid_t child = 0;
    if (move != nullptr && server->InitializeServer(1, 0, false) == 0)
    {
        std::string port = std::to_string(server->GetInternalPort()), batch = std::to_string(count);
        std::string self = "/proc/self/exe", option = benchmarks::kScriptRPCSenderOption;
        char* argv[] = {self.data(), option.data(), port.data(), batch.data(), nullptr};
        if (posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ) != 0)
            child = 0;
    }
    // The client boots its own scripting runtime before it joins.
    if (child == 0 || !PumpUntil(
                          *server, [&] { return server->GetConnectionCount() == 1; }, 120.0))
        state.SkipWithError("the sending process did not join");
    else
    {
        std::vector<double> engineRuns, peerRuns, managedRuns;
        for (auto _ : state)
        {
            auto start = std::chrono::steady_clock::now();
            PackerAlone(count);
            peerRuns.push_back(bench::SecondsSince(start));
            start = std::chrono::steady_clock::now();
            ManagedAlone(*behaviour, move, count);
            managedRuns.push_back(bench::SecondsSince(start));
            const int done = g_BatchesDone;
            start = std::chrono::steady_clock::now();
            SendCall(*server, kBatchName, &server->GetPlayers()[0]);
            if (!PumpUntil(
                    *server, [&] { return g_BatchesDone > done; }, 120.0))
            {
                state.SkipWithError("the batch did not come back");
                break;
            }
            engineRuns.push_back(bench::SecondsSince(start));
            state.SetIterationTime(engineRuns.back());
        }
        if (!engineRuns.empty())
        {
            const double engineMedian = bench::Median(engineRuns);
            if (bench::Median(peerRuns) > 0.0)
                state.counters["vs_peer"] = engineMedian / bench::Median(peerRuns);
            if (engineMedian > 0.0)
                state.counters["managed_share"] = bench::Median(managedRuns) / engineMedian;
            state.SetItemsProcessed(static_cast<int64_t>(engineRuns.size()) * count);
        }
        bench::ReportCoresAndLoad(state);
    }
    server->Disconnect(200, true);
    if (child != 0)
    {
        int status = 0;
        waitpid(child, &status, 0);
    }
    DestroyObjectImmediate(behaviour->GetGameObjectPtr());
    SetGameManagerByIndex(kManagerSlotNetworkManager, previous);
    Object::Delete(server);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

namespace morix::benchmarks
{
int RunScriptRPCSenderProcess(const char* port, const char* count)
{
    using namespace MORIX_BENCHMARK_LOCAL;
    const int calls = std::atoi(count);
    MonoClass* klass = bench::FindBenchmarkClass("RPCMoveScript");
    MonoMethod* makeArguments = klass != nullptr ? SearchManagedMethod(klass, "MoveArguments", 0) : nullptr;
    if (makeArguments == nullptr || calls <= 0)
        return 2;
    NetworkManager* client = bench::Produce<NetworkManager>();
    SetGameManagerByIndex(kManagerSlotNetworkManager, client);
    client->RegisterRPC(kBatchName, &OnBatch);
    MonoBehaviour* behaviour = MakeViewedScript(klass);
    NetworkView* view = behaviour->GetGameObject().QueryComponent<NetworkView>();
    MonoObject* exception = nullptr;
    MonoArray* arguments =
        reinterpret_cast<MonoArray*>(g_ScriptingRuntime.mono_runtime_invoke(makeArguments, nullptr, nullptr, &exception));
    int status = 3;
    if (view != nullptr && client->ConnectToSingleIP(String("127.0.0.1"), std::atoi(port), 0, String()) == 0 &&
        PumpUntil(
            *client, [&] { return client->IsClient(); }, 60.0))
    {
        status = 0;
        // Batches until the server leaves; the network updates between calls keep the peer's
        // queues moving as a game's frames would.
        int served = 0;
        while (PumpUntil(
                   *client, [&] { return g_BatchesAsked > served || !client->IsClient(); }, 600.0) &&
               client->IsClient())
        {
            ++served;
            for (int i = 0; i < calls; ++i)
            {
                view->RPCCall("Move", kRPCTargetServer, arguments);
                if (i % 256 == 255)
                    client->NetworkUpdate();
            }
            SendCall(*client, kClosingName, nullptr);
        }
    }
    client->Disconnect(200, true);
    DestroyObjectImmediate(behaviour->GetGameObjectPtr());
    SetGameManagerByIndex(kManagerSlotNetworkManager, nullptr);
    Object::Delete(client);
    return status;
}
} // namespace morix::benchmarks

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ScriptRPCMove)->Name("ScriptRPCMove_100k/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ScriptRPCMoveTwoProcesses)
    ->Name("ScriptRPCMove_100k_TwoProcesses/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
