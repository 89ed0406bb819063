/*
 * Checks that a self-relative pointer stores the byte distance from its own address to its target,
 * so a raw copy of the enclosing block still resolves inside the copy. Assigning null brings the
 * offset back to zero.
 */
#include "Runtime/Serialization/OffsetPtr.h"

#include <gtest/gtest.h>

#include <cstring>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The pointer sits between its two targets: before is at byte 0, pointer at 8 and after at 16,
// hence the offsets -8 and 8.
struct Slots
{
    int64_t before = 11;
    OffsetPtr<int64_t> pointer;
    int64_t after = 22;
};

TEST(OffsetPtr, HoldsTheSignedDistanceFromItselfAndResolvesWhereverItIsCopied)
{
    struct Case
    {
        const char* name;
        int64_t Slots::*target;
        int64_t offset;
        int64_t value;
    };
    const Case cases[] = {
        {"a target below the pointer", &Slots::before, -8, 11},
        {"a target above it", &Slots::after, 8, 22},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Slots slots;
        slots.pointer = &(slots.*c.target);
        EXPECT_EQ(slots.pointer.GetOffset(), c.offset);
        EXPECT_FALSE(slots.pointer.IsNull());
        // A plain copy of the whole block points into the copy.
        alignas(8) unsigned char moved[sizeof(Slots)];
        std::memcpy(moved, &slots, sizeof(Slots));
        Slots* copy = reinterpret_cast<Slots*>(moved);
        EXPECT_EQ(copy->pointer.Get(), &(copy->*c.target));
        EXPECT_EQ(*copy->pointer, c.value);
    }
    Slots slots;
    slots.pointer = &slots.after;
    // The offset was 8 until here, so the zero below must come from this assignment.
    slots.pointer = nullptr;
    EXPECT_EQ(slots.pointer.GetOffset(), 0);
    EXPECT_EQ(slots.pointer.Get(), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
