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
#include <memory>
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

// Detour's mesh and query, freed on every way out.
using NavMesh = std::unique_ptr<dtNavMesh, decltype(&dtFreeNavMesh)>;
using NavMeshQuery = std::unique_ptr<dtNavMeshQuery, decltype(&dtFreeNavMeshQuery)>;

struct Arguments
{
    const char* sceneFile = nullptr;
    const char* sceneName = nullptr;
    const char* outputFile = nullptr;
    std::set<std::string> without;
};

// 0, or the status of a command line the peer does not take (the line saying why printed).
int ReadArguments(int argc, char** argv, Arguments& out)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: DetourScenePeer <SampleScene.json> <scene name> <output.json> [--without <box name>]...\n");
        return 2;
    }
    out.sceneFile = argv[1];
    out.sceneName = argv[2];
    out.outputFile = argv[3];
    for (int i = 4; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--without") != 0 || i + 1 >= argc)
        {
            std::fprintf(stderr, "DetourScenePeer: unknown argument %s\n", argv[i]);
            return 2;
        }
        out.without.insert(argv[++i]);
    }
    return 0;
}

// The named scene's "navigation" block (the last scene of that name holding one), or null.
const rapidjson::Value* FindNavigationBlock(const rapidjson::Document& document, const std::string& sceneName)
{
    const rapidjson::Value* block = nullptr;
    for (const rapidjson::Value& scene : document["scenes"].GetArray())
        if (scene.IsObject() && scene.HasMember("name") && scene["name"].IsString() && sceneName == scene["name"].GetString() &&
            scene.HasMember("navigation"))
            block = &scene["navigation"];
    if (block == nullptr || !block->IsObject() || !block->HasMember("boxes") || !(*block)["boxes"].IsArray())
        return nullptr;
    return block;
}

// What the peer builds from a navigation block: the boxes kept, the settings, the build bounds,
// the query box and the agent's two ends.
struct Navigation
{
    std::vector<Input> inputs;
    Settings settings;
    Vec3 boundsCenter, boundsSize, extents, start, target;
};

// Reads the block in the order its first missing value is reported; false with g_Error saying
// why, or when it keeps no box or its tiles are below 16 cells.
bool ReadNavigation(const rapidjson::Value& block, const std::set<std::string>& without, Navigation& out)
{
    std::set<std::string> named;
    for (const rapidjson::Value& box : block["boxes"].GetArray())
    {
        const std::string name = box.IsObject() && box.HasMember("name") && box["name"].IsString() ? box["name"].GetString() : "";
        named.insert(name);
        if (without.count(name) == 0)
            out.inputs.push_back(MakeBox(Triple(box, "center"), Triple(box, "size")));
    }
    for (const std::string& name : without)
        if (named.count(name) == 0)
            Fail("the scene has no box " + name + " to leave out");
    const rapidjson::Value& settingsValue = block["settings"];
    Settings& settings = out.settings;
    settings.radius = Number(settingsValue, "agentRadius");
    settings.height = Number(settingsValue, "agentHeight");
    settings.climb = Number(settingsValue, "agentClimb");
    settings.slope = Number(settingsValue, "agentSlope");
    settings.minRegionArea =
        settingsValue.IsObject() && settingsValue.HasMember("minRegionArea") ? Number(settingsValue, "minRegionArea") : 2.0f;
    settings.cellSize = Number(settingsValue, "cellSize");
    settings.tileSize = int(Number(settingsValue, "tileSize"));
    out.boundsCenter = Triple(block["bounds"], "center");
    out.boundsSize = Triple(block["bounds"], "size");
    out.extents = Triple(block, "queryExtents");
    out.start = Triple(block["agent"], "start");
    out.target = Triple(block["agent"], "target");
    return g_Error.empty() && !out.inputs.empty() && settings.tileSize >= 16;
}

// B: the boxes' union clipped to the build bounds; false when the boxes lie outside them.
bool BuildBounds(const Navigation& navigation, float* bmin, float* bmax)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        bmin[axis] = navigation.inputs[0].bmin[axis];
        bmax[axis] = navigation.inputs[0].bmax[axis];
        for (const Input& input : navigation.inputs)
        {
            bmin[axis] = std::min(bmin[axis], input.bmin[axis]);
            bmax[axis] = std::max(bmax[axis], input.bmax[axis]);
        }
        bmin[axis] = std::max(bmin[axis], navigation.boundsCenter.v[axis] - navigation.boundsSize.v[axis] * 0.5f);
        bmax[axis] = std::min(bmax[axis], navigation.boundsCenter.v[axis] + navigation.boundsSize.v[axis] * 0.5f);
        if (bmax[axis] < bmin[axis])
            return false;
    }
    return true;
}

struct BuiltMesh
{
    NavMesh mesh{nullptr, &dtFreeNavMesh};
    int tiles = 0;
    double milliseconds = 0.0;
};

