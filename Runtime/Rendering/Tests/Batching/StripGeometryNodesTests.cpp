// Strip-geometry nodes drawn from chunks of a recording dynamic geometry buffer: the layout,
// ranges, world matrix and property blocks each draw hands the device.
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the six fields of a DynamicChunkRange as plain numbers, so one EXPECT_EQ covers a whole
// range. The order is vertex stride, first vertex byte, vertex count, index size, first index
// byte, index count.
struct Range
{
    uint32_t values[6];
    bool operator==(const Range&) const = default;
};

// {{52, 10, 20, 2, 0, 0}} therefore reads as stride 52, start value 10, 20 vertices, 2-byte
// indices and no index data. A new field in DynamicChunkRange is not compared until it is added
// both here and to Range.
Range Of(const DynamicChunkRange& r)
{
    return {{r.vertexStride, r.firstVertexByte, r.vertexCount, r.indexSize, r.firstIndexByte, r.indexCount}};
}

// Each override forwards to ChunkSpyDevice first and then notes the call, so the base device's own
// state and recording stay as they are without this class.
class StripSpyDevice : public test::ChunkSpyDevice
{
public:
    void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType) override
    {
        ChunkSpyDevice::SetWorldMatrixAndType(matrix, transformType);
        worlds.push_back(matrix);
        worldTypes.push_back(transformType);
    }
    void SetShaderPropertiesShared(const ShaderPropertyBlock& properties) override
    {
        ChunkSpyDevice::SetShaderPropertiesShared(properties);
        // Keeps the address, not the contents: the tests check which block was set, and the
        // pointer may only be followed while that block is alive.
        blocks.push_back(&AsPropertyStore(properties));
    }
    std::vector<Matrix4x4f> worlds;
    std::vector<int> worldTypes;
    std::vector<const ShaderPropertyStore*> blocks;
};

class StripGeometryNodesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The device is in place before the layouts are created, and TearDown undoes this in
        // reverse: layouts first, then the current and main device.
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use both
        // layouts without checking them for null.
        ASSERT_NE(GetStripGeometryLayout(false), nullptr);
        ASSERT_NE(GetStripGeometryLayout(true), nullptr);
        // A chunk drawn this frame, as a line renderer leaves it.
        RecordingDynamicGeometryBuffer& buffer = device.Chunks();
        // The 52 and the 2 are the stride and index size that the lit cases expect back in their
        // ranges. The chunk is released with 64 vertices and 0 indices, so strips drawn from it
        // are not indexed.
        ASSERT_TRUE(buffer.GetChunk(52, 64, 2, 0, kPrimitiveTriangleStrip, chunk));
        buffer.ReleaseChunk(chunk, 64, 0);
        // A second chunk, so that a batch can mix nodes of different chunks.
        ASSERT_TRUE(buffer.GetChunk(24, 64, 2, 0, kPrimitiveTriangleStrip, otherChunk));
        buffer.ReleaseChunk(otherChunk, 64, 0);
    }
    void TearDown() override
    {
        // Nodes point at records and at property blocks owned elsewhere. Tests that use local
        // blocks also clear the queue themselves, before those blocks go out of scope.
        queue.GetNodes().clear();
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }
    using RecordingDynamicGeometryBuffer = test::RecordingDynamicGeometryBuffer;

    // Queues one node with its own record and returns its index in the queue. The index is good
    // until the queue is cleared, after which numbering starts at 0 again.
    int32_t Add(const DynamicGeometryChunkHandle& handle, uint32_t first, uint32_t second, bool lit, ShaderPropertyStore* block = nullptr)
    {
        // The node keeps a pointer to this record. A deque does not move its elements when it
        // grows at the end, so earlier nodes stay valid; a vector would break them.
        StripGeometryRecord& record = records.emplace_back();
        record.chunk = handle;
        record.firstDrawCount = first;
        record.secondDrawCount = second;
        record.hasNormalsAndTangents = lit ? 1 : 0;
        RenderNode node;
        // Makes the node's own matrix differ from identity, so a draw that passed it on to the
        // device would fail the IsIdentity checks.
        node.renderData.worldMatrix.Get(0, 3) = 5.0f;
        node.renderData.propertyBlock = block;
        node.customData = &record;
        queue.GetNodes().push_back(node);
        return int32_t(queue.GetNodes().size() - 1);
    }
    const std::vector<test::RecordedChunkDraw>& Draws() { return device.Chunks().draws; }

    StripSpyDevice device;
    RenderNodeQueue queue{kMemTempAlloc};
    std::deque<StripGeometryRecord> records;
    DynamicGeometryChunkHandle chunk;
    DynamicGeometryChunkHandle otherChunk;
};

