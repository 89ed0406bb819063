/*
 * Exercises a table that hands out integer indices, takes them back for reuse and keeps registered
 * bit and value arrays in step with them. The owner registers the address of its own array
 * pointer; the table allocates the memory, rewrites that pointer when the array is made, grown or
 * removed, and fills in an entry when its index is allocated or freed. The tests therefore read
 * the arrays directly through their own pointers. One test compares a long random run with a
 * simple model, and the others pin single rules: growth, reuse order, counters, late registration,
 * refused frees and the capacity limit.
 */
#include "Foundation/Containers/IndexTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Foundation/Containers/BitArray.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
// Puts a table without arrays at the edge of its capacity, which no test could reach by
// allocating.
struct IndexTableTestAccess
{
    // Changes only the two numbers and no memory, so it fits only a table without registered
    // arrays: those would keep their old size while the table took them to cover the new capacity.
    static void SetCapacityAndCount(IndexTable& table, int32_t capacity, int32_t count)
    {
        table.m_Capacity = capacity;
        table.m_Count = count;
    }
};

namespace MORIX_TEST_LOCAL
{
// A null pointer passes as well, since 0 % 16 is 0, so this says nothing about whether an array
// exists.
bool IsAligned16(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer) % 16 == 0; }

// What the table should hold, kept with std containers.
struct Model
{
    int32_t capacity = 0;
    int32_t count = 0;
    // The back is the index freed last and the first to be handed out again.
    std::vector<uint32_t> freeStack;
    std::vector<bool> counted; // default 1, counted
    std::vector<bool> plain;   // default 0, no counter of its own
    std::vector<int32_t> values;
    int32_t countedSetBits = 0;
    // Nothing in the model raises this. Allocation writes 0 into the plain array, and a bit the
    // owner sets goes uncounted, yet freeing an index with that bit set takes one off, so the
    // value is 0 or negative.
    int32_t scratch = 0;

    // Takes a freed index if there is one and a new one otherwise, so count and capacity change
    // only when the free stack is empty.
    uint32_t Allocate(int32_t newValue)
    {
        uint32_t index;
        if (!freeStack.empty())
        {
            index = freeStack.back();
            freeStack.pop_back();
        }
        else
        {
            index = static_cast<uint32_t>(count);
            // Tested before count goes up: with capacity 2 and count 2 the new index 2 has no
            // room, so the capacity becomes 4.
            if (count >= capacity)
                capacity = capacity == 0 ? 1 : capacity * 2;
            ++count;
            // Placeholders that give the new index a slot in each vector; the shared lines below
            // write the real values for new and reused indices alike.
            counted.push_back(false);
            plain.push_back(false);
            values.push_back(0);
        }
        // Needs no check of the old bit, because it is clear for each index that gets here: new
        // ones are pushed as false and Free clears the others.
        ++countedSetBits;
        counted[index] = true;
        plain[index] = false;
        values[index] = newValue;
        return index;
    }
    // Counts a bit down only if it is still set, as the owner may have cleared it and adjusted the
    // counter already. The index must be in use, since the model does not guard against a double
    // free.
    void Free(uint32_t index)
    {
        if (counted[index])
            --countedSetBits;
        if (plain[index])
            --scratch;
        counted[index] = false;
        plain[index] = false;
        // Has to equal the fixture's m_FreedValue, which the table writes into the real array.
        values[index] = -1;
        freeStack.push_back(index);
    }
};

// Owns a table and the variables it writes to. The table is given the addresses of the array
// pointers and the counter, so these must stay in place until the arrays are removed in TearDown.
class IndexTableTest : public testing::Test
{
protected:
    void SetUp() override { m_Table.Init(); }
    // Also runs for tests that never registered these arrays; removing a pointer that no
    // registration holds changes nothing.
    void TearDown() override
    {
        m_Table.RemoveBitArray(&m_Counted);
        m_Table.RemoveBitArray(&m_Plain);
        m_Table.RemoveValueArray(reinterpret_cast<void**>(&m_Values));
        m_Table.Destroy();
    }
    // Registers one array of each kind: bits that default to 1 with a counter, bits that default
    // to 0 without one, and 4-byte values. The new and freed values are passed by address, and a
    // later change to m_NewValue shows in the next allocation.
    void RegisterArrays()
    {
        m_Table.AddBitArray(&m_Counted, &m_CountedSetBits, true);
        m_Table.AddBitArray(&m_Plain, nullptr, false);
        m_Table.AddValueArray(sizeof(int32_t), reinterpret_cast<void**>(&m_Values), &m_NewValue, &m_FreedValue);
    }

