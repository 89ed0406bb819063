#include "Foundation/Memory/BuddyAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Tests/Fixtures/TestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kLevelOne = uint32_t(1) << BuddyAllocator::kHandleLevelShift;

uint32_t HandleLevel(uint32_t handle) { return (handle >> BuddyAllocator::kHandleLevelShift) - 1; }

// Every level's words, smallest blocks first.
std::vector<std::vector<uint64_t>> LevelWords(const BuddyAllocator& allocator)
{
    std::vector<std::vector<uint64_t>> words;
    for (uint32_t i = 0; i < allocator.GetLevelCount(); ++i)
    {
        const BuddyLevel& level = allocator.GetLevel(i);
        words.emplace_back(level.bits.begin(), level.bits.end());
    }
    return words;
}

// The allocator's bookkeeping lives under a label of its own heap, so that the tests see
// every block it takes and gives back.
class BuddyAllocatorTest : public testing::Test
{
protected:
    void SetUp() override { m_Label = GetMemorySystem().AddCustomAllocator(&m_Heap); }
    void TearDown() override { GetMemorySystem().RemoveCustomAllocator(m_Label); }

    test::TestHeap m_Heap{"TEST_BUDDY"};
    MemoryLabel m_Label = kMemDefault;
};

struct SetUpCase
{
    uint32_t minRequest, maxRequest, countRequest;
    uint32_t minBlockSize, maxBlockSize, topBlockCount;
    uint32_t levelCount, unitCount;
};

TEST_F(BuddyAllocatorTest, SetUpRoundsTheSizesAndMarksEveryTopBlockFree)
{
    const SetUpCase cases[] = {
        {256, 65536, 4, 256, 65536, 4, 9, 1024},
        // A maximum below the minimum: one level.
        {1024, 100, 1, 1024, 1024, 1, 1, 1},
        // Round-ups of sizes and of the range (3 x 4096 becomes 16384 bytes of bitmap).
        {300, 3000, 3, 512, 4096, 3, 4, 32},
        // A minimum of 0 counts as 1, a count of 0 as 1.
        {0, 8, 0, 1, 8, 1, 4, 8},
        // More top blocks than one word holds.
        {256, 256, 130, 256, 256, 130, 1, 256},
        // The largest range a handle addresses.
        {64, uint32_t(1) << 24, 4, 64, uint32_t(1) << 24, 4, 19, uint32_t(1) << 20},
    };
    for (const SetUpCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minRequest << ", " << c.maxRequest << ", " << c.countRequest);
        BuddyAllocator allocator(m_Label, c.minRequest, c.maxRequest, c.countRequest);
        ASSERT_TRUE(allocator.HasLevels());
        EXPECT_EQ(allocator.GetMinBlockSize(), c.minBlockSize);
        EXPECT_EQ(allocator.GetMaxBlockSize(), c.maxBlockSize);
        EXPECT_EQ(allocator.GetTopBlockCount(), c.topBlockCount);
        EXPECT_EQ(1u << allocator.GetMinLevel(), c.minBlockSize);
        EXPECT_EQ(1u << allocator.GetMaxLevel(), c.maxBlockSize);
        ASSERT_EQ(allocator.GetLevelCount(), c.levelCount);
        EXPECT_EQ(allocator.GetTopLevelIndex(), c.levelCount - 1);

        const uint32_t top = c.levelCount - 1;
        for (uint32_t i = 0; i < c.levelCount; ++i)
        {
            SCOPED_TRACE(testing::Message() << "level " << i);
            const BuddyLevel& level = allocator.GetLevel(i);
            const uint32_t wordCount = ((c.unitCount >> i) + 63) / 64;
            ASSERT_EQ(level.wordCount, int32_t(wordCount));
            ASSERT_EQ(level.bits.size(), wordCount);
            EXPECT_EQ(level.bits.GetLabel(), m_Label);
            for (uint32_t w = 0; w < wordCount; ++w)
            {
                uint64_t expected = 0;
                if (i == top)
                    for (uint32_t k = w * 64; k < c.topBlockCount && k < w * 64 + 64; ++k)
                        expected |= uint64_t(1) << (k - w * 64);
                EXPECT_EQ(level.bits[w], expected) << "word " << w;
            }
            EXPECT_EQ(level.freeCount.load(), i == top ? int64_t(c.topBlockCount) : 0);
            // Every search starts at the first word: the lowest blocks go first.
            EXPECT_EQ(level.searchHint.load(), 0);
        }
        EXPECT_TRUE(allocator.AllFree());
    }
}

