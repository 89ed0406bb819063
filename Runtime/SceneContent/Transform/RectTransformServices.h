#pragma once
// The two services RectTransform asks of layers above it, as records those layers install
// (see Foundation/Callbacks/UpCallSlot.h):
// - the sprite module answers for SpriteRenderer and Sprite, so that a rectangle can be
//   sized to its game object's sprite (RectTransform::SizeToSprite); without the record no
//   game object has a SpriteRenderer and sizing changes nothing;
// - the scripting runtime re-applies the driven properties of a rectangle when it is awoken,
//   deactivated or removed ("SendReapplyDrivenProperties" of the managed RectTransform);
//   without the record, or while the MonoManager is not loaded, the call is skipped.
//
// Threads: installed on the main thread at module start-up and clean-up; called on the main
// thread.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct AABB;
struct Rectf;
struct Vector2f;

struct RectTransformSpriteServices
{
    // The SpriteRenderer class.
    const TypeRecord* (*GetSpriteRendererType)() = nullptr;
    // The renderer's sprite reference (0 when none).
    InstanceID (*GetSpriteRendererSprite)(const Component& spriteRenderer) = nullptr;
    // The sprite's "m_Rect" (pixels) and "m_PixelsToUnits"; false when the object is no sprite.
    bool (*GetSpriteRect)(const Object& sprite, Rectf& rect, float& pixelsToUnits) = nullptr;
    // The sprite's box (centre and extent, in units) from its rectangle, pivot and pixels per
    // unit, moved by offset and mirrored by the flips.
    AABB (*CalculateBoundsBox)(const Object& sprite, const Vector2f& offset, bool flipX, bool flipY) = nullptr;
};

// The record must stay valid until it is replaced; null removes it.
void SetRectTransformSpriteServices(const RectTransformSpriteServices* services);
const RectTransformSpriteServices* GetRectTransformSpriteServices();

struct RectTransformScriptingServices
{
    // Calls the managed static RectTransform.SendReapplyDrivenProperties with the component's
    // managed object (made when missing).
    void (*SendReapplyDrivenProperties)(RectTransform& rectTransform) = nullptr;
};

void SetRectTransformScriptingServices(const RectTransformScriptingServices* services);
const RectTransformScriptingServices* GetRectTransformScriptingServices();
} // namespace morix
