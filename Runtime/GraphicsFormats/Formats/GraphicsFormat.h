#pragma once
// GraphicsFormat: the device-level format of one exact memory layout and way of reading it
// (sRGB or linear, normalized, integer or float, signed or unsigned, packed, block-compressed,
// depth and stencil), values 0 (none) to 145, one descriptor each. The back ends translate
// these values into API formats, the capabilities keep one mask per value and the texture code
// maps them to and from TextureFormat through the descriptor's textureFormat.
//
// The descriptor table is built on the first call of any function here (under the guard of a
// function-local static) and never changes: every function may be called from any thread.
// Values outside 0 to 145 read the descriptor of 0.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
class String;

enum GraphicsFormat : int32_t
{
#define MORIX_GRAPHICS_FORMAT_FAMILY(first, bits, kind, flags, membersFallBack, rgbaFallback, t0, t1, t2, t3, r0, r1, r2, r3)              \
    kFormatR##bits##_##kind = first, kFormatRG##bits##_##kind = first + 1, kFormatRGB##bits##_##kind = first + 2,                          \
    kFormatRGBA##bits##_##kind = first + 3,
#define MORIX_GRAPHICS_FORMAT(value, name, blockSize, blockWidth, blockHeight, blockDepth, swizzle, colorComponents, alphaComponents,      \
                              fallback, alphaFormat, textureFormat, renderTextureFormat, familyName, flags)                                \
    kFormat##name = value,
#include "Runtime/GraphicsFormats/Formats/GraphicsFormats.inc"
#undef MORIX_GRAPHICS_FORMAT
#undef MORIX_GRAPHICS_FORMAT_FAMILY
};

constexpr int kGraphicsFormatCount = 146;
// The descriptor's renderTextureFormat when the layout has no render-texture format.
constexpr int32_t kGraphicsFormatNoRenderTextureFormat = 28;

enum GraphicsFormatFlags : uint32_t
{
    kFormatFlagNone = 0,
    kFormatFlagCompressed = 1u << 0,
    // The name is the whole descriptor name; no bit count is derived.
    kFormatFlagPacked = 1u << 1,
    kFormatFlagSRGB = 1u << 2,
    kFormatFlagNormalized = 1u << 3,
    kFormatFlagUnsigned = 1u << 4,
    kFormatFlagSigned = 1u << 5,
    kFormatFlagInteger = 1u << 6,
    kFormatFlagFloat = 1u << 7,
    kFormatFlagDepth = 1u << 8,
    kFormatFlagStencil = 1u << 9,
    // The block is also the smallest image (PVRTC, ETC, ETC2, EAC).
    kFormatFlagBlockIsMinimumSize = 1u << 10,
};

// The component a stored component holds: red to alpha, or none (reads as zero / one).
enum FormatSwizzle : uint32_t
{
    kFormatSwizzleR = 0,
    kFormatSwizzleG = 1,
    kFormatSwizzleB = 2,
    kFormatSwizzleA = 3,
    kFormatSwizzle0 = 4,
    kFormatSwizzle1 = 5,
};

struct GraphicsFormatDesc
{
    // Bytes of one block; for uncompressed formats of one pixel.
    uint8_t blockSize;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t blockDepth;
    // Stored component by stored component, in memory order.
    FormatSwizzle swizzle[4];
    // The next format to try when this one is unsupported; chains end in 0.
    GraphicsFormat fallbackFormat;
    // The format of the same kind with alpha (itself when it has alpha); 0 for none.
    GraphicsFormat alphaFormat;
    TextureFormat textureFormat;
    // RenderTextureFormat, kGraphicsFormatNoRenderTextureFormat for none.
    int32_t renderTextureFormat;
    // Depth and stencil count as colour components.
    uint8_t colorComponents;
    uint8_t alphaComponents;
    // The family text of the name builder: the whole name of packed, depth and stencil
    // formats, the compression family of compressed ones, "" for the rest.
    const char* name;
    uint32_t flags;
};

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format);

uint32_t GetBlockSize(GraphicsFormat format);
uint32_t GetColorComponentCount(GraphicsFormat format);
uint32_t GetAlphaComponentCount(GraphicsFormat format);
uint32_t GetComponentCount(GraphicsFormat format);

