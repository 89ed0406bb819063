#pragma once
// A mesh with one surface whose settings match the grid tiles of GridTileShape (12 cells of 0.5 a
// tile), the tiles' blobs kept alive beside it, and the link list of a polygon as plain records.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace morix::test
{
inline NavMeshBuildSettings GridSettings(const GridTileShape& shape = GridTileShape())
{
    NavMeshBuildSettings settings;
    settings.tileSize = shape.cells;
    settings.cellSize = shape.cellSize;
    return settings;
}

struct TestMesh
{
    explicit TestMesh(const Vector3f& position = Vector3f(0, 0, 0), const Quaternionf& rotation = Quaternionf::identity())
    {
        surface = mesh.AddSurface(9, GridSettings(), position, rotation);
    }

    // Adds the blob (kept here); the base ref, or 0 with the status in lastStatus.
    PolygonRef Add(std::vector<uint8_t> blob, int surfaceID = -1)
    {
        blobs.push_back(std::make_unique<std::vector<uint8_t>>(std::move(blob)));
        PolygonRef ref = 0;
        lastStatus =
            mesh.AddTile(blobs.back()->data(), int(blobs.back()->size()), kNavMeshTileNoFlags, surfaceID < 0 ? surface : surfaceID, &ref);
        return NavMeshStatusFailed(lastStatus) ? 0 : ref;
    }
    PolygonRef AddGrid(const GridTileShape& shape, int surfaceID = -1) { return Add(WriteTileBlob(MakeGridTile(shape)), surfaceID); }

    NavMesh mesh;
    int surface = 0;
    NavMeshStatus lastStatus = 0;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> blobs;
};

struct LinkRecord
{
    PolygonRef target;
    int edge;
    int side;
    int rangeMin;
    int rangeMax;
    bool operator==(const LinkRecord&) const = default;
};

inline std::vector<LinkRecord> LinksOf(const NavMesh& mesh, PolygonRef ref)
{
    std::vector<LinkRecord> links;
    for (const PolyLink* link = mesh.FirstLinkOfRef(ref); link != nullptr; link = mesh.GetNextLink(*link))
        links.push_back(LinkRecord{link->target, link->edge, link->side, link->rangeMin, link->rangeMax});
    return links;
}

inline int CountAllLinks(const NavMesh& mesh)
{
    int count = 0;
    for (uint32_t t = 0; t < mesh.GetTileCapacity(); ++t)
    {
        const NavMeshTile* tile = mesh.GetTile(int(t));
        if (tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polygonCount; ++p)
            count += int(LinksOf(mesh, mesh.TileBaseRef(tile) | PolygonRef(p)).size());
    }
    return count;
}
} // namespace morix::test
