/*
 * Builds Detour navigation meshes from grid tile shapes and hands back Detour's answers in plain
 * types: triples of tile x, tile y and polygon index, float positions and link records. BuildTile
 * turns a shape into a Detour data blob, which is added to a mesh made by MakeMesh; queries
 * compose a polygon reference from its triple, call Detour and turn the resulting references back
 * into triples. DetourGridLinks creates and frees its mesh within one call, while DetourGridQuery
 * and DetourGridMesh keep theirs in a State behind m_State. That State is created only when the
 * mesh could be built, and the query, add and remove methods need it to exist.
 */
#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"

#include <DetourAlloc.h>
#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace morix::test
{
namespace
{
constexpr int kVerticesPerPolygon = 6;
// Marks an unused vertex or neighbour slot. As a neighbour it also has bit 0x8000 set and 15 in
// the low four bits, which the Detour builder reads as a solid border instead of a portal
// direction.
constexpr unsigned short kNull = 0xFFFF;

// A blob from dtCreateNavMeshData, to be released with dtFree unless a mesh took it over through
// DT_TILE_FREE_DATA. A null data pointer means that the build failed.
struct TileData
{
    unsigned char* data = nullptr;
    int size = 0;
};

// The grid tile in Recast's polygon mesh form: cell coordinates, portal directions 0 (x−),
// 1 (z+), 2 (x+), 3 (z−), and one detail triangle pair per quad.
TileData BuildTile(const GridTileShape& shape, float walkableClimb, bool boxTree = true)
{
    const int n = shape.divisions;
    // Integer division, so n has to divide the cell count for the last vertex row to land on the
    // tile border: 12 cells with n = 4 give step 3 and vertices at 0, 3, 6, 9 and 12.
    const int step = shape.cells / n;
    const float tileWidth = float(shape.cells) * shape.cellSize;
    auto height = [&](float x, float z) {
        const float y = shape.baseY + shape.slopeX * x + shape.slopeZ * z;
        // Heights snap to whole multiples of the cell height because the mesh stores them as
        // integers. With a cell height of 0.2, y = 0.31 becomes round(1.55) = 2 steps, or 0.4.
        return std::round(y / shape.cellHeight) * shape.cellHeight;
    };
    // The vertical bounds start inverted so that the first vertex sets both; x and z follow from
    // the tile coordinates, with the grid's origin at 0.
    float bmin[3] = {float(shape.tileX) * tileWidth, 1e30f, float(shape.tileY) * tileWidth};
    float bmax[3] = {bmin[0] + tileWidth, -1e30f, bmin[2] + tileWidth};
    std::vector<float> heights;
    for (int i = 0; i <= n; ++i)
    {
        for (int j = 0; j <= n; ++j)
        {
            const float y = height(bmin[0] + float(i * step) * shape.cellSize, bmin[2] + float(j * step) * shape.cellSize);
            heights.push_back(y);
            bmin[1] = std::min(bmin[1], y);
            bmax[1] = std::max(bmax[1], y);
        }
    }
    std::vector<unsigned short> verts;
    for (int i = 0; i <= n; ++i)
    {
        for (int j = 0; j <= n; ++j)
        {
            verts.push_back(uint16_t(i * step));
            // bmin[1] is the lowest snapped height, so the difference is a non-negative whole
            // number of steps. lround removes the float error that a plain cast would truncate to
            // one step too low.
            verts.push_back(uint16_t(std::lround((heights[size_t(i * (n + 1) + j)] - bmin[1]) / shape.cellHeight)));
            verts.push_back(uint16_t(j * step));
        }
    }
    auto present = [&](int i, int j) {
        // Bit i * n + j of holes removes quad (i, j): with n = 2, holes = 2 removes quad (0, 1).
        // Quads numbered 64 and up have no bit and stay present, which also keeps the shift below
        // the width of the mask.
        return i >= 0 && j >= 0 && i < n && j < n && (i * n + j >= 64 || ((shape.holes >> (i * n + j)) & 1u) == 0);
    };
    // Polygon indices skip the holes. With n = 2 and quad (0, 1) removed, quads (0, 0), (1, 0) and
    // (1, 1) get 0, 1 and 2. The loop that emits the polygons has to walk in this same order, or
    // the neighbour indices would point at the wrong quads.
    std::vector<int> polygonOf(size_t(n * n), -1);
    int count = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            if (present(i, j))
                polygonOf[size_t(i * n + j)] = count++;
    auto vertex = [&](int i, int j) { return uint16_t(i * (n + 1) + j); };
    auto neighbour = [&](int i, int j, int di, int dj, unsigned short portal) -> unsigned short {
        const int ni = i + di, nj = j + dj;
        // Leaving the grid gives a portal to the next tile; a hole inside the grid gives a wall,
        // and a present quad its polygon index.
        if (ni < 0 || nj < 0 || ni >= n || nj >= n)
            return portal;
        return present(ni, nj) ? uint16_t(polygonOf[size_t(ni * n + nj)]) : kNull;
    };
    std::vector<unsigned short> polys, flags;
    std::vector<unsigned char> areas, detailTris;
    std::vector<unsigned int> detailMeshes;
    std::vector<float> detailVerts;
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
        {
            if (!present(i, j))
                continue;
            // The corner order fixes the edge numbers: edge 0 is the x− side, 1 is z+, 2 is x+ and
            // 3 is z−. The neighbours below have to stay in the same order, since slot k describes
            // the edge from corner k to the next.
            const unsigned short corners[4] = {vertex(i, j), vertex(i, j + 1), vertex(i + 1, j + 1), vertex(i + 1, j)};
            const unsigned short neis[4] = {neighbour(i, j, -1, 0, 0x8000 | 0), neighbour(i, j, 0, 1, 0x8000 | 1),
                                            neighbour(i, j, 1, 0, 0x8000 | 2), neighbour(i, j, 0, -1, 0x8000 | 3)};
            // Each polygon takes twelve entries, six vertices and then six neighbours, with the
            // two slots a quad doesn't use filled with kNull.
            for (int k = 0; k < kVerticesPerPolygon; ++k)
                polys.push_back(k < 4 ? corners[k] : kNull);
            for (int k = 0; k < kVerticesPerPolygon; ++k)
                polys.push_back(k < 4 ? neis[k] : kNull);
            // Each polygon gets flag 1 or flag 2, so an include mask can select between them. A
            // polygon with no flag at all would be rejected by Detour's default filter.
            flags.push_back(i * n + j < 64 && ((shape.secondFlag >> (i * n + j)) & 1u) != 0 ? 2 : 1);
            areas.push_back(0);
            // Four numbers per polygon: first detail vertex, vertex count, first triangle,
            // triangle count. They are taken before this quad's data is appended, so the sizes are
            // still its start offsets.
            detailMeshes.push_back(unsigned(detailVerts.size() / 3));
            detailMeshes.push_back(4);
            detailMeshes.push_back(unsigned(detailTris.size() / 4));
            detailMeshes.push_back(2);
            // The detail vertices repeat the polygon's own corners in the same order. Detour skips
            // that many leading entries when it stores extra detail vertices, so these tiles store
            // none and the triangle indices 0 to 3 refer to the corners.
            for (unsigned short corner : corners)
            {
                detailVerts.push_back(bmin[0] + float(verts[corner * 3]) * shape.cellSize);
                detailVerts.push_back(bmin[1] + float(verts[corner * 3 + 1]) * shape.cellHeight);
                detailVerts.push_back(bmin[2] + float(verts[corner * 3 + 2]) * shape.cellSize);
            }
            // Three corner indices and one byte of edge flags per triangle; the pair splits the
            // quad along the diagonal from corner 0 to corner 2.
            const unsigned char tris[8] = {0, 1, 2, 0, 0, 2, 3, 0};
            detailTris.insert(detailTris.end(), tris, tris + 8);
        }
    }
    dtNavMeshCreateParams params;
    // Zeroing leaves the off-mesh connections empty and the tile layer at 0, the layer that the
    // getTileAt calls below ask for.
    std::memset(&params, 0, sizeof(params));
    params.verts = verts.data();
    params.vertCount = int(verts.size() / 3);
    params.polys = polys.data();
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = count;
    params.nvp = kVerticesPerPolygon;
    params.detailMeshes = detailMeshes.data();
    params.detailVerts = detailVerts.data();
    params.detailVertsCount = int(detailVerts.size() / 3);
    params.detailTris = detailTris.data();
    params.detailTriCount = int(detailTris.size() / 4);
    params.tileX = shape.tileX;
    params.tileY = shape.tileY;
    std::copy(bmin, bmin + 3, params.bmin);
    std::copy(bmax, bmax + 3, params.bmax);
    params.walkableHeight = 2.0f;
    params.walkableRadius = 0.5f;
    // Besides describing the agent, this is the height tolerance with which Detour decides whether
    // border edges of adjacent tiles connect.
    params.walkableClimb = walkableClimb;
    params.cs = shape.cellSize;
    params.ch = shape.cellHeight;
    // Without the tree, Detour's box query tests the polygons of a tile one after another.
    params.buildBvTree = boxTree;
    TileData tile;
    // Fails among other cases when the holes remove every quad, because Detour refuses a tile
    // without polygons.
    if (!dtCreateNavMeshData(&params, &tile.data, &tile.size))
        return TileData{};
    return tile;
}

dtNavMesh* MakeMesh(const std::vector<GridTileShape>& tiles)
{
    if (tiles.empty())
        return nullptr;
    // Counts the full grid of the finest tile, holes included, so it is an upper bound for the
    // polygon index of any tile: divisions of 2 and 4 give 16.
    int maxPolygons = 1;
    for (const GridTileShape& shape : tiles)
        maxPolygons = std::max(maxPolygons, shape.divisions * shape.divisions);
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    // The first tile sets the grid spacing, so all tiles must share its cells times cellSize. The
    // origin stays zero, matching the bounds BuildTile computes from tile coordinates.
    params.tileWidth = float(tiles[0].cells) * tiles[0].cellSize;
    params.tileHeight = params.tileWidth;
    params.maxTiles = int(tiles.size()) * 2;
    params.maxPolys = maxPolygons;
    dtNavMesh* mesh = dtAllocNavMesh();
    if (mesh == nullptr || dtStatusFailed(mesh->init(&params)))
    {
        dtFreeNavMesh(mesh);
        return nullptr;
    }
    return mesh;
}

// The plain average of the polygon's vertices. It identifies a polygon by place, so records can be
// matched with another mesh that numbers its polygons differently.
void Centroid(const dtMeshTile* tile, const dtPoly* poly, float* out)
{
    out[0] = out[1] = out[2] = 0.0f;
    for (int k = 0; k < poly->vertCount; ++k)
        for (int axis = 0; axis < 3; ++axis)
            out[axis] += tile->verts[poly->verts[k] * 3 + axis];
    for (int axis = 0; axis < 3; ++axis)
        out[axis] /= float(poly->vertCount);
}
} // namespace