bool IsCompressedFormat(GraphicsFormat format);
bool IsPackedFormat(GraphicsFormat format);
bool IsSRGBFormat(GraphicsFormat format);
bool IsNormalizedFormat(GraphicsFormat format);
bool IsUnsignedFormat(GraphicsFormat format);
bool IsSignedFormat(GraphicsFormat format);
bool IsFloatFormat(GraphicsFormat format);
bool IsDepthFormat(GraphicsFormat format);
bool IsStencilFormat(GraphicsFormat format);
bool IsUNormFormat(GraphicsFormat format);
// A normalized format's Integer flag; true for every format that is not normalized.
bool IsIntegerFormat(GraphicsFormat format);
// Float with 2 (half) or 4 (full) bytes per component.
bool IsHalfFloatFormat(GraphicsFormat format);
bool IsFullFloatFormat(GraphicsFormat format);
bool HasAlphaChannel(GraphicsFormat format);
bool IsAlphaOnlyFormat(GraphicsFormat format);
GraphicsFormat GetAlphaFormat(GraphicsFormat format);
// Whether the components are stored in another order than R, G, B, A.
bool IsSwizzledFormat(GraphicsFormat format);
bool IsPVRTCFormat(GraphicsFormat format);
bool IsETCFormat(GraphicsFormat format);
bool IsEACFormat(GraphicsFormat format);

TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format);
bool HasTextureFormatMapping(GraphicsFormat format);
// The device format a texture of this format uploads as: the sRGB entry for kTexColorSpaceSRGB
// when the format has one, else the linear entry; 0 for a format without either.
GraphicsFormat GetGraphicsFormat(TextureFormat format, TextureColorSpace colorSpace);
// The same for a colour space kept as the texture layer keeps its active one: 0 linear, else sRGB.
inline GraphicsFormat GetGraphicsFormatForColorSpace(TextureFormat format, int32_t activeColorSpace)
{
    return GetGraphicsFormat(format, activeColorSpace != 0 ? kTexColorSpaceSRGB : kTexColorSpaceLinear);
}
int32_t GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format);
// The graphics formats of the 28 render-texture formats, {linear, sRGB} (sRGB none: the linear
// one); none for a number outside them.
struct RenderTextureGraphicsFormats
{
    GraphicsFormat linear;
    GraphicsFormat srgb;
};
const RenderTextureGraphicsFormats& GetRenderTextureGraphicsFormats(int renderTextureFormat);
bool HasRenderTextureFormatMapping(GraphicsFormat format);

// width × blockSize / blockWidth; 0 for a format without blocks or beyond 32 bits.
int32_t GetBlockRowBytes(int32_t width, GraphicsFormat format);
// The largest block side of a format whose block is its minimum size, else 1.
uint32_t GetFormatMinimumSize(GraphicsFormat format);

// Byte sizes in 64 bits; 0 for a side of 0 or less, and for a size beyond 64 bits.
uint64_t ComputeImageSize(int32_t width, int32_t height, GraphicsFormat format);
uint64_t ComputeVolumeSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format);
// The first min(mipCount, full chain) levels, each level's image times its depth, arraySize
// and 6 for a cube; 24-bit layouts count four bytes per pixel, as devices store them.
uint64_t ComputeMipChainSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount, int32_t arraySize,
                             bool isCube);

// "RGBA8 sRGB", "RGB Compressed DXT1 UNorm", "D24 UInt S8 UInt" ...
String GetGraphicsFormatName(GraphicsFormat format);
// The plain log line of a back end that decodes a compressed format on the CPU because the
// device cannot sample it.
void WarnFormatDecompressed(GraphicsFormat format);

struct MultisampleEntry
{
    // The bit of a format capability mask that allows sampleCount.
    uint32_t capabilityBit;
    uint32_t sampleCount;
};
// index 0 to 3: {4, 1}, {5, 2}, {6, 4}, {7, 8}; others read entry 0.
MultisampleEntry GetMultisampleEntry(int32_t index);
// 1, 2, 4, 8 give 0 to 3; any other count 0.
int32_t GetMultisampleIndex(int32_t sampleCount);
// The requested count, lowered to a power of two, limited by what both masks allow (bits 4 to
// 7: 1, 2, 4, 8 samples); 1 when the masks allow nothing or the request is below 1.
int32_t ClampMultisampleCount(int32_t requested, uint32_t capabilityMaskA, uint32_t capabilityMaskB);
} // namespace morix
