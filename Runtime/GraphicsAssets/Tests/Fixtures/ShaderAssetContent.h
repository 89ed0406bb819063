#pragma once
// The shader assets the tests and the fuzz seeds are made of: a parsed form with one sub-shader
// whose pass has a vertex and a fragment program naming blob entries 0 and 1, properties, tags and
// a named dependency; the program blob of a platform (two entries whose code names the platform);
// and blobs packed for a list of platforms.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Strings/Formatting.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"

namespace morix::test
{
inline std::string Text(const String& text) { return std::string(text.c_str(), text.length()); }

// The code of a stage's entry names the platform, so that a slice tells where it came from.
inline std::vector<uint8_t> StageCode(uint32_t platform, const char* stage)
{
    const String text = FormatString("#version 330\n// platform %u %s\n", platform, stage);
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::vector<std::vector<uint8_t>> PlatformEntries(uint32_t platform)
{
    ShaderBlobEntryDesc vertex;
    vertex.gpuProgramType = 2;
    vertex.keywords = {"SPOT"};
    vertex.code = StageCode(platform, "vertex");
    vertex.sourceMap = 1;
    vertex.bindings = {{0, 0}};
    ShaderBlobConstantBufferDesc globals;
    globals.parameters.push_back(ShaderBlobParameterDesc{"_Color", 0, 1, 4, 0, 0, 0});
    vertex.constantBuffers.push_back(globals);
    ShaderBlobEntryDesc fragment;
    fragment.gpuProgramType = 2;
    fragment.code = StageCode(platform, "fragment");
    fragment.resources.push_back(ShaderBlobResourceDesc{"_MainTex", 0, 0, 0xFFFFFF02u, 0});
    return {EncodeShaderBlobEntry(vertex), EncodeShaderBlobEntry(fragment)};
}

inline std::vector<uint8_t> PlatformBlob(uint32_t platform) { return BuildShaderBlob(PlatformEntries(platform)); }

inline PackedShaderBlobs PackPlatforms(const std::vector<uint32_t>& platforms)
{
    std::vector<ShaderBlobPlatform> list;
    for (uint32_t platform : platforms)
        list.push_back(ShaderBlobPlatform{platform, PlatformBlob(platform)});
    return PackShaderBlobs(list);
}

inline SerializedShader MakeParsedForm(const char* name)
{
    SerializedShader form;
    form.m_Name = name;
    form.m_FallbackName = "Diffuse";
    SerializedProperty color;
    color.m_Name = "_Color";
    color.m_Description = "Main Color";
    color.m_DefValue[0] = color.m_DefValue[3] = 1.0f;
    form.m_PropInfo.m_Props.push_back(color);
    SerializedProperty texture;
    texture.m_Name = "_MainTex";
    texture.m_Type = kSerializedPropertyTexture;
    texture.m_DefTexture.m_DefaultName = "white";
    texture.m_DefTexture.m_TexDim = kSerializedTextureDimension2D;
    form.m_PropInfo.m_Props.push_back(texture);
    SerializedSubShader& subShader = form.m_SubShaders.emplace_back();
    subShader.m_LOD = 100;
    subShader.m_Tags.tags[ShaderTagToID("RenderType")] = ShaderTagToID("Opaque");
    SerializedPass& pass = subShader.m_Passes.emplace_back();
    pass.m_Name = "FORWARD";
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.zTest.val = 4;
    pass.m_State.m_Tags.tags[kShaderTagLightMode] = ShaderTagToID("ForwardBase");
    pass.m_ProgramMask = (1u << kShaderStageVertex) | (1u << kShaderStageFragment);
    SerializedSubProgram& vertex = pass.m_Programs[kShaderStageVertex].m_SubPrograms.emplace_back();
    vertex.m_BlobIndex = 0;
    vertex.m_GpuProgramType = 2;
    vertex.m_KeywordSet.SetFromString("SPOT");
    VectorParameter& color4 = vertex.m_VectorParams.emplace_back();
    color4.m_Name = "_Color";
    color4.m_Dim = 4;
    SerializedSubProgram& fragment = pass.m_Programs[kShaderStageFragment].m_SubPrograms.emplace_back();
    fragment.m_BlobIndex = 1;
    fragment.m_GpuProgramType = 2;
    TextureParameter& mainTex = fragment.m_TextureParams.emplace_back();
    mainTex.m_Name = "_MainTex";
    mainTex.m_Dim = 2;
    SerializedShaderDependency& dependency = form.m_Dependencies.emplace_back();
    dependency.from = "BaseMap";
    dependency.to = "Hidden/BaseMap";
    return form;
}

inline ShaderAssetDesc MakeShaderAsset(const char* name, const std::vector<uint32_t>& platforms)
{
    ShaderAssetDesc shader;
    shader.name = name;
    shader.parsedForm = MakeParsedForm(name);
    shader.blobs = PackPlatforms(platforms);
    return shader;
}

} // namespace morix::test
