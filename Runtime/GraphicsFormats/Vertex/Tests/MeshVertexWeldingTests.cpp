/*
 * Exercises the merging of vertices whose positions and other channels agree within a tolerance.
 * The helpers size a vertex block, write raw channel values into it and run the weld, which yields
 * two lists: kept holds one input vertex index per group, and remap gives for each input vertex
 * its slot in kept. Small cases compare both lists exactly, covering the tolerance limit, extra
 * per-vertex values, refused input and positions that are not finite. Larger random cases check
 * rules instead: agreement with the exact position welder at tolerance 0, and consistent lists for
 * near-duplicates.
 */
#include "Runtime/GraphicsFormats/Vertex/MeshVertexWelding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Foundation/Math/HalfFloat.h"
#include "Foundation/Math/VertexWelding.h"
#include "Runtime/GraphicsFormats/Vertex/VertexData.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Copies into a standard vector so that a list can be compared with a literal and printed on
// failure.
std::vector<uint32_t> ToVector(const dynamic_array<uint32_t>& array) { return std::vector<uint32_t>(array.begin(), array.end()); }

// Vertex data of the given channels (formats), one stream, zeroed.
void MakeVertices(VertexData& data, uint32_t count, uint32_t mask, const ChannelFormats& formats)
{
    // ASSERT macros can only be used in functions returning void, which is why the data comes back
    // through a reference.
    ASSERT_TRUE(data.Resize(count, mask, 0, DefaultStreamLayout, formats));
}

// Finds the value through the channel's start and stride, so it works for interleaved channels.
// The caller must pass bytes already in the channel's stored format and no more than one element,
// as nothing is converted or checked here.
void Write(VertexData& data, int channel, uint32_t vertex, const void* value, size_t size)
{
    std::memcpy(data.GetChannelDataPtr(channel) + size_t(vertex) * data.GetChannelStride(channel), value, size);
}

void WritePosition(VertexData& data, uint32_t vertex, const Vector3f& p) { Write(data, kShaderChannelVertex, vertex, &p, sizeof(p)); }

// Starts from fresh lists on each call. Tests that check what happens to earlier contents of a
// result call WeldVertexData directly.
WeldResult Weld(const VertexData& data, float tolerance, const dynamic_array<uint32_t>* extra = nullptr)
{
    WeldResult result(kMemTempAlloc);
    WeldVertexData(data, extra, result, tolerance);
    return result;
}

TEST(MeshVertexWelding, EmptyVerticesGiveEmptyLists)
{
    VertexData data;
    ChannelFormats formats = DefaultChannelFormats;
    MakeVertices(data, 0, kShaderChannelMaskVertex, formats);
    WeldResult result(kMemTempAlloc);
    // Stale entries show that welding zero vertices clears both lists rather than returning early
    // with old contents.
    result.kept.push_back(5);
    result.remap.push_back(5);
    WeldVertexData(data, nullptr, result, 0.1f);
    EXPECT_TRUE(result.kept.empty());
    EXPECT_TRUE(result.remap.empty());
}

TEST(MeshVertexWelding, DuplicatesWeldToTheSmallerIndexAndTheToleranceItselfStillWelds)
{
    VertexData data;
    MakeVertices(data, 6, kShaderChannelMaskVertex | kShaderChannelMaskColor, DefaultChannelFormats);
    // 0 and 4 equal; 1 and 3 exactly 0.5 apart; 2 and 5 equal positions, colours one byte apart.
    const Vector3f positions[6] = {Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(-4, 1, 0), Vector3f(0.5f, 0, 0), Vector3f(1, 2, 3),
                                   Vector3f(-4, 1, 0)};
    const uint8_t colors[6][4] = {{1, 2, 3, 4}, {0, 0, 0, 0}, {9, 9, 9, 9}, {0, 0, 0, 0}, {1, 2, 3, 4}, {9, 9, 9, 8}};
    for (uint32_t v = 0; v < 6; ++v)
    {
        WritePosition(data, v, positions[v]);
        Write(data, kShaderChannelColor, v, colors[v], 4);
    }
    // Vertex 4 joins 0, and 3 joins 1 at a distance equal to the tolerance. 5 has the position of
    // 2 but another colour, so it gets a slot of its own: kept[3] is 5 and remap[5] is 3.
    const WeldResult result = Weld(data, 0.5f);
    EXPECT_EQ(ToVector(result.kept), (std::vector<uint32_t>{0, 1, 2, 5}));
    EXPECT_EQ(ToVector(result.remap), (std::vector<uint32_t>{0, 1, 2, 1, 0, 3}));

    // Just past the tolerance, 1 and 3 stay apart.
    const WeldResult tighter = Weld(data, 0.49999f);
    EXPECT_EQ(ToVector(tighter.kept), (std::vector<uint32_t>{0, 1, 2, 3, 5}));
}

