/*
 * Fills and tears down a single VkBuffer. Upload picks its path by the memory's property flags: a
 * direct write through the mapping, or a staging copy that takes effect only when the command
 * buffer runs. It records no barrier and stamps no last use, so both are up to the caller. The
 * destructor gives back what the constructor took over, in the order views, buffer, memory.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"

namespace morix
{
namespace
{
// Uniform-texel, storage-texel, uniform and storage buffers can stand in descriptor sets.
constexpr VkBufferUsageFlags kDescriptorUsages = 0x3C;
} // namespace

VulkanBuffer::VulkanBuffer(DeferredReleaseQueue& queue, DeviceMemoryAllocator& allocator, VkDevice device, VkBuffer buffer,
                           const DeviceMemoryAllocation& allocation, VkBufferUsageFlags usage, uint64_t size, VkBufferView* views,
                           uint64_t nonCoherentAtomSize)
    : DeferredObjectRelease(queue)
    , m_Allocator(&allocator)
    , m_Device(device)
    , m_Buffer(buffer)
    , m_Allocation(allocation)
    , m_PropertyFlags(allocation.propertyFlags)
    , m_Usage(usage)
    , m_Size(size)
    , m_Views(views)
    , m_NonCoherentAtomSize(nonCoherentAtomSize)
{
}

VulkanBuffer::~VulkanBuffer()
{
    ResourceEventHub& hub = GetResourceEventHub();
    if (m_Views != nullptr)
    {
        for (uint32_t i = 0; i < kViewCount; ++i)
        {
            if (m_Views[i] == VK_NULL_HANDLE)
                continue;
            // Announced while the handle is still valid; once it is destroyed, the driver may give
            // the same value to a new view.
            hub.NotifyBufferViewDestroyed(m_Views[i]);
            g_Vulkan.vkDestroyBufferView(m_Device, m_Views[i], nullptr);
        }
        MORIX_FREE(kMemGfxDevice, m_Views);
    }
    hub.NotifyBufferDestroyed(m_Buffer);
    if ((m_Usage & kDescriptorUsages) != 0)
        hub.NotifyDescriptorBufferDestroyed(m_Buffer);
    // The buffer goes before its memory, or the allocator could hand the block out again while
    // this buffer is still bound to it.
    g_Vulkan.vkDestroyBuffer(m_Device, m_Buffer, nullptr);
    m_Allocator->Free(m_Device, m_Allocation);
}

int VulkanBuffer::Upload(const void* source, uint64_t length, uint64_t offset, VKCommandBuffer* commandBuffer, VKRingBuffer* stagingRing,
                         uint64_t frameValue)
{
    // This test also keeps m_Size - offset below from wrapping.
    if (length == 0 || offset >= m_Size)
        return 0;
    // Held to the buffer: a write past its end would land in another buffer's memory.
    const uint64_t count = length < m_Size - offset ? length : m_Size - offset;
    // This path writes at once and ignores the command buffer, so the GPU must be done with the
    // bytes being replaced.
    if ((m_PropertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0)
    {
        if (m_Allocation.mapped == nullptr)
            return 0;
        uint8_t* destination = static_cast<uint8_t*>(m_Allocation.mapped) + offset;
        if (source != nullptr)
            std::memcpy(destination, source, count);
        else
            std::memset(destination, 0, count);
        if ((m_PropertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) == 0)
        {
            // Vulkan wants flush ranges on multiples of the atom size: with an atom of 64, bytes
            // 100 to 130 of the memory need the range 64 to 192.
            const VkMappedMemoryRange range = MakeAtomAlignedRange(m_Allocation, offset, offset + count, m_NonCoherentAtomSize);
            if (range.memory != VK_NULL_HANDLE)
                g_Vulkan.vkFlushMappedMemoryRanges(m_Device, 1, &range);
        }
        return 1;
    }
    if (commandBuffer == nullptr || stagingRing == nullptr)
        return 0;
    const RingAllocation staging = stagingRing->Allocate(count, commandBuffer, frameValue);
    if (staging.cpuAddress == nullptr)
        return 0;
    // The bytes are taken now, so the source need not outlive this call although the GPU copy runs
    // later.
    if (source != nullptr)
        std::memcpy(staging.cpuAddress, source, count);
    else
        std::memset(staging.cpuAddress, 0, count);
    const VkBufferCopy region = {staging.offset, offset, count};
    commandBuffer->CopyBuffer(staging.buffer, m_Buffer, 1, &region);
    return 1;
}

VkBufferView VulkanBuffer::GetView(uint32_t index) const
{
    // Index 0 is refused before index - 1 can wrap; 1 to 3 map to slots 0 to 2.
    if (m_Views == nullptr || index == 0 || index > kViewCount)
        return VK_NULL_HANDLE;
    return m_Views[index - 1];
}
} // namespace morix
