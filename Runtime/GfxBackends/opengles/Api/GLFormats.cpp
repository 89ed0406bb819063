/*
 * Builds the tables that turn engine formats, vertex types, object kinds and framebuffer roles
 * into GL enums for one context, and answers lookups in both directions. The build fills the
 * format rows in stages, where later stages copy rows written by earlier ones, and then marks the
 * rows that may use immutable storage. The forward lookups read the tables of the current GLApi
 * and give an empty entry or 0 when there is none or the index is out of range. The reverse
 * lookups, from GL formats, sampler types and texture formats, use constant tables and need no
 * context.
 */
#include "Runtime/GfxBackends/opengles/Api/GLFormats.h"

#include <algorithm>
#include <iterator>

#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Api/GLDefinitions.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
namespace
{
const GLenum kBaseFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
const GLenum kIntegerBaseFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

// A family's R, RG, RGB and RGBA members, which follow each other from the R member.
void SetFourRows(GLFormatEntry* rows, GraphicsFormat first, const GLenum (&internal)[4], const GLenum (&external)[4], GLenum type)
{
    // Relies on the enum order: with first = kFormatR16_SFloat, i = 2 writes the RGB16_SFloat row
    // from GL_RGB16F and GL_RGB. Flags start at 0 and are added late in the build.
    for (int i = 0; i < 4; ++i)
        rows[first + i] = {internal[i], external[i], type, 0};
}

struct GLSamplerDimensionPair
{
    GLenum type;
    // 2 for 2D, 3 for 3D, 4 for cube, 5 for 2D array, 6 for cube array and 7 for buffer; shadow,
    // multisample and integer kinds share the number of their shape.
    int dimension;
};
// Sorted by type for the binary search.
constexpr GLSamplerDimensionPair kSamplerDimensionsUnsorted[] = {
    {GL_SAMPLER_2D, 2},
    {GL_SAMPLER_2D_SHADOW, 2},
    {GL_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_INT_SAMPLER_2D, 2},
    {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_SAMPLER_3D, 3},
    {GL_INT_SAMPLER_3D, 3},
    {GL_UNSIGNED_INT_SAMPLER_3D, 3},
    {GL_SAMPLER_CUBE, 4},
    {GL_SAMPLER_CUBE_SHADOW, 4},
    {GL_INT_SAMPLER_CUBE, 4},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
    {GL_SAMPLER_2D_ARRAY, 5},
    {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_BUFFER, 7},
    {GL_INT_SAMPLER_BUFFER, 7},
    {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
};
constexpr int kSamplerDimensionCount = sizeof(kSamplerDimensionsUnsorted) / sizeof(kSamplerDimensionsUnsorted[0]);

// A copy of the table above in ascending enum order. The source is grouped by dimension, which
// isn't the numeric order of the GL enums, and a binary search could miss entries in it.
struct SortedSamplerDimensions
{
    GLSamplerDimensionPair pairs[kSamplerDimensionCount];
    SortedSamplerDimensions()
    {
        std::copy(std::begin(kSamplerDimensionsUnsorted), std::end(kSamplerDimensionsUnsorted), pairs);
        std::sort(std::begin(pairs), std::end(pairs), [](const auto& a, const auto& b) { return a.type < b.type; });
    }
};

struct GLToGraphicsFormat
{
    GLenum internalFormat;
    GraphicsFormat graphicsFormat;
};
// Not the inverse of the forward table: an Alpha8 texture stored as GL_R8 comes back as R8_UNorm,
// and the ETC1 name comes back as the ETC2 RGB format. GL_RGBA8 has no entry and needs none, since
// the lookup falls back to RGBA8_UNorm.
constexpr GLToGraphicsFormat kGLToGraphicsFormat[] = {
    {GL_ALPHA, kFormatAlpha8_UNorm},
    {GL_ALPHA8_EXT, kFormatAlpha8_UNorm},
    {GL_ALPHA16, kFormatAlpha16_UNorm},
    {GL_RGB8, kFormatRGB8_UNorm},
    {GL_RGB16, kFormatRGB16_UNorm},
    {GL_RGBA4, kFormatRGBA4_UNorm},
    {GL_RGB5_A1, kFormatRGB5A1_UNorm},
    {GL_RGB10_A2, kFormatRGB10A2_UNorm},
    {GL_RGBA16, kFormatRGBA16_UNorm},
    {GL_DEPTH_COMPONENT16, kFormatD16_UInt},
    {GL_DEPTH_COMPONENT16_NONLINEAR_NV, kFormatD16_UInt},
    {GL_DEPTH_COMPONENT24, kFormatD24_UInt},
    {GL_DEPTH24_STENCIL8, kFormatD24_UInt_S8_UInt},
    {GL_R8, kFormatR8_UNorm},
    {GL_R16, kFormatR16_UNorm},
    {GL_RG8, kFormatRG8_UNorm},
    {GL_RG16, kFormatRG16_UNorm},
    {GL_R16F, kFormatR16_SFloat},
    {GL_R32F, kFormatR32_SFloat},
    {GL_RG16F, kFormatRG16_SFloat},
    {GL_RG32F, kFormatRG32_SFloat},
    {GL_RGB16F, kFormatRGB16_SFloat},
    {GL_RGBA16F, kFormatRGBA16_SFloat},
    {GL_RGB32F, kFormatRGB32_SFloat},
    {GL_RGBA32F, kFormatRGBA32_SFloat},
    {GL_R11F_G11F_B10F, kFormatRG11B10_UFloat},
    {GL_RGB9_E5, kFormatRGB9E5_UFloat},
    {GL_SRGB8, kFormatRGB8_SRGB},
    {GL_SRGB_ALPHA_EXT, kFormatRGBA8_SRGB},
    {GL_SRGB8_ALPHA8, kFormatRGBA8_SRGB},
    {GL_RGB565, kFormatR5G6B5_UNorm},
    {GL_BGRA8_EXT, kFormatBGRA8_UNorm},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, kFormatRGB_DXT1_SRGB},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, kFormatRGB_DXT1_UNorm},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, kFormatRGBA_DXT3_SRGB},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, kFormatRGBA_DXT3_UNorm},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, kFormatRGBA_DXT5_SRGB},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, kFormatRGBA_DXT5_UNorm},
    {GL_COMPRESSED_RED_RGTC1, kFormatR_BC4_UNorm},
    {GL_COMPRESSED_RG_RGTC2, kFormatRG_BC5_UNorm},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, kFormatRGB_BC6H_UFloat},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, kFormatRGB_BC6H_SFloat},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, kFormatRGBA_BC7_SRGB},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, kFormatRGBA_BC7_UNorm},
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, kFormatRGB_PVRTC_2Bpp_SRGB},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, kFormatRGB_PVRTC_2Bpp_UNorm},
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, kFormatRGB_PVRTC_4Bpp_SRGB},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, kFormatRGB_PVRTC_4Bpp_UNorm},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, kFormatRGBA_PVRTC_2Bpp_SRGB},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, kFormatRGBA_PVRTC_2Bpp_UNorm},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, kFormatRGBA_PVRTC_4Bpp_SRGB},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, kFormatRGBA_PVRTC_4Bpp_UNorm},
    {GL_ATC_RGB_AMD, kFormatRGB_ATC_UNorm},
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, kFormatRGBA_ATC_UNorm},
    {GL_ETC1_RGB8_OES, kFormatRGB_ETC2_UNorm},
    {GL_COMPRESSED_RGB8_ETC2, kFormatRGB_ETC2_UNorm},
    {GL_COMPRESSED_SRGB8_ETC2, kFormatRGB_ETC2_SRGB},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, kFormatRGB_A1_ETC2_SRGB},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, kFormatRGB_A1_ETC2_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, kFormatRGBA_ETC2_SRGB},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, kFormatRGBA_ETC2_UNorm},
    {GL_COMPRESSED_R11_EAC, kFormatR_EAC_UNorm},
    {GL_COMPRESSED_SIGNED_R11_EAC, kFormatR_EAC_SNorm},
    {GL_COMPRESSED_RG11_EAC, kFormatRG_EAC_UNorm},
    {GL_COMPRESSED_SIGNED_RG11_EAC, kFormatRG_EAC_SNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, kFormatRGBA_ASTC4X4_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, kFormatRGBA_ASTC4X4_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, kFormatRGBA_ASTC5X5_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, kFormatRGBA_ASTC5X5_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, kFormatRGBA_ASTC6X6_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, kFormatRGBA_ASTC6X6_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, kFormatRGBA_ASTC8X8_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, kFormatRGBA_ASTC8X8_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, kFormatRGBA_ASTC10X10_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, kFormatRGBA_ASTC10X10_UNorm},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, kFormatRGBA_ASTC12X12_SRGB},
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, kFormatRGBA_ASTC12X12_UNorm},
};

