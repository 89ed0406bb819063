#pragma once
// Whether GPU instancing with instancing constant buffers is available, as program reflection
// asks it: the rendering layer owns the flag (IsInstancingSupported, set when the graphics
// capabilities become final) and installs the record at its start. Without the record the
// answer comes from the device's instanced-drawing capability, which that flag is made from.
//
// The same record answers program creation's instancing analysis: how many instances the
// per-instance arrays of a program's instancing constant buffers hold.
//
// Threads: installed on the main thread before rendering; asked from any thread.

#include <cstdint>

namespace morix
{
class GpuProgramParameters;

struct InstancingSupportHooks
{
    bool (*IsInstancingSupported)() = nullptr;
    int32_t (*AnalyzeInstancingLayout)(const GpuProgramParameters& layout) = nullptr;
};
void SetInstancingSupportHooks(const InstancingSupportHooks* hooks);
const InstancingSupportHooks* GetInstancingSupportHooks();

bool IsShaderInstancingSupported();
// The smallest array length among the instancing buffers' per-instance arrays; -1 when the
// layout has none or no analysis is installed (the compiled length then stays).
int32_t AnalyzeInstancingLayout(const GpuProgramParameters& layout);
} // namespace morix