// Compares exactly, without a tolerance: the matrix must have been set to identity, not computed
// to something close to it.
bool IsIdentity(const Matrix4x4f& m)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    for (int i = 0; i < 16; ++i)
        if (m[i] != identity[i])
            return false;
    return true;
}

// Both cases use the same chunk, which was requested with stride 52, yet the unlit one expects
// stride 24. Stride and layout thus follow the record's flag and not the chunk.
TEST_F(StripGeometryNodesTest, TheRecordsFlagChoosesLayoutAndRange)
{
    struct Case
    {
        bool lit;
        uint32_t layoutMask;
        uint32_t stride;
    };
    // 143 is 0x8F. The draw asks for channels 0x0D (13) in both cases, so the lit case shows that
    // the layout's mask is independent of the requested one.
    for (const Case& c : {Case{false, 13, 24}, Case{true, 143, 52}})
    {
        ShaderPropertyStore block(kMemTempAlloc);
        const int32_t node = Add(chunk, 7, 11, c.lit, &block);
        // Draws pile up over the two cases, so the test counts from here.
        const size_t before = Draws().size();
        DrawStripGeometryNode(queue, node, 0x0D);
        ASSERT_EQ(Draws().size(), before + 1) << c.lit;
        const test::RecordedChunkDraw& draw = Draws().back();
        EXPECT_EQ(draw.chunk, chunk.chunkIndex);
        EXPECT_EQ(draw.channelMask, 0x0Du);
        EXPECT_EQ(draw.layoutChannelMask, c.layoutMask);
        EXPECT_EQ(draw.declaration, GetStripGeometryLayout(c.lit)->GetVertexDeclaration(0x0D, nullptr, kVertexLayoutFlagsNone));
        ASSERT_EQ(draw.ranges.size(), 1u);
        // The record's two counts, 7 and 11, arrive unchanged as the range's second and third
        // values.
        EXPECT_EQ(Of(draw.ranges[0]), (Range{{c.stride, 7, 11, 2, 0, 0}}));
        ASSERT_FALSE(device.worlds.empty());
        EXPECT_TRUE(IsIdentity(device.worlds.back())) << "strip vertices are already in world space";
        EXPECT_EQ(device.worldTypes.back(), 0);
        EXPECT_EQ(device.blocks.back(), &block);
        // The block is local to this pass of the loop, so the node pointing at it must go first.
        // It also makes the next node index 0 again.
        queue.GetNodes().clear();
    }
}

// Three ways to have nothing to draw: a node whose customData is null, an index past the end of
// the queue, and an empty list passed as null with count 0. No world matrix may be set either.
TEST_F(StripGeometryNodesTest, ANodeWithoutARecordDrawsNothing)
{
    const int32_t node = Add(chunk, 1, 2, false);
    queue.GetNode(node).customData = nullptr;
    device.ClearCalls();
    DrawStripGeometryNode(queue, node, 0x0D);
    // The queue holds one node, at index 0, so 5 is out of range and must be rejected before the
    // node is read.
    DrawStripGeometryNode(queue, 5, 0x0D);
    DrawStripGeometryNodes(queue, nullptr, 0, 0x0D);
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(device.worlds.empty());
}

