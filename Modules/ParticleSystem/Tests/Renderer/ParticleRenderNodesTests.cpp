// Particle render nodes and their draws on a recording device: what a node carries, which draws it
// takes, 20,000 billboards in ranges of at most 16,384 quads on the shared indices, a mask's
// stencil state with reference 1, trails drawn before the particles, and nodes that draw nothing.
#include "Modules/ParticleSystem/Renderer/ParticleRenderNodes.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/ParticleSystem/Renderer/ParticleSystemRenderer.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Fills the node data by hand instead of running geometry jobs, so each expected range follows
// from the numbers passed to AddNode. The chunks are real ones of the recording device, but their
// contents play no part.
class ParticleDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        ParticleSystemRenderer::CreateParticleMaskStencilStates();
        // One chunk of the camera for every renderer, as the geometry jobs take it.
        ASSERT_TRUE(device.Chunks().GetChunk(36, 90000, 2, 100000, kPrimitiveTriangles, chunk));
        // The chunk is released before any draw, as writing has to end before it is drawn. Its
        // handle stays in use afterwards to name the chunk.
        device.Chunks().ReleaseChunk(chunk, 90000, 100000);
        ASSERT_TRUE(device.Chunks().GetChunk(24, 100, 2, 0, kPrimitiveTriangleStrip, trailChunk));
        device.Chunks().ReleaseChunk(trailChunk, 100, 0);
        renderer = test::ProduceForTest<ParticleSystemRenderer>();
        // Fills in the vertex layout that AddNode copies into each node, so it has to run before
        // the first one.
        renderer->UpdateVertexLayout();
    }
    void TearDown() override
    {
        // The nodes hold plain pointers into m_Data, so they are dropped first, before the
        // renderer and the stencil states go.
        queue.GetNodes().clear();
        Object::Delete(renderer);
        ParticleSystemRenderer::ClearParticleMaskStencilStates();
        SetCurrentGfxDevice(nullptr);
        SetMainGfxDevice(nullptr);
    }

    // Appends a node and the batch entry that names it by its index in the queue. All nodes use
    // the same chunks and index offset, so those that differ only in offset and count can share
    // one draw call. The trail offset of 240 is 10 vertices of 24 bytes.
    ParticleRenderNodeData& AddNode(uint32_t particles, uint32_t vertexOffset, ParticleSystemRenderMode renderMode = kParticleSystemRenderBillboard,
                                    uint32_t trailVertices = 0)
    {
        // m_Data is a deque because the node keeps this element's address, which must survive
        // later AddNode calls.
        ParticleRenderNodeData& data = m_Data.emplace_back();
        data.frameGeometry.geometryChunk = chunk;
        data.frameGeometry.vertexByteOffset = vertexOffset;
        data.frameGeometry.indexByteOffset = 4096;
        data.frameGeometry.particleCount = particles;
        data.frameGeometry.vertexStride = 36;
        data.frameGeometry.vertexLayout = renderer->vertexLayout;
        data.frameGeometry.trailChunk = trailChunk;
        data.frameGeometry.trailVertexCount = trailVertices;
        data.frameGeometry.trailVertexByteOffset = 240;
        data.renderMode = renderMode;
        RenderNode node;
        node.customData = &data;
        queue.GetNodes().push_back(node);
        m_Entries.push_back(BatchEntry{uint32_t(queue.GetNodes().size() - 1), 0});
        return data;
    }

    test::ChunkSpyDevice device;
    DynamicGeometryChunkHandle chunk;
    DynamicGeometryChunkHandle trailChunk;
    ParticleSystemRenderer* renderer = nullptr;
    RenderNodeQueue queue{kMemTempAlloc};
    std::deque<ParticleRenderNodeData> m_Data;
    std::vector<BatchEntry> m_Entries;
    static constexpr uint32_t kChannels = kShaderChannelMaskVertex | kShaderChannelMaskColor | kShaderChannelMaskTexCoord0;
};

// 20,000 quads split into 16,384 and 3,616, as 16-bit indices reach only 65,536 vertices from a
// range's first one.
TEST_F(ParticleDrawTest, TwentyThousandBillboardsDrawInTwoRangesOnTheSharedIndices)
{
    AddNode(20000, 1024);
    device.ClearCalls();
    DrawParticleBillboards<0>(queue, m_Entries.data(), 1, RenderNodeBatchContext(), kChannels);
    ASSERT_EQ(device.Chunks().draws.size(), 1u) << "one call";
    const std::vector<DynamicChunkRange>& ranges = device.Chunks().draws[0].ranges;
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[0].vertexCount, 4u * 16384u);
    EXPECT_EQ(ranges[0].indexCount, 6u * 16384u);
    EXPECT_EQ(ranges[0].firstVertexByte, 1024u);
    EXPECT_EQ(ranges[1].vertexCount, 4u * 3616u);
    EXPECT_EQ(ranges[1].indexCount, 6u * 3616u);
    // The first range covers 16,384 quads of 4 x 36 = 144 bytes, or 2,359,296 bytes, so the second
    // starts at 2,360,320.
    EXPECT_EQ(ranges[1].firstVertexByte, 1024u + 4u * 36u * 16384u) << "after the first range's quads";
    for (const DynamicChunkRange& range : ranges)
    {
        // The second range starts over at the first index and moves its first vertex instead,
        // which is why one index pattern serves both.
        EXPECT_EQ(range.firstIndexByte, 4096u) << "both on the shared quad indices";
        EXPECT_EQ(range.indexSize, 2u);
        EXPECT_EQ(range.vertexStride, 36u);
    }
    const std::vector<std::string> log = device.Log();
    EXPECT_NE(std::find_if(log.begin(), log.end(), [](const std::string& call) { return call.rfind("SetWorldMatrix(", 0) == 0; }), log.end());
    EXPECT_EQ(std::find_if(log.begin(), log.end(), [](const std::string& call) { return call.rfind("SetStencilState", 0) == 0; }), log.end())
        << "no mask, no stencil";
}

