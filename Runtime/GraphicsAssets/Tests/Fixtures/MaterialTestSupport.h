#pragma once
// What the material tests share: a shader whose runtime form is built in memory (one
// sub-shader with drawing passes over a pass test device, and declared defaults for a float,
// a colour and a texture), a device that records pass applications into counted display
// lists, and owners that delete materials and shaders at the end of a test.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GfxDisplayList.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Tools/TestSupport/ObjectPointer.h"

namespace morix::test
{
using MaterialPointer = std::unique_ptr<Material, ObjectDeleter>;
using ShaderPointer = std::unique_ptr<Shader, ObjectDeleter>;

// A normal pass with a vertex and a fragment stage of one variant each.
inline ShaderPass* MakeMaterialTestPass(const char* name)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
    pass->SetName(name);
    for (int stage = 1; stage <= 2; ++stage)
    {
        SubProgramSet* set = MakeStageSet(stage, stage == 1 ? "vertex" : "fragment", {Keywords({})});
        pass->GetState().SetStageProgramSet(stage, set, nullptr);
        set->Release();
    }
    return pass;
}

struct MaterialTestShaderOptions
{
    const char* name = "Test/Material";
    // Passes named "P0", "P1", ... of the one sub-shader.
    int passCount = 2;
    // Whether pass 0's depth test reads the float "_ZTestMode".
    bool stateBoundPass = false;
    ShaderPassKind firstPassKind = kShaderPassNormal;
};

// Declares "_Glossiness" (float 0.5), "_Color" (colour (1, 0.5, 0.25, 1)), "_MainTex"
// (texture, with its companions at their new-entry values) and "_BareTex" (a texture without
// companions).
inline ShaderPropertyStore* MakeMaterialTestDefaults(bool stateBoundPass)
{
    ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
    defaults->SetFloat(PropertyId("_Glossiness"), kShaderPropertyFlagsNone, 0.5f);
    if (stateBoundPass)
        defaults->SetFloat(PropertyId("_ZTestMode"), kShaderPropertyFlagsNone, 4.0f);
    defaults->SetVector(PropertyId("_Color"), Vector4f(1.0f, 0.5f, 0.25f, 1.0f), kShaderPropertyFlagColor);
    defaults->SetTextureDefault(TexturePropertyIds(PropertyId("_MainTex")));
    defaults->SetTextureByNameId(PropertyId("_BareTex"), nullptr);
    return defaults;
}

inline ShaderPointer MakeMaterialTestShader(const MaterialTestShaderOptions& options = {})
{
    Shader* shader = static_cast<Shader*>(
        ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(options.name);
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    for (int i = 0; i < options.passCount; ++i)
    {
        ShaderPass* pass = nullptr;
        if (i == 0 && options.firstPassKind != kShaderPassNormal)
            pass = MORIX_NEW(ShaderPass, kMemShader, options.firstPassKind);
        else
            pass = MakeMaterialTestPass("");
        pass->SetName((std::string("P") + std::to_string(i)).c_str());
        if (i == 0 && options.stateBoundPass)
        {
            ShaderFloatValue bound(4.0f);
            bound.name = FastPropertyName::FromId(PropertyId("_ZTestMode"));
            pass->GetState().values.zTest = bound;
        }
        subShader->AddPass(pass);
    }
    runtime->AddSubShader(subShader);
    ShaderPropertyStore* defaults = MakeMaterialTestDefaults(options.stateBoundPass);
    runtime->SetDefaultProperties(defaults);
    defaults->Release();
    runtime->CollectStateProperties();
    shader->SetRuntime(runtime, true);
    return ShaderPointer(shader);
}

inline MaterialPointer MakeMaterial(Shader* shader) { return MaterialPointer(Material::CreateWithShader(shader, kHideFlagNone)); }

// A display list that counts its replays on the device that made it.
class CountedDisplayList final : public GfxDisplayList
{
public:
    CountedDisplayList(std::atomic<int>& replays, std::atomic<int>& alive) : GfxDisplayList(kMemGfxDevice), m_Replays(replays), m_Alive(alive)
    {
        ++m_Alive;
    }
    ~CountedDisplayList() override { --m_Alive; }
    void Replay(const ShaderPropertyStore*) override { ++m_Replays; }

private:
    std::atomic<int>& m_Replays;
    std::atomic<int>& m_Alive;
};

// The pass test device with the client's recording contract: a recording starts when asked
// and ends with a list of what was captured, kept unless refuseLists is set.
class RecordingPassTestDevice final : public PassTestDevice
{
public:
    bool BeginRecording() override
    {
        ++recordingsStarted;
        m_Recording = true;
        return true;
    }
    bool EndRecording(GfxDisplayList** outList, const ShaderPropertyStore*) override
    {
        m_Recording = false;
        *outList = MORIX_NEW(CountedDisplayList, kMemGfxDevice, replays, listsAlive);
        return !refuseLists;
    }
    bool IsRecordingPass() const { return m_Recording; }

    std::atomic<int> recordingsStarted{0};
    std::atomic<int> replays{0};
    std::atomic<int> listsAlive{0};
    bool refuseLists = false;

private:
    bool m_Recording = false;
};

// A device of the given class as the calling thread's and the main device while it lives.
template<class Device>
class ScopedTestDevice
{
public:
    ScopedTestDevice()
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
    }
    ~ScopedTestDevice()
    {
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    Device device;
};

inline int64_t SetPassCalls(GfxDevice& device) { return device.GetFrameStats().setPassCalls; }
} // namespace morix::test
