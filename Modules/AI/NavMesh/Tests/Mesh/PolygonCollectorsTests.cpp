/*
 * Checks the spatial queries that gather polygons: those in a box, the nearest to a point and
 * those along a segment. A box query picks surfaces by agent type, walks their tiles and hands the
 * polygons it finds to a collector in batches; RecordingCollector keeps what arrives and in which
 * order. That order matters beyond the box query, because ties for the nearest polygon and cut-off
 * results go to the first delivered. Results are compared with Detour, with Python models fed
 * through standard text, and with small layouts worked out by hand.
 */
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "Modules/AI/NavMesh/Tests/Peer/DetourPeer.h"
#include "Modules/AI/NavMesh/Tests/Support/NavMeshTestMesh.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

class RecordingCollector final : public PolygonCollector
{
public:
    // Called once per batch, so a tile with more polygons than fit in one batch is recorded
    // several times in a row. The tile and the two arrays must agree: entry i of refs names the
    // polygon that entry i of polygons points to.
    void Process(const NavMeshTile& tile, const PolygonRef* refs, const NavMeshPolygon* const* polygons, int count) override
    {
        batches.push_back(count);
        tiles.push_back(&tile);
        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ(&tile.polygons[GetRefPolygonIndex(refs[i])], polygons[i]);
            found.push_back(refs[i]);
        }
    }
    std::vector<int> batches;
    std::vector<const NavMeshTile*> tiles;
    std::vector<PolygonRef> found;
};

// The mean of the corners. The ref must resolve, since a count of 0 would divide by zero.
Vector3f Centroid(const NavMesh& mesh, PolygonRef ref)
{
    Vector3f vertices[6];
    const int n = mesh.GetPolygonShape(ref, vertices, nullptr, 0);
    Vector3f sum(0, 0, 0);
    for (int i = 0; i < n; ++i)
        sum += vertices[i];
    return sum * (1.0f / float(n));
}

std::vector<GridTileShape> MixedGrid(uint32_t seed)
{
    // The engine's sequence is fixed by the standard and is reduced with a plain remainder, so a
    // seed gives the same grid with any standard library.
    std::mt19937 random(seed);
    std::vector<GridTileShape> shapes;
    for (int index = 0; index < 9; ++index)
    {
        GridTileShape shape;
        shape.tileX = index % 3;
        shape.tileY = index / 3;
        shape.divisions = 1 + int(random() % 4);
        // Each set bit of holes leaves one quad out. The mask allows bits 0 and 2, so at most two
        // quads go and a 2 × 2 tile keeps two. A tile of one quad is spared, as bit 0 would empty
        // it.
        if (shape.divisions > 1)
            shape.holes = random() & 0x5;
        shapes.push_back(shape);
    }
    return shapes;
}

// Boxes with coordinates in sixteenths, so that every sum the walk forms is exact: centres
// spread over the grid and past it, a fifth of them of zero size, some on tile borders and cell
// boundaries. Each reaches the flat grid's height: a box wholly above or below a surface's
// bounds meets none of it, while Detour clamps such a box into each tile's tree and finds the
// polygons over or under it (the row below).
std::vector<std::pair<Vector3f, Vector3f>> RandomBoxes(int count, uint32_t seed)
{
    std::mt19937 random(seed);
    // Both bounds are included: -32 to 320 gives -2 to 20, two units past the grid's 0 to 18 on
    // either side.
    auto sixteenths = [&](int low, int high) { return float(low + int(random() % uint32_t(high - low + 1))) / 16.0f; };
    std::vector<std::pair<Vector3f, Vector3f>> boxes;
    for (int i = 0; i < count; ++i)
    {
        Vector3f centre(sixteenths(-32, 320), sixteenths(-16, 16), sixteenths(-32, 320));
        // Tiles are 6 wide, so this puts the centre on x = 0, 6, 12 or 18, a tile border or the
        // edge of the grid.
        if (i % 7 == 0)
            centre.x = float(6 * int(random() % 4));
        if (i % 11 == 0)
            centre.z = float(int(random() % 37)) * 0.5f;
        Vector3f half = i % 5 == 0 ? Vector3f(0, 0, 0) : Vector3f(sixteenths(0, 64), sixteenths(0, 32), sixteenths(0, 64));
        // Moves the box up or down until it just touches y = 0. With a centre at 1 and a half
        // height of 0.25 the centre becomes 0.25, and the box spans 0 to 0.5.
        if (half.y < std::fabs(centre.y))
            centre.y = half.y * (centre.y < 0 ? -1.0f : 1.0f);
        boxes.emplace_back(centre, half);
    }
    return boxes;
}

