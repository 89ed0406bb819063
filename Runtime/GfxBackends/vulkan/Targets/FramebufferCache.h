#pragma once
// FramebufferCache: the device's VkFramebuffers, made on demand from a render-pass setup and the
// (compatible) render pass chosen for it, and kept until one of the views they name is destroyed
// (the image code tells the cache first) or the cache goes with the device. Render targets keep
// no framebuffers themselves.
//
// A setup one of whose views cannot be had gets no framebuffer at all (a framebuffer without it
// would not match its render pass): the binding is empty and its pass is not begun.
//
// Threads: any; every map operation holds the cache's mutex, which is held across
// vkCreateFramebuffer and vkDestroyFramebuffer. BuildKey runs before it is taken.

#include <cstdint>
#include <map>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Targets/AttachmentViewRecord.h"

namespace morix
{
struct RenderPassSetup;

constexpr int kFramebufferMaxViews = 17;

struct FramebufferKey
{
    uint32_t attachmentCount;
    uint32_t width;
    uint32_t height;
    VkRenderPass renderPass;
    VkImageView views[kFramebufferMaxViews];
    uint32_t layers;

    bool operator<(const FramebufferKey& other) const;
};

struct FramebufferBinding
{
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    uint32_t width = 0;
    uint32_t height = 0;
    AttachmentViewRecord attachments[kFramebufferMaxViews];
    uint32_t attachmentCount = 0;

    // Restores every attachment record and empties the binding.
    void Reset(VKCommandBuffer& commandBuffer);
    // 1 when some attachment view is transient (memoryless), else 0.
    uint8_t HasTransientView() const;
};

class FramebufferCache final : public ImageViewUsers
{
public:
    explicit FramebufferCache(VkDevice device) : m_Device(device) {}
    ~FramebufferCache();
    FramebufferCache(const FramebufferCache&) = delete;
    FramebufferCache& operator=(const FramebufferCache&) = delete;

    // Fills the binding; on a missing view (logged once) or too many views the binding comes back
    // with a null framebuffer and its records restored.
    void GetFramebuffer(FramebufferBinding& binding, VKCommandBuffer& commandBuffer, const RenderPassSetup& setup, VkRenderPass renderPass,
                        uint32_t imageIndex);
    // False when a view is missing or the setup needs more than 17.
    bool BuildKey(FramebufferKey& key, VKCommandBuffer& commandBuffer, const RenderPassSetup& setup, VkRenderPass renderPass,
                  uint32_t imageIndex, AttachmentViewRecord* records);
    void ReleaseImageView(VkImageView view) override;
    void ReleaseRenderPass(VkRenderPass renderPass);
    size_t GetCount();

private:
    VkDevice m_Device;
    Mutex m_Mutex;
    std::map<FramebufferKey, VkFramebuffer> m_Framebuffers;
};
} // namespace morix
