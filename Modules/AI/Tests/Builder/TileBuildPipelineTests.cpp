/*
 * Checks the steps that come before a tile is voxelised: deriving the build configuration from the
 * agent settings, splitting the bounds into tiles and cells, and turning primitive inputs into
 * triangles. The configuration table and the primitive shapes are written as text, one line per
 * case, run through a Python model, and its output is parsed back and compared in the same order.
 * The grid tests need no model, since their bounds are chosen so that cell counts can be worked
 * out by hand. The grid tests pass the result of ComputeBuildConfiguration on to ComputeTileGrid
 * and ComputeTileConfiguration, so a change in the first can show up as a failure in the others.
 */
#include "Modules/AI/Builder/TileBuildPipeline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Modules/AI/Builder/TileBlobWriter.h"
#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/Tests/Builder/BuilderLogCounter.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"
#include "Modules/AI/Tests/Support/ModelText.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

std::string Fixture(const char* name) { return std::string(MORIX_AI_BUILDER_FIXTURES) + "/" + name; }

// Reading stops at the first token that is not a number, so a malformed line yields a shorter
// vector rather than an error. The configuration test relies on this by checking for twelve values
// before it indexes them.
std::vector<double> Values(const std::string& line)
{
    std::istringstream in(line);
    std::vector<double> out;
    double v;
    while (in >> v)
        out.push_back(v);
    return out;
}