// The polygons of 10,000 boxes against Detour's queryPolygons on the same tiles, with and without
// box trees: the same polygon sets. Detour's tree walk also visits the array's last node, which
// the tree leaves zero: a leaf of polygon 0 at the tile's quantised origin. A polygon 0 only
// Detour finds that way is counted and left out; the walk here never visits that node.
TEST(PolygonBoxQuery, FindsThePolygonsDetourFindsWithAndWithoutTrees)
{
    for (bool trees : {false, true})
    {
        const std::vector<GridTileShape> shapes = MixedGrid(trees ? 48 : 84);
        DetourGridQuery detour(shapes, 0.5f, trees);
        ASSERT_TRUE(detour.IsValid());
        TestMesh test;
        for (const GridTileShape& shape : shapes)
        {
            TileBlobDescription description = MakeGridTile(shape);
            // The flag is set on the blob as on the Detour side, so both sides walk the same kind
            // of data in each round.
            description.boxTree = trees;
            ASSERT_NE(test.Add(WriteTileBlob(description)), 0u);
        }
        size_t nonEmpty = 0, lastNodeOnly = 0;
        for (const auto& [centre, half] : RandomBoxes(10000, trees ? 1 : 2))
        {
            RecordingCollector collector;
            CollectPolygonsInBox(test.mesh, 0, centre, half, collector);
            // A polygon is identified by its tile and its centre in 64ths, rounded to integers.
            // The comparison therefore needs neither refs nor equal polygon numbers, and small
            // float differences do not matter.
            std::set<std::tuple<int, int, int, int>> ours, theirs;
            for (PolygonRef ref : collector.found)
            {
                const NavMeshTile* tile = test.mesh.TileOfRef(ref);
                const Vector3f c = Centroid(test.mesh, ref);
                EXPECT_TRUE(
                    ours.emplace(tile->header->tileX, tile->header->tileY, int(std::lround(c.x * 64)), int(std::lround(c.z * 64))).second)
                    << "each polygon once";
            }
            for (const DetourPolygonKey& key : detour.QueryPolygons(&centre.x, &half.x))
            {
                const auto entry =
                    std::make_tuple(key.tileX, key.tileY, int(std::lround(key.centroid[0] * 64)), int(std::lround(key.centroid[2] * 64)));
                // The exception is narrow: only with trees, only polygon 0, and only if the walk
                // here did not find it. Any other difference fails the comparison below.
                if (trees && key.polygon == 0 && ours.count(entry) == 0)
                {
                    ++lastNodeOnly;
                    continue;
                }
                theirs.insert(entry);
            }
            ASSERT_EQ(ours, theirs) << (trees ? "trees" : "no trees") << " box " << centre.x << "," << centre.y << "," << centre.z << " ± "
                                    << half.x << "," << half.y << "," << half.z;
            nonEmpty += ours.empty() ? 0 : 1;
        }
        // Without these limits the test could pass on empty sets, or by putting many missing
        // polygons down to the exception.
        EXPECT_GT(nonEmpty, 5000u);
        EXPECT_LT(lastNodeOnly, 1000u);
        if (!trees)
            EXPECT_EQ(lastNodeOnly, 0u);
    }
}

// Where the rules part: a box below the whole surface finds nothing here; Detour's tree walk
// clamps it into the tile's box and finds the polygons above it.
TEST(PolygonBoxQuery, ABoxOutsideTheSurfaceBoundsFindsNothing)
{
    const std::vector<GridTileShape> shapes = {GridTileShape()};
    DetourGridQuery detour(shapes, 0.5f, true);
    TileBlobDescription description = MakeGridTile(shapes[0]);
    description.boxTree = true;
    TestMesh test;
    test.Add(WriteTileBlob(description));
    // A point an eighth below the flat floor at y = 0. Its x and z lie inside polygon 0, so height
    // alone decides.
    const Vector3f centre(1, -0.125f, 1), half(0, 0, 0);
    RecordingCollector collector;
    CollectPolygonsInBox(test.mesh, 0, centre, half, collector);
    EXPECT_TRUE(collector.found.empty());
    EXPECT_EQ(detour.QueryPolygons(&centre.x, &half.x).size(), 1u);
}

