// The triangle trees and the carve hulls of one obstacle over a small tile of square polygons:
// rows worked by hand, a brute-force check of the tree walk, and the hull outlines against
// SciPy's convex hull of the clipped detail triangles.
#include "Modules/AI/NavMesh/Carving/CarveHulls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"
#include "Modules/AI/NavMesh/Carving/TriangleTree.h"
#include "Modules/AI/Tests/Support/ModelText.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;

std::vector<std::string> CarveModel(const std::string& input)
{
    return test::ModelLines(std::string(MORIX_AI_FIXTURES) + "/carve_model.py", input);
}

TriangleTreeItem Item(float x0, float x1, int index) { return {Vector3f(x0, 0, 0), Vector3f(x1, 0.1f, 0.1f), index}; }

TEST(TriangleTree, SmallTreesHaveTheirShape)
{
    dynamic_array<TriangleTreeNode> nodes(kMemTempAlloc);
    TriangleTreeItem one[] = {Item(0, 1, 7)};
    BuildTriangleTree(nodes, one, 0, 1);
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].index, 7);

    nodes.clear();
    TriangleTreeItem two[] = {Item(2, 3, 1), Item(0, 1, 0)};
    BuildTriangleTree(nodes, two, 0, 2);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].index, -2);
    EXPECT_EQ(nodes[1].index, 0) << "sorted by centre along x";
    EXPECT_EQ(nodes[2].index, 1);
    EXPECT_EQ(nodes[0].boundsMin.x, 0.0f);
    EXPECT_EQ(nodes[0].boundsMax.x, 3.0f);

    nodes.clear();
    TriangleTreeItem three[] = {Item(4, 5, 2), Item(0, 1, 0), Item(2, 3, 1)};
    BuildTriangleTree(nodes, three, 0, 3);
    ASSERT_EQ(nodes.size(), 5u);
    EXPECT_EQ(nodes[0].index, -4);
    EXPECT_EQ(nodes[1].index, 0) << "the left subtree holds one item";
    EXPECT_EQ(nodes[2].index, -2) << "the right holds two";
    EXPECT_EQ(nodes[3].index, 1);
    EXPECT_EQ(nodes[4].index, 2);
}

// Walks the tree as the hull builder does: rejected inner nodes skip their subtree.
std::set<int> Walk(const dynamic_array<TriangleTreeNode>& nodes, const MinMaxAABB& box)
{
    std::set<int> found;
    for (size_t position = 0; position < nodes.size();)
    {
        const TriangleTreeNode& node = nodes[position];
        const bool meets = node.boundsMin.x <= box.m_Max.x && box.m_Min.x <= node.boundsMax.x && node.boundsMin.z <= box.m_Max.z &&
                           box.m_Min.z <= node.boundsMax.z;
        if (!meets)
        {
            position += node.index < 0 ? size_t(-node.index) : 1;
            continue;
        }
        ++position;
        if (node.index >= 0)
            found.insert(node.index);
    }
    return found;
}

TEST(TriangleTree, TheWalkFindsExactlyTheTrianglesWhoseBoxesMeetTheQuery)
{
    std::mt19937 random(53115);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int round = 0; round < 50; ++round)
    {
        std::vector<TriangleTreeItem> items;
        const int count = 1 + int(random() % 60);
        for (int i = 0; i < count; ++i)
        {
            const Vector3f lo(unit(random) * 10, unit(random) * 2, unit(random) * 10);
            items.push_back({lo, lo + Vector3f(unit(random), unit(random), unit(random)), i});
        }
        const std::vector<TriangleTreeItem> original = items;
        dynamic_array<TriangleTreeNode> nodes(kMemTempAlloc);
        BuildTriangleTree(nodes, items.data(), 0, count);
        EXPECT_EQ(nodes.size(), size_t(2 * count - 1));
        const Vector3f lo(unit(random) * 10, -5, unit(random) * 10);
        const MinMaxAABB box(lo, lo + Vector3f(unit(random) * 3, 0.0f, unit(random) * 3));
        std::set<int> expected;
        for (const TriangleTreeItem& item : original)
            if (item.boundsMin.x <= box.m_Max.x && box.m_Min.x <= item.boundsMax.x && item.boundsMin.z <= box.m_Max.z &&
                box.m_Min.z <= item.boundsMax.z)
                expected.insert(item.index);
        EXPECT_EQ(Walk(nodes, box), expected) << round;
    }
}

// A tile of square polygons one unit wide, each divided into a grid of detail triangles on the
// surface y = height(x, z), neighbours linked across shared sides.
struct TestTile
{
    int columns, rows, divisions;
    Vector3f centre;
    CarveTileGeometry geometry;
    NavMeshTileHeader header{};
    std::vector<NavMeshPolygon> polygons;

