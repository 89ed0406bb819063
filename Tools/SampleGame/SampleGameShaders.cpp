#include "Tools/SampleGame/SampleGameShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
// The programs write their output at medium precision; ES 2's shadow map is read at high.
constexpr GLSLPreludePrecision kPrecision{"mediump", "highp"};

// Vertex channels (position 0, normal 1, colour 2, first texture coordinates 3) as a mask.
constexpr uint32_t kChannelPosition = 1u << 0;
constexpr uint32_t kChannelNormal = 1u << 1;
constexpr uint32_t kChannelColor = 1u << 2;
constexpr uint32_t kChannelTexCoord0 = 1u << 3;

constexpr const char kFragmentPrecision[] = "#ifdef GL_ES\nprecision mediump float;\n#endif\n";

const std::string kErrorProgram = std::string("#ifdef VERTEX\n"
                                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                              "uniform mat4 morix_ObjectToWorld;\n"
                                              "uniform mat4 morix_MatrixVP;\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                                              "}\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n") +
                                  kFragmentPrecision +
                                  "MORIX_FRAGMENT_OUTPUT\n"
                                  "void main()\n"
                                  "{\n"
                                  "    SV_Target0 = vec4(1.0, 0.0, 1.0, 1.0);\n"
                                  "}\n"
                                  "#endif\n";

const std::string kClearProgram = std::string("#ifdef VERTEX\n"
                                              "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                              "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                                              "uniform mat4 morix_ObjectToWorld;\n"
                                              "uniform mat4 morix_MatrixVP;\n"
                                              "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                                              "void main()\n"
                                              "{\n"
                                              "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                                              "    vs_COLOR0 = in_COLOR0;\n"
                                              "}\n"
                                              "#endif\n"
                                              "#ifdef FRAGMENT\n") +
                                  kFragmentPrecision +
                                  "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                                  "MORIX_FRAGMENT_OUTPUT\n"
                                  "void main()\n"
                                  "{\n"
                                  "    SV_Target0 = vs_COLOR0;\n"
                                  "}\n"
                                  "#endif\n";

// The vertex stage of the two lit shaders: the normal goes to world space by the inverse world
// matrix from the right (its transpose); the first uv takes "_MainTex"'s scale and offset. With
// "SHADOWS_DEPTH" defined the stage also hands on the point in the light's shadow map
// ("morix_WorldToShadow0" of the world position). Ends where the fragment stage begins.
const std::string kLitVertexStage = std::string(
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
    "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
    "uniform mat4 morix_ObjectToWorld;\n"
    "uniform mat4 morix_WorldToObject;\n"
    "uniform mat4 morix_MatrixVP;\n"
    "uniform vec4 _MainTex_ST;\n"
    "MORIX_VARYING_OUT vec3 vs_NORMAL0;\n"
    "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform mat4 morix_WorldToShadow0;\n"
    "MORIX_VARYING_OUT highp vec4 vs_SHADOWCOORD0;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    vec4 world = morix_ObjectToWorld * in_POSITION0;\n"
    "    gl_Position = morix_MatrixVP * world;\n"
    "    vs_NORMAL0 = (vec4(in_NORMAL0, 0.0) * morix_WorldToObject).xyz;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "    vs_SHADOWCOORD0 = morix_WorldToShadow0 * world;\n"
    "#endif\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n");

const std::string kDiffuseProgram = kLitVertexStage +
                                    kFragmentPrecision +
                                    "uniform vec4 _Color;\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform vec4 _WorldSpaceLightPos0;\n"
                                    "uniform vec4 _LightColor0;\n"
                                    "uniform vec4 glstate_lightmodel_ambient;\n"
                                    "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                    "    float lambert = max(dot(normalize(vs_NORMAL0), normalize(_WorldSpaceLightPos0.xyz)), 0.0);\n"
                                    "    vec3 light = _LightColor0.rgb * lambert + glstate_lightmodel_ambient.rgb;\n"
                                    "    SV_Target0 = vec4(albedo.rgb * light, albedo.a);\n"
                                    "}\n"
                                    "#endif\n";

