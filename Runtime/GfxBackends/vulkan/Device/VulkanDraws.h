#pragma once
// The sub-draws of the device's buffer draws on Vulkan: each range of a DrawBuffers call becomes
// one vkCmdDrawIndexed (with an index buffer) or vkCmdDraw, and is counted in the frame
// statistics. The argument translation is apart from the recording so that it can be checked
// without a command buffer.
//
// Threads: the recording thread of the device (main or job device) that owns the command buffer
// and the statistics.

#include <cstdint>

#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
// The arguments of one recorded draw.
struct VulkanSubDrawArguments
{
    bool indexed = false;
    uint32_t count = 0;       // indices when indexed, else vertices
    uint32_t instances = 1;   // never 0: a count of 0 asks one instance
    uint32_t first = 0;       // first index (from the byte offset) or first vertex
    int32_t vertexOffset = 0; // base vertex of an indexed draw
};

// Index format 4 is 32-bit indices; every other value 16-bit.
VkIndexType VulkanIndexTypeForFormat(int32_t indexFormat);

// The primitives count vertices or indices of the topology draw (0 for a topology not known).
int64_t VulkanPrimitiveCount(GfxPrimitiveType topology, int64_t count);

VulkanSubDrawArguments MakeVulkanSubDrawArguments(const DrawBuffersRange& range, bool indexed, VkIndexType indexType, int instanceCount);

// One recorded sub-draw in the statistics: a draw call, its primitives in both primitive counters,
// the range's vertices per instance, and a batch for the first sub-draw of a call only.
void CountVulkanSubDraw(GfxDeviceStats& stats, const DrawBuffersRange& range, const VulkanSubDrawArguments& arguments, bool firstOfCall);

// Records the ranges in order on the command buffer (the pipeline, sets and buffers bound
// already) and counts them when stats is not null.
void RecordVulkanSubDraws(VkCommandBuffer commandBuffer, bool indexed, VkIndexType indexType, const DrawBuffersRange* ranges,
                          int rangeCount, int instanceCount, GfxDeviceStats* stats);
} // namespace morix
