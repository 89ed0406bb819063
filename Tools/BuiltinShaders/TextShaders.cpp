/*
 * Builds the asset of the text shader from one GLSL string that holds both stages.
 * MakeTextShaderAsset hands the string, its channel mask and its precisions to the one-pass
 * helper, then adds to the returned description the property, queue tag, depth test and blend
 * factors. State not set here, such as culling and depth writes, stays as the helper left it.
 */
#include "Tools/BuiltinShaders/TextShaders.h"

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// Bits 0, 2 and 3 give 13; the mask has to agree with the in_ attributes the vertex stage
// declares, so a new attribute needs its bit as well.
constexpr GLSLPreludePrecision kTextPrecision{"mediump", "highp"};

// Position, colour and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kTextChannels = (1u << 0) | (1u << 2) | (1u << 3);

// The texel's rgb is never read, so a font texture that samples as (0, 0, 0, a) still gives
// coloured text: vertex alpha 0.8 over coverage 0.5 comes out as 0.4. The position's w is replaced
// by 1.
const char kTextProgram[] = "#ifdef VERTEX\n"
                            "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                            "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                            "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                            "uniform mat4 morix_ObjectToWorld;\n"
                            "uniform mat4 morix_MatrixVP;\n"
                            "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                            "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                            "void main()\n"
                            "{\n"
                            "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                            "    vs_COLOR0 = in_COLOR0;\n"
                            "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                            "}\n"
                            "#endif\n"
                            "#ifdef FRAGMENT\n"
                            "#ifdef GL_ES\n"
                            "precision mediump float;\n"
                            "#endif\n"
                            "uniform sampler2D _MainTex;\n"
                            "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                            "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                            "MORIX_FRAGMENT_OUTPUT\n"
                            "void main()\n"
                            "{\n"
                            "    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0).a);\n"
                            "}\n"
                            "#endif\n";
} // namespace

ShaderAssetDesc MakeTextShaderAsset()
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kTextShaderName, kTextProgram, kTextChannels, kTextPrecision);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Font Texture", "white"));
    shader.parsedForm.m_SubShaders[0].m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID("Transparent");
    // A reference into the description, so the state set below is part of what is returned.
    SerializedPass& pass = OnePassOf(shader);
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
    // Alpha has its own source factor, One: text of alpha 0.5 over an opaque target leaves 0.5 + 1
    // × 0.5 = 1, where the colour's factor would leave 0.25 + 0.5 = 0.75.
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    return shader;
}
} // namespace morix
