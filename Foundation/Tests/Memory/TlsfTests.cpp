/*
 * Checks a two-level segregated fit heap by laying pools over plain memory regions and reading
 * their layout back after each operation. Blocks are listed by walking the pool in address order,
 * while TlsfCheck reports whether the pool's internal lists and flags agree. The expected numbers
 * share a few constants: 6552 bytes of a region are overhead, neighbouring blocks are 8 bytes
 * apart, sizes are multiples of 8, and the smallest block holds 24 bytes. Many tests end by
 * freeing everything and expecting one free block of the full usable size, which shows that
 * merging lost nothing.
 */
#include "Foundation/Memory/Tlsf.h"

#include <sys/mman.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr size_t kMegabyte = 1024 * 1024;

// One block as the walk reports it. The size covers the data alone, so the next block's data
// starts at data + size + 8.
struct WalkedBlock
{
    uintptr_t data;
    size_t size;
    bool used;
};

// Walk callback. The user data has to point to a vector of WalkedBlock, because the cast is
// unchecked; blocks are appended in the order the walk visits them.
void CollectBlock(void* data, size_t size, bool used, void* userData)
{
    static_cast<std::vector<WalkedBlock>*>(userData)->push_back(WalkedBlock{reinterpret_cast<uintptr_t>(data), size, used});
}

// A region from the C heap with a pool laid over it.
class Pool
{
public:
    explicit Pool(size_t bytes = kMegabyte) : m_Bytes(bytes)
    {
        // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up, for
        // example 6583 to 6592. The pool is still told the exact byte count, which the
        // minimum-size test depends on.
        m_Region = static_cast<char*>(std::aligned_alloc(16, (bytes + 15) & ~size_t(15)));
        control = TlsfCreateWithPool(m_Region, bytes);
    }
    ~Pool()
    {
        // A region that was too small leaves control null, and there is no pool to destroy. The
        // region is released after the pool, since the pool's own data lies inside it.
        if (control != nullptr)
            TlsfDestroy(control);
        std::free(m_Region);
    }
    // A copy would destroy the same pool and free the same region a second time.
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Needs a pool that was created successfully. The result is a snapshot and does not follow
    // later operations.
    std::vector<WalkedBlock> Blocks() const
    {
        std::vector<WalkedBlock> blocks;
        TlsfWalkPool(control, &CollectBlock, &blocks);
        return blocks;
    }
    // Tests the whole range, not just its start: a block that begins inside the region but runs
    // past its end is rejected.
    bool Holds(const void* pointer, size_t size) const
    {
        const char* address = static_cast<const char*>(pointer);
        return address >= m_Region && address + size <= m_Region + m_Bytes;
    }
    // For one megabyte, 1048576 - 6552 = 1042024, already a multiple of 8. The region has to be at
    // least 6552 bytes, or the unsigned subtraction wraps.
    size_t UsableBytes() const { return (m_Bytes - 6552) & ~size_t(7); }

    TlsfControl* control;

private:
    size_t m_Bytes;
    char* m_Region;
};

// Expects a fully merged pool. A failed ASSERT returns from this helper alone, so the calling test
// carries on after it.
void ExpectSingleFreeBlock(const Pool& pool)
{
    const std::vector<WalkedBlock> blocks = pool.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(blocks[0].size, pool.UsableBytes());
}

TEST(Tlsf, OneMegabyteRegionHoldsOneFreeBlockOfTheUsableSize)
{
    Pool pool;
    ASSERT_NE(pool.control, nullptr);
    const std::vector<WalkedBlock> blocks = pool.Blocks();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].size, 1042024u);
    EXPECT_FALSE(blocks[0].used);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
}