bool DetourGridLinks(const std::vector<GridTileShape>& tiles, float walkableClimb, std::vector<DetourPolygonRecord>& polygons)
{
    polygons.clear();
    dtNavMesh* mesh = MakeMesh(tiles);
    if (mesh == nullptr)
        return false;
    // Tiles go in in the caller's order, which matters: Detour puts new border links at the head
    // of a polygon's list, so another order would give the same links in a different sequence.
    for (const GridTileShape& shape : tiles)
    {
        TileData data = BuildTile(shape, walkableClimb);
        // With DT_TILE_FREE_DATA the mesh owns the blob once addTile succeeds. After a failure it
        // still belongs to this function, so it is freed here, separately from the mesh.
        if (data.data == nullptr || dtStatusFailed(mesh->addTile(data.data, data.size, DT_TILE_FREE_DATA, 0, nullptr)))
        {
            dtFree(data.data);
            dtFreeNavMesh(mesh);
            return false;
        }
    }
    // Detour's non-const getTile overload is private, so the tiles are read through a const
    // pointer.
    const dtNavMesh* reader = mesh;
    for (int t = 0; t < reader->getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = reader->getTile(t);
        // The mesh has twice as many slots as tiles were given, and an unused slot has no header.
        if (tile == nullptr || tile->header == nullptr)
            continue;
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtPoly* poly = &tile->polys[p];
            DetourPolygonRecord record{};
            record.tileX = tile->header->x;
            record.tileY = tile->header->y;
            Centroid(tile, poly, record.centroid);
            // Follows the linked list instead of the array so that the records keep Detour's link
            // order. A polygon without links starts at DT_NULL_LINK and gets an empty list.
            for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next)
            {
                const dtLink& link = tile->links[k];
                const dtMeshTile* targetTile = nullptr;
                const dtPoly* targetPoly = nullptr;
                reader->getTileAndPolyByRefUnsafe(link.ref, &targetTile, &targetPoly);
                DetourLinkRecord out{};
                out.edge = link.edge;
                // 0xFF for a link inside the tile, otherwise the side of the tile it crosses. The
                // range then gives the part of the edge that is open, from 0 to 255.
                out.side = link.side;
                out.rangeMin = link.bmin;
                out.rangeMax = link.bmax;
                out.targetTileX = targetTile->header->x;
                out.targetTileY = targetTile->header->y;
                Centroid(targetTile, targetPoly, out.targetCentroid);
                record.links.push_back(out);
            }
            polygons.push_back(record);
        }
    }
    dtFreeNavMesh(mesh);
    return true;
}

