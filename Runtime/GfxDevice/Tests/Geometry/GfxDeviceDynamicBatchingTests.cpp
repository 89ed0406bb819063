// Dynamic batching on the device base, through a spy device whose dynamic geometry buffer keeps
// its chunks in host memory and records what it draws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GraphicsFormats/Vertex/VertexFormat.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ChunkSpyDevice;

// Three floats, 12 bytes, which is the stride the chunk requests below show. Equality lets whole
// vertex lists be compared.
struct Position
{
    float x, y, z;
    bool operator==(const Position&) const = default;
};

// A mesh of positions only, each vertex at (i, 10 i, 0).
struct PositionMesh
{
    explicit PositionMesh(uint32_t vertexCount, std::vector<uint16_t> meshIndices) : indices(std::move(meshIndices))
    {
        for (uint32_t i = 0; i < vertexCount; ++i)
            vertices.push_back({float(i), float(10 * i), 0.0f});
    }
    // The record points into this mesh's vectors, so the mesh must outlive the call that consumes
    // it. The default count of ~0u means the rest of the array from firstVertex;
    // source.vertexCount stays the size of the whole array.
    DynamicBatchMeshRecord Record(float shiftX, uint32_t firstVertex = 0, uint32_t vertexCount = ~0u) const
    {
        DynamicBatchMeshRecord record;
        record.matrix.SetIdentity();
        // Element 12 is the x translation, so shiftX moves the mesh along x only.
        record.matrix[12] = shiftX;
        record.source.vertices = reinterpret_cast<const uint8_t*>(vertices.data());
        record.source.stride = sizeof(Position);
        record.source.vertexCount = uint32_t(vertices.size());
        record.source.channelMask = kShaderChannelMaskVertex;
        record.source.channelFormats[kShaderChannelVertex] = kVertexFormatFloat;
        record.source.channelDimensions[kShaderChannelVertex] = 3;
        record.firstVertex = firstVertex;
        record.vertexCount = vertexCount == ~0u ? uint32_t(vertices.size()) - firstVertex : vertexCount;
        record.indices = indices.data();
        record.indexCount = uint32_t(indices.size());
        record.channelFlags = kShaderChannelMaskVertex;
        return record;
    }
    std::vector<Position> vertices;
    std::vector<uint16_t> indices;
};

// Source and destination strides are equal because both hold positions alone. The limits bound the
// whole batch, not one mesh.
DynamicBatchSetup BatchSetup(GfxPrimitiveType topology, uint64_t maxVertices = 100, uint64_t maxIndices = 200)
{
    DynamicBatchSetup setup;
    setup.channelMask = kShaderChannelMaskVertex;
    setup.sourceStride = sizeof(Position);
    setup.destinationStride = sizeof(Position);
    setup.maxVertices = maxVertices;
    setup.maxIndices = maxIndices;
    setup.topology = topology;
    return setup;
}

std::vector<Position> DrawnPositions(const test::RecordedChunkDraw& draw)
{
    std::vector<Position> positions;
    for (uint32_t i = 0; i < draw.vertexCount; ++i)
        positions.push_back(draw.VertexAt<Position>(i));
    return positions;
}

class DynamicBatching : public testing::Test
{
protected:
    // Counters move only between BeginFrameStats and EndFrameStats, so each test starts inside a
    // frame.
    void SetUp() override { device.BeginFrameStats(); }
    ChunkSpyDevice device;
};

TEST_F(DynamicBatching, QuadsAreWrittenAsTwoTrianglesEachIntoATriangleChunk)
{
    const PositionMesh quads(8, {0, 1, 2, 3, 4, 5, 6, 7});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveQuads, 100, 200));
    ASSERT_TRUE(device.IsDynamicBatchActive());
    // The entry reads stride, vertices, indices: 50 quads of four indices become 50 x 6 = 300.
    EXPECT_EQ(device.Chunks().log[0], "get 12 100 300 0") << "room for 200 / 4 x 6 indices, drawn as triangles";
    device.DynamicBatchMesh(quads.Record(0.0f));
    device.EndDynamicBatching(0);

    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const test::RecordedChunkDraw& draw = device.Chunks().draws[0];
    EXPECT_EQ(draw.indexCount, 12u);
    // A quad a, b, c, d becomes a, b, c and a, c, d, so 4, 5, 6, 7 gives 4, 5, 6, 4, 6, 7.
    // Vertices are not duplicated, hence still eight of them.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    EXPECT_EQ(draw.vertexCount, 8u);
    EXPECT_EQ(draw.channelMask, uint32_t(kShaderChannelMaskVertex));
    EXPECT_FALSE(device.IsDynamicBatchActive());
}