TEST(MeshVertexWelding, UnsupportedChannelsAreLoggedAndDoNotSeparate)
{
    VertexData data;
    ChannelFormats formats = DefaultChannelFormats;
    formats[kShaderChannelNormal] = ChannelFormat{kVertexFormatFloat16, 4};
    MakeVertices(data, 2, kShaderChannelMaskVertex | kShaderChannelMaskNormal, formats);
    // The normals point along different axes, so the two vertices would stay apart if this channel
    // were compared.
    const uint16_t normals[2][4] = {{FloatToHalf(1.0f), 0, 0, 0}, {0, FloatToHalf(1.0f), 0, 0}};
    for (uint32_t v = 0; v < 2; ++v)
    {
        WritePosition(data, v, Vector3f(3, 3, 3));
        Write(data, kShaderChannelNormal, v, normals[v], 8);
    }
    // Must exist before the weld runs, or the message would be missed.
    test::LogCapture capture;
    const WeldResult result = Weld(data, 0.0f);
    EXPECT_EQ(ToVector(result.kept), (std::vector<uint32_t>{0}));
    EXPECT_EQ(ToVector(result.remap), (std::vector<uint32_t>{0, 0}));
    // One message for the whole call.
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "Unsupported channel type in WeldVertices");
}

TEST(MeshVertexWelding, ExtraValuesTakePartOnlyWithOneValuePerVertex)
{
    VertexData data;
    MakeVertices(data, 3, kShaderChannelMaskVertex, DefaultChannelFormats);
    for (uint32_t v = 0; v < 3; ++v)
        WritePosition(data, v, Vector3f(1, 1, 1));
    dynamic_array<uint32_t> extra(kMemTempAlloc);
    extra.push_back(7);
    extra.push_back(8);
    extra.push_back(7);
    // The positions are identical, so only the extra values can separate: 0 and 2 share the value
    // 7, and 1 stays alone with 8.
    const WeldResult result = Weld(data, 0.0f, &extra);
    EXPECT_EQ(ToVector(result.kept), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(ToVector(result.remap), (std::vector<uint32_t>{0, 1, 0}));
    // Four values for three vertices: the list is then ignored as a whole, and all three vertices
    // weld into one.
    extra.push_back(9);
    EXPECT_EQ(ToVector(Weld(data, 0.0f, &extra).kept), (std::vector<uint32_t>{0}));
}

TEST(MeshVertexWelding, PositionsMustComeFirstAsFloat3)
{
    VertexData data;
    ChannelFormats formats = DefaultChannelFormats;
    formats[kShaderChannelVertex] = ChannelFormat{kVertexFormatFloat, 4};
    MakeVertices(data, 2, kShaderChannelMaskVertex, formats);
    WeldResult result(kMemTempAlloc);
    // Marker for the refused case: unlike empty input, a wrong position format leaves the result
    // as it was.
    result.kept.push_back(42);
    test::LogCapture capture;
    WeldVertexData(data, nullptr, result, 0.1f);
    EXPECT_EQ(ToVector(result.kept), std::vector<uint32_t>{42});
    ASSERT_EQ(capture.Records().size(), 1u);
    EXPECT_EQ(capture.Records()[0].message, "WeldVertices expects float3 positions as first channel");
}

// Positions that are not numbers (or infinite) weld with nothing, and the finite ones around them
// still weld: the sort's order holds.
TEST(MeshVertexWelding, NotANumberPositionsStayApart)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Vertices 0 and 2, and likewise 3 and 6, are equal component by component, so the test also
    // shows that identical non-finite positions are not merged.
    const std::vector<Vector3f> positions = {Vector3f(nan, 0, 0), Vector3f(1, 1, 1), Vector3f(nan, 0, 0), Vector3f(inf, 0, 0),
                                             Vector3f(1, 1, 1),   Vector3f(0, nan, 2), Vector3f(inf, 0, 0), Vector3f(-inf, 0, 0),
                                             Vector3f(2, 2, 2),   Vector3f(2, 2, 2)};
    VertexData data;
    MakeVertices(data, uint32_t(positions.size()), kShaderChannelMaskVertex, DefaultChannelFormats);
    for (uint32_t v = 0; v < positions.size(); ++v)
        WritePosition(data, v, positions[v]);
    const WeldResult result = Weld(data, 1e9f);
    // 1, 4, 8 and 9 lie within the huge tolerance of each other; every other vertex stays alone.
    EXPECT_EQ(ToVector(result.kept), (std::vector<uint32_t>{0, 1, 2, 3, 5, 6, 7}));
    // Vertex 4 joined slot 1 and uses none of its own, so vertex 5 maps to slot 4, and the slots
    // after it also lag behind the vertex indices.
    EXPECT_EQ(ToVector(result.remap), (std::vector<uint32_t>{0, 1, 2, 3, 1, 4, 5, 6, 1, 1}));
}

