/*
 * Exercises the block allocator on a real Vulkan device: how a request gets a block or a dedicated
 * allocation, how chunks appear, and how blocks merge and are freed, also from several threads. A
 * record with a nonzero blockHandle lies in a chunk of its memory type's pool; one with
 * blockHandle 0 has memory of its own. The tests that allocate build their own
 * BlockMemoryAllocator, because the first request for a memory type creates the pool and fixes its
 * smallest block. To count or refuse driver calls, a test swaps vkAllocateMemory in g_Vulkan for a
 * hook that forwards through a saved pointer.
 */
#include "Runtime/GfxBackends/vulkan/Memory/BlockMemoryAllocator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/Vulkan/VulkanTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using BlockMemoryAllocatorTest = test::VulkanTest;

// Static because a Vulkan entry point is a plain function pointer and cannot carry an object. Two
// live counters would share this one count, so keep one at a time.
std::atomic<int> s_AllocateMemoryCalls{0};
PFN_vkAllocateMemory s_RealAllocateMemory = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL CountingAllocateMemory(VkDevice device, const VkMemoryAllocateInfo* info,
                                                      const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory)
{
    s_AllocateMemoryCalls.fetch_add(1);
    return s_RealAllocateMemory(device, info, callbacks, memory);
}

// Counts vkAllocateMemory calls while it lives.
class AllocateMemoryCounter
{
public:
    AllocateMemoryCounter() : m_Override(g_Vulkan.vkAllocateMemory, &CountingAllocateMemory)
    {
        // The initializer list has already installed the hook, which forwards through this
        // pointer, so no vkAllocateMemory call may arrive before it is set.
        s_RealAllocateMemory = m_Override.Original();
        // Starting from zero lets a counter made inside a loop see just the calls of its own
        // iteration.
        s_AllocateMemoryCalls = 0;
    }
    int Calls() const { return s_AllocateMemoryCalls.load(); }

private:
    test::VulkanEntryPointOverride<PFN_vkAllocateMemory> m_Override;
};

VkPhysicalDeviceMemoryProperties DeviceMemoryProperties(const VKContext& context)
{
    VkPhysicalDeviceMemoryProperties properties = {};
    g_Vulkan.vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &properties);
    return properties;
}

constexpr uint32_t kMinBlock = 256;
// 0x40000 is 256 KiB, so a chunk holds 1024 blocks of kMinBlock, and kChunkCount chunks give a
// pool 32 MiB.
constexpr uint32_t kChunkSize = 0x40000;
constexpr uint32_t kChunkCount = 128;

TEST_F(BlockMemoryAllocatorTest, LavapipeHasOneCoherentHostVisibleType)
{
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    ASSERT_EQ(properties.memoryTypeCount, 1u) << "the tables below assume lavapipe's one memory type";
    // 0xF is device local, host visible, host coherent and host cached together. The tests below
    // rely on it when they expect a mapped pointer and write through it without a flush.
    EXPECT_EQ(properties.memoryTypes[0].propertyFlags, 0xFu);
}

struct RequestCase
{
    uint64_t size;
    uint64_t alignment;
    // For a block this is the size of the whole block; for a dedicated allocation it is the
    // requested size, not rounded.
    uint64_t expectedSize;
    bool expectBlock;
};

