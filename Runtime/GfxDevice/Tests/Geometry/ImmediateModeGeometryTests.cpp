/*
 * Exercises the builder behind the device's immediate calls, with a spy that keeps each geometry
 * chunk and each draw. Begin takes a chunk of 768 vertices, each vertex call stores a position
 * with the current attributes, and End draws the chunk or releases it undrawn. A chunk that fills
 * up is drawn at once and a new one is taken. Tests number their vertices through x, so the
 * recorded draws show which vertices went where.
 */
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ChunkSpyDevice;
using test::RecordedChunkDraw;

// Compared with whole log messages, so it must match the logged text exactly.
const char kNoPassMessage[] = "GL.End requires material.SetPass before!";

// Vertex i is placed at x = i, so a draw's vertices tell which were emitted where.
void EmitNumbered(GfxDevice& device, int count)
{
    for (int i = 0; i < count; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
}

// Reads x back from the chunk memory of the draw, in the order the vertices were written.
std::vector<float> XsOf(const RecordedChunkDraw& draw)
{
    std::vector<float> xs;
    for (uint32_t i = 0; i < draw.vertexCount; ++i)
        xs.push_back(draw.VertexAt<ImmediateVertex>(i).position[0]);
    return xs;
}

// Both ends are included: Range(0, 767) has 768 values. The floats are exact at this size, so the
// lists can be compared for equality.
std::vector<float> Range(int first, int last)
{
    std::vector<float> values;
    for (int i = first; i <= last; ++i)
        values.push_back(float(i));
    return values;
}

int CountMessages(const test::LogCapture& log, const std::string& text)
{
    int count = 0;
    for (const std::string& message : log.Messages())
        count += message == text ? 1 : 0;
    return count;
}

TEST(ImmediateModeGeometry, TheVertexIs88BytesWithEightChannelsAndAWhiteDefault)
{
    ChunkSpyDevice device;
    const ImmediateModeGeometry& builder = *device.GetImmediateModeGeometry();
    ASSERT_NE(builder.GetVertexLayout(), nullptr);
    const ChannelLayout& channels = builder.GetVertexLayout()->GetChannels();
    // Each offset is the one before plus its floats times four: the four-float channel at 24 ends
    // at 40, and the last one at 76 + 12 = 88. The eighth entry has dimension 0, so that channel
    // is absent and the present mask is 127.
    const ChannelInfo expected[8] = {
        {0, 0, kVertexFormatFloat, 3},  {0, 12, kVertexFormatFloat, 3}, {0, 24, kVertexFormatFloat, 4}, {0, 40, kVertexFormatFloat, 3},
        {0, 52, kVertexFormatFloat, 3}, {0, 64, kVertexFormatFloat, 3}, {0, 76, kVertexFormatFloat, 3}, {0, 0, 0, 0}};
    for (int channel = 0; channel < 8; ++channel)
        EXPECT_EQ(channels[channel], expected[channel]) << "channel " << channel;
    EXPECT_EQ(builder.GetVertexLayout()->GetPresentChannels(), 127u);

    // A single point is already a whole primitive, so one vertex is enough for End to draw.
    device.ImmediateBegin(kPrimitivePoints, ~0u);
    EXPECT_EQ(builder.GetChannelMask(), 127u) << "-1 asks for the seven channels";
    device.ImmediateVertex(1, 2, 3);
    device.ImmediateEnd();
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const RecordedChunkDraw& draw = device.Chunks().draws[0];
    // Stride 88, room for 768 vertices and no index space, since immediate geometry is drawn
    // without indices.
    EXPECT_EQ(device.Chunks().log[0], "get 88 768 0 5");
    EXPECT_EQ(draw.vertexStride, 88u);
    EXPECT_EQ(draw.channelMask, 127u);
    EXPECT_EQ(draw.layoutChannelMask, 127u);
    const ImmediateVertex vertex = draw.VertexAt<ImmediateVertex>(0);
    // The ones in places 6 to 9 are the white colour at byte 24; the attributes that were never
    // set stay zero.
    const float expectedFloats[22] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const float* floats = &vertex.position[0];
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(floats[i], expectedFloats[i]) << "float " << i;
}

TEST(ImmediateModeGeometry, AttributesCarryIntoEveryLaterVertexAndBeginResetsThem)
{
    ChunkSpyDevice device;
    device.ImmediateBegin(kPrimitiveLines, 0x0F);
    device.ImmediateColor(0.25f, 0.5f, 0.75f, 0.125f);
    device.ImmediateNormal(0, 1, 0);
    device.ImmediateTexCoordAll(7, 8, 9);
    // Has to follow the call for all units, which would otherwise overwrite unit 1.
    device.ImmediateTexCoord(1, 4, 5, 6);
    // Valid units are 0 to 3. Both calls with a unit outside that range must leave the stored
    // coordinates alone.
    device.ImmediateTexCoord(4, 100, 100, 100); // no such unit
    device.ImmediateTexCoord(-1, 100, 100, 100);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(2, 0, 0);
    device.ImmediateEnd();
    device.ImmediateBegin(kPrimitiveLines, 0x0F);
    device.ImmediateVertex(3, 0, 0);
    device.ImmediateVertex(4, 0, 0);
    device.ImmediateEnd();

    ASSERT_EQ(device.Chunks().draws.size(), 2u);
    // The second vertex is checked because no attribute was set between it and the first, so its
    // values can only have been carried over.
    const ImmediateVertex second = device.Chunks().draws[0].VertexAt<ImmediateVertex>(1);
    EXPECT_EQ(second.position[0], 2.0f);
    EXPECT_EQ(second.color[0], 0.25f);
    EXPECT_EQ(second.color[3], 0.125f);
    EXPECT_EQ(second.normal[1], 1.0f);
    const float units[4][3] = {{7, 8, 9}, {4, 5, 6}, {7, 8, 9}, {7, 8, 9}};
    for (int unit = 0; unit < 4; ++unit)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(second.texCoords[unit][k], units[unit][k]) << "unit " << unit;
    // The mask names four of the seven channels, yet all four texture units are stored in the
    // vertex: it is passed on to the draw and does not shrink the layout.
    EXPECT_EQ(device.Chunks().draws[0].channelMask, 0x0Fu);

    const ImmediateVertex fresh = device.Chunks().draws[1].VertexAt<ImmediateVertex>(0);
    EXPECT_EQ(fresh.color[0], 1.0f) << "a new Begin starts from white";
    EXPECT_EQ(fresh.normal[1], 0.0f);
    EXPECT_EQ(fresh.texCoords[1][0], 0.0f);
}

struct SplitCase
{
    // One primitive type, how many vertices to emit, and the vertex count of each draw expected
    // from them.
    GfxPrimitiveType type;
    int emitted;
    std::vector<uint32_t> drawnCounts;
    // The x of the first vertex of the second draw.
    float secondStartsAt;
};

class ImmediateModeSplit : public testing::TestWithParam<SplitCase>
{
};

// 768 holds whole triangles, quads and lines; a strip carries its last two vertices over; a line
// strip loses the segment across the split.
TEST_P(ImmediateModeSplit, LongPrimitivesAreDrawnInChunksOf768)
{
    const SplitCase& split = GetParam();
    ChunkSpyDevice device;
    device.ImmediateBegin(split.type, ~0u);
    // All vertices are emitted before the first check, so a draw found there came from the full
    // chunk and not from End.
    EmitNumbered(device, split.emitted);
    EXPECT_EQ(device.Chunks().draws.size(), 1u) << "the full chunk is drawn when its 768th vertex comes";
    device.ImmediateEnd();

    const std::vector<RecordedChunkDraw>& draws = device.Chunks().draws;
    std::vector<uint32_t> counts;
    for (const RecordedChunkDraw& draw : draws)
        counts.push_back(draw.vertexCount);
    EXPECT_EQ(counts, split.drawnCounts);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(XsOf(draws[0]), Range(0, 767));
    std::vector<float> second = XsOf(draws[1]);
    ASSERT_FALSE(second.empty());
    EXPECT_EQ(second.front(), split.secondStartsAt);
    // The last vertex emitted has to end the second draw, so the split loses none at the tail.
    EXPECT_EQ(second.back(), float(split.emitted - 1));
    EXPECT_NE(draws[0].chunk, draws[1].chunk) << "each chunk is a new one";
}

// 1000 - 768 leaves 232. A triangle strip repeats vertices 766 and 767, which the triangle ending
// in 768 needs, so it draws 234 and starts at 766. That start is even, which keeps the winding of
// the triangles that follow.
INSTANTIATE_TEST_SUITE_P(Types, ImmediateModeSplit,
                         testing::Values(SplitCase{kPrimitiveTriangles, 1000, {768, 232}, 768.0f},
                                         SplitCase{kPrimitiveTriangleStrip, 1000, {768, 234}, 766.0f},
                                         SplitCase{kPrimitiveQuads, 1000, {768, 232}, 768.0f},
                                         SplitCase{kPrimitiveLineStrip, 1000, {768, 232}, 768.0f}));

TEST(ImmediateModeGeometry, AStripOfExactly768DrawsOnceAndTheCarriedPairAlone)
{
    ChunkSpyDevice device;
    device.ImmediateBegin(kPrimitiveTriangleStrip, ~0u);
    // The split happens on the 768th vertex, before it is known whether more will come, so a
    // second chunk is taken here too.
    EmitNumbered(device, 768);
    device.ImmediateEnd();
    // The second chunk holds vertices 767 and 768 again: two vertices make no triangle.
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    EXPECT_EQ(device.Chunks().draws[0].vertexCount, 768u);
    EXPECT_EQ(device.Chunks().chunks.size(), 2u);
    // The carried pair counts as written and is reported when the chunk is given back.
    EXPECT_EQ(device.Chunks().chunks[1].verticesReleased, 2u);
}

TEST(ImmediateModeGeometry, ASecondBeginWhileOpenIsIgnored)
{
    ChunkSpyDevice device;
    device.ImmediateBegin(kPrimitiveTriangles, 0x01);
    device.ImmediateVertex(0, 0, 0);
    // Had this Begin taken effect, vertex 0 would be lost and the other two drawn as a line with
    // mask 0x05.
    device.ImmediateBegin(kPrimitiveLines, 0x05);
    device.ImmediateVertex(1, 0, 0);
    device.ImmediateVertex(2, 0, 0);
    device.ImmediateEnd();
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    EXPECT_EQ(device.Chunks().draws[0].topology, kPrimitiveTriangles);
    EXPECT_EQ(device.Chunks().draws[0].channelMask, 0x01u);
    EXPECT_EQ(XsOf(device.Chunks().draws[0]), Range(0, 2));
    EXPECT_EQ(device.Chunks().chunks.size(), 1u);
}

TEST(ImmediateModeGeometry, EndWithoutAVertexProgramLogsAndReleasesTheChunkUndrawn)
{
    ChunkSpyDevice device;
    device.vertexProgramBound = false;
    test::LogCapture log;
    // The second pass shows that a failed End leaves the builder closed and ready for a new Begin,
    // and that the message is not limited to the first failure.
    for (int pass = 0; pass < 2; ++pass)
    {
        device.ImmediateBegin(kPrimitiveTriangles, ~0u);
        EmitNumbered(device, 3);
        device.ImmediateEnd();
    }
    EXPECT_TRUE(device.Chunks().draws.empty());
    ASSERT_EQ(device.Chunks().chunks.size(), 2u);
    EXPECT_TRUE(device.Chunks().chunks[0].released);
    // The three vertices had been written before End found no program, so the release reports them
    // as used.
    EXPECT_EQ(device.Chunks().chunks[0].verticesReleased, 3u);
    EXPECT_EQ(CountMessages(log, kNoPassMessage), 2) << "once per End";
    EXPECT_FALSE(device.GetImmediateModeGeometry()->IsOpen());
}

TEST(ImmediateModeGeometry, OptionBitZeroDrawsWithoutAProgram)
{
    ChunkSpyDevice device;
    device.vertexProgramBound = false;
    test::LogCapture log;
    ImmediateModeGeometry& builder = *device.GetImmediateModeGeometry();
    // The builder is called directly in order to pass the option; EmitNumbered still reaches the
    // same builder through the device.
    builder.Begin(kPrimitiveTriangles, 0x01, kImmediateDrawWithoutProgram);
    EmitNumbered(device, 3);
    builder.End();
    EXPECT_EQ(device.Chunks().draws.size(), 1u);
    EXPECT_EQ(CountMessages(log, kNoPassMessage), 0);
}

TEST(ImmediateModeGeometry, TooFewVerticesForOnePrimitiveReleaseWithoutADraw)
{
    ChunkSpyDevice device;
    test::LogCapture log;
    // Each count is below the least its type needs: three for triangles and triangle strips, four
    // for quads, two for lines and line strips. The first case has no vertices at all.
    const struct
    {
        GfxPrimitiveType type;
        int vertices;
    } cases[] = {{kPrimitiveTriangles, 0}, {kPrimitiveTriangles, 2}, {kPrimitiveTriangleStrip, 2},
                 {kPrimitiveQuads, 3},     {kPrimitiveLines, 1},     {kPrimitiveLineStrip, 1}};
    for (const auto& c : cases)
    {
        device.ImmediateBegin(c.type, ~0u);
        EmitNumbered(device, c.vertices);
        device.ImmediateEnd();
    }
    EXPECT_TRUE(device.Chunks().draws.empty());
    for (const test::RecordedChunk& chunk : device.Chunks().chunks)
        EXPECT_TRUE(chunk.released);
    // An incomplete primitive is dropped silently, without the message for a missing program.
    EXPECT_EQ(CountMessages(log, kNoPassMessage), 0);
}

TEST(ImmediateModeGeometry, WithoutAChunkNothingIsWrittenOrDrawnUntilTheNextBegin)
{
    ChunkSpyDevice device;
    device.Chunks().refuse = true;
    device.ImmediateBegin(kPrimitiveTriangles, ~0u);
    EXPECT_FALSE(device.GetImmediateModeGeometry()->IsOpen());
    EmitNumbered(device, 3);
    device.ImmediateEnd();
    EXPECT_TRUE(device.Chunks().draws.empty());
    // The refused request is all that is logged: the vertices do not ask again, and End has no
    // chunk to release.
    EXPECT_EQ(device.Chunks().log, (std::vector<std::string>{"get 88 768 0 0"}));

    device.Chunks().refuse = false;
    device.ImmediateBegin(kPrimitiveTriangles, ~0u);
    EmitNumbered(device, 3);
    device.ImmediateEnd();
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    // Only the three new vertices are drawn; those emitted while no chunk was held are not kept
    // for later.
    EXPECT_EQ(XsOf(device.Chunks().draws[0]), Range(0, 2));
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
