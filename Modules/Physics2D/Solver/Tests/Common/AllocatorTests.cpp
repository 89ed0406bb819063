#include "Modules/Physics2D/Solver/Common/BlockAllocator.h"
#include "Modules/Physics2D/Solver/Common/StackAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Modules/Physics2D/Solver/Common/Settings.h"
#include "Tools/TestSupport/LiveAllocationCount.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int64_t LivePhysics2D() { return test::LiveAllocationCountOfLabelWithSmallBlocks(kMemPhysics2D); }

// Every case leaves no Physics2D block behind once its allocator is gone.
class SolverAllocators : public testing::Test
{
protected:
    void SetUp() override { m_before = LivePhysics2D(); }
    void TearDown() override { EXPECT_EQ(LivePhysics2D(), m_before); }
    int64_t m_before = 0;
};

TEST_F(SolverAllocators, BlockRequestsByClass)
{
    b2BlockAllocator allocator;
    // The chunk array is one block.
    EXPECT_EQ(LivePhysics2D(), m_before + 1);
    EXPECT_EQ(allocator.Allocate(0), nullptr);
    EXPECT_EQ(allocator.Allocate(-4), nullptr);

    // 640 comes from its class: a new chunk, not a block of its own.
    void* largest = allocator.Allocate(640);
    ASSERT_NE(largest, nullptr);
    EXPECT_EQ(allocator.GetChunkCount(), 1);

    // 641 goes to the memory system and Free (p, 641) gives it back there.
    const int64_t withChunk = LivePhysics2D();
    void* large = allocator.Allocate(641);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(LivePhysics2D(), withChunk + 1);
    EXPECT_EQ(allocator.GetChunkCount(), 1);
    std::memset(large, 0xab, 641);
    allocator.Free(large, 641);
    EXPECT_EQ(LivePhysics2D(), withChunk);

    // 17 and 32 share a class: one chunk, neighbouring blocks 32 bytes apart.
    char* a = static_cast<char*>(allocator.Allocate(17));
    char* b = static_cast<char*>(allocator.Allocate(32));
    EXPECT_EQ(allocator.GetChunkCount(), 2);
    EXPECT_EQ(b - a, 32);
    // A freed block is the next one handed out for its class.
    allocator.Free(a, 17);
    EXPECT_EQ(allocator.Allocate(20), a);
    allocator.Free(a, 20);
    allocator.Free(b, 32);
    allocator.Free(largest, 640);
}

TEST_F(SolverAllocators, ClassesSplitTheirChunkByIntegerDivision)
{
    struct Row
    {
        int32_t size;
        int32_t blocksPerChunk;
    };
    // 16384 / class size, the remainder unused.
    const Row rows[] = {{16, 1024}, {96, 170}, {160, 102}, {320, 51}, {448, 36}, {640, 25}};
    for (const Row& row : rows)
    {
        b2BlockAllocator allocator;
        std::vector<char*> blocks;
        for (int32_t i = 0; i < row.blocksPerChunk; ++i)
            blocks.push_back(static_cast<char*>(allocator.Allocate(row.size)));
        EXPECT_EQ(allocator.GetChunkCount(), 1) << row.size;
        for (size_t i = 1; i < blocks.size(); ++i)
            ASSERT_EQ(blocks[i] - blocks[i - 1], row.size) << row.size;
        allocator.Allocate(row.size);
        EXPECT_EQ(allocator.GetChunkCount(), 2) << row.size;
    }
}

TEST_F(SolverAllocators, ChunkArrayGrowsAndEarlierBlocksSurvive)
{
    b2BlockAllocator allocator;
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
    // One 640-byte block per chunk start: 25 blocks fill a chunk.
    std::vector<uint8_t*> blocks;
    for (int32_t i = 0; i < 128 * 25; ++i)
    {
        uint8_t* block = static_cast<uint8_t*>(allocator.Allocate(640));
        ASSERT_NE(block, nullptr);
        std::memset(block, static_cast<int>(i & 0xff), 640);
        blocks.push_back(block);
    }
    EXPECT_EQ(allocator.GetChunkCount(), 128);
    EXPECT_EQ(allocator.GetChunkSpace(), 128);
    // The 129th chunk.
    uint8_t* next = static_cast<uint8_t*>(allocator.Allocate(640));
    ASSERT_NE(next, nullptr);
    std::memset(next, 0x5a, 640);
    EXPECT_EQ(allocator.GetChunkCount(), 129);
    EXPECT_EQ(allocator.GetChunkSpace(), 256);
    for (size_t i = 0; i < blocks.size(); ++i)
    {
        const uint8_t expected = static_cast<uint8_t>(i & 0xff);
        ASSERT_EQ(blocks[i][0], expected) << i;
        ASSERT_EQ(blocks[i][639], expected) << i;
    }
}

