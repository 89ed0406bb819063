#include "Modules/AI/Builder/TileBuildPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Modules/AI/Builder/TileBlobWriter.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/Tests/Builder/BuilderLogCounter.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

BuildInput Shape(NavMeshBuildShape shape, const Matrix4x4f& transform, const Vector3f& size, uint8_t area)
{
    BuildInput input;
    input.shape = shape;
    input.transform = transform;
    input.size = size;
    input.area = area;
    const float* m = transform.m_Data;
    const Vector3f h = size * 0.5f;
    for (int k = 0; k < 3; ++k)
    {
        const float e = std::fabs(m[k] * h.x) + std::fabs(m[4 + k] * h.y) + std::fabs(m[8 + k] * h.z);
        (&input.boundsMin.x)[k] = m[12 + k] - e;
        (&input.boundsMax.x)[k] = m[12 + k] + e;
    }
    return input;
}

Matrix4x4f At(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::Identity();
    m.m_Data[12] = x;
    m.m_Data[13] = y;
    m.m_Data[14] = z;
    return m;
}

// A box whose top lies at y = top over [x0, x1] x [z0, z1].
BuildInput Slab(float x0, float z0, float x1, float z1, float top, uint8_t area = 0)
{
    return Shape(kNavMeshBuildShapeBox, At((x0 + x1) / 2, top - 0.1f, (z0 + z1) / 2), Vector3f(x1 - x0, 0.2f, z1 - z0), area);
}

NavMeshBuildSettings TestSettings()
{
    NavMeshBuildSettings settings;
    settings.agentTypeID = 3;
    settings.manualCellSize = 1;
    settings.cellSize = 0.25f;
    settings.manualTileSize = 1;
    settings.tileSize = 64; // 16 units
    return settings;
}

// A state over the inputs' union box, every tile of its grid listed with an empty record.
struct TestBuild
{
    explicit TestBuild(const std::vector<BuildInput>& inputs, const NavMeshBuildSettings& settings = TestSettings())
    {
        state.settings = settings;
        Vector3f low = inputs[0].boundsMin, high = inputs[0].boundsMax;
        for (const BuildInput& input : inputs)
        {
            state.inputs.push_back(input);
            low = Min(low, input.boundsMin);
            high = Max(high, input.boundsMax);
        }
        ComputeBuildConfiguration(settings, low, high, state.configuration);
        EXPECT_TRUE(ComputeTileGrid(state.configuration, state.tileCoordinates));
        state.tileRecords.resize_initialized(state.tileCoordinates.size(), NavMeshBuildTileRecord(kMemAI));
    }
    void BuildAll()
    {
        InstallRecastAllocationHooks();
        for (uint32_t i = 0; i < uint32_t(state.tileCoordinates.size()); ++i)
            BuildTile(state, i);
    }
    NavMeshBuildState state;
};

struct TileSummary
{
    int polygons = 0;
    double area = 0.0;
    std::set<int> areas;
    std::map<int, double> areaByArea;
    bool flagsMatchAreas = true;
    float minY = 1e30f, maxY = -1e30f;
};

TileSummary Summarise(const dynamic_array<uint8_t>& blob)
{
    TileSummary s;
    NavMeshTileHeader header;
    std::memcpy(&header, blob.data(), sizeof(header));
    s.polygons = header.polygonCount;
    const uint8_t* vertices = blob.data() + 72;
    const uint8_t* polygons = vertices + 12 * size_t(header.vertexCount);
    for (int p = 0; p < header.polygonCount; ++p)
    {
        NavMeshPolygon polygon;
        std::memcpy(&polygon, polygons + 32 * size_t(p), sizeof(polygon));
        double twice = 0.0;
        for (int e = 0; e < polygon.vertexCount; ++e)
        {
            float a[3], b[3];
            std::memcpy(a, vertices + 12 * size_t(polygon.vertices[e]), 12);
            std::memcpy(b, vertices + 12 * size_t(polygon.vertices[(e + 1) % polygon.vertexCount]), 12);
            twice += double(a[0]) * b[2] - double(b[0]) * a[2];
            s.minY = std::min(s.minY, a[1]);
            s.maxY = std::max(s.maxY, a[1]);
        }
        s.area += std::fabs(twice) / 2.0;
        s.areaByArea[polygon.area] += std::fabs(twice) / 2.0;
        s.areas.insert(polygon.area);
        s.flagsMatchAreas = s.flagsMatchAreas && polygon.flags == (1u << polygon.area);
    }
    return s;
}

