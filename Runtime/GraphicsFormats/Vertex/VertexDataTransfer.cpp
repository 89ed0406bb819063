// The stored form of VertexData ("m_VertexData" of meshes): the channel mask, the vertex count,
// the channel table and the block as typeless bytes. The layout is always recomputed from the
// table; stored offsets are not trusted, nor are stored formats, dimensions and streams (a
// channel that names none of ours is dropped), nor the stored vertex count: the bytes must hold
// every vertex the layout lays out, else the vertices are dropped (a count is four bytes of the
// file, the block it would size is not), and bytes well past them are reported: the table or the
// count then disagrees with the block. Vertex bytes are moved as stored, never swapped.
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
constexpr size_t kLegacyChannelCount = 6;
} // namespace

void VertexData::ApplyStoredChannels(const ChannelInfo* stored, size_t storedCount)
{
    ChannelLayout table = m_Channels;
    if (storedCount == kShaderChannelCount)
        std::copy(stored, stored + kShaderChannelCount, table.channels);
    else if (storedCount == kLegacyChannelCount)
        ConvertLegacyChannelLayout(table, stored, static_cast<int>(kLegacyChannelCount) - 1);
    else if (storedCount == 0)
    {
        m_CurrentChannels = ConvertLegacyChannelMask(m_CurrentChannels);
        table = ChannelLayout();
    }
    else
    {
        MORIX_LOG_ERROR("Unknown shader channel count");
        m_CurrentChannels = 0;
    }

    StreamLayout streams{};
    uint32_t presentMask = 0;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        ChannelInfo& info = table[channel];
        if (!info.IsValid())
            continue;
        if (!IsValidVertexFormat(info.format) || info.dimension > 4 || info.stream >= kMaxVertexStreams)
        {
            MORIX_LOG_ERROR("Stored vertex channel %d names stream %d, format %d and dimension %d: the channel is dropped", channel, info.stream,
                            info.format, info.dimension);
            info = ChannelInfo();
            continue;
        }
        streams[info.stream] |= 1u << channel;
        presentMask |= 1u << channel;
    }

    const uint32_t vertexCount = m_VertexCount;
    bool placed;
    m_Channels = ChannelLayout();
    if (presentMask == 0)
    {
        const uint32_t named = m_CurrentChannels & kShaderChannelMaskAll;
        m_CurrentChannels = 0;
        placed = SetLayout(vertexCount, named, ~named, DefaultStreamLayout, DefaultChannelFormats);
    }
    else
    {
        m_CurrentChannels = 0;
        ChannelFormats formats{};
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
            formats[channel] = ChannelFormat{table[channel].format, table[channel].dimension};
        placed = SetLayout(vertexCount, presentMask, ~presentMask, streams, formats);
    }
    // A layout that cannot be placed (offsets past 32 bits) leaves vertex data without vertices.
    if (!placed)
        DropReadLayout();
}

void VertexData::DropReadLayout()
{
    m_Channels = ChannelLayout();
    std::fill(std::begin(m_Streams), std::end(m_Streams), StreamInfo());
    m_CurrentChannels = 0;
    m_VertexCount = 0;
    m_VertexSize = 0;
    m_DataSize = 0;
    m_BatchableLayout = IsDynamicBatchable(*this) ? 1 : 0;
}

bool VertexData::ReadBytesHoldTheLayout(uint64_t bytes)
{
    if (bytes >= m_DataSize)
        return true;
    MORIX_LOG_ERROR("Stored vertex data holds %llu bytes where its %u vertices need %llu: the vertices are dropped",
                    static_cast<unsigned long long>(bytes), m_VertexCount, static_cast<unsigned long long>(m_DataSize));
    DropReadLayout();
    return false;
}

void VertexData::CheckReadBytesBeyondTheLayout(uint64_t bytes) const
{
    // A channel of fewer components or smaller ones than the writer laid out, or fewer vertices,
    // leaves stored bytes no channel reads: the vertices are drawn as the table lays them out.
    if (bytes <= ((m_DataSize + 15) & ~uint64_t(15)))
        return;
    MORIX_LOG_ERROR("Stored vertex data holds %llu bytes where its %u vertices need %llu: the channel table does not describe them",
                    static_cast<unsigned long long>(bytes), m_VertexCount, static_cast<unsigned long long>(m_DataSize));
}

