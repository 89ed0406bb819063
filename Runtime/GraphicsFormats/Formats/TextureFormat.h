#pragma once
// TextureFormat: the pixel format of every texture, image buffer, texture asset
// ("m_TextureFormat") and image conversion, with its storage block, predicates and names. The
// values are stored in assets and fixed. Valid texture formats are 1 to 36 and 41 to 65;
// 1000 to 1002 exist for image conversion only and never name a texture. Every name has a
// second spelling used by the image code (kTexFormatARGB4444 is kTexFormatARGB16, ...).
//
// Every function is a pure function of its arguments over constant tables: any thread. Values
// that name no format answer neutrally (0, false, "Unsupported", the value itself).
//
// RenderTextureFormat (0 to 27) and its predicates: RenderTextureFormat.h, included here.

#include <cstdint>

#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"

namespace morix
{
enum TextureFormat : int32_t
{
    kTexFormatNone = 0,
#define MORIX_TEXTURE_FORMAT(value, name, displayName, size, blockBytes, blockWidth, blockHeight, family, flags, minWidth, minHeight,      \
                             withAlpha, crunchTarget)                                                                                      \
    kTexFormat##name = value,
#include "Runtime/GraphicsFormats/Formats/TextureFormats.inc"
#undef MORIX_TEXTURE_FORMAT

    // Image-conversion layouts: A, B, G, R bytes; one grey byte; a 1-5-5-5 word.
    kTexFormatABGR32 = 1000,
    kTexFormatGray8 = 1001,
    kTexFormatARGB1555 = 1002,

    // The image code's names for the same values.
    kTexFormatARGB4444 = kTexFormatARGB16,
    kTexFormatRGB565 = kTexFormatRGB16,
    kTexFormatRGBA4444 = kTexFormatRGBA16,
    kTexFormatPacked16 = kTexFormatYUV,
    kTexFormatRGB9e5 = kTexFormatRGB9E5,
    kTexFormatDXT1Crunched = kTexFormatCrunchedDXT1,
    kTexFormatDXT5Crunched = kTexFormatCrunchedDXT5,
    kTexFormatPVRTC_RGB2 = kTexFormatPVRTC2RGB,
    kTexFormatPVRTC_RGBA2 = kTexFormatPVRTC2RGBA,
    kTexFormatPVRTC_RGB4 = kTexFormatPVRTC4RGB,
    kTexFormatPVRTC_RGBA4 = kTexFormatPVRTC4RGBA,
    kTexFormatETC_RGB4 = kTexFormatETC1RGB,
    kTexFormatATC_RGB4 = kTexFormatATCRGB,
    kTexFormatATC_RGBA8 = kTexFormatATCRGBA,
    kTexFormatEAC_R = kTexFormatEACR,
    kTexFormatEAC_R_SIGNED = kTexFormatEACRSigned,
    kTexFormatEAC_RG = kTexFormatEACRG,
    kTexFormatEAC_RG_SIGNED = kTexFormatEACRGSigned,
    kTexFormatETC2_RGB = kTexFormatETC2RGB,
    kTexFormatETC2_RGBA1 = kTexFormatETC2Punchthrough,
    kTexFormatETC2_RGBA8 = kTexFormatETC2RGBA,
    kTexFormatASTC_RGB_4x4 = kTexFormatASTCRGB4x4,
    kTexFormatASTC_RGB_5x5 = kTexFormatASTCRGB5x5,
    kTexFormatASTC_RGB_6x6 = kTexFormatASTCRGB6x6,
    kTexFormatASTC_RGB_8x8 = kTexFormatASTCRGB8x8,
    kTexFormatASTC_RGB_10x10 = kTexFormatASTCRGB10x10,
    kTexFormatASTC_RGB_12x12 = kTexFormatASTCRGB12x12,
    kTexFormatASTC_RGBA_4x4 = kTexFormatASTCRGBA4x4,
    kTexFormatASTC_RGBA_5x5 = kTexFormatASTCRGBA5x5,
    kTexFormatASTC_RGBA_6x6 = kTexFormatASTCRGBA6x6,
    kTexFormatASTC_RGBA_8x8 = kTexFormatASTCRGBA8x8,
    kTexFormatASTC_RGBA_10x10 = kTexFormatASTCRGBA10x10,
    kTexFormatASTC_RGBA_12x12 = kTexFormatASTCRGBA12x12,
    kTexFormatETC_RGB4_3DS = kTexFormatETC3DSRGB,
    kTexFormatETC_RGBA8_3DS = kTexFormatETC3DSRGBA,
    kTexFormatETC_RGB4Crunched = kTexFormatCrunchedETC1,
    kTexFormatETC2_RGBA8Crunched = kTexFormatCrunchedETC2,
    kTexFormatLuminance8 = kTexFormatGray8,
};

