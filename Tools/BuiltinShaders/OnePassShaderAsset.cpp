/*
 * Builds the common one-pass asset and the property records its callers add.
 * MakeOnePassShaderAsset fills in the parsed form and packs the single program; callers then reach
 * the pass through OnePassOf to change its state.
 */
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"

#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"

namespace morix
{
ShaderAssetDesc MakeOnePassShaderAsset(const char* name, std::string programBody, uint32_t channels, const GLSLPreludePrecision& precision)
{
    ShaderAssetDesc shader;
    shader.name = name;
    shader.parsedForm.m_Name = name;
    shader.baked = true;
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_State.zTest.val = kGfxCompareAlways;
    pass.m_State.zWrite.val = 0.0f;
    pass.m_State.culling.val = kGfxCullOff;
    // Variant 0 is the only entry of "variants" below; the two must stay in step.
    AddGLSLBlobVariant(pass, 0);
    std::vector<GLSLProgramVariant> variants(1);
    // The text was passed by value, so it can be moved; "programBody" must not be read afterwards.
    variants[0].body = std::move(programBody);
    variants[0].channels = channels;
    shader.blobs = PackGLSLPrograms(variants, precision);
    return shader;
}

// Indexes without a check, so the asset must already hold a sub-shader with a pass. The reference
// points into the asset, and changes through it are changes to the asset.
SerializedPass& OnePassOf(ShaderAssetDesc& shader) { return shader.parsedForm.m_SubShaders[0].m_Passes[0]; }

SerializedProperty MakeTextureProperty(const char* name, const char* description, const char* defaultName)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyTexture;
    property.m_DefTexture.m_DefaultName = defaultName;
    property.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    return property;
}

SerializedProperty MakeFloatProperty(const char* name, const char* description, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Description = description;
    property.m_Type = kSerializedPropertyFloat;
    // A float uses just the first component of the default value.
    property.m_DefValue[0] = value;
    return property;
}
} // namespace morix
