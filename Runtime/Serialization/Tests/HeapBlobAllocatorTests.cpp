/*
 * Checks that the allocator turns each request into one heap block of exactly the requested size
 * and alignment, and that a failed request gives null. The fixture's counting heap shows the live
 * blocks and can be told to refuse.
 */
#include "Runtime/Serialization/HeapBlobAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Runtime/Serialization/Tests/Fixtures/CountingTestHeap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using HeapBlobAllocatorTest = test::CountingTestHeapTest;

// The defaults are all nonzero, so storage that was merely cleared would not pass for a
// constructed record.
struct Record
{
    uint32_t m_Count = 3;
    float m_Speed = 1.0f;
    bool m_Loop = true;
};

TEST_F(HeapBlobAllocatorTest, EachRequestIsOneBlockOfTheLabelGivenBackOneByOne)
{
    HeapBlobAllocator allocator(m_Label);
    void* pointers[3];
    const size_t sizes[3] = {24, 100, 4};
    const size_t alignments[3] = {8, 16, 4};
    for (int i = 0; i < 3; ++i)
    {
        pointers[i] = allocator.Allocate(sizes[i], alignments[i]);
        ASSERT_NE(pointers[i], nullptr);
        EXPECT_EQ(m_Heap.BlockOf(pointers[i]).size, sizes[i]);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(pointers[i]) % alignments[i], 0u);
    }
    EXPECT_EQ(m_Heap.LiveBlocks(), 3u);
    // Given back in reverse, as the destroyers do; null is ignored.
    for (int i = 2; i >= 0; --i)
        allocator.Deallocate(pointers[i]);
    allocator.Deallocate(nullptr);
    EXPECT_EQ(m_Heap.LiveBlocks(), 0u);
}

TEST_F(HeapBlobAllocatorTest, ConstructWritesDefaultsOnlyWhenStorageWasHad)
{
    HeapBlobAllocator allocator(m_Label);
    Record* record = allocator.Construct<Record>(8);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Count, 3u);
    EXPECT_EQ(record->m_Speed, 1.0f);
    EXPECT_TRUE(record->m_Loop);
    allocator.Deallocate(record);

    // With no storage, Construct has to return null without running the initializers on it.
    m_Heap.SetRefuse(true);
    test::ConsoleCapture quiet;
    EXPECT_EQ(allocator.Construct<Record>(8), nullptr);
    m_Heap.SetRefuse(false);
    test::LogCapture log;
    // The heap accepts requests again here, so the null comes from the alignment: 24 is not a
    // power of two.
    EXPECT_EQ(allocator.Allocate(16, 24), nullptr);
    EXPECT_TRUE(log.Contains("not a power of two"));
    EXPECT_EQ(m_Heap.LiveBlocks(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
