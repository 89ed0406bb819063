/*
 * Checks the bytes of a written tile against those of a separate Python model that gets the same
 * input. Each builder fills a WriterCase by hand; Input() lends the arrays to WriteTileBlob, while
 * Describe() prints the same data for the script run by ModelBytes, so a new input field has to go
 * into both. Bytes are compared first, then LoadedTile hands the blob's own memory to a NavMesh,
 * so the blob has to outlive it. Some fields are also read back at offsets worked out by hand,
 * which catches an error that writer and model share. Further tests cover refused input and the
 * tile that is only a header.
 */
#include "Modules/AI/Builder/TileBlobWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Modules/AI/NavMesh/Mesh/NavMesh.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/Mesh/PolygonCollectors.h"
#include "Modules/AI/Tests/Builder/BuilderTestScenes.h"
#include "Modules/AI/Tests/Peer/RecastTilePeer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// One tile's meshes held by value, and the borrowed view the writer takes.
struct WriterCase
{
    const char* name;
    // Vertices per polygon; a row in polygons holds 2 * n values, first n vertex indices and then
    // n edge codes.
    int n = 6;
    std::vector<uint16_t> vertices;
    std::vector<uint16_t> polygons;
    std::vector<uint32_t> flags;
    std::vector<uint8_t> areas;
    // Four numbers per polygon: first detail vertex, vertex count, first detail triangle, triangle
    // count. Left empty, the case has no detail input.
    std::vector<uint32_t> detailMeshes;
    std::vector<float> detailVertices;
    std::vector<uint16_t> detailTriangles;
    bool tree = true;
    float cs = 0.25f, ch = 0.125f;
    float bmin[3] = {-4.0f, 1.5f, 8.0f};
    float bmax[3] = {4.0f, 9.0f, 16.0f};

    // The pointers last only as long as this case's vectors keep their storage. A temporary case
    // lives to the end of the full expression, which is long enough for
    // WriteTileBlob(GridOfQuads().Input(), blob).
    TileWriteInput Input() const
    {
        TileWriteInput in;
        // data() of an empty vector need not be null, so the "nothing given" case is spelled out
        // here and for the polygons and detail meshes.
        in.vertices = vertices.empty() ? nullptr : vertices.data();
        in.vertexCount = int32_t(vertices.size() / 3);
        in.polygons = polygons.empty() ? nullptr : polygons.data();
        in.polygonFlags = flags.data();
        in.polygonAreas = areas.data();
        // The polygon count comes from the flags, so flags, areas and polygon rows have to grow
        // together; Describe() counts the same way.
        in.polygonCount = int32_t(flags.size());
        in.verticesPerPolygon = n;
        in.detailMeshes = detailMeshes.empty() ? nullptr : detailMeshes.data();
        in.detailVertices = detailVertices.data();
        in.detailVertexCount = int32_t(detailVertices.size() / 3);
        in.detailTriangles = detailTriangles.data();
        in.detailTriangleCount = int32_t(detailTriangles.size() / 4);
        in.agentTypeID = 5;
        in.tileX = -3;
        in.tileY = 2;
        std::copy(bmin, bmin + 3, in.boundsMin);
        std::copy(bmax, bmax + 3, in.boundsMax);
        in.cellSize = cs;
        in.cellHeight = ch;
        in.buildTree = tree;
        return in;
    }

