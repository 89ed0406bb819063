/*
 * Lays out interleaved vertex streams in one memory block and keeps the block in step with the
 * layout. SetLayout works out offsets, stream starts and the data size without touching data; the
 * copying constructors and Resize then allocate by that size and bring the vertices over, by plain
 * copy or reallocation where the layouts agree and through ConvertVertexChannels otherwise. The
 * block can be null while a layout is set, after a failed allocation or with zero vertices, so
 * code that walks vertices tests for it first. A flag tells an owned block from a caller's buffer,
 * and FreeData goes by it.
 */
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"

#include <cstring>
#include <utility>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsFormats/Vertex/VertexDataConversion.h"

namespace morix
{
namespace
{
// Rounds up to the next multiple of 16 and leaves multiples alone: 36 gives 51 with the low four
// bits cleared, 48, and 48 stays 48.
constexpr uint64_t AlignStreamOffset(uint64_t offset) { return (offset + 15) & ~uint64_t(15); }

// Stream offsets take part, so a changed vertex count can make the tables differ. With a 12-byte
// first stream, 3 and 4 vertices both put the second stream at 48 and match, while 5 vertices move
// it to 64.
bool SameStreams(const StreamInfo* a, const StreamInfo* b) { return std::memcmp(a, b, sizeof(StreamInfo) * kMaxVertexStreams) == 0; }

bool SameChannels(const ChannelLayout& a, const ChannelLayout& b) { return std::memcmp(&a, &b, sizeof(ChannelLayout)) == 0; }

// Dimension 0 passes on purpose: SetLayout reads it as a channel to leave out, not as an error.
bool IsValidChannelFormat(uint32_t format, uint32_t dimension) { return IsValidVertexFormat(format) && dimension <= 4; }
} // namespace

void* AllocateVertexDataBlock(uint64_t size) { return AllocateVertexDataBlockFilledUpTo(size, 0); }

void* AllocateVertexDataBlockFilledUpTo(uint64_t size, uint64_t filled)
{
    // Tested on the 64-bit size before the cast, so adding the tail bytes below cannot overflow.
    // Size 0 is accepted and still gives a block of just the tail.
    if (size > kMaxVertexDataSize)
        return nullptr;
    const size_t bytes = static_cast<size_t>(size) + kVertexDataTailBytes;
    // Clamped so that the tail is zeroed even when filled is past the size: size 100 with filled
    // 200 keeps 100 and clears the last 16 of 116 bytes.
    const size_t kept = static_cast<size_t>(filled < size ? filled : size);
    void* block = MORIX_MALLOC_MAY_FAIL(kMemVertexData, bytes, kVertexDataBlockAlignment);
    if (block != nullptr)
        std::memset(static_cast<uint8_t*>(block) + kept, 0, bytes - kept);
    return block;
}

void* ReallocateVertexDataBlock(void* block, uint64_t newSize, uint64_t oldSize)
{
    if (newSize == oldSize)
        return block;
    if (newSize > kMaxVertexDataSize)
        return nullptr;
    const size_t bytes = static_cast<size_t>(newSize) + kVertexDataTailBytes;
    void* grown = ::morix::ReallocateWithLabel(block, bytes, kVertexDataBlockAlignment, kMemVertexData, kAllocateOptionMayFail, __FILE__,
                                               __LINE__);
    // Clearing starts at the old data size, which also covers the old tail. Growing from 100 to
    // 160 clears 60 + 16 = 76 bytes, up to the end of the new tail.
    if (grown != nullptr && oldSize < newSize)
        std::memset(static_cast<uint8_t*>(grown) + oldSize, 0, static_cast<size_t>(newSize - oldSize) + kVertexDataTailBytes);
    return grown;
}

void FreeVertexDataBlock(void* block) { MORIX_FREE(kMemVertexData, block); }

VertexData::VertexData(const VertexData& source, uint32_t channelMask, const StreamLayout& streams, const ChannelFormats& formats,
                       MemoryLabel ownerLabel)
    : m_OwnerLabel(ownerLabel)
{
    // A new object has no current channels, so the mask alone decides which ones exist. After a
    // refusal the object stays empty, without a block.
    if (!SetLayout(source.m_VertexCount, channelMask, 0, streams, formats))
        return;
    // Evaluated after SetLayout because it compares the finished tables. Equal offsets, strides
    // and formats are what make a byte copy of the block valid.
    const bool copyWhole = m_DataSize == source.m_DataSize && channelMask == source.m_CurrentChannels &&
                           SameChannels(m_Channels, source.m_Channels) && SameStreams(m_Streams, source.m_Streams);
    CopyFrom(source, channelMask, copyWhole);
}

VertexData::VertexData(const VertexData& source, uint32_t channelMask, MemoryLabel ownerLabel)
    : m_OwnerLabel(ownerLabel)
{
    // Mask bits for channels the source lacks do no harm: they are in none of its stream masks, so
    // SetLayout never places them.
    if (!SetLayout(source.m_VertexCount, channelMask, 0, source.GetStreamLayout(), source.GetChannelFormats()))
        return;
    CopyFrom(source, channelMask, m_DataSize == source.m_DataSize);
}

// SetLayout must have run, since the size and the destination tables are read from the members. If
// the allocation fails, the layout and vertex count stay and only the block is null.
void VertexData::CopyFrom(const VertexData& source, uint32_t channelMask, bool copyWhole)
{
    m_Data = static_cast<uint8_t*>(AllocateVertexDataBlock(m_DataSize));
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate %llu bytes of vertex data", static_cast<unsigned long long>(m_DataSize));
        return;
    }
    // A source without a block leaves this one with its zeroed block, so the vertices read as
    // zero.
    if (source.m_Data == nullptr)
        return;
    if (copyWhole)
        std::memcpy(m_Data, source.m_Data, static_cast<size_t>(m_DataSize));
    else
        ConvertVertexChannels(m_VertexCount, static_cast<int32_t>(channelMask), source.m_Streams, source.m_Channels, source.m_Data, m_Streams,
                              m_Channels, m_Data);
}