TEST(PolygonBoxQuery, TouchingCountsWithoutATree)
{
    TestMesh test;
    const PolygonRef base = test.AddGrid(GridTileShape()); // quads of 3 × 3: polygon 0 spans x 0..3, polygon 2 x 3..6
    RecordingCollector touching, apart;
    // The first box starts at 3.5 - 0.5 = 3, exactly the far edge of polygon 0; the second starts
    // at 3.01 and misses it. Both stay between z = 1 and 2, away from polygons 1 and 3.
    CollectPolygonsInBox(test.mesh, 0, Vector3f(3.5f, 0, 1.5f), Vector3f(0.5f, 0, 0.5f), touching);
    CollectPolygonsInBox(test.mesh, 0, Vector3f(3.5f, 0, 1.5f), Vector3f(0.49f, 0, 0.5f), apart);
    EXPECT_EQ(touching.found, (std::vector<PolygonRef>{base | 0, base | 2}));
    EXPECT_EQ(apart.found, (std::vector<PolygonRef>{base | 2}));
}

TEST(PolygonBoxQuery, AgentTypesChooseTheSurfaces)
{
    TestMesh test;
    NavMeshBuildSettings other = GridSettings();
    other.agentTypeID = 5;
    const int fifth = test.mesh.AddSurface(1, other, Vector3f(0, 0, 0), Quaternionf::identity());
    const PolygonRef zero = test.AddGrid(GridTileShape());
    // The same tile coordinates are used in both surfaces; each has a tile grid of its own, so
    // they do not collide.
    const PolygonRef five = test.AddGrid(GridTileShape(), fifth);
    const Vector3f centre(1, 0, 1), half(0.5f, 1, 0.5f);
    RecordingCollector all, only5, unknown;
    // An agent type of -1 takes the surfaces of all types. A type that no surface has gives an
    // empty result, not a fallback to another one.
    CollectPolygonsInBox(test.mesh, -1, centre, half, all);
    CollectPolygonsInBox(test.mesh, 5, centre, half, only5);
    CollectPolygonsInBox(test.mesh, 9, centre, half, unknown);
    EXPECT_EQ(all.found, (std::vector<PolygonRef>{zero | 0, five | 0})) << "surfaces in ascending id";
    EXPECT_EQ(only5.found, (std::vector<PolygonRef>{five | 0}));
    EXPECT_TRUE(unknown.found.empty());
}

TEST(PolygonBoxQuery, TileRangeFloorsNegativeCoordinates)
{
    TestMesh test;
    GridTileShape left;
    left.tileX = -1;
    const PolygonRef minus = test.AddGrid(left);
    const PolygonRef zero = test.AddGrid(GridTileShape());
    struct Row
    {
        float low, high;
        std::vector<PolygonRef> tiles;
    };
    // In the first row the low side is -3 / 6 = -0.5 tiles, which floors to -1. Cutting towards
    // zero would give 0, and the tile on the negative side would be missed.
    const Row rows[] = {
        {-3.0f, 3.0f, {minus, zero}}, // straddling x = 0 (local -0.5w to 0.5w)
        {-6.0f, 0.0f, {minus, zero}}, // from -w to 0: tile 0 is visited and touched at x = 0
        {-6.0f, -0.5f, {minus}},      // inside tile -1
        {0.25f, 5.0f, {zero}},
    };
    for (const Row& row : rows)
    {
        RecordingCollector collector;
        CollectPolygonsInBox(test.mesh, 0, Vector3f((row.low + row.high) * 0.5f, 0, 1), Vector3f((row.high - row.low) * 0.5f, 0.5f, 0.5f),
                             collector);
        std::vector<PolygonRef> tiles;
        for (const NavMeshTile* tile : collector.tiles)
            if (tiles.empty() || tiles.back() != test.mesh.TileBaseRef(tile))
                tiles.push_back(test.mesh.TileBaseRef(tile));
        EXPECT_EQ(tiles, row.tiles) << row.low << ".." << row.high;
    }
}

