#pragma once
// PipelineState: a device's pipeline key followed by what is set dynamically or bound through
// descriptors: the current render-target setup, the graphics binding state, the random-write
// targets, the dynamic viewport, scissor and stencil reference, and the bound pipeline.
//
// A device keeps two: the current state (in its GraphicsStateRecord, written by the setters)
// and the applied copy, which remembers what was last sent to the command buffer, so a draw
// sends only what changed (BindPipelineAndDynamicState).
//
// Threads: both states belong to the thread recording for their device.

#include <cstdint>

#include "Foundation/Math/Rect.h"
#include "Runtime/GfxBackends/vulkan/Bindings/ResourceBindingState.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineKey.h"
#include "Runtime/GfxBackends/vulkan/Pipelines/PipelineProgram.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
class GraphicsBuffer;
struct FramebufferBinding;
class VKCommandBuffer;
class VKRenderPassCache;
class VKTexture;

enum RandomWriteTargetKind : int32_t
{
    kRandomWriteNone = 0,
    kRandomWriteTexture = 1,
    kRandomWriteBuffer = 2,
};

struct RandomWriteTarget
{
    RandomWriteTargetKind kind = kRandomWriteNone;
    VKTexture* texture = nullptr;
    GraphicsBuffer* buffer = nullptr;
};

enum PipelineStateFlags : uint32_t
{
    kPipelineStateScissorEnabled = 0x1,
    kPipelineStateSRGBWrite = 0x2,
};

// The key bytes that the reserved field's low bits are cleared with.
constexpr uint8_t kPipelineReservedStateBits = 0x07;

class PipelineState
{
public:
    PipelineState() = default;
    PipelineState(const PipelineState& other) { CopyFrom(other); }
    PipelineState& operator=(const PipelineState& other)
    {
        CopyFrom(other);
        return *this;
    }

    // Everything cleared: empty key, empty setup, cull override -1, stencil reference -1.
    void Init();
    // Every field copied, the binding state through ResourceBindingState::CopyFrom.
    void CopyFrom(const PipelineState& other);
    // On the applied copy when a new command buffer starts: nothing has been sent to it.
    void InvalidateApplied();
    // On the applied copy after a render pass or subpass begins: no dynamic state, no pipeline
    // bound, every descriptor set to be bound again.
    void InvalidateDynamicState();

    // The setup is copied and its compatible render-pass key enters the pipeline key; the
    // subpass bits become 0.
    void SetRenderTargets(const RenderPassSetup& setup);
    void SetSubpass(uint32_t subpass) { key.flags = uint8_t((key.flags & ~kPipelineSubpassMask) | (subpass & kPipelineSubpassMask)); }
    // Indices outside 0..7 are ignored.
    void SetRandomWriteTexture(int index, VKTexture* texture);
    void SetRandomWriteBuffer(int index, GraphicsBuffer* buffer);
    void ClearRandomWriteTargets();

    // The current subpass's input attachments, by the program's table of binding words: each is
    // the view the pass's framebuffer holds for that attachment (its face, slice and mip), in
    // the layout the pass reads it in.
    void BindInputAttachments(const PipelineProgram& program, const FramebufferBinding& framebuffer);
    // words: the program's eight random-write binding words (0: not used). A slot without a
    // target takes the neutral storage of the recording device's table (null: left unwritten).
    void BindRandomWriteTargets(const uint32_t* words, VKCommandBuffer& commandBuffer, const DeviceNeutralResources* neutral);
    // Whether binding the targets would move an image into the general layout (a barrier).
    bool RandomWriteTargetsMoveImages(const uint32_t* words) const;

    // The key's render-pass part is written by SetRenderTargets (and whole by Init and
    // CopyFrom) only: each such write takes a stamp of its own, unique in the process, which a
    // copy takes along. Two states with the same non-zero stamp hold the same render-pass key,
    // so an unchanged draw compares the key without those bytes.
    PipelineKey key;
    uint64_t renderPassKeyStamp = 0;
    RenderPassSetup setup;
    ResourceBindingState bindings;
    RandomWriteTarget randomWriteTargets[kPipelineRandomWriteTargets];
    bool hasRandomWriteTargets = false;
    RectInt dynamicViewport;
    RectInt dynamicScissor;
    int32_t stencilReference = -1;
    uint32_t stateFlags = 0;
    VkPipeline boundPipeline = VK_NULL_HANDLE;
};

// Sends the current state's changed dynamic state to the command buffer and binds its pipeline
// (found or made by the program's pipeline map) when it is not the one bound. False, with the
// pipeline left as it was, when there is no pipeline: the draw must be skipped.
bool BindPipelineAndDynamicState(PipelineState& applied, VkCommandBuffer commandBuffer, PipelineState& current,
                                 VKRenderPassCache& renderPassCache);
} // namespace morix