    // The text of the Python model's input.
    std::string Describe() const
    {
        char line[256];
        // The literal -3 2 5 are the tile x, tile y and agent type that Input() sets; change them
        // in both places. Nine significant digits are enough for a float to survive the trip
        // through text, without which the byte comparison could fail in the last bit.
        std::snprintf(line, sizeof(line), "config %d %zu %zu %d %d -3 2 5 %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n", n,
                      vertices.size() / 3, flags.size(), detailMeshes.empty() ? 0 : 1, tree ? 1 : 0, cs, ch, bmin[0], bmin[1], bmin[2],
                      bmax[0], bmax[1], bmax[2]);
        std::string text = line;
        for (size_t v = 0; v + 2 < vertices.size(); v += 3)
            text +=
                "v " + std::to_string(vertices[v]) + " " + std::to_string(vertices[v + 1]) + " " + std::to_string(vertices[v + 2]) + "\n";
        for (size_t p = 0; p < flags.size(); ++p)
        {
            text += "p";
            for (int e = 0; e < 2 * n; ++e)
                text += " " + std::to_string(polygons[p * size_t(2 * n) + size_t(e)]);
            text += " " + std::to_string(flags[p]) + " " + std::to_string(areas[p]) + "\n";
        }
        for (size_t d = 0; d + 3 < detailMeshes.size(); d += 4)
            text += "d " + std::to_string(detailMeshes[d]) + " " + std::to_string(detailMeshes[d + 1]) + " " +
                    std::to_string(detailMeshes[d + 2]) + " " + std::to_string(detailMeshes[d + 3]) + "\n";
        for (size_t v = 0; v + 2 < detailVertices.size(); v += 3)
        {
            std::snprintf(line, sizeof(line), "dv %.9g %.9g %.9g\n", detailVertices[v], detailVertices[v + 1], detailVertices[v + 2]);
            text += line;
        }
        for (size_t t = 0; t + 3 < detailTriangles.size(); t += 4)
            text += "dt " + std::to_string(detailTriangles[t]) + " " + std::to_string(detailTriangles[t + 1]) + " " +
                    std::to_string(detailTriangles[t + 2]) + " " + std::to_string(detailTriangles[t + 3]) + "\n";
        return text;
    }
};

// Fills the unused places of a polygon row and marks an edge with no neighbour, so 65535 can't
// serve as a vertex index.
constexpr uint16_t X = 0xFFFF;

// Two polygons: a triangle ended early in a row of six (4, 7, 9, 0xFFFF ...) and a quad, with
// every kind of edge code; no detail input, so fans.
WriterCase TwoPolygonsWithFans()
{
    WriterCase c;
    c.name = "two polygons, fans";
    for (uint16_t i = 0; i < 10; ++i)
        c.vertices.insert(c.vertices.end(), {uint16_t(3 * i), uint16_t(i % 4), uint16_t((7 * i * i) % 31)});
    // Each row is six indices, then six edge codes. A code below 0x8000 is the index of a polygon
    // in this tile, 0x8000 to 0x8003 name a tile side, and 0x800F and 0xFFFF both mean no
    // connection.
    c.polygons = {4, 7, 9, X, X, X, 0x8001, 0x800F, X,      0,      0, 0,  // sides: +z, none, none
                  0, 1, 2, 3, X, X, 0,      0x8000, 0x8002, 0x8003, 0, 0}; // polygon 0, -x, +x, -z
    // The top bit of the first flag word is set, so a writer that kept only 16 bits of the flags
    // would fail the comparison.
    c.flags = {0x80000000u, 4};
    c.areas = {31, 2};
    return c;
}

// One triangle 1.25 above the corner (10 cells of 0.125) with cell size 0.25: tree range (4, 8).
WriterCase RaisedTriangle()
{
    WriterCase c;
    c.name = "raised triangle";
    c.n = 3;
    // A height of 10 cells is 10 * 0.125 = 1.25, or 1.25 / 0.25 = 5 tree units, which lies inside
    // the expected range of 4 to 8 and not on either end.
    c.vertices = {0, 10, 0, 4, 10, 0, 0, 10, 4};
    c.polygons = {0, 1, 2, X, X, X};
    c.flags = {1};
    c.areas = {0};
    return c;
}

