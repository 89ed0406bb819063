// The Shader's runtime form built from its parsed form: the rebuild with its fallback to the
// shared error runtime, and the two awake operations that lead to it.

#include "Runtime/GraphicsAssets/Shaders/Shader.h"

#include <cstdio>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace morix
{
namespace
{
// The shaders whose build is running, innermost first: a build may find and build other
// shaders by name, never one already on this chain. Main thread only.
struct BuildFrame
{
    const Shader* shader;
    const BuildFrame* outer;
};
constinit const BuildFrame* s_InnermostBuild = nullptr;
constinit ShaderRuntimeBuilder s_RuntimeBuilder = nullptr;

class BuildScope
{
public:
    explicit BuildScope(const Shader* shader) : m_Frame{shader, s_InnermostBuild} { s_InnermostBuild = &m_Frame; }
    ~BuildScope() { s_InnermostBuild = m_Frame.outer; }
    BuildScope(const BuildScope&) = delete;
    BuildScope& operator=(const BuildScope&) = delete;

private:
    BuildFrame m_Frame;
};

// The error text is formatted into this many bytes at most (the terminator included).
constexpr size_t kNoSubShadersMessageBytes = 256;
} // namespace

void SetShaderRuntimeBuilder(ShaderRuntimeBuilder builder) { s_RuntimeBuilder = builder; }
ShaderRuntimeBuilder GetShaderRuntimeBuilder() { return s_RuntimeBuilder != nullptr ? s_RuntimeBuilder : &CreateShaderRuntime; }

bool IsShaderBeingBuilt(const Shader* shader)
{
    for (const BuildFrame* frame = s_InnermostBuild; frame != nullptr; frame = frame->outer)
        if (frame->shader == shader)
            return true;
    return false;
}

void BuildShaderFoundByName(Shader* shader)
{
    if (shader == nullptr || IsShaderBeingBuilt(shader) || shader->GetParsedForm() == nullptr)
        return;
    // Only a form flagged for rebuilding (as every loaded shader is until woken) is built here; a
    // shader left without a form otherwise counts as found without one.
    if (shader->NeedsRebuild())
        shader->EnsureRuntime();
}

void Shader::BuildRuntime()
{
    m_NeedsRebuild = false;
    ShaderRuntime* shared = GetSharedErrorRuntime();
    if (m_Runtime != nullptr && m_Runtime != shared)
        ResetLastScriptSetPassFor(GetInstanceID());
    // No form while building: a shader that meets this one by name meanwhile finds none.
    SetRuntime(nullptr, false);
    if (m_ParsedForm != nullptr && !m_ParsedForm->m_Name.empty())
        SetName(m_ParsedForm->m_Name.c_str());

    ShaderRuntime* runtime = nullptr;
    if (m_ParsedForm != nullptr)
    {
        BuildScope building(this);
        runtime = GetShaderRuntimeBuilder()(*m_ParsedForm, m_Dependencies, m_ShaderIsBaked, this);
    }
    DestroyParsedForm();
    ReleaseBlob();

    const char* name = GetName() != nullptr ? GetName() : "";
    if (runtime == nullptr)
    {
        LogPrintf("WARNING: Shader ");
        LogPrintf("Unsupported: '%s' - Setting to default shader.\n", name);
        SetRuntime(shared, false);
        return;
    }
    if (runtime->GetSubShaderCount() == 0)
    {
        LogPrintf("ERROR: Shader ");
        LogPrintf("%s - Has No SubShaders - Setting to default shader.\n", name);
        char message[kNoSubShadersMessageBytes];
        std::snprintf(message, sizeof(message), "No valid subshaders in '%s'.shader", name);
        PostLogMessage(message, 0, MORIX_SOURCE_FILE, __LINE__, kLogModeError, GetInstanceID());
        MORIX_DELETE(runtime, kMemShader);
        SetRuntime(shared, false);
        return;
    }
    SetRuntime(runtime, true);
}

void Shader::EnsureRuntime()
{
    if (m_Runtime != nullptr && !m_NeedsRebuild)
        return;
    BuildRuntime();
    UpdateDerivedState();
}

void Shader::DropErrorRuntime()
{
    if (m_Runtime != GetSharedErrorRuntime())
        return;
    SetRuntime(nullptr, false);
    m_NeedsRebuild = true;
}

void Shader::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    NamedObject::AwakeFromLoad(awakeMode);
    EnsureRuntime();
}

void Shader::AwakeOnLoadingThread()
{
    NamedObject::AwakeOnLoadingThread();
    DropErrorRuntime();
}
} // namespace morix
