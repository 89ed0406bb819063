/*
 * Exercises a growable byte buffer from set-up to release. Every test calls Init first, which
 * fixes the memory label, the starting capacity and the growth step, and then takes write
 * positions from ReserveBytes or ReserveAligned and compares them with data(), size() and
 * capacity(). Growth can move the storage, so the tests use a returned pointer before the next
 * reserve or fetch data() again. Nothing is shared between tests, as each builds its own buffers.
 */
#include "Foundation/Containers/AlignedByteBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
bool IsAligned(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % AlignedByteBuffer::kAlignment == 0; }

TEST(AlignedByteBuffer, InitAllocatesAlignedStorageUnderTheLabel)
{
    AlignedByteBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemManager, 256, 8192));
    EXPECT_TRUE(IsAligned(buffer.data()));
    EXPECT_EQ(buffer.capacity(), 256u);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.GetGrowthStep(), 8192u);
    EXPECT_EQ(buffer.GetLabel(), kMemManager);
}

TEST(AlignedByteBuffer, WritesStartAndEndOnMultiplesOfFour)
{
    AlignedByteBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemManager, 256, 8192));
    // Sizes are rounded up to a multiple of four after the write: 5 bytes end at 8, so the next
    // write starts at 8, and its single byte ends at 12.
    uint8_t* first = buffer.ReserveBytes(5);
    EXPECT_EQ(first, buffer.data());
    EXPECT_EQ(buffer.size(), 8u);
    uint8_t* second = buffer.ReserveBytes(1);
    EXPECT_EQ(second, buffer.data() + 8);
    EXPECT_EQ(buffer.size(), 12u);
    // A zero-length reserve returns the current end, not null, and leaves the size alone.
    EXPECT_EQ(buffer.ReserveBytes(0), buffer.data() + 12);
    EXPECT_EQ(buffer.size(), 12u);
}

TEST(AlignedByteBuffer, GrowthTakesTheLargerOfStepAndWrite)
{
    struct Case
    {
        size_t capacity;
        size_t step;
        size_t sizeBefore;
        size_t write;
        size_t expectedCapacity;
    };
    // Growth adds max(step, write) to the old capacity and happens only when the write does not
    // fit. In the first case 200 + 100 = 300 passes 256, so the capacity becomes 256 + 8192 =
    // 8448.
    const Case cases[] = {
        {256, 8192, 200, 100, 8448}, // the step wins
        {256, 64, 200, 1000, 1256},  // a write longer than the step grows by its length
        {256, 8192, 200, 56, 256},   // fits exactly: no growth
        {0, 16, 0, 40, 40},
    };
    for (const Case& c : cases)
    {
        AlignedByteBuffer buffer;
        ASSERT_TRUE(buffer.Init(kMemManager, c.capacity, c.step));
        if (c.sizeBefore != 0)
        {
            ASSERT_NE(buffer.ReserveBytes(c.sizeBefore), nullptr);
        }
        uint8_t* written = buffer.ReserveBytes(c.write);
        ASSERT_NE(written, nullptr);
        EXPECT_EQ(buffer.capacity(), c.expectedCapacity) << c.capacity << " " << c.sizeBefore << " " << c.write;
        EXPECT_LE(buffer.size(), buffer.capacity());
        EXPECT_TRUE(IsAligned(buffer.data()));
        // Filling the whole reserved range lets a memory checker catch a capacity that is reported
        // larger than the block behind it.
        std::memset(written, 0x5A, c.write);
    }
}