    IndexTable m_Table;
    // The pointers start as non-null junk and the counter at 99, so a test can see that
    // registration itself resets them. They must not be dereferenced before RegisterArrays has
    // run.
    uint32_t* m_Counted = reinterpret_cast<uint32_t*>(uintptr_t(0x10));
    uint32_t* m_Plain = reinterpret_cast<uint32_t*>(uintptr_t(0x20));
    int32_t* m_Values = reinterpret_cast<int32_t*>(uintptr_t(0x30));
    int32_t m_CountedSetBits = 99;
    int32_t m_NewValue = 7;
    int32_t m_FreedValue = -1;
};

TEST_F(IndexTableTest, AgreesWithAVectorAndFreeListModelOverRandomSteps)
{
    RegisterArrays();
    EXPECT_EQ(m_Counted, nullptr);
    EXPECT_EQ(m_Plain, nullptr);
    EXPECT_EQ(m_Values, nullptr);
    EXPECT_EQ(m_CountedSetBits, 0);

    Model model;
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing step number
    // can be reached again.
    std::mt19937 generator(20240611);
    std::vector<uint32_t> live;
    for (int step = 0; step < 10000; ++step)
    {
        const uint32_t roll = generator() % 100;
        // About 55 of 100 steps allocate, 35 free and 10 flip bits, so some 2000 indices stay live
        // after 10000 steps and the table keeps growing. An empty live list forces an allocation,
        // because the other branches take a remainder by its size.
        if (roll < 55 || live.empty())
        {
            // Each allocation writes the value the owner has set for new indices now.
            m_NewValue = static_cast<int32_t>(generator() % 1000);
            const uint32_t index = m_Table.AllocateIndex();
            ASSERT_EQ(index, model.Allocate(m_NewValue)) << "step " << step;
            live.push_back(index);
        }
        else if (roll < 90)
        {
            const size_t which = generator() % live.size();
            const uint32_t index = live[which];
            // The last entry fills the gap, which is cheap and harmless here since the order of
            // the live list has no meaning.
            live[which] = live.back();
            live.pop_back();
            m_Table.FreeIndex(index);
            model.Free(index);
        }
        else
        {
            // The owner changes bits itself and keeps its own counter in step; the plain
            // array's scratch counter only learns of it when the index is freed.
            const uint32_t index = live[generator() % live.size()];
            const bool value = (generator() & 1) != 0;
            if (model.counted[index] != value)
                model.countedSetBits += value ? 1 : -1;
            // The comparison must come before SetBit, which would hide the change. Going from 1 to
            // 0 counts one down, and writing the value already there leaves the counter alone.
            if (IsBitSet(m_Counted, index) != value)
                m_CountedSetBits += value ? 1 : -1;
            SetBit(m_Counted, index, value);
            model.counted[index] = value;
            SetBit(m_Plain, index, !value);
            model.plain[index] = !value;
        }

        ASSERT_EQ(m_Table.GetCapacity(), model.capacity) << "step " << step;
        ASSERT_EQ(m_Table.GetCount(), model.count) << "step " << step;
        ASSERT_EQ(m_CountedSetBits, model.countedSetBits) << "step " << step;
        ASSERT_EQ(m_Table.GetScratchCounter(), model.scratch) << "step " << step;
        ASSERT_EQ(m_Table.GetFreeIndexCount(), model.freeStack.size()) << "step " << step;
        // Comparing every entry costs time in proportion to the table, so it is done on each 97th
        // step and on the last 99; the totals above are compared on every step.
        if (step % 97 == 0 || step > 9900)
        {
            ASSERT_TRUE(IsAligned16(m_Counted) && IsAligned16(m_Plain) && IsAligned16(m_Values));
            for (int32_t i = 0; i < model.count; ++i)
            {
                ASSERT_EQ(IsBitSet(m_Counted, i), model.counted[i]) << "index " << i << ", step " << step;
                ASSERT_EQ(IsBitSet(m_Plain, i), model.plain[i]) << "index " << i << ", step " << step;
                ASSERT_EQ(m_Values[i], model.values[i]) << "index " << i << ", step " << step;
            }
        }
    }
    EXPECT_GT(model.count, 1000) << "the steps should have grown the table well past a word of bits";
}

