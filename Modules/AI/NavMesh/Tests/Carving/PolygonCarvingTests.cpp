// Cutting hulls out of a tile: rows on one polygon worked by hand and in closed form, the merge
// rules, and whole tiles through the carve job's steps: the carved area against Shapely's, the
// pieces convex and apart, new vertices on the detail surface, and the written blob accepted,
// stitched to its neighbour and walked across.
#include "Modules/AI/NavMesh/Carving/PolygonCarving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/NavMesh/Carving/CarvedTileWriter.h"
#include "Modules/AI/NavMesh/Carving/ObstaclePlanes.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/Queries/NavMeshPathQuery.h"
#include "Modules/AI/NavMesh/Tests/Support/CarvePipeline.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// A mesh of one square polygon [0, 4] x [0, 4], wound as tile polygons are.
CarveMesh SquareMesh(float tolerance = 0.001f)
{
    CarveMesh mesh;
    mesh.Init(tolerance);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 4), Vector3f(4, 0, 0)})
        mesh.AddVertex(v);
    // The corner count stays zero in this record. The count that matters is the last argument of
    // AddTilePoly, and the one before it is the index of the source polygon.
    NavMeshPolygon polygon{};
    // Corner k can name vertex k because the four positions are 4 apart, far beyond the weld
    // tolerance, and were added in this order.
    for (uint16_t k = 0; k < 4; ++k)
        polygon.vertices[k] = k;
    mesh.AddTilePoly(polygon, 0, 4);
    return mesh;
}

// An upright hull around the convex outline (wound as tile polygons), listing polygon 0.
CarveHull HullAround(const std::vector<Vector2f>& outline)
{
    CarveHull hull;
    const size_t n = outline.size();
    for (size_t i = 0; i < n; ++i)
    {
        // The outline is flat, so the second component of these points holds z. Neighbouring
        // points must differ, since the side is divided by its length.
        const Vector2f &p = outline[i], &q = outline[(i + 1) % n];
        const float dx = q.x - p.x, dz = q.y - p.y, length = std::sqrt(dx * dx + dz * dz);
        // Turns the side's direction a quarter so that it points out of an outline with the tile
        // winding. For Square(1, 1, 3, 3) the first side runs from (1, 1) to (1, 3), giving normal
        // (-1, 0, 0) and distance 1, so the inside is x >= 1. The opposite winding would turn the
        // planes inwards and leave no common inside.
        const Vector3f normal(-dz / length, 0, dx / length);
        hull.planes.push_back({normal, -(normal.x * p.x + normal.z * p.y)});
    }
    hull.polys.push_back(0);
    return hull;
}

// The corners go up in z first and then along x, the same winding as SquareMesh, as HullAround
// needs.
std::vector<Vector2f> Square(float x0, float z0, float x1, float z1) { return {{x0, z0}, {x0, z1}, {x1, z1}, {x1, z0}}; }

// The shoelace sum, signed so that the tile winding is positive: the square from 0 to 4 gives 32 /
// 2 = 16. A piece written in the opposite winding would count as negative and show up in the
// totals.
double Area(const CarveMesh& mesh, const CarvePoly& p)
{
    double twice = 0.0;
    for (int k = 0; k < p.vertexCount; ++k)
    {
        const Vector3f &a = mesh.vertices[p.vertices[k]], &b = mesh.vertices[p.vertices[(k + 1) % p.vertexCount]];
        twice += double(a.z) * b.x - double(a.x) * b.z;
    }
    return 0.5 * twice;
}

// Overlapping pieces are counted twice and missing ones not at all, so a match with the
// closed-form area speaks against both, unless they happen to cancel.
double TotalArea(const CarveMesh& mesh)
{
    double area = 0.0;
    for (const CarvePoly& p : mesh.polys)
        area += Area(mesh, p);
    return area;
}

// Checks the turn at each corner against the tile winding. The comparison is strict, so a straight
// corner or a repeated vertex fails as well as a reflex one.
bool Convex(const CarveMesh& mesh, const CarvePoly& p)
{
    for (int k = 0; k < p.vertexCount; ++k)
    {
        const Vector3f& a = mesh.vertices[p.vertices[(k + p.vertexCount - 1) % p.vertexCount]];
        const Vector3f& v = mesh.vertices[p.vertices[k]];
        const Vector3f& b = mesh.vertices[p.vertices[(k + 1) % p.vertexCount]];
        if ((v.z - a.z) * (b.x - a.x) - (v.x - a.x) * (b.z - a.z) <= 0.0f)
            return false;
    }
    return true;
}

