/*
 * Forwards the program choice's questions to the shader-compiler-extension functions and keeps no
 * state of its own.
 */
#include "Runtime/GfxDevice/Plugins/RenderingExtensionRegistry.h"

#include "Runtime/GfxDevice/Plugins/ShaderCompilerExtensionPlugins.h"

namespace morix
{
bool RenderingExtensionRegistry::SharesKeyword(const ShaderKeywordBits& keywords) { return PluginKeywordsIntersect(keywords); }
bool RenderingExtensionRegistry::CoversStage(int32_t stage) { return AnyPluginUsesProgramKindB(stage); }
bool RenderingExtensionRegistry::CoversProgramType(int32_t programType) { return AnyPluginUsesProgramKindA(programType); }
// Counts registered plug-ins only, so one that claimed no keyword does not make this true.
bool RenderingExtensionRegistry::HasExtensions() { return GetShaderCompilerExtensionCount() != 0; }
} // namespace morix
