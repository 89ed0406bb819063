/*
 * Fills the per-format usage table of the graphics capabilities from the context level, the
 * extension list and the GL capability flags. One entry point clears the table, packs the inputs
 * into a set-up struct and passes it to five steps, which share nothing but that struct and the
 * table it points at. The steps add bits with OR, and the first also takes render and blend back
 * from some rows on ES. No row is written by two steps, so their order is free, but the shader
 * caps, the renderer string and the GL flags must be final before the entry point runs.
 */
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// The usage bits of one format table, as the steps below fill them for a context level.
struct FormatCapsSetUp
{
    GLApi& api;
    const GraphicsCapabilities& caps;
    const GraphicsCapabilitiesGL& g;
    uint32_t* usage;
    GLContextLevel level;
    // Withholds bits that hang on an extension, in the rows that test it; bits that come with the
    // context level stay.
    bool clamped;
    bool desktop;
    bool es;
    bool es2;
    // The random-write bit where compute exists, and the same on desktop levels only.
    uint32_t w;
    // ES 3.1 image access covers fewer formats than desktop GL: rows given w are writable wherever
    // compute exists, while rows given dw, such as R8 and RG8, are writable on desktop only.
    uint32_t dw;

    bool has(const char* name) const { return api.HasExtension(name); }
    bool hasU(const char* name) const { return !clamped && has(name); }
    // Both ends are included. The test relies on the level enum running from ES 2.0 through ES 3.x
    // and AEP to the desktop core levels, so in(AEP, Core45) takes in AEP and the core levels
    // together.
    bool in(GLContextLevel low, GLContextLevel high) const { return level >= low && level <= high; }
    // Adds bits and never clears any, so a row may be named in several calls. It can be const
    // because the write goes through the pointer.
    void set(std::initializer_list<GraphicsFormat> rows, uint32_t bits) const
    {
        for (GraphicsFormat row : rows)
            usage[row] |= bits;
    }
};

using namespace gl_levels;
constexpr uint32_t when(bool condition, uint32_t bits) { return condition ? bits : 0u; }
constexpr uint32_t S = kFormatUsageSample, W = kFormatUsageRandomWrite, B = kFormatUsageBlend, R = kFormatUsageRender, RB = R | B;

