/*
 * Answers a material's questions about its shader by forwarding them to the shader's runtime. A
 * null shader and a shader without a runtime are treated alike: RuntimeOf folds both into null,
 * and each query then returns a neutral value such as 0, -1, null or the default render queue.
 * Callers can therefore ask without testing the shader first. The state-key function also brings
 * in the properties of the global pass context, when there is one.
 */
#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"

#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"

namespace morix
{
namespace
{
const ShaderRuntime* RuntimeOf(const Shader* shader) { return shader != nullptr ? shader->GetRuntime() : nullptr; }

const ShaderPropertyStore* GlobalProperties()
{
    const ShaderPassContext* context = GetGlobalShaderPassContext();
    return context != nullptr ? &context->properties : nullptr;
}
} // namespace

bool MaterialShaderHasRuntime(const Shader* shader) { return RuntimeOf(shader) != nullptr; }

bool MaterialShaderHasUsableRuntime(const Shader* shader) { return shader != nullptr && shader->HasUsableRuntime(); }

const ShaderPropertyStore* MaterialShaderDefaults(const Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    return runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
}

int32_t MaterialShaderSubShaderCount(const Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    return runtime != nullptr ? runtime->GetSubShaderCount() : 0;
}

// Also 0 when there is no runtime, so the result alone does not prove that a sub-shader exists.
int32_t MaterialShaderActiveSubShader(const Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    return runtime != nullptr ? runtime->GetActiveSubShaderIndex() : 0;
}

int32_t MaterialShaderPassCount(const Shader* shader, int32_t subShaderIndex)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    // With two sub-shaders, indices 0 and 1 pass; -1 and 2 give a count of 0.
    if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
        return 0;
    return runtime->GetSubShader(subShaderIndex).GetPassCount();
}

ShaderPass* MaterialShaderPass(const Shader* shader, int32_t subShaderIndex, int32_t passIndex)
{
    if (passIndex < 0 || passIndex >= MaterialShaderPassCount(shader, subShaderIndex))
        return nullptr;
    // RuntimeOf cannot be null here: without a runtime the pass count is 0, and the test above has
    // already turned every index away.
    return RuntimeOf(shader)->GetSubShader(subShaderIndex).GetPass(passIndex);
}

int32_t MaterialShaderRenderQueue(const Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    return runtime != nullptr ? runtime->GetRenderQueue() : kDefaultRenderQueue;
}

int32_t MaterialShaderFindTagValue(const Shader* shader, int32_t tagId, bool activeSubShaderOnly)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    return runtime != nullptr ? runtime->FindTagValue(tagId, activeSubShaderOnly) : 0;
}

int32_t MaterialShaderMetaPass(const Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    // The count is tested first because an active sub-shader can only be asked for when there is
    // at least one.
    return runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetActiveSubShader().FindMetaPass() : -1;
}

ShaderPass* MaterialShaderShadowCasterPass(Shader* shader)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    // Required by the search as an output; only the pass itself is passed on.
    int32_t passIndex = 0;
    return runtime != nullptr ? runtime->FindFirstShadowCasterPass(passIndex) : nullptr;
}

bool MaterialShaderPassReadsProperty(ShaderPass& pass, int32_t nameId)
{
    // The caster's key covers every value its programs read from the material, and the pass
    // keeps no list of those apart from its render-state properties: any change may move it.
    (void)pass;
    (void)nameId;
    return true;
}

bool MaterialShaderStateReadsProperty(const Shader* shader, int32_t nameId)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    if (runtime == nullptr)
        return false;
    for (int32_t id : runtime->GetStatePropertyIds())
    {
        if (id == nameId)
            return true;
    }
    return false;
}

int32_t MaterialShaderPrepareStateKey(Shader* shader, const ShaderPropertyStore& properties)
{
    const ShaderRuntime* runtime = RuntimeOf(shader);
    if (runtime == nullptr)
        return 0;
    const ShaderPropertyStore* global = GlobalProperties();
    const int32_t key = static_cast<int32_t>(runtime->ComputeStateKey(&properties, global));
    // The states are prepared under the key just computed and from the same two stores, so key and
    // states describe the same values. The global store may be null.
    runtime->PrepareRenderStates(key, &properties, global);
    return key;
}
} // namespace morix
