/*
 * Tests the Vulkan dynamic geometry buffer on top of a small host-visible ring. The fixture
 * installs a draw function that copies what it is given into m_Draws, so a drawing test goes
 * through GetChunk, ReleaseChunk and DrawChunk and then compares the captured streams and ranges
 * with the chunk's record. The registry tests skip that path and look records up through handmade
 * handles. The registries are read through static functions, so SetUp empties them before a test
 * relies on their counts.
 */
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanDynamicGeometryBuffer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Tests/Buffers/BufferTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Owns copies of the arrays a VKChunkDraw points at. The pointers inside draw are still those of
// the callback, so tests read the two vectors and use draw for its plain fields only.
struct CapturedDraw
{
    VKChunkDraw draw;
    std::vector<VKGeometryStream> streams;
    std::vector<DrawBuffersRange> ranges;
};

// The context is the address of m_Draws, registered together with this function in SetUp. Both
// arrays are copied by their counts because nothing here keeps them alive once the call returns.
void CaptureDraw(void* context, const VKChunkDraw& draw)
{
    CapturedDraw captured;
    captured.draw = draw;
    captured.streams.assign(draw.streams, draw.streams + draw.streamCount);
    captured.ranges.assign(draw.ranges, draw.ranges + draw.rangeCount);
    static_cast<std::vector<CapturedDraw>*>(context)->push_back(captured);
}

class VKDynamicGeometryBufferTest : public test::BufferTest
{
protected:
    void SetUp() override
    {
        test::BufferTest::SetUp();
        // One ring serves vertices and indices, hence both usage bits. Its 64 KiB are far more
        // than the largest chunk below needs (128 bytes of vertices and 12 of indices).
        m_Ring.emplace(Manager(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 64 * 1024, false, 16,
                       RingMemoryMode::HostVisible, nullptr);
        m_Buffer.emplace(&m_Device2, *m_Ring, m_NextFrame);
        m_Buffer->SetDrawFunction(&CaptureDraw, &m_Draws);
        // Both per-frame registries and the render-thread one start empty.
        m_Buffer->AdvanceFrame(0);
        m_Buffer->AdvanceFrame(1);
    }
    void TearDown() override
    {
        // The geometry buffer was built on the ring, so it goes first, and both go before the base
        // fixture they were made from.
        m_Buffer.reset();
        m_Ring.reset();
        test::BufferTest::TearDown();
    }
    // Builds a handle without data pointers, which is enough for a record lookup. The lowest bit
    // of the frame picks the registry: 4 and 6 lead to registry 0, 5 leads to registry 1.
    static DynamicGeometryChunkHandle Handle(int32_t index, uint32_t frameAndSide) { return {nullptr, nullptr, index, frameAndSide}; }

    NullGfxDevice m_Device2;
    std::optional<VKRingBuffer> m_Ring;
    std::optional<VKDynamicGeometryBuffer> m_Buffer;
    std::vector<CapturedDraw> m_Draws;
};

// With 64 records to a block, index 70 needs 71 records and so 2 blocks; index 200 needs 201
// records and so 4 blocks.
TEST_F(VKDynamicGeometryBufferTest, AHandlePastTheCountGrowsTheRegistryInBlocksOfFreshRecords)
{
    const DynamicGeometryChunkHandle handle = Handle(70, 4);
    DynamicChunkRecord* record = m_Buffer->GetChunkRecord(handle, true);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryCountForTesting(0), 71u);
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryBlockCountForTesting(0), 2u);
    EXPECT_EQ(record->info.topology, -1);
    // Nobody asked for index 3, but growing to 71 covers the indices below 70 too, and such a
    // record must read as unused.
    const DynamicChunkRecord* earlier = m_Buffer->GetChunkRecord(Handle(3, 4), false);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(earlier->info.topology, -1);
    EXPECT_EQ(earlier->vertices.cpuAddress, nullptr);
    // Growth never moves a record: a block holds its 64 in place.
    DynamicChunkRecord* first = m_Buffer->GetChunkRecord(Handle(0, 4), false);
    m_Buffer->GetChunkRecord(Handle(200, 4), true);
    EXPECT_EQ(m_Buffer->GetChunkRecord(Handle(0, 4), false), first);
    EXPECT_EQ(m_Buffer->GetChunkRecord(Handle(70, 4), false), record);
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryBlockCountForTesting(0), 4u);
}

// Frames 5 and 6 have different parity, so their records with the same index 2 live apart, and
// AdvanceFrame(0) may drop only the even one.
TEST_F(VKDynamicGeometryBufferTest, ANewFrameEmptiesOneParityAndTheRenderThreadRegistry)
{
    DynamicChunkRecord* odd = m_Buffer->GetChunkRecord(Handle(2, 5), true);
    ASSERT_NE(m_Buffer->GetChunkRecord(Handle(2, 6), true), nullptr);
    ASSERT_NE(m_Buffer->GetChunkRecord(Handle(1, 6 | kDynamicChunkRenderThreadSideBit), true), nullptr);
    m_Buffer->AdvanceFrame(0);
    EXPECT_EQ(m_Buffer->GetChunkRecord(Handle(2, 6), false), nullptr);
    EXPECT_EQ(m_Buffer->GetChunkRecord(Handle(1, 6 | kDynamicChunkRenderThreadSideBit), false), nullptr);
    EXPECT_EQ(m_Buffer->GetChunkRecord(Handle(2, 5), false), odd);
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryCountForTesting(0), 0u);
    // Index 2 was the highest one used at frame 5, so the odd registry still counts 3 records.
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryCountForTesting(1), 3u);
    // The blocks stay for the next frames.
    EXPECT_EQ(VKDynamicGeometryBuffer::GetRegistryBlockCountForTesting(0), 1u);
    EXPECT_EQ(DynamicGeometryBuffer::CurrentFrame(true), 1u);
}

