// Render-target selection with its checks, in front of every device's SetRenderTargetsImpl.
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurface.h"

namespace morix
{
namespace
{
// The two kind checks; the count is checked first so no slot past the array is read.
bool CheckRenderTargetKinds(const RenderTargetsDesc& setup)
{
    if (setup.colorCount < 0 || setup.colorCount > kMaxColorRenderTargets)
    {
        MORIX_LOG_ERROR("SetRenderTargets: Color target count %d is outside 0 to %d", setup.colorCount, kMaxColorRenderTargets);
        return false;
    }
    for (int i = 0; i < setup.colorCount; ++i)
    {
        if (setup.colors[i] != nullptr && setup.colors[i]->colorSurface == 0)
        {
            MORIX_LOG_ERROR("SetRenderTargets: Cannot set a depth surface as a color render target");
            return false;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface != 0)
    {
        MORIX_LOG_ERROR("SetRenderTargets: Cannot set a color surface as a depth render target");
        return false;
    }
    return true;
}
} // namespace

void GfxDevice::SetRenderTargets(const RenderTargetsDesc& setup)
{
    if (!CheckRenderTargetKinds(setup))
        return;
    SetBuiltinStateDirty(true);
    SetActiveTargetSelectors(setup.cubeFace, setup.mipLevel, setup.depthSlice);
    SetRenderTargetsImpl(setup);
}
} // namespace morix