// Every tile of the build grid over B that Recast makes walkable, added to one Detour mesh, and
// the time Recast took; false (the line saying why printed) when none is or Detour fails.
bool BuildMesh(const Navigation& navigation, const rcConfig& build, BuiltMesh& out)
{
    const float tileWidth = float(build.tileSize) * build.cs;
    const int tx0 = int(std::floor(build.bmin[0] / tileWidth)), tx1 = int(std::floor(build.bmax[0] / tileWidth));
    const int ty0 = int(std::floor(build.bmin[2] / tileWidth)), ty1 = int(std::floor(build.bmax[2] / tileWidth));

    out.mesh.reset(dtAllocNavMesh());
    dtNavMeshParams meshParams;
    std::memset(&meshParams, 0, sizeof(meshParams));
    meshParams.tileWidth = meshParams.tileHeight = tileWidth;
    meshParams.maxTiles = 256;
    meshParams.maxPolys = 4096;
    if (out.mesh == nullptr || dtStatusFailed(out.mesh->init(&meshParams)))
    {
        std::fprintf(stderr, "DetourScenePeer: Detour could not make the mesh\n");
        return false;
    }
    const auto began = std::chrono::steady_clock::now();
    for (int ty = ty0; ty <= ty1; ++ty)
        for (int tx = tx0; tx <= tx1; ++tx)
        {
            const TileData tile = BuildTile(tx, ty, build, navigation.inputs, navigation.settings);
            if (tile.data != nullptr)
            {
                if (dtStatusFailed(out.mesh->addTile(tile.data, tile.size, DT_TILE_FREE_DATA, 0, nullptr)))
                {
                    dtFree(tile.data);
                    Fail("Detour could not add tile " + std::to_string(tx) + " " + std::to_string(ty));
                }
                ++out.tiles;
            }
        }
    out.milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    if (!g_Error.empty() || out.tiles == 0)
    {
        std::fprintf(stderr, "DetourScenePeer: %s\n", g_Error.empty() ? "the boxes gave no walkable tile" : g_Error.c_str());
        return false;
    }
    return true;
}

// The agent's route: the straight path's corners, its status (0 reached, 1 partial, ending at the
// closest point of the last polygon reached, 2 no route) and its length.
struct Route
{
    std::vector<float> corners;
    int cornerCount = 0;
    int status = 2;
    double length = 0.0;
};

double PathLength(const std::vector<float>& corners, int cornerCount)
{
    double length = 0.0;
    for (int i = 1; i < cornerCount; ++i)
    {
        const float* a = &corners[size_t(3 * (i - 1))];
        const float* b = &corners[size_t(3 * i)];
        length += std::sqrt(double(b[0] - a[0]) * double(b[0] - a[0]) + double(b[1] - a[1]) * double(b[1] - a[1]) +
                            double(b[2] - a[2]) * double(b[2] - a[2]));
    }
    return length;
}

Route FindRoute(const dtNavMeshQuery& query, const Navigation& navigation)
{
    dtQueryFilter filter;
    dtPolyRef startRef = 0, endRef = 0;
    float startPoint[3], endPoint[3];
    query.findNearestPoly(navigation.start.v, navigation.extents.v, &filter, &startRef, startPoint);
    query.findNearestPoly(navigation.target.v, navigation.extents.v, &filter, &endRef, endPoint);
    constexpr int kMostPolys = 1024;
    std::vector<dtPolyRef> polys(kMostPolys);
    int polyCount = 0;
    Route route;
    route.corners.resize(3 * kMostPolys);
    if (startRef != 0 && endRef != 0)
    {
        const dtStatus found = query.findPath(startRef, endRef, startPoint, endPoint, &filter, polys.data(), &polyCount, kMostPolys);
        if (dtStatusSucceed(found) && polyCount > 0)
        {
            route.status = polys[size_t(polyCount - 1)] == endRef && !dtStatusDetail(found, DT_PARTIAL_RESULT) ? 0 : 1;
            float end[3];
            rcVcopy(end, endPoint);
            if (route.status == 1)
                query.closestPointOnPoly(polys[size_t(polyCount - 1)], endPoint, end, nullptr);
            query.findStraightPath(startPoint, end, polys.data(), polyCount, route.corners.data(), nullptr, nullptr, &route.cornerCount,
                                   kMostPolys, 0);
        }
    }
    route.length = PathLength(route.corners, route.cornerCount);
    return route;
}

// A ring's area seen from above (the shoelace over x and z).
double AreaFromAbove(const std::vector<float>& ring, int count)
{
    double area = 0.0;
    for (int k = 0; k < count; ++k)
    {
        const int next = (k + 1) % count;
        area += double(ring[size_t(3 * k)]) * double(ring[size_t(3 * next + 2)]) -
                double(ring[size_t(3 * next)]) * double(ring[size_t(3 * k + 2)]);
    }
    return std::fabs(area) * 0.5;
}

struct PolygonTotals
{
    double walkable = 0.0;
    int heightFailures = 0;
};

