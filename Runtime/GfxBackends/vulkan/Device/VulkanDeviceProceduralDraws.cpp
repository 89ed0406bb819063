// The draws of the Vulkan devices (main and job devices alike) whose counts come from a buffer
// (indirect draws) or whose vertices come from no buffer at all (null-geometry draws: the
// vertex program makes its positions from the vertex and instance index), and the vertex
// streams every buffer draw binds.
//
// An indirect draw looks its arguments buffer up first and records nothing without one. The
// arguments are read at the draw-indirect stage: the main device records the barrier from their
// last write (a compute kernel, an upload), which the recorder moves before the render pass it
// is recorded in (writes are always recorded outside a pass). A job device takes the arguments
// as they are: the buffer's tracked access is not its to change from a worker thread.
//
// None of these draws counts statistics.
//
// Threads: the recording thread of the device.

#include <cstring>

#include "Runtime/GfxBackends/vulkan/Buffers/BufferManager.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanDraws.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
namespace
{
// Room for the attributes of one vertex at any offset a stream can give them.
constexpr uint64_t kZeroVertexBufferSize = 4096;

GraphicsBuffer* AsDrawnBuffer(GfxBuffer* buffer) { return static_cast<GraphicsBuffer*>(buffer); }

int TakenDrawStreams(int count) { return count < 0 ? 0 : (count < kPipelineMaxStreams ? count : kPipelineMaxStreams); }
} // namespace