// sRGB, normalised and integer rows of 8 to 32 bits per channel, and the 16-bit normalised ones.
void SetEightAndSixteenBitRows(const FormatCapsSetUp& f)
{
    const bool desktop = f.desktop;
    const bool es = f.es;
    const bool es2 = f.es2;
    const uint32_t w = f.w;
    const uint32_t dw = f.dw;
    f.set({kFormatR8_SRGB}, when(f.has("GL_EXT_texture_sRGB_R8"), S));
    f.set({kFormatRG8_SRGB}, when(f.has("GL_EXT_texture_sRGB_RG8"), S));
    // OpenGL ES makes neither sRGB RGB nor three-channel integer formats colour-renderable, so on
    // ES levels those rows are sampled only.
    f.set({kFormatRGB8_SRGB, kFormatRGBA8_SRGB}, when(f.in(ES30, Core45) || (es2 && f.has("GL_EXT_sRGB")), S | RB));
    // Has to follow the set call above, which grants S | RB to both sRGB rows; clearing first
    // would let the OR put the bits back. RGBA8 sRGB keeps them.
    if (es)
        f.usage[kFormatRGB8_SRGB] &= ~RB;
    f.set({kFormatR8_UNorm, kFormatRG8_UNorm}, when(!es2 || f.has("GL_EXT_texture_rg"), S | RB) | dw);
    f.set({kFormatRGB8_UNorm, kFormatR5G6B5_UNorm, kFormatRGB5A1_UNorm, kFormatRGBA4_UNorm, kFormatD16_UInt}, S | RB);
    f.set({kFormatRGBA8_UNorm}, S | RB | w);
    const bool renderSnorm = f.has("GL_EXT_render_snorm");
    // ES 3.0 to AEP samples these and needs the render_snorm extension for colour output. ES 3.1
    // image access has no one- or two-channel signed-normalised format, so w stays on the desktop
    // branch.
    for (GraphicsFormat row : {kFormatR8_SNorm, kFormatRG8_SNorm})
        f.usage[row] |= desktop ? (S | RB | w) : f.in(ES30, AEP) ? (S | when(renderSnorm, RB)) : es2 ? when(renderSnorm, RB) : 0;
    f.usage[kFormatRGB8_SNorm] |= desktop ? (S | RB) : f.in(ES30, AEP) ? S : 0;
    // w stands outside the level choice because rgba8_snorm is among the ES 3.1 image formats. On
    // AEP with compute but no render_snorm extension the row ends as S | W.
    f.usage[kFormatRGBA8_SNorm] |= w | (desktop           ? (S | RB)
                                        : f.in(ES30, AEP) ? (S | when(renderSnorm, RB))
                                        : es2             ? when(renderSnorm, RB)
                                                          : 0);
    f.set({kFormatR8_UInt, kFormatRG8_UInt, kFormatR8_SInt, kFormatRG8_SInt, kFormatR16_UInt, kFormatRG16_UInt, kFormatR16_SInt,
           kFormatRG16_SInt, kFormatRG32_UInt, kFormatRG32_SInt},
          when(f.in(ES30, Core45), S | RB) | dw);
    f.set({kFormatRGB8_UInt, kFormatRGB8_SInt, kFormatRGB16_UInt, kFormatRGB16_SInt, kFormatRGB32_UInt, kFormatRGB32_SInt,
           kFormatD32_SFloat, kFormatD32_SFloat_S8_UInt, kFormatS8_UInt},
          when(f.in(ES30, Core45), S | RB));
    if (es)
        for (GraphicsFormat row :
             {kFormatRGB8_UInt, kFormatRGB8_SInt, kFormatRGB16_UInt, kFormatRGB16_SInt, kFormatRGB32_UInt, kFormatRGB32_SInt})
            f.usage[row] &= ~RB;
    f.set({kFormatRGBA8_UInt, kFormatRGBA8_SInt, kFormatRGBA16_UInt, kFormatRGBA16_SInt, kFormatR32_UInt, kFormatRGBA32_UInt,
           kFormatR32_SInt, kFormatRGBA32_SInt},
          when(f.in(ES30, Core45), S | RB) | w);
    const bool norm16 = f.has("GL_EXT_texture_norm16");
    // 16-bit normalised formats exist on OpenGL ES only through the norm16 extension, on ES 2.0 too.
    for (GraphicsFormat row : {kFormatR16_UNorm, kFormatRG16_UNorm, kFormatRGBA16_UNorm})
        f.usage[row] |= desktop ? (S | RB | w) : f.in(ES30, AEP) ? when(norm16, S | RB) : es2 ? when(norm16, S | RB) : 0;
    for (GraphicsFormat row : {kFormatRGB16_UNorm, kFormatRGB16_SNorm})
        f.usage[row] |= desktop ? (S | RB) : f.in(ES20, AEP) ? when(norm16, S) : 0;
    // Colour output on ES takes two extensions here: norm16 for the format to exist and
    // render_snorm to draw to it. With norm16 alone the row is S.
    for (GraphicsFormat row : {kFormatR16_SNorm, kFormatRG16_SNorm, kFormatRGBA16_SNorm})
        f.usage[row] |= desktop ? (S | RB | w) : f.in(ES20, AEP) ? (when(norm16, S) | when(norm16 && renderSnorm, RB)) : 0;
}

