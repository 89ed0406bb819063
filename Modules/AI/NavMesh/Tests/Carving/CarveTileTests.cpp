// The tile cut as the carving jobs run it, on tiles of the tests' blob writer placed in the world
// by a turned and moved surface: the status rows, the capsule's samples against NumPy, the area
// left against Shapely's mitred footprints, the border codes of a cut along the tile's side, the
// height rules, and blobs that are short, damaged or cannot be stored.
#include "Modules/AI/NavMesh/Carving/CarveTile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/AI/Geometry/ObstacleShapes.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Every cut in these tests runs with these three values. kQuantum comes to 0.0078125, a power of
// two and so exact in floats. kRadius is also the growth the expected footprints are worked out
// with, so changing it moves the hand-computed limits further down.
constexpr float kHeight = 2.0f;
constexpr float kRadius = 0.3f;
constexpr float kQuantum = 0.5f / 64.0f;

// Where the tile's surface stands: turned 30 degrees about y and moved.
struct Pose
{
    Vector3f position{10.0f, 2.0f, -5.0f};
    // A quaternion holds the sine and cosine of half the angle: 0.2617994 rad is 15 degrees, which
    // gives the turn of 30.
    Quaternionf rotation = Quaternionf(0, std::sin(0.2617994f), 0, std::cos(0.2617994f));
};

Vector3f Rotate(const Quaternionf& q, const Vector3f& v) { return RotateVectorByQuat(q, v); }

// A shape given in the surface's space (turned by angle about its y axis) as the obstacle hands
// it over in the world.
CarveShape WorldShape(int32_t shapeValue, const Vector3f& centre, const Vector3f& extents, float angle, const Pose& pose = Pose())
{
    CarveShape shape;
    shape.shape = shapeValue;
    // The centre is a point, so it is turned and then moved; the axes below are directions and are
    // only turned. Extents are measured along the shape's own axes and stay as given.
    shape.center = Rotate(pose.rotation, centre) + pose.position;
    shape.extents = extents;
    // The three axes stay perpendicular unit vectors at any angle. A quarter turn sends x to (0,
    // 0, 1) and z to (-1, 0, 0). The footprint test hands this same angle to its Python model, so
    // both must turn in the same sense.
    shape.axisX = Rotate(pose.rotation, Vector3f(std::cos(angle), 0, std::sin(angle)));
    shape.axisY = Rotate(pose.rotation, Vector3f(0, 1, 0));
    shape.axisZ = Rotate(pose.rotation, Vector3f(-std::sin(angle), 0, std::cos(angle)));
    // The world bounds follow from the turned axes, so the axes must be set before this. Any value
    // other than 0 takes the box bounds.
    const Vector3f half = shapeValue == 0 ? CapsuleWorldExtents(extents, shape.axisX, shape.axisY, shape.axisZ)
                                          : BoxWorldExtents(extents, shape.axisX, shape.axisY, shape.axisZ);
    shape.boundsMin = shape.center - half;
    shape.boundsMax = shape.center + half;
    return shape;
}

// One flat grid tile of 6 x 6 cut by shapes.
struct Cut
{
    std::vector<uint8_t> source;
    uint8_t* blob = nullptr;
    int32_t size = 0;
    CarveTileStatus status = kCarveTileFailed;

