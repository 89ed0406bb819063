#pragma once
// The square grids of tiles the navigation benchmarks query: each tile from the tests' grid
// builder with its box tree, shaped by the caller from its coordinates, added to one new surface
// of the mesh. The specs and blobs stay with the caller (the mesh reads its tiles in place).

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
                          const std::function<void(test::GridTileSpec&)>& shape, std::vector<test::GridTileSpec>& specs,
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
            test::GridTileSpec spec;
            spec.tileX = x;
            spec.tileY = y;
            shape(spec);
            specs.push_back(spec);
            test::TileBlobDescription description = test::MakeGridTile(spec);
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