// Only the first node has trail vertices, so the trail call has a single range, while the particle
// call joins both nodes.
TEST_F(ParticleDrawTest, AMaskSetsItsStencilStateWithReferenceOneAndTrailsComeFirst)
{
    AddNode(10, 0, kParticleSystemRenderBillboard, 12);
    AddNode(3, 1440);
    device.ClearCalls();
    DrawParticleBillboards<1>(queue, m_Entries.data(), 2, RenderNodeBatchContext(), kChannels);
    const std::vector<std::string> log = device.Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "SetStencilState(ptr, 1)"), log.end());
    ASSERT_EQ(device.Chunks().draws.size(), 2u);
    EXPECT_EQ(device.Chunks().draws[0].chunk, trailChunk.chunkIndex) << "the trails first";
    ASSERT_EQ(device.Chunks().draws[0].ranges.size(), 1u);
    EXPECT_EQ(device.Chunks().draws[0].ranges[0].vertexStride, 24u);
    EXPECT_EQ(device.Chunks().draws[0].ranges[0].vertexCount, 12u);
    EXPECT_EQ(device.Chunks().draws[0].ranges[0].firstVertexByte, 240u);
    EXPECT_EQ(device.Chunks().draws[1].chunk, chunk.chunkIndex);
    ASSERT_EQ(device.Chunks().draws[1].ranges.size(), 2u) << "both systems in one call";
    // The first system's 10 quads take 10 x 4 x 36 = 1440 bytes, so the second follows directly.
    EXPECT_EQ(device.Chunks().draws[1].ranges[1].firstVertexByte, 1440u);
    // The draw uses 4 vertices for each of the 3 particles, without the rounding up to 16 used
    // when the jobs reserve space.
    EXPECT_EQ(device.Chunks().draws[1].ranges[1].vertexCount, 12u);
}

// The two nodes are empty for different reasons, one by its count and one by its mode despite 50
// particles. Neither has trail vertices, so no trail call appears either.
TEST_F(ParticleDrawTest, NodesOfModeNoneOrWithoutParticlesDrawNothing)
{
    AddNode(0, 0);
    AddNode(50, 0, kParticleSystemRenderNone);
    DrawParticleBillboards<2>(queue, m_Entries.data(), 2, RenderNodeBatchContext(), kChannels);
    EXPECT_TRUE(device.Chunks().draws.empty());
}

TEST_F(ParticleDrawTest, ANodeCarriesItsGeometryTheBatchKeyAndTheDrawsOfItsModeAndMask)
{
    // The one slot starts without defined contents. FillRenderNode must write each field read
    // below, and every row fills the same slot again.
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    // One combination of mode and mask with the two callbacks it must choose. The mask picks the
    // template number, and the mesh rows take the mesh variants.
    struct Row
    {
        uint16_t renderMode;
        int32_t mask;
        RenderNodeBatchDrawCallback batch;
        RenderNodeDrawCallback draw;
    };
    const Row rows[] = {
        {kParticleSystemRenderBillboard, 0, &DrawParticleBillboards<0>, &DrawParticleNode<0, false>},
        {kParticleSystemRenderStretched, 1, &DrawParticleBillboards<1>, &DrawParticleNode<1, false>},
        {kParticleSystemRenderMesh, 2, &DrawParticleMeshes<2>, &DrawParticleNode<2, true>},
        {kParticleSystemRenderMesh, 0, &DrawParticleMeshes<0>, &DrawParticleNode<0, true>},
        // A damaged interaction draws without a mask.
        {kParticleSystemRenderVertical, 7, &DrawParticleBillboards<0>, &DrawParticleNode<0, false>},
        {kParticleSystemRenderBillboard, -3, &DrawParticleBillboards<0>, &DrawParticleNode<0, false>},
    };
    for (const Row& row : rows)
    {
        renderer->m_RenderMode = row.renderMode;
        renderer->m_MaskInteraction = row.mask;
        renderer->m_SortingFudge = 2.5f;
        // As an unsigned value -1 has all bits set, so the XOR flips every bit of layoutHash. A
        // key that left the trail part out would be plainly different.
        renderer->trailLightingKey = -1;
        // This count and the offset below are set on the renderer only, so finding them in the
        // node's data shows that the frame state was copied there.
        renderer->frameGeometry.particleCount = 77;
        renderer->frameGeometry.vertexByteOffset = 360;
        RenderNodeFillArgs args;
        args.renderer = renderer;
        args.cursor = &cursor;
        ASSERT_EQ(renderer->FillRenderNode(queue, args), 0);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.batchDrawCallback, row.batch) << row.renderMode << " " << row.mask;
        EXPECT_EQ(node.drawCallback, row.draw) << row.renderMode << " " << row.mask;
        EXPECT_EQ(static_cast<uint32_t>(node.geometryKey), renderer->layoutHash ^ 0xFFFFFFFFu) << "layoutHash XOR trailLightingKey";
        const auto* data = static_cast<const ParticleRenderNodeData*>(node.customData);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->frameGeometry.particleCount, 77u);
        EXPECT_EQ(data->frameGeometry.vertexByteOffset, 360u);
        EXPECT_EQ(data->renderMode, row.renderMode);
        EXPECT_EQ(data->sortingFudge, 2.5f);
        // Pairs each fill with a release before the next row overwrites the slot, after which the
        // references it held could no longer be found.
        ReleaseRenderNodeReferences(queue.GetNode(0));
    }
    queue.GetNodes().clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
