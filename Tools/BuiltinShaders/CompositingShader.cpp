#include "Tools/BuiltinShaders/CompositingShader.h"

#include <vector>

#include "Runtime/GfxDevice/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/ShaderBlobPacker/GLSLFamilyPrograms.h"

namespace morix
{
namespace
{
constexpr GLSLPreludePrecision kCompositingPrecision{"highp", "highp"};

// Position and the first texture coordinate, as a vertex channel mask.
constexpr uint32_t kCompositingQuadChannels = (1u << 0) | (1u << 3);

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

std::string CompositingProgramBody() { return std::string(GetGLSLBlitVertexStage()) + kCompositingFragment; }

SerializedProperty CompositingTextureProperty(const char* name, const char* description, const char* defaultName)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyTexture;
    property.m_DefTexture.m_DefaultName = defaultName;
    property.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    return property;
}

SerializedProperty CompositingFloatProperty(const char* name, const char* description, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyFloat;
    property.m_DefValue[0] = value;
    return property;
}
} // namespace

const char* GetCompositingShaderName() { return "Hidden/Compositing"; }

std::string GetCompositingProgramText(GfxDeviceRenderer renderer) { return MakeGLSLProgramText(renderer, kCompositingPrecision, CompositingProgramBody()); }

ShaderAssetDesc MakeCompositingShaderAsset()
{
    ShaderAssetDesc shader;
    shader.name = GetCompositingShaderName();
    shader.parsedForm.m_Name = GetCompositingShaderName();
    shader.baked = true;
    shader.parsedForm.m_PropInfo.m_Props.push_back(CompositingTextureProperty("_MainTex", "First", "white"));
    shader.parsedForm.m_PropInfo.m_Props.push_back(CompositingTextureProperty("_SecondTex", "Second", "black"));
    shader.parsedForm.m_PropInfo.m_Props.push_back(CompositingFloatProperty("_AlphaParam", "First weight", 1.0f));
    shader.parsedForm.m_PropInfo.m_Props.push_back(CompositingFloatProperty("_SecondAlphaParam", "Second weight", 0.0f));
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareAlways;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    AddGLSLBlobVariant(pass, 0);
    std::vector<GLSLProgramVariant> variants(1);
    variants[0].body = CompositingProgramBody();
    variants[0].channels = kCompositingQuadChannels;
    shader.blobs = PackGLSLPrograms(variants, kCompositingPrecision);
    return shader;
}
} // namespace morix
