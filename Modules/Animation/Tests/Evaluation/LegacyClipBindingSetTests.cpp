/*
 * Tests the life of a legacy clip binding set on an allocator that records requests and counts
 * live blocks. A set is created cleared, filled by hand with owned, null and shared pointers, then
 * destroyed, and the live count must return to zero. The same count shows that a creation refused
 * storage leaves nothing behind. Compile-time checks fix the field offsets of both records.
 */
#include "Modules/Animation/Evaluation/LegacyClipBindingSet.h"

#include <gtest/gtest.h>

#include <cstddef>

#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;

// With 8-byte pointers, seven owned records from offset 16 end at 16 + 7 * 8 = 72, where the
// shared pointer starts.
static_assert(offsetof(LegacyClipBinding, m_Value) == 8 && offsetof(LegacyClipBinding, m_OwnedRecords) == 16 &&
                  offsetof(LegacyClipBinding, m_SharedRecord) == 72 && offsetof(LegacyClipBinding, m_MuscleClip) == 80 &&
                  sizeof(LegacyClipBinding) == 88,
              "a binding: state, int, seven owned pointers, one shared, the muscle clip");
static_assert(offsetof(LegacyClipBindingSet, m_Bindings) == 8 && offsetof(LegacyClipBindingSet, m_ValueConstant) == 16 &&
                  offsetof(LegacyClipBindingSet, m_FirstIndex) == 24 && offsetof(LegacyClipBindingSet, m_HasRootMotion) == 32,
              "a set: count, bindings, combined constant, two ints, the flag");

TEST(LegacyClipBindingSet, CreatesClearedBindingsAndFreesEveryOwnedBlockOnce)
{
    RecordingBlobAllocator allocator;
    LegacyClipBindingSet* set = CreateLegacyClipBindingSet(3, allocator);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->m_BindingCount, 3u);
    EXPECT_EQ(set->m_ValueConstant, nullptr);
    EXPECT_EQ(set->m_FirstIndex, -1);
    EXPECT_EQ(set->m_SecondIndex, -1);
    EXPECT_EQ(set->m_HasRootMotion, 0);
    for (const auto& request : allocator.Requests())
        EXPECT_EQ(request.alignment, 8u);
    for (uint32_t i = 0; i < set->m_BindingCount; ++i)
    {
        const LegacyClipBinding& binding = set->m_Bindings[i];
        EXPECT_EQ(binding.m_State, nullptr);
        EXPECT_EQ(binding.m_Value, 0);
        for (void* record : binding.m_OwnedRecords)
            EXPECT_EQ(record, nullptr);
        EXPECT_EQ(binding.m_SharedRecord, nullptr);
        EXPECT_EQ(binding.m_MuscleClip, nullptr);
    }

    // The legacy code's filling: owned records in some slots (nulls in others), one record
    // shared with something else, the combined constant.
    int shared = 0;
    for (uint32_t i = 0; i < set->m_BindingCount; ++i)
    {
        LegacyClipBinding& binding = set->m_Bindings[i];
        // The skipped slots shift with the binding: 0, 3, 6 in binding 0, then 2, 5, then 1, 4.
        // Each slot is thus null in one binding and filled in the other two.
        for (int k = 0; k < kLegacyClipBindingOwnedRecordCount; ++k)
            if ((k + int(i)) % 3 != 0)
                binding.m_OwnedRecords[k] = allocator.Allocate(32, 8);
        // Points at a stack variable, so destruction must leave this pointer alone.
        binding.m_SharedRecord = &shared;
    }
    set->m_FirstIndex = 4;
    set->m_ValueConstant = ValueArrayConstantAlloc(kFloatType, 5, allocator);
    ASSERT_NE(set->m_ValueConstant, nullptr);
    DestroyLegacyClipBindingSet(set, allocator);
    EXPECT_EQ(allocator.Live(), 0);
    DestroyLegacyClipBindingSet(nullptr, allocator);

    // A count of zero still gives a set, but without a bindings array.
    LegacyClipBindingSet* empty = CreateLegacyClipBindingSet(0, allocator);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->m_Bindings, nullptr);
    DestroyLegacyClipBindingSet(empty, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(LegacyClipBindingSet, RefusedStorageGivesNullAndKeepsNothing)
{
    // When a later request is refused, blocks granted before it must be given back.
    for (int refused : {0, 1})
    {
        RecordingBlobAllocator allocator;
        allocator.RefuseRequest(refused);
        EXPECT_EQ(CreateLegacyClipBindingSet(2, allocator), nullptr) << refused;
        EXPECT_EQ(allocator.Live(), 0) << refused;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