    // Runs the cut at once, so a test only has to read the results. Bytes that are not empty
    // replace the grid tile, and divisions then has no effect.
    Cut(const std::vector<CarveShape>& shapes, int divisions = 4, std::vector<uint8_t> bytes = {})
    {
        GridTileShape grid;
        grid.divisions = divisions;
        source = bytes.empty() ? WriteTileBlob(MakeGridTile(grid)) : std::move(bytes);
        // Must be the same pose that WorldShape takes by default. With another one the shapes
        // would meet the tile somewhere other than the surface coordinates the tests give.
        const Pose pose;
        status = CarveTile(&blob, &size, source.data(), int32_t(source.size()), shapes.data(), int32_t(shapes.size()), kHeight, kRadius,
                           kQuantum, pose.position, pose.rotation);
    }
    // The blob that CarveTile hands back belongs to the caller and is freed under kMemAI here. It
    // is null when nothing was cut, when the cut failed, and when the whole tile was cut away.
    ~Cut()
    {
        if (blob != nullptr)
            MORIX_FREE(kMemAI, blob);
    }
    // This and the three readers below look straight into the blob, so they need it to be
    // non-null. A tile cut away whole also reports kCarveTileCarved, but with a null blob.
    const NavMeshTileHeader& Header() const { return *reinterpret_cast<const NavMeshTileHeader*>(blob); }
    NavMeshTileLayout Layout() const
    {
        // Worked out from the header's counts on each call; the section offsets it holds are in
        // bytes from the start of the blob.
        NavMeshTileLayout layout{};
        ComputeNavMeshTileLayout(Header(), layout);
        return layout;
    }
    // Positions come back in the surface's own space, from 0 to 6 in x and z, although the shapes
    // went in as world coordinates.
    const Vector3f* Vertices() const { return reinterpret_cast<const Vector3f*>(blob + Layout().vertices); }
    const NavMeshPolygon* Polygons() const { return reinterpret_cast<const NavMeshPolygon*>(blob + Layout().polygons); }
};

// Each damaged blob is a copy of the good one with a single thing changed, so a failing row points
// at one check.
TEST(CarveTileJob, StatusRows)
{
    GridTileShape grid;
    const std::vector<uint8_t> good = WriteTileBlob(MakeGridTile(grid));
    std::vector<uint8_t> version15 = good;
    const int32_t fifteen = 15;
    // The version is the four-byte integer at byte 4, right after the magic.
    std::memcpy(version15.data() + 4, &fifteen, 4);
    std::vector<uint8_t> magic = good;
    // Flipping all the bits of a byte gives a different value whatever it was before.
    magic[0] ^= 0xFF;
    // The header is left as it was, so its counts ask for four bytes more than the length passed
    // in.
    std::vector<uint8_t> shortened(good.begin(), good.end() - 4);
    // The first polygon's first vertex past the tile's vertices.
    std::vector<uint8_t> badIndex = good;
    NavMeshTileHeader header;
    std::memcpy(&header, good.data(), sizeof(header));
    NavMeshTileLayout layout{};
    ASSERT_TRUE(ComputeNavMeshTileLayout(header, layout));
    // Valid indices end at vertexCount - 1. This one is written over the first two bytes of the
    // polygon section, where the first polygon's vertex list begins.
    const uint16_t past = uint16_t(header.vertexCount + 3);
    std::memcpy(badIndex.data() + layout.polygons, &past, 2);

    const CarveShape box = WorldShape(1, Vector3f(3, 0.3f, 3), Vector3f(0.5f, 1, 0.5f), 0);
    // With the radius added this box covers x 29.2 to 30.8, far from a tile that ends at 6.
    const CarveShape far = WorldShape(1, Vector3f(30, 0.3f, 3), Vector3f(0.5f, 1, 0.5f), 0);
    CarveShape unknown = box;
    // Position, axes and bounds remain those of the box that does cut, so only the shape value can
    // make this row's result differ.
    unknown.shape = 7;
    struct Row
    {
        const char* name;
        const std::vector<uint8_t>* blob;
        std::vector<CarveShape> shapes;
        CarveTileStatus status;
        // Rows that leave the quantum out get the normal one; only the last two set it.
        float quantum = kQuantum;
    };
    // The first row passes a null blob and still expects a restore: an empty shape list is decided
    // before the blob is checked. A blob that is damaged, on the other hand, fails even though the
    // box would cut it.
    const Row rows[] = {
        {"no shapes, no blob read", nullptr, {}, kCarveTileRestore},
        {"version 15", &version15, {box}, kCarveTileFailed},
        {"another magic", &magic, {box}, kCarveTileFailed},
        {"four bytes short of its counts", &shortened, {box}, kCarveTileFailed},
        {"a vertex index past the vertices", &badIndex, {box}, kCarveTileFailed},
        {"a shape value the carver does not cut", &good, {unknown}, kCarveTileRestore},
        {"a box that meets no polygon", &good, {far}, kCarveTileRestore},
        {"a box standing on the tile", &good, {box}, kCarveTileCarved},
        {"a cell size of 0 in the settings", &good, {box}, kCarveTileRestore, 0.0f},
        {"a cell size that is not a number", &good, {box}, kCarveTileRestore, std::nanf("")},
    };
    const Pose pose;
    for (const Row& row : rows)
    {
        // The pointer starts out non-null, so a row that expects null passes only if CarveTile
        // wrote to it.
        uint8_t* out = reinterpret_cast<uint8_t*>(&header); // cleared first
        int32_t size = -1;
        const uint8_t* bytes = row.blob != nullptr ? row.blob->data() : nullptr;
        const int32_t length = row.blob != nullptr ? int32_t(row.blob->size()) : 0;
        const CarveTileStatus status = CarveTile(&out, &size, bytes, length, row.shapes.data(), int32_t(row.shapes.size()), kHeight,
                                                 kRadius, row.quantum, pose.position, pose.rotation);
        EXPECT_EQ(status, row.status) << row.name;
        // Holds for these rows because none of them cuts the whole tile away.
        EXPECT_EQ(out != nullptr, row.status == kCarveTileCarved) << row.name;
        EXPECT_EQ(size > 0, row.status == kCarveTileCarved) << row.name;
        if (out != nullptr)
            MORIX_FREE(kMemAI, out);
    }
}