bool IsHeaderOnly(const dynamic_array<uint8_t>& blob, int tileX, int tileY, int agentTypeID)
{
    dynamic_array<uint8_t> expected(kMemTempAlloc);
    MakeHeaderOnlyTile(expected, tileX, tileY, agentTypeID);
    return blob.size() == 72 && std::memcmp(blob.data(), expected.data(), 72) == 0;
}

NavMeshStatus Load(dynamic_array<uint8_t>& blob)
{
    NavMesh mesh;
    NavMeshBuildSettings settings = TestSettings();
    const int surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
    PolygonRef ref = 0;
    return mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, &ref);
}

// The walkable area of the bare 16 x 16 floor: the floor shrunk by the radius (0.5) all round,
// within a cell row along each edge. Holes are measured against it.
double BareFloorArea(uint8_t area = 0)
{
    TestBuild build({Slab(0, 0, 16, 16, 0, area)});
    build.BuildAll();
    const double measured = Summarise(build.state.tileRecords[0].meshData).area;
    EXPECT_NEAR(measured, 15.0 * 15.0, 60 * 0.25);
    return measured;
}

// A 16 x 16 floor (one tile) with a 2 x 2 pillar: walkable is the floor shrunk by the agent's
// radius (0.5) at its rim and around the grown pillar, within a cell row along each edge.
TEST(BuildTile, FloorMinusTheGrownPillar)
{
    TestBuild build({Slab(0, 0, 16, 16, 0), Shape(kNavMeshBuildShapeBox, At(8, 1.5f, 8), Vector3f(2, 3, 2), 0)});
    ASSERT_EQ(build.state.tileCoordinates.size(), 4u) << "x and z = 16 lie on the next tiles' edges";
    build.BuildAll();
    const TileSummary s = Summarise(build.state.tileRecords[0].meshData);
    // The pillar's hole: its 2 x 2 grown by the radius, within a cell row along its 12 units of edge.
    EXPECT_NEAR(BareFloorArea() - s.area, 3.0 * 3.0, 12 * 0.25);
    EXPECT_EQ(s.areas, std::set<int>{0});
    EXPECT_TRUE(s.flagsMatchAreas);
    EXPECT_EQ(Load(build.state.tileRecords[0].meshData), kNavMeshStatusSuccess);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(
            IsHeaderOnly(build.state.tileRecords[i].meshData, build.state.tileCoordinates[i].x, build.state.tileCoordinates[i].y, 3));
}

// A plate tilted about z: 40 degrees is walkable under a 45-degree slope, 50 is not; an area-1
// floor is never walkable; a mirrored box's top still is.
TEST(BuildTile, SlopesAreasAndMirroredInputs)
{
    auto tilted = [](float degrees) {
        const float a = degrees * 3.1415927f / 180.0f;
        Matrix4x4f m = At(8, 3, 8);
        m.Get(0, 0) = std::cos(a);
        m.Get(0, 1) = -std::sin(a);
        m.Get(1, 0) = std::sin(a);
        m.Get(1, 1) = std::cos(a);
        return Shape(kNavMeshBuildShapeBox, m, Vector3f(8, 0.2f, 8), 0);
    };
    TestBuild walkable({tilted(40.0f)});
    walkable.BuildAll();
    const TileSummary up = Summarise(walkable.state.tileRecords[0].meshData);
    EXPECT_GT(up.polygons, 0);
    EXPECT_GT(up.maxY - up.minY, 3.0f) << "the ramp climbs 8 cos 40 tan 40";
    TestBuild steep({tilted(50.0f)});
    steep.BuildAll();
    for (size_t i = 0; i < steep.state.tileRecords.size(); ++i)
        EXPECT_TRUE(
            IsHeaderOnly(steep.state.tileRecords[i].meshData, steep.state.tileCoordinates[i].x, steep.state.tileCoordinates[i].y, 3));
    TestBuild unwalkable({Slab(0, 0, 15, 15, 0, 1)});
    unwalkable.BuildAll();
    EXPECT_TRUE(IsHeaderOnly(unwalkable.state.tileRecords[0].meshData, 0, 0, 3));
    // An area-1 patch level with a walkable floor wins the merge of their voxels: a hole grown
    // by the radius.
    TestBuild patched({Slab(0, 0, 16, 16, 0), Slab(6, 6, 10, 10, 0, 1)});
    patched.BuildAll();
    EXPECT_NEAR(BareFloorArea() - Summarise(patched.state.tileRecords[0].meshData).area, 5.0 * 5.0, 20 * 0.25);
    // Thicker than a climb, so that only its top face can make the top walkable.
    Matrix4x4f mirrored = At(8, -1.0f, 8);
    mirrored.Get(0, 0) = -1.0f;
    TestBuild mirror({Shape(kNavMeshBuildShapeBox, mirrored, Vector3f(15, 2.0f, 15), 4)});
    mirror.BuildAll();
    const TileSummary m = Summarise(mirror.state.tileRecords[0].meshData);
    EXPECT_NEAR(m.area, 14.0 * 14.0, 4 * 14.0 * 0.25);
    EXPECT_EQ(m.areas, std::set<int>{4});
}

