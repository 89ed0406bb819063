#pragma once
// Writes "DNAV" tile blobs from a plain description for the tests, the fuzz seeds and the
// benchmarks: vertices, polygons with their neighbour codes, per-polygon detail vertices and
// triangles, an optional box tree, in either byte order. It shares no code with the mesh's
// reader; a Python struct writer made from the blob table checks its bytes.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"
#include "Modules/AI/NavMesh/Tests/Support/GridTileShape.h"

namespace morix::test
{
struct TileBlobPolygon
{
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> neighbours; // one code per edge
    uint32_t flags = 1;
    uint8_t area = 0;
    std::vector<Vector3f> detailVertices;           // the polygon's extra detail vertices
    std::vector<std::array<uint16_t, 3>> triangles; // polygon vertices first, then the extra ones
};

struct TileBlobDescription
{
    int tileX = 0;
    int tileY = 0;
    int agentTypeID = 0;
    std::vector<Vector3f> vertices;
    std::vector<TileBlobPolygon> polygons;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float quantisation = 1.0f;
    bool boxTree = false;
    bool otherByteOrder = false;
};

// The blob's bytes.
std::vector<uint8_t> WriteTileBlob(const TileBlobDescription& description);

// The box-tree nodes the writer stores (2P, the last one zero), for the text below.
std::vector<TileBoxTreeNode> BuildTileBoxTree(const TileBlobDescription& description);

// The description as lines of text for the Python writer (tile_blob_writer.py).
std::string DescribeTileBlob(const TileBlobDescription& description);

// A grid tile (GridTileShape.h) as a description, wound clockwise (x right, z up) with border
// codes on the tile's edges; each quad is two detail triangles.
TileBlobDescription MakeGridTile(const GridTileShape& shape);

// A blob copied into storage of the given memory label, for tiles the mesh is to own.
uint8_t* CopyBlobWithLabel(const std::vector<uint8_t>& blob, int label);
} // namespace morix::test
