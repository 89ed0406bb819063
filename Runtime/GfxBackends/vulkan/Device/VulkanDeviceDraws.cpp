// The buffer draws of the Vulkan devices (main and job devices alike): the pending render pass
// begun, the built-in matrices written into the program's constant buffers, the pipeline and
// its dynamic state bound from the state record, the descriptor sets flushed, then the
// sub-draws recorded.

#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanDraws.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanJobGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"

namespace morix
{
namespace
{
// The 64 bytes of the matrix at the entry's place and at each further place of it.
void WriteBuiltinMatrix(ConstantBufferSet& buffers, uint64_t frameValue, const BuiltinMatrixEntry& entry, const Matrix4x4f& matrix)
{
    if (!entry.used || entry.slot == nullptr)
        return;
    if (entry.bufferIndex >= 0 && entry.slot->index >= 0)
        buffers.Write(frameValue, size_t(entry.bufferIndex), matrix.GetPtr(), sizeof(Matrix4x4f), size_t(entry.slot->index), false);
    for (const BuiltinMatrixPlace& place : entry.further)
    {
        if (place.bufferIndex < 0)
            break;
        if (place.offset >= 0)
            buffers.Write(frameValue, size_t(place.bufferIndex), matrix.GetPtr(), sizeof(Matrix4x4f), size_t(place.offset), false);
    }
}
} // namespace

void VulkanJobGfxDevice::BeginPendingRenderPass()
{
    EnsureInsideRenderPass();
    if (m_RenderPassTracker == nullptr || m_CurrentCommandBuffer == nullptr || !m_RenderPassTracker->IsPending())
        return;
    m_RenderPassTracker->Begin(*m_CurrentCommandBuffer, GetCurrentSubpassIndex());
    if (RecordsInSecondaries())
        m_RecordingState = CommandBufferState::InsideRenderPass;
    m_AppliedState.InvalidateDynamicState();
    // The new command buffer has no sets bound: each is looked up and bound again; the
    // program's layout and the bound resources stay.
    m_StateRecord.GetPipelineState().bindings.MarkAllSetsDirty();
}

void VulkanJobGfxDevice::BeforeDrawCall()
{
    BeginPendingRenderPass();

    // The world-view matrix is brought up to date by its getter.
    const Matrix4x4f& world = GetWorldMatrix();
    (void)GetWorldViewMatrix();

    ConstantBufferSet& buffers = m_StateRecord.GetConstantBuffers();
    const uint64_t frameValue = m_FrameFenceValue;
    WriteBuiltinMatrix(buffers, frameValue, m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixObjectToWorld), world);
    const BuiltinMatrixEntry& worldToObject = m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixWorldToObject);
    if (worldToObject.used)
    {
        Matrix4x4f inverse;
        if (!world.InvertFull(inverse))
            inverse.SetIdentity();
        WriteBuiltinMatrix(buffers, frameValue, worldToObject, inverse);
    }
    // A newly set program has none of the matrices in its fresh constant buffers yet.
    const uint32_t changed =
        GetMatrixChangedBits() | (m_ProgramMatricesPending ? uint32_t(kGfxViewMatrixChanged | kGfxProjectionMatrixChanged) : 0u);
    m_ProgramMatricesPending = false;
    if (changed != 0)
    {
        const BuiltinShaderParamValues& values = GetBuiltinParamValues();
        if (changed & kGfxViewMatrixChanged)
        {
            WriteBuiltinMatrix(buffers, frameValue, m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixView), values.GetMatrix(kShaderMatView));
            WriteBuiltinMatrix(buffers, frameValue, m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixInvView), values.GetMatrix(kShaderMatInvView));
        }
        if (changed & kGfxProjectionMatrixChanged)
            WriteBuiltinMatrix(buffers, frameValue, m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixProjection), values.GetMatrix(kShaderMatProj));
        WriteBuiltinMatrix(buffers, frameValue, m_StateRecord.GetBuiltinMatrix(kBuiltinMatrixViewProj), values.GetMatrix(kShaderMatViewProj));
        ClearMatrixChangedBits();
    }

    PipelineState& state = m_StateRecord.GetPipelineState();
    const PipelineProgram* program = m_StateRecord.GetProgram();
    // A command buffer handed to submission took the binding state's layout with it: the
    // current program's is given again before its buffers are bound.
    if (program != nullptr && program->resourceLayout != nullptr && state.bindings.GetPipelineLayout() != program->resourceLayout->pipelineLayout)
        state.bindings.ApplyProgramLayout(*program->resourceLayout);
    buffers.BindAll(state.bindings);

    if (program != nullptr && program->inputAttachmentCount > 0 && m_RenderPassTracker != nullptr)
        state.BindInputAttachments(*program, m_RenderPassTracker->GetFramebufferBinding());
}

