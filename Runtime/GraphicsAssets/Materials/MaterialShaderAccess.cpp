#include "Runtime/GraphicsAssets/Materials/MaterialShaderAccess.h"

#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace morix
{
bool MaterialShaderHasRuntime(const Shader* shader) { return shader != nullptr && shader->GetRuntime() != nullptr; }

bool MaterialShaderHasUsableRuntime(const Shader* shader) { return MaterialShaderHasRuntime(shader); }

const ShaderPropertyStore* MaterialShaderDefaults(const Shader*) { return nullptr; }

int32_t MaterialShaderSubShaderCount(const Shader*) { return 0; }

int32_t MaterialShaderActiveSubShader(const Shader*) { return 0; }

int32_t MaterialShaderPassCount(const Shader*, int32_t) { return 0; }

ShaderPass* MaterialShaderPass(const Shader*, int32_t, int32_t) { return nullptr; }

int32_t MaterialShaderRenderQueue(const Shader*) { return 0; }

int32_t MaterialShaderFindTagValue(const Shader*, int32_t, bool) { return 0; }

ShaderPass* MaterialShaderShadowCasterPass(Shader*) { return nullptr; }

bool MaterialShaderPassReadsProperty(ShaderPass&, int32_t) { return false; }

bool MaterialShaderStateReadsProperty(const Shader*, int32_t) { return false; }

int32_t MaterialShaderPrepareStateKey(Shader*, const ShaderPropertyStore&) { return 0; }
} // namespace morix
