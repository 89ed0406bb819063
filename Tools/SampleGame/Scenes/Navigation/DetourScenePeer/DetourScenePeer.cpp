// The Recast and Detour peer of the sample game's navigation scene:
//
//   DetourScenePeer <SampleScene.json> <scene name> <output.json> [--without <box name>]...
//
// Reads the named listed scene's "navigation" block, makes each box's twelve triangles in world
// space (the boxes "--without" names left out), and builds the tiles the run-time builder's
// configuration and grid give with Recast: cell size and height, the agent's walkable height,
// climb and radius in cells, a border of radius + 3 cells, tiles of "tileSize" cells anchored at
// the origin over the boxes' union clipped to the build bounds (its top raised by the agent's
// height + 0.1), the filters, erosion, layer regions, contours (error 1.3, wall edges
// tessellated), polygons of up to 6 vertices and the detail mesh. Detour 1.5.1 makes each tile
// with dtCreateNavMeshData, finds the start and the target with findNearestPoly inside the
// scene's query box, the route with findPath and findStraightPath, and the peer writes, as JSON,
// every polygon (its vertices with the height of its detail surface from getPolyHeight, its area),
// the walkable area (the polygons' area seen from above), the straight path's corners, its status
// and length, and the time Recast took for the tiles.
// A file that cannot be read, lacks a value or builds nothing is an error (status 1) with a line
// saying why.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <rapidjson/document.h>

