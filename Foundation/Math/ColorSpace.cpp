/*
 * Converts single channels with the piecewise sRGB curve up to 1 and a plain power above it, and
 * fits a colour to a light temperature. The two converters undo each other within rounding from 0
 * up, but negative input keeps its sign in one and becomes 0 in the other.
 */
#include "Foundation/Math/ColorSpace.h"

#include <cmath>

namespace morix
{
float GammaToLinearSpace(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return powf((value + 0.055f) / 1.055f, 2.4f);
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 2.2f);
}

float LinearToGammaSpace(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return value * 12.92f;
    if (value < 1.0f)
        return 1.055f * powf(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    return powf(value, 0.45454547f);
}

namespace
{
// fmax/fmin keep a NaN channel at 0 rather than passing it on.
float Saturate(float value) { return std::fmin(std::fmax(value, 0.0f), 1.0f); }
} // namespace

ColorRGBA CorrelatedColorTemperatureToRGB(float kelvin)
{
    float clampedKelvin = kelvin;
    if (clampedKelvin < 1000.0f)
        clampedKelvin = 1000.0f;
    if (clampedKelvin > 40000.0f)
        clampedKelvin = 40000.0f;
    const float x = clampedKelvin / 1000.0f;
    const float q = x * x;

    float red;
    float green;
    float blue;
    // Rational fits in thousands of kelvin, joined at 6570 K: red is held at 1 below it and blue
    // above it. The upper red and green denominators reach zero near 3.5 and 2.7, so those
    // formulas must stay out of the lower branch.
    if (x < 6.57f)
    {
        red = 1.0f;
        green = (414.271f * x - 399.809f + 111.543f * q) / (164.143f * x + 2779.24f + 84.7356f * q);
    }
    else
    {
        red = (0.216422f * x + 1.35651f + 0.000633715f * q) / (0.918711f * x - 3.24223f);
        green = (734.616f * x + 1370.38f + 0.689955f * q) / (1699.87f * x - 4625.69f);
    }
    if (x > 6.57f)
        blue = 1.0f;
    else
        blue = (348.963f - 523.53f * x + 183.62f * q) / (2848.82f - 214.52f * x + 78.8614f * q);

    return ColorRGBA(Saturate(red), Saturate(green), Saturate(blue), 1.0f);
}
} // namespace morix