// Returned by reference when a lookup fails, so callers get a zeroed entry to read and never a
// dangling one.
const GLFormatEntry kEmptyFormat{};
const GLVertexType kEmptyVertexType{};

// The uncompressed colour formats: sRGB, the four channel counts of each component type, the
// packed and the alpha formats.
void SetColorFormats(GLFormatEntry* rows, const GraphicsCapabilitiesGL& caps, bool es2, bool storage, bool swizzle)
{
    // Written whatever the device offers: the rows say how a format would be named, and the usage
    // bits of the format caps say whether it may be used.
    rows[kFormatR8_SRGB] = {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, 0};
    rows[kFormatRG8_SRGB] = {GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, 0};
    // Sized names suit ES 3.0, desktop and glTexStorage. Plain ES 2.0 uploads through glTexImage2D
    // need the internal and external format to agree, so with the sRGB extension the unsized name
    // goes in both places: {GL_SRGB_EXT, GL_SRGB_EXT}.
    if (!es2 || storage)
    {
        rows[kFormatRGB8_SRGB] = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
        rows[kFormatRGBA8_SRGB] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    }
    else
    {
        rows[kFormatRGB8_SRGB] = {GL_SRGB_EXT, caps.hasSRGB ? GLenum(GL_SRGB_EXT) : GLenum(GL_RGB), GL_UNSIGNED_BYTE, 0};
        rows[kFormatRGBA8_SRGB] = {GL_SRGB_ALPHA_EXT, caps.hasSRGB ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE, 0};
    }
    SetFourRows(rows, kFormatR8_UNorm, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, kBaseFormats, GL_UNSIGNED_BYTE);
    SetFourRows(rows, kFormatR8_SNorm, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, kBaseFormats, GL_BYTE);
    SetFourRows(rows, kFormatR8_UInt, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, kIntegerBaseFormats, GL_UNSIGNED_BYTE);
    SetFourRows(rows, kFormatR8_SInt, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, kIntegerBaseFormats, GL_BYTE);
    SetFourRows(rows, kFormatR16_UNorm, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, kBaseFormats, GL_UNSIGNED_SHORT);
    SetFourRows(rows, kFormatR16_SNorm, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, kBaseFormats, GL_SHORT);
    SetFourRows(rows, kFormatR16_UInt, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, kIntegerBaseFormats, GL_UNSIGNED_SHORT);
    SetFourRows(rows, kFormatR16_SInt, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, kIntegerBaseFormats, GL_SHORT);
    SetFourRows(rows, kFormatR32_UInt, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, kIntegerBaseFormats, GL_UNSIGNED_INT);
    SetFourRows(rows, kFormatR32_SInt, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, kIntegerBaseFormats, GL_INT);
    // ES 2.0 gets half floats from an extension whose type enum has a different value from the
    // core GL_HALF_FLOAT, so the two can't be interchanged.
    SetFourRows(rows, kFormatR16_SFloat, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, kBaseFormats,
                es2 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT));
    SetFourRows(rows, kFormatR32_SFloat, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, kBaseFormats, GL_FLOAT);
    rows[kFormatR5G6B5_UNorm] = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
    rows[kFormatRGB5A1_UNorm] = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0};
    rows[kFormatRGBA4_UNorm] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
    rows[kFormatRGB10A2_UNorm] = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    rows[kFormatRGB10A2_UInt] = {GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    rows[kFormatRGB9E5_UFloat] = {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0};
    rows[kFormatRG11B10_UFloat] = {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0};
    // With swizzling, alpha lives in the red channel of a sized R8 texture. Without it the unsized
    // GL_ALPHA is used, which glTexStorage doesn't accept, so MarkImmutableStorage leaves that row
    // out.
    rows[kFormatAlpha8_UNorm] =
        swizzle ? GLFormatEntry{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0} : GLFormatEntry{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0};
    rows[kFormatAlpha16_UNorm] = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0};
}