// Detail input: a quad whose sub-mesh holds two extra vertices (one below the corner, which
// quantises to 0), a triangle with none, and a hexagon whose extra vertex sits 20000 units up
// (past 65535 cells of 0.25: clamped).
WriterCase DetailMeshes()
{
    WriterCase c;
    c.name = "detail meshes";
    c.vertices = {0, 2, 0, 8, 2, 0, 8, 3, 8, 0, 3, 8, 12, 4, 4, 16, 4, 8, 16, 5, 12, 12, 5, 16, 8, 4, 12};
    c.polygons = {0, 1, 2, 3, X, X, X,      X, 1, X, X, X, // quad
                  1, 4, 2, X, X, X, 0x8003, 2, 0, X, X, X, 1, 4, 5, 6, 7, 8, 0x8002, 0x8002, X, X, X, 1};
    c.flags = {1, 2, 8};
    c.areas = {0, 1, 3};
    const float* b = c.bmin;
    // World position of a vertex, using the default cell sizes as literals, so they have to change
    // along with cs and ch. Vertex 4 at cells (12, 4, 4) becomes (-4 + 3, 1.5 + 0.5, 8 + 1) = (-1,
    // 2, 9).
    auto corner = [&](int v) {
        return std::vector<float>{b[0] + float(c.vertices[size_t(3 * v)]) * 0.25f, b[1] + float(c.vertices[size_t(3 * v + 1)]) * 0.125f,
                                  b[2] + float(c.vertices[size_t(3 * v + 2)]) * 0.25f};
    };
    // A sub-mesh lists its polygon's corners first, in polygon order, and its extra vertices after
    // them. The number of extras is then the sub-mesh's vertex count minus the polygon's.
    for (int v : {0, 1, 2, 3})
    {
        const std::vector<float> p = corner(v);
        c.detailVertices.insert(c.detailVertices.end(), p.begin(), p.end());
    }
    c.detailVertices.insert(c.detailVertices.end(), {-3.0f, 1.0f, 9.0f, -2.5f, 1.75f, 9.5f});
    for (int v : {1, 4, 2})
    {
        const std::vector<float> p = corner(v);
        c.detailVertices.insert(c.detailVertices.end(), p.begin(), p.end());
    }
    for (int v : {1, 4, 5, 6, 7, 8})
    {
        const std::vector<float> p = corner(v);
        c.detailVertices.insert(c.detailVertices.end(), p.begin(), p.end());
    }
    c.detailVertices.insert(c.detailVertices.end(), {-1.0f, 20000.0f, 11.0f});
    // The vertex ranges are 0 to 5, 6 to 8 and 9 to 15, sixteen in all; the triangle ranges are 0
    // to 3, 4, and 5 to 10, eleven in all. The refusal test breaks single numbers of this table,
    // so the ranges fit exactly with nothing to spare.
    c.detailMeshes = {0, 6, 0, 4, 6, 3, 4, 1, 9, 7, 5, 6};
    // Three indices and a flag byte per triangle. The indices count from the start of the
    // sub-mesh: in the quad 0 to 3 are corners, 4 and 5 the extra vertices.
    c.detailTriangles = {0, 1, 4, 1, 1, 2, 5, 4, 2, 3, 5, 16, 3, 0,  4, 5, 0, 1, 2, 21, 0, 1,
                         6, 1, 1, 2, 6, 0, 2, 3, 6, 4, 3, 4,  6, 16, 4, 5, 6, 5, 5, 0,  6, 0};
    return c;
}

// Nine quads of a 3 x 3 grid, uneven heights: the subdivision sorts and splits on several axes.
WriterCase GridOfQuads()
{
    WriterCase c;
    c.name = "grid of quads";
    for (uint16_t i = 0; i < 4; ++i)
        for (uint16_t j = 0; j < 4; ++j)
            c.vertices.insert(c.vertices.end(), {uint16_t(8 * i), uint16_t((i * 5 + j * 3) % 7), uint16_t(10 * j)});
    for (uint16_t i = 0; i < 3; ++i)
        for (uint16_t j = 0; j < 3; ++j)
        {
            // Vertex (i, j) has index 4 * i + j, so a + 1 is the next one along z and a + 4 the
            // next along x. For i = 1, j = 2 the quad is 6, 7, 11, 10.
            const uint16_t a = uint16_t(4 * i + j);
            c.polygons.insert(c.polygons.end(),
                              {a, uint16_t(a + 1), uint16_t(a + 5), uint16_t(a + 4), X, X, 0x800F, 0x800F, 0x800F, 0x800F, 0, 0});
            c.flags.push_back(1u << (i + j));
            c.areas.push_back(uint8_t(i + j));
        }
    c.polygons[6] = 5; // the first quad's first edge borders polygon 5
    return c;
}