// Owns the mesh and the query built on it. The default filter accepts polygons with either of the
// flags BuildTile sets.
struct DetourGridQuery::State
{
    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
};

DetourGridQuery::DetourGridQuery(const std::vector<GridTileShape>& tiles, float walkableClimb, bool boxTrees, int maxNodes)
{
    dtNavMesh* mesh = MakeMesh(tiles);
    if (mesh == nullptr)
        return;
    for (const GridTileShape& shape : tiles)
    {
        TileData data = BuildTile(shape, walkableClimb, boxTrees);
        // The same ownership rule as in DetourGridLinks: a blob that addTile did not accept is
        // freed here, while accepted ones go with the mesh.
        if (data.data == nullptr || dtStatusFailed(mesh->addTile(data.data, data.size, DT_TILE_FREE_DATA, 0, nullptr)))
        {
            dtFree(data.data);
            dtFreeNavMesh(mesh);
            return;
        }
    }
    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    // maxNodes sizes the node pool of the searches; a path search that runs out of nodes can end
    // with a partial path.
    if (query == nullptr || dtStatusFailed(query->init(mesh, maxNodes)))
    {
        dtFreeNavMeshQuery(query);
        dtFreeNavMesh(mesh);
        return;
    }
    // Created last, when mesh and query both work, so every early return above leaves nothing
    // behind to free.
    m_State = new State;
    m_State->mesh = mesh;
    m_State->query = query;
}

