#pragma once
// The tiling state a box or polygon collider follows: the sprite renderer's draw mode, sizes
// and borders (SpriteTilingProperty), and the listener the two colliders embed, which stores
// the renderer's announcements and asks its owner to rebuild when they change. The tiled
// outlines themselves come from the sprite module (SpriteTilingServices); without it tiling
// is never active and the colliders keep their own geometry.
//
// Main thread.

#include <cstdint>

#include "Runtime/Foundation/Math/AABB.h"
#include "Runtime/Foundation/Math/Vector2.h"
#include "Runtime/Foundation/Math/Vector4.h"
#include "Runtime/Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
class GameObject;

struct SpriteTilingProperty
{
    static constexpr const char* kTypeName = "SpriteTilingProperty";

    // Borders and sizes in world units (pixels over pixels per unit).
    Vector4f border;
    Vector2f pivot;
    Vector2f oldSize;
    Vector2f newSize;
    // 0 is simple: no tiling.
    int32_t drawMode = 0;
    bool adaptiveTiling = false;
    float adaptiveTilingThreshold = 0.0f;

    // Sizes compared exactly, the threshold within 0.000001.
    bool IsDifferent(const SpriteTilingProperty& other) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(border, "border", kMetaFlagVectorField);
        transfer.Transfer(pivot, "pivot", kMetaFlagVectorField);
        transfer.Transfer(oldSize, "oldSize", kMetaFlagVectorField);
        transfer.Transfer(newSize, "newSize", kMetaFlagVectorField);
        transfer.Transfer(adaptiveTilingThreshold, "adaptiveTilingThreshold");
        transfer.Transfer(drawMode, "drawMode");
        transfer.Transfer(adaptiveTiling, "adaptiveTiling");
        transfer.Align();
    }
};

// Stored-form flags of the property and of the auto-tiling switch.
constexpr TransferMetaFlags kSpriteTilingPropertyFlags = kMetaFlagNotAnimatable | kMetaFlagDimension | kMetaFlagHiddenPart;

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
