/*
 * Counts renderers per game object in one global open-addressed hash table. Increment and
 * Decrement look the key up first and touch the bucket layout only when a count starts or drops to
 * zero. Create has to run before anything is counted; without the table the calls return 0. Bucket
 * memory is allocated by the first new key and replaced whenever the table is rebuilt.
 */
#include "Runtime/Rendering/Renderers/RendererCountMap.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/IntKeyPointerMap.h"

namespace morix
{
namespace
{
constexpr uint32_t kEmptyBucket = 0xFFFFFFFFu;
constexpr uint32_t kDeletedBucket = 0xFFFFFFFEu;
constexpr uint32_t kFirstBucketCount = 64;

struct CountBucket
{
    uint32_t hash;
    InstanceID key;
    uint32_t count;
};

struct CountTable
{
    CountBucket* buckets = nullptr;
    uint32_t bucketCount = 0;
    uint32_t used = 0;
    // Empty buckets that may still be filled before a rebuild. Removing a key does not raise it,
    // because a deleted bucket still lengthens probe chains.
    uint32_t insertsLeft = 0;
};

constinit CountTable* s_Table = nullptr;

// Clearing the low two bits keeps real hashes apart from both markers: even 0xFFFFFFFF becomes
// 0xFFFFFFFC.
uint32_t StoredHash(InstanceID key) { return int_key_map::JenkinsHash(static_cast<uint32_t>(key)) & ~3u; }

// The bucket holding the key, or -1.
int64_t FindBucket(const CountTable& table, InstanceID key)
{
    if (table.bucketCount == 0)
        return -1;
    const uint32_t hash = StoredHash(key);
    uint32_t index = (hash >> 2) % table.bucketCount;
    // Offsets from the start bucket run 0, 1, 3, 6, 10 and so on. With a power-of-two bucket
    // count, which 64 and doubling guarantee, these steps reach every bucket once before the loop
    // ends.
    for (uint32_t step = 1; step <= table.bucketCount; ++step)
    {
        const CountBucket& bucket = table.buckets[index];
        if (bucket.hash == kEmptyBucket)
            return -1;
        if (bucket.hash == hash && bucket.key == key)
            return index;
        index = (index + step) % table.bucketCount;
    }
    return -1;
}

void Rebuild(CountTable& table, uint32_t bucketCount)
{
    CountBucket* old = table.buckets;
    const uint32_t oldCount = table.bucketCount;
    table.buckets = static_cast<CountBucket*>(MORIX_MALLOC(kMemRenderer, sizeof(CountBucket) * bucketCount));
    table.bucketCount = bucketCount;
    for (uint32_t i = 0; i < bucketCount; ++i)
        table.buckets[i] = CountBucket{kEmptyBucket, 0, 0};
    for (uint32_t i = 0; i < oldCount; ++i)
    {
        const CountBucket& bucket = old[i];
        if (bucket.hash == kEmptyBucket || bucket.hash == kDeletedBucket)
            continue;
        uint32_t index = (bucket.hash >> 2) % bucketCount;
        for (uint32_t step = 1; table.buckets[index].hash != kEmptyBucket; ++step)
            index = (index + step) % bucketCount;
        table.buckets[index] = bucket;
    }
    // Only live entries were copied, so deleted buckets stop counting here. 64 buckets allow 42
    // keys; growing to 128 with 42 in use leaves 85 - 42 = 43.
    table.insertsLeft = bucketCount * 2 / 3 - table.used;
    MORIX_FREE(kMemRenderer, old);
}
} // namespace

void RendererCountMap::Create()
{
    if (s_Table == nullptr)
        s_Table = MORIX_NEW(CountTable, kMemRenderer);
}

void RendererCountMap::Destroy()
{
    CountTable* table = s_Table;
    s_Table = nullptr;
    if (table == nullptr)
        return;
    MORIX_FREE(kMemRenderer, table->buckets);
    MORIX_DELETE(table, kMemRenderer);
}

uint32_t RendererCountMap::Increment(InstanceID gameObject)
{
    if (s_Table == nullptr)
        return 0;
    CountTable& table = *s_Table;
    const int64_t found = FindBucket(table, gameObject);
    if (found >= 0)
        return ++table.buckets[found].count;
    // This has to come before the index is computed, since the start bucket depends on the bucket
    // count. It also covers the table without buckets, whose count of 0 could not be used as a
    // divisor.
    if (table.insertsLeft == 0)
        Rebuild(table, table.bucketCount == 0 ? kFirstBucketCount : table.bucketCount * 2);
    const uint32_t hash = StoredHash(gameObject);
    uint32_t index = (hash >> 2) % table.bucketCount;
    for (uint32_t step = 1; table.buckets[index].hash != kEmptyBucket && table.buckets[index].hash != kDeletedBucket; ++step)
        index = (index + step) % table.bucketCount;
    // A reused deleted bucket was already charged when it was first filled.
    if (table.buckets[index].hash == kEmptyBucket)
        --table.insertsLeft;
    table.buckets[index] = CountBucket{hash, gameObject, 1};
    ++table.used;
    return 1;
}

uint32_t RendererCountMap::Decrement(InstanceID gameObject)
{
    if (s_Table == nullptr)
        return 0;
    CountTable& table = *s_Table;
    const int64_t found = FindBucket(table, gameObject);
    if (found < 0)
        return 0;
    CountBucket& bucket = table.buckets[found];
    if (--bucket.count != 0)
        return bucket.count;
    // Marking the bucket empty instead would end FindBucket's probe here and hide keys stored
    // further along the chain.
    bucket.hash = kDeletedBucket;
    --table.used;
    return 0;
}

uint32_t RendererCountMap::GetCount(InstanceID gameObject)
{
    if (s_Table == nullptr)
        return 0;
    const int64_t found = FindBucket(*s_Table, gameObject);
    return found >= 0 ? s_Table->buckets[found].count : 0;
}

uint32_t RendererCountMap::GetBucketCount() { return s_Table != nullptr ? s_Table->bucketCount : 0; }
} // namespace morix
