/*
 * Hands out vertex and index memory for short-lived chunks from device buffers, then draws from
 * those buffers. A chunk first gets a record through GetChunkInfo with create set; AcquireSpace
 * then picks a buffer and opens a write, CommitChunk fixes the chunk's base offsets and ends the
 * write, and DrawChunkBuffers adds those bases to the draw ranges. The running offsets move on in
 * CommitChunk, so in shared mode one chunk must be committed before the next acquires space, or
 * the two would overlap. AdvanceFrame drops old records and rewinds the lists while keeping their
 * buffers.
 */
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"

namespace morix
{
namespace
{
constexpr size_t kChunkInfoReserve = 64;
constexpr size_t kSpaceListReserve = 8;
constexpr int32_t kSpaceTargetVertices = 1;
constexpr int32_t kSpaceTargetIndices = 2;

// The records of every chunk: [0] chunks of render-thread buffers, [1] and [2] chunks of
// main-thread buffers by bit 0 of their frame.
dynamic_array<DynamicChunkInfo>& ChunkInfoArray(int which)
{
    static dynamic_array<DynamicChunkInfo> arrays[3] = {dynamic_array<DynamicChunkInfo>(kMemDynamicArray),
                                                        dynamic_array<DynamicChunkInfo>(kMemDynamicArray),
                                                        dynamic_array<DynamicChunkInfo>(kMemDynamicArray)};
    return arrays[which];
}

// Frame 7 on the main-thread side gives array 2 and frame 8 gives array 1; the render-thread bit
// gives array 0 whatever the frame.
int ChunkInfoArrayOf(uint32_t frameAndSide)
{
    if ((frameAndSide & kDynamicChunkRenderThreadSideBit) != 0)
        return 0;
    return 1 + static_cast<int>(frameAndSide & 1u);
}

// 5000 gives 8192, and 0 gives 1. Callers pass sizes that began as 32-bit values, so the shift
// cannot run out of its 64 bits.
uint64_t NextPowerOfTwoAtLeast(uint64_t value)
{
    uint64_t size = 1;
    while (size < value)
        size <<= 1;
    return size;
}

// Works for strides that are no power of two: 100 with a multiple of 24 gives 123 / 24 * 24 = 120.
// A zero multiple would divide by zero, so the value passes through unchanged.
uint64_t RoundUpToMultiple(uint64_t value, uint32_t multiple)
{
    if (multiple == 0)
        return value;
    return (value + multiple - 1) / multiple * multiple;
}
} // namespace

DeviceDynamicGeometryBuffer::DeviceDynamicGeometryBuffer(GfxDevice* device, DynamicGeometryBufferMode bufferMode,
                                                         uint32_t initialVertexCapacity, uint32_t initialIndexCapacity)
    : DynamicGeometryBuffer(device, bufferMode, initialVertexCapacity, initialIndexCapacity)
    , m_OpenWrites(kMemDefault)
    , m_VertexBuffers(kMemDefault)
    , m_IndexBuffers(kMemDefault)
{
    m_OpenWrites.reserve(kSpaceListReserve);
    m_VertexBuffers.reserve(kSpaceListReserve);
    m_IndexBuffers.reserve(kSpaceListReserve);
    for (int which = 0; which < 3; ++which)
    {
        ChunkInfoArray(which).SetLabel(kMemRenderer);
        ChunkInfoArray(which).reserve(kChunkInfoReserve);
    }
}

DeviceDynamicGeometryBuffer::~DeviceDynamicGeometryBuffer()
{
    if (GfxDevice* device = GetDevice())
    {
        // The lists can hold null where a buffer could not be created, since AcquireSpace stores
        // the result either way.
        for (GfxBuffer* buffer : m_VertexBuffers)
            if (buffer != nullptr)
                device->DeleteBuffer(buffer);
        for (GfxBuffer* buffer : m_IndexBuffers)
            if (buffer != nullptr)
                device->DeleteBuffer(buffer);
    }
    m_OpenWrites.clear();
    m_VertexBuffers.clear();
    m_IndexBuffers.clear();
    for (int which = 0; which < 3; ++which)
    {
        ChunkInfoArray(which).clear();
        ChunkInfoArray(which).shrink_to_fit();
    }
}

// The pointer leads into a growable array, so a later call with create set may move the record;
// don't keep it across such a call.
DynamicChunkInfo* DeviceDynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create)
{
    if (chunk.chunkIndex < 0)
        return nullptr;
    dynamic_array<DynamicChunkInfo>& infos = ChunkInfoArray(ChunkInfoArrayOf(chunk.frameAndSide));
    const size_t index = static_cast<size_t>(chunk.chunkIndex);
    if (create)
    {
        if (index >= infos.size())
        {
            // Doubling keeps repeated creation cheap, and index + 1 covers a chunk number that
            // jumps further ahead.
            if (index + 1 > infos.capacity())
                infos.reserve(std::max(infos.capacity() * 2, index + 1));
            infos.resize_initialized(index + 1, DynamicChunkInfo());
            // The array is still too short when its memory could not be grown.
            if (index >= infos.size())
                return nullptr;
        }
        return &infos[index];
    }
    // A handle from another frame (or one whose records were freed) has no record: it draws
    // nothing and its release writes nothing. A render-thread buffer judges every handle by the
    // frame it replays: the main thread that numbered one may have ended that frame already.
    const bool renderThreadSide = (chunk.frameAndSide & kDynamicChunkRenderThreadSideBit) != 0 || IsRenderThreadSide();
    if (index >= infos.size() || (chunk.frameAndSide & kDynamicChunkFrameMask) != CurrentFrame(renderThreadSide))
        return nullptr;
    return &infos[index];
}

