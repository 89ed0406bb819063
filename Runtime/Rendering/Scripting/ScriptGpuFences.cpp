/*
 * Makes, waits on and polls GPU fences for scripts, using the fence manager for records and the
 * current device for the GPU side. Both stage arguments are ignored.
 */
#include "Runtime/Rendering/Scripting/ScriptGpuFences.h"

#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
GpuFenceRecord* CreateGpuFenceFromScript(GpuFenceStage)
{
    GpuFenceManager* manager = GetGpuFenceManager();
    if (manager == nullptr)
        return nullptr;
    GpuFenceRecord* fence = AcquireGpuFence(*manager);
    // The device of this build has no use for the stage: it inserts the fence where it stands.
    if (GfxDevice* device = CurrentGfxDevice())
        device->InsertGpuFence(fence);
    return fence;
}

void WaitOnGpuFenceFromScript(GpuFenceRecord* fence, GpuFenceStage)
{
    if (fence == nullptr)
        return;
    if (GfxDevice* device = CurrentGfxDevice())
        device->WaitOnGpuFence(fence);
}

// The capability is tested first, so without asynchronous compute even a null fence has passed;
// with it, null has not.
bool HasGpuFencePassedFromScript(const GpuFenceRecord* fence)
{
    if (!GraphicsCapabilitiesInstance().supportsAsyncCompute)
        return true;
    return fence != nullptr && GpuFenceHasPassed(fence);
}

// Only takes the record, with the extra reference; nothing is inserted on the device here.
GpuFenceRecord* AcquireGpuFenceForCommand()
{
    GpuFenceManager* manager = GetGpuFenceManager();
    return manager != nullptr ? AcquireGpuFence(*manager, 1) : nullptr;
}
} // namespace morix
