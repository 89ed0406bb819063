// The start-up entry of the keyword and tag registries: they exist before any shader is read
// and before the property names (order 0) intern their load-time names.
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTags.h"

namespace morix
{
namespace
{
void InitShaderRegistries(void*)
{
    InitShaderKeywords();
    InitShaderTags();
}

void CleanupShaderRegistries(void*)
{
    CleanupShaderTags();
    CleanupShaderKeywords();
}

RegisterRuntimeInitializeAndCleanup s_ShaderRegistries(&InitShaderRegistries, &CleanupShaderRegistries, kRuntimeInitializeOrderRegistries);
} // namespace
} // namespace morix
