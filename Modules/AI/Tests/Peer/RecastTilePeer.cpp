/*
 * Builds one tile's meshes with Recast, turns them into Detour tile bytes and reads the result
 * back as plain records. RecastPeerBuildTile fills the meshes, and CreateTileData turns them into
 * bytes for DetourWriteTile, DetourCreateTileSize and DetourTilePaths. Those bytes belong to the
 * caller until dtFree releases them or a dtNavMesh takes them under DT_TILE_FREE_DATA. Recast
 * leaves polygon flags at zero, so they must be set between the build and a path query, or the
 * query's filter rejects the polygons. The allocation counter stands apart: its counts are
 * globals, shared by its instances and reset by each new one.
 */
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

#include <DetourAlloc.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <RecastAlloc.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "Modules/AI/Builder/TileBuildPipeline.h"

namespace morix::test
{
namespace
{
// Owns the build's Recast objects, so that each early return in RecastPeerBuildTile frees them.
struct RecastObjects
{
    rcHeightfield* solid = nullptr;
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = nullptr;
    rcPolyMesh* mesh = nullptr;
    rcPolyMeshDetail* detail = nullptr;
    ~RecastObjects()
    {
        rcFreeHeightField(solid);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
    }
};

void CopyMeshes(const rcPolyMesh& mesh, const rcPolyMeshDetail& detail, RecastPeerMeshes& out)
{
    out.vertexCount = mesh.nverts;
    out.polygonCount = mesh.npolys;
    out.verticesPerPolygon = mesh.nvp;
    out.vertices.assign(mesh.verts, mesh.verts + 3 * mesh.nverts);
    // A polygon takes 2 * nvp entries, its vertex indices and then its edge neighbours: with nvp
    // 6, ten polygons copy 120 values.
    out.polygons.assign(mesh.polys, mesh.polys + 2 * mesh.nvp * mesh.npolys);
    out.flags.assign(mesh.flags, mesh.flags + mesh.npolys);
    out.areas.assign(mesh.areas, mesh.areas + mesh.npolys);
    std::memcpy(out.boundsMin, mesh.bmin, sizeof(out.boundsMin));
    std::memcpy(out.boundsMax, mesh.bmax, sizeof(out.boundsMax));
    out.cellSize = mesh.cs;
    out.cellHeight = mesh.ch;
    out.detailMeshes.assign(detail.meshes, detail.meshes + 4 * detail.nmeshes);
    out.detailVertices.assign(detail.verts, detail.verts + 3 * detail.nverts);
    out.detailTriangles.assign(detail.tris, detail.tris + 4 * detail.ntris);
}

// The parameters only borrow the vectors' memory, which must stay unchanged during the call.
// `areas` needs one entry per polygon and replaces meshes.areas, so a caller can write other area
// values without touching the meshes.
bool CreateTileData(const RecastPeerMeshes& meshes, const std::vector<uint8_t>& areas, int tileX, int tileY, bool boxTree,
                    float agentHeight, float agentRadius, float agentClimb, unsigned char*& data, int& size)
{
    dtNavMeshCreateParams params;
    // The fields not set below must be zero: that gives no off-mesh connections and tile layer 0.
    std::memset(&params, 0, sizeof(params));
    params.verts = meshes.vertices.data();
    params.vertCount = meshes.vertexCount;
    params.polys = meshes.polygons.data();
    params.polyFlags = meshes.flags.data();
    params.polyAreas = areas.data();
    params.polyCount = meshes.polygonCount;
    params.nvp = meshes.verticesPerPolygon;
    params.detailMeshes = meshes.detailMeshes.data();
    params.detailVerts = meshes.detailVertices.data();
    params.detailVertsCount = int(meshes.detailVertices.size() / 3);
    params.detailTris = meshes.detailTriangles.data();
    params.detailTriCount = int(meshes.detailTriangles.size() / 4);
    params.tileX = tileX;
    params.tileY = tileY;
    params.walkableHeight = agentHeight;
    params.walkableRadius = agentRadius;
    params.walkableClimb = agentClimb;
    std::memcpy(params.bmin, meshes.boundsMin, sizeof(params.bmin));
    std::memcpy(params.bmax, meshes.boundsMax, sizeof(params.bmax));
    params.cs = meshes.cellSize;
    params.ch = meshes.cellHeight;
    params.buildBvTree = boxTree;
    return dtCreateNavMeshData(&params, &data, &size);
}
} // namespace

// Walkable height, climb and radius are in cells here but in world units for Detour. With the
// default config 16 * 0.125 = 2.0 high and 2 * 0.25 = 0.5 in radius, as DetourWriteTile passes;
// its climb of 0.4 is 3.2 cells, of which 3 are whole.
bool RecastPeerBuildTile(const std::vector<float>& vertices, const std::vector<int>& triangles, const RecastPeerConfig& c,
                         RecastPeerMeshes& meshes)
{
    rcContext context(true);
    RecastObjects o;
    o.solid = rcAllocHeightfield();
    o.contours = rcAllocContourSet();
    o.mesh = rcAllocPolyMesh();
    o.detail = rcAllocPolyMeshDetail();
    o.compact = rcAllocCompactHeightfield();
    if (!rcCreateHeightfield(&context, *o.solid, c.width, c.height, c.boundsMin, c.boundsMax, c.cellSize, c.cellHeight))
        return false;
    const int nv = int(vertices.size() / 3), nt = int(triangles.size() / 3);
    // Zero is Recast's unwalkable area. The marking only writes triangles within the slope limit,
    // so steeper ones keep this value.
    std::vector<unsigned char> areas(size_t(nt), 0);
    rcMarkWalkableTriangles(&context, c.walkableSlope, vertices.data(), nv, triangles.data(), nt, areas.data());
    if (!rcRasterizeTriangles(&context, vertices.data(), nv, triangles.data(), areas.data(), nt, *o.solid, c.walkableClimb))
        return false;
    // This filter can make a span walkable again, so it runs before the two that clear spans; run
    // later, it could undo their work.
    rcFilterLowHangingWalkableObstacles(&context, c.walkableClimb, *o.solid);
    rcFilterLedgeSpans(&context, c.walkableHeight, c.walkableClimb, *o.solid);
    rcFilterWalkableLowHeightSpans(&context, c.walkableHeight, *o.solid);
    if (!rcBuildCompactHeightfield(&context, c.walkableHeight, c.walkableClimb, *o.solid, *o.compact))
        return false;
    // Erosion comes before the regions, so that they are built only from cells an agent's centre
    // may occupy.
    if (!rcErodeWalkableArea(&context, c.walkableRadius, *o.compact))
        return false;
    if (!rcBuildLayerRegions(&context, *o.compact, c.borderSize, c.minRegionArea))
        return false;
    // Recast reports success even with no contours, so the count is checked too, as it is for
    // polygons below. The maximum edge length of 0 sets no length limit.
    if (!rcBuildContours(&context, *o.compact, c.maxError, 0, *o.contours, RC_CONTOUR_TESS_WALL_EDGES) || o.contours->nconts == 0)
        return false;
    if (!rcBuildPolyMesh(&context, *o.contours, 6, *o.mesh) || o.mesh->npolys == 0)
        return false;
    if (!rcBuildPolyMeshDetail(&context, *o.mesh, *o.compact, c.detailSampleDistance, c.detailSampleError, *o.detail))
        return false;
    // Copied only after the last step, so a failed build leaves the caller's meshes as they were.
    CopyMeshes(*o.mesh, *o.detail, meshes);
    return true;
}

bool DetourWriteTile(const RecastPeerMeshes& meshes, const std::vector<uint8_t>& areas, int tileX, int tileY, bool boxTree,
                     DetourTileRecords& records)
{
    unsigned char* data = nullptr;
    int size = 0;
    if (!CreateTileData(meshes, areas, tileX, tileY, boxTree, 2.0f, 0.5f, 0.4f, data, size))
        return false;
    dtNavMesh* mesh = dtAllocNavMesh();
    if (mesh->init(data, size, DT_TILE_FREE_DATA) != DT_SUCCESS)
    {
        dtFreeNavMesh(mesh);
        return false;
    }
    // The const reference picks the public getTile; the non-const overload is private to
    // dtNavMesh.
    const dtNavMesh& constMesh = *mesh;
    // A mesh initialised from a single tile's bytes holds it in slot 0. The tile's pointers lead
    // into those bytes, so everything is copied out before the mesh is freed.
    const dtMeshTile* tile = constMesh.getTile(0);
    const dtMeshHeader& h = *tile->header;
    std::memcpy(records.boundsMin, h.bmin, sizeof(records.boundsMin));
    std::memcpy(records.boundsMax, h.bmax, sizeof(records.boundsMax));
    records.quantisation = h.bvQuantFactor;
    records.vertices.assign(tile->verts, tile->verts + 3 * h.vertCount);
    records.polygons.clear();
    for (int i = 0; i < h.polyCount; ++i)
    {
        const dtPoly& p = tile->polys[i];
        DetourTileRecords::Polygon out;
        std::memcpy(out.vertices, p.verts, sizeof(out.vertices));
        std::memcpy(out.neighbours, p.neis, sizeof(out.neighbours));
        out.flags = p.flags;
        out.vertexCount = p.vertCount;
        out.area = p.getArea();
        records.polygons.push_back(out);
    }
    records.detailMeshes.clear();
    for (int i = 0; i < h.detailMeshCount; ++i)
    {
        const dtPolyDetail& d = tile->detailMeshes[i];
        // Detour's order is both bases, then both counts, unlike Recast's base and count pairs.
        // Its vertex count leaves out the polygon's own corners: a four-cornered polygon with six
        // detail vertices records 2.
        records.detailMeshes.push_back({d.vertBase, d.triBase, d.vertCount, d.triCount});
    }
    records.detailVertices.assign(tile->detailVerts, tile->detailVerts + 3 * h.detailVertCount);
    records.detailTriangles.assign(tile->detailTris, tile->detailTris + 4 * h.detailTriCount);
    records.nodes.clear();
    for (int i = 0; i < h.bvNodeCount; ++i)
    {
        const dtBVNode& n = tile->bvTree[i];
        // Without a tree there are no nodes. A leaf's index is its polygon; a negative one is an
        // escape offset, the number of nodes to skip when the box is missed.
        records.nodes.push_back({{n.bmin[0], n.bmin[1], n.bmin[2]}, {n.bmax[0], n.bmax[1], n.bmax[2]}, n.i});
    }
    dtFreeNavMesh(mesh);
    return true;
}

int DetourCreateTileSize(const RecastPeerMeshes& meshes, const std::vector<uint8_t>& areas)
{
    unsigned char* data = nullptr;
    int size = 0;
    if (!CreateTileData(meshes, areas, 0, 0, true, 2.0f, 0.5f, 0.4f, data, size))
        return 0;
    dtFree(data);
    return size;
}

namespace
{
std::atomic<int> g_Allocations{0};
std::atomic<int> g_Live{0};

void* CountingAllocate(size_t size, rcAllocHint)
{
    // Counts requests, including any that fail; the live count rises only when a block is
    // returned.
    g_Allocations.fetch_add(1);
    void* block = AllocateForRecast(size);
    if (block != nullptr)
        g_Live.fetch_add(1);
    return block;
}

void CountingFree(void* block)
{
    // Freeing null must not lower the live count, since no allocation raised it.
    if (block != nullptr)
        g_Live.fetch_sub(1);
    FreeForRecast(block);
}
} // namespace

RecastAllocationCounter::RecastAllocationCounter()
{
    InstallRecastAllocationHooks();
    g_Allocations = 0;
    g_Live = 0;
    // Set last, so that these hooks are the ones in force and both counts start at zero. A block
    // allocated earlier but freed afterwards still lowers the live count, so two such blocks would
    // read as -2.
    rcAllocSetCustom(CountingAllocate, CountingFree);
}

RecastAllocationCounter::~RecastAllocationCounter() = default;
int RecastAllocationCounter::Allocations() const { return g_Allocations.load(); }
int RecastAllocationCounter::LiveBlocks() const { return g_Live.load(); }

struct DetourTilePaths::State
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    ~State()
    {
        // The query points at the mesh, so it goes first.
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
    }
};

