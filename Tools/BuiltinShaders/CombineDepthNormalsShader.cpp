/*
 * Builds the full-screen shader that packs a view-space normal and a linear depth into one colour
 * value, either as GLSL text for one device or as a shader asset. The two stages are string
 * constants, joined into one body that both public functions pass on with the same precision, so
 * an edit to a stage reaches both results. Nothing here is mutable, so the calls need no order.
 */
#include "Tools/BuiltinShaders/CombineDepthNormalsShader.h"

#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
// The extern declaration in the header gives this constant external linkage; a namespace-scope
// const array would otherwise be local to this source.
const char kCombineDepthNormalsShaderName[] = "Hidden/Internal-CombineDepthNormals";

namespace
{
constexpr GLSLPreludePrecision kCombinePrecision{"highp", "highp"};

// Position and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kCombineQuadChannels = (1u << 0) | (1u << 3);

const char kCombineVertexStage[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "MORIX_ATTRIBUTE vec4 in_TEXCOORD0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                   "    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                   "}\n"
                                   "#endif\n";

// The depth sampler names highp itself because the default float precision does not cover samplers
// in ES. The normal is normalised after the matrix, which removes any uniform scale and the
// rounding of the stored texel. Taking split.y / 255 off split.x leaves a whole multiple of 1/255,
// which an 8-bit channel holds exactly: depth 0.5 gives fractions 0.5 and 0.5, x becomes 127/255,
// and x + y / 255 gives 0.5 again.
const char kCombineFragmentStage[] = "#ifdef FRAGMENT\n"
                                     "#ifdef GL_ES\n"
                                     "precision highp float;\n"
                                     "#endif\n"
                                     "uniform highp sampler2D _CameraDepthTexture;\n"
                                     "uniform sampler2D _CameraNormalsTexture;\n"
                                     "uniform vec4 _ZBufferParams;\n"
                                     "uniform mat4 morix_WorldToCamera;\n"
                                     "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                     "MORIX_FRAGMENT_OUTPUT\n"
                                     "void main()\n"
                                     "{\n"
                                     "    float d = MORIX_TEXTURE2D(_CameraDepthTexture, vs_TEXCOORD0).r;\n"
                                     "    if (d >= 1.0)\n"
                                     "        discard;\n"
                                     "    vec3 n = MORIX_TEXTURE2D(_CameraNormalsTexture, vs_TEXCOORD0).xyz * 2.0 - 1.0;\n"
                                     "    vec3 v = normalize(mat3(morix_WorldToCamera) * n);\n"
                                     "    v.z = -v.z;\n"
                                     "    vec2 normal = v.xy / (v.z + 1.0) / 1.7777 * 0.5 + 0.5;\n"
                                     "    float depth = 1.0 / (_ZBufferParams.x * d + _ZBufferParams.y);\n"
                                     "    vec2 split = fract(vec2(1.0, 255.0) * depth);\n"
                                     "    split.x -= split.y / 255.0;\n"
                                     "    SV_Target0 = vec4(normal, split);\n"
                                     "}\n"
                                     "#endif\n";

// Each stage sits in its own #ifdef, so one text serves both compilations. The MORIX_ macros are
// not defined in it, so the body does not compile without the prelude put before it.
std::string CombineProgramBody() { return std::string(kCombineVertexStage) + kCombineFragmentStage; }
} // namespace

std::string GetCombineDepthNormalsProgramText(GfxDeviceRenderer renderer)
{
    return MakeGLSLProgramText(renderer, kCombinePrecision, CombineProgramBody());
}

ShaderAssetDesc MakeCombineDepthNormalsShaderAsset()
{
    return MakeOnePassShaderAsset(kCombineDepthNormalsShaderName, CombineProgramBody(), kCombineQuadChannels, kCombinePrecision);
}
} // namespace morix
