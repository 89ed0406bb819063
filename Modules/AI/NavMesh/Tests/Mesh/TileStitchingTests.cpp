#include "Modules/AI/NavMesh/Mesh/NavMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>

#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// The links of the one polygon of a single-quad tile toward the tile on its x+ side (edge 2).
std::vector<LinkRecord> BorderLinks(const NavMesh& mesh, PolygonRef polygon)
{
    std::vector<LinkRecord> links;
    for (const LinkRecord& link : LinksOf(mesh, polygon))
        if (link.side != 0xFF)
            links.push_back(link);
    return links;
}

GridTileShape Quad(int tileX, int divisions = 1)
{
    GridTileShape shape;
    shape.tileX = tileX;
    shape.divisions = divisions;
    return shape;
}

TEST(TileStitching, EqualEdgesLinkOverTheirWholeRangeBothWays)
{
    TestMesh test;
    const PolygonRef left = test.AddGrid(Quad(0));
    const PolygonRef right = test.AddGrid(Quad(1));
    EXPECT_EQ(BorderLinks(test.mesh, left), (std::vector<LinkRecord>{{right, 2, 0, 0, 255}}));
    EXPECT_EQ(BorderLinks(test.mesh, right), (std::vector<LinkRecord>{{left, 0, 4, 0, 255}}));
}

// Rows of the matching rule, each on a left quad tile and a right tile whose x− edge is altered.
TEST(TileStitching, MatchesBorderEdgesByCoordinateAndHeightProfile)
{
    struct Row
    {
        const char* name;
        std::function<void(TileBlobDescription&)> alter; // on the right tile, one quad (vertices 0, 1 at x = 6)
        bool linked;
    };
    const Row rows[] = {
        {"0.005 off the border", [](auto& d) { d.vertices[0].x = d.vertices[1].x = 6.005f; }, true},
        {"0.02 off the border", [](auto& d) { d.vertices[0].x = d.vertices[1].x = 6.02f; }, false},
        {"0.4 above (within the cell size 0.5)", [](auto& d) { d.vertices[0].y = d.vertices[1].y = 0.4f; }, true},
        {"1.5 x tolerance above", [](auto& d) { d.vertices[0].y = d.vertices[1].y = 0.75f; }, false},
        {"1.5 x tolerance below", [](auto& d) { d.vertices[0].y = d.vertices[1].y = -0.75f; }, false},
        {"crossing inside the overlap",
         [](auto& d) {
             d.vertices[0].y = 0.75f;
             d.vertices[1].y = -0.75f;
         },
         true},
    };
    for (const Row& row : rows)
    {
        TestMesh test;
        const PolygonRef left = test.AddGrid(Quad(0));
        TileBlobDescription right = MakeGridTile(Quad(1));
        row.alter(right);
        const PolygonRef rightRef = test.Add(WriteTileBlob(right));
        EXPECT_EQ(BorderLinks(test.mesh, left).size(), row.linked ? 1u : 0u) << row.name;
        EXPECT_EQ(BorderLinks(test.mesh, rightRef).size(), row.linked ? 1u : 0u) << row.name;
    }
}