// Modifier boxes over a floor of area 5: area 1 cuts a hole (grown by the radius), area 0
// (identifier 63) leaves the higher identifier alone, area 7 repaints what lies inside.
TEST(BuildTile, ModifierBoxesChangeTheAreasInside)
{
    struct Row
    {
        uint8_t modifierArea;
        double hole;
        double tolerance;
        std::set<int> areas;
        double area7;
    };
    // Holes against the bare floor: 4 x 4 grown by the radius, within a cell row along 20 units.
    const Row rows[] = {
        {1, 5.0 * 5.0, 20 * 0.25, {5}, 0.0},
        {0, 0.0, 0.0, {5}, 0.0},
        {7, 0.0, 16 * 0.25, {5, 7}, 16.0},
    };
    const double bare = BareFloorArea(5);
    for (const Row& row : rows)
    {
        TestBuild build({Slab(0, 0, 16, 16, 0, 5), Shape(kNavMeshBuildShapeModifierBox, At(8, 0, 8), Vector3f(4, 2, 4), row.modifierArea)});
        build.BuildAll();
        const TileSummary s = Summarise(build.state.tileRecords[0].meshData);
        EXPECT_NEAR(bare - s.area, row.hole, row.tolerance) << int(row.modifierArea);
        EXPECT_EQ(s.areas, row.areas) << int(row.modifierArea);
        EXPECT_TRUE(s.flagsMatchAreas);
        if (row.area7 > 0.0)
        {
            EXPECT_NEAR(s.areaByArea.at(7), row.area7, 16 * 0.25);
        }
    }
}

// A modifier box changes a voxel when the voxel's floor lies in the box's cell range and the point
// half a cell below that floor lies inside the box. The floor's cell F is read off the bare
// floor's polygons (Recast puts their heights on the span floors); box heights are set in cells
// around it, every box bottom above the floor slab's bottom so that the heightfield keeps its
// corner.
TEST(BuildTile, ModifierBoxesSampleHalfACellBelowTheFloor)
{
    TestBuild bare({Slab(0, 0, 16, 16, 0)});
    bare.BuildAll();
    const float hfMinY = bare.state.configuration.boundsMin[1], ch = bare.state.configuration.cellHeight;
    ASSERT_EQ(hfMinY, -0.2f);
    ASSERT_EQ(ch, 0.125f);
    const TileSummary floor = Summarise(bare.state.tileRecords[0].meshData);
    const float cells = (floor.minY - hfMinY) / ch;
    ASSERT_EQ(floor.minY, floor.maxY);
    ASSERT_NEAR(cells, std::ceil(0.2 / 0.125), 1e-4) << "a top at 0 rasterises to the span floor above it";
    const float f = std::round(cells);
    struct Row
    {
        float bottom, top; // in cells from the heightfield's bottom
        bool hole;
    };
    const Row rows[] = {
        {f - 0.75f, f + 16.0f, true},  // the sample point (F - 0.5) inside
        {f - 0.25f, f + 16.0f, false}, // the sample point below the box
        {f - 1.75f, f - 0.25f, false}, // the sample point inside, the floor above the box's cells
        {f - 1.75f, f + 0.25f, true},  // both inside
    };
    const double bareArea = floor.area;
    for (const Row& row : rows)
    {
        const float y0 = hfMinY + row.bottom * ch, y1 = hfMinY + row.top * ch;
        TestBuild build({Slab(0, 0, 16, 16, 0), Shape(kNavMeshBuildShapeModifierBox, At(8, (y0 + y1) / 2, 8), Vector3f(4, y1 - y0, 4), 1)});
        ASSERT_EQ(build.state.configuration.boundsMin[1], hfMinY);
        ASSERT_EQ(build.state.configuration.cellHeight, ch);
        build.BuildAll();
        const double hole = bareArea - Summarise(build.state.tileRecords[0].meshData).area;
        // The cleared 4 x 4 grows by the radius (0.5) all round, within a cell row along 20 units.
        EXPECT_NEAR(hole, row.hole ? 5.0 * 5.0 : 0.0, 20 * 0.25) << row.bottom << " .. " << row.top;
    }
}