DetourGridQuery::~DetourGridQuery()
{
    if (m_State == nullptr)
        return;
    // The query refers to the mesh, so it goes first.
    dtFreeNavMeshQuery(m_State->query);
    dtFreeNavMesh(m_State->mesh);
    delete m_State;
}

// Both accessors hand out untyped pointers that the caller casts back to Detour's types. They are
// null when construction failed, and the State keeps ownership.
void* DetourGridQuery::DetourMesh() const { return m_State != nullptr ? m_State->mesh : nullptr; }
void* DetourGridQuery::DetourQuery() const { return m_State != nullptr ? m_State->query : nullptr; }

std::vector<DetourPolygonKey> DetourGridQuery::QueryPolygons(const float* centre, const float* halfExtents) const
{
    std::vector<DetourPolygonKey> keys;
    dtPolyRef refs[4096];
    int count = 0;
    m_State->query->queryPolygons(centre, halfExtents, &m_State->filter, refs, &count, 4096);
    // unique drops only adjacent duplicates, so the references are sorted first. This also makes
    // the result independent of the order in which Detour visits the polygons.
    std::sort(refs, refs + count);
    count = int(std::unique(refs, refs + count) - refs);
    for (int i = 0; i < count; ++i)
    {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        m_State->mesh->getTileAndPolyByRefUnsafe(refs[i], &tile, &poly);
        DetourPolygonKey key{};
        key.tileX = tile->header->x;
        key.tileY = tile->header->y;
        // The position in the tile's polygon array is the same index that the other methods take
        // as their polygon argument.
        key.polygon = int(poly - tile->polys);
        Centroid(tile, poly, key.centroid);
        keys.push_back(key);
    }
    return keys;
}

// Gives the number of polygons as Detour reports it, at most 4096, without the sorting and
// duplicate removal of QueryPolygons.
int DetourGridQuery::CountPolygons(const float* centre, const float* halfExtents) const
{
    dtPolyRef refs[4096];
    int count = 0;
    m_State->query->queryPolygons(centre, halfExtents, &m_State->filter, refs, &count, 4096);
    return count;
}

bool DetourGridQuery::ClosestPointOnPolyBoundary(int tileX, int tileY, int polygon, const float* position, float* closest) const
{
    const dtMeshTile* tile = m_State->mesh->getTileAt(tileX, tileY, 0);
    if (tile == nullptr)
        return false;
    // The base reference has zero in its polygon bits, so the index can be combined with a plain
    // or. It has to be an index within that tile, since a larger one could reach into the tile
    // bits.
    const dtPolyRef ref = m_State->mesh->getPolyRefBase(tile) | dtPolyRef(polygon);
    return dtStatusSucceed(m_State->query->closestPointOnPolyBoundary(ref, position, closest));
}

bool DetourGridQuery::GetPolyHeight(int tileX, int tileY, int polygon, const float* position, float* height) const
{
    const dtMeshTile* tile = m_State->mesh->getTileAt(tileX, tileY, 0);
    if (tile == nullptr)
        return false;
    const dtPolyRef ref = m_State->mesh->getPolyRefBase(tile) | dtPolyRef(polygon);
    // Fails when the position is not over the polygon in x and z; the height comes from the detail
    // triangles.
    return dtStatusSucceed(m_State->query->getPolyHeight(ref, position, height));
}

