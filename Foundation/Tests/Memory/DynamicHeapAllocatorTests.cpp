/*
 * Exercises a heap that serves requests from an optional bucket allocator, from pools carved out
 * of system regions, or straight from the system when they are large. Most tests build a fresh
 * heap, allocate, compare addresses, header words and counters with worked-out values, free
 * everything and end in ExpectEmpty, so a leaked block or pool shows up at once. A replaceable
 * system heap records and refuses requests, which makes the failure paths repeatable. The tests on
 * the C system heap instead share one process-wide set of functions that keeps freed regions for
 * reuse. With the address sanitizer on, further tests check which bytes are poisoned.
 */
#include "Foundation/Memory/DynamicHeapAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Memory/BucketAllocator.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/Tlsf.h"
#include "Tools/TestSupport/HeapTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

#if defined(__SANITIZE_ADDRESS__)
// The first test covers compilers that define a macro for the sanitizer, the second those that
// answer through __has_feature. The feature query sits in a nested #if because a compiler without
// __has_feature could not parse the call in the same condition.
#define MORIX_TEST_POISONED_KEPT_REGIONS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORIX_TEST_POISONED_KEPT_REGIONS 1
#endif
#endif
#if defined(MORIX_TEST_POISONED_KEPT_REGIONS)
#include <sanitizer/asan_interface.h>
// Whether the sanitizer's heap holds the block allocated (GCC installs no header for it).
extern "C" int __sanitizer_get_ownership(const volatile void* pointer);
#endif

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr size_t kMegabyte = 1024 * 1024;
// With the one-megabyte pools used here this is 262144 bytes, the request size at which the heap
// turns from making a pool to asking the system.
constexpr size_t kQuarter = kMegabyte / 4;

// Built during static initialisation, in static storage, as the memory system's fallback
// heap is.
DynamicHeapAllocator s_StaticFallbackHeap(kMegabyte, 0, true, nullptr, "ALLOC_FALLBACK");

// Copying the bytes reads a header word that lies next to a block without breaking aliasing rules
// or assuming that the address is aligned for the type.
uint64_t ReadWord64(const void* address)
{
    uint64_t word;
    std::memcpy(&word, address, sizeof(word));
    return word;
}

uint32_t ReadWord32(const void* address)
{
    uint32_t word;
    std::memcpy(&word, address, sizeof(word));
    return word;
}

// Byte i must be seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, the
// values repeat only after 256 bytes, and contents moved by a smaller distance do not match.
bool IsPatterned(const void* block, size_t size, unsigned char seed)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] != static_cast<unsigned char>(seed + i * 7))
            return false;
    return true;
}

void Pattern(void* block, size_t size, unsigned char seed)
{
    unsigned char* bytes = static_cast<unsigned char*>(block);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
}

