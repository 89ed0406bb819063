/*
 * Generates the eight passes of the video decode shader from one fragment text, in which
 * VIDEO_DECODE_PASS selects the code of each pass. PassBody joins that define, the shared blit
 * vertex stage and the fragment text, and both the text getters and the asset builder go through
 * it. The pass index ties everything together: it is the value of the define, the position in
 * kPassNames, the place in the sub-shader and the number of the packed program variant. The asset
 * builder clones one pass eight times over and then gives the composite its own depth and blend
 * state.
 */
#include "Tools/BuiltinShaders/VideoDecodeShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// The colour conversion needs highp: its first product alone reaches 298 * 255 = 75990, above the
// 65504 that a 16-bit float can hold.
constexpr GLSLPreludePrecision kVideoDecodePrecision{"highp", "highp"};

// Position and the first texture coordinate.
constexpr uint32_t kVideoDecodeChannels = (1u << 0) | (1u << 3);

// Indexed by pass, in the order of the VIDEO_DECODE_PASS values. Raising the count without adding
// a name here would leave a null pointer in the last slot.
constexpr const char* kPassNames[kVideoDecodeShaderPassCount] = {
    "YCbCr_TO_RGB1",
    "YCbCrA_TO_RGBAFull",
    "YCbCrA_TO_RGBA",
    "Flip_RGBA_To_RGBA",
    "Flip_RGBASplit_To_RGBA",
    "Flip_SemiPlanarYCbCr_To_RGB1",
    "Flip_SemiPlanarYCbCrA_To_RGBA",
    "Composite_RGBA_TO_RGBA",
};

// Shares its fragment branch with pass 3 but lies outside the 3 to 6 range that flips uv.y, and is
// the one pass whose state is changed below. It must stay the index of "Composite_RGBA_TO_RGBA" in
// kPassNames.
constexpr int32_t kCompositePass = 7;