TEST(PolygonCarving, AHullInTheMiddleLeavesARingOfConvexPieces)
{
    CarveMesh mesh = SquareMesh();
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    hulls.push_back(HullAround(Square(1, 1, 3, 3)));
    ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
    // The hull lies wholly inside the square, so exactly its own 2 by 2 area goes and 12 is left.
    EXPECT_NEAR(TotalArea(mesh), 16.0 - 4.0, 1e-5);
    EXPECT_GT(mesh.polys.size(), 1u);
    for (const CarvePoly& p : mesh.polys)
    {
        EXPECT_LE(p.vertexCount, 6);
        EXPECT_EQ(p.carved, 1);
        EXPECT_TRUE(Convex(mesh, p));
        Vector3f centre = Vector3f::zero;
        // The mean of the corners of a convex piece lies inside that piece. If it is not in the
        // hole, the piece is not one that should have been removed.
        for (int k = 0; k < p.vertexCount; ++k)
            centre += mesh.vertices[p.vertices[k]] / float(p.vertexCount);
        EXPECT_FALSE(centre.x > 1 && centre.x < 3 && centre.z > 1 && centre.z < 3) << "no piece inside the hull";
    }
    // Pieces remember which tile polygon they were cut from. The square is polygon 0, so each
    // entry has to say 0.
    for (int32_t source : mesh.polySource)
        EXPECT_EQ(source, 0);
}

TEST(PolygonCarving, CuttingACornerOffATriangleLeavesOneMergedPiece)
{
    CarveMesh mesh;
    mesh.Init(0.001f);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 4), Vector3f(4, 0, 0)})
        mesh.AddVertex(v);
    // The value initialization leaves vertices[0] at 0, so only the other two corners need
    // setting.
    NavMeshPolygon triangle{};
    triangle.vertices[1] = 1;
    triangle.vertices[2] = 2;
    mesh.AddTilePoly(triangle, 0, 3);
    dynamic_array<CarveHull> hulls(kMemTempAlloc);
    // The corner at the origin: x + z <= 1 (boxed in far away).
    hulls.push_back(HullAround({{-10, -10}, {-10, 11}, {11, -10}}));
    ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
    ASSERT_EQ(mesh.polys.size(), 1u) << "the convex remainder is one piece";
    // The cut takes the corner at the origin and leaves (0, 1), (0, 4), (4, 0) and (1, 0). The
    // pieces of the cut must therefore have been joined again, or there would be more than one
    // polygon.
    EXPECT_EQ(mesh.polys[0].vertexCount, 4);
    EXPECT_NEAR(TotalArea(mesh), 8.0 - 0.5, 1e-5);
}

