#pragma once
// VertexData: the engine's container of vertices: a channel table, up to four streams, a vertex
// count and one owned block in which each stream's vertices lie interleaved. Meshes keep one in
// their shared data; sprites, skinning and batching build their own; single-channel views over a
// caller's buffer (InitSingleChannel) read or write one channel through the converter.
//
// The layout follows from a channel mask, a StreamLayout and ChannelFormats (SetLayout): within
// a stream channels pack in channel order with no gap; each non-empty stream starts at the
// running end rounded up to 16; the data size is the end of the last stream, not rounded. The
// block holds the data size plus 16 zero bytes, 32-byte aligned, under "VertexData".
//
// No lock: the owner writes it before sharing it, readers on other threads only read.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"

namespace morix
{
// Blocks above this size are refused as if the allocator had none: a stored vertex count can
// otherwise ask for any size.
inline constexpr uint64_t kMaxVertexDataSize = uint64_t(1) << 30;
inline constexpr size_t kVertexDataBlockAlignment = 32;
inline constexpr size_t kVertexDataTailBytes = 16;

// Size + 16 zeroed bytes, or null (sizes above kMaxVertexDataSize included).
void* AllocateVertexDataBlock(uint64_t size);
// The same block with only the bytes from `filled` on zeroed: for a caller that writes the
// first `filled` bytes itself at once (a read of stored vertices).
void* AllocateVertexDataBlockFilledUpTo(uint64_t size, uint64_t filled);
// Nothing for equal sizes; else the block for newSize + 16 with the bytes from oldSize on
// zeroed when it grew, or null (the old block is then still valid and owned by the caller).
void* ReallocateVertexDataBlock(void* block, uint64_t newSize, uint64_t oldSize);
void FreeVertexDataBlock(void* block);

class VertexData
{
public:
    VertexData() = default;
    // The source's vertices in the layout of (mask, streams, formats): copied whole when the
    // layouts are byte-equal, else converted channel by channel.
    VertexData(const VertexData& source, uint32_t channelMask, const StreamLayout& streams, const ChannelFormats& formats,
               MemoryLabel ownerLabel);
    // The same in the source's own streams and formats.
    VertexData(const VertexData& source, uint32_t channelMask, MemoryLabel ownerLabel);
    ~VertexData() { FreeData(); }
    VertexData(const VertexData&) = delete;
    VertexData& operator=(const VertexData&) = delete;

    // On an empty VertexData: a view of one channel of a caller's buffer, owned by the caller;
    // the view never frees it (FreeData, a resize or the destructor only let go of it).
    void InitSingleChannel(void* external, uint32_t vertexCount, int channel, ChannelFormat format);

    // The layout for the vertex count: the set mask's channels take the formats, the kept ones
    // (current and not dropped) keep theirs. Touches no data. Refused with an error (nothing
    // changes, false) when a stream would pass 255 bytes per vertex, a stream offset would pass
    // 32 bits, or a set channel has an invalid format or dimension.
    bool SetLayout(uint32_t vertexCount, uint32_t setMask, uint32_t dropMask, const StreamLayout& streams, const ChannelFormats& formats);
    // Count and layout changed, contents kept: the common channels of the common vertices;
    // new vertices and channels read as zero. False when the layout was refused or no block could
    // be had (then an error is logged and there is no block).
    bool Resize(uint32_t vertexCount, uint32_t setMask, uint32_t dropMask, const StreamLayout& streams, const ChannelFormats& formats);
    void FreeData();

    int GetActiveStreamCount() const;
    // The first stream holding the channel, or -1.
    int GetStreamIndex(int channel) const;
    StreamLayout GetStreamLayout() const;
    ChannelFormats GetChannelFormats() const;
    void Swap(VertexData& other);

    // 0xFF bytes into the colour channel (opaque white), zeros into the others; the range is the
    // caller's to keep inside the vertex count.
    void SetDefaultValues(uint32_t firstVertex, uint32_t count, uint32_t channelMask);
    // Vertex i moves to remap[i] (a permutation of the vertex count).
    void ReorderVertices(const uint64_t* remap);
    // Float and Float16 components byte-swapped in place; every other format as stored.
    void SwapEndianness();