TEST_F(DynamicBatching, MeshesAreTransformedAndTheirIndicesMovedBehindTheVerticesBefore)
{
    const PositionMesh triangle(3, {0, 1, 2});
    // The second mesh is the sub-range 2..4 of a larger vertex array.
    const PositionMesh part(5, {2, 3, 4, 4, 3, 2});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles));
    device.DynamicBatchMesh(triangle.Record(100.0f));
    // Takes three vertices from vertex 2 on, while the indices still count from the start of the
    // array.
    device.DynamicBatchMesh(part.Record(-1.0f, 2, 3));
    device.EndDynamicBatching(0);

    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    const test::RecordedChunkDraw& draw = device.Chunks().draws[0];
    // An index is moved by the vertices already in the batch less the mesh's firstVertex. For the
    // second mesh that is 3 - 2, so 2, 3, 4 become 3, 4, 5.
    EXPECT_EQ(draw.indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5, 5, 4, 3}));
    // Vertex 2 of the second mesh is (2, 20, 0) and its shift of -1 gives (1, 20, 0); its vertices
    // 0 and 1 are not copied.
    const std::vector<Position> expected = {{100, 0, 0}, {101, 10, 0}, {102, 20, 0}, {1, 20, 0}, {2, 30, 0}, {3, 40, 0}};
    EXPECT_EQ(DrawnPositions(draw), expected);
    // The batch is drawn in world space.
    const std::vector<std::string> names = device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "SetWorldMatrixAndType"), names.end());
    // The matrices were already applied to the vertices, so a leftover translation here would move
    // them twice.
    EXPECT_EQ(device.GetWorldMatrix()[12], 0.0f);
}

TEST_F(DynamicBatching, StripsAreStitchedIntoOneStrip)
{
    const PositionMesh strip(5, {0, 1, 2, 3, 4});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangleStrip));
    device.DynamicBatchMesh(strip.Record(0.0f));
    device.DynamicBatchMesh(strip.Record(0.0f));
    device.EndDynamicBatching(0);
    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    // The first strip has five indices and repeats its last to reach six. Then 4 and 5 join the
    // strips, and the second follows with its own padding: 6 + 2 + 6 = 14. The repeated indices
    // form triangles without area, and the even lengths make the second strip start at an even
    // place, which keeps its winding.
    EXPECT_EQ(device.Chunks().draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 4, 4, 5, 5, 6, 7, 8, 9, 9}));
    EXPECT_EQ(device.Chunks().draws[0].topology, kPrimitiveTriangleStrip);
}

struct PrimitiveCase
{
    GfxPrimitiveType topology;
    std::vector<uint16_t> indices;
    int64_t primitives;
};

TEST_F(DynamicBatching, StatisticsCountPrimitivesByTopologyWhileTiming)
{
    // Every index stays below the mesh's five vertices. List types divide the index count, 9 / 3
    // for triangles and 4 / 2 for lines; strips subtract, 6 - 2 for triangles and 10 - 1 for
    // lines.
    const PrimitiveCase cases[] = {
        {kPrimitiveTriangles, {0, 1, 2, 1, 2, 3, 2, 3, 4}, 3},
        {kPrimitiveTriangleStrip, {0, 1, 2, 3, 4, 4}, 4},
        {kPrimitiveQuads, {0, 1, 2, 3, 1, 2, 3, 4}, 6}, // 12 indices written, /4 x 2
        {kPrimitiveLines, {0, 1, 2, 3}, 2},
        {kPrimitiveLineStrip, {0, 1, 2, 3, 4, 4, 3, 2, 1, 0}, 9},
        {kPrimitivePoints, {0, 1, 2}, 3},
    };
    for (const PrimitiveCase& c : cases)
    {
        // The cases share one device and its counters add up, so each case starts from zero.
        device.GetFrameStats().ClearCounters();
        const PositionMesh mesh(5, c.indices);
        device.BeginDynamicBatching(BatchSetup(c.topology));
        device.DynamicBatchMesh(mesh.Record(0.0f));
        device.EndDynamicBatching(0);
        const GfxDeviceStats& stats = device.GetFrameStats();
        EXPECT_EQ(stats.batches, 1) << int(c.topology);
        EXPECT_EQ(stats.batchedDraws, 1) << int(c.topology);
        EXPECT_EQ(stats.batchedVertices, 5) << int(c.topology);
        EXPECT_EQ(stats.batchedPrimitives, c.primitives) << int(c.topology);
        // The elapsed time depends on the machine and may round down to zero, so only its sign is
        // checked.
        EXPECT_GE(stats.dynamicBatchingMicroseconds, 0);
    }

    // Outside BeginFrameStats and EndFrameStats nothing is counted.
    device.EndFrameStats();
    device.GetFrameStats().ClearCounters();
    const PositionMesh mesh(3, {0, 1, 2});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles));
    device.DynamicBatchMesh(mesh.Record(0.0f));
    device.EndDynamicBatching(0);
    EXPECT_EQ(device.GetFrameStats().batches, 0);
    EXPECT_EQ(device.GetFrameStats().batchedPrimitives, 0);
}