// The BGR and ARGB orders: the RGB formats' rows with the external order the device uploads them in.
void SetReorderedFormats(GLFormatEntry* rows, bool es2, bool desktop, bool storage, bool swizzle)
{
    // Reads the RGB8 row, so SetColorFormats must have run; on ES 2.0 without storage this picks
    // up the unsized sRGB name as well.
    rows[kFormatBGR8_SRGB] = {rows[kFormatRGB8_SRGB].internalFormat, rows[kFormatRGB8_SRGB].externalFormat, GL_UNSIGNED_BYTE, 0};
    // Where the channels can be swizzled, the bytes go up as if they were RGBA and the exchange of
    // red and blue is left to the swizzle; otherwise GL is told the real order.
    const GLenum bgraExternal = swizzle ? GLenum(GL_RGBA) : GLenum(GL_BGRA_EXT);
    rows[kFormatBGRA8_SRGB] = {rows[kFormatRGBA8_SRGB].internalFormat, bgraExternal, GL_UNSIGNED_BYTE, 0};
    rows[kFormatBGR8_UNorm] = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
    // The internal name depends on three facts. With swizzling on ES 2.0 without storage it is the
    // unsized GL_RGBA, to match the external format; with swizzling elsewhere it is GL_RGBA8.
    // Desktop without swizzling keeps GL_RGBA8 and reorders on upload. ES without swizzling uses
    // the BGRA extension, sized for glTexStorage and unsized for glTexImage2D.
    GLenum bgraInternal;
    if (swizzle)
        bgraInternal = (es2 && !storage) ? GLenum(GL_RGBA) : GLenum(GL_RGBA8);
    else if (desktop)
        bgraInternal = GL_RGBA8;
    else
        bgraInternal = storage ? GLenum(GL_BGRA8_EXT) : GLenum(GL_BGRA_EXT);
    rows[kFormatBGRA8_UNorm] = {bgraInternal, bgraExternal, GL_UNSIGNED_BYTE, 0};
    rows[kFormatBGR8_SNorm] = {GL_RGB16_SNORM, GL_RGB, GL_BYTE, 0};
    rows[kFormatBGRA8_SNorm] = {GL_RGBA16_SNORM, GL_RGBA, GL_BYTE, 0};
    rows[kFormatBGR8_UInt] = {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 0};
    rows[kFormatBGRA8_UInt] = {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0};
    rows[kFormatBGR8_SInt] = {GL_RGB32I, GL_RGB_INTEGER, GL_BYTE, 0};
    rows[kFormatBGRA8_SInt] = {GL_RGBA32I, GL_RGBA_INTEGER, GL_BYTE, 0};
    // The five packed BGR rows are whole copies, so a change to the source rows carries over to
    // them.
    rows[kFormatB5G6R5_UNorm] = rows[kFormatR5G6B5_UNorm];
    rows[kFormatBGR5A1_UNorm] = rows[kFormatRGB5A1_UNorm];
    rows[kFormatBGRA4_UNorm] = rows[kFormatRGBA4_UNorm];
    rows[kFormatBGR10A2_UNorm] = rows[kFormatRGB10A2_UNorm];
    rows[kFormatBGR10A2_UInt] = rows[kFormatRGB10A2_UInt];
    rows[kFormatARGB8_SRGB] = {rows[kFormatRGB8_SRGB].internalFormat, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    rows[kFormatARGB8_UNorm] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    rows[kFormatARGB32_SFloat] = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 0};
}

