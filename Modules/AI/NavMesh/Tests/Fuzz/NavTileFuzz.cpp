// A tile blob from hostile bytes, added beside a fixed neighbour tile. The first byte picks: bit 0
// hands the blob to the mesh (its ownership flag), bit 2 runs both byte-order swaps first. What
// must hold: no read outside the blob, no leak; a refused blob leaves the tile table, the link
// pool and the neighbour's links as they were; an accepted one resolves ref by ref, answers a
// nearest-polygon and a segment query over its box, takes a wide off-mesh link across it and
// lets it go, finds a sliced path and its corners from its first polygon to its last (and to the
// neighbour), walks a ray and a slide from each polygon, asks for its nearest wall, its local
// polygons and its boundary segments (all within their buffers), and removes without leaving
// links into it.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/FoundationLayer.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

namespace
{
using namespace morix;

std::vector<uint8_t>& NeighbourBlob()
{
    static std::vector<uint8_t> blob = test::WriteTileBlob(test::MakeGridTile(test::GridTileShape{}));
    return blob;
}

int CountLinks(const NavMesh& mesh, PolygonRef base, int polygonCount)
{
    int links = 0;
    for (int p = 0; p < polygonCount; ++p)
        for (const PolyLink* link = mesh.FirstLinkOfRef(base | PolygonRef(p)); link != nullptr; link = mesh.GetNextLink(*link))
            ++links;
    return links;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static const char* arguments[] = {*argc > 0 ? (*argv)[0] : "fuzz", "-systemallocator"};
    morix::InitializeFoundationLayer(2, arguments);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    const uint8_t selector = data[0];
    const int blobSize = int(size - 1);
    const bool owned = (selector & 1) != 0;
    // The mesh reads the blob in place as 32-bit records: an aligned copy of exactly its size.
    auto* blob = static_cast<uint8_t*>(MORIX_MALLOC(kMemAI, size_t(blobSize > 0 ? blobSize : 1)));
    std::memcpy(blob, data + 1, size_t(blobSize));
    if ((selector & 4) != 0)
    {
        NavMeshHeaderSwapEndian(blob, blobSize);
        NavMeshDataSwapEndian(blob, blobSize);
    }

    NavMesh mesh;
    const int surface = mesh.AddSurface(2, NavMeshBuildSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    NavMeshBuildSettings settings;
    settings.tileSize = 12;
    settings.cellSize = 0.5f;
    mesh.SetSurfaceSettings(surface, settings);
    std::vector<uint8_t>& neighbour = NeighbourBlob();
    PolygonRef neighbourRef = 0;
    if (NavMeshStatusFailed(mesh.AddTile(neighbour.data(), int(neighbour.size()), kNavMeshTileNoFlags, surface, &neighbourRef)))
        std::abort();
    const int neighbourPolygons = mesh.TileOfRef(neighbourRef)->header->polygonCount;
    const int linksBefore = CountLinks(mesh, neighbourRef, neighbourPolygons);
    const uint32_t capacityBefore = mesh.GetTileCapacity();
    const int freeHeadBefore = mesh.GetTileFreeHead();

    PolygonRef ref = 0;
    const NavMeshStatus status = mesh.AddTile(blob, blobSize, owned ? kNavMeshTileFreeData : kNavMeshTileNoFlags, surface, &ref);
    if (NavMeshStatusFailed(status))
    {
        if (mesh.GetTileCapacity() != capacityBefore || mesh.GetTileFreeHead() != freeHeadBefore ||
            CountLinks(mesh, neighbourRef, neighbourPolygons) != linksBefore)
            std::abort();
        MORIX_FREE(kMemAI, blob);
        return 0;
    }
    const NavMeshTile* tile = mesh.TileOfRef(ref);
    const int polygonCount = tile->header->polygonCount;
    for (int p = 0; p < polygonCount; ++p)
    {
        const NavMeshTile* resolvedTile = nullptr;
        const NavMeshPolygon* polygon = nullptr;
        if (NavMeshStatusFailed(mesh.ResolvePolygonRef(ref | PolygonRef(p), &resolvedTile, &polygon)))
            std::abort();
        Vector3f vertices[6];
        PolygonRef neighbours[12];
        if (mesh.GetPolygonShape(ref | PolygonRef(p), vertices, neighbours, 2) != polygon->vertexCount)
            std::abort();
    }
    const Vector3f centre = (tile->header->boundsMin + tile->header->boundsMax) * 0.5f;
    const Vector3f half = (tile->header->boundsMax - tile->header->boundsMin) * 0.5f;
    Vector3f nearest;
    const PolygonRef found = FindNearestPolygon(mesh, -1, centre, half, &nearest);
    if (found != 0 && !mesh.IsLiveRef(found))
        std::abort();
    PolygonRef crossed[16];
    float intervals[32];
    int crossedCount = -1;
    CollectPolygonsAlongSegment(mesh, -1, tile->header->boundsMin, tile->header->boundsMax, crossed, intervals, 1.0f, crossedCount, 16);
    if (crossedCount < 0 || crossedCount > 16)
        std::abort();
    OffMeshLinkParams link{};
    link.start = tile->header->boundsMin;
    link.end = tile->header->boundsMax;
    link.up = Vector3f(0, 1, 0);
    link.width = 2.0f;
    link.costOverride = -1.0f;
    link.bidirectional = 1;
    link.agentTypeID = tile->header->agentTypeID;
    const PolygonRef linkRef = mesh.AddOffMeshLink(link, 0.5f, 0.4f);
    if (linkRef == 0 || mesh.RemoveOffMeshLink(linkRef) != kNavMeshStatusSuccess)
        std::abort();
    if (polygonCount > 0)
    {
        NavMeshPathQuery query;
        if (query.SetupChecked(&mesh, 128) != kNavMeshStatusSuccess)
            std::abort();
        PathFilter filter;
        filter.agentTypeID = -1;
        for (PolygonRef goal : {ref | PolygonRef(polygonCount - 1), neighbourRef})
        {
            const Vector3f from = tile->vertices[tile->polygons[0].vertices[0]];
            NavMeshStatus status = query.BeginPathSearch(ref, goal, from, centre, filter);
            for (int slice = 0; slice < 64 && (status & kNavMeshStatusInProgress) != 0; ++slice)
                status = query.StepPathSearch(7, nullptr);
            int length = 0;
            query.EndPathSearch(length);
            PolygonRef path[64];
            int count = 0;
            query.CopySearchPath(path, count, 64);
            if (count < 0 || count > 64)
                std::abort();
            Vector3f corners[16];
            uint8_t flags[16];
            PolygonRef cornerRefs[16];
            int cornerCount = 0;
            if (count > 0)
                query.ComputeCorners(from, centre, path, count, corners, flags, cornerRefs, cornerCount, 16);
            if (cornerCount < 0 || cornerCount > 16)
                std::abort();
        }
        for (int p = 0; p < polygonCount && p < 64; ++p)
        {
            const PolygonRef polygon = ref | PolygonRef(p);
            const Vector3f from = tile->vertices[tile->polygons[p].vertices[0]];
            RaycastResult hit;
            PolygonRef visited[16];
            int count = -1;
            query.SurfaceRaycast(polygon, from, centre, filter, hit, visited, &count, 16);
            if (count < 0 || count > 16)
                std::abort();
            Vector3f slid;
            query.SlideAlongSurface(polygon, from, centre, filter, slid, visited, count, 16);
            if (count < 0 || count > 16)
                std::abort();
            float distance = 0.0f;
            Vector3f wall, normal;
            query.NearestWall(polygon, from, filter, distance, wall, normal, nullptr);
            PolygonRef parents[16];
            query.GatherLocalPolygons(polygon, from, 3.0f, filter, visited, parents, count, 16);
            if (count < 0 || count > 16)
                std::abort();
            float segments[8 * 6];
            for (PolygonRef* segmentRefs : {static_cast<PolygonRef*>(nullptr), parents})
            {
                query.GetBoundarySegments(polygon, filter, segments, segmentRefs, count, 8);
                if (count < 0 || count > 8)
                    std::abort();
            }
        }
    }
    uint8_t* returned = nullptr;
    int returnedSize = -1;
    if (NavMeshStatusFailed(mesh.RemoveTile(ref, surface, &returned, &returnedSize)))
        std::abort();
    if (owned ? (returned != nullptr || returnedSize != 0) : (returned != blob || returnedSize != blobSize))
        std::abort();
    if (CountLinks(mesh, neighbourRef, neighbourPolygons) != linksBefore)
        std::abort();
    if (!owned)
        MORIX_FREE(kMemAI, blob);
    return 0;
}