TEST(TileStitching, RangesCoverThePartOfTheEdgeTheNeighbourMeets)
{
    // The left quad's x+ edge runs from z = 6 down to z = 0. The neighbour covers only its
    // second half (the neighbour's upper quad is a hole): 127..255.
    TestMesh half;
    const PolygonRef left = half.AddGrid(Quad(0));
    GridTileShape right = Quad(1, 2);
    right.holes = 2; // quad (0, 1), z from 3 to 6
    const PolygonRef rightBase = half.AddGrid(right);
    const std::vector<LinkRecord> links = BorderLinks(half.mesh, left);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].rangeMin, 127);
    EXPECT_EQ(links[0].rangeMax, 255);
    EXPECT_EQ(BorderLinks(half.mesh, rightBase), (std::vector<LinkRecord>{{left, 0, 4, 0, 255}})) << "the smaller edge is met whole";

    // Five polygons along the neighbour's edge: the first four in polygon index order.
    TestMesh five;
    const PolygonRef wide = five.AddGrid(Quad(0));
    GridTileShape narrow = Quad(1, 6);
    narrow.holes = uint64_t(1) << 5; // quad (0, 5) out: polygons 0..4 line the border
    const PolygonRef narrowBase = five.AddGrid(narrow);
    const std::vector<LinkRecord> fiveLinks = BorderLinks(five.mesh, wide);
    ASSERT_EQ(fiveLinks.size(), 4u);
    // Newest first: the list holds polygon 3, 2, 1, 0; polygon p covers z from p to p + 1, which
    // is t = (z - 6) / -6 along the edge, truncated after scaling by 255.
    for (int k = 0; k < 4; ++k)
    {
        const int polygon = 3 - k;
        EXPECT_EQ(fiveLinks[size_t(k)].target, narrowBase | PolygonRef(polygon));
        EXPECT_EQ(fiveLinks[size_t(k)].rangeMin, int((float(polygon + 1) - 6.0f) / -6.0f * 255.0f));
        EXPECT_EQ(fiveLinks[size_t(k)].rangeMax, int((float(polygon) - 6.0f) / -6.0f * 255.0f));
    }
}

// 70 detail vertices on one edge: a profile of 16 points with both end vertices, as the model of
// the reduction rule (collect 63, sort, drop the flattest) gives.
TEST(TileStitching, LongDetailEdgesReduceToSixteenProfilePoints)
{
    TileBlobDescription tile = MakeGridTile(Quad(0));
    std::mt19937 random(105);
    std::uniform_real_distribution<float> height(-0.3f, 0.3f);
    std::string input = "A 0 0 0\nB 0 0 6\n";
    std::vector<Vector3f> detail;
    for (int k = 0; k < 70; ++k)
    {
        // Along edge 0 (x = 0, z from 0 to 6) in a shuffled order, each at its own height.
        const float z = 6.0f * float((k * 37) % 70 + 1) / 72.0f;
        detail.push_back(Vector3f(0.0f, height(random), z));
        char line[96];
        std::snprintf(line, sizeof(line), "P %.9g %.9g %.9g\n", detail.back().x, detail.back().y, detail.back().z);
        input += line;
    }
    tile.polygons[0].detailVertices = detail;
    tile.polygons[0].triangles = {{0, 1, 2}, {0, 2, 3}};
    TestMesh test;
    const PolygonRef ref = test.Add(WriteTileBlob(tile));
    ASSERT_NE(ref, 0u);
    Vector3f points[16];
    int count = 0;
    EXPECT_EQ(test.mesh.GetEdgeHeightProfile(*test.mesh.TileOfRef(ref), 0, 0, points, count, 16), kNavMeshStatusSuccess);
    const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/edge_profile_model.py", {}, input);
    std::istringstream lines(output);
    std::vector<Vector3f> expected;
    Vector3f v;
    while (lines >> v.x >> v.y >> v.z)
        expected.push_back(v);
    ASSERT_EQ(expected.size(), 16u) << output;
    ASSERT_EQ(count, 16);
    EXPECT_EQ(points[0], Vector3f(0, 0, 0));
    EXPECT_EQ(points[15], Vector3f(0, 0, 6));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(points[i], expected[size_t(i)]) << "point " << i;

    // A degenerate edge with detail vertices has no profile.
    TileBlobDescription thin = MakeGridTile(Quad(0));
    thin.vertices[1] = Vector3f(0.005f, 0.0f, 0.005f);
    thin.polygons[0].detailVertices = {Vector3f(0.002f, 0, 0.002f)};
    TestMesh degenerate;
    const PolygonRef thinRef = degenerate.Add(WriteTileBlob(thin));
    EXPECT_EQ(degenerate.mesh.GetEdgeHeightProfile(*degenerate.mesh.TileOfRef(thinRef), 0, 0, points, count, 16), kNavMeshStatusFailure);
    EXPECT_EQ(count, 0);
}

