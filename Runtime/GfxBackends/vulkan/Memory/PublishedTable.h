#pragma once
// PublishedTable: the open-addressed hash table under the Vulkan layer's caches that are read
// on every draw from any recording thread (a program's pipelines, a set layout's descriptor
// sets).
//
// A bucket holds a state, the key's hash, the value and the key. Readers take no lock: they load
// the current table with acquire and probe it (bucket = hash & (count - 1), then + n + 1 for the
// n-th retry), stopping at the first empty bucket. Writers hold the table's mutex. A bucket's
// key, hash and value are written before its state is published with a release store, which
// readers load with acquire, so a reader never compares a half-written key. A removal only marks
// its bucket deleted; a deleted bucket is never written again (its key bytes stay as they were
// for readers still comparing them) and is dropped when the table is copied.
//
// A table is never resized in place: the owner decides when and to what size it is copied
// (ReplaceWithCopy); the copy holds the full buckets, is published with a release store, and the
// old table is retired through the deferred release to a later frame, so that readers still
// probing it finish first. Each owner counts its retired tables not freed yet.
//
// Traits: static void ClearKey(Key&) (the key bytes of a bucket never written) and static bool
// Equal(const Key&, const Key&).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"

namespace morix
{
template <typename Key, typename Value, typename Traits>
class PublishedTable
{
public:
    enum BucketState : uint32_t
    {
        kBucketEmpty = 0,
        kBucketFull = 1,
        kBucketDeleted = 2,
    };

    struct Bucket
    {
        std::atomic<uint32_t> state;
        uint32_t hash;
        Value value;
        Key key;
    };

    struct Table
    {
        size_t bucketCount;
        size_t mask;
        // Buckets in use, deleted ones included; they take room until the table is copied.
        // Written under the mutex, read also without it (GetElements).
        size_t elements;
        size_t deleted;
        // Set by a removal: the owner may copy the table into a smaller one on its next insert.
        bool considerShrink;
        Bucket* buckets;
    };

    explicit PublishedTable(std::atomic<int>& retiredPending) : m_RetiredPending(retiredPending) {}
    // Frees the current table at once (nobody may be probing it).
    ~PublishedTable() { FreeTable(m_Table.exchange(nullptr, std::memory_order_acq_rel)); }
    PublishedTable(const PublishedTable&) = delete;
    PublishedTable& operator=(const PublishedTable&) = delete;

    Mutex& GetMutex() const { return m_Mutex; }
    // The current table for a reader without the mutex, or null.
    const Table* Load() const { return m_Table.load(std::memory_order_acquire); }
    // The current table for a writer holding the mutex, or null.
    Table* LoadLocked() const { return m_Table.load(std::memory_order_relaxed); }

    // Replaces the current table by an empty one of bucketCount buckets (none with 0) and frees
    // the old one at once: nobody may be probing it.
    void Reset(size_t bucketCount) { FreeTable(m_Table.exchange(bucketCount != 0 ? NewTable(bucketCount) : nullptr, std::memory_order_acq_rel)); }

    // Under the mutex: publishes a copy of the current table's full buckets in a new table of
    // bucketCount buckets and retires the current one. Null (and nothing changed) when the
    // new table cannot be allocated.
    Table* ReplaceWithCopy(size_t bucketCount)
    {
        Table* table = LoadLocked();
        Table* copy = NewTable(bucketCount);
        if (table == nullptr || copy == nullptr)
        {
            FreeTable(copy);
            return nullptr;
        }
        for (size_t i = 0; i < table->bucketCount; ++i)
        {
            const Bucket& old = table->buckets[i];
            if (old.state.load(std::memory_order_relaxed) == kBucketFull)
                Insert(*copy, old.key, old.hash, old.value);
        }
        m_Table.store(copy, std::memory_order_release);
        ScheduleDeferredRelease(MORIX_NEW(RetiredTable, kMemGfxDevice, table, m_RetiredPending), true);
        return copy;
    }

    static size_t GetElements(const Table& table) { return __atomic_load_n(&table.elements, __ATOMIC_RELAXED); }