TEST(PolygonCarving, RowsOfTheCutRules)
{
    // A hull touching the square's corner within the tolerance: a one-point clip; every side fans
    // to it, the zero-area triangles are dropped and the rest merges back into the square.
    {
        CarveMesh mesh = SquareMesh(0.001f);
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        // The hull starts 0.0005 beyond the square on both axes, which is half the tolerance of
        // 0.001, so the corner (4, 4) counts as lying on both of its near planes although nothing
        // overlaps.
        hulls.push_back(HullAround(Square(4.0005f, 4.0005f, 6, 6)));
        ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
        EXPECT_NEAR(TotalArea(mesh), 16.0, 1e-5);
        ASSERT_EQ(mesh.polys.size(), 1u);
        EXPECT_EQ(mesh.polys[0].vertexCount, 4);
    }
    // Two overlapping hulls: the second cuts the first one's pieces again.
    {
        CarveMesh mesh = SquareMesh();
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        hulls.push_back(HullAround(Square(1, 1, 2, 3)));
        hulls.push_back(HullAround(Square(1.5f, 1, 3, 3)));
        ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
        // The hulls cover 2 and 3 and share the strip from x 1.5 to 2, which is 1. The union is
        // therefore 4, and the shared part must not be taken off twice.
        EXPECT_NEAR(TotalArea(mesh), 16.0 - 4.0, 1e-5);
    }
    // A hull with a polygon list and no planes contains everything.
    {
        CarveMesh mesh = SquareMesh();
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        CarveHull& all = hulls.emplace_back();
        all.polys.push_back(0);
        // Removing the last polygon still counts as a change, so the call reports true with an
        // empty mesh.
        ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
        EXPECT_TRUE(mesh.polys.empty());
    }
    // A hull listing another polygon, and one with an empty list, cut nothing.
    {
        CarveMesh mesh = SquareMesh();
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        hulls.push_back(HullAround(Square(1, 1, 3, 3)));
        hulls[0].polys[0] = 7;
        // This hull has no planes either, like the one that swallowed the square above, but it
        // lists no polygon. The list decides what a hull may touch, and the planes only decide how
        // much of it goes.
        hulls.emplace_back();
        EXPECT_FALSE(CarveMeshWithHulls(mesh, hulls));
        EXPECT_EQ(mesh.polys.size(), 1u);
    }
    // A hull of 200 planes (past any small tag space): the square less the 200-gon, in closed form.
    // (A tolerance below the gon's sagitta: distances within it would count as on a plane.)
    {
        // The sagitta of a 200-gon of radius 1 is 1 - cos(pi / 200), about 0.00012. The default
        // tolerance of 0.001 is larger than that and would blur neighbouring sides together.
        CarveMesh mesh = SquareMesh(1e-6f);
        std::vector<Vector2f> gon;
        for (int k = 0; k < 200; ++k)
        {
            const double a = -2.0 * M_PI * k / 200.0; // clockwise seen with z up: the tile winding
            gon.push_back(Vector2f(float(2 + std::cos(a)), float(2 + std::sin(a))));
        }
        dynamic_array<CarveHull> hulls(kMemTempAlloc);
        hulls.push_back(HullAround(gon));
        ASSERT_TRUE(CarveMeshWithHulls(mesh, hulls));
        // A regular polygon of n corners and radius 1 has area n / 2 * sin(2 pi / n), here about
        // 3.1411, so about 12.859 of the square is left.
        const double polygon = 0.5 * 200 * std::sin(2 * M_PI / 200);
        EXPECT_NEAR(TotalArea(mesh), 16.0 - polygon, 1e-4);
        for (const CarvePoly& p : mesh.polys)
            EXPECT_LE(p.vertexCount, 6);
    }
}

CarveOutline Outline(std::initializer_list<Vector3f> points)
{
    CarveOutline out(kMemTempAlloc);
    for (const Vector3f& p : points)
        out.push_back(p);
    return out;
}

TEST(PolygonCarving, MergesOnlyWhatStaysConvexAndSmall)
{
    CarveOutline merged(kMemTempAlloc);
    // Both triangles use the side between (0, 0) and (1, 1), each running along it in the opposite
    // direction, as neighbours with the same winding do. Joining them drops two duplicate corners:
    // 3 + 3 - 2 = 4, the unit square.
    const CarveOutline left = Outline({Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1)});
    const CarveOutline right = Outline({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1, 0, 0)});
    ASSERT_TRUE(MergeConvexPolygons(merged, left, right));
    EXPECT_EQ(merged.size(), 4u);
    // The shared side differs in the last bit of one coordinate: no merge.
    const CarveOutline nudged = Outline({Vector3f(0, 0, 0), Vector3f(std::nextafter(1.0f, 2.0f), 0, 1), Vector3f(1, 0, 0)});
    // A shared side is recognized by exact equality of its end points and not by a tolerance, so
    // neighbouring pieces have to carry identical coordinates to be joined.
    EXPECT_FALSE(MergeConvexPolygons(merged, left, nudged));
    // A triangle and a quadrilateral: at most five corners.
    const CarveOutline quad = Outline({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)});
    EXPECT_FALSE(MergeConvexPolygons(merged, left, quad)) << "the joint at (1, 1) would be straight";
    // Here the outline bends at both ends of the shared side: from (0, 1) over (1, 1) to (1.5,
    // 0.6), and from (1, -0.5) over (0, 0) to (0, 1). All turns go the same way, so 3 + 4 - 2 = 5
    // corners remain.
    const CarveOutline fan = Outline({Vector3f(0, 0, 0), Vector3f(1, 0, 1), Vector3f(1.5f, 0, 0.6f), Vector3f(1, 0, -0.5f)});
    ASSERT_TRUE(MergeConvexPolygons(merged, left, fan));
    EXPECT_EQ(merged.size(), 5u);
    // Two hexagons: ten corners, never merged.
    CarveOutline a(kMemTempAlloc), b(kMemTempAlloc);
    for (int k = 0; k < 6; ++k)
    {
        const float angle = -float(k) * 1.0471976f;
        a.push_back(Vector3f(std::cos(angle), 0, std::sin(angle)));
    }
    // Opposite corners of a regular hexagon are negatives of each other, so moving it by a[0] +
    // a[1] puts b[0] on a[1] and b[1] on a[0], up to rounding. The two hexagons lie side by side
    // along that edge, and a join would have 6 + 6 - 2 = 10 corners.
    for (int k = 0; k < 6; ++k)
        b.push_back(Vector3f(a[(k + 3) % 6].x + 0.0f, 0, a[(k + 3) % 6].z) + Vector3f(a[0].x + a[1].x, 0, a[0].z + a[1].z));
    EXPECT_FALSE(MergeConvexPolygons(merged, a, b));
}