// Holds only after every block of the heap has been freed, since a single live block keeps its
// pool and the pool's reserved bytes. The peak counter is left out because it outlives the blocks.
void ExpectEmpty(const DynamicHeapAllocator& heap)
{
    EXPECT_EQ(heap.GetUsedBytes(), 0u);
    EXPECT_EQ(heap.GetReservedBytes(), 0u);
    EXPECT_EQ(heap.GetOverheadBytes(), 0u);
    EXPECT_EQ(heap.GetAllocationCount(), 0u);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

TEST(DynamicHeapAllocator, FallbackConfigurationWorksFromStaticStorage)
{
    void* block = s_StaticFallbackHeap.Allocate(300, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(s_StaticFallbackHeap.Contains(block));
    EXPECT_EQ(s_StaticFallbackHeap.GetReservedBytes(), kMegabyte);
    EXPECT_TRUE(s_StaticFallbackHeap.TryDeallocate(block));
    EXPECT_EQ(s_StaticFallbackHeap.GetReservedBytes(), 0u);

    // Building one takes nothing from the memory system.
    alignas(DynamicHeapAllocator) static unsigned char storage[sizeof(DynamicHeapAllocator)];
    // The count is taken before the heap is built and compared right after, so an allocation made
    // by the constructor through the memory system's fallback heap would show as a difference.
    AllocatorBase* bootstrap = GetMemorySystem().GetFallbackHeap();
    const uint32_t before = bootstrap->GetAllocationCount();
    DynamicHeapAllocator* heap = new (storage) DynamicHeapAllocator(kMegabyte, 0, true, nullptr, "ALLOC_FALLBACK");
    EXPECT_EQ(bootstrap->GetAllocationCount(), before);
    EXPECT_STREQ(heap->GetName(), "ALLOC_FALLBACK");
    EXPECT_TRUE(heap->IsLocking());
    EXPECT_EQ(heap->GetSmallPoolThreshold(), 0u);
    EXPECT_EQ(heap->GetPoolSize(), kMegabyte);
    // Placement new took no memory, so the destructor is called directly and the static storage is
    // not freed.
    heap->~DynamicHeapAllocator();
}

// Below 512 the step is 16 bytes, with 24 as the smallest block. From there it is a thirty-second
// of the power of two at or below the size: 5000 lies between 4096 and 8192, the step is 128, and
// 40 * 128 gives 5120. A stricter alignment also rounds the size up to its own multiple, which
// takes 100 at alignment 64 to 128.
TEST(DynamicHeapAllocator, RequestsRoundToAThirtySecondOfTheirMagnitude)
{
    struct Case
    {
        size_t size;
        size_t alignment;
        size_t blockSize;
    };
    const Case cases[] = {
        // clang-format off
        {1, 16, 24},      {24, 16, 32},     {33, 16, 48},     {64, 16, 64},     {65, 16, 80},       {100, 16, 112},
        {100, 64, 128},   {130, 16, 144},   {1000, 16, 1008}, {1025, 16, 1056}, {5000, 16, 5120},   {100, 1, 112},
        // clang-format on
        {0, 16, 24},
    };
    for (const Case& c : cases)
    {
        // A new heap for each case means that the used bytes are those of one block and can be
        // compared with the block size directly.
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
        void* block = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr) << c.size;
        // An alignment below 16 is raised to 16, so the case with alignment 1 is still checked
        // against 16.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % std::max<size_t>(c.alignment, 16), 0u) << c.size << " " << c.alignment;
        EXPECT_EQ(heap.GetBlockSize(block), c.blockSize) << c.size << " " << c.alignment;
        EXPECT_EQ(heap.GetUsedBytes(), c.blockSize) << c.size;
        heap.Deallocate(block);
        ExpectEmpty(heap);
    }
}

// The requested size decides, before rounding: 262143 would round up to 262144, yet it still gets
// a pool, while a request of exactly 262144 goes to the system.
TEST(DynamicHeapAllocator, QuarterOfThePoolSizeDecidesBetweenPoolAndSystem)
{
    struct Case
    {
        size_t size;
        bool fromPool;
    };
    const Case cases[] = {{kQuarter - 16, true},  {kQuarter - 1, true}, {kQuarter, false},
                          {kMegabyte - 1, false}, {kMegabyte, false},   {4 * kMegabyte, false}};
    for (const Case& c : cases)
    {
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
        void* block = heap.Allocate(c.size, 16);
        ASSERT_NE(block, nullptr) << c.size;
        EXPECT_EQ(heap.GetPoolCount(), c.fromPool ? 1 : 0) << c.size;
        // A pool reserves its whole region whatever the request, while a large block reserves just
        // the bytes asked for. Its extra 16 + 7 bytes for alignment and header are counted as
        // overhead instead.
        EXPECT_EQ(heap.GetReservedBytes(), c.fromPool ? kMegabyte : c.size) << c.size;
        EXPECT_EQ(heap.GetOverheadBytes(), c.fromPool ? 0u : 16u + 7u) << c.size;
        EXPECT_GE(heap.GetBlockSize(block), c.size) << c.size;
        Pattern(block, c.size, 3);
        EXPECT_TRUE(IsPatterned(block, c.size, 3));
        heap.Deallocate(block);
        ExpectEmpty(heap);
    }
}

TEST(DynamicHeapAllocator, QuarterPoolRequestTriesOnlyTheFirstPool)
{
    // Two pools, the first nearly full and the second with room for a quarter pool.
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    std::vector<void*> blocks;
    // Each 250000 rounds to 62 * 4096 = 253952 bytes. Four of them take 1015808 of a pool's
    // 1048576 bytes and a fifth does not fit, so eight blocks fill two pools.
    for (int i = 0; i < 8; ++i)
        blocks.push_back(heap.Allocate(250000, 16));
    ASSERT_EQ(heap.GetPoolCount(), 2);
    // Two neighbours in the older pool, now second in the list, make room for a quarter.
    heap.Deallocate(blocks[0]);
    // Freeing both neighbours leaves one gap of about 507904 bytes, ample for a quarter pool. The
    // other two blocks stay live, so the pool is not given back.
    heap.Deallocate(blocks[1]);
    const uint64_t reserved = heap.GetReservedBytes();
    ASSERT_EQ(reserved, 2 * kMegabyte);

    void* quarter = heap.Allocate(kQuarter, 16);
    ASSERT_NE(quarter, nullptr);
    // The growth by exactly a quarter shows that the block came from the system, although the
    // older pool had room for it.
    EXPECT_EQ(heap.GetReservedBytes(), reserved + kQuarter);
    // The word before a large block holds its size doubled with the low bit set, here 262144 * 2 +
    // 1 = 524289.
    EXPECT_EQ(ReadWord64(static_cast<char*>(quarter) - 8), uint64_t(kQuarter) * 2 + 1);

    void* belowQuarter = heap.Allocate(kQuarter - 1, 16);
    ASSERT_NE(belowQuarter, nullptr);
    // One byte less and the older pool is used: neither the reserved bytes nor the number of pools
    // changes.
    EXPECT_EQ(heap.GetReservedBytes(), reserved + kQuarter);
    EXPECT_EQ(heap.GetPoolCount(), 2);

    heap.Deallocate(quarter);
    heap.Deallocate(belowQuarter);
    for (size_t i = 2; i < blocks.size(); ++i)
        heap.Deallocate(blocks[i]);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, FreeingTheLastBlockOfAPoolGivesItsRegionBack)
{
    test::TestSystemHeap system;
    {
        // The heap lives in an inner scope so that it is destroyed before the system heap whose
        // functions it calls.
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP", system.Functions());
        void* first = heap.Allocate(1000, 16);
        void* second = heap.Allocate(5000, 16);
        EXPECT_EQ(heap.GetPoolCount(), 1);
        EXPECT_EQ(system.LiveBlocks(), 2u); // the region and its record
        heap.Deallocate(first);
        // The second block is still live, so the region stays. Freeing that one returns the region
        // and its record together.
        EXPECT_EQ(heap.GetReservedBytes(), kMegabyte);
        heap.Deallocate(second);
        EXPECT_EQ(heap.GetReservedBytes(), 0u);
        EXPECT_EQ(system.LiveBlocks(), 0u);
        ExpectEmpty(heap);
    }
}

// The kept regions belong to the functions, not to a heap, so they carry over from one test to the
// next. Requests here are made in an order that leaves the region just freed as the one to be
// handed out.
TEST(DynamicHeapAllocator, CSystemHeapKeepsAGivenBackRegionForTheNextOfItsSize)
{
    const SystemHeapFunctions& system = GetCSystemHeapFunctions();
    const size_t regionSize = 4 * kMegabyte;
    unsigned char* region = static_cast<unsigned char*>(system.allocate(regionSize, 16, system.userData));
    ASSERT_NE(region, nullptr);
    // Filling the region touches all its pages before it is given back, so it is kept in a used
    // state.
    std::memset(region, 0x5a, regionSize);
    system.free(region, system.userData);

    // Much larger than the kept region: not served from it.
    unsigned char* larger = static_cast<unsigned char*>(system.allocate(2 * regionSize, 16, system.userData));
    ASSERT_NE(larger, nullptr);
    EXPECT_NE(larger, region);

    // The same size again: the kept region, whole and writable to its end.
    unsigned char* again = static_cast<unsigned char*>(system.allocate(regionSize, 16, system.userData));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, region);
    again[0] = 1;
    // Writing the first and the last byte shows that the region came back at its full length.
    again[regionSize - 1] = 2;
    EXPECT_EQ(again[0] + again[regionSize - 1], 3);
    system.free(again, system.userData);
    system.free(larger, system.userData);

    // Small blocks are never kept; a kept region is never handed out misaligned.
    void* aligned = system.allocate(regionSize, 1 << 16, system.userData);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % (1 << 16), 0u);
    system.free(aligned, system.userData);
}

// A region given back twice is kept once: two later requests get two blocks, not one
// block twice.
TEST(DynamicHeapAllocator, CSystemHeapReportsARegionFreedTwiceAndKeepsItOnce)
{
    const SystemHeapFunctions& system = GetCSystemHeapFunctions();
    const size_t regionSize = 3 * kMegabyte;
    void* region = system.allocate(regionSize, 16, system.userData);
    ASSERT_NE(region, nullptr);
    system.free(region, system.userData);
    {
        // The capture covers just the second free, so the message cannot have come from the first.
        test::LogCapture capture;
        system.free(region, system.userData);
        EXPECT_TRUE(capture.Contains("freed twice"));
    }
    // Both requests are held at once. Had the region been kept twice, the second request would
    // return the same address as the first, and the fills below would overwrite each other.
    void* first = system.allocate(regionSize, 16, system.userData);
    void* second = system.allocate(regionSize, 16, system.userData);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first, region);
    EXPECT_NE(second, first);
    std::memset(first, 1, regionSize);
    std::memset(second, 2, regionSize);
    EXPECT_EQ(static_cast<unsigned char*>(first)[regionSize - 1], 1);
    system.free(second, system.userData);
    system.free(first, system.userData);
}

