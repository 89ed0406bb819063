// Hostile web-socket frames through the web-socket host's receive callback, in pieces as the
// library hands them over. The input is a list of pieces: a control byte (bit 7: the frame's
// last piece; bit 6: the piece's bytes repeated 64 times, so frames grow past what an event can
// describe; bits 0..5: the piece's length), then the bytes. What must hold, checked against a
// model of the framing kept here: every frame of 2 to 65536 bytes whose first byte is not 0xFF
// comes out of Receive as one data event with that channel and the rest as its message, in
// order; empty frames, keep-alives and longer frames give nothing; no event record is left
// handed over once they are received.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <vector>

#include "Foundation/Startup/FoundationLayer.h"
#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Modules/MNET/Library/NetLibraryManager.h"
#include "Modules/MNET/WebSocket/WebSocketHost.h"

namespace
{
using namespace morix;
using namespace morix::mnet;

constexpr size_t kLargestFrame = 65536;

struct Host
{
    Host() : manager(GlobalConfig())
    {
        ConnectionConfig config;
        HostTopology topology(config, 1);
        topology.ReceivedPoolSize = 0; // unbounded: every frame of an input is an event
        ready = host.Init(manager.GetPools(), topology) && host.Open("127.0.0.1", 0) && host.EstablishForTesting(1);
    }
    NetLibraryManager manager;
    WebSocketHost host;
    bool ready = false;
};

Host& TheHost()
{
    static Host* host = new Host();
    return *host;
}

void Check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeFoundationLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Host& fixture = TheHost();
    if (!fixture.ready)
        std::abort();
    WebSocketHost& host = fixture.host;
    std::deque<std::vector<uint8_t>> expected;
    std::vector<uint8_t> frame;
    bool open = false;
    auto finish = [&] {
        if (!frame.empty() && frame.size() <= kLargestFrame && frame[0] != kWebSocketKeepAlive)
            expected.push_back(frame);
        frame.clear();
        open = false;
    };
    size_t at = 0;
    while (at < size)
    {
        const uint8_t control = data[at++];
        size_t length = control & 0x3F;
        if (length > size - at)
            length = size - at;
        // An exact copy, so a read past the piece meets the allocator's red zone.
        std::vector<uint8_t> piece(data + at, data + at + length);
        at += length;
        if (control & 0x40)
        {
            std::vector<uint8_t> repeated;
            for (int i = 0; i < 64; ++i)
                repeated.insert(repeated.end(), piece.begin(), piece.end());
            piece.swap(repeated);
        }
        const bool last = (control & 0x80) != 0;
        host.InjectFrameForTesting(1, piece.data(), piece.size(), last);
        if (frame.size() <= kLargestFrame)
            frame.insert(frame.end(), piece.begin(), piece.end());
        open = true;
        if (last)
            finish();
    }
    if (open)
    {
        host.InjectFrameForTesting(1, nullptr, 0, true);
        finish();
    }
    std::vector<uint8_t> buffer(65535);
    for (;;)
    {
        uint16_t id = 0, received = 0;
        uint8_t channel = 0, error = 0;
        const TransportEvent event = host.Receive(id, channel, buffer.data(), uint16_t(buffer.size()), received, error);
        if (event == kEventNothing)
            break;
        Check(event == kEventData && error == kErrOk && id == 1 && !expected.empty());
        const std::vector<uint8_t>& next = expected.front();
        Check(channel == next[0] && received == next.size() - 1 && std::memcmp(buffer.data(), next.data() + 1, received) == 0);
        expected.pop_front();
    }
    Check(expected.empty());
    Check(host.GetEventsHandedOver() == 0);
    return 0;
}
