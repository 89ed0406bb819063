#pragma once
// ShaderRuntime: the runtime form of a Shader, built from its parsed form when the shader is
// woken (sub-shaders, passes, the chosen sub-shader per rendering path, the render queue). A
// shader owns its runtime form, except the one every failed shader shares: the error shader's,
// which the built-in shaders own (BuiltinShaders.h) and destroy once at shutdown.
//
// The form holds nothing yet but its identity: the sub-shader choice fills it in.
//
// The global maximum shader LOD caps every shader's sub-shader choice; it starts unlimited
// (2147483647) at engine initialisation, and the built-in shaders' shutdown re-arms that start.
//
// Threads: main thread.

#include <cstdint>

namespace morix
{
class ShaderRuntime
{
public:
    // Allocated with the memory label "Shader".
    ShaderRuntime();
    ~ShaderRuntime();
    ShaderRuntime(const ShaderRuntime&) = delete;
    ShaderRuntime& operator=(const ShaderRuntime&) = delete;
};

constexpr int32_t kUnlimitedShaderLOD = 2147483647;

// Sets the global maximum LOD to unlimited unless that was done since the last re-arm.
void InitGlobalMaximumShaderLOD();
void ResetGlobalMaximumShaderLODInit();
bool IsGlobalMaximumShaderLODInitialized();
int32_t GetGlobalMaximumShaderLOD();
} // namespace morix