#if defined(MORIX_TEST_POISONED_KEPT_REGIONS)
// A given-back region stays allocated in the sanitizer's heap while it is kept, so it is
// poisoned until it is handed out again, and then only the bytes asked for become usable.
TEST(DynamicHeapAllocator, CSystemHeapPoisonsAKeptRegionUntilItIsTakenAgain)
{
    const SystemHeapFunctions& system = GetCSystemHeapFunctions();
    const size_t regionSize = 4 * kMegabyte;
    unsigned char* region = static_cast<unsigned char*>(system.allocate(regionSize, 16, system.userData));
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(__asan_region_is_poisoned(region, regionSize), nullptr);
    std::memset(region, 0x5a, regionSize);
    system.free(region, system.userData);
    // The call returns the address of the first poisoned byte, or null if there is none. A result
    // equal to the region proves only that its first byte is poisoned, which is why the middle and
    // the last byte are tested as well.
    EXPECT_EQ(__asan_region_is_poisoned(region, regionSize), region);
    EXPECT_TRUE(__asan_address_is_poisoned(region + regionSize / 2));
    EXPECT_TRUE(__asan_address_is_poisoned(region + regionSize - 1));

    // A smaller request served from it: its own bytes usable to the end, the rest of the
    // region still poisoned, as past the end of a fresh block.
    const size_t smaller = regionSize - 64 * 1024;
    unsigned char* again = static_cast<unsigned char*>(system.allocate(smaller, 16, system.userData));
    ASSERT_EQ(again, region);
    EXPECT_EQ(__asan_region_is_poisoned(again, smaller), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(again + smaller));
    std::memset(again, 0x33, smaller);
    EXPECT_EQ(again[smaller - 1], 0x33);

    // Given back again, the whole region is poisoned; taken whole, all of it is usable.
    system.free(again, system.userData);
    // The block was taken at the smaller size but is poisoned over the full region again, so the
    // region's real length must survive the shorter use. Taking all 4 MB next confirms it.
    EXPECT_EQ(__asan_region_is_poisoned(region, regionSize), region);
    unsigned char* whole = static_cast<unsigned char*>(system.allocate(regionSize, 16, system.userData));
    ASSERT_EQ(whole, region);
    EXPECT_EQ(__asan_region_is_poisoned(whole, regionSize), nullptr);
    system.free(whole, system.userData);
}

// The oldest kept regions go to the C library once the newer ones fill the slots or the
// budget; what is still kept stays poisoned.
TEST(DynamicHeapAllocator, CSystemHeapHandsEvictedRegionsBackUnpoisonedToTheCLibrary)
{
    const SystemHeapFunctions& system = GetCSystemHeapFunctions();
    // These are addresses of blocks already freed. They are used to ask the sanitizer about them
    // and are never read through.
    std::vector<void*> given;
    void* first = system.allocate(kMegabyte, 16, system.userData);
    ASSERT_NE(first, nullptr);
    system.free(first, system.userData);
    ASSERT_TRUE(__sanitizer_get_ownership(first));
    // The number of slots and the budget are not assumed: the loop stops as soon as the first
    // region has left the sanitizer's heap. The bound of 1000 ends the test if that never happens,
    // and the check after the loop then fails.
    for (int i = 0; i < 1000 && __sanitizer_get_ownership(first); ++i)
    {
        // Each a little larger than any kept one, so none of them is served from the list.
        void* block = system.allocate(kMegabyte + (i + 1) * 4096, 16, system.userData);
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x11, kMegabyte);
        system.free(block, system.userData);
        given.push_back(block);
    }
    EXPECT_FALSE(__sanitizer_get_ownership(first));
    ASSERT_FALSE(given.empty());
    // The block freed last is the newest one kept, so it is still allocated in the sanitizer's
    // view and poisoned, unlike the evicted first one.
    EXPECT_TRUE(__sanitizer_get_ownership(given.back()));
    EXPECT_TRUE(__asan_address_is_poisoned(given.back()));
}

// A read of a given-back block through the heap's own paths, a large block and a block of a
// pool whose region went back with its last block, is a sanitizer report.
TEST(DynamicHeapAllocatorDeathTest, AReadOfAKeptRegionIsReported)
{
    // The threadsafe style starts the test binary again for the child instead of continuing from a
    // fork of the running process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // 2 MB is above the quarter of the pool size and goes to the system directly. The 64-byte
    // block is the last of its pool, so freeing it gives the whole region back. Both end up inside
    // a kept region.
    for (const size_t size : {2 * kMegabyte, size_t(64)})
    {
        SCOPED_TRACE(size);
        // The expected text matters: use-after-poison is the report for memory poisoned by hand,
        // whereas a region already freed to the C library would be reported as a use after free.
        // The volatile pointer keeps the stale read in the program.
        EXPECT_DEATH(
            {
                DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
                char* block = static_cast<char*>(heap.Allocate(size, 16));
                std::memset(block, 7, size);
                heap.Deallocate(block);
                const volatile char* stale = block;
                std::fprintf(stderr, "read %d\n", stale[size / 2]);
                std::exit(0);
            },
            "use-after-poison");
    }
}

// A block freed into a pool that stays in use, or into the bucket allocator, is poisoned too:
// a stale read or write of it is reported, while its neighbours and a new block stay usable.
TEST(DynamicHeapAllocatorDeathTest, AStaleUseOfABlockFreedIntoALivePoolOrBucketIsReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        size_t size;
        size_t alignment;
        bool write;
    };
    // A bucket block (past its list link), small- and main-pool blocks, an aligned one.
    for (const Case c : {Case{24, 16, false}, Case{100, 16, true}, Case{3000, 16, false}, Case{5000, 256, true}})
    {
        SCOPED_TRACE(c.size);
        // The neighbours stay live, so the pool does too, and writing them after the free shows
        // that the poison stops at the block's borders. Taking and freeing the size once more
        // checks that reuse opens the memory and that the second free closes it again. The stale
        // access hits the last byte of the block, and in the write cases the report comes before
        // the read is reached.
        EXPECT_DEATH(
            {
                BucketAllocator bucket("TEST_BUCKET", 16, 8, 4 * 1024 * 1024, 1);
                DynamicHeapAllocator heap(kMegabyte, 1024, false, &bucket, "TEST_HEAP");
                char* before = static_cast<char*>(heap.Allocate(c.size, c.alignment));
                char* block = static_cast<char*>(heap.Allocate(c.size, c.alignment));
                char* after = static_cast<char*>(heap.Allocate(c.size, c.alignment));
                std::memset(block, 7, c.size);
                heap.Deallocate(block);
                std::memset(before, 1, c.size);
                std::memset(after, 2, c.size);
                char* again = static_cast<char*>(heap.Allocate(c.size, c.alignment));
                std::memset(again, 3, c.size);
                heap.Deallocate(again);
                volatile char* stale = block + c.size - 1;
                if (c.write)
                    *stale = 9;
                std::fprintf(stderr, "reached %d\n", *stale);
                std::exit(0);
            },
            "use-after-poison");
    }
}

