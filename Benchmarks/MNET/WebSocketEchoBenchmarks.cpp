// The web-socket host's echo.
//
// - WebSocketEcho100k: a python3-websockets client (Modules/MNET/Tests/Fixtures/websocket_peer.py)
//   sends 100,000 messages of 100 bytes on one connection and reads each echo; the time from its
//   first send to its last echo, as the client measures it. Morix: the engine's web-socket host
//   on the transport's reactor thread, the benchmark's thread receiving and sending each message
//   back. Peer: the same client against the fixture's python3-websockets echo server. No target:
//   the Python client bounds both.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Tools/TestSupport/LoopbackPorts.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr const char* kClient = "client-stream --count 100000 --largest 100 --fixed --timeout 120";


// The client's own measure; false when it did not get every echo.
bool ClientSeconds(morix::mnet::test::PythonPeer& client, double& seconds)
{
    const std::string elapsed = client.Line("elapsed ");
    seconds = elapsed.empty() ? 0.0 : std::atof(elapsed.c_str() + 8);
    return client.HasLine("ok 100000");
}

void BM_WebSocketEchoMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        GlobalConfig config;
        config.ThreadPoolSize = 1;
        config.ThreadAwakeTimeout = 1;
        NetLibraryManager manager(config);
        NetTransportThreads threads(manager);
        ConnectionConfig connection;
        connection.DisconnectTimeout = 60000;
        HostTopology topology(connection, 4);
        WebSocketHost host;
        const uint16_t port = static_cast<uint16_t>(morix::test::FindFreeLoopbackPort());
        if (!host.Init(manager.GetPools(), topology) || !host.Open("127.0.0.1", port) || !threads.Start())
        {
            state.SkipWithError("the web-socket host did not open");
            return;
        }
        manager.SetWebSocketHost(&host);
        threads.GetReactor().SetWebSocketHost(&host);
        threads.GetReactor().Activate();
        double seconds = 0.0;
        {
            morix::mnet::test::PythonPeer client(kClient, port, "websocket_peer.py");
            std::vector<uint8_t> buffer(65535);
            while (!client.Ended())
            {
                uint16_t id = 0, size = 0;
                uint8_t channel = 0, error = 0;
                if (host.Receive(id, channel, buffer.data(), uint16_t(buffer.size()), size, error) != kEventData)
                {
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    continue;
                }
                // A client that failed stops reading: its queue never drains, and the row ends.
                while (!host.Send(id, channel, buffer.data(), size, error) && error == kErrNoResources && !client.Ended())
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
            if (!ClientSeconds(client, seconds))
                state.SkipWithError("the client missed echoes");
        }
        host.RequestStop();
        manager.SetWebSocketHost(nullptr);
        threads.Stop();
        host.Destroy();
        state.SetIterationTime(seconds);
    }
}

void BM_WebSocketEchoPeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        morix::mnet::test::PythonPeer server("server-echo --count 1 --timeout 300", 0, "websocket_peer.py");
        double seconds = 0.0;
        {
            morix::mnet::test::PythonPeer client(kClient, server.port, "websocket_peer.py");
            while (!client.Ended())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (!ClientSeconds(client, seconds))
                state.SkipWithError("the client missed echoes");
        }
        state.SetIterationTime(seconds);
    }
}
} // namespace

BENCHMARK(BM_WebSocketEchoMorix)->Name("WebSocketEcho100k/Morix")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_WebSocketEchoPeer)->Name("WebSocketEcho100k/Peer")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
} // namespace MORIX_BENCHMARK_LOCAL