DetourTilePaths::DetourTilePaths(const std::vector<Tile>& tiles, float tileWidth, float agentHeight, float agentRadius, float agentClimb)
{
    State* state = new State;
    state->mesh = dtAllocNavMesh();
    dtNavMeshParams params;
    // This also puts the grid origin at zero: with a tile width of 10, Detour looks for tile x = 2
    // between 20 and 30, so the tile's mesh bounds must lie there.
    std::memset(&params, 0, sizeof(params));
    params.tileWidth = tileWidth;
    params.tileHeight = tileWidth;
    // 64 tiles need 6 bits and 1 << 14 polygons need 14, which leaves 12 of a 32-bit reference for
    // the salt; Detour's init refuses fewer than 10.
    params.maxTiles = 64;
    params.maxPolys = 1 << 14;
    bool ok = state->mesh->init(&params) == DT_SUCCESS;
    for (const Tile& tile : tiles)
    {
        unsigned char* data = nullptr;
        int size = 0;
        if (!ok ||
            !CreateTileData(tile.meshes, tile.meshes.areas, tile.tileX, tile.tileY, true, agentHeight, agentRadius, agentClimb, data, size))
        {
            ok = false;
            break;
        }
        // On success the mesh owns the bytes; on failure they are still ours to free. A second
        // tile at the same grid position is refused, which makes the whole object invalid.
        ok = state->mesh->addTile(data, size, DT_TILE_FREE_DATA, 0, nullptr) == DT_SUCCESS;
        if (!ok)
            dtFree(data);
    }
    state->query = dtAllocNavMeshQuery();
    if (ok)
        ok = state->query->init(state->mesh, 4096) == DT_SUCCESS;
    // Deleting the state also frees the tiles already added, and m_State stays null for IsValid to
    // report.
    if (!ok)
    {
        delete state;
        return;
    }
    m_State = state;
}

