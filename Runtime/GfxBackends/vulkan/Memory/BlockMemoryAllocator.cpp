/*
 * Serves memory requests from one pool per memory type and turns to the dedicated allocator when a
 * pool cannot help. Allocate checks the request, finds or builds the pool, takes a buddy block,
 * translates its offset into a chunk and fills the record from that chunk. Free finds its way back
 * through the record's block handle and memory type, so callers must keep both unchanged. Pools
 * and chunks are published through atomic pointers, which lets later requests reach them without
 * taking a mutex.
 */
#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"

#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
BlockMemoryAllocator::BlockMemoryAllocator(uint32_t minBlockSize, uint32_t chunkSize, uint32_t chunkCount)
    : m_MinBlockSize(minBlockSize)
    , m_ChunkSize(chunkSize)
    , m_ChunkCount(chunkCount)
{
}

// Blocks still handed out lose their memory here, since their chunks are freed whole. Dedicated
// allocations are not tracked by the pools and still need their own Free.
BlockMemoryAllocator::~BlockMemoryAllocator()
{
    for (std::atomic<MemoryTypePool*>& slot : m_Pools)
    {
        DestroyPool(slot.load(std::memory_order_acquire));
        slot.store(nullptr, std::memory_order_relaxed);
    }
}

void BlockMemoryAllocator::DestroyPool(MemoryTypePool* pool)
{
    if (pool == nullptr)
        return;
    // Chunks that never got memory are passed too: the dedicated Free does nothing for a record
    // with null memory and no mapping.
    for (uint32_t chunk = 0; chunk < m_ChunkCount; ++chunk)
        GetDedicatedMemoryAllocator().Free(pool->device, pool->chunks[chunk]);
    // The pointers were made by placement new in raw memory, so they are destroyed by hand before
    // that memory is freed.
    for (uint32_t chunk = 0; chunk < m_ChunkCount; ++chunk)
        pool->chunkPointers[chunk].~atomic();
    MORIX_FREE(kMemGfxDevice, pool->chunkPointers);
    MORIX_FREE(kMemGfxDevice, pool->chunks);
    MORIX_DELETE(pool, kMemGfxDevice);
}

MemoryTypePool* BlockMemoryAllocator::FindOrCreatePool(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                                       uint32_t memoryTypeIndex, uint64_t alignment)
{
    std::atomic<MemoryTypePool*>& slot = m_Pools[memoryTypeIndex];
    if (MemoryTypePool* pool = slot.load(std::memory_order_acquire))
        return pool;
    MutexLock lock(m_PoolMutex);
    // Another thread may have built the pool while this one waited for the mutex; without this
    // second look its pool would be overwritten and leaked.
    if (MemoryTypePool* pool = slot.load(std::memory_order_acquire))
        return pool;

    MemoryTypePool* pool = MORIX_NEW(MemoryTypePool, kMemGfxDevice);
    pool->device = device;
    // The first request fixes the pool's smallest block for good. With a minimum of 256 and a
    // first alignment of 1024 it becomes 1024, and a later request aligned to 4096 goes to the
    // dedicated allocator. The cast loses nothing, because Allocate asks for a new pool only with
    // alignments up to the chunk size.
    const uint32_t minBlock = alignment > m_MinBlockSize ? static_cast<uint32_t>(alignment) : m_MinBlockSize;
    pool->buddy.Initialize(kMemGfxDevice, minBlock, m_ChunkSize, m_ChunkCount);
    pool->chunks = static_cast<DeviceMemoryAllocation*>(
        MORIX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(DeviceMemoryAllocation) * m_ChunkCount, alignof(DeviceMemoryAllocation)));
    pool->chunkPointers = static_cast<std::atomic<DeviceMemoryAllocation*>*>(MORIX_MALLOC_ALIGNED(
        kMemGfxDevice, sizeof(std::atomic<DeviceMemoryAllocation*>) * m_ChunkCount, alignof(std::atomic<DeviceMemoryAllocation*>)));
    for (uint32_t chunk = 0; chunk < m_ChunkCount; ++chunk)
    {
        new (&pool->chunks[chunk]) DeviceMemoryAllocation();
        new (&pool->chunkPointers[chunk]) std::atomic<DeviceMemoryAllocation*>(nullptr);
    }
    {
        MutexLock chunkLock(pool->chunkMutex);
        // A failure here does not fail the pool: the pointer stays null and FindOrCreateChunk
        // tries again when a block falls in chunk 0.
        GetDedicatedMemoryAllocator().Allocate(pool->chunks[0], device, properties, m_ChunkSize, memoryTypeIndex, 0);
        if (pool->chunks[0].IsValid())
            pool->chunkPointers[0].store(&pool->chunks[0], std::memory_order_release);
    }
    // Stored last, with release order, so a thread that loads the pointer without the mutex sees
    // the finished pool and its arrays.
    slot.store(pool, std::memory_order_release);
    return pool;
}

DeviceMemoryAllocation* BlockMemoryAllocator::FindOrCreateChunk(MemoryTypePool& pool, const VkPhysicalDeviceMemoryProperties& properties,
                                                                uint32_t memoryTypeIndex, uint32_t chunkIndex)
{
    std::atomic<DeviceMemoryAllocation*>& pointer = pool.chunkPointers[chunkIndex];
    if (DeviceMemoryAllocation* chunk = pointer.load(std::memory_order_acquire))
        return chunk;
    MutexLock lock(pool.chunkMutex);
    if (DeviceMemoryAllocation* chunk = pointer.load(std::memory_order_acquire))
        return chunk;
    DeviceMemoryAllocation& record = pool.chunks[chunkIndex];
    // On failure the pointer stays null, so the next block in this chunk tries the allocation
    // again.
    GetDedicatedMemoryAllocator().Allocate(record, pool.device, properties, m_ChunkSize, memoryTypeIndex, 0);
    if (!record.IsValid())
        return nullptr;
    pointer.store(&record, std::memory_order_release);
    return &record;
}

