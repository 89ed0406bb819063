/*
 * Builds the one-pass shader asset that blends two textures by weight, which TexturePlayablesLevel
 * registers with the shared assets under the same name. The GLSL source is the shared blit vertex
 * stage followed by the fragment stage here, and the properties are added to the finished asset
 * afterwards.
 */
#include "Tools/SampleGame/Scenes/TexturePlayables/TexturePlayablesShaders.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/SampleGame/SampleShaderParts.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
ShaderAssetDesc MakePlayableEffectShaderAsset()
{
    // The FRAGMENT guard lets both stages share one source string. The weights are not normalised:
    // first (0, 1, 0) at 0.75 and second (1, 0, 0) at 0.25 give (0, 0.75, 0.25), the second's red
    // landing in blue.
    static const char kFragment[] = "#ifdef FRAGMENT\n"
                                    "#ifdef GL_ES\n"
                                    "precision highp float;\n"
                                    "#endif\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform sampler2D _SecondTex;\n"
                                    "uniform float _FirstWeight;\n"
                                    "uniform float _SecondWeight;\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "    vec3 first = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0).rgb;\n"
                                    "    vec3 second = MORIX_TEXTURE2D(_SecondTex, vs_TEXCOORD0).bgr;\n"
                                    "    SV_Target0 = vec4(first * _FirstWeight + second * _SecondWeight, 1.0);\n"
                                    "}\n"
                                    "#endif\n";
    ShaderAssetDesc shader = MakeOnePassShaderAsset(kPlayableEffectShaderName, std::string(GetGLSLBlitVertexStage()) + kFragment,
                                                    kSampleChannelPosition | kSampleChannelTexCoord0, kSampleShaderPrecision);
    // Each property name must match its uniform in kFragment exactly, so rename them together.
    AddSampleShaderProperty(shader, "_MainTex", kSerializedPropertyTexture);
    AddSampleShaderProperty(shader, "_SecondTex", kSerializedPropertyTexture);
    AddSampleShaderProperty(shader, "_FirstWeight", kSerializedPropertyFloat);
    AddSampleShaderProperty(shader, "_SecondWeight", kSerializedPropertyFloat);
    return shader;
}
} // namespace morix