// Every ground polygon of every tile, its vertices at the height of its detail surface (the
// mesh's own height where Detour finds none, counted).
PolygonTotals WritePolygons(std::FILE* file, const dtNavMesh& mesh, const dtNavMeshQuery& query)
{
    PolygonTotals totals;
    bool first = true;
    for (int t = 0; t < mesh.getMaxTiles(); ++t)
    {
        const dtMeshTile* tile = mesh.getTile(t);
        if (tile == nullptr || tile->header == nullptr)
            continue;
        const dtPolyRef base = mesh.getPolyRefBase(tile);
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
                if (dtStatusSucceed(query.getPolyHeight(base | dtPolyRef(p), point, &height)))
                    point[1] = height;
                else
                    ++totals.heightFailures;
                std::fprintf(file, "%s", k == 0 ? "" : ", ");
                WritePoint(file, point);
                ring.insert(ring.end(), point, point + 3);
            }
            std::fprintf(file, "]}");
            totals.walkable += AreaFromAbove(ring, poly.vertCount);
        }
    }
    return totals;
}

// The peer's JSON; false when the file cannot be written (the line saying why printed).
bool WriteResult(const Arguments& arguments, const BuiltMesh& built, const dtNavMeshQuery& query, const Route& route)
{
    std::FILE* file = std::fopen(arguments.outputFile, "w");
    if (file == nullptr)
    {
        std::fprintf(stderr, "DetourScenePeer: cannot write %s\n", arguments.outputFile);
        return false;
    }
    std::fprintf(file, "{\n  \"scene\": \"%s\",\n  \"without\": [", arguments.sceneName);
    bool first = true;
    for (const std::string& name : arguments.without)
    {
        std::fprintf(file, "%s\"%s\"", first ? "" : ", ", name.c_str());
        first = false;
    }
    std::fprintf(file, "],\n  \"tiles\": %d,\n  \"recastMilliseconds\": %.6g,\n  \"polygons\": [", built.tiles, built.milliseconds);
    const PolygonTotals totals = WritePolygons(file, *built.mesh, query);
    std::fprintf(
        file, "\n  ],\n  \"walkableArea\": %.9g,\n  \"heightFailures\": %d,\n  \"path\": {\"status\": %d, \"length\": %.9g, \"corners\": [",
        totals.walkable, totals.heightFailures, route.status, route.length);
    for (int i = 0; i < route.cornerCount; ++i)
    {
        std::fprintf(file, "%s", i == 0 ? "" : ", ");
        WritePoint(file, &route.corners[size_t(3 * i)]);
    }
    std::fprintf(file, "]}\n}\n");
    if (std::fclose(file) != 0)
    {
        std::fprintf(stderr, "DetourScenePeer: cannot write %s\n", arguments.outputFile);
        return false;
    }
    return true;
}

int Run(int argc, char** argv)
{
    Arguments arguments;
    if (const int refused = ReadArguments(argc, argv, arguments); refused != 0)
        return refused;
    std::ifstream stream(arguments.sceneFile);
    std::stringstream text;
    text << stream.rdbuf();
    rapidjson::Document document;
    if (!stream || document.Parse(text.str().c_str()).HasParseError() || !document.IsObject() || !document.HasMember("scenes") ||
        !document["scenes"].IsArray())
    {
        std::fprintf(stderr, "DetourScenePeer: %s is not a scene file\n", arguments.sceneFile);
        return 1;
    }
    const rapidjson::Value* block = FindNavigationBlock(document, arguments.sceneName);
    if (block == nullptr)
    {
        std::fprintf(stderr, "DetourScenePeer: %s lists no scene %s with navigation boxes\n", arguments.sceneFile, arguments.sceneName);
        return 1;
    }
    Navigation navigation;
    if (!ReadNavigation(*block, arguments.without, navigation))
    {
        std::fprintf(stderr, "DetourScenePeer: the scene %s's navigation block cannot be read: %s\n", arguments.sceneName,
                     g_Error.empty() ? "no boxes or a tile size below 16" : g_Error.c_str());
        return 1;
    }
    float bmin[3], bmax[3];
    if (!BuildBounds(navigation, bmin, bmax))
    {
        std::fprintf(stderr, "DetourScenePeer: the boxes lie outside the build bounds\n");
        return 1;
    }
    BuiltMesh built;
    if (!BuildMesh(navigation, BuildConfiguration(navigation.settings, bmin, bmax), built))
        return 1;
    NavMeshQuery query(dtAllocNavMeshQuery(), &dtFreeNavMeshQuery);
    if (query == nullptr || dtStatusFailed(query->init(built.mesh.get(), 4096)))
    {
        std::fprintf(stderr, "DetourScenePeer: Detour could not make its query\n");
        return 1;
    }
    const Route route = FindRoute(*query, navigation);
    if (!WriteResult(arguments, built, *query, route))
        return 1;
    std::printf("DetourScenePeer: %s: %d tiles, %d corners, path length %.6g, Recast's tiles in %.3g ms\n", arguments.sceneName,
                built.tiles, route.cornerCount, route.length, built.milliseconds);
    return 0;
}
} // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
