#pragma once
// The "DNAV" tile blob as bytes: its section layout, the one-pass check AddTile runs before it
// trusts any count or index, and the in-place byte-order conversion for blobs written on a
// machine of the other order. Pure functions over the blob: any thread.

#include <cstdint>

#include "Modules/AI/NavMesh/Common/NavMeshTypes.h"

namespace morix
{
// Byte offsets of the sections after the 72-byte header, and the size they add up to (computed
// in 64 bits, so that hostile counts cannot wrap).
struct NavMeshTileLayout
{
    uint64_t vertices;
    uint64_t polygons;
    uint64_t detailRanges;
    uint64_t detailVertices;
    uint64_t detailTriangles;
    uint64_t boxTree;
    uint64_t size;
};

// False when a count is negative; the layout is then left unwritten.
bool ComputeNavMeshTileLayout(const NavMeshTileHeader& header, NavMeshTileLayout& layout);

// Checks a native-order blob whose header reads "DNAV" version 16 and whose size matches its
// counts: every count, index, range and box-tree skip stays inside the blob.
bool ValidateNavMeshTileSections(const uint8_t* data, const NavMeshTileHeader& header, const NavMeshTileLayout& layout);

// Reverses the 18 header words when the header reads "DNAV" version 16 in either byte order.
// False (nothing changed) for a blob shorter than 72 bytes or any other header.
bool NavMeshHeaderSwapEndian(uint8_t* data, int dataSize);

// Converts the sections of a blob whose header is in native order, field by field (a polygon's
// vertexCount, area and pad bytes stay). False, with nothing converted, when the header is not
// native or its counts do not add up to dataSize.
bool NavMeshDataSwapEndian(uint8_t* data, int dataSize);
} // namespace morix
