#pragma once
// IntKeyPointerMap<T>: the open-addressing table from a signed 32-bit key to a T* that the
// object registry uses for instance IDs and the type registry for class IDs.
//
// Buckets are {hash word, key, value}. The stored hash is the key's Jenkins hash with its
// two low bits cleared; the bucket holds its complement, so that a never-used bucket is all
// zero bits (word 0) and a deleted one holds 1, neither of which a complemented hash (low
// bits 11) can be. A fresh table therefore comes from zeroed memory without being written,
// and a large one costs no page faults until its buckets are used.
// Probing starts at (hash >> 3) & mask and steps by 1, 2, 3, ... (offsets 1, 3, 6, 10...).
// Insertion reuses the first deleted bucket it passed; only a rebuild purges deleted
// buckets, and it happens when the budget of never-used buckets that may still be filled is
// spent: floor(2 x capacity / 3) - count after the rebuild. The rebuilt table is the power of
// two that holds three times the live entries, never below the capacity the table was made
// with (64 for an empty one): its size follows the entries it holds, not the number of keys
// that came and went, so a long run of objects made and destroyed neither grows it nor slows
// its probes.
//
// Threads: writers (Insert, Erase, a rebuild) must be serialised by the owner (the registry
// lock). Find may run on any thread at the same time as a writer: every bucket word is an
// atomic, a bucket is published by a release store of its hash, and arrays replaced by
// a rebuild stay allocated until the map is destroyed, so a concurrent reader never touches
// freed memory. A reader racing a writer sees the map either before or after the change.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
namespace int_key_map
{
// The hash words of a never-used and of a deleted bucket; every live word is above both.
constexpr uint32_t kEmptyHashWord = 0;
constexpr uint32_t kDeletedHashWord = 1;
constexpr uint32_t kFirstGrowthCapacity = 64;

// Robert Jenkins' 32-bit integer hash.
constexpr uint32_t JenkinsHash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

constexpr uint32_t StoredHash(int32_t key) { return JenkinsHash(static_cast<uint32_t>(key)) & ~3u; }
constexpr uint32_t FirstBucket(uint32_t storedHash, uint32_t mask) { return (storedHash >> 3) & mask; }
// The word a live bucket holds for a stored hash, and back (the same operation).
constexpr uint32_t HashWord(uint32_t storedHash) { return ~storedHash; }
constexpr uint32_t StoredHashOfWord(uint32_t word) { return ~word; }
constexpr bool IsLiveHashWord(uint32_t word) { return word > kDeletedHashWord; }

struct Bucket
{
    std::atomic<uint32_t> hash;
    std::atomic<int32_t> key;
    std::atomic<void*> value;
};

// The element-type-independent table; IntKeyPointerMap<T> types its values.
class Table
{
public:
    // capacity 0 gives the empty table whose first insertion grows it to 64 buckets; any
    // other capacity is rounded up to a power of two. Rebuilds never go below it.
    Table(MemoryLabel label, uint32_t capacity);
    ~Table();
    Table(const Table&) = delete;
    Table& operator=(const Table&) = delete;

    // Inline: every handle dereference probes here.
    void* Find(int32_t key) const
    {
        const BucketArray* array = m_Array.load(std::memory_order_acquire);
        if (array == nullptr)
            return nullptr;
        const Bucket* buckets = array->Buckets();
        const uint32_t mask = array->mask;
        const uint32_t storedHash = StoredHash(key);
        const uint32_t wanted = HashWord(storedHash);
        uint32_t index = FirstBucket(storedHash, mask);
        for (uint32_t step = 1; step <= mask + 1; ++step)
        {
            const uint32_t word = buckets[index].hash.load(std::memory_order_acquire);
            if (word == kEmptyHashWord)
                return nullptr;
            if (word == wanted && buckets[index].key.load(std::memory_order_relaxed) == key)
                return buckets[index].value.load(std::memory_order_relaxed);
            index = (index + step) & mask;
        }
        return nullptr;
    }
    // A hint that Find(key) comes soon: fetches the key's first bucket.
    void Prefetch(int32_t key) const
    {
        const BucketArray* array = m_Array.load(std::memory_order_acquire);
        if (array != nullptr)
            __builtin_prefetch(array->Buckets() + FirstBucket(StoredHash(key), array->mask));
    }
    // False when the key was already present (the earlier value stays).
    bool Insert(int32_t key, void* value);
    bool Erase(int32_t key);

    uint32_t GetCapacity() const;
    // The runs of buckets a walk visits (those holding a live entry).
    uint32_t GetWalkedRunCount() const;
    uint32_t GetCount() const { return m_Count; }
    uint32_t GetFreeBudget() const { return m_FreeBudget; }
    MemoryLabel GetLabel() const { return m_Label; }