TEST_F(BuddyAllocatorTest, TheExampleAllocatorHasOneTopWordOfFourFreeBlocks)
{
    BuddyAllocator allocator(m_Label, 256, 65536, 4);
    ASSERT_EQ(allocator.GetLevelCount(), 9u);
    EXPECT_EQ(allocator.GetLevel(0).wordCount, 16);
    ASSERT_EQ(allocator.GetLevel(8).wordCount, 1);
    EXPECT_EQ(allocator.GetLevel(8).bits[0], 0xFu);
    EXPECT_TRUE(allocator.AllFree());
}

TEST_F(BuddyAllocatorTest, RangesAHandleCannotAddressAreRefusedWithNoLevels)
{
    struct Case
    {
        uint32_t minRequest, maxRequest, countRequest;
    };
    const Case cases[] = {
        {256, uint32_t(1) << 31, 2}, // 2^32 bytes: 0 in 32 bits
        {256, 0x80000001u, 1},       // rounds up to 2^32
        {0xFFFFFFFFu, 0, 1},         // the minimum rounds up to 2^32
        {64, uint32_t(1) << 25, 3},  // 3 x 2^25, one block past the handle's reach
        {1, uint32_t(1) << 27, 1},   {256, 65536, 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.minRequest << ", " << c.maxRequest << ", " << c.countRequest);
        test::LogCapture log;
        BuddyAllocator allocator(m_Label, c.minRequest, c.maxRequest, c.countRequest);
        EXPECT_FALSE(allocator.HasLevels());
        EXPECT_EQ(allocator.GetLevelCount(), 0u);
        EXPECT_TRUE(log.Contains("a block handle can address")) << "refused with a logged error";
        EXPECT_EQ(m_Heap.GetAllocationCount(), 0u);
        EXPECT_TRUE(allocator.AllFree()) << "nothing is allocated";
        EXPECT_EQ(allocator.Allocate(1), 0u);
        EXPECT_EQ(allocator.Allocate(256), 0u);
        EXPECT_EQ(allocator.GetBlockSize(kLevelOne), 0u);
    }
}

TEST_F(BuddyAllocatorTest, ReleaseFreesEveryBitmapAndTheLevelArray)
{
    {
        BuddyAllocator allocator(m_Label, 256, 65536, 4);
        // The owner, its level array and one bitmap per level.
        EXPECT_EQ(m_Heap.GetAllocationCount(), 2u + 9u);
        allocator.Release();
        EXPECT_FALSE(allocator.HasLevels());
        EXPECT_EQ(m_Heap.GetAllocationCount(), 0u);
        EXPECT_EQ(m_Heap.GetUsedBytes(), 0u);
        EXPECT_TRUE(allocator.AllFree());
        EXPECT_EQ(allocator.Allocate(256), 0u);
        allocator.Release();

        // Set up again over the same object, and once more: the first set-up is let go.
        allocator.Initialize(m_Label, 256, 1024, 1);
        allocator.Initialize(m_Label, 256, 65536, 2);
        EXPECT_EQ(m_Heap.GetAllocationCount(), 2u + 9u);
        EXPECT_NE(allocator.Allocate(300), 0u);
    }
    EXPECT_EQ(m_Heap.GetAllocationCount(), 0u) << "the destructor releases";
    EXPECT_EQ(m_Heap.GetUsedBytes(), 0u);
}

// With more top blocks than one bitmap word holds, a fresh range still starts at offset 0 (the
// device-memory pools have memory for their first chunk only).
TEST_F(BuddyAllocatorTest, AFreshRangeHandsOutItsLowestBlocksFirst)
{
    BuddyAllocator allocator(m_Label, 256, 0x40000, 128);
    EXPECT_EQ(BuddyAllocator::GetOffset(allocator.Allocate(0x40000)), 0u);
    EXPECT_EQ(BuddyAllocator::GetOffset(allocator.Allocate(100)), 0x40000u);
    EXPECT_EQ(BuddyAllocator::GetOffset(allocator.Allocate(0x40000)), 0x80000u);
}

