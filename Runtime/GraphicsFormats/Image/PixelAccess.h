#pragma once
// Pixels read and written one at a time, by rectangle and by bilinear sampling, in every
// uncompressed format and (reading) in the DXT / BC formats, which are decoded block by block
// over just the blocks a request covers. Values are stored and returned as encoded: no
// colour-space conversion happens here.
//
// Image memory is (pixels, width, height, format) with rows of GetRowBytes(width, format) bytes;
// block formats are laid out as whole blocks. The rectangle functions check their rectangles
// and log fixed errors; single-pixel readers of formats they cannot read log an error and
// answer white. Pure functions over caller memory: any thread, one image per thread.

#include <cstdint>

#include "Foundation/Math/Color.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
void WritePixel32(uint8_t* pixel, ColorRGBA32 color, TextureFormat format);
void WritePixel(uint8_t* pixel, const ColorRGBA& color, TextureFormat format);
void ReadPixel32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& color);
ColorRGBA32 ReadPixel32(const uint8_t* pixel, TextureFormat format);
void ReadPixel(const uint8_t* pixel, TextureFormat format, ColorRGBA& color);
ColorRGBA ReadPixel(const uint8_t* pixel, TextureFormat format);

// The shared-exponent RGB9e5 word of three floats (bias 15, 9-bit mantissas).
uint32_t EncodeRGB9e5(float r, float g, float b);

// A coordinate of an axis of extent n: inside [0, n) as it is; outside, clamped to the edge or
// repeated (x = -5 on 4 gives 3).
int32_t ApplyPixelCoordinateRule(int64_t coordinate, int32_t extent, bool clamp);

ColorRGBA GetImagePixel(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x,
                        int32_t y);
ColorRGBA32 GetImagePixel32(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x,
                            int32_t y);
// u = 0 is the left edge of texel 0 (no half-texel offset).
ColorRGBA GetImagePixelBilinear(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY,
                                float u, float v);
// blockWidth x blockHeight values, rows from y upward in memory order.
bool GetImagePixels(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                    int32_t blockHeight, ColorRGBA* out);
bool GetImagePixels32(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                      int32_t blockHeight, ColorRGBA32* out);
bool SetImagePixels(uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t blockWidth,
                    int32_t blockHeight, int32_t colorCount, const ColorRGBA* colors);

// The decoded pixels of the blocks covering a rectangle of a DXT / BC image: RGBAFloat for BC6H,
// else RGBA32; rowLength pixels per row, starting at the block corner at or below (x, y).
// pixels is null when nothing was decoded; free it with FreeDecompressedRegion.
struct DecompressedRegion
{
    uint8_t* pixels = nullptr;
    int32_t blockEdge = 1;
    int32_t rowLength = 0;
    bool isFloat = false;
};
// The rectangle must lie inside the image.
DecompressedRegion DecompressImageRegion(const uint8_t* pixels, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                                         int32_t regionWidth, int32_t regionHeight);
void FreeDecompressedRegion(DecompressedRegion& region);

// A whole image into RGBA32 rows; Alpha16 through its high byte as grey.
void ConvertImageToRGBA32(const uint8_t* pixels, TextureFormat format, uint8_t* destination, int32_t width, int32_t height,
                          int32_t destinationRowBytes);

} // namespace morix