// The configuration table against a float32 transcription: defaults, the agent-height raise of
// the cell height, the vertical raise, slope clamps and a climb at the height.
TEST(TileBuildConfiguration, MatchesTheFloat32Model)
{
    struct Row
    {
        float cellSize, height, climb, radius, slope, region;
        int tile;
        Vector3f boxMin, boxMax;
    };
    // Row 1 forces the cell height up through height and climb, and row 2 through its 400-unit
    // vertical extent. Row 3 has a flat box and a slope of 0; row 4 has a slope of 120, a zero
    // radius and a climb equal to the height.
    const Row rows[] = {
        {1.0f / 6.0f, 2.0f, 0.4f, 0.5f, 45.0f, 2.0f, 256, Vector3f(-20, -1, -20), Vector3f(40, 5, 40)},
        {0.1f, 10.0f, 9.0f, 0.5f, 45.0f, 2.0f, 64, Vector3f(0, 0, 0), Vector3f(10, 1, 10)},
        {0.01f, 2.0f, 0.4f, 0.05f, 45.0f, 2.0f, 1024, Vector3f(0, -200, 0), Vector3f(5, 200, 5)},
        {0.005f, 2.0f, 0.4f, 0.5f, 0.0f, 0.5f, 16, Vector3f(0, 0, 0), Vector3f(1, 0, 1)},
        {0.3f, 1.0f, 1.0f, 0.0f, 120.0f, 7.0f, 100, Vector3f(0, 0, 0), Vector3f(30, 900, 30)},
    };
    // The model reads its fields by position: six settings, the tile size, then the box's minimum
    // and maximum. A field added here must be added at the same place in the script.
    std::string input;
    for (const Row& r : rows)
        input += Numbers({r.cellSize, r.height, r.climb, r.radius, r.slope, r.region}) + " " + std::to_string(r.tile) + V(r.boxMin) +
                 V(r.boxMax) + "\n";
    const std::vector<std::string> lines = ModelLines(Fixture("build_config_model.py"), input);
    // A script that fails or prints too little stops the test here, before lines[i] could read
    // past the end.
    ASSERT_EQ(lines.size(), std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const Row& r = rows[i];
        NavMeshBuildSettings settings;
        settings.cellSize = r.cellSize;
        settings.agentHeight = r.height;
        settings.agentClimb = r.climb;
        settings.agentRadius = r.radius;
        settings.agentSlope = r.slope;
        settings.minRegionArea = r.region;
        settings.tileSize = r.tile;
        NavMeshBuildConfiguration c;
        ComputeBuildConfiguration(settings, r.boxMin, r.boxMax, c);
        const std::vector<double> e = Values(lines[i]);
        ASSERT_EQ(e.size(), 12u) << lines[i];
        // Floats are compared exactly, after narrowing the parsed double. Reordering the
        // arithmetic in ComputeBuildConfiguration so that only the last bit moves is therefore
        // enough to fail a row.
        EXPECT_EQ(c.cellSize, float(e[0])) << i;
        EXPECT_EQ(c.cellHeight, float(e[1])) << i;
        EXPECT_EQ(c.boundsMax[1], float(e[2])) << i;
        EXPECT_EQ(c.walkableSlopeAngle, float(e[3])) << i;
        EXPECT_EQ(c.walkableHeight, int(e[4])) << i;
        EXPECT_EQ(c.walkableClimb, int(e[5])) << i;
        EXPECT_EQ(c.walkableRadius, int(e[6])) << i;
        EXPECT_EQ(c.minRegionArea, int(e[7])) << i;
        EXPECT_EQ(c.detailSampleDistance, float(e[8])) << i;
        EXPECT_EQ(c.detailSampleMaxError, float(e[9])) << i;
        EXPECT_EQ(c.borderSize, int(e[10])) << i;
        EXPECT_EQ(c.width, int(e[11])) << i;
        // These three do not depend on the settings, so they are checked as constants and are not
        // among the model's twelve values.
        EXPECT_EQ(c.maxSimplificationError, 1.3f);
        EXPECT_EQ(c.maxEdgeLength, 0);
        EXPECT_EQ(c.maxVerticesPerPolygon, 6);
    }
    // The rows the closed forms give: defaults, and the height raise.
    NavMeshBuildConfiguration c;
    ComputeBuildConfiguration(NavMeshBuildSettings(), Vector3f(0, 0, 0), Vector3f(1, 1, 1), c);
    EXPECT_EQ(c.cellSize, 1.0f / 6.0f);
    EXPECT_EQ(c.cellHeight, 1.0f / 12.0f);
    // Worked from a height of 2, climb 0.4 and radius 0.5: 2 * 12 = 24 cells, 0.4 * 12 = 4.8
    // rounds up to 5, and 0.5 * 6 = 3. The border is the radius plus 3, and the width is 256 + 2 *
    // 6 = 268.
    EXPECT_EQ(c.walkableHeight, 24);
    EXPECT_EQ(c.walkableClimb, 5);
    EXPECT_EQ(c.walkableRadius, 3);
    EXPECT_EQ(c.borderSize, 6);
    EXPECT_EQ(c.width, 268);
    // An area of 2 over cells of 1/36 would be 72, but 1/6 as a float lies slightly above the true
    // value, so the quotient falls just short of 72 and truncates to 71.
    EXPECT_EQ(c.minRegionArea, 71);
    NavMeshBuildSettings tall;
    tall.cellSize = 0.1f;
    tall.agentHeight = 10.0f;
    tall.agentClimb = 9.0f;
    ComputeBuildConfiguration(tall, Vector3f(0, 0, 0), Vector3f(1, 1, 1), c);
    // The climb counts as well as the height: 10 + 9 = 19 units must fit in 255 cells. That gives
    // about 0.0745, which replaces the usual half cell size of 0.05.
    EXPECT_EQ(c.cellHeight, 19.0f / 255.0f);
    // 400 units of height at cell size 0.01: the cell height keeps the extent within 8190 cells.
    NavMeshBuildSettings fine;
    fine.cellSize = 0.01f;
    ComputeBuildConfiguration(fine, Vector3f(0, -200, 0), Vector3f(1, 200, 1), c);
    // Half the cell size, 0.005, would need 80000 cells for this extent, so the cell height has to
    // rise to about 0.049. The ceiling counts a partly filled top cell as a whole one.
    EXPECT_LE(std::ceil((c.boundsMax[1] - c.boundsMin[1]) / c.cellHeight), 8191.0f);
}

// Agent settings stay at their defaults. With the default arguments a tile spans 256 * 0.25 = 64
// units, and since 0.25 is a power of two, cell edges convert to floats without rounding.
NavMeshBuildConfiguration GridConfiguration(const Vector3f& boxMin, const Vector3f& boxMax, int tileSize = 256, float cellSize = 0.25f)
{
    NavMeshBuildSettings settings;
    settings.cellSize = cellSize;
    settings.tileSize = tileSize;
    NavMeshBuildConfiguration c;
    ComputeBuildConfiguration(settings, boxMin, boxMax, c);
    return c;
}