// A block resized in place opens what it grows into and poisons the tail it gives up.
TEST(DynamicHeapAllocator, ABlockResizedInPlaceIsUsableExactlyToItsNewEnd)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    // The anchor is taken first, so it lies in front and leaves the space behind the next block
    // free for growth. It also keeps the pool alive after that block is freed, so the poison
    // tested at the end is that of a live pool.
    char* anchor = static_cast<char*>(heap.Allocate(64, 16));
    char* block = static_cast<char*>(heap.Allocate(400, 16));
    ASSERT_NE(block, nullptr);
    char* grown = static_cast<char*>(heap.Reallocate(block, 2000, 16));
    ASSERT_EQ(grown, block) << "the free space behind the block serves the growth";
    // The block may be larger than the 2000 bytes asked for, and everything up to its rounded size
    // must be usable, so the checks run to the block size.
    const size_t grownSize = heap.GetBlockSize(grown);
    EXPECT_EQ(__asan_region_is_poisoned(grown, grownSize), nullptr);
    std::memset(grown, 5, grownSize);

    char* shrunk = static_cast<char*>(heap.Reallocate(grown, 100, 16));
    ASSERT_EQ(shrunk, grown);
    const size_t shrunkSize = heap.GetBlockSize(shrunk);
    // The margin of 64 bytes makes sure that the shrink really gave up a tail. Otherwise the last
    // byte of the grown block could still belong to the shrunk one.
    ASSERT_LT(shrunkSize + 64, grownSize);
    EXPECT_EQ(__asan_region_is_poisoned(shrunk, shrunkSize), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(shrunk + grownSize - 1));
    heap.Deallocate(shrunk);
    EXPECT_TRUE(__asan_address_is_poisoned(shrunk));
    heap.Deallocate(anchor);
    ExpectEmpty(heap);
}
#endif

// An empty range counts as zero, since all_of is true when there is nothing to test.
bool IsZero(const void* block, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    return std::all_of(bytes, bytes + size, [](unsigned char byte) { return byte == 0; });
}

TEST(DynamicHeapAllocator, ZeroedBlocksAreZeroWhereverTheyComeFromAndCountAsOthers)
{
    // Each size is first taken, dirtied and freed, so that the zeroed request gets the same
    // memory back where the heap reuses it: a small-pool block, a main-pool block, a large
    // block from a system heap whose blocks are never clean, and a large block from the C
    // heap, which keeps a freed region of that size, dirty, for the next request.
    struct Case
    {
        size_t size;
        size_t alignment;
        bool cSystemHeap;
    };
    // With a threshold of 1024 and a pool of 1 MB, 100 comes from the small pool, both requests of
    // 40000 from the main pool, and 2 MB and more from the system, which is above the 256 KB
    // limit.
    const Case cases[] = {{100, 16, false},           {40000, 16, false},         {40000, 256, false},
                          {2 * kMegabyte, 16, false}, {2 * kMegabyte, 64, false}, {4 * kMegabyte, 16, true}};
    for (const Case& c : cases)
    {
        test::TestSystemHeap system;
        // The test system heap fills its blocks with this byte, so a heap that took fresh system
        // memory to be zero would fail the check.
        system.fillByte = 0xA5;
        DynamicHeapAllocator heap(kMegabyte, 1024, false, nullptr, "TEST_HEAP",
                                  c.cSystemHeap ? GetCSystemHeapFunctions() : system.Functions());
        // Keep a block in each pool list, so that freeing the dirty block keeps its pool.
        void* smallAnchor = heap.Allocate(16, 16);
        void* mainAnchor = heap.Allocate(2000, 16);
        void* dirty = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(dirty, nullptr) << c.size;
        std::memset(dirty, 0xFF, c.size);
        // Both counters are read while the ordinary block is live. The zeroed request of the same
        // size must bring them back to these exact values, so zeroing may not cost extra bytes.
        const uint64_t usedByOrdinary = heap.GetUsedBytes();
        const uint64_t reservedWithOrdinary = heap.GetReservedBytes();
        heap.Deallocate(dirty);

        void* zeroed = heap.AllocateZeroed(c.size, c.alignment);
        ASSERT_NE(zeroed, nullptr) << c.size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(zeroed) % c.alignment, 0u) << c.size;
        EXPECT_TRUE(IsZero(zeroed, c.size)) << c.size << " " << c.alignment;
        EXPECT_EQ(heap.GetUsedBytes(), usedByOrdinary) << c.size;
        EXPECT_EQ(heap.GetReservedBytes(), reservedWithOrdinary) << c.size;
        EXPECT_GE(heap.GetBlockSize(zeroed), c.size);
        heap.Deallocate(zeroed);
        heap.Deallocate(smallAnchor);
        heap.Deallocate(mainAnchor);
        ExpectEmpty(heap);
    }
}