DetourTilePaths::~DetourTilePaths() { delete m_State; }

// Call only when IsValid() is true, since m_State is used unchecked. The extents are half sizes of
// the search box around each point.
std::vector<float> DetourTilePaths::FindCorners(const float* start, const float* end, const float* extents,
                                                std::vector<int>* corridor) const
{
    std::vector<float> corners;
    dtQueryFilter filter;
    // A polygon passes if it shares at least one flag bit with the mask, so one with flags 0 is
    // never found.
    filter.setIncludeFlags(0xFFFF);
    dtPolyRef startRef = 0, endRef = 0;
    float startPoint[3], endPoint[3];
    m_State->query->findNearestPoly(start, extents, &filter, &startRef, startPoint);
    m_State->query->findNearestPoly(end, extents, &filter, &endRef, endPoint);
    // A zero reference means no polygon lay in the box, and the nearest point must not then be
    // used. The corridor keeps its old contents on this return and the next.
    if (startRef == 0 || endRef == 0)
        return corners;
    dtPolyRef path[1024];
    int count = 0;
    // A partial path does not count as failed: when the end can't be reached, the corridor leads
    // to the polygon found nearest to it.
    if (dtStatusFailed(m_State->query->findPath(startRef, endRef, startPoint, endPoint, &filter, path, &count, 1024)) || count == 0)
        return corners;
    if (corridor != nullptr)
    {
        corridor->clear();
        for (int i = 0; i < count; ++i)
        {
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            // The unchecked lookup suits references that findPath has just returned from this same
            // mesh.
            m_State->mesh->getTileAndPolyByRefUnsafe(path[i], &tile, &poly);
            corridor->insert(corridor->end(), {tile->header->x, tile->header->y, int(poly - tile->polys)});
        }
    }
    float points[3 * 256];
    int pointCount = 0;
    m_State->query->findStraightPath(startPoint, endPoint, path, count, points, nullptr, nullptr, &pointCount, 256);
    // The corners include both end points, so a straight walk inside one polygon gives two
    // corners, six floats. At most 256 corners are returned.
    corners.assign(points, points + 3 * pointCount);
    return corners;
}
} // namespace morix::test