// The lit, textured shader of the drawn scene: the texture times "_Color", lit by the main
// directional light and by the ambient light of the scene's probe, read from its spherical
// harmonics constants (the linear terms with the constant, then the quadratic terms). With
// "SHADOWS_DEPTH" the light's share is scaled by "_LightShadowData".x (1 - the shadow's
// strength) where the shadow map holds a nearer depth than the point's; the point's depth is
// held to 1 at most, so that points past the map's far plane compare as a fixed-point depth
// map compares them.
const std::string kLitTexturedProgram = kLitVertexStage +
                                        kFragmentPrecision +
                                        "uniform vec4 _Color;\n"
                                        "uniform sampler2D _MainTex;\n"
                                        "uniform vec4 _WorldSpaceLightPos0;\n"
                                        "uniform vec4 _LightColor0;\n"
                                        "uniform vec4 morix_SHAr;\n"
                                        "uniform vec4 morix_SHAg;\n"
                                        "uniform vec4 morix_SHAb;\n"
                                        "uniform vec4 morix_SHBr;\n"
                                        "uniform vec4 morix_SHBg;\n"
                                        "uniform vec4 morix_SHBb;\n"
                                        "uniform vec4 morix_SHC;\n"
                                        "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                        "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                        "#ifdef SHADOWS_DEPTH\n"
                                        "uniform vec4 _LightShadowData;\n"
                                        "uniform MORIX_SHADOW_SAMPLER _ShadowMapTexture;\n"
                                        "MORIX_VARYING_IN highp vec4 vs_SHADOWCOORD0;\n"
                                        "#endif\n"
                                        "MORIX_FRAGMENT_OUTPUT\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vec3 n = normalize(vs_NORMAL0);\n"
                                        "    vec4 n1 = vec4(n, 1.0);\n"
                                        "    vec4 n2 = n.xyzz * n.yzzx;\n"
                                        "    vec3 ambient = vec3(dot(morix_SHAr, n1), dot(morix_SHAg, n1), dot(morix_SHAb, n1));\n"
                                        "    ambient += vec3(dot(morix_SHBr, n2), dot(morix_SHBg, n2), dot(morix_SHBb, n2));\n"
                                        "    ambient += morix_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
                                        "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                        "    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                                        "#ifdef SHADOWS_DEPTH\n"
                                        "    highp vec3 shadowPoint = vs_SHADOWCOORD0.xyz / vs_SHADOWCOORD0.w;\n"
                                        "    shadowPoint.z = min(shadowPoint.z, 1.0);\n"
                                        "    float lit = MORIX_SAMPLE_SHADOW(_ShadowMapTexture, shadowPoint);\n"
                                        "    lambert *= mix(_LightShadowData.x, 1.0, lit);\n"
                                        "#endif\n"
                                        "    vec3 light = max(ambient, vec3(0.0)) + _LightColor0.rgb * lambert;\n"
                                        "    SV_Target0 = vec4(albedo.rgb * light, albedo.a);\n"
                                        "}\n"
                                        "#endif\n";

// The shadow caster of the lit shader: depth only. The point moves in along its normal by the
// normal bias ("morix_LightShadowBias".z, scaled by the sine of the angle to the light), then away
// from the light by the depth bias (".x", in clip space), so that lit surfaces do not shadow
// themselves.
const std::string kShadowCasterProgram = std::string("#ifdef VERTEX\n"
                                                     "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                                     "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
                                                     "uniform mat4 morix_ObjectToWorld;\n"
                                                     "uniform mat4 morix_WorldToObject;\n"
                                                     "uniform mat4 morix_MatrixVP;\n"
                                                     "uniform vec4 _WorldSpaceLightPos0;\n"
                                                     "uniform vec4 morix_LightShadowBias;\n"
                                                     "void main()\n"
                                                     "{\n"
                                                     "    vec4 world = morix_ObjectToWorld * in_POSITION0;\n"
                                                     "    if (morix_LightShadowBias.z != 0.0)\n"
                                                     "    {\n"
                                                     "        vec3 n = normalize((vec4(in_NORMAL0, 0.0) * morix_WorldToObject).xyz);\n"
                                                     "        vec3 l = normalize(_WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w);\n"
                                                     "        float cosine = dot(n, l);\n"
                                                     "        float sine = sqrt(max(1.0 - cosine * cosine, 0.0));\n"
                                                     "        world.xyz -= n * (morix_LightShadowBias.z * sine);\n"
                                                     "    }\n"
                                                     "    vec4 clip = morix_MatrixVP * world;\n"
                                                     "    clip.z += morix_LightShadowBias.x * clip.w;\n"
                                                     "    gl_Position = clip;\n"
                                                     "}\n"
                                                     "#endif\n"
                                                     "#ifdef FRAGMENT\n") +
                                         kFragmentPrecision +
                                         "MORIX_FRAGMENT_OUTPUT\n"
                                         "void main()\n"
                                         "{\n"
                                         "    SV_Target0 = vec4(0.0);\n"
                                         "}\n"
                                         "#endif\n";

