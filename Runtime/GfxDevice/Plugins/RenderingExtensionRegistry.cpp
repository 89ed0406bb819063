#include "Runtime/GfxDevice/Plugins/RenderingExtensionRegistry.h"

namespace morix
{
// No extension is ever registered in this build: every query answers as an empty registry.
bool RenderingExtensionRegistry::SharesKeyword(const ShaderKeywordSet&) { return false; }
bool RenderingExtensionRegistry::CoversStage(int32_t) { return false; }
bool RenderingExtensionRegistry::CoversProgramType(int32_t) { return false; }
bool RenderingExtensionRegistry::HasExtensions() { return false; }
} // namespace morix
