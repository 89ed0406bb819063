/*
 * Finds or creates the VkFramebuffer for a render-pass setup. GetFramebuffer restores what the
 * binding held before, has BuildKey collect the views and attachment records, then looks the key
 * up under the mutex and creates the framebuffer on a miss. The records stay in the binding
 * afterwards, because the sub-resources they describe are moved back only by the next Reset. The
 * two Release methods drop entries by view or by render pass.
 */
#include "Runtime/GfxBackends/vulkan/Targets/FramebufferCache.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"

namespace morix
{
namespace
{
// Integers give the handles a defined total order, which < on unrelated pointers does not.
uint64_t HandleBits(VkRenderPass handle) { return reinterpret_cast<uint64_t>(handle); }
uint64_t HandleBits(VkImageView handle) { return reinterpret_cast<uint64_t>(handle); }

void LogOnce(const char* message) { LogMessageOnce(String(message), kLogModeScriptError, 0); }
} // namespace

// A strict ordering for the map. The count is compared first, so by the time the views are
// compared both keys have the same number of them, and slots past the count never matter.
bool FramebufferKey::operator<(const FramebufferKey& other) const
{
    if (attachmentCount != other.attachmentCount)
        return attachmentCount < other.attachmentCount;
    if (width != other.width)
        return width < other.width;
    if (height != other.height)
        return height < other.height;
    if (renderPass != other.renderPass)
        return HandleBits(renderPass) < HandleBits(other.renderPass);
    for (uint32_t i = 0; i < attachmentCount && i < uint32_t(kFramebufferMaxViews); ++i)
        if (views[i] != other.views[i])
            return HandleBits(views[i]) < HandleBits(other.views[i]);
    return layers < other.layers;
}

void FramebufferBinding::Reset(VKCommandBuffer& commandBuffer)
{
    // Records past the count are always empty.
    for (uint32_t i = 0; i < attachmentCount && i < uint32_t(kFramebufferMaxViews); ++i)
        attachments[i].Restore(commandBuffer);
    framebuffer = VK_NULL_HANDLE;
    width = 0;
    height = 0;
    attachmentCount = 0;
}

uint8_t FramebufferBinding::HasTransientView() const
{
    for (uint32_t i = 0; i < attachmentCount && i < uint32_t(kFramebufferMaxViews); ++i)
        if (attachments[i].transient != 0)
            return attachments[i].transient;
    return 0;
}

// Takes no lock, so no other thread may still be using the cache, and Vulkan requires that
// submitted work using these framebuffers has finished.
FramebufferCache::~FramebufferCache()
{
    for (const auto& [key, framebuffer] : m_Framebuffers)
        if (framebuffer != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyFramebuffer(m_Device, framebuffer, nullptr);
    m_Framebuffers.clear();
}

// Views follow the entry order of BuildRenderPassKey: the setup's attachments first, then the
// resolve targets. Two resolving colours and a depth attachment give views 0 to 2, with the
// resolves at 3 and 4. After a missing view it carries on and returns false at the end;
// key.attachmentCount then covers the records written, so the caller can restore them.
bool FramebufferCache::BuildKey(FramebufferKey& key, VKCommandBuffer& commandBuffer, const RenderPassSetup& setup, VkRenderPass renderPass,
                                uint32_t imageIndex, AttachmentViewRecord* records)
{
    // Field by field: a memset of the whole key costs more than the lookup it serves.
    key.attachmentCount = 0;
    key.width = 0;
    key.height = 0;
    key.renderPass = renderPass;
    for (VkImageView& view : key.views)
        view = VK_NULL_HANDLE;
    key.layers = 0;
    if (setup.attachments.empty())
        return false;
    const RenderPassAttachmentSetup& first = setup.attachments[0];
    const VKRenderSurface* firstSurface = static_cast<const VKRenderSurface*>(first.surface);
    if (firstSurface != nullptr)
    {
        // The size comes from the first attachment at its mip level: 1024 by 512 at mip 2 gives
        // 256 by 128.
        const int32_t mip = first.MipLevel();
        key.width = static_cast<uint32_t>(firstSurface->width) >> mip;
        key.height = static_cast<uint32_t>(firstSurface->height) >> mip;
    }
    bool complete = true;
    auto add = [&](const AttachmentViewRecord& record, const char* missingMessage) {
        const VkImageView view = record.GetView();
        if (view == VK_NULL_HANDLE)
        {
            LogOnce(missingMessage);
            complete = false;
            return;
        }
        if (key.attachmentCount >= uint32_t(kFramebufferMaxViews))
        {
            MORIX_LOG_ERROR("Vulkan: a render pass needs more than %d framebuffer attachments; nothing is rendered", kFramebufferMaxViews);
            complete = false;
            return;
        }
        records[key.attachmentCount] = record;
        key.views[key.attachmentCount++] = view;
    };
    for (const RenderPassAttachmentSetup& attachment : setup.attachments)
    {
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
        if (surface == nullptr)
        {
            LogOnce("Missing Vulkan framebuffer attachment image?");
            complete = false;
            continue;
        }
        add(GetAttachmentViewRecord(*surface, commandBuffer, attachment.CubeFace(), attachment.DepthSlice(), imageIndex, attachment.MipLevel()),
            "Missing Vulkan framebuffer attachment image?");
    }
    for (const RenderPassAttachmentSetup& attachment : setup.attachments)
    {
        const VKRenderSurface* surface = static_cast<const VKRenderSurface*>(attachment.surface);
        if (surface == nullptr || surface->colorSurface == 0 || !surface->Resolves() ||
            (attachment.storeAction != 1 && attachment.storeAction != 2))
            continue;
        add(GetResolveViewRecord(*surface, commandBuffer, attachment.CubeFace(), attachment.DepthSlice(), imageIndex, attachment.MipLevel()),
            "Missing Vulkan framebuffer attachment resolve image?");
    }
    // A depth slice of -1 selects no single slice, so the framebuffer takes the surface's layer
    // count; a chosen slice gives one layer.
    key.layers = first.DepthSlice() == -1 && firstSurface != nullptr ? static_cast<uint32_t>(firstSurface->GetLayerCount()) : 1;
    return complete;
}

void FramebufferCache::GetFramebuffer(FramebufferBinding& binding, VKCommandBuffer& commandBuffer, const RenderPassSetup& setup,
                                      VkRenderPass renderPass, uint32_t imageIndex)
{
    binding.Reset(commandBuffer);
    FramebufferKey key;
    // Needed on a cache hit too: the key is made of the views, and fetching them records the
    // layout moves this pass depends on.
    const bool complete = BuildKey(key, commandBuffer, setup, renderPass, imageIndex, binding.attachments);
    binding.attachmentCount = key.attachmentCount;
    binding.width = key.width;
    binding.height = key.height;
    // A framebuffer without one of its views would not match the render pass.
    if (!complete || renderPass == VK_NULL_HANDLE)
    {
        binding.Reset(commandBuffer);
        return;
    }
    MutexLock lock(m_Mutex);
    // One lookup serves both cases: a new entry starts null and is filled through the reference,
    // which stays valid because the lock is held until the binding has its handle.
    VkFramebuffer& framebuffer = m_Framebuffers.try_emplace(key, VK_NULL_HANDLE).first->second;
    if (framebuffer == VK_NULL_HANDLE)
    {
        VkFramebufferCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        info.renderPass = key.renderPass;
        info.attachmentCount = key.attachmentCount;
        info.pAttachments = key.views;
        info.width = key.width;
        info.height = key.height;
        info.layers = key.layers;
        // A failure keeps the null handle: the next request tries again.
        g_Vulkan.vkCreateFramebuffer(m_Device, &info, nullptr, &framebuffer);
    }
    binding.framebuffer = framebuffer;
}

// The map is not ordered by view, so every entry is checked, and several may name the same view.
// An entry left behind could be matched later, since Vulkan may reuse a destroyed view's handle
// value for a new view.
void FramebufferCache::ReleaseImageView(VkImageView view)
{
    MutexLock lock(m_Mutex);
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        const FramebufferKey& key = entry->first;
        bool names = false;
        for (uint32_t i = 0; i < key.attachmentCount && !names; ++i)
            names = key.views[i] == view;
        if (!names)
        {
            ++entry;
            continue;
        }
        if (entry->second != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyFramebuffer(m_Device, entry->second, nullptr);
        entry = m_Framebuffers.erase(entry);
    }
}

// Scans the whole map for the same reason: a later render pass with a reused handle value must not
// find framebuffers made for the old one.
void FramebufferCache::ReleaseRenderPass(VkRenderPass renderPass)
{
    MutexLock lock(m_Mutex);
    for (auto entry = m_Framebuffers.begin(); entry != m_Framebuffers.end();)
    {
        if (entry->first.renderPass != renderPass)
        {
            ++entry;
            continue;
        }
        if (entry->second != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyFramebuffer(m_Device, entry->second, nullptr);
        entry = m_Framebuffers.erase(entry);
    }
}

// Includes entries whose creation failed and that still hold a null handle.
size_t FramebufferCache::GetCount()
{
    MutexLock lock(m_Mutex);
    return m_Framebuffers.size();
}
} // namespace morix