VulkanBuffer* CreateZeroVertexBuffer(BufferManager& buffers)
{
    VulkanBuffer* buffer = buffers.CreateBuffer(kZeroVertexBufferSize, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    if (buffer == nullptr)
        return nullptr;
    // A null source writes zeros (flushed when the memory is not coherent).
    if (buffer->Upload(nullptr, kZeroVertexBufferSize, 0, nullptr, nullptr, 0) == 0)
    {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

const int* VulkanJobGfxDevice::StreamStrides(GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
                                             int (&out)[kPipelineMaxStreams]) const
{
    const int streams = TakenDrawStreams(streamCount);
    for (int i = 0; i < streams; ++i)
    {
        const bool hasBuffer = vertexBuffers != nullptr && vertexBuffers[i] != nullptr && AsDrawnBuffer(vertexBuffers[i])->GetCurrentBuffer() != nullptr;
        // A stream without a buffer reads the zero buffer's first element for every vertex.
        out[i] = hasBuffer && strides != nullptr ? strides[i] : 0;
    }
    return out;
}

bool VulkanJobGfxDevice::BindVertexStreams(VKCommandBuffer& recorder, GfxBuffer* const* vertexBuffers, int streamCount)
{
    const int streams = TakenDrawStreams(streamCount);
    if (streams == 0)
        return true;
    // Vulkan refuses a null vertex buffer (without the null-descriptor feature): a stream without
    // a buffer reads zeros from the device's zero buffer.
    const VulkanGfxDevice* main = GetVulkanDevice();
    const VkBuffer zero = main != nullptr && main->GetZeroVertexBuffer() != nullptr ? main->GetZeroVertexBuffer()->GetBuffer() : VK_NULL_HANDLE;
    VkBuffer buffers[kPipelineMaxStreams] = {};
    VkDeviceSize offsets[kPipelineMaxStreams] = {};
    for (int i = 0; i < streams; ++i)
    {
        if (vertexBuffers != nullptr && vertexBuffers[i] != nullptr)
            buffers[i] = AsDrawnBuffer(vertexBuffers[i])->GetBufferForUse(recorder);
        if (buffers[i] == VK_NULL_HANDLE)
            buffers[i] = zero;
        if (buffers[i] == VK_NULL_HANDLE)
            return false;
    }
    g_Vulkan.vkCmdBindVertexBuffers(recorder.GetCommandBuffer(), 0, uint32_t(streams), buffers, offsets);
    return true;
}

VkBuffer VulkanJobGfxDevice::IndirectArgumentsForUse(GraphicsBuffer& arguments, VKCommandBuffer& recorder)
{
    // Job devices share the buffer's tracked access with each other: they leave it alone.
    if (IsJobDevice())
        return arguments.GetBufferForUse(recorder);
    const VulkanBuffer* buffer = arguments.Transition(recorder, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    return buffer != nullptr ? buffer->GetBuffer() : VK_NULL_HANDLE;
}

void VulkanJobGfxDevice::DrawIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int streamCount,
                                      VertexDeclaration* declaration, GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset)
{
    GraphicsBuffer* argumentBuffer = AsDrawnBuffer(arguments);
    if (argumentBuffer == nullptr || argumentBuffer->GetCurrentBuffer() == nullptr)
        return;
    int streamStrides[kPipelineMaxStreams] = {};
    if (!PrepareDraw(topology, StreamStrides(vertexBuffers, strides, streamCount, streamStrides), streamCount, declaration))
        return;
    VKCommandBuffer& recorder = *m_CurrentCommandBuffer;
    const VkCommandBuffer commandBuffer = recorder.GetCommandBuffer();
    if (!BindVertexStreams(recorder, vertexBuffers, streamCount))
        return;
    VkBuffer indices = VK_NULL_HANDLE;
    if (indexBuffer != nullptr)
    {
        indices = AsDrawnBuffer(indexBuffer)->GetBufferForUse(recorder);
        if (indices == VK_NULL_HANDLE)
            return;
        g_Vulkan.vkCmdBindIndexBuffer(commandBuffer, indices, 0, VulkanIndexTypeForFormat(indexBuffer->desc.stride));
    }
    const VkBuffer argumentHandle = IndirectArgumentsForUse(*argumentBuffer, recorder);
    if (argumentHandle == VK_NULL_HANDLE)
        return;
    if (indices != VK_NULL_HANDLE)
        g_Vulkan.vkCmdDrawIndexedIndirect(commandBuffer, argumentHandle, offset, 1, 0);
    else
        g_Vulkan.vkCmdDrawIndirect(commandBuffer, argumentHandle, offset, 1, 0);
}

void VulkanJobGfxDevice::DrawBuffersIndirect(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                             VertexDeclaration* declaration, uint32_t, GfxPrimitiveType topology, GfxBuffer* arguments,
                                             uint32_t offset)
{
    DrawIndirect(indexBuffer, vertexBuffers, strides, vertexBufferCount, declaration, topology, arguments, offset);
}

void VulkanJobGfxDevice::DrawNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* arguments, uint32_t offset)
{
    DrawIndirect(nullptr, nullptr, nullptr, 0, nullptr, topology, arguments, offset);
}

void VulkanJobGfxDevice::DrawIndexedNullGeometryIndirect(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* arguments, uint32_t offset)
{
    // Without its index buffer the indexed arguments would be read as a non-indexed draw's.
    if (indexBuffer == nullptr)
        return;
    DrawIndirect(indexBuffer, nullptr, nullptr, 0, nullptr, topology, arguments, offset);
}

void VulkanJobGfxDevice::DrawNullGeometry(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    if (vertexCount <= 0 || instanceCount <= 0 || !PrepareDraw(topology, nullptr, 0, nullptr))
        return;
    g_Vulkan.vkCmdDraw(m_CurrentCommandBuffer->GetCommandBuffer(), uint32_t(vertexCount), uint32_t(instanceCount), 0, 0);
}

void VulkanJobGfxDevice::DrawIndexedNullGeometry(GfxPrimitiveType topology, GfxBuffer* indexBuffer, int indexCount, int instanceCount,
                                                 int firstIndex)
{
    if (indexBuffer == nullptr || indexCount <= 0 || instanceCount <= 0 || firstIndex < 0 || !PrepareDraw(topology, nullptr, 0, nullptr))
        return;
    VKCommandBuffer& recorder = *m_CurrentCommandBuffer;
    const VkBuffer indices = AsDrawnBuffer(indexBuffer)->GetBufferForUse(recorder);
    if (indices == VK_NULL_HANDLE)
        return;
    g_Vulkan.vkCmdBindIndexBuffer(recorder.GetCommandBuffer(), indices, 0, VulkanIndexTypeForFormat(indexBuffer->desc.stride));
    g_Vulkan.vkCmdDrawIndexed(recorder.GetCommandBuffer(), uint32_t(indexCount), uint32_t(instanceCount), uint32_t(firstIndex), 0, 0);
}
} // namespace morix