void BlockMemoryAllocator::Allocate(DeviceMemoryAllocation& result, VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                    uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment)
{
    // Reset before the checks, so a refused request leaves an empty record and not the caller's
    // old values.
    result = DeviceMemoryAllocation();
    DedicatedMemoryAllocator& dedicated = GetDedicatedMemoryAllocator();
    // Must come before m_Pools is indexed: it rejects types from VK_MAX_MEMORY_TYPES (32) up,
    // which is also the length of m_Pools.
    if (!CheckDeviceMemoryRequest(properties, size, memoryTypeIndex))
        return;
    // A first request aligned beyond a chunk would give the pool blocks no chunk holds, for
    // every later request of the type: it goes on its own and makes no pool.
    if (alignment > m_ChunkSize && m_Pools[memoryTypeIndex].load(std::memory_order_acquire) == nullptr)
    {
        dedicated.Allocate(result, device, properties, size, memoryTypeIndex, alignment);
        return;
    }
    MemoryTypePool& pool = *FindOrCreatePool(device, properties, memoryTypeIndex, alignment);
    // Beyond a chunk the buddy allocator has no block; its 32-bit size would also wrap.
    if (alignment > pool.buddy.GetMinBlockSize() || size > m_ChunkSize)
    {
        dedicated.Allocate(result, device, properties, size, memoryTypeIndex, alignment);
        return;
    }
    const uint32_t handle = pool.buddy.Allocate(static_cast<uint32_t>(size));
    // Handle 0 means the buddy allocator had no block to give, which is why 0 can also mark
    // dedicated records.
    if (handle == 0)
    {
        dedicated.Allocate(result, device, properties, size, memoryTypeIndex, alignment);
        return;
    }
    // The buddy offset runs over all chunks laid end to end. With chunks of 0x40000 bytes, offset
    // 0x90000 is chunk 2 at 0x10000 inside it.
    const uint32_t rangeOffset = BuddyAllocator::GetOffset(handle);
    const uint32_t chunkIndex = rangeOffset / m_ChunkSize;
    const uint32_t offsetInChunk = rangeOffset % m_ChunkSize;
    DeviceMemoryAllocation* chunk = chunkIndex < m_ChunkCount ? FindOrCreateChunk(pool, properties, memoryTypeIndex, chunkIndex) : nullptr;
    if (chunk == nullptr)
    {
        // The block goes back: the dedicated record carries no handle, so nothing else would.
        pool.buddy.Free(handle);
        dedicated.Allocate(result, device, properties, size, memoryTypeIndex, alignment);
        return;
    }
    result.memory = chunk->memory;
    result.offset = offsetInChunk;
    // The size is that of the whole block and can exceed the request: 300 bytes from a pool with
    // 256-byte smallest blocks get 512. MakeMappedRange checks its bounds against this size.
    result.size = pool.buddy.GetBlockSize(handle);
    // The chunk is mapped once as a whole, so a block only needs its offset added and must not be
    // unmapped on its own.
    result.mapped = chunk->mapped != nullptr ? static_cast<uint8_t*>(chunk->mapped) + offsetInChunk : nullptr;
    result.propertyFlags = chunk->propertyFlags;
    result.memoryTypeIndex = chunk->memoryTypeIndex;
    result.blockHandle = handle;
}

void BlockMemoryAllocator::Free(VkDevice device, const DeviceMemoryAllocation& allocation)
{
    if (allocation.blockHandle == 0)
    {
        GetDedicatedMemoryAllocator().Free(device, allocation);
        return;
    }
    MemoryTypePool* pool =
        allocation.memoryTypeIndex < kMaxMemoryTypes ? m_Pools[allocation.memoryTypeIndex].load(std::memory_order_acquire) : nullptr;
    // The record's handle is wider than the buddy allocator's 32 bits; a larger value would be cut
    // down by the cast below and could name another block.
    if (pool == nullptr || allocation.blockHandle > UINT32_MAX)
    {
        MORIX_LOG_ERROR("Vulkan memory: freed block %llu of memory type %u, which has no pool here",
                        static_cast<unsigned long long>(allocation.blockHandle), allocation.memoryTypeIndex);
        return;
    }
    // The buddy allocator logs and ignores a handle that is none of its blocks.
    pool->buddy.Free(static_cast<uint32_t>(allocation.blockHandle));
}

const MemoryTypePool* BlockMemoryAllocator::GetPool(uint32_t memoryTypeIndex) const
{
    return memoryTypeIndex < kMaxMemoryTypes ? m_Pools[memoryTypeIndex].load(std::memory_order_acquire) : nullptr;
}

uint32_t BlockMemoryAllocator::CountAllocatedChunks(uint32_t memoryTypeIndex) const
{
    const MemoryTypePool* pool = GetPool(memoryTypeIndex);
    uint32_t count = 0;
    // A type without a pool skips the loop and counts 0. Chunks made meanwhile by other threads
    // may or may not be included.
    for (uint32_t chunk = 0; pool != nullptr && chunk < m_ChunkCount; ++chunk)
        count += pool->chunkPointers[chunk].load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return count;
}
} // namespace morix