TEST(DynamicHeapAllocator, LargeBlocksCarryPaddingAndHeader)
{
    const size_t alignments[] = {16, 32, 64, 256, 4096};
    for (size_t alignment : alignments)
    {
        test::TestSystemHeap system;
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP", system.Functions());
        // The odd 3 bytes show that a large block keeps its exact size: the block size checked
        // below is 2097155, with no rounding.
        const size_t size = 2 * kMegabyte + 3;
        unsigned char* block = static_cast<unsigned char*>(heap.Allocate(size, alignment));
        ASSERT_NE(block, nullptr);
        // The raw block is looked up by the exact size expected of it, so a different amount of
        // extra bytes gives null here.
        const unsigned char* raw = static_cast<const unsigned char*>(system.LastBlockOfSize(size + alignment + 7));
        ASSERT_NE(raw, nullptr) << alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment;

        // The padding puts the byte after the 8-byte header on the alignment. With alignment 64
        // and a raw address 16 past a multiple of 64, it is 64 - 23 - 1 = 40, and the block starts
        // at raw + 48. For a raw block aligned to 16 the padding is at least 8, which leaves room
        // for its own 4-byte length at the end.
        const size_t padding = alignment - ((reinterpret_cast<uintptr_t>(raw) + 7) & (alignment - 1)) - 1;
        EXPECT_EQ(block, raw + padding + 8) << alignment;
        EXPECT_EQ(ReadWord64(block - 8), uint64_t(size) * 2 + 1) << alignment;
        EXPECT_EQ(ReadWord32(block - 12), padding) << alignment;
        // Every padding byte in front of the stored length must be 0xAA. The count has to equal
        // the distance from the raw start to the length field, which is 4 bytes in the 16-byte
        // case.
        EXPECT_EQ(std::count(raw, static_cast<const unsigned char*>(block) - 12, 0xAA), block - 12 - raw) << alignment;
        if (alignment == 16)
        {
            // From a 16-byte-aligned raw block: four padding bytes, the length 8, the header.
            EXPECT_EQ(block, raw + 16);
            EXPECT_EQ(ReadWord32(raw), 0xAAAAAAAAu);
            EXPECT_EQ(ReadWord32(raw + 4), 8u);
        }
        EXPECT_EQ(heap.GetBlockSize(block), size);
        EXPECT_EQ(heap.GetUsedBytes(), size);
        EXPECT_EQ(heap.GetOverheadBytes(), alignment + 7);
        std::memset(block, 0x11, size);
        heap.Deallocate(block);
        EXPECT_EQ(system.LiveBlocks(), 0u);
        ExpectEmpty(heap);
    }
}

TEST(DynamicHeapAllocator, LargeAllocationProbesFourTimesThenGivesUp)
{
    test::TestSystemHeap system;
    // Five megabytes are refused on every try, while the heap's small requests would still be
    // granted.
    system.refuse = [](size_t size, int) { return size > 4 * kMegabyte; };
    DynamicHeapAllocator heap(kMegabyte, 0, true, nullptr, "TEST_HEAP", system.Functions());
    test::ConsoleLineCapture console;
    EXPECT_EQ(heap.Allocate(5 * kMegabyte, 16), nullptr);
    const std::vector<std::string> expected = {
        "DynamicHeapAllocator allocation probe 1 failed - Could not get memory for large allocation 5242880.\n",
        "DynamicHeapAllocator allocation probe 2 failed - Could not get memory for large allocation 5242880.\n",
        "DynamicHeapAllocator allocation probe 3 failed - Could not get memory for large allocation 5242880.\n",
        "DynamicHeapAllocator allocation probe 4 failed - Could not get memory for large allocation 5242880.\n",
        "DynamicHeapAllocator out of memory - Could not get memory for large allocation 5242880!\n",
    };
    EXPECT_EQ(console.Lines(), expected);
    // One request for each line: four probes and the one that ends in the out of memory message.
    // No record is asked for, because no raw block was ever granted.
    EXPECT_EQ(system.Requests().size(), 5u);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, LargeAllocationRecoversAfterFailedTries)
{
    struct Case
    {
        const char* name;
        std::function<bool(size_t, int)> refuse;
        size_t probes;
    };
    const size_t size = 2 * kMegabyte;
    // The index counts the requests to the system from zero. A raw block is the size plus 16 + 7 =
    // 23 bytes, so the first case refuses requests 0 and 1 and succeeds on the third. In the
    // second, request 0 is the raw block and request 1 its record.
    const Case cases[] = {
        {"two refused raw blocks", [=](size_t bytes, int index) { return bytes == size + 23 && index < 2; }, 2},
        // The record after the first raw block is refused: the raw block goes back.
        {"a refused record", [](size_t, int index) { return index == 1; }, 1},
    };
    for (const Case& c : cases)
    {
        test::TestSystemHeap system;
        system.refuse = c.refuse;
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP", system.Functions());
        test::ConsoleLineCapture console;
        void* block = heap.Allocate(size, 16);
        ASSERT_NE(block, nullptr) << c.name;
        EXPECT_EQ(console.Lines().size(), c.probes) << c.name;
        // Just the raw block and its record may be live. A raw block left over from the failed try
        // would make it three.
        EXPECT_EQ(system.LiveBlocks(), 2u) << c.name;
        heap.Deallocate(block);
        EXPECT_EQ(system.LiveBlocks(), 0u) << c.name;
    }
}

TEST(DynamicHeapAllocator, RefusedRegionsAreHalvedDownToTwiceTheRequest)
{
    struct Case
    {
        size_t request;
        size_t largestRegionGranted;
        std::vector<size_t> regionsAsked;
        bool fromPool;
    };
    // Halving stops before a region would be smaller than twice the request. For 100000 the limit
    // is 200000, so 262144 is still asked for and 131072 is not. For 200000 the limit is 400000,
    // so 524288 is the last. With no region granted, the request becomes a large block although it
    // is below a quarter of the pool size.
    const Case cases[] = {
        {1000, kMegabyte / 4, {kMegabyte, kMegabyte / 2, kMegabyte / 4}, true},
        {100000, 0, {kMegabyte, kMegabyte / 2, kMegabyte / 4}, false},
        {200000, 0, {kMegabyte, kMegabyte / 2}, false},
    };
    for (const Case& c : cases)
    {
        test::TestSystemHeap system;
        const size_t granted = c.largestRegionGranted;
        // Regions are the power-of-two requests; records and large blocks are not refused.
        system.refuse = [granted](size_t bytes, int) { return (bytes & (bytes - 1)) == 0 && bytes >= 4096 && bytes > granted; };
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP", system.Functions());
        void* block = heap.Allocate(c.request, 16);
        ASSERT_NE(block, nullptr) << c.request;
        std::vector<size_t> requests = system.Requests();
        // Cuts off the requests that follow the regions, for the record or the large block. If
        // there were fewer requests than expected, the added zeros would make the comparison fail.
        requests.resize(c.regionsAsked.size());
        EXPECT_EQ(requests, c.regionsAsked) << c.request;
        EXPECT_EQ(heap.GetPoolCount(), c.fromPool ? 1 : 0) << c.request;
        // A pool reserves the region actually granted, here 262144 bytes, and not the pool size
        // the heap was set up with.
        EXPECT_EQ(heap.GetReservedBytes(), c.fromPool ? granted : c.request) << c.request;
        heap.Deallocate(block);
        ExpectEmpty(heap);
    }
}

