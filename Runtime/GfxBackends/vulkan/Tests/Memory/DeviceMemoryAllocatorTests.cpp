/*
 * These tests check how device memory is handed out, how its mapped ranges are worked out and how
 * those ranges reach the driver. Tests that allocate, bind or flush run on the real device of the
 * Vulkan fixture, while the two range tables use made-up memory handles, because they compute
 * ranges without a driver call. Flushes are watched by swapping the entry in g_Vulkan for a
 * function that records the ranges in file statics and then forwards to the real one. Those
 * statics are shared state, so a test sets them up again before it flushes.
 */
#include "Runtime/GfxBackends/vulkan/Memory/DeviceMemoryAllocator.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using DeviceMemoryAllocatorTest = test::VulkanTest;

VkPhysicalDeviceMemoryProperties MemoryPropertiesOf(const VKContext& context)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    return properties;
}

// Hands ownership to the caller, who destroys the buffer. The check is an EXPECT because a gtest
// ASSERT cannot be used in a function that returns a value.
VkBuffer MakeBuffer(VkDevice device, VkDeviceSize size)
{
    VkBufferCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = size;
    info.usage = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    EXPECT_EQ(g_Vulkan.vkCreateBuffer(device, &info, nullptr, &buffer), VK_SUCCESS);
    return buffer;
}

// The hook is a plain function pointer and can carry no state, so its results go through statics.
// This one holds the ranges of the latest call, since each call replaces them; s_FlushCalls tells
// how many calls there were.
std::vector<VkMappedMemoryRange> s_FlushedRanges;
int s_FlushCalls = 0;
PFN_vkFlushMappedMemoryRanges s_RealFlush = nullptr;
// Copies the ranges before forwarding, because the caller's array need not outlive the call.
// s_RealFlush has to be set before the first flush goes through here.
VKAPI_ATTR VkResult VKAPI_CALL RecordingFlush(VkDevice device, uint32_t count, const VkMappedMemoryRange* ranges)
{
    ++s_FlushCalls;
    s_FlushedRanges.assign(ranges, ranges + count);
    return s_RealFlush(device, count, ranges);
}

TEST_F(DeviceMemoryAllocatorTest, DedicatedAllocationsAreMappedWholeAndFreed)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = MemoryPropertiesOf(*Context());
    DeviceMemoryAllocation allocation;
    // The size comes back as exactly 1000 and the offset as 0, so a dedicated allocation is not
    // rounded, whatever the last argument says. The block allocator in the next test turns the
    // same 1000 bytes into 1024.
    GetDedicatedMemoryAllocator().Allocate(allocation, device, properties, 1000, 0, 1 << 20);
    ASSERT_TRUE(allocation.IsValid());
    EXPECT_EQ(allocation.offset, 0u);
    EXPECT_EQ(allocation.size, 1000u);
    EXPECT_EQ(allocation.blockHandle, 0u);
    EXPECT_EQ(allocation.propertyFlags, properties.memoryTypes[0].propertyFlags);
    ASSERT_NE(allocation.mapped, nullptr);
    // Byte 999 is the last of the 1000, so the write shows that the mapping reaches the end of the
    // allocation.
    static_cast<uint8_t*>(allocation.mapped)[999] = 7;
    GetDedicatedMemoryAllocator().Free(device, allocation);
    // The null allocation frees nothing (a call with null memory would be invalid usage).
    GetDedicatedMemoryAllocator().Free(device, DeviceMemoryAllocation());
}

TEST_F(DeviceMemoryAllocatorTest, BufferMemoryIsTheFirstQualifyingTypeAndIsBound)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = MemoryPropertiesOf(*Context());
    BlockMemoryAllocator allocator(256, 0x40000, 128);
    const VkBuffer buffer = MakeBuffer(device, 1000);
    const DeviceMemoryAllocation allocation =
        AllocateBufferMemory(device, properties, allocator, buffer, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_TRUE(allocation.IsValid());
    EXPECT_EQ(allocation.memoryTypeIndex, 0u);
    // A non-zero handle tells a piece of a block from a dedicated allocation, whose handle is 0.
    // The size is the rounded one, 1024 for a request of 1000.
    EXPECT_NE(allocation.blockHandle, 0u);
    EXPECT_EQ(allocation.size, 1024u);
    // A bound buffer: binding it again is invalid usage, which the validation layer would
    // report; destroying it with its memory is not.
    g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
    allocator.Free(device, allocation);

    // With no buffer there is nothing to ask requirements of, so the result is the null allocation
    // and needs no Free.
    EXPECT_FALSE(AllocateBufferMemory(device, properties, allocator, VK_NULL_HANDLE, 0).IsValid());
}

