#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace morix
{
namespace
{
constexpr const char kErrorShaderResourceName[] = "Internal-ErrorShader.shader";
constexpr const char kClearShaderResourceName[] = "Internal-Clear.shader";

constinit Shader* s_ErrorShader = nullptr;
constinit ShaderRuntime* s_SharedErrorRuntime = nullptr;
constinit Shader* s_ClearShader = nullptr;

Shader* FindBuiltinShader(const char* name)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (table == nullptr)
        return nullptr;
    Object* object = table->GetResource(Shader::GetStaticTypeRecord(), String(name, kMemTempAlloc));
    return static_cast<Shader*>(object);
}
} // namespace

Shader* LoadErrorShader()
{
    if (s_ErrorShader != nullptr)
        return s_ErrorShader;
    s_ErrorShader = FindBuiltinShader(kErrorShaderResourceName);
    if (s_ErrorShader == nullptr)
        return nullptr;
    // Failed shaders may still point at an earlier shared form: it stays the shared one, and
    // this shader keeps its own.
    ShaderRuntime* runtime = s_ErrorShader->GetRuntime();
    if (s_SharedErrorRuntime == nullptr && runtime != nullptr)
    {
        s_SharedErrorRuntime = runtime;
        s_ErrorShader->SetRuntime(runtime, false);
    }
    return s_ErrorShader;
}

void PreloadErrorShader() { LoadErrorShader(); }

Shader* GetErrorShaderIfLoaded() { return s_ErrorShader; }

void ForgetErrorShader(const Shader* shader)
{
    if (shader != nullptr && shader == s_ErrorShader)
        s_ErrorShader = nullptr;
}

ShaderRuntime* GetSharedErrorRuntime() { return s_SharedErrorRuntime; }

Shader* GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = FindBuiltinShader(kClearShaderResourceName);
    return s_ClearShader;
}

void ForgetClearShader(const Shader* shader)
{
    if (shader != nullptr && shader == s_ClearShader)
        s_ClearShader = nullptr;
}

Shader* DestroySharedErrorRuntime()
{
    if (s_SharedErrorRuntime != nullptr)
    {
        if (s_ErrorShader != nullptr && s_ErrorShader->GetRuntime() == s_SharedErrorRuntime)
            s_ErrorShader->SetRuntime(nullptr, false);
        MORIX_DELETE(s_SharedErrorRuntime, kMemShader);
        s_SharedErrorRuntime = nullptr;
    }
    return s_ErrorShader;
}

void CleanupBuiltinShaders()
{
    DestroySharedErrorRuntime();
    ResetGlobalMaximumShaderLODInit();
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
}
} // namespace morix
