/*
 * Translates between the engine's format numbers and OpenGL enums, in both directions.
 * BuildGLTranslationTables needs finished capabilities and fills tables suited to the context
 * level and its extensions. Small getters then read those tables through the current GLApi, and
 * return an empty row or 0 when there is no context or the index is out of range. The other
 * lookups rest on constant tables and work without a context. Formats appear as bare integers, so
 * table positions, the reverse map and the render texture pairs have to agree.
 */
#include "Runtime/GfxDevice/opengles/GLFormats.h"

#include <algorithm>
#include <iterator>

#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLCapabilities.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"
#include "Runtime/GraphicsAssets/Formats/TextureFormat.h"

namespace morix
{
namespace
{
// Indexed by channel count minus one, so two channels find GL_RG at index 1. GL wants the _INTEGER
// external formats for integer textures, hence the second list.
const GLenum kBaseFormats[4] = {GL_RED, GL_RG, GL_RGB, GL_RGBA};
const GLenum kIntegerBaseFormats[4] = {GL_RED_INTEGER, GL_RG_INTEGER, GL_RGB_INTEGER, GL_RGBA_INTEGER};

// Writes rows first to first + 3, one per channel count: first = 5 fills 5 to 8 with GL_R8 up to
// GL_RGBA8. A braced list longer than four does not compile, but a shorter one is padded with
// zeros.
void SetFourRows(GLFormatEntry* rows, int first, const GLenum (&internal)[4], const GLenum (&external)[4], GLenum type)
{
    for (int i = 0; i < 4; ++i)
        rows[first + i] = {internal[i], external[i], type, 0};
}

struct GLSamplerDimensionPair
{
    GLenum type;
    // As the table uses it: 2 for 2D, 3 for 3D, 4 for cube, 5 for 2D array, 6 for cube array and 7
    // for buffer samplers.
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

// The source table is grouped by dimension and not by enum value, so a copy is sorted here for the
// binary search in GetSamplerDimension. New entries can be added to the source in any order.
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
    int16_t graphicsFormat;
};
// Several enums may share a number: GL_SRGB_ALPHA_EXT and GL_SRGB8_ALPHA8 both give 4, and row 4
// can hold either. The scan starts at the top, so the first match wins.
constexpr GLToGraphicsFormat kGLToGraphicsFormat[] = {
    {GL_ALPHA, 61},
    {GL_ALPHA8_EXT, 61},
    {GL_ALPHA16, 62},
    {GL_RGB8, 7},
    {GL_RGB16, 23},
    {GL_RGBA4, 55},
    {GL_RGB5_A1, 54},
    {GL_RGB10_A2, 56},
    {GL_RGBA16, 24},
    {GL_DEPTH_COMPONENT16, 87},
    {GL_DEPTH_COMPONENT16_NONLINEAR_NV, 87},
    {GL_DEPTH_COMPONENT24, 88},
    {GL_DEPTH24_STENCIL8, 89},
    {GL_R8, 5},
    {GL_R16, 21},
    {GL_RG8, 6},
    {GL_RG16, 22},
    {GL_R16F, 45},
    {GL_R32F, 49},
    {GL_RG16F, 46},
    {GL_RG32F, 50},
    {GL_RGB16F, 47},
    {GL_RGBA16F, 48},
    {GL_RGB32F, 51},
    {GL_RGBA32F, 52},
    {GL_R11F_G11F_B10F, 60},
    {GL_RGB9_E5, 59},
    {GL_SRGB8, 3},
    {GL_SRGB_ALPHA_EXT, 4},
    {GL_SRGB8_ALPHA8, 4},
    {GL_RGB565, 53},
    {GL_BGRA8_EXT, 66},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 93},
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 94},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 95},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 96},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 97},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 98},
    {GL_COMPRESSED_RED_RGTC1, 99},
    {GL_COMPRESSED_RG_RGTC2, 101},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 103},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 104},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 105},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 106},
    {GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT, 107},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 108},
    {GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT, 109},
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 110},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT, 111},
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 112},
    {GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT, 113},
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 114},
    {GL_ATC_RGB_AMD, 115},
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 116},
    {GL_ETC1_RGB8_OES, 119},
    {GL_COMPRESSED_RGB8_ETC2, 119},
    {GL_COMPRESSED_SRGB8_ETC2, 118},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 120},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 121},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 122},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 123},
    {GL_COMPRESSED_R11_EAC, 124},
    {GL_COMPRESSED_SIGNED_R11_EAC, 125},
    {GL_COMPRESSED_RG11_EAC, 126},
    {GL_COMPRESSED_SIGNED_RG11_EAC, 127},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 128},
    {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 129},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 130},
    {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 131},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 132},
    {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 133},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 134},
    {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 135},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 136},
    {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 137},
    {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 138},
    {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 139},
};