TEST(Tlsf, RegionsBelowTheMinimumAreRefusedWithAMessage)
{
    struct Case
    {
        size_t bytes;
        size_t usable; // 0: refused
    };
    // The limit is 6552 + 24 = 6576. A region of 6575 leaves 23 bytes, which round down to 16 and
    // are too few; 6583 leaves 31, which round down to 24; 6584 is the first to reach 32.
    const Case cases[] = {{16, 0}, {6552, 0}, {6575, 0}, {6576, 24}, {6583, 24}, {6584, 32}};
    for (const Case& c : cases)
    {
        // Capturing has to start before the pool is built, because the refusal is printed while it
        // is being created.
        testing::internal::CaptureStdout();
        Pool pool(c.bytes);
        const std::string output = testing::internal::GetCapturedStdout();
        if (c.usable == 0)
        {
            EXPECT_EQ(pool.control, nullptr) << c.bytes;
            EXPECT_EQ(output, "tlsf_create: Pool size must be at least 6576 bytes.\n") << c.bytes;
            continue;
        }
        ASSERT_NE(pool.control, nullptr) << c.bytes;
        EXPECT_EQ(output, "") << c.bytes;
        const std::vector<WalkedBlock> blocks = pool.Blocks();
        ASSERT_EQ(blocks.size(), 1u) << c.bytes;
        EXPECT_EQ(blocks[0].size, c.usable) << c.bytes;
        // Asks for all of the usable size at once, so even the smallest pool has to be able to
        // hand out its single block whole.
        void* block = TlsfMalloc(pool.control, c.usable);
        EXPECT_NE(block, nullptr) << c.bytes;
        EXPECT_TRUE(pool.Holds(block, c.usable)) << c.bytes;
    }
}

TEST(Tlsf, RequestSizesRoundUpToEightBytesWithAMinimumOfTwentyFour)
{
    struct Case
    {
        size_t request;
        size_t blockSize; // 0: refused
    };
    // 25 rounds up to 32 and 100 to 104, while anything up to 24 gets the minimum. Zero, four
    // gigabytes and SIZE_MAX have to be refused before rounding, since SIZE_MAX rounded up to a
    // multiple of 8 would wrap to 0.
    const Case cases[] = {{1, 24},
                          {8, 24},
                          {24, 24},
                          {25, 32},
                          {100, 104},
                          // clang-format off
                          {256, 256},  {1000, 1000},  {0, 0},    {size_t(1) << 32, 0}, {SIZE_MAX, 0}};
    // clang-format on
    Pool pool;
    for (const Case& c : cases)
    {
        void* block = TlsfMalloc(pool.control, c.request);
        if (c.blockSize == 0)
        {
            EXPECT_EQ(block, nullptr) << c.request;
            continue;
        }
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(TlsfBlockSize(block), c.blockSize) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 8, 0u) << c.request;
        EXPECT_TRUE(pool.Holds(block, c.blockSize)) << c.request;
        TlsfFree(pool.control, block);
    }
    EXPECT_EQ(TlsfBlockSize(nullptr), 0u);
    ExpectSingleFreeBlock(pool);
}

TEST(Tlsf, MemalignSkipsAFreeBlockOrNothingInFront)
{
    const size_t alignments[] = {8, 16, 32, 64, 128, 256, 4096};
    for (size_t alignment : alignments)
    {
        // Blocks of several sizes in front shift the start of the free space.
        for (size_t lead : {size_t(0), size_t(24), size_t(40), size_t(104)})
        {
            Pool pool;
            // With a lead of zero there is no block in front, and front stays null. Freeing it
            // below then also covers the free of a null pointer.
            void* front = lead ? TlsfMalloc(pool.control, lead) : nullptr;
            void* block = TlsfMemalign(pool.control, alignment, 100);
            ASSERT_NE(block, nullptr) << alignment << " " << lead;
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u) << alignment << " " << lead;
            EXPECT_GE(TlsfBlockSize(block), 104u);
            EXPECT_TRUE(pool.Holds(block, 100));

            const std::vector<WalkedBlock> blocks = pool.Blocks();
            auto found = std::find_if(blocks.begin(), blocks.end(),
                                      [&](const WalkedBlock& b) { return b.data == reinterpret_cast<uintptr_t>(block); });
            ASSERT_NE(found, blocks.end());
            if (found != blocks.begin())
            {
                const WalkedBlock& previous = *(found - 1);
                // The blocks have to be contiguous: the end of the previous block plus the 8-byte
                // distance is the start of this one, leaving no bytes unaccounted for.
                EXPECT_EQ(previous.data + previous.size + 8, found->data);
                if (!previous.used)
                    EXPECT_GE(previous.size + 8, 32u) << alignment << " " << lead;
                else
                    EXPECT_EQ(previous.data, reinterpret_cast<uintptr_t>(front));
            }
            EXPECT_EQ(TlsfCheck(pool.control), 0) << alignment << " " << lead;
            TlsfFree(pool.control, block);
            TlsfFree(pool.control, front);
            ExpectSingleFreeBlock(pool);
        }
    }
}