TEST_F(IndexTableTest, CapacityDoublesFromOneAsNewIndicesArrive)
{
    RegisterArrays();
    // Entry i is the capacity after index i was handed out. Index 4 finds 4 of 4 places taken and
    // doubles to 8, which then lasts up to index 7.
    const int32_t expectedCapacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (uint32_t i = 0; i < std::size(expectedCapacities); ++i)
    {
        EXPECT_EQ(m_Table.AllocateIndex(), i);
        EXPECT_EQ(m_Table.GetCapacity(), expectedCapacities[i]) << "after index " << i;
        EXPECT_EQ(m_Table.GetCount(), static_cast<int32_t>(i) + 1);
    }
}

TEST_F(IndexTableTest, TheLastFreedIndexComesBackFirstThenNewOnesFollow)
{
    RegisterArrays();
    for (int i = 0; i < 4; ++i)
        m_Table.AllocateIndex();
    m_Table.FreeIndex(1);
    m_Table.FreeIndex(3);
    EXPECT_EQ(m_Table.AllocateIndex(), 3u);
    EXPECT_EQ(m_Table.AllocateIndex(), 1u);
    EXPECT_EQ(m_Table.AllocateIndex(), 4u);
    // The count covers indices ever handed out, so the two frees did not lower it and only the new
    // index 4 raised it from 4 to 5.
    EXPECT_EQ(m_Table.GetCount(), 5);
}

TEST_F(IndexTableTest, ADefaultOneArrayCountsEachAllocationAndAClearedBitIsNotCountedTwice)
{
    RegisterArrays();
    for (int i = 0; i < 3; ++i)
        m_Table.AllocateIndex();
    EXPECT_EQ(m_CountedSetBits, 3);
    // The owner clears bit 1 and counts it down itself; freeing index 1 then leaves the count.
    SetBit(m_Counted, 1, false);
    --m_CountedSetBits;
    m_Table.FreeIndex(1);
    EXPECT_EQ(m_CountedSetBits, 2);
    // Here the bit is still set, so the table clears it and counts down itself, from 2 to 1.
    m_Table.FreeIndex(2);
    EXPECT_EQ(m_CountedSetBits, 1);
    EXPECT_FALSE(IsBitSet(m_Counted, 2));
}

TEST_F(IndexTableTest, AFreedIndexHoldsTheFreedValueUntilItIsReused)
{
    RegisterArrays();
    m_Table.AllocateIndex();
    m_Table.AllocateIndex();
    m_Table.FreeIndex(0);
    EXPECT_EQ(m_Values[0], -1);
    EXPECT_EQ(m_Values[1], 7);
    // Growth moves the values with their contents.
    for (int i = 0; i < 40; ++i)
        m_Table.AllocateIndex();
    // The first of the 40 allocations reuses index 0 and the other 39 are new, which makes 41
    // indices and takes the capacity from 32 to 64.
    EXPECT_EQ(m_Table.GetCapacity(), 64);
    EXPECT_EQ(m_Values[0], 7) << "index 0 was reused first";
    m_Table.FreeIndex(5);
    EXPECT_EQ(m_Values[5], -1);
    EXPECT_EQ(m_Values[6], 7);
}