// The grid is anchored at the origin: tile (-1, 0) covers cells -256 .. -1, a bound on a tile
// edge adds the tile beyond it without cells, and tiles come row by row.
TEST(TileBuildConfiguration, LaysTheGridFromTheOrigin)
{
    const NavMeshBuildConfiguration c = GridConfiguration(Vector3f(-64, 0, 0), Vector3f(64, 1, 64));
    dynamic_array<NavMeshTileCoordinate> tiles(kMemAI);
    ASSERT_TRUE(ComputeTileGrid(c, tiles));
    // Pairs are x, then y, where the tile's y runs along world z. With 64-unit tiles, x from -64
    // to 64 touches tiles -1, 0 and 1, and z from 0 to 64 touches 0 and 1.
    const std::vector<std::pair<int, int>> expected = {{-1, 0}, {0, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}};
    ASSERT_EQ(tiles.size(), expected.size());
    for (size_t i = 0; i < tiles.size(); ++i)
    {
        EXPECT_EQ(tiles[i].x, expected[i].first) << i;
        EXPECT_EQ(tiles[i].y, expected[i].second) << i;
    }
    NavMeshBuildConfiguration tile;
    ASSERT_TRUE(ComputeTileConfiguration(-1, 0, c, tile));
    // Cells -256 .. -1 of 0.25 with the border of 5 + 3 cells either side.
    const int bs = c.borderSize;
    // The border is added on both sides of the tile's own cells. A radius of 0.5 is 2 cells, plus
    // 3 makes 5, so the width is 266 and the low x edge is -261 * 0.25 = -65.25.
    EXPECT_EQ(tile.width, 256 + 2 * bs);
    EXPECT_EQ(tile.height, 256 + 2 * bs);
    EXPECT_EQ(tile.boundsMin[0], float(-256 - bs) * 0.25f);
    EXPECT_EQ(tile.boundsMax[0], float(0 + bs) * 0.25f);
    EXPECT_EQ(tile.boundsMin[2], float(0 - bs) * 0.25f);
    EXPECT_EQ(tile.boundsMin[1], c.boundsMin[1]);
    EXPECT_EQ(tile.boundsMax[1], c.boundsMax[1]);
    // Tile 1 starts at cell 256, exactly where the bounds end, so its range is empty.
    // ComputeTileGrid still lists such tiles, so a false return here is an ordinary result for a
    // listed tile.
    EXPECT_FALSE(ComputeTileConfiguration(1, 0, c, tile)) << "x = 64 lies on the edge of tile 1: no cells";
    EXPECT_FALSE(ComputeTileConfiguration(0, 1, c, tile));
    const NavMeshBuildConfiguration partial = GridConfiguration(Vector3f(10.1f, 0, -3.3f), Vector3f(20, 1, 2));
    ASSERT_TRUE(ComputeTileConfiguration(0, -1, partial, tile));
    // Cells 40 .. 80 along x (floor(10.1 * 4) = 40, ceil(80) = 80) and -14 .. 0 along z.
    EXPECT_EQ(tile.width, 40 + 2 * bs);
    // Each side is cut by whichever comes first, box or tile. The low z is floor(-3.3 * 4) = -14
    // from the box; the high z would be cell 8, but tile -1 ends at cell 0, leaving 14 cells.
    EXPECT_EQ(tile.height, 14 + 2 * bs);
    EXPECT_EQ(tile.boundsMin[0], float(40 - bs) * 0.25f);
    EXPECT_EQ(tile.boundsMin[2], float(-14 - bs) * 0.25f);
}

// A grid past the mesh's 28 tile bits, or cells past 32 bits, is refused with an error logged and
// the list unchanged.
TEST(TileBuildConfiguration, RefusesGridsTooLargeToAddress)
{
    dynamic_array<NavMeshTileCoordinate> tiles(kMemAI);
    // An entry already in the list, so that a refusal which cleared or appended to it would be
    // noticed.
    tiles.push_back({7, 7});
    // Tiles of 16 * 0.01 = 0.16 units over 2,000,000 units give about 12.5 million per axis, whose
    // product is far beyond 2^28.
    const NavMeshBuildConfiguration wide = GridConfiguration(Vector3f(-1e6f, 0, -1e6f), Vector3f(1e6f, 1, 1e6f), 16, 0.01f);
    // Here the position is too large, not the size: 1e9 / 0.01 is 1e11 cells from the origin.
    // Floats near 1e9 are 64 apart, so adding 1 leaves the x extent at zero.
    const NavMeshBuildConfiguration far = GridConfiguration(Vector3f(1e9f, 0, 0), Vector3f(1e9f + 1.0f, 1, 1), 1024, 0.01f);
    for (const NavMeshBuildConfiguration* refused : {&wide, &far})
    {
        // A new counter for each configuration, so each refusal must log its own single error.
        BuilderLogCounter log;
        EXPECT_FALSE(ComputeTileGrid(*refused, tiles));
        EXPECT_EQ(log.Errors(), 1);
    }
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].x, 7);
}