// The single channel is the whole vertex, so the stride equals the element size and the elements
// must lie back to back: Float3 with 10 vertices gives stride 12 and 120 bytes. The pointer is
// kept, not copied, so the buffer has to outlive the view.
void VertexData::InitSingleChannel(void* external, uint32_t vertexCount, int channel, ChannelFormat format)
{
    const uint8_t stride = GetChannelElementSize(format.format, format.dimension);
    m_Channels[channel] = ChannelInfo{0, 0, format.format, format.dimension};
    m_Streams[0] = StreamInfo{1u << channel, 0, 0, stride, 0};
    m_VertexSize = stride;
    m_Data = static_cast<uint8_t*>(external);
    m_ExternalData = true;
    m_DataSize = static_cast<uint64_t>(stride) * vertexCount;
    m_VertexCount = vertexCount;
    m_CurrentChannels = 1u << channel;
    // Reads the channel table, so it has to come after the entry is written.
    m_BatchableLayout = IsDynamicBatchable(*this) ? 1 : 0;
}

// Builds the new tables in locals and stores them only once each check has passed, which is how a
// refusal leaves the object as it was. With 5 vertices, a 24-byte stream 0 ends at 120, stream 1
// starts at 128, and with 8 bytes per vertex it ends at 168, the data size.
bool VertexData::SetLayout(uint32_t vertexCount, uint32_t setMask, uint32_t dropMask, const StreamLayout& streams,
                           const ChannelFormats& formats)
{
    // Setting wins over dropping when a bit is in both masks. With current 0x3, set 0x4 and drop
    // 0x2 the result is 0x4 | 0x1 = 0x5.
    const uint32_t available = (setMask | (m_CurrentChannels & ~dropMask)) & kShaderChannelMaskAll;
    ChannelLayout channels = m_Channels;
    StreamInfo placed[kMaxVertexStreams] = {};
    uint32_t currentChannels = 0;
    uint32_t vertexSize = 0;
    uint64_t runningEnd = 0;
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        // A channel goes to the first stream that lists it, and later mentions are ignored. A kept
        // channel that no stream lists is lost, so callers must pass the full stream layout and
        // not just the part they change.
        uint32_t mask = streams[stream] & available & ~currentChannels;
        uint32_t stride = 0;
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            const uint32_t bit = 1u << channel;
            if ((mask & bit) == 0)
                continue;
            ChannelInfo& info = channels[channel];
            // Kept channels skip this and retain their format and dimension, but their stream and
            // offset are still worked out anew below.
            if ((setMask & bit) != 0)
            {
                const ChannelFormat& format = formats[channel];
                if (!IsValidChannelFormat(format.format, format.dimension))
                {
                    MORIX_LOG_ERROR("Vertex channel %d cannot take format %d with dimension %d", channel, format.format, format.dimension);
                    return false;
                }
                info.format = format.format;
                info.dimension = format.dimension;
            }
            // A channel without components takes no place and is not present.
            if (info.dimension == 0)
            {
                mask &= ~bit;
                continue;
            }
            info.stream = static_cast<uint8_t>(stream);
            info.offset = static_cast<uint8_t>(stride);
            stride += GetChannelElementSize(info);
            // Checked after each channel, so the running stride is at most 255 when the next one
            // starts. That is what lets the offset and the stride fit their 8-bit fields.
            if (stride > 255)
            {
                MORIX_LOG_ERROR("Vertex stream %d would take %u bytes per vertex; a stream holds at most 255", stream, stride);
                return false;
            }
        }
        // A stream with nothing left keeps its zeroed entry and takes no space, so a gap between
        // used streams costs no alignment.
        if (mask == 0)
            continue;
        const uint64_t offset = AlignStreamOffset(runningEnd);
        // The start is stored in 32 bits. The end of the last stream may lie beyond that, as the
        // running end has 64 bits; the block size limit applies at allocation.
        if (offset > UINT32_MAX)
        {
            MORIX_LOG_ERROR("Vertex stream %d would start past 4 GB (%u vertices)", stream, vertexCount);
            return false;
        }
        currentChannels |= mask;
        placed[stream] = StreamInfo{mask, static_cast<uint32_t>(offset), 0, static_cast<uint8_t>(stride), 0};
        vertexSize += stride;
        runningEnd = offset + static_cast<uint64_t>(stride) * vertexCount;
    }
    // HasChannel asks the channel table and not the mask, so entries of absent channels must go
    // back to their defaults. It also keeps stale formats out of the comparison in SameChannels.
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((currentChannels & (1u << channel)) == 0)
            channels[channel] = ChannelInfo();
    }
    m_Channels = channels;
    std::memcpy(m_Streams, placed, sizeof(placed));
    m_VertexCount = vertexCount;
    m_CurrentChannels = currentChannels;
    m_VertexSize = vertexSize;
    m_DataSize = runningEnd;
    // Has to follow the stores above, because the test reads the channel table of the object
    // itself.
    m_BatchableLayout = IsDynamicBatchable(*this) ? 1 : 0;
    return true;
}

