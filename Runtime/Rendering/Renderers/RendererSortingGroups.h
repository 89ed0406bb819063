#pragma once
// What renderers need of sorting groups and of the animation binding registry. Neither exists
// yet: a renderer's group is re-sorted by nobody, a parenting change resets its group slots to
// none (0xFFFFF), and the renderer's animation bindings have no registry to join.
//
// Threads: main thread.

namespace morix
{
class Renderer;

// Has the renderer's sorting group re-sort; without groups its slots are reset to none.
void UpdateRendererSortingGroup(Renderer& renderer);
// Every sorting-group slot of the renderer set to none.
void ClearRendererSortingGroup(Renderer& renderer);

void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
} // namespace morix
