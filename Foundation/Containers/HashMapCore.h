#pragma once
// HashMapCore: the open-addressing table behind IntHashMap and StringHashMap. Entries live
// directly in one bucket array of a power-of-two size; each bucket starts with a hash word:
// the key's 32-bit hash with its two low bits cleared, 0xFFFFFFFF for a never-used bucket
// or 0xFFFFFFFE for a deleted one (values a cleared hash can never take). Lookups walk the
// triangular probe sequence h, h + 1, h + 3, h + 6, ... (which visits every bucket of a
// power-of-two array), compare hash words before keys, pass deleted buckets and stop at
// the first never-used one.
//
// The load, counting deleted buckets, stays at most two thirds of the buckets: "free
// slots" counts the insertions into never-used buckets left before the table must be
// rebuilt. A rebuild doubles the array (64 buckets the first time) unless deleted buckets
// outnumber live entries, in which case the array is rebuilt at the same size, so that
// insert/erase churn cannot make the table grow without bound.
//
// The key policy supplies `static uint32_t Hash(const Lookup&)` and
// `static bool Equal(const Key&, const Lookup&)` for every lookup type it accepts, and
// `static void ConstructKey(void* where, const Lookup&, MemoryLabel)`. Keys and values are
// constructed only in live buckets.
//
// A map belongs to one thread at a time. Iterators and element references stay valid until
// the next insertion that rebuilds the table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace hash_map_detail
{
constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
constexpr uint32_t kHashWordMask = ~3u;
constexpr uint32_t kFirstBucketCount = 64;

// The largest load the table accepts for a bucket count: floor(2n / 3).
constexpr uint32_t LoadLimit(uint32_t bucketCount) { return static_cast<uint32_t>((uint64_t(bucketCount) * 2) / 3); }
} // namespace hash_map_detail

template<class Key, class Value>
struct HashMapBucket
{
    uint32_t hash;
    alignas(Key) unsigned char keyStorage[sizeof(Key)];
    alignas(Value) unsigned char valueStorage[sizeof(Value)];

    Key& key() { return *std::launder(reinterpret_cast<Key*>(keyStorage)); }
    const Key& key() const { return *std::launder(reinterpret_cast<const Key*>(keyStorage)); }
    Value& value() { return *std::launder(reinterpret_cast<Value*>(valueStorage)); }
    const Value& value() const { return *std::launder(reinterpret_cast<const Value*>(valueStorage)); }
    bool IsLive() const { return hash < hash_map_detail::kDeletedHash; }
};

template<class Key, class Value, class KeyPolicy>
class HashMapCore
{
public:
    using Bucket = HashMapBucket<Key, Value>;

    // Positions are byte-like offsets: a bucket's position is its index times kPositionStep,
    // so that the mask, (bucket count - 1) x kPositionStep, keeps the cleared low bits of a
    // hash word and the probe step grows by kPositionStep each time.
    static constexpr uint32_t kPositionStep = (sizeof(Bucket) % 8 == 0) ? 8 : 4;
    static_assert(sizeof(Bucket) % kPositionStep == 0, "bucket size must be a multiple of the position step");
    static constexpr uint32_t kBytesPerPosition = static_cast<uint32_t>(sizeof(Bucket) / kPositionStep);
    static constexpr uint32_t kMaxBucketCount = 1u << 28;

    template<class BucketType>
    class IteratorBase
    {
    public:
        IteratorBase() = default;
        IteratorBase(BucketType* bucket, BucketType* end) : m_Bucket(bucket), m_End(end) {}
        BucketType& operator*() const { return *m_Bucket; }
        BucketType* operator->() const { return m_Bucket; }
        IteratorBase& operator++()
        {
            ++m_Bucket;
            SkipUnused();
            return *this;
        }
        bool operator==(const IteratorBase& other) const { return m_Bucket == other.m_Bucket; }
        bool operator!=(const IteratorBase& other) const { return m_Bucket != other.m_Bucket; }
        void SkipUnused()
        {
            while (m_Bucket != m_End && !m_Bucket->IsLive())
                ++m_Bucket;
        }
        BucketType* GetBucket() const { return m_Bucket; }

    private:
        BucketType* m_Bucket = nullptr;
        BucketType* m_End = nullptr;
    };
    using iterator = IteratorBase<Bucket>;
    using const_iterator = IteratorBase<const Bucket>;