TEST(Tlsf, TailsTooSmallForABlockStayWithTheBlockHandedOut)
{
    // One free block of 400 bytes. A region 8 bytes past a 16-byte boundary puts the first
    // data address 8 bytes off, so a 16-byte-aligned request skips a 32-byte block in front.
    constexpr size_t kUsable = 400;
    constexpr size_t kRegionBytes = kUsable + 6552;
    struct Case
    {
        size_t regionOffset;
        size_t alignment;
        size_t request;
        size_t frontFree;
        size_t usedSize;
        size_t tailFree;
    };
    // A remainder under 32 bytes stays with the block. Request 376 leaves 24 of 400, so the block
    // keeps all 400; request 368 leaves 32, which become a free block of 24. In the shifted rows,
    // gaps of 8 and 24 are too small, so 40 bytes are skipped: a free block of 32 and 8 between
    // blocks. That leaves 360, of which request 328 again splits off 24.
    const Case cases[] = {
        // clang-format off
        {0, 8, 400, 0, 400, 0},    {0, 8, 392, 0, 400, 0},    {0, 8, 376, 0, 400, 0},  {0, 8, 368, 0, 368, 24},
        {8, 16, 352, 32, 360, 0},  {8, 16, 336, 32, 360, 0},  {8, 16, 328, 32, 328, 24}, {0, 16, 300, 0, 304, 88},
        // clang-format on
    };
    for (const Case& c : cases)
    {
        // The 64 extra bytes leave room for the region offset, and the size is rounded up to a
        // multiple of 64 as aligned_alloc requires. The known base alignment makes the data
        // addresses predictable.
        char* buffer = static_cast<char*>(std::aligned_alloc(64, (kRegionBytes + 64 + 63) & ~size_t(63)));
        TlsfControl* control = TlsfCreateWithPool(buffer + c.regionOffset, kRegionBytes);
        ASSERT_NE(control, nullptr);
        void* block = TlsfMemalign(control, c.alignment, c.request);
        ASSERT_NE(block, nullptr) << c.request;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % c.alignment, 0u) << c.request;
        EXPECT_EQ(TlsfBlockSize(block), c.usedSize) << c.request;
        EXPECT_EQ(TlsfCheck(control), 0) << c.request;

        std::vector<WalkedBlock> expected;
        // The first data address lies 6544 bytes into the region. That is a multiple of 16, so the
        // region offset alone decides whether this address is 16-byte aligned.
        uintptr_t data = reinterpret_cast<uintptr_t>(buffer + c.regionOffset) + 6544;
        if (c.frontFree != 0)
        {
            expected.push_back(WalkedBlock{data, c.frontFree, false});
            // Steps over the free block and the 8 bytes between neighbours, to where the block
            // handed out has to begin.
            data += c.frontFree + 8;
        }
        expected.push_back(WalkedBlock{data, c.usedSize, true});
        if (c.tailFree != 0)
            expected.push_back(WalkedBlock{data + c.usedSize + 8, c.tailFree, false});
        std::vector<WalkedBlock> blocks;
        TlsfWalkPool(control, &CollectBlock, &blocks);
        ASSERT_EQ(blocks.size(), expected.size()) << c.request;
        for (size_t i = 0; i < blocks.size(); ++i)
        {
            EXPECT_EQ(blocks[i].data, expected[i].data) << c.request << " block " << i;
            EXPECT_EQ(blocks[i].size, expected[i].size) << c.request << " block " << i;
            EXPECT_EQ(blocks[i].used, expected[i].used) << c.request << " block " << i;
        }

        // The pool is whole again after the free, and serves the same request again.
        TlsfFree(control, block);
        EXPECT_EQ(TlsfCheck(control), 0) << c.request;
        blocks.clear();
        TlsfWalkPool(control, &CollectBlock, &blocks);
        ASSERT_EQ(blocks.size(), 1u) << c.request;
        EXPECT_FALSE(blocks[0].used);
        EXPECT_EQ(blocks[0].size, kUsable);
        // Getting the same address again shows that the free restored the original layout, not
        // merely the total size.
        EXPECT_EQ(TlsfMemalign(control, c.alignment, c.request), block) << c.request;
        std::free(buffer);
    }
}

