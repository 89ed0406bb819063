#pragma once
// Shared descriptor-set layouts. Programs describe each of their sets with a
// DescriptorSetLayoutDesc; programs with equal descriptions share one VKDescriptorSetProvider,
// which owns the VkDescriptorSetLayout of that description and hands out descriptor sets of it:
// from its set cache when the contents were seen before, else rewritten from its free list or
// allocated from its pool set and written once. The main device's DescriptorSetLayoutCache maps
// descriptions to providers; program creation takes a reference (GetProvider) and program
// destruction gives it back (Release).
//
// Cached sets name buffers, buffer views and image views that others own, so every provider
// listens to their destruction (kinds 0x04, 0x10 and 0x40 of the resource-event hub) and moves
// each set naming a destroyed one to its free list. Sets are never freed to a pool.
//
// References: the cache holds none of its own; an entry exists while its provider has users. A
// lookup takes a reference only from a count above zero, so a provider whose count reached zero
// is never handed out again: it is destroyed by that last release (which leaves the map entry
// to a replacement made meanwhile). When the cache is destroyed with the device, providers that
// programs still hold lose their Vulkan objects and are freed by their last Release.
//
// Threads: GetProvider and Release from any thread (lookups share the cache's reader-writer lock,
// creation and removal take it alone); AcquireDescriptorSet from any recording thread (see
// DescriptorSetCache); destruction notifications from the thread destroying the resource. The
// cache's construction and destruction on the device's thread while nobody else uses it.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetCache.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetLayoutDesc.h"
#include "Runtime/GfxBackends/vulkan/Memory/ResourceEventHub.h"

namespace morix
{
class DescriptorPoolSet;
class DescriptorSetLayoutCache;

// One vkUpdateDescriptorSets per recorded binding of the key (its mask), typed by the key's
// type bytes: image info for combined image samplers, storage images and input attachments, a
// buffer view for texel buffers, buffer info for uniform, storage and dynamic uniform buffers.
void WriteDescriptorSet(VkDescriptorSet set, const DescriptorSetKey& key, VkDevice device);

class VKDescriptorSetProvider final : public ResourceEventListener
{
public:
    static constexpr uint32_t kListenedKinds =
        kResourceEventDescriptorBufferDestroyed | kResourceEventImageViewDestroyed | kResourceEventBufferViewDestroyed;

    // The layout is made from the description; a failure is reported and leaves it null (the
    // provider then gives out no sets). Reference count 1.
    VKDescriptorSetProvider(DescriptorSetLayoutCache* owner, const DescriptorSetLayoutDesc& description, VkDevice device);
    ~VKDescriptorSetProvider() override;

    // Drops one reference; the last one removes the provider from its cache and destroys it.
    void Release();
    // The set holding exactly the key's descriptors; null when none could be had.
    VkDescriptorSet AcquireDescriptorSet(const DescriptorSetKey& key);

    VkDescriptorSetLayout GetLayout() const { return m_Layout; }
    // Bindings of each VkDescriptorType (0..10) in one set.
    const uint32_t* GetDescriptorCounts() const { return m_DescriptorCounts; }
    const DescriptorSetLayoutDesc& GetDescription() const { return m_Description; }
    DescriptorSetCache& GetSetCache() { return m_SetCache; }
    DescriptorPoolSet* GetPoolSet() { return m_PoolSet; }
    size_t GetFreeSetCount();
    int32_t GetReferenceCount() const { return m_References.load(std::memory_order_acquire); }

    void OnDescriptorBufferDestroyed(VkBuffer buffer) override;
    void OnImageViewDestroyed(VkImageView view) override;
    void OnBufferViewDestroyed(VkBufferView view) override;

private:
    friend class DescriptorSetLayoutCache;

    // One more reference unless the count is already zero.
    bool TryAddReference();
    // Empties the set cache, destroys the layout (announced first) and the pools, unregisters.
    void DestroyVulkanObjects();
    static VkDescriptorSet CreateDescriptorSet(void* provider, const DescriptorSetKey& key);
    static void AddFreeSet(void* provider, VkDescriptorSet set);

    DescriptorSetCache m_SetCache;
    // Guarded by the set cache's mutex.
    dynamic_array<VkDescriptorSet> m_FreeSets{kMemGfxDevice};
    VkDescriptorSetLayout m_Layout = VK_NULL_HANDLE;
    DescriptorPoolSet* m_PoolSet = nullptr;
    DescriptorSetLayoutDesc m_Description;
    uint32_t m_DescriptorCounts[kDescriptorTypeCount] = {};
    VkDevice m_Device;
    std::atomic<int32_t> m_References{1};
    std::atomic<DescriptorSetLayoutCache*> m_Owner;
    bool m_VulkanObjectsDestroyed = false;
};

class DescriptorSetLayoutCache
{
public:
    explicit DescriptorSetLayoutCache(VkDevice device);
    ~DescriptorSetLayoutCache();
    DescriptorSetLayoutCache(const DescriptorSetLayoutCache&) = delete;
    DescriptorSetLayoutCache& operator=(const DescriptorSetLayoutCache&) = delete;

    // A provider for the description, whose reference the caller now holds; null (logged) for a
    // description of more than 32 bindings, which AddBinding never makes.
    VKDescriptorSetProvider* GetProvider(const DescriptorSetLayoutDesc& description);

    size_t GetSize();
    size_t GetBucketCount();

private:
    friend class VKDescriptorSetProvider;
    struct Map;
    // The last release of a provider: its entry goes (when it is still the provider's) and the
    // provider is destroyed, under the write lock.
    void Remove(VKDescriptorSetProvider* provider);

    VkDevice m_Device;
    Map* m_Map = nullptr;
    ReaderWriterLock m_Lock;
};
} // namespace morix
