#include "Modules/Video/Media/WebM/VorbisCodecPrivate.h"

#include <vorbis/codec.h>

namespace morix
{
namespace
{
// One Xiph-laced size: bytes summed while they are 255, ending at the first smaller one.
bool ReadLacedSize(const uint8_t* data, size_t size, size_t& at, size_t& value)
{
    value = 0;
    while (at < size)
    {
        const uint8_t byte = data[at++];
        value += byte;
        if (byte != 255)
            return true;
    }
    return false;
}
} // namespace

bool SplitVorbisCodecPrivate(const uint8_t* data, size_t size, VorbisHeaderPackets& packets)
{
    if (data == nullptr || size < 1 || data[0] != 2)
        return false;
    size_t at = 1;
    size_t first = 0, second = 0;
    if (!ReadLacedSize(data, size, at, first) || !ReadLacedSize(data, size, at, second))
        return false;
    // The two sizes against what follows the lacing, without a sum that could wrap.
    const size_t remaining = size - at;
    if (first > remaining || second > remaining - first)
        return false;
    const size_t third = remaining - first - second;
    if (first == 0 || second == 0 || third == 0)
        return false;
    packets.data[0] = data + at;
    packets.size[0] = first;
    packets.data[1] = data + at + first;
    packets.size[1] = second;
    packets.data[2] = data + at + first + second;
    packets.size[2] = third;
    return true;
}

bool AcceptVorbisHeaders(const VorbisHeaderPackets& packets, vorbis_info& info, vorbis_comment& comment)
{
    for (int i = 0; i < 3; ++i)
    {
        if (packets.data[i] == nullptr || packets.size[i] == 0)
            return false;
        ogg_packet packet = {};
        // libvorbis reads the packet without writing it.
        packet.packet = const_cast<unsigned char*>(packets.data[i]);
        packet.bytes = static_cast<long>(packets.size[i]);
        packet.b_o_s = i == 0 ? 1 : 0;
        packet.packetno = i;
        if (i == 0 && vorbis_synthesis_idheader(&packet) != 1)
            return false;
        if (vorbis_synthesis_headerin(&info, &comment, &packet) != 0)
            return false;
    }
    return true;
}
} // namespace morix