    // The full bucket holding the key, or null.
    static const Bucket* Probe(const Table& table, const Key& key, uint32_t hash)
    {
        size_t index = hash & table.mask;
        for (size_t probes = 0; probes < table.bucketCount; ++probes)
        {
            const Bucket& bucket = table.buckets[index];
            const uint32_t state = bucket.state.load(std::memory_order_acquire);
            if (state == kBucketEmpty)
                return nullptr;
            if (state == kBucketFull && bucket.hash == hash && Traits::Equal(bucket.key, key))
                return &bucket;
            index = (index + probes + 1) & table.mask;
        }
        return nullptr;
    }

    // Under the mutex: the bucket holding the key, or the empty bucket that ends its probe.
    static Bucket* ProbeForInsert(Table& table, const Key& key, uint32_t hash)
    {
        size_t index = hash & table.mask;
        for (size_t probes = 0; probes < table.bucketCount; ++probes)
        {
            Bucket& bucket = table.buckets[index];
            const uint32_t state = bucket.state.load(std::memory_order_relaxed);
            if (state == kBucketEmpty)
                return &bucket;
            if (state == kBucketFull && bucket.hash == hash && Traits::Equal(bucket.key, key))
                return &bucket;
            index = (index + probes + 1) & table.mask;
        }
        // Unreachable while the owner keeps its tables at most half full.
        return nullptr;
    }

    // Under the mutex: fills the empty bucket (ProbeForInsert's) and publishes it.
    static void Publish(Table& table, Bucket& bucket, const Key& key, uint32_t hash, const Value& value)
    {
        bucket.key = key;
        bucket.hash = hash;
        bucket.value = value;
        bucket.state.store(kBucketFull, std::memory_order_release);
        __atomic_store_n(&table.elements, table.elements + 1, __ATOMIC_RELAXED);
    }

    // Under the mutex: publishes a key the table does not hold yet.
    static void Insert(Table& table, const Key& key, uint32_t hash, const Value& value)
    {
        Publish(table, *ProbeForInsert(table, key, hash), key, hash, value);
    }

    // Under the mutex: marks a full bucket deleted.
    static void MarkDeleted(Table& table, Bucket& bucket)
    {
        bucket.state.store(kBucketDeleted, std::memory_order_release);
        ++table.deleted;
        table.considerShrink = true;
    }

    static Table* NewTable(size_t bucketCount)
    {
        const size_t header = (sizeof(Table) + alignof(Bucket) - 1) & ~(alignof(Bucket) - 1);
        void* block = MORIX_MALLOC_ALIGNED(kMemGfxDevice, header + bucketCount * sizeof(Bucket), alignof(Bucket));
        if (block == nullptr)
            return nullptr;
        Table* table = new (block) Table();
        table->bucketCount = bucketCount;
        table->mask = bucketCount - 1;
        table->elements = 0;
        table->deleted = 0;
        table->considerShrink = false;
        uint8_t* bucketBytes = static_cast<uint8_t*>(block) + header;
        table->buckets = reinterpret_cast<Bucket*>(bucketBytes);
        for (size_t i = 0; i < bucketCount; ++i)
        {
            Bucket* bucket = new (bucketBytes + i * sizeof(Bucket)) Bucket();
            bucket->state.store(kBucketEmpty, std::memory_order_relaxed);
            bucket->hash = 0;
            bucket->value = Value();
            Traits::ClearKey(bucket->key);
        }
        return table;
    }

    static void FreeTable(Table* table)
    {
        if (table == nullptr)
            return;
        for (size_t i = 0; i < table->bucketCount; ++i)
            table->buckets[i].~Bucket();
        table->~Table();
        MORIX_FREE(kMemGfxDevice, table);
    }

private:
    class RetiredTable final : public DeferredReleaseItem
    {
    public:
        RetiredTable(Table* table, std::atomic<int>& pending) : m_Table(table), m_Pending(pending)
        {
            m_Pending.fetch_add(1, std::memory_order_relaxed);
        }
        void Release() override
        {
            FreeTable(m_Table);
            m_Pending.fetch_sub(1, std::memory_order_relaxed);
            MORIX_DELETE(this, kMemGfxDevice);
        }

    private:
        Table* m_Table;
        std::atomic<int>& m_Pending;
    };

    std::atomic<Table*> m_Table{nullptr};
    std::atomic<int>& m_RetiredPending;
    mutable Mutex m_Mutex;
};
} // namespace morix