// Strips of areas 2 .. 31 on a floor of area 0: polygons of exactly those areas, flags up to bit 31.
TEST(BuildTile, EveryAreaBecomesItsPolygonsAreaAndFlag)
{
    std::vector<BuildInput> inputs = {Slab(0, 0, 16, 16, 0, 0)};
    std::set<int> expected = {0};
    for (int area = 2; area < 32; ++area)
    {
        const float z = 0.5f + 0.5f * float(area - 2);
        inputs.push_back(Slab(1, z, 15, z + 0.5f, 0.01f, uint8_t(area)));
        expected.insert(area);
    }
    TestBuild build(inputs);
    build.BuildAll();
    const TileSummary s = Summarise(build.state.tileRecords[0].meshData);
    EXPECT_EQ(s.areas, expected);
    EXPECT_TRUE(s.flagsMatchAreas);
    EXPECT_EQ(Load(build.state.tileRecords[0].meshData), kNavMeshStatusSuccess);
}

// Every block Recast takes goes through the "AI" hooks and is given back by the end of the tile,
// on the built path and on each path to the header-only tile (no geometry, a slope too steep, a
// region below the minimum, no cells); none of them logs anything.
TEST(BuildTile, RecastBlocksComeFromTheHooksAndAreFreedOnEveryPath)
{
    const std::vector<std::vector<BuildInput>> scenes = {
        {Slab(0, 0, 16, 16, 0), Shape(kNavMeshBuildShapeBox, At(5, 1, 9), Vector3f(2, 2, 3), 0)},
        {Slab(0, 0, 16, 16, 0, 1)},
        {Slab(0, 0, 1.5f, 1.5f, 0)},
        {Shape(kNavMeshBuildShapeModifierBox, At(5, 1, 9), Vector3f(2, 2, 3), 0), Slab(20, 20, 30, 30, 0)},
    };
    const bool built[] = {true, false, false, false};
    for (size_t scene = 0; scene < scenes.size(); ++scene)
    {
        RecastAllocationCounter counter;
        TestBuild build(scenes[scene]);
        BuilderLogCounter log;
        BuildTile(build.state, 0);
        EXPECT_EQ(log.Records(), 0) << scene;
        dynamic_array<uint8_t>& blob = build.state.tileRecords[0].meshData;
        EXPECT_GT(counter.Allocations(), 0) << scene;
        EXPECT_EQ(counter.LiveBlocks(), 0) << scene;
        EXPECT_EQ(blob.size() > 72, built[scene]) << scene;
        EXPECT_EQ(Load(blob), kNavMeshStatusSuccess) << scene;
    }
}

TEST(BuildTile, ACancelledBuildLeavesItsTilesEmpty)
{
    TestBuild build({Slab(0, 0, 16, 16, 0)});
    build.state.cancel = true;
    build.BuildAll();
    for (const NavMeshBuildTileRecord& record : build.state.tileRecords)
        EXPECT_TRUE(record.meshData.empty());
}

// Tiles built on the calling thread and as one job group on eight workers come out byte for
// byte the same.
TEST(BuildTile, JobWorkersBuildTheSameBytes)
{
    std::vector<BuildInput> inputs = {Slab(-10, -10, 30, 30, 0), Shape(kNavMeshBuildShapeSphere, At(3, 0, 4), Vector3f(3, 3, 3), 0),
                                      Shape(kNavMeshBuildShapeCapsule, At(17, 1, 12), Vector3f(1, 4, 1), 0),
                                      Shape(kNavMeshBuildShapeBox, At(20, 0.5f, 20), Vector3f(3, 1, 3), 2)};
    TestBuild serial(inputs);
    serial.BuildAll();
    const bool made = !JobQueueExists();
    if (made)
        CreateJobQueue("Job", "Worker Thread", 8);
    ASSERT_GT(GetJobWorkerCount(), 0);
    TestBuild jobs(inputs);
    JobGroupHandle handle;
    handle.SubmitIterationsOrRunHere(BuildTileJob, &jobs.state, uint32_t(jobs.state.tileCoordinates.size()));
    handle.Wait();
    if (made)
        DestroyJobQueue();
    ASSERT_EQ(serial.state.tileRecords.size(), 9u);
    int built = 0;
    for (size_t i = 0; i < serial.state.tileRecords.size(); ++i)
    {
        const dynamic_array<uint8_t>& a = serial.state.tileRecords[i].meshData;
        const dynamic_array<uint8_t>& b = jobs.state.tileRecords[i].meshData;
        ASSERT_EQ(a.size(), b.size()) << i;
        EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size()), 0) << i;
        built += a.size() > 72 ? 1 : 0;
    }
    EXPECT_EQ(built, 9);
}
} // namespace MORIX_TEST_LOCAL

