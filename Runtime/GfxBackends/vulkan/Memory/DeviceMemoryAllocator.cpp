/*
 * Picks a memory type, obtains memory for a buffer or image through the given allocator and binds
 * it at the offset the allocator chose. It also holds the dedicated allocator, which gives each
 * request its own VkDeviceMemory and which the block allocator uses for its chunks and fallbacks.
 * The range functions turn offsets within an allocation into offsets within its VkDeviceMemory for
 * flushing and invalidating. Failures come back as empty records or ranges, so callers test these
 * before use.
 */
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"

#include "Foundation/Logging/Log.h"

namespace morix
{
namespace
{
// constinit rules out dynamic initialisation, so the allocator is ready even for constructors of
// other static objects.
constinit DedicatedMemoryAllocator s_DedicatedMemoryAllocator;

// Binding is left to the callers, because buffers and images bind through different Vulkan calls.
// The record stays empty when no memory type fits.
DeviceMemoryAllocation AllocateAndBind(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                       DeviceMemoryAllocator& allocator, const VkMemoryRequirements& requirements,
                                       VkMemoryPropertyFlags requiredFlags)
{
    DeviceMemoryAllocation allocation;
    const int32_t typeIndex = FindMemoryTypeIndex(properties, requirements.memoryTypeBits, requiredFlags);
    if (typeIndex < 0)
        return allocation;
    allocator.Allocate(allocation, device, properties, requirements.size, static_cast<uint32_t>(typeIndex), requirements.alignment);
    return allocation;
}
} // namespace

// The alignment needs no work here, since the result starts at offset 0 of its own memory object.
void DedicatedMemoryAllocator::Allocate(DeviceMemoryAllocation& result, VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                        uint64_t size, uint32_t memoryTypeIndex, uint64_t /*alignment*/)
{
    result = DeviceMemoryAllocation();
    if (!CheckDeviceMemoryRequest(properties, size, memoryTypeIndex))
        return;
    VkMemoryAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = size;
    info.memoryTypeIndex = memoryTypeIndex;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    if (g_Vulkan.vkAllocateMemory(device, &info, nullptr, &memory) != VK_SUCCESS || memory == VK_NULL_HANDLE)
        return;
    const VkMemoryPropertyFlags flags = properties.memoryTypes[memoryTypeIndex].propertyFlags;
    void* mapped = nullptr;
    // A failed mapping does not fail the allocation: the memory stays usable by the GPU and mapped
    // is null, so code that writes through the pointer must test it first.
    if ((flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0 &&
        g_Vulkan.vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &mapped) != VK_SUCCESS)
        mapped = nullptr;
    result.memory = memory;
    result.offset = 0;
    result.size = size;
    result.mapped = mapped;
    result.propertyFlags = flags;
    result.memoryTypeIndex = memoryTypeIndex;
    result.blockHandle = 0;
}

// Takes records that own their whole VkDeviceMemory. A pooled block passed here would free the
// chunk under its neighbours, which is why BlockMemoryAllocator::Free looks at the handle first.
void DedicatedMemoryAllocator::Free(VkDevice device, const DeviceMemoryAllocation& allocation)
{
    if (allocation.mapped != nullptr)
        g_Vulkan.vkUnmapMemory(device, allocation.memory);
    if (allocation.memory != VK_NULL_HANDLE)
        g_Vulkan.vkFreeMemory(device, allocation.memory, nullptr);
}

// A hostile size or type would reach the driver otherwise: size 0 is invalid usage, and an index
// past the type count reads past the properties' arrays.
bool CheckDeviceMemoryRequest(const VkPhysicalDeviceMemoryProperties& properties, uint64_t size, uint32_t memoryTypeIndex)
{
    if (size == 0)
    {
        MORIX_LOG_ERROR("Vulkan memory: refused an allocation of 0 bytes (memory type %u)", memoryTypeIndex);
        return false;
    }
    // The index is checked before the heap lookup below reads memoryTypes with it.
    if (memoryTypeIndex >= properties.memoryTypeCount || memoryTypeIndex >= VK_MAX_MEMORY_TYPES)
    {
        MORIX_LOG_ERROR("Vulkan memory: refused an allocation of memory type %u (the device has %u)", memoryTypeIndex,
                        properties.memoryTypeCount);
        return false;
    }
    const uint32_t heapIndex = properties.memoryTypes[memoryTypeIndex].heapIndex;
    // Compares with the heap's total size and not with what is free, so a request that passes can
    // still fail in vkAllocateMemory.
    if (heapIndex >= properties.memoryHeapCount || heapIndex >= VK_MAX_MEMORY_HEAPS || size > properties.memoryHeaps[heapIndex].size)
    {
        MORIX_LOG_ERROR("Vulkan memory: refused an allocation of %llu bytes, larger than the heap of memory type %u",
                        static_cast<unsigned long long>(size), memoryTypeIndex);
        return false;
    }
    return true;
}

DedicatedMemoryAllocator& GetDedicatedMemoryAllocator() { return s_DedicatedMemoryAllocator; }

int32_t FindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                            VkMemoryPropertyFlags requiredFlags)
{
    // The clamp keeps the index inside the properties' array and the shift below 32 bits.
    const uint32_t typeCount = properties.memoryTypeCount < VK_MAX_MEMORY_TYPES ? properties.memoryTypeCount : VK_MAX_MEMORY_TYPES;
    for (uint32_t index = 0; index < typeCount; ++index)
    {
        // The lowest type that the resource allows and that has all required flags wins. With
        // memoryTypeBits 0b1010 only types 1 and 3 are looked at; requiredFlags 0 accepts the
        // first allowed one.
        if ((memoryTypeBits & (uint32_t(1) << index)) != 0 &&
            (properties.memoryTypes[index].propertyFlags & requiredFlags) == requiredFlags)
            return static_cast<int32_t>(index);
    }
    return -1;
}

