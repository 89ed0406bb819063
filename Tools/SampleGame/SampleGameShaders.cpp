#include "Tools/SampleGame/SampleGameShaders.h"

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceRenderer.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/LightFalloffShaderPart.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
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

// The object's world matrix and its inverse (MORIX_OBJECT_TO_WORLD, MORIX_WORLD_TO_OBJECT): the
// draw's, or under "INSTANCING_ON" the instance's, from the "MorixInstancing_PerDraw0" block
// (declared with two elements: the device compiles the size each draw needs), indexed by the
// draw's base instance plus the instance index.
const std::string kWorldMatrices =
    "#ifdef INSTANCING_ON\n"
    "#ifndef MORIX_RUNTIME_INSTANCING_ARRAY_SIZE\n"
    "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE 2\n"
    "#endif\n"
    "struct InstanceData\n"
    "{\n"
    "    mat4 morix_ObjectToWorldArray;\n"
    "    mat4 morix_WorldToObjectArray;\n"
    "};\n"
    "layout(std140) uniform MorixInstancing_PerDraw0\n"
    "{\n"
    "    InstanceData morix_Instances[MORIX_RUNTIME_INSTANCING_ARRAY_SIZE];\n"
    "};\n"
    "uniform float morix_BaseInstanceID;\n"
    "#define MORIX_OBJECT_TO_WORLD morix_Instances[int(morix_BaseInstanceID) + gl_InstanceID].morix_ObjectToWorldArray\n"
    "#define MORIX_WORLD_TO_OBJECT morix_Instances[int(morix_BaseInstanceID) + gl_InstanceID].morix_WorldToObjectArray\n"
    "#else\n"
    "uniform mat4 morix_ObjectToWorld;\n"
    "uniform mat4 morix_WorldToObject;\n"
    "#define MORIX_OBJECT_TO_WORLD morix_ObjectToWorld\n"
    "#define MORIX_WORLD_TO_OBJECT morix_WorldToObject\n"
    "#endif\n";

