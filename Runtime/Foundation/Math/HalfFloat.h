#pragma once
// Conversions between 32-bit floats and 16-bit IEEE half floats. Pure functions: any thread.

#include <cstdint>

namespace morix
{
// Exact for every half value, subnormals, infinities and NaN included.
float HalfToFloat(uint16_t half);
// Rounds to nearest with ties away from zero; values beyond the half range become infinity
// and a NaN stays a (quiet) NaN keeping its top mantissa bits.
uint16_t FloatToHalf(float value);
} // namespace morix