TEST(PolygonBoxQuery, HandsPolygonsOverInBatchesOf32)
{
    NavMesh mesh;
    GridTileShape shape;
    shape.cells = 14;
    shape.divisions = 7;
    shape.holes = 0x1FF; // 49 - 9 = 40 polygons
    NavMeshBuildSettings settings = GridSettings(shape);
    // The surface takes its settings from this shape, so that its tile size agrees with the 14
    // cells of the blob.
    const int surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
    std::vector<uint8_t> blob = WriteTileBlob(MakeGridTile(shape));
    ASSERT_EQ(mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, nullptr), kNavMeshStatusSuccess);
    RecordingCollector collector;
    // The box covers the whole tile, so the 40 polygons come as one full batch and a rest of 8.
    // The rest has to be flushed when the walk ends.
    CollectPolygonsInBox(mesh, 0, Vector3f(3.5f, 0, 3.5f), Vector3f(4, 1, 4), collector);
    EXPECT_EQ(collector.batches, (std::vector<int>{32, 8}));
}

TEST(PolygonBoxQuery, HostileBoxesAndSurfacesFindNothing)
{
    TestMesh test;
    test.AddGrid(GridTileShape());
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Neither infinity nor NaN can be turned into a tile index, so such boxes have to be turned
    // away before the range is worked out. The last one has its NaN in y, which does not even
    // enter the tile range.
    const Vector3f boxes[][2] = {
        {Vector3f(1, 0, 1), Vector3f(inf, 1, 1)}, {Vector3f(nan, 0, 1), Vector3f(1, 1, 1)}, {Vector3f(1, 0, 1), Vector3f(1, nan, 1)}};
    for (const auto& box : boxes)
    {
        RecordingCollector collector;
        CollectPolygonsInBox(test.mesh, 0, box[0], box[1], collector);
        EXPECT_TRUE(collector.found.empty());
    }
    // A huge box walks only the cells the grid holds.
    RecordingCollector huge;
    // 3e38 is still finite, so the box is valid, but its extent in tiles is far beyond an int. The
    // range must be limited to the grid before it is converted or looped over.
    CollectPolygonsInBox(test.mesh, 0, Vector3f(0, 0, 0), Vector3f(3e38f, 3e38f, 3e38f), huge);
    EXPECT_EQ(huge.found.size(), 4u);
    // A tile width of zero leaves the surface out.
    NavMeshBuildSettings zero = GridSettings();
    // The width of a tile in world units scales with the cell size, and the walk divides by it to
    // find tile indices.
    zero.cellSize = 0.0f;
    test.mesh.SetSurfaceSettings(test.surface, zero);
    RecordingCollector none;
    CollectPolygonsInBox(test.mesh, 0, Vector3f(1, 0, 1), Vector3f(1, 1, 1), none);
    EXPECT_TRUE(none.found.empty());
}

