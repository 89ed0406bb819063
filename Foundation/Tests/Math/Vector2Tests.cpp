/*
 * Checks the fields Vector2f hands to a recording transfer, its arithmetic and its constants.
 */
#include "Foundation/Math/Vector2.h"

#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Vector2, TransferWritesXThenYAsFloats)
{
    Vector2f v(1.5f, -2.0f);
    test::RecordingTransfer transfer;
    v.Transfer(transfer);
    // Stops the test when the names differ, so the indexing below runs only on two recorded
    // fields.
    ASSERT_EQ(transfer.Names(), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(transfer.fields[0].kind, "float");
    EXPECT_EQ(transfer.fields[0].value, 1.5);
    EXPECT_EQ(transfer.fields[1].value, -2.0);
    EXPECT_STREQ(Vector2f::kTypeName, "Vector2f");
}

TEST(Vector2, ArithmeticAndLength)
{
    // A 3-4-5 triangle: sqrt(9 + 16) = 5. (-4, 3) is perpendicular to it, as -12 + 12 = 0.
    const Vector2f a(3.0f, 4.0f);
    EXPECT_EQ(Magnitude(a), 5.0f);
    EXPECT_EQ(a + Vector2f(1.0f, 1.0f), Vector2f(4.0f, 5.0f));
    EXPECT_EQ(a - Vector2f(1.0f, 1.0f), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(a * 2.0f, Vector2f(6.0f, 8.0f));
    EXPECT_EQ(Dot(a, Vector2f(-4.0f, 3.0f)), 0.0f);
    EXPECT_EQ(Normalize(a), Vector2f(0.6f, 0.8f));
}
TEST(Vector2f, ConstantsHoldTheirValuesFromLoad)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<Vector2f, Vector2f> rows[] = {{Vector2f::infinity, {inf, inf}}, {Vector2f::xAxis, {1, 0}}, {Vector2f::yAxis, {0, 1}}};
    // Comparing components with == works for the infinity row, where a difference would be inf -
    // inf = NaN.
    for (const auto& [constant, expected] : rows)
        EXPECT_TRUE(constant.x == expected.x && constant.y == expected.y) << expected.x << " " << expected.y;
}

} // namespace morix
