// Transport connection set-up.
//
// - TransportHandshake1000: two hosts on loopback, one with 1,000 connections that all start
//   connecting at once to the other; the time until both sides hold 1,000 connected
//   connections, with one thread acting as both hosts' reactor and worker. The peer is the same
//   1,000 exchanges written with plain sockets: 1,000 connect requests, 1,000 answering pings
//   and 1,000 pings back. No target: the engine's side is bound by its timers (a lost datagram
//   waits for the connect time-out).

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Modules/MNET/Protocol/HostProtocol.h"
#include "Modules/MNET/Time/NetClock.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr uint16_t kConnections = 1000;
// 4,194,304 bytes, asked for by both rows so that they compare. A burst of 1,000 datagrams is sent
// before the other side reads any; the system may grant less than is asked.
constexpr int kReceiveBuffer = 4 << 20;

// One end of the link, with its own protocol, timers and receive packet. After Open the protocol's
// events hold a pointer to this object, so it must stay at its address.
struct Side
{
    explicit Side(const ConnectionConfig& config) : topology(config, kConnections) {}

    bool Open()
    {
        HostProtocolSetup setup;
        setup.topology = &topology;
        setup.connectionCount = kConnections;
        // The callback captures nothing and finds its side through the context pointer. It counts
        // connect events alone, so the count does not fall if a connection later drops.
        setup.events.postEvent = [](void* context, TransportEvent kind, const NetMessage&) {
            if (kind == kEventConnect)
                ++static_cast<Side*>(context)->connected;
        };
        setup.events.context = this;
        // Failing here leaves the packet null, which the destructor tests for.
        if (!protocol.OpenHostSocket(setup) || !protocol.IsOpen())
            return false;
        // The wheel starts at the current clock because Pump ticks it with the same clock.
        wheel.Init(1, 12000, NetTimeMs());
        handlers = protocol.TimerHandlers();
        // One block of 176 + 2,048 = 2,224 bytes with the packet object built at its start. The
        // capacity set below has to match the 2,048 part.
        block = MORIX_MALLOC_ALIGNED(kMemMnet, 176 + 2048, 16);
        packet = new (block) NetPacket();
        packet->capacity = 2048;
        return true;
    }
    ~Side()
    {
        if (packet != nullptr)
        {
            // The packet was built by placement new, so its destructor is called by hand before
            // the block is freed.
            packet->~NetPacket();
            MORIX_FREE(kMemMnet, block);
        }
    }
    // Empties the socket first and ticks the timers afterwards, so replies that have already
    // arrived are handled before any time-out is judged.
    void Pump()
    {
        // The same packet is refilled for each datagram, so one must be fully processed before the
        // next is received.
        while (protocol.ReceiveDatagram(*packet) > 0)
        {
            const uint8_t* data = packet->Data();
            // Two leading zero bytes mark a system packet: 0, 0 takes the system path, while 0, 1
            // takes the user path.
            const bool system = data[0] == 0 && data[1] == 0;
            const uint8_t worker = system ? protocol.DispatchSystemPacketEarly(*packet) : protocol.DispatchUserPacketEarly(*packet);
            // This thread also plays the worker, so a packet meant for one is processed on the
            // spot.
            if (worker != kNoWorker)
                protocol.ProcessPacket(wheel, *packet);
        }
        wheel.TickTimers(handlers, NetTimeMs());
    }

    HostTopology topology;
    HostProtocol protocol;
    NetTimerWheel wheel;
    NetTimerHandlers handlers;
    void* block = nullptr;
    NetPacket* packet = nullptr;
    int connected = 0;
};

ConnectionConfig BenchmarkConfig()
{
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    config.UdpSocketReceiveBufferMaxSize = kReceiveBuffer;
    return config;
}

