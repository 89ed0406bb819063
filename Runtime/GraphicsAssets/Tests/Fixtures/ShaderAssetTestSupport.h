#pragma once
// Shader files for the tests, written by the blob packer and read back through the object store
// (their content: ShaderAssetContent.h), and a device of a given kind for a test's scope.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Logging/LogMessageOnce.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderAssetContent.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingGfxDevice.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
// A device of the kind, the recording device of the window layer's tests, for the test's scope:
// it becomes the main and back-end device, so its kind is the one shader reads choose their blob
// by. None makes no device.
class ScopedGfxDevice
{
public:
    explicit ScopedGfxDevice(GfxDeviceRenderer renderer)
    {
        if (renderer != GfxDeviceRenderer::None)
            m_Device = std::make_unique<RecordingGfxDevice>(renderer);
        EXPECT_EQ(BackendGfxDevice() != nullptr ? BackendGfxDevice()->GetRenderer() : GfxDeviceRenderer::None, renderer);
    }

private:
    std::unique_ptr<RecordingGfxDevice> m_Device;
};

// What a loaded shader held when its runtime form was built (the build frees its parsed form and
// blob): the blob, a copy of the parsed form and the shader's stored bytes at that moment. The
// builder stays the engine's own; it is only watched while the capture lives.
class ShaderBuildCapture
{
public:
    struct Captured
    {
        InstanceID shader = 0;
        std::vector<uint8_t> blob;
        SerializedShader parsedForm;
        dynamic_array<uint8_t> written{kMemTempAlloc};
    };

    ShaderBuildCapture()
    {
        Captures().clear();
        SetShaderRuntimeBuilder(&Capture);
    }
    ~ShaderBuildCapture()
    {
        SetShaderRuntimeBuilder(nullptr);
        Captures().clear();
    }
    ShaderBuildCapture(const ShaderBuildCapture&) = delete;
    ShaderBuildCapture& operator=(const ShaderBuildCapture&) = delete;

    // The last build of the shader, null when it was never built.
    static const Captured* Find(const Shader& shader)
    {
        for (auto it = Captures().rbegin(); it != Captures().rend(); ++it)
            if (it->shader == shader.GetInstanceID())
                return &*it;
        return nullptr;
    }

private:
    static std::deque<Captured>& Captures()
    {
        static std::deque<Captured> captures;
        return captures;
    }
    static ShaderRuntime* Capture(const SerializedShader& parsed, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader* shader)
    {
        if (shader != nullptr)
        {
            Captured& captured = Captures().emplace_back();
            captured.shader = shader->GetInstanceID();
            captured.blob.assign(shader->GetBlob().begin(), shader->GetBlob().end());
            captured.parsedForm = parsed;
            captured.written = WriteObjectBytes(*shader);
        }
        return CreateShaderRuntime(parsed, dependencies, baked, shader);
    }
};

// Files in a temporary folder, read through a fresh object store; what was loaded goes with
// the test. Loaded shaders are built when woken; m_Builds keeps what they held before.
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
    ShaderBuildCapture m_Builds;
};

inline int CountMessages(const LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const CapturedRecord& record : log.Records())
        count += record.message.find(text) != std::string::npos ? 1 : 0;
    return count;
}
} // namespace morix::test
