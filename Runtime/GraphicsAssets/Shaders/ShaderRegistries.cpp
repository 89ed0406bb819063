// The start-up entry of the keyword and tag registries: they exist before any shader is read
// and before the property names (order 0) intern their load-time names.
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Plugins/PluginKeywordConfig.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
namespace
{
int GetOrCreatePluginKeyword(const char* name) { return GetOrCreateShaderKeyword(name); }

// Native plug-ins reserve keywords by name through the device layer's plug-in configuration.
const PluginKeywordHooks s_PluginKeywordHooks = {&GetOrCreatePluginKeyword};

void InitShaderRegistries(void*)
{
    InitShaderKeywords();
    InitShaderTags();
    SetPluginKeywordHooks(&s_PluginKeywordHooks);
}

void CleanupShaderRegistries(void*)
{
    if (GetPluginKeywordHooks() == &s_PluginKeywordHooks)
        SetPluginKeywordHooks(nullptr);
    CleanupShaderTags();
    CleanupShaderKeywords();
}

RegisterRuntimeInitializeAndCleanup s_ShaderRegistries(&InitShaderRegistries, &CleanupShaderRegistries, kRuntimeInitializeOrderRegistries);
} // namespace
} // namespace morix
