#include "Runtime/Rendering/Renderers/RendererSortingGroups.h"

#include "Runtime/Rendering/Renderers/Renderer.h"

namespace morix
{
void UpdateRendererSortingGroup(Renderer& renderer) { ClearRendererSortingGroup(renderer); }

void ClearRendererSortingGroup(Renderer& renderer)
{
    for (int32_t slot = 0; slot < renderer.GetSortingGroupSlotCount(); ++slot)
        renderer.SetSortingGroupID(kSortingGroupNone, slot);
}

void RegisterRendererAnimationBindings() {}
void UnregisterRendererAnimationBindings() {}
} // namespace morix
