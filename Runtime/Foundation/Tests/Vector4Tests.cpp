/*
 * Checks Vector4f with small numbers that floats hold exactly: the order in which it transfers its
 * fields, its type name and size, and arithmetic over all four components.
 */
#include "Runtime/Foundation/Math/Vector4.h"

#include <gtest/gtest.h>

#include "Runtime/Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Vector4, TransferWritesXYZWInMemoryOrder)
{
    Vector4f v(1.0f, 2.0f, 3.0f, 4.0f);
    test::RecordingTransfer transfer;
    v.Transfer(transfer);
    ASSERT_EQ(transfer.Names(), (std::vector<std::string>{"x", "y", "z", "w"}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(transfer.fields[i].value, i + 1.0);
    EXPECT_STREQ(Vector4f::kTypeName, "Vector4f");
    static_assert(sizeof(Vector4f) == 16);
}

TEST(Vector4, DotAndMagnitudeCoverAllFourComponents)
{
    const Vector4f a(1.0f, 2.0f, 3.0f, 4.0f);
    // Only w meets a nonzero factor, so a product over x, y and z alone would give 0.
    EXPECT_EQ(Dot(a, Vector4f(0.0f, 0.0f, 0.0f, 1.0f)), 4.0f);
    // 1 + 4 + 9 + 16 = 30; without w it would be 14.
    EXPECT_EQ(SqrMagnitude(a), 30.0f);
    EXPECT_EQ(Vector4f(Vector3f(1.0f, 2.0f, 3.0f), 9.0f).w, 9.0f);
}
} // namespace morix
