#pragma once
// The output texel encodings of the solver. Kit format code 11: shared-exponent RGB9e5 (one
// little-endian 32-bit word: red bits 0-8, green 9-17, blue 18-26, exponent 27-31, bias 15).
// Kit format code 3: four bytes; for irradiance RGBM with range 5 (colour = rgb x a x 5), for
// directionality the mean direction mapped from [-1, 1] to bytes with its length in alpha.

#include <cstdint>

namespace Enlighten
{
enum class TextureFormatCode : int32_t
{
    Rgba8 = 3,
    Rgb9e5 = 11,
};

uint32_t EncodeRgb9e5(float red, float green, float blue);
void DecodeRgb9e5(uint32_t packed, float rgb[3]);
void EncodeRgbm(float red, float green, float blue, uint8_t out[4]);
void DecodeRgbm(const uint8_t in[4], float rgb[3]);
void EncodeDirection(const float direction[3], uint8_t out[4]);
} // namespace Enlighten
