/*
 * Builds the two tree billboard shaders from one pair of GLSL stages, with a single flag choosing
 * the variant. The flag becomes a CAMERA_FACING define in front of the text, and it also picks the
 * shader's name, properties, tags and blending, so program and state change together. The vertex
 * stage expands a tree's point into a quad corner and passes on a fade, which the fragment stage
 * reads in the camera-facing variant alone. The program text getter and the asset builders share
 * the same body and precisions.
 */
#include "Tools/BuiltinShaders/TreeBillboardShaders.h"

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
constexpr GLSLPreludePrecision kBillboardPrecision{"mediump", "highp"};

// Position, colour and the first two texture coordinates.
constexpr uint32_t kBillboardChannels = (1u << 0) | (1u << 2) | (1u << 3) | (1u << 4);

// Camera facing: a viewer at (0, 0, -10) from the tree gives across (10, 0) and right (1, 0, 0);
// straight above the tree that length vanishes, so a fixed axis avoids dividing by zero. With z 80
// and w 20, a tree 90 away horizontally fades to 0.5. Otherwise the corner moves toward the camera
// by |v| × w, at most half the ray, so it cannot reach or pass the camera: |v| 4 and w 0.5 move it
// 2 along a ray of 10, but 1.5 along a ray of 3. The sign of v, not its size, picks the texture
// row.
const char kBillboardVertexStage[] =
    "#ifdef VERTEX\n"
    "MORIX_ATTRIBUTE highp vec4 in_POSITION0;\n"
    "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
    "MORIX_ATTRIBUTE highp vec2 in_TEXCOORD0;\n"
    "MORIX_ATTRIBUTE highp vec2 in_TEXCOORD1;\n"
    "uniform highp mat4 morix_ObjectToWorld;\n"
    "uniform highp mat4 morix_MatrixVP;\n"
    "uniform highp vec4 _TreeBillboardCameraRight;\n"
    "uniform highp vec4 _TreeBillboardCameraUp;\n"
    "uniform highp vec4 _TreeBillboardCameraPos;\n"
    "uniform highp vec4 _TreeBillboardDistances;\n"
    "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
    "MORIX_VARYING_OUT highp vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_OUT highp float vs_TEXCOORD1;\n"
    "void main()\n"
    "{\n"
    "    highp vec3 tree = in_POSITION0.xyz;\n"
    "    highp float fade = 1.0;\n"
    "#ifdef CAMERA_FACING\n"
    "    highp vec3 toCamera = _TreeBillboardCameraPos.xyz - tree;\n"
    "    highp vec2 across = vec2(-toCamera.z, toCamera.x);\n"
    "    highp float acrossLength = length(across);\n"
    "    highp vec3 right = acrossLength > 1e-6 ? vec3(across.x, 0.0, across.y) / acrossLength : vec3(1.0, 0.0, 0.0);\n"
    "    highp vec3 p = tree + right * in_TEXCOORD1.x + vec3(0.0, in_TEXCOORD1.y, 0.0);\n"
    "    if (_TreeBillboardDistances.y < 0.5)\n"
    "        fade = _TreeBillboardDistances.w > 0.0\n"
    "                   ? clamp((acrossLength - _TreeBillboardDistances.z) / _TreeBillboardDistances.w, 0.0, 1.0)\n"
    "                   : 1.0;\n"
    "#else\n"
    "    highp vec3 p = tree + _TreeBillboardCameraRight.xyz * in_TEXCOORD1.x + _TreeBillboardCameraUp.xyz * in_TEXCOORD1.y;\n"
    "    highp vec3 ray = _TreeBillboardCameraPos.xyz - p;\n"
    "    highp float rayLength = length(ray);\n"
    "    if (rayLength > 1e-4)\n"
    "        p += ray * (min(abs(in_TEXCOORD0.y) * _TreeBillboardCameraPos.w, 0.5 * rayLength) / rayLength);\n"
    "#endif\n"
    "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(p, 1.0));\n"
    "    vs_COLOR0 = in_COLOR0;\n"
    "    vs_TEXCOORD0 = vec2(in_TEXCOORD0.x, in_TEXCOORD0.y > 0.0 ? 1.0 : 0.0);\n"
    "    vs_TEXCOORD1 = fade;\n"
    "}\n"
    "#endif\n";