    // Bucket-order walk over live entries; the caller keeps writers out meanwhile. Runs of
    // buckets that hold no live entry are skipped whole (a large table that holds few entries
    // is walked in a fraction of its size).
    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        const BucketArray* array = m_Array.load(std::memory_order_acquire);
        if (array == nullptr)
            return;
        const Bucket* buckets = array->Buckets();
        const uint32_t capacity = array->mask + 1;
        const uint64_t* written = array->WrittenRuns();
        const uint32_t words = WrittenRunWords(capacity);
        for (uint32_t word = 0; word < words; ++word)
        {
            for (uint64_t bits = written[word]; bits != 0; bits &= bits - 1)
            {
                const uint32_t begin = (word * 64 + static_cast<uint32_t>(__builtin_ctzll(bits))) * kBucketsPerWrittenRun;
                const uint32_t end = capacity - begin > kBucketsPerWrittenRun ? begin + kBucketsPerWrittenRun : capacity;
                for (uint32_t i = begin; i < end; ++i)
                {
                    if (!IsLiveHashWord(buckets[i].hash.load(std::memory_order_acquire)))
                        continue;
                    visit(buckets[i].key.load(std::memory_order_relaxed), buckets[i].value.load(std::memory_order_relaxed));
                }
            }
        }
    }

private:
    // One bit for each run of this many buckets: set when a bucket of the run takes an entry,
    // cleared when an erasure leaves the run without a live one (writers only), so that a walk
    // costs the live entries, not every bucket that ever held one: after many objects made and
    // destroyed the table is far larger than its entries.
    static constexpr uint32_t kBucketsPerWrittenRun = 16;
    static constexpr uint32_t kBucketsPerWrittenWord = kBucketsPerWrittenRun * 64;
    static constexpr uint32_t WrittenRunWords(uint32_t capacity) { return (capacity + kBucketsPerWrittenWord - 1) / kBucketsPerWrittenWord; }

    // One allocation: this header, the buckets, then the written-run bits. Readers load the
    // array pointer once, so a bucket index never pairs with another array's mask.
    struct BucketArray
    {
        uint32_t mask;
        BucketArray* retiredNext;
        Bucket* Buckets() { return reinterpret_cast<Bucket*>(this + 1); }
        const Bucket* Buckets() const { return reinterpret_cast<const Bucket*>(this + 1); }
        uint64_t* WrittenRuns() { return reinterpret_cast<uint64_t*>(Buckets() + mask + 1); }
        const uint64_t* WrittenRuns() const { return reinterpret_cast<const uint64_t*>(Buckets() + mask + 1); }
        void MarkWritten(uint32_t index)
        {
            WrittenRuns()[index / kBucketsPerWrittenWord] |= uint64_t(1) << (index / kBucketsPerWrittenRun % 64);
        }
        void ClearWritten(uint32_t index)
        {
            WrittenRuns()[index / kBucketsPerWrittenWord] &= ~(uint64_t(1) << (index / kBucketsPerWrittenRun % 64));
        }
    };
    static_assert(sizeof(BucketArray) % alignof(Bucket) == 0, "buckets follow the header aligned");

    void Rebuild();
    static BucketArray* AllocateArray(MemoryLabel label, uint32_t capacity);

    std::atomic<BucketArray*> m_Array{nullptr};
    uint32_t m_Count = 0;
    uint32_t m_FreeBudget = 0;
    uint32_t m_MinimumCapacity = kFirstGrowthCapacity;
    MemoryLabel m_Label;
    // Arrays replaced by a rebuild, kept for readers that may still probe them.
    BucketArray* m_Retired = nullptr;
};
} // namespace int_key_map

template<class T>
class IntKeyPointerMap
{
public:
    IntKeyPointerMap(MemoryLabel label, uint32_t capacity) : m_Table(label, capacity) {}

    T* Find(int32_t key) const { return static_cast<T*>(m_Table.Find(key)); }
    void Prefetch(int32_t key) const { m_Table.Prefetch(key); }
    bool Insert(int32_t key, T* value) { return m_Table.Insert(key, value); }
    bool Erase(int32_t key) { return m_Table.Erase(key); }
    uint32_t GetCapacity() const { return m_Table.GetCapacity(); }
    uint32_t GetWalkedRunCount() const { return m_Table.GetWalkedRunCount(); }
    uint32_t GetCount() const { return m_Table.GetCount(); }
    uint32_t GetFreeBudget() const { return m_Table.GetFreeBudget(); }

    template<class Visit>
    void ForEach(Visit&& visit) const
    {
        m_Table.ForEach([&](int32_t key, void* value) { visit(key, static_cast<T*>(value)); });
    }

private:
    int_key_map::Table m_Table;
};
} // namespace morix
