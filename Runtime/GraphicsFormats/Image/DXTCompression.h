#pragma once
// Run-time compression of RGBA32 images into DXT1 or DXT5 blocks with the stb_dxt block
// compressor. The source is width x height RGBA32 pixels without row padding; the destination
// receives ((width + 3) / 4) x ((height + 3) / 4) blocks in row-major block order, 8 bytes each
// for DXT1 and 16 for DXT5 (GetDXTCompressedSize). Blocks that reach past the right or bottom
// edge repeat the last column and row, so partial blocks decode to the image's own edge pixels.
// No state: any thread.

#include <cstdint>

namespace morix
{
// Bytes of the DXT1 (alpha false) or DXT5 (alpha true) blocks of a width x height image; 0 for
// a non-positive size.
uint64_t GetDXTCompressedSize(int32_t width, int32_t height, bool alpha);

// Compresses into DXT1 (alpha false) or DXT5 (alpha true); highQuality takes stb_dxt's two
// refinement passes. Nothing happens for a non-positive size or a null pointer.
void CompressImageDXT(int32_t width, int32_t height, const uint8_t* rgba32Pixels, uint8_t* destination, bool alpha, bool highQuality);
} // namespace morix
