/*
 * Turns recorded graphics state into Vulkan commands for a draw. The setters write the key, the
 * render-target setup and the random-write slots; the two Bind members turn setup and slots into
 * descriptor bindings; BindPipelineAndDynamicState then compares the current state with the
 * applied one and records only the differences. A process-wide stamp marks each rebuilt
 * render-pass key, so that two states can be compared without reading those bytes.
 * SetRenderTargets has to come before SetSubpass, because it resets the subpass bits, and input
 * attachments are looked up with the subpass set at that moment.
 */
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineState.h"

#include <atomic>
#include <cstddef>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Buffers/GraphicsBuffer.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineMap.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"

namespace morix
{
namespace
{
std::atomic<uint64_t> s_RenderPassKeyStamps{0};

// The counter starts at 0 and the result is one more, so the first stamp is 1 and 0 is left to
// mean "no stamp", the default of a state that was never initialised. Relaxed order is enough: the
// number only has to be unique, it publishes no other memory.
uint64_t NextRenderPassKeyStamp() { return s_RenderPassKeyStamps.fetch_add(1, std::memory_order_relaxed) + 1; }

constexpr size_t kRenderPassKeyBegin = offsetof(PipelineKey, renderPassKey);
constexpr size_t kRenderPassKeyEnd = kRenderPassKeyBegin + sizeof(RenderPassKey);

// The keys' bytes before and after the render-pass key.
bool KeysEqualButRenderPass(const PipelineKey& a, const PipelineKey& b)
{
    // Raw bytes are compared, not values: a depth bias of 0.0f and one of -0.0f count as
    // different, which leads to a lookup instead of a reuse.
    return std::memcmp(a.Bytes(), b.Bytes(), kRenderPassKeyBegin) == 0 &&
           std::memcmp(a.Bytes() + kRenderPassKeyEnd, b.Bytes() + kRenderPassKeyEnd, sizeof(PipelineKey) - kRenderPassKeyEnd) == 0;
}

// Resets what the setters of programs and render states put into the key, but leaves the
// render-pass key and the flags with their subpass bits alone. Since the render-pass bytes do not
// change here, the state's stamp stays valid and no new one is taken.
void ClearAppliedKeyFields(PipelineKey& key)
{
    key.program = nullptr;
    key.vertexDeclaration = nullptr;
    key.blendState = nullptr;
    key.rasterState = nullptr;
    key.depthState = nullptr;
    key.stencilState = nullptr;
    key.topology = 0;
    // Only the low three bits go: a value of 0x0D becomes 0x08.
    key.reserved = uint8_t(key.reserved & ~kPipelineReservedStateBits);
    key.cullOverride = kPipelineCullFromState;
    key.depthBias = 0.0f;
    key.slopeDepthBias = 0.0f;
}

// Storage-buffer stages of a random-write binding word; compute when it names none.
VkPipelineStageFlags RandomWriteStages(uint32_t word)
{
    VkPipelineStageFlags stages = 0;
    if ((word & kBindingStageVertex) != 0)
        stages |= VK_PIPELINE_STAGE_VERTEX_SHADER_BIT;
    if ((word & kBindingStageFragment) != 0)
        stages |= VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    if ((word & kBindingStageHull) != 0)
        stages |= VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT;
    if ((word & kBindingStageDomain) != 0)
        stages |= VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT;
    if ((word & kBindingStageGeometry) != 0)
        stages |= VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT;
    // The result is used as the stage mask of a buffer transition, so it must name at least one
    // stage; a word with the vertex and fragment bits yields both, one with no stage bit yields
    // compute.
    return stages != 0 ? stages : VkPipelineStageFlags(VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
}
} // namespace

void PipelineState::Init()
{
    key.Clear();
    key.cullOverride = kPipelineCullFromState;
    // The cleared render-pass key is a new value too, so it needs its own stamp; keeping the old
    // one would make it look equal to a copy that still holds the former key.
    renderPassKeyStamp = NextRenderPassKeyStamp();
    setup.subPasses.clear();
    setup.attachments.clear();
    setup.depthAttachment = -1;
    bindings.Init(VK_PIPELINE_BIND_POINT_GRAPHICS);
    ClearRandomWriteTargets();
    dynamicViewport = RectInt();
    dynamicScissor = RectInt();
    stencilReference = -1;
    stateFlags = 0;
    boundPipeline = VK_NULL_HANDLE;
}

void PipelineState::CopyFrom(const PipelineState& other)
{
    if (this == &other)
        return;
    key = other.key;
    // Must travel with the key: the stamp stands for exactly the render-pass bytes copied above.
    renderPassKeyStamp = other.renderPassKeyStamp;
    setup.subPasses = other.setup.subPasses;
    setup.attachments = other.setup.attachments;
    setup.depthAttachment = other.setup.depthAttachment;
    bindings.CopyFrom(other.bindings);
    for (int i = 0; i < kPipelineRandomWriteTargets; ++i)
        randomWriteTargets[i] = other.randomWriteTargets[i];
    hasRandomWriteTargets = other.hasRandomWriteTargets;
    dynamicViewport = other.dynamicViewport;
    dynamicScissor = other.dynamicScissor;
    stencilReference = other.stencilReference;
    stateFlags = other.stateFlags;
    boundPipeline = other.boundPipeline;
}

// The render-pass key and its stamp survive, which does not allow a wrong reuse: the null bound
// pipeline set below forces the next draw through the pipeline lookup whatever the keys say.
void PipelineState::InvalidateApplied()
{
    ClearAppliedKeyFields(key);
    ClearRandomWriteTargets();
    InvalidateDynamicState();
}

void PipelineState::InvalidateDynamicState()
{
    dynamicViewport = RectInt();
    dynamicScissor = RectInt();
    // No draw that sets a real reference matches -1, so even a reference of 0 is sent again.
    stencilReference = -1;
    stateFlags = 0;
    boundPipeline = VK_NULL_HANDLE;
    bindings.MarkAllSetsDirty();
}

void PipelineState::SetRenderTargets(const RenderPassSetup& newSetup)
{
    // A caller may pass this state's own setup to rebuild the key from it; copying the arrays onto
    // themselves is then skipped.
    if (&newSetup != &setup)
    {
        setup.subPasses = newSetup.subPasses;
        setup.attachments = newSetup.attachments;
        setup.depthAttachment = newSetup.depthAttachment;
    }
    // Built from the stored copy, and followed at once by a new stamp. A key written without one
    // would let BindPipelineAndDynamicState skip the changed bytes and keep a pipeline made for
    // another render pass.
    BuildCompatibleRenderPassKey(key.renderPassKey, setup);
    renderPassKeyStamp = NextRenderPassKeyStamp();
    key.flags = uint8_t(key.flags & ~kPipelineSubpassMask);
}

void PipelineState::SetRandomWriteTexture(int index, VKTexture* texture)
{
    if (index < 0 || index >= kPipelineRandomWriteTargets)
        return;
    // The whole slot is replaced, so a texture drops a buffer set there before, and the other way
    // round.
    randomWriteTargets[index] = RandomWriteTarget{kRandomWriteTexture, texture, nullptr};
    // The flag is only ever raised here: setting null empties the slot but leaves the flag, since
    // other slots may still be filled. ClearRandomWriteTargets lowers it, and readers still test
    // each slot.
    hasRandomWriteTargets |= texture != nullptr;
}

void PipelineState::SetRandomWriteBuffer(int index, GraphicsBuffer* buffer)
{
    if (index < 0 || index >= kPipelineRandomWriteTargets)
        return;
    randomWriteTargets[index] = RandomWriteTarget{kRandomWriteBuffer, nullptr, buffer};
    hasRandomWriteTargets |= buffer != nullptr;
}

void PipelineState::ClearRandomWriteTargets()
{
    for (RandomWriteTarget& target : randomWriteTargets)
        target = RandomWriteTarget();
    hasRandomWriteTargets = false;
}

void PipelineState::BindInputAttachments(const PipelineProgram& program, const FramebufferBinding& framebuffer)
{
    const uint32_t subpass = key.GetSubpass();
    if (subpass >= setup.subPasses.size() || program.inputAttachmentWords == nullptr)
        return;
    const dynamic_array<int32_t>& inputs = setup.subPasses[subpass].inputs;
    // The shorter list decides: a program with three words in a subpass with two inputs gets two
    // bindings.
    for (uint32_t i = 0; i < program.inputAttachmentCount && i < inputs.size(); ++i)
    {
        const int32_t index = inputs[i];
        // A negative index marks an input without an attachment. The upper checks cover both
        // arrays read below, the framebuffer's views and the render-pass key's attachments.
        if (index < 0 || uint32_t(index) >= framebuffer.attachmentCount || index >= kRenderPassKeyMaxAttachments)
            continue;
        const VkImageView view = framebuffer.attachments[index].GetView();
        if (view == VK_NULL_HANDLE)
            continue;
        // The layouts the render pass's input references name.
        const bool depth = (key.renderPassKey.attachments[index].samples & kKeyDepthFormat) != 0;
        bindings.BindInputAttachment(program.inputAttachmentWords[i], view,
                                     depth ? VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    }
}

// Goes through the slots the program names and binds the slot's texture or buffer, after asking
// for its transition into shader read and write use. Slots the program does not name are skipped
// even when a target is set there, so their resources see no barrier.
void PipelineState::BindRandomWriteTargets(const uint32_t* words, VKCommandBuffer& commandBuffer, const DeviceNeutralResources* neutral)
{
    if (words == nullptr)
        return;
    constexpr VkAccessFlags kShaderReadWrite = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    for (int i = 0; i < kPipelineRandomWriteTargets; ++i)
    {
        const uint32_t word = words[i];
        if (word == 0)
            continue;
        // A slot the program names without a target (none set, or one whose image or buffer is
        // gone) takes the device's zeroed storage: its descriptor must be written for the draw.
        const RandomWriteTarget* target = hasRandomWriteTargets ? &randomWriteTargets[i] : nullptr;
        bool bound = false;
        if (target != nullptr && target->kind == kRandomWriteTexture && target->texture != nullptr)
        {
            // A null image leaves bound false, and the slot falls through to the neutral storage
            // below.
            if (VKImage* image = target->texture->GetImageForUse(commandBuffer))
            {
                bindings.BindStorageImage(word, *image, commandBuffer);
                bound = true;
            }
        }
        else if (target != nullptr && target->kind == kRandomWriteBuffer && target->buffer != nullptr)
        {
            const VkPipelineStageFlags stages = RandomWriteStages(word);
            if (VulkanBuffer* buffer = target->buffer->Transition(commandBuffer, stages, kShaderReadWrite))
            {
                bindings.BindBuffer(word, *buffer, commandBuffer);
                bound = true;
            }
            // The counter is bound apart from the main buffer, at the binding word directly after
            // it: a buffer at word w has its counter at w + 1.
            if (target->buffer->GetCounterBuffer() != nullptr)
            {
                if (VulkanBuffer* counter = target->buffer->TransitionCounter(commandBuffer, stages, kShaderReadWrite))
                    bindings.BindBuffer(word + 1, *counter, commandBuffer);
            }
        }
        // The slot's kind as the program's layout gives it.
        if (!bound)
            bindings.BindNeutralStorage(word, BindingWordTexelKind(word) != kBindingTexelNone ? VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER
                                              : BindingWordIsStorage(word)                    ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                                                                              : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
                                      neutral);
    }
}
// Only looks at the layouts the images have now and records nothing, so a caller can ask before
// BindRandomWriteTargets. Buffers never count, as they have no layout. One named slot whose image
// is, for example, in the shader-read layout is enough for true.
bool PipelineState::RandomWriteTargetsMoveImages(const uint32_t* words) const
{
    if (!hasRandomWriteTargets || words == nullptr)
        return false;
    for (int i = 0; i < kPipelineRandomWriteTargets; ++i)
    {
        const RandomWriteTarget& target = randomWriteTargets[i];
        const VKImage* image = target.kind == kRandomWriteTexture && target.texture != nullptr ? target.texture->GetImage() : nullptr;
        if (words[i] != 0 && image != nullptr && image->GetLayout() != VK_IMAGE_LAYOUT_GENERAL)
            return true;
    }
    return false;
}

bool BindPipelineAndDynamicState(PipelineState& applied, VkCommandBuffer commandBuffer, PipelineState& current,
                                 VKRenderPassCache& renderPassCache)
{
    // Only the scissor bit is taken over, the other applied flags stay: applied 0x2 with current
    // 0x1 gives 0x3. No command belongs to the flag itself.
    applied.stateFlags = (applied.stateFlags & ~uint32_t(kPipelineStateScissorEnabled)) | (current.stateFlags & kPipelineStateScissorEnabled);
    // Each of the three dynamic values follows one pattern: compare, record the command, remember
    // what was sent. They are recorded before the pipeline is looked up, so they stay sent and
    // remembered even when this call returns false.
    if (!(current.dynamicScissor == applied.dynamicScissor))
    {
        const VkRect2D scissor = {{current.dynamicScissor.x, current.dynamicScissor.y},
                                  {uint32_t(current.dynamicScissor.width), uint32_t(current.dynamicScissor.height)}};
        g_Vulkan.vkCmdSetScissor(commandBuffer, 0, 1, &scissor);
        applied.dynamicScissor = current.dynamicScissor;
    }
    if (!(current.dynamicViewport == applied.dynamicViewport))
    {
        // The depth range is fixed to 0..1; only the rectangle comes from the state.
        const VkViewport viewport = {float(current.dynamicViewport.x),     float(current.dynamicViewport.y),
                                     float(current.dynamicViewport.width), float(current.dynamicViewport.height), 0.0f, 1.0f};
        g_Vulkan.vkCmdSetViewport(commandBuffer, 0, 1, &viewport);
        applied.dynamicViewport = current.dynamicViewport;
    }
    if (current.stencilReference != applied.stencilReference)
    {
        g_Vulkan.vkCmdSetStencilReference(commandBuffer, VK_STENCIL_FACE_FRONT_AND_BACK, uint32_t(current.stencilReference));
        applied.stencilReference = current.stencilReference;
    }
    // The key of the bound pipeline is kept in the applied copy: an unchanged key costs one
    // comparison, not a hash and a probe; with the render-pass key's stamp unchanged, one of
    // the bytes outside it.
    const bool renderPassUnchanged = current.renderPassKeyStamp != 0 && applied.renderPassKeyStamp == current.renderPassKeyStamp;
    // Without a bound pipeline the applied key proves nothing, so the shortcut is closed after
    // either invalidation. A current stamp of 0 is never trusted and leads to the comparison of
    // the full key.
    if (applied.boundPipeline != VK_NULL_HANDLE &&
        (renderPassUnchanged ? KeysEqualButRenderPass(applied.key, current.key) : applied.key == current.key))
    {
        current.boundPipeline = applied.boundPipeline;
        return true;
    }
    const VkPipeline pipeline = GetGraphicsPipeline(current.key, renderPassCache);
    if (pipeline == VK_NULL_HANDLE)
        return false;
    // After an invalidation the applied handle is null, so the bind is recorded even if the map
    // answers the same pipeline as before.
    if (pipeline != applied.boundPipeline)
    {
        g_Vulkan.vkCmdBindPipeline(commandBuffer, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
        applied.boundPipeline = pipeline;
    }
    // Taken over only on success, so that the applied key names the pipeline really bound. If key
    // A is bound and key B yields no pipeline, a following draw with A still matches and needs no
    // new bind.
    applied.key = current.key;
    applied.renderPassKeyStamp = current.renderPassKeyStamp;
    current.boundPipeline = pipeline;
    return true;
}
} // namespace morix
