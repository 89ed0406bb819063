#pragma once
// VulkanBuffer: one VkBuffer with its device memory (from the buffer manager's block
// allocator), its mapped address when the memory is host-visible, and, for texel usages,
// three typed views over the whole buffer (R32 float, signed, unsigned: view indices 1-3).
// Made by BufferManager::CreateBuffer; destroyed only through DeferredObjectRelease::Release,
// at once when the GPU is past its last use, else once it is. Its destruction announces each
// view, the buffer and, for usages that can stand in descriptor sets, the descriptor buffer to
// the resource-event listeners before the handles go.
//
// Threads: written by the thread that records the command buffer using it; no lock.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Memory/DeferredRelease.h"
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"

namespace morix
{
class VKCommandBuffer;
class VKRingBuffer;

class VulkanBuffer final : public DeferredObjectRelease
{
public:
    static constexpr uint32_t kViewCount = 3;

    // Takes over the buffer, its memory and views (null or kViewCount handles, owned).
    VulkanBuffer(DeferredReleaseQueue& queue, DeviceMemoryAllocator& allocator, VkDevice device, VkBuffer buffer,
                 const DeviceMemoryAllocation& allocation, VkBufferUsageFlags usage, uint64_t size, VkBufferView* views,
                 uint64_t nonCoherentAtomSize);
    ~VulkanBuffer() override;

    // Writes length bytes at offset. Host-visible memory is written in place (zeros for a null
    // source) and the written range flushed when not coherent; the write is held to the
    // buffer's end. Other memory takes the bytes through the staging ring and a copy recorded
    // on the command buffer. 0 when nothing was written (length 0, no mapping, offset past the
    // end), else 1.
    int Upload(const void* source, uint64_t length, uint64_t offset, VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing,
               uint64_t frameValue);

    // 0 gives null; 1 to 3 the float, signed and unsigned view (null without views).
    VkBufferView GetView(uint32_t index) const;
    const DeviceMemoryAllocation& GetAllocation() const { return m_Allocation; }
    VkBuffer GetBuffer() const { return m_Buffer; }
    VkMemoryPropertyFlags GetPropertyFlags() const { return m_PropertyFlags; }
    VkBufferUsageFlags GetUsage() const { return m_Usage; }
    uint64_t GetSize() const { return m_Size; }
    void* GetMapped() const { return m_Allocation.mapped; }

private:
    DeviceMemoryAllocator* m_Allocator;
    VkDevice m_Device;
    VkBuffer m_Buffer;
    DeviceMemoryAllocation m_Allocation;
    VkMemoryPropertyFlags m_PropertyFlags;
    VkBufferUsageFlags m_Usage;
    uint64_t m_Size;
    VkBufferView* m_Views;
    uint64_t m_NonCoherentAtomSize;
};
} // namespace morix
