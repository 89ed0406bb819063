#pragma once
// Colour-space conversions of single components between gamma (sRGB) and linear space, and
// the colour of a black-body light at a temperature. Pure functions: any thread.

#include "Foundation/Math/Color.h"

namespace morix
{
// Exactly 1 for 1; above 1 (and NaN) a plain 2.2 power.
float GammaToLinearSpace(float value);
// 0 at or below 0; exactly 1 for 1; above 1 (and NaN) a plain 1/2.2 power.
float LinearToGammaSpace(float value);
// Temperatures are clamped to 1000..40000 kelvin; channels to 0..1; alpha is 1.
ColorRGBA CorrelatedColorTemperatureToRGB(float kelvin);
} // namespace morix
