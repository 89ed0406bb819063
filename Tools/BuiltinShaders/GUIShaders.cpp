/*
 * Builds the GUI shaders that draw a texture through a clip mask, either as single program texts
 * or as complete assets. The kinds share one vertex stage, which derives the mask coordinate from
 * the transformed position, and differ in how the fragment stage combines texture and colour. Both
 * entry points check the kind first and join the same two stages, so a text request and an asset
 * agree on the source. The asset then gets its queue tag, depth test and blending on top of the
 * one-pass base.
 */
#include "Tools/BuiltinShaders/GUIShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kGUIPrecision{"highp", "highp"};

// Position, colour and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kGUIChannels = (1u << 0) | (1u << 2) | (1u << 3);

// Indexed directly by the kind's value, so the order of the names has to follow the enum.
constexpr const char* kGUIShaderNames[kGUIShaderCount] = {"Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText",
                                                 "Hidden/Internal-GUITextureBlit"};

// Guards each lookup in the name table. The lower bound matters as well as the upper, since a
// negative value cast to the enum would index before the array.
bool IsGUIShaderKind(GUIShaderKind kind) { return kind >= 0 && kind < kGUIShaderCount; }

// The mask coordinate comes from the position after the object matrix but before the
// view-projection, so the clip matrix has to map that space to 0..1 over the mask.
const char kGUIVertexStage[] = "#ifdef VERTEX\n"
                            "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                            "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                            "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                            "uniform mat4 morix_ObjectToWorld;\n"
                            "uniform mat4 morix_MatrixVP;\n"
                            "uniform mat4 morix_GUIClipTextureMatrix;\n"
                            "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                            "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                            "MORIX_VARYING_OUT vec2 vs_TEXCOORD1;\n"
                            "void main()\n"
                            "{\n"
                            "    vec4 gui = morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);\n"
                            "    gl_Position = morix_MatrixVP * gui;\n"
                            "    vs_COLOR0 = in_COLOR0;\n"
                            "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                            "    vs_TEXCOORD1 = (morix_GUIClipTextureMatrix * vec4(gui.xy, 0.0, 1.0)).xy;\n"
                            "}\n"
                            "#endif\n";

// The texture clip kind multiplies the whole texel by the vertex colour. The other two take their
// colour from the vertex and _Color and use only the texel's alpha, and they get identical text.
// The mask then scales alpha alone: a vertex alpha of 1, a _Color alpha of 0.5, a texel alpha of
// 0.5 and a mask alpha of 0.5 give 0.125. Outside the mask the alpha is 0, so the asset's blending
// leaves the target unchanged there.
std::string GUIFragmentStage(GUIShaderKind kind)
{
    std::string stage = "#ifdef FRAGMENT\n"
                        "#ifdef GL_ES\n"
                        "precision highp float;\n"
                        "#endif\n"
                        "uniform sampler2D _MainTex;\n"
                        "uniform sampler2D _GUIClipTexture;\n";
    // Declared under the same condition as its use below; the two tests on the kind have to stay
    // in agreement.
    if (kind != kGUIShaderTextureClip)
        stage += "uniform vec4 _Color;\n";
    stage += "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
             "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
             "MORIX_VARYING_IN vec2 vs_TEXCOORD1;\n"
             "MORIX_FRAGMENT_OUTPUT\n"
             "void main()\n"
             "{\n"
             "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n";
    if (kind == kGUIShaderTextureClip)
        stage += "    vec4 color = texel * vs_COLOR0;\n";
    else
        stage += "    vec4 color = vs_COLOR0 * _Color;\n"
                 "    color.a *= texel.a;\n";
    // Written so that a not-a-number coordinate fails the test and counts as outside.
    stage += "    bool inside = vs_TEXCOORD1.x >= 0.0 && vs_TEXCOORD1.x <= 1.0 && vs_TEXCOORD1.y >= 0.0 && vs_TEXCOORD1.y <= 1.0;\n"
             "    color.a *= inside ? MORIX_TEXTURE2D(_GUIClipTexture, vs_TEXCOORD1).a : 0.0;\n"
             "    SV_Target0 = color;\n"
             "}\n"
             "#endif\n";
    return stage;
}
} // namespace

const char* GetGUIShaderName(GUIShaderKind kind) { return IsGUIShaderKind(kind) ? kGUIShaderNames[kind] : nullptr; }

// Gives the full text for one renderer, with the prelude settings the asset is also built with. A
// kind outside the range gives an empty string.
std::string GetGUIShaderProgramText(GUIShaderKind kind, GfxDeviceRenderer renderer)
{
    return IsGUIShaderKind(kind) ? MakeGLSLProgramText(renderer, kGUIPrecision, kGUIVertexStage + GUIFragmentStage(kind)) : std::string();
}

ShaderAssetDesc MakeGUIShaderAsset(GUIShaderKind kind)
{
    ShaderAssetDesc shader;
    // Returns the default-constructed asset, and has to run before the name table is indexed.
    if (!IsGUIShaderKind(kind))
        return shader;
    shader = MakeOnePassShaderAsset(kGUIShaderNames[kind], kGUIVertexStage + GUIFragmentStage(kind), kGUIChannels, kGUIPrecision);
    // The only property declared here. _Color, the mask texture and the clip matrix get no default
    // from this asset and must be supplied from outside.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Texture", "white"));
    shader.parsedForm.m_SubShaders[0].m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID("Transparent");
    SerializedPass& pass = OnePassOf(shader);
    // Undeclared, so read from the global values at every apply.
    pass.m_State.zTest.name = FastPropertyName("morix_GUIZTestMode");
    pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
    pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
    // Alpha uses a source factor of one so that coverage builds up correctly in the target: 0.5
    // drawn over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75. The source-alpha factor used for colour would
    // give 0.5 here and leave the target too transparent.
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    return shader;
}
} // namespace morix