// One past the last texture format: per-format tables (the device's capabilities) have this
// many entries, index 0 unused.
constexpr int kTextureFormatCount = 66;

enum TextureColorSpace : int32_t
{
    kTexColorSpaceLinear = 0,
    kTexColorSpaceSRGB = 1,
};

// How the images of a format are sized (the table's size column).
enum TextureFormatSizeRule : uint8_t
{
    // No sizes of its own: a crunched format (its sizes come from its data), or no format.
    kTextureSizedByData = 0,
    // The block is one pixel.
    kTextureSizedByPixel,
    // Whole blocks, each side rounded up to the block (DXT, BC, ATC, ASTC).
    kTextureSizedByBlocks,
    // The block's bits per pixel over the image, each side raised to one block but not rounded
    // (PVRTC, ETC, EAC).
    kTextureSizedByBits,
};

// The storage block of a format: bytes for width x height pixels.
struct TextureFormatBlock
{
    TextureFormatSizeRule rule;
    uint8_t bytes;
    uint8_t width;
    uint8_t height;
};

// All zero for values naming no format; the image-conversion layouts are one pixel each.
constexpr TextureFormatBlock GetTextureFormatBlock(TextureFormat format)
{
    switch (format)
    {
#define MORIX_TEXTURE_FORMAT(value, name, displayName, size, blockBytes, blockWidth, blockHeight, family, flags, minWidth, minHeight,      \
                             withAlpha, crunchTarget)                                                                                      \
    case kTexFormat##name:                                                                                                                 \
        return TextureFormatBlock{kTextureSizedBy##size, blockBytes, blockWidth, blockHeight};
#include "Runtime/GraphicsFormats/Formats/TextureFormats.inc"
#undef MORIX_TEXTURE_FORMAT
        case kTexFormatABGR32: return TextureFormatBlock{kTextureSizedByPixel, 4, 1, 1};
        case kTexFormatGray8: return TextureFormatBlock{kTextureSizedByPixel, 1, 1, 1};
        case kTexFormatARGB1555: return TextureFormatBlock{kTextureSizedByPixel, 2, 1, 1};
        default: return TextureFormatBlock{kTextureSizedByData, 0, 0, 0};
    }
}

// Bytes per pixel of an uncompressed format; 0 for block-compressed formats and for 0.
constexpr int GetBytesPerPixel(TextureFormat format)
{
    const TextureFormatBlock block = GetTextureFormatBlock(format);
    return block.rule == kTextureSizedByPixel ? block.bytes : 0;
}
// width × bytes per pixel; 0 when the product does not fit 32 bits.
int32_t GetRowBytes(int32_t width, TextureFormat format);
// The zero-filled slack an image allocation adds after its pixels.
int GetImagePaddingBytes(TextureFormat format);

bool IsValidTextureFormat(TextureFormat format);
// The block-compressed formats as the texture classes test them (DXT, BC, crunched, ETC, EAC,
// ATC, PVRTC, ASTC; not the 3DS ETC formats 60 and 61).
bool IsCompressedTextureFormat(TextureFormat format);
bool IsCrunchedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
bool IsHDRTextureFormat(TextureFormat format);
// Whether reading pixels back from a render target can fill the format; Alpha8 only on the
// renderer kinds 8, 11 and 16.
bool IsReadPixelsFormat(TextureFormat format, int32_t rendererKind);

// 4 for formats whose images round each side up to a multiple of 4, else 1.
int GetTextureFormatBlockAlignment(TextureFormat format);
// The smallest side at which a level is decoded: a reader raises a level to it, decodes and
// keeps the level's own pixels. The height differs from the width for PVRTC 2 bits only.
int GetMinimumTextureSize(TextureFormat format);
int GetMinimumTextureWidth(TextureFormat format);
int GetMinimumTextureHeight(TextureFormat format);
// The texture code's names for the same two answers.
inline int GetFormatMinimumMipSize(TextureFormat format) { return GetMinimumTextureSize(format); }
inline int GetTextureFormatBlockEdge(TextureFormat format) { return GetTextureFormatBlockAlignment(format); }

// The format of the same kind with alpha (RGB24 gives ARGB32, ETC1RGB ARGB16); others unchanged.
TextureFormat GetTextureFormatWithAlpha(TextureFormat format);
// The block format a crunched format decodes to; others unchanged.
TextureFormat GetCrunchTargetFormat(TextureFormat format);

// "Unsupported" for every value without a display name.
const char* GetTextureFormatName(TextureFormat format);
// "DXT1", "PVRTC", "ETC1 (3DS)" ..., "Uncompressed" for the rest.
const char* GetTextureFormatFamilyName(TextureFormat format);
const char* GetColorSpaceName(TextureColorSpace space);
} // namespace morix
