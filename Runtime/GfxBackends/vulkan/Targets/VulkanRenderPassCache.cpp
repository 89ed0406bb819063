/*
 * Looks up render passes by key in an ordered map and creates missing ones while holding the
 * mutex, so two threads asking for the same key at once get one pass.
 */
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderPassCache.h"

namespace morix
{
VKRenderPassCache::~VKRenderPassCache()
{
    for (const auto& [key, renderPass] : m_RenderPasses)
        if (renderPass != VK_NULL_HANDLE)
            g_Vulkan.vkDestroyRenderPass(m_Device, renderPass, nullptr);
    m_RenderPasses.clear();
}

VkRenderPass VKRenderPassCache::GetOrCreate(const RenderPassKey& key)
{
    if (key.attachmentCount == 0)
        return VK_NULL_HANDLE;
    // An attachment without a format (a surface without image) cannot be described to Vulkan.
    for (uint8_t i = 0; i < key.attachmentCount && i < kRenderPassKeyMaxAttachments; ++i)
        if (key.attachments[i].format == 0)
            return VK_NULL_HANDLE;
    MutexLock lock(m_Mutex);
    // One lookup both finds and reserves the entry; a key seen before skips creation, even when
    // its stored pass is null.
    auto [entry, inserted] = m_RenderPasses.try_emplace(key, VK_NULL_HANDLE);
    if (inserted)
        entry->second = CreateVulkanRenderPass(m_Device, key);
    return entry->second;
}

size_t VKRenderPassCache::GetCount()
{
    MutexLock lock(m_Mutex);
    return m_RenderPasses.size();
}
} // namespace morix
