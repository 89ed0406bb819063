// The patch index lists against an independent NumPy check (Tests/Fixtures/
// terrain_patch_reference.py): for every edge mask, the list as built and the list drawn from
// its stored strip cover each of the 16 x 16 quads exactly once (4096 sample points, each inside
// one triangle), turn one way, use only even vertices on stitched sides, and hold 512 - 8s
// triangles; a stitched side meets a patch one level coarser on the same 9 positions. The
// checker is shown to catch a missing corner block.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Modules/Terrain/TerrainPatchGeometry.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const std::string kModel = std::string(MORIX_TERRAIN_FIXTURES) + "/terrain_patch_reference.py";

void DescribeList(std::ostringstream& out, const std::string& name, int32_t mask, const dynamic_array<uint16_t>& list)
{
    out << "list " << name << " " << mask << " " << list.size() / 3;
    for (uint16_t index : list)
        out << " " << index;
    out << "\n";
}

// The model's answer line per list, by name.
std::vector<std::string> Lines(const std::string& answer)
{
    std::vector<std::string> lines;
    std::istringstream in(answer);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string Expected(const std::string& name, int32_t mask, int32_t triangles, bool model = true)
{
    std::ostringstream out;
    out << name << " " << mask << " triangles " << triangles << " cover 1 winding 1 even 1 model " << (model ? 1 : 0);
    return out.str();
}

TEST(TerrainPatchGeometry, EveryMaskCoversThePatchOnceWithOneWindingAsBuiltAndAsDrawn)
{
    std::ostringstream input;
    std::vector<std::string> expected;
    for (int32_t mask = 0; mask < kTerrainPatchEdgeMaskCount; ++mask)
    {
        dynamic_array<uint16_t> built(kMemTempAlloc), drawn(kMemTempAlloc);
        BuildTerrainPatchTriangleList(mask, built);
        GetTerrainPatchTriangleList(mask, drawn);
        const int32_t stitched = 4 - std::popcount(uint32_t(mask));
        const std::string builtName = "built" + std::to_string(mask), drawnName = "drawn" + std::to_string(mask);
        DescribeList(input, builtName, mask, built);
        DescribeList(input, drawnName, mask, drawn);
        input << "same " << builtName << " " << drawnName << "\n";
        expected.push_back(Expected(builtName, mask, 512 - 8 * stitched));
        // The drawn list comes back out of a strip: its order is the stripifier's.
        expected.push_back(drawnName + " " + std::to_string(mask) + " triangles " + std::to_string(512 - 8 * stitched) +
                           " cover 1 winding 1 even 1 model");
        expected.push_back("same " + builtName + " " + drawnName + " 1");
    }
    // The fine patch stitched toward x + 1 against a coarse one full toward x - 1.
    for (int32_t fineMask : {0, 13, 5})
        for (int32_t coarseMask : {15, 1})
        {
            input << "seam built" << fineMask << " built" << coarseMask << "\n";
            expected.push_back("seam built" + std::to_string(fineMask) + " built" + std::to_string(coarseMask) + " 1");
        }
    const std::vector<std::string> lines = Lines(test::RunPythonFixture(kModel, {}, input.str()));
    ASSERT_EQ(lines.size(), expected.size());
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (expected[i].back() == 'l')
        {
            EXPECT_EQ(lines[i].rfind(expected[i], 0), 0u) << lines[i];
        }
        else
        {
            EXPECT_EQ(lines[i], expected[i]);
        }
    }
}

// Without its first corner block (the four triangles after the four side strips) mask 0 leaves
// a hole the check must see; a full side against a stitched one is no seam either.
TEST(TerrainPatchGeometry, TheCheckSeesAMissingCornerBlockAndAMismatchedSeam)
{
    dynamic_array<uint16_t> list(kMemTempAlloc), holed(kMemTempAlloc);
    BuildTerrainPatchTriangleList(0, list);
    for (size_t i = 0; i < list.size(); ++i)
        if (i / 3 < 72 || i / 3 >= 76)
            holed.push_back(list[i]);
    dynamic_array<uint16_t> full(kMemTempAlloc);
    BuildTerrainPatchTriangleList(15, full);
    std::ostringstream input;
    DescribeList(input, "holed", 0, holed);
    DescribeList(input, "full", 15, full);
    input << "seam full full\n";
    const std::vector<std::string> lines = Lines(test::RunPythonFixture(kModel, {}, input.str()));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "holed 0 triangles 476 cover 0 winding 1 even 1 model 0");
    EXPECT_EQ(lines[1], Expected("full", 15, 512));
    EXPECT_EQ(lines[2], "seam full full 0");
}