    explicit HashMapCore(MemoryLabel label) : m_Buckets(SharedEmptyBuckets()), m_Mask(0), m_Count(0), m_FreeSlots(0), m_Label(label) {}
    HashMapCore(const HashMapCore&) = delete;
    HashMapCore& operator=(const HashMapCore&) = delete;
    HashMapCore(HashMapCore&& other) noexcept
        : m_Buckets(other.m_Buckets)
        , m_Mask(other.m_Mask)
        , m_Count(other.m_Count)
        , m_FreeSlots(other.m_FreeSlots)
        , m_Label(other.m_Label)
    {
        other.ForgetStorage();
    }
    HashMapCore& operator=(HashMapCore&& other) noexcept
    {
        if (this != &other)
        {
            ReleaseStorage();
            m_Buckets = other.m_Buckets;
            m_Mask = other.m_Mask;
            m_Count = other.m_Count;
            m_FreeSlots = other.m_FreeSlots;
            m_Label = other.m_Label;
            other.ForgetStorage();
        }
        return *this;
    }
    ~HashMapCore() { ReleaseStorage(); }

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    // 0 while the map still uses the shared empty array.
    uint32_t bucket_count() const { return IsSharedEmpty() ? 0 : m_Mask / kPositionStep + 1; }
    uint32_t free_slots() const { return m_FreeSlots; }
    uint32_t mask() const { return m_Mask; }
    MemoryLabel GetLabel() const { return m_Label; }

    iterator begin()
    {
        iterator it(m_Buckets, EndBucket());
        it.SkipUnused();
        return it;
    }
    iterator end() { return iterator(EndBucket(), EndBucket()); }
    const_iterator begin() const
    {
        const_iterator it(m_Buckets, EndBucket());
        it.SkipUnused();
        return it;
    }
    const_iterator end() const { return const_iterator(EndBucket(), EndBucket()); }

    template<class Lookup>
    iterator find(const Lookup& key)
    {
        return iterator(FindBucket(key, HashWord(key)), EndBucket());
    }
    template<class Lookup>
    const_iterator find(const Lookup& key) const
    {
        return const_iterator(const_cast<HashMapCore*>(this)->FindBucket(key, HashWord(key)), EndBucket());
    }
    template<class Lookup>
    bool contains(const Lookup& key) const
    {
        return const_cast<HashMapCore*>(this)->FindBucket(key, HashWord(key)) != EndBucket();
    }

    // Adds the entry when the key is absent; an existing entry is left unchanged. The
    // answer is the key's bucket and whether it was added; end() with false when the table
    // could not make room.
    template<class Lookup>
    std::pair<iterator, bool> insert(const Lookup& key, const Value& value)
    {
        if (m_FreeSlots == 0) [[unlikely]]
        {
            // The arguments may live in the buckets that the rebuild is about to move.
            const Value valueCopy(value);
            return InsertAfterMakingRoom(key, [&](void* where) { ::new (where) Value(valueCopy); });
        }
        return InsertWith(key, HashWord(key), [&](void* where) { ::new (where) Value(value); });
    }

    // The key's value, inserted value-initialised when absent. When the table cannot make
    // room the error is logged and a per-thread spare value stands in.
    template<class Lookup>
    Value& FindOrInsert(const Lookup& key)
    {
        std::pair<iterator, bool> result;
        if (m_FreeSlots == 0) [[unlikely]]
            result = InsertAfterMakingRoom(key, [](void* where) { ::new (where) Value(); });
        else
            result = InsertWith(key, HashWord(key), [](void* where) { ::new (where) Value(); });
        if (result.first == end()) [[unlikely]]
            return SpareValue();
        return result.first->value();
    }

    // Destroys the entry and marks its bucket deleted; the bucket stays used until the next
    // rebuild. An absent key changes nothing.
    template<class Lookup>
    bool erase(const Lookup& key)
    {
        Bucket* bucket = FindBucket(key, HashWord(key));
        if (bucket == EndBucket())
            return false;
        EraseBucket(bucket);
        return true;
    }
    void erase(iterator where)
    {
        Bucket* bucket = where.GetBucket();
        if (bucket < m_Buckets || bucket >= EndBucket() || !bucket->IsLive())
        {
            MORIX_LOG_ERROR("Hash map erase: the position holds no entry");
            return;
        }
        EraseBucket(bucket);
    }

    // Destroys every entry and keeps the bucket array.
    void clear()
    {
        if (IsSharedEmpty())
            return;
        const uint32_t bucketCount = bucket_count();
        for (uint32_t i = 0; i < bucketCount; ++i)
        {
            if (m_Buckets[i].IsLive())
                DestroyEntry(m_Buckets[i]);
            m_Buckets[i].hash = hash_map_detail::kEmptyHash;
        }
        m_Count = 0;
        m_FreeSlots = hash_map_detail::LoadLimit(bucketCount);
    }

