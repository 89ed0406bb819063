/*
 * Builds the parsed form of shaders in memory: sub-shaders, passes, their depth and culling state,
 * and properties. MakeSampleShaderAsset gives an empty shader for the Add functions to append to,
 * while MakeFlatColorSampleShaderAsset starts from a ready one-pass shader and adjusts its pass.
 * Nothing looks for an existing entry, so calling an Add function twice appends twice.
 */
#include "Tools/SampleGame/SampleShaderParts.h"

#include <string>

#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Tools/BuiltinShaders/OnePassShaderAsset.h"

namespace morix
{
SerializedSubShader& AddSampleSubShader(SerializedShader& form, const char* renderType)
{
    // The returned reference points into the form's own list, so finish with it before adding
    // another sub-shader, which may move the elements.
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID(renderType);
    return subShader;
}

ShaderAssetDesc MakeSampleShaderAsset(const char* name)
{
    ShaderAssetDesc shader;
    shader.name = name;
    shader.parsedForm.m_Name = name;
    shader.baked = true;
    return shader;
}

void AddUntestedSamplePasses(ShaderAssetDesc& shader, uint32_t count)
{
    SerializedSubShader& subShader = shader.parsedForm.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    for (uint32_t i = 0; i < count; ++i)
    {
        SerializedPass& pass = subShader.m_Passes.emplace_back();
        pass.m_State.zTest.val = kGfxCompareAlways;
        pass.m_State.zWrite.val = 0.0f;
        pass.m_State.culling.val = kGfxCullOff;
        // The pass index doubles as the blob index, so programs must be packed in pass order: with
        // a count of 2, pass 0 takes blob 0 and pass 1 blob 1.
        AddGLSLBlobVariant(pass, i);
    }
}

void AddSampleShaderProperty(ShaderAssetDesc& shader, const char* name, SerializedPropertyType type)
{
    SerializedProperty entry;
    entry.m_Name = name;
    entry.m_Description = name;
    entry.m_Type = type;
    entry.m_DefTexture.m_DefaultName = "white";
    // The default name is filled in for every type, but only a texture property gets a dimension;
    // a colour has none.
    entry.m_DefTexture.m_TexDim = type == kSerializedPropertyTexture ? kSerializedTextureDimension2D : kSerializedTextureDimensionNone;
    shader.parsedForm.m_PropInfo.m_Props.push_back(entry);
}

ShaderAssetDesc MakeFlatColorSampleShaderAsset(const char* name, const char* vertexStage, uint32_t channels)
{
    static const char kFragment[] = "#ifdef FRAGMENT\n"
                                    "#ifdef GL_ES\n"
                                    "precision mediump float;\n"
                                    "#endif\n"
                                    "uniform vec4 _Color;\n"
                                    "MORIX_FRAGMENT_OUTPUT\n"
                                    "void main()\n"
                                    "{\n"
                                    "    SV_Target0 = _Color;\n"
                                    "}\n"
                                    "#endif\n";
    // The fragment text is appended directly, so vertexStage must end in a line break: its opening
    // #ifdef has to start a line.
    ShaderAssetDesc shader = MakeOnePassShaderAsset(name, std::string(vertexStage) + kFragment, channels, kSampleShaderPrecision);
    AddSampleShaderProperty(shader, "_Color", kSerializedPropertyColor);
    SerializedPass& pass = OnePassOf(shader);
    pass.m_State.zTest.val = kGfxCompareLessEqual;
    pass.m_State.zWrite.val = 1.0f;
    return shader;
}
} // namespace morix