// Small triangles at the given cells, cell size and height 1 so that tree units are cells: their
// spread ties two axes, and the tie decides the split axis.
WriterCase TiedExtents(const char* name, const std::vector<std::array<uint16_t, 3>>& corners)
{
    WriterCase c;
    c.name = name;
    c.n = 3;
    c.cs = c.ch = 1.0f;
    for (const auto& p : corners)
    {
        const uint16_t v = uint16_t(c.vertices.size() / 3);
        // A right triangle with legs of one cell along z and x, flat in y. The legs count towards
        // the spread: in "x ties y" the largest x is 8 + 1 = 9, equal to the largest y of 9, and
        // both start at 0.
        c.vertices.insert(c.vertices.end(), {p[0], p[1], p[2], p[0], p[1], uint16_t(p[2] + 1), uint16_t(p[0] + 1), p[1], p[2]});
        c.polygons.insert(c.polygons.end(), {v, uint16_t(v + 1), uint16_t(v + 2), X, X, X});
        c.flags.push_back(1);
        c.areas.push_back(0);
    }
    return c;
}

// Returns an empty vector when the model refuses the input. The raw answer goes out as well, so
// that a caller can tell a refusal by its text and print it on failure.
std::vector<uint8_t> ModelBytes(const WriterCase& c, std::string& answer)
{
    answer = RunPythonFixture(std::string(MORIX_AI_BUILDER_FIXTURES) + "/tile_write_model.py", {}, c.Describe());
    // The script's line end, in either platform's form, has to go before the comparison with
    // "refused" and the hex decoding.
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer == "refused" ? std::vector<uint8_t>() : BytesFromHex(answer);
}

template<typename T>
T ReadAt(const dynamic_array<uint8_t>& blob, size_t offset)
{
    // Copied out rather than read through a cast pointer, since an offset into a byte array
    // promises no alignment for T. The caller keeps offset + sizeof(T) within the blob.
    T value;
    std::memcpy(&value, blob.data() + offset, sizeof(T));
    return value;
}

// A blob loaded into a mesh whose one surface has the tile's cell size; the mesh frees nothing.
struct LoadedTile
{
    explicit LoadedTile(dynamic_array<uint8_t>& blob)
    {
        NavMeshBuildSettings settings;
        // 32 cells of 0.25 make a tile 8 units wide, the x and z span of the default bounds in
        // WriterCase (-4 to 4 and 8 to 16).
        settings.tileSize = 32;
        settings.cellSize = 0.25f;
        surface = mesh.AddSurface(1, settings, Vector3f(0, 0, 0), Quaternionf::identity());
        status = mesh.AddTile(blob.data(), int(blob.size()), kNavMeshTileNoFlags, surface, &ref);
    }
    NavMesh mesh;
    int surface = 0;
    PolygonRef ref = 0;
    NavMeshStatus status = 0;
};

