#pragma once
// Runtime forms built in memory for the sub-shader, runtime and shader tests: passes described
// by their light mode, kind and stages (each stage one variant of the given code), sub-shaders
// of such passes with an LOD and tags, and shaders registered with the object registry whose
// runtime form is one of those. Also the built-in error shader with a one-pass form, made the
// shared error runtime, for the tests of the fallback to it.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPassTestSupport.h"

namespace morix::test
{
struct TestPassDesc
{
    // Null: no LIGHTMODE tag.
    const char* lightMode = nullptr;
    ShaderPassKind kind = kShaderPassNormal;
    bool vertex = true;
    bool fragment = true;
    const char* name = "";
    std::vector<std::pair<const char*, const char*>> tags = {};
    // The code of both stages' one variant.
    std::string code = "pass";
};

inline ShaderPass* MakeTestPass(const TestPassDesc& passDesc)
{
    ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, passDesc.kind);
    pass->SetName(passDesc.name);
    if (passDesc.lightMode != nullptr)
        pass->GetTags()[kShaderTagLightMode] = ShaderTagToID(passDesc.lightMode);
    for (const auto& [tag, value] : passDesc.tags)
        pass->GetTags()[ShaderTagToID(tag)] = ShaderTagToID(value);
    if (passDesc.kind == kShaderPassNormal)
    {
        for (int stage = 1; stage <= 2; ++stage)
        {
            if ((stage == 1 && !passDesc.vertex) || (stage == 2 && !passDesc.fragment))
                continue;
            SubProgramSet* set = MakeStageSet(stage, passDesc.code, {Keywords({})});
            pass->GetState().SetStageProgramSet(stage, set, nullptr);
            set->Release();
        }
    }
    pass->ComputeLightModeAndFlags();
    return pass;
}

inline SubShader* MakeTestSubShader(int32_t lod, std::initializer_list<TestPassDesc> passes,
                                    std::initializer_list<std::pair<const char*, const char*>> tags = {})
{
    SubShader* subShader = MORIX_NEW(SubShader, kMemShader);
    subShader->SetLOD(lod);
    for (const TestPassDesc& passDesc : passes)
        subShader->AddPass(MakeTestPass(passDesc));
    for (const auto& [tag, value] : tags)
        subShader->SetTag(ShaderTagToID(tag), ShaderTagToID(value));
    return subShader;
}

inline ShaderRuntime* MakeTestRuntime(const char* name, std::initializer_list<SubShader*> subShaders)
{
    ShaderRuntime* runtime = MORIX_NEW(ShaderRuntime, kMemShader);
    runtime->SetName(String(name));
    for (SubShader* subShader : subShaders)
        runtime->AddSubShader(subShader);
    return runtime;
}

// A registered shader named as given, owning the runtime form (null: it keeps what it got at
// construction) and with its sub-shaders chosen.
inline Shader* MakeTestShader(const char* name, ShaderRuntime* runtime, InstanceID id = 0)
{
    Shader* shader =
        static_cast<Shader*>(ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
    shader->SetName(name);
    if (runtime != nullptr)
        shader->SetRuntime(runtime, true);
    shader->UpdateDerivedState();
    return shader;
}

// The built-in table, with the error shader in memory under its instance ID and a form of one
// sub-shader of one pass made the shared error runtime; undone at the end.
class ErrorShaderEnvironment
{
public:
    explicit ErrorShaderEnvironment(const std::string& errorCode = "error") : ErrorShaderEnvironment(MakeErrorSubShader(errorCode)) {}
    // The error shader's form holds the given sub-shader.
    explicit ErrorShaderEnvironment(SubShader* subShader)
    {
        CleanupBuiltinShaders();
        m_MadeStore = GetObjectStorePtr() == nullptr;
        if (m_MadeStore)
            CreateObjectStore();
        GetBuiltinResourceTable()->Initialize();
        const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(Shader::GetStaticTypeRecord(), String("Internal-ErrorShader.shader"));
        EXPECT_NE(id, 0);
        errorShader = MakeTestShader("Hidden/InternalErrorShader", MakeTestRuntime("Hidden/InternalErrorShader", {subShader}), id);
        EXPECT_EQ(LoadErrorShader(), errorShader);
        shared = GetSharedErrorRuntime();
        EXPECT_NE(shared, nullptr);
    }
    ~ErrorShaderEnvironment()
    {
        if (errorShader != nullptr)
            Object::Delete(errorShader);
        CleanupBuiltinShaders();
        GetBuiltinResourceTable()->UnloadAll();
        if (m_MadeStore)
            DestroyObjectStore();
    }
    ErrorShaderEnvironment(const ErrorShaderEnvironment&) = delete;
    ErrorShaderEnvironment& operator=(const ErrorShaderEnvironment&) = delete;

    Shader* errorShader = nullptr;
    ShaderRuntime* shared = nullptr;

private:
    static SubShader* MakeErrorSubShader(const std::string& code)
    {
        TestPassDesc pass;
        pass.code = code;
        return MakeTestSubShader(0, {pass});
    }

    bool m_MadeStore = false;
};
} // namespace morix::test
