/*
 * Checks the buffer that hands out short-lived vertex and index space in chunks. GetChunkMode2
 * maps space and fills a handle, ReleaseChunk ends the write with the counts really used, and
 * DrawChunk looks the handle up and turns its record into device draws. A handle is a chunk number
 * plus a frame number with a side bit; frame and chunk counters are shared by all buffers of a
 * side, main thread or render thread. Ending a frame takes two steps, AdvanceDynamicGeometryFrame
 * and then AdvanceFrame on the buffer with the number returned. HostBufferSpyDevice records the
 * maps and draws that the tests compare.
 */
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HostBufferSpyDevice;

// Ends the main-thread side's frame the way the device's end-of-frame step does.
void EndDynamicFrame(DynamicGeometryBuffer& buffer) { buffer.AdvanceFrame(AdvanceDynamicGeometryFrame()); }

// Saves and restores the two global capabilities that the tests change. Native quads start
// switched off, so quads are converted to triangles unless a test turns them on.
class DynamicGeometry : public testing::Test
{
protected:
    void SetUp() override
    {
        m_SavedQuads = GraphicsCapabilitiesInstance().hasNativeQuads;
        m_SavedDefaultable = GraphicsCapabilitiesInstance().vertexChannelsNeedingData;
        GraphicsCapabilitiesInstance().hasNativeQuads = false;
        // A fresh frame: chunk numbers start at 0.
        AdvanceDynamicGeometryFrame();
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().hasNativeQuads = m_SavedQuads;
        GraphicsCapabilitiesInstance().vertexChannelsNeedingData = m_SavedDefaultable;
    }
    // Reads 16-bit indices at a byte offset, since chunk records give their place in a shared
    // buffer in bytes.
    std::vector<uint16_t> IndicesOf(const test::HostBuffer* buffer, uint32_t firstByte, uint32_t count)
    {
        std::vector<uint16_t> indices(count);
        std::memcpy(indices.data(), buffer->bytes.data() + firstByte, count * 2);
        return indices;
    }

    // The buffers under test are locals that keep a pointer to this device, so they are destroyed
    // before it.
    HostBufferSpyDevice device;
    bool m_SavedQuads = false;
    uint32_t m_SavedDefaultable = 0;
};

TEST_F(DynamicGeometry, HandlesAreNumberedPerFrameAndKeepTheirNumberWithinIt)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1024, 256);
    DynamicGeometryChunkHandle fresh;
    EXPECT_EQ(fresh.vertexData, nullptr);
    EXPECT_EQ(fresh.indexData, nullptr);
    EXPECT_EQ(fresh.chunkIndex, -1);
    EXPECT_EQ(fresh.frameAndSide, 0u);
    EXPECT_FALSE(buffer.IsRenderThreadSide());

    DynamicGeometryChunkHandle a, b;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 6, kPrimitiveTriangles, a));
    buffer.ReleaseChunk(a, 4, 6);
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 6, kPrimitiveTriangles, b));
    buffer.ReleaseChunk(b, 4, 6);
    EXPECT_EQ(a.chunkIndex, 0);
    EXPECT_EQ(b.chunkIndex, 1);
    const uint32_t frame = buffer.GetFrame();
    EXPECT_EQ(a.frameAndSide, frame) << "main-thread chunks carry no side bit";

    // Taken again in the same frame: same number, no new record.
    ASSERT_TRUE(buffer.GetChunkMode2(16, 2, 0, kPrimitiveTriangles, a));
    buffer.ReleaseChunk(a, 2, 0);
    EXPECT_EQ(a.chunkIndex, 0);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentChunkCount(false), 2u);

    // The frame ends: its number comes back, the counter restarts, old handles go stale.
    const DynamicGeometryChunkHandle stale = a;
    EXPECT_EQ(AdvanceDynamicGeometryFrame(), frame);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentChunkCount(false), 0u);
    // The new frame number is visible before the buffer's own AdvanceFrame, because a main-thread
    // buffer reads the counter of its side.
    EXPECT_EQ(buffer.GetFrame(), frame + 1);
    buffer.AdvanceFrame(frame);
    EXPECT_FALSE(buffer.IsChunkValid(stale));
    EXPECT_EQ(buffer.GetChunkInfo(stale, false), nullptr) << "a stale handle has no record";
    // The handle b still carries number 1 from the ended frame. As it is stale it gets a new
    // number, 0, instead of keeping the old one.
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 0, kPrimitiveTriangles, b));
    buffer.ReleaseChunk(b, 4, 0);
    EXPECT_EQ(b.chunkIndex, 0);
    EXPECT_EQ(b.frameAndSide, frame + 1);
}

