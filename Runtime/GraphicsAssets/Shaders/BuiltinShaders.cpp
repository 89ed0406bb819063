/*
 * Caches two built-in shaders, lends one runtime form to failed shaders and applies clear passes
 * for the device layer. The lookups fill the static pointers on demand, the Forget functions drop
 * a shader pointer when that shader goes away, and the clean-up frees the shared form. The clear
 * hooks go through the same cache on each call, so they hold no shader pointer of their own.
 * Nothing here locks the statics.
 */
#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
namespace
{
constexpr const char kErrorShaderResourceName[] = "Internal-ErrorShader.shader";
constexpr const char kClearShaderResourceName[] = "Internal-Clear.shader";

// Constant-initialised, so these are already null before any dynamic initialiser runs.
constinit Shader* s_ErrorShader = nullptr;
constinit ShaderRuntime* s_SharedErrorRuntime = nullptr;
constinit Shader* s_ClearShader = nullptr;

Shader* FindBuiltinShader(const char* name)
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    if (table == nullptr)
        return nullptr;
    // The lookup is made with Shader's type record, which the unchecked cast below relies on; null
    // stays null through it.
    Object* object = table->GetResource(Shader::GetStaticTypeRecord(), String(name, kMemTempAlloc));
    return static_cast<Shader*>(object);
}

// The active sub-shader of the clear shader, null without a shader or a form to draw with.
SubShader* ClearSubShader()
{
    Shader* shader = GetClearShader();
    ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? &runtime->GetActiveSubShader() : nullptr;
}

int ClearShaderPassCount()
{
    const SubShader* subShader = ClearSubShader();
    return subShader != nullptr ? subShader->GetPassCount() : 0;
}

// Needs a clear shader with a runtime form and a pass index in range; ApplyClearShaderPass checks
// both before calling. Null properties select the form's default properties.
uint32_t ApplyClearPassWith(ShaderPassContext& context, SubShader& subShader, int passIndex, const ShaderPropertyBlock* properties)
{
    Shader* shader = GetClearShader();
    const ShaderPropertyStore* sheet = properties != nullptr ? &AsPropertyStore(*properties) : shader->GetRuntime()->GetDefaultProperties();
    // Applied by the engine: the pass's stencil state is set with it (the stencil clear needs it).
    const uint8_t stateFlag = context.stateFlag;
    context.stateFlag = 1;
    const int32_t channels = subShader.GetPass(passIndex)->Apply(0, sheet, context, shader, passIndex, nullptr, nullptr, nullptr);
    // The context may be the global one, so its previous flag is put back for whoever applies a
    // pass next.
    context.stateFlag = stateFlag;
    // A negative result becomes 0, the same answer a refused pass gives: -1 returns 0, while 5
    // returns 5.
    return channels < 0 ? 0u : static_cast<uint32_t>(channels);
}

uint32_t ApplyClearShaderPass(int passIndex, const ShaderPropertyBlock* properties)
{
    SubShader* subShader = ClearSubShader();
    // With 3 passes, indices 0 to 2 are applied and 3 returns 0 without touching any state.
    if (subShader == nullptr || passIndex < 0 || passIndex >= subShader->GetPassCount())
        return 0;
    if (ShaderPassContext* global = GetGlobalShaderPassContext())
        return ApplyClearPassWith(*global, *subShader, passIndex, properties);
    // Callers clear without global shader state too (they pass no properties then).
    ShaderPassContext local(kMemTempAlloc);
    return ApplyClearPassWith(local, *subShader, passIndex, properties);
}

// Removal compares this table's address to recognise its own installation, and the device layer is
// given a pointer to it, so it needs static storage.
constexpr GfxClearShaderHooks kClearShaderHooks = {&ClearShaderPassCount, &ApplyClearShaderPass};
} // namespace

void InstallClearShaderHooks() { SetGfxClearShaderHooks(&kClearShaderHooks); }

void RemoveClearShaderHooks()
{
    if (GetGfxClearShaderHooks() == &kClearShaderHooks)
        SetGfxClearShaderHooks(nullptr);
}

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
        // Sets the same form again only to pass false, which ends the shader's ownership;
        // otherwise both the shader and DestroySharedErrorRuntime would delete it.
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
        // Detached before the delete so that the error shader is not left with a dangling pointer.
        // A later error shader with its own form fails this test and keeps that form.
        if (s_ErrorShader != nullptr && s_ErrorShader->GetRuntime() == s_SharedErrorRuntime)
            s_ErrorShader->SetRuntime(nullptr, false);
        MORIX_DELETE(s_SharedErrorRuntime, kMemShader);
        // Cleared so that a second call, such as the one from CleanupBuiltinShaders, deletes
        // nothing.
        s_SharedErrorRuntime = nullptr;
    }
    return s_ErrorShader;
}

void CleanupBuiltinShaders()
{
    // Has to come before s_ErrorShader is cleared, because the detaching step finds the shader
    // through that pointer. The shaders themselves are not deleted here, only forgotten.
    DestroySharedErrorRuntime();
    ResetGlobalMaximumShaderLODInit();
    s_ErrorShader = nullptr;
    s_ClearShader = nullptr;
}
} // namespace morix