// A lookup that may not create gives null past the count. Acquiring space and drawing must treat
// that as an absent chunk and not create a record on the way.
TEST_F(VKDynamicGeometryBufferTest, AChunkNotReservedThisFrameHasNoRecordAndIsNotDrawn)
{
    const DynamicGeometryChunkHandle handle = Handle(5, m_Buffer->GetFrame());
    EXPECT_EQ(m_Buffer->GetChunkRecord(handle, false), nullptr);
    EXPECT_EQ(m_Buffer->AcquireVertexSpace(64, handle), nullptr);
    m_Buffer->DrawChunk(handle, 1, 1, nullptr, nullptr, 0);
    EXPECT_TRUE(m_Draws.empty());
}

TEST_F(VKDynamicGeometryBufferTest, AnIndexedChunkDrawsFromTheRingWithOffsetsInVertices)
{
    // Cleared first so that the counters hold this chunk alone: 16 x 8 = 128 vertex bytes and 2 x
    // 6 = 12 index bytes.
    m_Device2.GetFrameStats().ClearCounters();
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(m_Buffer->GetChunk(16, 8, 2, 6, kPrimitiveTriangles, chunk));
    EXPECT_EQ(m_Device2.GetFrameStats().furtherCounters[0], 128);
    EXPECT_EQ(m_Device2.GetFrameStats().furtherCounters[1], 12);
    ASSERT_NE(chunk.vertexData, nullptr);
    ASSERT_NE(chunk.indexData, nullptr);
    m_Buffer->ReleaseChunk(chunk, 8, 6);
    const DynamicChunkRecord* record = m_Buffer->GetChunkRecord(chunk, false);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->info.vertexCount, 8u);
    EXPECT_EQ(record->vertices.size, 128u);
    EXPECT_EQ(record->indices.size, 12u);

    // A range 20 bytes in starts at vertex 2 (rounded up); 3 indices after 6 bytes.
    const DynamicChunkRange range{16, 20, 4, 2, 6, 3};
    m_Buffer->DrawChunk(chunk, 0x1, 0x1, nullptr, &range, 1);
    ASSERT_EQ(m_Draws.size(), 1u);
    const CapturedDraw& draw = m_Draws[0];
    EXPECT_EQ(draw.draw.indexBuffer, record->indices.buffer);
    EXPECT_EQ(draw.draw.indexOffset, record->indices.offset);
    EXPECT_EQ(draw.draw.indexSize, 2u);
    ASSERT_EQ(draw.streams.size(), 1u);
    EXPECT_EQ(draw.streams[0].buffer, record->vertices.buffer);
    // The stream is bound at the start of the chunk. The range's own offset travels in baseVertex
    // and must not be added here as well, or it would count twice.
    EXPECT_EQ(draw.streams[0].offset, record->vertices.offset);
    EXPECT_EQ(draw.streams[0].stride, 16u);
    ASSERT_EQ(draw.ranges.size(), 1u);
    EXPECT_EQ(draw.ranges[0].baseVertex, 2u);
    EXPECT_EQ(draw.ranges[0].firstIndexByte, 6u);
    EXPECT_EQ(draw.ranges[0].indexCount, 3u);
}

TEST_F(VKDynamicGeometryBufferTest, AChunkWithoutIndicesLackingAChannelGetsTheDefaultStream)
{
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // The capabilities are reached by reference and outlive this test, so the old mask is put back
    // after the draw.
    const uint32_t saved = caps.vertexChannelsNeedingData;
    // Bit 2 stands for channel 2. The shader mask 0x5 without the chunk mask 0x1 leaves 0x4,
    // exactly the channel marked here as needing data.
    caps.vertexChannelsNeedingData = 0x4;
    DynamicGeometryChunkHandle chunk;
    ASSERT_TRUE(m_Buffer->GetChunk(12, 6, 0, 0, kPrimitiveTriangles, chunk));
    m_Buffer->ReleaseChunk(chunk, 6, 0);
    // The shader reads channels 0 and 2; the chunk holds channel 0.
    const DynamicChunkRange range{12, 36, 3, 0, 0, 0};
    m_Buffer->DrawChunk(chunk, 0x5, 0x1, nullptr, &range, 1);
    caps.vertexChannelsNeedingData = saved;
    ASSERT_EQ(m_Draws.size(), 1u);
    const CapturedDraw& draw = m_Draws[0];
    EXPECT_EQ(draw.draw.indexBuffer, VK_NULL_HANDLE);
    // Without indices the byte offset becomes the first vertex: 36 / 12 = 3.
    EXPECT_EQ(draw.ranges[0].firstVertex, 3u);
    ASSERT_EQ(draw.streams.size(), 2u);
    // The default stream is passed as a device buffer with the raw Vulkan handle left null, the
    // reverse of a stream from the ring, so a draw function has to handle both forms.
    EXPECT_NE(draw.streams[1].deviceBuffer, nullptr);
    EXPECT_EQ(draw.streams[1].buffer, VK_NULL_HANDLE);
    EXPECT_GT(draw.streams[1].stride, 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