    template<class Height>
    TestTile(int c, int r, int d, Height height) : columns(c)
                                                 , rows(r)
                                                 , divisions(d)
    {
        header.polygonCount = c * r;
        header.boundsMin = Vector3f(0, -1, 0);
        header.boundsMax = Vector3f(float(c), 1, float(r));
        centre = (header.boundsMin + header.boundsMax) * 0.5f;
        for (int pz = 0; pz < r; ++pz)
            for (int px = 0; px < c; ++px)
                AddPolygon(px, pz, height);
    }

    template<class Height>
    void AddPolygon(int px, int pz, Height height)
    {
        CarvePolyRange range{int32_t(geometry.vertices.size()), 0, int32_t(geometry.triangles.size() / 4), 0, 0, 0};
        const int d = divisions;
        auto vertex = [&](int i, int j) {
            const float x = float(px) + float(i) / float(d), z = float(pz) + float(j) / float(d);
            return Vector3f(x, height(x, z), z) - centre;
        };
        // The four corners first, then the grid's other points.
        const int corners[4][2] = {{0, 0}, {0, d}, {d, d}, {d, 0}};
        std::vector<int> index((d + 1) * (d + 1), -1);
        int next = 0;
        for (const auto& c : corners)
        {
            index[c[1] * (d + 1) + c[0]] = next++;
            geometry.vertices.push_back(vertex(c[0], c[1]));
        }
        for (int j = 0; j <= d; ++j)
            for (int i = 0; i <= d; ++i)
                if (index[j * (d + 1) + i] < 0)
                {
                    index[j * (d + 1) + i] = next++;
                    geometry.vertices.push_back(vertex(i, j));
                }
        range.vertexCount = next;
        // Four values a triangle: three indices and one the carving does not read.
        for (int j = 0; j < d; ++j)
            for (int i = 0; i < d; ++i)
            {
                const int a = index[j * (d + 1) + i], b = index[j * (d + 1) + i + 1], c = index[(j + 1) * (d + 1) + i + 1],
                          e = index[(j + 1) * (d + 1) + i];
                for (int t : {a, e, c, 0, a, c, b, 0})
                    geometry.triangles.push_back(uint16_t(t));
            }
        range.triangleCount = 2 * d * d;
        if (range.triangleCount > 6)
        {
            std::vector<TriangleTreeItem> items;
            for (int t = 0; t < range.triangleCount; ++t)
            {
                const uint16_t* tri = &geometry.triangles[size_t(range.triangleBase + t) * 4];
                Vector3f lo = geometry.vertices[range.vertexBase + tri[0]], hi = lo;
                for (int k = 1; k < 3; ++k)
                {
                    lo = Min(lo, geometry.vertices[range.vertexBase + tri[k]]);
                    hi = Max(hi, geometry.vertices[range.vertexBase + tri[k]]);
                }
                items.push_back({lo, hi, t});
            }
            range.treeNodeBase = int32_t(geometry.treeNodes.size());
            BuildTriangleTree(geometry.treeNodes, items.data(), 0, int(items.size()));
            range.treeNodeCount = int32_t(geometry.treeNodes.size()) - range.treeNodeBase;
        }
        geometry.ranges.push_back(range);
        NavMeshPolygon polygon{};
        polygon.vertexCount = 4;
        // Edges: (0,0)-(0,1) faces x - 1, (0,1)-(1,1) faces z + 1, (1,1)-(1,0) faces x + 1, (1,0)-(0,0) faces z - 1.
        const int self = pz * columns + px;
        polygon.neighbours[0] = px > 0 ? uint16_t(self - 1 + 1) : uint16_t(0x8000);
        polygon.neighbours[1] = pz + 1 < rows ? uint16_t(self + columns + 1) : uint16_t(0x8000);
        polygon.neighbours[2] = px + 1 < columns ? uint16_t(self + 1 + 1) : uint16_t(0x8000);
        polygon.neighbours[3] = pz > 0 ? uint16_t(self - columns + 1) : uint16_t(0x8000);
        polygons.push_back(polygon);
    }

    void Unlink(int a, int b)
    {
        for (int p : {a, b})
            for (uint16_t& code : polygons[size_t(p)].neighbours)
                if (code == uint16_t((p == a ? b : a) + 1))
                    code = 0;
    }
};

struct Carver
{
    dynamic_array<CarvePlane> planes{kMemTempAlloc};
    MinMaxAABB box;
    dynamic_array<CarveHull> hulls{kMemTempAlloc};

