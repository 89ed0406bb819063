/*
 * Builds the image-effect shader asset from the shared blit vertex stage and a fragment stage of
 * its own, packed as one GLSL program. The property names repeat the fragment stage's uniforms, so
 * a rename has to be made in both places.
 */
#include "Tools/SampleGame/Scenes/ImageEffects/ImageEffectsShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
ShaderAssetDesc MakeImageEffectShaderAsset()
{
    // vs_TEXCOORD0 has to match the output of the blit vertex stage. ES fragment shaders have no
    // default float precision, hence the precision line before the first float uniform. With scale
    // 1, offset 0 and divisor 1, a texel of 3 becomes 3 / (1 + 3) = 0.75.
    static const char kFragment[] = "#ifdef FRAGMENT\n"
                                    "#ifdef GL_ES\n"
                                    "precision highp float;\n"
                                    "#endif\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform vec4 _EffectScale;\n"
                                    "uniform vec4 _EffectOffset;\n"
                                    "uniform vec4 _EffectDivisor;\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main() {\n"
                                    "    vec4 texel = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0);\n"
                                    "    SV_Target0 = (texel * _EffectScale + _EffectOffset) / (vec4(1.0) + texel * _EffectDivisor);\n"
                                    "}\n"
                                    "#endif\n";
    ShaderAssetDesc shader = MakeSampleShaderAsset(kImageEffectShaderName);
    AddSampleShaderProperty(shader, "_MainTex", kSerializedPropertyTexture);
    AddSampleShaderProperty(shader, "_EffectScale", kSerializedPropertyColor);
    AddSampleShaderProperty(shader, "_EffectOffset", kSerializedPropertyColor);
    AddSampleShaderProperty(shader, "_EffectDivisor", kSerializedPropertyColor);
    AddUntestedSamplePasses(shader, 1);
    // The vertex stage comes first in the joined text, and the channel mask names the vertex
    // inputs of the blit: position and first texture coordinate.
    shader.blobs = PackGLSLPrograms(
        {GLSLProgramVariant{std::string(GetGLSLBlitVertexStage()) + kFragment, {}, kSampleChannelPosition | kSampleChannelTexCoord0}},
        kSampleShaderPrecision);
    return shader;
}
} // namespace morix
