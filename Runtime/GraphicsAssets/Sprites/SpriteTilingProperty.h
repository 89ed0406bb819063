#pragma once
// SpriteTilingProperty: what a sprite renderer drawn sliced or tiled tells the 2D colliders of its
// game object about its layout ("OnSpriteTilingPropertyChange"): the sprite's borders, pivot and
// size, the renderer's size, draw mode and tiling options. Colliders keep it in their stored form.
//
// Any thread; a plain record.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Utilities/TransferMetaFlags.h"

namespace morix
{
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
} // namespace morix