// Missing depth formats fall back a step at a time, 24-bit with stencil to 24-bit to 16-bit, so
// the rows must be filled from the smallest up. With neither capability all three rows are the D16
// one, and the stencil is lost.
void SetDepthStencilFormats(GLFormatEntry* rows, const GraphicsCapabilitiesGL& caps)
{
    rows[kFormatD16_UInt] = {caps.hasNVDepthNonlinear ? GLenum(GL_DEPTH_COMPONENT16_NONLINEAR_NV) : GLenum(GL_DEPTH_COMPONENT16),
                             GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, 0};
    rows[kFormatD24_UInt] =
        caps.hasDepth24 ? GLFormatEntry{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0} : rows[kFormatD16_UInt];
    rows[kFormatD24_UInt_S8_UInt] =
        caps.hasPackedDepthStencil ? GLFormatEntry{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0} : rows[kFormatD24_UInt];
    rows[kFormatD32_SFloat] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0};
    rows[kFormatD32_SFloat_S8_UInt] = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0};
    rows[kFormatS8_UInt] = {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0};
}

// The compressed formats (internal format only) and the render texture placeholders.
void SetCompressedFormats(GLFormatEntry* rows, bool es2)
{
    // Position is meaning here: entry i belongs to the format i places after DXT1 sRGB, so entry 2
    // is DXT3 sRGB and the order must follow the enum. The ETC entry takes the ETC1 name on ES 2.0
    // and the ETC2 RGB name elsewhere, since ETC2 decoders accept ETC1 data.
    const GLenum compressed[] = {
        GL_COMPRESSED_SRGB_S3TC_DXT1_EXT,
        GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RED_RGTC1,
        GL_COMPRESSED_SIGNED_RED_RGTC1,
        GL_COMPRESSED_RG_RGTC2,
        GL_COMPRESSED_SIGNED_RG_RGTC2,
        GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT,
        GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT,
        GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM,
        GL_COMPRESSED_RGBA_BPTC_UNORM,
        GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT,
        GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG,
        GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT,
        GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG,
        GL_ATC_RGB_AMD,
        GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD,
        es2 ? GLenum(GL_ETC1_RGB8_OES) : GLenum(GL_COMPRESSED_RGB8_ETC2),
        GL_COMPRESSED_SRGB8_ETC2,
        GL_COMPRESSED_RGB8_ETC2,
        GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2,
        GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC,
        GL_COMPRESSED_RGBA8_ETC2_EAC,
        GL_COMPRESSED_R11_EAC,
        GL_COMPRESSED_SIGNED_R11_EAC,
        GL_COMPRESSED_RG11_EAC,
        GL_COMPRESSED_SIGNED_RG11_EAC,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR,
        GL_COMPRESSED_RGBA_ASTC_4x4_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR,
        GL_COMPRESSED_RGBA_ASTC_5x5_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR,
        GL_COMPRESSED_RGBA_ASTC_6x6_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR,
        GL_COMPRESSED_RGBA_ASTC_8x8_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR,
        GL_COMPRESSED_RGBA_ASTC_10x10_KHR,
        GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR,
        GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
    };
    // The compressed formats follow each other from DXT1 sRGB to ASTC 12x12.
    constexpr int kFirstCompressed = kFormatRGB_DXT1_SRGB, kLastCompressed = kFormatRGBA_ASTC12X12_UNorm;
    // Catches a missing or extra entry, but two swapped entries would still compile and map
    // formats wrongly.
    static_assert(sizeof(compressed) / sizeof(compressed[0]) == kLastCompressed - kFirstCompressed + 1);
    // The external format and type stay 0 because glCompressedTexImage2D takes the internal format
    // and a byte count, no transfer format.
    for (int i = kFirstCompressed; i <= kLastCompressed; ++i)
        rows[i] = {compressed[i - kFirstCompressed], 0, 0, 0};
    for (GraphicsFormat placeholder :
         {kFormatRenderTextureDefault, kFormatRenderTextureDefaultHDR, kFormatRenderTextureDepth, kFormatRenderTextureShadowMap})
        rows[placeholder] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
}

