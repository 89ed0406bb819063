#pragma once
// SpriteRendererAnimationBinding: how the animation module swaps a sprite renderer's sprite.
// Only object-reference curves named exactly "m_Sprite" bind (attribute 0); the bound value
// is the renderer's sprite, written through SpriteRenderer::SetSprite (0 included) and read as
// its instance ID. The binder has no float value (reads 0, writes nothing) and no serialized
// path of its own. It keeps no state.
//
// Threads: registered and released on the main thread by the sprite renderer's class; the
// animation module calls it where it reads and writes animated values (the main thread).

#include "Runtime/Objects/Managers/PropertyBinder.h"

namespace morix
{
// Makes the binder (label "Animation") and registers it for SpriteRenderer under kind 23 when
// the animation module is there; nothing without it or when it is registered already.
void RegisterSpriteRendererAnimationBinding();
// Withdraws the binder from the animation module (when the module offers that), then frees it;
// nothing when none is registered.
void UnregisterSpriteRendererAnimationBinding();
// The registered binder, null when none.
PropertyBinder* GetSpriteRendererAnimationBinding();
} // namespace morix
