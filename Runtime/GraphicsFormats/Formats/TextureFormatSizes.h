#pragma once
// How many bytes an image of a TextureFormat occupies, how many mip levels a size has and how
// large a chain of them is, and two block-row copies for repacking compressed images. Pure
// functions: any thread.
//
// Sizes are 64-bit and computed with checked multiplies: a size beyond 64 bits answers 0, as a
// side of 0 or less does, and every reader of outside sizes treats 0 as invalid. Crunched
// formats and values naming no format also size as 0 (their sizes come from their data).

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// 1 + the index of the highest set bit of the largest side, each side read as unsigned 32-bit
// and 0 counting as no bit: (0, 0, 0) gives 0, (0, 8, 0) 4, (300, 1, 1) 9. 2D images pass depth 1.
int CalculateMipCount(int32_t width, int32_t height, int32_t depth);

// One level: whole 4 x 4 blocks for the DXT, BC, ATC and 4 x 4 ASTC formats; bits per pixel
// over extents raised to the family's minimum for PVRTC (16 x 8 or 8 x 8) and ETC / EAC (4 x 4),
// without rounding to blocks (6 x 6 ETC_RGB4 is 18 bytes); whole n x n blocks for ASTC n x n;
// width x height x bytes per pixel for the rest.
uint64_t GetImageByteSize(int32_t width, int32_t height, TextureFormat format);
// The first mipCount levels of a chain (each side halved per level, never below 1), which is
// also the offset of level mipCount.
uint64_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format, int32_t mipCount);
// The whole chain down to 1 x 1.
uint64_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format);
// Level `level` alone, the shift taken modulo 32; a side of 0 or less counts as 1 here.
uint64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t level);

// Copies the block rows of a compressed image into a destination laid out for larger extents;
// with zeroFill the rest of every destination row and the destination rows below are zeroed.
// A destination smaller than the source gets only what fits.
void CopyBlockRowsPadded(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t sourceHeight, uint8_t* destination,
                         int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);
// Rewrites DXT1 blocks as DXT5 blocks with an opaque alpha block (8 bytes of 0xFF) before each
// colour block; destination block rows are destinationWidth pixels wide.
void ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination, int32_t destinationWidth);
} // namespace morix