TEST(Tlsf, FreeingThreeNeighboursInAnyOrderLeavesOneFreeBlock)
{
    // next_permutation visits all the orders only when it starts from the sorted one. The six
    // orders cover a free with no free neighbour, with one on either side, and with one on both.
    int order[] = {0, 1, 2};
    do
    {
        Pool pool;
        void* blocks[3];
        for (void*& block : blocks)
            block = TlsfMalloc(pool.control, 200);
        // Keeps the three blocks apart from the large free space behind them. Without it the last
        // block would merge with that space and the walk would not show three blocks.
        void* fence = TlsfMalloc(pool.control, 64);
        for (int index : order)
        {
            TlsfFree(pool.control, blocks[index]);
            EXPECT_EQ(TlsfCheck(pool.control), 0);
        }
        const std::vector<WalkedBlock> walked = pool.Blocks();
        ASSERT_EQ(walked.size(), 3u);
        EXPECT_EQ(walked[0].data, reinterpret_cast<uintptr_t>(blocks[0]));
        EXPECT_FALSE(walked[0].used);
        // Merging also gains the two 8-byte gaps between the blocks: 600 + 16 = 616.
        EXPECT_EQ(walked[0].size, 3 * 200u + 2 * 8u);
        EXPECT_TRUE(walked[1].used);
        EXPECT_FALSE(walked[2].used);

        // The merged space serves a request that spans all three (good fit looks one
        // list above the request, so ask for a little less than the whole).
        void* spanning = TlsfMalloc(pool.control, 3 * 200);
        EXPECT_EQ(spanning, blocks[0]);
        TlsfFree(pool.control, spanning);
        TlsfFree(pool.control, fence);
        ExpectSingleFreeBlock(pool);
    } while (std::next_permutation(order, order + 3));
}

TEST(Tlsf, ReallocGrowsInPlaceIntoAFreeNeighbour)
{
    Pool pool;
    char* block = static_cast<char*>(TlsfMalloc(pool.control, 100));
    std::memset(block, 0x5A, 100);
    char* grown = static_cast<char*>(TlsfAlignedRealloc(pool.control, block, 8, 5000));
    EXPECT_EQ(grown, block);
    // 5000 is a multiple of 8, so the size is exact: the block takes what it needs from the free
    // space and the rest is split off again.
    EXPECT_EQ(TlsfBlockSize(grown), 5000u);
    EXPECT_EQ(std::count(grown, grown + 100, 0x5A), 100);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    TlsfFree(pool.control, grown);
    ExpectSingleFreeBlock(pool);
}

TEST(Tlsf, ReallocMovesWhenTheNeighbourIsUsedAndKeepsTheContents)
{
    Pool pool;
    char* block = static_cast<char*>(TlsfMalloc(pool.control, 100));
    for (int i = 0; i < 100; ++i)
        block[i] = static_cast<char>(i);
    // Occupies the space directly behind the block, so growing in place is impossible and the
    // contents have to be copied.
    void* neighbour = TlsfMalloc(pool.control, 100);
    char* moved = static_cast<char*>(TlsfAlignedRealloc(pool.control, block, 8, 400));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(moved[i], static_cast<char>(i));
    // The old place is free again and first in line for its size.
    EXPECT_EQ(TlsfMalloc(pool.control, 100), block);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    (void)neighbour;
}

TEST(Tlsf, ReallocShrinksInPlaceAndFreesTheTail)
{
    Pool pool;
    void* block = TlsfMalloc(pool.control, 4000);
    // Separates the tail cut off below from the free space behind, so the tail's size can be
    // checked on its own.
    void* fence = TlsfMalloc(pool.control, 64);
    EXPECT_EQ(TlsfAlignedRealloc(pool.control, block, 8, 1000), block);
    EXPECT_EQ(TlsfBlockSize(block), 1000u);
    std::vector<WalkedBlock> blocks = pool.Blocks();
    ASSERT_GE(blocks.size(), 3u);
    EXPECT_FALSE(blocks[1].used);
    // Of the 3000 bytes given up, 8 go to the distance between blocks, which leaves a free block
    // of 2992.
    EXPECT_EQ(blocks[1].size, 4000u - 1000u - 8u);
    // A cut of less than a smallest free block leaves the block as it is.
    EXPECT_EQ(TlsfAlignedRealloc(pool.control, block, 8, 990), block);
    EXPECT_EQ(TlsfBlockSize(block), 1000u);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    TlsfFree(pool.control, block);
    TlsfFree(pool.control, fence);
    ExpectSingleFreeBlock(pool);
}