TEST_F(SolverAllocators, ClearFreesEveryChunkAndStartsAfresh)
{
    b2BlockAllocator allocator;
    const int64_t empty = LivePhysics2D();
    for (int32_t size : {16, 100, 640, 16, 300})
        allocator.Allocate(size);
    EXPECT_EQ(allocator.GetChunkCount(), 4);
    EXPECT_EQ(LivePhysics2D(), empty + 4);
    allocator.Clear();
    EXPECT_EQ(allocator.GetChunkCount(), 0);
    EXPECT_EQ(LivePhysics2D(), empty);
    // The free lists were emptied: the next request starts a new chunk rather than reusing a
    // block of the freed ones (ASan would stop on the write otherwise).
    char* block = static_cast<char*>(allocator.Allocate(16));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 16);
    EXPECT_EQ(allocator.GetChunkCount(), 1);
}

TEST_F(SolverAllocators, StackBlocksFollowEachOtherAndOverflowCounts)
{
    auto stack = std::make_unique<b2StackAllocator>();
    char* a = static_cast<char*>(stack->Allocate(3));
    char* b = static_cast<char*>(stack->Allocate(5));
    EXPECT_EQ(b - a, 3) << "no rounding between blocks";
    // 100 KiB in all: the next 102392 bytes fit exactly, one more byte does not.
    char* c = static_cast<char*>(stack->Allocate(102400 - 8));
    EXPECT_EQ(c - b, 5);
    const int64_t full = LivePhysics2D();
    char* d = static_cast<char*>(stack->Allocate(1000));
    ASSERT_NE(d, nullptr);
    std::memset(d, 7, 1000);
    EXPECT_EQ(LivePhysics2D(), full + 1);
    EXPECT_EQ(stack->GetAllocation(), 102400 + 1000);
    EXPECT_EQ(stack->GetMaxAllocation(), 102400 + 1000);
    stack->Free(d);
    EXPECT_EQ(LivePhysics2D(), full);
    stack->Free(c);
    stack->Free(b);
    stack->Free(a);
    EXPECT_EQ(stack->GetAllocation(), 0);
    EXPECT_EQ(stack->GetMaxAllocation(), 102400 + 1000);
    // The buffer is whole again.
    EXPECT_EQ(stack->Allocate(102400), a);
    stack->Free(a);
}

TEST_F(SolverAllocators, StackEntriesBeyondTheRecordsComeFromTheMemorySystem)
{
    auto stack = std::make_unique<b2StackAllocator>();
    std::vector<char*> blocks;
    for (int32_t i = 0; i < 40; ++i)
    {
        char* block = static_cast<char*>(stack->Allocate(16));
        ASSERT_NE(block, nullptr);
        if (i >= 32)
        {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u) << i;
        }
        std::memset(block, i, 16);
        blocks.push_back(block);
    }
    EXPECT_EQ(stack->GetEntryCount(), 40);
    EXPECT_EQ(stack->GetAllocation(), 40 * 16);
    EXPECT_EQ(stack->GetMaxAllocation(), 40 * 16);
    // The 32 records and the buffer are untouched by the eight beyond them.
    for (int32_t i = 0; i < 40; ++i)
        ASSERT_EQ(blocks[i][15], static_cast<char>(i)) << i;
    for (int32_t i = 39; i >= 0; --i)
        stack->Free(blocks[i]);
    EXPECT_EQ(stack->GetEntryCount(), 0);
    EXPECT_EQ(stack->GetAllocation(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
