// The transport's send and receive as scripts make them against the same calls made natively:
// - TransportSendReceive100B/Morix: 100 messages of 100 bytes sent by NetworkTransport.Send on
//   one connection of the process and received by NetworkTransport.ReceiveFromHost on the other
//   host, one C# loop an iteration (the internal calls, their array checks and conversions);
// - TransportSendReceive100B/Peer: the same messages through TransportApi from C++.
// The channel is unreliable (a lost message counts in the native row's "lost"). Both run over
// loopback with the library's reactor and worker threads, so the ratio shows what the scripting
// layer adds to a message's way through the transport.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "Modules/MNET/Api/TransportLibrary.h"
#include "Modules/MNET/Bindings/TransportBindings.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Benchmarks/Support/BenchmarkRowScope.h"
#include "Benchmarks/Support/BenchmarkRuntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr int32_t kMessages = 100;
constexpr int32_t kMessageSize = 100;

// A running library with a server and a client host connected to it on loopback, for the row.
struct ConnectedPair
{
    int32_t server = -1;
    int32_t client = -1;
    int32_t connection = 0;
    bool ready = false;

    ConnectedPair()
    {
        TransportLibrary::Init(nullptr);
        TransportApi& api = GetTransportLibrary().GetApi();
        ConnectionConfig config;
        config.AddChannel(kQosUnreliable);
        const HostTopology topology(config, 2);
        server = api.AddHost(&topology, "127.0.0.1", 0);
        client = api.AddHost(&topology, "127.0.0.1", 0);
        if (server < 0 || client < 0)
            return;
        NetHost* host = GetTransportLibrary().GetManager().GetHostTable().slots[server].host.load();
        uint8_t error = 0;
        connection = api.Connect(client, "127.0.0.1", host->GetProtocol().GetLocalPort(), 0, error);
        int connects = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (connects < 2 && std::chrono::steady_clock::now() < end)
        {
            uint8_t buffer[64];
            int32_t id = 0, connectionId = 0, channel = 0, size = 0;
            if (api.Receive(id, connectionId, channel, buffer, sizeof(buffer), size, error) == kEventConnect)
                ++connects;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        ready = connects == 2 && connection != 0;
    }
    ~ConnectedPair() { TransportLibrary::Shutdown(); }
    ConnectedPair(const ConnectedPair&) = delete;
    ConnectedPair& operator=(const ConnectedPair&) = delete;
};

bool StartTransportScripting()
{
    static const bool registered = [] {
        if (!bench::StartBenchmarkRuntime())
            return false;
        RegisterTransportBindings();
        return true;
    }();
    return registered;
}

void BM_TransportSendReceiveCSharp(benchmark::State& state)
{
    if (!StartTransportScripting())
    {
        state.SkipWithError("the scripting runtime did not start");
        return;
    }
    ConnectedPair& pair = bench::RowFixture<ConnectedPair>();
    if (!pair.ready)
    {
        state.SkipWithError("the hosts did not connect");
        return;
    }
    int32_t count = kMessages, size = kMessageSize;
    bench::RunStaticMethodRow(state, "TransportCalls", "SendReceive", {&pair.client, &pair.connection, &pair.server, &count, &size});
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TransportSendReceiveNative(benchmark::State& state)
{
    ConnectedPair& pair = bench::RowFixture<ConnectedPair>();
    if (!pair.ready)
    {
        state.SkipWithError("the hosts did not connect");
        return;
    }
    TransportApi& api = GetTransportLibrary().GetApi();
    std::vector<uint8_t> message(kMessageSize, 0);
    std::vector<uint8_t> buffer(1500);
    int64_t lost = 0;
    for (auto _ : state)
    {
        uint8_t error = 0;
        for (int32_t i = 0; i < kMessages; ++i)
            api.Send(pair.client, pair.connection, 0, message.data(), kMessageSize, error);
        int32_t received = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received < kMessages && std::chrono::steady_clock::now() < end)
        {
            int32_t connectionId = 0, channel = 0, size = 0;
            if (api.ReceiveFromHost(pair.server, connectionId, channel, buffer.data(), int32_t(buffer.size()), size, error) == kEventData)
                ++received;
        }
        lost += kMessages - received;
    }
    state.counters["lost"] = double(lost);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
} // namespace

BENCHMARK(BM_TransportSendReceiveCSharp)->Name("TransportSendReceive100B/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransportSendReceiveNative)->Name("TransportSendReceive100B/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
