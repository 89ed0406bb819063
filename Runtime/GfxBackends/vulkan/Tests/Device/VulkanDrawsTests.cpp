/*
 * Checks how sub-draw ranges turn into Vulkan draw arguments, into statistics and into recorded
 * draw calls. Range builds the inputs; the table test compares the arguments and counters of
 * single ranges. The recording fixture swaps the draw entry points in the global g_Vulkan table
 * for functions that append to g_Recorded, so a whole list of ranges can be checked without a GPU
 * or a real command buffer. The fixture puts the real pointers back after each test.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanDraws.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
DrawBuffersRange Range(GfxPrimitiveType topology, uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t firstVertex,
                       uint32_t vertexCount)
{
    DrawBuffersRange range;
    range.topology = topology;
    range.firstIndexByte = firstIndexByte;
    range.indexCount = indexCount;
    range.baseVertex = baseVertex;
    range.firstVertex = firstVertex;
    range.vertexCount = vertexCount;
    return range;
}

TEST(VulkanDraws, SubDrawsBecomeTheirDrawArgumentsAndCounts)
{
    // Each row gives the inputs of one sub-draw, then the arguments and the counter values it must
    // produce. Both primitive counters must equal the one primitives value.
    struct Case
    {
        const char* name;
        DrawBuffersRange range;
        bool indexed;
        int32_t indexFormat;
        int instanceCount;
        // The expected fields are, in order: indexed, count, instances, first, vertexOffset. For
        // an indexed draw first is the byte offset divided by the index size (12 / 2 = 6 or 12 / 4
        // = 3) and vertexOffset is the base vertex; otherwise first is the first vertex and the
        // offset stays 0.
        VulkanSubDrawArguments expected;
        // Primitives are counted per instance: a strip of 10 gives (10 - 2) * 3 = 24, and 10 quad
        // vertices make 2 whole quads, counted as 4 triangles. Remainders are dropped, so 7 line
        // indices give 3 lines.
        int64_t primitives; // both primitive counters
        // Taken from the range's vertex count times the instances, even for indexed draws: 9
        // indices over 20 vertices count 20.
        int64_t vertices;
    };
    const Case cases[] = {
        {"16-bit indices: byte offset 12 is index 6", Range(kPrimitiveTriangles, 12, 9, 5, 0, 20), true, 2, 1, {true, 9, 1, 6, 5}, 3, 20},
        {"32-bit indices: byte offset 12 is index 3", Range(kPrimitiveTriangles, 12, 9, 0, 0, 20), true, 4, 1, {true, 9, 1, 3, 0}, 3, 20},
        {"a strip of 10 vertices, 3 instances", Range(kPrimitiveTriangleStrip, 0, 0, 0, 7, 10), false, 2, 3, {false, 10, 3, 7, 0}, 24, 30},
        {"quads of 10 vertices", Range(kPrimitiveQuads, 0, 0, 0, 0, 10), false, 2, 1, {false, 10, 1, 0, 0}, 4, 10},
        {"lines of 7 indices", Range(kPrimitiveLines, 0, 7, 0, 0, 8), true, 2, 1, {true, 7, 1, 0, 0}, 3, 8},
        {"a line strip of 5", Range(kPrimitiveLineStrip, 0, 0, 0, 0, 5), false, 2, 1, {false, 5, 1, 0, 0}, 4, 5},
        {"points", Range(kPrimitivePoints, 0, 0, 0, 2, 6), false, 2, 2, {false, 6, 2, 2, 0}, 12, 12},
        {"an unknown topology draws but counts no primitives",
         Range(GfxPrimitiveType(6), 0, 0, 0, 0, 9),
         false,
         2,
         1,
         {false, 9, 1, 0, 0},
         0,
         9},
        {"instance count 0 draws one instance", Range(kPrimitiveTriangles, 0, 0, 0, 0, 6), false, 2, 0, {false, 6, 1, 0, 0}, 2, 6},
        {"a strip of one vertex counts no primitives",
         Range(kPrimitiveTriangleStrip, 0, 0, 0, 0, 1),
         false,
         2,
         1,
         {false, 1, 1, 0, 0},
         0,
         1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const VulkanSubDrawArguments arguments =
            MakeVulkanSubDrawArguments(c.range, c.indexed, VulkanIndexTypeForFormat(c.indexFormat), c.instanceCount);
        EXPECT_EQ(arguments.indexed, c.expected.indexed);
        EXPECT_EQ(arguments.count, c.expected.count);
        EXPECT_EQ(arguments.instances, c.expected.instances);
        EXPECT_EQ(arguments.first, c.expected.first);
        EXPECT_EQ(arguments.vertexOffset, c.expected.vertexOffset);
        // Fresh statistics for each row, so the expected counters are totals and not differences.
        GfxDeviceStats stats;
        CountVulkanSubDraw(stats, c.range, arguments, true);
        EXPECT_EQ(stats.drawCalls, 1);
        EXPECT_EQ(stats.batches, 1);
        EXPECT_EQ(stats.triangles, c.primitives);
        EXPECT_EQ(stats.batchedPrimitives, c.primitives);
        EXPECT_EQ(stats.vertices, c.vertices);
    }
}

TEST(VulkanDraws, IndexFormatFourAloneIs32Bit)
{
    EXPECT_EQ(VulkanIndexTypeForFormat(4), VK_INDEX_TYPE_UINT32);
    // Neighbours of 4, zero and a negative value must all fall back to 16 bits.
    for (const int32_t format : {0, 1, 2, 3, 5, -1})
        EXPECT_EQ(VulkanIndexTypeForFormat(format), VK_INDEX_TYPE_UINT16) << format;
}

// The recorded calls, in order, through the entry points the device calls.
struct RecordedDraw
{
    bool indexed;
    uint32_t count, instances, first;
    int32_t vertexOffset;
    uint32_t firstInstance;
};
// Global because the replaced entry points are plain functions without a context argument. Each
// test must start with it empty.
std::vector<RecordedDraw> g_Recorded;

void VKAPI_CALL RecordDraw(VkCommandBuffer, uint32_t count, uint32_t instances, uint32_t first, uint32_t firstInstance)
{
    // A non-indexed draw has no vertex offset, so 0 is stored in its place.
    g_Recorded.push_back({false, count, instances, first, 0, firstInstance});
}

void VKAPI_CALL RecordDrawIndexed(VkCommandBuffer, uint32_t count, uint32_t instances, uint32_t first, int32_t vertexOffset,
                                  uint32_t firstInstance)
{
    g_Recorded.push_back({true, count, instances, first, vertexOffset, firstInstance});
}

class VulkanDrawsRecording : public testing::Test
{
protected:
    void SetUp() override
    {
        // The real pointers are saved before they are replaced; TearDown needs them, since
        // g_Vulkan is shared with the other tests.
        m_Draw = g_Vulkan.vkCmdDraw;
        m_DrawIndexed = g_Vulkan.vkCmdDrawIndexed;
        g_Vulkan.vkCmdDraw = &RecordDraw;
        g_Vulkan.vkCmdDrawIndexed = &RecordDrawIndexed;
        g_Recorded.clear();
    }
    void TearDown() override
    {
        g_Vulkan.vkCmdDraw = m_Draw;
        g_Vulkan.vkCmdDrawIndexed = m_DrawIndexed;
    }
    PFN_vkCmdDraw m_Draw = nullptr;
    PFN_vkCmdDrawIndexed m_DrawIndexed = nullptr;
};

TEST_F(VulkanDrawsRecording, EveryRangeIsDrawnInOrderAndOnlyTheFirstCountsABatch)
{
    const DrawBuffersRange ranges[] = {Range(kPrimitiveTriangles, 0, 6, 0, 0, 4), Range(kPrimitiveTriangles, 24, 3, 4, 0, 3),
                                       Range(kPrimitiveLines, 36, 4, 7, 0, 4)};
    GfxDeviceStats stats;
    RecordVulkanSubDraws(VK_NULL_HANDLE, true, VK_INDEX_TYPE_UINT32, ranges, 3, 2, &stats);
    ASSERT_EQ(g_Recorded.size(), 3u);
    // Byte offsets 0, 24 and 36 divided by 4 bytes per 32-bit index.
    const uint32_t firsts[] = {0, 6, 9};
    const int32_t offsets[] = {0, 4, 7};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(g_Recorded[i].indexed) << i;
        EXPECT_EQ(g_Recorded[i].count, ranges[i].indexCount) << i;
        EXPECT_EQ(g_Recorded[i].instances, 2u) << i;
        EXPECT_EQ(g_Recorded[i].first, firsts[i]) << i;
        EXPECT_EQ(g_Recorded[i].vertexOffset, offsets[i]) << i;
        EXPECT_EQ(g_Recorded[i].firstInstance, 0u) << i;
    }
    EXPECT_EQ(stats.drawCalls, 3);
    EXPECT_EQ(stats.batches, 1);
    // Two triangles, one triangle and two lines, each drawn twice: 5 * 2 = 10. Lines go into the
    // same counter as triangles.
    EXPECT_EQ(stats.triangles, (2 + 1 + 2) * 2);
    EXPECT_EQ(stats.vertices, (4 + 3 + 4) * 2);

    g_Recorded.clear();
    // The same first range drawn without indices takes its count from the 4 vertices instead of
    // the 6 indices. Instance count 0 becomes 1, and null statistics must be accepted.
    RecordVulkanSubDraws(VK_NULL_HANDLE, false, VK_INDEX_TYPE_UINT16, ranges, 1, 0, nullptr);
    ASSERT_EQ(g_Recorded.size(), 1u);
    EXPECT_FALSE(g_Recorded[0].indexed);
    EXPECT_EQ(g_Recorded[0].count, 4u);
    EXPECT_EQ(g_Recorded[0].instances, 1u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
