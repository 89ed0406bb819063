#pragma once
// The picture a texture shows when its bytes were no image: 8 x 8 RGB24, a red question sign
// on white, rows bottom-up like every engine image.
//
// Threads: any (constant data).

#include <cstddef>
#include <cstdint>

namespace morix
{
constexpr int32_t kFallbackImageWidth = 8;
constexpr int32_t kFallbackImageHeight = 8;
constexpr size_t kFallbackImageBytes = kFallbackImageWidth * kFallbackImageHeight * 3;

// kFallbackImageBytes bytes of RGB24, the bottom row first.
const uint8_t* GetFallbackImagePixels();
} // namespace morix