namespace MORIX_TEST_LOCAL
{
// A mesh of shared data (32-bit indices): a floor as a triangle list in sub-mesh 0, a raised
// platform as one quad in sub-mesh 1 with a base vertex, and a triangle naming a vertex past the
// mesh, which is dropped.
struct FloorMesh
{
    FloorMesh()
    {
        data = CreateMeshSharedData(kMemAI);
        const float positions[] = {0, 0, 0, 0, 0, 12, 12, 0, 12, 12, 0, 0, 20, 1, 2, 20, 1, 8, 26, 1, 8, 26, 1, 2};
        const uint32_t count = 8;
        EXPECT_TRUE(data->vertexData.Resize(count, 1u << kShaderChannelVertex, 0, DefaultStreamLayout, DefaultChannelFormats));
        uint8_t* channel = data->vertexData.GetChannelDataPtr(kShaderChannelVertex);
        const uint32_t stride = data->vertexData.GetChannelStride(kShaderChannelVertex);
        for (uint32_t v = 0; v < count; ++v)
            std::memcpy(channel + size_t(v) * stride, positions + 3 * v, 12);
        const uint32_t indices[] = {0, 1, 2, 0, 2, 3, 0, 2, 9, /* quad, base vertex 4 */ 0, 1, 2, 3};
        data->indexFormat = kMeshIndexFormat32;
        data->indexBuffer.resize_uninitialized(sizeof(indices));
        std::memcpy(data->indexBuffer.data(), indices, sizeof(indices));
        SubMesh floor;
        floor.firstByte = 0;
        floor.indexCount = 9;
        floor.topology = kMeshTopologyTriangles;
        SubMesh platform;
        platform.firstByte = 36;
        platform.indexCount = 4;
        platform.topology = kMeshTopologyQuads;
        platform.baseVertex = 4;
        data->subMeshes.push_back(floor);
        data->subMeshes.push_back(platform);
    }
    ~FloorMesh() { ReleaseMeshSharedData(data); }
    MeshSharedData* data;
};

TEST(BuildTile, MeshInputsBuildFromTheirSubMeshes)
{
    FloorMesh mesh;
    BuildInput input;
    input.shape = kNavMeshBuildShapeMesh;
    input.transform = At(1, 0, 1);
    input.meshData = mesh.data;
    input.boundsMin = Vector3f(1, 0, 1);
    input.boundsMax = Vector3f(27, 1, 13);
    dynamic_array<float> vertices(kMemTempAlloc);
    dynamic_array<int> triangles(kMemTempAlloc);
    AppendInputTriangles(input, vertices, triangles);
    ASSERT_EQ(vertices.size(), 24u);
    EXPECT_EQ(vertices[3 * 6 + 0], 27.0f) << "translated";
    const std::vector<int> expected = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(std::vector<int>(triangles.begin(), triangles.end()), expected);

    TestBuild build({input});
    build.BuildAll();
    double area = 0.0;
    float highest = -1e30f;
    for (const NavMeshBuildTileRecord& record : build.state.tileRecords)
    {
        ASSERT_GE(record.meshData.size(), 72u);
        const TileSummary s = Summarise(record.meshData);
        area += s.area;
        if (s.polygons > 0)
            highest = std::max(highest, s.maxY);
    }
    // The floor (12 x 12) and the platform (6 x 6), each shrunk by the radius all round.
    const double expectedArea = 11.0 * 11.0 + 5.0 * 5.0, perimeter = 4 * 11.0 + 4 * 5.0;
    EXPECT_NEAR(area, expectedArea, perimeter * 0.25);
    // Polygon heights lie on the cell-height grid at or one cell above the surface.
    EXPECT_GE(highest, 1.0f) << "the platform's polygons lie at its height";
    EXPECT_LE(highest, 1.0f + build.state.configuration.cellHeight * 1.01f);
}
} // namespace MORIX_TEST_LOCAL