DetourGridQuery::PathAnswer DetourGridQuery::FindPath(int startTileX, int startTileY, int startPolygon, int endTileX, int endTileY,
                                                      int endPolygon, const float* startPos, const float* endPos) const
{
    PathAnswer answer;
    const dtMeshTile* startTile = m_State->mesh->getTileAt(startTileX, startTileY, 0);
    const dtMeshTile* endTile = m_State->mesh->getTileAt(endTileX, endTileY, 0);
    if (startTile == nullptr || endTile == nullptr)
        return answer;
    const dtPolyRef start = m_State->mesh->getPolyRefBase(startTile) | dtPolyRef(startPolygon);
    const dtPolyRef end = m_State->mesh->getPolyRefBase(endTile) | dtPolyRef(endPolygon);
    dtPolyRef path[1024];
    int count = 0;
    const dtStatus status = m_State->query->findPath(start, end, startPos, endPos, &m_State->filter, path, &count, 1024);
    if (dtStatusFailed(status))
        return answer;
    // A partial result is a success whose corridor ends at the polygon nearest the goal that the
    // search reached, so it is reported beside found, not as a failure.
    answer.partial = (status & DT_PARTIAL_RESULT) != 0;
    for (int i = 0; i < count; ++i)
    {
        const dtMeshTile* tile = nullptr;
        const dtPoly* poly = nullptr;
        m_State->mesh->getTileAndPolyByRefUnsafe(path[i], &tile, &poly);
        answer.corridor.push_back(tile->header->x);
        answer.corridor.push_back(tile->header->y);
        answer.corridor.push_back(int(poly - tile->polys));
    }
    float corners[256 * 3];
    unsigned char flags[256];
    dtPolyRef refs[256];
    int corner = 0;
    // The corridor is already stored at this point. If the corners can't be computed, the answer
    // keeps the corridor while found stays false.
    if (dtStatusFailed(m_State->query->findStraightPath(startPos, endPos, path, count, corners, flags, refs, &corner, 256)))
        return answer;
    answer.corners.assign(corners, corners + corner * 3);
    answer.flags.assign(flags, flags + corner);
    answer.found = true;
    return answer;
}

namespace
{
// Looks the reference up without validation, so it has to come from a result on this same mesh;
// AppendKey is the variant that accepts 0.
void AppendTriple(const dtNavMesh* mesh, dtPolyRef ref, std::vector<int>& out)
{
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    mesh->getTileAndPolyByRefUnsafe(ref, &tile, &poly);
    out.insert(out.end(), {tile->header->x, tile->header->y, int(poly - tile->polys)});
}

// The nearest polygon as a manager snaps a point, made of Detour calls: the box's polygons
// (queryPolygons), each one's closest outline point (the point itself inside) at its height
// there; the nearest polygon the point lies over by height, else the nearest beside it, kept
// only when its point lies in the box. (findNearestPoly keeps points outside the box, and in this
// Detour build it reads a null edge on these tiles' detail meshes away from a polygon.)
bool SnapToNearest(const dtNavMeshQuery& query, const dtQueryFilter& filter, const float* centre, const float* halfExtents, dtPolyRef& ref,
                   float* nearest)
{
    dtPolyRef found[128];
    int count = 0;
    ref = 0;
    if (dtStatusFailed(query.queryPolygons(centre, halfExtents, &filter, found, &count, 128)))
        return false;
    // Slot 0 holds the best polygon beside the point and slot 1 the best one that the point lies
    // over.
    float best[2] = {3.4e38f, 3.4e38f};
    dtPolyRef bestRef[2] = {0, 0};
    float bestPoint[2][3];
    for (int i = 0; i < count; ++i)
    {
        float closest[3];
        if (dtStatusFailed(query.closestPointOnPolyBoundary(found[i], centre, closest)))
            continue;
        // The exact comparison works because Detour copies the position unchanged when it lies
        // inside the outline, so x and z are then bit for bit equal.
        const int slot = closest[0] == centre[0] && closest[2] == centre[2] ? 1 : 0;
        float height = closest[1];
        // For a point inside, closest still has the height of centre. Without this step each
        // polygon under the point would have dy = 0 and the first one found would win, whichever
        // floor it is on.
        if (dtStatusSucceed(query.getPolyHeight(found[i], closest, &height)))
            closest[1] = height;
        const float dy = centre[1] - closest[1];
        const float d = slot == 1 ? dy * dy : dtVdistSqr(centre, closest);
        if (best[slot] > d)
        {
            best[slot] = d;
            bestRef[slot] = found[i];
            dtVcopy(bestPoint[slot], closest);
        }
    }
    // Slot 1 comes second and overwrites slot 0, so a polygon under the point wins even when one
    // beside it is closer. With a floor 0.5 below (0.25 squared) and an edge 0.1 away (0.01), the
    // floor is taken if the box reaches down 0.5.
    for (int slot = 0; slot < 2; ++slot)
    {
        bool inside = bestRef[slot] != 0;
        for (int a = 0; a < 3 && inside; ++a)
            inside = bestPoint[slot][a] >= centre[a] - halfExtents[a] && bestPoint[slot][a] <= centre[a] + halfExtents[a];
        if (inside)
        {
            ref = bestRef[slot];
            dtVcopy(nearest, bestPoint[slot]);
        }
    }
    return ref != 0;
}
} // namespace