TEST_F(IndexTableTest, AnArrayWithoutACounterCountsInTheScratchCounter)
{
    uint32_t* first = nullptr;
    uint32_t* second = nullptr;
    m_Table.AddBitArray(&first, nullptr, true);
    m_Table.AddBitArray(&second, nullptr, true);
    m_Table.AllocateIndex();
    m_Table.AllocateIndex();
    EXPECT_EQ(m_Table.GetScratchCounter(), 4) << "both arrays count into the one scratch counter";
    m_Table.FreeIndex(0);
    EXPECT_EQ(m_Table.GetScratchCounter(), 2);
    // The table holds the addresses of these local pointers, so they must be removed before the
    // test returns; TearDown runs after they are gone.
    m_Table.RemoveBitArray(&first);
    m_Table.RemoveBitArray(&second);
}

TEST_F(IndexTableTest, RemovingAnArrayFreesItAndTheOthersGoOnInStep)
{
    uint32_t* a = nullptr;
    uint32_t* b = nullptr;
    uint32_t* c = nullptr;
    int32_t counts[3] = {};
    m_Table.AddBitArray(&a, &counts[0], true);
    m_Table.AddBitArray(&b, &counts[1], true);
    m_Table.AddBitArray(&c, &counts[2], true);
    int64_t* wide = nullptr;
    int16_t* narrow = nullptr;
    const int64_t wideNew = 0x0102030405060708, wideFreed = -2;
    const int16_t narrowNew = 11, narrowFreed = -3;
    m_Table.AddValueArray(sizeof(int64_t), reinterpret_cast<void**>(&wide), &wideNew, &wideFreed);
    m_Table.AddValueArray(sizeof(int16_t), reinterpret_cast<void**>(&narrow), &narrowNew, &narrowFreed);
    // Gives each array an entry and each counter a 1 before the removal, so counts[0] has a value
    // that must then stay put.
    m_Table.AllocateIndex();

    // The first registration goes; the last takes its place and is still kept up to date.
    m_Table.RemoveBitArray(&a);
    m_Table.RemoveValueArray(reinterpret_cast<void**>(&wide));
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(wide, nullptr);
    EXPECT_EQ(m_Table.GetBitArrayCount(), 2u);
    EXPECT_EQ(m_Table.GetValueArrayCount(), 1u);
    // Pointers no registration holds change nothing.
    uint32_t* stranger = nullptr;
    m_Table.RemoveBitArray(&stranger);
    m_Table.RemoveBitArray(&a);
    m_Table.RemoveValueArray(reinterpret_cast<void**>(&stranger));
    EXPECT_EQ(m_Table.GetBitArrayCount(), 2u);
    EXPECT_EQ(m_Table.GetValueArrayCount(), 1u);

    for (int i = 0; i < 3; ++i)
        m_Table.AllocateIndex();
    // Indices 0 to 3 were out, so each remaining counter falls from 4 to 3.
    m_Table.FreeIndex(2);
    EXPECT_EQ(counts[0], 1) << "the removed array is no longer counted";
    EXPECT_EQ(counts[1], 3);
    EXPECT_EQ(counts[2], 3);
    EXPECT_TRUE(IsBitSet(c, 3) && !IsBitSet(c, 2) && IsBitSet(b, 3) && !IsBitSet(b, 2));
    EXPECT_EQ(narrow[3], 11);
    EXPECT_EQ(narrow[2], -3);
    m_Table.RemoveBitArray(&b);
    m_Table.RemoveBitArray(&c);
    m_Table.RemoveValueArray(reinterpret_cast<void**>(&narrow));
    EXPECT_EQ(m_Table.GetBitArrayCount(), 0u);
}

