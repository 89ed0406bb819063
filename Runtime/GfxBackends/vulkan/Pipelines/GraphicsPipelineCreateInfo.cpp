/*
 * Translates a PipelineKey into a complete VkGraphicsPipelineCreateInfo held in a caller's block.
 * BuildGraphicsPipelineCreateInfo first resolves the pipeline layout and the render pass, the two
 * things that can make it fail, then has one Fill function per state group write its part of the
 * block. Engine enum values go through lookup tables, with depth comparison and depth bias turned
 * round for reversed depth. The create info points into the block itself, so the block must
 * neither move nor die before the pipeline is created. Several fields, pNext among them, are not
 * written, so the block has to start zeroed.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/GraphicsPipelineCreateInfo.h"

#include <bit>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanCapabilities.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ProgramResourceLayout.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/VulkanVertexDeclaration.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxDevice/Base/GfxDeviceStates.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// Engine values in order; depth is reversed, so its comparisons are mirrored.
constexpr VkCompareOp kDepthCompare[] = {VK_COMPARE_OP_ALWAYS,  VK_COMPARE_OP_NEVER,     VK_COMPARE_OP_GREATER,
                                         VK_COMPARE_OP_EQUAL,   VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_LESS,
                                         VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
// Same engine order as the depth table but not mirrored, since stencil values are not reversed:
// value 2 is LESS here and GREATER there.
constexpr VkCompareOp kStencilCompare[] = {VK_COMPARE_OP_ALWAYS, VK_COMPARE_OP_NEVER,     VK_COMPARE_OP_LESS,
                                           VK_COMPARE_OP_EQUAL,  VK_COMPARE_OP_LESS_OR_EQUAL, VK_COMPARE_OP_GREATER,
                                           VK_COMPARE_OP_NOT_EQUAL, VK_COMPARE_OP_GREATER_OR_EQUAL, VK_COMPARE_OP_ALWAYS};
// The engine's order is not Vulkan's (2 is DST_COLOR here, SRC_COLOR in Vulkan), so a factor must
// go through this table and cannot be cast.
constexpr VkBlendFactor kBlendFactor[] = {
    VK_BLEND_FACTOR_ZERO,          VK_BLEND_FACTOR_ONE,        VK_BLEND_FACTOR_DST_COLOR,
    VK_BLEND_FACTOR_SRC_COLOR,     VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR, VK_BLEND_FACTOR_SRC_ALPHA,
    VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR, VK_BLEND_FACTOR_DST_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA,
    VK_BLEND_FACTOR_SRC_ALPHA_SATURATE, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA};
constexpr VkBlendOp kBlendOp[] = {VK_BLEND_OP_ADD, VK_BLEND_OP_SUBTRACT, VK_BLEND_OP_REVERSE_SUBTRACT, VK_BLEND_OP_MIN, VK_BLEND_OP_MAX};
// Logic operations share one engine numbering with the five blend operations and follow them: 0 to
// 4 index kBlendOp, 5 to 20 index the 16 entries of kLogicOp after 5 is subtracted.
constexpr int32_t kFirstLogicOp = 5;
constexpr int32_t kLastLogicOp = 20;
constexpr VkLogicOp kLogicOp[] = {VK_LOGIC_OP_CLEAR,        VK_LOGIC_OP_SET,          VK_LOGIC_OP_COPY,         VK_LOGIC_OP_COPY_INVERTED,
                                  VK_LOGIC_OP_NO_OP,        VK_LOGIC_OP_INVERT,       VK_LOGIC_OP_AND,          VK_LOGIC_OP_NAND,
                                  VK_LOGIC_OP_OR,           VK_LOGIC_OP_NOR,          VK_LOGIC_OP_XOR,          VK_LOGIC_OP_EQUIVALENT,
                                  VK_LOGIC_OP_AND_REVERSE,  VK_LOGIC_OP_AND_INVERTED, VK_LOGIC_OP_OR_REVERSE,   VK_LOGIC_OP_OR_INVERTED};
// Indexed by GfxPrimitiveType, like kPatchControlPoints below; the two tables must keep the same
// order. Value 2 has four control points as a patch but is drawn as a triangle list without
// tessellation.
constexpr VkPrimitiveTopology kTopology[] = {VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP,
                                             VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST, VK_PRIMITIVE_TOPOLOGY_LINE_LIST,
                                             VK_PRIMITIVE_TOPOLOGY_LINE_STRIP,    VK_PRIMITIVE_TOPOLOGY_POINT_LIST};
// The two strip types give 0, which Vulkan does not accept as a patch size, so a tessellated
// program has to be used with one of the other types.
constexpr uint32_t kPatchControlPoints[] = {3, 0, 4, 2, 0, 1};

// Any value outside the table, negative ones included, answers entry 0, so that entry doubles as
// the fallback: ALWAYS for comparisons, ADD for blending, a triangle list for topology. The sign
// is tested first because a negative value cast to size_t would be huge.
template<class T, size_t N>
T Lookup(const T (&table)[N], int32_t value)
{
    return value >= 0 && size_t(value) < N ? table[value] : table[0];
}

bool IsLogicOp(int32_t operation) { return operation >= kFirstLogicOp && operation <= kLastLogicOp; }

// The engine's mask runs the other way from Vulkan's: bit 3 is red and bit 0 alpha. A mask of 8
// gives R only, 7 gives G, B and A, and 15 gives all four.
VkColorComponentFlags WriteMaskToVk(uint8_t mask)
{
    VkColorComponentFlags flags = 0;
    if ((mask & 8) != 0)
        flags |= VK_COLOR_COMPONENT_R_BIT;
    if ((mask & 4) != 0)
        flags |= VK_COLOR_COMPONENT_G_BIT;
    if ((mask & 2) != 0)
        flags |= VK_COLOR_COMPONENT_B_BIT;
    if ((mask & 1) != 0)
        flags |= VK_COLOR_COMPONENT_A_BIT;
    return flags;
}

constexpr VkColorComponentFlags kAllComponents =
    VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;

void FillVertexInputState(GraphicsPipelineCreateBlock& block, const PipelineKey& key, const PipelineProgram& program)
{
    VkPipelineVertexInputStateCreateInfo& input = block.vertexInput;
    input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
    const auto* declaration = static_cast<const VertexDeclarationVK*>(key.vertexDeclaration);
    // Without a declaration the binding and attribute counts stay as the block had them, zero in a
    // zeroed block: a pipeline that reads no vertex buffers.
    if (declaration == nullptr)
        return;
    const uint32_t strideLimit = GetVulkanPhysicalDeviceProperties().limits.maxVertexInputBindingStride;
    // Clamped to 0..kPipelineMaxStreams, the room that the bindings array and the strides have; a
    // negative count is taken as none.
    const int32_t streams = key.streamCount < 0 ? 0 : (key.streamCount < kPipelineMaxStreams ? key.streamCount : kPipelineMaxStreams);
    for (int32_t i = 0; i < streams; ++i)
    {
        VkVertexInputBindingDescription& binding = block.bindings[i];
        // Binding numbers equal stream numbers, which is why an attribute below can use its
        // channel's stream directly.
        binding.binding = uint32_t(i);
        binding.stride = key.strides[i];
        binding.inputRate = VK_VERTEX_INPUT_RATE_VERTEX;
        // An excessive stride is reported but still goes into the create info unchanged.
        if (binding.stride > strideLimit)
            LogPrintf("Error: Vertex input binding stride (%d) is above the device limit (%d)\n", int(binding.stride), int(strideLimit));
    }
    input.vertexBindingDescriptionCount = uint32_t(streams);
    input.pVertexBindingDescriptions = block.bindings;

    const ChannelLayout& layout = declaration->GetLayout();
    uint32_t count = 0;
    for (int channel = 0; channel < kPipelineMaxVertexAttributes; ++channel)
    {
        // Only channels the program reads become attributes, packed without gaps: a mask of binary
        // 1001 puts channel 0 in attributes[0] and channel 3 in attributes[1], each with the
        // shader location the program gives for that channel.
        if ((program.channelMask & (1u << channel)) == 0)
            continue;
        const ChannelInfo& info = layout[channel];
        VkVertexInputAttributeDescription& attribute = block.attributes[count++];
        attribute.location = uint32_t(program.channelLocations[channel]);
        attribute.binding = info.stream;
        attribute.offset = info.offset;
        // A channel with dimension 0 still gets an attribute, because Vulkan wants one for each
        // location the vertex shader reads. It has no format to convert, so a fixed four-byte one
        // stands in.
        attribute.format = info.dimension != 0 ? VertexFormatToVkFormat(info.format, info.dimension) : VK_FORMAT_R8G8B8A8_UNORM;
    }
    input.vertexAttributeDescriptionCount = count;
    input.pVertexAttributeDescriptions = block.attributes;
}

void FillColorBlendState(GraphicsPipelineCreateBlock& block, const PipelineKey& key, const RenderPassKeySubpass& subpass)
{
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    VkPipelineColorBlendStateCreateInfo& blend = block.colorBlend;
    blend.sType = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
    // Vulkan requires this count to equal the subpass's colour attachment count; the limit keeps
    // the loop inside blendAttachments.
    const uint32_t count = subpass.colorCount < kPipelineMaxColorAttachments ? subpass.colorCount : kPipelineMaxColorAttachments;
    blend.attachmentCount = count;
    blend.pAttachments = block.blendAttachments;
    // No factor in kBlendFactor refers to the blend constants, so their value does not affect the
    // result.
    for (float& constant : blend.blendConstants)
        constant = 1.0f;
    blend.logicOpEnable = VK_FALSE;
    blend.logicOp = VK_LOGIC_OP_NO_OP;

    const GfxBlendState* state = key.blendState != nullptr ? &key.blendState->sourceState : nullptr;
    for (uint32_t i = 0; i < count; ++i)
    {
        VkPipelineColorBlendAttachmentState& attachment = block.blendAttachments[i];
        // No blend state means plain overwriting of all four components; the factors are filled in
        // but ignored while blending is off.
        if (state == nullptr)
        {
            attachment = {VK_FALSE,           VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD, VK_BLEND_FACTOR_ONE,
                          VK_BLEND_FACTOR_ONE, VK_BLEND_OP_ADD,    kAllComponents};
            continue;
        }
        // Without independent blending Vulkan wants the same blend state on each attachment, so
        // target 0's entry then serves them all. It also serves them when the state does not ask
        // for separate targets, and for an attachment index beyond the state's entries.
        const bool separate = caps.hasIndependentBlend && state->separateRenderTargetBlend != 0;
        const GfxRenderTargetBlendState& entry = state->renderTargets[separate && i < uint32_t(kGfxMaxRenderTargets) ? i : 0];
        attachment.colorWriteMask = WriteMaskToVk(entry.writeMask);
        // If the device lacks logic operations, such a value drops to the blend path, where
        // BlendOpToVk finds it outside its table and answers ADD.
        if (IsLogicOp(entry.operation) && caps.hasBlendLogicOps)
        {
            // The logic operation belongs to the whole pipeline, not to one attachment, so each
            // pass of the loop overwrites it and the last attachment decides. Blending is switched
            // off here, and the format check below is skipped with it.
            blend.logicOpEnable = VK_TRUE;
            blend.logicOp = LogicOpToVk(entry.operation);
            attachment.blendEnable = VK_FALSE;
            attachment.srcColorBlendFactor = attachment.dstColorBlendFactor = VK_BLEND_FACTOR_ONE;
            attachment.srcAlphaBlendFactor = attachment.dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE;
            attachment.colorBlendOp = attachment.alphaBlendOp = VK_BLEND_OP_ADD;
            continue;
        }
        blend.logicOpEnable = VK_FALSE;
        blend.logicOp = VK_LOGIC_OP_NO_OP;
        attachment.srcColorBlendFactor = BlendFactorToVk(entry.sourceFactor);
        attachment.dstColorBlendFactor = BlendFactorToVk(entry.destinationFactor);
        attachment.srcAlphaBlendFactor = BlendFactorToVk(entry.sourceAlphaFactor);
        attachment.dstAlphaBlendFactor = BlendFactorToVk(entry.destinationAlphaFactor);
        attachment.colorBlendOp = BlendOpToVk(entry.operation);
        attachment.alphaBlendOp = BlendOpToVk(entry.alphaOperation);
        const bool replace = entry.sourceFactor == kGfxBlendOne && entry.destinationFactor == kGfxBlendZero &&
                             entry.sourceAlphaFactor == kGfxBlendOne && entry.destinationAlphaFactor == kGfxBlendZero;
        attachment.blendEnable = replace ? VK_FALSE : VK_TRUE;
        if (attachment.blendEnable == VK_TRUE)
        {
            // The subpass names its colour targets by index into the render pass attachments; an
            // index past the end gives VK_FORMAT_UNDEFINED instead of a read outside the array.
            const uint8_t index = subpass.colors[i];
            const VkFormat format = index < kRenderPassKeyMaxAttachments ? VkFormat(key.renderPassKey.attachments[index].format) : VK_FORMAT_UNDEFINED;
            // Vulkan forbids blending on a format without this feature, integer formats being the
            // usual case. The pipeline is still built, and the attachment is written unblended.
            if (!FormatSupportsFeatures(format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT))
            {
                LogPrintf("Vulkan: Blending not supported for format %d\n", int(format));
                attachment.blendEnable = VK_FALSE;
            }
        }
    }
}

VkCullModeFlags CullModeToVk(int32_t cull)
{
    switch (cull)
    {
        case kGfxCullFront:
            return VK_CULL_MODE_FRONT_BIT;
        case kGfxCullBack:
            return VK_CULL_MODE_BACK_BIT;
        // Covers culling switched off and any unknown value alike.
        default:
            return VK_CULL_MODE_NONE;
    }
}

void FillRasterizationState(GraphicsPipelineCreateBlock& block, const PipelineKey& key)
{
    VkPipelineRasterizationStateCreateInfo& raster = block.rasterization;
    raster.sType = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
    raster.rasterizerDiscardEnable = VK_FALSE;
    // Bias is enabled throughout; factors of zero simply add nothing.
    raster.depthBiasEnable = VK_TRUE;
    raster.depthBiasClamp = 0.0f;
    raster.lineWidth = 1.0f;
    // This early return also ignores the key's wireframe flag, cull override, front-face bits and
    // depth bias; the fields not set here keep the block's zeros, so nothing is clamped or biased.
    if (key.rasterState == nullptr)
    {
        raster.polygonMode = VK_POLYGON_MODE_FILL;
        raster.cullMode = VK_CULL_MODE_NONE;
        raster.frontFace = VK_FRONT_FACE_CLOCKWISE;
        return;
    }
    const GfxRasterState& state = key.rasterState->sourceState;
    // Vulkan has the opposite switch: clamping depth is what turns off clipping against the near
    // and far planes.
    raster.depthClampEnable = state.depthClip == 0 ? VK_TRUE : VK_FALSE;
    raster.polygonMode = (key.flags & kPipelineWireframe) != 0 ? VK_POLYGON_MODE_LINE : VK_POLYGON_MODE_FILL;
    raster.cullMode = CullModeToVk(key.cullOverride != kPipelineCullFromState ? key.cullOverride : state.cullMode);
    // Each front-face bit set in the key flips the winding once, so two flips cancel out: 0 or 2
    // bits leave clockwise, 1 or 3 give counter-clockwise.
    const bool evenInversions = (std::popcount(uint32_t(key.flags & kPipelineFrontFaceBits)) & 1) == 0;
    raster.frontFace = evenInversions ? VK_FRONT_FACE_CLOCKWISE : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // The state's bias and the key's are added, then negated because depth is reversed: 1 from the
    // state and 0.5 from the key give -1.5. A positive engine bias thus still pushes away from the
    // viewer.
    raster.depthBiasConstantFactor = -(float(state.depthBias) + key.depthBias);
    raster.depthBiasSlopeFactor = -(state.slopeScaledDepthBias + key.slopeDepthBias);
}

VkStencilOpState StencilFace(const GfxStencilFaceState& face, uint8_t readMask, uint8_t writeMask)
{
    VkStencilOpState op = {};
    // Stencil operations are cast, so the engine's numbers must match VkStencilOp; the comparison
    // has a different order and goes through its table.
    op.failOp = VkStencilOp(face.failOperation);
    op.passOp = VkStencilOp(face.passOperation);
    op.depthFailOp = VkStencilOp(face.depthFailOperation);
    op.compareOp = StencilCompareToVk(face.compare);
    op.compareMask = readMask;
    op.writeMask = writeMask;
    // A placeholder: the reference is dynamic state, set while recording commands.
    op.reference = 0;
    return op;
}

void FillDepthStencilState(GraphicsPipelineCreateBlock& block, const PipelineKey& key)
{
    VkPipelineDepthStencilStateCreateInfo& depth = block.depthStencil;
    depth.sType = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
    if (key.depthState != nullptr)
    {
        // The test stays on even for an ALWAYS comparison, because Vulkan writes no depth while
        // the test is disabled.
        depth.depthTestEnable = VK_TRUE;
        depth.depthWriteEnable = key.depthState->sourceState.depthWrite != 0 ? VK_TRUE : VK_FALSE;
        depth.depthCompareOp = DepthCompareToVk(int8_t(key.depthState->sourceState.depthFunction));
    }
    else
    {
        depth.depthTestEnable = VK_FALSE;
        depth.depthWriteEnable = VK_FALSE;
        depth.depthCompareOp = VK_COMPARE_OP_ALWAYS;
    }
    if (key.stencilState != nullptr)
    {
        const GfxStencilState& stencil = key.stencilState->sourceState;
        depth.stencilTestEnable = stencil.enabled != 0 ? VK_TRUE : VK_FALSE;
        depth.front = StencilFace(stencil.front, stencil.readMask, stencil.writeMask);
        depth.back = StencilFace(stencil.back, stencil.readMask, stencil.writeMask);
    }
    else
    {
        depth.stencilTestEnable = VK_FALSE;
        // Keep everywhere and a comparison that always passes, so these values change nothing in
        // the stencil buffer.
        depth.front = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 255, 255, 0};
        depth.back = depth.front;
    }
    depth.depthBoundsTestEnable = VK_FALSE;
    depth.minDepthBounds = 0.0f;
    depth.maxDepthBounds = 1.0f;
}
} // namespace

VkCompareOp DepthCompareToVk(int32_t function) { return Lookup(kDepthCompare, function); }
VkCompareOp StencilCompareToVk(int32_t function) { return Lookup(kStencilCompare, function); }
VkBlendFactor BlendFactorToVk(int32_t factor) { return Lookup(kBlendFactor, factor); }
VkBlendOp BlendOpToVk(int32_t operation) { return Lookup(kBlendOp, operation); }
// Moves the engine value to a table index: 5 becomes 0 (CLEAR) and 20 becomes 15. A value below 5
// turns negative and also answers CLEAR.
VkLogicOp LogicOpToVk(int32_t operation) { return Lookup(kLogicOp, operation - kFirstLogicOp); }
VkPrimitiveTopology TopologyToVk(GfxPrimitiveType topology) { return Lookup(kTopology, topology); }
uint32_t PatchControlPointsOf(GfxPrimitiveType topology) { return Lookup(kPatchControlPoints, topology); }

// Returns false, with the block untouched, when the program or its pipeline layout is missing or
// no render pass can be had for the key. On true, the block is ready for
// vkCreateGraphicsPipelines.
bool BuildGraphicsPipelineCreateInfo(GraphicsPipelineCreateBlock& block, const PipelineKey& key, VKRenderPassCache& renderPasses)
{
    const PipelineProgram* program = key.program;
    if (program == nullptr || program->resourceLayout == nullptr || program->resourceLayout->pipelineLayout == VK_NULL_HANDLE)
        return false;
    const VkRenderPass renderPass = renderPasses.GetOrCreate(key.renderPassKey);
    if (renderPass == VK_NULL_HANDLE)
        return false;
    const uint32_t subpassIndex = key.GetSubpass();
    static const RenderPassKeySubpass kNoSubpass = {};
    // A subpass index out of range reads as an empty subpass with no colour attachments, which
    // avoids reading past the key's array.
    const RenderPassKeySubpass& subpass = subpassIndex < kRenderPassKeyMaxSubpasses ? key.renderPassKey.subpasses[subpassIndex] : kNoSubpass;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();

    VkGraphicsPipelineCreateInfo& info = block.info;
    info.sType = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
    info.layout = program->resourceLayout->pipelineLayout;
    info.renderPass = renderPass;
    info.subpass = subpassIndex;
    info.basePipelineIndex = -1;
    info.basePipelineHandle = VK_NULL_HANDLE;

    // Must come before the loop that copies program->stages, so that whatever it changes in them
    // for this variant reaches the block.
    if (program->setSpecializationData != nullptr)
        program->setSpecializationData(program->owner, key.variantMask);

    // With no colour attachment, as in a depth-only pass, the fragment stage is dropped unless the
    // program asks for it through its flag or the device workaround needs it.
    const bool keepFragment = subpass.colorCount > 0 || caps.vkQualcommVertexInputWorkaround ||
                              (program->flags & kPipelineProgramNeedsFragmentStage) != 0;
    uint32_t stageCount = 0;
    for (int stage = 0; stage < kPipelineStageCount; ++stage)
    {
        if (!program->HasStage(PipelineProgramStage(stage)) || (stage == kPipelineStageFragment && !keepFragment))
            continue;
        // Stages are packed, so leaving out the fragment stage makes no gap. The copy is shallow:
        // shader modules and entry names still belong to the program, which must outlive pipeline
        // creation.
        block.stages[stageCount++] = program->stages[stage];
    }
    info.stageCount = stageCount;
    info.pStages = block.stages;

    FillVertexInputState(block, key, *program);
    info.pVertexInputState = &block.vertexInput;

    block.inputAssembly.sType = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
    // With restart off, an index of all ones in a strip is an ordinary vertex, not a cut.
    block.inputAssembly.primitiveRestartEnable = VK_FALSE;
    // Vulkan accepts only patch lists with tessellation stages, so the key's topology supplies the
    // patch size instead: a triangle list gives 3 control points. Otherwise pTessellationState is
    // left alone.
    if (program->IsTessellated())
    {
        block.inputAssembly.topology = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
        block.tessellation.sType = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
        block.tessellation.patchControlPoints = PatchControlPointsOf(GfxPrimitiveType(key.topology));
        info.pTessellationState = &block.tessellation;
    }
    else
    {
        block.inputAssembly.topology = TopologyToVk(GfxPrimitiveType(key.topology));
    }
    info.pInputAssemblyState = &block.inputAssembly;

    block.viewport.sType = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
    // The counts are required even though the rectangles themselves are dynamic and given later.
    block.viewport.viewportCount = 1;
    block.viewport.scissorCount = 1;
    info.pViewportState = &block.viewport;

    VkPipelineMultisampleStateCreateInfo& multisample = block.multisample;
    multisample.sType = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
    // The key stores the sample count as a power of two in the bits under the mask: a stored 2
    // gives 1 << 2 = 4 samples. Attachment 0 speaks for the whole pass, whichever attachments this
    // subpass uses.
    const int32_t samples = NextPow2SampleCount(1 << (key.renderPassKey.attachments[0].samples & kKeySampleLog2Mask));
    multisample.rasterizationSamples = VkSampleCountFlagBits(samples);
    multisample.sampleShadingEnable = VK_FALSE;
    multisample.minSampleShading = 1.0f;
    multisample.alphaToCoverageEnable = key.blendState != nullptr && key.blendState->sourceState.alphaToMask != 0 ? VK_TRUE : VK_FALSE;
    multisample.alphaToOneEnable = VK_FALSE;
    info.pMultisampleState = &multisample;

    FillColorBlendState(block, key, subpass);
    info.pColorBlendState = &block.colorBlend;
    FillRasterizationState(block, key);
    info.pRasterizationState = &block.rasterization;
    FillDepthStencilState(block, key);
    info.pDepthStencilState = &block.depthStencil;

    // These three are left out of the pipeline, so one pipeline serves any viewport, scissor or
    // stencil reference; the command buffer has to set them before drawing.
    // kPipelineDynamicStateCount must match the entries written here.
    block.dynamicStates[0] = VK_DYNAMIC_STATE_VIEWPORT;
    block.dynamicStates[1] = VK_DYNAMIC_STATE_SCISSOR;
    block.dynamicStates[2] = VK_DYNAMIC_STATE_STENCIL_REFERENCE;
    block.dynamicState.sType = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
    block.dynamicState.dynamicStateCount = kPipelineDynamicStateCount;
    block.dynamicState.pDynamicStates = block.dynamicStates;
    info.pDynamicState = &block.dynamicState;
    return true;
}
} // namespace morix