// The link structure against Detour's on the same grids: flat and gently sloped 3 × 3 grids of
// mixed divisions with holes, tiles added in the same order. For every polygon (matched by
// centroid) the ordered links: edge, side, range and the target polygon.
TEST(TileStitching, LinksEqualDetoursOnFlatAndSlopedGrids)
{
    struct Grid
    {
        const char* name;
        float slopeX, slopeZ;
        uint32_t seed;
    };
    const Grid grids[] = {
        {"flat", 0, 0, 1}, {"flat with holes", 0, 0, 2}, {"sloped in x", 0.03f, 0, 3}, {"sloped in x and z", 0.02f, -0.015f, 4}};
    for (const Grid& grid : grids)
    {
        std::mt19937 random(grid.seed);
        std::vector<GridTileShape> shapes;
        for (int index = 0; index < 9; ++index)
        {
            GridTileShape shape;
            shape.tileX = index % 3;
            shape.tileY = index / 3;
            shape.divisions = 1 + int(random() % 4);
            shape.slopeX = grid.slopeX;
            shape.slopeZ = grid.slopeZ;
            if (grid.seed == 2 && shape.divisions > 1)
                shape.holes = random() & ((uint64_t(1) << (shape.divisions * shape.divisions)) - 1) & 0x5A5A;
            if (shape.holes == (uint64_t(1) << (shape.divisions * shape.divisions)) - 1)
                shape.holes = 0;
            shapes.push_back(shape);
        }
        std::shuffle(shapes.begin(), shapes.end(), random);
        std::vector<DetourPolygonRecord> detour;
        ASSERT_TRUE(DetourGridLinks(shapes, 0.5f, detour)) << grid.name;
        TestMesh test;
        for (const GridTileShape& shape : shapes)
            ASSERT_NE(test.AddGrid(shape), 0u) << grid.name;
        auto centroid = [&](PolygonRef ref) {
            Vector3f vertices[6];
            const int n = test.mesh.GetPolygonShape(ref, vertices, nullptr, 0);
            Vector3f sum(0, 0, 0);
            for (int i = 0; i < n; ++i)
                sum += vertices[i];
            return sum * (1.0f / float(n));
        };
        auto near = [](const Vector3f& a, const float* b) {
            return std::fabs(a.x - b[0]) < 1e-3f && std::fabs(a.y - b[1]) < 1e-3f && std::fabs(a.z - b[2]) < 1e-3f;
        };
        size_t matched = 0, borderLinks = 0;
        for (const DetourPolygonRecord& polygon : detour)
        {
            const NavMeshTile* tile = test.mesh.FindTileAt(test.surface, polygon.tileX, polygon.tileY);
            ASSERT_NE(tile, nullptr);
            PolygonRef ours = 0;
            for (int p = 0; p < tile->header->polygonCount; ++p)
                if (near(centroid(test.mesh.TileBaseRef(tile) | PolygonRef(p)), polygon.centroid))
                    ours = test.mesh.TileBaseRef(tile) | PolygonRef(p);
            ASSERT_NE(ours, 0u) << grid.name;
            const std::vector<LinkRecord> links = LinksOf(test.mesh, ours);
            ASSERT_EQ(links.size(), polygon.links.size()) << grid.name << " tile " << polygon.tileX << "," << polygon.tileY;
            for (size_t k = 0; k < links.size(); ++k)
            {
                const DetourLinkRecord& expected = polygon.links[k];
                EXPECT_EQ(links[k].edge, expected.edge) << grid.name;
                EXPECT_EQ(links[k].side, expected.side) << grid.name;
                EXPECT_EQ(links[k].rangeMin, expected.rangeMin) << grid.name;
                EXPECT_EQ(links[k].rangeMax, expected.rangeMax) << grid.name;
                EXPECT_TRUE(near(centroid(links[k].target), expected.targetCentroid)) << grid.name;
                borderLinks += links[k].side != 0xFF ? 1 : 0;
            }
            ++matched;
        }
        size_t polygons = 0;
        for (const GridTileShape& shape : shapes)
            polygons += size_t(test.mesh.FindTileAt(test.surface, shape.tileX, shape.tileY)->header->polygonCount);
        EXPECT_EQ(matched, polygons) << grid.name;
        EXPECT_GT(borderLinks, 20u) << grid.name;
    }
}
} // namespace MORIX_TEST_LOCAL