// The side is settled by the thread that constructs the buffer, hence the short-lived thread that
// does nothing else. Later calls from the test's own thread do not change it.
TEST_F(DynamicGeometry, ABufferMadeOffTheMainThreadCountsTheRenderThreadSide)
{
    std::unique_ptr<DeviceDynamicGeometryBuffer> renderBuffer;
    std::thread([&] {
        renderBuffer = std::make_unique<DeviceDynamicGeometryBuffer>(&device, kDynamicGeometryBufferPerChunk, 0, 0);
    }).join();
    ASSERT_TRUE(renderBuffer->IsRenderThreadSide());
    const uint32_t mainFrame = AdvanceDynamicGeometryFrame();
    // The render-thread side moves on only here, when it is told which main-thread frame has
    // ended. It takes up the number after it and starts its chunk count again at 0.
    renderBuffer->AdvanceFrame(mainFrame);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentFrame(true), mainFrame + 1);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentChunkCount(true), 0u);

    // The calls that follow on the render-side buffer come from the test's thread, not from the
    // one that built it.
    device.SetExpectOwnerThread(false);
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(renderBuffer->GetChunkMode2(8, 3, 0, kPrimitiveTriangles, chunk));
    renderBuffer->ReleaseChunk(chunk, 3, 0);
    // The side bit keeps chunk 0 of this side distinct from chunk 0 of the main thread in the same
    // frame.
    EXPECT_EQ(chunk.frameAndSide, (mainFrame + 1) | kDynamicChunkRenderThreadSideBit);
    EXPECT_EQ(chunk.chunkIndex, 0);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentChunkCount(true), 1u);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentChunkCount(false), 0u) << "the main side's counter is untouched";
    ASSERT_NE(renderBuffer->GetChunkInfo(chunk, false), nullptr);
    EXPECT_EQ(renderBuffer->GetChunkInfo(chunk, false)->vertexCount, 3u);
}