// Immutable storage for every format that takes it (the alpha format only where it swizzles, DXT
// not on Vivante).
void MarkImmutableStorage(GLFormatEntry* rows, const GraphicsCapabilitiesGL& caps, bool swizzle)
{
    // The loop goes over the whole enum, including formats the device can't use, so the flag tells
    // how to allocate a texture and not that the format works.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
    {
        if (i == kFormatAlpha8_UNorm && !swizzle)
            continue;
        if (i >= kFormatRGB_DXT1_SRGB && i <= kFormatRGBA_DXT5_UNorm && caps.isVivante)
            continue;
        rows[i].flags |= kGLFormatImmutableStorage;
    }
}

// The vertex component types, the object label kinds and the framebuffer targets.
void SetVertexAndObjectTables(GLTranslationTables& tables, const GraphicsCapabilitiesGL& caps, bool es2)
{
    const GLenum half = es2 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT);
    // In the stored numbering of the vertex component formats.
    const GLVertexType vertexTypes[kVertexFormatCount] = {
        {GL_FLOAT, 0},
        {half, 0},
        {GL_UNSIGNED_BYTE, kGLVertexTypeNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexTypeNormalized},
        {GL_BYTE, kGLVertexTypeNormalized},
        {GL_UNSIGNED_SHORT, kGLVertexTypeNormalized},
        {GL_SHORT, kGLVertexTypeNormalized},
        {GL_UNSIGNED_BYTE, kGLVertexTypeInteger},
        {GL_BYTE, kGLVertexTypeInteger},
        {GL_UNSIGNED_SHORT, kGLVertexTypeInteger},
        {GL_SHORT, kGLVertexTypeInteger},
        {GL_UNSIGNED_INT, kGLVertexTypeInteger},
        {GL_INT, kGLVertexTypeInteger},
    };
    // The array is sized by kVertexFormatCount, so a format added to the enum without a row here
    // would get zeros, with no compile error.
    std::copy(std::begin(vertexTypes), std::end(vertexTypes), tables.vertexTypes);
    // Indexed by GLObjectKind, so the order must follow that enum; GetObjectLabelKind repeats the
    // size 10 as its bound.
    const GLenum labelKinds[10] = {GL_BUFFER_OBJECT_EXT,
                                   GL_SHADER_OBJECT_EXT,
                                   GL_PROGRAM_OBJECT_EXT,
                                   GL_VERTEX_ARRAY_OBJECT_EXT,
                                   GL_QUERY_OBJECT_EXT,
                                   GL_TRANSFORM_FEEDBACK,
                                   GL_SAMPLER,
                                   GL_TEXTURE,
                                   GL_RENDERBUFFER,
                                   GL_FRAMEBUFFER};
    std::copy(std::begin(labelKinds), std::end(labelKinds), tables.objectLabelKinds);
    // Slot 0 is the draw target and slot 1 the read target. Without resolve support both are
    // GL_FRAMEBUFFER, so binding one replaces the other.
    tables.framebufferTargets[0] = caps.hasMSAAResolve ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
    tables.framebufferTargets[1] = caps.hasMSAAResolve ? GLenum(GL_READ_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
}
} // namespace