    // An upright box obstacle of half-size half at centre (surface space), for an agent of
    // radius r and height h, as the carve job prepares it.
    bool Carve(const TestTile& tile, const Vector3f& centre, const Vector3f& half, float r, float h, float tolerance)
    {
        ObstacleFrame frame;
        for (int k = 0; k < 3; ++k)
            frame.halfSize[k] = half[k];
        frame.boundsMin = centre - half;
        frame.boundsMax = centre + half;
        Vector3f points[8];
        for (int c = 0; c < 8; ++c)
            points[c] = Vector3f(c & 1 ? frame.boundsMax.x : frame.boundsMin.x, c & 2 ? frame.boundsMax.y : frame.boundsMin.y,
                                 c & 4 ? frame.boundsMax.z : frame.boundsMin.z) -
                        tile.centre;
        if (!BuildObstaclePlanes(planes, frame, tile.centre, points, 8, h, r))
            return false;
        box = MinMaxAABB(frame.boundsMin - tile.centre - Vector3f(1.415f * r, 1.415f * h, 1.415f * r),
                         frame.boundsMax - tile.centre + Vector3f(1.415f * r, 0, 1.415f * r));
        hulls.clear();
        return BuildTileCarveHulls(hulls, planes, box, tile.geometry, tile.header, tile.polygons.data(), tolerance, tile.centre);
    }
};

auto Flat = [](float, float) { return 0.0f; };