// The render thread fills and draws the chunks the main thread numbered in the frame it is
// replaying, while the main thread may already have ended that frame.
TEST_F(DynamicGeometry, ARenderThreadBufferServesTheMainThreadsChunksOfTheFrameItReplays)
{
    // The handle is numbered through a main-thread buffer but filled and drawn through the
    // render-side one. If the main thread is in frame N at the start, both sides move to N + 1,
    // the handle is made there, and the main thread goes on to N + 2. The handle still matches the
    // frame the render side is in.
    std::unique_ptr<DeviceDynamicGeometryBuffer> renderBuffer;
    std::thread([&] {
        renderBuffer = std::make_unique<DeviceDynamicGeometryBuffer>(&device, kDynamicGeometryBufferPerChunk, 0, 0);
    }).join();
    DeviceDynamicGeometryBuffer mainBuffer(&device, kDynamicGeometryBufferPerChunk, 0, 0);
    renderBuffer->AdvanceFrame(AdvanceDynamicGeometryFrame());
    DynamicGeometryChunkHandle recorded;
    DynamicGeometryBuffer::MakeChunkHandle(recorded, mainBuffer);
    // The main thread ends its frame before the render thread reaches the chunk.
    AdvanceDynamicGeometryFrame();

    device.SetExpectOwnerThread(false);
    // Working on a copy leaves the recorded handle as the main thread made it. The draw below uses
    // that original, so number and frame alone must be enough to find the filled chunk.
    DynamicGeometryChunkHandle chunk = recorded;
    ASSERT_TRUE(renderBuffer->GetChunkMode2(8, 3, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(chunk.chunkIndex, recorded.chunkIndex) << "the recorder's number is kept";
    ASSERT_NE(chunk.vertexData, nullptr);
    // Three vertices of 8 bytes are 24 bytes. The marker value is looked for in the drawn stream
    // further down, which ties the memory written to the buffer drawn.
    std::memset(chunk.vertexData, 7, 24);
    renderBuffer->ReleaseChunk(chunk, 3, 0);
    renderBuffer->DrawChunk(recorded, 1, 1, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 1u);
    ASSERT_EQ(device.draws[0].ranges.size(), 1u);
    EXPECT_EQ(device.draws[0].ranges[0].vertexCount, 3u);
    ASSERT_FALSE(device.draws[0].streams.empty());
    const auto* vertices = static_cast<const test::HostBuffer*>(device.draws[0].streams[0]);
    ASSERT_GE(vertices->bytes.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(vertices->bytes.begin(), vertices->bytes.begin() + 24), std::vector<uint8_t>(24, 7));
}

// In this mode the position of a chunk within its frame selects its buffers. The log lines give
// the buffer's number and then, for a map, offset and size, or for an unmap the bytes written.
TEST_F(DynamicGeometry, PerChunkModeGivesEveryChunkABufferOfItsExactSizeAndReusesThemNextFrame)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferPerChunk, 0, 0);
    // Each run takes two chunks with new handles, an indexed one and one without indices, and ends
    // the frame so that the next run starts at the first position again.
    auto frame = [&](uint32_t firstVertices) {
        DynamicGeometryChunkHandle a, b;
        EXPECT_TRUE(buffer.GetChunkMode2(12, firstVertices, 3, kPrimitiveTriangles, a));
        buffer.ReleaseChunk(a, firstVertices, 3);
        EXPECT_TRUE(buffer.GetChunkMode2(12, 5, 0, kPrimitiveTriangles, b));
        buffer.ReleaseChunk(b, 5, 0);
        EndDynamicFrame(buffer);
    };
    frame(4);
    // Sizes are exact: 4 * 12 = 48 and 5 * 12 = 60 bytes of vertices, 3 * 2 = 6 bytes of indices.
    // The second chunk has no indices and so makes no index buffer.
    EXPECT_EQ(device.TakeBufferLog(),
              (std::vector<std::string>{"create 1 {48 1 1 1 0 0} empty", "map 1 0 48", "create 2 {6 2 1 1 0 0} empty", "map 2 0 6",
                                        "unmap 1 48", "unmap 2 6", "create 3 {60 1 1 1 0 0} empty", "map 3 0 60", "unmap 3 60"}));
    frame(4);
    EXPECT_EQ(device.TakeBufferLog(),
              (std::vector<std::string>{"map 1 0 48", "map 2 0 6", "unmap 1 48", "unmap 2 6", "map 3 0 60", "unmap 3 60"}))
        << "the same sizes make no buffer";
    frame(8);
    // Eight vertices need 96 bytes, so only the first vertex buffer is deleted and replaced. The
    // index buffer and the second chunk's buffer keep their sizes and are used again.
    EXPECT_EQ(device.TakeBufferLog(), (std::vector<std::string>{"delete 1", "create 4 {96 1 1 1 0 0} empty", "map 4 0 96", "map 2 0 6",
                                                                "unmap 4 96", "unmap 2 6", "map 3 0 60", "unmap 3 60"}))
        << "a different size at the same position is made anew at exactly that size";
}

