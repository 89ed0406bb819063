#pragma once
// Which device makes which kind of program: the rules over program types and device kinds.
// The usability test shader construction runs before it builds a sub-program, the creation
// that the base GfxDevice::CreateGpuProgram forwards to, and the shader level a device's
// capability bits give. The program base class is GpuProgram (GpuProgram.h).
//
// Creation asks the back-end device's CreateBackendGpuProgram for the types the rules leave to
// it (GLSL on an OpenGL device that lists the type, SPIR-V longer than a dummy on Vulkan); a
// device that does not override it makes nothing.
//
// Threads: IsGpuProgramTypeUsable on the thread that builds shaders (it reads that thread's
// device); CreateGpuProgramForType on the thread that drives the back-end device.
// ShaderLevelFromCaps is pure.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Programs/GpuProgram.h"

namespace morix
{
struct GpuProgramCreateInfo;

// A SPIR-V code this short holds no real program: a dummy program stands for it.
constexpr size_t kMaxDummySPIRVCodeSize = 43;

// Always supported; holds nothing.
class DummyGpuProgram final : public GpuProgram
{
};

enum GpuProgramUsability : int32_t
{
    kGpuProgramCreate = 0,
    kGpuProgramSkip = 1,
};

// kGpuProgramCreate when the sub-program should be built (unrecognised types too, so that
// creation reports them), kGpuProgramSkip when this device silently has no use for it.
GpuProgramUsability IsGpuProgramTypeUsable(GpuProgramType type);

// The program of the back-end device for the type, or null; unrecognised types log an error.
GpuProgram* CreateGpuProgramForType(GpuProgramType type, const uint8_t* code, size_t codeSize, GpuProgramCreateInfo& createInfo);

// 20, 25, 30, 35, 40, 45, 46 or 50.
int32_t ShaderLevelFromCaps(uint32_t shaderCaps);
} // namespace morix