TEST(DynamicHeapAllocator, SizeOverflowIsRefusedWithACoreError)
{
    struct Case
    {
        size_t size;
        size_t alignment;
    };
    // The first two wrap when the alignment and 7 more bytes are added: SIZE_MAX - 8 + 23 comes
    // out as 14, and SIZE_MAX - 4096 + 4103 as 6. The third lies 4096 below the top and has room
    // for its 23 bytes, yet it must be refused too.
    const Case cases[] = {{SIZE_MAX - 8, 16}, {SIZE_MAX - 4096, 4096}, {0xFFFFFFFFFFFFF000ull, 16}};
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    for (const Case& c : cases)
    {
        // A capture for each case keeps the count of records at one.
        test::LogCapture capture;
        EXPECT_EQ(heap.Allocate(c.size, c.alignment), nullptr) << c.size;
        const std::vector<test::CapturedRecord> records = capture.Records();
        ASSERT_EQ(records.size(), 1u) << c.size;
        EXPECT_EQ(records[0].message, "Size overflow in allocator.");
        EXPECT_EQ(records[0].mode, 0x11);
    }
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, ReallocationKeepsTheContentsAcrossEveryKindOfBlock)
{
    struct Case
    {
        const char* name;
        size_t from;
        size_t to;
        size_t alignment;
    };
    const Case cases[] = {
        // clang-format off
        {"pool grows", 1000, 20000, 16},     {"pool shrinks", 20000, 100, 16},       {"pool to large", 5000, 3 * kMegabyte, 16},
        {"large to pool", 3 * kMegabyte, 4000, 16}, {"large grows", 2 * kMegabyte, 3 * kMegabyte, 16}, {"pool realigns", 1000, 1000, 4096},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
        // The neighbour keeps the first pool in use while the block moves, and it gives the
        // counters a second block to keep track of.
        void* neighbour = heap.Allocate(64, 16);
        void* block = heap.Allocate(c.from, 16);
        ASSERT_NE(block, nullptr) << c.name;
        Pattern(block, c.from, 9);
        void* resized = heap.Reallocate(block, c.to, c.alignment);
        ASSERT_NE(resized, nullptr) << c.name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(resized) % c.alignment, 0u) << c.name;
        // Only the common part of both sizes is promised: the first 1000 bytes when 1000 grows to
        // 20000, the first 100 when 20000 shrinks to 100.
        EXPECT_TRUE(IsPatterned(resized, std::min(c.from, c.to), 9)) << c.name;
        EXPECT_GE(heap.GetBlockSize(resized), c.to) << c.name;
        EXPECT_EQ(heap.GetAllocationCount(), 2u) << c.name;
        // The sum must match exactly, so an old block left allocated after a move, or counted
        // twice, would be noticed.
        EXPECT_EQ(heap.GetUsedBytes(), heap.GetBlockSize(neighbour) + heap.GetBlockSize(resized)) << c.name;
        EXPECT_TRUE(heap.CheckConsistency()) << c.name;
        // Writing the whole new size and then freeing shows that the block is usable to its end,
        // beyond the bytes that were copied.
        Pattern(resized, c.to, 1);
        heap.Deallocate(resized);
        heap.Deallocate(neighbour);
        ExpectEmpty(heap);
    }
}

// A null block makes reallocation a plain allocation, and a size of zero frees the block and
// returns null, which is not a failure in that case.
TEST(DynamicHeapAllocator, ReallocationEdgeRequests)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    void* block = heap.Reallocate(nullptr, 100, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    EXPECT_EQ(heap.Reallocate(block, 0, 16), nullptr);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, FailedReallocationLeavesTheOldBlock)
{
    test::TestSystemHeap system;
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP", system.Functions());
    void* block = heap.Allocate(3000, 16);
    Pattern(block, 3000, 5);
    // Refusal starts after the block exists, so its pool is there and only the move to 8 MB fails.
    system.refuse = [](size_t, int) { return true; };
    test::ConsoleLineCapture console;
    EXPECT_EQ(heap.Reallocate(block, 8 * kMegabyte, 16), nullptr);
    // The four probes and the final message, as for a plain large allocation.
    EXPECT_EQ(console.Lines().size(), 5u);
    EXPECT_TRUE(heap.Contains(block));
    EXPECT_TRUE(IsPatterned(block, 3000, 5));
    EXPECT_TRUE(heap.CheckConsistency());
    heap.Deallocate(block);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, SmallRequestsGetPoolsOfTheirOwn)
{
    struct Case
    {
        size_t size;
        bool small;
    };
    // 1000 rounds to 1008, below the threshold; 1009 rounds to 1024, which is not.
    const Case cases[] = {{16, true}, {1000, true}, {1009, false}, {5000, false}};
    DynamicHeapAllocator heap(kMegabyte, 1024, false, nullptr, "TEST_HEAP");
    // One anchor in each list creates both pools before the cases run and keeps them alive, so a
    // case that added a pool would change the count of 2.
    void* smallAnchor = heap.Allocate(100, 16);
    void* mainAnchor = heap.Allocate(2000, 16);
    ASSERT_EQ(heap.GetPoolCount(), 2);
    TlsfControl* controls[2];
    ASSERT_EQ(heap.CollectPoolControls(controls, 2), 2); // small list first

    for (const Case& c : cases)
    {
        void* block = heap.Allocate(c.size, 16);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(heap.GetPoolCount(), 2) << c.size;
        // The block lies in the pool of its anchor: same region, within one megabyte.
        const void* anchor = c.small ? smallAnchor : mainAnchor;
        const void* other = c.small ? mainAnchor : smallAnchor;
        const intptr_t distance = static_cast<const char*>(block) - static_cast<const char*>(anchor);
        const intptr_t otherDistance = static_cast<const char*>(block) - static_cast<const char*>(other);
        EXPECT_LT(std::abs(distance), static_cast<intptr_t>(kMegabyte)) << c.size;
        // The two regions may lie next to each other, so a block can be within a megabyte of both
        // anchors. In that situation it has to be nearer to the anchor of its own pool.
        EXPECT_TRUE(std::abs(otherDistance) >= static_cast<intptr_t>(kMegabyte) || std::abs(distance) < std::abs(otherDistance)) << c.size;
        heap.Deallocate(block);
    }
    heap.Deallocate(smallAnchor);
    heap.Deallocate(mainAnchor);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, ForeignPointersAreRefusedAndChangeNothing)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    void* own = heap.Allocate(500, 16);
    void* large = heap.Allocate(2 * kMegabyte, 16);
    DynamicHeapAllocator otherHeap(kMegabyte, 0, false, nullptr, "TEST_OTHER_HEAP");
    void* foreign = otherHeap.Allocate(500, 16);
    int onTheStack = 0;
    const uint64_t used = heap.GetUsedBytes();

    // A block of another heap, an address on the stack, and an address 16 bytes into one of this
    // heap's own large blocks: for a large block just its start is accepted.
    const void* pointers[] = {foreign, &onTheStack, static_cast<char*>(large) + 16};
    for (const void* pointer : pointers)
    {
        EXPECT_FALSE(heap.Contains(pointer));
        EXPECT_EQ(heap.GetBlockSize(pointer), 0u);
        EXPECT_FALSE(heap.TryDeallocate(const_cast<void*>(pointer)));
        test::LogCapture capture;
        // TryDeallocate reports a foreign pointer through its result, while Deallocate has no
        // result and logs an error instead.
        heap.Deallocate(const_cast<void*>(pointer));
        EXPECT_TRUE(capture.Contains("is not a block of this heap"));
        EXPECT_EQ(heap.Reallocate(const_cast<void*>(pointer), 50, 16), nullptr);
    }
    // Null counts as freed successfully, although the heap does not contain it.
    EXPECT_TRUE(heap.TryDeallocate(nullptr));
    EXPECT_FALSE(heap.Contains(nullptr));
    EXPECT_EQ(heap.GetUsedBytes(), used);
    EXPECT_EQ(heap.GetAllocationCount(), 2u);
    EXPECT_TRUE(heap.CheckConsistency());
    heap.Deallocate(own);
    heap.Deallocate(large);
    // The foreign block is still intact in its own heap, so freeing it there must work after all
    // the refused calls.
    otherHeap.Deallocate(foreign);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, DoubleFreeOfAPoolBlockIsReportedAndIgnored)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    // Without this block the first free would empty the pool and give its region back, and the
    // second free would be of a pointer the heap no longer knows.
    void* keep = heap.Allocate(100, 16);
    void* block = heap.Allocate(100, 16);
    heap.Deallocate(block);
    test::LogCapture capture;
    // The result is true because the address lies in one of the heap's pools. The block is
    // recognised as already free, and the count stays at 1.
    EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_TRUE(capture.Contains("freed twice"));
    EXPECT_EQ(heap.GetAllocationCount(), 1u);
    EXPECT_TRUE(heap.CheckConsistency());
    heap.Deallocate(keep);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, CountersFollowEveryBlock)
{
    DynamicHeapAllocator heap(kMegabyte, 1024, false, nullptr, "TEST_HEAP");
    std::vector<void*> blocks;
    uint64_t expectedUsed = 0;
    uint64_t expectedOverhead = 0;
    // With a threshold of 1024, 10 and 700 share the small pool, 3000 and 100000 the main pool,
    // and the last two are large blocks. That reserves two pools of 1 MB plus 3 + 5 MB, with an
    // overhead of 2 * 23 = 46 bytes.
    for (size_t size : {size_t(10), size_t(700), size_t(3000), size_t(100000), size_t(3 * kMegabyte), size_t(5 * kMegabyte)})
    {
        void* block = heap.Allocate(size, 16);
        blocks.push_back(block);
        expectedUsed += heap.GetBlockSize(block);
        if (size >= kQuarter)
            expectedOverhead += 16 + 7;
    }
    EXPECT_EQ(heap.GetUsedBytes(), expectedUsed);
    EXPECT_EQ(heap.GetOverheadBytes(), expectedOverhead);
    EXPECT_EQ(heap.GetAllocationCount(), blocks.size());
    EXPECT_EQ(heap.GetReservedBytes(), 2 * kMegabyte + 8 * kMegabyte);
    // Nothing has been freed yet, so the peak equals the current use. It must keep that value
    // after all blocks are gone.
    EXPECT_EQ(heap.GetPeakUsedBytes(), expectedUsed);
    EXPECT_TRUE(heap.CheckConsistency());
    for (void* block : blocks)
        heap.Deallocate(block);
    ExpectEmpty(heap);
    EXPECT_EQ(heap.GetPeakUsedBytes(), expectedUsed);
}