    // Room for count live entries with no rebuild on the way: one rebuild now, to the
    // smallest power of two (64 at least) whose load limit holds them, when the free slots
    // left do not. False, with the map unchanged, when the array cannot be had.
    bool reserve(size_t count)
    {
        if (!IsSharedEmpty() && m_Count + m_FreeSlots >= count)
            return true;
        uint64_t bucketCount = hash_map_detail::kFirstBucketCount;
        while (bucketCount < kMaxBucketCount && hash_map_detail::LoadLimit(static_cast<uint32_t>(bucketCount)) < count)
            bucketCount *= 2;
        if (hash_map_detail::LoadLimit(static_cast<uint32_t>(bucketCount)) < count)
        {
            MORIX_LOG_ERROR("Hash map cannot hold %zu entries", count);
            return false;
        }
        return Rebuild(static_cast<uint32_t>(bucketCount));
    }

    // Doubles the bucket array (64 buckets from the shared empty one) and drops deleted
    // buckets. False, with the map unchanged, when the array cannot be had.
    bool Grow()
    {
        if (IsSharedEmpty())
            return Rebuild(hash_map_detail::kFirstBucketCount);
        const uint32_t bucketCount = bucket_count();
        if (bucketCount >= kMaxBucketCount)
        {
            MORIX_LOG_ERROR("Hash map cannot grow beyond %u buckets", kMaxBucketCount);
            return false;
        }
        return Rebuild(bucketCount * 2);
    }

private:
    static Bucket* SharedEmptyBuckets()
    {
        // One never-used bucket, so that a lookup in a map that never held anything stops
        // at once; nothing is ever written to it (an empty map has no free slots).
        static constinit const Bucket kSharedEmpty{hash_map_detail::kEmptyHash, {}, {}};
        return const_cast<Bucket*>(&kSharedEmpty);
    }
    bool IsSharedEmpty() const { return m_Buckets == SharedEmptyBuckets(); }
    Bucket* BucketAt(uint32_t position) const
    {
        return reinterpret_cast<Bucket*>(reinterpret_cast<unsigned char*>(m_Buckets) + size_t(position) * kBytesPerPosition);
    }
    Bucket* EndBucket() const { return BucketAt(m_Mask) + 1; }

    template<class Lookup>
    static uint32_t HashWord(const Lookup& key)
    {
        return KeyPolicy::Hash(key) & hash_map_detail::kHashWordMask;
    }

    template<class Lookup>
    Bucket* FindBucket(const Lookup& key, uint32_t hash)
    {
        uint32_t position = hash & m_Mask;
        for (uint32_t step = kPositionStep;; step += kPositionStep)
        {
            Bucket* bucket = BucketAt(position);
            const uint32_t stored = bucket->hash;
            // One branch per probe on the common path: most probes end the search.
            if ((stored == hash) | (stored == hash_map_detail::kEmptyHash))
            {
                if (stored != hash)
                    return EndBucket();
                if (KeyPolicy::Equal(bucket->key(), key))
                    return bucket;
            }
            position = (position + step) & m_Mask;
        }
    }

    template<class Lookup, class MakeValue>
    std::pair<iterator, bool> InsertWith(const Lookup& key, uint32_t hash, MakeValue&& makeValue)
    {
        Bucket* firstDeleted = nullptr;
        uint32_t position = hash & m_Mask;
        for (uint32_t step = kPositionStep;; step += kPositionStep)
        {
            Bucket* bucket = BucketAt(position);
            if (bucket->hash == hash && KeyPolicy::Equal(bucket->key(), key))
                return {iterator(bucket, EndBucket()), false};
            if (bucket->hash == hash_map_detail::kEmptyHash)
            {
                Bucket* target = bucket;
                if (firstDeleted != nullptr)
                    target = firstDeleted;
                else
                    --m_FreeSlots;
                KeyPolicy::ConstructKey(target->keyStorage, key, m_Label);
                makeValue(static_cast<void*>(target->valueStorage));
                target->hash = hash;
                ++m_Count;
                return {iterator(target, EndBucket()), true};
            }
            if (bucket->hash == hash_map_detail::kDeletedHash && firstDeleted == nullptr)
                firstDeleted = bucket;
            position = (position + step) & m_Mask;
        }
    }

