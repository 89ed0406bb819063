#pragma once
// TextureIdMap: the process-wide map from a texture id to the back end's record of it, built
// for many lookups without a lock and rare insertions. The table is open addressing over a
// power-of-two bucket array (at least 32 buckets): XXH32 of the id's four bytes (seed
// 0x8F37154B) picks the first bucket, probing goes on quadratically, 0xFEFEFEFE marks an
// empty bucket and 0xFFFFFFFF an erased one. A table that must grow (above half full) or
// shrink (below a fifth after erasures) is rebuilt whole, published with a release store, and
// the old one is handed to the deferred-release queue for the next frame, so a reader that
// still holds it finishes safely.
//
// Threads: Insert and Remove take the mutex (Erase expects it held). The thread that owns the
// device looks up without the mutex (Find); every other thread uses FindLocked.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class TextureIdMap
{
public:
    static constexpr uint32_t kEmptyKey = 0xFEFEFEFEu;
    static constexpr uint32_t kDeletedKey = 0xFFFFFFFFu;
    static constexpr uint32_t kHashSeed = 0x8F37154Bu;
    static constexpr uint64_t kMinimumBuckets = 32;

    struct Bucket
    {
        std::atomic<uint32_t> key;
        std::atomic<void*> value;
    };
    static_assert(sizeof(Bucket) == 16, "a bucket is a 32-bit key and a 64-bit value");

    struct Table
    {
        uint64_t deletedCount = 0;
        bool useDeletedKey = true;
        bool useEmptyKey = true;
        uint32_t deletedKey = kDeletedKey;
        void* deletedValue = nullptr;
        uint32_t emptyKey = kEmptyKey;
        void* emptyValue = nullptr;
        Bucket* buckets = nullptr;
        uint64_t bucketCount = 0;
        // Counts erased buckets too: live entries are elementCount - deletedCount.
        uint64_t elementCount = 0;
        uint64_t shrinkThreshold = 0;
        uint64_t enlargeThreshold = 0;
        bool considerShrink = false;

        uint64_t LiveCount() const { return elementCount - deletedCount; }
    };

    // Walks the bucket array; SkipFree steps past empty and erased buckets.
    class Iterator
    {
    public:
        Iterator(const Table* table, uint64_t index) : m_Table(table), m_Index(index) {}
        static void SkipFree(Iterator& iterator);
        bool operator!=(const Iterator& other) const { return m_Index != other.m_Index; }
        Iterator& operator++()
        {
            ++m_Index;
            SkipFree(*this);
            return *this;
        }
        uint32_t Key() const { return m_Table->buckets[m_Index].key.load(std::memory_order_relaxed); }
        void* Value() const { return m_Table->buckets[m_Index].value.load(std::memory_order_relaxed); }

    private:
        const Table* m_Table;
        uint64_t m_Index;
    };

    TextureIdMap();
    ~TextureIdMap();
    TextureIdMap(const TextureIdMap&) = delete;
    TextureIdMap& operator=(const TextureIdMap&) = delete;

    // The id's record, or null (absent, or stored with a null value).
    void* Find(TextureID id) const { return FindInTable(m_Table.load(std::memory_order_acquire), id); }
    void* FindLocked(TextureID id);
    // The id's value slot; an id already present keeps its first value. The two reserved ids
    // cannot be stored: an error is logged and null returned.
    std::atomic<void*>* Insert(TextureID id, void* value);
    // The caller holds the mutex.
    void Erase(TextureID id);
    void Remove(TextureID id);
    Mutex& GetMutex() { return m_Mutex; }

    // For the owner thread (or under the mutex): iteration over the current table.
    Iterator Begin() const;
    Iterator End() const;
    uint64_t GetBucketCount() const { return m_Table.load(std::memory_order_acquire)->bucketCount; }
    uint64_t GetLiveCount() const { return m_Table.load(std::memory_order_acquire)->LiveCount(); }
    const Table* GetTable() const { return m_Table.load(std::memory_order_acquire); }

    // XXH32 of the id's four bytes with the seed, written out for the four-byte case so that
    // a lookup costs no call (the tests check it against the xxHash library).
    static uint32_t HashKey(TextureID id)
    {
        constexpr uint32_t kPrime2 = 0x85EBCA77u;
        constexpr uint32_t kPrime3 = 0xC2B2AE3Du;
        constexpr uint32_t kPrime4 = 0x27D4EB2Fu;
        constexpr uint32_t kPrime5 = 0x165667B1u;
        uint32_t hash = kHashSeed + kPrime5 + 4u;
        hash += static_cast<uint32_t>(id) * kPrime3;
        hash = ((hash << 17) | (hash >> 15)) * kPrime4;
        hash ^= hash >> 15;
        hash *= kPrime2;
        hash ^= hash >> 13;
        hash *= kPrime3;
        hash ^= hash >> 16;
        return hash;
    }
    static void* FindInTable(const Table* table, TextureID id)
    {
        // Only the bucket keys and values are read: the counts change under the writers' mutex
        // while lock-free readers walk the table (a table of no entries ends at its first
        // bucket anyway).
        if (table == nullptr)
            return nullptr;
        const uint64_t mask = table->bucketCount - 1;
        uint64_t index = HashKey(id) & mask;
        for (uint64_t step = 1; step <= table->bucketCount; ++step)
        {
            const uint32_t key = table->buckets[index].key.load(std::memory_order_acquire);
            if (key == id)
                return table->buckets[index].value.load(std::memory_order_relaxed);
            if (key == kEmptyKey)
                return nullptr;
            index = (index + step) & mask;
        }
        return nullptr;
    }

private:
    std::atomic<Table*> m_Table{nullptr};
    Mutex m_Mutex;
};

// The map of the running device: made by device creation, destroyed with the device.
void CreateTextureIdMap();
void DestroyTextureIdMap();
TextureIdMap* GetTextureIdMap();
} // namespace morix