// Hand-made inputs against the Python writer, byte for byte; then the fields the edge cases name,
// read straight from the bytes; and every blob loads.
TEST(TileBlobWriter, WritesTheBytesOfTheIndependentWriter)
{
    std::vector<WriterCase> cases = {TwoPolygonsWithFans(), RaisedTriangle(), DetailMeshes(), GridOfQuads()};
    cases.push_back(TiedExtents("x ties y", {{0, 9, 0}, {8, 0, 0}, {2, 2, 0}, {5, 6, 0}}));
    cases.push_back(TiedExtents("y ties z", {{0, 0, 8}, {1, 9, 0}, {0, 2, 3}, {1, 6, 5}}));
    WriterCase noTree = GridOfQuads();
    noTree.name = "grid without tree";
    noTree.tree = false;
    cases.push_back(noTree);
    for (const WriterCase& c : cases)
    {
        std::string answer;
        const std::vector<uint8_t> expected = ModelBytes(c, answer);
        ASSERT_FALSE(expected.empty()) << c.name << ": " << answer;
        dynamic_array<uint8_t> blob(kMemAI);
        ASSERT_TRUE(WriteTileBlob(c.Input(), blob)) << c.name;
        // Compared before loading, while the mesh has not yet been given these bytes through a
        // mutable pointer.
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), expected) << c.name;
        LoadedTile loaded(blob);
        EXPECT_EQ(loaded.status, kNavMeshStatusSuccess) << c.name;
    }

    dynamic_array<uint8_t> blob(kMemAI);
    ASSERT_TRUE(WriteTileBlob(TwoPolygonsWithFans().Input(), blob));
    // The blob is a 72-byte header, then 12 bytes per vertex, 32 per polygon, 12 per detail mesh,
    // 8 per detail triangle and 16 per tree node. Ten vertices put the polygons at 72 + 120 = 192.
    // In a polygon the six 16-bit indices come first, the neighbours start at byte 12 and the
    // vertex count is byte 28.
    const size_t polygons = 72 + 12 * 10;
    EXPECT_EQ(blob[polygons + 28], 3) << "vertex count of (4, 7, 9, 0xFFFF ...)";
    // Side codes are renumbered: 0x8001 (+z) becomes 0x8002, 0x8000 (-x) 0x8004, 0x8002 (+x)
    // 0x8000 and 0x8003 (-z) 0x8006. An inner neighbour is stored one higher, so polygon 0 becomes
    // 1 and 0 is free to mean no neighbour.
    const uint16_t neighbours[6] = {0x8002, 0, 0, 0, 0, 0};
    const uint16_t quadNeighbours[6] = {1, 0x8004, 0x8000, 0x8006, 0, 0};
    for (int e = 0; e < 6; ++e)
    {
        EXPECT_EQ(ReadAt<uint16_t>(blob, polygons + 12 + 2 * size_t(e)), neighbours[e]) << e;
        EXPECT_EQ(ReadAt<uint16_t>(blob, polygons + 32 + 12 + 2 * size_t(e)), quadNeighbours[e]) << e;
    }
    const size_t triangles = polygons + 64 + 24;
    // Two bits per edge, set to 1 where the edge lies on the polygon's outline. A lone triangle
    // has all three: 1 + 4 + 16 = 21. The quad's first fan triangle has its first two edges there
    // (1 + 4 = 5), its last one the second and third (4 + 16 = 20).
    EXPECT_EQ(ReadAt<uint16_t>(blob, triangles + 6), 21) << "the triangle's one fan triangle";
    EXPECT_EQ(ReadAt<uint16_t>(blob, triangles + 8 + 6), 5) << "the quad's first";
    EXPECT_EQ(ReadAt<uint16_t>(blob, triangles + 16 + 6), 20) << "the quad's last";
    const size_t nodes = triangles + 24;
    // A negative index marks an inner node and gives the size of its subtree, here the root and
    // two leaves. Leaves hold a polygon index, hence the checks for zero or more.
    EXPECT_EQ(ReadAt<int32_t>(blob, nodes + 12), -3) << "root";
    EXPECT_GE(ReadAt<int32_t>(blob, nodes + 16 + 12), 0);
    EXPECT_GE(ReadAt<int32_t>(blob, nodes + 32 + 12), 0);
    // The blob has two node slots per polygon, four here, but a tree over two leaves needs only
    // three. The spare slot has to be zeroed for equal input to give equal bytes.
    for (size_t b = 0; b < 16; ++b)
        EXPECT_EQ(blob[nodes + 48 + b], 0) << "the fourth slot";

    ASSERT_TRUE(WriteTileBlob(GridOfQuads().Input(), blob));
    EXPECT_EQ(ReadAt<uint16_t>(blob, 72 + 12 * 16 + 12), 6) << "inner code 5";

    ASSERT_TRUE(WriteTileBlob(RaisedTriangle().Input(), blob));
    // One leaf follows the header, three vertices (36), one polygon (32), one detail mesh (12) and
    // one triangle (8). A node is three 16-bit minima then three maxima, so y is at bytes 2 and 8.
    const size_t leaf = 72 + 36 + 32 + 12 + 8;
    EXPECT_EQ(ReadAt<uint16_t>(blob, leaf + 2), 4);
    EXPECT_EQ(ReadAt<uint16_t>(blob, leaf + 8), 8);

    ASSERT_TRUE(WriteTileBlob(DetailMeshes().Input(), blob));
    const NavMeshTileHeader header = ReadAt<NavMeshTileHeader>(blob, 0);
    // Only the extra vertices are stored: 6 - 4 for the quad, 3 - 3 for the triangle and 7 - 6 for
    // the hexagon.
    EXPECT_EQ(header.detailVertexCount, 2 + 0 + 1);
    EXPECT_EQ(header.detailTriangleCount, 11);
    // The tree ends the blob, so it is found from the back: three polygons with two slots of 16
    // bytes each.
    const size_t tree = blob.size() - 16 * 6;
    bool clampedLow = false, clampedHigh = false;
    for (int i = 0; i < 6; ++i)
    {
        const TileBoxTreeNode node = ReadAt<TileBoxTreeNode>(blob, tree + 16 * size_t(i));
        clampedLow |= node.index == 0 && node.boxMin[1] == 0;
        // Polygon 2 is the hexagon. Its extra vertex is (20000 - 1.5) / 0.25 = 79994 units up,
        // which would wrap in 16 bits if it weren't clamped.
        clampedHigh |= node.index == 2 && node.boxMax[1] == 65535;
    }
    EXPECT_TRUE(clampedLow);
    EXPECT_TRUE(clampedHigh);
}

