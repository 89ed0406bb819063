// The vertex welder (rows at the tolerance and across cells, and random clouds against a
// brute-force nearest-within-t) and the carve mesh's clean-up: collapses, duplicates, first-use
// compaction, mutual neighbours, and the 16-bit limit.
#include "Modules/AI/NavMesh/Carving/CarveMesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

TEST(VertexWelder, WeldsOnlyWhatIsStrictlyCloserThanTheTolerance)
{
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    VertexWelder welder(vertices, 2048);
    welder.Reset(0.01f);
    // Cells are 0.1 wide: 0.0995 and 0.1005 lie in neighbouring cells.
    const int32_t a = welder.AddVertex(Vector3f(0.0995f, 0, 0));
    EXPECT_EQ(welder.FindOrAdd(Vector3f(0.1005f, 0, 0)), a) << "across a cell border";
    EXPECT_EQ(welder.FindOrAdd(Vector3f(0.0995f, 0.0099f, 0)), a);
    const size_t before = vertices.size();
    const int32_t far = welder.FindOrAdd(Vector3f(0.0995f, 0.0101f, 0));
    EXPECT_NE(far, a) << "beyond the tolerance: a new vertex";
    EXPECT_EQ(vertices.size(), before + 1);
    // Exactly at the tolerance (a distance that is exact in floats): a new vertex.
    welder.Reset(0.25f);
    vertices.clear();
    const int32_t b = welder.AddVertex(Vector3f(1, 1, 1));
    EXPECT_EQ(welder.FindOrAdd(Vector3f(1.24f, 1, 1)), b);
    EXPECT_NE(welder.FindOrAdd(Vector3f(1.25f, 1, 1)), b);
    // Negative coordinates: cells by floor, not truncation towards zero. (An exact negative
    // multiple of the cell lands one lower: q - 0.99999994 rounds to the next whole number in
    // floats. Adding and searching share the rule, so welding does not see it.)
    EXPECT_EQ(welder.CellOf(-0.1f), -1);
    EXPECT_EQ(welder.CellOf(-2.4f), -1);
    EXPECT_EQ(welder.CellOf(-2.5f), -2);
    EXPECT_EQ(welder.CellOf(-2.6f), -2);
    EXPECT_EQ(welder.CellOf(2.4f), 0);
    const int32_t c = welder.AddVertex(Vector3f(-0.01f, -0.01f, -0.01f));
    EXPECT_EQ(welder.FindOrAdd(Vector3f(0.01f, 0.01f, 0.01f)), c);
    // A tie: two vertices as near as each other; the one in the lower z cell is visited first.
    welder.Reset(1.0f);
    vertices.clear();
    const int32_t low = welder.AddVertex(Vector3f(0, 0, 9.5f));
    welder.AddVertex(Vector3f(0, 0, 10.5f));
    EXPECT_EQ(welder.FindOrAdd(Vector3f(0, 0, 10.0f)), low);
    // Within one bucket the newest entry comes first.
    welder.Reset(1.0f);
    vertices.clear();
    welder.AddVertex(Vector3f(1, 1, 1.5f));
    const int32_t newest = welder.AddVertex(Vector3f(1, 1, 0.5f));
    EXPECT_EQ(welder.FindOrAdd(Vector3f(1, 1, 1.0f)), newest);
    // The bucket rule: (835 ix + 65 iy + 799 iz) masked.
    EXPECT_EQ(welder.BucketOf(1, 2, 3), (835u + 130u + 2397u) & 2047u);
    EXPECT_EQ(welder.BucketOf(-1, 0, 0), uint32_t(-835) & 2047u);
}