// A flat grid tile with obstacles standing on it, carved through the job's steps.
struct CarvedGrid
{
    // Kept after the carving so that a test can compare the written tile with the bytes it came
    // from.
    std::vector<uint8_t> source;
    // Owned by this object and released in the destructor with the kMemAI label. It stays null
    // unless CarveTile hands back a new tile, so the accessors below may be used only after a test
    // has seen kCarveChanged.
    uint8_t* blob = nullptr;
    uint32_t size = 0;
    CarveResult result = kCarveUnchanged;

    CarvedGrid(const GridTileShape& shape, const std::vector<CarveObstacleRecord>& obstacles, float tolerance = 0.001f)
        : source(WriteTileBlob(MakeGridTile(shape)))
    {
        // The agent is 2.0 high and 0.3 wide in radius. The test against the model rebuilds the
        // obstacle planes with the same two numbers, so they have to change together.
        result = CarveTile(source.data(), int(source.size()), obstacles.data(), int(obstacles.size()), 2.0f, 0.3f, tolerance, &blob, &size);
    }
    ~CarvedGrid()
    {
        if (blob != nullptr)
            MORIX_FREE(kMemAI, blob);
    }
    const NavMeshTileHeader& Header() const { return *reinterpret_cast<const NavMeshTileHeader*>(blob); }
    // Works out the section offsets from the counts in the header each time it is called, so the
    // pointers below always match the carved tile and not its source. They point into the blob and
    // end with this object.
    NavMeshTileLayout Layout() const
    {
        NavMeshTileLayout layout{};
        ComputeNavMeshTileLayout(Header(), layout);
        return layout;
    }
    const Vector3f* Vertices() const { return reinterpret_cast<const Vector3f*>(blob + Layout().vertices); }
    const NavMeshPolygon* Polygons() const { return reinterpret_cast<const NavMeshPolygon*>(blob + Layout().polygons); }
};

// Turns the box about the vertical axis only. The three axes stay perpendicular and of unit length
// for any angle, and an angle of 0 gives the world axes.
CarveObstacleRecord Box(const Vector3f& centre, const Vector3f& half, float angle)
{
    return {1,
            centre,
            {Vector3f(std::cos(angle), 0, std::sin(angle)), Vector3f(0, 1, 0), Vector3f(-std::sin(angle), 0, std::cos(angle))},
            half};
}