// At tolerance 0 the groups are those of the exact welder of collision data.
TEST(MeshVertexWelding, AtToleranceZeroTheGroupsAreTheExactWeldersOnes)
{
    // The fixed seed repeats the same positions on each run, so a reported trial can be
    // reproduced.
    std::mt19937 random(42u);
    for (int trial = 0; trial < 20; ++trial)
    {
        // At least 50 vertices drawn from 40 positions guarantee duplicates in every trial.
        const uint32_t count = 50 + uint32_t(random() % 400);
        std::vector<Vector3f> distinct;
        // The coarse grid can repeat a position, and z mixes -0.0 with 0.0. These compare equal
        // but differ in their bits, so both welders have to treat them alike.
        for (int i = 0; i < 40; ++i)
            distinct.emplace_back(float(random() % 5), float(random() % 5) * 0.5f, (random() % 3 == 0) ? -0.0f : float(random() % 4));
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        for (uint32_t v = 0; v < count; ++v)
            positions.push_back(distinct[random() % distinct.size()]);
        VertexData data;
        MakeVertices(data, count, kShaderChannelMaskVertex, DefaultChannelFormats);
        for (uint32_t v = 0; v < count; ++v)
            WritePosition(data, v, positions[v]);
        const WeldResult result = Weld(data, 0.0f);

        dynamic_array<uint32_t> indices(kMemTempAlloc);
        dynamic_array<uint32_t> exactRemap(kMemTempAlloc);
        dynamic_array<Vector3f> exactPositions(kMemTempAlloc);
        // Works on a copy because the exact welder reduces the array it is given to one position
        // per group; its size is compared at the end of the trial.
        exactPositions.assign(positions.begin(), positions.end());
        WeldVertexPositions(exactPositions, indices, exactRemap);
        ASSERT_EQ(result.remap.size(), count);
        ASSERT_EQ(exactRemap.size(), count);
        // Same partition: two vertices share a group in one exactly when they do in the other.
        std::vector<int64_t> firstOfExactGroup(count, -1), firstOfGroup(count, -1);
        // The two welders may number their groups differently, so slots are not compared directly.
        // Going through the vertices in ascending order, the first one seen in a group is its
        // smallest index, and that index serves as the group's name on both sides.
        for (uint32_t v = 0; v < count; ++v)
        {
            if (firstOfExactGroup[exactRemap[v]] < 0)
                firstOfExactGroup[exactRemap[v]] = v;
            if (firstOfGroup[result.remap[v]] < 0)
                firstOfGroup[result.remap[v]] = v;
            EXPECT_EQ(firstOfGroup[result.remap[v]], firstOfExactGroup[exactRemap[v]]) << "trial " << trial << " vertex " << v;
            // At tolerance 0 the kept vertex is also the smallest member of its group.
            EXPECT_EQ(result.kept[result.remap[v]], firstOfGroup[result.remap[v]]) << "trial " << trial << " vertex " << v;
        }
        EXPECT_EQ(result.kept.size(), exactPositions.size()) << trial;
    }
}