// A batch of one chunk is one chunk draw with one range per node, every block set in order so
// the last node's is the one in effect; nodes of another chunk or vertex form (a line and a trail
// of one material, each type writing its own chunk) start a draw of their own chunk and layout.
TEST_F(StripGeometryNodesTest, ABatchIsOneChunkDrawPerRunOfNodesOfOneChunk)
{
    ShaderPropertyStore first(kMemTempAlloc);
    ShaderPropertyStore last(kMemTempAlloc);
    RenderNodeBatchContext context;
    // Elements of a braced list are evaluated left to right, so the nodes are queued in this
    // order. The middle one has no property block.
    const int32_t same[3] = {Add(chunk, 0, 10, true, &first), Add(chunk, 10, 20, true), Add(chunk, 30, 5, true, &last)};
    const BatchEntry together[3] = {{uint32_t(same[0]), 0}, {uint32_t(same[1]), 0}, {uint32_t(same[2]), 0}};
    DrawStripGeometryNodeBatch(queue, together, 3, context, 0x8F);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].chunk, chunk.chunkIndex);
    EXPECT_EQ(Draws()[0].layoutChannelMask, 143u);
    ASSERT_EQ(Draws()[0].ranges.size(), 3u);
    EXPECT_EQ(Of(Draws()[0].ranges[0]), (Range{{52, 0, 10, 2, 0, 0}}));
    EXPECT_EQ(Of(Draws()[0].ranges[1]), (Range{{52, 10, 20, 2, 0, 0}}));
    EXPECT_EQ(Of(Draws()[0].ranges[2]), (Range{{52, 30, 5, 2, 0, 0}}));
    // Two blocks for three nodes: a node without a block sets nothing, so the first block stays in
    // effect until the last one replaces it.
    EXPECT_EQ(device.blocks, (std::vector<const ShaderPropertyStore*>{&first, &last}));
    // The world matrix is set once for the whole batch, not once per node.
    ASSERT_EQ(device.worlds.size(), 1u);
    EXPECT_TRUE(IsIdentity(device.worlds[0]));
    queue.GetNodes().clear();

    device.ClearCalls();
    const size_t before = Draws().size();
    // The runs are {0}, {1, 2} and {3}. Node 3 returns to the first chunk but is unlit, so it
    // needs another layout and cannot join node 0's draw; that makes three draws.
    const int32_t mixed[4] = {Add(chunk, 0, 10, true), Add(otherChunk, 10, 20, false), Add(otherChunk, 30, 5, false),
                              Add(chunk, 40, 6, false)};
    const BatchEntry entries[4] = {{uint32_t(mixed[0]), 0}, {uint32_t(mixed[1]), 0}, {uint32_t(mixed[2]), 0}, {uint32_t(mixed[3]), 0}};
    DrawStripGeometryNodeBatch(queue, entries, 4, context, 0x8F);
    ASSERT_EQ(Draws().size(), before + 3);
    const test::RecordedChunkDraw& lit = Draws()[before];
    EXPECT_EQ(lit.chunk, chunk.chunkIndex);
    EXPECT_EQ(lit.layoutChannelMask, 143u);
    ASSERT_EQ(lit.ranges.size(), 1u);
    EXPECT_EQ(Of(lit.ranges[0]), (Range{{52, 0, 10, 2, 0, 0}}));
    const test::RecordedChunkDraw& other = Draws()[before + 1];
    EXPECT_EQ(other.chunk, otherChunk.chunkIndex);
    EXPECT_EQ(other.layoutChannelMask, 13u);
    ASSERT_EQ(other.ranges.size(), 2u);
    EXPECT_EQ(Of(other.ranges[0]), (Range{{24, 10, 20, 2, 0, 0}}));
    EXPECT_EQ(Of(other.ranges[1]), (Range{{24, 30, 5, 2, 0, 0}}));
    const test::RecordedChunkDraw& plain = Draws()[before + 2];
    EXPECT_EQ(plain.chunk, chunk.chunkIndex);
    EXPECT_EQ(plain.layoutChannelMask, 13u);
    ASSERT_EQ(plain.ranges.size(), 1u);
    EXPECT_EQ(Of(plain.ranges[0]), (Range{{24, 40, 6, 2, 0, 0}}));
    queue.GetNodes().clear();
}

// 100 ranges take 2,400 bytes: more than the stack holds.
TEST_F(StripGeometryNodesTest, ManyNodesStillDrawInOneCall)
{
    std::vector<int32_t> nodes;
    for (uint32_t i = 0; i < 100; ++i)
        nodes.push_back(Add(otherChunk, i, 1, false));
    DrawStripGeometryNodes(queue, nodes.data(), uint32_t(nodes.size()), 0x0D);
    // No earlier count is needed here: gtest builds a new fixture, and so a new device, for each
    // test.
    ASSERT_EQ(Draws().size(), 1u);
    ASSERT_EQ(Draws()[0].ranges.size(), 100u);
    // Node i starts at i with a count of 1, so the last range holding 99 shows that the order
    // survives to the end of the list.
    EXPECT_EQ(Of(Draws()[0].ranges[99]), (Range{{24, 99, 1, 2, 0, 0}}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
