/*
 * Checks a pool that hands out indexes with a generation, so that a handle stops matching once its
 * slot is freed. A slot word has the generation in its top 8 bits and an index in the low 24: its
 * own while in use, the next free one while free. Allocating raises the generation and freeing
 * keeps it. Slot 0 is reserved, so indexes start at 1, and Init must be called first and again
 * after Reset.
 */
#include "Foundation/Containers/VersionedIndexPool.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(VersionedIndexPool, HandsOutDenselyFromOneAndBumpsTheGenerationOnReuse)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    EXPECT_EQ(pool.GetSlot(0), 0x00FFFFFFu);
    EXPECT_EQ(pool.GetFreeHead(), 1u);
    EXPECT_EQ(pool.AllocateHandle(), 0x01000001u);
    EXPECT_EQ(pool.AllocateHandle(), 0x01000002u);
    EXPECT_EQ(pool.AllocateHandle(), 0x01000003u);

    EXPECT_EQ(pool.FreeHandle(0x01000002u), 0x01000004u) << "generation kept, next = old free head";
    // A free slot holds the next free index, so no handle matches it.
    EXPECT_FALSE(pool.IsValid(0x01000002u));
    EXPECT_EQ(pool.GetFreeHead(), 2u);
    // The freed slot comes back first, now with generation 2. Its link then leads to index 4, the
    // first slot not used so far.
    EXPECT_EQ(pool.Allocate(), 2u);
    EXPECT_EQ(pool.GetSlot(2), 0x02000002u);
    EXPECT_FALSE(pool.IsValid(0x01000002u));
    EXPECT_TRUE(pool.IsValid(0x02000002u));
    EXPECT_EQ(pool.Allocate(), 4u);
}

TEST(VersionedIndexPool, GenerationWrapsToZeroAfter256Allocations)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    uint32_t handle = 0;
    for (int i = 0; i < 256; ++i)
    {
        handle = pool.AllocateHandle();
        ASSERT_EQ(handle & 0xFFFFFFu, 1u);
        // The expected generation is 1 on the first pass and 256 & 255 = 0 on the last. Even then
        // the handle is not zero, because the index is 1.
        ASSERT_EQ(handle >> 24, static_cast<uint32_t>((i + 1) & 255));
        pool.FreeHandle(handle);
    }
    EXPECT_EQ(handle, 0x00000001u);
}

TEST(VersionedIndexPool, FreeAllReturnsSlotsHighestFirstAndKeepsGenerations)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    for (int i = 0; i < 3; ++i)
        pool.Allocate();
    // Slots are linked from the highest down, so 3 comes out first, and each goes from generation
    // 1 to 2.
    pool.FreeAll();
    EXPECT_EQ(pool.AllocateHandle(), 0x02000003u);
    EXPECT_EQ(pool.AllocateHandle(), 0x02000002u);
    EXPECT_EQ(pool.AllocateHandle(), 0x02000001u);
    EXPECT_EQ(pool.Allocate(), 4u);
}

TEST(VersionedIndexPool, RefusesToFreeReservedFreeOrOutOfRangeSlots)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    const uint32_t a = pool.Allocate();
    const uint32_t b = pool.Allocate();
    pool.Free(a);
    test::LogCapture capture;
    // Slot 1 is already the free head. Linking it again would make it its own successor, and the
    // pool would hand out index 1 repeatedly.
    EXPECT_EQ(pool.Free(a), 0u);
    EXPECT_EQ(pool.Free(0), 0u);
    EXPECT_EQ(pool.Free(99), 0u);
    EXPECT_EQ(capture.Records().size(), 3u);
    // The free list is intact: a comes back once, then a new slot.
    EXPECT_EQ(pool.Allocate(), a);
    EXPECT_EQ(pool.Allocate(), 3u);
    EXPECT_TRUE(pool.IsValid(pool.GetSlot(b)));
    EXPECT_FALSE(pool.IsValid(0x00FFFFFFu));
    EXPECT_FALSE(pool.IsValid(0));
}

TEST(VersionedIndexPool, ResetNeedsInitBeforeUse)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    pool.Allocate();
    pool.Reset();
    EXPECT_EQ(pool.GetCount(), 0u);
    EXPECT_EQ(pool.GetFreeHead(), 0xFFFFFFFFu);
    {
        test::LogCapture capture;
        EXPECT_EQ(pool.Allocate(), 0u);
        EXPECT_TRUE(capture.Contains("not initialised"));
    }
    pool.Init(kMemDynamicArray);
    // Init starts the generations again, so this equals the first handle from before the Reset.
    EXPECT_EQ(pool.AllocateHandle(), 0x01000001u);
}

TEST(VersionedIndexPool, GrowsByAppendingAcrossManySlots)
{
    VersionedIndexPool pool;
    pool.Init(kMemDynamicArray);
    for (uint32_t i = 1; i <= 1000; ++i)
        ASSERT_EQ(pool.Allocate(), i);
    // The count includes the reserved slot 0.
    EXPECT_EQ(pool.GetCount(), 1001u);
    for (uint32_t i = 1; i <= 1000; i += 2)
        pool.Free(i);
    // Reuse newest-freed first.
    EXPECT_EQ(pool.Allocate(), 999u);
    EXPECT_EQ(pool.Allocate(), 997u);
}
} // namespace morix
