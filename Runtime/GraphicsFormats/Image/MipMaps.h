#pragma once
// Mip chains filled from their top level: each level from the one before, 2D levels by bilinear
// halving, 3D levels by also averaging pairs of slices. The chain lies level after level in one
// block (level i is w x h x d x bytes per pixel, sides halved per level, never below 1). Works in
// place; only 3D chains take one temporary slice ("TempAlloc"). Any thread, one chain at a time.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// Levels 1 to CalculateMipCount - 1. A zero (or negative) width or height is warned about and
// changes nothing; formats an image cannot hold are left alone.
void CreateMipMaps(uint8_t* pixels, int32_t width, int32_t height, int32_t depth, TextureFormat format);
} // namespace morix