// The gradient sky. The sphere is centred on the camera, so the interpolated position of a
// pixel lies on its view ray: normalised, it is the ray's direction whatever the tessellation.
const std::string kSkyboxProgram = std::string("#ifdef VERTEX\n"
                                               "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                               "MORIX_ATTRIBUTE vec3 in_TEXCOORD0;\n"
                                               "uniform mat4 morix_ObjectToWorld;\n"
                                               "uniform mat4 morix_MatrixVP;\n"
                                               "MORIX_VARYING_OUT highp vec3 vs_TEXCOORD0;\n"
                                               "void main()\n"
                                               "{\n"
                                               "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n"
                                               "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
                                               "}\n"
                                               "#endif\n"
                                               "#ifdef FRAGMENT\n") +
                                   kFragmentPrecision +
                                   "uniform vec4 _SkyTopColor;\n"
                                   "uniform vec4 _SkyHorizonColor;\n"
                                   "uniform vec4 _SkyBottomColor;\n"
                                   "MORIX_VARYING_IN highp vec3 vs_TEXCOORD0;\n"
                                   "MORIX_FRAGMENT_OUTPUT\n"
                                   "void main()\n"
                                   "{\n"
                                   "    highp float h = normalize(vs_TEXCOORD0).y;\n"
                                   "    vec3 above = (_SkyTopColor.rgb - _SkyHorizonColor.rgb) * max(h, 0.0);\n"
                                   "    vec3 below = (_SkyBottomColor.rgb - _SkyHorizonColor.rgb) * max(-h, 0.0);\n"
                                   "    SV_Target0 = vec4(_SkyHorizonColor.rgb + above + below, 1.0);\n"
                                   "}\n"
                                   "#endif\n";

const std::string& ProgramOf(SampleShader shader)
{
    switch (shader)
    {
        case SampleShader::kError:
            return kErrorProgram;
        case SampleShader::kClear:
            return kClearProgram;
        case SampleShader::kLitTextured:
        case SampleShader::kLitTexturedShadowed:
            return kLitTexturedProgram;
        case SampleShader::kShadowCaster:
            return kShadowCasterProgram;
        case SampleShader::kSkybox:
            return kSkyboxProgram;
        case SampleShader::kDiffuse:
            break;
    }
    return kDiffuseProgram;
}

std::string ProgramBody(SampleShader shader)
{
    return std::string(shader == SampleShader::kLitTexturedShadowed ? "#define SHADOWS_DEPTH\n" : "") + ProgramOf(shader);
}

PackedShaderBlobs PackProgram(SampleShader shader, uint32_t channels)
{
    return PackGLSLPrograms({GLSLProgramVariant{ProgramBody(shader), {}, channels}}, kPrecision);
}

SerializedSubShader& AddSubShader(SerializedShader& form, const char* renderType)
{
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID(renderType);
    return subShader;
}

ShaderAssetDesc MakeAsset(const char* name)
{
    ShaderAssetDesc shader;
    shader.name = name;
    shader.parsedForm.m_Name = name;
    shader.baked = true;
    return shader;
}
} // namespace

std::string GetSampleShaderProgramText(SampleShader shader, GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kPrecision, ProgramBody(shader));
}

ShaderAssetDesc MakeErrorShaderAsset()
{
    ShaderAssetDesc shader = MakeAsset("Hidden/InternalErrorShader");
    SerializedPass& pass = AddSubShader(shader.parsedForm, "Opaque").m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullOff;
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(SampleShader::kError, kChannelPosition);
    return shader;
}

ShaderAssetDesc MakeClearShaderAsset()
{
    constexpr int32_t kClearColorBit = 1;
    constexpr int32_t kClearDepthBit = 2;
    constexpr int32_t kClearStencilBit = 4;
    constexpr float kStencilReplace = 2.0f;
    ShaderAssetDesc shader = MakeAsset("Hidden/InternalClear");
    SerializedSubShader& subShader = AddSubShader(shader.parsedForm, "Opaque");
    for (int32_t flags = 0; flags < 8; ++flags)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        SerializedShaderState& state = pass.m_State;
        state.culling.val = kGfxCullOff;
        state.zTest.val = kGfxCompareAlways;
        state.zWrite.val = (flags & kClearDepthBit) != 0 ? 1.0f : 0.0f;
        state.rtBlend[0].colMask.val = (flags & kClearColorBit) != 0 ? float(kShaderColorWriteAll) : 0.0f;
        if ((flags & kClearStencilBit) != 0)
        {
            state.stencilRef.val = 0.0f;
            state.stencilReadMask.val = 255.0f;
            state.stencilWriteMask.val = 255.0f;
            for (SerializedStencilOp* op : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
            {
                op->comp.val = kGfxCompareAlways;
                op->pass.val = kStencilReplace;
                op->fail.val = kStencilReplace;
                op->zFail.val = kStencilReplace;
            }
        }
        AddGLSLBlobVariant(pass, 0);
    }
    shader.blobs = PackProgram(SampleShader::kClear, kChannelPosition | kChannelColor);
    return shader;
}

