#pragma once
// BufferManager: the maker of the back end's VulkanBuffers (vertex, index, compute, counter,
// read-back, upload and staging buffers). It owns a block allocator of its own (blocks of at
// least 256 bytes from chunks of 0x40000, 128 chunks per memory type) and reads the device's
// memory types once. A buffer's memory is the first memory type the buffer allows whose flags
// hold every required bit; when none does, or it cannot be had, the buffer is not made.
//
// The main device makes one and the job devices share it. Its buffers are released into the
// deferred-release queue it is given (the main device's).
//
// Threads: CreateBuffer from any thread (one mutex around it); Destroy when nothing else uses it.

#include <cstdint>
#include <optional>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"

namespace morix
{
class DeferredReleaseQueue;
class VulkanBuffer;

class BufferManager
{
public:
    BufferManager(VkPhysicalDevice physicalDevice, VkDevice device, DeferredReleaseQueue& releaseQueue);
    ~BufferManager();
    BufferManager(const BufferManager&) = delete;
    BufferManager& operator=(const BufferManager&) = delete;

    // requiredFlags: VkMemoryPropertyFlags (1 device-local, 2 host-visible, ...). Null when the
    // buffer or its memory cannot be made; nothing is logged.
    VulkanBuffer* CreateBuffer(uint64_t size, VkBufferUsageFlags usage, VkMemoryPropertyFlags requiredFlags);
    // Frees the allocator's memory; every buffer must be gone.
    void Destroy();

    VkDevice GetDevice() const { return m_Device; }
    const VkPhysicalDeviceMemoryProperties& GetMemoryProperties() const { return m_MemoryProperties; }
    uint64_t GetNonCoherentAtomSize() const { return m_NonCoherentAtomSize; }
    DeferredReleaseQueue& GetReleaseQueue() const { return *m_ReleaseQueue; }
    // Null after Destroy.
    BlockMemoryAllocator* GetBlockAllocator() { return m_BlockAllocator ? &*m_BlockAllocator : nullptr; }

private:
    Mutex m_Mutex;
    VkDevice m_Device;
    std::optional<BlockMemoryAllocator> m_BlockAllocator;
    // The allocator buffers are made from (the block allocator).
    DeviceMemoryAllocator* m_Allocator = nullptr;
    VkPhysicalDeviceMemoryProperties m_MemoryProperties = {};
    uint64_t m_NonCoherentAtomSize = 1;
    DeferredReleaseQueue* m_ReleaseQueue;
};
} // namespace morix
