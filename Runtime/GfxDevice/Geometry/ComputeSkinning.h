#pragma once
// GPU skinning with the built-in compute shader ("internalskinning.compute"). The device base
// chooses the kernel (normals add 1, tangents 2, and every pair of bones per vertex 4, so 1, 2
// and 4 bones select kernel groups 0, 1 and 2), binds the four buffers, sets the vertex count and
// dispatches one thread group per 64 vertices. Only positions (required), normals and tangents
// can be skinned; another channel, or no positions, skins nothing.
//
// The compute shader belongs to the materials layer, which serves it through these hooks: it
// loads the shader from the built-in resources when asked (null when missing) and sets its
// constants and buffers and dispatches its kernels through the calling thread's device.
//
// Threads: the hooks are installed on the main thread at start-up and removed at clean-up; the
// skinning runs on the thread that drives the device.

#include <cstddef>
#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class ComputeSkinningShader;

struct GfxComputeSkinningHooks
{
    ComputeSkinningShader* (*LoadSkinningShader)() = nullptr;
    // ComputeShader::SetValueParam: a named constant of every kernel.
    void (*SetValueParam)(ComputeSkinningShader* shader, int32_t nameId, size_t byteCount, const void* data) = nullptr;
    // ComputeShader::SetTextureParam with a buffer: a resource of one kernel.
    void (*SetBufferParam)(ComputeSkinningShader* shader, int kernel, int32_t nameId, GfxBuffer* buffer) = nullptr;
    void (*DispatchKernel)(ComputeSkinningShader* shader, int kernel, int groupsX, int groupsY, int groupsZ) = nullptr;
};
// Null removes them (and forgets the shader they loaded). See
// Foundation/Callbacks/UpCallSlot.h.
void SetGfxComputeSkinningHooks(const GfxComputeSkinningHooks* hooks);
const GfxComputeSkinningHooks* GetGfxComputeSkinningHooks();

// The kernel for the channels and bones per vertex; -1 when the channels cannot be skinned.
int GetComputeSkinningKernel(uint32_t channelMask, uint32_t bonesPerVertex);
constexpr uint32_t kComputeSkinningGroupSize = 64;
} // namespace morix