// Needs the capability flags and the level to be settled first, as each row is chosen from them
// once. SetReorderedFormats copies rows from SetColorFormats, and the storage flags come after the
// format stages because those assign whole rows with flags 0 and would wipe them.
void BuildGLTranslationTables(GLTranslationTables& tables, const GraphicsCapabilitiesGL& caps, GLContextLevel level)
{
    GLFormatEntry* rows = tables.formats;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        rows[i] = {};
    const bool es2 = level == kGLContextLevelES20;
    const bool desktop = IsGLDesktopLevel(level);
    const bool storage = caps.hasTextureStorage;
    const bool swizzle = caps.hasTextureSwizzle;
    SetColorFormats(rows, caps, es2, storage, swizzle);
    SetReorderedFormats(rows, es2, desktop, storage, swizzle);
    SetDepthStencilFormats(rows, caps);
    SetCompressedFormats(rows, es2);
    if (storage)
        MarkImmutableStorage(rows, caps, swizzle);
    SetVertexAndObjectTables(tables, caps, es2);
}

// The reference points into the tables of the current GLApi, so it shouldn't be kept across a
// change of context or a rebuild. An index below 0 or from kGraphicsFormatCount up gives the
// zeroed entry, whose internal format 0 callers can test for.
const GLFormatEntry& GetGLFormat(int graphicsFormat)
{
    const GLApi* api = GLApi::GetCurrent();
    if (api == nullptr || graphicsFormat < 0 || graphicsFormat >= kGraphicsFormatCount)
        return kEmptyFormat;
    return api->GetTables().formats[graphicsFormat];
}

