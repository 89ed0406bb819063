/*
 * Checks, by address arithmetic, by counters and by deliberate faults, an allocator that pushes
 * the end of a block up against a guard page. The ordinary tests run in the test process. The
 * helpers that touch byte 4096 run in death-test children, where the "survived" line and exit code
 * 0 mean that nothing faulted. Each test builds its own allocator, and the helpers set the guard
 * mode before they allocate.
 */
#include "Foundation/Memory/DebugAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(DebugAllocator, OneByteBlockEndsFifteenBytesBeforeTheGuardPage)
{
    DebugAllocator allocator("TEST_DEBUG");
    if (allocator.GetPageSize() != 4096)
        GTEST_SKIP() << "page size is not 4096";
    void* block = allocator.Allocate(1, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(allocator.GetMappedSize(block), 12288u);
    // The block starts at offset 4080 of its page, the last multiple of 16 there, so its end is at
    // 4081 and rounding up to 4096 leaves 15 bytes.
    const uintptr_t end = reinterpret_cast<uintptr_t>(block) + 1;
    const uintptr_t guard = (end + 4095) & ~uintptr_t(4095);
    EXPECT_EQ(guard - end, 15u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_TRUE(allocator.Contains(block));
    EXPECT_EQ(allocator.GetBlockSize(block), 1u);
    allocator.Deallocate(block);
}

TEST(DebugAllocator, ContainsTestsTheTagWithoutFaultingOnForeignPointers)
{
    DebugAllocator allocator("TEST_DEBUG");
    int onStack = 0;
    EXPECT_FALSE(allocator.Contains(nullptr));
    EXPECT_FALSE(allocator.Contains(&onStack));
    // The first bytes of an unmapped page: the tag's address is not mapped at all.
    void* freed = allocator.Allocate(8, 16);
    const uintptr_t mappingStart = (reinterpret_cast<uintptr_t>(freed) & ~uintptr_t(allocator.GetPageSize() - 1));
    allocator.Deallocate(freed);
    EXPECT_FALSE(allocator.Contains(reinterpret_cast<void*>(mappingStart + 2)));
}

TEST(DebugAllocator, ReallocationAlwaysMovesAndKeepsContents)
{
    DebugAllocator allocator("TEST_DEBUG");
    char* block = static_cast<char*>(allocator.Allocate(6, 16));
    std::memcpy(block, "hello", 6);
    char* moved = static_cast<char*>(allocator.Reallocate(block, 9000, 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, block);
    EXPECT_STREQ(moved, "hello");
    EXPECT_EQ(reinterpret_cast<uintptr_t>(moved) % 64, 0u);
    // The count is the 9000 bytes asked for, without the old 6, so the move has also released the
    // first block.
    EXPECT_EQ(allocator.GetUsedBytes(), 9000u);
    allocator.Deallocate(moved);
    EXPECT_EQ(allocator.GetUsedBytes(), 0u);
    EXPECT_EQ(allocator.GetReservedBytes(), 0u);
}

void WritePastEnd(DebugAllocator::GuardMode mode)
{
    DebugAllocator allocator("TEST_DEBUG");
    allocator.SetGuardMode(mode);
    // With 4096-byte pages the block ends exactly where the guard begins, so index 4096 is the
    // guard's first byte. The volatile pointer keeps the compiler from dropping the access.
    volatile char* block = static_cast<char*>(allocator.Allocate(4096, 16));
    block[4096] = 1;
    std::fprintf(stderr, "survived\n");
    std::exit(0);
}

void ReadPastEnd(DebugAllocator::GuardMode mode)
{
    DebugAllocator allocator("TEST_DEBUG");
    allocator.SetGuardMode(mode);
    volatile char* block = static_cast<char*>(allocator.Allocate(4096, 16));
    const char value = block[4096];
    std::fprintf(stderr, "survived %d\n", value);
    std::exit(0);
}

TEST(DebugAllocatorDeathTest, GuardModesDecideWhichOverrunsFault)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(WritePastEnd(DebugAllocator::kGuardInaccessible), "");
    EXPECT_DEATH(ReadPastEnd(DebugAllocator::kGuardInaccessible), "");
    EXPECT_DEATH(WritePastEnd(DebugAllocator::kGuardReadOnly), "");
    // A read-only guard lets the overrunning read through, so the child prints its line and exits
    // with 0, while the same overrun as a write dies.
    EXPECT_EXIT(ReadPastEnd(DebugAllocator::kGuardReadOnly), testing::ExitedWithCode(0), "survived");
    EXPECT_EXIT(WritePastEnd(DebugAllocator::kGuardNone), testing::ExitedWithCode(0), "survived");
}

TEST(DebugAllocatorDeathTest, TouchingAFreedBlockFaults)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            DebugAllocator allocator("TEST_DEBUG");
            volatile char* block = static_cast<char*>(allocator.Allocate(64, 16));
            block[0] = 1;
            allocator.Deallocate(const_cast<char*>(block));
            block[0] = 2;
            std::fprintf(stderr, "survived\n");
            std::exit(0);
        },
        "");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
