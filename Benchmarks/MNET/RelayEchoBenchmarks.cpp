// Messages through a relay server.
//
// - TransportRelayedEcho1000: two hosts of one library on loopback, one registered with the
//   Python relay server of the transport's tests and the other connected to it by network and
//   node id; 1,000 reliable 16-byte messages sent in batches of 50, each echoed back, timed
//   until every echo arrived. The peer is the same echo over a direct connection between the
//   two hosts. No target: the relay (a Python process on the same machine) dominates.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/Tests/PythonPeer.h"
#include "Modules/MNET/Threads/NetTransportThreads.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr uint32_t kMessages = 1000;
// Must divide kMessages: the send loop adds whole batches, so 1,000 messages make exactly 20
// rounds of 50, while the item count is taken from kMessages alone.
constexpr uint32_t kBatch = 50;

GlobalConfig EchoGlobal()
{
    GlobalConfig config;
    config.ThreadPoolSize = 2;
    config.ReactorModel = kEpollReactor;
    config.ThreadAwakeTimeout = 1;
    config.ReactorMaximumSentMessages = 4096;
    config.ReactorMaximumReceivedMessages = 4096;
    return config;
}

ConnectionConfig EchoConfig()
{
    ConnectionConfig config;
    // The only channel, so it has index 0, which every QueueMessage call here passes. The rounds
    // wait for an exact echo count, so a lost message would stall them; hence a reliable kind.
    config.AddChannel(kQosReliableSequenced);
    config.SendDelay = 1;
    config.ConnectTimeout = 200;
    config.RelayConnectRetryTimeout = 200;
    return config;
}

// Every waiting event: the connection noted, data counted (and echoed when asked).
uint32_t Drain(NetHost& host, int32_t& connection, bool echo)
{
    // Counts only the data events of this call; the caller adds the calls up.
    uint32_t data = 0;
    for (;;)
    {
        uint8_t buffer[64];
        int32_t id = 0, channel = 0, size = 0;
        uint8_t error = 0;
        const TransportEvent event = host.Receive(id, channel, buffer, sizeof(buffer), size, error);
        if (event == kEventNothing)
            break;
        if (event == kEventConnect)
            connection = id;
        if (event == kEventData)
        {
            ++data;
            if (echo)
                host.QueueMessage(id, 0, buffer, uint16_t(size), error);
        }
    }
    // One send request after the loop covers all echoes queued in this pass, instead of one per
    // message. It uses the noted connection, so the connect event must have been drained before
    // echoing starts.
    if (echo && data != 0)
    {
        uint8_t error = 0;
        host.RequestSend(connection, error);
    }
    return data;
}

// Polls until done returns true, or gives up after 20 seconds. The condition runs at least once
// and is expected to do work itself: the callers drain their hosts inside it.
bool Wait(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

// Each iteration builds its own manager, hosts and relay with the timer paused, so only the
// message rounds are timed.
void EchoRow(benchmark::State& state, bool relayed)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        // Declared before the hosts and threads that take it by reference, so it is destroyed
        // after them.
        NetLibraryManager manager(EchoGlobal());
        const HostTopology topology(EchoConfig(), 2);
        NetHost listener(manager, topology);
        NetHost caller(manager, topology);
        std::unique_ptr<morix::mnet::test::PythonPeer> relay;
        if (relayed)
            relay = std::make_unique<morix::mnet::test::PythonPeer>("serve", 0, "relay_server.py");
        {
            NetTransportThreads threads(manager);
            // Evaluated left to right: the threads start before either host opens. Port 0 lets the
            // system pick a free port.
            if (!threads.Start() || listener.OpenPublished("127.0.0.1", 0) < 0 || caller.OpenPublished("127.0.0.1", 0) < 0 ||
                (relayed && relay->port <= 0))
            {
                state.SkipWithError("no hosts or relay");
                return;
            }
            uint8_t error = 0;
            if (relayed)
            {
                listener.ConnectAsNetworkHost("127.0.0.1", uint16_t(relay->port), 1, 2, 7, error);
                // The caller names the same 1, 2, 7 to the relay, so the listener's registration
                // has to be complete before it connects.
                if (!Wait([&] { return listener.GetRelayState() == kRelayHostRegistered; }))
                {
                    state.SkipWithError("the relay did not register the host");
                    return;
                }
                caller.ConnectToNetworkPeer("127.0.0.1", uint16_t(relay->port), 0, 0, 1, 2, 7, 0, 0.0f, error);
            }
            else
                caller.Connect("127.0.0.1", uint16_t(listener.GetProtocol().GetLocalPort()), 0, error);
            // Zero means not connected yet. Both ends must report their connect event, since the
            // echo side needs its own id too.
            int32_t listenerConnection = 0, callerConnection = 0;
            if (!Wait([&] {
                    Drain(listener, listenerConnection, false);
                    Drain(caller, callerConnection, false);
                    return listenerConnection != 0 && callerConnection != 0;
                }))
            {
                state.SkipWithError("no connection");
                return;
            }
            state.ResumeTiming();
            uint32_t echoed = 0;
            bool complete = true;
            // The inner loop advances sent. The first round queues 0 to 49 and waits for echoed to
            // reach 50, the next for 100, and so on to 1,000, so at most one batch is in flight.
            for (uint32_t sent = 0; sent < kMessages && complete;)
            {
                uint8_t message[16] = {};
                for (uint32_t i = 0; i < kBatch; ++i, ++sent)
                {
                    std::memcpy(message, &sent, 4);
                    caller.QueueMessage(callerConnection, 0, message, sizeof(message), error);
                }
                caller.RequestSend(callerConnection, error);
                complete = Wait([&] {
                    Drain(listener, listenerConnection, true);
                    echoed += Drain(caller, callerConnection, false);
                    // An exact match: a surplus echo would carry the count past sent, and the wait
                    // would then run to its timeout.
                    return echoed == sent;
                });
            }
            state.PauseTiming();
            if (!complete)
                state.SkipWithError("echoes missing");
            // Null in the direct row. The relay is told to quit by a loopback datagram before its
            // object is released below.
            if (relay != nullptr)
            {
                const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
                sockaddr_in to = {};
                to.sin_family = AF_INET;
                to.sin_port = htons(uint16_t(relay->port));
                to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                ::sendto(fd, "QUIT", 4, 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                ::close(fd);
            }
            // The threads stop, and leave scope with this block, before the hosts are closed.
            threads.Stop();
        }
        listener.Close();
        caller.Close();
        relay.reset();
        // Balances the pause above, so the next iteration begins with the timer running.
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TransportRelayedEchoMorix(benchmark::State& state) { EchoRow(state, true); }
void BM_TransportRelayedEchoPeer(benchmark::State& state) { EchoRow(state, false); }
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
// A fixed count keeps the library from repeating the costly untimed setup to reach its minimum
// time.
BENCHMARK(BM_TransportRelayedEchoMorix)->Name("TransportRelayedEcho1000/Morix")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransportRelayedEchoPeer)->Name("TransportRelayedEcho1000/Peer")->Unit(benchmark::kMillisecond)->Iterations(3);
