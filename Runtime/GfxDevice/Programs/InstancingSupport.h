#pragma once
// Whether GPU instancing with instancing constant buffers is available, as program reflection
// asks it: the rendering layer owns the flag (IsInstancingSupported, set when the graphics
// capabilities become final) and installs the record at its start. Without the record the
// answer comes from the device's instanced-drawing capability, which that flag is made from.
//
// Threads: installed on the main thread before rendering; asked from any thread.

namespace morix
{
struct InstancingSupportHooks
{
    bool (*IsInstancingSupported)() = nullptr;
};
void SetInstancingSupportHooks(const InstancingSupportHooks* hooks);
const InstancingSupportHooks* GetInstancingSupportHooks();

bool IsShaderInstancingSupported();
} // namespace morix