BuildInput Primitive(NavMeshBuildShape shape, const Matrix4x4f& transform, const Vector3f& size, uint8_t area = 0)
{
    BuildInput input;
    input.shape = shape;
    input.transform = transform;
    input.size = size;
    input.area = area;
    // The box around the transformed half sizes.
    const float* m = transform.m_Data;
    const Vector3f h = size * 0.5f;
    for (int k = 0; k < 3; ++k)
    {
        // The matrix is stored by columns, so m[k], m[4 + k] and m[8 + k] form row k. Absolute
        // values keep minimum below maximum for negative sizes and mirrored axes. For the first
        // box below, x gives 0.8 * 1 + 0.6 * 1.5 = 1.7, so it spans 1.3 to 4.7.
        const float e = std::fabs(m[k] * h.x) + std::fabs(m[4 + k] * h.y) + std::fabs(m[8 + k] * h.z);
        (&input.boundsMin.x)[k] = m[12 + k] - e;
        (&input.boundsMax.x)[k] = m[12 + k] + e;
    }
    return input;
}

// Takes the upper three rows as written on paper, with the translation as the fourth number of
// each row; the last row stays that of the identity.
Matrix4x4f Transform(const float (&rows)[12])
{
    Matrix4x4f m = Matrix4x4f::Identity();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = rows[r * 4 + c];
    return m;
}