TEST(AlignedByteBuffer, AlignedWritesLeaveThePaddingAndRewindKeepsTheStorage)
{
    AlignedByteBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemManager, 16, 16));
    // A known pattern in the storage makes any write into the padding visible later.
    std::memset(buffer.data(), 0xAB, 16);
    ASSERT_EQ(buffer.ReserveAligned(4, 4), buffer.data());
    // An 8-byte field after 4 bytes: written at 8, bytes 4-7 untouched, size at its end.
    uint8_t* handle = buffer.ReserveAligned(8, 8);
    ASSERT_EQ(handle, buffer.data() + 8);
    EXPECT_EQ(buffer.size(), 16u);
    EXPECT_EQ(buffer.data()[4], 0xAB);
    EXPECT_EQ(buffer.data()[7], 0xAB);
    // Past the capacity: the write starts at 16 and the buffer grows by the step.
    ASSERT_EQ(buffer.ReserveAligned(4, 8), buffer.data() + 16);
    EXPECT_EQ(buffer.capacity(), 32u);
    // An alignment of 3 is not a power of two and is refused with null. The size stays at 20, the
    // end of the write at 16, so a refused call consumes nothing.
    EXPECT_EQ(buffer.ReserveAligned(4, 3), nullptr);
    EXPECT_EQ(buffer.size(), 20u);
    uint8_t* storage = buffer.data();
    buffer.Rewind();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 32u);
    // Rewind resets only the size, so the next write lands at the start of the same block.
    EXPECT_EQ(buffer.ReserveAligned(8, 8), storage);
}

TEST(AlignedByteBuffer, GrowAlwaysCoversTheRangeAsked)
{
    AlignedByteBuffer buffer;
    // With a step of 0 only the requested range drives growth. For 260 to 264 the length is 4, and
    // 257 + 4 = 261 would not reach the end, so the capacity has to become 264.
    ASSERT_TRUE(buffer.Init(kMemManager, 257, 0));
    // A range that starts past the capacity: growing by its length alone would end short.
    ASSERT_TRUE(buffer.Grow(260, 264));
    EXPECT_EQ(buffer.capacity(), 264u);
    // This range already lies within the capacity, so the call succeeds without shrinking or
    // growing.
    ASSERT_TRUE(buffer.Grow(100, 200));
    EXPECT_EQ(buffer.capacity(), 264u);
}

TEST(AlignedByteBuffer, GrowingKeepsTheContents)
{
    AlignedByteBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemManager, 16, 16));
    // 400 bytes go into a buffer that starts at 16 and grows by 16, so the contents have to
    // survive 24 growths.
    for (uint32_t i = 0; i < 100; ++i)
    {
        uint8_t* slot = buffer.ReserveBytes(sizeof(i));
        ASSERT_NE(slot, nullptr);
        std::memcpy(slot, &i, sizeof(i));
    }
    for (uint32_t i = 0; i < 100; ++i)
    {
        uint32_t value = 0;
        std::memcpy(&value, buffer.data() + i * 4, sizeof(value));
        EXPECT_EQ(value, i);
    }
}

TEST(AlignedByteBuffer, CopyIsIndependentWithEqualContents)
{
    AlignedByteBuffer original;
    ASSERT_TRUE(original.Init(kMemManager, 256, 8192));
    std::memcpy(original.ReserveBytes(11), "hello world", 11);
    AlignedByteBuffer copy;
    // Label, capacity and step all differ from the original's, so the checks below prove that
    // CopyFrom replaces them and not just the bytes.
    ASSERT_TRUE(copy.Init(kMemString, 32, 4));
    ASSERT_TRUE(copy.CopyFrom(original));
    EXPECT_NE(copy.data(), original.data());
    EXPECT_TRUE(IsAligned(copy.data()));
    EXPECT_EQ(copy.size(), original.size());
    EXPECT_EQ(copy.capacity(), original.capacity());
    EXPECT_EQ(copy.GetGrowthStep(), 8192u);
    EXPECT_EQ(copy.GetLabel(), kMemManager);
    EXPECT_EQ(std::memcmp(copy.data(), "hello world", 11), 0);
    copy.data()[0] = 'J';
    EXPECT_EQ(original.data()[0], 'h');
}

TEST(AlignedByteBuffer, ReleaseLeavesAnEmptyBuffer)
{
    AlignedByteBuffer buffer;
    ASSERT_TRUE(buffer.Init(kMemManager, 64, 64));
    buffer.ReserveBytes(8);
    buffer.Release();
    EXPECT_EQ(buffer.data(), nullptr);
    EXPECT_EQ(buffer.capacity(), 0u);
    EXPECT_EQ(buffer.size(), 0u);
    // A second release on the emptied buffer has to be harmless, since data() is already null.
    buffer.Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
