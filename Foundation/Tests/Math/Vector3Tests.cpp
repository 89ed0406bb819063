/*
 * Fixes the memory layout of Vector3f, the order in which it transfers its fields, and the results
 * of its products, normalization, operators and constants. The layout is checked at compile time,
 * the rest by tests on small vectors whose results can be worked out by hand.
 */
#include "Foundation/Math/Vector3.h"

#include <cmath>
#include <cstddef>

#include <limits>
#include <utility>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Vector3, LayoutIsThreePackedFloats)
{
    // A fourth member or any padding would stop the build here, before a test runs.
    static_assert(sizeof(Vector3f) == 12);
    static_assert(offsetof(Vector3f, x) == 0 && offsetof(Vector3f, y) == 4 && offsetof(Vector3f, z) == 8);
    static_assert(std::is_trivially_copyable_v<Vector3f>);
}

TEST(Vector3, TransferWritesXYZAsFloats)
{
    Vector3f v(1.0f, -2.0f, 0.25f);
    test::RecordingTransfer transfer;
    v.Transfer(transfer);
    ASSERT_EQ(transfer.Names(), (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(transfer.fields[2].value, 0.25);
    EXPECT_EQ(transfer.fields[1].kind, "float");
    EXPECT_STREQ(Vector3f::kTypeName, "Vector3f");
}

TEST(Vector3, CrossFollowsTheRightHandRule)
{
    EXPECT_EQ(Cross(Vector3f::xAxis, Vector3f::yAxis), Vector3f::zAxis);
    EXPECT_EQ(Cross(Vector3f::yAxis, Vector3f::zAxis), Vector3f::xAxis);
    EXPECT_EQ(Cross(Vector3f::zAxis, Vector3f::xAxis), Vector3f::yAxis);
    const Vector3f a(1.0f, 2.0f, 3.0f), b(-4.0f, 5.0f, 0.5f);
    const Vector3f c = Cross(a, b);
    // (1 - 15, -12 - 0.5, 5 + 8) = (-14, -12.5, 13); its dot product with a is -14 - 25 + 39 = 0.
    EXPECT_EQ(c, Vector3f(2.0f * 0.5f - 3.0f * 5.0f, 3.0f * -4.0f - 1.0f * 0.5f, 1.0f * 5.0f - 2.0f * -4.0f));
    EXPECT_FLOAT_EQ(Dot(c, a), 0.0f);
    EXPECT_FLOAT_EQ(Dot(c, b), 0.0f);
}

TEST(Vector3, NormalizeDividesByMagnitudeAndZeroGivesNaN)
{
    // 4 + 9 + 36 = 49, so the length is a whole 7.
    const Vector3f v(2.0f, 3.0f, 6.0f);
    EXPECT_EQ(Magnitude(v), 7.0f);
    EXPECT_EQ(Normalize(v), Vector3f(2.0f / 7.0f, 3.0f / 7.0f, 6.0f / 7.0f));
    // Each component is 0 / 0; NormalizeSafe returns its second argument for the same input.
    EXPECT_TRUE(std::isnan(Normalize(Vector3f::zero).x));
    EXPECT_EQ(NormalizeSafe(Vector3f::zero, Vector3f::yAxis), Vector3f::yAxis);
}

TEST(Vector3, OperatorsAreComponentWise)
{
    Vector3f v(1.0f, 2.0f, 3.0f);
    v += Vector3f(1.0f, 1.0f, 1.0f);
    v *= 2.0f;
    v -= Vector3f(0.0f, 1.0f, 2.0f);
    // (1, 2, 3) becomes (2, 3, 4), then (4, 6, 8), then (4, 5, 6).
    EXPECT_EQ(v, Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(-v / 2.0f, Vector3f(-2.0f, -2.5f, -3.0f));
    EXPECT_EQ(Scale(v, Vector3f(1.0f, 0.0f, -1.0f)), Vector3f(4.0f, 0.0f, -6.0f));
    EXPECT_EQ(v[2], 6.0f);
}
TEST(Vector3f, ConstantsHoldTheirValuesFromLoad)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::pair<Vector3f, Vector3f> rows[] = {
        {Vector3f::infinity, {inf, inf, inf}}, {Vector3f::zero, {0, 0, 0}},  {Vector3f::one, {1, 1, 1}},
        {Vector3f::xAxis, {1, 0, 0}},          {Vector3f::yAxis, {0, 1, 0}}, {Vector3f::zAxis, {0, 0, 1}}};
    for (const auto& [constant, expected] : rows)
        EXPECT_EQ(constant, expected) << expected.x << " " << expected.y << " " << expected.z;
}

} // namespace morix
