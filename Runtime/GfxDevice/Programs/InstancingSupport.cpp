/*
 * Answers the instancing questions through a record of function pointers held in one slot, and
 * falls back to a default when the record or the function in question is absent.
 */
#include "Runtime/GfxDevice/Programs/InstancingSupport.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const InstancingSupportHooks*> s_InstancingSupportHooks;
} // namespace

void SetInstancingSupportHooks(const InstancingSupportHooks* hooks) { s_InstancingSupportHooks.Set(hooks); }
const InstancingSupportHooks* GetInstancingSupportHooks() { return s_InstancingSupportHooks.Get(); }

bool IsShaderInstancingSupported()
{
    const InstancingSupportHooks* hooks = GetInstancingSupportHooks();
    // Each function is tested on its own, so a record may fill in just one of them.
    if (hooks != nullptr && hooks->IsInstancingSupported != nullptr)
        return hooks->IsInstancingSupported();
    // Here a single capability bit decides.
    return (GraphicsCapabilitiesInstance().shaderCaps & kShaderRequireInstancing) != 0;
}

int32_t AnalyzeInstancingLayout(const GpuProgramParameters& layout)
{
    const InstancingSupportHooks* hooks = GetInstancingSupportHooks();
    return hooks != nullptr && hooks->AnalyzeInstancingLayout != nullptr ? hooks->AnalyzeInstancingLayout(layout) : -1;
}
} // namespace morix
