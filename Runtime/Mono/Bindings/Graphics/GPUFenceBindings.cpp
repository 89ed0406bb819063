// The internal calls of "MorixEngine.Rendering.GPUFence" and the fence calls of
// "MorixEngine.Graphics": scripts hold a fence as the address of its record (null when the
// device has no GPU fences). The version of a null fence throws "NullReferenceException".
// Main thread.

#include <cstdint>

#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/GraphicsBindings.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Rendering/Scripting/ScriptGpuFences.h"

namespace morix
{
namespace
{
// Stages outside the two known ones are passed on as pixel processing, the default.
GpuFenceStage StageOf(int32_t stage) { return stage == kGpuFenceStageVertexProcessing ? kGpuFenceStageVertexProcessing : kGpuFenceStagePixelProcessing; }

void Graphics_INTERNAL_CALL_Internal_CreateGPUFence(int32_t stage, GpuFenceRecord** out)
{
    GpuFenceRecord* fence = CreateGpuFenceFromScript(StageOf(stage));
    if (out != nullptr)
        *out = fence;
}

void Graphics_WaitOnGPUFence_Internal(GpuFenceRecord* fence, int32_t stage) { WaitOnGpuFenceFromScript(fence, StageOf(stage)); }

bool GPUFence_HasFencePassed_Internal(GpuFenceRecord* fence) { return HasGpuFencePassedFromScript(fence); }

int32_t GPUFence_GetVersionNumber(GpuFenceRecord* fence)
{
    if (fence == nullptr)
        ThrowNullReferenceException("%s", "GPUFence internals are null, fence has not been initialised correctly see CommandBuffer.CreateGPUFence() or "
                                          "Graphics.CreateGPUFence()");
    return fence->version.load(std::memory_order_acquire);
}

// clang-format off
#define MORIX_GRAPHICS_FENCE_CALLS(CALL) \
    CALL("Graphics", INTERNAL_CALL_Internal_CreateGPUFence, Graphics_INTERNAL_CALL_Internal_CreateGPUFence) \
    CALL("Graphics", WaitOnGPUFence_Internal, Graphics_WaitOnGPUFence_Internal)
#define MORIX_GPU_FENCE_CALLS(CALL) \
    CALL("Rendering.GPUFence", HasFencePassed_Internal, GPUFence_HasFencePassed_Internal) \
    CALL("Rendering.GPUFence", GetVersionNumber, GPUFence_GetVersionNumber)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGraphicsFence, MORIX_GRAPHICS_FENCE_CALLS)
MORIX_DEFINE_BINDING_TABLES(kGpuFence, MORIX_GPU_FENCE_CALLS)
} // namespace

void RegisterGraphicsFenceBindings() { RegisterInternalCallTable(kGraphicsFenceNames, kGraphicsFenceFunctions); }
void RegisterGPUFenceBindings() { RegisterInternalCallTable(kGpuFenceNames, kGpuFenceFunctions); }
} // namespace morix
