#pragma once
// VKRenderPassCache: one VkRenderPass per distinct RenderPassKey, made on first request and kept
// until the cache is destroyed with the device (nothing is evicted). Shared by the main device
// and its graphics-jobs devices.
//
// Threads: any; lookups and creation run under the cache's mutex.

#include <map>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Targets/RenderPassKey.h"

namespace morix
{
class VKRenderPassCache
{
public:
    explicit VKRenderPassCache(VkDevice device) : m_Device(device) {}
    ~VKRenderPassCache();
    VKRenderPassCache(const VKRenderPassCache&) = delete;
    VKRenderPassCache& operator=(const VKRenderPassCache&) = delete;

    // Null for a key with no attachments or with an attachment of no format (nothing is made).
    // A failed creation stays cached as null.
    VkRenderPass GetOrCreate(const RenderPassKey& key);
    size_t GetCount();

private:
    VkDevice m_Device;
    Mutex m_Mutex;
    std::map<RenderPassKey, VkRenderPass> m_RenderPasses;
};
} // namespace morix