GfxBuffer* DeviceDynamicGeometryBuffer::CreateSpaceBuffer(uint64_t size, int32_t target)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = GetBufferMode();
    desc.stride = 1; // the second usage flag
    desc.flags = 0;
    desc.reserved = 0;
    return GetDevice()->CreateBuffer(desc, nullptr);
}

// The list is passed by value, but its offset and current members are references, so changes here
// reach the buffer's own fields. Null means no space: no record, no device, or a buffer that could
// not be made or opened.
void* DeviceDynamicGeometryBuffer::AcquireSpace(SpaceList list, uint32_t byteCount, const DynamicGeometryChunkHandle& chunk,
                                                bool forIndices)
{
    DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr || GetDevice() == nullptr)
        return nullptr;
    const bool shared = GetBufferMode() == kDynamicGeometryBufferShared;
    if (shared)
    {
        if (list.current == -1)
            list.current = 0;
        else
        {
            // Index space too is aligned to the vertex stride, as the draw expects.
            const uint64_t offset = RoundUpToMultiple(list.offset, info->vertexStride);
            const size_t current = static_cast<size_t>(list.current);
            const uint64_t size = current < list.buffers.size() && list.buffers[current] != nullptr ? list.buffers[current]->desc.size : 0;
            // A chunk that would end exactly at the buffer's end also moves on. With size 65536,
            // stride 24 and offset 65000, the start is rounded to 65016, and 520 bytes reach
            // 65536, so the next buffer is used from 0. A missing buffer counts as size 0 and is
            // passed over as well.
            if (offset + byteCount >= size)
            {
                ++list.current;
                list.offset = 0;
            }
            else
                list.offset = static_cast<uint32_t>(offset);
        }
    }
    else
    {
        ++list.current;
        list.offset = 0;
    }

    // Small chunks are raised to the initial capacity, so in mode 1 they ask for one common size
    // and find a fitting buffer again in later frames.
    const uint64_t needed = std::max<uint64_t>(byteCount, list.initialSize);
    const size_t position = static_cast<size_t>(list.current);
    GfxBuffer* buffer = position < list.buffers.size() ? list.buffers[position] : nullptr;
    const bool fits = buffer != nullptr && (shared ? buffer->desc.size >= needed : buffer->desc.size == needed);
    if (!fits)
    {
        if (buffer != nullptr)
        {
            // A write still open on it goes with it.
            size_t kept = 0;
            // The records must go before the buffer is deleted, or EndOpenWrites would later end a
            // write on a deleted buffer.
            for (size_t i = 0; i < m_OpenWrites.size(); ++i)
                if (m_OpenWrites[i].buffer != buffer)
                    m_OpenWrites[kept++] = m_OpenWrites[i];
            m_OpenWrites.resize_uninitialized(kept);
            GetDevice()->DeleteBuffer(buffer);
        }
        buffer = CreateSpaceBuffer(shared ? NextPowerOfTwoAtLeast(needed) : needed, list.target);
        // Stored as it comes, so that list positions stay those of the chunks.
        if (position < list.buffers.size())
            list.buffers[position] = buffer;
        else
        {
            list.buffers.push_back(buffer);
            // Fails when the list could not grow, or when the position lies beyond its end.
            if (list.buffers.size() != position + 1)
                return nullptr;
        }
    }
    if (buffer == nullptr || buffer->desc.size < needed)
        return nullptr;
    void* memory = GetDevice()->BeginBufferWrite(buffer, list.offset, byteCount);
    // The chunk's record learns of the buffer after the write has opened; an index buffer left
    // null makes DrawChunkBuffers take the non-indexed path.
    if (memory != nullptr)
    {
        if (forIndices)
            info->indexBuffer = buffer;
        else
            info->vertexBuffer = buffer;
        OpenWrite open;
        open.buffer = buffer;
        open.chunkIndex = chunk.chunkIndex;
        open.frameAndSide = chunk.frameAndSide;
        open.indices = forIndices;
        const size_t openCount = m_OpenWrites.size();
        m_OpenWrites.push_back(open);
        if (m_OpenWrites.size() != openCount + 1)
        {
            // Without a record the write could never be ended: end it now and refuse the space.
            GetDevice()->EndBufferWrite(buffer, 0);
            return nullptr;
        }
    }
    return memory;
}