namespace
{
std::string g_Error;

bool Fail(const std::string& error)
{
    if (g_Error.empty())
        g_Error = error;
    return false;
}

float Number(const rapidjson::Value& object, const char* name)
{
    if (!object.IsObject() || !object.HasMember(name) || !object[name].IsNumber())
    {
        Fail(std::string("no number \"") + name + "\"");
        return 0.0f;
    }
    return object[name].GetFloat();
}

struct Vec3
{
    float v[3] = {0.0f, 0.0f, 0.0f};
};

Vec3 Triple(const rapidjson::Value& object, const char* name)
{
    Vec3 out;
    if (!object.IsObject() || !object.HasMember(name) || !object[name].IsArray() || object[name].Size() != 3)
    {
        Fail(std::string("\"") + name + "\" is not three numbers");
        return out;
    }
    for (rapidjson::SizeType i = 0; i < 3; ++i)
    {
        if (!object[name][i].IsNumber())
        {
            Fail(std::string("\"") + name + "\" is not three numbers");
            return out;
        }
        out.v[i] = object[name][i].GetFloat();
    }
    return out;
}

// One box's geometry in world space, with its box.
struct Input
{
    std::vector<float> vertices;
    std::vector<int> triangles;
    float bmin[3];
    float bmax[3];
};

// Corner k has -h on the axes whose bit of k is set; the triangles face outwards with Recast's
// winding (the top's normal up).
Input MakeBox(const Vec3& center, const Vec3& size)
{
    Input box;
    const float h[3] = {std::fabs(size.v[0]) * 0.5f, std::fabs(size.v[1]) * 0.5f, std::fabs(size.v[2]) * 0.5f};
    for (int k = 0; k < 8; ++k)
        for (int axis = 0; axis < 3; ++axis)
            box.vertices.push_back(center.v[axis] + (((k >> axis) & 1) != 0 ? -h[axis] : h[axis]));
    const int triangles[36] = {0, 1, 2, 3, 2, 1, 4, 0, 6, 6, 0, 2, 5, 1, 4, 4, 1, 0, 7, 3, 1, 7, 1, 5, 5, 4, 7, 7, 4, 6, 7, 2, 3, 7, 6, 2};
    box.triangles.assign(triangles, triangles + 36);
    for (int axis = 0; axis < 3; ++axis)
    {
        box.bmin[axis] = center.v[axis] - h[axis];
        box.bmax[axis] = center.v[axis] + h[axis];
    }
    return box;
}

struct Settings
{
    float radius, height, climb, slope, minRegionArea, cellSize;
    int tileSize;
};

// The build configuration the run-time builder derives from its settings and the box B.
rcConfig BuildConfiguration(const Settings& settings, const float* bmin, const float* bmax)
{
    rcConfig config;
    std::memset(&config, 0, sizeof(config));
    config.cs = std::max(settings.cellSize, 0.01f);
    config.ch = config.cs * 0.5f;
    if (std::ceil((settings.height + settings.climb) / config.ch) > 255.0f)
        config.ch = (settings.height + settings.climb) / 255.0f;
    if (std::ceil((bmax[1] - bmin[1]) / config.ch) > 65534.0f)
        config.ch = (bmax[1] - bmin[1]) / 65535.0f;
    rcVcopy(config.bmin, bmin);
    rcVcopy(config.bmax, bmax);
    config.bmax[1] += settings.height + 0.1f;
    config.walkableSlopeAngle = std::min(std::max(settings.slope, 0.1f), 90.0f);
    config.walkableHeight = int(std::floor(settings.height / config.ch));
    config.walkableClimb = int(std::ceil(settings.climb / config.ch));
    if (config.walkableClimb >= config.walkableHeight)
        config.walkableClimb = std::max(config.walkableHeight - 1, 0);
    config.walkableRadius = std::max(0, int(std::ceil(settings.radius / config.cs - 0.01f * config.cs)));
    config.maxEdgeLen = 0;
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = int(settings.minRegionArea / (config.cs * config.cs));
    config.mergeRegionArea = 400;
    config.maxVertsPerPoly = 6;
    config.detailSampleDist = 6.0f * config.cs;
    config.detailSampleMaxError = config.ch;
    config.tileSize = settings.tileSize;
    config.borderSize = config.walkableRadius + 3;
    config.width = config.height = config.tileSize + 2 * config.borderSize;
    return config;
}

// The tile's cells within the bounds' cell range, with the border around them; false for none.
bool TileConfiguration(int tx, int ty, const rcConfig& build, rcConfig& tile)
{
    const float inverse = 1.0f / build.cs;
    const int cx0 = int(std::floor(build.bmin[0] * inverse)), cz0 = int(std::floor(build.bmin[2] * inverse));
    const int cx1 = int(std::ceil(build.bmax[0] * inverse)), cz1 = int(std::ceil(build.bmax[2] * inverse));
    const int ts = build.tileSize;
    const int x0 = std::max(cx0, tx * ts), x1 = std::min(tx * ts + ts, cx1);
    const int z0 = std::max(cz0, ty * ts), z1 = std::min(ty * ts + ts, cz1);
    if (z1 <= z0 || x1 <= x0)
        return false;
    tile = build;
    const int bs = build.borderSize;
    tile.width = x1 - x0 + 2 * bs;
    tile.height = z1 - z0 + 2 * bs;
    tile.bmin[0] = float(x0 - bs) * build.cs;
    tile.bmin[2] = float(z0 - bs) * build.cs;
    tile.bmax[0] = float(x1 + bs) * build.cs;
    tile.bmax[2] = float(z1 + bs) * build.cs;
    return true;
}

struct TileData
{
    unsigned char* data = nullptr;
    int size = 0;
};

// One tile through Recast and dtCreateNavMeshData; no data for a tile without polygons.
TileData BuildTile(int tx, int ty, const rcConfig& build, const std::vector<Input>& inputs, const Settings& settings)
{
    TileData out;
    rcConfig config;
    if (!TileConfiguration(tx, ty, build, config))
        return out;
    rcContext context(false);
    rcHeightfield* solid = rcAllocHeightfield();
    rcCompactHeightfield* compact = nullptr;
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* mesh = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
    bool built = solid != nullptr && contours != nullptr && mesh != nullptr && detail != nullptr &&
                 rcCreateHeightfield(&context, *solid, config.width, config.height, config.bmin, config.bmax, config.cs, config.ch);
    for (size_t i = 0; built && i < inputs.size(); ++i)
    {
        const Input& input = inputs[i];
        if (input.bmin[0] > config.bmax[0] || input.bmax[0] < config.bmin[0] || input.bmin[2] > config.bmax[2] ||
            input.bmax[2] < config.bmin[2])
            continue;
        const int triangleCount = int(input.triangles.size() / 3);
        std::vector<unsigned char> areas(size_t(triangleCount), 0);
        rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, input.vertices.data(), int(input.vertices.size() / 3),
                                input.triangles.data(), triangleCount, areas.data());
        built = rcRasterizeTriangles(&context, input.vertices.data(), int(input.vertices.size() / 3), input.triangles.data(), areas.data(),
                                     triangleCount, *solid, config.walkableClimb);
    }
    bool hasPolygons = false;
    if (built)
    {
        rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *solid);
        rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *solid);
        rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *solid);
        compact = rcAllocCompactHeightfield();
        built =
            compact != nullptr && rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *solid, *compact) &&
            rcErodeWalkableArea(&context, config.walkableRadius, *compact) &&
            rcBuildLayerRegions(&context, *compact, config.borderSize, config.minRegionArea) &&
            rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours, RC_CONTOUR_TESS_WALL_EDGES);
        if (built && contours->nconts > 0)
        {
            built = rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *mesh) &&
                    rcBuildPolyMeshDetail(&context, *mesh, *compact, config.detailSampleDist, config.detailSampleMaxError, *detail);
            hasPolygons = built && mesh->npolys > 0;
        }
    }
    if (!built)
        Fail("Recast could not build tile " + std::to_string(tx) + " " + std::to_string(ty));
    if (hasPolygons)
    {
        // Recast's walkable value stands for area 0; each polygon's flag is its area's bit.
        std::vector<unsigned short> flags(size_t(mesh->npolys));
        for (int i = 0; i < mesh->npolys; ++i)
        {
            mesh->areas[i] = static_cast<unsigned char>(mesh->areas[i] - RC_WALKABLE_AREA);
            flags[size_t(i)] = static_cast<unsigned short>(1u << (mesh->areas[i] % 16));
        }
        dtNavMeshCreateParams params;
        std::memset(&params, 0, sizeof(params));
        params.verts = mesh->verts;
        params.vertCount = mesh->nverts;
        params.polys = mesh->polys;
        params.polyAreas = mesh->areas;
        params.polyFlags = flags.data();
        params.polyCount = mesh->npolys;
        params.nvp = mesh->nvp;
        params.detailMeshes = detail->meshes;
        params.detailVerts = detail->verts;
        params.detailVertsCount = detail->nverts;
        params.detailTris = detail->tris;
        params.detailTriCount = detail->ntris;
        params.walkableHeight = settings.height;
        params.walkableRadius = settings.radius;
        params.walkableClimb = settings.climb;
        params.tileX = tx;
        params.tileY = ty;
        params.tileLayer = 0;
        rcVcopy(params.bmin, mesh->bmin);
        rcVcopy(params.bmax, mesh->bmax);
        params.cs = config.cs;
        params.ch = config.ch;
        params.buildBvTree = true;
        if (!dtCreateNavMeshData(&params, &out.data, &out.size))
            Fail("Detour could not make tile " + std::to_string(tx) + " " + std::to_string(ty));
    }
    rcFreePolyMeshDetail(detail);
    rcFreePolyMesh(mesh);
    rcFreeContourSet(contours);
    rcFreeCompactHeightfield(compact);
    rcFreeHeightField(solid);
    return out;
}