// The pool is made by a request aligned to 256; each row then asks the same allocator.
TEST_F(BlockMemoryAllocatorTest, RequestsTakeTheirPowerOfTwoBlockOrGoDedicated)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    DeviceMemoryAllocation first;
    // Stays live through all rows, so the row that asks for a whole chunk has to land in a
    // different chunk from this one.
    allocator.Allocate(first, device, properties, 64, 0, 256);
    ASSERT_TRUE(first.IsValid());
    // 100 bytes round up to the 256 minimum and 300 to 512. 0x40000 just fills a chunk, while one
    // byte more fits in none and goes dedicated. The last row would fit a 1024 block, but its
    // alignment of 512 is above the pool's smallest block of 256, and that alone sends it
    // dedicated.
    const RequestCase cases[] = {
        {100, 16, 256, true},          {300, 64, 512, true},           {256, 256, 256, true},
        {0x40000, 256, 0x40000, true}, {0x40001, 256, 0x40001, false}, {1000, 512, 1000, false},
    };
    for (const RequestCase& row : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << row.size << " alignment " << row.alignment);
        DeviceMemoryAllocation allocation;
        allocator.Allocate(allocation, device, properties, row.size, 0, row.alignment);
        ASSERT_TRUE(allocation.IsValid());
        EXPECT_EQ(allocation.size, row.expectedSize);
        EXPECT_EQ(allocation.blockHandle != 0, row.expectBlock);
        EXPECT_EQ(allocation.propertyFlags, properties.memoryTypes[0].propertyFlags);
        EXPECT_EQ(allocation.memoryTypeIndex, 0u);
        EXPECT_EQ(allocation.offset % row.alignment, 0u);
        ASSERT_NE(allocation.mapped, nullptr);
        if (row.expectBlock)
        {
            const MemoryTypePool& pool = *allocator.GetPool(0);
            // The handle gives an offset within the whole pool, so dividing by the chunk size
            // finds the chunk: pool offset 0x40000 is the start of chunk 1. allocation.offset, in
            // contrast, counts from the start of that chunk's memory, as the mapped check below
            // shows.
            const uint32_t chunkIndex = BuddyAllocator::GetOffset(static_cast<uint32_t>(allocation.blockHandle)) / kChunkSize;
            EXPECT_EQ(allocation.memory, pool.chunks[chunkIndex].memory);
            EXPECT_EQ(allocation.mapped, static_cast<uint8_t*>(pool.chunks[chunkIndex].mapped) + allocation.offset);
        }
        else
        {
            EXPECT_EQ(allocation.offset, 0u);
        }
        // The whole block is writable host memory.
        std::memset(allocation.mapped, 0x5A, allocation.size);
        // Freed in each row, so that every row meets the pool with just the first allocation in
        // it.
        allocator.Free(device, allocation);
    }
    allocator.Free(device, first);
}

// The request that creates the pool raises its smallest block from kMinBlock to its own alignment.
// Later requests inherit that: 100 bytes aligned to 16 then also take 4096 bytes, so the order of
// the two Allocate calls matters here.
TEST_F(BlockMemoryAllocatorTest, APoolMadeByA4096AlignedRequestHas4096ByteBlocks)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    DeviceMemoryAllocation first, small;
    allocator.Allocate(first, device, properties, 100, 0, 4096);
    allocator.Allocate(small, device, properties, 100, 0, 16);
    EXPECT_EQ(allocator.GetPool(0)->buddy.GetMinBlockSize(), 4096u);
    EXPECT_EQ(first.size, 4096u);
    EXPECT_EQ(small.size, 4096u);
    EXPECT_NE(small.blockHandle, 0u);
    EXPECT_FALSE(IsSameAllocation(first, small));
    allocator.Free(device, first);
    allocator.Free(device, small);
}

TEST_F(BlockMemoryAllocatorTest, ChunksAreMadeLazilyAndThe129thWholeChunkIsDedicated)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    AllocateMemoryCounter counter;
    std::vector<DeviceMemoryAllocation> allocations;
    {
        BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
        DeviceMemoryAllocation allocation;
        allocator.Allocate(allocation, device, properties, 0x40000, 0, 256);
        // Allocate writes into the same record each time, so a copy is kept for the later Free.
        allocations.push_back(allocation);
        EXPECT_EQ(counter.Calls(), 1) << "the pool's chunk 0, made at once, holds the first request";
        EXPECT_EQ(allocator.CountAllocatedChunks(0), 1u);
        // Starts at 1 because the request above already took chunk 0. Each of the 127 further
        // requests fills a chunk, so each needs a new one, which brings the driver calls to 128.
        for (uint32_t i = 1; i < kChunkCount; ++i)
        {
            allocator.Allocate(allocation, device, properties, 0x40000, 0, 256);
            ASSERT_NE(allocation.blockHandle, 0u) << i;
            allocations.push_back(allocation);
        }
        EXPECT_EQ(counter.Calls(), 128);
        EXPECT_EQ(allocator.CountAllocatedChunks(0), 128u);
        // All 128 chunks are full now, so the pool has no block to give and the request falls back
        // to a driver allocation of its own, call 129.
        allocator.Allocate(allocation, device, properties, 0x40000, 0, 256);
        EXPECT_TRUE(allocation.IsValid());
        EXPECT_EQ(allocation.blockHandle, 0u);
        EXPECT_EQ(counter.Calls(), 129);
        allocator.Free(device, allocation);
        // Freeing every block keeps the chunks.
        for (const DeviceMemoryAllocation& block : allocations)
            allocator.Free(device, block);
        EXPECT_EQ(allocator.CountAllocatedChunks(0), 128u);
        // The dedicated allocation never took a block, so the pool is empty once the 128 recorded
        // blocks are back.
        EXPECT_TRUE(allocator.GetPool(0)->buddy.AllFree());
    }
}