void* DeviceDynamicGeometryBuffer::AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk)
{
    return AcquireSpace(SpaceList{m_VertexBuffers, m_VertexOffset, m_CurrentVertexBuffer, GetInitialVertexCapacity(), kSpaceTargetVertices},
                        byteCount, chunk, false);
}

void* DeviceDynamicGeometryBuffer::AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk)
{
    return AcquireSpace(SpaceList{m_IndexBuffers, m_IndexOffset, m_CurrentIndexBuffer, GetInitialIndexCapacity(), kSpaceTargetIndices},
                        byteCount, chunk, true);
}

// The counts are what was really written and may be below the space acquired; in shared mode the
// next chunk can start in the unused rest. With offset 48, stride 24 and 100 vertices, the base
// becomes 48 and the offset 2448. A stale handle changes nothing here, and its writes are left to
// EndLateChunkWrites.
void DeviceDynamicGeometryBuffer::CommitChunk(const DynamicGeometryChunkHandle& chunk, uint32_t vertexCount, uint32_t indexCount)
{
    DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr)
        return;
    const uint64_t vertexBytes = uint64_t(vertexCount) * info->vertexStride;
    const uint64_t indexBytes = uint64_t(indexCount) * info->indexSize;
    info->vertexBase = m_VertexOffset;
    m_VertexOffset = static_cast<uint32_t>(m_VertexOffset + vertexBytes);
    info->indexBase = m_IndexOffset;
    m_IndexOffset = static_cast<uint32_t>(m_IndexOffset + indexBytes);
    EndOpenWrites(chunk, static_cast<size_t>(vertexBytes), static_cast<size_t>(indexBytes));
}

void DeviceDynamicGeometryBuffer::EndLateChunkWrites(const DynamicGeometryChunkHandle& chunk)
{
    // Nothing of a late chunk is drawn: its writes end with nothing written.
    EndOpenWrites(chunk, 0, 0);
}