// Half and single float rows.
void SetFloatRows(const FormatCapsSetUp& f)
{
    const bool desktop = f.desktop;
    const bool es2 = f.es2;
    const bool clamped = f.clamped;
    const uint32_t w = f.w;
    const GraphicsCapabilitiesGL& g = f.g;
    const GraphicsCapabilities& caps = f.caps;
    const GLContextLevel level = f.level;
    // Half floats: render and blend under the rule of the colour-buffer extensions.
    const bool colorBufferFloat = f.has("GL_EXT_color_buffer_float");
    const bool colorBufferHalf = f.has("GL_EXT_color_buffer_half_float");
    const bool halfFloat = f.has("GL_OES_texture_half_float");
    const bool textureRG = f.has("GL_EXT_texture_rg");
    bool halfRender = false;
    // Stays false above ES 3.1, where the rows below grant rendering by level, and when clamped. A
    // renderer string with "Adreno (TM) 3" loses half-float rendering even though the driver lists
    // the float extension, and the else keeps the half-float extension from granting it again.
    if (!clamped && f.in(ES20, ES31))
    {
        if (colorBufferFloat)
            halfRender = !(g.isAdreno && std::strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
        else if (colorBufferHalf)
            halfRender = f.in(ES30, ES31) || (textureRG && halfFloat);
    }
    // An unclamped ES 3.1 context with just the half-float extension has halfRender true and gets
    // S | RB; clamped, it gets S.
    for (GraphicsFormat row : {kFormatR16_SFloat, kFormatRG16_SFloat})
        f.usage[row] |= desktop            ? (S | RB | w)
                        : level == AEP     ? (S | RB)
                        : f.in(ES30, ES31) ? (S | when(halfRender, RB))
                        : es2              ? (when(!clamped && textureRG && halfFloat, S) | when(halfRender, RB))
                                           : 0;
    f.usage[kFormatRGB16_SFloat] |= desktop ? (S | RB) : f.in(ES30, AEP) ? S : es2 ? when(!clamped && halfFloat, S) : 0;
    // Tests the two colour-buffer extensions directly rather than halfRender, so neither the
    // Adreno exception nor the texture_rg condition applies to four channels.
    f.usage[kFormatRGBA16_SFloat] |= w | (f.in(AEP, Core45)  ? (S | RB)
                                          : f.in(ES30, ES31) ? (S | when(!clamped && (colorBufferFloat || colorBufferHalf), RB))
                                          : es2 ? (when(halfFloat, S) | when(!clamped && (colorBufferFloat || colorBufferHalf), RB))
                                                : 0);
    // Float formats blend only with the float-blend extension, named as the drivers of the
    // web platform list it.
    const bool floatBlend = f.has("EXT_float_blend");
    const bool textureFloat = f.has("GL_OES_texture_float");
    // Rendering and blending are separate grants for 32-bit floats: without the blend extension
    // floatRow(true, true) yields S | R, and blend is never given without render.
    auto floatRow = [&](bool sampled, bool rendered) { return when(sampled, S) | when(rendered, R) | when(rendered && floatBlend, B); };
    f.usage[kFormatR32_SFloat] |= w | (f.in(AEP, Core45)  ? floatRow(true, true)
                                       : f.in(ES30, ES31) ? floatRow(true, !clamped && colorBufferFloat)
                                       : es2              ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat)
                                                          : 0);
    // Follows the R32 conditions, but w is desktop only, since ES 3.1 image access includes r32f
    // and not rg32f.
    f.usage[kFormatRG32_SFloat] |= desktop            ? (floatRow(true, true) | w)
                                   : level == AEP     ? floatRow(true, true)
                                   : f.in(ES30, ES31) ? floatRow(true, !clamped && colorBufferFloat)
                                   : es2              ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat)
                                                      : 0;
    f.usage[kFormatRGB32_SFloat] |= desktop ? floatRow(true, true) : f.in(ES30, AEP) ? S : es2 ? when(!clamped && textureFloat, S) : 0;
    // The WebGL extension is tested for this row alone; R32 and RG32 above depend on the EXT one.
    const bool rgba32Render = !clamped && (colorBufferFloat || f.has("WEBGL_color_buffer_float"));
    f.usage[kFormatRGBA32_SFloat] |= w | (f.in(AEP, Core45)  ? floatRow(true, true)
                                          : f.in(ES30, ES31) ? floatRow(true, rgba32Render)
                                          : es2              ? floatRow(textureFloat, rgba32Render)
                                                             : 0);
}

