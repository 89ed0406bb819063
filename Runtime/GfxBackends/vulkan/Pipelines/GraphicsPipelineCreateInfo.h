#pragma once
// The create info of a graphics pipeline from a PipelineKey, with every structure it points to
// in one block that the caller zeroes first. Values the engine states its own way are mapped:
// depth comparisons are mirrored (depth is reversed), stencil comparisons are not; blend
// factors, operations, logic operations and topologies by the tables of the source file.
//
// Threads: under the pipeline map's lock; it reads the key, the key's program, the process
// capabilities and the render-pass cache (which takes its own mutex).

#include <cstdint>

#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineKey.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class VKRenderPassCache;
struct ChannelLayout;

constexpr int kPipelineMaxColorAttachments = 8;
constexpr int kPipelineMaxVertexAttributes = 8;
constexpr int kPipelineDynamicStateCount = 3;

struct GraphicsPipelineCreateBlock
{
    VkGraphicsPipelineCreateInfo info;
    VkPipelineShaderStageCreateInfo stages[kPipelineStageCount];
    VkPipelineVertexInputStateCreateInfo vertexInput;
    VkVertexInputBindingDescription bindings[kPipelineMaxStreams];
    VkVertexInputAttributeDescription attributes[kPipelineMaxVertexAttributes];
    VkPipelineInputAssemblyStateCreateInfo inputAssembly;
    VkPipelineTessellationStateCreateInfo tessellation;
    VkPipelineViewportStateCreateInfo viewport;
    VkPipelineRasterizationStateCreateInfo rasterization;
    VkPipelineMultisampleStateCreateInfo multisample;
    VkPipelineDepthStencilStateCreateInfo depthStencil;
    VkPipelineColorBlendStateCreateInfo colorBlend;
    VkPipelineColorBlendAttachmentState blendAttachments[kPipelineMaxColorAttachments];
    VkPipelineDynamicStateCreateInfo dynamicState;
    VkDynamicState dynamicStates[kPipelineDynamicStateCount];
};

// Fills the zeroed block; false (nothing to create) when the key has no program, the program no
// pipeline layout, or the render-pass key no render pass.
bool BuildGraphicsPipelineCreateInfo(GraphicsPipelineCreateBlock& block, const PipelineKey& key, VKRenderPassCache& renderPasses);

// The engine value maps (out-of-range values give the first entry's neutral value).
VkCompareOp DepthCompareToVk(int32_t function);
VkCompareOp StencilCompareToVk(int32_t function);
VkBlendFactor BlendFactorToVk(int32_t factor);
// Logic operations (5..20) give VK_BLEND_OP_ADD.
VkBlendOp BlendOpToVk(int32_t operation);
// Operations 5..20.
VkLogicOp LogicOpToVk(int32_t operation);
VkPrimitiveTopology TopologyToVk(GfxPrimitiveType topology);
uint32_t PatchControlPointsOf(GfxPrimitiveType topology);
} // namespace morix
