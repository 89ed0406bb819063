#pragma once
// What the tilemap tests share: the Python model run over an input text, float text Python reads
// back exactly, a tile placed straight into the storage through the entry rules (the editing
// operations come on top of these), and a component that records the tilemap's messages.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
inline std::string RunTilemapModel(const std::string& mode, const std::string& input, const std::string& extra = {})
{
    return RunPythonFixture(std::string(MORIX_TILEMAP_FIXTURES) + "/tilemap_reference.py", {mode}, input,
                            extra.empty() ? std::vector<std::string>{} : std::vector<std::string>{extra});
}

inline std::string FloatText(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

// A tile with the given asset, sprite, matrix and colour (nullptr: none), its entries acquired.
inline Tile& PlaceTile(Tilemap& tilemap, const Vector3Int& cell, InstanceID asset, InstanceID sprite = 0, const Matrix4x4f* matrix = nullptr,
                       const ColorRGBA* color = nullptr)
{
    Tile& tile = tilemap.GetTilesForEdit()[cell];
    tile.m_TileIndex = AcquireSharedEntry(tilemap.GetTileAssetArrayForEdit(), PPtr<Object>::FromInstanceID(asset));
    if (sprite != 0)
        tile.m_TileSpriteIndex = AcquireSharedEntry(tilemap.GetTileSpriteArrayForEdit(), PPtr<Sprite>::FromInstanceID(sprite));
    if (matrix != nullptr)
        tile.m_TileMatrixIndex = AcquireSharedEntry(tilemap.GetTileMatrixArrayForEdit(), *matrix);
    if (color != nullptr)
        tile.m_TileColorIndex = AcquireSharedEntry(tilemap.GetTileColorArrayForEdit(), *color);
    return tile;
}
} // namespace morix::test
