#pragma once
// What renderers need of the animation binding registry: the renderer's animatable property
// table joins the animation module when its interface exists. (Renderer::RefreshSortingGroup and
// Renderer::ClearSortingGroup are defined beside these.)
//
// Threads: main thread.

namespace morix
{
class Renderer;

// Registers the table once (none without the animation module's interface); the unregistration
// withdraws it from the module before freeing it.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
// The renderer's animatable property table ("m_ReceiveShadows"), while registered.
class AnimatablePropertyTable;
AnimatablePropertyTable* GetRendererAnimationTable();
} // namespace morix
