/*
 * Tests the shared pool that recycles the fixed-size blocks of job command streams. The tests take
 * and free blocks directly, through a chained stream, and from two threads at once, then judge the
 * result by the number of cached blocks. The pool is process-wide, so the fixture trims it before
 * and after each test to make those counts start at zero.
 */
#include "Runtime/GfxDevice/Threaded/JobStreamBlockPool.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Foundation/Threads/CrossThreadStream.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The pool the runtime start-up made, emptied around each test.
class JobStreamBlockPoolTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        JobStreamBlockPool::Create();
        JobStreamBlockPool::Trim();
    }
    void TearDown() override { JobStreamBlockPool::Trim(); }
};

TEST_F(JobStreamBlockPoolTest, TheRuntimeStartUpMadeThePool) { EXPECT_NE(JobStreamBlockPool::Get(), nullptr); }

TEST_F(JobStreamBlockPoolTest, PoolSizedBlocksAreReusedLastFreedFirst)
{
    void* blocks[3];
    for (void*& block : blocks)
        block = JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize);
    // Freed in the order 0, 1, 2, the blocks must come back as 2, 1, 0.
    for (void* block : blocks)
        JobStreamBlockPool::FreeBlock(block, JobStreamBlockPool::kBlockSize);
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 3u);
    EXPECT_EQ(JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize), blocks[2]);
    EXPECT_EQ(JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize), blocks[1]);
    EXPECT_EQ(JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize), blocks[0]);
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 0u);
    for (void* block : blocks)
        JobStreamBlockPool::FreeBlock(block, JobStreamBlockPool::kBlockSize);
}

TEST_F(JobStreamBlockPoolTest, OtherSizesAreNotCached)
{
    void* large = JobStreamBlockPool::AllocateBlock(200000);
    ASSERT_NE(large, nullptr);
    std::memset(large, 1, 200000);
    // The size given back decides where the block goes: one that differs from the pool's block
    // size is not kept.
    JobStreamBlockPool::FreeBlock(large, 200000);
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 0u);
}

TEST_F(JobStreamBlockPoolTest, ResettingAJobStreamReturnsItsBlocksToThePool)
{
    ChainedCrossThreadStream stream;
    JobStreamBlockPool::AttachStream(stream);
    // Two pool blocks of small items, then one item larger than a block.
    for (int i = 0; i < 40000; ++i)
        stream.WriteValue<uint32_t>(static_cast<uint32_t>(i));
    ASSERT_NE(stream.WriteAllocate(200000, 4), nullptr);
    stream.WriteSubmitData();
    ASSERT_EQ(stream.GetBlockCount(), 3u);
    EXPECT_EQ(stream.GetBlockSize(2), 200000u);
    // The reader walks the blocks in order.
    for (int i = 0; i < 40000; ++i)
        ASSERT_EQ(stream.ReadValue<uint32_t>(), static_cast<uint32_t>(i));
    stream.ResetBlocks();
    // Two of the three blocks have the pool's size and are cached; the oversized one is not.
    EXPECT_EQ(JobStreamBlockPool::GetCachedBlockCount(), 2u);
}

TEST_F(JobStreamBlockPoolTest, JobsAllocateWhileTheRenderThreadFrees)
{
    constexpr int kRounds = 20000;
    std::thread freer([] {
        for (int i = 0; i < kRounds; ++i)
        {
            void* block = JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize);
            static_cast<uint8_t*>(block)[0] = 1;
            JobStreamBlockPool::FreeBlock(block, JobStreamBlockPool::kBlockSize);
        }
    });
    for (int i = 0; i < kRounds; ++i)
    {
        void* block = JobStreamBlockPool::AllocateBlock(JobStreamBlockPool::kBlockSize);
        static_cast<uint8_t*>(block)[1] = 2;
        JobStreamBlockPool::FreeBlock(block, JobStreamBlockPool::kBlockSize);
    }
    freer.join();
    // Each thread holds one block at a time, so no more than two are ever needed at once, and a
    // higher count would mean that a block was cached twice.
    EXPECT_LE(JobStreamBlockPool::GetCachedBlockCount(), 2u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