TEST(Tlsf, ReallocEdgeRequests)
{
    Pool pool;
    // Null allocates, aligned as asked.
    void* block = TlsfAlignedRealloc(pool.control, nullptr, 64, 100);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    std::memset(block, 0x33, 100);

    // Refused sizes leave the block alone.
    EXPECT_EQ(TlsfAlignedRealloc(pool.control, block, 8, size_t(1) << 32), nullptr);
    EXPECT_EQ(TlsfAlignedRealloc(pool.control, block, 8, 2 * kMegabyte), nullptr);
    EXPECT_EQ(TlsfBlockSize(block), 104u);
    EXPECT_EQ(static_cast<unsigned char*>(block)[99], 0x33);

    // A stricter alignment than the block has moves it.
    void* realigned = block;
    size_t alignment = 128;
    // Doubles the alignment until the block's address fails it, so the next call cannot be
    // satisfied in place. A block at a multiple of 128 but not of 256 ends the loop at 256.
    while (reinterpret_cast<uintptr_t>(block) % alignment == 0)
        alignment *= 2;
    realigned = TlsfAlignedRealloc(pool.control, block, alignment, 100);
    ASSERT_NE(realigned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(realigned) % alignment, 0u);
    EXPECT_EQ(static_cast<unsigned char*>(realigned)[99], 0x33);

    // Size 0 frees.
    EXPECT_EQ(TlsfAlignedRealloc(pool.control, realigned, 8, 0), nullptr);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    ExpectSingleFreeBlock(pool);
}

// Damages one header word per case in a valid pool and expects the check to turn negative. Each
// case gets a new pool, so the damage does not add up.
TEST(Tlsf, CheckCountsDisagreements)
{
    struct Case
    {
        const char* name;
        void (*corrupt)(void* freeBlock, void* usedBlock);
    };
    // The word just before a block's data holds its size with flags in the low bits. Clearing bit
    // 0 makes a free block look used, setting bit 1 claims that the block before it is free, and
    // adding 8 changes the size while leaving the flags alone.
    const Case cases[] = {
        {"listed block marked used", [](void* freeBlock, void*) { *(reinterpret_cast<size_t*>(freeBlock) - 1) &= ~size_t(1); }},
        {"used block claims a free predecessor", [](void*, void* usedBlock) { *(reinterpret_cast<size_t*>(usedBlock) - 1) |= 2; }},
        {"free block size changed", [](void* freeBlock, void*) { *(reinterpret_cast<size_t*>(freeBlock) - 1) += 8; }},
    };
    for (const Case& c : cases)
    {
        Pool pool;
        void* first = TlsfMalloc(pool.control, 64);
        void* middle = TlsfMalloc(pool.control, 64);
        void* last = TlsfMalloc(pool.control, 64);
        // The used blocks on both sides keep the freed one from merging, so its header remains
        // that of a listed free block and is the right place to damage.
        TlsfFree(pool.control, middle);
        ASSERT_EQ(TlsfCheck(pool.control), 0) << c.name;
        // The first block has no block before it, so the claim of a free predecessor is certain to
        // be false.
        c.corrupt(middle, first);
        EXPECT_LT(TlsfCheck(pool.control), 0) << c.name;
        (void)last;
    }
}

TEST(Tlsf, DefaultWalkerPrintsEveryBlock)
{
    Pool pool;
    void* block = TlsfMalloc(pool.control, 40);
    testing::internal::CaptureStdout();
    // A null walker selects the default one, which prints to standard output; hence the capture
    // around this call.
    TlsfWalkPool(pool.control, nullptr, nullptr);
    const std::string output = testing::internal::GetCapturedStdout();

    const std::vector<WalkedBlock> blocks = pool.Blocks();
    ASSERT_EQ(blocks.size(), 2u);
    std::string expected;
    for (const WalkedBlock& walked : blocks)
    {
        char line[128];
        // The last address is 16 bytes below the data and belongs to the block's own record. Sizes
        // are printed in hexadecimal, so the 40-byte block appears as 28.
        std::snprintf(line, sizeof(line), "\t%p %s size: %x (%p)\n", reinterpret_cast<void*>(walked.data), walked.used ? "used" : "free",
                      static_cast<unsigned int>(walked.size), reinterpret_cast<void*>(walked.data - 16));
        expected += line;
    }
    EXPECT_EQ(output, expected);
    EXPECT_NE(output.find(" used size: 28 ("), std::string::npos);
    (void)block;
}