void VertexData::AdoptReadBlock(uint8_t* block, uint64_t size)
{
    FreeData();
    m_Data = block;
    if (block != nullptr)
        m_DataSize = size;
}

template<class TransferFunction>
void VertexData::Transfer(TransferFunction& transfer)
{
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
    {
        // No object references inside.
        (void)transfer;
    }
    else
    {
        int32_t currentChannels = static_cast<int32_t>(m_CurrentChannels);
        transfer.Transfer(currentChannels, "m_CurrentChannels", kMetaFlagHiddenPart);
        uint32_t vertexCount = m_VertexCount;
        transfer.Transfer(vertexCount, "m_VertexCount", kMetaFlagHiddenPart);

        dynamic_array<ChannelInfo> channels(kMemDynamicArray);
        if constexpr (!TransferFunction::IsReading())
            channels.assign(m_Channels.channels, m_Channels.channels + kShaderChannelCount);
        transfer.Transfer(channels, "m_Channels", kMetaFlagHiddenPart);

        const uint64_t blockSizeBefore = m_DataSize;
        if constexpr (TransferFunction::IsReading())
        {
            m_CurrentChannels = static_cast<uint32_t>(currentChannels);
            m_VertexCount = vertexCount;
            ApplyStoredChannels(channels.data(), channels.size());
        }

        int32_t storedSize = m_Data != nullptr ? static_cast<int32_t>(m_DataSize) : 0;
        transfer.TransferTypelessDataHeader(storedSize, "m_DataSize", kMetaFlagHiddenPart);
        if constexpr (!TransferFunction::IsReading())
            transfer.TransferTypelessData(static_cast<uint32_t>(storedSize), m_Data);
        else
        {
            bool stored = true;
            if constexpr (kIsTypeTreeReadKind<TransferFunction>)
                stored = transfer.DidReadLastField();
            if (!stored)
            {
                // The block stays, and the new layout must fit in it.
                const bool owned = m_Data != nullptr && !m_ExternalData;
                ReadBytesHoldTheLayout(owned ? blockSizeBefore : 0);
                if (owned)
                    m_DataSize = blockSizeBefore;
                else
                    AdoptReadBlock(static_cast<uint8_t*>(AllocateVertexDataBlock(0)), 0);
                return;
            }
            const uint64_t readSize = storedSize > 0 ? static_cast<uint64_t>(storedSize) : 0;
            // A refused layout still takes the stored bytes off the stream, into no block.
            const bool held = ReadBytesHoldTheLayout(readSize);
            // Older tables were laid out by older rules: only the current one is held to its bytes.
            if (held && channels.size() == kShaderChannelCount)
                CheckReadBytesBeyondTheLayout(readSize);
            // The read writes every one of its bytes (zeros past the end of the data), so only
            // the tail is zeroed here.
            uint8_t* block = static_cast<uint8_t*>(AllocateVertexDataBlockFilledUpTo(held ? readSize : 0, readSize));
            if (block == nullptr)
                MORIX_LOG_ERROR("Could not allocate %llu bytes of vertex data", static_cast<unsigned long long>(readSize));
            // Without a block the binary kinds skip the bytes, so the fields after them still line up.
            transfer.TransferTypelessData(static_cast<uint32_t>(readSize), held ? block : nullptr);
            AdoptReadBlock(block, held ? readSize : 0);
        }
    }
}

template void VertexData::Transfer(BinaryWriteTransfer&);
template void VertexData::Transfer(BinaryReadTransfer&);
template void VertexData::Transfer(SwappedBinaryReadTransfer&);
template void VertexData::Transfer(TypeTreeBuildTransfer&);
template void VertexData::Transfer(TypeTreeReadTransfer&);
template void VertexData::Transfer(PPtrRemapTransfer&);
} // namespace morix
