// A server's state pass over 1,000 reliable delta-compressed views observing moving transforms,
// for 8 connected players on 127.0.0.1, beside writing the same values without delta into one
// bit stream per player. Between runs, outside the timing, the players take what was sent.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "Runtime/LegacyNetworking/NetworkView.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkMachine.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// The server's connection limit, the number of clients, the peer's stream count and the item count
// all come from this value and have to agree.
constexpr int kPlayers = 8;

// The second size, 20, is for the smoke run; the row keeps its 1000-view name either way.
int ViewCount() { return morix::bench::Size(1'000, 20); }

// The same type record is passed twice, so the object made is a T and the static cast holds. The
// caller has to destroy the result.
template<class T>
T* Produce()
{
    return static_cast<T*>(
        morix::ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, morix::kMemBaseObject, morix::CreationMode::kRegister));
}

// Runs for a span of wall-clock time, not a number of rounds. Server and clients share this
// thread, so a message moves only while both ends are updated in turn. A round begun before the
// end is finished, so the call can overrun slightly.
void PumpAll(const std::vector<morix::NetworkManager*>& managers, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        for (morix::NetworkManager* manager : managers)
            manager->NetworkUpdate();
}

void BM_StatePass(benchmark::State& state)
{
    using namespace morix;
    NetworkManager* server = Produce<NetworkManager>();
    NetworkManager* previous = GetNetworkManagerIfPresent();
    // Only the server takes the manager slot; the clients are reached through the vector. The
    // previous manager is read first so that it can be put back at the end.
    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    server->InitializeServer(kPlayers, 0, false);
    std::vector<NetworkManager*> managers = {server};
    for (int i = 0; i < kPlayers; ++i)
    {
        NetworkManager* client = Produce<NetworkManager>();
        client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String());
        managers.push_back(client);
    }
    // The wait is bounded, so a connection that never completes cannot hang the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (server->GetConnectionCount() < kPlayers && std::chrono::steady_clock::now() < deadline)
        PumpAll(managers, 0.01);

    std::vector<GameObject*> objects;
    std::vector<Transform*> transforms;
    for (int i = 0; i < ViewCount(); ++i)
    {
        GameObject* gameObject = Produce<GameObject>();
        Transform* transform = Produce<Transform>();
        NetworkView* view = Produce<NetworkView>();
        gameObject->AppendComponentPair(transform);
        gameObject->AppendComponentPair(view);
        gameObject->SetIsActiveInternal(true);
        view->Reset();
        view->AwakeFromLoad(kAwakeModeDefault);
        // IDs start at 1 and follow the index, so each view has its own: the first gets 1, the
        // thousandth 1,000.
        view->SetViewID(NetworkViewID::MakeSceneID(static_cast<uint32_t>(i + 1)));
        objects.push_back(gameObject);
        transforms.push_back(transform);
    }
    // The initial states go before timing.
    server->SendStateUpdates();
    PumpAll(managers, 0.05);

    std::vector<double> engineRuns;
    std::vector<double> peerRuns;
    float x = 0.0f;
    for (auto _ : state)
    {
        // Moving x on every run gives the delta compression a change to send for each view. From
        // the second run on, x is the only value that differs.
        x += 1.0f;
        for (size_t i = 0; i < transforms.size(); ++i)
            transforms[i]->SetLocalPosition(Vector3f(x, static_cast<float>(i), 0.0f));
        auto start = std::chrono::steady_clock::now();
        // The peer writes all ten floats of each transform afresh for each player: 1,000 x 10 x 8
        // = 80,000 writes in a full run.
        for (int player = 0; player < kPlayers; ++player)
        {
            peernet::BitStream stream;
            for (Transform* transform : transforms)
            {
                const Vector3f position = transform->GetLocalPosition();
                const Quaternionf rotation = transform->GetLocalRotation();
                const Vector3f scale = transform->GetLocalScale();
                for (float value :
                     {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, scale.x, scale.y, scale.z})
                    stream.Write(value);
            }
            benchmark::DoNotOptimize(stream.GetData());
        }
        peerRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        start = std::chrono::steady_clock::now();
        server->SendStateUpdates();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engineRuns.push_back(seconds);
        // The row uses manual time, so only the engine's pass is reported; moving the transforms
        // and the peer's writes stay out of it.
        state.SetIterationTime(seconds);
        state.PauseTiming();
        PumpAll(managers, 0.01);
        state.ResumeTiming();
    }
    // Medians keep a single slow run from swaying the ratio: 6 ms against 2 ms gives 3. The test
    // avoids a division by zero.
    if (const double peerMedian = bench::Median(peerRuns); peerMedian > 0.0)
        state.counters["vs_peer"] = bench::Median(engineRuns) / peerMedian;
    bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * ViewCount() * kPlayers);

    for (GameObject* gameObject : objects)
        DestroyGameObjectHierarchy(*gameObject);
    // Counts down from the last client and stops before index 0, which is the server.
    for (size_t i = managers.size(); i-- > 1;)
        Object::Delete(managers[i]);
    // The slot is given back before the server is deleted, so it never points to a dead manager.
    SetGameManagerByIndex(kManagerSlotNetworkManager, previous);
    Object::Delete(server);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_StatePass)->Name("StatePass_1000Views_8Players/Morix")->Unit(benchmark::kMillisecond)->UseManualTime();