TEST_F(BuddyAllocatorTest, HandlesCarryTheLevelAndTheByteOffset)
{
    BuddyAllocator allocator(m_Label, 256, 65536, 4);
    // The first request splits top block 0 down to 256 bytes and keeps its first quarter...
    const uint32_t first = allocator.Allocate(100);
    EXPECT_EQ(first, kLevelOne | 0u);
    // ...the second takes the other half of that 512-byte block...
    const uint32_t second = allocator.Allocate(256);
    EXPECT_EQ(second, kLevelOne | 256u);
    // ...and a 257-byte request the free 512-byte block beside them.
    const uint32_t third = allocator.Allocate(257);
    EXPECT_EQ(third, 2 * kLevelOne | 512u);
    EXPECT_EQ(allocator.GetBlockSize(first), 256u);
    EXPECT_EQ(allocator.GetBlockSize(second), 256u);
    EXPECT_EQ(allocator.GetBlockSize(third), 512u);
    // A whole top block, which comes from the next top block.
    const uint32_t whole = allocator.Allocate(65536);
    EXPECT_EQ(whole, 9 * kLevelOne | 65536u);
    EXPECT_EQ(allocator.GetBlockSize(whole), 65536u);
    EXPECT_EQ(BuddyAllocator::GetOffset(whole), 65536u);
    // Above the largest block.
    EXPECT_EQ(allocator.Allocate(65537), 0u);
    EXPECT_EQ(allocator.Allocate(0xFFFFFFFFu), 0u);
    EXPECT_EQ(allocator.GetBlockSize(0), 0u);
    EXPECT_EQ(allocator.GetBlockSize(kLevelOne - 1), 0u);
    EXPECT_FALSE(allocator.AllFree());
}

TEST_F(BuddyAllocatorTest, FreeingBothHalvesMergesBackToTheTopBlock)
{
    BuddyAllocator allocator(m_Label, 256, 65536, 4);
    const std::vector<std::vector<uint64_t>> initial = LevelWords(allocator);
    const uint32_t a = allocator.Allocate(256);
    const uint32_t b = allocator.Allocate(256);
    ASSERT_EQ(a, kLevelOne | 0u);
    ASSERT_EQ(b, kLevelOne | 256u);
    EXPECT_EQ(allocator.GetLevel(8).bits[0], 0xEu) << "top block 0 split";

    allocator.Free(a);
    EXPECT_EQ(allocator.GetLevel(0).bits[0], 0x1u) << "a waits for its buddy";
    EXPECT_EQ(allocator.GetLevel(0).freeCount.load(), 1);
    EXPECT_FALSE(allocator.AllFree());

    allocator.Free(b);
    EXPECT_EQ(LevelWords(allocator), initial);
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(allocator.GetLevel(i).freeCount.load(), 0) << "level " << i;
    EXPECT_EQ(allocator.GetLevel(8).freeCount.load(), 4);
    EXPECT_TRUE(allocator.AllFree());
}

TEST_F(BuddyAllocatorTest, AnExhaustedAllocatorAnswersZero)
{
    BuddyAllocator allocator(m_Label, 256, 1024, 2);
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 8; ++i)
    {
        const uint32_t handle = allocator.Allocate(200);
        ASSERT_NE(handle, 0u);
        handles.push_back(handle);
        offsets.push_back(BuddyAllocator::GetOffset(handle));
    }
    std::sort(offsets.begin(), offsets.end());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(offsets[i], i * 256) << "every unit once";
    EXPECT_EQ(allocator.Allocate(1), 0u);
    EXPECT_EQ(allocator.Allocate(1024), 0u);
    allocator.Free(0);

    allocator.Free(handles[3]);
    EXPECT_EQ(allocator.Allocate(512), 0u) << "a lone unit does not make a 512-byte block";
    const uint32_t again = allocator.Allocate(256);
    EXPECT_EQ(again, handles[3]);
    for (uint32_t handle : handles)
        allocator.Free(handle);
    EXPECT_TRUE(allocator.AllFree());
    EXPECT_EQ(allocator.Allocate(1024), 3 * kLevelOne | 0u);
}

