/*
 * Checks an integer box held as a position and a size: the order of its transfer and of its
 * corners, and whether points or other boxes lie inside it. The far faces sit at position plus
 * size and count as inside. The containment checks end with sums too large for 32 bits.
 */
#include "Foundation/Math/BoundsInt.h"

#include <climits>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Tests/Fixtures/RecordingTransfer.h"

namespace morix
{
TEST(BoundsInt, TransfersPositionThenSize)
{
    BoundsInt bounds(Vector3Int(1, 2, 3), Vector3Int(4, 5, 6));
    test::NameRecordingTransfer transfer;
    bounds.Transfer(transfer);
    EXPECT_EQ(transfer.names, (std::vector<std::string>{"m_Position", "x", "y", "z", "m_Size", "x", "y", "z"}));
    EXPECT_STREQ(BoundsInt::kTypeName, "BoundsInt");
}

TEST(BoundsInt, CornersVaryXFastestThenYThenZ)
{
    int32_t corners[8][4];
    GetBoundsIntCorners(BoundsInt(Vector3Int(1, -2, 3), Vector3Int(10, 20, -30)), corners);
    // Bit 0 of the corner index adds the x size, bit 1 the y size and bit 2 the z size, so corner
    // 5 is (1 + 10, -2, 3 - 30) = (11, -2, -27).
    const int32_t expected[8][3] = {{1, -2, 3},
                                    {11, -2, 3},
                                    {1, 18, 3},
                                    {11, 18, 3},
                                    // clang-format off
                                    {1, -2, -27}, {11, -2, -27}, {1, 18, -27}, {11, 18, -27}};
    // clang-format on
    for (int corner = 0; corner < 8; ++corner)
    {
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(corners[corner][axis], expected[corner][axis]) << corner << " " << axis;
    }
}

TEST(BoundsInt, ContainsPointWithBothFacesInside)
{
    const BoundsInt bounds(Vector3Int(0, 0, 0), Vector3Int(2, 3, 4));
    struct Case
    {
        Vector3Int point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 0}, true},  {{2, 3, 4}, true},  {{1, 1, 1}, true},  {{-1, 0, 0}, false},
        {{3, 0, 0}, false}, {{0, 4, 0}, false}, {{0, 0, 5}, false}, {{2, 3, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BoundsIntContainsPoint(bounds, c.point), c.inside) << c.point.x << "," << c.point.y << "," << c.point.z;
}

TEST(BoundsInt, ContainsBoundsIntIncludingSharedFaces)
{
    const BoundsInt outer(Vector3Int(0, 0, 0), Vector3Int(10, 10, 10));
    EXPECT_TRUE(BoundsIntContainsBoundsInt(outer, outer));
    // The inner box is the first argument. Here 2 + 8 = 10 touches the outer far face and passes;
    // 2 + 9 = 11 in the next check is one too far.
    EXPECT_TRUE(BoundsIntContainsBoundsInt(BoundsInt(Vector3Int(2, 2, 2), Vector3Int(8, 8, 8)), outer));
    EXPECT_FALSE(BoundsIntContainsBoundsInt(BoundsInt(Vector3Int(2, 2, 2), Vector3Int(9, 8, 8)), outer));
    EXPECT_FALSE(BoundsIntContainsBoundsInt(BoundsInt(Vector3Int(-1, 0, 0), Vector3Int(1, 1, 1)), outer));
    EXPECT_FALSE(BoundsIntContainsBoundsInt(outer, BoundsInt(Vector3Int(2, 2, 2), Vector3Int(8, 8, 8))));
}

TEST(BoundsInt, FarFacesBeyondTheIntegerRangeCompareExactly)
{
    // Position + size past INT_MAX must not wrap into a small number and admit the point.
    const BoundsInt bounds(Vector3Int(INT_MAX - 1, 0, 0), Vector3Int(INT_MAX, 1, 1));
    // The far x is 2147483646 + 2147483647 = 4294967293. Wrapped to 32 bits it would be -3, and
    // this point would be refused.
    EXPECT_TRUE(BoundsIntContainsPoint(bounds, Vector3Int(INT_MAX, 0, 0)));
    EXPECT_FALSE(BoundsIntContainsPoint(bounds, Vector3Int(INT_MIN, 0, 0)));
    // Here bounds is the inner box and ends past INT_MAX; a far x wrapped to -3 would pass as
    // contained.
    EXPECT_FALSE(BoundsIntContainsBoundsInt(bounds, BoundsInt(Vector3Int(0, 0, 0), Vector3Int(INT_MAX, 1, 1))));
}
} // namespace morix
