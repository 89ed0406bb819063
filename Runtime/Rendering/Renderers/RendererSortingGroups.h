#pragma once
// What renderers need of sorting groups and of the animation binding registry. Sorting groups do
// not exist yet: a renderer's group is re-sorted by nobody and a parenting change resets its group
// slots to none (0xFFFFF). The renderer's animatable property table joins the animation module
// when its interface exists.
//
// Threads: main thread.

namespace morix
{
class Renderer;

// Has the renderer's sorting group re-sort; without groups its slots are reset to none.
void UpdateRendererSortingGroup(Renderer& renderer);
// Every sorting-group slot of the renderer set to none.
void ClearRendererSortingGroup(Renderer& renderer);

// Registers the table once (none without the animation module's interface); the unregistration
// withdraws it from the module before freeing it.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
// The renderer's animatable property table ("m_ReceiveShadows"), while registered.
class AnimatablePropertyTable;
AnimatablePropertyTable* GetRendererAnimationTable();
} // namespace morix