// Mask 15 reaches all 289 vertices; mask 0 drops the 8 odd vertices of each side (257).
TEST(TerrainPatchGeometry, FullPatchUsesEveryVertexAndStitchedSidesOnlyEvenOnes)
{
    struct Row
    {
        int32_t mask;
        size_t vertices;
    };
    for (const Row& row : {Row{15, 289}, Row{0, 257}, Row{14, 281}, Row{6, 273}})
    {
        SCOPED_TRACE(row.mask);
        dynamic_array<uint16_t> list(kMemTempAlloc);
        GetTerrainPatchTriangleList(row.mask, list);
        const std::set<uint16_t> used(list.begin(), list.end());
        EXPECT_EQ(used.size(), row.vertices);
        EXPECT_LE(*used.rbegin(), 288);
    }
}

// The records are built once per mask and shared: a second request (as from another tree) gets
// the same indices without another build. A mask out of range is refused with its error.
TEST(TerrainPatchGeometry, StoredFormsAreBuiltOnceAndSharedAndBadMasksRefused)
{
    const TerrainPatchIndexRecord* first = GetTerrainPatchIndexRecord(7);
    ASSERT_NE(first, nullptr);
    ASSERT_GT(first->count, 0u);
    const uint32_t builds = GetTerrainPatchIndexBuildCount();
    const uint16_t* indices = first->indices;
    const TerrainPatchIndexRecord* second = GetTerrainPatchIndexRecord(7);
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->indices, indices);
    EXPECT_EQ(GetTerrainPatchIndexBuildCount(), builds);
    // Every mask's list makes one strip here, so the drawn lists above came back out of strips.
    for (int32_t mask = 0; mask < kTerrainPatchEdgeMaskCount; ++mask)
        EXPECT_FALSE(GetTerrainPatchIndexRecord(mask)->isTriangleList) << mask;

    test::LogCapture log;
    for (int32_t mask : {-1, 16, 1000})
    {
        EXPECT_EQ(GetTerrainPatchIndexRecord(mask), nullptr);
        dynamic_array<uint16_t> list(kMemTempAlloc);
        list.push_back(3);
        GetTerrainPatchTriangleList(mask, list);
        EXPECT_TRUE(list.empty());
    }
    EXPECT_TRUE(log.Contains("Terrain patch edge mask 16 is outside 0..15"));
}

// A list the stripifier cannot make one strip of (three triangles on one edge) is stored as the
// list itself and drawn as it is; a plain list becomes a strip that gives its triangles back.
TEST(TerrainPatchGeometry, AListWithoutASingleStripIsKeptAsTheList)
{
    const uint16_t fan[] = {0, 1, 17, 1, 0, 18, 0, 1, 34};
    dynamic_array<uint16_t> list(fan, fan + 9, kMemTempAlloc);
    TerrainPatchIndexRecord record;
    FillTerrainPatchIndexRecord(list, record);
    EXPECT_TRUE(record.isTriangleList);
    dynamic_array<uint16_t> drawn(kMemTempAlloc);
    GetTerrainPatchIndexRecordTriangles(record, drawn);
    EXPECT_EQ(std::vector<uint16_t>(drawn.begin(), drawn.end()), std::vector<uint16_t>(fan, fan + 9));

    const uint16_t quad[] = {0, 1, 18, 0, 18, 17};
    FillTerrainPatchIndexRecord(dynamic_array<uint16_t>(quad, quad + 6, kMemTempAlloc), record);
    EXPECT_FALSE(record.isTriangleList);
    GetTerrainPatchIndexRecordTriangles(record, drawn);
    ASSERT_EQ(drawn.size(), 6u);
    std::set<std::vector<uint16_t>> triangles;
    for (size_t i = 0; i < 6; i += 3)
    {
        std::vector<uint16_t> t(drawn.begin() + i, drawn.begin() + i + 3);
        std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
        triangles.insert(t);
    }
    EXPECT_EQ(triangles, (std::set<std::vector<uint16_t>>{{0, 1, 18}, {0, 18, 17}}));
    FreeTerrainPatchIndexRecord(record);
    EXPECT_EQ(record.indices, nullptr);
}

// Position (float 3) at 0, normal (float 3) at 12, texture coordinate 0 (float 2) at 24 and
// texture coordinate 1 the same bytes; 32 bytes a vertex, all in stream 0.
TEST(TerrainPatchGeometry, VertexLayoutIsOne32ByteStreamWithLightmapCoordinatesOverTheFirst)
{
    ChannelLayout table;
    EXPECT_EQ(BuildTerrainPatchChannelLayout(table), 32u);
    const ChannelInfo want[kShaderChannelCount] = {
        {0, 0, kVertexFormatFloat, 3}, {0, 12, kVertexFormatFloat, 3}, {}, {0, 24, kVertexFormatFloat, 2}, {0, 24, kVertexFormatFloat, 2}};
    for (int channel = 0; channel < kShaderChannelCount; ++channel)
    {
        SCOPED_TRACE(channel);
        EXPECT_EQ(table[channel], want[channel]);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
