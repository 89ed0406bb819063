/*
 * Checks that Vector4f transfers x, y, z and w in that order, that its products include w, and
 * that its constants hold their values.
 */
#include "Foundation/Math/Vector4.h"

#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Vector4, TransferWritesXYZWInMemoryOrder)
{
    Vector4f v(1.0f, 2.0f, 3.0f, 4.0f);
    test::RecordingTransfer transfer;
    v.Transfer(transfer);
    ASSERT_EQ(transfer.Names(), (std::vector<std::string>{"x", "y", "z", "w"}));
    // Each component holds its index plus one, so a swapped pair would show.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(transfer.fields[i].value, i + 1.0);
    EXPECT_STREQ(Vector4f::kTypeName, "Vector4f");
    static_assert(sizeof(Vector4f) == 16);
}

TEST(Vector4, DotAndMagnitudeCoverAllFourComponents)
{
    const Vector4f a(1.0f, 2.0f, 3.0f, 4.0f);
    // Only w contributes here: 4 * 1. The squared length below is 1 + 4 + 9 + 16 = 30.
    EXPECT_EQ(Dot(a, Vector4f(0.0f, 0.0f, 0.0f, 1.0f)), 4.0f);
    EXPECT_EQ(SqrMagnitude(a), 30.0f);
    EXPECT_EQ(Vector4f(Vector3f(1.0f, 2.0f, 3.0f), 9.0f).w, 9.0f);
}
TEST(Vector4f, ConstantsHoldTheirValuesFromLoad)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<Vector4f, Vector4f> rows[] = {
        {Vector4f::infinity, {inf, inf, inf, inf}}, {Vector4f::zero, {0, 0, 0, 0}}, {Vector4f::one, {1, 1, 1, 1}}};
    // The infinity row passes too, since inf == inf.
    for (const auto& [constant, expected] : rows)
        EXPECT_TRUE(constant.x == expected.x && constant.y == expected.y && constant.z == expected.z && constant.w == expected.w)
            << expected.x;
}

} // namespace morix