// Chunks share large buffers and follow one another in them. A base is rounded up to a multiple of
// the chunk's own stride, so that it can be expressed as a whole number of vertices.
TEST_F(DynamicGeometry, SharedModeSubAllocatesRoundedToTheVertexStrideAndGrowsToPowersOfTwo)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1048576, 65536);
    DynamicGeometryChunkHandle a, b, c, big;
    ASSERT_TRUE(buffer.GetChunkMode2(10, 3, 3, kPrimitiveTriangles, a));
    buffer.ReleaseChunk(a, 3, 3);
    ASSERT_TRUE(buffer.GetChunkMode2(12, 2, 3, kPrimitiveTriangles, b));
    buffer.ReleaseChunk(b, 2, 3);
    EXPECT_EQ(buffer.GetChunkInfo(a, false)->vertexBase, 0u);
    EXPECT_EQ(buffer.GetChunkInfo(b, false)->vertexBase, 36u) << "30 rounded up to a multiple of 12";
    EXPECT_EQ(buffer.GetChunkInfo(b, false)->indexBase, 12u) << "index space too is rounded to the vertex stride (6 -> 12)";

    // What remains of the first buffer exactly: the test is "offset + bytes below the size".
    const uint32_t rest = 1048576 - 60;
    ASSERT_TRUE(buffer.GetChunkMode2(4, rest / 4, 0, kPrimitiveTriangles, c));
    buffer.ReleaseChunk(c, rest / 4, 0);
    EXPECT_EQ(buffer.GetCurrentVertexBuffer(), 1) << "an exact fill moves to the next buffer";
    EXPECT_EQ(buffer.GetChunkInfo(c, false)->vertexBase, 0u);

    ASSERT_TRUE(buffer.GetChunkMode2(1, 3000000, 0, kPrimitiveTriangles, big));
    buffer.ReleaseChunk(big, 3000000, 0);
    // The 3000000 bytes do not fit behind the previous chunk, so a third buffer is made. Its size
    // is the next power of two, 4194304, as 2097152 is too small; the earlier buffers keep the
    // size given to the constructor.
    ASSERT_EQ(buffer.GetVertexBufferCount(), 3u);
    EXPECT_EQ(buffer.GetVertexBuffer(2)->desc.size, 4194304u);
    EXPECT_EQ(buffer.GetVertexBuffer(0)->desc.size, 1048576u);
    EXPECT_EQ(buffer.GetIndexBuffer(0)->desc.size, 65536u);
    EXPECT_EQ(buffer.GetIndexBuffer(0)->desc.usage, 2);
    EXPECT_EQ(buffer.GetIndexBuffer(0)->desc.target, 2);

    // Next frame starts again at the front of the first buffer; nothing new is made.
    EndDynamicFrame(buffer);
    // Reading the log also empties it, so the comparison below sees the new frame alone.
    device.TakeBufferLog();
    ASSERT_TRUE(buffer.GetChunkMode2(10, 3, 3, kPrimitiveTriangles, a));
    buffer.ReleaseChunk(a, 3, 3);
    EXPECT_EQ(device.TakeBufferLog(), (std::vector<std::string>{"map 1 0 30", "map 2 0 6", "unmap 1 30", "unmap 2 6"}));
}