void WritePoint(std::FILE* file, const float* p) { std::fprintf(file, "[%.9g, %.9g, %.9g]", double(p[0]), double(p[1]), double(p[2])); }

int Run(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: DetourScenePeer <SampleScene.json> <scene name> <output.json> [--without <box name>]...\n");
        return 2;
    }
    std::set<std::string> without;
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--without") != 0 || i + 1 >= argc)
        {
            std::fprintf(stderr, "DetourScenePeer: unknown argument %s\n", argv[i]);
            return 2;
        }
        without.insert(argv[++i]);
    }
    std::ifstream stream(argv[1]);
    std::stringstream text;
    text << stream.rdbuf();
    rapidjson::Document document;
    if (!stream || document.Parse(text.str().c_str()).HasParseError() || !document.IsObject() || !document.HasMember("scenes") ||
        !document["scenes"].IsArray())
    {
        std::fprintf(stderr, "DetourScenePeer: %s is not a scene file\n", argv[1]);
        return 1;
    }
    const rapidjson::Value* block = nullptr;
    for (const rapidjson::Value& scene : document["scenes"].GetArray())
        if (scene.IsObject() && scene.HasMember("name") && scene["name"].IsString() && argv[2] == std::string(scene["name"].GetString()) &&
            scene.HasMember("navigation"))
            block = &scene["navigation"];
    if (block == nullptr || !block->IsObject() || !block->HasMember("boxes") || !(*block)["boxes"].IsArray())
    {
        std::fprintf(stderr, "DetourScenePeer: %s lists no scene %s with navigation boxes\n", argv[1], argv[2]);
        return 1;
    }
    std::vector<Input> inputs;
    std::set<std::string> named;
    for (const rapidjson::Value& box : (*block)["boxes"].GetArray())
    {
        const std::string name = box.IsObject() && box.HasMember("name") && box["name"].IsString() ? box["name"].GetString() : "";
        named.insert(name);
        if (without.count(name) == 0)
            inputs.push_back(MakeBox(Triple(box, "center"), Triple(box, "size")));
    }
    for (const std::string& name : without)
        if (named.count(name) == 0)
            Fail("the scene has no box " + name + " to leave out");
    const rapidjson::Value& settingsValue = (*block)["settings"];
    Settings settings;
    settings.radius = Number(settingsValue, "agentRadius");
    settings.height = Number(settingsValue, "agentHeight");
    settings.climb = Number(settingsValue, "agentClimb");
    settings.slope = Number(settingsValue, "agentSlope");
    settings.minRegionArea =
        settingsValue.IsObject() && settingsValue.HasMember("minRegionArea") ? Number(settingsValue, "minRegionArea") : 2.0f;
    settings.cellSize = Number(settingsValue, "cellSize");
    settings.tileSize = int(Number(settingsValue, "tileSize"));
    const Vec3 boundsCenter = Triple((*block)["bounds"], "center"), boundsSize = Triple((*block)["bounds"], "size");
    const Vec3 extents = Triple(*block, "queryExtents");
    const Vec3 start = Triple((*block)["agent"], "start"), target = Triple((*block)["agent"], "target");
    if (!g_Error.empty() || inputs.empty() || settings.tileSize < 16)
    {
        std::fprintf(stderr, "DetourScenePeer: the scene %s's navigation block cannot be read: %s\n", argv[2],
                     g_Error.empty() ? "no boxes or a tile size below 16" : g_Error.c_str());
        return 1;
    }

    // B: the boxes' union clipped to the build bounds.
    float bmin[3], bmax[3];
    for (int axis = 0; axis < 3; ++axis)
    {
        bmin[axis] = inputs[0].bmin[axis];
        bmax[axis] = inputs[0].bmax[axis];
        for (const Input& input : inputs)
        {
            bmin[axis] = std::min(bmin[axis], input.bmin[axis]);
            bmax[axis] = std::max(bmax[axis], input.bmax[axis]);
        }
        bmin[axis] = std::max(bmin[axis], boundsCenter.v[axis] - boundsSize.v[axis] * 0.5f);
        bmax[axis] = std::min(bmax[axis], boundsCenter.v[axis] + boundsSize.v[axis] * 0.5f);
        if (bmax[axis] < bmin[axis])
        {
            std::fprintf(stderr, "DetourScenePeer: the boxes lie outside the build bounds\n");
            return 1;
        }
    }
    const rcConfig build = BuildConfiguration(settings, bmin, bmax);
    const float tileWidth = float(build.tileSize) * build.cs;
    const int tx0 = int(std::floor(build.bmin[0] / tileWidth)), tx1 = int(std::floor(build.bmax[0] / tileWidth));
    const int ty0 = int(std::floor(build.bmin[2] / tileWidth)), ty1 = int(std::floor(build.bmax[2] / tileWidth));

    dtNavMesh* navMesh = dtAllocNavMesh();
    dtNavMeshParams meshParams;
    std::memset(&meshParams, 0, sizeof(meshParams));
    meshParams.tileWidth = meshParams.tileHeight = tileWidth;
    meshParams.maxTiles = 256;
    meshParams.maxPolys = 4096;
    if (navMesh == nullptr || dtStatusFailed(navMesh->init(&meshParams)))
    {
        std::fprintf(stderr, "DetourScenePeer: Detour could not make the mesh\n");
        return 1;
    }
    const auto began = std::chrono::steady_clock::now();
    int tiles = 0;
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx)
        {
            const TileData tile = BuildTile(tx, ty, build, inputs, settings);
            if (tile.data != nullptr)
            {
                if (dtStatusFailed(navMesh->addTile(tile.data, tile.size, DT_TILE_FREE_DATA, 0, nullptr)))
                {
                    dtFree(tile.data);
                    Fail("Detour could not add tile " + std::to_string(tx) + " " + std::to_string(ty));
                }
                ++tiles;
            }
        }
    const double milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (!g_Error.empty() || tiles == 0)
    {
        std::fprintf(stderr, "DetourScenePeer: %s\n", g_Error.empty() ? "the boxes gave no walkable tile" : g_Error.c_str());
        dtFreeNavMesh(navMesh);
        return 1;
    }

    dtNavMeshQuery* query = dtAllocNavMeshQuery();
    if (query == nullptr || dtStatusFailed(query->init(navMesh, 4096)))
    {
        std::fprintf(stderr, "DetourScenePeer: Detour could not make its query\n");
        dtFreeNavMesh(navMesh);
        return 1;
    }
    dtQueryFilter filter;
    dtPolyRef startRef = 0, endRef = 0;
    float startPoint[3], endPoint[3];
    query->findNearestPoly(start.v, extents.v, &filter, &startRef, startPoint);
    query->findNearestPoly(target.v, extents.v, &filter, &endRef, endPoint);
    constexpr int kMostPolys = 1024;
    std::vector<dtPolyRef> polys(kMostPolys);
    int polyCount = 0;
    std::vector<float> straight(3 * kMostPolys);
    int cornerCount = 0;
    int status = 2;
    if (startRef != 0 && endRef != 0)
    {
        const dtStatus found = query->findPath(startRef, endRef, startPoint, endPoint, &filter, polys.data(), &polyCount, kMostPolys);
        if (dtStatusSucceed(found) && polyCount > 0)
        {
            status = polys[size_t(polyCount - 1)] == endRef && !dtStatusDetail(found, DT_PARTIAL_RESULT) ? 0 : 1;
            float end[3];
            rcVcopy(end, endPoint);
            if (status == 1)
                query->closestPointOnPoly(polys[size_t(polyCount - 1)], endPoint, end, nullptr);
            query->findStraightPath(startPoint, end, polys.data(), polyCount, straight.data(), nullptr, nullptr, &cornerCount, kMostPolys,
                                    0);
        }
    }
    double length = 0.0;
    for (int i = 1; i < cornerCount; ++i)
    {
        const float* a = &straight[size_t(3 * (i - 1))];
        const float* b = &straight[size_t(3 * i)];
        length += std::sqrt(double(b[0] - a[0]) * double(b[0] - a[0]) + double(b[1] - a[1]) * double(b[1] - a[1]) +
                            double(b[2] - a[2]) * double(b[2] - a[2]));
    }

    std::FILE* file = std::fopen(argv[3], "w");
    if (file == nullptr)
    {
        std::fprintf(stderr, "DetourScenePeer: cannot write %s\n", argv[3]);
        return 1;
    }
    std::fprintf(file, "{\n  \"scene\": \"%s\",\n  \"without\": [", argv[2]);
    bool first = true;
    for (const std::string& name : without)
    {
        std::fprintf(file, "%s\"%s\"", first ? "" : ", ", name.c_str());
        first = false;
    }
    std::fprintf(file, "],\n  \"tiles\": %d,\n  \"recastMilliseconds\": %.6g,\n  \"polygons\": [", tiles, milliseconds);
    double walkable = 0.0;
    int heightFailures = 0;
    first = true;
    const dtNavMesh& constMesh = *navMesh;
    for (int t = 0; t < constMesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = constMesh.getTile(t);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        const dtPolyRef base = constMesh.getPolyRefBase(tile);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const dtPoly& poly = tile->polys[p];
            if (poly.getType() != DT_POLYTYPE_GROUND)
                continue;
            std::fprintf(file, "%s\n    {\"tile\": [%d, %d], \"area\": %d, \"vertices\": [", first ? "" : ",", tile->header->x,
                         tile->header->y, int(poly.getArea()));
            first = false;
            std::vector<float> ring;
            for (int k = 0; k < poly.vertCount; ++k)
            {
                float point[3];
                rcVcopy(point, &tile->verts[3 * poly.verts[k]]);
                float height = point[1];
                if (dtStatusSucceed(query->getPolyHeight(base | dtPolyRef(p), point, &height)))
                    point[1] = height;
                else
                    ++heightFailures;
                std::fprintf(file, "%s", k == 0 ? "" : ", ");
                WritePoint(file, point);
                ring.insert(ring.end(), point, point + 3);
            }
            std::fprintf(file, "]}");
            double area = 0.0;
            for (int k = 0; k < poly.vertCount; ++k)
            {
                const int next = (k + 1) % poly.vertCount;
                area += double(ring[size_t(3 * k)]) * double(ring[size_t(3 * next + 2)]) -
                        double(ring[size_t(3 * next)]) * double(ring[size_t(3 * k + 2)]);
            }
            walkable += std::fabs(area) * 0.5;
        }
    }
    std::fprintf(
        file, "\n  ],\n  \"walkableArea\": %.9g,\n  \"heightFailures\": %d,\n  \"path\": {\"status\": %d, \"length\": %.9g, \"corners\": [",
        walkable, heightFailures, status, length);
    for (int i = 0; i < cornerCount; ++i)
    {
        std::fprintf(file, "%s", i == 0 ? "" : ", ");
        WritePoint(file, &straight[size_t(3 * i)]);
    }
    std::fprintf(file, "]}\n}\n");
    const bool written = std::fclose(file) == 0;
    dtFreeNavMeshQuery(query);
    dtFreeNavMesh(navMesh);
    if (!written)
    {
        std::fprintf(stderr, "DetourScenePeer: cannot write %s\n", argv[3]);
        return 1;
    }
    std::printf("DetourScenePeer: %s: %d tiles, %d corners, path length %.6g, Recast's tiles in %.3g ms\n", argv[2], tiles, cornerCount,
                length, milliseconds);
    return 0;
}
} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