TEST_F(BlockMemoryAllocatorTest, FreedHalvesMergeIntoTheirParent)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    // One chunk of two minimum blocks: the parent is the whole chunk.
    BlockMemoryAllocator allocator(256, 512, 1);
    DeviceMemoryAllocation low, high, whole;
    // 200 bytes round up to 256, so this request and the next fill the 512-byte chunk between
    // them.
    allocator.Allocate(low, device, properties, 200, 0, 64);
    allocator.Allocate(high, device, properties, 200, 0, 64);
    ASSERT_NE(low.blockHandle, 0u);
    ASSERT_NE(high.blockHandle, 0u);
    // The halves start at 0 and 256. Checking the sum leaves open which of the two requests gets
    // the lower one.
    EXPECT_EQ(low.offset + high.offset, 256u);
    allocator.Allocate(whole, device, properties, 512, 0, 64);
    EXPECT_EQ(whole.blockHandle, 0u) << "both halves are taken";
    allocator.Free(device, whole);
    allocator.Free(device, low);
    allocator.Free(device, high);
    // With a single chunk in the pool, 512 bytes can come from a block again only if the two freed
    // halves were joined; otherwise this request would go dedicated like the one before.
    allocator.Allocate(whole, device, properties, 512, 0, 64);
    EXPECT_NE(whole.blockHandle, 0u);
    EXPECT_EQ(whole.offset, 0u);
    EXPECT_EQ(whole.size, 512u);
    allocator.Free(device, whole);
}

PFN_vkAllocateMemory s_AllocateBeforeRefusingChunks = nullptr;
VKAPI_ATTR VkResult VKAPI_CALL RefuseChunkSizedMemory(VkDevice device, const VkMemoryAllocateInfo* info,
                                                      const VkAllocationCallbacks* callbacks, VkDeviceMemory* memory)
{
    // Matches chunk allocations by their exact size, so a dedicated request passes through as long
    // as it is not kChunkSize bytes itself. That is why the test below asks for half a chunk.
    if (info->allocationSize == kChunkSize)
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    return s_AllocateBeforeRefusingChunks(device, info, callbacks, memory);
}

// A chunk the driver refuses: the request goes dedicated and its block goes back to the pool, so
// the address range is not lost; the chunk stays without memory.
TEST_F(BlockMemoryAllocatorTest, ARefusedChunkGivesADedicatedAllocationAndItsBlockBack)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    DeviceMemoryAllocation whole, half;
    // Fills the first chunk while the driver still accepts it, so that the next request needs a
    // second chunk.
    allocator.Allocate(whole, device, properties, kChunkSize, 0, 256);
    ASSERT_NE(whole.blockHandle, 0u);
    {
        test::VulkanEntryPointOverride<PFN_vkAllocateMemory> refuse(g_Vulkan.vkAllocateMemory, &RefuseChunkSizedMemory);
        // Must be set before the Allocate below, whose dedicated fallback is forwarded through
        // this pointer.
        s_AllocateBeforeRefusingChunks = refuse.Original();
        allocator.Allocate(half, device, properties, kChunkSize / 2, 0, 256);
    }
    ASSERT_TRUE(half.IsValid());
    EXPECT_EQ(half.blockHandle, 0u);
    EXPECT_EQ(half.size, kChunkSize / 2);
    // The refused chunk is not counted; the one chunk is the one that holds the whole block.
    EXPECT_EQ(allocator.CountAllocatedChunks(0), 1u);
    allocator.Free(device, half);
    allocator.Free(device, whole);
    // Would fail if the block reserved for the refused chunk had stayed taken, since the dedicated
    // record cannot give it back.
    EXPECT_TRUE(allocator.GetPool(0)->buddy.AllFree());
}