bool VertexData::Resize(uint32_t vertexCount, uint32_t setMask, uint32_t dropMask, const StreamLayout& streams, const ChannelFormats& formats)
{
    // SetLayout overwrites the members, and the conversion below still needs the old tables to
    // read the old block.
    const ChannelLayout oldChannels = m_Channels;
    StreamInfo oldStreams[kMaxVertexStreams];
    std::memcpy(oldStreams, m_Streams, sizeof(oldStreams));
    const uint32_t oldVertexCount = m_VertexCount;
    const uint32_t oldChannelMask = m_CurrentChannels;
    uint8_t* oldData = m_Data;
    const uint64_t oldDataSize = m_DataSize;
    if (!SetLayout(vertexCount, setMask, dropMask, streams, formats))
        return false;
    // m_Data still points at the old block here, so FreeData lets go of it. The channels and
    // streams stay set for a later resize.
    if (vertexCount == 0)
    {
        FreeData();
        return true;
    }
    // With equal tables each kept vertex stays at its byte position, so the block can grow or
    // shrink without conversion. A caller's buffer is excluded because it is not ours to
    // reallocate.
    if (oldData != nullptr && !m_ExternalData && SameChannels(oldChannels, m_Channels) && SameStreams(oldStreams, m_Streams))
    {
        void* resized = ReallocateVertexDataBlock(oldData, m_DataSize, oldDataSize);
        // A failed reallocation leaves the old block alive and m_Data still pointing at it, so
        // FreeData releases it. The new layout and count stay in place.
        if (resized == nullptr)
        {
            MORIX_LOG_ERROR("Could not allocate %llu bytes of vertex data", static_cast<unsigned long long>(m_DataSize));
            FreeData();
            return false;
        }
        m_Data = static_cast<uint8_t*>(resized);
        return true;
    }
    // Remembered before the flag is cleared: the new block is owned, while the old one may belong
    // to a caller and must then not be freed.
    const bool oldExternal = m_ExternalData;
    m_Data = static_cast<uint8_t*>(AllocateVertexDataBlock(m_DataSize));
    m_ExternalData = false;
    if (m_Data != nullptr && oldData != nullptr)
    {
        // Only vertices and channels present on both sides are converted; the rest keeps the zeros
        // of the new block. Going from 10 to 4 vertices converts 4, going from 4 to 10 also 4.
        const uint32_t common = oldVertexCount < vertexCount ? oldVertexCount : vertexCount;
        ConvertVertexChannels(common, static_cast<int32_t>(m_CurrentChannels & oldChannelMask), oldStreams, oldChannels, oldData, m_Streams,
                              m_Channels, m_Data);
    }
    // The old block goes even when the new one could not be had, so a failure here loses the
    // contents.
    if (oldData != nullptr && !oldExternal)
        FreeVertexDataBlock(oldData);
    if (m_Data == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate %llu bytes of vertex data", static_cast<unsigned long long>(m_DataSize));
        return false;
    }
    return true;
}

