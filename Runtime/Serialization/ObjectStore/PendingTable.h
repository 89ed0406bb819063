#pragma once
// PendingTable: the object store's objects in flight, keyed by instance ID. An object enters
// when it is produced for reading (not yet in the instance-ID map) and leaves when it is
// integrated (registered and awoken) or handed to an awake queue.
//
// Open addressing over buckets {stored hash, key, entry}: the stored hash is the Jenkins
// hash of the ID with its two low bits cleared; 0xFFFFFFFF marks an empty bucket and
// 0xFFFFFFFE a deleted one. Probing starts at (stored hash >> 4) & mask and the k-th further
// probe advances by k. A table without buckets grows to 64 on its first insertion, then is
// rebuilt whenever the free count (never-used buckets that may still be filled) is spent:
// at twice the size, or at the same size when deleted buckets outnumber live entries, so
// that the load-and-integrate churn of a long run (every object a new ID) cannot make the
// table grow without bound.
//
// Entry pointers stay valid until the next insertion or Clear; look an entry up again after
// either. Threads: the owner serialises every call (the store's pending mutex).

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class TypeTree;

struct PendingEntry
{
    InstanceID instanceID = 0;
    // The stored tree the object was read with, owned by its file; null when none.
    const TypeTree* typeTree = nullptr;
    Object* object = nullptr;
    bool readWithTypeTree = false;
    // Reading has finished and AwakeOnLoadingThread has run.
    bool read = false;
    // Somebody asked for the object; unrequested ones were produced so that a reference
    // could be filled in, and are read later in file order.
    bool requested = false;
};

class PendingTable
{
public:
    static constexpr uint32_t kEmptyHash = 0xFFFFFFFFu;
    static constexpr uint32_t kDeletedHash = 0xFFFFFFFEu;
    static constexpr uint32_t kFirstBucketCount = 64;

    explicit PendingTable(MemoryLabel label);
    ~PendingTable();
    PendingTable(const PendingTable&) = delete;
    PendingTable& operator=(const PendingTable&) = delete;

    PendingEntry* Find(InstanceID instanceID);
    // Inserts the entry under its instance ID; an ID already present keeps its entry, which
    // is returned.
    PendingEntry* Insert(const PendingEntry& entry);
    // Rebuilds once, from the size a rebuild would take and doubling from there as often as
    // needed, so that the next count insertions of new IDs need no further growth: a bulk load
    // re-inserts nothing on the way.
    void Reserve(uint32_t count);
    // False when the ID is not present.
    bool Erase(InstanceID instanceID);
    // Frees the buckets; the table becomes the empty table.
    void Clear();

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    uint32_t GetBucketCount() const { return m_Buckets != nullptr ? m_Mask + 1 : 0; }
    uint32_t GetFreeCount() const { return m_FreeCount; }

    // Visits live entries in bucket order. The callback must not insert or erase.
    template<class Function>
    void ForEach(Function function)
    {
        if (m_Buckets == nullptr)
            return;
        for (uint32_t i = 0; i <= m_Mask; ++i)
            if (m_Buckets[i].hash < kDeletedHash)
                function(m_Buckets[i].entry);
    }

    static uint32_t StoredHash(InstanceID instanceID);

private:
    struct Bucket
    {
        uint32_t hash;
        InstanceID key;
        PendingEntry entry;
    };

    // The size the next rebuild starts from: the same when deleted buckets outnumber live
    // entries, else twice the size (64 for a table without buckets).
    uint64_t RebuildBucketCount() const;
    void Grow();
    void GrowTo(uint32_t bucketCount);
    Bucket* FindBucket(InstanceID instanceID, uint32_t storedHash);

    Bucket* m_Buckets = nullptr;
    uint32_t m_Mask = 0;
    uint32_t m_Count = 0;
    uint32_t m_FreeCount = 0;
    MemoryLabel m_Label;
};
} // namespace morix
