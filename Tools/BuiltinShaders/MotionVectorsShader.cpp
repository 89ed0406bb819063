/*
 * Writes the GLSL of three passes that output screen motion, and packs them into one shader asset.
 * Each pass projects a world point with this frame's and the previous frame's matrices and outputs
 * half the difference; the passes differ in where the point comes from, a mesh vertex or the depth
 * texture. MotionPassBody picks the text for a pass number and feeds both the single-program query
 * and the asset, so the two share their source. In the asset, the pass number is also the blob
 * variant number.
 */
#include "Tools/BuiltinShaders/MotionVectorsShader.h"

#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
const char kMotionVectorsShaderName[] = "Hidden/Internal-MotionVectors";

namespace
{
// Motion is a small difference between two nearly equal screen positions, which low precision
// would round away.
constexpr GLSLPreludePrecision kMotionPrecision{"highp", "highp"};

// The masks have to match the attributes the vertex stages declare: bit 0 is the position, bit 1
// the normal.
constexpr uint32_t kMotionObjectChannels = 1u << 0;
// The viewport quad gives each corner's world point as its normal.
constexpr uint32_t kMotionQuadChannels = (1u << 0) | (1u << 1);

// The vertex is drawn with "morix_MatrixVP" but its motion is measured with "_NonJitteredVP", so a
// jitter in the drawing matrix does not count as movement. The bias is multiplied by w because the
// later divide by w takes it out again: z 5, w 10 and a bias of -0.001 give depth 0.499 instead of
// 0.5, the same shift at any distance. Both clip positions go on undivided, since they interpolate
// correctly only before the divide.
const char kMotionObjectVertexStage[] = "#ifdef VERTEX\n"
                                        "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                        "uniform mat4 morix_ObjectToWorld;\n"
                                        "uniform mat4 morix_MatrixVP;\n"
                                        "uniform mat4 _NonJitteredVP;\n"
                                        "uniform mat4 _PreviousVP;\n"
                                        "uniform mat4 _PreviousM;\n"
                                        "uniform float _MotionVectorDepthBias;\n"
                                        "MORIX_VARYING_OUT vec4 vs_CURRENT0;\n"
                                        "MORIX_VARYING_OUT vec4 vs_PREVIOUS0;\n"
                                        "void main()\n"
                                        "{\n"
                                        "    vec4 local = vec4(in_POSITION0.xyz, 1.0);\n"
                                        "    vec4 world = morix_ObjectToWorld * local;\n"
                                        "    vec4 clip = morix_MatrixVP * world;\n"
                                        "    clip.z += _MotionVectorDepthBias * clip.w;\n"
                                        "    gl_Position = clip;\n"
                                        "    vs_CURRENT0 = _NonJitteredVP * world;\n"
                                        "    vs_PREVIOUS0 = _PreviousVP * (_PreviousM * local);\n"
                                        "}\n"
                                        "#endif\n";

// Divides by w for each pixel, then halves, because NDC spans 2 units and the viewport 1: a move
// from x 0.2 to 0.4 in NDC gives 0.1, a tenth of the view's width.
const char kMotionObjectFragmentStage[] = "#ifdef FRAGMENT\n"
                                          "#ifdef GL_ES\n"
                                          "precision highp float;\n"
                                          "#endif\n"
                                          "uniform float _ForceNoMotion;\n"
                                          "MORIX_VARYING_IN vec4 vs_CURRENT0;\n"
                                          "MORIX_VARYING_IN vec4 vs_PREVIOUS0;\n"
                                          "MORIX_FRAGMENT_OUTPUT\n"
                                          "void main()\n"
                                          "{\n"
                                          "    vec2 motion = (vs_CURRENT0.xy / vs_CURRENT0.w - vs_PREVIOUS0.xy / vs_PREVIOUS0.w) * 0.5;\n"
                                          "    SV_Target0 = vec4(_ForceNoMotion > 0.5 ? vec2(0.0) : motion, 0.0, 1.0);\n"
                                          "}\n"
                                          "#endif\n";

// The quad straight to the whole view: its corners are viewport points.
const char kMotionCameraVertexStage[] = "#ifdef VERTEX\n"
                                        "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                        "MORIX_ATTRIBUTE vec3 in_NORMAL0;\n"
                                        "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                        "MORIX_VARYING_OUT vec3 vs_WORLD0;\n"
                                        "void main()\n"
                                        "{\n"
                                        // On the near plane: clip depth -1, or 1 with the Vulkan device's
                                        // reversed depth range (its clip space holds 0 .. 1 only).
                                        "#ifdef MORIX_REVERSED_Z\n"
                                        "    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, 1.0, 1.0);\n"
                                        "#else\n"
                                        "    gl_Position = vec4(in_POSITION0.xy * 2.0 - 1.0, -1.0, 1.0);\n"
                                        "#endif\n"
                                        "    vs_TEXCOORD0 = in_POSITION0.xy;\n"
                                        "    vs_WORLD0 = in_NORMAL0;\n"
                                        "}\n"
                                        "#endif\n";

// GLSL matrices are indexed by column first, so "forward" gathers the third row of the view
// matrix, and its dot product with the ray is the near-plane point's view depth; abs drops the
// sign of the view axis. With that depth 0.5 and an eye depth of 10, the ray is stretched 20
// times. The same world point goes through both matrices, so only the camera's movement shows. The
// version check keeps gl_FragDepth out of ES 2, whose GLSL 1.00 lacks it.
const char kMotionCameraFragmentStage[] =
    "#ifdef FRAGMENT\n"
    "#ifdef GL_ES\n"
    "precision highp float;\n"
    "#endif\n"
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "uniform vec4 _ZBufferParams;\n"
    "uniform vec4 _WorldSpaceCameraPos;\n"
    "uniform mat4 morix_WorldToCamera;\n"
    "uniform mat4 _NonJitteredVP;\n"
    "uniform mat4 _PreviousVP;\n"
    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
    "MORIX_VARYING_IN vec3 vs_WORLD0;\n"
    "MORIX_FRAGMENT_OUTPUT\n"
    "void main()\n"
    "{\n"
    "    float d = MORIX_TEXTURE2D(_CameraDepthTexture, vs_TEXCOORD0).r;\n"
    // The pixel's point along the ray through its near-plane point, at the buffer's eye depth.
    "    vec3 ray = vs_WORLD0 - _WorldSpaceCameraPos.xyz;\n"
    "    vec3 forward = vec3(morix_WorldToCamera[0][2], morix_WorldToCamera[1][2], morix_WorldToCamera[2][2]);\n"
    "    float eye = 1.0 / (_ZBufferParams.z * d + _ZBufferParams.w);\n"
    "    vec4 p = vec4(_WorldSpaceCameraPos.xyz + ray * (eye / abs(dot(forward, ray))), 1.0);\n"
    "    vec4 current = _NonJitteredVP * p;\n"
    "    vec4 previous = _PreviousVP * p;\n"
    "    SV_Target0 = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);\n"
    "#if defined(MOTION_OWN_DEPTH) && __VERSION__ >= 130\n"
    "    gl_FragDepth = d;\n"
    "#endif\n"
    "}\n"
    "#endif\n";

// Both stages share one text, split by the VERTEX and FRAGMENT conditionals. A number other than 0
// or 2 gives the text of pass 1.
std::string MotionPassBody(int pass)
{
    if (pass == 0)
        return std::string(kMotionObjectVertexStage) + kMotionObjectFragmentStage;
    // Put in front of the stages, because the fragment text tests the define with the
    // preprocessor.
    const std::string defines = pass == 2 ? "#define MOTION_OWN_DEPTH\n" : "";
    return defines + kMotionCameraVertexStage + kMotionCameraFragmentStage;
}
} // namespace

