/*
 * Builds the shader that adds two textures, each scaled by its own weight, as GLSL text for one
 * device or as an asset with material properties. Both forms come from the same body: the shared
 * blit vertex stage followed by the fragment stage below. The asset additionally gets the property
 * list, whose names have to stay equal to the uniform names in the fragment text.
 */
#include "Tools/BuiltinShaders/CompositingShader.h"

#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kCompositingPrecision{"highp", "highp"};

// Position and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kCompositingQuadChannels = (1u << 0) | (1u << 3);

// The weights are applied as given and are not normalised: red values 1.0 and 0.5 with weights
// 0.75 and 0.25 give 0.875, while weights that add up to more than 1 brighten the result.
const char kCompositingFragment[] = "#ifdef FRAGMENT\n"
                                    "#ifdef GL_ES\n"
                                    "precision highp float;\n"
                                    "#endif\n"
                                    "MORIX_VARYING_IN vec2 vs_TEXCOORD0;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "uniform sampler2D _MainTex;\n"
                                    "uniform sampler2D _SecondTex;\n"
                                    "uniform float _AlphaParam;\n"
                                    "uniform float _SecondAlphaParam;\n"
                                    "void main()\n"
                                    "{\n"
                                    "    SV_Target0 = MORIX_TEXTURE2D(_MainTex, vs_TEXCOORD0) * _AlphaParam +\n"
                                    "                 MORIX_TEXTURE2D(_SecondTex, vs_TEXCOORD0) * _SecondAlphaParam;\n"
                                    "}\n"
                                    "#endif\n";

// The fragment stage takes vs_TEXCOORD0 as a vec2 from the shared vertex stage, so the name and
// type must stay matched with that stage.
std::string CompositingProgramBody() { return std::string(GetGLSLBlitVertexStage()) + kCompositingFragment; }

} // namespace

const char* GetCompositingShaderName() { return "Hidden/Compositing"; }

std::string GetCompositingProgramText(GfxDeviceRenderer renderer) { return MakeGLSLProgramText(renderer, kCompositingPrecision, CompositingProgramBody()); }

ShaderAssetDesc MakeCompositingShaderAsset()
{
    ShaderAssetDesc shader =
        MakeOnePassShaderAsset(GetCompositingShaderName(), CompositingProgramBody(), kCompositingQuadChannels, kCompositingPrecision);
    // The properties are appended once the helper has filled in the parsed form, since it returns
    // a whole new asset.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_MainTex", "First", "white"));
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeTextureProperty("_SecondTex", "Second", "black"));
    // The default weights of 1 and 0 make a material with no weights set show its first texture
    // unchanged.
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeFloatProperty("_AlphaParam", "First weight", 1.0f));
    shader.parsedForm.m_PropInfo.m_Props.push_back(MakeFloatProperty("_SecondAlphaParam", "Second weight", 0.0f));
    return shader;
}
} // namespace morix
