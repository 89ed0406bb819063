#include "Runtime/ImageCodecs/FallbackImage.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The red pixels as (row from the top, column from the left), both from 1.
std::set<std::pair<int, int>> RedPixels()
{
    std::set<std::pair<int, int>> red;
    for (int column = 3; column <= 6; ++column)
        red.insert({1, column});
    for (int row : {2, 3})
        for (int column : {2, 3, 6, 7})
            red.insert({row, column});
    red.insert({4, 5});
    red.insert({4, 6});
    red.insert({5, 4});
    red.insert({5, 5});
    for (int row : {7, 8})
        for (int column : {4, 5})
            red.insert({row, column});
    return red;
}

TEST(FallbackImage, IsARedQuestionSignOnWhiteStoredBottomUp)
{
    ASSERT_EQ(kFallbackImageBytes, 192u);
    const uint8_t* pixels = GetFallbackImagePixels();
    const std::set<std::pair<int, int>> red = RedPixels();
    for (int row = 1; row <= 8; ++row)
    {
        for (int column = 1; column <= 8; ++column)
        {
            // Memory row 0 is the bottom row of the picture.
            const uint8_t* pixel = pixels + ((8 - row) * 8 + (column - 1)) * 3;
            const bool isRed = red.count({row, column}) != 0;
            EXPECT_EQ(pixel[0], 255) << row << "," << column;
            EXPECT_EQ(pixel[1], isRed ? 0 : 255) << row << "," << column;
            EXPECT_EQ(pixel[2], isRed ? 0 : 255) << row << "," << column;
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