TEST_F(BuddyAllocatorTest, HandlesOfNoBlockHereAreLoggedAndChangeNothing)
{
    BuddyAllocator allocator(m_Label, 256, 65536, 4);
    const uint32_t held = allocator.Allocate(256);
    const uint32_t freed = allocator.Allocate(256);
    allocator.Free(freed);
    const uint32_t wholeFreed = allocator.Allocate(65536);
    allocator.Free(wholeFreed);
    const std::vector<std::vector<uint64_t>> before = LevelWords(allocator);
    const int64_t levelZeroCount = allocator.GetLevel(0).freeCount.load();

    const uint32_t bad[] = {
        10 * kLevelOne,             // a level above the top
        63 * kLevelOne | 256u,      // far above it
        kLevelOne | 100u,           // not aligned to its 256-byte size
        2 * kLevelOne | 256u,       // not aligned to 512
        kLevelOne | (4u * 65536u),  // past the last top block
        9 * kLevelOne | 0x3FF0000u, // past it at the top level
        freed,                      // freed twice
        wholeFreed,                 // a top block freed twice
    };
    for (uint32_t handle : bad)
    {
        SCOPED_TRACE(testing::Message() << std::hex << handle);
        test::LogCapture log;
        allocator.Free(handle);
        EXPECT_TRUE(log.Contains("BuddyAllocator")) << "logged";
        EXPECT_EQ(LevelWords(allocator), before);
        EXPECT_EQ(allocator.GetLevel(0).freeCount.load(), levelZeroCount);
        EXPECT_EQ(allocator.GetLevel(8).freeCount.load(), 3);
    }
    EXPECT_EQ(allocator.GetBlockSize(10 * kLevelOne), 0u);
    allocator.Free(held);
    EXPECT_TRUE(allocator.AllFree());
}

// A model of the range, one entry per unit, checks on one thread that blocks never overlap,
// are aligned to their size, and are refused only when no free aligned run of that size is
// left: with every free merged at once, the buddy system serves any such run.
TEST_F(BuddyAllocatorTest, RandomRequestsMatchAModelOfTheRange)
{
    constexpr uint32_t kMin = 256;
    constexpr uint32_t kMax = 8192;
    constexpr uint32_t kCount = 3;
    constexpr uint32_t kUnits = kMax * kCount / kMin;
    BuddyAllocator allocator(m_Label, kMin, kMax, kCount);
    std::vector<bool> used(kUnits, false);
    std::vector<uint32_t> live;
    std::mt19937 random(7);

    const auto freeRunExists = [&](uint32_t units) {
        for (uint32_t start = 0; start + units <= kUnits; start += units)
            if (std::none_of(used.begin() + start, used.begin() + start + units, [](bool u) { return u; }))
                return true;
        return false;
    };
    int refusals = 0;
    for (int step = 0; step < 4000; ++step)
    {
        if (!live.empty() && random() % 2 == 0)
        {
            const size_t pick = random() % live.size();
            const uint32_t handle = live[pick];
            live[pick] = live.back();
            live.pop_back();
            const uint32_t first = BuddyAllocator::GetOffset(handle) / kMin;
            std::fill(used.begin() + first, used.begin() + first + allocator.GetBlockSize(handle) / kMin, false);
            allocator.Free(handle);
            continue;
        }
        const uint32_t size = 1 + random() % (kMax + 64);
        const uint32_t expectedSize = size > kMax ? 0 : std::max(kMin, std::bit_ceil(size));
        const uint32_t handle = allocator.Allocate(size);
        if (handle == 0)
        {
            ++refusals;
            ASSERT_TRUE(expectedSize == 0 || !freeRunExists(expectedSize / kMin)) << "refused " << size << " with room left";
            continue;
        }
        ASSERT_EQ(allocator.GetBlockSize(handle), expectedSize);
        const uint32_t offset = BuddyAllocator::GetOffset(handle);
        ASSERT_EQ(offset % expectedSize, 0u);
        ASSERT_LE(offset + expectedSize, kMax * kCount);
        for (uint32_t u = offset / kMin; u < (offset + expectedSize) / kMin; ++u)
        {
            ASSERT_FALSE(used[u]) << "unit " << u << " handed out twice";
            used[u] = true;
        }
        live.push_back(handle);
    }
    EXPECT_GT(refusals, 0) << "the run reached a full range";
    for (uint32_t handle : live)
        allocator.Free(handle);
    EXPECT_TRUE(allocator.AllFree());
    for (uint32_t i = 0; i + 1 < allocator.GetLevelCount(); ++i)
        EXPECT_EQ(allocator.GetLevel(i).freeCount.load(), 0) << "level " << i;
}