void BM_TransportHandshakeMorix(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        Side client(BenchmarkConfig());
        Side server(BenchmarkConfig());
        if (!client.Open() || !server.Open())
        {
            state.SkipWithError("no sockets");
            return;
        }
        uint8_t address[128];
        // The address is resolved for the client socket's own family, since that socket sends to
        // it. The port is known only once the server is open.
        const int32_t length = ResolveNumericAddress("127.0.0.1", static_cast<uint16_t>(server.protocol.GetLocalPort()), address,
                                                     sizeof(address), client.protocol.GetSocketFamily());
        state.ResumeTiming();
        // Opening the server took time after the client's wheel was started; this tick brings the
        // wheel up to now before connect timers are added.
        client.wheel.TickTimers(client.handlers, NetTimeMs());
        for (uint16_t i = 0; i < kConnections; ++i)
        {
            const uint16_t id = client.protocol.ClaimSlot();
            client.protocol.BeginConnect(id, reinterpret_cast<const sockaddr*>(address), static_cast<uint32_t>(length));
            client.protocol.ConnectionCommand(client.wheel, id, client.protocol.GetSlot(id)->session);
        }
        const uint32_t deadline = NetTimeMs() + 30000;
        // The two sides complete at different moments, so both counts are tested. The 30-second
        // deadline ends a run that cannot finish, and the test below then reports it as an error.
        while ((client.connected < kConnections || server.connected < kConnections) && IsNewerId32(deadline, NetTimeMs()))
        {
            client.Pump();
            server.Pump();
        }
        if (client.connected < kConnections || server.connected < kConnections)
            state.SkipWithError("not every connection completed");
    }
    state.SetItemsProcessed(state.iterations() * kConnections);
}

// The port is left at zero, so the system picks a free one. Being non-blocking, recv returns -1 on
// an empty socket, which ends the read loops.
int PlainSocket()
{
    const int handle = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &kReceiveBuffer, sizeof(kReceiveBuffer));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    return handle;
}

// Works only after bind, when the system has chosen the port.
sockaddr_in AddressOf(int handle)
{
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length);
    return address;
}

void BM_TransportHandshakePeer(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        const int client = PlainSocket();
        const int server = PlainSocket();
        const sockaddr_in serverAddress = AddressOf(server);
        const sockaddr_in clientAddress = AddressOf(client);
        state.ResumeTiming();
        uint8_t bytes[64] = {};
        for (uint16_t i = 1; i <= kConnections; ++i)
        {
            // Bytes 7 and 8 carry the connection number, high byte first: 1,000 is sent as 3, 232.
            // Byte 2 stays 0, which the server reads as a request.
            bytes[7] = static_cast<uint8_t>(i >> 8);
            bytes[8] = static_cast<uint8_t>(i);
            sendto(client, bytes, 19, 0, reinterpret_cast<const sockaddr*>(&serverAddress), sizeof(serverAddress));
        }
        int serverDone = 0;
        int clientDone = 0;
        const uint32_t deadline = NetTimeMs() + 30000;
        // The server's count alone decides, as its receipt is the last leg of each exchange.
        // Nothing is resent here, so after a lost datagram the deadline ends the loop.
        while (serverDone < kConnections && IsNewerId32(deadline, NetTimeMs()))
        {
            uint8_t in[64];
            // The server answers each request with a ping; the client answers each ping.
            while (recv(server, in, sizeof(in), 0) > 0)
            {
                // A request goes back with byte 2 unchanged. The client sets that byte to 4, so
                // its answer falls to the else branch and counts as done.
                if (in[2] == 1 || in[2] == 0)
                    sendto(server, in, 27, 0, reinterpret_cast<const sockaddr*>(&clientAddress), sizeof(clientAddress));
                else
                    ++serverDone;
            }
            while (recv(client, in, sizeof(in), 0) > 0)
            {
                in[2] = 4;
                ++clientDone;
                sendto(client, in, 27, 0, reinterpret_cast<const sockaddr*>(&serverAddress), sizeof(serverAddress));
            }
        }
        benchmark::DoNotOptimize(clientDone);
        state.PauseTiming();
        close(client);
        close(server);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kConnections);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
// The fixed count gives both rows the same work: 3 x 1,000 connections.
BENCHMARK(BM_TransportHandshakeMorix)->Name("TransportHandshake1000/Morix")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TransportHandshakePeer)->Name("TransportHandshake1000/Peer")->Unit(benchmark::kMillisecond)->Iterations(3);
