/*
 * Tests two blob allocators, one that chains heap blocks and one that carves pieces out of a
 * caller's buffer. The block tests run on a fixture whose heap counts live blocks and can be told
 * to refuse, so the allocator's own block count can be set against what the heap handed out. Table
 * rows are replayed through both Allocate and AllocateInline, because the two must agree on where
 * a request lands. The other tests cover release, refusal, large alignments and the fixed buffer.
 */
#include "Runtime/Serialization/LinearBlobAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using BlockBlobAllocatorTest = test::CountingTestHeapTest;

// The end may equal the block's end, so a request that fills its block passes, such as 2400 bytes
// at the start of a 2400-byte block. Addresses are compared as integers because the order of
// pointers into different allocations is unspecified.
bool Inside(const BlockBlobAllocator::BlockHeader* block, const void* pointer, size_t size)
{
    const uintptr_t start = reinterpret_cast<uintptr_t>(block->dataStart);
    const uintptr_t at = reinterpret_cast<uintptr_t>(pointer);
    return at >= start && at + size <= start + block->dataSize;
}

TEST_F(BlockBlobAllocatorTest, BlocksGrowByTheMinimumOrTheRequestAndReserveIsExact)
{
    struct Step
    {
        size_t reserve; // 0: an allocation
        size_t size;
        size_t alignment;
        size_t blocksAfter;
        // Full data size of the block that is current after the step, not what is left of it.
        size_t currentDataSize;
        // Not read for a reserve step, and neither are size and alignment.
        bool atDataStart;
    };
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
    };
    // The last row fills a block to the byte: 3 bytes at offset 0, 4 at offset 4, then 4088 at
    // offset 8 end at 4096, so one more byte opens a second block. In the third row 4080 bytes are
    // still free when Reserve(64) opens a block of its own.
    const Case cases[] = {
        {"the first request opens a minimum block; a larger one a block of its own",
         {{0, 100, 16, 1, 4096, true}, {0, 5000, 4, 2, 5000, true}, {0, 8, 8, 3, 4096, true}}},
        {"a reserved block holds exactly what was reserved",
         {{2400, 0, 0, 1, 2400, false}, {0, 2400, 16, 1, 2400, true}, {0, 1, 1, 2, 4096, true}}},
        {"reserving abandons the rest of the current block",
         {{0, 16, 16, 1, 4096, true}, {64, 0, 0, 2, 64, false}, {0, 64, 16, 2, 64, true}}},
        {"requests fill a block in order at their alignment",
         {{0, 3, 1, 1, 4096, true}, {0, 4, 4, 1, 4096, false}, {0, 4088, 8, 1, 4096, false}, {0, 1, 1, 2, 4096, true}}},
    };
    // The inline carve of the base class must place every request where Allocate would.
    for (const bool inlineCarve : {false, true})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(inlineCarve ? "AllocateInline" : "Allocate");
            BlockBlobAllocator allocator(m_Label);
            const void* previousEnd = nullptr;
            for (const Step& step : c.steps)
            {
                if (step.reserve != 0)
                {
                    allocator.Reserve(step.reserve);
                    EXPECT_EQ(allocator.GetBlockCount(), step.blocksAfter);
                    EXPECT_EQ(allocator.GetCurrentBlock()->dataSize, step.currentDataSize);
                    EXPECT_EQ(reinterpret_cast<uintptr_t>(allocator.GetCurrentBlock()->dataStart) % 16, 0u);
                    // previousEnd still points into the block before the reserve. That does no
                    // harm, because in the table the step after a reserve lands at a data start
                    // and skips the order check.
                    continue;
                }
                void* pointer =
                    inlineCarve ? allocator.AllocateInline(step.size, step.alignment) : allocator.Allocate(step.size, step.alignment);
                ASSERT_NE(pointer, nullptr);
                EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % step.alignment, 0u);
                EXPECT_EQ(allocator.GetBlockCount(), step.blocksAfter);
                const BlockBlobAllocator::BlockHeader* current = allocator.GetCurrentBlock();
                EXPECT_EQ(current->dataSize, step.currentDataSize);
                EXPECT_EQ(pointer == current->dataStart, step.atDataStart);
                EXPECT_TRUE(Inside(current, pointer, step.size));
                // Within a block, allocations never overlap.
                if (!step.atDataStart && previousEnd != nullptr)
                {
                    // Requests at a data start are left out, since a new block may lie at a lower
                    // address than the one before it.
                    EXPECT_GE(reinterpret_cast<uintptr_t>(pointer), reinterpret_cast<uintptr_t>(previousEnd));
                }
                previousEnd = static_cast<uint8_t*>(pointer) + step.size;
                // Every block is one allocation of the label, 16-aligned.
                EXPECT_EQ(m_Heap.BlockOf(current).alignment, 16u);
            }
            EXPECT_EQ(m_Heap.LiveBlocks(), allocator.GetBlockCount());
        }
}

