/*
 * Maps descriptor set keys to Vulkan descriptor sets through an open-addressed hash table that
 * Find probes without a lock. Inserts and removals hold m_Mutex, and an insert makes a bucket
 * visible only by its final state store. Removal merely marks buckets, which stay occupied until
 * FindOrCreate copies the live entries into a new table. The replaced table goes to the deferred
 * release queue, because a reader that loaded the old pointer may still be probing it.
 */
#include "Runtime/GfxDevice/vulkan/Bindings/DescriptorSetCache.h"

#include <new>

#include "Runtime/Foundation/Hashing/CityHash.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

namespace morix
{
namespace
{
std::atomic<int> s_RetiredTablesPending{0};

// The dense hash map's sizing: the smallest power of two (at least minimum) that holds the
// entries below half of it.
size_t MinimumBucketCount(size_t entries, size_t minimum)
{
    // Eight entries with a minimum of 8 pass 4, 8 and 16 and settle at 32, since 8 is not below
    // half of 16.
    size_t buckets = 4;
    while (buckets < minimum || entries >= buckets / 2)
        buckets *= 2;
    return buckets;
}
} // namespace

struct DescriptorSetCache::Table
{
    size_t bucketCount;
    size_t mask;
    // Buckets in use, deleted ones included; they take room until the table is copied.
    size_t elements;
    size_t deleted;
    // Set by a removal: the next insert may copy the table into a smaller one.
    bool considerShrink;
    Bucket* buckets;
};

// Owns a replaced table until the release queue calls Release, which frees the table and then the
// item itself, so the item must not be touched afterwards.
class DescriptorSetCache::RetiredCacheTable final : public DeferredReleaseItem
{
public:
    explicit RetiredCacheTable(Table* table) : m_Table(table) { s_RetiredTablesPending.fetch_add(1, std::memory_order_relaxed); }
    void Release() override
    {
        FreeTable(m_Table);
        s_RetiredTablesPending.fetch_sub(1, std::memory_order_relaxed);
        MORIX_DELETE(this, kMemGfxDevice);
    }

private:
    Table* m_Table;
};

int GetRetiredDescriptorSetTablesPendingForTesting() { return s_RetiredTablesPending.load(std::memory_order_relaxed); }

DescriptorSetCache::Table* DescriptorSetCache::NewTable(size_t bucketCount)
{
    // Header and buckets share one allocation. The header size is rounded up to the bucket
    // alignment: 50 bytes with an alignment of 16 would put the first bucket at 64.
    const size_t header = (sizeof(Table) + alignof(Bucket) - 1) & ~(alignof(Bucket) - 1);
    void* block = MORIX_MALLOC_ALIGNED(kMemGfxDevice, header + bucketCount * sizeof(Bucket), alignof(Bucket));
    if (block == nullptr)
        return nullptr;
    Table* table = new (block) Table();
    table->bucketCount = bucketCount;
    // The mask replaces a modulo only because bucket counts are powers of two.
    table->mask = bucketCount - 1;
    table->elements = 0;
    table->deleted = 0;
    table->considerShrink = false;
    table->buckets = reinterpret_cast<Bucket*>(static_cast<uint8_t*>(block) + header);
    for (size_t i = 0; i < bucketCount; ++i)
    {
        Bucket* bucket = new (&table->buckets[i]) Bucket();
        bucket->state.store(kBucketEmpty, std::memory_order_relaxed);
        bucket->hash = 0;
        bucket->set = VK_NULL_HANDLE;
        bucket->key.Clear();
    }
    return table;
}

// The table was built with placement new, so the destructors run by hand before the single block
// is freed. Null is accepted, which lets Create and Destroy pass on whatever the exchange
// returned.
void DescriptorSetCache::FreeTable(Table* table)
{
    if (table == nullptr)
        return;
    for (size_t i = 0; i < table->bucketCount; ++i)
        table->buckets[i].~Bucket();
    table->~Table();
    MORIX_FREE(kMemGfxDevice, table);
}

void DescriptorSetCache::Create()
{
    MutexLock lock(m_Mutex);
    FreeTable(m_Table.exchange(NewTable(kInitialBucketCount), std::memory_order_acq_rel));
}

// The table is freed at once rather than retired, so no thread may still be inside a lookup. The
// same holds for a table that Create replaces.
void DescriptorSetCache::Destroy()
{
    MutexLock lock(m_Mutex);
    FreeTable(m_Table.exchange(nullptr, std::memory_order_acq_rel));
}

uint32_t DescriptorSetCache::HashKey(const DescriptorSetKey& key)
{
    // A zero hash means not computed yet; the key is const, so the computed value is not stored
    // back.
    if (key.hash != 0)
        return key.hash;
    return static_cast<uint32_t>(CityHash64(key.infos, key.GetCompareLength()));
}

namespace
{
bool KeysEqual(const DescriptorSetKey& a, const DescriptorSetKey& b)
{
    return a.compareLength == b.compareLength && std::memcmp(a.infos, b.infos, a.GetCompareLength()) == 0;
}
} // namespace

// Lock-free lookup. The steps grow by one (offsets 0, 1, 3, 6, 10 and so on), which reaches each
// bucket once in a power-of-two table: with 8 buckets the order is 0, 1, 3, 6, 2, 7, 5, 4. An
// empty bucket ends the search, while a deleted one is stepped over.
const DescriptorSetCache::Bucket* DescriptorSetCache::Probe(const Table& table, const DescriptorSetKey& key, uint32_t hash)
{
    size_t index = hash & table.mask;
    for (size_t probes = 0; probes < table.bucketCount; ++probes)
    {
        const Bucket& bucket = table.buckets[index];
        const uint32_t state = bucket.state.load(std::memory_order_acquire);
        if (state == kBucketEmpty)
            return nullptr;
        if (state == kBucketFull && bucket.hash == hash && KeysEqual(bucket.key, key))
            return &bucket;
        index = (index + probes + 1) & table.mask;
    }
    return nullptr;
}

// Must follow the same probe sequence as Probe, or entries would not be found again. Deleted
// buckets are not handed out, so a key that a lock-free reader is still comparing is not
// overwritten.
DescriptorSetCache::Bucket* DescriptorSetCache::ProbeForInsert(Table& table, const DescriptorSetKey& key, uint32_t hash)
{
    size_t index = hash & table.mask;
    for (size_t probes = 0; probes < table.bucketCount; ++probes)
    {
        Bucket& bucket = table.buckets[index];
        const uint32_t state = bucket.state.load(std::memory_order_relaxed);
        if (state == kBucketEmpty)
            return &bucket;
        if (state == kBucketFull && bucket.hash == hash && KeysEqual(bucket.key, key))
            return &bucket;
        index = (index + probes + 1) & table.mask;
    }
    // Unreachable: a table is never more than half full.
    return nullptr;
}

void DescriptorSetCache::Publish(Bucket& bucket, const DescriptorSetKey& key, uint32_t hash, VkDescriptorSet set)
{
    bucket.key = key;
    bucket.hash = hash;
    bucket.set = set;
    // The release store comes last and pairs with the acquire load in Probe: a reader that sees
    // the bucket full also sees its key, hash and set.
    bucket.state.store(kBucketFull, std::memory_order_release);
}

VkDescriptorSet DescriptorSetCache::Find(const DescriptorSetKey& key) const
{
    const Table* table = m_Table.load(std::memory_order_acquire);
    if (table == nullptr)
        return VK_NULL_HANDLE;
    const Bucket* bucket = Probe(*table, key, HashKey(key));
    return bucket != nullptr ? bucket->set : VK_NULL_HANDLE;
}

VkDescriptorSet DescriptorSetCache::FindOrCreate(const DescriptorSetKey& key, Creator creator, void* object)
{
    const uint32_t hash = HashKey(key);
    if (const Table* table = m_Table.load(std::memory_order_acquire))
    {
        const Bucket* bucket = Probe(*table, key, hash);
        if (bucket != nullptr && bucket->set != VK_NULL_HANDLE)
            return bucket->set;
    }

    MutexLock lock(m_Mutex);
    // Another thread may have inserted the key or replaced the table since the unlocked probe, so
    // both are read again under the mutex.
    Table* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return VK_NULL_HANDLE;
    Bucket* bucket = ProbeForInsert(*table, key, hash);
    if (bucket == nullptr)
        return VK_NULL_HANDLE;
    if (bucket->state.load(std::memory_order_relaxed) == kBucketFull)
        return bucket->set;

    const size_t live = table->elements - table->deleted;
    // Shrinking needs a removal since this table was made and fewer than a fifth of the buckets
    // live: 12 live entries in 64 buckets qualify (60 < 64), 13 do not.
    const bool shrink = table->considerShrink && table->bucketCount > kInitialBucketCount && live * 5 < table->bucketCount;
    if (!shrink && table->elements + 1 <= table->bucketCount / 2)
    {
        // The creator runs with the mutex held, so threads racing for one key do not both create a
        // set.
        const VkDescriptorSet set = creator(object, key);
        Publish(*bucket, key, hash, set);
        ++table->elements;
        return set;
    }

    // Copy into a table of the live entries: smaller after many removals, else larger.
    size_t bucketCount = table->bucketCount;
    if (shrink)
    {
        bucketCount /= 2;
        while (bucketCount > kInitialBucketCount && live * 5 < bucketCount)
            bucketCount /= 2;
    }
    // The size can also stay the same: with 64 buckets, 32 used and 12 of them deleted, 21 entries
    // still fit below half, and the copy only drops the deleted ones.
    bucketCount = MinimumBucketCount(live + 1, bucketCount);
    Table* grown = NewTable(bucketCount);
    // On failure the old table stays in place and the creator has not been called.
    if (grown == nullptr)
        return VK_NULL_HANDLE;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        const Bucket& old = table->buckets[i];
        if (old.state.load(std::memory_order_relaxed) != kBucketFull)
            continue;
        Publish(*ProbeForInsert(*grown, old.key, old.hash), old.key, old.hash, old.set);
        ++grown->elements;
    }
    // Stored only after the copy is complete, so a reader sees either the old table or a new one
    // with all the live entries.
    m_Table.store(grown, std::memory_order_release);
    ScheduleDeferredRelease(MORIX_NEW(RetiredCacheTable, kMemGfxDevice, table), true);

