#pragma once
// RenderPassKey: the packed byte identity of a Vulkan render pass (formats, sample counts, load
// and store operations, subpass wiring), built from a RenderPassSetup. Keys are compared and
// ordered as plain bytes, so every unused byte is zero. The compatible key of a setup has every
// load/store operation neutralised: framebuffers and pipelines are made against its render
// pass, which Vulkan treats as compatible with every pass that differs only in those operations.
//
// Attachment entry bytes: 0 VkFormat; 1 bits 0-2 log2 samples, bit 3 resolves into a texture or
// the swap chain, bit 4 depth format; 2 bits 0-1 load op, bits 2-3 stencil load op, bit 4 store
// don't-care, bit 5 resolve target (or end code 3/4); 3 cube face (signed); 4-5 depth slice.
//
// Threads: plain records and functions; any thread.

#include <cstdint>
#include <cstring>

#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
struct RenderPassSetup;

constexpr int kRenderPassKeyMaxAttachments = 9;
constexpr int kRenderPassKeyMaxSubpasses = 8;
constexpr uint8_t kRenderPassKeyNoResolve = 255;

enum RenderPassKeySampleBits : uint8_t
{
    kKeySampleLog2Mask = 0x07,
    kKeyResolves = 0x08,
    kKeyDepthFormat = 0x10,
};

enum RenderPassKeyOperationBits : uint8_t
{
    kKeyLoadOpMask = 0x03,
    kKeyStencilLoadOpShift = 2,
    kKeyStencilLoadOpMask = 0x0C,
    kKeyStoreDontCare = 0x10,
    kKeyResolveTarget = 0x20,
    kKeyStoreBitsMask = 0x30,
    kKeyStoreBitsShift = 4,
    // Load and stencil load don't-care, store, no resolve bit.
    kKeyCompatibleOperations = 0x0A,
};

enum RenderPassKeySubpassBits : uint8_t
{
    kKeySubpassHasDepth = 0x80,
    kKeyPreserveCountMask = 0x7F,
};

struct RenderPassKeyAttachment
{
    uint8_t format;
    uint8_t samples;
    uint8_t operations;
    uint8_t face;
    uint8_t slice[2];
};

struct RenderPassKeySubpass
{
    uint8_t colorCount;
    uint8_t inputCount;
    uint8_t depthAndPreserveCount;
    uint8_t colors[kRenderPassKeyMaxAttachments];
    uint8_t inputs[kRenderPassKeyMaxAttachments];
    uint8_t resolves[kRenderPassKeyMaxAttachments];
    uint8_t preserves[kRenderPassKeyMaxAttachments];
    uint8_t depth;
    uint8_t readOnlyDepth;
};

struct RenderPassKey
{
    uint8_t attachmentCount;
    uint8_t reserved0;
    RenderPassKeyAttachment attachments[kRenderPassKeyMaxAttachments];
    uint8_t subpassCount;
    RenderPassKeySubpass subpasses[kRenderPassKeyMaxSubpasses];
    uint8_t reserved1;

    void Clear() { std::memset(this, 0, sizeof(*this)); }
    const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(this); }
    bool operator==(const RenderPassKey& other) const { return std::memcmp(this, &other, sizeof(*this)) == 0; }
    bool operator<(const RenderPassKey& other) const { return std::memcmp(this, &other, sizeof(*this)) < 0; }
};
static_assert(sizeof(RenderPassKeyAttachment) == 6 && sizeof(RenderPassKeySubpass) == 41, "key entries are packed bytes");
static_assert(sizeof(RenderPassKey) == 386, "a render-pass key is 386 bytes");

// False (and an all-zero key, which names no render pass) for a setup that does not fit the key
// (more than 9 attachment entries with resolve targets, or more than 8 subpasses), with an error.
// The surfaces of the setup must be VKRenderSurfaces.
bool BuildRenderPassKey(RenderPassKey& key, const RenderPassSetup& setup);
bool BuildCompatibleRenderPassKey(RenderPassKey& key, const RenderPassSetup& setup);
// Operations bits 0-5 of every entry in use become kKeyCompatibleOperations.
void MakeKeyCompatible(RenderPassKey& key);

// The render pass the key describes; the result of vkCreateRenderPass is not checked.
VkRenderPass CreateVulkanRenderPass(VkDevice device, const RenderPassKey& key);
} // namespace morix