// Boxes, spheres and capsules under a rotating, scaling and a mirroring transform against a
// float32 transcription of the patterns; every box face turns outwards, mirrored or not.
TEST(PrimitiveTriangles, MatchTheFloat32ModelAndFaceOutwards)
{
    // A rotation about y with cosine 0.8 and sine 0.6, followed by a translation. The matrix after
    // it has determinant -1 * 2 * 1.5 = -3, so it reverses handedness.
    const float turn[12] = {0.8f, 0.0f, -0.6f, 3.0f, 0.0f, 1.0f, 0.0f, -1.5f, 0.6f, 0.0f, 0.8f, 7.25f};
    const float mirror[12] = {-1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.5f, 0.0f, 0.0f, 1.5f, -2.0f};
    // The first box has one negative size and the second a mirroring matrix. Either one reverses
    // the winding of a plainly mapped box, so the two cases test the correction separately.
    const std::vector<BuildInput> inputs = {
        Primitive(kNavMeshBuildShapeBox, Transform(turn), Vector3f(2.0f, -1.0f, 3.0f)),
        Primitive(kNavMeshBuildShapeBox, Transform(mirror), Vector3f(1.0f, 1.0f, 1.0f)),
        Primitive(kNavMeshBuildShapeSphere, Transform(turn), Vector3f(1.0f, 3.0f, -2.0f)),
        Primitive(kNavMeshBuildShapeCapsule, Transform(mirror), Vector3f(1.0f, 5.0f, 0.5f)),
        Primitive(kNavMeshBuildShapeCapsule, Transform(turn), Vector3f(2.0f, 1.0f, 2.0f)),
    };
    std::string input;
    for (const BuildInput& in : inputs)
    {
        input += std::to_string(int(in.shape)) + V(in.size);
        for (float v : in.transform.m_Data)
            input += Numbers({v});
        input += "\n";
    }
    const std::vector<std::string> lines = ModelLines(Fixture("primitive_model.py"), input);
    // One cursor runs through the output for all inputs: a vertex count, that many vertex lines, a
    // triangle count, that many triangle lines. It is never reset, so every line must be consumed
    // even when a shape needs no further checks.
    size_t at = 0;
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        dynamic_array<float> vertices(kMemTempAlloc);
        dynamic_array<int> triangles(kMemTempAlloc);
        vertices.push_back(0.0f); // a vertex already there: indices are offset by it
        vertices.push_back(0.0f);
        vertices.push_back(0.0f);
        AppendInputTriangles(inputs[i], vertices, triangles);
        ASSERT_LT(at, lines.size());
        int count = 0;
        ASSERT_EQ(std::sscanf(lines[at++].c_str(), "vertices %d", &count), 1);
        ASSERT_EQ(vertices.size(), 3 + 3 * size_t(count)) << i;
        for (int v = 0; v < count; ++v)
        {
            const std::vector<double> e = Values(lines[at++]);
            // The tolerance grows with the coordinate, from 2e-6 at zero to about 1.65e-5 at 7.25,
            // because rounding error in the mapped positions scales with their size.
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(vertices[3 + 3 * size_t(v) + size_t(a)], e[size_t(a)], 2e-6 * (1.0 + std::fabs(e[size_t(a)])))
                    << i << " vertex " << v;
        }
        ASSERT_EQ(std::sscanf(lines[at++].c_str(), "triangles %d", &count), 1);
        ASSERT_EQ(triangles.size(), 3 * size_t(count)) << i;
        for (int t = 0; t < count; ++t)
        {
            const std::vector<double> e = Values(lines[at++]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(triangles[3 * size_t(t) + size_t(k)], int(e[size_t(k)]) + 1) << i << " triangle " << t;
        }
        // The outward test applies to boxes alone; spheres and capsules have their winding checked
        // only through the index comparison above.
        if (inputs[i].shape != kNavMeshBuildShapeBox)
            continue;
        const float* centre = inputs[i].transform.m_Data + 12;
        for (size_t t = 0; t < triangles.size(); t += 3)
        {
            const float* a = &vertices[3 * size_t(triangles[t])];
            const float* b = &vertices[3 * size_t(triangles[t + 1])];
            const float* c = &vertices[3 * size_t(triangles[t + 2])];
            const Vector3f e0(b[0] - a[0], b[1] - a[1], b[2] - a[2]), e1(c[0] - a[0], c[1] - a[1], c[2] - a[2]);
            const Vector3f normal = Cross(e0, e1);
            const Vector3f out((a[0] + b[0] + c[0]) / 3 - centre[0], (a[1] + b[1] + c[1]) / 3 - centre[1],
                               (a[2] + b[2] + c[2]) / 3 - centre[2]);
            // A box is convex around its centre, so an outward normal has a positive dot product
            // with the direction from the centre to the triangle's centroid. The strict comparison
            // also rejects a triangle of zero area.
            EXPECT_GT(Dot(normal, out), 0.0f) << "box " << i << " triangle " << t / 3;
        }
    }
}

TEST(PrimitiveTriangles, NonFiniteTransformsAndOtherShapesAddNothing)
{
    Matrix4x4f broken = Matrix4x4f::Identity();
    // A single bad element, the y scale, must be enough to reject the whole input.
    broken.m_Data[5] = std::nanf("");
    // Primitive never sets mesh data, so the mesh case stands for a mesh input without any. Both
    // lists must stay empty, which rules out vertices left behind without triangles.
    for (const BuildInput& input : {Primitive(kNavMeshBuildShapeBox, broken, Vector3f(1, 1, 1)),
                                    Primitive(kNavMeshBuildShapeTerrain, Matrix4x4f::Identity(), Vector3f(1, 1, 1)),
                                    Primitive(kNavMeshBuildShapeModifierBox, Matrix4x4f::Identity(), Vector3f(1, 1, 1)),
                                    Primitive(NavMeshBuildShape(6), Matrix4x4f::Identity(), Vector3f(1, 1, 1)),
                                    Primitive(kNavMeshBuildShapeMesh, Matrix4x4f::Identity(), Vector3f(1, 1, 1))})
    {
        dynamic_array<float> vertices(kMemTempAlloc);
        dynamic_array<int> triangles(kMemTempAlloc);
        AppendInputTriangles(input, vertices, triangles);
        EXPECT_TRUE(vertices.empty()) << int(input.shape);
        EXPECT_TRUE(triangles.empty()) << int(input.shape);
    }
}
} // namespace MORIX_TEST_LOCAL