TEST_F(DynamicBatching, WithoutAChunkTheBatchStaysInactive)
{
    device.Chunks().refuse = true;
    const PositionMesh mesh(3, {0, 1, 2});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles));
    EXPECT_FALSE(device.IsDynamicBatchActive());
    device.DynamicBatchMesh(mesh.Record(0.0f));
    device.EndDynamicBatching(0);
    // The refused request is the sole entry: the mesh and the End that follow neither ask again
    // nor release or draw anything.
    EXPECT_EQ(device.Chunks().log, (std::vector<std::string>{"get 12 100 200 0"}));
    EXPECT_EQ(device.GetFrameStats().batches, 0);

    // A mesh before any Begin writes nothing either.
    device.Chunks().refuse = false;
    // With chunks available again, only the absence of an active batch can keep this mesh from
    // being written.
    device.DynamicBatchMesh(mesh.Record(0.0f));
    EXPECT_EQ(device.Chunks().chunks.size(), 0u);
}

// A caller past the batch limits gets that mesh left out with an error; the chunk is never
// overrun and no index is written wrapped.
TEST_F(DynamicBatching, AMeshThatCannotBeWrittenSoundlyIsLeftOut)
{
    test::LogCapture log;
    const PositionMesh fits(3, {0, 1, 2});
    const PositionMesh tooManyVertices(4, {0, 1, 2});
    const PositionMesh strayIndex(3, {0, 1, 3});
    PositionMesh wrongLayout(3, {0, 1, 2});
    // Room for six vertices and nine indices, which two of the small triangles use up to the last
    // vertex.
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles, 6, 9));
    device.DynamicBatchMesh(fits.Record(0.0f));
    // Three vertices are already in, so four more would make seven against a limit of six,
    // although the indices would fit.
    device.DynamicBatchMesh(tooManyVertices.Record(0.0f));
    // Index 3 lies just past a mesh whose vertices are 0 to 2.
    device.DynamicBatchMesh(strayIndex.Record(0.0f));
    DynamicBatchMeshRecord withNormals = wrongLayout.Record(0.0f);
    // The batch was set up for positions alone, so a mesh that also asks for normals does not
    // match its vertex layout.
    withNormals.channelFlags |= kShaderChannelMaskNormal;
    withNormals.source.channelMask |= kShaderChannelMaskNormal;
    withNormals.source.channelOffsets[kShaderChannelNormal] = 0;
    withNormals.source.channelDimensions[kShaderChannelNormal] = 3;
    device.DynamicBatchMesh(withNormals);
    // Fits only if the three rejected meshes used up no room; its vertices become 3 to 5.
    device.DynamicBatchMesh(fits.Record(5.0f));
    device.EndDynamicBatching(0);

    ASSERT_EQ(device.Chunks().draws.size(), 1u);
    EXPECT_EQ(device.Chunks().draws[0].indices, (std::vector<uint16_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(DrawnPositions(device.Chunks().draws[0])[3], (Position{5, 0, 0}));
    // One error for each mesh left out; the two that fit log nothing.
    EXPECT_EQ(log.Records().size(), 3u);
    EXPECT_EQ(device.GetFrameStats().batchedDraws, 2);
}

TEST_F(DynamicBatching, ABatchBegunAgainGivesItsChunkBack)
{
    const PositionMesh mesh(3, {0, 1, 2});
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles));
    device.DynamicBatchMesh(mesh.Record(0.0f));
    // Begins a second batch without an End. The mesh already written is dropped with the first
    // chunk instead of being drawn.
    device.BeginDynamicBatching(BatchSetup(kPrimitiveTriangles));
    device.EndDynamicBatching(0);
    ASSERT_EQ(device.Chunks().chunks.size(), 2u);
    EXPECT_TRUE(device.Chunks().chunks[0].released);
    // Zero indices are reported as used on release even though the mesh had written three.
    EXPECT_EQ(device.Chunks().chunks[0].indicesReleased, 0u);
    EXPECT_TRUE(device.Chunks().draws.empty()) << "an empty batch draws nothing";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