const GLVertexType& GetVertexGLType(int vertexFormat)
{
    const GLApi* api = GLApi::GetCurrent();
    if (api == nullptr || vertexFormat < 0 || !IsValidVertexFormat(uint32_t(vertexFormat)))
        return kEmptyVertexType;
    return api->GetTables().vertexTypes[vertexFormat];
}

GLenum GetObjectLabelKind(GLObjectKind kind)
{
    const GLApi* api = GLApi::GetCurrent();
    return api == nullptr || kind < 0 || kind >= 10 ? 0 : api->GetTables().objectLabelKinds[kind];
}

// Pass 0 for drawing and 1 for reading; anything else gives 0, which is not a framebuffer target.
GLenum GetFramebufferTarget(int which)
{
    const GLApi* api = GLApi::GetCurrent();
    return api == nullptr || which < 0 || which > 1 ? 0 : api->GetTables().framebufferTargets[which];
}

// Linear search, first match wins. An unlisted format yields RGBA8_UNorm rather than kFormatNone,
// so a caller can't tell it apart from a real RGBA8 texture; GL_RGBA8UI, for one, also ends there.
GraphicsFormat GetGraphicsFormatFromGL(GLenum internalFormat)
{
    for (const GLToGraphicsFormat& entry : kGLToGraphicsFormat)
        if (entry.internalFormat == internalFormat)
            return entry.graphicsFormat;
    return kFormatRGBA8_UNorm;
}

int GetSamplerDimension(GLenum samplerType)
{
    static const SortedSamplerDimensions sorted;
    const auto* end = sorted.pairs + kSamplerDimensionCount;
    const auto* found = std::lower_bound(sorted.pairs, end, samplerType, [](const auto& pair, GLenum type) { return pair.type < type; });
    // lower_bound gives the first entry not below the type, which may be a different one.
    // GL_FLOAT, smaller than all the sampler enums here, lands on the first entry, fails the
    // equality test and gives -1; a type above them all lands on end.
    return found != end && found->type == samplerType ? found->dimension : -1;
}

bool IsMultisampleSamplerType(GLenum samplerType) { return samplerType == GL_SAMPLER_2D_MULTISAMPLE; }

// Inverts GetTextureFormatFromGraphicsFormat by running it over the enum once, so there is no
// second list to maintain. Where several graphics formats share a texture format, a linear one is
// preferred.
GraphicsFormat GetGraphicsFormatOfTextureFormat(int textureFormat)
{
    struct Map
    {
        GraphicsFormat formats[kTextureFormatCount] = {};
        Map()
        {
            // Runs downwards so that the lowest-numbered linear format writes last and wins.
            for (int g = kGraphicsFormatCount - 1; g > 0; --g)
            {
                const GraphicsFormat format = static_cast<GraphicsFormat>(g);
                if (!HasTextureFormatMapping(format))
                    continue;
                const int texture = int(GetTextureFormatFromGraphicsFormat(format));
                // An sRGB format is taken only into an empty slot, while a linear one overwrites.
                // Say sRGB 4 and linear 8 share a texture format: 8 is stored first and 4 is then
                // refused. With linear 4 and sRGB 8, 8 goes in first and 4 replaces it. Texture
                // formats of 0 or less, or past the array, are dropped.
                if (texture > 0 && texture < kTextureFormatCount && (formats[texture] == kFormatNone || !IsSRGBFormat(format)))
                    formats[texture] = format;
            }
        }
    };
    static const Map map;
    // A texture format in range that no graphics format maps to also gives kFormatNone, as its
    // slot was never filled.
    return textureFormat > 0 && textureFormat < kTextureFormatCount ? map.formats[textureFormat] : kFormatNone;
}
} // namespace morix
