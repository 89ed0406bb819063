// The host's Receive on the main thread:
// - TransportHostReceive1M/Morix: 1,000,000 data events of 100 bytes, queued by the host's
//   receive queue in runs of 4,000 (as a worker leaves them: a record of the protocol's pool
//   pointing into a received packet), each handed out by Receive into a script-sized buffer
//   (session and generation checks, the copy, the record and packet reference given back);
// - TransportHostReceive1M/Peer: the same number of pointers popped from a bare LockFreeQueue
//   and their 100 bytes copied.
// Queuing is outside the timing in both rows.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/MNET/Host/NetHost.h"
#include "Modules/MNET/Library/NetLibraryManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr int kEvents = 1000000;
constexpr int kRun = 4000;
constexpr uint16_t kSize = 100;

void BM_HostReceiveMorix(benchmark::State& state)
{
    NetLibraryManager manager{GlobalConfig()};
    ConnectionConfig config;
    config.AddChannel(kQosReliable);
    NetHost host(manager, HostTopology(config, 2));
    host.SetWorkerPost(WorkerPost{[](void*, uint8_t, NetMessage*) {}, nullptr});
    if (!host.Open("127.0.0.1", 0))
    {
        state.SkipWithError("no host");
        return;
    }
    HostProtocol& protocol = host.GetProtocol();
    NetConnection& connection = *protocol.GetConnection(1);
    connection.protocolMode = kProtocolCurrent;
    StoreConnectionState(*connection.slot, kConnEstablished);
    uint8_t buffer[1400];
    int64_t received = 0;
    for (auto _ : state)
    {
        for (int done = 0; done < kEvents; done += kRun)
        {
            state.PauseTiming();
            NetPacket* packet = protocol.TakeReceivePacket();
            std::memset(packet->Data(), 0x5A, kSize);
            packet->length = kSize;
            packet->refCount.store(kRun + 1);
            for (int i = 0; i < kRun; ++i)
            {
                NetMessage* message = protocol.GetMessagePool().Take();
                message->packet = packet;
                message->data = packet->Data();
                message->length = kSize;
                message->channelId = 0;
                message->connectionId = 1;
                message->session = connection.slot->session;
                message->hostGeneration = host.GetGeneration();
                host.PostReceived(message);
            }
            protocol.ReleasePacket(packet);
            state.ResumeTiming();
            for (;;)
            {
                int32_t connectionId = 0, channel = 0, size = 0;
                uint8_t error = 0;
                if (host.Receive(connectionId, channel, buffer, int32_t(sizeof(buffer)), size, error) == kEventNothing)
                    break;
                received += size;
            }
        }
    }
    benchmark::DoNotOptimize(received);
    host.Close();
}

void BM_HostReceivePeer(benchmark::State& state)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemMnet);
    std::vector<LockFreeQueueNode*> nodes;
    std::vector<uint8_t> payload(kSize, 0x5A);
    uint8_t buffer[1400];
    int64_t received = 0;
    for (int i = 0; i < kRun; ++i)
        nodes.push_back(new (MORIX_MALLOC_ALIGNED(kMemMnet, sizeof(LockFreeQueueNode), 16)) LockFreeQueueNode());
    for (auto _ : state)
    {
        for (int done = 0; done < kEvents; done += kRun)
        {
            state.PauseTiming();
            for (LockFreeQueueNode* node : nodes)
            {
                node->SetPayload(0, payload.data());
                queue->Enqueue(node);
            }
            nodes.clear();
            state.ResumeTiming();
            while (LockFreeQueueNode* node = queue->Dequeue())
            {
                std::memcpy(buffer, node->GetPayload(0), kSize);
                received += kSize;
                benchmark::ClobberMemory();
                nodes.push_back(node);
            }
        }
    }
    benchmark::DoNotOptimize(received);
    // The queue swapped its dummy for one of these nodes: all share the label.
    for (LockFreeQueueNode* node : nodes)
        MORIX_FREE(kMemMnet, node);
    DestroyLockFreeQueue(queue, kMemMnet);
}
} // namespace

BENCHMARK(BM_HostReceiveMorix)->Name("TransportHostReceive1M/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostReceivePeer)->Name("TransportHostReceive1M/Peer")->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
