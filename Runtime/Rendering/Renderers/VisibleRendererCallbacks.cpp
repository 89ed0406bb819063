#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"

#include "Runtime/Foundation/Callbacks/EngineCallbacks.h"

namespace morix
{
void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count, const CameraCullData* cullData,
                                    void* secondaryData)
{
    if (rendererType >= static_cast<uint32_t>(EngineCallbacks::kRenderEventCount) || renderers == nullptr || count <= 0)
        return;
    GetEngineCallbacks().renderEvents[rendererType].Invoke(renderers, count, cullData, secondaryData);
}
} // namespace morix