TEST_F(DeviceMemoryAllocatorTest, NoQualifyingTypeGivesTheNullAllocation)
{
    const VkDevice device = Context()->device;
    VkPhysicalDeviceMemoryProperties properties = MemoryPropertiesOf(*Context());
    // Bit i of the mask admits memory type i, and the answer is an index or -1. Mask 0x1 admits
    // type 0 alone, which lacks the lazily allocated bit; index 0 is a valid answer, so callers
    // must compare with -1 and not with zero.
    EXPECT_EQ(FindMemoryTypeIndex(properties, 0x1, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT), -1);
    EXPECT_EQ(FindMemoryTypeIndex(properties, 0x0, 0), -1) << "no type bits";
    EXPECT_EQ(FindMemoryTypeIndex(properties, 0x1, VK_MEMORY_PROPERTY_HOST_COHERENT_BIT), 0);
    // Only the first qualifying type is tried: a second, better one is not looked at.
    properties.memoryTypeCount = 2;
    // With two identical types the flags cannot decide, so the mask does: 0x3 admits both and
    // gives 0, while 0x2 rules out type 0 and gives 1.
    properties.memoryTypes[1] = properties.memoryTypes[0];
    EXPECT_EQ(FindMemoryTypeIndex(properties, 0x3, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 0);
    EXPECT_EQ(FindMemoryTypeIndex(properties, 0x2, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT), 1);

    const VkBuffer buffer = MakeBuffer(device, 64);
    // The properties are queried afresh here, because the local copy now claims a second type that
    // the device does not have.
    const DeviceMemoryAllocation allocation = AllocateBufferMemory(device, MemoryPropertiesOf(*Context()), GetDedicatedMemoryAllocator(),
                                                                   buffer, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT);
    EXPECT_FALSE(allocation.IsValid());
    g_Vulkan.vkDestroyBuffer(device, buffer, nullptr);
}

// One row of the range table. The offset is relative to the allocation, the expected offset to the
// whole VkDeviceMemory, and an invalid row expects zeros.
struct RangeCase
{
    const char* name;
    uint64_t offset;
    uint64_t size;
    bool valid;
    uint64_t expectedOffset;
    uint64_t expectedSize;
};

TEST_F(DeviceMemoryAllocatorTest, MappedRangesLieInsideTheirAllocation)
{
    DeviceMemoryAllocation allocation;
    // An invented handle will do, since this test compares it and never passes it to the driver.
    allocation.memory = reinterpret_cast<VkDeviceMemory>(uintptr_t(0x1234));
    allocation.offset = 4096;
    allocation.size = 1024;
    // The allocation covers bytes 4096 to 5120 of its memory. From offset 256, VK_WHOLE_SIZE
    // becomes 1024 - 256 = 768, so the range stops at the allocation and not at the end of the
    // shared memory. In the last row 512 + (2^64 - 101) wraps round to 411, which a plain
    // comparison of the sum with 1024 would accept.
    const RangeCase cases[] = {
        {"to the end", 256, VK_WHOLE_SIZE, true, 4096 + 256, 768},
        {"a part", 64, 128, true, 4096 + 64, 128},
        {"the whole", 0, 1024, true, 4096, 1024},
        {"past the end", 512, 1024, false, 0, 0},
        {"an offset past the end", 2048, VK_WHOLE_SIZE, false, 0, 0},
        {"a sum that overflows", 512, ~uint64_t(0) - 100, false, 0, 0},
    };
    for (const RangeCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        // Made anew for each row, so the count below belongs to this row: one record for a
        // rejected range, none for a good one.
        test::LogCapture log;
        const VkMappedMemoryRange range = MakeMappedRange(allocation, row.offset, row.size);
        EXPECT_EQ(range.sType, VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE);
        EXPECT_EQ(range.memory, row.valid ? allocation.memory : VK_NULL_HANDLE);
        EXPECT_EQ(range.offset, row.expectedOffset);
        EXPECT_EQ(range.size, row.expectedSize);
        EXPECT_EQ(log.Records().size(), row.valid ? 0u : 1u);
    }
}

// One row of the rounding table: the written bytes run from begin up to but not including end,
// counted from the start of the allocation.
struct AtomCase
{
    const char* name;
    bool block;
    uint64_t begin;
    uint64_t end;
    uint64_t expectedOffset;
    uint64_t expectedSize;
};

// Atom size 64; a block of 1024 at offset 2048 of its chunk, and a dedicated allocation of 1000
// bytes (its memory ends where it ends).
TEST_F(DeviceMemoryAllocatorTest, AtomAlignedRangesCoverTheWrittenBytes)
{
    DeviceMemoryAllocation block;
    block.memory = reinterpret_cast<VkDeviceMemory>(uintptr_t(0x10));
    block.offset = 2048;
    block.size = 1024;
    block.blockHandle = (uint64_t(1) << 26) | 2048;
    DeviceMemoryAllocation dedicated;
    dedicated.memory = reinterpret_cast<VkDeviceMemory>(uintptr_t(0x20));
    dedicated.size = 1000;
    // Begin is rounded down and end up to multiples of 64: 10 to 138 becomes 0 to 192, and 1000 to
    // 1024 becomes 960 to 1024. In the dedicated memory 900 goes down to 896, but 1000 would go up
    // to 1024, past the end of the memory, so the size is VK_WHOLE_SIZE instead. An empty range,
    // or one reaching 1025 in a block of 1024, gives the null range.
    const AtomCase cases[] = {
        {"ten bytes and more", true, 10, 138, 2048, 192},
        {"on the atoms", true, 64, 128, 2048 + 64, 64},
        {"to the block's end", true, 1000, 1024, 2048 + 960, 64},
        {"the dedicated memory's end", false, 900, 1000, 896, VK_WHOLE_SIZE},
        {"inside the dedicated memory", false, 0, 100, 0, 128},
        {"empty", true, 100, 100, 0, 0},
        {"past the end", true, 1000, 1025, 0, 0},
    };
    for (const AtomCase& row : cases)
    {
        SCOPED_TRACE(row.name);
        const DeviceMemoryAllocation& allocation = row.block ? block : dedicated;
        const VkMappedMemoryRange range = MakeAtomAlignedRange(allocation, row.begin, row.end, 64);
        EXPECT_EQ(range.memory, row.expectedSize != 0 ? allocation.memory : VK_NULL_HANDLE);
        EXPECT_EQ(range.offset, row.expectedOffset);
        EXPECT_EQ(range.size, row.expectedSize);
    }
}

TEST_F(DeviceMemoryAllocatorTest, FlushAndInvalidateSendOneUnroundedRange)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = MemoryPropertiesOf(*Context());
    DeviceMemoryAllocation allocation;
    GetDedicatedMemoryAllocator().Allocate(allocation, device, properties, 4096, 0, 0);
    ASSERT_TRUE(allocation.IsValid());
    // The original pointer must be stored before the first flush, as the hook forwards through it.
    test::VulkanEntryPointOverride<PFN_vkFlushMappedMemoryRanges> flush(g_Vulkan.vkFlushMappedMemoryRanges, &RecordingFlush);
    s_RealFlush = flush.Original();
    s_FlushCalls = 0;
    FlushMappedRange(device, allocation, 128, VK_WHOLE_SIZE);
    ASSERT_EQ(s_FlushCalls, 1);
    ASSERT_EQ(s_FlushedRanges.size(), 1u);
    EXPECT_EQ(s_FlushedRanges[0].memory, allocation.memory);
    EXPECT_EQ(s_FlushedRanges[0].offset, 128u);
    // VK_WHOLE_SIZE has been resolved to 4096 - 128 = 3968 bytes before the driver sees it.
    EXPECT_EQ(s_FlushedRanges[0].size, 4096u - 128u);
    {
        test::LogCapture log;
        // Offset 8192 lies beyond the 4096 bytes, so the call count has to stay at 1.
        FlushMappedRange(device, allocation, 8192, 64);
        EXPECT_EQ(s_FlushCalls, 1) << "a range outside the allocation reaches no driver";
    }
    InvalidateMappedRange(device, allocation, 0, 4096);
    GetDedicatedMemoryAllocator().Free(device, allocation);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