    // "m_CurrentChannels", "m_VertexCount", "m_Channels", "m_DataSize". Instantiated for the
    // binary kinds, the type-tree kinds and the reference remapping (which has nothing to do).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    const ChannelLayout& GetChannels() const { return m_Channels; }
    const ChannelInfo& GetChannel(int channel) const { return m_Channels[channel]; }
    bool HasChannel(int channel) const { return m_Channels[channel].IsValid(); }
    const StreamInfo* GetStreams() const { return m_Streams; }
    const StreamInfo& GetStream(int stream) const { return m_Streams[stream]; }
    uint32_t GetVertexSize() const { return m_VertexSize; }
    uint8_t* GetDataPtr() { return m_Data; }
    const uint8_t* GetDataPtr() const { return m_Data; }
    uint32_t GetChannelMask() const { return m_CurrentChannels; }
    uint32_t GetVertexCount() const { return m_VertexCount; }
    uint64_t GetDataSize() const { return m_DataSize; }
    bool IsBatchable() const { return m_BatchableLayout != 0; }
    // Whether dynamic batching can take the data's layout (IsBatchableVertexLayout); the layout
    // code keeps the answer as the data's batching flag (IsBatchable) whenever it lays data out.
    static bool IsDynamicBatchable(const VertexData& data);
    MemoryLabel GetOwnerLabel() const { return m_OwnerLabel; }
    void SetOwnerLabel(MemoryLabel label) { m_OwnerLabel = label; }

    // The address of a channel's element of vertex 0 (the block must exist).
    uint8_t* GetChannelDataPtr(int channel) { return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset; }
    const uint8_t* GetChannelDataPtr(int channel) const
    {
        return m_Data + m_Streams[m_Channels[channel].stream].offset + m_Channels[channel].offset;
    }
    uint32_t GetChannelStride(int channel) const { return m_Streams[m_Channels[channel].stream].stride; }

private:
    void CopyFrom(const VertexData& source, uint32_t channelMask, bool copyWhole);
    // The layout of a read: the stored table (by its entry count) over the read mask and count.
    void ApplyStoredChannels(const ChannelInfo* stored, size_t storedCount);
    // A read's layout dropped: no channels, no vertices.
    void DropReadLayout();
    // False, logged, with the layout dropped, when the stored bytes are fewer than the layout needs.
    bool ReadBytesHoldTheLayout(uint64_t bytes);
    // Logs stored bytes past what the layout of a current (eight-entry) table lays out, beyond
    // the 16-byte rounding of its end: the table or the vertex count disagrees with the block.
    void CheckReadBytesBeyondTheLayout(uint64_t bytes) const;
    // The block of a read: the stored bytes.
    void AdoptReadBlock(uint8_t* block, uint64_t size);

    ChannelLayout m_Channels{};
    StreamInfo m_Streams[kMaxVertexStreams]{};
    uint32_t m_VertexSize = 0;
    uint8_t* m_Data = nullptr;
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    uint64_t m_DataSize = 0;
    uint8_t m_BatchableLayout = 1;
    // The block is a caller's buffer (a single-channel view): never freed here.
    bool m_ExternalData = false;
    MemoryLabel m_OwnerLabel = kMemVertexData;
};

// The source's streams, channels and block converted into the destination's, first vertexCount
// vertices.
void CopyVertexChannels(uint32_t vertexCount, uint32_t channelMask, const VertexData& source, VertexData& destination);
// The contents become count vertices, new vertex i the old vertex indices[i]; an index at or past
// the old count logs "Index out of range in RemapVertexDataChannels()" and leaves zeros.
void RemapVertexDataChannels(const uint32_t* indices, uint32_t count, VertexData& data);
// Whether dynamic batching can take the layout: vertex, normal and tangent Float when present,
// texture coordinates adding up (8-bit) to a multiple of 4 bytes; colour not looked at.
bool IsBatchableVertexLayout(const VertexData& data);

// Colour and the four texture coordinates: the channels batching copies as one run.
inline constexpr uint32_t kColorTexCoordChannelMask = 0x7C;
// The mask with every colour/texture-coordinate bit from the lowest to the highest set one
// filled in (0x28 becomes 0x38); other bits as they are.
uint32_t FillChannelMaskGaps(uint32_t channelMask);
// Whether each colour/texture-coordinate channel of the mask (channels 2-6) has the format and
// dimension the table gives it; other channels are not compared.
bool MatchesChannelFormats(const VertexData& data, uint32_t channelMask, const ChannelFormats& formats);
} // namespace morix