bool VulkanJobGfxDevice::PrepareDraw(GfxPrimitiveType topology, const int* strides, int streamCount, const VertexDeclaration* declaration)
{
    m_StateRecord.SetInvertProjection(GetInvertProjectionMatrix());
    // Recording straight into a primary, the random-write images move into the general layout
    // before the pass (ended first when it runs) begins again.
    const DeviceNeutralResources* neutral = m_ImageManager != nullptr ? &m_ImageManager->GetNeutralResources() : nullptr;
    const PipelineProgram* movingProgram = m_StateRecord.GetProgram();
    if (!RecordsInSecondaries() && movingProgram != nullptr &&
        m_StateRecord.GetPipelineState().RandomWriteTargetsMoveImages(movingProgram->randomWriteWords))
    {
        EndRenderPassForLayoutMoves();
        if (m_CurrentCommandBuffer != nullptr)
            m_StateRecord.GetPipelineState().BindRandomWriteTargets(movingProgram->randomWriteWords, *m_CurrentCommandBuffer, neutral);
    }
    BeforeDrawCall();
    if (m_CurrentCommandBuffer == nullptr || m_RenderPassCache == nullptr)
        return false;

    uint32_t streamStrides[kPipelineMaxStreams] = {};
    const int taken = streamCount < 0 ? 0 : (streamCount < kPipelineMaxStreams ? streamCount : kPipelineMaxStreams);
    for (int i = 0; i < taken && strides != nullptr; ++i)
        streamStrides[i] = strides[i] < 0 ? 0u : uint32_t(strides[i]);
    m_StateRecord.SetVertexStreams(streamStrides, streamCount, declaration);
    m_StateRecord.SetTopology(topology);

    PipelineState& state = m_StateRecord.GetPipelineState();
    // Vulkan refuses an empty viewport (one given before the screen had a size): such a draw
    // covers no pixel, so it records nothing.
    if (state.dynamicViewport.width <= 0 || state.dynamicViewport.height <= 0)
        return false;
    if (!BindPipelineAndDynamicState(m_AppliedState, m_CurrentCommandBuffer->GetCommandBuffer(), state, *m_RenderPassCache))
        return false;
    const PipelineProgram* program = m_StateRecord.GetProgram();
    // Their layout and access changes are barriers the recorder keeps out of the pass.
    if (program != nullptr)
        state.BindRandomWriteTargets(program->randomWriteWords, *m_CurrentCommandBuffer, neutral);
    VKDescriptorSetProvider* const* providers =
        program != nullptr && program->resourceLayout != nullptr ? program->resourceLayout->providers : nullptr;
    state.bindings.Flush(*m_CurrentCommandBuffer, providers, neutral);
    return true;
}

void VulkanJobGfxDevice::DrawBuffers(GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers, const int* strides, int vertexBufferCount,
                                     const DrawBuffersRange* ranges, int rangeCount, VertexDeclaration* declaration, int instanceCount)
{
    // Shared services that keep the main device (the dynamic geometry buffer) draw through it
    // from inside graphics jobs too: such a draw belongs to the calling job's device, whose
    // buffer continues the pass (the main device records nothing while a batch runs).
    if (!m_IsJobDevice)
    {
        VulkanJobGfxDevice* calling = GetThreadVulkanDevice();
        if (calling != nullptr && calling != this && calling->IsJobDevice())
        {
            calling->DrawBuffers(indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration, instanceCount);
            return;
        }
    }
    const GfxPrimitiveType topology = rangeCount > 0 && ranges != nullptr ? ranges[0].topology : kPrimitiveTriangles;
    DrawBuffersWithTopology(topology, indexBuffer, vertexBuffers, strides, vertexBufferCount, ranges, rangeCount, declaration,
                            instanceCount);
}

void VulkanJobGfxDevice::DrawBuffersWithTopology(GfxPrimitiveType topology, GfxBuffer* indexBuffer, GfxBuffer* const* vertexBuffers,
                                                 const int* strides, int vertexBufferCount, const DrawBuffersRange* ranges, int rangeCount,
                                                 VertexDeclaration* declaration, int instanceCount)
{
    int streamStrides[kPipelineMaxStreams] = {};
    if (!PrepareDraw(topology, StreamStrides(vertexBuffers, strides, vertexBufferCount, streamStrides), vertexBufferCount, declaration))
        return;
    VKCommandBuffer& recorder = *m_CurrentCommandBuffer;
    const VkCommandBuffer commandBuffer = recorder.GetCommandBuffer();
    if (!BindVertexStreams(recorder, vertexBuffers, vertexBufferCount))
        return;
    VkIndexType indexType = VK_INDEX_TYPE_UINT16;
    VkBuffer indices = VK_NULL_HANDLE;
    if (indexBuffer != nullptr)
    {
        // An index buffer's stride is its index format (4: 32-bit indices).
        indexType = VulkanIndexTypeForFormat(indexBuffer->desc.stride);
        indices = static_cast<GraphicsBuffer*>(indexBuffer)->GetBufferForUse(recorder);
        // An index buffer without storage draws nothing (its ranges count indices).
        if (indices == VK_NULL_HANDLE)
            return;
        g_Vulkan.vkCmdBindIndexBuffer(commandBuffer, indices, 0, indexType);
    }
    RecordVulkanSubDraws(commandBuffer, indices != VK_NULL_HANDLE, indexType, ranges, rangeCount, instanceCount, &GetFrameStats());
}
} // namespace morix