// A vertex that matches a later group's first member moves to that group, even when it was the
// smallest index of its earlier group, which keeps that index in the kept list.
TEST(MeshVertexWelding, AVertexMatchingTwoGroupsBelongsToTheLaterOne)
{
    VertexData data;
    MakeVertices(data, 3, kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0, DefaultChannelFormats);
    // Placing the points along the weld's own sort direction fixes the order in which they are
    // visited, whatever the components of that direction are.
    const Vector3f d(kWeldDirection[0], kWeldDirection[1], kWeldDirection[2]);
    // Sorted along the direction: vertex 1, vertex 2, vertex 0. Texture coordinates: 1 and 2
    // too far apart, 0 within reach of both.
    const float t[3] = {0.2f, 0.0f, 0.1f};
    const float u[3] = {0.75f, 0.0f, 1.5f};
    for (uint32_t v = 0; v < 3; ++v)
    {
        WritePosition(data, v, d * t[v]);
        const float uv[2] = {u[v], 0.0f};
        Write(data, kShaderChannelTexCoord0, v, uv, sizeof(uv));
    }
    // Vertex 1 (u = 0) opens a group and takes in 0 (u = 0.75), whose smaller index becomes the
    // kept one. Vertex 2 (u = 1.5) is too far from 1, opens the next group and takes 0 over, again
    // keeping index 0. Hence kept holds 0 twice, while vertex 0 itself maps to slot 1.
    const WeldResult result = Weld(data, 1.0f);
    EXPECT_EQ(ToVector(result.kept), (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(ToVector(result.remap), (std::vector<uint32_t>{1, 0, 1}));
}

// Near-duplicates within a tolerance: whatever the groups, the kept list does not descend and
// names input vertices, and every vertex maps inside it.
TEST(MeshVertexWelding, NearDuplicatesKeepAnAscendingListAndRemapInsideIt)
{
    std::mt19937 random(7u);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const uint32_t count = 3000;
    VertexData data;
    MakeVertices(data, count, kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0, DefaultChannelFormats);
    std::vector<Vector3f> positions;
    for (uint32_t v = 0; v < count; ++v)
    {
        // Every third vertex gets a new random position; the others start from an earlier one,
        // which may itself be a shifted copy, so chains of close points arise.
        const Vector3f base = v % 3 == 0 || positions.empty() ? Vector3f(value(random), value(random), value(random)) : positions[random() % positions.size()];
        // The shift is at most 0.001 per axis, about 0.0017 in length, so a copy lies within the
        // 0.004 tolerance of its source.
        positions.push_back(base + Vector3f(value(random), value(random), value(random)) * 0.001f);
        WritePosition(data, v, positions.back());
        // Even and odd vertices differ by 1.0 here, far beyond the tolerance, so close positions
        // alone are not enough to weld.
        const float uv[2] = {float(v % 2), 0.0f};
        Write(data, kShaderChannelTexCoord0, v, uv, sizeof(uv));
    }
    const WeldResult result = Weld(data, 0.004f);
    ASSERT_EQ(result.remap.size(), count);
    // Some vertices must have welded, or the checks below would hold trivially.
    ASSERT_LT(result.kept.size(), count);
    // Equal neighbours are allowed, because one vertex can be the kept index of two groups.
    for (size_t k = 1; k < result.kept.size(); ++k)
        EXPECT_LE(result.kept[k - 1], result.kept[k]);
    for (uint32_t v = 0; v < count; ++v)
    {
        ASSERT_LT(result.remap[v], result.kept.size());
        // A vertex is never replaced by one with a larger index.
        EXPECT_LE(result.kept[result.remap[v]], v) << v;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
