#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"

namespace morix
{
namespace
{
constinit int32_t s_GlobalMaximumShaderLOD = kUnlimitedShaderLOD;
constinit bool s_GlobalMaximumShaderLODInitialized = false;
} // namespace

ShaderRuntime::ShaderRuntime() = default;
ShaderRuntime::~ShaderRuntime() = default;

void InitGlobalMaximumShaderLOD()
{
    if (s_GlobalMaximumShaderLODInitialized)
        return;
    s_GlobalMaximumShaderLODInitialized = true;
    s_GlobalMaximumShaderLOD = kUnlimitedShaderLOD;
}

void ResetGlobalMaximumShaderLODInit() { s_GlobalMaximumShaderLODInitialized = false; }

bool IsGlobalMaximumShaderLODInitialized() { return s_GlobalMaximumShaderLODInitialized; }

int32_t GetGlobalMaximumShaderLOD() { return s_GlobalMaximumShaderLOD; }
} // namespace morix