TEST(Tlsf, DoubleFreeIsReportedAndChangesNothing)
{
    Pool pool;
    void* block = TlsfMalloc(pool.control, 64);
    // Stops the freed block from merging with the space behind it; the following test covers the
    // merged cases.
    void* fence = TlsfMalloc(pool.control, 64);
    TlsfFree(pool.control, block);
    test::LogCapture capture;
    TlsfFree(pool.control, block);
    EXPECT_TRUE(capture.Contains("freed twice"));
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    TlsfFree(pool.control, fence);
    ExpectSingleFreeBlock(pool);
}

TEST(Tlsf, DoubleFreeIsReportedAfterTheBlockMergedWithItsNeighbours)
{
    // Whichever neighbours absorbed the freed block, its address is still known as freed.
    struct Case
    {
        bool previousFree;
        bool nextFree;
    };
    const Case cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases)
    {
        Pool pool;
        void* previous = TlsfMalloc(pool.control, 64);
        void* block = TlsfMalloc(pool.control, 64);
        void* next = TlsfMalloc(pool.control, 64);
        void* fence = TlsfMalloc(pool.control, 64);
        // The neighbours are freed first, so the block merges at the moment of its own free. With
        // both free, the three become one block of 3 * 64 + 2 * 8 = 208 bytes, and the second free
        // names an address in its middle.
        if (c.previousFree)
            TlsfFree(pool.control, previous);
        if (c.nextFree)
            TlsfFree(pool.control, next);
        TlsfFree(pool.control, block);
        // Snapshot taken between the two frees, for comparing the layout block by block. TlsfCheck
        // alone would accept a consistent but different layout.
        const std::vector<WalkedBlock> before = pool.Blocks();
        test::LogCapture capture;
        TlsfFree(pool.control, block);
        EXPECT_TRUE(capture.Contains("freed twice")) << c.previousFree << c.nextFree;
        EXPECT_EQ(TlsfCheck(pool.control), 0) << c.previousFree << c.nextFree;
        const std::vector<WalkedBlock> after = pool.Blocks();
        ASSERT_EQ(after.size(), before.size());
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_TRUE(after[i].data == before[i].data && after[i].size == before[i].size && after[i].used == before[i].used) << i;
        // Frees just the neighbours that are still in use; freeing one of the others would itself
        // be a double free.
        if (!c.previousFree)
            TlsfFree(pool.control, previous);
        if (!c.nextFree)
            TlsfFree(pool.control, next);
        TlsfFree(pool.control, fence);
        ExpectSingleFreeBlock(pool);
    }
}

TEST(Tlsf, ExhaustedPoolRefusesAndRecoversCompletely)
{
    Pool pool(64 * 1024);
    std::vector<void*> blocks;
    while (void* block = TlsfMalloc(pool.control, 1000))
        blocks.push_back(block);
    // Good fit may leave one block's worth unused at the end, never more.
    EXPECT_LE(blocks.size(), pool.UsableBytes() / 1008);
    EXPECT_GE(blocks.size() + 1, pool.UsableBytes() / 1008);
    EXPECT_EQ(TlsfMalloc(pool.control, 2000), nullptr);
    // Freeing alternate blocks first leaves holes between used ones. The second pass then has to
    // join its blocks with free neighbours on both sides.
    for (size_t i = 0; i < blocks.size(); i += 2)
        TlsfFree(pool.control, blocks[i]);
    for (size_t i = 1; i < blocks.size(); i += 2)
        TlsfFree(pool.control, blocks[i]);
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    ExpectSingleFreeBlock(pool);
}

