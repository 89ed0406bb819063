// Compute work through the main Vulkan device: a kernel's constant buffers copied into the
// uniform ring, its textures, buffers and random-write targets bound into the compute binding
// state by their binding words, and the dispatch, which builds the program's pipeline from what
// is bound at its first use, binds it and the descriptor sets and records vkCmdDispatch or
// vkCmdDispatchIndirect. Everything records outside a render pass. Job devices ignore compute
// work (their table rows keep the base's empty behaviour).
//
// Threads: the thread that owns the back end.

#include <cstring>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanRingBuffer.h"
#include "Runtime/GfxBackends/vulkan/Buffers/VulkanBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Compute/VulkanComputeProgram.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImageManager.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanSampler.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Bindings/VulkanDescriptorSetProvider.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
namespace
{
// Sampler words above this (in their upper 16 bits) ask for the texture's own sampler.
constexpr uint32_t kHighestComputeSamplerState = 0x1FF;

uint32_t ComputeItem(const uint32_t* values, uint32_t index) { return values != nullptr ? values[index] : 0u; }

// The pipeline stages a binding word's resource is used at: compute when it names no stage.
VkPipelineStageFlags ComputeWordStages(uint32_t word) { return ShaderStageBitsToPipelineStages(BindingWordStageByte(word)); }

// The sampler word of the texture bound at the binding: the one whose low 16 bits name that
// binding; kBindingWordNone when the kernel gives none (the texture's own sampler).
uint32_t ComputeSamplerWord(const ComputeResources& resources, uint32_t textureWord)
{
    for (uint32_t s = 0; s < resources.samplerCount && resources.samplers != nullptr; ++s)
        if ((resources.samplers[s] & 0xFFFFu) == BindingWordBinding(textureWord))
            return resources.samplers[s];
    return kBindingWordNone;
}

// Buffers carry their last access and get exact barriers; images only their layout. So that a
// kernel reads what graphics or transfers wrote into its textures and storage images (also
// through a layout change made for a later stage), and what follows reads what it wrote, each
// dispatch is fenced by a memory barrier on either side.
void RecordDispatchFence(VkCommandBuffer commandBuffer, bool beforeDispatch)
{
    constexpr VkPipelineStageFlags kOtherWork =
        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    constexpr VkAccessFlags kWrites = VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT |
                                      VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    VkMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    if (beforeDispatch)
    {
        barrier.srcAccessMask = kWrites;
        barrier.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, kOtherWork, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0, 1, &barrier, 0, nullptr, 0, nullptr);
    }
    else
    {
        barrier.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        g_Vulkan.vkCmdPipelineBarrier(commandBuffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1, &barrier,
                                      0, nullptr, 0, nullptr);
    }
}

// What the compute binding state holds, as a program's first dispatch builds its layouts from.
ComputeBindingTypes BoundComputeTypes(const ResourceBindingState& bindings)
{
    ComputeBindingTypes bound;
    bound.usedSets = bindings.GetUsedSetMask() & ((1u << kComputeSetCount) - 1);
    for (int set = 0; set < kComputeSetCount; ++set)
    {
        const DescriptorSetState& state = bindings.GetSet(uint32_t(set));
        bound.boundBindings[set] = state.boundMask;
        for (int binding = 0; binding < kComputeBindingsPerSet; ++binding)
            bound.slotTypes[set][binding] = uint8_t(state.slots[binding].type);
    }
    return bound;
}
} // namespace