size_t DetourGridQuery::PathsFromPoints(const std::vector<PointPair>& pairs, const float* halfExtents,
                                        std::vector<PathAnswer>* answers) const
{
    const dtNavMeshQuery& query = *m_State->query;
    const dtQueryFilter& filter = m_State->filter;
    dtPolyRef path[1024];
    float corners[256 * 3];
    unsigned char flags[256];
    dtPolyRef refs[256];
    size_t total = 0;
    for (const PointPair& pair : pairs)
    {
        // An entry is appended before anything can fail, so each pair gets one, and a pair without
        // a path keeps a default entry in its place. The pointer is good only until the next
        // emplace_back, hence its use within one iteration.
        PathAnswer* answer = answers != nullptr ? &answers->emplace_back() : nullptr;
        dtPolyRef start = 0, end = 0;
        float startPos[3], endPos[3];
        if (!SnapToNearest(query, filter, pair.end, halfExtents, end, endPos) ||
            !SnapToNearest(query, filter, pair.start, halfExtents, start, startPos))
            continue;
        int count = 0;
        const dtStatus status = query.findPath(start, end, startPos, endPos, &filter, path, &count, 1024);
        if (dtStatusFailed(status) || count == 0)
            continue;
        const bool partial = (status & DT_PARTIAL_RESULT) != 0;
        float goal[3] = {endPos[0], endPos[1], endPos[2]};
        // A partial corridor doesn't contain the end point, so the goal moves to the nearest point
        // of the last polygon reached.
        if (partial && dtStatusFailed(query.closestPointOnPolyBoundary(path[count - 1], endPos, goal)))
            continue;
        int corner = 0;
        // Failed corners count as none: the pair adds 0 to the total, but its answer is still
        // marked found and has its corridor.
        if (dtStatusFailed(query.findStraightPath(startPos, goal, path, count, corners, flags, refs, &corner, 256)))
            corner = 0;
        total += size_t(corner);
        if (answer != nullptr)
        {
            answer->found = true;
            answer->partial = partial;
            answer->corners.assign(corners, corners + corner * 3);
            answer->flags.assign(flags, flags + corner);
            for (int i = 0; i < count; ++i)
                AppendTriple(m_State->mesh, path[i], answer->corridor);
        }
    }
    return total;
}

namespace
{
// Unlike AppendTriple this checks the reference and writes -1, -1, -1 for 0 or an invalid one,
// which keeps the list at three numbers per entry and aligned with parallel lists.
void AppendKey(const dtNavMesh* mesh, dtPolyRef ref, std::vector<int>& out)
{
    const dtMeshTile* tile = nullptr;
    const dtPoly* poly = nullptr;
    if (ref == 0 || dtStatusFailed(mesh->getTileAndPolyByRef(ref, &tile, &poly)))
    {
        out.insert(out.end(), {-1, -1, -1});
        return;
    }
    out.insert(out.end(), {tile->header->x, tile->header->y, int(poly - tile->polys)});
}

// Returns 0 when there is no tile at the position. Detour rejects that reference, so the callers
// that look at the status report ok = false.
dtPolyRef RefOf(const dtNavMesh* mesh, int tileX, int tileY, int polygon)
{
    const dtMeshTile* tile = mesh->getTileAt(tileX, tileY, 0);
    return tile == nullptr ? 0 : (mesh->getPolyRefBase(tile) | dtPolyRef(polygon));
}

// Accepts polygons that share at least one flag with the mask. On tiles from BuildTile, mask 1
// admits the ordinary quads, 2 those marked by secondFlag, and 3 both.
dtQueryFilter IncludeFilter(unsigned includeMask)
{
    dtQueryFilter filter;
    filter.setIncludeFlags((unsigned short)includeMask);
    filter.setExcludeFlags(0);
    return filter;
}
} // namespace