TEST_F(BlockMemoryAllocatorTest, ImageMemoryIsBoundFromABlock)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = VK_FORMAT_R8G8B8A8_UNORM;
    info.extent = {64, 64, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkImage image = VK_NULL_HANDLE;
    ASSERT_EQ(g_Vulkan.vkCreateImage(device, &info, nullptr, &image), VK_SUCCESS);
    // Queried here to check the result, as AllocateImageMemory is handed the image and not its
    // requirements.
    VkMemoryRequirements requirements = {};
    g_Vulkan.vkGetImageMemoryRequirements(device, image, &requirements);
    const DeviceMemoryAllocation allocation =
        AllocateImageMemory(device, properties, allocator, image, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    ASSERT_TRUE(allocation.IsValid());
    EXPECT_NE(allocation.blockHandle, 0u);
    EXPECT_GE(allocation.size, requirements.size);
    EXPECT_EQ(allocation.offset % requirements.alignment, 0u);
    // The image goes before its memory, so that no live image refers to a block that the pool may
    // hand out again.
    g_Vulkan.vkDestroyImage(device, image, nullptr);
    allocator.Free(device, allocation);
    // A null image yields an invalid record, so there is nothing to free.
    EXPECT_FALSE(AllocateImageMemory(device, properties, allocator, VK_NULL_HANDLE, 0).IsValid());
}

struct HostileCase
{
    const char* name;
    uint64_t size;
    uint32_t type;
};

TEST_F(BlockMemoryAllocatorTest, HostileRequestsAreRefusedWithAnErrorAndNoDriverCall)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    const uint64_t heapSize = properties.memoryHeaps[properties.memoryTypes[0].heapIndex].size;
    // Each row breaks one limit. All bits set is also a size that wraps to 0 when rounded up to a
    // power of two. Type 5 is past the device's single type but still inside Vulkan's array of 32
    // memory types, while type 40 is past the array itself.
    const HostileCase cases[] = {
        {"zero bytes", 0, 0},
        {"above the heap", heapSize + 1, 0},
        {"all bits set", ~uint64_t(0), 0},
        {"a type past the device's", 256, 5},
        {"a type past 32", 256, 40},
    };
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    for (const HostileCase& row : cases)
    {
        // Both allocators must refuse alike. The casts to the base class give the braced list one
        // element type, without which the loop would not compile.
        for (DeviceMemoryAllocator* candidate :
             {static_cast<DeviceMemoryAllocator*>(&allocator), static_cast<DeviceMemoryAllocator*>(&GetDedicatedMemoryAllocator())})
        {
            SCOPED_TRACE(row.name);
            AllocateMemoryCounter counter;
            test::LogCapture log;
            DeviceMemoryAllocation allocation;
            // A leftover value, so that the zero expected below proves a refusal resets the
            // record.
            allocation.offset = 99;
            candidate->Allocate(allocation, device, properties, row.size, row.type, 16);
            EXPECT_FALSE(allocation.IsValid());
            EXPECT_EQ(allocation.offset, 0u) << "the null allocation is all zero";
            EXPECT_EQ(allocation.size, 0u);
            EXPECT_EQ(counter.Calls(), 0);
            // Exactly one message for each refusal, so a second layer that logs the same failure
            // again would break this.
            EXPECT_EQ(log.Records().size(), 1u);
        }
    }
    EXPECT_EQ(allocator.GetPool(0), nullptr) << "no refused request makes a pool";
}

