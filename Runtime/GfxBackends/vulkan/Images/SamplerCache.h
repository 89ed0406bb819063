#pragma once
// SamplerCache: the image manager's samplers by packed 64-bit key (VulkanSampler.h). Lookups of a
// known key share the reader-writer lock; a miss takes it for writing, looks again (another
// thread may have made it) and makes the sampler. Samplers are never removed before Shutdown,
// which hands each one to the deferred release once.
//
// The map is a dense hash map keyed by the key's 8 bytes (XXH32, seed 0x8F37154B; empty key all
// 0xFE bytes, deleted all 0xFF), 32 buckets at first, grown by building a larger copy.
//
// Threads: GetOrCreate from any recording thread; Create and Shutdown while nobody else uses it.

#include <cstdint>

#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
class DeferredReleaseQueue;
class VKSampler;

class SamplerCache
{
public:
    SamplerCache() = default;
    ~SamplerCache();
    SamplerCache(const SamplerCache&) = delete;
    SamplerCache& operator=(const SamplerCache&) = delete;

    void Create(DeferredReleaseQueue& releaseQueue);
    // Every sampler released (without force) through the deferred release; the map freed.
    void Shutdown();
    // The key's sampler, made on first request.
    VKSampler* GetOrCreate(uint64_t key, VkDevice device);

    size_t GetSize();
    size_t GetBucketCount();

private:
    struct Map;
    Map* m_Map = nullptr;
    DeferredReleaseQueue* m_ReleaseQueue = nullptr;
    ReaderWriterLock m_Lock;
};
} // namespace morix
