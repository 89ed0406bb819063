/*
 * Hands out vertex and index space for geometry chunks from a shared ring and turns each filled
 * chunk into a draw. A chunk handle selects one of three static registries and an index in it; the
 * record there carries the ring allocations from the Acquire calls to DrawChunkBuffers. The record
 * must first be made by GetChunkRecord or GetChunkInfo with create set, since the Acquire and draw
 * calls only look it up. One lock guards the registries' lookup, growth and emptying, but not the
 * fields of a record.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanDynamicGeometryBuffer.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/ReadWriteSpinLock.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"

namespace morix
{
namespace
{
using RecordBlock = dynamic_array<DynamicChunkRecord>;

// Records sit in fixed-size blocks so that their addresses stay put while the registry grows;
// GetChunkRecord's callers use the pointers after the lock is released.
struct ChunkRegistry
{
    dynamic_array<RecordBlock*> blocks{kMemRenderer};
    uint32_t count = 0;

    void Empty()
    {
        // The blocks themselves are kept, and Grow refills them before it adds another.
        for (RecordBlock* block : blocks)
            block->resize_uninitialized(0);
        count = 0;
    }
    void Free()
    {
        for (RecordBlock* block : blocks)
            MORIX_DELETE(block, kMemRenderer);
        blocks.clear();
        count = 0;
    }
    // Index kChunkRecordsPerBlock + 3, for example, is entry 3 of blocks[1]. The index must be
    // below count.
    DynamicChunkRecord& At(uint32_t index) { return (*blocks[index / kChunkRecordsPerBlock])[index % kChunkRecordsPerBlock]; }
    void Grow()
    {
        if (count / kChunkRecordsPerBlock == blocks.size())
        {
            RecordBlock* block = MORIX_NEW(RecordBlock, kMemRenderer, kMemRenderer);
            // Reserving the full block up front keeps push_back from moving records that callers
            // already point to.
            block->reserve(kChunkRecordsPerBlock);
            blocks.push_back(block);
        }
        // A refilled slot may still hold bytes of an earlier frame, so each record is written
        // anew.
        DynamicChunkRecord fresh = {};
        fresh.info = DynamicChunkInfo();
        blocks[count / kChunkRecordsPerBlock]->push_back(fresh);
        ++count;
    }
};

// Two per-frame registries by the handle's frame parity, then the render-thread handles'. Freed
// at process exit too.
struct ChunkRegistries
{
    ChunkRegistry registries[3];
    ~ChunkRegistries()
    {
        for (ChunkRegistry& registry : registries)
            registry.Free();
    }
};
ChunkRegistries& Registries()
{
    static ChunkRegistries registries;
    return registries;
}
ReadWriteSpinLock s_RegistryLock;

ChunkRegistry& RegistryOf(const DynamicGeometryChunkHandle& chunk)
{
    // Render-thread handles share one registry whatever their frame parity.
    if ((chunk.frameAndSide & kDynamicChunkRenderThreadSideBit) != 0)
        return Registries().registries[2];
    return Registries().registries[chunk.frameAndSide & 1u];
}


// The sum is made in 64 bits so that it cannot overflow. 100 by 24 gives 5, 96 by 24 gives 4, and
// a divisor of 0 gives 0.
uint32_t RoundUpDivide(uint32_t value, uint32_t divisor) { return divisor != 0 ? uint32_t((uint64_t(value) + divisor - 1) / divisor) : 0; }
} // namespace

VKDynamicGeometryBuffer::VKDynamicGeometryBuffer(GfxDevice* device, VKRingBuffer& geometryRing, uint64_t frameValue)
    : DynamicGeometryBuffer(device, kDynamicGeometryBufferShared, 0, 0)
    , m_Ring(geometryRing)
    , m_FrameValue(frameValue)
{
}

VKDynamicGeometryBuffer::~VKDynamicGeometryBuffer()
{
    // The registries are static and shared by all instances, so no record pointer may be used
    // after any instance is destroyed.
    s_RegistryLock.WriteLock();
    for (ChunkRegistry& registry : Registries().registries)
        registry.Free();
    s_RegistryLock.WriteUnlock();
}

DynamicChunkRecord* VKDynamicGeometryBuffer::GetChunkRecord(const DynamicGeometryChunkHandle& chunk, bool create)
{
    if (chunk.chunkIndex < 0)
        return nullptr;
    const uint32_t index = uint32_t(chunk.chunkIndex);
    ChunkRegistry& registry = RegistryOf(chunk);
    s_RegistryLock.ReadLock();
    if (index < registry.count)
    {
        // The address is taken under the lock because At reads the block array, which a Grow on
        // another thread may reallocate.
        DynamicChunkRecord* record = &registry.At(index);
        s_RegistryLock.ReadUnlock();
        return record;
    }
    s_RegistryLock.ReadUnlock();
    if (!create)
        return nullptr;
    s_RegistryLock.WriteLock();
    // Another thread may have grown the registry between the two locks, so count is tested again.
    // Indices in between get records too: with count 2, index 5 adds four.
    while (index >= registry.count)
        registry.Grow();
    DynamicChunkRecord* record = &registry.At(index);
    s_RegistryLock.WriteUnlock();
    return record;
}

DynamicChunkInfo* VKDynamicGeometryBuffer::GetChunkInfo(const DynamicGeometryChunkHandle& chunk, bool create)
{
    DynamicChunkRecord* record = GetChunkRecord(chunk, create);
    return record != nullptr ? &record->info : nullptr;
}

void* VKDynamicGeometryBuffer::AcquireVertexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk)
{
    DynamicChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return nullptr;
    // A later call for the same chunk replaces this allocation. When the ring gives no address,
    // null is passed on and no bytes are counted.
    record->vertices = m_Ring.AllocateWithoutRecorder(byteCount, GetFrameValue());
    // Vertex and index upload bytes are the device's two further counters, as on every device.
    if (record->vertices.cpuAddress != nullptr && GetDevice() != nullptr)
        GetDevice()->GetFrameStats().furtherCounters[0] += int64_t(byteCount);
    return record->vertices.cpuAddress;
}

void* VKDynamicGeometryBuffer::AcquireIndexSpace(uint32_t byteCount, const DynamicGeometryChunkHandle& chunk)
{
    DynamicChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr)
        return nullptr;
    record->indices = m_Ring.AllocateWithoutRecorder(byteCount, GetFrameValue());
    if (record->indices.cpuAddress != nullptr && GetDevice() != nullptr)
        GetDevice()->GetFrameStats().furtherCounters[1] += int64_t(byteCount);
    return record->indices.cpuAddress;
}

void VKDynamicGeometryBuffer::DrawChunkBuffers(const DynamicGeometryChunkHandle& chunk, uint32_t channelMask, uint32_t layoutChannelMask,
                                               VertexDeclaration* declaration, DrawBuffersRange* ranges, int rangeCount,
                                               uint32_t vertexStride, uint32_t indexSize)
{
    const DynamicChunkRecord* record = GetChunkRecord(chunk, false);
    if (record == nullptr || record->vertices.buffer == VK_NULL_HANDLE)
        return;
    const bool indexed = record->info.hasIndices != 0;
    uint64_t vertexRange = 0;
    for (int i = 0; i < rangeCount; ++i)
    {
        // The caller's ranges are rewritten in place, so passing the same array in again would
        // divide the offsets twice.
        DrawBuffersRange& range = ranges[i];
        // Byte offsets from the chunk's start become vertex numbers.
        if (indexed)
            range.baseVertex = RoundUpDivide(range.baseVertex, vertexStride);
        else
            range.firstVertex = RoundUpDivide(range.firstVertex, vertexStride);
        // The highest vertex reached by any range, which the default stream must cover. With
        // stride 24, a first-vertex byte offset of 96 becomes 4, and 6 vertices from there reach
        // 10.
        vertexRange = std::max<uint64_t>(vertexRange, uint64_t(range.baseVertex) + range.firstVertex + range.vertexCount);
    }

    VKGeometryStream streams[kMaxMeshDrawStreams];
    int streamCount = 0;
    // The chunk's own vertices take stream 0; default streams follow, up to kMaxMeshDrawStreams in
    // total.
    streams[streamCount++] = VKGeometryStream{record->vertices.buffer, record->vertices.offset, vertexStride, nullptr};
    if (GetDevice() != nullptr)
    {
        MeshDrawStreams defaults;
        if (AddDefaultVertexStream(GetDevice(), defaults, uint32_t(std::min<uint64_t>(vertexRange, 0xFFFFFFFFu)), channelMask,
                                   layoutChannelMask))
        {
            for (int i = 0; i < defaults.streamCount && streamCount < kMaxMeshDrawStreams; ++i)
                streams[streamCount++] = VKGeometryStream{VK_NULL_HANDLE, 0, uint32_t(defaults.streams[i].stride), defaults.streams[i].buffer};
        }
    }
    if (m_Draw == nullptr)
        return;
    VKChunkDraw draw;
    if (indexed)
    {
        draw.indexBuffer = record->indices.buffer;
        draw.indexOffset = record->indices.offset;
        draw.indexSize = indexSize;
    }
    draw.topology = GfxPrimitiveType(record->info.topology);
    // This points to a local array, so the callback must not keep it after it returns.
    draw.streams = streams;
    draw.streamCount = streamCount;
    draw.ranges = ranges;
    draw.rangeCount = rangeCount;
    draw.declaration = declaration;
    m_Draw(m_DrawContext, draw);
}

void VKDynamicGeometryBuffer::AdvanceFrame(uint32_t frame)
{
    s_RegistryLock.WriteLock();
    DynamicGeometryBuffer::AdvanceFrame(frame);
    // Only one parity is emptied: frame 7 clears registry 1, while the records of frame 6 in
    // registry 0 last until frame 8. Record pointers into an emptied registry must not be used any
    // more.
    Registries().registries[frame & 1u].Empty();
    Registries().registries[2].Empty();
    s_RegistryLock.WriteUnlock();
}

uint32_t VKDynamicGeometryBuffer::GetRegistryCountForTesting(int registry) { return Registries().registries[registry].count; }
uint32_t VKDynamicGeometryBuffer::GetRegistryBlockCountForTesting(int registry)
{
    return uint32_t(Registries().registries[registry].blocks.size());
}
} // namespace morix