// The layers of two surfaces over one plan (a sloped floor and a floor with holes 1.5 above)
// against a NumPy brute force over every polygon's detail triangles in the walk's order.
TEST(FindNearestPolygon, AgreesWithTheBruteForceOnLayeredMeshes)
{
    TestMesh test;
    const int upper = test.mesh.AddSurface(4, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    std::string input;
    // The position in this list is the number the model knows a polygon by. It must be filled in
    // the walk's order, or ties would be settled differently on the two sides.
    std::vector<PolygonRef> refs;
    for (int layer = 0; layer < 2; ++layer)
    {
        for (int x = 0; x < 2; ++x)
        {
            for (int y = 0; y < 2; ++y)
            {
                GridTileShape shape;
                shape.tileX = x;
                shape.tileY = y;
                // Gives 2 to 4 divisions, and different ones for the two layers at the same place,
                // so that edges above and below rarely line up.
                shape.divisions = 2 + (x + y + layer) % 3;
                shape.slopeX = layer == 0 ? 0.05f : 0.0f;
                shape.slopeZ = layer == 0 ? -0.03f : 0.0f;
                shape.baseY = layer == 0 ? 0.0f : 1.5f;
                shape.holes = layer == 1 ? 0x9 : 0;
                shape.cellHeight = 0.01f;
                const PolygonRef base = test.AddGrid(shape, layer == 0 ? test.surface : upper);
                ASSERT_NE(base, 0u);
                const NavMeshTile* tile = test.mesh.TileOfRef(base);
                for (int p = 0; p < tile->header->polygonCount; ++p)
                {
                    const NavMeshPolygon& polygon = tile->polygons[p];
                    Vector3f low = tile->vertices[polygon.vertices[0]], high = low;
                    for (int k = 0; k < polygon.vertexCount; ++k)
                    {
                        const Vector3f& v = tile->vertices[polygon.vertices[k]];
                        low = Vector3f(std::fmin(low.x, v.x), std::fmin(low.y, v.y), std::fmin(low.z, v.z));
                        high = Vector3f(std::fmax(high.x, v.x), std::fmax(high.y, v.y), std::fmax(high.z, v.z));
                    }
                    char line[256];
                    // Nine significant digits bring a float back unchanged, so the model works on
                    // the very same values.
                    std::snprintf(line, sizeof(line), "poly %zu %.9g %.9g %.9g %.9g %.9g %.9g\n", refs.size(), low.x, low.y, low.z, high.x,
                                  high.y, high.z);
                    input += line;
                    const PolygonDetailRange& range = tile->detailRanges[p];
                    for (int t = 0; t < range.triangleCount; ++t)
                    {
                        input += "tri";
                        for (uint16_t index : tile->detailTriangles[range.triangleBase + t].indices)
                        {
                            // A triangle's index is looked up among the polygon's own corners, so
                            // this holds only for detail triangles that use no further vertices.
                            const Vector3f& v = tile->vertices[polygon.vertices[index]];
                            std::snprintf(line, sizeof(line), " %.9g %.9g %.9g", v.x, v.y, v.z);
                            input += line;
                        }
                        input += "\n";
                    }
                    refs.push_back(base | PolygonRef(p));
                }
            }
        }
    }
    // The walk delivers surfaces by id, tiles by x then y, polygons by index: the order above.
    std::mt19937 random(104);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<std::pair<Vector3f, Vector3f>> queries;
    for (int i = 0; i < 600; ++i)
    {
        // Centres reach from -1 to 13 over a mesh of 0 to 12, and in height from -0.5 to 2.5, so
        // queries fall outside, near one layer and between the two. They are drawn here and sent
        // along, so the model needs no random numbers of its own.
        const Vector3f centre(unit(random) * 14 - 1, unit(random) * 3 - 0.5f, unit(random) * 14 - 1);
        const Vector3f half(0.2f + unit(random) * 2, 0.2f + unit(random) * 2, 0.2f + unit(random) * 2);
        queries.emplace_back(centre, half);
        char line[160];
        std::snprintf(line, sizeof(line), "query %.9g %.9g %.9g %.9g %.9g %.9g\n", centre.x, centre.y, centre.z, half.x, half.y, half.z);
        input += line;
    }
    const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/nearest_polygon_model.py", {}, input);
    std::istringstream lines(output);
    int found = 0;
    for (size_t i = 0; i < queries.size(); ++i)
    {
        std::string line;
        // The model answers with one line per query in the order sent: either none, or a polygon
        // number and the nearest point.
        ASSERT_TRUE(std::getline(lines, line)) << output;
        Vector3f point(0, 0, 0);
        const PolygonRef ref = FindNearestPolygon(test.mesh, 0, queries[i].first, queries[i].second, &point);
        if (line == "none")
        {
            EXPECT_EQ(ref, 0u) << "query " << i;
            continue;
        }
        std::istringstream fields(line);
        size_t index = 0;
        Vector3f expected;
        fields >> index >> expected.x >> expected.y >> expected.z;
        ASSERT_LT(index, refs.size());
        EXPECT_EQ(ref, refs[index]) << "query " << i;
        EXPECT_NEAR(point.x, expected.x, 1e-5f) << "query " << i;
        EXPECT_NEAR(point.y, expected.y, 1e-5f) << "query " << i;
        EXPECT_NEAR(point.z, expected.z, 1e-5f) << "query " << i;
        ++found;
    }
    // Guards against a run in which both sides agree only because nearly nothing is in reach.
    EXPECT_GT(found, 400);
}

TEST(FindNearestPolygon, EqualDistancesKeepTheFirstDelivered)
{
    TestMesh test;
    const int upper = test.mesh.AddSurface(1, GridSettings(), Vector3f(0, 0, 0), Quaternionf::identity());
    GridTileShape floor, ceiling;
    ceiling.baseY = 2.0f;
    const PolygonRef lower = test.AddGrid(floor);
    test.AddGrid(ceiling, upper);
    Vector3f point;
    // The point at y = 1 is one unit from the floor at 0 and from the ceiling at 2, and the box
    // from -0.5 to 2.5 reaches both. The floor's surface has the lower id and is delivered first,
    // so a later polygon must be strictly nearer to replace it.
    EXPECT_EQ(FindNearestPolygon(test.mesh, 0, Vector3f(1, 1, 1), Vector3f(0.5f, 1.5f, 0.5f), &point), lower | 0);
    EXPECT_EQ(point, Vector3f(1, 0, 1));
}

// A surface turned 90° about Y and moved answers, in world space, what the unturned layout
// answers turned and moved the same way.
TEST(FindNearestPolygon, RotatedSurfacesAnswerTheRotatedLayout)
{
    const float s = std::sqrt(0.5f);
    // The quaternion takes (x, y, z) to (z, y, -x). With the offset, the local point (1, 0, 2)
    // lands at (22, 1, -5).
    const Quaternionf rotation(0, s, 0, s);
    const Vector3f position(20, 1, -4);
    TestMesh plain, turned(position, rotation);
    GridTileShape shape;
    shape.divisions = 3;
    shape.slopeX = 0.1f;
    shape.cellHeight = 0.01f;
    const PolygonRef plainBase = plain.AddGrid(shape);
    const PolygonRef turnedBase = turned.AddGrid(shape);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f local(unit(random) * 7 - 0.5f, unit(random) * 2 - 0.5f, unit(random) * 7 - 0.5f);
        // The extents in x and z have to be equal, since the query box stays aligned to the world
        // axes and does not turn with the surface.
        const Vector3f half(1.5f, 1.0f, 1.5f); // the same box after the quarter turn
        Vector3f plainPoint, turnedPoint;
        const PolygonRef a = FindNearestPolygon(plain.mesh, 0, local, half, &plainPoint);
        const PolygonRef b = FindNearestPolygon(turned.mesh, 0, rotation * local + position, half, &turnedPoint);
        // Both must miss or both must hit; after that, one test for 0 is enough for the pair.
        ASSERT_EQ(a == 0, b == 0) << i;
        if (a == 0)
            continue;
        // Each mesh has a single tile, so the difference from its base ref is the polygon index.
        EXPECT_EQ(a - plainBase, b - turnedBase) << i;
        const Vector3f expected = rotation * plainPoint + position;
        EXPECT_NEAR(turnedPoint.x, expected.x, 1e-4f) << i;
        EXPECT_NEAR(turnedPoint.y, expected.y, 1e-4f) << i;
        EXPECT_NEAR(turnedPoint.z, expected.z, 1e-4f) << i;
    }
}