TEST(CarveHulls, RowsOfTheTouchAndPatchRules)
{
    TestTile tile(6, 6, 4, Flat);
    Carver carver;
    // A box outside the tile touches nothing.
    EXPECT_FALSE(carver.Carve(tile, Vector3f(20, 0, 20), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 0.01f));
    EXPECT_TRUE(carver.hulls.empty());

    // One patch over the polygons around (3, 3); its outline is the obstacle's square grown by r.
    ASSERT_TRUE(carver.Carve(tile, Vector3f(3, 0, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 0.01f));
    ASSERT_EQ(carver.hulls.size(), 1u);
    EXPECT_EQ(carver.hulls[0].planes.size(), 4u);
    for (int polygon : carver.hulls[0].polys)
    {
        const int px = polygon % 6, pz = polygon / 6;
        EXPECT_TRUE(px >= 2 && px <= 3 && pz >= 2 && pz <= 3) << "only polygons the prism reaches: " << polygon;
    }
    EXPECT_EQ(carver.hulls[0].polys.size(), 4u);

    // Break the links around polygon (2, 2): it becomes a patch of its own.
    TestTile split(6, 6, 4, Flat);
    split.Unlink(14, 15);
    split.Unlink(14, 20);
    ASSERT_TRUE(carver.Carve(split, Vector3f(3, 0, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 0.01f));
    ASSERT_EQ(carver.hulls.size(), 2u);
    EXPECT_EQ(carver.hulls[0].polys.size(), 1u);
    EXPECT_EQ(carver.hulls[0].polys[0], 14);
    EXPECT_EQ(carver.hulls[1].polys.size(), 3u);

    // Hovering higher than the agent is tall: nothing is cut.
    const bool touched = carver.Carve(tile, Vector3f(3, 2.6f, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 0.01f);
    for (const CarveHull& hull : carver.hulls)
        EXPECT_TRUE(hull.polys.empty());
    (void)touched;
    // Within reach of the agent's height: cut.
    ASSERT_TRUE(carver.Carve(tile, Vector3f(3, 1.4f, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 0.01f));
    EXPECT_FALSE(carver.hulls[0].polys.empty());
}

TEST(CarveHulls, APolygonWhoseTrianglesStayOutsideThePrismIsDropped)
{
    TestTile tile(6, 6, 4, Flat);
    Carver carver;
    // The box, widened by 1.415 r, reaches polygon (4, 3)'s box at x = 4; the prism, widened by r
    // only, stops short of it.
    ASSERT_TRUE(carver.Carve(tile, Vector3f(3.3f, 0, 3.5f), Vector3f(0.45f, 0.5f, 0.2f), 0.2f, 1.0f, 0.01f));
    ASSERT_EQ(carver.hulls.size(), 1u);
    const dynamic_array<int32_t>& polys = carver.hulls[0].polys;
    EXPECT_EQ(std::count(polys.begin(), polys.end(), 3 * 6 + 4), 0) << "the polygon the prism misses is not cut";
    EXPECT_EQ(std::count(polys.begin(), polys.end(), 3 * 6 + 3), 1);
}

TEST(CarveHulls, AnOutlineAlongTheTileBorderIsNotSimplified)
{
    // A tolerance wider than the outline's corners stand from their neighbours' diagonal: away
    // from the border the square outline is simplified below three points and cuts nothing.
    TestTile tile(6, 6, 4, Flat);
    Carver carver;
    ASSERT_TRUE(carver.Carve(tile, Vector3f(3, 0, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 1.0f));
    ASSERT_EQ(carver.hulls.size(), 1u);
    EXPECT_TRUE(carver.hulls[0].polys.empty()) << "simplified away from the border";
    // The same obstacle over the tile's lower x border: its outline's box touches the border.
    ASSERT_TRUE(carver.Carve(tile, Vector3f(0.2f, 0, 3), Vector3f(0.5f, 0.5f, 0.5f), 0.2f, 1.0f, 1.0f));
    ASSERT_EQ(carver.hulls.size(), 1u);
    EXPECT_EQ(carver.hulls[0].planes.size(), 4u) << "kept along the border";
    EXPECT_FALSE(carver.hulls[0].polys.empty());
}

// Each hull's outline is the convex hull of the obstacle-clipped detail triangles of its patch.
TEST(CarveHulls, OutlinesAreTheConvexHullOfTheClippedSurface)
{
    TestTile tile(5, 5, 4, [](float x, float z) { return 0.3f * x - 0.2f * z + 0.1f * std::sin(3 * x); });
    std::mt19937 random(1150);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    Carver carver;
    std::string input;
    std::vector<std::vector<CarvePlane>> outlines;
    for (int i = 0; i < 40; ++i)
    {
        const Vector3f centre(0.5f + unit(random) * 4, unit(random) * 2 - 0.5f, 0.5f + unit(random) * 4);
        const Vector3f half(0.2f + unit(random) * 0.6f, 0.2f + unit(random), 0.2f + unit(random) * 0.6f);
        if (!carver.Carve(tile, centre, half, 0.25f, 1.0f, 0.0f))
            continue;
        for (const CarveHull& hull : carver.hulls)
        {
            if (hull.polys.empty())
                continue;
            // The points: every triangle of the patch's polygons clipped by the obstacle's prism.
            std::vector<Vector2f> points;
            dynamic_array<Vector3f> polygon(kMemTempAlloc);
            for (int32_t p : hull.polys)
            {
                const CarvePolyRange& range = tile.geometry.ranges[size_t(p)];
                for (int t = 0; t < range.triangleCount; ++t)
                {
                    polygon.clear();
                    for (int k = 0; k < 3; ++k)
                        polygon.push_back(
                            tile.geometry.vertices[range.vertexBase + tile.geometry.triangles[size_t(range.triangleBase + t) * 4 + k]]);
                    ClipPolygonByPlanes(polygon, carver.planes, polygon);
                    for (const Vector3f& v : polygon)
                        points.push_back(Vector2f(v.x, v.z));
                }
            }
            input += "hull " + std::to_string(points.size());
            char buffer[48];
            for (const Vector2f& q : points)
            {
                std::snprintf(buffer, sizeof(buffer), " %.9g %.9g", q.x, q.y);
                input += buffer;
            }
            input += "\n";
            std::vector<CarvePlane> sides(hull.planes.begin(), hull.planes.end());
            outlines.push_back(sides);
        }
    }
    ASSERT_GT(outlines.size(), 20u);
    const std::vector<std::string> expected = CarveModel(input);
    ASSERT_EQ(expected.size(), outlines.size());
    for (size_t i = 0; i < outlines.size(); ++i)
    {
        std::istringstream fields(expected[i]);
        size_t count = 0;
        fields >> count;
        std::vector<Vector2f> want(count);
        for (Vector2f& q : want)
            fields >> q.x >> q.y;
        // The same convex polygon: every SciPy vertex lies inside every side and on one of them,
        // and every side supports SciPy's hull at one of its vertices at least. (Corners the
        // outline keeps where its points are collinear within rounding split a side in two.)
        auto offset = [](const CarvePlane& side, const Vector2f& q) { return side.normal.x * q.x + side.normal.z * q.y + side.distance; };
        for (const Vector2f& q : want)
        {
            float onSide = INFINITY;
            for (const CarvePlane& side : outlines[i])
            {
                EXPECT_LT(offset(side, q), 1e-4f) << i;
                onSide = std::min(onSide, std::fabs(offset(side, q)));
            }
            EXPECT_LT(onSide, 1e-4f) << i;
        }
        for (const CarvePlane& side : outlines[i])
        {
            float supported = INFINITY;
            for (const Vector2f& q : want)
                supported = std::min(supported, std::fabs(offset(side, q)));
            EXPECT_LT(supported, 1e-4f) << i;
        }
        EXPECT_GE(outlines[i].size(), want.size()) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
