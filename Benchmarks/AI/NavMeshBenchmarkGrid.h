#pragma once
// The square grids of tiles the navigation benchmarks query: each tile from the tests' grid
// builder with its box tree, shaped from its coordinates by the caller's function, added to one
// new surface of the mesh. The shapes and blobs stay with the caller (the mesh reads its tiles in
// place).

#include <cstdint>
#include <functional>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace morix::bench
{
// Adds side × side tiles on a surface of the given capacity and tile size; returns the surface.
// Each tile's first polygon ref goes to `bases` when it is given.
inline int AddGridOfTiles(NavMesh& mesh, int capacity, int side, int tileSize, float cellSize,
                          const std::function<void(test::GridTileShape&)>& shaping, std::vector<test::GridTileShape>& shapes,
                          std::vector<std::vector<uint8_t>>& blobs, std::vector<PolygonRef>* bases = nullptr)
{
    NavMeshBuildSettings settings;
    settings.tileSize = tileSize;
    settings.cellSize = cellSize;
    const int surface = mesh.AddSurface(capacity, settings, Vector3f(0, 0, 0), Quaternionf::identity());
    for (int x = 0; x < side; ++x)
    {
        for (int y = 0; y < side; ++y)
        {
            test::GridTileShape shape;
            shape.tileX = x;
            shape.tileY = y;
            shaping(shape);
            shapes.push_back(shape);
            test::TileBlobDescription description = test::MakeGridTile(shape);
            description.boxTree = true;
            blobs.push_back(test::WriteTileBlob(description));
        }
    }
    for (std::vector<uint8_t>& blob : blobs)
    {
        PolygonRef base = 0;
        mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, &base);
        if (bases != nullptr)
            bases->push_back(base);
    }
    return surface;
}
} // namespace morix::bench
