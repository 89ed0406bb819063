// Where a text block sits by its anchor, and the packed colour, against values worked out from
// the placement rules: every anchor from -1 to 9 on seeded extents with and without snapping,
// the clamping and NaN rows of the packing, and the round trip within half a step.
#include "Modules/TextRendering/Layout/TextPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(TextPlacement, AnchorsPlaceTheBlocksCornerByRowAndColumn)
{
    EXPECT_EQ(GetTextAnchorOffset(4, 5.0f, 3.0f, false), Vector2f(-2.5f, 1.5f));
    EXPECT_EQ(GetTextAnchorOffset(4, 5.0f, 3.0f, true), Vector2f(-2.0f, 2.0f));
    std::mt19937 random(130);
    for (int round = 0; round < 50; ++round)
    {
        const float w = static_cast<float>(random() % 10000) / 37.0f;
        const float h = static_cast<float>(random() % 10000) / 41.0f;
        // x by the column: left 0, centre -W/2, right -W; y by the row: upper 0, middle H/2, lower H.
        const float xs[3] = {0.0f, -w / 2.0f, -w};
        const float ys[3] = {0.0f, h / 2.0f, h};
        for (int32_t anchor = -1; anchor <= 9; ++anchor)
        {
            for (bool snap : {false, true})
            {
                Vector2f expected(0.0f, 0.0f);
                if (anchor >= 0 && anchor <= 8)
                    expected = Vector2f(xs[anchor % 3], ys[anchor / 3]);
                if (snap)
                    expected = Vector2f(std::floor(expected.x + 0.5f), std::floor(expected.y + 0.5f));
                EXPECT_EQ(GetTextAnchorOffset(anchor, w, h, snap), expected) << anchor << " " << w << " " << h;
            }
        }
    }
}

TEST(TextPlacement, PackingClampsRoundsAndTakesNaNAsZero)
{
    EXPECT_EQ(PackColor(ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f)), ColorRGBA32(255, 128, 0, 255));
    EXPECT_EQ(PackColor(ColorRGBA(-0.2f, 2.0f, std::numeric_limits<float>::quiet_NaN(), 0.999f)), ColorRGBA32(0, 255, 0, 255));
    EXPECT_EQ(PackColor(ColorRGBA(2.0f / 255.0f - 0.0001f, 0.5f / 255.0f, 0.4f / 255.0f, -INFINITY)), ColorRGBA32(2, 1, 0, 0));
    EXPECT_EQ(UnpackColor(ColorRGBA32(255, 255, 255, 255)), ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    std::mt19937 random(131);
    for (int i = 0; i < 1000; ++i)
    {
        const ColorRGBA c(static_cast<float>(random() % 100001) / 100000.0f, static_cast<float>(random() % 100001) / 100000.0f,
                          static_cast<float>(random() % 100001) / 100000.0f, static_cast<float>(random() % 100001) / 100000.0f);
        const ColorRGBA back = UnpackColor(PackColor(c));
        EXPECT_LE(std::fabs(back.r - c.r), 1.0f / 510.0f + 1e-6f);
        EXPECT_LE(std::fabs(back.g - c.g), 1.0f / 510.0f + 1e-6f);
        EXPECT_LE(std::fabs(back.b - c.b), 1.0f / 510.0f + 1e-6f);
        EXPECT_LE(std::fabs(back.a - c.a), 1.0f / 510.0f + 1e-6f);
    }
}
TEST(TextPlacement, TheDefaultFontIsTheBuiltInArialOnceFoundAndLookedForAgainWhileMissing)
{
    ForgetDefaultFont();
    {
        test::BuiltinTextResources resources;
        EXPECT_EQ(GetDefaultFont(), nullptr);
        EXPECT_EQ(GetDefaultFont(), nullptr);
        Font* arial = resources.Make<Font>("Arial.ttf");
        // A miss is not remembered: the next call finds the font, and later calls keep it.
        EXPECT_EQ(GetDefaultFont(), arial);
        EXPECT_EQ(GetDefaultFont(), arial);
    }
    // The font went with the built-in resources: it is looked for again and is not there.
    test::BuiltinTextResources again;
    EXPECT_EQ(GetDefaultFont(), nullptr);
    ForgetDefaultFont();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
