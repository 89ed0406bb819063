/*
 * Builds, searches and replaces the hash table that maps texture ids to back-end records. Writers
 * work under the mutex: Insert probes for the id, rebuilds the table if it is too full or too
 * sparse, and then fills a bucket. Erase only marks a bucket and leaves the shrinking to a later
 * Insert. Readers without the lock rely on two orders: a bucket's value is stored before its key,
 * and a rebuilt table is complete before its pointer is published.
 */
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"


#include <new>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

namespace morix
{
namespace
{
std::atomic<TextureIdMap*> s_TextureIdMap{nullptr};

using Table = TextureIdMap::Table;
using Bucket = TextureIdMap::Bucket;

Table* NewTable(uint64_t bucketCount)
{
    Table* table = MORIX_NEW(Table, kMemGfxDevice);
    table->buckets = static_cast<Bucket*>(MORIX_MALLOC_ALIGNED(kMemGfxDevice, sizeof(Bucket) * bucketCount, alignof(Bucket)));
    for (uint64_t i = 0; i < bucketCount; ++i)
    {
        new (&table->buckets[i]) Bucket();
        // The marker must be written out, since a zeroed key would read as an entry for id 0.
        table->buckets[i].key.store(TextureIdMap::kEmptyKey, std::memory_order_relaxed);
        table->buckets[i].value.store(nullptr, std::memory_order_relaxed);
    }
    table->bucketCount = bucketCount;
    // With 32 buckets the thresholds are 16 and 6; with 256 they are 128 and 51.
    table->enlargeThreshold = static_cast<uint64_t>(static_cast<double>(bucketCount) * 0.5);
    table->shrinkThreshold = static_cast<uint64_t>(static_cast<double>(bucketCount) * 0.2);
    return table;
}

void FreeTable(Table* table)
{
    if (table == nullptr)
        return;
    // Frees the table's own memory; the records its values point to are left alone.
    FreeWithLabel(table->buckets, kMemGfxDevice);
    MORIX_DELETE(table, kMemGfxDevice);
}

// The retired table of a rebuild, freed once no reader can still hold it.
class RetiredTextureTable final : public DeferredReleaseItem
{
public:
    explicit RetiredTextureTable(Table* table) : m_Table(table) {}
    void Release() override
    {
        FreeTable(m_Table);
        // The item owns itself once queued, so nothing may touch it after this call.
        MORIX_DELETE(this, kMemGfxDevice);
    }

private:
    Table* m_Table;
};

// The probe: the bucket holding the id, or the one where the id would go (the first erased
// bucket met, else the empty one that ended the probe). found tells which.
uint64_t ProbeTable(const Table& table, TextureID id, bool& found)
{
    const uint64_t mask = table.bucketCount - 1;
    uint64_t index = TextureIdMap::HashKey(id) & mask;
    uint64_t firstDeleted = ~0ull;
    // The growing step visits offsets 0, 1, 3, 6 and so on, which reaches every bucket of a
    // power-of-two table. From bucket 30 of 32 the probe goes to 31, 1 and 4. The loop has no
    // limit of its own and ends because Insert keeps some buckets empty.
    for (uint64_t step = 1;; ++step)
    {
        const uint32_t key = table.buckets[index].key.load(std::memory_order_relaxed);
        if (key == id)
        {
            found = true;
            return index;
        }
        if (key == TextureIdMap::kEmptyKey)
        {
            found = false;
            return firstDeleted != ~0ull ? firstDeleted : index;
        }
        // The probe goes on past an erased bucket, because the id may be stored further along and
        // would otherwise be inserted twice.
        if (key == TextureIdMap::kDeletedKey && firstDeleted == ~0ull)
            firstDeleted = index;
        index = (index + step) & mask;
    }
}

// The smallest power of two, at least 32, that keeps count below half of it.
uint64_t BucketsFor(uint64_t count)
{
    uint64_t buckets = TextureIdMap::kMinimumBuckets;
    // A count of 15 fits in 32 buckets, but 16 already asks for 64.
    while (count >= static_cast<uint64_t>(static_cast<double>(buckets) * 0.5))
        buckets *= 2;
    return buckets;
}

void StoreInBucket(Bucket& bucket, TextureID id, void* value)
{
    // The value first: a reader that sees the key sees its value.
    bucket.value.store(value, std::memory_order_relaxed);
    bucket.key.store(id, std::memory_order_release);
}

Table* RebuildTable(const Table& old, uint64_t bucketCount)
{
    Table* table = NewTable(bucketCount);
    for (uint64_t i = 0; i < old.bucketCount; ++i)
    {
        // Erased buckets are not copied, so the new table starts with a deleted count of zero.
        const uint32_t key = old.buckets[i].key.load(std::memory_order_relaxed);
        if (key == TextureIdMap::kEmptyKey || key == TextureIdMap::kDeletedKey)
            continue;
        bool found = false;
        const uint64_t index = ProbeTable(*table, key, found);
        StoreInBucket(table->buckets[index], key, old.buckets[i].value.load(std::memory_order_relaxed));
        ++table->elementCount;
    }
    return table;
}
} // namespace

TextureIdMap::TextureIdMap() { m_Table.store(NewTable(kMinimumBuckets), std::memory_order_release); }

// The table is freed at once, not through the release queue, so no reader may still be using the
// map.
TextureIdMap::~TextureIdMap() { FreeTable(m_Table.exchange(nullptr, std::memory_order_acq_rel)); }

void* TextureIdMap::FindLocked(TextureID id)
{
    MutexLock lock(m_Mutex);
    // The lock covers the lookup alone; it does not keep the returned record alive.
    return Find(id);
}

std::atomic<void*>* TextureIdMap::Insert(TextureID id, void* value)
{
    if (id == kEmptyKey || id == kDeletedKey)
    {
        MORIX_LOG_ERROR("TextureIdMap: texture id 0x%08X is reserved and cannot be stored", id);
        return nullptr;
    }
    MutexLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    bool found = false;
    // The reserved ids had to be turned away first, since the probe would match them against free
    // buckets.
    uint64_t index = ProbeTable(*table, id, found);
    if (found)
        return &table->buckets[index].value;

    uint64_t rebuildTo = 0;
    const uint64_t live = table->LiveCount();
    if (table->considerShrink && live < table->shrinkThreshold && table->bucketCount > kMinimumBuckets)
    {
        // Halves until the live entries fill at least a fifth: 20 live entries in 256 buckets pass
        // over 128 (20 is below 25.6) and stop at 64.
        uint64_t count = table->bucketCount / 2;
        while (count > kMinimumBuckets && static_cast<double>(live) < static_cast<double>(count) * 0.2)
            count /= 2;
        rebuildTo = count;
    }
    else if (table->elementCount + 1 > table->enlargeThreshold && BucketsFor(table->elementCount + 1) > table->bucketCount)
    {
        // The trigger counts erased buckets but the new size does not. With 16 used buckets of 32,
        // ten of them erased, the table is rebuilt at 32 just to clear them out.
        rebuildTo = BucketsFor(live + 1);
    }

    if (rebuildTo != 0)
    {
        Table* rebuilt = RebuildTable(*table, BucketsFor(live + 1) > rebuildTo ? BucketsFor(live + 1) : rebuildTo);
        // Publish first, then retire: a reader arriving from now on gets the new table, and the
        // old one stays intact for those already in it.
        m_Table.store(rebuilt, std::memory_order_release);
        ScheduleDeferredRelease(MORIX_NEW(RetiredTextureTable, kMemGfxDevice, table), true);
        table = rebuilt;
        // The earlier index belonged to the old table.
        index = ProbeTable(*table, id, found);
    }

    Bucket& bucket = table->buckets[index];
    // An erased bucket is already part of elementCount, so reusing it lowers deletedCount instead;
    // either way the live count rises by one.
    if (bucket.key.load(std::memory_order_relaxed) == kDeletedKey)
        --table->deletedCount;
    else
        ++table->elementCount;
    StoreInBucket(bucket, id, value);
    // The slot lies in the current table. After a later Insert rebuilds, this pointer refers to
    // the retired table, which will be freed.
    return &bucket.value;
}

void TextureIdMap::Erase(TextureID id)
{
    Table* table = m_Table.load(std::memory_order_relaxed);
    if (id == kEmptyKey || id == kDeletedKey || table->LiveCount() == 0)
        return;
    bool found = false;
    const uint64_t index = ProbeTable(*table, id, found);
    if (!found)
        return;
    Bucket& bucket = table->buckets[index];
    // A reader that still matches the key during the erasure may get null, which means absent to
    // it.
    bucket.value.store(nullptr, std::memory_order_relaxed);
    // The bucket must not become empty again, as that would cut off the probes for ids stored
    // beyond it.
    bucket.key.store(kDeletedKey, std::memory_order_release);
    ++table->deletedCount;
    table->considerShrink = true;
}

void TextureIdMap::Remove(TextureID id)
{
    MutexLock lock(m_Mutex);
    Erase(id);
}

void TextureIdMap::Iterator::SkipFree(Iterator& iterator)
{
    while (iterator.m_Index < iterator.m_Table->bucketCount)
    {
        const uint32_t key = iterator.m_Table->buckets[iterator.m_Index].key.load(std::memory_order_relaxed);
        if (key != kEmptyKey && key != kDeletedKey)
            return;
        ++iterator.m_Index;
    }
}

TextureIdMap::Iterator TextureIdMap::Begin() const
{
    Iterator iterator(m_Table.load(std::memory_order_acquire), 0);
    Iterator::SkipFree(iterator);
    return iterator;
}

TextureIdMap::Iterator TextureIdMap::End() const
{
    // Begin and End each load the table, and iterators compare by index alone, so no Insert may
    // rebuild between the two calls.
    const Table* table = m_Table.load(std::memory_order_acquire);
    return Iterator(table, table->bucketCount);
}

void CreateTextureIdMap()
{
    // A repeated call keeps the existing map and its entries.
    if (s_TextureIdMap.load(std::memory_order_acquire) != nullptr)
        return;
    s_TextureIdMap.store(MORIX_NEW(TextureIdMap, kMemGfxDevice), std::memory_order_release);
}

void DestroyTextureIdMap()
{
    // The global is cleared before the map is deleted, and a second call finds null and does
    // nothing.
    if (TextureIdMap* map = s_TextureIdMap.exchange(nullptr, std::memory_order_acq_rel))
        MORIX_DELETE(map, kMemGfxDevice);
}

TextureIdMap* GetTextureIdMap() { return s_TextureIdMap.load(std::memory_order_acquire); }
} // namespace morix
