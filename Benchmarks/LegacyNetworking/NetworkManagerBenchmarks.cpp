// The network manager's frame drain of 1,000 queued 64-byte packets (pings, which its dispatch
// ignores), beside the same packets drained from the session layer in a
// bare receive-and-release loop. The packets are queued on each peer as if they had arrived.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <cstdint>

#include "Runtime/LegacyNetworking/NetworkManager.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr uint32_t kPacketBytes = 64;

int PacketCount() { return morix::bench::Size(1'000, 100); }

void QueuePackets(peernet::RakPeerInterface* peer)
{
    uint8_t packet[kPacketBytes] = {};
    packet[0] = peernet::ID_PING; // handled by doing nothing, so no log line is timed
    peernet::SystemAddress from;
    from.SetBinaryAddress("127.0.0.1");
    from.port = 40000;
    for (int i = 0; i < PacketCount(); ++i)
        peer->InjectPacket(packet, kPacketBytes, from, peernet::RakNetGUID());
}

void BM_NetworkUpdateDrain(benchmark::State& state)
{
    auto* manager = static_cast<morix::NetworkManager*>(morix::ProduceObject(morix::NetworkManager::GetStaticTypeRecord(),
                                                                             morix::NetworkManager::GetStaticTypeRecord(), 0,
                                                                             morix::kMemBaseObject, morix::CreationMode::kRegister));
    peernet::RakPeerInterface* bare = peernet::RakNetworkFactory::GetRakPeerInterface();
    auto engine = [&] {
        QueuePackets(manager->GetPeer());
        manager->NetworkUpdate();
    };
    auto peer = [&] {
        QueuePackets(bare);
        while (peernet::Packet* packet = bare->ReceiveIgnoreRPC())
            bare->DeallocatePacket(packet);
    };
    morix::bench::RunPairedRow(state, engine, peer);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * PacketCount());
    peernet::RakNetworkFactory::DestroyRakPeerInterface(bare);
    morix::Object::Delete(manager);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_NetworkUpdateDrain)
    ->Name("NetworkUpdate_1000x64B/Morix")
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();