// Segments over a grid against a float64 half-plane clip of each polygon: the same polygons in
// the walk's order with the same intervals (1e-6); a smaller capacity keeps the first ones.
TEST(CollectPolygonsAlongSegment, AgreesWithTheHalfPlaneClipOfEachPolygon)
{
    TestMesh test;
    std::vector<PolygonRef> bases;
    for (const GridTileShape& shape : MixedGrid(31))
        bases.push_back(test.AddGrid(shape));
    std::mt19937 random(33);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int crossings = 0;
    for (int i = 0; i < 200; ++i)
    {
        const Vector3f start(unit(random) * 20 - 1, unit(random) * 0.4f - 0.2f, unit(random) * 20 - 1);
        const Vector3f end(unit(random) * 20 - 1, unit(random) * 0.4f - 0.2f, unit(random) * 20 - 1);
        PolygonRef refs[64];
        float intervals[128];
        // Starts at -1 so that a call that left the count unset would not look like an empty
        // result.
        int count = -1;
        // Entry k has its interval at 2k and 2k + 1, as fractions of the way from start to end. A
        // line crosses at most 5 of the 3 × 3 tiles and 7 quads in a tile of 4 × 4, about 35 in
        // all, so 64 slots do not cut the list short.
        CollectPolygonsAlongSegment(test.mesh, 0, start, end, refs, intervals, 0.5f, count, 64);
        // The model clips the polygons in the same order: the walk's order of the box the
        // segment spans.
        RecordingCollector order;
        // The box is widened by the query's 0.5 in height only. In x and z it fits the segment
        // exactly, so the collector sees the same candidates in the same order.
        const Vector3f low(std::fmin(start.x, end.x), std::fmin(start.y, end.y) - 0.5f, std::fmin(start.z, end.z));
        const Vector3f high(std::fmax(start.x, end.x), std::fmax(start.y, end.y) + 0.5f, std::fmax(start.z, end.z));
        CollectPolygonsInBox(test.mesh, 0, (low + high) * 0.5f, (high - low) * 0.5f, order);
        char line[256];
        // Only x and z are sent: the clip works in plan, and height matters just for choosing the
        // candidates.
        std::snprintf(line, sizeof(line), "seg %.9g %.9g %.9g %.9g\n", start.x, start.z, end.x, end.z);
        std::string input = line;
        for (size_t k = 0; k < order.found.size(); ++k)
        {
            Vector3f vertices[6];
            const int n = test.mesh.GetPolygonShape(order.found[k], vertices, nullptr, 0);
            std::snprintf(line, sizeof(line), "poly %zu %d", k, n);
            input += line;
            for (int v = 0; v < n; ++v)
            {
                std::snprintf(line, sizeof(line), " %.9g %.9g", vertices[v].x, vertices[v].z);
                input += line;
            }
            input += "\n";
        }
        const std::string output = RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/segment_clip_model.py", {}, input);
        std::istringstream lines(output);
        std::vector<std::tuple<PolygonRef, double, double>> expected;
        size_t index;
        double tmin, tmax;
        while (lines >> index >> tmin >> tmax)
            // Crossings thinner than the float clip resolves are left to either side.
            if (tmax - tmin > 1e-5)
                expected.emplace_back(order.found[index], tmin, tmax);
        std::vector<std::tuple<PolygonRef, double, double>> got;
        for (int k = 0; k < count; ++k)
            if (intervals[k * 2 + 1] - intervals[k * 2] > 1e-5f)
                got.emplace_back(refs[k], intervals[k * 2], intervals[k * 2 + 1]);
        ASSERT_EQ(got.size(), expected.size()) << "segment " << i;
        for (size_t k = 0; k < got.size(); ++k)
        {
            EXPECT_EQ(std::get<0>(got[k]), std::get<0>(expected[k])) << "segment " << i;
            EXPECT_NEAR(std::get<1>(got[k]), std::get<1>(expected[k]), 1e-6) << "segment " << i;
            EXPECT_NEAR(std::get<2>(got[k]), std::get<2>(expected[k]), 1e-6) << "segment " << i;
        }
        crossings += count;
        // A capacity of 2 keeps the first two.
        PolygonRef few[2];
        float fewIntervals[4];
        int fewCount = -1;
        CollectPolygonsAlongSegment(test.mesh, 0, start, end, few, fewIntervals, 0.5f, fewCount, 2);
        // The count must be what was stored, not what was met, because callers use it to index
        // their arrays.
        ASSERT_EQ(fewCount, std::min(count, 2));
        for (int k = 0; k < fewCount; ++k)
            EXPECT_EQ(few[k], refs[k]);
    }
    EXPECT_GT(crossings, 400);
}

