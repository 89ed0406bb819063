/*
 * Translates between VertexDataType, the {format, dimension} pairs of channel tables and a 16-bit
 * packing of such a pair. BuildChannelsFromStreamTypes turns per-stream type lists into a stream
 * layout and channel formats; ChannelsToStreamTypes goes the other way from a channel table. They
 * rest on kTypeFormats and TypeOfFormat, which have to agree with each other. Mismatches are
 * logged, and single lookups then return 0 or kVertexDataTypeNone.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexDataTypes.h"

#include "Foundation/Logging/Log.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"

namespace morix
{
namespace
{
// Indexed by VertexDataType, so the rows must follow the enum's order. Rows 0 to 4 are also the
// float dimensions, which TypeOfFormat relies on when it casts a dimension to a type.
constexpr ChannelFormat kTypeFormats[kVertexDataTypeCount] = {
    {kVertexFormatFloat, 0},   {kVertexFormatFloat, 1},   {kVertexFormatFloat, 2}, {kVertexFormatFloat, 3},
    {kVertexFormatFloat, 4},   {kVertexFormatFloat16, 2}, {kVertexFormatFloat16, 4}, {kVertexFormatColor, 4},
};

// The type of a {format, dimension} pair; false when the table has none.
bool TypeOfFormat(uint8_t format, uint8_t dimension, VertexDataType& type)
{
    type = kVertexDataTypeNone;
    if (format == kVertexFormatFloat && dimension <= 4)
    {
        type = static_cast<VertexDataType>(dimension);
        return true;
    }
    if (format == kVertexFormatFloat16 && (dimension == 2 || dimension == 4))
    {
        type = dimension == 2 ? kVertexDataTypeHalf2 : kVertexDataTypeHalf4;
        return true;
    }
    // The dimension is not looked at, so a Color of any dimension matches; the way back through
    // kTypeFormats gives 4.
    if (format == kVertexFormatColor)
    {
        type = kVertexDataTypeColor;
        return true;
    }
    return false;
}

VertexDataType CheckedTypeOfFormat(uint8_t format, uint8_t dimension)
{
    VertexDataType type = kVertexDataTypeNone;
    if (!TypeOfFormat(format, dimension, type))
        MORIX_LOG_ERROR("Format does not match a VertexDataType");
    return type;
}
} // namespace

uint16_t VertexDataTypeToFormat(VertexDataType type)
{
    if (uint32_t(type) >= kVertexDataTypeCount)
    {
        MORIX_LOG_ERROR("Unknown VertexDataType");
        return 0;
    }
    if (type == kVertexDataTypeNone)
        return 0;
    const ChannelFormat& format = kTypeFormats[type];
    // Format in the low byte, dimension in the high one: a dimension of 3 adds 0x0300.
    return uint16_t(format.format | (uint32_t(format.dimension) << 8));
}

VertexDataType FormatToVertexDataType(uint16_t packed) { return CheckedTypeOfFormat(uint8_t(packed & 0xFF), uint8_t(packed >> 8)); }

// Adds to layout and formats without clearing them, so the caller has to pass both empty: a
// leftover dimension counts as a defined channel. After a false result they may be partly filled.
bool BuildChannelsFromStreamTypes(const VertexStreamTypes* streams, uint32_t streamCount, StreamLayout& layout, ChannelFormats& formats)
{
    if (streams == nullptr || streamCount < 1 || streamCount > uint32_t(kMaxVertexStreams))
    {
        MORIX_LOG_ERROR("Invalid number of vertex streams");
        return false;
    }
    for (uint32_t stream = 0; stream < streamCount; ++stream)
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const VertexDataType type = streams[stream].channels[channel];
            if (type == kVertexDataTypeNone)
                continue;
            // A channel an earlier stream gave an unknown type has no dimension but its mask bit:
            // defined again, it would sit in two streams.
            bool defined = formats[channel].dimension != 0;
            for (uint32_t earlier = 0; earlier < stream; ++earlier)
                defined = defined || (layout[int(earlier)] & (1u << channel)) != 0;
            if (defined)
            {
                MORIX_LOG_ERROR("Channel was already defined in another vertex stream: %s", GetShaderChannelName(channel));
                return false;
            }
            layout[int(stream)] |= 1u << channel;
            if (uint32_t(type) >= kVertexDataTypeCount)
            {
                MORIX_LOG_ERROR("Unknown VertexDataType");
                formats[channel] = ChannelFormat{kVertexFormatFloat, 0};
                continue;
            }
            formats[channel] = kTypeFormats[type];
        }
    }
    // Checked after the loop because positions may come from any stream. Positions of an unknown
    // type were given dimension 0 above and fail here.
    const ChannelFormat& positions = formats[kShaderChannelVertex];
    if (positions.format != kVertexFormatFloat || (positions.dimension != 3 && positions.dimension != 4))
    {
        MORIX_LOG_ERROR("Vertex layout requires Float3 or Float4 positions");
        return false;
    }
    return true;
}

// Writes entries for present channels and leaves the others untouched, so their earlier contents
// in streams remain.
void ChannelsToStreamTypes(const ChannelLayout& channels, VertexStreamTypes streams[kMaxVertexStreams], uint32_t& streamCount)
{
    streamCount = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        const ChannelInfo& info = channels.channels[channel];
        if (info.dimension == 0)
            continue;
        // A channel of a stream past the four has nowhere to go in the description.
        if (info.stream >= kMaxVertexStreams)
        {
            MORIX_LOG_ERROR("Vertex channel %s lies in stream %d, past the last vertex stream", GetShaderChannelName(channel), int(info.stream));
            continue;
        }
        streams[info.stream].channels[channel] = CheckedTypeOfFormat(info.format, info.dimension);
        // The count reaches to the highest stream used, gaps included: channels in streams 0 and 2
        // give 3.
        if (uint32_t(info.stream) + 1 > streamCount)
            streamCount = uint32_t(info.stream) + 1;
    }
}
} // namespace morix