// Every pass in one text; VIDEO_DECODE_PASS picks the body.
const char kVideoDecodeFragment[] =
    "#ifdef FRAGMENT\n"
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "#endif\n"
    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "uniform sampler2D _MainTex;\n"
    "uniform sampler2D _SecondTex;\n"
    "uniform sampler2D _ThirdTex;\n"
    "uniform float _AlphaParam;\n"
    "uniform vec4 _RightEyeUVOffset;\n"
    // Exact in float: the sums are integers far below 2^24 and 256 is a power of two.
    "vec3 YCbCrToRGB(float y, float cb, float cr)\n"
    "{\n"
    "    vec3 code = floor(vec3(y, cb, cr) * 255.0 + 0.5);\n"
    "    vec3 sum = vec3(298.0 * code.x + 409.0 * code.z - 56992.0,\n"
    "                    298.0 * code.x - 100.0 * code.y - 208.0 * code.z + 34784.0,\n"
    "                    298.0 * code.x + 516.0 * code.y - 70688.0);\n"
    "    return clamp(floor(sum / 256.0), 0.0, 255.0) / 255.0;\n"
    "}\n"
    "#if __VERSION__ >= 130\n"
    "#define VIDEO_FETCH 1\n"
    // The texel of a plane covering the target `size` texels wide and high under the pixel.
    "ivec2 PixelOf(vec2 uv, ivec2 size) { return clamp(ivec2(floor(uv * vec2(size))), ivec2(0), size - 1); }\n"
    "#define PLANE_AT(plane, texel) texelFetch(plane, texel, 0).a\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = vs_TEXCOORD0;\n"
    "#if VIDEO_DECODE_PASS >= 3 && VIDEO_DECODE_PASS <= 6\n"
    "    uv.y = 1.0 - uv.y;\n"
    "#endif\n"
    "    vec4 colour = vec4(0.0, 0.0, 0.0, 1.0);\n"
    "#if VIDEO_DECODE_PASS == 0\n"
    "#ifdef VIDEO_FETCH\n"
    "    ivec2 p = PixelOf(uv, textureSize(_MainTex, 0));\n"
    "    colour.rgb = YCbCrToRGB(PLANE_AT(_MainTex, p), PLANE_AT(_SecondTex, p / 2), PLANE_AT(_ThirdTex, p / 2));\n"
    "#else\n"
    "    colour.rgb = YCbCrToRGB(MORIX_TEXTURE2D(_MainTex, uv).a, MORIX_TEXTURE2D(_SecondTex, uv).a, MORIX_TEXTURE2D(_ThirdTex, uv).a);\n"
    "#endif\n"
    "#elif VIDEO_DECODE_PASS == 1 || VIDEO_DECODE_PASS == 2\n"
    "#ifdef VIDEO_FETCH\n"
    "    ivec2 size = textureSize(_MainTex, 0);\n"
    "    ivec2 p = PixelOf(uv, ivec2(size.x / 2, size.y));\n"
    "    colour = vec4(YCbCrToRGB(PLANE_AT(_MainTex, p), PLANE_AT(_SecondTex, p / 2), PLANE_AT(_ThirdTex, p / 2)),\n"
    "                  PLANE_AT(_MainTex, p + ivec2(size.x / 2, 0)));\n"
    "#else\n"
    "    vec2 luma = vec2(uv.x * 0.5, uv.y);\n"
    "#if VIDEO_DECODE_PASS == 1\n"
    "    vec2 chroma = luma;\n"
    "#else\n"
    "    vec2 chroma = uv;\n"
    "#endif\n"
    "    colour = vec4(YCbCrToRGB(MORIX_TEXTURE2D(_MainTex, luma).a, MORIX_TEXTURE2D(_SecondTex, chroma).a,\n"
    "                             MORIX_TEXTURE2D(_ThirdTex, chroma).a),\n"
    "                  MORIX_TEXTURE2D(_MainTex, luma + vec2(0.5, 0.0)).a);\n"
    "#endif\n"
    "#elif VIDEO_DECODE_PASS == 3 || VIDEO_DECODE_PASS == 7\n"
    "    colour = MORIX_TEXTURE2D(_MainTex, uv);\n"
    "#elif VIDEO_DECODE_PASS == 4\n"
    "    colour = vec4(MORIX_TEXTURE2D(_MainTex, vec2(uv.x * 0.5, uv.y)).rgb, MORIX_TEXTURE2D(_MainTex, vec2(uv.x * 0.5 + 0.5, uv.y)).r);\n"
    "#elif VIDEO_DECODE_PASS == 5 || VIDEO_DECODE_PASS == 6\n"
    "#if VIDEO_DECODE_PASS == 6\n"
    "    float lumaScale = 0.5;\n"
    "#else\n"
    "    float lumaScale = 1.0;\n"
    "#endif\n"
    "#ifdef VIDEO_FETCH\n"
    "    ivec2 size = textureSize(_MainTex, 0);\n"
    "    ivec2 colourSize = ivec2(int(float(size.x) * lumaScale), size.y);\n"
    "    ivec2 p = PixelOf(uv, colourSize);\n"
    "    vec2 cbcr = texelFetch(_SecondTex, p / 2, 0).rg;\n"
    "    colour.rgb = YCbCrToRGB(PLANE_AT(_MainTex, p), cbcr.x, cbcr.y);\n"
    "#if VIDEO_DECODE_PASS == 6\n"
    "    colour.a = PLANE_AT(_MainTex, p + ivec2(colourSize.x, 0));\n"
    "#endif\n"
    "#else\n"
    "    vec2 luma = vec2(uv.x * lumaScale, uv.y);\n"
    "    vec2 cbcr = MORIX_TEXTURE2D(_SecondTex, uv).rg;\n"
    "    colour.rgb = YCbCrToRGB(MORIX_TEXTURE2D(_MainTex, luma).a, cbcr.x, cbcr.y);\n"
    "#if VIDEO_DECODE_PASS == 6\n"
    "    colour.a = MORIX_TEXTURE2D(_MainTex, luma + vec2(0.5, 0.0)).a;\n"
    "#endif\n"
    "#endif\n"
    "#endif\n"
    "    SV_Target0 = vec4(colour.rgb, colour.a * _AlphaParam);\n"
    "}\n"
    "#endif\n";

// The constants in YCbCrToRGB hold the offsets and a rounding half of 128. Codes (16, 128, 128)
// sum to 4768 + 52352 - 56992 = 128 for red, and floor(128 / 256) is 0, black; green and blue come
// to 128 as well. Luma 235 gives 65390 for red, and floor(65390 / 256) is 255, white. Codes
// outside the limited range are caught by the clamp.
std::string PassBody(int32_t pass)
{
    // The define leads because the fragment text tests it in #if lines to choose the flip and the
    // body.
    return "#define VIDEO_DECODE_PASS " + std::to_string(pass) + "\n" + GetGLSLBlitVertexStage() + kVideoDecodeFragment;
}