TEST_F(BlockBlobAllocatorTest, DeallocateNeverReturnsBytesAndReleaseAllFreesEveryBlock)
{
    BlockBlobAllocator allocator(m_Label);
    // Releasing before the first allocation is allowed and leaves the chain empty.
    allocator.ReleaseAll();
    EXPECT_EQ(allocator.GetFirstBlock(), nullptr);
    void* first = allocator.Allocate(32, 16);
    allocator.Deallocate(first);
    allocator.Deallocate(nullptr);
    void* second = allocator.Allocate(32, 16);
    EXPECT_NE(first, second);
    // Two 32-byte requests leave 4032 of the 4096 bytes, so 10000 needs a second block.
    allocator.Allocate(10000, 16);
    EXPECT_EQ(m_Heap.LiveBlocks(), 2u);
    allocator.ReleaseAll();
    EXPECT_EQ(m_Heap.LiveBlocks(), 0u);
    EXPECT_EQ(allocator.GetBlockCount(), 0u);
    // A fresh chain after the release.
    ASSERT_NE(allocator.Allocate(8, 8), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // Reserve(0) keeps the current block, where a positive size would open a new one.
    allocator.Reserve(0);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
}

TEST_F(BlockBlobAllocatorTest, RefusedBlocksAndBadAlignmentsGiveNullAndLeaveTheChain)
{
    // Each alignment is listed once although both entry points report it. The two byte counts are
    // SIZE_MAX - 8 and SIZE_MAX for a 64-bit size_t.
    test::ExpectedLogRecords expected({"BlockBlobAllocator: the alignment 0 is not a power of two; nothing is allocated",
                                       "BlockBlobAllocator: the alignment 3 is not a power of two; nothing is allocated",
                                       "BlockBlobAllocator: the alignment 12 is not a power of two; nothing is allocated",
                                       "BlockBlobAllocator: the alignment 48 is not a power of two; nothing is allocated",
                                       "BlockBlobAllocator: a block of 18446744073709551607 bytes cannot be addressed",
                                       "BlockBlobAllocator: a block of 18446744073709551615 bytes cannot be addressed"});
    BlockBlobAllocator allocator(m_Label);
    ASSERT_NE(allocator.Allocate(16, 16), nullptr);
    const BlockBlobAllocator::BlockHeader* current = allocator.GetCurrentBlock();
    m_Heap.SetRefuse(true);
    // 8000 bytes do not fit the 4096-byte block, so the request has to go to the refusing heap.
    // The Reserve after it fails the same way, and neither may replace the current block.
    EXPECT_EQ(allocator.Allocate(8000, 16), nullptr);
    allocator.Reserve(100);
    EXPECT_EQ(allocator.GetCurrentBlock(), current);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
    // The current block still serves what fits.
    EXPECT_NE(allocator.Allocate(16, 16), nullptr);
    m_Heap.SetRefuse(false);

    // Capturing starts here so that the count below covers the loop alone: four alignments through
    // two entry points make 8 messages. Eight bytes would fit the current block, so null can only
    // come from the alignment.
    test::LogCapture log;
    for (const size_t alignment : {size_t(0), size_t(3), size_t(12), size_t(48)})
    {
        EXPECT_EQ(allocator.Allocate(8, alignment), nullptr) << alignment;
        EXPECT_EQ(allocator.AllocateInline(8, alignment), nullptr) << alignment;
    }
    EXPECT_EQ(log.Messages().size(), 8u);
    EXPECT_TRUE(log.Contains("not a power of two"));
    // Sizes the address space cannot hold are refused, not wrapped.
    EXPECT_EQ(allocator.Allocate(SIZE_MAX - 8, 16), nullptr);
    EXPECT_EQ(allocator.AllocateInline(SIZE_MAX - 8, 16), nullptr);
    // Added to a cursor address, SIZE_MAX wraps to one byte below it, which a plain comparison of
    // ends would accept.
    EXPECT_EQ(allocator.AllocateInline(SIZE_MAX, 1), nullptr);
    // After a release there is no window: the next request opens a block again.
    allocator.ReleaseAll();
    EXPECT_NE(allocator.AllocateInline(8, 8), nullptr);
    EXPECT_EQ(allocator.GetBlockCount(), 1u);
}

// Blocks are only 16-aligned, so an alignment of 256 can need up to 240 bytes of padding before
// the 80 that were asked for. Inside fails if the padding was not counted in the block's size.
TEST_F(BlockBlobAllocatorTest, LargeAlignmentsLandAligned)
{
    BlockBlobAllocator allocator(m_Label, 64);
    for (const size_t alignment : {size_t(32), size_t(64), size_t(256)})
    {
        void* pointer = allocator.Allocate(80, alignment);
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointer) % alignment, 0u);
        EXPECT_TRUE(Inside(allocator.GetCurrentBlock(), pointer, 80));
    }
}

TEST(BufferBlobAllocator, RefusesWhatRunsPastTheBufferAndKeepsItsCursor)
{
    test::ExpectedLogRecords expected({"BufferBlobAllocator: the alignment 6 is not a power of two; nothing is allocated"});
    // The expected offsets hold only if the buffer itself is 16-aligned, since alignment applies
    // to addresses.
    alignas(16) uint8_t buffer[96];
    BufferBlobAllocator allocator(buffer, sizeof(buffer));
    EXPECT_EQ(allocator.Allocate(64, 16), buffer);
    // 64 + 64 is past 96. The refusal must not move the cursor, or the 4-byte request below would
    // not land at 64.
    EXPECT_EQ(allocator.Allocate(64, 16), nullptr);
    EXPECT_EQ(allocator.GetUsedBytes(), 64u);
    EXPECT_EQ(allocator.Allocate(4, 4), buffer + 64);
    // Aligned up: 68 -> 80, then 16 bytes end exactly at the buffer's end.
    EXPECT_EQ(allocator.Allocate(16, 16), buffer + 80);
    EXPECT_EQ(allocator.Allocate(1, 1), nullptr);
    allocator.Deallocate(buffer);
    allocator.Deallocate(nullptr);
    // The count includes the 12 bytes of padding between 68 and 80, and deallocating gives nothing
    // back.
    EXPECT_EQ(allocator.GetUsedBytes(), 96u);
    EXPECT_EQ(allocator.Allocate(SIZE_MAX, 1), nullptr);
    test::LogCapture log;
    // A request of zero bytes needs no room, so the full buffer is not what refuses it.
    EXPECT_EQ(allocator.Allocate(0, 6), nullptr);
    EXPECT_TRUE(log.Contains("not a power of two"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