TEST(DynamicHeapAllocator, BucketAllocatorServesSmallRequestsFirst)
{
    test::SmallBlockTestAllocator bucket;
    DynamicHeapAllocator heap(kMegabyte, 0, false, &bucket, "TEST_HEAP");
    struct Case
    {
        size_t size;
        size_t alignment;
        bool fromBucket;
    };
    // The bucket takes sizes up to 128 at alignment 16, including zero. One byte more, or an
    // alignment of 32, sends the request to the heap's pools.
    const Case cases[] = {{0, 16, true}, {128, 16, true}, {129, 16, false}, {64, 32, false}};
    for (const Case& c : cases)
    {
        void* block = heap.Allocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(bucket.Contains(block), c.fromBucket) << c.size << " " << c.alignment;
        // The heap also answers for blocks that its bucket allocator holds, so a caller need not
        // know where a block came from.
        EXPECT_TRUE(heap.Contains(block));
        heap.Deallocate(block);
    }
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);

    // Growing a bucket block past the bucket sizes moves it into the heap with its bytes.
    void* block = heap.Allocate(100, 16);
    Pattern(block, 100, 4);
    // 120 bytes are still within the bucket's sizes, so the block stays where it is. 5000 are not,
    // and the next call has to copy it into a pool.
    EXPECT_EQ(heap.Reallocate(block, 120, 16), block);
    void* grown = heap.Reallocate(block, 5000, 16);
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(bucket.Contains(grown));
    EXPECT_TRUE(IsPatterned(grown, 100, 4));
    // The old bucket block must be released after the copy, otherwise the count would still be 1.
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    // A stricter alignment moves it out too.
    void* small = heap.Allocate(100, 16);
    void* realigned = heap.Reallocate(small, 100, 64);
    EXPECT_FALSE(bucket.Contains(realigned));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % 64, 0u);
    heap.Deallocate(grown);
    heap.Deallocate(realigned);
    EXPECT_EQ(bucket.GetAllocationCount(), 0u);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, BlockSizeClassWalkersBuildHistograms)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    void* blocks[] = {heap.Allocate(1, 16), heap.Allocate(100, 16), heap.Allocate(5000, 16), heap.Allocate(300, 16)};
    // The fence lies behind the 300-byte block. Without it, freeing that block would merge it with
    // the rest of the pool, and there would be no separate free block to count.
    void* fence = heap.Allocate(5000, 16);
    heap.Deallocate(blocks[3]); // a free block of 304 bytes between used ones
    TlsfControl* control = nullptr;
    ASSERT_EQ(heap.CollectPoolControls(&control, 1), 1);

    uint32_t used[8] = {};
    // A block is counted at the position of the highest set bit of its size, and sizes beyond the
    // table go into its last entry. So 112, between 64 and 128, counts at 6, and 5120 would be 12
    // but lands at 7.
    DynamicHeapAllocator::BlockSizeClassTable usedTable = {used, 8};
    TlsfWalkPool(control, &DynamicHeapAllocator::UsedBlockSizeClassWalker, &usedTable);
    // 24 -> 4, 112 -> 6, 5120 and 5120 -> the last entry.
    const uint32_t expectedUsed[8] = {0, 0, 0, 0, 1, 0, 1, 2};
    EXPECT_EQ(std::vector<uint32_t>(used, used + 8), std::vector<uint32_t>(expectedUsed, expectedUsed + 8));

    // Ten entries keep the freed block, between 256 and 512 bytes and so at 8, apart from the rest
    // of the pool, which is collected at 9.
    uint32_t free[10] = {};
    DynamicHeapAllocator::BlockSizeClassTable freeTable = {free, 10};
    TlsfWalkPool(control, &DynamicHeapAllocator::FreeBlockSizeClassWalker, &freeTable);
    // The 32-byte gap that realigns the block after the 112-byte one -> 5, the freed block
    // merged with its gaps -> 8, and the rest of the pool -> the last entry.
    const uint32_t expectedFree[10] = {0, 0, 0, 0, 0, 1, 0, 0, 1, 1};
    EXPECT_EQ(std::vector<uint32_t>(free, free + 10), std::vector<uint32_t>(expectedFree, expectedFree + 10));

    for (void* block : {blocks[0], blocks[1], blocks[2], fence})
        heap.Deallocate(block);
    ExpectEmpty(heap);
}

