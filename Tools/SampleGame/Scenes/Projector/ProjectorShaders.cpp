/*
 * Assembles a one-pass shader asset from inline GLSL, then adds its colour property and depth test
 * to the parsed form before returning it by value.
 */
#include "Tools/SampleGame/Scenes/Projector/ProjectorShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"

namespace morix
{
ShaderAssetDesc MakeProjectedColorShaderAsset()
{
    // The projector matrix is applied to the object-space position, so it must already include the
    // object's own transform. The fragment stage divides by w and keeps 0 to 1: (1.5, 0.5) with w
    // 2 gives (0.75, 0.25) and is painted, while x 3 gives 1.5 and is discarded. The w test is
    // needed as well, since (-1, -1) with w -2 would divide to (0.5, 0.5) behind the projector.
    static const char kProgram[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "uniform mat4 morix_Projector;\n"
                                   "MORIX_VARYING_OUT vec4 vs_TEXCOORD0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                   "    vs_TEXCOORD0 = morix_Projector * vec4(in_POSITION0.xyz, 1.0);\n"
                                   "}\n"
                                   "#endif\n"
                                   "#ifdef FRAGMENT\n"
                                   "#ifdef GL_ES\n"
                                   "precision highp float;\n"
                                   "#endif\n"
                                   "uniform vec4 _Color;\n"
                                   "MORIX_VARYING_IN vec4 vs_TEXCOORD0;\n"
                                   "MORIX_FRAGMENT_OUTPUT\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec2 uv = vs_TEXCOORD0.xy / vs_TEXCOORD0.w;\n"
                                   "    if (vs_TEXCOORD0.w <= 0.0 || uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)\n"
                                   "        discard;\n"
                                   "    SV_Target0 = _Color;\n"
                                   "}\n"
                                   "#endif\n";
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kProjectedColorShaderName, kProgram, kSampleChannelPosition, kSampleShaderPrecision);
    // The name must match both the uniform in the program and the key under which the level code
    // stores the material's colour.
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Color";
    color.m_Type = kSerializedPropertyColor;
    shader.parsedForm.m_PropInfo.m_Props.push_back(color);
    // Equal depth has to pass because the projector draws the same surface again at the depth it
    // already has.
    OnePassOf(shader).m_State.zTest.val = kGfxCompareLessEqual;
    return shader;
}
} // namespace morix