// Packed formats, the alpha and BGR orders (through swizzles or extensions) and the depth rows.
void SetPackedSwizzledAndDepthRows(const FormatCapsSetUp& f)
{
    const bool desktop = f.desktop;
    const bool es2 = f.es2;
    const bool clamped = f.clamped;
    const uint32_t w = f.w;
    const uint32_t dw = f.dw;
    const GraphicsCapabilitiesGL& g = f.g;
    const GLContextLevel level = f.level;
    const bool colorBufferFloat = f.has("GL_EXT_color_buffer_float");
    const bool norm16 = f.has("GL_EXT_texture_norm16");
    // The ES 2.0 extension for 10-10-10-2 gives textures, not colour buffers.
    f.set({kFormatRGB10A2_UNorm, kFormatRGB10A2_UInt},
          when(!es2, S | RB) | when(es2 && f.has("GL_EXT_texture_type_2_10_10_10_REV"), S) | dw);
    const bool applePackedFloat = f.has("GL_APPLE_texture_packed_float");
    const bool appleColorPacked = f.has("GL_APPLE_color_buffer_packed_float");
    // Shared-exponent textures are core from ES 3.0; ES 2.0 needs either packed-float extension
    // and no clamp.
    f.usage[kFormatRGB9E5_UFloat] |= when(f.in(ES30, Core45) || (es2 && !clamped && (applePackedFloat || f.has("GL_NV_packed_float"))), S);
    f.usage[kFormatRGB9E5_UFloat] |=
        f.in(ES30, AEP) ? when(appleColorPacked, RB) : when(!clamped && applePackedFloat && appleColorPacked, RB);
    f.usage[kFormatRG11B10_UFloat] |= desktop            ? (S | RB | w)
                                      : level == AEP     ? (S | RB)
                                      : f.in(ES30, ES31) ? (S | when(!clamped && (appleColorPacked || colorBufferFloat), RB))
                                      : es2 ? (when(applePackedFloat, S) | when(!clamped && f.has("GL_NV_packed_float"), S | RB))
                                            : 0;
    // ES 2.0 has a native GL_ALPHA texture; later levels keep alpha in a red texture and need the
    // swizzle to read it back as alpha.
    f.usage[kFormatAlpha8_UNorm] |= when(es2 || g.hasTextureSwizzle, S);
    f.usage[kFormatAlpha16_UNorm] |= when(g.hasTextureSwizzle && (!f.in(ES30, AEP) || norm16), S);
    f.set({kFormatBGR8_SRGB, kFormatBGR8_UNorm}, when(g.hasTextureSwizzle, S));
    const bool bgra = g.hasTextureSwizzle || f.has("GL_APPLE_texture_format_BGRA8888") || f.has("GL_EXT_texture_format_BGRA8888") ||
                      f.has("GL_IMG_texture_format_BGRA8888");
    f.set({kFormatBGRA8_SRGB, kFormatBGRA8_UNorm}, when(desktop || bgra, S));
    f.set({kFormatBGR8_SNorm, kFormatBGRA8_SNorm, kFormatBGR8_UInt, kFormatBGRA8_UInt, kFormatBGR8_SInt, kFormatBGRA8_SInt,
           kFormatB5G6R5_UNorm, kFormatBGR5A1_UNorm, kFormatBGR10A2_UNorm, kFormatBGR10A2_UInt},
          when(f.in(ES30, Core45), S));
    // Without the capability the row stays 0, although the translation table still maps the format
    // to a smaller depth format.
    f.usage[kFormatD24_UInt] |= when(g.hasDepth24, S | RB);
    f.usage[kFormatD24_UInt_S8_UInt] |= when(g.hasPackedDepthStencil, S | RB);
}

