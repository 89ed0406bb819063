/*
 * Builds the 2D collision paths of a tile from its sprite or from its grid cell.
 * AppendTileEntryPaths looks up the tile's sprite and matrix in the tilemap's arrays, and
 * AppendTilePaths picks the outline, appends it and moves it into the tilemap's space. Traced
 * outlines are kept in a cache the caller supplies, keyed by sprite ID. The resolver that chooses
 * the source of a sprite's shape is shared by all calls.
 */
#include "Modules/Tilemap/Physics/TileCollisionOutlines.h"

#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
namespace
{
// These two values go only to GenerateOutline, so they affect traced outlines and not stored
// shapes or grid cells.
constexpr uint8_t kOutlineAlphaTolerance = 200;
constexpr float kOutlineDetail = 0.25f;

// The sprite itself: its stored physics shape, or the outline traced from its pixels.
const SpriteShapeSource& SpriteItself(const Sprite& sprite) { return sprite; }

// Never null: it starts at SpriteItself, and the setter turns null back into it, so it is called
// without a test.
TileSpriteShapeSourceResolver s_Resolver = &SpriteItself;

// The label is set before the points are assigned, so their memory is taken under the target
// list's label. The source must be a different list, as emplace_back may move the elements of
// paths.
void AppendCopies(Polygon2DPathList& paths, const Polygon2DPathList& source)
{
    for (const Polygon2DPath& path : source)
    {
        Polygon2DPath& copy = paths.emplace_back();
        copy.SetLabel(paths.GetLabel());
        copy.assign(path.begin(), path.end());
    }
}
} // namespace

void SetTileSpriteShapeSourceResolver(TileSpriteShapeSourceResolver resolver) { s_Resolver = resolver != nullptr ? resolver : &SpriteItself; }

// A false result leaves paths as it was, because the checks come before the first append.
bool AppendTilePaths(const Tilemap& tilemap, TileSpriteOutlineCache& cache, Polygon2DPathList& paths, const Vector3Int& cell,
                     InstanceID spriteID, const Matrix4x4f& matrix, int32_t colliderType)
{
    const Vector3f anchor = tilemap.GetTileAnchorInCell();
    // Marks where the new paths begin, so the transform at the end leaves paths from earlier tiles
    // alone.
    const size_t first = paths.size();
    if (colliderType == kTileColliderSprite)
    {
        if (spriteID == 0)
            return false;
        const Sprite* sprite = PPtr<Sprite>::FromInstanceID(spriteID).Get();
        if (sprite == nullptr)
            return false;
        const SpriteShapeSource& source = s_Resolver(*sprite);
        const Polygon2DPathList& shapes = source.GetPhysicsShape();
        if (!shapes.empty())
            AppendCopies(paths, shapes);
        else
        {
            auto found = cache.find(spriteID);
            if (found == cache.end())
            {
                // An empty trace is stored as well, so a sprite with no outline is traced only
                // once.
                found = cache.emplace(spriteID, Polygon2DPathList(kMemDefault)).first;
                Polygon2DPathList traced(kMemTempAlloc);
                source.GenerateOutline(kOutlineAlphaTolerance, true, traced, -1, kOutlineDetail);
                AppendCopies(found->second, traced);
            }
            if (found->second.empty())
                return false;
            AppendCopies(paths, found->second);
        }
    }
    else if (colliderType == kTileColliderGrid)
    {
        const int32_t count = tilemap.GetLayoutCellVertexCount();
        const Vector3f* vertices = tilemap.GetLayoutCellVertices();
        if (vertices == nullptr || count < 2)
            return false;
        const Vector3f centre = tilemap.GetLayoutCellCenter();
        const Vector3f size = tilemap.GetCellSize();
        Polygon2DPath& path = paths.emplace_back();
        path.SetLabel(paths.GetLabel());
        path.reserve(size_t(count));
        // Vertices become offsets from the cell's centre, scaled by cell size: vertex (1, 1),
        // centre (0.5, 0.5) and size (2, 1) give (1, 0.5).
        for (int32_t i = 0; i < count; ++i)
            path.push_back(Vector2f((vertices[i].x - centre.x) * size.x, (vertices[i].y - centre.y) * size.y));
    }
    else
        return false;

    const Vector3f local = tilemap.CellToLocal(cell);
    const Vector3f anchorLocal = tilemap.CellToLocalInterpolated(anchor);
    // The offset is added after the matrix's 2x2 part, so rotation and scale do not affect it.
    // With a scale of 2 and a total move of (3.5, 4.5), the point (0.5, -0.5) becomes (4.5, 3.5).
    const float moveX = matrix(0, 3) + local.x + anchorLocal.x;
    const float moveY = matrix(1, 3) + local.y + anchorLocal.y;
    for (size_t p = first; p < paths.size(); ++p)
        for (Vector2f& point : paths[p])
        {
            const float x = point.x, y = point.y;
            point = Vector2f(matrix(0, 0) * x + matrix(0, 1) * y + moveX, matrix(1, 0) * x + matrix(1, 1) * y + moveY);
        }
    return true;
}

// An index outside the array gives 0, which rules out a sprite outline but still allows a grid
// one.
InstanceID GetTileSpriteID(const Tilemap& tilemap, const Tile& tile)
{
    const Tilemap::SpriteEntries& sprites = tilemap.GetTileSpriteArray();
    return tile.m_TileSpriteIndex < sprites.size() ? sprites[tile.m_TileSpriteIndex].m_Data.GetInstanceID() : 0;
}

bool AppendTileEntryPaths(const Tilemap& tilemap, TileSpriteOutlineCache& cache, Polygon2DPathList& paths, const Vector3Int& cell,
                          const Tile& tile)
{
    if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
        return false;
    const Tilemap::MatrixEntries& matrices = tilemap.GetTileMatrixArray();
    // Unlike a missing sprite, a missing matrix ends the work for both collider types.
    if (tile.m_TileMatrixIndex >= matrices.size())
        return false;
    return AppendTilePaths(tilemap, cache, paths, cell, GetTileSpriteID(tilemap, tile), matrices[tile.m_TileMatrixIndex].m_Data,
                           tile.m_ColliderType);
}
} // namespace morix
