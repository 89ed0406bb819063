/*
 * Builds the description of the one-pass shader that colours the billboards, the line and the
 * trail, from a GLSL program held as text and a few render states set on its pass afterwards.
 */
#include "Tools/SampleGame/Scenes/Particles/ParticlesShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"

namespace morix
{
ShaderAssetDesc MakeVertexColorTexturedShaderAsset()
{
    // The literals join into one source holding both stages, each compiled under its own define,
    // VERTEX or FRAGMENT. The varyings must keep the same names and types in both. Only rgb is
    // multiplied, so a texel of 0.5 under a vertex colour of 0.8 gives 0.4; alpha is fixed at 1,
    // and particles therefore fade by colour and not by transparency.
    static const char kProgram[] = "#ifdef VERTEX\n"
                                   "MORIX_ATTRIBUTE vec4 in_POSITION0;\n"
                                   "MORIX_ATTRIBUTE vec4 in_COLOR0;\n"
                                   "MORIX_ATTRIBUTE vec2 in_TEXCOORD0;\n"
                                   "uniform mat4 morix_ObjectToWorld;\n"
                                   "uniform mat4 morix_MatrixVP;\n"
                                   "MORIX_VARYING_OUT vec4 vs_COLOR0;\n"
                                   "MORIX_VARYING_OUT vec2 vs_TEXCOORD0;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
                                   "    vs_COLOR0 = in_COLOR0;\n"
                                   "    vs_TEXCOORD0 = in_TEXCOORD0;\n"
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
                                   "    SV_Target0 = vec4(MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0).rgb * vs_COLOR0.rgb, 1.0);\n"
                                   "}\n"
                                   "#endif\n";
    // The channel flags have to match the program's three vertex inputs: position, colour and
    // first texture coordinates.
    ShaderAssetDesc shader =
        MakeOnePassShaderAsset(kVertexColorTexturedShaderName, kProgram,
                               kSampleChannelPosition | kSampleChannelColor | kSampleChannelTexCoord0, kSampleShaderPrecision);
    // The default "white" leaves the vertex colour unchanged when a material sets no texture.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "_MainTex", "white"));
    // Taken by reference, so that the states set below end up in the returned description.
    SerializedPass& pass = OnePassOf(shader);
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    return shader;
}
} // namespace morix
