#pragma once
// Shader assets for the tests: a parsed form with one sub-shader whose pass has a vertex and a
// fragment program naming blob entries 0 and 1, the program blob of a platform (two entries
// whose code names the platform), shader files written by the blob packer and read back through
// the object store, and the kind of the device rendering runs on, set for a test's scope.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GfxDevice/BackendGfxDeviceRenderer.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix::test
{
class ScopedBackendRenderer
{
public:
    explicit ScopedBackendRenderer(GfxDeviceRenderer renderer) : m_Previous(GetBackendGfxDeviceRenderer())
    {
        SetBackendGfxDeviceRenderer(renderer);
    }
    ~ScopedBackendRenderer() { SetBackendGfxDeviceRenderer(m_Previous); }
    ScopedBackendRenderer(const ScopedBackendRenderer&) = delete;
    ScopedBackendRenderer& operator=(const ScopedBackendRenderer&) = delete;

private:
    GfxDeviceRenderer m_Previous;
};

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

// Files in a temporary folder, read through a fresh object store; what was loaded goes with
// the test.
class ShaderFileTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(m_Folder.Path().empty());
        CreateObjectStore();
        ClearLogMessageOnceSet();
    }
    void TearDown() override
    {
        for (InstanceID instanceID : m_Loaded)
            DeleteObjectByInstanceID(instanceID, false);
        DestroyObjectStore();
    }

    std::string Write(AssetFileWriter& writer, const char* name)
    {
        const std::string path = m_Folder.Join(name);
        EXPECT_TRUE(writer.WriteFile(path.c_str())) << path;
        return path;
    }

    Object* LoadObject(const std::string& path, int64_t pathID)
    {
        const InstanceID instanceID = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), pathID);
        Object* object = LoadObjectByInstanceID(instanceID);
        if (object != nullptr)
            m_Loaded.push_back(instanceID);
        return object;
    }

    Shader* LoadShader(const std::string& path, int64_t pathID)
    {
        Object* object = LoadObject(path, pathID);
        return object != nullptr && object->IsDerivedFrom(Shader::GetStaticTypeRecord()) ? static_cast<Shader*>(object) : nullptr;
    }

    // A file holding the shader at path ID 1.
    std::string WriteShaderFile(ShaderAssetDesc& shader, const char* name, bool bigEndian = false)
    {
        AssetFileWriter writer;
        writer.SetBigEndian(bigEndian);
        ShaderAssetWriter shaders(writer);
        EXPECT_EQ(shaders.Add(shader, 1), 1);
        return Write(writer, name);
    }

    std::vector<InstanceID> m_Loaded;
};

inline int CountMessages(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const CapturedRecord& record : log.Records())
        count += record.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}
} // namespace morix::test