TEST_F(BlockMemoryAllocatorTest, FreeingARecordOfNoPoolIsLoggedAndIgnored)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, kChunkCount);
    DeviceMemoryAllocation foreign;
    // No request has been made yet, so no memory type has a pool that could own this handle. The
    // second Free uses a type index far past any array of memory types.
    foreign.blockHandle = (uint64_t(1) << 26) | 256;
    foreign.memoryTypeIndex = 3;
    {
        test::LogCapture log;
        allocator.Free(device, foreign);
        foreign.memoryTypeIndex = 1000;
        allocator.Free(device, foreign);
        EXPECT_EQ(log.Records().size(), 2u);
    }
    DeviceMemoryAllocation real;
    allocator.Allocate(real, device, properties, 100, 0, 16);
    // Copied from a live record so that the handle is the one field that is wrong. Its low part,
    // 0x3FFFF00, lies above 0x2000000, the size of all 128 chunks together.
    DeviceMemoryAllocation outside = real;
    outside.blockHandle = (uint64_t(1) << 26) | 0x3FFFF00;
    {
        test::LogCapture log;
        allocator.Free(device, outside);
        EXPECT_GE(log.Records().size(), 1u);
    }
    allocator.Free(device, real);
    // The real block can still be freed and leaves the pool empty, so the bad handle changed
    // nothing.
    EXPECT_TRUE(allocator.GetPool(0)->buddy.AllFree());
}

// Each thread fills its live blocks with its own byte and checks them before freeing: two
// threads given overlapping blocks would see each other's bytes.
TEST_F(BlockMemoryAllocatorTest, EightThreadsAllocateAndFreeDisjointBlocks)
{
    const VkDevice device = Context()->device;
    const VkPhysicalDeviceMemoryProperties properties = DeviceMemoryProperties(*Context());
    // Eight chunks are 2 MiB, while 8 threads with 16 blocks of up to 32 KiB could hold 4 MiB. The
    // pool can thus run full, and the threads may then get dedicated memory too.
    BlockMemoryAllocator allocator(kMinBlock, kChunkSize, 8);
    std::atomic<int> overlaps{0};
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 8; ++thread)
    {
        // The thread number is captured by value because the loop changes it while the threads
        // run.
        threads.emplace_back([&, thread] {
            // A fixed seed for each thread repeats its sequence of random numbers in every run;
            // what varies is how the threads interleave.
            std::mt19937 random(static_cast<uint32_t>(thread) * 7919u + 1u);
            std::vector<DeviceMemoryAllocation> live;
            // Marks run from 1 to 8, so zeroed memory never passes for a thread's own.
            const uint8_t mark = static_cast<uint8_t>(thread + 1);
            for (int step = 0; step < 400; ++step)
            {
                // Allocates about two times in three while fewer than 16 blocks are live, and
                // otherwise frees the newest, so the live set tends to stay near its limit.
                if (live.size() < 16 && (random() % 3) != 0)
                {
                    DeviceMemoryAllocation allocation;
                    allocator.Allocate(allocation, device, properties, 1 + random() % 20000, 0, 64);
                    if (!allocation.IsValid())
                        continue;
                    std::memset(allocation.mapped, mark, allocation.size);
                    live.push_back(allocation);
                }
                else if (!live.empty())
                {
                    const DeviceMemoryAllocation allocation = live.back();
                    live.pop_back();
                    const uint8_t* bytes = static_cast<const uint8_t*>(allocation.mapped);
                    // Samples every 61st byte to save time; even the smallest block of 256 bytes
                    // is read at five places.
                    for (uint64_t i = 0; i < allocation.size; i += 61)
                        overlaps += bytes[i] != mark ? 1 : 0;
                    allocator.Free(device, allocation);
                }
            }
            for (const DeviceMemoryAllocation& allocation : live)
                allocator.Free(device, allocation);
        });
    }
    // The joins must come before the checks below, which read the final count and the pool with no
    // thread still at work.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_TRUE(allocator.GetPool(0)->buddy.AllFree());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