TEST(VertexWelder, RandomCloudsAgreeWithABruteForceSearch)
{
    std::mt19937 random(53116);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::string input;
    std::vector<std::vector<Vector3f>> clouds;
    for (int round = 0; round < 5; ++round)
    {
        std::vector<Vector3f> cloud;
        for (int i = 0; i < 400; ++i)
        {
            if (!cloud.empty() && random() % 3 == 0)
            {
                // A near duplicate of an earlier point.
                const Vector3f& near = cloud[random() % cloud.size()];
                cloud.push_back(near + Vector3f(unit(random), unit(random), unit(random)) * 0.006f);
            }
            else
                cloud.push_back(Vector3f(unit(random), unit(random), unit(random)) * 0.3f);
        }
        clouds.push_back(cloud);
        input += "weld 0.01 " + std::to_string(cloud.size());
        char buffer[64];
        for (const Vector3f& p : cloud)
        {
            std::snprintf(buffer, sizeof(buffer), " %.9g %.9g %.9g", p.x, p.y, p.z);
            input += buffer;
        }
        input += "\n";
    }
    std::istringstream lines(test::RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/carve_model.py", {}, input));
    int welded = 0;
    for (const std::vector<Vector3f>& cloud : clouds)
    {
        std::string line;
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream expected(line);
        dynamic_array<Vector3f> vertices(kMemTempAlloc);
        VertexWelder welder(vertices, 2048);
        welder.Reset(0.01f);
        for (size_t i = 0; i < cloud.size(); ++i)
        {
            int32_t want = -1;
            expected >> want;
            const size_t before = vertices.size();
            EXPECT_EQ(welder.FindOrAdd(cloud[i]), want) << i;
            welded += vertices.size() == before ? 1 : 0;
        }
    }
    EXPECT_GT(welded, 300) << "the clouds weld";
}

// A mesh over the given positions with polygons of the given vertex lists (tile polygons).
CarveMesh MakeMesh(const std::vector<Vector3f>& positions, const std::vector<std::vector<uint16_t>>& polygons, float tolerance = 0.01f)
{
    CarveMesh mesh;
    mesh.Init(tolerance);
    for (const Vector3f& p : positions)
        mesh.AddVertex(p);
    for (size_t i = 0; i < polygons.size(); ++i)
    {
        NavMeshPolygon tile{};
        std::copy(polygons[i].begin(), polygons[i].end(), tile.vertices);
        mesh.AddTilePoly(tile, int32_t(i), int(polygons[i].size()));
    }
    return mesh;
}

std::vector<uint16_t> VerticesOf(const CarvePoly& p) { return std::vector<uint16_t>(p.vertices, p.vertices + p.vertexCount); }

TEST(CarveMesh, DuplicateVerticesGoAndPolygonsLeftBelowThreeAreRemoved)
{
    std::vector<Vector3f> positions(10, Vector3f::zero);
    CarveMesh mesh = MakeMesh(positions, {{5, 5, 7, 9}, {5, 7, 5}, {1, 2, 3}});
    mesh.RemoveDuplicateVertices();
    ASSERT_EQ(mesh.polys.size(), 2u);
    EXPECT_EQ(VerticesOf(mesh.polys[0]), (std::vector<uint16_t>{5, 7, 9}));
    EXPECT_EQ(VerticesOf(mesh.polys[1]), (std::vector<uint16_t>{1, 2, 3})) << "the last polygon took the removed one's place";
    EXPECT_EQ(mesh.polySource[1], 2);
}

TEST(CarveMesh, ACollinearTriangleIsCollapsedByWeldingItsShortEdges)
{
    // Vertices 0-1-2 on one line (A = 0), 1 and 2 within the tolerance; a square uses 1.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1.005f, 0, 0), Vector3f(1.005f, 0, 1),
                                             Vector3f(0, 0, 1)};
    CarveMesh mesh = MakeMesh(positions, {{0, 1, 2}, {0, 4, 3, 1}});
    mesh.RemoveDegeneratePolys();
    ASSERT_EQ(mesh.polys.size(), 1u) << "the triangle is gone";
    // Its shortest edge (1 -> 2, length 0.005) was welded mesh-wide: 1 became 2.
    EXPECT_EQ(VerticesOf(mesh.polys[0]), (std::vector<uint16_t>{0, 4, 3, 2}));
    EXPECT_EQ(mesh.polySource[0], 1);

    // A sliver: wide in one direction, a hundredth of the tolerance thick.
    CarveMesh sliver = MakeMesh({Vector3f(0, 0, 0), Vector3f(0, 0, 10), Vector3f(0.00005f, 0, 5)}, {{0, 1, 2}});
    sliver.RemoveDegeneratePolys();
    EXPECT_TRUE(sliver.polys.empty());
    // A proper triangle stays.
    CarveMesh fine = MakeMesh({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)}, {{0, 1, 2}});
    fine.RemoveDegeneratePolys();
    EXPECT_EQ(fine.polys.size(), 1u);
}

