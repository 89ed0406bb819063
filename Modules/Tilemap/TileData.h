#pragma once
// What a tile asset's script answers for a cell, in native form: the tile data (sprite, colour,
// matrix, game object to spawn, flags, collider type) and the animation data (frame sprites,
// speed, start time), with the values they hold before the script fills them.
//
// Plain values; main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct TileData
{
    InstanceID sprite = 0;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
    Matrix4x4f transform = Matrix4x4f::Identity();
    InstanceID gameObject = 0;
    int32_t flags = 0;
    int32_t colliderType = 0;
};

struct TileAnimationFrames
{
    // One sprite per frame; 0 for a frame without a sprite.
    dynamic_array<InstanceID> sprites{kMemDynamicArray};
    float speed = 1.0f;
    float startTime = 0.0f;
};
} // namespace morix
