/*
 * Builds the fallback picture's RGB24 bytes from a drawing in text at compile time, so callers get
 * a pointer to constant data that needs no set-up call and is never freed.
 */
#include "Runtime/ImageCodecs/FallbackImage.h"

#include <array>

namespace morix
{
namespace
{
// The sign, top row first: 'X' is red, '.' white.
constexpr const char* kFallbackImageRows[kFallbackImageHeight] = {
    "..XXXX..", ".XX..XX.", ".XX..XX.", "....XX..", "...XX...", "........", "...XX...", "...XX...",
};

constexpr std::array<uint8_t, kFallbackImageBytes> MakeFallbackImagePixels()
{
    std::array<uint8_t, kFallbackImageBytes> pixels{};
    for (int32_t row = 0; row < kFallbackImageHeight; ++row)
    {
        // Memory row 0 is the bottom of the picture.
        const char* text = kFallbackImageRows[kFallbackImageHeight - 1 - row];
        for (int32_t column = 0; column < kFallbackImageWidth; ++column)
        {
            const bool red = text[column] == 'X';
            // Memory row 1, column 3 starts at byte (8 + 3) * 3 = 33; its text row is 6,
            // "...XX...", so the pixel is red: 255, 0, 0.
            const size_t at = static_cast<size_t>((row * kFallbackImageWidth + column) * 3);
            // Red and white both have full red, so only the other two bytes differ.
            pixels[at + 0] = 255;
            pixels[at + 1] = red ? 0 : 255;
            pixels[at + 2] = red ? 0 : 255;
        }
    }
    return pixels;
}

constexpr std::array<uint8_t, kFallbackImageBytes> kFallbackImagePixels = MakeFallbackImagePixels();
} // namespace

const uint8_t* GetFallbackImagePixels() { return kFallbackImagePixels.data(); }
} // namespace morix
