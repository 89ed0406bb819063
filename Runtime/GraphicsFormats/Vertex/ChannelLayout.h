#pragma once
// Where each channel of a vertex lies: ChannelInfo gives one channel's stream, byte offset,
// format and component count (dimension 0: the channel is absent); ChannelLayout holds eight of
// them in channel order and is the key of vertex layouts. ChannelFormats states the format and
// component count per channel without placing it, StreamLayout which channels each of the four
// streams holds, StreamInfo one stream of a vertex block.
//
// The packing walk places the channels of a mask in ascending order with no gap; an element
// takes format size x dimension bytes, taken modulo 256 (offsets and strides are 8-bit fields).
//
// Plain values and pure functions: any thread.

#include <cstddef>
#include <cstdint>

#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
struct ChannelInfo
{
    uint8_t stream = 0;
    uint8_t offset = 0;
    uint8_t format = 0;
    uint8_t dimension = 0;

    bool IsValid() const { return dimension != 0; }
    bool operator==(const ChannelInfo&) const = default;

    static const char* GetTypeString() { return "ChannelInfo"; }
    static constexpr size_t kMinimumStoredBytes = 4;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(stream, "stream");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(format, "format");
        transfer.Transfer(dimension, "dimension");
    }
};
static_assert(sizeof(ChannelInfo) == 4);

// Bytes of one element: format size x dimension as an 8-bit value.
inline uint8_t GetChannelElementSize(uint32_t format, uint32_t dimension)
{
    return static_cast<uint8_t>(GetVertexFormatSize(format) * dimension);
}
inline uint8_t GetChannelElementSize(const ChannelInfo& channel) { return GetChannelElementSize(channel.format, channel.dimension); }

struct ChannelLayout
{
    ChannelInfo channels[kShaderChannelCount];

    ChannelInfo& operator[](int channel) { return channels[channel]; }
    const ChannelInfo& operator[](int channel) const { return channels[channel]; }
    bool operator==(const ChannelLayout&) const = default;
    // The channels with a dimension.
    uint32_t GetPresentChannels() const;

    // Clears all 32 bytes of the destination, then copies the source.
    static void Assign(ChannelLayout& destination, const ChannelLayout& source);
    // The order of the layout map: the table read as four little-endian 64-bit words
    // (channels 0-1, 2-3, 4-5, 6-7), compared from the last word to the first.
    static bool Less(const ChannelLayout& a, const ChannelLayout& b);
    struct Compare
    {
        bool operator()(const ChannelLayout& a, const ChannelLayout& b) const { return Less(a, b); }
    };
};
static_assert(sizeof(ChannelLayout) == 32);

struct ChannelFormat
{
    uint8_t format = 0;
    uint8_t dimension = 0;
    bool operator==(const ChannelFormat&) const = default;
};

struct ChannelFormats
{
    ChannelFormat channels[kShaderChannelCount];
    ChannelFormat& operator[](int channel) { return channels[channel]; }
    const ChannelFormat& operator[](int channel) const { return channels[channel]; }
    bool operator==(const ChannelFormats&) const = default;
};
static_assert(sizeof(ChannelFormats) == 16);

constexpr int kMaxVertexStreams = 4;

// One channel mask per stream; no channel in two masks.
struct StreamLayout
{
    uint32_t channelMasks[kMaxVertexStreams];
    uint32_t& operator[](int stream) { return channelMasks[stream]; }
    uint32_t operator[](int stream) const { return channelMasks[stream]; }
    bool operator==(const StreamLayout&) const = default;
};

// One stream of a vertex block.
struct StreamInfo
{
    uint32_t channelMask = 0;
    // Byte offset of the stream's first vertex in the block.
    uint32_t offset = 0;
    uint16_t reserved = 0;
    uint8_t stride = 0;
    uint8_t reserved2 = 0;
    bool operator==(const StreamInfo&) const = default;
};
static_assert(sizeof(StreamInfo) == 12);

// Every channel in stream 0.
inline constexpr StreamLayout DefaultStreamLayout = {{kShaderChannelMaskAll, 0, 0, 0}};
// Vertex and normal Float x3, colour Color x4, the texture coordinates Float x2, tangent Float x4.
inline constexpr ChannelFormats DefaultChannelFormats = {{{kVertexFormatFloat, 3},
                                                          {kVertexFormatFloat, 3},
                                                          {kVertexFormatColor, 4},
                                                          {kVertexFormatFloat, 2},
                                                          {kVertexFormatFloat, 2},
                                                          {kVertexFormatFloat, 2},
                                                          {kVertexFormatFloat, 2},
                                                          {kVertexFormatFloat, 4}}};

// A single-stream layout of the mask's channels (stream 0, running offsets, the given formats);
// channels outside the mask are not written. Returns the stride; a mask of 0 or below writes
// nothing and returns 0.
uint32_t BuildDefaultChannelLayout(int32_t channelMask, const ChannelFormats& formats, ChannelLayout& out);
// The same packing for the union of two masks: a channel of mask A takes formats A, one only
// in mask B formats B.
uint32_t BuildMergedChannelLayout(int32_t maskA, const ChannelFormats& formatsA, int32_t maskB, const ChannelFormats& formatsB,
                                  ChannelLayout& out);
// The walk without a table: the offset of each channel of the mask at its index of offsets
// (eight entries, may be null; others left alone). Returns the stride.
uint32_t ComputeChannelOffsets(int32_t channelMask, const ChannelFormats& formats, uint32_t* offsets);

// The mask of the six-channel era: bits 0-4 stay, bit 5 (the old tangent) becomes bit 7.
uint32_t ConvertLegacyChannelMask(uint32_t legacyMask);
// The first n legacy entries become channels 0..n-1, channels n..6 are cleared, legacy entry n
// becomes the tangent; a Color colour then gets dimension 4.
void ConvertLegacyChannelLayout(ChannelLayout& table, const ChannelInfo* legacy, int n);
} // namespace morix