// The first chunk is there just to push the second away from offset 0. Its 5 * 16 bytes put the
// next vertices at 80, and its 4 bytes of indices are rounded up to 16.
TEST_F(DynamicGeometry, DrawsConvertByteOffsetsIntoVertexNumbersOfTheSharedBuffer)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 4096, 1024);
    DynamicGeometryChunkHandle first, chunk;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 5, 2, kPrimitiveTriangles, first));
    buffer.ReleaseChunk(first, 5, 2);
    ASSERT_TRUE(buffer.GetChunkMode2(16, 8, 12, kPrimitiveTriangles, chunk));
    buffer.ReleaseChunk(chunk, 8, 12);
    const DynamicChunkInfo& info = *buffer.GetChunkInfo(chunk, false);
    ASSERT_EQ(info.vertexBase, 80u);
    ASSERT_EQ(info.indexBase, 16u);

    // Seventy ranges: past what the stack holds.
    std::vector<DynamicChunkRange> ranges(70, DynamicChunkRange{16, 32, 4, 2, 6, 3});
    // This range covers the whole chunk. The others start 32 bytes into its vertices and 6 bytes
    // into its indices, so their first index lies at byte 16 + 6 = 22 of the shared buffer.
    ranges[0] = DynamicChunkRange{16, 0, 8, 2, 0, 12};
    buffer.DrawChunk(chunk, 0x01, 0x01, nullptr, ranges.data(), int(ranges.size()));
    ASSERT_EQ(device.draws.size(), 1u);
    const test::CapturedDraw& draw = device.draws[0];
    EXPECT_EQ(draw.indexBuffer, info.indexBuffer);
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.strides[0], 16);
    ASSERT_EQ(draw.ranges.size(), 70u);
    EXPECT_EQ(draw.ranges[0].firstIndexByte, 16u);
    EXPECT_EQ(draw.ranges[0].indexCount, 12u);
    // The byte offset is divided by the stride, rounding up: 95 / 16 gives 5, and 127 / 16 gives 7
    // for the last range.
    EXPECT_EQ(draw.ranges[0].baseVertex, 5u) << "(80 + 15 + 0) / 16";
    EXPECT_EQ(draw.ranges[69].firstIndexByte, 22u);
    EXPECT_EQ(draw.ranges[69].baseVertex, 7u) << "(80 + 15 + 32) / 16";
    EXPECT_EQ(draw.ranges[69].vertexCount, 4u);
    EXPECT_EQ(draw.ranges[69].topology, kPrimitiveTriangles);

    // Without indices the offset goes into the first vertex.
    DynamicGeometryChunkHandle plain;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 3, 0, kPrimitiveLines, plain));
    buffer.ReleaseChunk(plain, 3, 0);
    buffer.DrawChunk(plain, 0x01, 0x01, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 2u);
    EXPECT_EQ(device.draws[1].indexBuffer, nullptr);
    // The chunk starts at byte 80 + 8 * 16 = 208, which is vertex 13. With no indices there is no
    // base vertex to carry the offset.
    EXPECT_EQ(device.draws[1].ranges[0].firstVertex, 13u) << "vertices after the 13 of the two chunks before";
    EXPECT_EQ(device.draws[1].ranges[0].vertexCount, 3u);
    EXPECT_EQ(device.draws[1].ranges[0].topology, kPrimitiveLines);
}

TEST_F(DynamicGeometry, AChannelTheShaderReadsAndTheChunkLacksComesFromTheDefaultStream)
{
    // Only channels named here are given a default stream. The mask is global, and TearDown puts
    // it back.
    GraphicsCapabilitiesInstance().vertexChannelsNeedingData = kShaderChannelMaskColor;
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferPerChunk, 0, 0);
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(buffer.GetChunkMode2(12, 6, 0, kPrimitiveTriangles, chunk));
    buffer.ReleaseChunk(chunk, 6, 0);
    // The first mask names the channels the shader reads, the second those the chunk supplies.
    // Colour is in the first alone, so a second stream is bound; the next draw does not read
    // colour and binds one stream.
    buffer.DrawChunk(chunk, kShaderChannelMaskVertex | kShaderChannelMaskColor, kShaderChannelMaskVertex, nullptr, nullptr, 0);
    buffer.DrawChunk(chunk, kShaderChannelMaskVertex, kShaderChannelMaskVertex, nullptr, nullptr, 0);
    ASSERT_EQ(device.draws.size(), 2u);
    ASSERT_EQ(device.draws[0].streams.size(), 2u);
    EXPECT_EQ(device.draws[0].strides[1], 16);
    ASSERT_NE(device.draws[0].streams[1], nullptr);
    // One 16-byte element for each of the 6 vertices, so at least 96 bytes.
    EXPECT_GE(device.draws[0].streams[1]->desc.size, 6u * 16u) << "default values for every vertex drawn";
    EXPECT_EQ(device.draws[1].streams.size(), 1u) << "nothing to default";
}

struct QuadRow
{
    const char* name;
    // Number of vertices asked for. It need not match the corners, which may leave vertices
    // unused.
    uint32_t vertices;
    std::vector<uint16_t> corners; // empty: the quads are not indexed
    std::vector<uint16_t> triangles;
};