// Lets go of the block only; layout, vertex count and data size remain. Clearing the external flag
// lets the object own whatever block it gets next.
void VertexData::FreeData()
{
    if (m_Data != nullptr && !m_ExternalData)
        FreeVertexDataBlock(m_Data);
    m_Data = nullptr;
    m_ExternalData = false;
}

// Counts used streams, which may have gaps: with streams 0 and 2 in use the result is 2, so it is
// no upper bound for stream indices.
int VertexData::GetActiveStreamCount() const
{
    int count = 0;
    for (const StreamInfo& stream : m_Streams)
        count += stream.channelMask != 0 ? 1 : 0;
    return count;
}

int VertexData::GetStreamIndex(int channel) const
{
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
    {
        if ((m_Streams[stream].channelMask & (1u << channel)) != 0)
            return stream;
    }
    return -1;
}

// Keeps each mask at its stream index, gaps included, so the result can go straight back into
// SetLayout or Resize to repeat the layout.
StreamLayout VertexData::GetStreamLayout() const
{
    StreamLayout layout{};
    for (int stream = 0; stream < kMaxVertexStreams; ++stream)
        layout[stream] = m_Streams[stream].channelMask;
    return layout;
}

ChannelFormats VertexData::GetChannelFormats() const
{
    ChannelFormats formats{};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
        formats[channel] = ChannelFormat{m_Channels[channel].format, m_Channels[channel].dimension};
    return formats;
}

// Exchanges every member without moving vertices. The pointer and the external flag must travel
// together, or a caller's buffer could be freed and an owned block leaked; a new member has to be
// added here too.
void VertexData::Swap(VertexData& other)
{
    std::swap(m_Channels, other.m_Channels);
    std::swap(m_Streams, other.m_Streams);
    std::swap(m_VertexSize, other.m_VertexSize);
    std::swap(m_Data, other.m_Data);
    std::swap(m_CurrentChannels, other.m_CurrentChannels);
    std::swap(m_VertexCount, other.m_VertexCount);
    std::swap(m_DataSize, other.m_DataSize);
    std::swap(m_BatchableLayout, other.m_BatchableLayout);
    std::swap(m_ExternalData, other.m_ExternalData);
    std::swap(m_OwnerLabel, other.m_OwnerLabel);
}

