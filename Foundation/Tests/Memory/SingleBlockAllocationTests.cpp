/*
 * Checks the packing of several arrays into one block. Members are declared first, each with the
 * place where its pointer goes, and offsets and total size grow with each declaration. A single
 * Allocate then takes the block, writes the pointers and copies old contents where asked, after
 * which one free releases everything.
 */
#include "Foundation/Memory/SingleBlockAllocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(SingleBlockAllocation, MembersAreLaidOutAtTheirAlignmentAndPointersWritten)
{
    // The caller supplies the records, and the array's length limits how many members can be
    // declared.
    SingleBlockMember members[2];
    SingleBlockAllocation layout(members, 2);
    float* floats = nullptr;
    double* doubles = nullptr;
    // The first argument is the address of the pointer to fill in, and -1 means that it is a plain
    // address and not an offset into another member. The result is the member's index.
    EXPECT_EQ(layout.Reserve(reinterpret_cast<uintptr_t>(&floats), -1, 3, sizeof(float), 4), 0);
    EXPECT_EQ(layout.Reserve(reinterpret_cast<uintptr_t>(&doubles), -1, 5, sizeof(double), 8), 1);
    EXPECT_EQ(layout.GetMember(0).offset, 0u);
    // The floats end at 3 * 4 = 12, which is rounded up to 16 for the 8-byte alignment. The
    // doubles add 5 * 8 = 40, which gives a total of 56.
    EXPECT_EQ(layout.GetMember(1).offset, 16u);
    EXPECT_EQ(layout.GetTotalSize(), 56u);
    // The block takes the strictest alignment among its members, since offsets are only aligned if
    // the start is.
    EXPECT_EQ(layout.GetAlignment(), 8u);

    char* block = static_cast<char*>(layout.Allocate(kMemDefault));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<char*>(floats), block);
    EXPECT_EQ(reinterpret_cast<char*>(doubles), block + 16);
    doubles[4] = 1.5;
    MORIX_FREE(kMemDefault, block);
}

TEST(SingleBlockAllocation, RelativeMembersStoreTheirSliceInsideAnotherMember)
{
    SingleBlockMember members[2];
    SingleBlockAllocation layout(members, 2);
    void* header = nullptr;
    layout.Reserve(reinterpret_cast<uintptr_t>(&header), -1, 4, 8, 8); // 32 bytes of pointers
    layout.Reserve(8, 0, 10, 4, 16);                                   // its pointer lives at header + 8
    char* block = static_cast<char*>(layout.Allocate(kMemDefault));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(header, block);
    void* stored = nullptr;
    // The slot is raw memory inside the block, so the pointer is copied out bytewise.
    std::memcpy(&stored, block + 8, sizeof(stored));
    EXPECT_EQ(stored, block + layout.GetMember(1).offset);
    // The header ends at 32, already a multiple of 16, so no padding is added.
    EXPECT_EQ(layout.GetMember(1).offset, 32u);
    MORIX_FREE(kMemDefault, block);
}

TEST(SingleBlockAllocation, CopiedMembersBringTheSmallerOfTheOldAndNewCounts)
{
    struct Case
    {
        size_t oldCount;
        size_t newCount;
        size_t copied;
    };
    // Growing from 3 to 6 copies 3, shrinking from 6 to 3 also copies 3, and an empty source
    // copies nothing.
    const Case cases[] = {{3, 6, 3}, {6, 3, 3}, {0, 4, 0}};
    for (const Case& c : cases)
    {
        int old[6] = {11, 22, 33, 44, 55, 66};
        // The pointer has two roles: it names the source until Allocate runs, and afterwards it
        // holds the new array.
        int* values = old;
        SingleBlockMember members[1];
        SingleBlockAllocation layout(members, 1);
        layout.ReserveWithCopy(reinterpret_cast<void**>(&values), c.newCount, sizeof(int), c.oldCount, 4);
        EXPECT_EQ(layout.GetMember(0).copyBytes, c.copied * sizeof(int));
        void* block = layout.Allocate(kMemDefault);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(values, block);
        for (size_t i = 0; i < c.copied; ++i)
            EXPECT_EQ(values[i], old[i]);
        // Only the new block is freed. The source is an array on the stack, which Allocate read
        // but did not take over.
        MORIX_FREE(kMemDefault, block);
    }
}

TEST(SingleBlockAllocation, AlignTo64RoundsTheSizeAndRaisesTheAlignment)
{
    SingleBlockMember members[1];
    SingleBlockAllocation layout(members, 1);
    // A target of 0 is enough here because Allocate is never called and no pointer gets written.
    // The 5 * 2 = 10 bytes then round up to 64.
    layout.Reserve(0, -1, 5, 2, 2);
    layout.AlignTo64();
    EXPECT_EQ(layout.GetTotalSize(), 64u);
    EXPECT_EQ(layout.GetAlignment(), 64u);
}

TEST(SingleBlockAllocation, BadDeclarationsAreRefusedWithoutChangingTheLayout)
{
    SingleBlockMember members[1];
    SingleBlockAllocation layout(members, 1);
    test::LogCapture capture;
    EXPECT_EQ(layout.Reserve(0, -1, 1, 4, 3), -1);        // alignment not a power of two
    EXPECT_EQ(layout.Reserve(0, 0, 1, 4, 4), -1);         // relative to a member not declared
    EXPECT_EQ(layout.Reserve(0, -1, SIZE_MAX, 8, 8), -1); // size overflows
    // Index 0 shows that the three refused calls used up no record, although there is room for
    // just one.
    EXPECT_EQ(layout.Reserve(0, -1, 1, 4, 4), 0);
    EXPECT_EQ(layout.Reserve(0, -1, 1, 4, 4), -1); // no room for another record
    EXPECT_EQ(capture.Records().size(), 4u);
    EXPECT_EQ(layout.GetMemberCount(), 1u);
    // Only the accepted member counts: one element of 4 bytes.
    EXPECT_EQ(layout.GetTotalSize(), 4u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
