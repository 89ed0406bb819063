// BuildTile: the voxel build of one tile through Recast, with the pipeline's own passes between
// Recast's calls (the not-walkable marker, the modifier boxes, the polygons' areas and flags).
// The one source that includes Recast's headers.
//
// Recast keeps span areas in 6 bits, so up to the compact heightfield voxels carry an
// order-preserving code (0 null, area + 1 walkable, 63 the not-walkable marker): Recast's span
// merge keeps the larger code, as it would keep the larger identifier. The compact field's
// 8-bit areas then get the identifiers themselves (63 + area).

#include <Recast.h>
#include <RecastAlloc.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Builder/TileBlobWriter.h"
#include "Modules/AI/Builder/TileBuildPipeline.h"

namespace morix
{
namespace
{
constexpr unsigned char kCodeNull = 0;
constexpr unsigned char kCodeNotWalkable = 63;

unsigned char WalkableCode(uint8_t area) { return static_cast<unsigned char>(area + 1); }
unsigned char IdentifierOfCode(unsigned char code)
{
    return code == kCodeNull ? RC_NULL_AREA : static_cast<unsigned char>(kNavMeshWalkableAreaBase + (code - 1));
}

// Recast 1.5.1 writes through some failed blocks (its five objects, its temporary vectors, a
// contour set left half made), so its blocks are taken as any other engine allocation, whose
// exhaustion the memory system reports; the hooks add no failure of their own.
void* RecastAllocate(size_t size, rcAllocHint) { return AllocateForRecast(size); }
void RecastFree(void* block) { FreeForRecast(block); }

// Everything one tile job owns from Recast, freed on every path.
struct TileObjects
{
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* mesh = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~TileObjects()
    {
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
        rcFreeHeightField(solid);
        rcFreeContourSet(contours);
        rcFreeCompactHeightfield(compact);
    }
};

bool OverlapsXZ(const BuildInput& input, const NavMeshBuildConfiguration& tile)
{
    return input.boundsMin.x <= tile.boundsMax[0] && input.boundsMax.x >= tile.boundsMin[0] && input.boundsMin.z <= tile.boundsMax[2] &&
           input.boundsMax.z >= tile.boundsMin[2];
}

// Truncation toward zero, clamped into int's range first.
int TruncateClamped(float value)
{
    if (!(value > -2.0e9f))
        return value != value ? 0 : -2000000000;
    if (value > 2.0e9f)
        return 2000000000;
    return int(value);
}

bool RasterizeInputs(rcContext& context, const NavMeshBuildState& state, const NavMeshBuildConfiguration& tile, rcHeightfield& solid)
{
    for (const BuildInput& input : state.inputs)
    {
        if (input.shape == kNavMeshBuildShapeTerrain || input.shape >= kNavMeshBuildShapeModifierBox || !OverlapsXZ(input, tile))
            continue;
        dynamic_array<float> vertices(kMemTempAlloc);
        dynamic_array<int> triangles(kMemTempAlloc);
        AppendInputTriangles(input, vertices, triangles);
        const int vertexCount = int(vertices.size() / 3), triangleCount = int(triangles.size() / 3);
        if (vertexCount == 0 || triangleCount == 0)
            continue;
        dynamic_array<unsigned char> areas(kMemTempAlloc);
        areas.resize_initialized(size_t(triangleCount), kCodeNull);
        if (input.area == kNavMeshNotWalkableArea)
            std::fill(areas.begin(), areas.end(), kCodeNotWalkable);
        else
        {
            rcMarkWalkableTriangles(&context, tile.walkableSlopeAngle, vertices.data(), vertexCount, triangles.data(), triangleCount,
                                    areas.data());
            for (unsigned char& a : areas)
                a = a == RC_WALKABLE_AREA ? WalkableCode(input.area) : kCodeNull;
        }
        if (!rcRasterizeTriangles(&context, vertices.data(), vertexCount, triangles.data(), areas.data(), triangleCount, solid,
                                  tile.walkableClimb))
            return false;
    }
    return true;
}

bool HasAnySpan(const rcHeightfield& solid)
{
    for (int i = 0; i < solid.width * solid.height; ++i)
        if (solid.spans[i] != nullptr)
            return true;
    return false;
}

void ClearNotWalkableMarker(rcHeightfield& solid)
{
    for (int i = 0; i < solid.width * solid.height; ++i)
        for (rcSpan* span = solid.spans[i]; span != nullptr; span = span->next)
            if (span->area == kCodeNotWalkable)
                span->area = kCodeNull;
}

// The six half-spaces of an oriented box: a voxel whose sample point lies in all of them takes
// the box's identifier.
void ApplyModifierBox(const BuildInput& input, rcCompactHeightfield& compact)
{
    const float* m = input.transform.m_Data;
    const Vector3f axes[3] = {Vector3f(m[0], m[1], m[2]), Vector3f(m[4], m[5], m[6]), Vector3f(m[8], m[9], m[10])};
    const Vector3f p(m[12], m[13], m[14]);
    const float e[3] = {std::fabs(input.size.x) / 2.0f, std::fabs(input.size.y) / 2.0f, std::fabs(input.size.z) / 2.0f};
    Vector3f normals[6];
    float offsets[6];
    for (int a = 0; a < 3; ++a)
    {
        const float along = Dot(axes[a], p);
        normals[2 * a] = axes[a];
        offsets[2 * a] = -along - e[a];
        normals[2 * a + 1] = -axes[a];
        offsets[2 * a + 1] = along - e[a];
    }
    const unsigned char identifier =
        input.area == kNavMeshNotWalkableArea ? RC_NULL_AREA : static_cast<unsigned char>(kNavMeshWalkableAreaBase + input.area);
    const float cs = compact.cs, ch = compact.ch;
    int x0 = TruncateClamped((input.boundsMin.x - compact.bmin[0]) / cs), x1 = TruncateClamped((input.boundsMax.x - compact.bmin[0]) / cs);
    int z0 = TruncateClamped((input.boundsMin.z - compact.bmin[2]) / cs), z1 = TruncateClamped((input.boundsMax.z - compact.bmin[2]) / cs);
    const int y0 = TruncateClamped((input.boundsMin.y - compact.bmin[1]) / ch),
              y1 = TruncateClamped((input.boundsMax.y - compact.bmin[1]) / ch);
    if (x1 < 0 || z1 < 0 || x0 >= compact.width || z0 >= compact.height)
        return;
    x0 = std::max(x0, 0);
    z0 = std::max(z0, 0);
    x1 = std::min(x1, compact.width - 1);
    z1 = std::min(z1, compact.height - 1);
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
        {
            const rcCompactCell& cell = compact.cells[x + z * compact.width];
            const unsigned int end = cell.index + static_cast<unsigned int>(cell.count);
            for (unsigned int i = cell.index; i < end; ++i)
            {
                const int floor = compact.spans[i].y;
                if (floor < y0 || floor > y1)
                    continue;
                const unsigned char area = compact.areas[i];
                if (area == RC_NULL_AREA || (identifier != RC_NULL_AREA && area >= identifier))
                    continue;
                const Vector3f point(compact.bmin[0] + (float(x) + 0.5f) * cs, compact.bmin[1] + (float(floor) - 0.5f) * ch,
                                     compact.bmin[2] + (float(z) + 0.5f) * cs);
                bool inside = true;
                for (int h = 0; h < 6 && inside; ++h)
                    inside = Dot(normals[h], point) + offsets[h] <= 0.0f;
                if (inside)
                    compact.areas[i] = identifier;
            }
        }
}

// Recast 1.5.1's layer partition joins neighbouring spans of different areas into one region,
// so a polygon would take one area for all of them. Each area is partitioned on its own (the
// other areas masked as null for the pass) and the region numbers joined after: with one area
// this is the single call.
bool BuildLayerRegionsPerArea(rcContext& context, rcCompactHeightfield& compact, int borderSize, int minRegionArea)
{
    bool present[256] = {};
    int distinct = 0;
    for (int i = 0; i < compact.spanCount; ++i)
        if (compact.areas[i] != RC_NULL_AREA && !present[compact.areas[i]])
        {
            present[compact.areas[i]] = true;
            ++distinct;
        }
    if (distinct <= 1)
        return rcBuildLayerRegions(&context, compact, borderSize, minRegionArea);
    const size_t spans = size_t(compact.spanCount);
    dynamic_array<unsigned char> areas(compact.areas, compact.areas + spans, kMemTempAlloc);
    dynamic_array<unsigned short> regions(kMemTempAlloc);
    regions.resize_initialized(spans, 0);
    int offset = 0;
    bool ok = true;
    for (int area = 1; area < 256 && ok; ++area)
    {
        if (!present[area])
            continue;
        for (size_t i = 0; i < spans; ++i)
            compact.areas[i] = areas[i] == area ? areas[i] : static_cast<unsigned char>(RC_NULL_AREA);
        ok = rcBuildLayerRegions(&context, compact, borderSize, minRegionArea) && offset + int(compact.maxRegions) < RC_BORDER_REG;
        for (size_t i = 0; ok && i < spans; ++i)
        {
            const unsigned short region = compact.spans[i].reg;
            if (areas[i] == area && region != 0)
                regions[i] = (region & RC_BORDER_REG) != 0 ? region : static_cast<unsigned short>(region + offset);
        }
        offset += compact.maxRegions;
    }
    std::copy(areas.begin(), areas.end(), compact.areas);
    if (!ok)
        return false;
    for (size_t i = 0; i < spans; ++i)
        compact.spans[i].reg = regions[i];
    compact.maxRegions = static_cast<unsigned short>(offset);
    return true;
}

// The writer's input over Recast's meshes; flags 32 bits and detail triangles 16 bits wide.
bool WriteBuiltTile(const NavMeshBuildState& state, const NavMeshTileCoordinate& coordinate, const NavMeshBuildConfiguration& tile,
                    const rcPolyMesh& mesh, const rcPolyMeshDetail& detail, const dynamic_array<uint32_t>& flags,
                    dynamic_array<uint8_t>& output)
{
    dynamic_array<uint16_t> triangles(kMemTempAlloc);
    triangles.resize_uninitialized(4 * size_t(detail.ntris));
    for (size_t i = 0; i < triangles.size(); ++i)
        triangles[i] = detail.tris[i];
    TileWriteInput in;
    in.vertices = mesh.verts;
    in.vertexCount = mesh.nverts;
    in.polygons = mesh.polys;
    in.polygonFlags = flags.data();
    in.polygonAreas = mesh.areas;
    in.polygonCount = mesh.npolys;
    in.verticesPerPolygon = mesh.nvp;
    in.detailMeshes = detail.meshes;
    in.detailVertices = detail.verts;
    in.detailVertexCount = detail.nverts;
    in.detailTriangles = triangles.data();
    in.detailTriangleCount = detail.ntris;
    in.agentTypeID = state.settings.agentTypeID;
    in.tileX = coordinate.x;
    in.tileY = coordinate.y;
    std::copy(mesh.bmin, mesh.bmin + 3, in.boundsMin);
    std::copy(mesh.bmax, mesh.bmax + 3, in.boundsMax);
    in.agentHeight = state.settings.agentHeight;
    in.agentRadius = state.settings.agentRadius;
    in.agentClimb = state.settings.agentClimb;
    in.cellSize = tile.cellSize;
    in.cellHeight = tile.cellHeight;
    in.buildTree = true;
    return WriteTileBlob(in, output);
}

// Steps 3 to 17: true when the tile's blob is written, false for the header-only tile.
bool BuildTileMeshes(NavMeshBuildState& state, const NavMeshTileCoordinate& coordinate, const NavMeshBuildConfiguration& tile,
                     dynamic_array<uint8_t>& output)
{
    TileObjects o;
    o.mesh = rcAllocPolyMesh();
    o.detail = rcAllocPolyMeshDetail();
    o.solid = rcAllocHeightfield();
    o.contours = rcAllocContourSet();
    if (o.mesh == nullptr || o.detail == nullptr || o.solid == nullptr || o.contours == nullptr)
        return false;
    // Recast's own context: its log and timer hooks do nothing.
    rcContext context(true);
    if (!rcCreateHeightfield(&context, *o.solid, tile.width, tile.height, tile.boundsMin, tile.boundsMax, tile.cellSize, tile.cellHeight))
        return false;
    if (!RasterizeInputs(context, state, tile, *o.solid))
        return false;
    ClearNotWalkableMarker(*o.solid);
    rcFilterLowHangingWalkableObstacles(&context, tile.walkableClimb, *o.solid);
    rcFilterLedgeSpans(&context, tile.walkableHeight, tile.walkableClimb, *o.solid);
    rcFilterWalkableLowHeightSpans(&context, tile.walkableHeight, *o.solid);
    if (!HasAnySpan(*o.solid))
        return false; // empty meshes: the writer would refuse them
    o.compact = rcAllocCompactHeightfield();
    if (o.compact == nullptr || !rcBuildCompactHeightfield(&context, tile.walkableHeight, tile.walkableClimb, *o.solid, *o.compact))
        return false;
    for (int i = 0; i < o.compact->spanCount; ++i)
        o.compact->areas[i] = IdentifierOfCode(o.compact->areas[i]);
    for (const BuildInput& input : state.inputs)
        if (input.shape == kNavMeshBuildShapeModifierBox && OverlapsXZ(input, tile))
            ApplyModifierBox(input, *o.compact);
    if (!rcErodeWalkableArea(&context, tile.walkableRadius, *o.compact))
        return false;
    if (!BuildLayerRegionsPerArea(context, *o.compact, tile.borderSize, tile.minRegionArea))
        return false;
    if (!rcBuildContours(&context, *o.compact, tile.maxSimplificationError, tile.maxEdgeLength, *o.contours, RC_CONTOUR_TESS_WALL_EDGES))
        return false;
    if (o.contours->nconts == 0)
        return false;
    if (!rcBuildPolyMesh(&context, *o.contours, tile.maxVerticesPerPolygon, *o.mesh))
        return false;
    dynamic_array<uint32_t> flags(kMemTempAlloc);
    flags.resize_uninitialized(size_t(o.mesh->npolys));
    for (int p = 0; p < o.mesh->npolys; ++p)
    {
        const int area = int(o.mesh->areas[p]) - kNavMeshWalkableAreaBase;
        o.mesh->areas[p] = static_cast<unsigned char>(area);
        flags[size_t(p)] = 1u << (unsigned(area) % 32u);
    }
    if (!rcBuildPolyMeshDetail(&context, *o.mesh, *o.compact, tile.detailSampleDistance, tile.detailSampleMaxError, *o.detail))
        return false;
    return WriteBuiltTile(state, coordinate, tile, *o.mesh, *o.detail, flags, output);
}
} // namespace

void* AllocateForRecast(size_t size) { return MORIX_MALLOC_ALIGNED(kMemAI, size, 16); }
void FreeForRecast(void* block)
{
    if (block != nullptr)
        MORIX_FREE(kMemAI, block);
}

void InstallRecastAllocationHooks()
{
    static std::atomic<bool> installed{false};
    if (!installed.exchange(true))
        rcAllocSetCustom(RecastAllocate, RecastFree);
}

void BuildTile(NavMeshBuildState& state, uint32_t tileIndex)
{
    if (state.cancel.load(std::memory_order_relaxed))
        return;
    const NavMeshTileCoordinate coordinate = state.tileCoordinates[tileIndex];
    dynamic_array<uint8_t>& output = state.tileRecords[tileIndex].meshData;
    NavMeshBuildConfiguration tile;
    if (ComputeTileConfiguration(coordinate.x, coordinate.y, state.configuration, tile) && BuildTileMeshes(state, coordinate, tile, output))
        return;
    MakeHeaderOnlyTile(output, coordinate.x, coordinate.y, state.settings.agentTypeID);
}

void BuildTileJob(void* userData, uint32_t tileIndex) { BuildTile(*static_cast<NavMeshBuildState*>(userData), tileIndex); }
} // namespace morix
