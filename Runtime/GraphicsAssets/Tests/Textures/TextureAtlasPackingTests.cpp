// Rectangles packed into atlases: placements worked out by hand from the splitting rule, sizes
// scaled into an atlas they exceed, a second atlas when the first is full, and refusals.
#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"

#include <gtest/gtest.h>

#include <vector>

#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct Packed
{
    bool ok = false;
    int32_t atlases = -1;
    std::vector<Vector2f> positions;
    std::vector<int32_t> pages;
    std::vector<Vector2f> sizes;
};

Packed Pack(std::vector<Vector2f> sizes, int32_t atlasSize, float padding)
{
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    Packed result;
    result.ok = PackRectanglesIntoAtlases(sizes.data(), int32_t(sizes.size()), atlasSize, atlasSize, positions, pages, result.atlases, padding,
                                          nullptr);
    result.positions.assign(positions.begin(), positions.end());
    result.pages.assign(pages.begin(), pages.end());
    result.sizes = sizes;
    return result;
}

// The root splits across its longer remaining side: 32 x 16 in 64 x 64 leaves 32 across and
// 48 down, so the first cut is at y = 16; the strip (0, 0, 64, 16) then splits at x = 32, and the
// second item takes the strip's right half.
TEST(TextureAtlasPacking, PlacementsFollowTheSplits)
{
    const Packed two = Pack({{32, 16}, {32, 16}}, 64, 0.0f);
    ASSERT_TRUE(two.ok);
    EXPECT_EQ(two.atlases, 1);
    EXPECT_EQ(two.positions, (std::vector<Vector2f>{{0, 0}, {32, 0}}));
    EXPECT_EQ(two.pages, (std::vector<int32_t>{0, 0}));

    // With padding 2 the cuts fall at y = 18 and x = 34: the strip's right part is 30 wide, too
    // narrow even without padding against the far edge, so the second item goes below the strip.
    const Packed padded = Pack({{32, 16}, {32, 16}}, 64, 2.0f);
    ASSERT_TRUE(padded.ok);
    EXPECT_EQ(padded.positions, (std::vector<Vector2f>{{0, 0}, {0, 18}}));
}

TEST(TextureAtlasPacking, ASizeLargerThanTheAtlasIsScaledInPlace)
{
    const Packed scaled = Pack({{128, 32}}, 64, 0.0f);
    ASSERT_TRUE(scaled.ok);
    EXPECT_EQ(scaled.atlases, 1);
    EXPECT_EQ(scaled.sizes[0], Vector2f(64, 16));
    EXPECT_EQ(scaled.positions[0], Vector2f(0, 0));
}

TEST(TextureAtlasPacking, AFullAtlasOpensAnother)
{
    const Packed five = Pack({{32, 32}, {32, 32}, {32, 32}, {32, 32}, {32, 32}}, 64, 0.0f);
    ASSERT_TRUE(five.ok);
    EXPECT_EQ(five.atlases, 2);
    EXPECT_EQ(five.pages, (std::vector<int32_t>{0, 0, 0, 0, 1}));
    EXPECT_EQ(five.positions[4], Vector2f(0, 0));
}

TEST(TextureAtlasPacking, RefusesBadArgumentsAndLeavesTheOutputs)
{
    test::LogCapture log;
    EXPECT_FALSE(Pack({{8, 8}}, 64, -1.0f).ok);
    EXPECT_FALSE(Pack({{8, 8}}, -64, 0.0f).ok);
    const Packed negative = Pack({{8, 8}, {-4, 8}}, 64, 0.0f);
    EXPECT_FALSE(negative.ok);
    EXPECT_TRUE(negative.positions.empty()) << "outputs untouched";
    const Packed empty = Pack({}, 64, 0.0f);
    EXPECT_TRUE(empty.ok);
    EXPECT_EQ(empty.atlases, 0);
    bool cancel = true;
    std::vector<Vector2f> sizes = {{8, 8}};
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    int32_t atlases = -1;
    EXPECT_FALSE(PackRectanglesIntoAtlases(sizes.data(), 1, 64, 64, positions, pages, atlases, 0.0f, &cancel));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
