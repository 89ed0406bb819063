/*
 * Builds the two UI canvas shader assets from one pair of GLSL stage texts. MakeUIShaderAsset does
 * all the work, and the two public functions only choose the name and whether the separate alpha
 * texture is compiled in. Features are switched by #define lines put in front of the shared text,
 * so a change to a stage reaches both assets and both of their variants. The pass state is filled
 * in last, on the single pass that the one-pass helper made.
 */
#include "Tools/BuiltinShaders/UIShaders.h"

#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kUIPrecision{"mediump", "highp"};

// Position, colour and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kUIChannels = (1u << 0) | (1u << 2) | (1u << 3);

// The canvas's vertices are in canvas space: the clip rectangle compares the position as read.
const char kUIVertexStage[] = "#ifdef VERTEX\n"
                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                              "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                              "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                              "uniform mat4 morix_ObjectToWorld;\n"
                              "uniform mat4 morix_MatrixVP;\n"
                              "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                              "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                              "MORIX_VARYING_OUT vec2 vs_TEXCOORD1;\n"
                              "void main()\n"
                              "{\n"
                              "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                              "    vs_COLOR0 = in_COLOR0;\n"
                              "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                              "    vs_TEXCOORD1 = in_POSITION0.xy;\n"
                              "}\n"
                              "#endif\n";

// Both step() products include the edges: with _ClipRect (0, 0, 100, 50), position (100, 20) gives
// inside (1, 1) and keeps its alpha, while (101, 20) gives (0, 1) and alpha 0. The position and
// the rectangle are marked highp because the stage's default is mediump on ES; a 16-bit float
// moves in whole units from 1024 up, which would make the clip edge jump. The alpha texel replaces
// texel.a before _TextureSampleAdd is added, so the addition affects it too.
const char kUIFragmentStage[] = "#ifdef FRAGMENT\n"
                                "#ifdef GL_ES\n"
                                "precision mediump float;\n"
                                "#endif\n"
                                "uniform sampler2D _MainTex;\n"
                                "#ifdef MORIX_UI_ETC1\n"
                                "uniform sampler2D _AlphaTex;\n"
                                "#endif\n"
                                "uniform vec4 _TextureSampleAdd;\n"
                                "uniform highp vec4 _ClipRect;\n"
                                "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                                "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                "MORIX_VARYING_IN highp vec2 vs_TEXCOORD1;\n"
                                "MORIX_FRAGMENT_OUTPUT\n"
                                "void main()\n"
                                "{\n"
                                "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                "#ifdef MORIX_UI_ETC1\n"
                                "    texel.a = MORIX_TEXTURE2D(_AlphaTex, vs_TEXCOORD0).r;\n"
                                "#endif\n"
                                "    vec4 color = (texel + _TextureSampleAdd) * vs_COLOR0;\n"
                                "#ifdef MORIX_UI_CLIP_RECT\n"
                                "    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);\n"
                                "    color.a *= inside.x * inside.y;\n"
                                "#endif\n"
                                "    SV_Target0 = color;\n"
                                "}\n"
                                "#endif\n";

ShaderAssetDesc MakeUIShaderAsset(const char* name, bool etc1)
{
    // The define has to come before the stages, since the preprocessor tests it further down the
    // same text.
    const std::string body = std::string(etc1 ? "#define MORIX_UI_ETC1\n" : "") + kUIVertexStage + kUIFragmentStage;
    ShaderAssetDesc shader = MakeOnePassShaderAsset(name, body, kUIChannels, kUIPrecision);
    // Variant 1 clips by the rectangle.
    std::vector<GLSLProgramVariant> variants(2);
    for (GLSLProgramVariant& variant : variants)
    {
        // Both variants start from the same body and channels, so they differ only in the clip
        // define and the keyword set below.
        variant.body = body;
        variant.channels = kUIChannels;
    }
    // The clip define goes in front of the whole body, so in the ETC1 asset this variant carries
    // both defines.
    variants[1].body = "#define MORIX_UI_CLIP_RECT\n" + body;
    variants[1].keywords = {"MORIX_UI_CLIP_RECT"};
    // This replaces the blobs of the asset returned by the helper. Variant 0 is packed from the
    // same body, channels and precision that the helper was given.
    shader.blobs = PackGLSLPrograms(variants, kUIPrecision);
    // The 1 is the index of the clip variant in `variants`; reordering that vector means changing
    // this number as well.
    AddGLSLBlobVariant(OnePassOf(shader), 1);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Sprite Texture", "white"));
    // Only the ETC1 text declares the _AlphaTex sampler, so the property is listed for that form
    // alone.
    if (etc1)
        shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_AlphaTex", "Alpha Texture", "white"));
    shader.parsedForm.m_SubShaders[0].m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID("Transparent");
    SerializedPass& pass = OnePassOf(shader);
    // Undeclared, so read from the global values at every apply.
    pass.m_State.zTest.name = FastPropertyName("morix_GUIZTestMode");
    pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
    // Alpha has its own source factor so that coverage builds up: source alpha 0.5 over target
    // alpha 0.5 gives 0.5 + 0.5 * 0.5 = 0.75, where the colour's factor would give 0.25 + 0.25 =
    // 0.5.
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    return shader;
}
} // namespace

ShaderAssetDesc MakeUIDefaultShaderAsset() { return MakeUIShaderAsset(kUIDefaultShaderName, false); }

ShaderAssetDesc MakeUIDefaultETC1ShaderAsset() { return MakeUIShaderAsset(kUIDefaultETC1ShaderName, true); }
} // namespace morix