// Each group of four corners a, b, c, d becomes the triangles a, b, c and a, c, d, so 5, 4, 3, 2
// gives 5, 4, 3 and 5, 3, 2. Corners that do not fill a group of four are dropped.
TEST_F(DynamicGeometry, QuadsBecomeTrianglesOnDevicesWithoutQuads)
{
    const QuadRow rows[] = {
        {"ten corners: two whole quads, the last two dropped", 12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"eight vertices without indices", 8, {}, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"corners taken from the caller's indices", 6, {5, 4, 3, 2}, {5, 4, 3, 5, 3, 2}},
    };
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1024, 256);
    for (const QuadRow& row : rows)
    {
        SCOPED_TRACE(row.name);
        device.draws.clear();
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(buffer.GetChunkMode2(8, row.vertices, uint32_t(row.corners.size()), kPrimitiveQuads, chunk));
        // Quads without indices get theirs from the buffer, numbered from 0, so there is nothing
        // to write here.
        if (!row.corners.empty())
        {
            ASSERT_NE(chunk.indexData, nullptr);
            std::memcpy(chunk.indexData, row.corners.data(), row.corners.size() * 2);
        }
        buffer.ReleaseChunk(chunk, row.vertices, uint32_t(row.corners.size()));
        const DynamicChunkInfo& info = *buffer.GetChunkInfo(chunk, false);
        EXPECT_EQ(info.topology, kPrimitiveTriangles);
        EXPECT_EQ(info.hasIndices, 1);
        EXPECT_EQ(info.indexSize, 2u);
        // The record holds the converted count, six indices for every four corners. The count
        // passed to ReleaseChunk is still that of the corners.
        ASSERT_EQ(info.indexCount, row.triangles.size());
        ASSERT_NE(info.indexBuffer, nullptr);
        // All rows share one buffer within one frame, so each chunk's indices have to be read from
        // its own indexBase.
        EXPECT_EQ(IndicesOf(HostBufferSpyDevice::Host(info.indexBuffer), info.indexBase, info.indexCount), row.triangles);
        buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
        ASSERT_EQ(device.draws.size(), 1u);
        EXPECT_EQ(device.draws[0].ranges[0].topology, kPrimitiveTriangles);
        EXPECT_EQ(device.draws[0].ranges[0].indexCount, row.triangles.size());
    }

    // 32-bit corners cannot be converted: the chunk is refused.
    DynamicGeometryChunkHandle wide;
    EXPECT_FALSE(buffer.GetChunk(8, 4, 4, 4, kPrimitiveQuads, wide));
    EXPECT_EQ(wide.vertexData, nullptr);
    EXPECT_EQ(wide.indexData, nullptr);

    // A device that draws quads keeps them.
    GraphicsCapabilitiesInstance().hasNativeQuads = true;
    DynamicGeometryChunkHandle native;
    ASSERT_TRUE(buffer.GetChunkMode2(8, 4, 4, kPrimitiveQuads, native));
    buffer.ReleaseChunk(native, 4, 4);
    EXPECT_EQ(buffer.GetChunkInfo(native, false)->topology, kPrimitiveQuads);
    EXPECT_EQ(buffer.GetChunkInfo(native, false)->indexCount, 4u);
}

TEST_F(DynamicGeometry, QuadsWithoutIndexSpaceWriteAndDrawNothing)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1024, 256);
    // Target 2 is the index buffer, so vertices can still be mapped but the indices that the
    // conversion needs cannot.
    device.failMapsOfTarget = 2;
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(buffer.GetChunkMode2(8, 8, 0, kPrimitiveQuads, chunk)) << "the vertices could be had";
    buffer.ReleaseChunk(chunk, 8, 0);
    // The failure shows up in the record, not in GetChunkMode2's result. A count of 0 makes
    // DrawChunk skip the chunk instead of drawing quads as some other topology.
    EXPECT_EQ(buffer.GetChunkInfo(chunk, false)->indexCount, 0u);
    buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

