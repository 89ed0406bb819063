#pragma once
// The vocabulary of the run-time navigation mesh: polygon references, the 32-bit statuses every
// operation reports through, and the plain records of the "DNAV" tile blob, which a tile uses in
// place (the builder writes them, carving writes them again).
//
// A PolygonRef packs, most significant first: generation (16 bits), tile index (28), kind (4:
// 0 ground polygon, 1 off-mesh link), polygon index (16). 0 names nothing. Off-mesh link refs
// carry all ones in the tile bits and the link's slot in the polygon bits.

#include <cstdint>

#include "Foundation/Math/Vector3.h"

namespace morix
{
using PolygonRef = uint64_t;
using NavMeshStatus = uint32_t;

enum NavMeshStatusBits : uint32_t
{
    kNavMeshStatusSuccess = 0x40000000u,
    kNavMeshStatusFailure = 0x80000000u,
    kNavMeshStatusInProgress = 0x20000000u,
    kNavMeshBadMagic = 1u,
    kNavMeshBadVersion = 2u,
    kNavMeshNoMemory = 4u,
    kNavMeshBadArgument = 8u,
    kNavMeshBufferFull = 16u,
    kNavMeshNodesExhausted = 32u,
    kNavMeshPartial = 64u,
};

// A failure is a status whose top bit is set (negative as a signed 32-bit number).
constexpr bool NavMeshStatusFailed(NavMeshStatus status) { return (status & kNavMeshStatusFailure) != 0; }
constexpr bool NavMeshStatusSucceeded(NavMeshStatus status) { return (status & kNavMeshStatusSuccess) != 0; }

enum PolygonRefKind : uint32_t
{
    kPolygonRefGround = 0,
    kPolygonRefOffMeshLink = 1,
};

constexpr uint32_t kPolygonRefTileBits = 28;
constexpr uint32_t kPolygonRefTileMask = 0xFFFFFFFu;
// The tile bits of an off-mesh link ref; no tile table reaches this many slots.
constexpr uint32_t kOffMeshLinkTileIndex = kPolygonRefTileMask;

constexpr PolygonRef MakePolygonRef(uint32_t generation, uint32_t tileIndex, PolygonRefKind kind, uint32_t polygonIndex)
{
    return (PolygonRef(generation & 0xFFFFu) << 48) | (PolygonRef(tileIndex & kPolygonRefTileMask) << 20) |
           (PolygonRef(uint32_t(kind) & 0xFu) << 16) | PolygonRef(polygonIndex & 0xFFFFu);
}
constexpr PolygonRef MakeOffMeshLinkRef(uint32_t generation, uint32_t slot)
{
    return MakePolygonRef(generation, kOffMeshLinkTileIndex, kPolygonRefOffMeshLink, slot);
}
constexpr uint32_t GetRefGeneration(PolygonRef ref) { return uint32_t(ref >> 48) & 0xFFFFu; }
constexpr uint32_t GetRefTileIndex(PolygonRef ref) { return uint32_t(ref >> 20) & kPolygonRefTileMask; }
constexpr uint32_t GetRefKind(PolygonRef ref) { return uint32_t(ref >> 16) & 0xFu; }
constexpr uint32_t GetRefPolygonIndex(PolygonRef ref) { return uint32_t(ref) & 0xFFFFu; }
constexpr bool IsOffMeshLinkRef(PolygonRef ref) { return GetRefKind(ref) == kPolygonRefOffMeshLink; }

// Generations run 1..65535 and wrap to 1, so a live slot never has generation 0.
constexpr uint32_t NextGeneration(uint32_t generation)
{
    const uint32_t next = (generation + 1) & 0xFFFFu;
    return next == 0 ? 1 : next;
}

constexpr uint32_t kNavMeshTileMagic = 0x444E4156u; // "DNAV"
constexpr uint32_t kNavMeshTileVersion = 16;

// Neighbour codes of a polygon edge: 0 solid, index + 1 for an inner neighbour, this bit with the
// border side (0, 2, 4, 6) for an edge on the tile border.
constexpr uint16_t kNavMeshBorderEdge = 0x8000u;
constexpr int kNavMeshMaxPolygonVertices = 6;

// The blob's first 72 bytes.
struct NavMeshTileHeader
{
    int32_t magic;
    int32_t version;
    int32_t tileX;
    int32_t tileY;
    int32_t agentTypeID;
    int32_t polygonCount;
    int32_t vertexCount;
    int32_t detailRangeCount;
    int32_t detailVertexCount;
    int32_t detailTriangleCount;
    int32_t boxTreeNodeCount;
    Vector3f boundsMin;
    Vector3f boundsMax;
    float boxQuantisation;
};
static_assert(sizeof(NavMeshTileHeader) == 72, "the tile header is 72 bytes");

struct NavMeshPolygon
{
    uint16_t vertices[kNavMeshMaxPolygonVertices];
    uint16_t neighbours[kNavMeshMaxPolygonVertices];
    uint32_t flags;
    uint8_t vertexCount;
    uint8_t area;
    uint8_t pad[2];
};
static_assert(sizeof(NavMeshPolygon) == 32, "a tile polygon is 32 bytes");

struct PolygonDetailRange
{
    uint32_t vertexBase;
    uint32_t triangleBase;
    uint16_t vertexCount;
    uint16_t triangleCount;
};
static_assert(sizeof(PolygonDetailRange) == 12, "a detail range is 12 bytes");

// Three vertex indices (the polygon's own vertices first, then its extra detail vertices) and a
// fourth value nothing here reads.
struct PolygonDetailTriangle
{
    uint16_t indices[3];
    uint16_t extra;
};
static_assert(sizeof(PolygonDetailTriangle) == 8, "a detail triangle is 8 bytes");

struct TileBoxTreeNode
{
    uint16_t boxMin[3];
    uint16_t boxMax[3];
    int32_t index; // >= 0: leaf of that polygon; < 0: an inner node, -index nodes to skip its subtree
};
static_assert(sizeof(TileBoxTreeNode) == 16, "a box-tree node is 16 bytes");
static_assert(sizeof(Vector3f) == 12, "tile vertices are three floats");
} // namespace morix