DeviceMemoryAllocation AllocateBufferMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                            DeviceMemoryAllocator& allocator, VkBuffer buffer, VkMemoryPropertyFlags requiredFlags)
{
    if (buffer == VK_NULL_HANDLE)
        return DeviceMemoryAllocation();
    VkMemoryRequirements requirements = {};
    g_Vulkan.vkGetBufferMemoryRequirements(device, buffer, &requirements);
    DeviceMemoryAllocation allocation = AllocateAndBind(device, properties, allocator, requirements, requiredFlags);
    // The offset matters for pooled memory, where many resources share one VkDeviceMemory. Without
    // valid memory the buffer stays unbound and the caller gets the empty record.
    if (allocation.IsValid())
        g_Vulkan.vkBindBufferMemory(device, buffer, allocation.memory, allocation.offset);
    return allocation;
}

DeviceMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                           DeviceMemoryAllocator& allocator, VkImage image, VkMemoryPropertyFlags requiredFlags)
{
    if (image == VK_NULL_HANDLE)
        return DeviceMemoryAllocation();
    VkMemoryRequirements requirements = {};
    g_Vulkan.vkGetImageMemoryRequirements(device, image, &requirements);
    DeviceMemoryAllocation allocation = AllocateAndBind(device, properties, allocator, requirements, requiredFlags);
    if (allocation.IsValid())
        g_Vulkan.vkBindImageMemory(device, image, allocation.memory, allocation.offset);
    return allocation;
}

VkMappedMemoryRange MakeMappedRange(const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    // Offset and size each within the allocation, and their sum too, without overflowing.
    const bool inside = offset <= allocation.size && (size == VK_WHOLE_SIZE || size <= allocation.size - offset);
    // The returned range keeps a null memory handle, which the flush and invalidate functions take
    // as the sign to do nothing.
    if (!inside || allocation.memory == VK_NULL_HANDLE)
    {
        MORIX_LOG_ERROR("Vulkan memory: the range at %llu of %llu bytes lies outside an allocation of %llu bytes",
                        static_cast<unsigned long long>(offset), static_cast<unsigned long long>(size),
                        static_cast<unsigned long long>(allocation.size));
        return range;
    }
    range.memory = allocation.memory;
    range.offset = allocation.offset + offset;
    // VK_WHOLE_SIZE is turned into the rest of this allocation, because Vulkan would read it as up
    // to the end of the chunk. For a 512-byte block at 0x10000, offset 128 gives a range at
    // 0x10080 of 384 bytes.
    range.size = size == VK_WHOLE_SIZE ? allocation.size - offset : size;
    return range;
}

// Widens begin to end outwards to whole atoms. With atom 64, bytes 100 to 150 start at 64, the
// length 86 rounds up to 128, and the range covers 64 to 192. Rounding is relative to the
// allocation, so the allocation's own offset must be a multiple of the atom. An empty or outside
// range returns null memory without a log entry.
VkMappedMemoryRange MakeAtomAlignedRange(const DeviceMemoryAllocation& allocation, uint64_t begin, uint64_t end, uint64_t atomSize)
{
    VkMappedMemoryRange range = {};
    range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
    if (allocation.memory == VK_NULL_HANDLE || begin >= end || end > allocation.size)
        return range;
    // Atom size 0 counts as 1, which means no rounding and avoids a division by zero.
    const uint64_t atom = atomSize != 0 ? atomSize : 1;
    const uint64_t start = begin - begin % atom;
    const uint64_t length = end - start;
    // The outer modulo adds nothing to a length that is already a multiple: 128 stays 128 and does
    // not become 192.
    const uint64_t rounded = length + (atom - length % atom) % atom;
    range.memory = allocation.memory;
    range.offset = allocation.offset + start;
    if (rounded <= allocation.size - start)
        range.size = rounded;
    else if (allocation.blockHandle == 0 && allocation.offset == 0)
        range.size = VK_WHOLE_SIZE;
    else
        range.size = allocation.size - start;
    return range;
}

// Offset and size go to Vulkan unrounded; MakeAtomAlignedRange is the function that rounds to
// atoms.
void FlushMappedRange(VkDevice device, const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    const VkMappedMemoryRange range = MakeMappedRange(allocation, offset, size);
    if (range.memory != VK_NULL_HANDLE)
        g_Vulkan.vkFlushMappedMemoryRanges(device, 1, &range);
}

void InvalidateMappedRange(VkDevice device, const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size)
{
    const VkMappedMemoryRange range = MakeMappedRange(allocation, offset, size);
    if (range.memory != VK_NULL_HANDLE)
        g_Vulkan.vkInvalidateMappedMemoryRanges(device, 1, &range);
}

bool IsSameAllocation(const DeviceMemoryAllocation& a, const DeviceMemoryAllocation& b)
{
    // Memory and offset identify a live allocation, since two live blocks of one chunk never start
    // at the same place; size and handle need no comparison.
    return a.memory == b.memory && a.offset == b.offset;
}
} // namespace morix