// Every input the writer refuses (too many vertices or detail vertices, ranges past the arrays,
// polygons too small or naming a vertex past the array): the output keeps its previous bytes.
// The Python writer refuses the same inputs where it models the rule.
TEST(TileBlobWriter, RefusesUnsoundInputWithTheOutputUntouched)
{
    struct Row
    {
        const char* name;
        WriterCase input;
        bool modelled;
    };
    std::vector<Row> rows;
    WriterCase seven = RaisedTriangle();
    seven.n = 7;
    // Seven real vertices and a full row of 14 values, so the polygon size is the only reason to
    // refuse. The polygon record has room for six indices.
    seven.vertices = {0, 0, 0, 4, 0, 0, 8, 0, 2, 8, 0, 6, 4, 0, 8, 0, 0, 8, 0, 0, 4};
    seven.polygons = {0, 1, 2, 3, 4, 5, 6, X, X, X, X, X, X, X};
    rows.push_back({"seven per polygon", seven, true});
    WriterCase many = RaisedTriangle();
    // resize keeps the triangle's own three vertices and pads behind them, so the polygon stays
    // valid and only the count is too high.
    many.vertices.resize(3 * 65535, 1);
    rows.push_back({"65535 vertices", many, true});
    WriterCase noVertices = RaisedTriangle();
    noVertices.vertices.clear();
    rows.push_back({"no vertices", noVertices, true});
    WriterCase noPolygons = RaisedTriangle();
    noPolygons.polygons.clear();
    noPolygons.flags.clear();
    noPolygons.areas.clear();
    rows.push_back({"no polygons", noPolygons, true});
    WriterCase wide = DetailMeshes();
    // The other sub-meshes move behind the enlarged one: 65540 + 3 = 65543 and 65543 + 7 = 65550,
    // the new array size. With all ranges fitting, what is left to refuse is the number of extras,
    // whose 65536 is one more than 16 bits can hold.
    wide.detailVertices.resize(3 * 65550, 2.0f);
    wide.detailMeshes[1] = 65536 + 4; // the quad's sub-mesh: 65536 extra vertices
    wide.detailMeshes[4] = 65540;
    wide.detailMeshes[8] = 65543;
    rows.push_back({"65536 detail vertices", wide, true});
    WriterCase small = DetailMeshes();
    // Two vertices minus three corners would be -1 extras, a huge number in unsigned arithmetic.
    small.detailMeshes[5] = 2; // the triangle's sub-mesh of two vertices
    rows.push_back({"sub-mesh smaller than its polygon", small, true});
    WriterCase past = DetailMeshes();
    past.detailMeshes[9] = 8; // the hexagon's sub-mesh from vertex 9 with 8: one past the array
    rows.push_back({"vertices past the array", past, true});
    WriterCase pastTriangles = DetailMeshes();
    // The hexagon's triangles start at 5, and 5 + 7 = 12 is one past the eleven there are.
    pastTriangles.detailMeshes[11] = 7;
    rows.push_back({"triangles past the array", pastTriangles, true});
    WriterCase badIndex = RaisedTriangle();
    badIndex.polygons[2] = 3;
    rows.push_back({"a vertex index past the vertices", badIndex, false});
    for (const Row& row : rows)
    {
        dynamic_array<uint8_t> blob(kMemAI);
        // Old content that a cleared, resized or half-written output would visibly change.
        blob.resize_initialized(5, 0xAB);
        EXPECT_FALSE(WriteTileBlob(row.input.Input(), blob)) << row.name;
        EXPECT_EQ(std::vector<uint8_t>(blob.begin(), blob.end()), std::vector<uint8_t>(5, 0xAB)) << row.name;
        // The size limit keeps the two oversized inputs away from the script even though they are
        // marked as modelled; their text would run to over 65000 lines.
        if (row.modelled && row.input.vertices.size() < 3000 && row.input.detailVertices.size() < 3000)
        {
            std::string answer;
            ModelBytes(row.input, answer);
            EXPECT_EQ(answer, "refused") << row.name;
        }
    }
    TileWriteInput nullVertices = RaisedTriangle().Input();
    nullVertices.vertices = nullptr;
    TileWriteInput nullPolygons = RaisedTriangle().Input();
    nullPolygons.polygons = nullptr;
    for (const TileWriteInput& input : {nullVertices, nullPolygons})
    {
        dynamic_array<uint8_t> blob(kMemAI);
        EXPECT_FALSE(WriteTileBlob(input, blob));
        EXPECT_TRUE(blob.empty());
    }
}

TEST(TileBlobWriter, HeaderOnlyTileIsSeventyTwoBytesAndLoadsEmpty)
{
    dynamic_array<uint8_t> blob(kMemAI);
    MakeHeaderOnlyTile(blob, -7, 12, 3);
    // Little-endian 32-bit fields: magic, version 16, tile x, tile y, agent type. The x of -7 is
    // 0xFFFFFFF9, so its low byte F9 comes first. The 52 bytes not listed are zero by aggregate
    // initialisation, so the counts and bounds have to be zero too.
    const uint8_t expected[72] = {'V', 'A', 'N', 'D', 16, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 3, 0, 0, 0};
    // Has to stop the test on a mismatch, because memcmp reads 72 bytes regardless of the blob's
    // size.
    ASSERT_EQ(blob.size(), 72u);
    EXPECT_EQ(std::memcmp(blob.data(), expected, 72), 0);
    LoadedTile loaded(blob);
    ASSERT_EQ(loaded.status, kNavMeshStatusSuccess);
    const NavMeshTile* tile = loaded.mesh.TileOfRef(loaded.ref);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(tile->header->polygonCount, 0);
}
} // namespace MORIX_TEST_LOCAL