// The vertex stage of the two lit shaders: the normal goes to world space by the inverse world
// matrix from the right (its transpose); the first uv takes "_MainTex"'s scale and offset. With
// "SHADOWS_DEPTH" defined the stage also hands on the point in the light's shadow map
// ("morix_WorldToShadow0" of the world position); every variant hands on the world position (the
// additive lights, the cube map and the proxy volume read it). Ends where the fragment stage begins.
const std::string kLitVertexStage = std::string(
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
    "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n") +
    kWorldMatrices + std::string(
    "uniform mat4 morix_MatrixVP;\n"
    "uniform vec4 _MainTex_ST;\n"
    "MORIX_VARYING_OUT vec3 vs_NORMAL0;\n"
    "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_OUT highp vec3 vs_WORLD0;\n"
    "#ifdef SHADOWS_DEPTH\n"
    "uniform mat4 morix_WorldToShadow0;\n"
    "MORIX_VARYING_OUT highp vec4 vs_SHADOWCOORD0;\n"
    "#endif\n"
    "void main()\n"
    "{\n"
    "    vec4 world = MORIX_OBJECT_TO_WORLD * in_POSITION0;\n"
    "    gl_Position = morix_MatrixVP * world;\n"
    "    vs_NORMAL0 = (vec4(in_NORMAL0, 0.0) * MORIX_WORLD_TO_OBJECT).xyz;\n"
    "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
    "    vs_WORLD0 = world.xyz;\n"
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

// The ambient light of the node's probe at the world normal n: the spherical harmonics
// constants' linear terms with the constant, then the quadratic terms (n1 and ambient left set).
const char kProbeAmbientUniforms[] = "uniform vec4 morix_SHAr;\n"
                                     "uniform vec4 morix_SHAg;\n"
                                     "uniform vec4 morix_SHAb;\n"
                                     "uniform vec4 morix_SHBr;\n"
                                     "uniform vec4 morix_SHBg;\n"
                                     "uniform vec4 morix_SHBb;\n"
                                     "uniform vec4 morix_SHC;\n";
const char kProbeAmbientBody[] = "    vec4 n1 = vec4(n, 1.0);\n"
                                 "    vec4 n2 = n.xyzz * n.yzzx;\n"
                                 "    vec3 ambient = vec3(dot(morix_SHAr, n1), dot(morix_SHAg, n1), dot(morix_SHAb, n1));\n"
                                 "    ambient += vec3(dot(morix_SHBr, n2), dot(morix_SHBg, n2), dot(morix_SHBb, n2));\n"
                                 "    ambient += morix_SHC.rgb * (n.x * n.x - n.y * n.y);\n";

// The lit, textured shader of the drawn scene: the texture times "_Color", lit by the main
// directional light and by the ambient light of the scene's probe, read from its spherical
// harmonics constants (the linear terms with the constant, then the quadratic terms); a node lit
// through a light probe proxy volume adds the volume's linear terms at the fragment (OpenGL core
// and ES 3), where its constants hold only the lighting that is not the probes'. With
// "SHADOWS_DEPTH" the light's share is scaled by "_LightShadowData".x (1 - the shadow's
// strength) where the shadow map holds a nearer depth than the point's; the point's depth is
// held to 1 at most, so that points past the map's far plane compare as a fixed-point depth
// map compares them. With reversed depth (far is 0, and the comparison passes for greater
// depths only) it is held to two steps of a 16-bit map above 0, so that such points pass where
// the map holds its cleared far depth, as they do at depth 1. The volume's flag is the stage's
// first uniform: llvmpipe runs both sides of a branch, and lavapipe compiles a stage that
// branches on a uniform for the value of its block's first word, so with the flag there the
// three volume reads fold away where no volume lights the node.
// With "SHADOWS_SCREEN" the share is scaled by the screen-space mask's value
// at the fragment's pixel. With "POINT" or "SPOT" the program is the additive pass's: the light
// term of the header alone (no ambient), alpha 0; under "SHADOWS_CUBE" a point whose distance to
// the light over the range, a little nearer ("_LightProjectionParams".w), is not below the cube
// map's keeps "_LightShadowData".x of the light.
const std::string kLitTexturedProgram = kLitVertexStage +
                                        kFragmentPrecision + kLightFalloffShaderPart +
                                        "#if __VERSION__ < 130\n"
                                        "#define MORIX_TEXTURECUBE textureCube\n"
                                        "#else\n"
                                        "#define MORIX_TEXTURECUBE texture\n"
                                        "#endif\n"
                                        "#if !defined(POINT) && !defined(SPOT) && (!defined(GL_ES) || __VERSION__ >= 300)\n"
                                        "#define MORIX_PROBE_VOLUME\n"
                                        "uniform highp vec4 morix_ProbeVolumeParams;\n"
                                        "#endif\n"
                                        "uniform vec4 _Color;\n"
                                        "uniform sampler2D _MainTex;\n"
                                        "uniform vec4 _WorldSpaceLightPos0;\n"
                                        "uniform vec4 _LightColor0;\n"
                                        "#if defined(POINT) || defined(SPOT)\n"
                                        "uniform highp mat4 morix_WorldToLight;\n"
                                        "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                        "#ifdef SPOT\n"
                                        "uniform float _SpotInnerAngle;\n"
                                        "#endif\n"
                                        "#else\n" + kProbeAmbientUniforms +
                                        "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                        "#ifdef MORIX_PROBE_VOLUME\n"
                                        "uniform highp sampler3D morix_ProbeVolumeSH;\n"
                                        "uniform highp mat4 morix_ProbeVolumeWorldToObject;\n"
                                        "uniform highp vec4 morix_ProbeVolumeMin;\n"
                                        "uniform highp vec4 morix_ProbeVolumeSizeInv;\n"
                                        "// The volume's linear terms of the three channels at a world point: the\n"
                                        "// point in the box (local or world) as 0..1, its x in the first quarter's\n"
                                        "// texel centres, then red, green and blue a quarter of the width apart.\n"
                                        "vec3 ProbeVolumeLinear(highp vec3 world, vec4 n1)\n"
                                        "{\n"
                                        "    highp vec3 p = morix_ProbeVolumeParams.y == 1.0 ? (morix_ProbeVolumeWorldToObject * vec4(world, 1.0)).xyz : world;\n"
                                        "    highp vec3 uvw = (p - morix_ProbeVolumeMin.xyz) * morix_ProbeVolumeSizeInv.xyz;\n"
                                        "    highp float halfTexel = 0.5 * morix_ProbeVolumeParams.z;\n"
                                        "    uvw.x = clamp(uvw.x * 0.25, halfTexel, 0.25 - halfTexel);\n"
                                        "    vec4 r = texture(morix_ProbeVolumeSH, uvw);\n"
                                        "    vec4 g = texture(morix_ProbeVolumeSH, uvw + vec3(0.25, 0.0, 0.0));\n"
                                        "    vec4 b = texture(morix_ProbeVolumeSH, uvw + vec3(0.5, 0.0, 0.0));\n"
                                        "    return vec3(dot(r, n1), dot(g, n1), dot(b, n1));\n"
                                        "}\n"
                                        "#endif\n"
                                        "#endif\n"
                                        "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                        "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                        "#ifdef SHADOWS_DEPTH\n"
                                        "uniform vec4 _LightShadowData;\n"
                                        "uniform MORIX_SHADOW_SAMPLER _ShadowMapTexture;\n"
                                        "MORIX_VARYING_IN highp vec4 vs_SHADOWCOORD0;\n"
                                        "#endif\n"
                                        "#ifdef SHADOWS_SCREEN\n"
                                        "uniform highp vec4 _ScreenParams;\n"
                                        "uniform sampler2D _ShadowMapTexture;\n"
                                        "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                        "uniform highp vec4 _ProjectionParams;\n"
                                        "#endif\n"
                                        "#endif\n"
                                        "#ifdef SHADOWS_CUBE\n"
                                        "uniform vec4 _LightShadowData;\n"
                                        "uniform highp vec4 _LightPositionRange;\n"
                                        "uniform highp vec4 _LightProjectionParams;\n"
                                        "uniform highp samplerCube _ShadowMapTexture;\n"
                                        "#endif\n"
                                        "MORIX_FRAGMENT_OUTPUT\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vec3 n = normalize(vs_NORMAL0);\n"
                                        "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                        "#if defined(POINT) || defined(SPOT)\n"
                                        "    highp vec4 lightCoord = morix_WorldToLight * vec4(vs_WORLD0, 1.0);\n"
                                        "    highp float q = dot(lightCoord.xyz, lightCoord.xyz);\n"
                                        "    float lambert = max(dot(n, normalize(_WorldSpaceLightPos0.xyz - vs_WORLD0)), 0.0) * MorixRangeFalloff(q);\n"
                                        "#ifdef SPOT\n"
                                        "    // The cotangent of half the cone: the matrix's w row is its z row times 2 / it.\n"
                                        "    highp float cotangent = 2.0 * lightCoord.z / lightCoord.w;\n"
                                        "    highp float outer = cotangent * inversesqrt(1.0 + cotangent * cotangent);\n"
                                        "    highp float inner = cos(radians(_SpotInnerAngle) * 0.5);\n"
                                        "    highp float cosine = lightCoord.z * inversesqrt(max(q, 1e-12));\n"
                                        "    lambert *= lightCoord.z > 0.0 ? MorixSpotEdge(cosine, outer, inner) : 0.0;\n"
                                        "#endif\n"
                                        "#else\n" +
                                        kProbeAmbientBody +
                                        "#ifdef MORIX_PROBE_VOLUME\n"
                                        "    // A node lit through a volume: its probes' linear terms come from there, the\n"
                                        "    // constants holding only what is not the probes'.\n"
                                        "    if (morix_ProbeVolumeParams.x == 1.0)\n"
                                        "        ambient += ProbeVolumeLinear(vs_WORLD0, n1);\n"
                                        "#endif\n"
                                        "    float lambert = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0);\n"
                                        "#endif\n"
                                        "#ifdef SHADOWS_DEPTH\n"
                                        "    highp vec3 shadowPoint = vs_SHADOWCOORD0.xyz / vs_SHADOWCOORD0.w;\n"
                                        "#ifdef MORIX_REVERSED_Z\n"
                                        "    shadowPoint.z = max(shadowPoint.z, 1.0 / 32768.0);\n"
                                        "#else\n"
                                        "    shadowPoint.z = min(shadowPoint.z, 1.0);\n"
                                        "#endif\n"
                                        "    float lit = MORIX_SAMPLE_SHADOW(_ShadowMapTexture, shadowPoint);\n"
                                        "    lambert *= mix(_LightShadowData.x, 1.0, lit);\n"
                                        "#endif\n"
                                        "#ifdef SHADOWS_SCREEN\n"
                                        "    highp vec2 screen = gl_FragCoord.xy / _ScreenParams.xy;\n"
                                        "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                        "    screen.y = _ProjectionParams.x > 0.0 ? 1.0 - screen.y : screen.y;\n"
                                        "#endif\n"
                                        "    lambert *= MORIX_TEXTURE2D(_ShadowMapTexture, screen).r;\n"
                                        "#endif\n"
                                        "#ifdef SHADOWS_CUBE\n"
                                        "    highp vec3 fromLight = vs_WORLD0 - _LightPositionRange.xyz;\n"
                                        "    highp float mine = length(fromLight) * _LightPositionRange.w * _LightProjectionParams.w;\n"
                                        "    lambert *= mine < MORIX_TEXTURECUBE(_ShadowMapTexture, fromLight).r ? 1.0 : _LightShadowData.x;\n"
                                        "#endif\n"
                                        "#if defined(POINT) || defined(SPOT)\n"
                                        "    SV_Target0 = vec4(albedo.rgb * _LightColor0.rgb * lambert, 0.0);\n"
                                        "#else\n"
                                        "    vec3 light = max(ambient, vec3(0.0)) + _LightColor0.rgb * lambert;\n"
                                        "    SV_Target0 = vec4(albedo.rgb * light, albedo.a);\n"
                                        "#endif\n"
                                        "}\n"
                                        "#endif\n";

// The lit shader's passes of the deferred paths; each reads the texel times "_Color" and the
// probe's ambient as the base pass does (the light comes from the paths' hidden shaders, which
// fall off as the forward passes do).
// - "PREPASSBASE" (legacy deferred lighting): the world normal as n * 0.5 + 0.5, no specular.
// - "PREPASSFINAL": texel x colour x (ambient + the light buffer at the pixel), the buffer read
//   back as -log2 of what an LDR camera's buffer multiplied in, as it is under "MORIX_HDR_ON".
// - "DEFERRED" (deferred shading): the G-buffer's albedo (occlusion 1), no specular, the world
//   normal as n * 0.5 + 0.5 and the ambient share (texel x colour x ambient) as the light buffer's
//   start: as it is under "MORIX_HDR_ON", else exp2(-it). OpenGL core takes the targets' places
//   through the explicit-location extension; ES 2, which draws no G-buffer, writes the albedo.
const std::string kLitSurface = std::string(kFragmentPrecision) + "uniform vec4 _Color;\n"
                                                                  "uniform sampler2D _MainTex;\n" +
                                kProbeAmbientUniforms +
                                "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n";
const char kLitSurfaceBody[] = "    vec3 n = normalize(vs_NORMAL0);\n"
                               "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n";

const std::string kLitPrepassBaseProgram = kLitVertexStage + kFragmentPrecision +
                                           "MORIX_VARYING_IN vec3 vs_NORMAL0;\n"
                                           "MORIX_FRAGMENT_OUTPUT\n"
                                           "void main()\n"
                                           "{\n"
                                           "    SV_Target0 = vec4(normalize(vs_NORMAL0) * 0.5 + 0.5, 0.0);\n"
                                           "}\n"
                                           "#endif\n";

const std::string kLitPrepassFinalProgram = kLitVertexStage + kLitSurface +
                                            "uniform sampler2D _LightBuffer;\n"
                                            "uniform highp vec4 _ScreenParams;\n"
                                            "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                            "uniform highp vec4 _ProjectionParams;\n"
                                            "#endif\n"
                                            "MORIX_FRAGMENT_OUTPUT\n"
                                            "void main()\n"
                                            "{\n" +
                                            kLitSurfaceBody + kProbeAmbientBody +
                                            "    highp vec2 screen = gl_FragCoord.xy / _ScreenParams.xy;\n"
                                            "#ifdef MORIX_UV_STARTS_AT_TOP\n"
                                            "    screen.y = _ProjectionParams.x > 0.0 ? 1.0 - screen.y : screen.y;\n"
                                            "#endif\n"
                                            "    vec3 stored = MORIX_TEXTURE2D(_LightBuffer, screen).rgb;\n"
                                            "#ifdef MORIX_HDR_ON\n"
                                            "    vec3 light = stored;\n"
                                            "#else\n"
                                            "    vec3 light = -log2(max(stored, vec3(1.0 / 65536.0)));\n"
                                            "#endif\n"
                                            "    SV_Target0 = vec4(albedo.rgb * (max(ambient, vec3(0.0)) + light), albedo.a);\n"
                                            "}\n"
                                            "#endif\n";

const std::string kLitGBufferProgram = kLitVertexStage +
                                       "#if !defined(GL_ES)\n"
                                       "#extension GL_ARB_explicit_attrib_location : require\n"
                                       "#endif\n" +
                                       kLitSurface +
                                       "#if !defined(GL_ES) || __VERSION__ >= 300\n"
                                       "#define MORIX_GBUFFER_TARGETS\n"
                                       "layout(location = 0) out vec4 SV_Target0;\n"
                                       "layout(location = 1) out vec4 SV_Target1;\n"
                                       "layout(location = 2) out vec4 SV_Target2;\n"
                                       "layout(location = 3) out vec4 SV_Target3;\n"
                                       "#else\n"
                                       "MORIX_FRAGMENT_OUTPUT\n"
                                       "#endif\n"
                                       "void main()\n"
                                       "{\n" +
                                       kLitSurfaceBody +
                                       "    SV_Target0 = vec4(albedo.rgb, 1.0);\n"
                                       "#ifdef MORIX_GBUFFER_TARGETS\n" +
                                       kProbeAmbientBody +
                                       "    vec3 emission = albedo.rgb * max(ambient, vec3(0.0));\n"
                                       "    SV_Target1 = vec4(0.0);\n"
                                       "    SV_Target2 = vec4(n * 0.5 + 0.5, 1.0);\n"
                                       "#ifdef MORIX_HDR_ON\n"
                                       "    SV_Target3 = vec4(emission, 1.0);\n"
                                       "#else\n"
                                       "    SV_Target3 = vec4(exp2(-emission), 1.0);\n"
                                       "#endif\n"
                                       "#endif\n"
                                       "}\n"
                                       "#endif\n";

// The shadow caster of the lit shader. The point moves in along its normal by the normal bias
// ("morix_LightShadowBias".z, scaled by the sine of the angle to the light), then away from the
// light by the depth bias: clip z gains ".x" over clip w (".x" itself under a directional
// light's orthographic projection, whose w is 1; a spot light's perspective one keeps its bias
// a world distance), so that lit surfaces do not shadow themselves. The normal bias has no branch
// on its uniform: lavapipe compiles a stage that branches on a uniform anew for each value of its
// block's first word, here the turning object's matrix, which would be a vertex shader compiled
// every frame. A point without a normal (or at a point light) is not moved, and is never undefined.
// Its colour is 0 for a depth map (which keeps none); under "SHADOWS_CUBE" it is the point's
// distance to the light over the range ("_LightPositionRange"), which a float cube map keeps.
const std::string kShadowCasterProgram = std::string("#ifdef VERTEX\n"
                                                     "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                                     "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n") +
                                         kWorldMatrices +
                                         std::string(
                                                     "uniform mat4 morix_MatrixVP;\n"
                                                     "uniform vec4 _WorldSpaceLightPos0;\n"
                                                     "uniform vec4 morix_LightShadowBias;\n"
                                                     "#ifdef SHADOWS_CUBE\n"
                                                     "MORIX_VARYING_OUT highp vec3 vs_WORLD0;\n"
                                                     "#endif\n"
                                                     "void main()\n"
                                                     "{\n"
                                                     "    vec4 world = MORIX_OBJECT_TO_WORLD * in_POSITION0;\n"
                                                     "    vec3 n = (vec4(in_NORMAL0, 0.0) * MORIX_WORLD_TO_OBJECT).xyz;\n"
                                                     "    n *= inversesqrt(max(dot(n, n), 1e-18));\n"
                                                     "    vec3 l = _WorldSpaceLightPos0.xyz - world.xyz * _WorldSpaceLightPos0.w;\n"
                                                     "    l *= inversesqrt(max(dot(l, l), 1e-18));\n"
                                                     "    float cosine = dot(n, l);\n"
                                                     "    float sine = sqrt(max(1.0 - cosine * cosine, 0.0));\n"
                                                     "    world.xyz -= n * (morix_LightShadowBias.z * sine);\n"
                                                     "#ifdef SHADOWS_CUBE\n"
                                                     "    vs_WORLD0 = world.xyz;\n"
                                                     "#endif\n"
                                                     "    vec4 clip = morix_MatrixVP * world;\n"
                                                     "    clip.z += clamp(morix_LightShadowBias.x / clip.w, -1.0, 1.0);\n"
                                                     "    gl_Position = clip;\n"
                                                     "}\n"
                                                     "#endif\n"
                                                     "#ifdef FRAGMENT\n") +
                                         kFragmentPrecision +
                                         "#ifdef SHADOWS_CUBE\n"
                                         "uniform highp vec4 _LightPositionRange;\n"
                                         "MORIX_VARYING_IN highp vec3 vs_WORLD0;\n"
                                         "#endif\n"
                                         "MORIX_FRAGMENT_OUTPUT\n"
                                         "void main()\n"
                                         "{\n"
                                         "#ifdef SHADOWS_CUBE\n"
                                         "    SV_Target0 = vec4(length(vs_WORLD0 - _LightPositionRange.xyz) * _LightPositionRange.w);\n"
                                         "#else\n"
                                         "    SV_Target0 = vec4(0.0);\n"
                                         "#endif\n"
                                         "}\n"
                                         "#endif\n";

// The sky sphere's vertex stage: its texture coordinate is the view direction.
const char kSkyVertexStage[] = "#ifdef VERTEX\n"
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
                               "#endif\n";

// The gradient sky. The sphere is centred on the camera, so the interpolated position of a
// pixel lies on its view ray: normalised, it is the ray's direction whatever the tessellation.
const std::string kSkyboxProgram = std::string(kSkyVertexStage) + "#ifdef FRAGMENT\n" +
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

// The cube sky: the same sphere, its view direction looking the cube texture up.
const std::string kCubeSkyProgram = std::string(kSkyVertexStage) + "#ifdef FRAGMENT\n" +
                                    kFragmentPrecision +
                                    "uniform samplerCube _Tex;\n"
                                    "MORIX_VARYING_IN highp vec3 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "#if defined(GL_ES) && __VERSION__ < 300\n"
                                    "    SV_Target0 = vec4(textureCube(_Tex, vs_TEXCOORD0).rgb, 1.0);\n"
                                    "#else\n"
                                    "    SV_Target0 = vec4(texture(_Tex, vs_TEXCOORD0).rgb, 1.0);\n"
                                    "#endif\n"
                                    "}\n"
                                    "#endif\n";

// The lit shader's "META" pass, which the realtime GI draws into a system's lightmap space: each
// vertex at its lightmap uv (set 1) through "morix_DynamicLightmapST" ("morix_LightmapST" when
// "morix_MetaVertexControl".x asks for the baked uvs); the fragment writes the albedo, texel x
// "_Color" kept below "morix_MaxOutputValue", when "morix_MetaFragmentControl".x is set, else
// "_EmissionColor" when .y is, else black; alpha 1.
const std::string kLitMetaProgram = std::string("#ifdef VERTEX\n"
                                                "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                                "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
                                                "MORIX_ATTRIBUTE vec2 in_TEXCOORD1;\n"
                                                "uniform mat4 morix_MatrixVP;\n"
                                                "uniform vec4 _MainTex_ST;\n"
                                                "uniform vec4 morix_LightmapST;\n"
                                                "uniform vec4 morix_DynamicLightmapST;\n"
                                                "uniform vec4 morix_MetaVertexControl;\n"
                                                "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                                "void main()\n"
                                                "{\n"
                                                "    vec4 st = morix_MetaVertexControl.x > 0.0 ? morix_LightmapST : morix_DynamicLightmapST;\n"
                                                "    vec2 uv = in_TEXCOORD1 * st.xy + st.zw;\n"
                                                "    gl_Position = morix_MatrixVP * vec4(uv, in_POSITION0.z * 0.0, 1.0);\n"
                                                "    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
                                                "}\n"
                                                "#endif\n"
                                                "#ifdef FRAGMENT\n") +
                                    kFragmentPrecision +
                                    "uniform vec4 _Color;\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform vec4 _EmissionColor;\n"
                                    "uniform vec4 morix_MetaFragmentControl;\n"
                                    "uniform float morix_MaxOutputValue;\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec4 albedo = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _Color;\n"
                                    "    if (morix_MetaFragmentControl.x > 0.0)\n"
                                    "        SV_Target0 = vec4(min(albedo.rgb, vec3(morix_MaxOutputValue)), 1.0);\n"
                                    "    else if (morix_MetaFragmentControl.y > 0.0)\n"
                                    "        SV_Target0 = vec4(_EmissionColor.rgb, 1.0);\n"
                                    "    else\n"
                                    "        SV_Target0 = vec4(0.0, 0.0, 0.0, 1.0);\n"
                                    "}\n"
                                    "#endif\n";

// The three passes of "Sample/LitTextured".
enum class LitPass
{
    kBase,
    kCaster,
    kAdd,
    kPrepassBase,
    kPrepassFinal,
    kDeferred,
    kMeta,
};

struct LitVariant
{
    SampleShader shader;
    LitPass pass;
    std::vector<std::string> keywords;
};

// Its variants in the order of their blob entries (variant i: entries 2i and 2i + 1); the first
// three are those of a game without additive lights.
const std::vector<LitVariant>& LitVariants()
{
    static const std::vector<LitVariant> variants = {
        {SampleShader::kLitTextured, LitPass::kBase, {}},
        {SampleShader::kLitTexturedShadowed, LitPass::kBase, {"SHADOWS_DEPTH"}},
        {SampleShader::kShadowCaster, LitPass::kCaster, {}},
        {SampleShader::kLitTexturedScreenShadowed, LitPass::kBase, {"SHADOWS_SCREEN"}},
        {SampleShader::kLitTexturedInstanced, LitPass::kBase, {"INSTANCING_ON"}},
        {SampleShader::kForwardAddPoint, LitPass::kAdd, {"POINT"}},
        {SampleShader::kForwardAddSpot, LitPass::kAdd, {"SPOT"}},
        {SampleShader::kForwardAddPointShadowed, LitPass::kAdd, {"POINT", "SHADOWS_CUBE"}},
        {SampleShader::kForwardAddSpotShadowed, LitPass::kAdd, {"SPOT", "SHADOWS_DEPTH"}},
        {SampleShader::kForwardAddPointInstanced, LitPass::kAdd, {"POINT", "INSTANCING_ON"}},
        {SampleShader::kForwardAddSpotInstanced, LitPass::kAdd, {"SPOT", "INSTANCING_ON"}},
        {SampleShader::kShadowCasterCube, LitPass::kCaster, {"SHADOWS_CUBE"}},
        {SampleShader::kShadowCasterInstanced, LitPass::kCaster, {"INSTANCING_ON"}},
        {SampleShader::kShadowCasterCubeInstanced, LitPass::kCaster, {"SHADOWS_CUBE", "INSTANCING_ON"}},
        {SampleShader::kLitPrepassBase, LitPass::kPrepassBase, {}},
        {SampleShader::kLitPrepassBaseInstanced, LitPass::kPrepassBase, {"INSTANCING_ON"}},
        {SampleShader::kLitPrepassFinal, LitPass::kPrepassFinal, {}},
        {SampleShader::kLitPrepassFinalHDR, LitPass::kPrepassFinal, {"MORIX_HDR_ON"}},
        {SampleShader::kLitPrepassFinalInstanced, LitPass::kPrepassFinal, {"INSTANCING_ON"}},
        {SampleShader::kLitPrepassFinalHDRInstanced, LitPass::kPrepassFinal, {"MORIX_HDR_ON", "INSTANCING_ON"}},
        {SampleShader::kLitDeferred, LitPass::kDeferred, {}},
        {SampleShader::kLitDeferredHDR, LitPass::kDeferred, {"MORIX_HDR_ON"}},
        {SampleShader::kLitDeferredInstanced, LitPass::kDeferred, {"INSTANCING_ON"}},
        {SampleShader::kLitDeferredHDRInstanced, LitPass::kDeferred, {"MORIX_HDR_ON", "INSTANCING_ON"}},
        // Instanced receivers of an additive light's shadow.
        {SampleShader::kForwardAddPointShadowedInstanced, LitPass::kAdd, {"POINT", "SHADOWS_CUBE", "INSTANCING_ON"}},
        {SampleShader::kForwardAddSpotShadowedInstanced, LitPass::kAdd, {"SPOT", "SHADOWS_DEPTH", "INSTANCING_ON"}},
        // The realtime GI's meta pass, last so that every other variant keeps its entries.
        {SampleShader::kLitMeta, LitPass::kMeta, {}},
    };
    return variants;
}

const LitVariant* FindLitVariant(SampleShader shader)
{
    for (const LitVariant& variant : LitVariants())
        if (variant.shader == shader)
            return &variant;
    return nullptr;
}

const std::string& ProgramOf(SampleShader shader)
{
    if (const LitVariant* variant = FindLitVariant(shader))
        switch (variant->pass)
        {
            case LitPass::kCaster:
                return kShadowCasterProgram;
            case LitPass::kPrepassBase:
                return kLitPrepassBaseProgram;
            case LitPass::kPrepassFinal:
                return kLitPrepassFinalProgram;
            case LitPass::kDeferred:
                return kLitGBufferProgram;
            case LitPass::kMeta:
                return kLitMetaProgram;
            case LitPass::kBase:
            case LitPass::kAdd:
                return kLitTexturedProgram;
        }
    switch (shader)
    {
        case SampleShader::kError:
            return kErrorProgram;
        case SampleShader::kClear:
            return kClearProgram;
        case SampleShader::kSkybox:
            return kSkyboxProgram;
        case SampleShader::kCubeSky:
            return kCubeSkyProgram;
        default:
            break;
    }
    return kDiffuseProgram;
}

// The program's text after the prelude: its variant's keywords defined ahead of it.
std::string ProgramBody(SampleShader shader)
{
    std::string defines;
    if (const LitVariant* variant = FindLitVariant(shader))
        for (const std::string& keyword : variant->keywords)
            defines += "#define " + keyword + "\n";
    return defines + ProgramOf(shader);
}

PackedShaderBlobs PackProgram(SampleShader shader, uint32_t channels)
{
    return PackGLSLPrograms({GLSLProgramVariant{ProgramBody(shader), {}, channels}}, kSampleShaderPrecision);
}

// The stencil values a shader compiler writes for passes without a stencil block: masks of 255
// (the state a clear derives, all write masks on, so clearing between two such passes changes no
// stencil state) and each face record's compare "always" with its operations "keep". Left at the
// record's zeros (compare "disabled"), the record is not the untouched one and the device switches
// the stencil test on for every draw: a test that changes nothing, which a software rasteriser
// still runs for every pixel.
void SetStencilMasksOfPassesWithoutStencil(SerializedShader& form)
{
    for (SerializedSubShader& subShader : form.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
        {
            pass.m_State.stencilReadMask.val = 255.0f;
            pass.m_State.stencilWriteMask.val = 255.0f;
            for (SerializedStencilOp* op : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
                if (op->comp.val == 0.0f && op->pass.val == 0.0f && op->fail.val == 0.0f && op->zFail.val == 0.0f)
                    op->comp.val = float(kGfxCompareAlways);
        }
}

// The depth clip a shader compiler writes for passes that do not ask for clamping: on. Left at
// the state's zero, every draw clamps its depths instead of clipping them, a test per pixel in a
// software rasteriser that nothing in these scenes needs. The shadow caster pass keeps its clamp,
// so that casters nearer the light than its near plane still write their depth.
void SetDepthClipOfPassesDrawnToTheScreen(SerializedShader& form)
{
    for (SerializedSubShader& subShader : form.m_SubShaders)
        for (SerializedPass& pass : subShader.m_Passes)
            if (pass.m_State.m_Tags.Find(ShaderTagToID("LightMode")) != ShaderTagToID("ShadowCaster"))
                pass.m_State.zClip.val = 1.0f;
}

} // namespace

std::string GetSampleShaderProgramText(SampleShader shader, GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kSampleShaderPrecision, ProgramBody(shader));
}

ShaderAssetDesc MakeErrorShaderAsset()
{
    ShaderAssetDesc shader = MakeSampleShaderAsset("Hidden/InternalErrorShader");
    SerializedPass& pass = AddSampleSubShader(shader.parsedForm, "Opaque").m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullOff;
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(SampleShader::kError, kSampleChannelPosition);
    return shader;
}

ShaderAssetDesc MakeClearShaderAsset()
{
    constexpr int32_t kClearColorBit = 1;
    constexpr int32_t kClearDepthBit = 2;
    constexpr int32_t kClearStencilBit = 4;
    constexpr float kStencilReplace = 2.0f;
    ShaderAssetDesc shader = MakeSampleShaderAsset("Hidden/InternalClear");
    SerializedSubShader& subShader = AddSampleSubShader(shader.parsedForm, "Opaque");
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
    shader.blobs = PackProgram(SampleShader::kClear, kSampleChannelPosition | kSampleChannelColor);
    return shader;
}

namespace
{
// A shader of one opaque sub-shader with "_Color" and "_MainTex" and one forward-base pass
// running the program.
ShaderAssetDesc MakeTexturedForwardShaderAsset(const char* name, SampleShader program, int32_t lod, const char* passName)
{
    ShaderAssetDesc shader = MakeSampleShaderAsset(name);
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
    SerializedSubShader& subShader = AddSampleSubShader(shader.parsedForm, "Opaque");
    subShader.m_LOD = lod;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Name = passName;
    pass.m_State.m_Name = passName;
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    pass.m_State.culling.val = kGfxCullBack;
    pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardBase");
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(program, kSampleChannelPosition | kSampleChannelNormal | kSampleChannelTexCoord0);
    SetStencilMasksOfPassesWithoutStencil(shader.parsedForm);
    SetDepthClipOfPassesDrawnToTheScreen(shader.parsedForm);
    return shader;
}
} // namespace

ShaderAssetDesc MakeDiffuseShaderAsset() { return MakeTexturedForwardShaderAsset(kDiffuseShaderName, SampleShader::kDiffuse, 200, "FORWARD"); }

// The drawn scene's shader: the forward-base pass with its shadowed variants, the shadow caster
// pass (back faces culled; the cube-map variant keeps distances in its colour), then the
// additive pass of point and spot lights (added, no depth writes). Every pass has an instanced
// variant.
ShaderAssetDesc MakeLitTexturedShaderAsset()
{
    ShaderAssetDesc shader = MakeTexturedForwardShaderAsset(kLitTexturedShaderName, SampleShader::kLitTextured, 100, "FORWARD");
    SerializedProperty innerAngle;
    innerAngle.m_Name = "_SpotInnerAngle";
    innerAngle.m_Description = "Spot light's inner angle";
    innerAngle.m_Type = kSerializedPropertyFloat;
    shader.parsedForm.m_PropInfo.m_Props.push_back(innerAngle);
    // What the meta pass writes for realtime emission: black unless a material says otherwise.
    SerializedProperty emission;
    emission.m_Name = "_EmissionColor";
    emission.m_Description = "Emission";
    emission.m_Type = kSerializedPropertyColor;
    emission.m_DefValue[3] = 1.0f;
    shader.parsedForm.m_PropInfo.m_Props.push_back(emission);
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    subShader.m_Passes.resize(7);
    SerializedPass& base = subShader.m_Passes[0];
    base.m_Programs[kShaderStageVertex].m_SubPrograms.clear();
    base.m_Programs[kShaderStageFragment].m_SubPrograms.clear();
    SerializedPass& caster = subShader.m_Passes[1];
    caster.m_Name = "SHADOWCASTER";
    caster.m_State.m_Name = "SHADOWCASTER";
    caster.m_State.zTest.val = kGfxCompareLessEqual;
    caster.m_State.zWrite.val = 1.0f;
    caster.m_State.culling.val = kGfxCullBack;
    caster.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ShadowCaster");
    SerializedPass& add = subShader.m_Passes[2];
    add.m_Name = "FORWARDADD";
    add.m_State.m_Name = "FORWARDADD";
    add.m_State.zTest.val = kGfxCompareLessEqual;
    add.m_State.zWrite.val = 0.0f;
    add.m_State.culling.val = kGfxCullBack;
    SerializedShaderRTBlendState& blend = add.m_State.rtBlend[0];
    blend.srcBlend.val = blend.destBlend.val = blend.srcBlendAlpha.val = blend.destBlendAlpha.val = float(kShaderBlendOne);
    add.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("ForwardAdd");
    // The deferred paths' passes: depth tested and written as the base pass (the final pass
    // draws over the base pass's depth, written again to the same values).
    const char* const deferredPasses[] = {"PREPASSBASE", "PREPASSFINAL", "DEFERRED"};
    for (uint32_t i = 0; i < 3; ++i)
    {
        SerializedPass& pass = subShader.m_Passes[3 + i];
        pass.m_Name = deferredPasses[i];
        pass.m_State.m_Name = deferredPasses[i];
        pass.m_State.zTest.val = kGfxCompareLessEqual;
        pass.m_State.zWrite.val = 1.0f;
        pass.m_State.culling.val = kGfxCullBack;
        pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID(deferredPasses[i]);
    }
    // The realtime GI's meta pass: drawn into a lightmap-space target, no depth, nothing culled.
    SerializedPass& meta = subShader.m_Passes[6];
    meta.m_Name = "META";
    meta.m_State.m_Name = "META";
    meta.m_State.zTest.val = kGfxCompareAlways;
    meta.m_State.zWrite.val = 0.0f;
    meta.m_State.culling.val = kGfxCullOff;
    meta.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("Meta");
    constexpr uint32_t kLitChannels = kSampleChannelPosition | kSampleChannelNormal | kSampleChannelTexCoord0;
    std::vector<GLSLProgramVariant> programs;
    const std::vector<LitVariant>& variants = LitVariants();
    for (uint32_t i = 0; i < variants.size(); ++i)
    {
        const LitVariant& variant = variants[i];
        SerializedPass& pass = subShader.m_Passes[static_cast<size_t>(variant.pass)];
        AddGLSLBlobVariant(pass, i);
        const bool metaPass = variant.pass == LitPass::kMeta;
        pass.m_HasInstancingVariant = !metaPass;
        const bool normalOnly = variant.pass == LitPass::kCaster;
        const uint32_t channels = metaPass ? kSampleChannelPosition | kSampleChannelTexCoord0 | kSampleChannelTexCoord1
                                           : (normalOnly ? kSampleChannelPosition | kSampleChannelNormal : kLitChannels);
        programs.push_back(GLSLProgramVariant{ProgramBody(variant.shader), variant.keywords, channels});
    }
    shader.blobs = PackGLSLPrograms(programs, kSampleShaderPrecision);
    SetStencilMasksOfPassesWithoutStencil(shader.parsedForm);
    SetDepthClipOfPassesDrawnToTheScreen(shader.parsedForm);
    return shader;
}

namespace
{
// A sky's one pass without a light mode (drawn on the sky sphere), depth tested against what
// the opaque queue drew, never written; the camera sits inside, so no side is culled.
void AddSkyPass(ShaderAssetDesc& shader, SampleShader program)
{
    SerializedSubShader& subShader = AddSampleSubShader(shader.parsedForm, "Background");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    AddGLSLBlobVariant(pass, 0);
    shader.blobs = PackProgram(program, kSampleChannelPosition | kSampleChannelTexCoord0);
    SetStencilMasksOfPassesWithoutStencil(shader.parsedForm);
    SetDepthClipOfPassesDrawnToTheScreen(shader.parsedForm);
}
} // namespace

// The gradient sky.
ShaderAssetDesc MakeSkyboxShaderAsset()
{
    ShaderAssetDesc shader = MakeSampleShaderAsset(kSkyboxShaderName);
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
    AddSkyPass(shader, SampleShader::kSkybox);
    return shader;
}

// The cube sky: as the gradient sky, one pass over the cube texture "_Tex".
ShaderAssetDesc MakeCubeSkyShaderAsset()
{
    ShaderAssetDesc shader = MakeSampleShaderAsset(kCubeSkyShaderName);
    SerializedProperty cube;
    cube.m_Name = "_Tex";
    cube.m_Description = "Cubemap";
    cube.m_Type = kSerializedPropertyTexture;
    cube.m_DefTexture.m_DefaultName = "white";
    cube.m_DefTexture.m_TexDim = kSerializedTextureDimensionCube;
    shader.parsedForm.m_PropInfo.m_Props.push_back(cube);
    AddSkyPass(shader, SampleShader::kCubeSky);
    return shader;
}

} // namespace morix
