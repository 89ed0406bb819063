#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"

namespace morix
{
namespace
{
constexpr const char kErrorShaderName[] = "Internal-ErrorShader.shader";
constexpr const char kClearShaderName[] = "Internal-Clear.shader";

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
    s_ErrorShader = FindBuiltinShader(kErrorShaderName);
    if (s_ErrorShader != nullptr)
        s_SharedErrorRuntime = s_ErrorShader->GetRuntime();
    return s_ErrorShader;
}

void PreloadErrorShader() { LoadErrorShader(); }

Shader* GetErrorShaderIfLoaded() { return s_ErrorShader; }

void ForgetErrorShader(const Shader* shader)
{
    if (shader != nullptr && shader == s_ErrorShader)
    {
        s_ErrorShader = nullptr;
        s_SharedErrorRuntime = nullptr;
    }
}

ShaderRuntime* GetSharedErrorRuntime() { return s_SharedErrorRuntime; }

Shader* GetClearShader()
{
    if (s_ClearShader == nullptr)
        s_ClearShader = FindBuiltinShader(kClearShaderName);
    return s_ClearShader;
}

Shader* DestroySharedErrorRuntime()
{
    // The runtime form is the shader's own and goes with it; only the shared pointer goes here.
    s_SharedErrorRuntime = nullptr;
    return s_ErrorShader;
}

void CleanupBuiltinShaders()
{
    DestroySharedErrorRuntime();
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
}
} // namespace morix
