// Transport packet parsing.
//
// - TransportParse1MPackets: 1,000,000 current-generation user packets (32-bit acknowledgement
//   section, ten 50-byte messages on an unreliable channel, 1,000 distinct packets read a
//   thousand times) split at their sections and walked by the body reader (templated over its
//   handler, as the receive path calls it), each message handed to a handler that sums the
//   lengths, against a plain loop that only walks the same length fields. The reader's extra is
//   its bound checks and the split's copy of the acknowledgement section.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "Modules/MNET/Protocol/WireBodyReader.h"
#include "Modules/MNET/Protocol/WireFormat.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr int kDistinctPackets = 1000;
constexpr int kRounds = 1000;
constexpr int kMessagesPerPacket = 10;
constexpr uint16_t kMessageSize = 50;

struct PacketSet
{
    std::vector<uint8_t> bytes;
    size_t packetSize = 0;
};

const PacketSet& Packets()
{
    static const PacketSet set = [] {
        PacketSet made;
        made.packetSize = kUserPacketHeaderSize + AckSectionSize(kAcks32) + kMessagesPerPacket * (2 + kMessageSize);
        made.bytes.resize(made.packetSize * kDistinctPackets);
        for (int p = 0; p < kDistinctPackets; ++p)
        {
            uint8_t* out = made.bytes.data() + made.packetSize * p;
            UserPacketHeader header;
            header.connectionId = 1;
            header.packetId = static_cast<uint16_t>(p);
            out += WriteUserPacketHeader(out, header);
            AckSection acks;
            acks.ackId = static_cast<uint16_t>(8 * p);
            acks.byteCount = 4;
            out += WriteAckSection(out, acks);
            for (int m = 0; m < kMessagesPerPacket; ++m)
            {
                out += WriteCurrentMessageHeader(out, 0, kMessageSize, false);
                for (int i = 0; i < kMessageSize; ++i)
                    *out++ = static_cast<uint8_t>(p + m + i);
            }
        }
        return made;
    }();
    return set;
}

// A concrete handler, as the receive path has, read through the templated reader.
struct SummingHandler
{
    bool AcceptReliableId(uint16_t) { return true; }
    void NoteAckDue() {}
    void ProcessMessage(uint8_t, const uint8_t* data, uint16_t length, bool) { sum += length + data[0]; }
    uint64_t sum = 0;
};

void BM_TransportParseMorix(benchmark::State& state)
{
    const PacketSet& set = Packets();
    for (auto _ : state)
    {
        SummingHandler handler;
        for (int round = 0; round < kRounds; ++round)
        {
            for (int p = 0; p < kDistinctPackets; ++p)
            {
                UserPacketView view;
                if (!SplitUserPacket(set.bytes.data() + set.packetSize * p, set.packetSize, kAcks32, view))
                    continue;
                ReadCurrentBodyWith(view.body, view.bodySize, 0, handler);
            }
        }
        benchmark::DoNotOptimize(handler.sum);
    }
    state.SetItemsProcessed(state.iterations() * kRounds * kDistinctPackets);
}

void BM_TransportParsePeer(benchmark::State& state)
{
    const PacketSet& set = Packets();
    const size_t bodyStart = kUserPacketHeaderSize + AckSectionSize(kAcks32);
    for (auto _ : state)
    {
        uint64_t sum = 0;
        for (int round = 0; round < kRounds; ++round)
        {
            for (int p = 0; p < kDistinctPackets; ++p)
            {
                const uint8_t* packet = set.bytes.data() + set.packetSize * p;
                size_t at = bodyStart;
                while (at + 2 <= set.packetSize)
                {
                    const uint8_t length = packet[at + 1];
                    sum += length + packet[at + 2];
                    at += 2 + length;
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kRounds * kDistinctPackets);
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

using namespace MORIX_BENCHMARK_LOCAL;
BENCHMARK(BM_TransportParseMorix)->Name("TransportParse1MPackets/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransportParsePeer)->Name("TransportParse1MPackets/Peer")->Unit(benchmark::kMillisecond);
