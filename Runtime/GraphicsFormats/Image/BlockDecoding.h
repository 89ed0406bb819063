#pragma once
// Software decoding of the DXT (BC1 to BC3), BC4 and BC5 block formats, and the dispatcher that
// also hands BC6H and BC7 to their decoders, for reading compressed texels on the CPU and for
// devices that lack a format. Blocks are in row-major block order without padding (8 bytes per
// block for DXT1 and BC4, 16 for the others); the output is RGBA32 (BC6H: the caller's format).
//
// The decoders write whole 4 x 4 blocks: an image of width x height is (width + 3) / 4 by
// (height + 3) / 4 blocks, and the destination must hold that many 4-row strips of
// blocksX x 4 pixels at its pitch (callers that want other extents decode into such a buffer
// and crop). Every bit pattern decodes; nothing is refused. No state: any thread.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
void DecodeDXT1Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination);
void DecodeDXT3Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination);
void DecodeDXT5Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination);
// BC4 gives (value, 0, 0, 0); with twoChannels, BC5, (red, green, 0, 0).
void DecodeBC4BC5Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination,
                        bool twoChannels);
// The BPTC loops under the block-decoding names.
void DecodeBC6HBlocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination,
                      TextureFormat outputFormat);
void DecodeBC7Blocks(int32_t blocksX, int32_t blocksY, int32_t destinationPitchInPixels, const uint8_t* source, uint8_t* destination);

// True when it decoded: DXT1, DXT3, DXT5, BC4, BC5, BC7 into RGBA32, BC6H into bc6hOutputFormat
// (RGBAHalf, RGBAFloat; any other value gives RGBA32 with values above 1 saturated). False,
// with nothing written, for every other format. destinationHeight is not used.
bool DecompressTextureImage(TextureFormat format, TextureFormat bc6hOutputFormat, int32_t width, int32_t height, const uint8_t* source,
                            int32_t destinationPitchInPixels, int32_t destinationHeight, uint8_t* destination);
// The same with one more argument, which is ignored.
bool DecompressTextureImage(TextureFormat format, TextureFormat bc6hOutputFormat, int32_t width, int32_t height, int32_t unused,
                            const uint8_t* source, int32_t destinationPitchInPixels, int32_t destinationHeight, uint8_t* destination);
// Whether DecompressTextureImage decodes the format.
bool IsSoftwareDecodableFormat(TextureFormat format);
} // namespace morix