TEST(CarveTile, CarvedAreasPiecesAndOverlapsAgreeWithShapely)
{
    std::mt19937 random(454);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    GridTileShape shape;
    shape.divisions = 4;
    std::string input;
    int rounds = 0;
    for (int round = 0; round < 30; ++round)
    {
        std::vector<CarveObstacleRecord> obstacles;
        const int count = 1 + int(random() % 3);
        for (int i = 0; i < count; ++i)
        {
            // Centres stay between 1 and 5 on a tile that spans 0 to 6, so each obstacle has its
            // middle over the mesh. That is why each round can insist on kCarveChanged.
            const Vector3f centre(1 + unit(random) * 4, 0.3f, 1 + unit(random) * 4);
            if (random() % 2 == 0)
                obstacles.push_back(Box(centre, Vector3f(0.2f + unit(random) * 0.6f, 0.5f, 0.2f + unit(random) * 0.6f), unit(random) * 3));
            else
                obstacles.push_back({0,
                                     centre,
                                     {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)},
                                     Vector3f(0.2f + unit(random) * 0.5f, 1.0f, 0.2f + unit(random) * 0.5f)});
        }
        CarvedGrid carved(shape, obstacles);
        ASSERT_EQ(carved.result, kCarveChanged) << round;
        ASSERT_NE(carved.blob, nullptr);
        NavMeshTileLayout layout = carved.Layout();
        // The sections computed from the header must fill the blob exactly, with no bytes left
        // over.
        ASSERT_EQ(layout.size, carved.size);
        EXPECT_TRUE(ValidateNavMeshTileSections(carved.blob, carved.Header(), layout)) << round;
        // The footprints the model cuts: each obstacle's side planes from its samples.
        char buffer[64];
        input += "carved 0 0 6 6 " + std::to_string(obstacles.size());
        for (const CarveObstacleRecord& o : obstacles)
        {
            Vector3f points[34];
            const int n = SampleCarveObstacle(o, points);
            // Left at its defaults because the frame matters for the caps, and the loop below
            // keeps only side planes.
            ObstacleFrame frame;
            dynamic_array<CarvePlane> planes(kMemTempAlloc);
            // The centre is zero because the vertices of the written tile are compared in tile
            // coordinates.
            BuildObstaclePlanes(planes, frame, Vector3f::zero, points, n, 2.0f, 0.3f);
            std::vector<CarvePlane> sides;
            // Keeps the planes with a strictly horizontal normal. The model works in x and z only,
            // where a cap has no meaning.
            for (const CarvePlane& p : planes)
                if (p.normal.y == 0.0f && (p.normal.x != 0.0f || p.normal.z != 0.0f))
                    sides.push_back(p);
            input += " " + std::to_string(sides.size());
            for (const CarvePlane& p : sides)
            {
                // Nine significant digits bring a float back unchanged, so the model works on the
                // same planes and vertices as the carving.
                std::snprintf(buffer, sizeof(buffer), " %.9g %.9g %.9g", p.normal.x, p.normal.z, p.distance);
                input += buffer;
            }
        }
        const int polygons = carved.Header().polygonCount;
        input += " " + std::to_string(polygons);
        for (int p = 0; p < polygons; ++p)
        {
            const NavMeshPolygon& poly = carved.Polygons()[p];
            EXPECT_LE(poly.vertexCount, 6);
            input += " " + std::to_string(poly.vertexCount);
            for (int k = 0; k < poly.vertexCount; ++k)
            {
                const Vector3f& v = carved.Vertices()[poly.vertices[k]];
                std::snprintf(buffer, sizeof(buffer), " %.9g %.9g", v.x, v.z);
                input += buffer;
            }
        }
        input += "\n";
        ++rounds;
    }
    // All rounds go through one run of the script, which answers each with four values: the area
    // that should remain, the area of the pieces, the area they share and a flag for convexity.
    std::istringstream lines(RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/carve_model.py", {}, input));
    for (int round = 0; round < rounds; ++round)
    {
        double expected = 0, actual = 0, overlap = 0;
        int convex = 0;
        ASSERT_TRUE(lines >> expected >> actual >> overlap >> convex);
        // The tile covers 6 by 6 = 36, so this allows a ten-thousandth of it, or 0.0036.
        EXPECT_NEAR(actual, expected, 1e-4 * 36.0) << round;
        EXPECT_LT(overlap, 1e-6) << round;
        EXPECT_EQ(convex, 1) << round;
    }
}

TEST(CarveTile, NewVerticesLieOnTheDetailSurface)
{
    GridTileShape shape;
    shape.divisions = 3;
    shape.slopeX = 0.2f;
    shape.slopeZ = -0.1f;
    shape.cellHeight = 0.0001f;
    const TileBlobDescription description = MakeGridTile(shape);
    const std::vector<CarveObstacleRecord> obstacles = {Box(Vector3f(2.4f, 0.3f, 3.1f), Vector3f(0.5f, 2.0f, 0.4f), 0.4f)};
    CarvedGrid carved(shape, obstacles);
    ASSERT_EQ(carved.result, kCarveChanged);
    // The surface: the source detail triangles, evaluated in double.
    auto surface = [&](double x, double z, double& y) {
        // Looks through each source triangle in turn and takes the first that holds the point. `y`
        // is written only when one is found, so the caller has to test the result before using it.
        for (const TileBlobPolygon& p : description.polygons)
            for (const auto& t : p.triangles)
            {
                const Vector3f &a = description.vertices[p.vertices[t[0]]], &b = description.vertices[p.vertices[t[1]]],
                               &c = description.vertices[p.vertices[t[2]]];
                // Twice the signed area of the triangle. Dividing the partial areas by it makes
                // the weights positive inside for either winding, and at a itself u is 1. The
                // small negative margin accepts points on a shared edge that rounding puts just
                // outside.
                const double d = (double(b.z) - a.z) * (double(c.x) - a.x) - (double(b.x) - a.x) * (double(c.z) - a.z);
                const double u = ((double(b.z) - z) * (double(c.x) - x) - (double(b.x) - x) * (double(c.z) - z)) / d;
                const double v = ((double(c.z) - z) * (double(a.x) - x) - (double(c.x) - x) * (double(a.z) - z)) / d;
                const double w = 1 - u - v;
                if (u >= -1e-6 && v >= -1e-6 && w >= -1e-6)
                {
                    y = u * a.y + v * b.y + w * c.y;
                    return true;
                }
            }
        return false;
    };
    int checked = 0;
    for (int i = 0; i < carved.Header().vertexCount; ++i)
    {
        const Vector3f& v = carved.Vertices()[i];
        double y = 0;
        if (!surface(v.x, v.z, y))
            continue;
        EXPECT_NEAR(v.y, y, 1e-5) << i;
        ++checked;
    }
    // Vertices that miss the source triangles are passed over above, so this count ensures that at
    // least nine heights were really compared.
    EXPECT_GT(checked, 8);
}