TEST(DynamicHeapAllocator, ConsistencyCheckNoticesADamagedPool)
{
    DynamicHeapAllocator heap(kMegabyte, 0, false, nullptr, "TEST_HEAP");
    void* first = heap.Allocate(100, 16);
    void* second = heap.Allocate(100, 16);
    EXPECT_TRUE(heap.CheckConsistency());
    // Mark the second block free behind the heap's back.
    *(static_cast<uint64_t*>(second) - 1) |= 1;
    // The low bit of the word before a pool block marks it free. Setting it contradicts the rest
    // of the pool's records, and clearing it again must make the pool consistent before the blocks
    // are freed.
    EXPECT_FALSE(heap.CheckConsistency());
    *(static_cast<uint64_t*>(second) - 1) &= ~uint64_t(1);
    EXPECT_TRUE(heap.CheckConsistency());
    heap.Deallocate(first);
    heap.Deallocate(second);
}

TEST(DynamicHeapAllocator, LockedHeapSurvivesManyThreads)
{
    DynamicHeapAllocator heap(kMegabyte, 1024, true, nullptr, "TEST_LOCKED_HEAP");
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Threads count their failures here, and the expectations run on the main thread after the
    // join. The heap and this counter are all that the threads share.
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&heap, &failures, t] {
            // A fixed seed for each thread makes its choices the same in each run, though the
            // interleaving of the threads still varies.
            std::mt19937 random(77 + t);
            struct Live
            {
                void* block;
                size_t size;
                unsigned char seed;
            };
            std::vector<Live> live;
            for (int step = 0; step < 6000; ++step)
            {
                // Of the ten values, 0 to 3 allocate, 4 to 7 free and 8 and 9 reallocate. With an
                // empty list the step allocates whatever the value.
                const unsigned choice = random() % 10;
                // About one size in fifty goes up to a megabyte, the others up to 3000 bytes.
                // Together they reach the small pools below 1024, the main pools and the large
                // blocks from 256 KB on.
                const size_t size = 1 + (random() % 50 == 0 ? random() % kMegabyte : random() % 3000);
                const size_t alignment = size_t(16) << (random() % 3);
                if (choice < 4 || live.empty())
                {
                    void* block = heap.Allocate(size, alignment);
                    if (block == nullptr || reinterpret_cast<uintptr_t>(block) % alignment != 0)
                    {
                        ++failures;
                        continue;
                    }
                    const unsigned char seed = static_cast<unsigned char>(random());
                    Pattern(block, size, seed);
                    live.push_back(Live{block, size, seed});
                    continue;
                }
                const size_t index = random() % live.size();
                // The pattern is checked before the block is freed or resized, so a write by
                // another thread into this block is caught while the block is still live.
                if (!IsPatterned(live[index].block, live[index].size, live[index].seed))
                    ++failures;
                if (choice < 8)
                {
                    if (!heap.TryDeallocate(live[index].block))
                        ++failures;
                    // The last entry fills the gap, so removal does not shift the list; its order
                    // has no meaning here.
                    live[index] = live.back();
                    live.pop_back();
                }
                else
                {
                    void* block = heap.Reallocate(live[index].block, size, 16);
                    // On failure the old block is still live, so its entry stays in the list
                    // unchanged and is freed at the end.
                    if (block == nullptr || !IsPatterned(block, std::min(size, live[index].size), live[index].seed))
                    {
                        ++failures;
                        continue;
                    }
                    // The bytes gained by growing have no defined contents, so the whole new size
                    // is patterned before it is recorded for later checks.
                    Pattern(block, size, live[index].seed);
                    live[index].block = block;
                    live[index].size = size;
                }
            }
            // Each thread frees what it still holds, which the final check for an empty heap
            // depends on.
            for (const Live& entry : live)
            {
                if (!IsPatterned(entry.block, entry.size, entry.seed) || !heap.TryDeallocate(entry.block))
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Runs after all threads have been joined, so no block or counter can change during the check.
    EXPECT_TRUE(heap.CheckConsistency());
    ExpectEmpty(heap);
}
TEST(DynamicHeapAllocator, EveryHeapOfTheMemorySystemKeepsItsPoolRules)
{
    for (const DynamicHeapSetting& setting : kMemorySystemHeapSettings)
    {
        DynamicHeapAllocator heap(setting, nullptr);
        EXPECT_STREQ(heap.GetName(), setting.name);
        EXPECT_EQ(heap.IsLocking(), setting.locking) << setting.name;
        // With no pool yet, a quarter pool goes to the system; just below it makes a pool.
        void* large = heap.Allocate(setting.poolSize / 4, 16);
        void* pooled = heap.Allocate(setting.poolSize / 4 - 64, 16);
        ASSERT_NE(pooled, nullptr) << setting.name;
        ASSERT_NE(large, nullptr) << setting.name;
        EXPECT_EQ(heap.GetPoolCount(), 1) << setting.name;
        // One whole pool plus the exact size of the large block; the pooled block adds nothing
        // because it lies inside the region.
        EXPECT_EQ(heap.GetReservedBytes(), setting.poolSize + setting.poolSize / 4) << setting.name;
        // Small blocks get a pool of their own only where there is a threshold.
        void* small = heap.Allocate(100, 16);
        // With a threshold the 100 bytes open a second pool. Without one they fit into the first,
        // which is only about a quarter full.
        EXPECT_EQ(heap.GetPoolCount(), setting.smallPoolThreshold != 0 ? 2 : 1) << setting.name;
        for (void* block : {pooled, large, small})
            heap.Deallocate(block);
        ExpectEmpty(heap);
    }
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