void VulkanGfxDevice::UpdateComputeConstantBuffers(int count, ConstantBufferHandle*, uint32_t, const uint8_t* data, const uint32_t* sizes,
                                                   const uint32_t* offsets, const int* bindPoints)
{
    ResourceBindingState& bindings = GetComputeBindingState();
    bindings.UnbindUniformBuffers();
    EnsureOutsideRenderPass();
    if (count <= 0 || data == nullptr || sizes == nullptr || bindPoints == nullptr)
        return;
    BeginFrameIfNeeded();
    VKCommandBuffer* commandBuffer = GetCurrentCommandBuffer();
    // Every dispatch takes fresh ring memory, so every buffer is written, dirty or not.
    for (int i = 0; i < count; ++i)
    {
        if (bindPoints[i] == -1 || sizes[i] == 0)
            continue;
        const RingAllocation allocation = m_UniformRing->Allocate(sizes[i], commandBuffer, GetFrameFenceValue());
        if (allocation.cpuAddress == nullptr)
            continue;
        std::memcpy(allocation.cpuAddress, data + (offsets != nullptr ? offsets[i] : 0u), sizes[i]);
        bindings.BindConstantBuffer(uint32_t(bindPoints[i]), VkDescriptorBufferInfo{allocation.buffer, allocation.offset, sizes[i]},
                                    allocation.cpuAddress);
    }
    m_UniformRing->Flush();
}

void VulkanGfxDevice::UpdateComputeResources(const ComputeResources& resources)
{
    EnsureOutsideRenderPass();
    ResourceBindingState& bindings = GetComputeBindingState();
    bindings.UnbindOtherResources();
    VKCommandBuffer* commandBuffer = GetCurrentCommandBuffer();
    if (commandBuffer == nullptr)
        return;
    VKImageManager& images = GetImages();

    for (uint32_t i = 0; i < resources.textureCount; ++i)
    {
        VKTexture* texture = images.FindTexture(TextureID(ComputeItem(resources.textureIds, i)));
        VKImage* image = texture != nullptr ? texture->GetImageForUse(*commandBuffer) : nullptr;
        if (image == nullptr)
            continue;
        const uint32_t word = ComputeItem(resources.textureBindPoints, i);
        const uint32_t state = ComputeSamplerWord(resources, word) >> 16;
        VKSampler* sampler = state > kHighestComputeSamplerState ? texture->GetSampler() : images.GetSamplerForState(state);
        if (sampler == nullptr)
            sampler = images.GetDefaultSampler();
        bindings.BindTexture(word, *image, sampler != nullptr ? sampler->GetSampler() : VK_NULL_HANDLE, *commandBuffer);
    }

    for (uint32_t i = 0; i < resources.bufferCount; ++i)
    {
        GraphicsBuffer* buffer = images.FindBuffer(int32_t(ComputeItem(resources.bufferIds, i)));
        const uint32_t word = ComputeItem(resources.bufferBindPoints, i);
        if (buffer == nullptr)
            continue;
        if (VulkanBuffer* current = buffer->Transition(*commandBuffer, ComputeWordStages(word), VK_ACCESS_SHADER_READ_BIT))
            bindings.BindBuffer(word, *current, *commandBuffer);
    }

    constexpr VkAccessFlags kReadWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    for (uint32_t i = 0; i < resources.randomWriteCount; ++i)
    {
        const uint32_t word = ComputeItem(resources.randomWriteBindPoints, i);
        // A negative word names a texture, bound as a storage image.
        // A target that is gone leaves the slot to the device's zeroed storage, whose descriptor
        // the kernel can use.
        if (int32_t(word) < 0)
        {
            VKTexture* texture = images.FindTexture(TextureID(ComputeItem(resources.randomWriteTextureIds, i)));
            if (VKImage* image = texture != nullptr ? texture->GetImageForUse(*commandBuffer) : nullptr)
                bindings.BindStorageImage(word, *image, *commandBuffer);
            else
                bindings.BindNeutralStorage(word, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, &images.GetNeutralResources());
            continue;
        }
        GraphicsBuffer* buffer = images.FindBuffer(int32_t(ComputeItem(resources.randomWriteBufferIds, i)));
        if (buffer == nullptr)
        {
            bindings.BindNeutralStorage(word, BindingWordTexelKind(word) != kBindingTexelNone ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                                                                              : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,
                                        &images.GetNeutralResources());
            continue;
        }
        const VkPipelineStageFlags stages = ComputeWordStages(word);
        if (VulkanBuffer* current = buffer->Transition(*commandBuffer, stages, kReadWrite))
            bindings.BindBuffer(word, *current, *commandBuffer);
        // The hidden counter takes the next binding.
        if (buffer->GetCounterBuffer() != nullptr)
            if (VulkanBuffer* counter = buffer->TransitionCounter(*commandBuffer, stages, kReadWrite))
                bindings.BindBuffer(word + 1, *counter, *commandBuffer);
    }
}