TEST(CarveTile, TheWrittenTileKeepsItsHeaderMarksItsBorderAndIsWalkable)
{
    GridTileShape shape;
    shape.divisions = 3;
    // A box straddling the middle polygon's centre.
    const std::vector<CarveObstacleRecord> obstacles = {Box(Vector3f(3.0f, 0.3f, 3.0f), Vector3f(0.6f, 1.0f, 0.6f), 0.0f)};
    // With the radius of 0.3 the box reaches from 2.1 to 3.9 on both axes, while the middle
    // polygon of the 3 by 3 grid covers 2 to 4. The hole stays inside that one polygon and leaves
    // a rim 0.1 wide around it.
    CarvedGrid carved(shape, obstacles);
    ASSERT_EQ(carved.result, kCarveChanged);
    NavMeshTileHeader before;
    std::memcpy(&before, carved.source.data(), sizeof(before));
    const NavMeshTileHeader& after = carved.Header();
    // Starts from the source header and takes over only the fields that may differ. The byte
    // comparison below then covers the rest of the header without naming it.
    NavMeshTileHeader expected = before;
    expected.polygonCount = after.polygonCount;
    expected.vertexCount = after.vertexCount;
    expected.detailRangeCount = after.detailRangeCount;
    expected.detailVertexCount = after.detailVertexCount;
    expected.detailTriangleCount = after.detailTriangleCount;
    // The carved tile is written without a box tree, so its count has to be zero whatever the
    // source had.
    expected.boxTreeNodeCount = 0;
    EXPECT_EQ(std::memcmp(&expected, &after, sizeof(expected)), 0) << "only the six counts change";
    EXPECT_GT(after.polygonCount, before.polygonCount);

    // Sides on the tile's border carry their codes: maximum x runs to smaller z, and so on.
    int borders = 0;
    for (int p = 0; p < after.polygonCount; ++p)
    {
        const NavMeshPolygon& poly = carved.Polygons()[p];
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const Vector3f& a = carved.Vertices()[poly.vertices[k]];
            const Vector3f& b = carved.Vertices()[poly.vertices[(k + 1) % poly.vertexCount]];
            // The coordinates are compared exactly, because vertices on the border must keep their
            // position for the neighbouring tile to connect. The direction of z follows from the
            // winding and picks out the sides that run along the border.
            if (a.x == 6.0f && b.x == 6.0f && b.z < a.z)
            {
                EXPECT_EQ(poly.neighbours[k], 0x8000);
                ++borders;
            }
            if (a.x == 0.0f && b.x == 0.0f && b.z > a.z)
                EXPECT_EQ(poly.neighbours[k], 0x8004);
        }
        // The flags are derived from the area number as a single bit. The mask keeps the shift
        // below 32.
        EXPECT_EQ(poly.flags, 1u << (poly.area & 31));
    }
    // Counts the sides at maximum x, the border where the neighbour is attached below, so that the
    // checks in the loop cannot pass by never being reached.
    EXPECT_GT(borders, 0);

    // The carved tile enters a mesh beside its unchanged neighbour, links to it and is walked
    // around the hole.
    TestMesh mesh;
    // A copy, so that the mesh gets its own bytes and `carved` remains the owner of its blob.
    std::vector<uint8_t> bytes(carved.blob, carved.blob + carved.size);
    const PolygonRef base = mesh.Add(bytes);
    ASSERT_NE(base, 0u) << std::hex << mesh.lastStatus;
    GridTileShape right = shape;
    // One tile further along x, so this grid covers x from 6 to 12 and meets the carved tile at x
    // = 6. The goal at x = 9 lies in its middle.
    right.tileX = 1;
    ASSERT_NE(mesh.AddGrid(right), 0u);
    NavMeshPathQuery query;
    ASSERT_FALSE(NavMeshStatusFailed(query.SetupChecked(&mesh.mesh, 2048)));
    PathFilter filter;
    PolygonRef start = 0, goal = 0;
    Vector3f from, to;
    query.LocateNearestPolygon(Vector3f(3.0f, 0, 1.0f), Vector3f(0.2f, 1, 0.2f), filter, &start, &from);
    query.LocateNearestPolygon(Vector3f(9.0f, 0, 3.0f), Vector3f(0.2f, 1, 0.2f), filter, &goal, &to);
    ASSERT_NE(start, 0u);
    ASSERT_NE(goal, 0u);
    PolygonRef inHole = 0;
    Vector3f nearest;
    // The hole reaches 0.9 from this point in each direction and the search box only 0.05, so no
    // polygon can be in reach and the reference keeps its starting value of 0.
    query.LocateNearestPolygon(Vector3f(3.0f, 0, 3.0f), Vector3f(0.05f, 1, 0.05f), filter, &inHole, &nearest);
    EXPECT_EQ(inHole, 0u) << "the hole has no polygon";
    NavMeshStatus status = query.BeginPathSearch(start, goal, from, to, filter);
    // The search runs in slices of at most 1000 steps and has to be driven until it no longer
    // reports progress. Only then may EndPathSearch be asked for the length.
    while ((status & kNavMeshStatusInProgress) != 0)
        status = query.StepPathSearch(1000, nullptr);
    int length = 0;
    status = query.EndPathSearch(length);
    EXPECT_TRUE(NavMeshStatusSucceeded(status));
    // A search can succeed and still stop short of the goal, which it reports with the partial
    // bit. Success alone would not prove that the two tiles are linked.
    EXPECT_EQ(status & kNavMeshPartial, 0u) << "the far tile is reached";
    EXPECT_GT(length, 2);
}

