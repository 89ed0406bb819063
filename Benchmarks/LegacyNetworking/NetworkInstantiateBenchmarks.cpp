// A server instantiating 1,000 copies of a prefab with five network views (root and four
// children) through the network, one client connected on 127.0.0.1, beside plain copies of the
// same prefab whose views get IDs one by one as a script would set them (an ID allocated, then
// set). Between runs, outside the timing, the copies are destroyed, the buffer emptied and the
// client takes what was sent.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/SceneContent/GameObjects/CloneObject.h"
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
// Compares two ways of making networked copies of a prefab inside one process that holds both a
// server and a client manager. Setup places the server in the global manager slot, connects the
// client and builds the prefab. Each iteration then makes and destroys the plain copies, makes and
// destroys the network copies, and finally clears the buffered calls and pumps both managers. The
// two paths share one vector of copies, so it has to be empty before each begins. Teardown puts
// back the earlier manager and play mode.
int CopyCount() { return morix::bench::Size(1'000, 20); }

template<class T>
T* Produce()
{
    return static_cast<T*>(
        morix::ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, morix::kMemBaseObject, morix::CreationMode::kRegister));
}

// Builds one active object with a Transform and a NetworkView and, given a parent, hangs it below
// that object. A null parent makes a root. The game object is also appended to made; its
// components are not.
morix::GameObject* MakeNode(morix::GameObject* parent, std::vector<morix::Object*>& made)
{
    using namespace morix;
    GameObject* gameObject = Produce<GameObject>();
    gameObject->Reset();
    gameObject->SetName("Part");
    gameObject->SetIsActiveInternal(true);
    Transform* transform = Produce<Transform>();
    gameObject->AppendComponentPair(transform);
    if (parent != nullptr)
    {
        // The link is written by hand on both sides. CollectViews walks the child lists, so a
        // child missing from its parent's list would not be found there.
        transform->SetParentInternal(parent->QueryTransform());
        parent->QueryTransform()->GetChildrenInternal().push_back(transform);
    }
    NetworkView* view = Produce<NetworkView>();
    gameObject->AppendComponentPair(view);
    view->Reset();
    made.push_back(gameObject);
    return gameObject;
}

// Appends the views of this object first and then those of its children, depth first. It does not
// empty the vector, so the caller must do that between copies.
void CollectViews(morix::Transform& transform, std::vector<morix::NetworkView*>& views)
{
    using namespace morix;
    GameObject& gameObject = transform.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Component* component = gameObject.GetComponentPtrAtIndex(i);
            component != nullptr && component->IsDerivedFrom(NetworkView::GetStaticTypeRecord()))
            views.push_back(static_cast<NetworkView*>(component));
    for (uint32_t child = 0; child < transform.GetChildCount(); ++child)
        CollectViews(*transform.GetChild(child), views);
}

// Updates the managers in turn on the calling thread without sleeping, so that each can react to
// what the other sent. The time is checked only between rounds, so a slow update can overrun the
// limit; zero seconds does no update at all.
void Pump(const std::vector<morix::NetworkManager*>& managers, double seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end)
        for (morix::NetworkManager* manager : managers)
            manager->NetworkUpdate();
}

void BM_NetworkInstantiate(benchmark::State& state)
{
    using namespace morix;
    const bool wasPlaying = IsPlayModeActive();
    SetPlayModeActive(true);
    NetworkManager* server = Produce<NetworkManager>();
    // Read before the slot is overwritten, so that the earlier manager can be put back at the end.
    NetworkManager* previous = GetNetworkManagerIfPresent();
    SetGameManagerByIndex(kManagerSlotNetworkManager, server);
    server->InitializeServer(4, 0, false);
    // The client only takes what arrives; its copies are not made (no prefab is listed there).
    NetworkManager* client = Produce<NetworkManager>();
    client->ConnectToSingleIP(String("127.0.0.1"), server->GetInternalPort(), 0, String());
    const std::vector<NetworkManager*> managers = {server, client};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The handshake needs updates on both ends, and this thread drives both, so it pumps in slices
    // of 10 ms until the server counts a connection or 20 seconds have passed.
    while (server->GetConnectionCount() < 1 && std::chrono::steady_clock::now() < deadline)
        Pump(managers, 0.01);

    std::vector<Object*> prefabParts;
    GameObject* prefab = MakeNode(nullptr, prefabParts);
    // With the root this makes five objects, each with its own view.
    for (int i = 0; i < 4; ++i)
        MakeNode(prefab, prefabParts);
    dynamic_array<AssetToPrefabEntry> table(kMemDynamicArray);
    table.push_back({GUID(1, 2, 3, 4), PPtr<GameObject>(prefab)});
    server->SetAssetToPrefab(table);

    std::vector<double> engineRuns;
    std::vector<double> peerRuns;
    std::vector<Object*> copies;
    copies.reserve(static_cast<size_t>(CopyCount()));
    // Destroys each copy from its root down. Clearing the vector afterwards keeps the next call
    // from destroying the same objects again.
    const auto destroyCopies = [&] {
        for (Object* copy : copies)
            DestroyGameObjectHierarchy(*static_cast<GameObject*>(copy));
        copies.clear();
    };
    std::vector<NetworkView*> views;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < CopyCount(); ++i)
        {
            // The positions and rotation are the same as those given to the server's Instantiate
            // below, so both paths place their copies alike.
            Object* copy = InstantiateObject(*prefab, Vector3f(static_cast<float>(i), 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
            // Clearing keeps the vector's capacity, so after the first copy the collection no
            // longer has to allocate.
            views.clear();
            CollectViews(*static_cast<GameObject*>(copy)->QueryTransform(), views);
            // Five views per copy means 5,000 allocated IDs for 1,000 copies.
            for (NetworkView* view : views)
                view->SetViewID(server->AllocateViewID());
            copies.push_back(copy);
        }
        // The duration is taken before the copies are destroyed, so the cleanup is not part of it.
        peerRuns.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        destroyCopies();
        state.ResumeTiming();

        start = std::chrono::steady_clock::now();
        for (int i = 0; i < CopyCount(); ++i)
            copies.push_back(
                server->Instantiate(prefab, Vector3f(static_cast<float>(i), 0.0f, 0.0f), Quaternionf(0.0f, 0.0f, 0.0f, 1.0f), 0));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        engineRuns.push_back(seconds);
        // Only the network path is reported as the iteration time; the plain path shows up in the
        // vs_peer ratio.
        state.SetIterationTime(seconds);
        state.PauseTiming();
        destroyCopies();
        // Network instantiation leaves buffered calls on the server. Removing them keeps the
        // buffer from growing from one iteration to the next.
        server->RemoveRPCs(-1, NetworkViewID::Unassigned(), 0xFFFFFFFFu);
        // Gives the client 20 ms to take the messages of this iteration, so that they don't pile
        // up in front of the next one.
        Pump(managers, 0.02);
        state.ResumeTiming();
    }
    if (const double peerMedian = bench::Median(peerRuns); peerMedian > 0.0)
        state.counters["vs_peer"] = bench::Median(engineRuns) / peerMedian;
    bench::ReportCoresAndLoad(state);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CopyCount());

    DestroyGameObjectHierarchy(*prefab);
    Object::Delete(client);
    // The slot is pointed back at the earlier manager before the server is deleted, so it never
    // refers to a deleted object.
    SetGameManagerByIndex(kManagerSlotNetworkManager, previous);
    Object::Delete(server);
    SetPlayModeActive(wasPlaying);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_NetworkInstantiate)
    ->Name("NetworkInstantiate_1000Prefabs_5Views/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();