// Indexed by render texture format. The second number is an alternative to the first, or 0 where
// there is none: entry 0 pairs 8 (GL_RGBA8) with its sRGB counterpart 4 (GL_SRGB8_ALPHA8).
constexpr RenderTextureGraphicsFormats kRenderTextureGraphicsFormats[28] = {
    {8, 4},   {143, 0}, {48, 0}, {144, 0}, {53, 0}, {55, 0}, {54, 0}, {141, 0}, {56, 0},  {142, 0},
    {24, 0},  {52, 0},  {50, 0}, {46, 0},  {49, 0}, {45, 0}, {5, 0},  {44, 0},  {42, 0},  {41, 0},
    {66, 64}, {145, 0}, {60, 0}, {22, 0},  {32, 0}, {6, 2},  {83, 82}, {81, 80},
};
const GLFormatEntry kEmptyFormat{};
const GLVertexType kEmptyVertexType{};
} // namespace

// Order matters: rows 63 and 64 read rows 3 and 4, rows 73 to 77 copy 53 to 57, 88 and 89 may fall
// back on the row before, and the storage flags come after the rows, since assigning a row resets
// its flags.
void BuildGLTranslationTables(GLTranslationTables& tables, const GraphicsCapabilitiesGL& caps, int level)
{
    GLFormatEntry* rows = tables.formats;
    // Numbers that get no assignment below, such as 58 and 78 to 83, stay empty. Old flags must go
    // as well, because the storage pass ORs into them.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        rows[i] = {};
    const bool es2 = level == 1;
    const bool desktop = IsGLDesktopLevel(level);
    const bool storage = caps.hasTextureStorage;
    const bool swizzle = caps.hasTextureSwizzle;

    rows[1] = {GL_SR8_EXT, GL_RED, GL_UNSIGNED_BYTE, 0};
    rows[2] = {GL_SRG8_EXT, GL_RG, GL_UNSIGNED_BYTE, 0};
    // glTexStorage wants sized internal formats, while plain ES 2.0 uploads want unsized ones. An
    // ES 2.0 context with texture storage therefore takes the sized branch.
    if (!es2 || storage)
    {
        rows[3] = {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
        rows[4] = {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    }
    else
    {
        rows[3] = {GL_SRGB_EXT, caps.hasSRGB ? GLenum(GL_SRGB_EXT) : GLenum(GL_RGB), GL_UNSIGNED_BYTE, 0};
        rows[4] = {GL_SRGB_ALPHA_EXT, caps.hasSRGB ? GLenum(GL_SRGB_ALPHA_EXT) : GLenum(GL_RGBA), GL_UNSIGNED_BYTE, 0};
    }
    SetFourRows(rows, 5, {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8}, kBaseFormats, GL_UNSIGNED_BYTE);
    SetFourRows(rows, 9, {GL_R8_SNORM, GL_RG8_SNORM, GL_RGB8_SNORM, GL_RGBA8_SNORM}, kBaseFormats, GL_BYTE);
    SetFourRows(rows, 13, {GL_R8UI, GL_RG8UI, GL_RGB8UI, GL_RGBA8UI}, kIntegerBaseFormats, GL_UNSIGNED_BYTE);
    SetFourRows(rows, 17, {GL_R8I, GL_RG8I, GL_RGB8I, GL_RGBA8I}, kIntegerBaseFormats, GL_BYTE);
    SetFourRows(rows, 21, {GL_R16, GL_RG16, GL_RGB16, GL_RGBA16}, kBaseFormats, GL_UNSIGNED_SHORT);
    SetFourRows(rows, 25, {GL_R16_SNORM, GL_RG16_SNORM, GL_RGB16_SNORM, GL_RGBA16_SNORM}, kBaseFormats, GL_SHORT);
    SetFourRows(rows, 29, {GL_R16UI, GL_RG16UI, GL_RGB16UI, GL_RGBA16UI}, kIntegerBaseFormats, GL_UNSIGNED_SHORT);
    SetFourRows(rows, 33, {GL_R16I, GL_RG16I, GL_RGB16I, GL_RGBA16I}, kIntegerBaseFormats, GL_SHORT);
    SetFourRows(rows, 37, {GL_R32UI, GL_RG32UI, GL_RGB32UI, GL_RGBA32UI}, kIntegerBaseFormats, GL_UNSIGNED_INT);
    SetFourRows(rows, 41, {GL_R32I, GL_RG32I, GL_RGB32I, GL_RGBA32I}, kIntegerBaseFormats, GL_INT);
    // The OES half-float enum differs in value from the core one, and ES 2.0 knows it only through
    // the extension.
    SetFourRows(rows, 45, {GL_R16F, GL_RG16F, GL_RGB16F, GL_RGBA16F}, kBaseFormats, es2 ? GLenum(GL_HALF_FLOAT_OES) : GLenum(GL_HALF_FLOAT));
    SetFourRows(rows, 49, {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F}, kBaseFormats, GL_FLOAT);
    rows[53] = {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 0};
    rows[54] = {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 0};
    rows[55] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};
    rows[56] = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    rows[57] = {GL_RGB10_A2UI, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 0};
    rows[59] = {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 0};
    rows[60] = {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 0};
    // With swizzling, alpha lives in the red channel of an R8 texture. The other case uses the
    // unsized GL_ALPHA, for which the storage pass below makes an exception.
    rows[61] = swizzle ? GLFormatEntry{GL_R8, GL_RED, GL_UNSIGNED_BYTE, 0} : GLFormatEntry{GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 0};
    rows[62] = {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 0};
    rows[63] = {rows[3].internalFormat, rows[3].externalFormat, GL_UNSIGNED_BYTE, 0};
    // With swizzling the bytes are uploaded as if they were RGBA and the swizzle has to put red
    // and blue in place; otherwise GL is told the real order.
    const GLenum bgraExternal = swizzle ? GLenum(GL_RGBA) : GLenum(GL_BGRA_EXT);
    rows[64] = {rows[4].internalFormat, bgraExternal, GL_UNSIGNED_BYTE, 0};
    rows[65] = {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 0};
    GLenum bgraInternal;
    // Desktop GL knows BGRA as an upload order and not as an internal format, so the texture is
    // RGBA8 there. ES without swizzling needs a BGRA internal format, sized for glTexStorage and
    // unsized otherwise.
    if (swizzle)
        bgraInternal = (es2 && !storage) ? GLenum(GL_RGBA) : GLenum(GL_RGBA8);
    else if (desktop)
        bgraInternal = GL_RGBA8;
    else
        bgraInternal = storage ? GLenum(GL_BGRA8_EXT) : GLenum(GL_BGRA_EXT);
    rows[66] = {bgraInternal, bgraExternal, GL_UNSIGNED_BYTE, 0};
    rows[67] = {GL_RGB16_SNORM, GL_RGB, GL_BYTE, 0};
    rows[68] = {GL_RGBA16_SNORM, GL_RGBA, GL_BYTE, 0};
    rows[69] = {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 0};
    rows[70] = {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 0};
    rows[71] = {GL_RGB32I, GL_RGB_INTEGER, GL_BYTE, 0};
    rows[72] = {GL_RGBA32I, GL_RGBA_INTEGER, GL_BYTE, 0};
    rows[73] = rows[53];
    rows[74] = rows[54];
    rows[75] = rows[55];
    rows[76] = rows[56];
    rows[77] = rows[57];
    rows[84] = {rows[3].internalFormat, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    rows[85] = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 0};
    rows[86] = {GL_RGBA32F, GL_RGBA, GL_FLOAT, 0};
    rows[87] = {caps.hasNVDepthNonlinear ? GLenum(GL_DEPTH_COMPONENT16_NONLINEAR_NV) : GLenum(GL_DEPTH_COMPONENT16), GL_DEPTH_COMPONENT,
                GL_UNSIGNED_SHORT, 0};
    // A missing depth format falls back on the row before it. With neither flag set, 89 ends up as
    // 16-bit depth and has no stencil.
    rows[88] = caps.hasDepth24 ? GLFormatEntry{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, 0} : rows[87];
    rows[89] = caps.hasPackedDepthStencil ? GLFormatEntry{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, 0} : rows[88];
    rows[90] = {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, 0};
    rows[91] = {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV, 0};
    rows[92] = {GL_STENCIL_INDEX8, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, 0};
    // Kept in the order of format numbers 93 to 139, entry i belonging to 93 + i. Index 24 is 117:
    // ETC1 on ES 2.0 and elsewhere ETC2, which can decode ETC1 data.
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
    // Catches an entry added or dropped, but not two entries swapped.
    static_assert(sizeof(compressed) / sizeof(compressed[0]) == 139 - 93 + 1);
    // Compressed uploads take a byte size in place of an external format and type, so those two
    // stay 0.
    for (int i = 93; i <= 139; ++i)
        rows[i] = {compressed[i - 93], 0, 0, 0};
    for (int i = 141; i <= 144; ++i)
        rows[i] = {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 0};

    if (storage)
    {
        // Unassigned rows get the flag too, so the flag alone does not show that a format exists.
        for (int i = 0; i < kGraphicsFormatCount; ++i)
        {
            // GL_ALPHA is unsized and glTexStorage does not accept it, so this row must stay
            // unflagged.
            if (i == 61 && !swizzle)
                continue;
            // 93 to 98 are the six S3TC rows. On Vivante they stay unflagged while the other
            // compressed rows still get the flag.
            if (i >= 93 && i <= 98 && caps.isVivante)
                continue;
            rows[i].flags |= kGLFormatImmutableStorage;
        }
    }

    // The same choice as for half-float textures, now for vertex data. In the list below,
    // normalised types reach the shader as fractions, so an unsigned byte of 255 reads as 1.0,
    // while integer types keep whole values.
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
    std::copy(std::begin(vertexTypes), std::end(vertexTypes), tables.vertexTypes);
    // The position is the kind passed to GetObjectLabelKind, whose range check repeats the size
    // 10; the two must change together.
    const GLenum labelKinds[10] = {GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT,
                                   GL_QUERY_OBJECT_EXT,  GL_TRANSFORM_FEEDBACK,  GL_SAMPLER,           GL_TEXTURE,
                                   GL_RENDERBUFFER,      GL_FRAMEBUFFER};
    std::copy(std::begin(labelKinds), std::end(labelKinds), tables.objectLabelKinds);
    // Index 0 is for drawing and 1 for reading. Without multisample resolve both hold
    // GL_FRAMEBUFFER, so callers need no special case.
    tables.framebufferTargets[0] = caps.hasMSAAResolve ? GLenum(GL_DRAW_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
    tables.framebufferTargets[1] = caps.hasMSAAResolve ? GLenum(GL_READ_FRAMEBUFFER) : GLenum(GL_FRAMEBUFFER);
}

// The row comes from the GLApi that is current at the call, so one number can give different enums
// under another context. A failed lookup returns the shared empty row and reports no error.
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

GLenum GetObjectLabelKind(int kind)
{
    const GLApi* api = GLApi::GetCurrent();
    return api == nullptr || kind < 0 || kind >= 10 ? 0 : api->GetTables().objectLabelKinds[kind];
}

GLenum GetFramebufferTarget(int which)
{
    const GLApi* api = GLApi::GetCurrent();
    return api == nullptr || which < 0 || which > 1 ? 0 : api->GetTables().framebufferTargets[which];
}

// Unknown enums give 8, the RGBA8 number. GL_RGBA8 itself is not listed and gets its answer by the
// same route, so callers cannot tell the two cases apart.
int GetGraphicsFormatFromGL(GLenum internalFormat)
{
    for (const GLToGraphicsFormat& entry : kGLToGraphicsFormat)
        if (entry.internalFormat == internalFormat)
            return entry.graphicsFormat;
    return 8;
}

int GetSamplerDimension(GLenum samplerType)
{
    static const SortedSamplerDimensions sorted;
    const auto* end = sorted.pairs + kSamplerDimensionCount;
    // lower_bound finds the first entry not below samplerType, which may be a different type or
    // the end, so the type is compared again. One that is not in the table yields -1.
    const auto* found = std::lower_bound(sorted.pairs, end, samplerType, [](const auto& pair, GLenum type) { return pair.type < type; });
    return found != end && found->type == samplerType ? found->dimension : -1;
}

bool IsMultisampleSamplerType(GLenum samplerType) { return samplerType == GL_SAMPLER_2D_MULTISAMPLE; }

// Index 20 gives {66, 64}; outside 0 to 27 the result is a pair of zeros. The limit 28 has to
// follow the table size.
const RenderTextureGraphicsFormats& GetRenderTextureGraphicsFormats(int renderTextureFormat)
{
    static const RenderTextureGraphicsFormats none{0, 0};
    return renderTextureFormat < 0 || renderTextureFormat >= 28 ? none : kRenderTextureGraphicsFormats[renderTextureFormat];
}
// Inverts GetTextureFormatFromGraphicsFormat by running it over the graphics formats once, on the
// first call. A result of 0 means either input out of range or a texture format that no graphics
// format maps to.
int GetGraphicsFormatOfTextureFormat(int textureFormat)
{
    struct Map
    {
        int16_t formats[kTextureFormatCount] = {};
        Map()
        {
            // Going downwards, a linear format overwrites the slot while an sRGB one fills it only
            // if empty, so the lowest linear number wins. If 8 and 4 led to the same texture
            // format, 8 would go in first and the sRGB 4 would be turned away. Number 0 is skipped
            // because it marks an empty slot.
            for (int g = kGraphicsFormatCount - 1; g > 0; --g)
            {
                const GraphicsFormat format = static_cast<GraphicsFormat>(g);
                if (!HasTextureFormatMapping(format))
                    continue;
                const int texture = int(GetTextureFormatFromGraphicsFormat(format));
                if (texture > 0 && texture < kTextureFormatCount && (formats[texture] == 0 || !IsSRGBFormat(format)))
                    formats[texture] = int16_t(g);
            }
        }
    };
    static const Map map;
    return textureFormat > 0 && textureFormat < kTextureFormatCount ? map.formats[textureFormat] : 0;
}
} // namespace morix
