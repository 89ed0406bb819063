// Static batches through a spy device that keeps the ranges of each buffer draw and answers
// whether hull and domain programs are bound as the test sets it.
#include "Runtime/Rendering/Batching/StaticBatching.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stands in for the device so a test can read back what a batch submitted. Each buffer draw is
// appended to draws, each stage query to asked, and only the latest world matrix and type are
// kept.
class RangeSpyDevice : public test::SpyGfxDevice
{
public:
    // Holds copies of the array arguments, so the record stays valid after the caller's arrays are
    // gone.
    struct Draw
    {
        GfxBuffer* indexBuffer = nullptr;
        std::vector<GfxBuffer*> buffers;
        std::vector<int> strides;
        std::vector<DrawBuffersRange> ranges;
        VertexDeclaration* declaration = nullptr;
    };
    void DrawBuffersWithTopology(GfxPrimitiveType, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides,
                                 int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration,
                                 int) override
    {
        // The reference is good only until draws grows again, so the record is filled before the
        // method returns.
        Draw& draw = draws.emplace_back();
        draw.indexBuffer = indexBuffer;
        draw.buffers.assign(vertexBuffers, vertexBuffers + vertexBufferCount);
        draw.strides.assign(strides, strides + vertexBufferCount);
        draw.ranges.assign(ranges, ranges + rangeCount);
        draw.declaration = declaration;
    }
    bool IsShaderActive(ShaderStage stage) override
    {
        // Logged before answering, so the order and the number of queries can be checked too. Any
        // stage other than hull or domain gets false.
        asked.push_back(int(stage));
        return (stage == kShaderStageHull && hull) || (stage == kShaderStageDomain && domain);
    }
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        world = matrix;
        worldType = transformType;
    }

    bool hull = false;
    bool domain = false;
    std::vector<int> asked;
    std::vector<Draw> draws;
    Matrix4x4f world;
    // Starts at a value the tests never expect, so a missing SetWorldMatrixAndType call shows up
    // against the expected 0.
    int worldType = -1;
};

// Positions are given in indices and stored as byte offsets for two-byte indices: firstIndex 650
// becomes firstByte 1300. The list arguments describe the triangle-list copy of a strip or quad
// sub-mesh and stay 0 for plain triangle lists.
SubMesh MakeSubMesh(MeshTopology topology, uint32_t firstIndex, uint32_t indexCount, uint32_t firstVertex, uint32_t vertexCount,
                    uint32_t listFirstIndex = 0, uint32_t listIndexCount = 0, uint32_t baseVertex = 0)
{
    SubMesh s;
    s.topology = topology;
    s.firstByte = firstIndex * 2;
    s.indexCount = indexCount;
    s.firstVertex = firstVertex;
    s.vertexCount = vertexCount;
    s.listFirstByte = listFirstIndex * 2;
    s.listIndexCount = listIndexCount;
    s.baseVertex = baseVertex;
    return s;
}

// Comparable copy of a DrawBuffersRange. The member order is the order of the numbers in the
// expected tables: topology, first byte, index count, base vertex, first vertex, vertex count.
struct Range
{
    int topology;
    uint32_t firstByte, indexCount, baseVertex, firstVertex, vertexCount;
    bool operator==(const Range&) const = default;
};

std::vector<Range> Ranges(const RangeSpyDevice::Draw& draw)
{
    std::vector<Range> out;
    for (const DrawBuffersRange& r : draw.ranges)
        out.push_back({int(r.topology), r.firstIndexByte, r.indexCount, r.baseVertex, r.firstVertex, r.vertexCount});
    return out;
}

// Prints ranges in the same order as the expected tables, for the failure messages.
std::string Text(const std::vector<Range>& ranges)
{
    std::string text;
    for (const Range& r : ranges)
        text += "{" + std::to_string(r.topology) + " " + std::to_string(r.firstByte) + " " + std::to_string(r.indexCount) + " " +
                std::to_string(r.baseVertex) + " " + std::to_string(r.firstVertex) + " " + std::to_string(r.vertexCount) + "} ";
    return text;
}

class StaticBatching : public testing::Test
{
protected:
    void SetUp() override
    {
        // Made-up, distinct addresses: the spy only stores and compares them, so a swapped buffer
        // is noticed without any real resource.
        streams.indexBuffer = reinterpret_cast<GfxBuffer*>(0x1000);
        streams.streamCount = 2;
        streams.streams[0] = {reinterpret_cast<GfxBuffer*>(0x2000), 24};
        streams.streams[1] = {reinterpret_cast<GfxBuffer*>(0x3000), 8};
        streams.declaration = reinterpret_cast<VertexDeclaration*>(0x4000);
    }
    std::vector<Range> DrawRanges(const std::vector<SubMesh>& subMeshes, const std::vector<BatchEntry>& entries)
    {
        // Drops draws from an earlier call, so the count below and draws[0] refer to this batch
        // alone.
        device.draws.clear();
        DrawStaticBatch(device, subMeshes.data(), uint32_t(subMeshes.size()), streams, entries.data(), uint32_t(entries.size()), 0x0B,
                        matrix);
        // A non-fatal check, since gtest's ASSERT macros need a void function; the next line
        // therefore has to cope with no draw at all.
        EXPECT_EQ(device.draws.size(), 1u);
        return device.draws.empty() ? std::vector<Range>{} : Ranges(device.draws[0]);
    }

    RangeSpyDevice device;
    MeshDrawStreams streams;
    Matrix4x4f matrix = Matrix4x4f::identity;
};

