#pragma once
// DescriptorSetCache: one set layout's descriptor sets by their contents (DescriptorSetKey).
// A set is created and written once, the first time its contents are needed, and then found by
// every later draw or dispatch with the same contents, on every thread.
//
// Lookups that hit take no lock: they load the current table with acquire, hash the used part of
// the key (CityHash64 of the first compare-length bytes, low 32 bits, or the key's own hash when
// non-zero) and probe it (bucket = hash & (count - 1), then bucket + n + 1 for the n-th retry).
// Inserts, removals and growth hold the cache's mutex. An insert writes a bucket's key, hash and
// set first and then publishes the bucket with a release store of its state, which readers load
// with acquire, so a reader never sees a half-written bucket. A removal only marks its bucket
// deleted; a deleted bucket is never written again (its key bytes stay as they were for readers
// still comparing them) and is dropped when the table is copied. The table starts with 32
// buckets and grows by copy when one more entry (deleted ones count) would fill more than half
// of it; the copy holds the live entries at most half full, is published with a release store,
// and the old table is retired through the deferred release to a later frame, so readers still
// probing it finish first.
//
// A creation that fails is cached as a null set: later lookups of the key find null again.
//
// Threads: FindOrCreate from any thread; Remove, Clear and Destroy hold the mutex; Create and
// Destroy while nobody else uses the cache.

#include <cstddef>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetKey.h"
#include "Runtime/GfxBackends/vulkan/Memory/PublishedTable.h"

namespace morix
{
class DescriptorSetCache
{
public:
    // Called under the mutex with the key of a miss; answers the written set (or null).
    using Creator = VkDescriptorSet (*)(void* object, const DescriptorSetKey& key);
    // Removal test of one live entry.
    using Predicate = bool (*)(const void* argument, const DescriptorSetKey& key);

    static constexpr size_t kInitialBucketCount = 32;

    DescriptorSetCache();
    ~DescriptorSetCache() { Destroy(); }
    DescriptorSetCache(const DescriptorSetCache&) = delete;
    DescriptorSetCache& operator=(const DescriptorSetCache&) = delete;

    // An empty table of 32 buckets.
    void Create();
    // Frees the current table at once (nobody may be probing it).
    void Destroy();

    VkDescriptorSet FindOrCreate(const DescriptorSetKey& key, Creator creator, void* object);
    // Without creating: the key's set, or null (also when the key is not cached).
    VkDescriptorSet Find(const DescriptorSetKey& key) const;

    // Under the mutex: every live entry the predicate accepts is marked deleted and its set
    // passed to onRemoved (when not null). Answers how many went.
    size_t RemoveIf(Predicate predicate, const void* argument, void (*onRemoved)(void* object, VkDescriptorSet set), void* object);
    // Under the mutex: every entry marked deleted.
    void Clear();

    // The hash the cache files a key under.
    static uint32_t HashKey(const DescriptorSetKey& key);

    size_t GetBucketCount() const;
    // Live entries.
    size_t GetSize() const;
    const void* GetTableForTesting() const { return m_Table.Load(); }
    Mutex& GetMutex() { return m_Table.GetMutex(); }

private:
    struct KeyTraits
    {
        static void ClearKey(DescriptorSetKey& key) { key.Clear(); }
        static bool Equal(const DescriptorSetKey& a, const DescriptorSetKey& b);
    };
    using SetTable = PublishedTable<DescriptorSetKey, VkDescriptorSet, KeyTraits>;

    SetTable m_Table;
};

// Tables replaced by a grown copy that the deferred release has not freed yet (all caches).
int GetRetiredDescriptorSetTablesPendingForTesting();
} // namespace morix