TEST(CarveTile, ACarvedTriangleWithoutDetailGetsOneFanTriangle)
{
    // One carved triangle, no detail mesh: range (0, 0, 0, 1), triangle (0, 1, 2) with flags 21.
    CarveMesh mesh;
    mesh.Init(0.001f);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)})
        mesh.AddVertex(v);
    const uint16_t corners[3] = {0, 1, 2};
    mesh.AddCarvedPoly(corners, 3, 0);
    NavMeshTileHeader header{};
    // The layout computation further down is asserted to succeed on the written header, which
    // takes its identification from this source header, so both values must be the real ones.
    header.magic = int32_t(kNavMeshTileMagic);
    header.version = int32_t(kNavMeshTileVersion);
    header.boundsMin = Vector3f(-5, -1, -5);
    header.boundsMax = Vector3f(5, 1, 5);
    NavMeshPolygon sourcePolygon{};
    sourcePolygon.area = 3;
    const PolygonDetailRange sourceRange{};
    // The polygon's detail range is all zero and there are no detail arrays, so the writer has
    // nothing to copy and must make the triangle itself.
    const CarveSourceTile source{&header, &sourcePolygon, &sourceRange, nullptr, nullptr};
    const CarvedDetailMesh* none = nullptr;
    uint32_t size = 0;
    uint8_t* blob = WriteCarvedTile(size, mesh, &none, source, Vector3f(1, 2, 3));
    ASSERT_NE(blob, nullptr);
    // The header takes 72 bytes, then come three vertices of 12, one polygon of 32, one detail
    // range of 12 and one detail triangle of 8, which makes 160. There is no room for detail
    // vertices or a box tree.
    EXPECT_EQ(size, 72u + 3 * 12 + 32 + 12 + 8);
    NavMeshTileLayout layout{};
    ASSERT_TRUE(ComputeNavMeshTileLayout(*reinterpret_cast<NavMeshTileHeader*>(blob), layout));
    const auto* range = reinterpret_cast<const PolygonDetailRange*>(blob + layout.detailRanges);
    const auto* triangle = reinterpret_cast<const PolygonDetailTriangle*>(blob + layout.detailTriangles);
    EXPECT_EQ(range->triangleCount, 1);
    EXPECT_EQ(range->vertexCount, 0);
    EXPECT_EQ(triangle->indices[0], 0);
    EXPECT_EQ(triangle->indices[1], 1);
    EXPECT_EQ(triangle->indices[2], 2);
    EXPECT_EQ(triangle->extra, 21);
    const auto* polygon = reinterpret_cast<const NavMeshPolygon*>(blob + layout.polygons);
    // The area number 3 comes from the source polygon that the carved piece names, and the flags
    // are the bit for that area.
    EXPECT_EQ(polygon->flags, 1u << 3);
    // The mesh works relative to a centre, and the writer adds it back: (0, 0, 1) plus (1, 2, 3)
    // is (1, 2, 4).
    EXPECT_EQ(reinterpret_cast<const Vector3f*>(blob + layout.vertices)[1], Vector3f(1, 2, 4)) << "back in tile coordinates";
    MORIX_FREE(kMemAI, blob);
}

