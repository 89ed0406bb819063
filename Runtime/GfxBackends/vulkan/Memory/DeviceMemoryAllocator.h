#pragma once
// Device memory for the back end's buffers and images. Every VkDeviceMemory comes from an
// allocator behind DeviceMemoryAllocator: the dedicated one (one vkAllocateMemory per request,
// GetDedicatedMemoryAllocator) or a BlockMemoryAllocator (blocks of large chunks, per memory
// type). Both hand out and take back a DeviceMemoryAllocation; memory of a host-visible type is
// mapped for its whole life, so `mapped` is valid as long as the allocation.
//
// AllocateBufferMemory and AllocateImageMemory choose the memory type and bind; the range
// helpers build the VkMappedMemoryRange of part of an allocation and flush or invalidate it
// (the ranges are not rounded to nonCoherentAtomSize: callers pass valid ones).
//
// Threads: any. The dedicated allocator has no state; see BlockMemoryAllocator.h for its locks.

#include <cstdint>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
// The null allocation is all zero; an allocation is valid when its memory is not null.
struct DeviceMemoryAllocation
{
    VkDeviceMemory memory = VK_NULL_HANDLE;
    // Byte offset in memory (a block's offset in its chunk).
    uint64_t offset = 0;
    // The request for a dedicated allocation, the block size for a block.
    uint64_t size = 0;
    // The allocation's first byte when the memory is host-visible, else null.
    void* mapped = nullptr;
    uint32_t propertyFlags = 0;
    uint32_t memoryTypeIndex = 0;
    // The buddy allocator's handle of a block; 0 for a dedicated allocation.
    uint64_t blockHandle = 0;

    bool IsValid() const { return memory != VK_NULL_HANDLE; }
};

class DeviceMemoryAllocator
{
public:
    virtual ~DeviceMemoryAllocator() = default;
    // Fills result (the null allocation on failure). Refused with a logged error: size 0, a
    // type index outside the device's types, a size above the type's heap.
    virtual void Allocate(DeviceMemoryAllocation& result, VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                          uint64_t size, uint32_t memoryTypeIndex, uint64_t alignment) = 0;
    virtual void Free(VkDevice device, const DeviceMemoryAllocation& allocation) = 0;
};

// One vkAllocateMemory per request, mapped whole when host-visible; alignment is not used (a
// fresh memory object suits any). Free unmaps, then frees; the null allocation does nothing.
class DedicatedMemoryAllocator final : public DeviceMemoryAllocator
{
public:
    void Allocate(DeviceMemoryAllocation& result, VkDevice device, const VkPhysicalDeviceMemoryProperties& properties, uint64_t size,
                  uint32_t memoryTypeIndex, uint64_t alignment) override;
    void Free(VkDevice device, const DeviceMemoryAllocation& allocation) override;
};

// False, with a logged error, for size 0, a type index outside the device's types or a size
// above the type's heap: the requests every allocator refuses before it calls the driver.
bool CheckDeviceMemoryRequest(const VkPhysicalDeviceMemoryProperties& properties, uint64_t size, uint32_t memoryTypeIndex);

// The process's one dedicated allocator, never destroyed while the process runs.
DedicatedMemoryAllocator& GetDedicatedMemoryAllocator();

// The first memory type (0-31) that requirements allow and whose flags hold every required
// bit; only that one is tried. The null allocation when none qualifies or its allocation
// fails; a valid one is bound to the buffer (image) at its offset. A null buffer (image) gives
// the null allocation.
DeviceMemoryAllocation AllocateBufferMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                            DeviceMemoryAllocator& allocator, VkBuffer buffer, VkMemoryPropertyFlags requiredFlags);
DeviceMemoryAllocation AllocateImageMemory(VkDevice device, const VkPhysicalDeviceMemoryProperties& properties,
                                           DeviceMemoryAllocator& allocator, VkImage image, VkMemoryPropertyFlags requiredFlags);
// The type AllocateBufferMemory would take for these type bits, or -1.
int32_t FindMemoryTypeIndex(const VkPhysicalDeviceMemoryProperties& properties, uint32_t memoryTypeBits,
                            VkMemoryPropertyFlags requiredFlags);

// The range of [offset, offset + size) of the allocation, in its memory; size VK_WHOLE_SIZE
// runs to the allocation's end. A range outside the allocation is logged and comes back with
// null memory and size 0.
VkMappedMemoryRange MakeMappedRange(const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size);
// The range covering the written bytes [begin, end) of the allocation as non-coherent memory
// needs it: its start rounded down and its length rounded up to the device's
// nonCoherentAtomSize. A length that would pass the end of a dedicated allocation's memory
// becomes VK_WHOLE_SIZE; a block's is held to the block (whose size, a power of two of at
// least 256, is a multiple of any atom size). An empty or outside span gives null memory.
VkMappedMemoryRange MakeAtomAlignedRange(const DeviceMemoryAllocation& allocation, uint64_t begin, uint64_t end, uint64_t atomSize);
// One vkFlushMappedMemoryRanges (vkInvalidateMappedMemoryRanges) of that single range; a range
// MakeMappedRange refuses makes no call.
void FlushMappedRange(VkDevice device, const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size);
void InvalidateMappedRange(VkDevice device, const DeviceMemoryAllocation& allocation, uint64_t offset, uint64_t size);
// The same memory at the same offset.
bool IsSameAllocation(const DeviceMemoryAllocation& a, const DeviceMemoryAllocation& b);
} // namespace morix
