/*
 * Works out, for every graphics format, whether a GL context can sample it, render to it, blend
 * into it or write it from shaders. The table is cleared, then groups of rows have usage bits ORed
 * in, and a few rows lose bits again straight afterwards. Each decision combines the context
 * level, the extension list and device flags gathered earlier. Small lambdas turn conditions into
 * bit masks, so that a row is built from terms that can be read one by one.
 */
#include "Runtime/GfxDevice/opengles/GLApi.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/GraphicsCapabilities.h"

namespace morix
{
// The flags behind m_GLCaps, caps.shaderCaps and caps.rendererString are inputs, so they must be
// filled in before this call. The level decides what is core, extensions add to it, and clamped
// switches off part of the extension tests.
void GLApi::InitFormatCaps(GraphicsCapabilities& caps, GLContextLevel level, bool clamped)
{
    const GraphicsCapabilitiesGL& g = *m_GLCaps;
    uint32_t* usage = caps.formatUsage;
    // Later steps OR bits in, so without this a second call would keep rights from an earlier
    // context.
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        usage[i] = 0;
    constexpr uint32_t S = kFormatUsageSample, W = kFormatUsageRandomWrite, B = kFormatUsageBlend, R = kFormatUsageRender, RB = R | B;
    auto has = [this](const char* name) { return HasExtension(name); };
    // For extensions that must not count when clamped is set; plain has() ignores that flag.
    auto hasU = [&](const char* name) { return !clamped && has(name); };
    using namespace gl_levels;
    // Both ends are included, and the test leans on enumerator order, with the ES levels up to AEP
    // before the desktop ones. in(ES30, Core45) therefore spans both families and leaves out ES20.
    auto in = [level](GLContextLevel low, GLContextLevel high) { return level >= low && level <= high; };
    const bool desktop = IsGLDesktopLevel(level);
    const bool es = IsGLESLevel(level);
    const bool es2 = level == ES20;
    // w is for formats that OpenGL ES 3.1 itself accepts as shader images, such as RGBA8 and R32F;
    // dw is for those limited to desktop here, such as RG8. Without compute both are 0 and ORing
    // them in changes nothing.
    const uint32_t w = (caps.shaderCaps & kShaderRequireCompute) ? W : 0;
    const uint32_t dw = desktop ? w : 0;
    auto set = [usage](std::initializer_list<GraphicsFormat> rows, uint32_t bits) {
        for (GraphicsFormat row : rows)
            usage[row] |= bits;
    };
    auto when = [](bool condition, uint32_t bits) { return condition ? bits : 0u; };

    set({kFormatR8_SRGB}, when(has("GL_EXT_texture_sRGB_R8"), S));
    set({kFormatRG8_SRGB}, when(has("GL_EXT_texture_sRGB_RG8"), S));
    // OpenGL ES makes neither sRGB RGB nor three-channel integer formats colour-renderable, so on
    // ES levels those rows are sampled only.
    set({kFormatRGB8_SRGB, kFormatRGBA8_SRGB}, when(in(ES30, Core45) || (es2 && has("GL_EXT_sRGB")), S | RB));
    // set() can only add bits, so RB has to be taken away after it. On ES 3.0 the RGB8 row ends as
    // S while RGBA8 keeps S | RB.
    if (es)
        usage[kFormatRGB8_SRGB] &= ~RB;
    set({kFormatR8_UNorm, kFormatRG8_UNorm}, when(!es2 || has("GL_EXT_texture_rg"), S | RB) | dw);
    set({kFormatRGB8_UNorm, kFormatR5G6B5_UNorm, kFormatRGB5A1_UNorm, kFormatRGBA4_UNorm, kFormatD16_UInt}, S | RB);
    set({kFormatRGBA8_UNorm}, S | RB | w);
    const bool renderSnorm = has("GL_EXT_render_snorm");
    // On ES 2.0 the render extension grants RB without S, so a row can be renderable and yet not
    // sampleable. From ES 3.0 sampling is core and the extension adds RB to it.
    for (GraphicsFormat row : {kFormatR8_SNorm, kFormatRG8_SNorm})
        usage[row] |= desktop ? (S | RB | w) : in(ES30, AEP) ? (S | when(renderSnorm, RB)) : es2 ? when(renderSnorm, RB) : 0;
    usage[kFormatRGB8_SNorm] |= desktop ? (S | RB) : in(ES30, AEP) ? S : 0;
    usage[kFormatRGBA8_SNorm] |= w | (desktop ? (S | RB) : in(ES30, AEP) ? (S | when(renderSnorm, RB)) : es2 ? when(renderSnorm, RB) : 0);
    set({kFormatR8_UInt, kFormatRG8_UInt, kFormatR8_SInt, kFormatRG8_SInt, kFormatR16_UInt, kFormatRG16_UInt, kFormatR16_SInt,
         kFormatRG16_SInt, kFormatRG32_UInt, kFormatRG32_SInt},
        when(in(ES30, Core45), S | RB) | dw);
    set({kFormatRGB8_UInt, kFormatRGB8_SInt, kFormatRGB16_UInt, kFormatRGB16_SInt, kFormatRGB32_UInt, kFormatRGB32_SInt, kFormatD32_SFloat,
         kFormatD32_SFloat_S8_UInt, kFormatS8_UInt},
        when(in(ES30, Core45), S | RB));
    // The depth and stencil rows from the same set() are left out of this list, because they must
    // stay renderable on ES.
    if (es)
        for (GraphicsFormat row :
             {kFormatRGB8_UInt, kFormatRGB8_SInt, kFormatRGB16_UInt, kFormatRGB16_SInt, kFormatRGB32_UInt, kFormatRGB32_SInt})
            usage[row] &= ~RB;
    set({kFormatRGBA8_UInt, kFormatRGBA8_SInt, kFormatRGBA16_UInt, kFormatRGBA16_SInt, kFormatR32_UInt, kFormatRGBA32_UInt, kFormatR32_SInt,
         kFormatRGBA32_SInt},
        when(in(ES30, Core45), S | RB) | w);
    const bool norm16 = has("GL_EXT_texture_norm16");
    // 16-bit normalised formats exist on OpenGL ES only through the norm16 extension, on ES 2.0 too.
    for (GraphicsFormat row : {kFormatR16_UNorm, kFormatRG16_UNorm, kFormatRGBA16_UNorm})
        usage[row] |= desktop ? (S | RB | w) : in(ES30, AEP) ? when(norm16, S | RB) : es2 ? when(norm16, S | RB) : 0;
    for (GraphicsFormat row : {kFormatRGB16_UNorm, kFormatRGB16_SNorm})
        usage[row] |= desktop ? (S | RB) : in(ES20, AEP) ? when(norm16, S) : 0;
    // Signed rows need two extensions to be renderable on ES: norm16 brings the format and
    // render_snorm the right to draw to it. With norm16 alone the result is S.
    for (GraphicsFormat row : {kFormatR16_SNorm, kFormatRG16_SNorm, kFormatRGBA16_SNorm})
        usage[row] |= desktop ? (S | RB | w) : in(ES20, AEP) ? (when(norm16, S) | when(norm16 && renderSnorm, RB)) : 0;

    // Half floats: render and blend under the rule of the colour-buffer extensions.
    const bool colorBufferFloat = has("GL_EXT_color_buffer_float");
    const bool colorBufferHalf = has("GL_EXT_color_buffer_half_float");
    const bool halfFloat = has("GL_OES_texture_half_float");
    const bool textureRG = has("GL_EXT_texture_rg");
    bool halfRender = false;
    if (!clamped && in(ES20, ES31))
    {
        // A renderer string such as "Adreno (TM) 330" refuses rendering although the float
        // extension is listed. Because this branch was taken, the half-float extension is not
        // tried afterwards either.
        if (colorBufferFloat)
            halfRender = !(g.isAdreno && std::strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
        else if (colorBufferHalf)
            halfRender = in(ES30, ES31) || (textureRG && halfFloat);
    }
    for (GraphicsFormat row : {kFormatR16_SFloat, kFormatRG16_SFloat})
        usage[row] |= desktop          ? (S | RB | w)
                      : level == AEP   ? (S | RB)
                      : in(ES30, ES31) ? (S | when(halfRender, RB))
                      : es2            ? (when(!clamped && textureRG && halfFloat, S) | when(halfRender, RB))
                                       : 0;
    usage[kFormatRGB16_SFloat] |= desktop ? (S | RB) : in(ES30, AEP) ? S : es2 ? when(!clamped && halfFloat, S) : 0;
    // This row tests the extensions directly instead of using halfRender, so neither the Adreno
    // exclusion nor the texture_rg condition touches it.
    usage[kFormatRGBA16_SFloat] |= w | (in(AEP, Core45)  ? (S | RB)
                                        : in(ES30, ES31) ? (S | when(!clamped && (colorBufferFloat || colorBufferHalf), RB))
                                        : es2 ? (when(halfFloat, S) | when(!clamped && (colorBufferFloat || colorBufferHalf), RB))
                                              : 0);
    // Float formats blend only with the float-blend extension, named as the drivers of the
    // web platform list it.
    const bool floatBlend = has("EXT_float_blend");
    const bool textureFloat = has("GL_OES_texture_float");
    // Blending is tied to rendering: with float blend listed but rendered false, the row gets no
    // B. Sampled and rendered without that extension gives S | R.
    auto floatRow = [&](bool sampled, bool rendered) { return when(sampled, S) | when(rendered, R) | when(rendered && floatBlend, B); };
    usage[kFormatR32_SFloat] |= w | (in(AEP, Core45)  ? floatRow(true, true)
                                     : in(ES30, ES31) ? floatRow(true, !clamped && colorBufferFloat)
                                     : es2            ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat)
                                                      : 0);
    usage[kFormatRG32_SFloat] |= desktop          ? (floatRow(true, true) | w)
                                 : level == AEP   ? floatRow(true, true)
                                 : in(ES30, ES31) ? floatRow(true, !clamped && colorBufferFloat)
                                 : es2            ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat)
                                                  : 0;
    usage[kFormatRGB32_SFloat] |= desktop ? floatRow(true, true) : in(ES30, AEP) ? S : es2 ? when(!clamped && textureFloat, S) : 0;
    // The WebGL extension counts for the four-channel row alone; below AEP, R32 and RG32 still ask
    // for GL_EXT_color_buffer_float.
    const bool rgba32Render = !clamped && (colorBufferFloat || has("WEBGL_color_buffer_float"));
    usage[kFormatRGBA32_SFloat] |= w | (in(AEP, Core45)  ? floatRow(true, true)
                                        : in(ES30, ES31) ? floatRow(true, rgba32Render)
                                        : es2            ? floatRow(textureFloat, rgba32Render)
                                                         : 0);
    // The ES 2.0 extension for 10-10-10-2 gives textures, not colour buffers.
    set({kFormatRGB10A2_UNorm, kFormatRGB10A2_UInt}, when(!es2, S | RB) | when(es2 && has("GL_EXT_texture_type_2_10_10_10_REV"), S) | dw);
    const bool applePackedFloat = has("GL_APPLE_texture_packed_float");
    const bool appleColorPacked = has("GL_APPLE_color_buffer_packed_float");
    usage[kFormatRGB9E5_UFloat] |= when(in(ES30, Core45) || (es2 && !clamped && (applePackedFloat || has("GL_NV_packed_float"))), S);
    usage[kFormatRGB9E5_UFloat] |= in(ES30, AEP) ? when(appleColorPacked, RB) : when(!clamped && applePackedFloat && appleColorPacked, RB);
    // On ES 2.0 two terms meet: the APPLE extension gives sampling alone, the NV one sampling and
    // rendering together.
    usage[kFormatRG11B10_UFloat] |= desktop          ? (S | RB | w)
                                    : level == AEP   ? (S | RB)
                                    : in(ES30, ES31) ? (S | when(!clamped && (appleColorPacked || colorBufferFloat), RB))
                                    : es2            ? (when(applePackedFloat, S) | when(!clamped && has("GL_NV_packed_float"), S | RB))
                                                     : 0;
    // ES 2.0 has a native alpha texture. Elsewhere alpha is kept in the red channel, as
    // BuildGLTranslationTables does with GL_R8, and needs the swizzle to be read back as alpha.
    usage[kFormatAlpha8_UNorm] |= when(es2 || g.hasTextureSwizzle, S);
    usage[kFormatAlpha16_UNorm] |= when(g.hasTextureSwizzle && (!in(ES30, AEP) || norm16), S);
    set({kFormatBGR8_SRGB, kFormatBGR8_UNorm}, when(g.hasTextureSwizzle, S));
    // With swizzling, BGRA data can live in an RGBA texture, so the extensions matter only without
    // it.
    const bool bgra = g.hasTextureSwizzle || has("GL_APPLE_texture_format_BGRA8888") || has("GL_EXT_texture_format_BGRA8888") ||
                      has("GL_IMG_texture_format_BGRA8888");
    set({kFormatBGRA8_SRGB, kFormatBGRA8_UNorm}, when(desktop || bgra, S));
    set({kFormatBGR8_SNorm, kFormatBGRA8_SNorm, kFormatBGR8_UInt, kFormatBGRA8_UInt, kFormatBGR8_SInt, kFormatBGRA8_SInt,
         kFormatB5G6R5_UNorm, kFormatBGR5A1_UNorm, kFormatBGR10A2_UNorm, kFormatBGR10A2_UInt},
        when(in(ES30, Core45), S));
    // BuildGLTranslationTables puts another depth format in these rows when the flags are off; the
    // zero usage here shows that the requested format itself is not available.
    usage[kFormatD24_UInt] |= when(g.hasDepth24, S | RB);
    usage[kFormatD24_UInt_S8_UInt] |= when(g.hasPackedDepthStencil, S | RB);
    set({kFormatRGB_DXT1_SRGB, kFormatRGBA_DXT3_SRGB, kFormatRGBA_DXT5_SRGB},
        when(desktop || (es && !clamped &&
                         (has("GL_EXT_sRGB") || has("GL_NV_sRGB_formats") || g.isIntel || has("WEBGL_compressed_texture_s3tc_srgb"))),
             S));
    set({kFormatRGB_DXT1_UNorm, kFormatRGBA_DXT3_UNorm, kFormatRGBA_DXT5_UNorm},
        when(desktop || (es && !clamped &&
                         (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") ||
                          has("WEBKIT_WEBGL_compressed_texture_s3tc"))),
             S));
    set({kFormatR_BC4_UNorm, kFormatR_BC4_SNorm, kFormatRG_BC5_UNorm, kFormatRG_BC5_SNorm},
        when(desktop || (es && !clamped && (has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc"))), S));
    set({kFormatRGB_BC6H_UFloat, kFormatRGB_BC6H_SFloat, kFormatRGBA_BC7_SRGB, kFormatRGBA_BC7_UNorm},
        when(in(Core42, Core45) || hasU("GL_ARB_texture_compression_bptc"), S));
    set({kFormatRGB_PVRTC_2Bpp_SRGB, kFormatRGB_PVRTC_4Bpp_SRGB, kFormatRGBA_PVRTC_2Bpp_SRGB, kFormatRGBA_PVRTC_4Bpp_SRGB},
        when(hasU("GL_EXT_pvrtc_sRGB"), S));
    set({kFormatRGB_PVRTC_2Bpp_UNorm, kFormatRGB_PVRTC_4Bpp_UNorm, kFormatRGBA_PVRTC_2Bpp_UNorm, kFormatRGBA_PVRTC_4Bpp_UNorm},
        when(!clamped && (has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc")), S));
    set({kFormatRGB_ATC_UNorm, kFormatRGBA_ATC_UNorm},
        when(!clamped &&
                 (has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc") || has("WEBGL_compressed_texture_atc")),
             S));
    // ETC2 is core from ES 3.0 and desktop GL 4.3, with an extension for older desktop contexts.
    // isAMD overrides all of this and turns the rows off even where the level promises them.
    const bool etc2 = !g.isAMD && (in(ES30, AEP) || in(Core43, Core45) ||
                                   (!clamped && (has("GL_ARB_ES3_compatibility") || has("WEBGL_compressed_texture_es3"))));
    // Relies on consecutive enumerators; a format inserted between the two ends would receive the
    // bit too.
    for (int row = kFormatRGB_ETC2_SRGB; row <= kFormatRG_EAC_SNorm; ++row)
        usage[row] |= when(etc2, S);
    // ETC2 decoders also read ETC1 data, so etc2 is enough here.
    usage[kFormatRGB_ETC_UNorm] |=
        when(etc2 || (!clamped && (has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1"))), S);
    // AEP lifts the clamp for ASTC, yet one of the extension names must still be listed.
    const bool astc =
        (!clamped || level == AEP) && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
    for (int row = kFormatRGBA_ASTC4X4_SRGB; row <= kFormatRGBA_ASTC12X12_UNorm; ++row)
        usage[row] |= when(astc, S);
    set({kFormatRenderTextureDefault, kFormatRenderTextureDefaultHDR}, RB);
    // Depth targets get R without B, since blending applies to colour and not to depth.
    usage[kFormatRenderTextureDepth] |= when(g.hasDepthTextures, R);
    usage[kFormatRenderTextureShadowMap] |= when(g.hasNativeShadowSampling, R);
}
} // namespace morix
