#include "Modules/AI/NavMesh/Tests/Support/TileBlobBuilder.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// The tests' tile writer against a struct writer made from the blob table, once per layout: with
// and without a box tree, in both byte orders, with detail vertices, holes and a slope.
TEST(TileBlobBuilder, WritesTheBytesOfThePythonStructWriter)
{
    GridTileShape shape;
    shape.tileX = -2;
    shape.tileY = 3;
    shape.divisions = 3;
    shape.slopeZ = 0.07f;
    shape.holes = 0x22;
    for (int layout = 0; layout < 4; ++layout)
    {
        TileBlobDescription description = MakeGridTile(shape);
        description.agentTypeID = 7;
        description.polygons[1].flags = 0x8001;
        description.polygons[1].area = 3;
        description.polygons[0].detailVertices = {Vector3f(-11.5f, 0.25f, 19.0f), Vector3f(-11.0f, 0.5f, 18.5f)};
        description.polygons[0].triangles = {{0, 4, 1}, {1, 5, 2}, {0, 1, 2}, {0, 2, 3}};
        description.boxTree = (layout & 1) != 0;
        description.otherByteOrder = (layout & 2) != 0;
        const std::vector<uint8_t> bytes = WriteTileBlob(description);
        const std::string hex =
            RunPythonFixture(std::string(MORIX_AI_FIXTURES) + "/tile_blob_writer.py", {}, DescribeTileBlob(description));
        const std::vector<uint8_t> expected = BytesFromHex(hex);
        ASSERT_FALSE(expected.empty()) << "layout " << layout << ": " << hex;
        EXPECT_EQ(bytes, expected) << "layout " << layout;
        const size_t polygons = description.polygons.size();
        EXPECT_EQ(bytes.size(), 72 + 12 * description.vertices.size() + 44 * polygons + 12 * 2 + 8 * (2 * polygons + 2) +
                                    (description.boxTree ? 16 * 2 * polygons : 0));
    }
}

// Hand-written bytes of the smallest tile: one triangle, no detail vertices, no tree.
TEST(TileBlobBuilder, WritesTheHeaderWordsInTheTableOrder)
{
    TileBlobDescription description;
    description.tileX = 1;
    description.tileY = -1;
    description.vertices = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 0)};
    TileBlobPolygon polygon;
    polygon.vertices = {0, 1, 2};
    polygon.neighbours = {0, 0x8002, 0};
    polygon.triangles = {{0, 1, 2}};
    description.polygons = {polygon};
    description.boundsMax = Vector3f(1, 0, 1);
    const std::vector<uint8_t> bytes = WriteTileBlob(description);
    ASSERT_EQ(bytes.size(), 72u + 36 + 32 + 12 + 8);
    const uint8_t head[] = {'V', 'A', 'N', 'D', 16, 0, 0, 0, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF,
                            0,   0,   0,   0,   1,  0, 0, 0, 3, 0, 0, 0, 1,    0,    0,    0};
    EXPECT_TRUE(std::equal(std::begin(head), std::end(head), bytes.begin()));
    // The polygon at 72 + 36: vertices 0 1 2, neighbours 0 0x8002 0, flags 1, count 3, area 0.
    const uint8_t poly[] = {0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(poly), std::end(poly), bytes.begin() + 108));
}
} // namespace MORIX_TEST_LOCAL