// Matches on both index and frameAndSide, as chunk numbers repeat between frames. Entries of other
// chunks are moved down in place, keeping their order. A chunk may have two entries, one for
// vertices and one for indices.
void DeviceDynamicGeometryBuffer::EndOpenWrites(const DynamicGeometryChunkHandle& chunk, size_t vertexBytes, size_t indexBytes)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_OpenWrites.size(); ++i)
    {
        const OpenWrite open = m_OpenWrites[i];
        if (open.chunkIndex != chunk.chunkIndex || open.frameAndSide != chunk.frameAndSide)
        {
            m_OpenWrites[kept++] = open;
            continue;
        }
        if (GetDevice() != nullptr)
            GetDevice()->EndBufferWrite(open.buffer, open.indices ? indexBytes : vertexBytes);
    }
    m_OpenWrites.resize_uninitialized(kept);
}

// Rewrites the caller's ranges in place, so the same ranges must not be passed in a second time.
void DeviceDynamicGeometryBuffer::DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask,
                                                   uint32_t layoutChannelMask, VertexDeclaration* declaration, DrawBuffersRange* ranges,
                                                   int rangeCount, uint32_t vertexStride, uint32_t indexSize)
{
    (void)indexSize;
    const DynamicChunkInfo* info = GetChunkInfo(chunk, false);
    if (info == nullptr || GetDevice() == nullptr)
        return;
    MeshDrawStreams streams;
    streams.Append(info->vertexBuffer, static_cast<int32_t>(vertexStride));
    uint64_t largestVertexCount = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        DrawBuffersRange& range = ranges[i];
        // Byte offsets become vertex numbers in the shared buffer.
        if (info->indexBuffer != nullptr)
        {
            range.firstIndexByte += info->indexBase;
            // With vertexBase 2400, stride 24 and an incoming value of 0 this gives 2423 / 24 =
            // 100. AcquireSpace aligned the base to the record's stride, so the rounding up adds
            // nothing when the strides agree.
            range.baseVertex = vertexStride != 0 ? (info->vertexBase + vertexStride - 1 + range.baseVertex) / vertexStride : 0;
        }
        else
            range.firstVertex = vertexStride != 0 ? (info->vertexBase + vertexStride - 1 + range.firstVertex) / vertexStride : 0;
        // Summed in 64 bits and clamped below, so that a huge range cannot wrap to a small vertex
        // count.
        largestVertexCount = std::max<uint64_t>(largestVertexCount, uint64_t(range.firstVertex) + range.baseVertex + range.vertexCount);
    }
    AddDefaultVertexStream(GetDevice(), streams, static_cast<uint32_t>(std::min<uint64_t>(largestVertexCount, 0xFFFFFFFFu)), channelMask,
                           layoutChannelMask);
    GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
    int strides[kMaxMeshDrawStreams] = {};
    for (int i = 0; i < streams.streamCount; ++i)
    {
        buffers[i] = streams.streams[i].buffer;
        strides[i] = streams.streams[i].stride;
    }
    GetDevice()->DrawBuffers(info->indexBuffer, buffers, strides, streams.streamCount, ranges, rangeCount, declaration, 1);
}

void DeviceDynamicGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    DynamicGeometryBuffer::AdvanceFrame(frame);
    ChunkInfoArray(0).resize_uninitialized(0);
    // Frame 8 empties array 1, which it is about to fill, while array 2 keeps the records of frame
    // 7 for draws still to come.
    ChunkInfoArray(1 + static_cast<int>(frame & 1u)).resize_uninitialized(0);
    // Mode 2 starts again at the front of the first buffer; mode 1 gives the frame's first chunk
    // the first buffer again.
    const int64_t rewound = GetBufferMode() == kDynamicGeometryBufferShared ? 0 : -1;
    // A list at -1 was never used and must stay so. Set to 0 in shared mode with no buffers, it
    // would make AcquireSpace see size 0, step to position 1 and fail, because the first buffer
    // appended lands at position 0.
    if (m_CurrentVertexBuffer != -1)
        m_CurrentVertexBuffer = rewound;
    if (m_CurrentIndexBuffer != -1)
        m_CurrentIndexBuffer = rewound;
    m_VertexOffset = 0;
    m_IndexOffset = 0;
}
} // namespace morix