TEST(CarveMesh, FinalizeCompactsInFirstUseOrderAndLinksOppositeEdges)
{
    // Two squares sharing the edge 2-3, run in opposite directions; vertex 6 unused.
    const std::vector<Vector3f> positions = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0),
                                             Vector3f(2, 0, 1), Vector3f(2, 0, 0), Vector3f(9, 9, 9)};
    CarveMesh mesh = MakeMesh(positions, {{3, 2, 4, 5}, {0, 1, 2, 3}});
    mesh.Finalize();
    ASSERT_EQ(mesh.polys.size(), 2u);
    ASSERT_EQ(mesh.vertices.size(), 6u) << "the unused vertex is gone";
    EXPECT_EQ(VerticesOf(mesh.polys[0]), (std::vector<uint16_t>{0, 1, 2, 3})) << "numbered in order of first use";
    EXPECT_EQ(VerticesOf(mesh.polys[1]), (std::vector<uint16_t>{4, 5, 1, 0}));
    EXPECT_EQ(mesh.vertices[0], Vector3f(1, 0, 0));
    EXPECT_EQ(mesh.vertices[4], Vector3f(0, 0, 0));
    // Polygon 0's edge 0 (0 -> 1) is polygon 1's edge 2 (1 -> 0).
    EXPECT_EQ(mesh.polys[0].neighbours[0], 2);
    EXPECT_EQ(mesh.polys[1].neighbours[2], 1);
    for (int k : {1, 2, 3})
        EXPECT_EQ(mesh.polys[0].neighbours[k], 0);
    // Edges run the same way by two polygons stay unlinked.
    CarveMesh same = MakeMesh(positions, {{0, 1, 2, 3}, {1, 2, 3, 0}});
    same.Finalize();
    ASSERT_EQ(same.polys.size(), 2u);
    for (const CarvePoly& p : same.polys)
        for (int k = 0; k < p.vertexCount; ++k)
            EXPECT_EQ(p.neighbours[k], 0);
}

// A grid of squares with jittered, welded vertices: after Finalize every neighbour pair is
// mutual and every vertex is used.
TEST(CarveMesh, RandomGridsFinalizeIntoMutualNeighboursAndUsedVertices)
{
    std::mt19937 random(116);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (int round = 0; round < 10; ++round)
    {
        CarveMesh mesh;
        mesh.Init(0.01f);
        const int n = 3 + int(random() % 6);
        // The tile's vertices, then polygons added by welding jittered copies of the corners.
        std::vector<uint16_t> grid;
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                grid.push_back(uint16_t(mesh.AddVertex(Vector3f(float(i), 0, float(j)))));
        int expectedPolys = 0;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
            {
                if (random() % 5 == 0)
                    continue;
                uint16_t corners[4];
                const int at[4][2] = {{i, j}, {i, j + 1}, {i + 1, j + 1}, {i + 1, j}};
                for (int k = 0; k < 4; ++k)
                    corners[k] = uint16_t(mesh.FindOrAddVertex(
                        Vector3f(float(at[k][0]) + unit(random) * 0.004f, 0, float(at[k][1]) + unit(random) * 0.004f)));
                mesh.AddCarvedPoly(corners, 4, j * n + i);
                ++expectedPolys;
            }
        mesh.Finalize();
        ASSERT_EQ(mesh.polys.size(), size_t(expectedPolys));
        std::set<uint16_t> used;
        for (size_t p = 0; p < mesh.polys.size(); ++p)
        {
            const CarvePoly& poly = mesh.polys[p];
            for (int k = 0; k < poly.vertexCount; ++k)
            {
                used.insert(poly.vertices[k]);
                if (poly.neighbours[k] == 0)
                    continue;
                const CarvePoly& other = mesh.polys[poly.neighbours[k] - 1];
                bool mutual = false;
                for (int e = 0; e < other.vertexCount; ++e)
                    mutual |= other.neighbours[e] == p + 1 && other.vertices[e] == poly.vertices[(k + 1) % poly.vertexCount] &&
                              other.vertices[(e + 1) % other.vertexCount] == poly.vertices[k];
                EXPECT_TRUE(mutual) << round << " " << p << " " << k;
            }
        }
        EXPECT_EQ(used.size(), mesh.vertices.size()) << "every vertex is used";
        EXPECT_EQ(*used.rbegin(), mesh.vertices.size() - 1);
    }
}

TEST(CarveMesh, BeyondSixteenBitIndicesTheMeshStopsAndSaysSo)
{
    CarveMesh mesh;
    mesh.Init(0.01f);
    for (size_t i = 0; i < CarveMesh::kIndexLimit; ++i)
        ASSERT_GE(mesh.AddVertex(Vector3f(float(i), 0, 0)), 0);
    EXPECT_FALSE(mesh.Overflowed());
    EXPECT_EQ(mesh.AddVertex(Vector3f(-1, 0, 0)), -1);
    EXPECT_EQ(mesh.FindOrAddVertex(Vector3f(-5, 0, 0)), -1);
    EXPECT_TRUE(mesh.Overflowed());
    EXPECT_EQ(mesh.vertices.size(), CarveMesh::kIndexLimit);
    NavMeshPolygon tile{};
    for (size_t i = 0; i < CarveMesh::kIndexLimit + 3; ++i)
        mesh.AddTilePoly(tile, int32_t(i), 3);
    EXPECT_EQ(mesh.polys.size(), CarveMesh::kIndexLimit);
    EXPECT_EQ(mesh.polySource.size(), CarveMesh::kIndexLimit);
}
} // namespace MORIX_TEST_LOCAL
