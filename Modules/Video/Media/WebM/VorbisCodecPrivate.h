#pragma once
// A WebM Vorbis track's codec private data: the three Vorbis header packets (identification,
// comment, setup) in Xiph lacing. The first byte holds the packet count minus one (2); the
// sizes of the first two packets follow, each as a run of bytes summed while a byte is 255
// (so a comment header of 255 bytes or more takes two or more bytes); the packets follow back
// to back, the third taking what remains. Every size is checked against the data: a malformed
// or short block splits into nothing and the track gets no decoder.
//
// Any thread; no state.

#include <cstddef>
#include <cstdint>

struct vorbis_info;
struct vorbis_comment;

namespace morix
{
struct VorbisHeaderPackets
{
    const uint8_t* data[3] = {nullptr, nullptr, nullptr};
    size_t size[3] = {0, 0, 0};
};

// False (packets untouched) for data that is not three Xiph-laced packets within size bytes.
bool SplitVorbisCodecPrivate(const uint8_t* data, size_t size, VorbisHeaderPackets& packets);

// Feeds the three packets to libvorbis in order (the first as the beginning of the stream,
// packet numbers 0, 1, 2): true when the first is an identification header and all three are
// accepted as headers. The info and comment must be initialised by the caller.
bool AcceptVorbisHeaders(const VorbisHeaderPackets& packets, vorbis_info& info, vorbis_comment& comment);
} // namespace morix
