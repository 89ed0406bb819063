// 64-byte datagrams over loopback through UDPSocket::SendTo and ReceiveFrom beside the same loop
// written with plain sendto and recvfrom: one sending and one receiving socket on 127.0.0.1, in
// batches of 64 so that the receive buffer never drops a datagram. 1,000,000 datagrams a run.
//
// 100 MB over a loopback TCP connection through a ThreadedSocketStream (the caller copies into
// its send buffer, its writer thread sends) beside the same bytes through a plain blocking send
// loop; in both a plain receiver thread takes the bytes with recv, and a run ends when it has
// them all.

#include <benchmark/benchmark.h>
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "Runtime/Networking/Sockets/ServerSocket.h"
#include "Runtime/Networking/Sockets/Socket.h"
#include "Runtime/Networking/Sockets/SocketFunctions.h"
#include "Runtime/Networking/Sockets/SocketStream.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int kBatch = 64;

int DatagramCount() { return morix::bench::Size(1'000'000, 1'000); }

sockaddr_in LoopbackAddress(int handle)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(morix::GetSocketLocalPort(handle)));
    return address;
}

void BM_DatagramLoopback(benchmark::State& state)
{
    morix::UDPSocket sender;
    morix::UDPSocket receiver;
    if (!sender.Bind("127.0.0.1", 0) || !receiver.Bind("127.0.0.1", 0))
    {
        state.SkipWithError("no loopback sockets");
        return;
    }
    const sockaddr_in target = LoopbackAddress(receiver.GetHandle());
    char payload[64] = {};
    char buffer[128];
    int64_t lost = 0;
    auto engine = [&]() {
        for (int sent = 0; sent < DatagramCount(); sent += kBatch)
        {
            for (int i = 0; i < kBatch; ++i)
                sender.SendTo(payload, sizeof(payload), reinterpret_cast<const sockaddr*>(&target), sizeof(target));
            for (int i = 0; i < kBatch; ++i)
            {
                sockaddr_storage from;
                uint32_t length = sizeof(from);
                if (receiver.ReceiveFrom(buffer, sizeof(buffer), reinterpret_cast<sockaddr*>(&from), &length) != sizeof(payload))
                    ++lost;
            }
        }
    };
    auto peer = [&]() {
        for (int sent = 0; sent < DatagramCount(); sent += kBatch)
        {
            for (int i = 0; i < kBatch; ++i)
                sendto(sender.GetHandle(), payload, sizeof(payload), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&target),
                       sizeof(target));
            for (int i = 0; i < kBatch; ++i)
            {
                sockaddr_storage from;
                socklen_t length = sizeof(from);
                if (recvfrom(receiver.GetHandle(), buffer, sizeof(buffer), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&from), &length) !=
                    sizeof(payload))
                    ++lost;
            }
        }
    };
    morix::bench::RunPairedRow(state, engine, peer);
    state.counters["lost"] = static_cast<double>(lost);
}
uint64_t StreamBytes() { return uint64_t(morix::bench::Size(100, 1)) << 20; }

// A connected pair over loopback: the sending handle and the receiving one, both blocking.
bool ConnectedPair(int& sending, int& receiving)
{
    morix::ServerSocket server;
    if (!server.StartListening("127.0.0.1", 0, true))
        return false;
    sending = morix::ConnectTCP("127.0.0.1", static_cast<uint16_t>(server.GetPort()), 5000, false, true);
    receiving = server.Accept();
    return sending >= 0 && receiving >= 0 && morix::SetDescriptorBlocking(sending, true);
}

// Takes `bytes` from the handle with recv, then answers.
void ReceiveAll(int handle, uint64_t bytes)
{
    std::vector<char> buffer(1 << 16);
    for (uint64_t got = 0; got < bytes;)
    {
        const ssize_t count = recv(handle, buffer.data(), buffer.size(), 0);
        if (count <= 0)
            return;
        got += static_cast<uint64_t>(count);
    }
}

void BM_StreamLoopback(benchmark::State& state)
{
    const std::vector<char> block(1 << 16, 0x42);
    auto engine = [&]() {
        int sending = -1;
        int receiving = -1;
        if (!ConnectedPair(sending, receiving))
            return;
        std::thread receiver(ReceiveAll, receiving, StreamBytes());
        {
            morix::ThreadedSocketStream stream(sending, 4u << 20, 1u << 16);
            for (uint64_t sent = 0; sent < StreamBytes();)
            {
                const int32_t count = stream.Send(block.data(), static_cast<uint32_t>(block.size()));
                if (count > 0)
                    sent += static_cast<uint64_t>(count);
                else if (!stream.IsConnected())
                    break;
                else
                    std::this_thread::yield();
            }
            receiver.join();
        }
        close(receiving);
    };
    auto peer = [&]() {
        int sending = -1;
        int receiving = -1;
        if (!ConnectedPair(sending, receiving))
            return;
        std::thread receiver(ReceiveAll, receiving, StreamBytes());
        for (uint64_t sent = 0; sent < StreamBytes();)
        {
            const ssize_t count = send(sending, block.data(), block.size(), MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += static_cast<uint64_t>(count);
        }
        receiver.join();
        close(sending);
        close(receiving);
    };
    morix::bench::RunPairedRow(state, engine, peer);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * StreamBytes()));
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_DatagramLoopback)
    ->Name("UDPDatagrams_64B/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_StreamLoopback)
    ->Name("ThreadedStream_100MB/Morix")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