void VertexData::SetDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask)
{
    if (m_Data == nullptr)
        return;
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0 || !HasChannel(channel))
            continue;
        const size_t stride = GetChannelStride(channel);
        const size_t elementSize = GetChannelElementSize(m_Channels[channel]);
        const int fill = channel == kShaderChannelColor ? 0xFF : 0;
        // Steps by the stream's stride but writes only the element size, so interleaved neighbours
        // keep their values.
        uint8_t* element = GetChannelDataPtr(channel) + static_cast<size_t>(firstVertex) * stride;
        for (uint32_t vertex = 0; vertex < count; ++vertex, element += stride)
            std::memset(element, fill, elementSize);
    }
}

// Works into a second block, since moving in place would overwrite vertices not yet read. With
// remap {2, 0, 1} old vertex 0 lands in slot 2, 1 in slot 0 and 2 in slot 1. Slots that no entry
// names read as zero, and if the allocation fails the old order stays.
void VertexData::ReorderVertices(const uint64_t* remap)
{
    if (m_Data == nullptr)
        return;
    uint8_t* reordered = static_cast<uint8_t*>(AllocateVertexDataBlock(m_DataSize));
    if (reordered == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate %llu bytes of vertex data", static_cast<unsigned long long>(m_DataSize));
        return;
    }
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        if (!HasChannel(channel))
            continue;
        const size_t stride = GetChannelStride(channel);
        const size_t elementSize = GetChannelElementSize(m_Channels[channel]);
        const size_t channelStart = m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
        for (uint32_t vertex = 0; vertex < m_VertexCount; ++vertex)
        {
            // Not a permutation entry: skipped rather than written outside the block.
            if (remap[vertex] >= m_VertexCount)
                continue;
            std::memcpy(reordered + channelStart + static_cast<size_t>(remap[vertex]) * stride,
                        m_Data + channelStart + static_cast<size_t>(vertex) * stride, elementSize);
        }
    }
    // Also clears the external flag, so the new block is owned afterwards. For a view, the
    // caller's buffer keeps its old order.
    FreeData();
    m_Data = reordered;
}

void VertexData::SwapEndianness()
{
    if (m_Data == nullptr)
        return;
    for (const StreamInfo& stream : m_Streams)
    {
        if (stream.stride == 0)
            continue;
        uint8_t* vertex = m_Data + stream.offset;
        for (uint32_t index = 0; index < m_VertexCount; ++index, vertex += stream.stride)
        {
            // Rebuilt by adding up element sizes in channel order, which matches how SetLayout
            // packs a stream. A change to that packing has to be made here as well.
            uint32_t offset = 0;
            for (int channel = 0; channel < kShaderChannelCount; ++channel)
            {
                if ((stream.channelMask & (1u << channel)) == 0)
                    continue;
                const ChannelInfo& info = m_Channels[channel];
                uint8_t* component = vertex + offset;
                if (info.format == kVertexFormatFloat)
                {
                    for (int i = 0; i < info.dimension; ++i, component += 4)
                    {
                        uint32_t value;
                        // Copied through a local because channels pack without padding, so a float
                        // may start at an address that is not a multiple of 4. The swap turns
                        // 0x11223344 into 0x44332211.
                        std::memcpy(&value, component, 4);
                        value = __builtin_bswap32(value);
                        std::memcpy(component, &value, 4);
                    }
                }
                else if (info.format == kVertexFormatFloat16)
                {
                    for (int i = 0; i < info.dimension; ++i, component += 2)
                        std::swap(component[0], component[1]);
                }
                // Advances for each format, swapped or not, or the channels after an untouched one
                // would be read at the wrong place.
                offset += GetChannelElementSize(info);
            }
        }
    }
}

void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination)
{
    if (source.GetDataPtr() == nullptr || destination.GetDataPtr() == nullptr)
        return;
    // The converter is given neither side's vertex count, so vertexCount must fit both blocks.
    ConvertVertexChannels(vertexCount, static_cast<int32_t>(channelMask), source.GetStreams(), source.GetChannels(), source.GetDataPtr(),
                          destination.GetStreams(), destination.GetChannels(), destination.GetDataPtr());
}

