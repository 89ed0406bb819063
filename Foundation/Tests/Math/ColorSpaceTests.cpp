/*
 * Checks conversions between gamma and linear values against reference numbers, then runs each
 * conversion on the other's result to see that they undo one another. The last test covers the
 * colour made from a temperature in kelvin: its clamped input range, the point where its formulas
 * change, and the 0 to 1 range of its channels.
 */
#include "Foundation/Math/ColorSpace.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace morix
{
TEST(ColorSpace, GammaToLinearFollowsTheSrgbCurve)
{
    // Reference values of the sRGB transfer function in double precision (Python).
    struct Case
    {
        float gamma;
        double linear;
    };
    // Up to 0.04045 the curve is a straight line, gamma / 12.92, and negative input stays on that
    // line. Above 1 the expected value is a plain power, 2^2.2 = 4.5948, not the sRGB formula
    // continued.
    const Case cases[] = {
        // clang-format off
        {0.0f, 0.0}, {0.04045f, 0.003130804897277348}, {0.05f, 0.003935939571117616}, {0.5f, 0.21404114048223255},
        {0.8f, 0.6038273590607633}, {0.999f, 0.9977266569420208}, {1.0f, 1.0}, {2.0f, 4.59479341998814}, {-0.5f, -0.5 / 12.92},
        // clang-format on
    };
    // The tolerance grows with results above 1: for 2.0 it is about 9.2e-6.
    for (const Case& c : cases)
        EXPECT_NEAR(GammaToLinearSpace(c.gamma), c.linear, 2e-6 * std::max(1.0, c.linear)) << c.gamma;
    EXPECT_EQ(GammaToLinearSpace(1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(GammaToLinearSpace(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ColorSpace, LinearToGammaFollowsTheSrgbCurve)
{
    struct Case
    {
        float linear;
        double gamma;
    };
    // Negative input gives 0 here, unlike the other direction, so the two are not inverses below
    // zero. Above 1 the expected value is 3^(1/2.2) = 1.6477.
    const Case cases[] = {
        // clang-format off
        {-1.0f, 0.0}, {0.0f, 0.0}, {0.0031308f, 0.04044990863524276}, {0.01f, 0.09985282129194903},
        {0.2f, 0.48452920783154513}, {0.9f, 0.9546871607410429}, {1.0f, 1.0}, {3.0f, 1.6476816217236239},
        // clang-format on
    };
    for (const Case& c : cases)
        EXPECT_NEAR(LinearToGammaSpace(c.linear), c.gamma, 2e-6 * std::max(1.0, c.gamma)) << c.linear;
    EXPECT_EQ(LinearToGammaSpace(1.0f), 1.0f);
    EXPECT_TRUE(std::isnan(LinearToGammaSpace(std::numeric_limits<float>::quiet_NaN())));
}

TEST(ColorSpace, GammaAndLinearRoundTrip)
{
    // The steps fall on both sides of the joint at 0.04045, between i = 40 and i = 41.
    for (int i = 0; i <= 1000; ++i)
    {
        const float c = i / 1000.0f;
        EXPECT_NEAR(LinearToGammaSpace(GammaToLinearSpace(c)), c, 3e-6f) << c;
        EXPECT_NEAR(GammaToLinearSpace(LinearToGammaSpace(c)), c, 3e-6f) << c;
    }
}

TEST(ColorSpace, ColorTemperatureClampsAndSwitchesFormulasAt6570)
{
    // Temperatures below 1000 and above 40000 give the colour of the nearest limit.
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(500.0f), CorrelatedColorTemperatureToRGB(1000.0f));
    EXPECT_EQ(CorrelatedColorTemperatureToRGB(1e6f), CorrelatedColorTemperatureToRGB(40000.0f));
    EXPECT_FLOAT_EQ(CorrelatedColorTemperatureToRGB(40000.0f).r, 0.32911316f);

    // At exactly 6.57 kK red and green take their upper formulas and blue its lower one.
    const float x = 6.57f, q = x * x;
    const ColorRGBA atSwitch = CorrelatedColorTemperatureToRGB(6570.0f);
    // The formulas take thousands of kelvin. At 6.57 the red one gives about 1.004, which is why
    // it needs the cap at 1.
    EXPECT_FLOAT_EQ(atSwitch.r, std::fmin(1.0f, (0.216422f * x + 1.35651f + 0.000633715f * q) / (0.918711f * x - 3.24223f)));
    EXPECT_FLOAT_EQ(atSwitch.g, std::fmin(1.0f, (734.616f * x + 1370.38f + 0.689955f * q) / (1699.87f * x - 4625.69f)));
    EXPECT_FLOAT_EQ(atSwitch.b, (348.963f - 523.53f * x + 183.62f * q) / (2848.82f - 214.52f * x + 78.8614f * q));
    // Blue is about 0.998 here, so the lower formula's own value shows rather than a channel held
    // at 1.
    EXPECT_LT(atSwitch.b, 1.0f);

    const ColorRGBA warm = CorrelatedColorTemperatureToRGB(2000.0f);
    EXPECT_EQ(warm.r, 1.0f);
    EXPECT_GT(warm.g, warm.b);
    const ColorRGBA cold = CorrelatedColorTemperatureToRGB(12000.0f);
    EXPECT_EQ(cold.b, 1.0f);
    EXPECT_LT(cold.r, cold.b);
    // The samples include both limits, values beyond them, and one kelvin either side of the
    // switch.
    for (float kelvin : {0.0f, 1000.0f, 3000.0f, 6569.0f, 6570.0f, 6571.0f, 20000.0f, 40000.0f, 90000.0f})
    {
        const ColorRGBA c = CorrelatedColorTemperatureToRGB(kelvin);
        EXPECT_EQ(c.a, 1.0f);
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_GE(c[channel], 0.0f) << kelvin;
            EXPECT_LE(c[channel], 1.0f) << kelvin;
        }
    }
}
} // namespace morix