std::string GetMotionVectorsProgramText(GfxDeviceRenderer renderer, int pass)
{
    return MakeGLSLProgramText(renderer, kMotionPrecision, MotionPassBody(pass));
}

ShaderAssetDesc MakeMotionVectorsShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = kMotionVectorsShaderName;
    shader.parsedForm.m_Name = kMotionVectorsShaderName;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    // One entry per pass, filled by index in the loop below and packed after it.
    std::vector<GLSLProgramVariant> variants(3);
    for (int index = 0; index < 3; ++index)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        if (index == 0)
        {
            // Less-equal lets an object's surface pass against its own depth already in the
            // buffer, while parts hidden behind nearer geometry write no motion.
            pass.m_State.zTest.val = kGfxCompareLessEqual;
            pass.m_State.zWrite.val = 0.0f;
            pass.m_State.culling.val = kGfxCullBack;
            // Only this pass carries a LightMode tag; the two camera passes stay untagged.
            pass.m_State.m_Tags.tags[ShaderTagToID("LightMode")] = ShaderTagToID("MotionVectors");
        }
        else
        {
            // The quad has to reach every pixel whatever depth is stored there, and in pass 2 its
            // depth has to replace the stored value.
            pass.m_State.zTest.val = kGfxCompareAlways;
            pass.m_State.zWrite.val = index == 2 ? 1.0f : 0.0f;
            pass.m_State.culling.val = kGfxCullOff;
        }
        // The number must be this pass's place in "variants", or the pass would run another pass's
        // program.
        AddGLSLBlobVariant(pass, static_cast<uint32_t>(index));
        variants[static_cast<size_t>(index)].body = MotionPassBody(index);
        variants[static_cast<size_t>(index)].channels = index == 0 ? kMotionObjectChannels : kMotionQuadChannels;
    }
    shader.blobs = PackGLSLPrograms(variants, kMotionPrecision);
    return shader;
}
} // namespace morix