    const VkDescriptorSet set = creator(object, key);
    Publish(*ProbeForInsert(*grown, key, hash), key, hash, set);
    ++grown->elements;
    return set;
}

size_t DescriptorSetCache::RemoveIf(Predicate predicate, const void* argument, void (*onRemoved)(void* object, VkDescriptorSet set),
                                    void* object)
{
    MutexLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    if (table == nullptr)
        return 0;
    size_t removed = 0;
    for (size_t i = 0; i < table->bucketCount; ++i)
    {
        Bucket& bucket = table->buckets[i];
        if (bucket.state.load(std::memory_order_relaxed) != kBucketFull || !predicate(argument, bucket.key))
            continue;
        if (onRemoved != nullptr)
            onRemoved(object, bucket.set);
        // Marking the bucket empty instead would cut the probe sequence of keys stored beyond it.
        // It still counts in elements.
        bucket.state.store(kBucketDeleted, std::memory_order_release);
        ++table->deleted;
        ++removed;
    }
    if (removed != 0)
        table->considerShrink = true;
    return removed;
}

// Keeps the table and its bucket count; a later insert may then shrink it.
void DescriptorSetCache::Clear()
{
    RemoveIf([](const void*, const DescriptorSetKey&) { return true; }, nullptr, nullptr, nullptr);
}

size_t DescriptorSetCache::GetBucketCount() const
{
    MutexLock lock(m_Mutex);
    const Table* table = m_Table.load(std::memory_order_relaxed);
    return table != nullptr ? table->bucketCount : 0;
}

size_t DescriptorSetCache::GetSize() const
{
    MutexLock lock(m_Mutex);
    const Table* table = m_Table.load(std::memory_order_relaxed);
    return table != nullptr ? table->elements - table->deleted : 0;
}
} // namespace morix