DetourGridQuery::SurfaceAnswer DetourGridQuery::Raycast(int tileX, int tileY, int polygon, const float* startPos, const float* endPos,
                                                        unsigned includeMask) const
{
    SurfaceAnswer answer;
    const dtQueryFilter filter = IncludeFilter(includeMask);
    dtPolyRef path[512];
    int count = 0;
    const dtStatus status = m_State->query->raycast(RefOf(m_State->mesh, tileX, tileY, polygon), startPos, endPos, &filter, &answer.t,
                                                    answer.normal, path, &count, 512);
    answer.ok = !dtStatusFailed(status);
    if (answer.t > 1.0f)
        answer.t = 1.0f; // Detour reports a reached end as the largest float
    for (int i = 0; i < count; ++i)
        AppendKey(m_State->mesh, path[i], answer.polygons);
    return answer;
}

DetourGridQuery::SurfaceAnswer DetourGridQuery::MoveAlongSurface(int tileX, int tileY, int polygon, const float* startPos,
                                                                 const float* endPos, unsigned includeMask) const
{
    SurfaceAnswer answer;
    const dtQueryFilter filter = IncludeFilter(includeMask);
    dtPolyRef visited[256];
    int count = 0;
    const dtStatus status = m_State->query->moveAlongSurface(RefOf(m_State->mesh, tileX, tileY, polygon), startPos, endPos, &filter,
                                                             answer.point, visited, &count, 256);
    answer.ok = !dtStatusFailed(status);
    // The visited polygons are listed in the order of the walk, starting with the start polygon.
    for (int i = 0; i < count; ++i)
        AppendKey(m_State->mesh, visited[i], answer.polygons);
    return answer;
}

DetourGridQuery::SurfaceAnswer DetourGridQuery::DistanceToWall(int tileX, int tileY, int polygon, const float* centre, float radius,
                                                               unsigned includeMask) const
{
    SurfaceAnswer answer;
    const dtQueryFilter filter = IncludeFilter(includeMask);
    // With no wall inside the radius, Detour reports the radius itself as the distance.
    const dtStatus status = m_State->query->findDistanceToWall(RefOf(m_State->mesh, tileX, tileY, polygon), centre, radius, &filter,
                                                               &answer.distance, answer.point, answer.normal);
    answer.ok = !dtStatusFailed(status);
    return answer;
}

DetourGridQuery::SurfaceAnswer DetourGridQuery::LocalNeighbourhood(int tileX, int tileY, int polygon, const float* centre, float radius,
                                                                   unsigned includeMask) const
{
    SurfaceAnswer answer;
    const dtQueryFilter filter = IncludeFilter(includeMask);
    dtPolyRef refs[64], parents[64];
    int count = 0;
    const dtStatus status = m_State->query->findLocalNeighbourhood(RefOf(m_State->mesh, tileX, tileY, polygon), centre, radius, &filter,
                                                                   refs, parents, &count, 64);
    answer.ok = !dtStatusFailed(status);
    for (int i = 0; i < count; ++i)
    {
        AppendKey(m_State->mesh, refs[i], answer.polygons);
        // parents[i] is the polygon from which refs[i] was reached. The start polygon has parent
        // 0, so its entry becomes -1, -1, -1.
        AppendKey(m_State->mesh, parents[i], answer.parents);
    }
    return answer;
}

DetourGridQuery::SurfaceAnswer DetourGridQuery::WallSegments(int tileX, int tileY, int polygon, bool portals, unsigned includeMask) const
{
    SurfaceAnswer answer;
    const dtQueryFilter filter = IncludeFilter(includeMask);
    float segments[64 * 6];
    dtPolyRef refs[64];
    int count = 0;
    // Passing an array for the references also makes Detour return the open parts of the edges,
    // while null limits the result to walls.
    const dtStatus status = m_State->query->getPolyWallSegments(RefOf(m_State->mesh, tileX, tileY, polygon), &filter, segments,
                                                                portals ? refs : nullptr, &count, 64);
    answer.ok = !dtStatusFailed(status);
    // Six floats per segment, its two end points. With portals, segment k starts at segments[6 *
    // k] and its neighbour at polygons[3 * k], which is -1, -1, -1 for a wall.
    answer.segments.assign(segments, segments + count * 6);
    if (portals)
        for (int i = 0; i < count; ++i)
            AppendKey(m_State->mesh, refs[i], answer.polygons);
    return answer;
}

