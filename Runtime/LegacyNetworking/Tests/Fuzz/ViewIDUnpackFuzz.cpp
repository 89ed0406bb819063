// Packed view IDs read from arbitrary streams: the first byte's low three bits drop that many
// bits from the stream's end, so streams of every bit length are read; IDs are read until a
// read fails, and each one read is packed again. The sanitizer stops on any read past the data.
#include <cstddef>
#include <cstdint>

#include "Runtime/LegacyNetworking/NetworkViewID.h"
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    const uint32_t bits = static_cast<uint32_t>(size - 1) * 8;
    const uint32_t dropped = data[0] & 7u;
    peernet::BitStream stream;
    if (bits > dropped)
        stream.WriteBits(data + 1, bits - dropped, false);
    uint32_t sink = 0;
    morix::NetworkViewID id;
    while (id.Unpack(stream))
    {
        peernet::BitStream again;
        id.Pack(again);
        sink += again.GetNumberOfBitsUsed() + id.m_ID;
        if (stream.GetNumberOfUnreadBits() == 0)
            break;
    }
    return static_cast<int>(sink & 0);
}