// Triangle lists that follow each other in the index data share a range whose vertex span covers
// both; a gap starts a new range; one device draw with the source's buffers and declaration.
TEST_F(StaticBatching, AdjacentTriangleListsMergeAndAGapStartsARange)
{
    // The first list ends at byte 600, where the second starts, so they join: 600 indices, with
    // vertices 100-149 and 20-79 spanned by 20 to 149, which is 130. The third starts at byte 1300
    // rather than 1200 and opens a new range, which the fourth continues at 1360. The first range
    // carries base vertex 7 from its first sub-mesh.
    const std::vector<SubMesh> subMeshes = {
        MakeSubMesh(kMeshTopologyTriangles, 0, 300, 100, 50, 0, 0, 7),
        MakeSubMesh(kMeshTopologyTriangles, 300, 300, 20, 60),
        MakeSubMesh(kMeshTopologyTriangles, 650, 30, 200, 10),
        MakeSubMesh(kMeshTopologyTriangles, 680, 6, 190, 5),
    };
    // Makes the matrix differ from identity, so the check on device.world proves that this matrix
    // was handed over.
    matrix.Get(0, 3) = 5.0f;
    const std::vector<Range> ranges = DrawRanges(subMeshes, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
    const std::vector<Range> expected = {{0, 0, 600, 7, 20, 130}, {0, 1300, 36, 0, 190, 20}};
    EXPECT_EQ(ranges, expected) << Text(ranges);
    const RangeSpyDevice::Draw& draw = device.draws[0];
    EXPECT_EQ(draw.indexBuffer, streams.indexBuffer);
    EXPECT_EQ(draw.buffers, (std::vector<GfxBuffer*>{streams.streams[0].buffer, streams.streams[1].buffer}));
    EXPECT_EQ(draw.strides, (std::vector<int>{24, 8}));
    EXPECT_EQ(draw.declaration, streams.declaration);
    EXPECT_EQ(device.world, matrix);
    EXPECT_EQ(device.worldType, 0);
}

// Strips go through their triangle-list copies only while a hull or domain program is bound,
// quads only while none is; quads that follow each other merge while tessellating, and are
// drawn one range each through their list copies otherwise; out-of-range sub-mesh indices
// take the last sub-mesh.
TEST_F(StaticBatching, TessellationChoosesBetweenStripQuadAndListRanges)
{
    // The list copies sit back to back from index 1000: 24 indices for the strip's 8 triangles,
    // then 12 and 6 for two quads and one. The quads' own indices also adjoin, 10-17 and 18-21.
    const std::vector<SubMesh> subMeshes = {
        MakeSubMesh(kMeshTopologyTriangleStrip, 0, 10, 0, 10, 1000, 24),
        MakeSubMesh(kMeshTopologyQuads, 10, 8, 10, 8, 1024, 12),
        MakeSubMesh(kMeshTopologyQuads, 18, 4, 18, 4, 1036, 6),
    };
    // The 9 is past the three sub-meshes and resolves to index 2, the last quad sub-mesh.
    const std::vector<BatchEntry> entries = {{0, 0}, {1, 1}, {2, 9}};
    struct Case
    {
        bool hull, domain;
        std::vector<Range> expected;
        std::vector<int> asked;
    };
    // Topology 0 is a triangle list, 1 a strip and 2 quads. Untessellated, the quad copies at
    // bytes 2048 and 2072 stay separate although they touch. Tessellated, the quads merge from
    // byte 20 into 12 indices over vertices 10-21. The asked column shows hull (4) queried first
    // and domain (5) only when hull is unbound, once per batch rather than per entry.
    const Case cases[] = {
        {false, false, {{1, 0, 10, 0, 0, 10}, {0, 2048, 12, 0, 10, 8}, {0, 2072, 6, 0, 18, 4}}, {4, 5}},
        {true, false, {{0, 2000, 24, 0, 0, 10}, {2, 20, 12, 0, 10, 12}}, {4}},
        {false, true, {{0, 2000, 24, 0, 0, 10}, {2, 20, 12, 0, 10, 12}}, {4, 5}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("hull ") + (c.hull ? "on" : "off") + ", domain " + (c.domain ? "on" : "off"));
        device.hull = c.hull;
        device.domain = c.domain;
        // The device is shared by all cases and DrawRanges clears only draws, so the queries of
        // the previous case must be dropped here.
        device.asked.clear();
        const std::vector<Range> ranges = DrawRanges(subMeshes, entries);
        EXPECT_EQ(ranges, c.expected) << Text(ranges);
        EXPECT_EQ(device.asked, c.asked);
    }
}

// More entries than the ranges kept on the stack: every one still drawn, in one call.
TEST_F(StaticBatching, LongRunsOfSeparateRangesAreDrawnInOneCall)
{
    std::vector<SubMesh> subMeshes;
    std::vector<BatchEntry> entries;
    std::vector<Range> expected;
    for (uint32_t i = 0; i < 100; ++i)
    {
        // Each sub-mesh uses 6 of every 10 indices, so none can merge: the first ends at byte 12
        // and the second starts at byte 20. The vertex spans do adjoin, which must not join the
        // ranges.
        subMeshes.push_back(MakeSubMesh(kMeshTopologyTriangles, i * 10, 6, i * 4, 4));
        entries.push_back({i, int32_t(i)});
        expected.push_back({0, i * 20, 6, 0, i * 4, 4});
    }
    // DrawRanges also checks that exactly one draw was made, so splitting the 100 ranges over
    // several calls would fail here.
    EXPECT_EQ(DrawRanges(subMeshes, entries), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
