#pragma once
// What materials read of a shader's runtime form, in one place: the property defaults, the
// passes of the active and of a given sub-shader, the render queue, tags, the shadow-caster
// pass and the render-state keys. A shader without a runtime form answers none, 0 or null.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class Shader;
class ShaderPass;
class ShaderPropertyStore;

// The shader has a runtime form that is not the shared error form.
bool MaterialShaderHasUsableRuntime(const Shader* shader);
bool MaterialShaderHasRuntime(const Shader* shader);
// The declared properties with their defaults; null without a runtime form.
const ShaderPropertyStore* MaterialShaderDefaults(const Shader* shader);
int32_t MaterialShaderSubShaderCount(const Shader* shader);
int32_t MaterialShaderActiveSubShader(const Shader* shader);
int32_t MaterialShaderPassCount(const Shader* shader, int32_t subShaderIndex);
ShaderPass* MaterialShaderPass(const Shader* shader, int32_t subShaderIndex, int32_t passIndex);
int32_t MaterialShaderRenderQueue(const Shader* shader);
int32_t MaterialShaderFindTagValue(const Shader* shader, int32_t tagId, bool activeSubShaderOnly);
ShaderPass* MaterialShaderShadowCasterPass(Shader* shader);
// The meta pass of the active sub-shader (SubShader::FindMetaPass); -1 without a runtime form.
int32_t MaterialShaderMetaPass(const Shader* shader);
// Whether the pass's sorted set of the properties it reads holds the id (under the set's
// reader lock).
bool MaterialShaderPassReadsProperty(ShaderPass& pass, int32_t nameId);
// Whether the name is one of the properties the runtime form's render states read.
bool MaterialShaderStateReadsProperty(const Shader* shader, int32_t nameId);
// The state key of the store (render-state property values, else the global store's) after
// making sure every pass holds a device state for it.
int32_t MaterialShaderPrepareStateKey(Shader* shader, const ShaderPropertyStore& properties);
} // namespace morix