TEST(FlagFilterCollector, KeepsPolygonsSharingAFlagUpToItsCapacity)
{
    TestMesh test;
    TileBlobDescription tile = MakeGridTile(GridTileShape());
    tile.polygons[0].flags = 2;
    tile.polygons[1].flags = 3;
    tile.polygons[2].flags = 4;
    tile.polygons[3].flags = 6;
    const PolygonRef base = test.Add(WriteTileBlob(tile));
    PolygonRef refs[4];
    // Mask 2 shares a bit with the flags 2, 3 and 6 but not with 4, so polygon 2 is left out. One
    // common bit is enough; the flags need not be equal.
    FlagFilterCollector wide(2, refs, 4);
    CollectPolygonsInBox(test.mesh, 0, Vector3f(3, 0, 3), Vector3f(3, 1, 3), wide);
    EXPECT_EQ(wide.GetCount(), 3);
    EXPECT_EQ(std::vector<PolygonRef>(refs, refs + 3), (std::vector<PolygonRef>{base | 0, base | 1, base | 3}));
    FlagFilterCollector narrow(2, refs, 1);
    CollectPolygonsInBox(test.mesh, 0, Vector3f(3, 0, 3), Vector3f(3, 1, 3), narrow);
    // The box still delivers three matches, so the collector has to drop those beyond its capacity
    // instead of writing past it.
    EXPECT_EQ(narrow.GetCount(), 1);
}
} // namespace MORIX_TEST_LOCAL
