/*
 * Turns the ranges of one buffer draw into Vulkan draw commands and adds each to the frame
 * statistics. RecordVulkanSubDraws walks the ranges in order: MakeVulkanSubDrawArguments
 * translates a range, the matching command is recorded, and the same arguments go to
 * CountVulkanSubDraw, so the draws and the counters cannot drift apart. The functions hold no
 * state of their own between calls.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanDraws.h"

#include <algorithm>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
VkIndexType VulkanIndexTypeForFormat(int32_t indexFormat) { return indexFormat == 4 ? VK_INDEX_TYPE_UINT32 : VK_INDEX_TYPE_UINT16; }

int64_t VulkanPrimitiveCount(GfxPrimitiveType topology, int64_t count)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return count / 3;
        // A strip of fewer than 2 vertices (or a line strip of none) draws nothing rather than a
        // negative count.
        case kPrimitiveTriangleStrip: return std::max<int64_t>(count - 2, 0);
        // A quad counts as two triangles and an incomplete one is dropped: 10 vertices give (10 /
        // 4) * 2 = 4.
        case kPrimitiveQuads: return (count / 4) * 2;
        case kPrimitiveLines: return count / 2;
        case kPrimitiveLineStrip: return std::max<int64_t>(count - 1, 0);
        case kPrimitivePoints: return count;
        default: return 0;
    }
}

VulkanSubDrawArguments MakeVulkanSubDrawArguments(const DrawBuffersRange& range, bool indexed, VkIndexType indexType, int instanceCount)
{
    VulkanSubDrawArguments arguments;
    arguments.indexed = indexed;
    arguments.instances = instanceCount > 0 ? static_cast<uint32_t>(instanceCount) : 1u;
    if (indexed)
    {
        arguments.count = range.indexCount;
        // The range holds a byte offset while Vulkan wants an index number: byte 24 is index 6
        // with 32-bit indices and index 12 with 16-bit ones.
        arguments.first = range.firstIndexByte / (indexType == VK_INDEX_TYPE_UINT32 ? 4u : 2u);
        arguments.vertexOffset = static_cast<int32_t>(range.baseVertex);
    }
    else
    {
        arguments.count = range.vertexCount;
        arguments.first = range.firstVertex;
    }
    return arguments;
}

void CountVulkanSubDraw(GfxDeviceStats& stats, const DrawBuffersRange& range, const VulkanSubDrawArguments& arguments, bool firstOfCall)
{
    const int64_t instances = arguments.instances;
    const int64_t primitives = VulkanPrimitiveCount(range.topology, arguments.count) * instances;
    ++stats.drawCalls;
    stats.triangles += primitives;
    stats.batchedPrimitives += primitives;
    // These are the range's vertices, not the indices drawn: an indexed draw of 4 vertices and 6
    // indices adds 4 per instance.
    stats.vertices += int64_t(range.vertexCount) * instances;
    if (firstOfCall)
        ++stats.batches;
}

void RecordVulkanSubDraws(VkCommandBuffer commandBuffer, bool indexed, VkIndexType indexType, const DrawBuffersRange* ranges,
                          int rangeCount, int instanceCount, GfxDeviceStats* stats)
{
    for (int r = 0; ranges != nullptr && r < rangeCount; ++r)
    {
        const VulkanSubDrawArguments arguments = MakeVulkanSubDrawArguments(ranges[r], indexed, indexType, instanceCount);
        if (arguments.indexed)
            g_Vulkan.vkCmdDrawIndexed(commandBuffer, arguments.count, arguments.instances, arguments.first, arguments.vertexOffset, 0);
        else
            g_Vulkan.vkCmdDraw(commandBuffer, arguments.count, arguments.instances, arguments.first, 0);
        if (stats != nullptr)
            CountVulkanSubDraw(*stats, ranges[r], arguments, r == 0);
    }
}
} // namespace morix