// Gathers into a new object and swaps it in, so the old block is freed when the local goes out of
// scope. Indices may repeat or leave vertices out: {2, 2, 0} gives three vertices, the first two
// alike. If the resize fails, data is unchanged.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& data)
{
    VertexData remapped;
    // Set beforehand because Swap exchanges the labels too.
    remapped.SetOwnerLabel(data.GetOwnerLabel());
    if (!remapped.Resize(count, data.GetChannelMask(), 0, data.GetStreamLayout(), data.GetChannelFormats()))
        return;
    const uint32_t oldCount = data.GetVertexCount();
    // With count 0 the resize succeeds without a block; the swap then leaves data empty with its
    // layout kept. A source without a block gives zeroed vertices.
    if (data.GetDataPtr() != nullptr && remapped.GetDataPtr() != nullptr)
    {
        for (int channel = 0; channel < kShaderChannelCount; ++channel)
        {
            if (!data.HasChannel(channel))
                continue;
            const size_t elementSize = GetChannelElementSize(data.GetChannel(channel));
            const size_t fromStride = data.GetChannelStride(channel);
            const size_t toStride = remapped.GetChannelStride(channel);
            const uint8_t* from = data.GetChannelDataPtr(channel);
            uint8_t* to = remapped.GetChannelDataPtr(channel);
            for (uint32_t i = 0; i < count; ++i)
            {
                if (indices[i] >= oldCount)
                {
                    // Reached once per present channel, so one bad index in data with three
                    // channels logs three times.
                    MORIX_LOG_ERROR("Index out of range in RemapVertexDataChannels()");
                    continue;
                }
                std::memcpy(to + i * toStride, from + static_cast<size_t>(indices[i]) * fromStride, elementSize);
            }
        }
    }
    data.Swap(remapped);
}

bool IsBatchableVertexLayout(const VertexData& data)
{
    for (const int channel : {kShaderChannelVertex, kShaderChannelNormal, kShaderChannelTangent})
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.IsValid() && info.format != kVertexFormatFloat)
            return false;
    }
    // The sum may wrap at 256 without changing the answer, as 256 is itself a multiple of 4: 260
    // becomes 4, and both leave remainder 0.
    uint8_t texCoordBytes = 0;
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord3; ++channel)
    {
        const ChannelInfo& info = data.GetChannel(channel);
        if (IsValidVertexFormat(info.format))
            texCoordBytes = static_cast<uint8_t>(texCoordBytes + GetChannelElementSize(info));
    }
    return texCoordBytes % 4 == 0;
}

bool VertexData::IsDynamicBatchable(const VertexData& data) { return IsBatchableVertexLayout(data); }

uint32_t FillChannelMaskGaps(uint32_t channelMask)
{
    const uint32_t group = channelMask & kColorTexCoordChannelMask;
    if (group == 0)
        return channelMask;
    // Negation in two's complement leaves just the lowest set bit: for the mask 0x45 the group is
    // 0x44 and this gives 0x04.
    const uint32_t lowest = group & (~group + 1u);
    uint32_t highest = group;
    // Each pass clears the lowest set bit until one is left, the highest. 0x44 becomes 0x40, and
    // the result is 0x45 | (0x80 - 0x04) = 0x7D.
    while ((highest & (highest - 1u)) != 0)
        highest &= highest - 1u;
    // Every bit from lowest to highest: (highest << 1) - lowest.
    return channelMask | ((highest << 1) - lowest);
}

// Stream and offset are not compared, so equal formats in a different arrangement still match. A
// mask without any of these channels gives true, and a channel that data lacks is compared by its
// default entry.
bool MatchesChannelFormats(const VertexData& data, uint32_t channelMask, const ChannelFormats& formats)
{
    for (int channel = kShaderChannelColor; channel <= kShaderChannelTexCoord3; ++channel)
    {
        if ((channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = data.GetChannel(channel);
        if (info.format != formats[channel].format || info.dimension != formats[channel].dimension)
            return false;
    }
    return true;
}
} // namespace morix
