/*
 * Checks that a rectangle hands its fields to a transfer object in a fixed order, and which of its
 * edges count as inside.
 */
#include "Foundation/Math/Rect.h"

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(Rect, TransferWritesPositionThenSize)
{
    Rectf r(1.0f, 2.0f, 3.0f, 4.0f);
    RectInt i(5, 6, 7, 8);
    test::RecordingTransfer floats, ints;
    r.Transfer(floats);
    i.Transfer(ints);
    const std::vector<std::string> names = {"x", "y", "width", "height"};
    EXPECT_EQ(floats.Names(), names);
    EXPECT_EQ(ints.Names(), names);
    EXPECT_EQ(floats.fields[0].kind, "float");
    EXPECT_EQ(ints.fields[3].kind, "int");
    EXPECT_EQ(ints.fields[3].value, 8.0);
    EXPECT_STREQ(Rectf::kTypeName, "Rectf");
    EXPECT_STREQ(RectInt::kTypeName, "RectInt");
    // Stored float rectangles are of version 2.
    EXPECT_EQ(floats.version, 2);
    EXPECT_EQ(ints.version, 0);
}

TEST(Rect, ContainsIsInclusiveOfTheMinimumEdgeOnly)
{
    const RectInt r(0, 0, 10, 5);
    EXPECT_TRUE(r.Contains(0, 0));
    EXPECT_TRUE(r.Contains(9, 4));
    // From x = 0 with width 10 the columns inside are 0 to 9, so 10 fails although y = 4 is
    // inside.
    EXPECT_FALSE(r.Contains(10, 4));
    EXPECT_FALSE(r.Contains(9, 5));
    // The maximum is position plus width: 1 + 3 = 4.
    EXPECT_EQ(Rectf(1.0f, 2.0f, 3.0f, 4.0f).GetXMax(), 4.0f);
}
} // namespace morix
