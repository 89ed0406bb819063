#pragma once
// Pixel encodings other code asks for one value or one row at a time: the shared-exponent colour
// word of HDR textures (RGB9E5: red, green and blue mantissas of 9 bits in bits 0-8, 9-17 and
// 18-26, the biased exponent in bits 27-31), and the normal-map unpack of 32-bit pixels (bytes r,
// g, b, a), which rebuilds the z of a normal stored as x in alpha and y in green.
//
// Threads: pure functions on caller memory, any thread.

#include <cstdint>

namespace morix
{
// Each channel above 0 limited to 65408 (0, negatives and NaN give 0); the exponent from the
// largest channel, raised by one when its mantissa would round up to 512; each mantissa
// floor(0.5 + channel / scale) kept to 9 bits.
uint32_t EncodeRGB9E5(float r, float g, float b);

// In place, per pixel: X = alpha / 255 x 2 - 1, Y = green / 255 x 2 - 1, z = sqrt(1 - X² - Y²);
// red takes the old alpha, green stays, blue is z x 255 truncated (at most 255; 0 where the root
// is not a number) and alpha 255.
void UnpackNormalMapPixels(uint8_t* pixels, int32_t count);
} // namespace morix
