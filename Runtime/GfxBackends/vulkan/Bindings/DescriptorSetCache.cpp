/*
 * Finds descriptor sets by their contents in a hash table that is read without a lock and changed
 * under its mutex. FindOrCreate first probes the published table, then probes again under the
 * mutex, and only then calls the creator and files its result, replacing the table first when it
 * is too full or too sparse. Removals mark buckets and leave the table's size alone; the space
 * comes back at an insert that copies the table. Create has to run before sets can be cached.
 */
#include "Runtime/GfxBackends/vulkan/Bindings/DescriptorSetCache.h"

#include <atomic>
#include <cstring>

#include "Foundation/Hashing/CityHash.h"

namespace morix
{
namespace
{
// Shared by the tables of all caches. Relaxed reads are enough for a plain count that orders no
// other data.
std::atomic<int> s_RetiredTablesPending{0};

// The dense hash map's sizing: the smallest power of two (at least minimum) that holds the
// entries below half of it.
size_t MinimumBucketCount(size_t entries, size_t minimum)
{
    // Doubling from 4 keeps the count a power of two, which the bucket mask needs. 17 entries with
    // a minimum of 32 give 64, because 17 is not below 16.
    size_t buckets = 4;
    while (buckets < minimum || entries >= buckets / 2)
        buckets *= 2;
    return buckets;
}
} // namespace

int GetRetiredDescriptorSetTablesPendingForTesting() { return s_RetiredTablesPending.load(std::memory_order_relaxed); }

DescriptorSetCache::DescriptorSetCache() : m_Table(s_RetiredTablesPending) {}

void DescriptorSetCache::Create()
{
    MutexLock lock(m_Table.GetMutex());
    m_Table.Reset(kInitialBucketCount);
}

void DescriptorSetCache::Destroy()
{
    MutexLock lock(m_Table.GetMutex());
    m_Table.Reset(0);
}

uint32_t DescriptorSetCache::HashKey(const DescriptorSetKey& key)
{
    // Keys with equal contents must agree on this field, or they are filed under different hashes
    // and miss each other.
    if (key.hash != 0)
        return key.hash;
    return static_cast<uint32_t>(CityHash64(key.infos, key.GetCompareLength()));
}

bool DescriptorSetCache::KeyTraits::Equal(const DescriptorSetKey& a, const DescriptorSetKey& b)
{
    // The lengths must match too: a key whose extra bindings are all zero would otherwise equal a
    // shorter one.
    return a.compareLength == b.compareLength && std::memcmp(a.infos, b.infos, a.GetCompareLength()) == 0;
}

VkDescriptorSet DescriptorSetCache::Find(const DescriptorSetKey& key) const
{
    const SetTable::Table* table = m_Table.Load();
    if (table == nullptr)
        return VK_NULL_HANDLE;
    const SetTable::Bucket* bucket = SetTable::Probe(*table, key, HashKey(key));
    return bucket != nullptr ? bucket->value : VK_NULL_HANDLE;
}

VkDescriptorSet DescriptorSetCache::FindOrCreate(const DescriptorSetKey& key, Creator creator, void* object)
{
    const uint32_t hash = HashKey(key);
    if (const SetTable::Table* table = m_Table.Load())
    {
        const SetTable::Bucket* bucket = SetTable::Probe(*table, key, hash);
        // A cached null does not return here; it is answered under the mutex below.
        if (bucket != nullptr && bucket->value != VK_NULL_HANDLE)
            return bucket->value;
    }

    MutexLock lock(m_Table.GetMutex());
    SetTable::Table* table = m_Table.LoadLocked();
    if (table == nullptr)
        return VK_NULL_HANDLE;
    SetTable::Bucket* bucket = SetTable::ProbeForInsert(*table, key, hash);
    if (bucket == nullptr)
        return VK_NULL_HANDLE;
    // Another thread may have filed the key between the first probe and the lock.
    if (bucket->state.load(std::memory_order_relaxed) == SetTable::kBucketFull)
        return bucket->value;

    // elements still counts deleted buckets, so the live entries are the difference.
    const size_t live = table->elements - table->deleted;
    const bool shrink = table->considerShrink && table->bucketCount > kInitialBucketCount && live * 5 < table->bucketCount;
    if (!shrink && table->elements + 1 <= table->bucketCount / 2)
    {
        const VkDescriptorSet set = creator(object, key);
        SetTable::Publish(*table, *bucket, key, hash, set);
        return set;
    }

    // Copy into a table of the live entries: smaller after many removals, else larger.
    size_t bucketCount = table->bucketCount;
    // With 256 buckets and 20 live entries, 100 is below 256 and 128 but not below 64, so the copy
    // gets 64. Without shrinking, a table filled mainly by deleted entries may be copied at its
    // old size.
    if (shrink)
    {
        bucketCount /= 2;
        while (bucketCount > kInitialBucketCount && live * 5 < bucketCount)
            bucketCount /= 2;
    }
    SetTable::Table* grown = m_Table.ReplaceWithCopy(MinimumBucketCount(live + 1, bucketCount));
    // The creator has not run yet, so a failed copy leaves no set without an entry.
    if (grown == nullptr)
        return VK_NULL_HANDLE;

    const VkDescriptorSet set = creator(object, key);
    // The bucket found above belongs to the old table, so the key is placed anew in the copy.
    SetTable::Insert(*grown, key, hash, set);
    return set;
}

size_t DescriptorSetCache::RemoveIf(Predicate predicate, const void* argument, void (*onRemoved)(void* object, VkDescriptorSet set),
                                    void* object)
{
    MutexLock lock(m_Table.GetMutex());
    SetTable::Table* table = m_Table.LoadLocked();
    if (table == nullptr)
        return 0;
    size_t removed = 0;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        SetTable::Bucket& bucket = table->buckets[i];
        if (bucket.state.load(std::memory_order_relaxed) != SetTable::kBucketFull || !predicate(argument, bucket.key))
            continue;
        // The callback runs with the mutex held and may be given a null set, from a creation that
        // failed.
        if (onRemoved != nullptr)
            onRemoved(object, bucket.value);
        SetTable::MarkDeleted(*table, bucket);
        ++removed;
    }
    return removed;
}

void DescriptorSetCache::Clear()
{
    // RemoveIf takes the mutex itself. The sets are passed to nobody here.
    RemoveIf([](const void*, const DescriptorSetKey&) { return true; }, nullptr, nullptr, nullptr);
}

size_t DescriptorSetCache::GetBucketCount() const
{
    MutexLock lock(m_Table.GetMutex());
    const SetTable::Table* table = m_Table.LoadLocked();
    return table != nullptr ? table->bucketCount : 0;
}

size_t DescriptorSetCache::GetSize() const
{
    MutexLock lock(m_Table.GetMutex());
    const SetTable::Table* table = m_Table.LoadLocked();
    return table != nullptr ? table->elements - table->deleted : 0;
}
} // namespace morix