namespace
{
// A shader of one opaque sub-shader with "_Color" and "_MainTex" and one forward-base pass
// running the program.
ShaderAssetDesc MakeTexturedForwardShaderAsset(const char* name, SampleShader program, int32_t lod, const char* passName)
{
    ShaderAssetDesc shader = MakeAsset(name);
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_Type = kSerializedPropertyColor;
    color.m_DefValue[0] = color.m_DefValue[1] = color.m_DefValue[2] = color.m_DefValue[3] = 1.0f;
    shader.parsedForm.m_PropInfo.m_Props.push_back(color);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Description = "Base (RGB)";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    shader.parsedForm.m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader& subShader = AddSubShader(shader.parsedForm, "Opaque");
    subShader.m_LOD = lod;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Name = passName;
    pass.m_State.m_Name = passName;
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullBack;
    pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(program, kChannelPosition | kChannelNormal | kChannelTexCoord0);
    return shader;
}
} // namespace

ShaderAssetDesc MakeDiffuseShaderAsset() { return MakeTexturedForwardShaderAsset(kDiffuseShaderName, SampleShader::kDiffuse, 200, "FORWARD"); }

// The drawn scene's shader: the forward-base pass with its shadowed variant, then the shadow
// caster pass (depth only, back faces culled).
ShaderAssetDesc MakeLitTexturedShaderAsset()
{
    ShaderAssetDesc shader = MakeTexturedForwardShaderAsset(kLitTexturedShaderName, SampleShader::kLitTextured, 100, "FORWARD");
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    AddGLSLBlobVariant(subShader.m_Passes[0], 1);
    SerializedPass& caster = subShader.m_Passes.emplace_back();
    caster.m_Name = "SHADOWCASTER";
    caster.m_State.m_Name = "SHADOWCASTER";
    caster.m_State.zTest.val = kGfxCompareLessEqual;
    caster.m_State.zWrite.val = 1.0f;
    caster.m_State.culling.val = kGfxCullBack;
    caster.m_State.rtBlend[0].colMask.val = 0.0f;
    caster.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ShadowCaster");
    AddGLSLBlobVariant(caster, 2);
    constexpr uint32_t kLitChannels = kChannelPosition | kChannelNormal | kChannelTexCoord0;
    shader.blobs = PackGLSLPrograms({GLSLProgramVariant{ProgramBody(SampleShader::kLitTextured), {}, kLitChannels},
                                     GLSLProgramVariant{ProgramBody(SampleShader::kLitTexturedShadowed), {"SHADOWS_DEPTH"}, kLitChannels},
                                     GLSLProgramVariant{ProgramBody(SampleShader::kShadowCaster), {}, kChannelPosition | kChannelNormal}},
                                    kPrecision);
    return shader;
}

// The sky: one pass without a light mode (drawn on the sky sphere), depth tested against what
// the opaque queue drew, never written; the camera sits inside, so no side is culled.
ShaderAssetDesc MakeSkyboxShaderAsset()
{
    ShaderAssetDesc shader = MakeAsset(kSkyboxShaderName);
    const struct
    {
        const char* name;
        const char* description;
    } colors[] = {{"_SkyTopColor", "Top"}, {"_SkyHorizonColor", "Horizon"}, {"_SkyBottomColor", "Bottom"}};
    for (const auto& entry : colors)
    {
        SerializedProperty color;
        color.m_Name = entry.name;
        color.m_Description = entry.description;
        color.m_Type = kSerializedPropertyColor;
        color.m_DefValue[0] = color.m_DefValue[1] = color.m_DefValue[2] = color.m_DefValue[3] = 1.0f;
        shader.parsedForm.m_PropInfo.m_Props.push_back(color);
    }
    SerializedSubShader& subShader = AddSubShader(shader.parsedForm, "Background");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(SampleShader::kSkybox, kChannelPosition | kChannelTexCoord0);
    return shader;
}
} // namespace morix
