// Connect-handshake-disconnect cycles of the tests' Python peer (its own process, a new port per
// cycle) against a network manager running as server, beside the same cycles against a bare
// session peer that answers each init request with a fixed response. Both rows are dominated by
// the session layer's and the Python side's own times; the row is reported without a target.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
int CycleCount() { return morix::bench::Size(1'000, 10); }

// Runs the Python cycles against the port while `serve` turns; answers whether all completed.
template<class Serve>
bool RunCycles(uint16_t port, Serve&& serve)
{
    std::atomic<bool> done{false};
    std::string output;
    std::thread python([&] {
        output = morix::test::CommandOutput("/usr/bin/python3 " MORIX_LEGACY_NETWORK_FIXTURES "/python_legacy_peer.py cycles " +
                                            std::to_string(port) + " " + std::to_string(CycleCount()) + " 2>/dev/null");
        done.store(true);
    });
    while (!done.load())
    {
        serve();
        peernet::RakSleep(0);
    }
    python.join();
    return output == "cycles " + std::to_string(CycleCount()) + "\n";
}

void BM_ConnectionCycles(benchmark::State& state)
{
    auto* manager = static_cast<morix::NetworkManager*>(morix::ProduceObject(morix::NetworkManager::GetStaticTypeRecord(),
                                                                             morix::NetworkManager::GetStaticTypeRecord(), 0,
                                                                             morix::kMemBaseObject, morix::CreationMode::kRegister));
    morix::SetGameManagerByIndex(morix::kManagerSlotNetworkManager, manager);
    manager->InitializeServer(8, 0, false);
    const uint16_t managerPort = manager->GetInternalPort();

    peernet::RakPeerInterface* bare = peernet::RakNetworkFactory::GetRakPeerInterface();
    const peernet::SocketDescriptor descriptor(0, "");
    bare->Startup(10, 1, &descriptor, 1);
    bare->SetMaximumIncomingConnections(8);
    const uint16_t barePort = bare->GetInternalID().port;
    // 129, version 1, server 0, client 1, batches of 50, two batches: 1 and 2.
    const uint8_t response[] = {129, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 50, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 2};
    bool completed = true;
    auto engine = [&] { completed &= RunCycles(managerPort, [&] { manager->NetworkUpdate(); }); };
    auto peer = [&] {
        completed &= RunCycles(barePort, [&] {
            while (peernet::Packet* packet = bare->ReceiveIgnoreRPC())
            {
                if (packet->length > 0 && packet->data[0] == 131)
                    bare->Send(reinterpret_cast<const char*>(response), sizeof(response), peernet::HIGH_PRIORITY, peernet::RELIABLE_ORDERED,
                               0, packet->systemAddress, false);
                bare->DeallocatePacket(packet);
            }
        });
    };
    morix::bench::RunPairedRow(state, engine, peer);
    if (!completed)
        state.SkipWithError("the Python peer did not complete its cycles");
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * CycleCount());
    bare->Shutdown(0);
    peernet::RakNetworkFactory::DestroyRakPeerInterface(bare);
    morix::Object::Delete(manager);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ConnectionCycles)
    ->Name("LegacyNetworkConnectCycles_1000/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);