TEST(CarveTileJob, ACapsuleIsSampledInto34PointsAsNumPyPlacesThem)
{
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    // The second capsule takes its radius from z, the larger of x and z. The third has a radius of
    // 1 but a half height of only 0.5, which leaves no straight part between its caps.
    const Vector3f extents[] = {Vector3f(0.5f, 1, 0.5f), Vector3f(0.3f, 2, 0.7f), Vector3f(1, 0.5f, 0.2f)};
    std::string input;
    for (const Vector3f& e : extents)
    {
        char line[96];
        // Nine significant digits carry a float through text unchanged, so the model works on
        // exactly the same numbers.
        std::snprintf(line, sizeof(line), "samples %.9g %.9g %.9g\n", e.x, e.y, e.z);
        input += line;
    }
    // One stream holds the points of all three capsules, so the loop below must go through the
    // extents in the order they were written.
    std::istringstream answer(RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/carve_tile_model.py", {}, input));
    for (const Vector3f& e : extents)
    {
        Vector3f points[34];
        ASSERT_EQ(SampleCarveShape(0, Vector3f::zero, axes, e, points), 34);
        for (int i = 0; i < 34; ++i)
        {
            Vector3f expected;
            ASSERT_TRUE(answer >> expected.x >> expected.y >> expected.z);
            EXPECT_NEAR(points[i].x, expected.x, 2e-6f) << i;
            EXPECT_NEAR(points[i].y, expected.y, 2e-6f) << i;
            EXPECT_NEAR(points[i].z, expected.z, 2e-6f) << i;
        }
    }
    // The rows of (0.5, 1, 0.5): rings 0.5411961 at +-0.5 and 0.3826834 at +-0.8826834, poles
    // +-1.0411961.
    Vector3f points[34];
    // The rings circumscribe the round shape: 0.5411961 is 0.5 / cos(22.5 degrees), and 0.3826834
    // is that times cos(45 degrees). The straight part ends at 1 - 0.5 = 0.5, so the upper ring
    // lies at 0.5 + 0.3826834 and the pole at 0.5 + 0.5411961, a little beyond the capsule's own
    // end at 1.
    SampleCarveShape(0, Vector3f::zero, axes, extents[0], points);
    EXPECT_NEAR(points[0].x, 0.5411961f, 1e-6f);
    EXPECT_NEAR(points[0].y, -0.5f, 1e-6f);
    EXPECT_NEAR(points[3].x, 0.3826834f, 1e-6f);
    EXPECT_NEAR(points[3].y, 0.8826834f, 1e-6f);
    EXPECT_NEAR(points[32].y, -1.0411961f, 1e-6f);
    EXPECT_NEAR(points[33].y, 1.0411961f, 1e-6f);
    // Box corners by bit order.
    ASSERT_EQ(SampleCarveShape(1, Vector3f(1, 2, 3), axes, Vector3f(0.1f, 0.2f, 0.3f), points), 8);
    // Index 5 is binary 101: bit 0 adds the x extent, the clear bit 1 subtracts the y extent, and
    // bit 2 adds the z extent.
    EXPECT_EQ(points[5], Vector3f(1.1f, 1.8f, 3.3f));
    // A shape value that is neither capsule nor box gives no points, in line with the restore that
    // shape 7 gets in StatusRows.
    EXPECT_EQ(SampleCarveShape(4, Vector3f::zero, axes, extents[0], points), 0);
}

TEST(CarveTileJob, TheAreaLeftIsTheTileLessTheMitredFootprintsOfBoxesAndCapsulesAsShapelyHasIt)
{
    std::mt19937 random(465);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::string input;
    int rounds = 0;
    for (int round = 0; round < 24; ++round)
    {
        std::vector<CarveShape> shapes;
        const int count = 1 + int(random() % 3);
        char buffer[96];
        std::string boxes;
        for (int i = 0; i < count; ++i)
        {
            // Every other round has capsules (radius the larger of x and z, 1 high) among its boxes.
            const int32_t shapeValue = round % 2 == 1 && random() % 2 == 0 ? 0 : 1;
            // Centres lie between 0.8 and 5.2 and half sizes reach 0.8. With the radius of 0.3 a
            // footprint can therefore pass the tile's side, as far as -0.3 even unturned, and the
            // model has to clip it to the tile.
            Vector3f centre(0.8f + unit(random) * 4.4f, 0.3f, 0.8f + unit(random) * 4.4f);
            Vector3f half(0.2f + unit(random) * 0.6f, 0.5f, 0.2f + unit(random) * 0.6f);
            const float angle = round % 3 == 0 ? 0.0f : unit(random) * 3.0f;
            if (shapeValue == 0)
            {
                // The capsule then spans y -0.2 to 1.8 and the boxes -0.2 to 0.8, so both kinds
                // start just below the floor.
                half.y = 1.0f;
                centre.y = 0.8f;
            }
            shapes.push_back(WorldShape(shapeValue, centre, half, angle));
            // Only the plan view is sent: the heights are left out because each shape here reaches
            // the floor.
            std::snprintf(buffer, sizeof(buffer), " %d %.9g %.9g %.9g %.9g %.9g", shapeValue, centre.x, centre.z, half.x, half.z, angle);
            boxes += buffer;
        }
        const Cut cut(shapes);
        ASSERT_EQ(cut.status, kCarveTileCarved) << round;
        ASSERT_NE(cut.blob, nullptr);
        // The size reported is exactly what the header's counts call for, with no spare bytes at
        // the end.
        EXPECT_EQ(cut.Layout().size, uint64_t(cut.size));
        EXPECT_TRUE(ValidateNavMeshTileSections(cut.blob, cut.Header(), cut.Layout())) << round;
        EXPECT_EQ(cut.Header().boxTreeNodeCount, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(cut.blob) % 16, 0u);
        // One line per round: the tile's rectangle, the agent radius, the shapes, then the
        // polygons that were left. The 0.3 is kRadius written out and must change with it.
        input += "footprint 0 0 6 6 0.3 " + std::to_string(count) + boxes + " " + std::to_string(cut.Header().polygonCount);
        for (int p = 0; p < cut.Header().polygonCount; ++p)
        {
            const NavMeshPolygon& poly = cut.Polygons()[p];
            input += " " + std::to_string(poly.vertexCount);
            for (int k = 0; k < poly.vertexCount; ++k)
            {
                const Vector3f& v = cut.Vertices()[poly.vertices[k]];
                std::snprintf(buffer, sizeof(buffer), " %.9g %.9g", v.x, v.z);
                input += buffer;
            }
        }
        input += "\n";
        ++rounds;
    }
    // The model runs once for all rounds, after the blobs are gone; all it needs was written to
    // the input inside the loop.
    std::istringstream answer(RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/carve_tile_model.py", {}, input));
    for (int round = 0; round < rounds; ++round)
    {
        double expected = 0, actual = 0;
        int convex = 0;
        ASSERT_TRUE(answer >> expected >> actual >> convex);
        // Within a thousandth of the tile: welding at the quantum takes slivers where cuts meet.
        EXPECT_NEAR(actual, expected, 1e-3 * 36.0) << round;
        EXPECT_EQ(convex, 1) << round;
    }
}

TEST(CarveTileJob, ACutAlongTheTileBorderKeepsItsEndPointsAndCarriesTheBorderCodes)
{
    // A box across the side x = 6: its grown footprint reaches z 2.2 to 3.8 on that side.
    const Cut cut({WorldShape(1, Vector3f(6.0f, 0.3f, 3.0f), Vector3f(0.5f, 1, 0.5f), 0)});
    ASSERT_EQ(cut.status, kCarveTileCarved);
    // The box is centred on the side itself, so only half of it lies over the tile.
    const float low = 3.0f - 0.5f - kRadius, high = 3.0f + 0.5f + kRadius;
    int ends = 0, sides = 0;
    for (int p = 0; p < cut.Header().polygonCount; ++p)
    {
        const NavMeshPolygon& poly = cut.Polygons()[p];
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const Vector3f& a = cut.Vertices()[poly.vertices[k]];
            const Vector3f& b = cut.Vertices()[poly.vertices[(k + 1) % poly.vertexCount]];
            struct Side
            {
                bool on;
                uint16_t code;
            };
            // Each row also asks for the direction in which a polygon runs along that side: z
            // falls at x = 6, x rises at z = 6, z rises at x = 0 and x falls at z = 0. This keeps
            // short edges that run against the winding from being counted. The codes go up by two
            // from side to side.
            const Side table[4] = {{std::fabs(a.x - 6) < 0.01f && std::fabs(b.x - 6) < 0.01f && b.z < a.z, 0x8000},
                                   {std::fabs(a.z - 6) < 0.01f && std::fabs(b.z - 6) < 0.01f && b.x > a.x, 0x8002},
                                   {std::fabs(a.x) < 0.01f && std::fabs(b.x) < 0.01f && b.z > a.z, 0x8004},
                                   {std::fabs(a.z) < 0.01f && std::fabs(b.z) < 0.01f && b.x < a.x, 0x8006}};
            for (const Side& side : table)
                if (side.on)
                {
                    EXPECT_EQ(poly.neighbours[k], side.code) << p << " " << k;
                    ++sides;
                }
            if (table[0].on)
                for (float z : {a.z, b.z})
                    if (std::fabs(z - low) < 1e-3f || std::fabs(z - high) < 1e-3f)
                        ++ends;
        }
    }
    EXPECT_GT(sides, 4);
    // One border piece ends at 2.2 and another starts again at 3.8, so each point is met once. Had
    // the side not been interrupted there, two neighbouring border edges would share the point and
    // count it twice.
    EXPECT_EQ(ends, 2) << "the border pieces end exactly where the grown footprint meets the side";
}

TEST(CarveTileJob, ObstaclesCutOnlyTheFloorsTheyReach)
{
    struct Row
    {
        const char* name;
        float bottom; // of a box 1 high over a floor at 0
        CarveTileStatus status;
    };
    const Row rows[] = {
        {"its bottom more than the agent height above", kHeight + 0.05f, kCarveTileRestore},
        {"its bottom just below the agent height", kHeight - 0.05f, kCarveTileCarved},
        {"standing on the floor", -0.1f, kCarveTileCarved},
        {"its top under the floor", -1.2f, kCarveTileRestore},
    };
    for (const Row& row : rows)
    {
        // The centre is half a unit above the bottom, so the box fills bottom to bottom + 1. For
        // -1.2 the top is at -0.2, under the floor; for 1.95 the bottom is still within the agent
        // height of 2.
        const Cut cut({WorldShape(1, Vector3f(3, row.bottom + 0.5f, 3), Vector3f(0.5f, 0.5f, 0.5f), 0)});
        EXPECT_EQ(cut.status, row.status) << row.name;
    }
}

TEST(CarveTileJob, EverythingCutAwayGivesNoBlobAndAFailedStoreAsksForARetry)
{
    // The turned box covers the tile even before it is grown: a tile corner, 3 by 3 from the
    // centre, lies at most 3 (cos 0.3 + sin 0.3) = 3.75 along a box axis, and the box reaches 4.
    const Cut all({WorldShape(1, Vector3f(3, 0.3f, 3), Vector3f(4, 1, 4), 0.3f)});
    // Carved without a blob means that nothing walkable is left, which is different from a
    // restore, where nothing was cut.
    EXPECT_EQ(all.status, kCarveTileCarved);
    EXPECT_EQ(all.blob, nullptr);
    EXPECT_EQ(all.size, 0);

    // Acts on the next carved blob to be stored, so no other successful cut may come between this
    // call and the one under test.
    FailNextCarvedBlobForTests();
    const Cut failed({WorldShape(1, Vector3f(3, 0.3f, 3), Vector3f(0.5f, 1, 0.5f), 0)});
    EXPECT_EQ(failed.status, kCarveTileRetry);
    EXPECT_EQ(failed.blob, nullptr);
    EXPECT_EQ(failed.size, 0);
    const Cut again({WorldShape(1, Vector3f(3, 0.3f, 3), Vector3f(0.5f, 1, 0.5f), 0)});
    EXPECT_EQ(again.status, kCarveTileCarved) << "only the one store fails";
}

TEST(CarveTileJob, ACapsuleCutsAroundItsRoundFootprint)
{
    // Upright capsule radius 0.5: the cut reaches past the circle grown by the agent radius (the
    // octagon around it) and not beyond the octagon's square box.
    const Cut cut({WorldShape(0, Vector3f(3, 1.0f, 3), Vector3f(0.5f, 1, 0.5f), 0)});
    ASSERT_EQ(cut.status, kCarveTileCarved);
    double area = 0;
    for (int p = 0; p < cut.Header().polygonCount; ++p)
    {
        const NavMeshPolygon& poly = cut.Polygons()[p];
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            const Vector3f& a = cut.Vertices()[poly.vertices[k]];
            const Vector3f& b = cut.Vertices()[poly.vertices[(k + 1) % poly.vertexCount]];
            // The shoelace sum, with the sign chosen so that the tile's winding gives a positive
            // area: (0,0), (0,6), (6,6), (6,0) in x and z adds up to 36. Doubles keep rounding
            // small beside the narrow limits below.
            area += 0.5 * (double(a.z) * b.x - double(a.x) * b.z);
        }
    }
    const double grown = 0.5 + kRadius;
    const double hole = 36.0 - area;
    // The circle of radius 0.8 has an area of about 2.011. The upper limit is a square with half
    // side 1.0823922 * 0.5 + 0.3 = 0.8412, or about 2.830; the factor is 1 / cos(22.5 degrees),
    // the reach of the octagon's corners.
    EXPECT_GT(hole, 3.14159265 * grown * grown);
    EXPECT_LT(hole, 4.0 * (1.0823922 * 0.5 + kRadius) * (1.0823922 * 0.5 + kRadius) + 1e-3);
}
} // namespace MORIX_TEST_LOCAL
