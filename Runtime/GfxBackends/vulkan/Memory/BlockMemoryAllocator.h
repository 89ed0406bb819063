#pragma once
// Device memory carved out of large chunks: one MemoryTypePool per memory type, made on the
// type's first request, whose buddy allocator hands out power-of-two blocks of a range of
// chunkCount chunks of chunkSize bytes. Chunk 0 gets its memory when the pool is made, the
// others on their first block; chunks are kept (and stay mapped when host-visible) until the
// allocator is destroyed. A request the pool cannot serve (larger than a chunk, aligned
// beyond the pool's smallest block, every block taken, a chunk that could not be allocated)
// becomes a dedicated allocation, which Free recognises by its block handle 0.
//
// Threads: Allocate and Free from any thread. Pool creation takes the allocator's mutex and
// chunk creation the pool's, both looking again after locking; blocks themselves come from the
// lock-free buddy allocator. Construction and destruction run while nothing else uses it.

#include <atomic>
#include <cstdint>

#include "Foundation/Memory/BuddyAllocator.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"

namespace morix
{
struct MemoryTypePool
{
    Mutex chunkMutex;
    VkDevice device = VK_NULL_HANDLE;
    BuddyAllocator buddy;
    // chunkCount records, null until their chunk has memory.
    DeviceMemoryAllocation* chunks = nullptr;
    // chunkCount pointers: null while the chunk has no memory, else at its record.
    std::atomic<DeviceMemoryAllocation*>* chunkPointers = nullptr;
};

class BlockMemoryAllocator final : public DeviceMemoryAllocator
{
public:
    static constexpr uint32_t kMaxMemoryTypes = 32;

    // The back end passes 256, 0x40000 and 128.
    BlockMemoryAllocator(uint32_t minBlockSize, uint32_t chunkSize, uint32_t chunkCount);
    ~BlockMemoryAllocator() override;
    BlockMemoryAllocator(const BlockMemoryAllocator&) = delete;
    BlockMemoryAllocator& operator=(const BlockMemoryAllocator&) = delete;

    void Allocate(DeviceMemoryAllocation& result, VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint64_t size,
                  uint32_t memoryTypeIndex, uint64_t alignment) override;
    // A record of no pool here or a handle outside its pool is logged and ignored.
    void Free(VkDevice device, const DeviceMemoryAllocation& allocation) override;

    // The pool of a memory type, null before its first request; for tests and statistics.
    const MemoryTypePool* GetPool(uint32_t memoryTypeIndex) const;
    // Chunks of the pool that have memory.
    uint32_t CountAllocatedChunks(uint32_t memoryTypeIndex) const;
    uint32_t GetChunkSize() const { return m_ChunkSize; }

private:
    MemoryTypePool* FindOrCreatePool(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeIndex,
                                     uint64_t alignment);
    // The chunk's record with memory, allocating it when missing; null when that fails.
    DeviceMemoryAllocation* FindOrCreateChunk(MemoryTypePool& pool, const VkPhysicalDeviceMemoryProperties& properties,
                                              uint32_t memoryTypeIndex, uint32_t chunkIndex);
    void DestroyPool(MemoryTypePool* pool);

    uint32_t m_MinBlockSize;
    uint32_t m_ChunkSize;
    uint32_t m_ChunkCount;
    std::atomic<MemoryTypePool*> m_Pools[kMaxMemoryTypes] = {};
    Mutex m_PoolMutex;
};
} // namespace morix