bool VulkanGfxDevice::BindComputeProgram(ComputeProgramVK& program)
{
    ResourceBindingState& bindings = GetComputeBindingState();
    const VkPipeline pipeline = program.GetPipeline(BoundComputeTypes(bindings));
    if (pipeline == VK_NULL_HANDLE)
        return false;
    EnsureOutsideRenderPass();
    VKCommandBuffer* commandBuffer = GetCurrentCommandBuffer();
    if (commandBuffer == nullptr)
        return false;
    g_Vulkan.vkCmdBindPipeline(commandBuffer->GetCommandBuffer(), VK_PIPELINE_BIND_POINT_COMPUTE, pipeline);
    VKDescriptorSetProvider* const* providers = program.GetProviders();
    for (int set = 0; set < kComputeSetCount; ++set)
        if (providers[set] != nullptr)
            bindings.SetSetLayout(uint32_t(set), providers[set]->GetLayout(), program.GetSetTypes(set), providers[set]->GetDescriptorCounts(),
                                  kMaxBindingsPerSet - 1);
    bindings.SetPipelineLayout(program.GetPipelineLayout(), uint32_t(program.GetSetCount()));
    // The sets bound for an earlier dispatch may have gone with another command buffer.
    bindings.MarkAllSetsDirty();
    bindings.Flush(*commandBuffer, providers, &GetImages().GetNeutralResources());
    return true;
}

void VulkanGfxDevice::DispatchComputeProgram(ComputeProgramHandle program, int groupsX, int groupsY, int groupsZ)
{
    auto* compute = reinterpret_cast<ComputeProgramVK*>(program.object);
    if (compute == nullptr || groupsX <= 0 || groupsY <= 0 || groupsZ <= 0 || !BindComputeProgram(*compute))
        return;
    const VkCommandBuffer commandBuffer = GetCurrentCommandBuffer()->GetCommandBuffer();
    RecordDispatchFence(commandBuffer, true);
    g_Vulkan.vkCmdDispatch(commandBuffer, uint32_t(groupsX), uint32_t(groupsY), uint32_t(groupsZ));
    RecordDispatchFence(commandBuffer, false);
}

void VulkanGfxDevice::DispatchComputeProgramIndirect(ComputeProgramHandle program, GfxBuffer* arguments, uint32_t offset)
{
    auto* compute = reinterpret_cast<ComputeProgramVK*>(program.object);
    auto* argumentBuffer = static_cast<GraphicsBuffer*>(arguments);
    if (compute == nullptr || argumentBuffer == nullptr || argumentBuffer->GetCurrentBuffer() == nullptr || !BindComputeProgram(*compute))
        return;
    VKCommandBuffer& commandBuffer = *GetCurrentCommandBuffer();
    VulkanBuffer* buffer = argumentBuffer->Transition(commandBuffer, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT, VK_ACCESS_INDIRECT_COMMAND_READ_BIT);
    if (buffer == nullptr)
        return;
    RecordDispatchFence(commandBuffer.GetCommandBuffer(), true);
    g_Vulkan.vkCmdDispatchIndirect(commandBuffer.GetCommandBuffer(), buffer->GetBuffer(), offset);
    RecordDispatchFence(commandBuffer.GetCommandBuffer(), false);
}
} // namespace morix
