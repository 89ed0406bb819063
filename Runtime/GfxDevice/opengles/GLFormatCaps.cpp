#include "Runtime/GfxDevice/opengles/GLApi.h"

#include <cstring>
#include <initializer_list>

#include "Runtime/GfxDevice/GraphicsCapabilities.h"

namespace morix
{
void GLApi::InitFormatCaps(GraphicsCapabilities& caps, int level, bool clamped)
{
    const GraphicsCapabilitiesGL& g = *m_GLCaps;
    uint32_t* usage = caps.formatUsage;
    for (int i = 0; i < kGraphicsFormatCount; ++i)
        usage[i] = 0;
    constexpr uint32_t S = kFormatUsageSample, W = kFormatUsageRandomWrite, B = kFormatUsageBlend, R = kFormatUsageRender, RB = R | B;
    auto has = [this](const char* name) { return HasExtension(name); };
    auto hasU = [&](const char* name) { return !clamped && has(name); };
    auto in = [level](int low, int high) { return level >= low && level <= high; };
    const bool desktop = IsGLDesktopLevel(level);
    const bool es = IsGLESLevel(level);
    const bool l1 = level == 1;
    const uint32_t w = (caps.shaderCaps & kGLShaderCapCompute) ? W : 0;
    const uint32_t dw = desktop ? w : 0;
    auto set = [usage](std::initializer_list<int> rows, uint32_t bits) {
        for (int row : rows)
            usage[row] |= bits;
    };
    auto when = [](bool condition, uint32_t bits) { return condition ? bits : 0u; };

    set({1}, when(has("GL_EXT_texture_sRGB_R8"), S));
    set({2}, when(has("GL_EXT_texture_sRGB_RG8"), S));
    // OpenGL ES makes neither sRGB RGB nor three-channel integer formats colour-renderable, so on
    // ES levels those rows are sampled only.
    set({3, 4}, when(in(2, 12) || (l1 && has("GL_EXT_sRGB")), S | RB));
    if (es)
        usage[3] &= ~RB;
    set({5, 6}, when(!l1 || has("GL_EXT_texture_rg"), S | RB) | dw);
    set({7, 53, 54, 55, 87}, S | RB);
    set({8}, S | RB | w);
    const bool renderSnorm = has("GL_EXT_render_snorm");
    for (int row : {9, 10})
        usage[row] |= desktop ? (S | RB | w) : in(2, 4) ? (S | when(renderSnorm, RB)) : l1 ? when(renderSnorm, RB) : 0;
    usage[11] |= desktop ? (S | RB) : in(2, 4) ? S : 0;
    usage[12] |= w | (desktop ? (S | RB) : in(2, 4) ? (S | when(renderSnorm, RB)) : l1 ? when(renderSnorm, RB) : 0);
    set({13, 14, 17, 18, 29, 30, 33, 34, 38, 42}, when(in(2, 12), S | RB) | dw);
    set({15, 19, 31, 35, 39, 43, 90, 91, 92}, when(in(2, 12), S | RB));
    if (es)
        for (int row : {15, 19, 31, 35, 39, 43})
            usage[row] &= ~RB;
    set({16, 20, 32, 36, 37, 40, 41, 44}, when(in(2, 12), S | RB) | w);
    const bool norm16 = has("GL_EXT_texture_norm16");
    // 16-bit normalised formats exist on OpenGL ES only through the norm16 extension, at level 1 too.
    for (int row : {21, 22, 24})
        usage[row] |= desktop ? (S | RB | w) : in(2, 4) ? when(norm16, S | RB) : l1 ? when(norm16, S | RB) : 0;
    for (int row : {23, 27})
        usage[row] |= desktop ? (S | RB) : in(1, 4) ? when(norm16, S) : 0;
    for (int row : {25, 26, 28})
        usage[row] |= desktop ? (S | RB | w) : in(1, 4) ? (when(norm16, S) | when(norm16 && renderSnorm, RB)) : 0;

    // Half floats: render and blend under the rule of the colour-buffer extensions.
    const bool colorBufferFloat = has("GL_EXT_color_buffer_float");
    const bool colorBufferHalf = has("GL_EXT_color_buffer_half_float");
    const bool halfFloat = has("GL_OES_texture_half_float");
    const bool textureRG = has("GL_EXT_texture_rg");
    bool halfRender = false;
    if (!clamped && in(1, 3))
    {
        if (colorBufferFloat)
            halfRender = !(g.isAdreno && std::strstr(caps.rendererString.c_str(), "Adreno (TM) 3") != nullptr);
        else if (colorBufferHalf)
            halfRender = in(2, 3) || (textureRG && halfFloat);
    }
    for (int row : {45, 46})
        usage[row] |= desktop ? (S | RB | w) : level == 4 ? (S | RB) : in(2, 3) ? (S | when(halfRender, RB))
                                                                  : l1 ? (when(!clamped && textureRG && halfFloat, S) | when(halfRender, RB)) : 0;
    usage[47] |= desktop ? (S | RB) : in(2, 4) ? S : l1 ? when(!clamped && halfFloat, S) : 0;
    usage[48] |= w | (in(4, 12) ? (S | RB) : in(2, 3) ? (S | when(!clamped && (colorBufferFloat || colorBufferHalf), RB))
                                 : l1 ? (when(halfFloat, S) | when(!clamped && (colorBufferFloat || colorBufferHalf), RB)) : 0);
    // Float formats blend only with the float-blend extension, named as the drivers of the
    // web platform list it.
    const bool floatBlend = has("EXT_float_blend");
    const bool textureFloat = has("GL_OES_texture_float");
    auto floatRow = [&](bool sampled, bool rendered) { return when(sampled, S) | when(rendered, R) | when(rendered && floatBlend, B); };
    usage[49] |= w | (in(4, 12) ? floatRow(true, true) : in(2, 3) ? floatRow(true, !clamped && colorBufferFloat)
                                  : l1 ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat) : 0);
    usage[50] |= desktop ? (floatRow(true, true) | w) : level == 4 ? floatRow(true, true) : in(2, 3) ? floatRow(true, !clamped && colorBufferFloat)
                                                                  : l1 ? floatRow(textureRG && textureFloat, !clamped && colorBufferFloat) : 0;
    usage[51] |= desktop ? floatRow(true, true) : in(2, 4) ? S : l1 ? when(!clamped && textureFloat, S) : 0;
    const bool rgba32Render = !clamped && (colorBufferFloat || has("WEBGL_color_buffer_float"));
    usage[52] |= w | (in(4, 12) ? floatRow(true, true) : in(2, 3) ? floatRow(true, rgba32Render) : l1 ? floatRow(textureFloat, rgba32Render) : 0);
    // The ES 2.0 extension for 10-10-10-2 gives textures, not colour buffers.
    set({56, 57}, when(!l1, S | RB) | when(l1 && has("GL_EXT_texture_type_2_10_10_10_REV"), S) | dw);
    const bool applePackedFloat = has("GL_APPLE_texture_packed_float");
    const bool appleColorPacked = has("GL_APPLE_color_buffer_packed_float");
    usage[59] |= when(in(2, 12) || (l1 && !clamped && (applePackedFloat || has("GL_NV_packed_float"))), S);
    usage[59] |= in(2, 4) ? when(appleColorPacked, RB) : when(!clamped && applePackedFloat && appleColorPacked, RB);
    usage[60] |= desktop ? (S | RB | w) : level == 4 ? (S | RB) : in(2, 3) ? (S | when(!clamped && (appleColorPacked || colorBufferFloat), RB))
                                                                  : l1 ? (when(applePackedFloat, S) | when(!clamped && has("GL_NV_packed_float"), S | RB)) : 0;
    usage[61] |= when(l1 || g.hasTextureSwizzle, S);
    usage[62] |= when(g.hasTextureSwizzle && (!in(2, 4) || norm16), S);
    set({63, 65}, when(g.hasTextureSwizzle, S));
    const bool bgra = g.hasTextureSwizzle || has("GL_APPLE_texture_format_BGRA8888") || has("GL_EXT_texture_format_BGRA8888") ||
                      has("GL_IMG_texture_format_BGRA8888");
    set({64, 66}, when(desktop || bgra, S));
    set({67, 68, 69, 70, 71, 72, 73, 74, 76, 77}, when(in(2, 12), S));
    usage[88] |= when(g.hasDepth24, S | RB);
    usage[89] |= when(g.hasPackedDepthStencil, S | RB);
    set({93, 95, 97},
        when(desktop || (es && !clamped && (has("GL_EXT_sRGB") || has("GL_NV_sRGB_formats") || g.isIntel ||
                                            has("WEBGL_compressed_texture_s3tc_srgb"))),
             S));
    set({94, 96, 98},
        when(desktop || (es && !clamped && (has("GL_EXT_texture_compression_s3tc") || has("WEBGL_compressed_texture_s3tc") ||
                                            has("WEBKIT_WEBGL_compressed_texture_s3tc"))),
             S));
    set({99, 100, 101, 102},
        when(desktop || (es && !clamped && (has("GL_ARB_texture_compression_rgtc") || has("GL_EXT_texture_compression_rgtc"))), S));
    set({103, 104, 105, 106}, when(in(9, 12) || hasU("GL_ARB_texture_compression_bptc"), S));
    set({107, 109, 111, 113}, when(hasU("GL_EXT_pvrtc_sRGB"), S));
    set({108, 110, 112, 114}, when(!clamped && (has("GL_IMG_texture_compression_pvrtc") || has("WEBGL_compressed_texture_pvrtc")), S));
    set({115, 116},
        when(!clamped && (has("GL_AMD_compressed_ATC_texture") || has("GL_ATI_texture_compression_atitc") ||
                          has("WEBGL_compressed_texture_atc")),
             S));
    const bool etc2 = !g.isAMD && (in(2, 4) || in(10, 12) || (!clamped && (has("GL_ARB_ES3_compatibility") || has("WEBGL_compressed_texture_es3"))));
    for (int row = 118; row <= 127; ++row)
        usage[row] |= when(etc2, S);
    usage[117] |= when(etc2 || (!clamped && (has("GL_OES_compressed_ETC1_RGB8_texture") || has("WEBGL_compressed_texture_etc1"))), S);
    const bool astc = (!clamped || level == 4) && (has("GL_KHR_texture_compression_astc_ldr") || has("WEBGL_compressed_texture_astc_ldr"));
    for (int row = 128; row <= 139; ++row)
        usage[row] |= when(astc, S);
    set({141, 142}, RB);
    usage[143] |= when(g.hasDepthTextures, R);
    usage[144] |= when(g.hasNativeShadowSampling, R);
}
} // namespace morix