TEST_F(IndexTableTest, AnArrayAddedAfterIndicesWereHandedOutGetsRoomForThem)
{
    for (int i = 0; i < 5; ++i)
        m_Table.AllocateIndex();
    ASSERT_EQ(m_Table.GetCapacity(), 8);
    // With a capacity of 8 already there, registration has to allocate at once. On a table of
    // capacity 0 it leaves the pointers null, as the random test checks.
    RegisterArrays();
    ASSERT_NE(m_Counted, nullptr);
    ASSERT_NE(m_Values, nullptr);
    // Index 5 lies within the capacity: no growth would have made the arrays.
    EXPECT_EQ(m_Table.AllocateIndex(), 5u);
    EXPECT_TRUE(IsBitSet(m_Counted, 5));
    EXPECT_EQ(m_Values[5], 7);
    // Indices handed out before the registration do not get the default of 1 afterwards; their
    // bits read 0 and are not counted.
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(IsBitSet(m_Counted, i)) << i;
    // The value array takes the freed value even so, while the counter stays at 1 for index 5,
    // because bit 0 was never set.
    m_Table.FreeIndex(0);
    EXPECT_EQ(m_Values[0], -1);
    EXPECT_EQ(m_CountedSetBits, 1);
}

TEST_F(IndexTableTest, FreeingAnIndexNeverHandedOutIsRefused)
{
    RegisterArrays();
    m_Table.AllocateIndex();
    test::LogCapture capture;
    // One index was handed out, so 1 is the first number out of range. Had it reached the free
    // list, the next allocations could return 1 twice, once from the list and once as new.
    m_Table.FreeIndex(1);
    m_Table.FreeIndex(IndexTable::kInvalidIndex);
    EXPECT_TRUE(capture.Contains("Freeing index 1 of an index table that handed out 1"));
    EXPECT_EQ(m_Table.GetFreeIndexCount(), 0u);
    EXPECT_EQ(m_Table.AllocateIndex(), 1u);
}

// A second free of the same index would put it on the free list twice and hand it to two
// owners; it is refused, and the index is free again once it has been handed out anew.
TEST_F(IndexTableTest, FreeingAFreeIndexIsRefused)
{
    RegisterArrays();
    for (int i = 0; i < 40; ++i)
        m_Table.AllocateIndex();
    // Index 33 lies beyond the first 32 bits, so a check that looked only at the first word of a
    // bit array would miss it.
    m_Table.FreeIndex(33);
    const int32_t setBits = m_CountedSetBits;
    test::LogCapture capture;
    m_Table.FreeIndex(33);
    EXPECT_TRUE(capture.Contains("Freeing index 33 of an index table that is free already"));
    EXPECT_EQ(m_Table.GetFreeIndexCount(), 1u);
    EXPECT_EQ(m_CountedSetBits, setBits);
    EXPECT_EQ(m_Table.AllocateIndex(), 33u);
    EXPECT_EQ(m_Table.AllocateIndex(), 40u) << "the index went to one owner only";
    m_Table.FreeIndex(33);
    EXPECT_EQ(m_Table.GetFreeIndexCount(), 1u) << "handed out again, it frees once more";
}

TEST_F(IndexTableTest, AGrowthPastTheLargestInt32CapacityIsRefused)
{
    // No arrays: the state of a table that handed out 2^30 indices, all in use.
    IndexTableTestAccess::SetCapacityAndCount(m_Table, 1 << 30, 1 << 30);
    test::LogCapture capture;
    EXPECT_EQ(m_Table.AllocateIndex(), IndexTable::kInvalidIndex);
    EXPECT_TRUE(capture.Contains("An index table cannot grow past 1073741824 indices"));
    EXPECT_EQ(m_Table.GetCapacity(), 1 << 30);
    EXPECT_EQ(m_Table.GetCount(), 1 << 30);
    // A freed index is still handed out again.
    m_Table.FreeIndex((1u << 30) - 1);
    // Reuse needs no growth, so it works at the limit. It also empties the free list again,
    // without which the next allocation would return this index and not a new one.
    EXPECT_EQ(m_Table.AllocateIndex(), (1u << 30) - 1);
    // One below the limit still doubles.
    IndexTableTestAccess::SetCapacityAndCount(m_Table, 1 << 29, 1 << 29);
    EXPECT_EQ(m_Table.AllocateIndex(), 1u << 29);
    EXPECT_EQ(m_Table.GetCapacity(), 1 << 30);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