TEST_F(DynamicGeometry, SpaceThatCannotBeHadFailsTheChunkAndLeavesTheOffsets)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1024, 256);
    DynamicGeometryChunkHandle first;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 8, kPrimitiveTriangles, first));
    buffer.ReleaseChunk(first, 4, 8);
    // 4 * 16 = 64 bytes of vertices and 8 * 2 = 16 bytes of indices are used by now. The failed
    // requests below must leave both offsets there, so that no space is lost.
    const uint32_t vertexOffset = buffer.GetVertexOffset();
    const uint32_t indexOffset = buffer.GetIndexOffset();
    device.TakeBufferLog();

    device.failMapsOfTarget = 2; // vertices mapped, indices refused
    DynamicGeometryChunkHandle chunk;
    EXPECT_FALSE(buffer.GetChunkMode2(16, 4, 6, kPrimitiveTriangles, chunk));
    // Both pointers are cleared although the vertices had been mapped, so a caller cannot write
    // into a mapping that has already been ended.
    EXPECT_EQ(chunk.vertexData, nullptr);
    EXPECT_EQ(chunk.indexData, nullptr);
    EXPECT_EQ(buffer.GetVertexOffset(), vertexOffset);
    EXPECT_EQ(buffer.GetIndexOffset(), indexOffset);
    EXPECT_EQ(device.TakeBufferLog(), (std::vector<std::string>{"map 1 64 64", "map 2 16 12", "unmap 1 0"}))
        << "the vertex write that began is ended empty";
    buffer.DrawChunk(chunk, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());

    device.failMapsOfTarget = -1;
    DynamicGeometryChunkHandle huge;
    test::LogCapture log;
    // 64 * 0x4000000 is exactly 2^32, which would wrap to 0 in 32 bits and look like a request for
    // nothing. It has to be refused before any space is taken.
    EXPECT_FALSE(buffer.GetChunkMode2(64, 0x4000000, 0, kPrimitiveTriangles, huge)) << "4 GiB of vertices do not fit a chunk record";
    EXPECT_EQ(buffer.GetVertexOffset(), vertexOffset);
    EXPECT_TRUE(log.Contains("larger than a chunk can be"));
}

// Several kinds of chunk with nothing to draw go through DrawChunk, and the single check at the
// end covers them all.
TEST_F(DynamicGeometry, EmptyAndUnknownChunksDrawNothing)
{
    DeviceDynamicGeometryBuffer buffer(&device, kDynamicGeometryBufferShared, 1024, 256);
    DynamicGeometryChunkHandle noVertices, noIndices;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 0, kPrimitiveTriangles, noVertices));
    // The counts given at release replace those asked for. Four vertices were requested, but none
    // are reported as written.
    buffer.ReleaseChunk(noVertices, 0, 0);
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 6, kPrimitiveTriangles, noIndices));
    // The chunk was taken with indices and released with none. It must draw nothing, and not fall
    // back to drawing its vertices without indices.
    buffer.ReleaseChunk(noIndices, 4, 0);
    buffer.DrawChunk(noVertices, 1, 1, nullptr, nullptr, 0);
    buffer.DrawChunk(noIndices, 1, 1, nullptr, nullptr, 0);

    DynamicGeometryChunkHandle pastTheArray;
    // The frame is current, so the handle passes as fresh; only its number lies beyond the
    // records. Lookup, draw and release all have to check the number and leave it at that.
    pastTheArray.chunkIndex = 5000;
    pastTheArray.frameAndSide = buffer.GetFrame();
    EXPECT_EQ(buffer.GetChunkInfo(pastTheArray, false), nullptr);
    buffer.DrawChunk(pastTheArray, 1, 1, nullptr, nullptr, 0);
    buffer.ReleaseChunk(pastTheArray, 3, 3);

    DynamicGeometryChunkHandle drawn;
    ASSERT_TRUE(buffer.GetChunkMode2(16, 4, 6, kPrimitiveTriangles, drawn));
    buffer.ReleaseChunk(drawn, 4, 6);
    const DynamicGeometryChunkHandle earlier = drawn;
    EndDynamicFrame(buffer);
    // This chunk was complete and could have been drawn in its own frame. The ended frame alone
    // makes the handle stale.
    buffer.DrawChunk(earlier, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(device.draws.empty());
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