// Eight threads allocate and free random sizes over a small range, so that they split and
// merge the same words at once and often find it full. Each unit records the thread whose
// block holds it: a block handed to two threads at once shows as a unit already claimed.
// The holder also writes the block's memory plainly, as users of device memory do: only the
// allocator orders one holder's writes before the next's, which ThreadSanitizer checks.
TEST_F(BuddyAllocatorTest, ThreadsAllocatingAndFreeingAtOnceNeverShareABlock)
{
    constexpr uint32_t kMin = 256;
    constexpr uint32_t kMax = 16384;
    constexpr uint32_t kCount = 4;
    constexpr uint32_t kUnits = kMax * kCount / kMin;
    constexpr int kThreads = 8;
    constexpr int kSteps = 6000;
    constexpr size_t kMostHeld = 6;
    BuddyAllocator allocator(m_Label, kMin, kMax, kCount);
    const std::vector<std::vector<uint64_t>> initial = LevelWords(allocator);
    std::vector<std::atomic<int>> owners(kUnits);
    std::vector<int> memory(kUnits, 0);
    std::atomic<int> overwritten{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> badSizes{0};
    std::atomic<int> granted{0};
    std::atomic<int> refused{0};
    std::atomic<bool> go{false};
    std::atomic<int> openingAsked{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            const int me = t + 1;
            std::mt19937 random(1000 + t);
            std::vector<uint32_t> held;
            const auto release = [&](size_t pick) {
                const uint32_t handle = held[pick];
                held[pick] = held.back();
                held.pop_back();
                const uint32_t first = BuddyAllocator::GetOffset(handle) / kMin;
                for (uint32_t u = first; u < first + allocator.GetBlockSize(handle) / kMin; ++u)
                {
                    if (memory[u] != me)
                        overwritten.fetch_add(1, std::memory_order_relaxed);
                    owners[u].store(0, std::memory_order_relaxed);
                }
                allocator.Free(handle);
            };
            // Allocates, checks and claims a block of the size; a refusal is counted.
            const auto claim = [&](uint32_t size) {
                const uint32_t handle = allocator.Allocate(size);
                if (handle == 0)
                {
                    refused.fetch_add(1, std::memory_order_relaxed);
                    return;
                }
                granted.fetch_add(1, std::memory_order_relaxed);
                const uint32_t blockSize = allocator.GetBlockSize(handle);
                const uint32_t offset = BuddyAllocator::GetOffset(handle);
                if (blockSize != std::max(kMin, std::bit_ceil(size)) || offset % blockSize != 0 || offset + blockSize > kMax * kCount)
                {
                    badSizes.fetch_add(1, std::memory_order_relaxed);
                    return;
                }
                for (uint32_t u = offset / kMin; u < (offset + blockSize) / kMin; ++u)
                {
                    int none = 0;
                    if (!owners[u].compare_exchange_strong(none, me, std::memory_order_relaxed))
                        overlaps.fetch_add(1, std::memory_order_relaxed);
                    memory[u] = me;
                }
                held.push_back(handle);
            };
            while (!go.load(std::memory_order_acquire))
                std::this_thread::yield();
            // Every thread first asks for a largest block and keeps it until all have asked:
            // the range holds kCount of them, so the others are refused whatever the
            // scheduling (the random steps below only fill the range when threads overlap).
            claim(kMax);
            openingAsked.fetch_add(1, std::memory_order_acq_rel);
            while (openingAsked.load(std::memory_order_acquire) < kThreads)
                std::this_thread::yield();
            for (int step = 0; step < kSteps; ++step)
            {
                if (held.size() == kMostHeld || (!held.empty() && random() % 2 == 0))
                {
                    release(random() % held.size());
                    continue;
                }
                // Log-uniform sizes from 1 byte to the largest block.
                claim(1 + random() % (uint32_t(1) << (random() % 15)));
            }
            while (!held.empty())
                release(held.size() - 1);
        });
    }
    go.store(true, std::memory_order_release);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(overwritten.load(), 0);
    EXPECT_EQ(badSizes.load(), 0);
    // About half the steps allocate, and how many of those find room depends on how much the
    // threads overlap: under a loaded machine's scheduling just under half are granted. The floor
    // only says the allocator keeps granting while eight threads contend.
    EXPECT_GT(granted.load(), kThreads * kSteps / 8);
    EXPECT_GE(refused.load(), kThreads - static_cast<int>(kCount)) << "the opening round filled the range";
    EXPECT_TRUE(allocator.AllFree());
    EXPECT_EQ(LevelWords(allocator), initial) << "every split merged back";
    for (uint32_t i = 0; i + 1 < allocator.GetLevelCount(); ++i)
        EXPECT_EQ(allocator.GetLevel(i).freeCount.load(), 0) << "level " << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
