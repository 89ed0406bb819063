#pragma once
// The window icon's decoder: the data folder's "Resources/MorixPlayer.png" becomes 32-bit
// pixels for SDL and a one-bit mask (each row (width + 7) / 8 bytes, least significant bit
// first): every bit set for an RGB image without alpha, else a bit set exactly where the
// pixel's alpha is not 0.
//
// Threads: any.

#include <cstdint>
#include <cstdio>

namespace morix
{
struct DecodedWindowIcon
{
    uint8_t* pixels = nullptr;
    uint8_t* mask = nullptr;
    int width = 0;
    int height = 0;
    int pitch = 0;
};

// Icons wider or higher than this are refused.
constexpr uint32_t kMaximumWindowIconSize = 4096;

// Reads the open file as PNG into 8-bit RGBA (BGRA when asked) pixels of pitch width * 4;
// false, with nothing allocated, for a file that does not decode.
bool DecodeWindowIcon(FILE* file, bool byteOrderBGRA, DecodedWindowIcon& icon);
void FreeDecodedWindowIcon(DecodedWindowIcon& icon);
} // namespace morix