float DetourGridQuery::RaycastAll(const std::vector<SurfaceCase>& cases) const
{
    dtQueryFilter filter;
    float sum = 0.0f;
    dtPolyRef path[256];
    for (const SurfaceCase& c : cases)
    {
        float t = 0.0f, normal[3];
        int count = 0;
        m_State->query->raycast(RefOf(m_State->mesh, c.tileX, c.tileY, c.polygon), c.start, c.end, &filter, &t, normal, path, &count, 256);
        // The sum makes the result depend on each ray: t = 0.4 over 3 polygons adds 3.4. Without
        // the limit, a ray that reaches its end would add the largest float and swallow all the
        // others.
        sum += std::min(t, 1.0f) + float(count);
    }
    return sum;
}

float DetourGridQuery::MoveAlongSurfaceAll(const std::vector<SurfaceCase>& cases) const
{
    dtQueryFilter filter;
    float sum = 0.0f;
    dtPolyRef visited[64];
    for (const SurfaceCase& c : cases)
    {
        float result[3];
        int count = 0;
        m_State->query->moveAlongSurface(RefOf(m_State->mesh, c.tileX, c.tileY, c.polygon), c.start, c.end, &filter, result, visited,
                                         &count, 64);
        // Adds the x of the reached position and the number of polygons visited, so 4.5 after 3
        // polygons adds 7.5.
        sum += result[0] + float(count);
    }
    return sum;
}

int DetourGridQuery::NeighbourhoodSegmentsAll(const std::vector<SurfaceCase>& cases, float radius) const
{
    dtQueryFilter filter;
    int total = 0;
    dtPolyRef refs[16], parents[16], segmentRefs[18];
    float segments[18 * 6];
    for (const SurfaceCase& c : cases)
    {
        int count = 0;
        m_State->query->findLocalNeighbourhood(RefOf(m_State->mesh, c.tileX, c.tileY, c.polygon), c.start, radius, &filter, refs, parents,
                                               &count, 16);
        for (int k = 0; k < count; ++k)
        {
            int segmentCount = 0;
            // The reference array is passed, so open edges count as well as walls. A lone quad
            // with no neighbours adds 4.
            m_State->query->getPolyWallSegments(refs[k], &filter, segments, segmentRefs, &segmentCount, 18);
            total += segmentCount;
        }
    }
    return total;
}

// The blobs belong to this State and not to the mesh, so the same tiles can be added and removed
// repeatedly without being rebuilt. refs lists the tiles that are in the mesh at the moment.
struct DetourGridMesh::State
{
    dtNavMesh* mesh = nullptr;
    std::vector<TileData> tiles;
    std::vector<dtTileRef> refs;
};

DetourGridMesh::DetourGridMesh(const std::vector<GridTileShape>& tiles, float walkableClimb)
{
    dtNavMesh* mesh = MakeMesh(tiles);
    if (mesh == nullptr)
        return;
    m_State = new State;
    m_State->mesh = mesh;
    // A failed build is kept as an empty entry, which AddAllTiles skips.
    for (const GridTileShape& shape : tiles)
        m_State->tiles.push_back(BuildTile(shape, walkableClimb));
}

DetourGridMesh::~DetourGridMesh()
{
    if (m_State == nullptr)
        return;
    // The order matters: removing a tile unlinks its neighbours, which reads and writes their
    // blobs, so the tiles leave the mesh first and the blobs are freed last.
    RemoveAllTiles();
    dtFreeNavMesh(m_State->mesh);
    for (TileData& tile : m_State->tiles)
        dtFree(tile.data);
    delete m_State;
}

int DetourGridMesh::AddAllTiles()
{
    int added = 0;
    for (TileData& tile : m_State->tiles)
    {
        dtTileRef ref = 0;
        // Flags of 0 leave the blob with the caller; DT_TILE_FREE_DATA would make removeTile free
        // memory that the State still holds. A position that is already occupied is refused, so a
        // second call without a removal between them adds nothing and returns 0.
        if (tile.data != nullptr && dtStatusSucceed(m_State->mesh->addTile(tile.data, tile.size, 0, 0, &ref)))
        {
            m_State->refs.push_back(ref);
            ++added;
        }
    }
    return added;
}

void DetourGridMesh::RemoveAllTiles()
{
    for (dtTileRef ref : m_State->refs)
        m_State->mesh->removeTile(ref, nullptr, nullptr);
    // Removal changes the slot's salt, so the old references are no longer valid; the next
    // AddAllTiles collects new ones.
    m_State->refs.clear();
}
} // namespace morix::test
