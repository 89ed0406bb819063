#include "Tools/AssetFileWriter/RawBlockByteOrder.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace morix
{
namespace
{
// Bytes per component of the stored vertex formats, in their stored numbering.
constexpr uint8_t kVertexFormatSizes[] = {
#define MORIX_VERTEX_FORMAT(number, name, size) size,
#include "Runtime/GraphicsFormats/Vertex/VertexFormats.inc"
#undef MORIX_VERTEX_FORMAT
};
constexpr uint8_t kStoredFloat = 0;
constexpr uint8_t kStoredFloat16 = 1;
constexpr int kChannelCount = 8;
constexpr int kStreamCount = 4;
constexpr int kMaxDimension = 4;
constexpr int32_t kStoredIndexFormat32 = 1;

struct StoredChannel
{
    uint8_t stream;
    uint8_t offset;
    uint8_t format;
    uint8_t dimension;
};

uint32_t LoadLittle32(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

void ReverseUnits(uint8_t* bytes, size_t unit, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        std::reverse(bytes + i * unit, bytes + (i + 1) * unit);
}

const RootFieldSpan* FindField(const dynamic_array<RootFieldSpan>& fields, const char* name)
{
    for (const RootFieldSpan& field : fields)
    {
        if (std::strcmp(field.name, name) == 0)
            return &field;
    }
    return nullptr;
}

bool SpanFits(const RootFieldSpan& span, size_t size, size_t needed)
{
    return span.start <= span.end && span.end <= size && span.end - span.start >= needed;
}

// An int32 count, then that many bytes of indices; a tail short of one index stays as it is,
// as the reader leaves it.
bool TurnIndexBlock(uint8_t* bytes, size_t size, const RootFieldSpan& format, const RootFieldSpan& block)
{
    if (!SpanFits(format, size, 4) || !SpanFits(block, size, 4))
        return false;
    const size_t unit = static_cast<int32_t>(LoadLittle32(bytes + format.start)) == kStoredIndexFormat32 ? 4 : 2;
    const uint32_t count = LoadLittle32(bytes + block.start);
    if (count > block.end - block.start - 4)
        return false;
    ReverseUnits(bytes + block.start + 4, unit, count / unit);
    return true;
}

// "m_CurrentChannels", "m_VertexCount", "m_Channels" (count and entries of four bytes), then
// "m_DataSize" and the block. Streams are laid out as the reader lays them out: the channels of
// each stream in channel order, each stream starting at a multiple of 16 after the previous one.
bool TurnVertexBlock(uint8_t* bytes, size_t size, const RootFieldSpan& vertexData)
{
    if (!SpanFits(vertexData, size, 12))
        return false;
    const uint8_t* cursor = bytes + vertexData.start;
    const uint8_t* end = bytes + vertexData.end;
    const uint64_t vertexCount = LoadLittle32(cursor + 4);
    const uint32_t channelCount = LoadLittle32(cursor + 8);
    cursor += 12;
    // The engine writes its whole table; older tables are never written.
    if (channelCount != kChannelCount || static_cast<size_t>(end - cursor) < kChannelCount * sizeof(StoredChannel) + 4)
        return false;
    StoredChannel channels[kChannelCount];
    std::memcpy(channels, cursor, sizeof(channels));
    cursor += sizeof(channels);
    const uint32_t dataSize = LoadLittle32(cursor);
    cursor += 4;
    if (dataSize > static_cast<size_t>(end - cursor))
        return false;
    uint8_t* data = bytes + (cursor - bytes);

    uint64_t runningEnd = 0;
    for (int stream = 0; stream < kStreamCount; ++stream)
    {
        // A channel the reader drops (unknown format, more than four components) takes no place.
        uint32_t stride = 0;
        for (const StoredChannel& channel : channels)
        {
            if (channel.stream == stream && channel.dimension > 0 && channel.dimension <= kMaxDimension &&
                channel.format < std::size(kVertexFormatSizes))
                stride += kVertexFormatSizes[channel.format] * channel.dimension;
        }
        if (stride == 0)
            continue;
        const uint64_t streamStart = (runningEnd + 15) & ~uint64_t(15);
        runningEnd = streamStart + stride * vertexCount;
        for (uint64_t vertex = 0; vertex < vertexCount; ++vertex)
        {
            uint64_t place = streamStart + vertex * stride;
            for (const StoredChannel& channel : channels)
            {
                if (channel.stream != stream || channel.dimension == 0 || channel.dimension > kMaxDimension ||
                    channel.format >= std::size(kVertexFormatSizes))
                    continue;
                const size_t unit = kVertexFormatSizes[channel.format];
                const uint64_t length = uint64_t(unit) * channel.dimension;
                // Bytes past the stored block are not in the file (the reader then refuses the block).
                if ((channel.format == kStoredFloat || channel.format == kStoredFloat16) && place + length <= dataSize)
                    ReverseUnits(data + place, unit, channel.dimension);
                place += length;
            }
            if (place >= dataSize)
                break;
        }
    }
    return true;
}

bool TurnMeshBlocks(uint8_t* bytes, size_t size, const dynamic_array<RootFieldSpan>& fields)
{
    // A compressed mesh stores neither block's format and leaves both empty.
    const RootFieldSpan* format = FindField(fields, "m_IndexFormat");
    const RootFieldSpan* indices = FindField(fields, "m_IndexBuffer");
    const RootFieldSpan* vertices = FindField(fields, "m_VertexData");
    // Checked first, both turned after: a refusal leaves the bytes as they were.
    dynamic_array<uint8_t> turned(bytes, bytes + size, kMemTempAlloc);
    if (format != nullptr && indices != nullptr && !TurnIndexBlock(turned.data(), size, *format, *indices))
        return false;
    if (vertices != nullptr && !TurnVertexBlock(turned.data(), size, *vertices))
        return false;
    std::memcpy(bytes, turned.data(), size);
    return true;
}
} // namespace

bool TurnRawBlocksToBigEndian(const char* rootType, uint8_t* bytes, size_t size, const dynamic_array<RootFieldSpan>& rootFields)
{
    if (rootType != nullptr && std::strcmp(rootType, "Mesh") == 0)
        return TurnMeshBlocks(bytes, size, rootFields);
    return true;
}
} // namespace morix