// Both tests are strict, so an alpha equal to the threshold is kept. The camera-facing one tests
// after the fade: texel alpha 0.6 at fade 0.5 is compared as 0.3, so a tree that fades out also
// loses its thin edges first. The cutout writes alpha 1 whatever the texel held.
const char kBillboardFragmentStage[] = "#ifdef FRAGMENT\n"
                                       "#ifdef GL_ES\n"
                                       "precision highp float;\n"
                                       "#endif\n"
                                       "uniform sampler2D _MainTex;\n"
                                       "uniform float _Cutoff;\n"
                                       "uniform highp vec4 _TreeBillboardCameraFront;\n"
                                       "MORIX_VARYING_IN vec4 vs_COLOR0;\n"
                                       "MORIX_VARYING_IN highp vec2 vs_TEXCOORD0;\n"
                                       "MORIX_VARYING_IN highp float vs_TEXCOORD1;\n"
                                       "MORIX_FRAGMENT_OUTPUT\n"
                                       "void main()\n"
                                       "{\n"
                                       "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                       "#ifdef CAMERA_FACING\n"
                                       "    float alpha = texel.a * vs_TEXCOORD1;\n"
                                       "    if (alpha < _TreeBillboardCameraFront.w)\n"
                                       "        discard;\n"
                                       "    SV_Target0 = vec4(texel.rgb * vs_COLOR0.rgb, alpha);\n"
                                       "#else\n"
                                       "    if (texel.a < _Cutoff)\n"
                                       "        discard;\n"
                                       "    SV_Target0 = vec4(texel.rgb * vs_COLOR0.rgb, 1.0);\n"
                                       "#endif\n"
                                       "}\n"
                                       "#endif\n";

std::string BillboardProgramBody(bool cameraFacing)
{
    // The define has to come before both stages, since each of them branches on it.
    return std::string(cameraFacing ? "#define CAMERA_FACING\n" : "") + kBillboardVertexStage + kBillboardFragmentStage;
}

ShaderAssetDesc MakeBillboardShaderAsset(bool cameraFacing)
{
    ShaderAssetDesc shader = MakeOnePassShaderAsset(cameraFacing ? kCameraFacingTreeBillboardShaderName : kTreeBillboardShaderName,
                                                    BillboardProgramBody(cameraFacing), kBillboardChannels, kBillboardPrecision);
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "Imposter atlas (RGBA)", "white"));
    // The camera-facing fragment stage takes its threshold from _TreeBillboardCameraFront.w, so a
    // cutoff property would have no effect there. At the default 0.3 an 8-bit alpha of 76 (0.298)
    // is dropped and 77 (0.302) is kept.
    if (!cameraFacing)
        shader.parsedForm.m_PropInfo.m_Props.push_back(MakeFloatProperty("_Cutoff", "Alpha cutoff", 0.3f));
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders[0];
    subShader.m_Tags.tags[ShaderTagToID("Queue")] = ShaderTagToID(cameraFacing ? "Transparent-100" : "AlphaTest");
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID(cameraFacing ? "Transparent" : "TransparentCutout");
    SerializedPass& pass = OnePassOf(shader);
    // The quads turn with the camera: either winding faces it.
    pass.m_State.culling.val = kGfxCullOff;
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    // Depth is written in the blended variant too. The discards in the fragment stage keep the
    // empty parts of a quad out of the depth buffer; without them they would hide whatever is
    // drawn behind later.
    pass.m_State.zWrite.val = 1.0f;
    // The cutout is opaque and keeps the helper's blend state.
    if (cameraFacing)
    {
        pass.m_State.rtBlend[0].srcBlend.val = float(kShaderBlendSrcAlpha);
        pass.m_State.rtBlend[0].destBlend.val = float(kShaderBlendOneMinusSrcAlpha);
        // Source alpha goes in unscaled, so coverage accumulates: 0.4 over a target alpha of 0
        // leaves 0.4, and over 1 leaves 0.4 + 0.6 = 1.
        pass.m_State.rtBlend[0].srcBlendAlpha.val = float(kShaderBlendOne);
        pass.m_State.rtBlend[0].destBlendAlpha.val = float(kShaderBlendOneMinusSrcAlpha);
    }
    return shader;
}
} // namespace

std::string GetTreeBillboardProgramText(bool cameraFacing, GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kBillboardPrecision, BillboardProgramBody(cameraFacing));
}

ShaderAssetDesc MakeTreeBillboardShaderAsset() { return MakeBillboardShaderAsset(false); }
ShaderAssetDesc MakeCameraFacingTreeBillboardShaderAsset() { return MakeBillboardShaderAsset(true); }
} // namespace morix