// The clean-up can weld away a corner of a polygon the carving did not cut; its source detail
// triangles would then index past it, so it gets the fan. One that keeps its corners keeps its
// source bytes.
TEST(CarveTile, AnUntouchedPolygonThatLostACornerGetsTheFan)
{
    CarveMesh mesh;
    mesh.Init(0.001f);
    for (const Vector3f& v : {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)})
        mesh.AddVertex(v);
    NavMeshPolygon quad{};
    quad.vertexCount = 4;
    for (uint16_t k = 0; k < 4; ++k)
        quad.vertices[k] = k;
    mesh.AddTilePoly(quad, 0, 3); // three of its four corners left
    mesh.AddTilePoly(quad, 1, 4);
    NavMeshTileHeader header{};
    header.magic = int32_t(kNavMeshTileMagic);
    header.version = int32_t(kNavMeshTileVersion);
    header.boundsMin = Vector3f(-5, -1, -5);
    header.boundsMax = Vector3f(5, 1, 5);
    // Both sources still have four corners. The writer can notice the loss only by comparing this
    // count with the one held in the mesh.
    const NavMeshPolygon sources[2] = {quad, quad};
    // Each source polygon has one detail vertex and four triangles reaching it (index 4).
    const PolygonDetailRange ranges[2] = {{0, 0, 1, 4}, {1, 4, 1, 4}};
    const Vector3f detailVertices[2] = {Vector3f(0.5f, 0, 0.5f), Vector3f(0.5f, 0, 0.5f)};
    PolygonDetailTriangle triangles[8];
    // Index 4 is the first number after the four corners and so means the detail vertex, with each
    // triangle joining it to one side. The last field holds the running number t, so the triangles
    // of the second polygon differ from those of the first and a copy from the wrong place would
    // be noticed.
    for (int t = 0; t < 8; ++t)
        triangles[t] = {{uint16_t(t % 4), uint16_t((t + 1) % 4), 4}, uint16_t(t)};
    const CarveSourceTile source{&header, sources, ranges, detailVertices, triangles};
    // Neither polygon brings a rebuilt detail mesh, so the writer has to choose between the source
    // triangles and the fan for each of them.
    const CarvedDetailMesh* none[2] = {nullptr, nullptr};
    uint32_t size = 0;
    uint8_t* blob = WriteCarvedTile(size, mesh, none, source, Vector3f::zero);
    ASSERT_NE(blob, nullptr);
    NavMeshTileHeader written;
    std::memcpy(&written, blob, sizeof(written));
    NavMeshTileLayout layout{};
    ASSERT_TRUE(ComputeNavMeshTileLayout(written, layout));
    EXPECT_TRUE(ValidateNavMeshTileSections(blob, written, layout));
    const auto* out = reinterpret_cast<const PolygonDetailRange*>(blob + layout.detailRanges);
    EXPECT_EQ(out[0].vertexCount, 0);
    EXPECT_EQ(out[0].triangleCount, 1) << "the fan of a triangle";
    EXPECT_EQ(out[1].vertexCount, 1);
    EXPECT_EQ(out[1].triangleCount, 4) << "the source bytes";
    // The base is read from the written range because the first polygon now takes up one triangle
    // instead of four, so the second one's triangles need not start where they did in the source.
    const auto* copied = reinterpret_cast<const PolygonDetailTriangle*>(blob + layout.detailTriangles) + out[1].triangleBase;
    EXPECT_EQ(std::memcmp(copied, triangles + 4, 4 * sizeof(PolygonDetailTriangle)), 0);
    MORIX_FREE(kMemAI, blob);
}
} // namespace MORIX_TEST_LOCAL