// Sets only the name, description and type; the default vector stays as SerializedProperty
// initialises it.
SerializedProperty MakeVectorProperty(const char* name, const char* description)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyVector;
    return property;
}
} // namespace

const char* GetVideoDecodeShaderPassName(int32_t pass) { return pass >= 0 && pass < kVideoDecodeShaderPassCount ? kPassNames[pass] : ""; }

std::string GetVideoDecodeProgramText(int32_t pass, GfxDeviceRenderer renderer)
{
    // Without this check an index such as 8 would still give a text, but one that matches no
    // branch and draws plain black.
    if (pass < 0 || pass >= kVideoDecodeShaderPassCount)
        return std::string();
    return MakeGLSLProgramText(renderer, kVideoDecodePrecision, PassBody(pass));
}

std::string GetVideoDecodeProgramBody(int32_t pass)
{
    return pass >= 0 && pass < kVideoDecodeShaderPassCount ? PassBody(pass) : std::string();
}

// Starts from a one-pass asset built with pass 0 and widens it to all passes, so the settings the
// helper chose are shared by each pass unless overridden here.
ShaderAssetDesc MakeVideoDecodeShaderAsset()
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kVideoDecodeShaderName, PassBody(0), kVideoDecodeChannels, kVideoDecodePrecision);
    std::vector<GLSLProgramVariant> variants(kVideoDecodeShaderPassCount);
    for (int32_t pass = 0; pass < kVideoDecodeShaderPassCount; ++pass)
    {
        // Variant n holds pass n. Passes 1 and 2 differ only in the sampled branch, where chroma
        // is read at the halved or the full x coordinate; with texel fetches the index is absolute
        // and their code is the same. Alpha comes from the right half of the luma plane: in a
        // plane 640 wide the colour is 320 wide, and pixel 10 takes its alpha from texel 330.
        variants[pass].body = PassBody(pass);
        variants[pass].channels = kVideoDecodeChannels;
    }
    shader.blobs = PackGLSLPrograms(variants, kVideoDecodePrecision);
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    // A copy rather than a reference, since growing m_Passes can move its elements.
    const SerializedPass first = subShader.m_Passes[0];
    for (int32_t pass = 1; pass < kVideoDecodeShaderPassCount; ++pass)
        subShader.m_Passes.push_back(first);
    for (int32_t pass = 0; pass < kVideoDecodeShaderPassCount; ++pass)
    {
        SerializedPass& serialized = subShader.m_Passes[pass];
        // The clones carry the sub-programs of the first pass. Clearing them, in pass 0 too,
        // leaves each pass with just the variant added next.
        for (auto& program : serialized.m_Programs)
            program.m_SubPrograms.clear();
        AddGLSLBlobVariant(serialized, static_cast<uint32_t>(pass));
        // The name is kept both on the pass and in its state, so the two are set together.
        serialized.m_Name = kPassNames[pass];
        serialized.m_State.m_Name = kPassNames[pass];
    }
    // The composite lays the frame over what the camera drew. Its depth places the camera planes:
    // the far plane, drawn after the opaque pass at the far depth, shows only where the scene
    // left the background; the near plane, drawn before it at the near depth, hides what the
    // opaque pass draws behind it.
    SerializedShaderState& composite = subShader.m_Passes[kCompositePass].m_State;
    composite.zTest.val = float(kGfxCompareLessEqual);
    composite.zWrite.val = 1.0f;
    // The shader's output alpha is already scaled by _AlphaParam, so an opaque frame at 0.25
    // contributes a quarter of the colour and the target three quarters.
    composite.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
    composite.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
    // With a source factor of one an opaque target stays opaque: 0.25 + 0.75 * 1 = 1, where the
    // source alpha factor would give 0.0625 + 0.75 = 0.8125.
    composite.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
    composite.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    auto& props = shader.parsedForm.m_PropInfo.m_Props;
    props.push_back(MakeTextureProperty("_MainTex", "Luma or colour", "white"));
    props.push_back(MakeTextureProperty("_SecondTex", "Cb or CbCr", "grey"));
    props.push_back(MakeTextureProperty("_ThirdTex", "Cr", "grey"));
    // The default of 1 leaves each pass's alpha unchanged.
    props.push_back(MakeFloatProperty("_AlphaParam", "Alpha", 1.0f));
    props.push_back(MakeVectorProperty("_RightEyeUVOffset", "Right eye offset"));
    return shader;
}
} // namespace morix
