#pragma once
// HashSet128: a set of 128-bit hashes kept as a flat array, sorted (first word, then second,
// unsigned) and freed of duplicates lazily, the first time an operation needs the order, with
// a digest of its contents: SpookyHash128 chained over the elements in order from the seeds
// (0, 0), (0, 0) for an empty set. Comparing two sets' digests tells in one step whether they
// hold the same hashes.
//
// Threads: whoever owns the set.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"

namespace morix
{
class HashSet128;

// What turns one set into another: the hashes to add and those to remove, each ascending.
struct HashSet128Difference
{
    explicit HashSet128Difference(MemoryLabel label = kMemTempAlloc) : toAdd(label), toRemove(label) {}
    dynamic_array<Hash128> toAdd;
    dynamic_array<Hash128> toRemove;
    size_t GetTotalCount() const { return toAdd.size() + toRemove.size(); }
};

class HashSet128
{
public:
    explicit HashSet128(MemoryLabel label = kMemDefault) : m_Hashes(label) {}

    void Insert(const Hash128& hash);
    // Moves the last element into the removed one's place; an absent hash changes nothing.
    void Remove(const Hash128& hash);
    bool Contains(const Hash128& hash);
    const Hash128& GetDigest();
    // The hashes in order, without duplicates.
    const dynamic_array<Hash128>& GetHashes();
    size_t Size();
    bool Empty() const { return m_Hashes.empty(); }
    // Empties the set and frees its storage.
    void Clear();
    // Sorts and drops duplicates when the set is out of order.
    void Normalise();

    // The hashes of to that from lacks (to add) and those of from that to lacks (to remove),
    // one merge walk over both sets.
    static void Difference(HashSet128& from, HashSet128& to, HashSet128Difference& result);

private:
    dynamic_array<Hash128> m_Hashes;
    Hash128 m_Digest;
    bool m_Unsorted = false;
    bool m_DigestStale = false;
};
} // namespace morix
