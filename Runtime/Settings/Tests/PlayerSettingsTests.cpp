#include "Runtime/Settings/PlayerSettings.h"

#include <gtest/gtest.h>

namespace morix
{
namespace
{
TEST(PlayerSettingsAspectRatios, EachRatioFollowsItsSwitch)
{
    PlayerSettings settings;
    AspectRatios& ratios = settings.m_SupportedAspectRatios;
    ratios = {false, false, false, false, false};
    ratios.ratio16x9 = true;
    EXPECT_TRUE(settings.IsAspectRatioEnabled(1280, 720));
    ratios.ratio16x9 = false;
    ratios.ratio5x4 = true;
    EXPECT_TRUE(settings.IsAspectRatioEnabled(1280, 1024));
    EXPECT_FALSE(settings.IsAspectRatioEnabled(1280, 720));
    ratios.others = true;
    EXPECT_TRUE(settings.IsAspectRatioEnabled(2560, 1080));
    EXPECT_TRUE(settings.IsAspectRatioEnabled(0, 600));
    // Near a named ratio whose switch is off, "Others" does not count.
    EXPECT_FALSE(settings.IsAspectRatioEnabled(1024, 768));
}

TEST(PlayerSettingsAspectRatios, ARatioNearTwoNamedOnesIsOfferedWhenEitherIsOn)
{
    PlayerSettings settings;
    AspectRatios& ratios = settings.m_SupportedAspectRatios;
    // 1.29 lies within 0.05 of both 4:3 and 5:4.
    ratios = {false, true, false, false, false};
    EXPECT_TRUE(settings.IsAspectRatioEnabled(129, 100));
    ratios = {true, false, false, false, false};
    EXPECT_TRUE(settings.IsAspectRatioEnabled(129, 100));
    ratios = {false, false, true, true, true};
    EXPECT_FALSE(settings.IsAspectRatioEnabled(129, 100));
}
} // namespace
} // namespace morix