    template<class Lookup, class MakeValue>
    std::pair<iterator, bool> InsertAfterMakingRoom(const Lookup& key, MakeValue&& makeValue)
    {
        const uint32_t hash = HashWord(key);
        // A present key needs no room, and the rebuild must not move the caller's key away.
        Bucket* present = FindBucket(key, hash);
        if (present != EndBucket())
            return {iterator(present, EndBucket()), false};
        alignas(Key) unsigned char keyCopy[sizeof(Key)];
        KeyPolicy::ConstructKey(keyCopy, key, m_Label);
        Key& ownKey = *std::launder(reinterpret_cast<Key*>(keyCopy));
        std::pair<iterator, bool> result{end(), false};
        if (MakeRoom())
            result = InsertWith(ownKey, hash, makeValue);
        ownKey.~Key();
        return result;
    }

    // Called when no free slot is left: doubles the array, or rebuilds it at the same size
    // when deleted buckets outnumber live entries.
    bool MakeRoom()
    {
        if (!IsSharedEmpty())
        {
            const uint32_t bucketCount = bucket_count();
            const uint32_t used = hash_map_detail::LoadLimit(bucketCount) - m_FreeSlots;
            const uint32_t deleted = used - m_Count;
            if (deleted > m_Count)
                return Rebuild(bucketCount);
        }
        return Grow();
    }

    bool Rebuild(uint32_t newBucketCount)
    {
        Bucket* newBuckets = static_cast<Bucket*>(
            MORIX_MALLOC_MAY_FAIL(m_Label, size_t(newBucketCount) * sizeof(Bucket), alignof(Bucket) < 4 ? 4 : alignof(Bucket)));
        if (newBuckets == nullptr)
        {
            MORIX_LOG_ERROR("Hash map could not allocate %u buckets", newBucketCount);
            return false;
        }
        for (uint32_t i = 0; i < newBucketCount; ++i)
            newBuckets[i].hash = hash_map_detail::kEmptyHash;
        const uint32_t newMask = (newBucketCount - 1) * kPositionStep;
        if (!IsSharedEmpty())
        {
            const uint32_t oldBucketCount = bucket_count();
            for (uint32_t i = 0; i < oldBucketCount; ++i)
            {
                Bucket& source = m_Buckets[i];
                if (!source.IsLive())
                    continue;
                uint32_t position = source.hash & newMask;
                for (uint32_t step = kPositionStep;; step += kPositionStep)
                {
                    Bucket* target =
                        reinterpret_cast<Bucket*>(reinterpret_cast<unsigned char*>(newBuckets) + size_t(position) * kBytesPerPosition);
                    if (target->hash == hash_map_detail::kEmptyHash)
                    {
                        RelocateEntry(*target, source);
                        break;
                    }
                    position = (position + step) & newMask;
                }
            }
            MORIX_FREE(m_Label, m_Buckets);
        }
        m_Buckets = newBuckets;
        m_Mask = newMask;
        m_FreeSlots = hash_map_detail::LoadLimit(newBucketCount) - m_Count;
        return true;
    }

    static void RelocateEntry(Bucket& target, Bucket& source)
    {
        if constexpr (kIsTriviallyRelocatable<Key> && kIsTriviallyRelocatable<Value>)
            std::memcpy(static_cast<void*>(&target), static_cast<const void*>(&source), sizeof(Bucket));
        else
        {
            target.hash = source.hash;
            ::new (static_cast<void*>(target.keyStorage)) Key(std::move(source.key()));
            ::new (static_cast<void*>(target.valueStorage)) Value(std::move(source.value()));
            DestroyEntry(source);
        }
    }
    static void DestroyEntry(Bucket& bucket)
    {
        if constexpr (!std::is_trivially_destructible_v<Key>)
            bucket.key().~Key();
        if constexpr (!std::is_trivially_destructible_v<Value>)
            bucket.value().~Value();
    }
    void EraseBucket(Bucket* bucket)
    {
        DestroyEntry(*bucket);
        bucket->hash = hash_map_detail::kDeletedHash;
        --m_Count;
    }

    void ReleaseStorage()
    {
        if (IsSharedEmpty())
            return;
        clear();
        MORIX_FREE(m_Label, m_Buckets);
        ForgetStorage();
    }
    void ForgetStorage()
    {
        m_Buckets = SharedEmptyBuckets();
        m_Mask = 0;
        m_Count = 0;
        m_FreeSlots = 0;
    }

    static Value& SpareValue()
    {
        thread_local Value spare;
        spare = Value();
        return spare;
    }

    Bucket* m_Buckets;
    uint32_t m_Mask;
    uint32_t m_Count;
    uint32_t m_FreeSlots;
    MemoryLabel m_Label;
};
} // namespace morix
