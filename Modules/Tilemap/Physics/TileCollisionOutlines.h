#pragma once
// The collision outline of one tile: closed 2D paths in the tilemap's local space, by the
// tile's collider type. Sprite tiles take their sprite's physics shapes, or, for a sprite
// without any, the outline traced from its pixels once per collider (the cache keeps every
// trace, an empty one too, so a failed trace is not tried again); grid tiles take the cell's
// shape at the cell size (the gap shrinks nothing). The paths are placed by the tile matrix,
// then moved to the cell and the tile anchor; the tilemap's orientation is not applied (the
// renderer applies it).
//
// Main thread (the collider's late update and shape creation).

#include <cstdint>
#include <map>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Polygon2D.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Sprite;
class Tilemap;
struct Tile;

// Traced outlines of shape-less sprites by sprite instance ID.
using TileSpriteOutlineCache =
    std::map<InstanceID, Polygon2DPathList, std::less<InstanceID>, LabelledAllocator<std::pair<const InstanceID, Polygon2DPathList>, kMemPhysics2D>>;

// Where a sprite's shapes come from: its stored physics shape and the outline traced from its
// texture. The default is the sprite itself; tests install their own.
using TileSpriteShapeSourceResolver = const SpriteShapeSource& (*)(const Sprite& sprite);
void SetTileSpriteShapeSourceResolver(TileSpriteShapeSourceResolver resolver);

// Appends the tile's placed paths; false when the tile yields nothing.
bool AppendTilePaths(const Tilemap& tilemap, TileSpriteOutlineCache& cache, Polygon2DPathList& paths, const Vector3Int& cell,
                     InstanceID sprite, const Matrix4x4f& matrix, int32_t colliderType);
// The same from a tile record: nothing for a tile showing an animation frame or without a matrix.
bool AppendTileEntryPaths(const Tilemap& tilemap, TileSpriteOutlineCache& cache, Polygon2DPathList& paths, const Vector3Int& cell,
                          const Tile& tile);
// The sprite instance ID of a tile record (0 without one).
InstanceID GetTileSpriteID(const Tilemap& tilemap, const Tile& tile);
} // namespace morix
