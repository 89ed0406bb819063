#pragma once
// Software decoders of BC7 and unsigned BC6H blocks (BPTC), for devices that cannot sample them
// and for reading their pixels back on the CPU. A block is 16 bytes read as a 128-bit
// little-endian bit string; it decodes to 16 pixels in row-major order (x fastest).
//
// No block is refused: every bit pattern decodes. A reserved BC7 mode gives transparent black,
// a reserved BC6H mode (or a field that would run past bit 127) opaque black.
//
// The image decoders write whole 4 x 4 blocks: the destination holds blocksDown x 4 rows of
// destinationRowPixels pixels with blocksAcross x 4 <= destinationRowPixels; the caller sizes it.
//
// Pure functions without state or allocation: any thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
constexpr int kBlockPixelCount = 16;
constexpr int kBPTCBlockBytes = 16;

// One bit, or count (0 to 8) bits low bits first from byte position / 8 on, continued in the
// next byte; position advances by count. A read that would pass bit 127 answers 0 and sets
// overrun (position still advances).
uint32_t ReadBit(const uint8_t* block, uint32_t& position, bool& overrun);
uint32_t ReadBits(const uint8_t* block, uint32_t& position, uint32_t count, bool& overrun);

void DecodeBC7Block(const uint8_t* block, ColorRGBA pixels[kBlockPixelCount]);
void DecodeBC6HBlock(const uint8_t* block, ColorRGBA pixels[kBlockPixelCount]);
// The BC6H pixels as the half-float bit patterns the block encodes (alpha the half 1.0).
void DecodeBC6HBlockHalves(const uint8_t* block, uint16_t halves[kBlockPixelCount][4]);

// Each channel clamped to 0..1 (NaN as 0), x 255 + 0.001, truncated; stored R, G, B, A.
void StoreColorRGBA32(const ColorRGBA& pixel, uint8_t out[4]);

// All blocks as RGBA32 pixels.
void DecodeBC7Image(int32_t blocksAcross, int32_t blocksDown, int32_t destinationRowPixels, const uint8_t* source, uint8_t* destination);
// All blocks as RGBAHalf (exact halves), RGBAFloat, or for every other format RGBA32 (values
// above 1 saturate).
void DecodeBC6HImage(int32_t blocksAcross, int32_t blocksDown, int32_t destinationRowPixels, const uint8_t* source, uint8_t* destination,
                     TextureFormat destinationFormat);
} // namespace morix