TEST(Tlsf, RandomOperationsKeepContentsAndConsistency)
{
    struct Live
    {
        unsigned char* data;
        size_t size;
        unsigned char fill;
    };
    Pool pool(4 * kMegabyte);
    // The fixed seed repeats the same number sequence, so a failing step can be reproduced.
    std::mt19937 random(1234);
    std::vector<Live> live;
    auto expectIntact = [](const Live& block) {
        for (size_t i = 0; i < block.size; ++i)
            if (block.data[i] != block.fill)
                return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step)
    {
        const int operation = static_cast<int>(random() % 3);
        const size_t size = 1 + random() % (random() % 8 == 0 ? 60000 : 600);
        // Yields a power of two from 8 to 256.
        const size_t alignment = size_t(8) << (random() % 6);
        // Operation 0 allocates, 1 frees and 2 reallocates. With nothing live there is nothing to
        // free or resize, so an allocation is made whatever was drawn.
        if (operation == 0 || live.empty())
        {
            unsigned char* data = static_cast<unsigned char*>(TlsfMemalign(pool.control, alignment, size));
            if (data == nullptr)
                continue;
            ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignment, 0u);
            ASSERT_GE(TlsfBlockSize(data), size);
            const unsigned char fill = static_cast<unsigned char>(random());
            std::memset(data, fill, size);
            live.push_back(Live{data, size, fill});
        }
        else
        {
            const size_t index = random() % live.size();
            ASSERT_TRUE(expectIntact(live[index])) << step;
            if (operation == 1)
            {
                TlsfFree(pool.control, live[index].data);
                // Fills the hole with the last entry instead of shifting the rest, as the order of
                // the list does not matter.
                live[index] = live.back();
                live.pop_back();
            }
            else
            {
                unsigned char* data = static_cast<unsigned char*>(TlsfAlignedRealloc(pool.control, live[index].data, alignment, size));
                // A failed reallocation leaves the old block in place, so its entry stays valid
                // and unchanged and is verified again later.
                if (data == nullptr)
                    continue;
                ASSERT_EQ(reinterpret_cast<uintptr_t>(data) % alignment, 0u);
                // Only the part common to the old and new size has to survive. The whole block is
                // then refilled, so the bytes gained by growing can be checked next time.
                const size_t kept = std::min(size, live[index].size);
                for (size_t i = 0; i < kept; ++i)
                {
                    ASSERT_EQ(data[i], live[index].fill) << step;
                }
                std::memset(data, live[index].fill, size);
                live[index].data = data;
                live[index].size = size;
            }
        }
        if (step % 500 == 0)
        {
            ASSERT_EQ(TlsfCheck(pool.control), 0) << step;
        }
    }
    for (const Live& block : live)
    {
        ASSERT_TRUE(expectIntact(block));
        TlsfFree(pool.control, block.data);
    }
    EXPECT_EQ(TlsfCheck(pool.control), 0);
    ExpectSingleFreeBlock(pool);
}
TEST(Tlsf, PoolsNearFourGigabytesKeepEveryBlockInsideTheLists)
{
    // Only the pages that are touched get memory.
    const size_t mapped = (size_t(1) << 32) + 16 * 4096;
    void* region = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);

    testing::internal::CaptureStdout();
    // Leaves exactly 2^32 usable bytes, one step too many. Eight bytes less, as in the next
    // creation, is the largest size accepted here.
    EXPECT_EQ(TlsfCreateWithPool(region, (size_t(1) << 32) + 6552), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout(), "");

    TlsfControl* control = TlsfCreateWithPool(region, (size_t(1) << 32) - 8 + 6552);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(TlsfCheck(control), 0);
    // Sizes whose search would round past the last list are refused, not looked up.
    EXPECT_EQ(TlsfMalloc(control, (size_t(1) << 32) - 8), nullptr);
    EXPECT_EQ(TlsfMalloc(control, (size_t(1) << 32) - (size_t(1) << 25)), nullptr);
    // Half the range does have a list above it, so it is served, and at its exact size.
    void* half = TlsfMalloc(control, size_t(1) << 31);
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(TlsfBlockSize(half), size_t(1) << 31);
    EXPECT_EQ(TlsfCheck(control), 0);
    TlsfFree(control, half);
    EXPECT_EQ(TlsfCheck(control), 0);
    // The pool is destroyed before its memory is unmapped, since its control data lies inside the
    // region.
    TlsfDestroy(control);
    munmap(region, mapped);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