// The block-compressed families, each under its extensions.
void SetCompressedRows(const FormatCapsSetUp& f)
{
    const bool desktop = f.desktop;
    const bool es = f.es;
    const bool clamped = f.clamped;
    const GraphicsCapabilitiesGL& g = f.g;
    const GLContextLevel level = f.level;
    // DXT is taken as given on desktop. On ES any one of the listed extensions will do, and the
    // isIntel flag counts as one; clamping closes the ES route but not the desktop one.
    f.set(
        {kFormatRGB_DXT1_SRGB, kFormatRGBA_DXT3_SRGB, kFormatRGBA_DXT5_SRGB},
        when(desktop || (es && !clamped &&
                         (f.has("GL_EXT_sRGB") || f.has("GL_NV_sRGB_formats") || g.isIntel || f.has("WEBGL_compressed_texture_s3tc_srgb"))),
             S));
    f.set({kFormatRGB_DXT1_UNorm, kFormatRGBA_DXT3_UNorm, kFormatRGBA_DXT5_UNorm},
          when(desktop || (es && !clamped &&
                           (f.has("GL_EXT_texture_compression_s3tc") || f.has("WEBGL_compressed_texture_s3tc") ||
                            f.has("WEBKIT_WEBGL_compressed_texture_s3tc"))),
               S));
    f.set({kFormatR_BC4_UNorm, kFormatR_BC4_SNorm, kFormatRG_BC5_UNorm, kFormatRG_BC5_SNorm},
          when(desktop || (es && !clamped && (f.has("GL_ARB_texture_compression_rgtc") || f.has("GL_EXT_texture_compression_rgtc"))), S));
    f.set({kFormatRGB_BC6H_UFloat, kFormatRGB_BC6H_SFloat, kFormatRGBA_BC7_SRGB, kFormatRGBA_BC7_UNorm},
          when(f.in(Core42, Core45) || f.hasU("GL_ARB_texture_compression_bptc"), S));
    f.set({kFormatRGB_PVRTC_2Bpp_SRGB, kFormatRGB_PVRTC_4Bpp_SRGB, kFormatRGBA_PVRTC_2Bpp_SRGB, kFormatRGBA_PVRTC_4Bpp_SRGB},
          when(f.hasU("GL_EXT_pvrtc_sRGB"), S));
    f.set({kFormatRGB_PVRTC_2Bpp_UNorm, kFormatRGB_PVRTC_4Bpp_UNorm, kFormatRGBA_PVRTC_2Bpp_UNorm, kFormatRGBA_PVRTC_4Bpp_UNorm},
          when(!clamped && (f.has("GL_IMG_texture_compression_pvrtc") || f.has("WEBGL_compressed_texture_pvrtc")), S));
    f.set({kFormatRGB_ATC_UNorm, kFormatRGBA_ATC_UNorm},
          when(!clamped && (f.has("GL_AMD_compressed_ATC_texture") || f.has("GL_ATI_texture_compression_atitc") ||
                            f.has("WEBGL_compressed_texture_atc")),
               S));
    // ETC2 and EAC are core from ES 3.0 and GL 4.3, so those levels ignore clamping. The isAMD
    // flag turns the family off at any level, extension or not.
    const bool etc2 = !g.isAMD && (f.in(ES30, AEP) || f.in(Core43, Core45) ||
                                   (!clamped && (f.has("GL_ARB_ES3_compatibility") || f.has("WEBGL_compressed_texture_es3"))));
    // Walks the enum, so the ETC2 and EAC formats must stay contiguous; the older ETC format sits
    // just before the range and has its own rule.
    for (int row = kFormatRGB_ETC2_SRGB; row <= kFormatRG_EAC_SNorm; ++row)
        f.usage[row] |= when(etc2, S);
    // ETC2 decoders read ETC1 data, so etc2 is enough; otherwise an ETC1 extension is needed.
    f.usage[kFormatRGB_ETC_UNorm] |=
        when(etc2 || (!clamped && (f.has("GL_OES_compressed_ETC1_RGB8_texture") || f.has("WEBGL_compressed_texture_etc1"))), S);
    // AEP is exempt from clamping because the extension pack itself demands ASTC LDR, yet the
    // extension must still be listed.
    const bool astc =
        (!clamped || level == AEP) && (f.has("GL_KHR_texture_compression_astc_ldr") || f.has("WEBGL_compressed_texture_astc_ldr"));
    for (int row = kFormatRGBA_ASTC4X4_SRGB; row <= kFormatRGBA_ASTC12X12_UNorm; ++row)
        f.usage[row] |= when(astc, S);
}

// The render-texture pseudo formats.
void SetRenderTextureRows(const FormatCapsSetUp& f)
{
    const GraphicsCapabilitiesGL& g = f.g;
    f.set({kFormatRenderTextureDefault, kFormatRenderTextureDefaultHDR}, RB);
    f.usage[kFormatRenderTextureDepth] |= when(g.hasDepthTextures, R);
    f.usage[kFormatRenderTextureShadowMap] |= when(g.hasNativeShadowSampling, R);
}

} // namespace

// Replaces the whole table, so it can run again for another level. A format that no step grants
// stays at 0, with no usage at all.
void GLApi::InitFormatCaps(GraphicsCapabilities& caps, GLContextLevel level, bool clamped)
{
    uint32_t* usage = caps.formatUsage;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        usage[i] = 0;
    // Compute support stands in for image writes: without it w and dw are both 0 and no row gets
    // the random-write bit.
    const uint32_t w = (caps.shaderCaps & kShaderRequireCompute) ? W : 0;
    const bool desktop = IsGLDesktopLevel(level);
    // Holds references to both capability structs, so it must not outlive them; here it ends with
    // the call.
    const FormatCapsSetUp setUp{.api = *this,
                                .caps = caps,
                                .g = *m_GLCaps,
                                .usage = usage,
                                .level = level,
                                .clamped = clamped,
                                .desktop = desktop,
                                .es = IsGLESLevel(level),
                                .es2 = level == ES20,
                                .w = w,
                                .dw = desktop ? w : 0u};
    SetEightAndSixteenBitRows(setUp);
    SetFloatRows(setUp);
    SetPackedSwizzledAndDepthRows(setUp);
    SetCompressedRows(setUp);
    SetRenderTextureRows(setUp);
}
} // namespace morix
