#pragma once
// The builder tests' independent peers: Recast 1.5.1 driven by hand through one tile's voxel
// build (the meshes the tile writer is fed), and Detour 1.5.1's own tile writer and path queries
// over those meshes. Recast's and Detour's types stay in RecastTilePeer.cpp; plain records here.

#include <array>
#include <cstdint>
#include <vector>

namespace morix::test
{
struct RecastPeerConfig
{
    float cellSize = 0.25f;
    float cellHeight = 0.125f;
    float walkableSlope = 45.0f;
    int walkableHeight = 16;
    int walkableClimb = 3;
    int walkableRadius = 2;
    int borderSize = 5;
    int minRegionArea = 8;
    float maxError = 1.3f;
    float detailSampleDistance = 1.5f;
    float detailSampleError = 0.125f;
    int width = 0; // cells, border included
    int height = 0;
    float boundsMin[3] = {0.0f, 0.0f, 0.0f}; // border included
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
};

// Recast's polygon mesh and detail mesh of one tile, copied out.
struct RecastPeerMeshes
{
    int vertexCount = 0;
    int polygonCount = 0;
    int verticesPerPolygon = 0;
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> polygons;
    std::vector<uint16_t> flags;
    std::vector<uint8_t> areas; // Recast's values (63 walkable)
    float boundsMin[3] = {0.0f, 0.0f, 0.0f};
    float boundsMax[3] = {0.0f, 0.0f, 0.0f};
    float cellSize = 0.0f;
    float cellHeight = 0.0f;
    std::vector<uint32_t> detailMeshes; // four per polygon
    std::vector<float> detailVertices;
    std::vector<uint8_t> detailTriangles; // four per triangle
};

// The voxel build of one tile by hand (slope marking, rasterising, the three filters, compact
// field, erosion, layer regions, contours with wall edges tessellated, polygons of up to six
// vertices, detail mesh); false when a step fails or leaves no polygon.
bool RecastPeerBuildTile(const std::vector<float>& vertices, const std::vector<int>& triangles, const RecastPeerConfig& config,
                         RecastPeerMeshes& meshes);

struct DetourTileRecords
{
    struct Polygon
    {
        uint16_t vertices[6];
        uint16_t neighbours[6];
        uint16_t flags;
        uint8_t vertexCount;
        uint8_t area;
    };
    struct Node
    {
        uint16_t boxMin[3];
        uint16_t boxMax[3];
        int index;
    };
    float boundsMin[3], boundsMax[3];
    float quantisation = 0.0f;
    std::vector<float> vertices;
    std::vector<Polygon> polygons;
    std::vector<std::array<uint32_t, 4>> detailMeshes; // vertex base, triangle base, counts
    std::vector<float> detailVertices;
    std::vector<uint8_t> detailTriangles; // four per triangle
    std::vector<Node> nodes;
};

// dtCreateNavMeshData of the meshes (polygon flags as given, areas taken from `areas`), read back
// through a one-tile dtNavMesh.
bool DetourWriteTile(const RecastPeerMeshes& meshes, const std::vector<uint8_t>& areas, int tileX, int tileY, bool boxTree,
                     DetourTileRecords& records);

// dtCreateNavMeshData of the meshes with a tree, the bytes freed at once: its size (0 when
// refused). For the benchmarks.
int DetourCreateTileSize(const RecastPeerMeshes& meshes, const std::vector<uint8_t>& areas);

// Recast's allocations counted through the builder's own hooks while the scope lives, with the
// blocks still live. Main thread, no tile job running; the counting hooks (which forward to the
// builder's) stay installed after it.
class RecastAllocationCounter
{
public:
    RecastAllocationCounter();
    ~RecastAllocationCounter();
    RecastAllocationCounter(const RecastAllocationCounter&) = delete;
    RecastAllocationCounter& operator=(const RecastAllocationCounter&) = delete;
    int Allocations() const;
    int LiveBlocks() const;
};

// A Detour mesh over tiles written by dtCreateNavMeshData from Recast meshes, with a query: the
// corners of findPath + findStraightPath between the nearest polygons of two points.
class DetourTilePaths
{
public:
    struct Tile
    {
        int tileX, tileY;
        RecastPeerMeshes meshes;
    };
    DetourTilePaths(const std::vector<Tile>& tiles, float tileWidth, float agentHeight, float agentRadius, float agentClimb);
    ~DetourTilePaths();
    DetourTilePaths(const DetourTilePaths&) = delete;
    DetourTilePaths& operator=(const DetourTilePaths&) = delete;

    bool IsValid() const { return m_State != nullptr; }
    // Empty when no path is found; three floats per corner. The corridor, when asked for, as
    // (tile x, tile y, polygon index) triples.
    std::vector<float> FindCorners(const float* start, const float* end, const float* extents, std::vector<int>* corridor = nullptr) const;

private:
    struct State;
    State* m_State = nullptr;
};
} // namespace morix::test
