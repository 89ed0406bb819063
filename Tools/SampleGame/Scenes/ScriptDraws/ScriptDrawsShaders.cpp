/*
 * Builds the shader asset for the draws the camera's script issues: one pass makes a triangle
 * without any vertex data, the other draws a textured mesh unlit. The properties declared on the
 * asset carry the names of the uniforms in the GLSL text, and the two programs are packed in the
 * order of the two passes.
 */
#include "Tools/SampleGame/Scenes/ScriptDraws/ScriptDrawsShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
// ES 2.0 has no vertex ids: the procedural pass does not compile there.
ShaderAssetDesc MakeScriptDrawsShaderAsset()
{
    // The corner is looked up by vertex id, so a draw of three vertices needs no buffer; the
    // modulo makes every further three repeat the same triangle. The size follows from _Corner: at
    // 1 the long edge runs along the target's diagonal and the lower left half is filled, at 3
    // that edge passes through (1, 1) and the whole target is covered.
    static const char kTriangleProgram[] = "#ifdef VERTEX\n"
                                           "uniform float _Corner;\n"
                                           "void main()\n"
                                           "{\n"
                                           "    vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(_Corner, -1.0), vec2(-1.0, _Corner));\n"
                                           "    gl_Position = vec4(corners[gl_VertexID % 3], 0.0, 1.0);\n"
                                           "}\n"
                                           "#endif\n"
                                           "#ifdef FRAGMENT\n"
                                           "#ifdef GL_ES\n"
                                           "precision highp float;\n"
                                           "#endif\n"
                                           "uniform vec4 _Color;\n"
                                           "MORIX_FRAGMENT_OUTPUT\n"
                                           "void main() { SV_Target0 = _Color; }\n"
                                           "#endif\n";
    // Takes only xyz of the position and sets w to 1 itself, so the object matrix's translation
    // applies in full. The texture's colour goes out unchanged, alpha included.
    static const char kTexturedProgram[] = "#ifdef VERTEX\n"
                                           "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                           "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
                                           "uniform mat4 morix_ObjectToWorld;\n"
                                           "uniform mat4 morix_MatrixVP;\n"
                                           "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                           "void main()\n"
                                           "{\n"
                                           "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                           "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
                                           "}\n"
                                           "#endif\n"
                                           "#ifdef FRAGMENT\n"
                                           "#ifdef GL_ES\n"
                                           "precision highp float;\n"
                                           "#endif\n"
                                           "uniform sampler2D _MainTex;\n"
                                           "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                           "MORIX_FRAGMENT_OUTPUT\n"
                                           "void main() { SV_Target0 = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0); }\n"
                                           "#endif\n";
    ShaderAssetDesc shader = MakeSampleShaderAsset(kScriptDrawsShaderName);
    // These names have to match the uniforms above letter for letter: _Color and _Corner belong to
    // the triangle, _MainTex to the textured mesh.
    AddSampleShaderProperty(shader, "_Color", kSerializedPropertyColor);
    AddSampleShaderProperty(shader, "_Corner", kSerializedPropertyFloat);
    AddSampleShaderProperty(shader, "_MainTex", kSerializedPropertyTexture);
    AddUntestedSamplePasses(shader, 2);
    // The triangle's channel mask is 0 because its vertex stage reads no attribute, while the
    // textured program lists the position and first texture coordinate it takes from the mesh.
    shader.blobs = PackGLSLPrograms({GLSLProgramVariant{kTriangleProgram, {}, 0},
                                     GLSLProgramVariant{kTexturedProgram, {}, kSampleChannelPosition | kSampleChannelTexCoord0}},
                                    kSampleShaderPrecision);
    return shader;
}
} // namespace morix
