#pragma once
// A native render pass as render code hands it to GfxDevice::BeginRenderPass: the attachments
// (surfaces with their load and store actions and clear values), the sub-passes that draw into
// some of them and read others as input attachments, and the index of the depth attachment.
// Devices without native passes run it as one SetRenderTargets and Clear per sub-pass, with
// the inputs bound as the global textures "_MorixFBInput0" to "_MorixFBInput7".
//
//     RenderPassSetup pass;
//     pass.attachments.push_back(RenderPassAttachmentSetup::Color(surface, kLoadActionClear, kStoreActionKeep, clearColor));
//     pass.subPasses.emplace_back().colors.push_back(0);
//     device.BeginRenderPass(pass);  // sub-pass 0 bound and cleared
//     ...draw...
//     device.EndRenderPass();
//
// Threads: plain records; used on the thread that drives the device.

#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
struct RenderPassAttachmentSetup
{
    RenderSurfaceHandle surface = nullptr;
    int32_t loadAction = kLoadActionKeep;
    int32_t storeAction = kStoreActionKeep;
    // Colour r, g, b, a; on the depth attachment the clear depth, then the stencil value's bits.
    float clearValue[4] = {};
    // Depth slice in bits 0-19 (signed), mip level in bits 20-27, cube face in bits 28-31
    // (signed: 15 reads back as -1, no face).
    uint32_t targetSelector = 0xF0000000u;

    static constexpr uint32_t PackTargetSelector(int depthSlice, int mipLevel, int cubeFace)
    {
        return (static_cast<uint32_t>(depthSlice) & 0xFFFFFu) | ((static_cast<uint32_t>(mipLevel) & 0xFFu) << 20) |
               ((static_cast<uint32_t>(cubeFace) & 0xFu) << 28);
    }
    int DepthSlice() const { return static_cast<int32_t>(targetSelector << 12) >> 12; }
    int MipLevel() const { return static_cast<int>((targetSelector >> 20) & 0xFFu); }
    int CubeFace() const { return static_cast<int32_t>(targetSelector) >> 28; }
    void SetTarget(int depthSlice, int mipLevel, int cubeFace) { targetSelector = PackTargetSelector(depthSlice, mipLevel, cubeFace); }

    ColorRGBA ClearColor() const { return ColorRGBA(clearValue[0], clearValue[1], clearValue[2], clearValue[3]); }
    float ClearDepth() const { return clearValue[0]; }
    uint32_t ClearStencil() const
    {
        uint32_t stencil;
        std::memcpy(&stencil, &clearValue[1], sizeof(stencil));
        return stencil;
    }
    void SetClearDepthStencil(float depth, uint32_t stencil)
    {
        clearValue[0] = depth;
        std::memcpy(&clearValue[1], &stencil, sizeof(stencil));
    }

    static RenderPassAttachmentSetup Color(RenderSurfaceHandle surface, int32_t load, int32_t store, const ColorRGBA& clear = ColorRGBA())
    {
        RenderPassAttachmentSetup attachment;
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        attachment.clearValue[0] = clear.r;
        attachment.clearValue[1] = clear.g;
        attachment.clearValue[2] = clear.b;
        attachment.clearValue[3] = clear.a;
        return attachment;
    }
    static RenderPassAttachmentSetup Depth(RenderSurfaceHandle surface, int32_t load, int32_t store, float depth = 1.0f,
                                           uint32_t stencil = 0)
    {
        RenderPassAttachmentSetup attachment;
        attachment.surface = surface;
        attachment.loadAction = load;
        attachment.storeAction = store;
        attachment.SetClearDepthStencil(depth, stencil);
        return attachment;
    }
};

// The command stream copies the records as they are.
static_assert(sizeof(RenderPassAttachmentSetup) == 40, "an attachment record is 40 bytes");

struct RenderSubPass
{
    explicit RenderSubPass(MemoryLabel label = kMemGfxDevice) : inputs(label), colors(label) {}

    // Attachment indices read as input attachments, then those drawn into (colour slot order).
    dynamic_array<int32_t> inputs;
    dynamic_array<int32_t> colors;
    // Passed to the targets as RenderTargetsDesc flag 0x40 when emulated.
    bool flag = false;
};

struct RenderPassSetup
{
    explicit RenderPassSetup(MemoryLabel label = kMemGfxDevice) : subPasses(label), attachments(label) {}

    dynamic_array<RenderSubPass> subPasses;
    dynamic_array<RenderPassAttachmentSetup> attachments;
    // -1 for a pass without depth.
    int32_t depthAttachment = -1;
};

// What the emulation derived for one sub-pass: the actions of each colour attachment (in the
// sub-pass's colour order) and of the pass's depth attachment.
struct SubPassActions
{
    explicit SubPassActions(MemoryLabel label = kMemGfxDevice) : colorLoadActions(label), colorStoreActions(label) {}

    dynamic_array<int32_t> colorLoadActions;
    dynamic_array<int32_t> colorStoreActions;
    int32_t depthLoadAction = kLoadActionKeep;
    int32_t depthStoreAction = kStoreActionKeep;
};

// What the emulation asks of the global shader properties, which sit above the device layer
// (see Foundation/Callbacks/UpCallSlot.h): the global shader state installs it while it
// exists. Without it the input attachments are not bound. Installed and called on the main
// thread: a threaded client runs the emulation itself, before anything reaches the render thread.
struct GlobalShaderTextureHooks
{
    // Sets the global texture property `name` (a property-name id) to the texture.
    void (*SetGlobalTexture)(int32_t name, TextureID texture, TextureDimension dimension) = nullptr;
};
void SetGlobalShaderTextureHooks(const GlobalShaderTextureHooks* hooks);
const GlobalShaderTextureHooks* GetGlobalShaderTextureHooks();
} // namespace morix
