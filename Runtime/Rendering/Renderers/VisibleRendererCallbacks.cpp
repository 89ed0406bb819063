/*
 * Holds the hook record through which the current camera's matrix is asked for, and forwards
 * visible renderers to the callback list of their type.
 */
#include "Runtime/Rendering/Renderers/VisibleRendererCallbacks.h"

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Math/Matrix4x4.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const VisibleRendererViewHooks*> s_ViewHooks;
} // namespace

void SetVisibleRendererViewHooks(const VisibleRendererViewHooks* hooks) { s_ViewHooks.Set(hooks); }
const VisibleRendererViewHooks* GetVisibleRendererViewHooks() { return s_ViewHooks.Get(); }

void GetCurrentWorldToCameraForRenderers(Matrix4x4f& out)
{
    const VisibleRendererViewHooks* hooks = s_ViewHooks.Get();
    // The three failures share one result: no record, a record without the function, or a function
    // that answers false all give the identity, so out is written on every path.
    if (hooks == nullptr || hooks->getCurrentWorldToCamera == nullptr || !hooks->getCurrentWorldToCamera(out))
        out.SetIdentity();
}

void InvokeVisibleRendererCallbacks(uint32_t rendererType, RendererCore* const* renderers, int32_t count, const CameraCullData* cullData,
                                    void* secondaryData)
{
    if (rendererType >= static_cast<uint32_t>(EngineCallbacks::kRenderEventCount) || renderers == nullptr || count <= 0)
        return;
    GetEngineCallbacks().renderEvents[rendererType].Invoke(renderers, count, cullData, secondaryData);
}
} // namespace morix
