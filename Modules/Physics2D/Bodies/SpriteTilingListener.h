#pragma once
// The listener a box or polygon collider embeds: it stores the sprite renderer's tiling
// announcements (SpriteTilingProperty) and asks its owner to rebuild when they change. The tiled
// outlines themselves come from the sprite module (SpriteTilingServices); without it tiling
// is never active and the colliders keep their own geometry.
//
// Main thread.

#include <cstdint>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector2.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTilingProperty.h"

namespace morix
{
class GameObject;

class SpriteTilingListener
{
public:
    SpriteTilingListener() = default;
    virtual ~SpriteTilingListener();

    // The owner's Reset calls it.
    virtual void ClearTiling() { m_AutoTiling = false; }
    // The owner rebuilds its fixtures.
    virtual void RebuildForTiling() = 0;

    bool GetAutoTiling() const { return m_AutoTiling; }
    void SetAutoTiling(bool autoTiling);
    // Auto tiling on, a draw mode other than simple, and a sprite module to tile with.
    bool IsTilingActive() const;
    // "OnSpriteTilingPropertyChange": a different property is stored and rebuilds.
    void OnTilingPropertyChanged(const SpriteTilingProperty& property);
    // The renderer's current state stored when different; never rebuilds.
    void RefreshFromSpriteRenderer(const GameObject& gameObject);
    // The sprite's local bounds from the sprite module, else the renderer's local bounds.
    bool GetSpriteBounds(const GameObject& gameObject, AABB& bounds) const;
    // Stores a different property without a rebuild; whether it stored.
    bool SetTilingProperty(const SpriteTilingProperty& property);
    const SpriteTilingProperty& GetTilingProperty() const { return m_SpriteTilingProperty; }

protected:
    bool m_AutoTiling = false;
    SpriteTilingProperty m_SpriteTilingProperty;
};
} // namespace morix
