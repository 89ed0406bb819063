#include "Tools/BuiltinShaders/DeferredLightingShaders.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
const char kPrePassLightingShaderName[] = "Hidden/Internal-PrePassLighting";
const char kStencilWriteShaderName[] = "Hidden/Internal-StencilWrite";

namespace
{
constexpr GLSLPreludePrecision kLightingPrecision{"highp", "highp"};

// Position and normal: a quad gives each corner's world point as its normal.
constexpr uint32_t kLightShapeChannels = (1u << 0) | (1u << 1);
constexpr uint32_t kPositionChannel = 1u << 0;

// A quad (drawn in viewport coordinates 0..1) goes straight to clip space just past the near
// plane; a volume mesh through the model and view-projection matrices.
const char kLightVertexStage[] = "#ifdef VERTEX\n"
                                 "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                 "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
                                 "uniform mat4 morix_ObjectToWorld;\n"
                                 "uniform mat4 morix_MatrixVP;\n"
                                 "uniform float _LightAsQuad;\n"
                                 "MORIX_VARYING_OUT vec3 vs_WORLD0;\n"
                                 "MORIX_VARYING_OUT vec4 vs_CLIP0;\n"
                                 "void main()\n"
                                 "{\n"
                                 "    vec4 clip;\n"
                                 "    if (_LightAsQuad > 0.5)\n"
                                 "    {\n"
                                 "        clip = vec4(in_POSITION0.xy * 2.0 - 1.0, -0.9999, 1.0);\n"
                                 "        vs_WORLD0 = in_NORMAL0;\n"
                                 "    }\n"
                                 "    else\n"
                                 "    {\n"
                                 "        vec4 world = morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);\n"
                                 "        clip = morix_MatrixVP * world;\n"
                                 "        vs_WORLD0 = world.xyz;\n"
                                 "    }\n"
                                 "    gl_Position = clip;\n"
                                 "    vs_CLIP0 = clip;\n"
                                 "}\n"
                                 "#endif\n";

const char kLightFragmentStage[] =
    "#ifdef FRAGMENT\n"
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "#endif\n"
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "uniform sampler2D _CameraNormalsTexture;\n"
    "uniform vec4 _ZBufferParams;\n"
    "uniform vec4 _WorldSpaceCameraPos;\n"
    "uniform mat4 morix_WorldToCamera;\n"
    "uniform vec4 _LightPos;\n"
    "uniform vec4 _LightDir;\n"
    "uniform vec4 _LightColor;\n"
    "uniform mat4 morix_WorldToLight;\n"
    "uniform vec4 _LightShadowData;\n"
    "#if defined(SHADOWS_SCREEN)\n"
    "uniform sampler2D _ShadowMapTexture;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "uniform MORIX_SHADOW_SAMPLER _ShadowMapTexture;\n"
    "uniform mat4 morix_WorldToShadow0;\n"
    "#elif defined(SHADOWS_CUBE)\n"
    "#if __VERSION__ < 130\n"
    "#define MORIX_TEXTURECUBE textureCube\n"
    "#else\n"
    "#define MORIX_TEXTURECUBE texture\n"
    "#endif\n"
    "uniform highp samplerCube _ShadowMapTexture;\n"
    "uniform vec4 _LightPositionRange;\n"
    "uniform vec4 _LightProjectionParams;\n"
    "#endif\n"
    "MORIX_VARYING_IN vec3 vs_WORLD0;\n"
    "MORIX_VARYING_IN vec4 vs_CLIP0;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "void main()\n"
    "{\n"
    "    vec2 uv = vs_CLIP0.xy / vs_CLIP0.w * 0.5 + 0.5;\n"
    "    float d = MORIX_TEXTURE2D(_CameraDepthTexture, uv).r;\n"
    // The pixel's point along the ray through the shape, at the eye depth the buffer holds.
    "    vec3 ray = vs_WORLD0 - _WorldSpaceCameraPos.xyz;\n"
    "    vec3 forward = vec3(morix_WorldToCamera[0][2], morix_WorldToCamera[1][2], morix_WorldToCamera[2][2]);\n"
    "    float eye = 1.0 / (_ZBufferParams.z * d + _ZBufferParams.w);\n"
    "    vec3 p = _WorldSpaceCameraPos.xyz + ray * (eye / abs(dot(forward, ray)));\n"
    "    vec3 n = normalize(MORIX_TEXTURE2D(_CameraNormalsTexture, uv).xyz * 2.0 - 1.0);\n"
    "    float atten = 1.0;\n"
    "#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)\n"
    "    vec3 l = -_LightDir.xyz;\n"
    "#else\n"
    "    vec3 toLight = _LightPos.xyz - p;\n"
    "    float q = dot(toLight, toLight) * _LightPos.w;\n"
    "    atten = max(0.0, 1.0 - q) / (1.0 + 25.0 * q);\n"
    "    vec3 l = normalize(toLight);\n"
    "#if defined(SPOT)\n"
    "    vec4 coord = morix_WorldToLight * vec4(p, 1.0);\n"
    "    vec2 cone = coord.xy / coord.w * 2.0 - 1.0;\n"
    "    atten *= (dot(-toLight, _LightDir.xyz) > 0.0 && dot(cone, cone) <= 1.0) ? 1.0 : 0.0;\n"
    "#endif\n"
    "#endif\n"
    "#if defined(SHADOWS_SCREEN)\n"
    "    atten *= MORIX_TEXTURE2D(_ShadowMapTexture, uv).r;\n"
    "#elif defined(SHADOWS_DEPTH)\n"
    "    vec4 shadow = morix_WorldToShadow0 * vec4(p, 1.0);\n"
    "    float lit = MORIX_SAMPLE_SHADOW(_ShadowMapTexture, shadow.xyz / shadow.w);\n"
    "    atten *= mix(_LightShadowData.x, 1.0, lit);\n"
    "#elif defined(SHADOWS_CUBE)\n"
    // The cube holds the nearest caster's distance over the range; the point's own is taken a
    // little nearer so that a caster's surface does not shadow itself.
    "    vec3 fromLight = p - _LightPositionRange.xyz;\n"
    "    float mine = length(fromLight) * _LightPositionRange.w * _LightProjectionParams.w;\n"
    "    float nearest = MORIX_TEXTURECUBE(_ShadowMapTexture, fromLight).r;\n"
    "    atten *= mix(_LightShadowData.x, 1.0, mine < nearest ? 1.0 : 0.0);\n"
    "#endif\n"
    "    vec3 light = _LightColor.rgb * max(0.0, dot(n, l)) * atten;\n"
    "#ifdef LIGHT_BUFFER_LDR\n"
    "    SV_Target0 = vec4(exp2(-light), 1.0);\n"
    "#else\n"
    "    SV_Target0 = vec4(light, 0.0);\n"
    "#endif\n"
    "}\n"
    "#endif\n";

const char kStencilVertexStage[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                   "}\n"
                                   "#endif\n";

const char kStencilFragmentStage[] = "#ifdef FRAGMENT\n"
                                     "MORIX_FRAGMENT_OUTPUT\n"
                                     "void main()\n"
                                     "{\n"
                                     "    SV_Target0 = vec4(0.0);\n"
                                     "}\n"
                                     "#endif\n";

// The variants of one lighting pass: a light type, with or without its shadow kind.
struct LightVariantRow
{
    const char* type;
    const char* shadows;
};

constexpr LightVariantRow kLightVariants[] = {
    {"DIRECTIONAL", nullptr}, {"DIRECTIONAL", "SHADOWS_SCREEN"}, {"SPOT", nullptr},
    {"SPOT", "SHADOWS_DEPTH"},  {"POINT", nullptr},              {"POINT", "SHADOWS_CUBE"}, {"DIRECTIONAL_COOKIE", nullptr},
    {"POINT_COOKIE", nullptr},
};

std::string LightVariantBody(const LightVariantRow& row, bool ldr)
{
    std::string defines = std::string("#define ") + row.type + "\n";
    if (row.shadows != nullptr)
        defines += std::string("#define ") + row.shadows + "\n";
    if (ldr)
        defines += "#define LIGHT_BUFFER_LDR\n";
    return defines + kLightVertexStage + kLightFragmentStage;
}

void SetBlend(SerializedPass& pass, ShaderBlendFactor source, ShaderBlendFactor destination)
{
    pass.m_State.rtBlend[0].srcBlend.val = float(source);
    pass.m_State.rtBlend[0].destBlend.val = float(destination);
    pass.m_State.rtBlend[0].srcBlendAlpha.val = float(source);
    pass.m_State.rtBlend[0].destBlendAlpha.val = float(destination);
}
} // namespace

ShaderAssetDesc MakePrePassLightingShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kPrePassLightingShaderName;
    shader.parsedForm.m_Name = kPrePassLightingShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    std::vector<GLSLProgramVariant> variants;
    uint32_t index = 0;
    // Pass 0 (LDR): exp2(-light) multiplied in; pass 1 (HDR): the light added.
    for (const bool ldr : {true, false})
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_State.zTest.val = kGfxCompareLessEqual;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = kGfxCullBack;
        if (ldr)
            SetBlend(pass, kShaderBlendDestColor, kShaderBlendZero);
        else
            SetBlend(pass, kShaderBlendOne, kShaderBlendOne);
        for (const LightVariantRow& row : kLightVariants)
        {
            GLSLProgramVariant& variant = variants.emplace_back();
            variant.body = LightVariantBody(row, ldr);
            variant.keywords.push_back(row.type);
            if (row.shadows != nullptr)
                variant.keywords.push_back(row.shadows);
            variant.channels = kLightShapeChannels;
            AddGLSLBlobVariant(pass, index++);
        }
    }
    shader.blobs = PackGLSLPrograms(variants, kLightingPrecision);
    return shader;
}

ShaderAssetDesc MakeStencilWriteShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kStencilWriteShaderName;
    shader.parsedForm.m_Name = kStencilWriteShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    pass.m_State.rtBlend[0].colMask.val = 0.0f;
    AddGLSLBlobVariant(pass, 0);
    std::vector<GLSLProgramVariant> variants(1);
    variants[0].body = std::string(kStencilVertexStage) + kStencilFragmentStage;
    variants[0].channels = kPositionChannel;
    shader.blobs = PackGLSLPrograms(variants, kLightingPrecision);
    return shader;
}
} // namespace morix
