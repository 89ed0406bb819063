/*
 * Numbers distinct curve targets with a hash table that stores pointers to the names, not copies.
 * An insertion first makes room, then probes for an equal key, and only on a miss fills a slot and
 * hands out the next index. Lookup and removal share the same probe, which relies on a
 * power-of-two bucket count and on at least one empty slot. Growing moves entries to new slots but
 * never changes their indices.
 */
#include "Modules/Animation/Legacy/CurveKeyMap.h"

#include <cstring>

#include <xxhash.h>

#include "Modules/Animation/Records/BoundClassIDs.h"

namespace morix
{
namespace
{
// A hash of 0xFFFFFFFF is stored as 0xFFFFFFFC, below both markers. Hashes that differ only in
// these two bits share a stored value, so equality still compares the full hash.
constexpr uint32_t kStoredHashMask = ~3u;

uint32_t HashText(const char* text)
{
    const char* characters = text != nullptr ? text : "";
    return static_cast<uint32_t>(XXH32(characters, std::strlen(characters), CurveBindingKey::kHashSeed));
}

// Null equals "" here just as HashText hashes both alike; if the two disagreed, equal keys could
// have different hashes.
bool SameText(const char* a, const char* b) { return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0; }
} // namespace

// Class and script stay out of the hash, so the same path and attribute on two classes share a
// probe path and are told apart by Equal.
uint32_t CurveBindingKey::ComputeHash(const CurveBindingKey& key)
{
    // The Transform class ID is mixed in for every key whatever its class.
    const uint32_t hash = HashText(key.path) ^ static_cast<uint32_t>(kTransformClassID) ^ HashText(key.attribute);
    return hash <= 1 ? 2 : hash;
}

bool CurveBindingKey::Equal(const CurveBindingKey& a, const CurveBindingKey& b)
{
    return a.hash == b.hash && a.classType == b.classType && a.script == b.script && SameText(a.path, b.path) &&
           SameText(a.attribute, b.attribute);
}

CurveBindingKey MakeCurveBindingKey(const char* path, const TypeRecord* classType, const char* attribute, MonoScript* script,
                                    uint32_t& cachedHash)
{
    CurveBindingKey key{path, classType, attribute, script, cachedHash};
    // A nonzero cache is taken as it is, so whoever changes a curve's path or attribute must set
    // the cache back to 0.
    if (key.hash == 0)
        cachedHash = key.hash = CurveBindingKey::ComputeHash(key);
    return key;
}

CurveKeyMap::CurveKeyMap() : m_Buckets(kMemAnimation) {}

CurveBindingKey CurveKeyMap::KeyOf(const Entry& entry)
{
    return CurveBindingKey{entry.path, entry.classType, entry.attribute, entry.script, entry.fullHash};
}

int64_t CurveKeyMap::Probe(const CurveBindingKey& key, uint32_t stored, int64_t& firstFree) const
{
    firstFree = -1;
    const uint32_t mask = GetBucketCount() - 1;
    // The low three bits do not choose the slot. With 64 buckets, hash 0x208 gives 65 and so slot
    // 1, then 2, 4 and 7 as the step grows.
    uint32_t slot = (key.hash >> 3) & mask;
    // A table with no empty slot left is grown before any probe, so the walk ends; the bound
    // keeps a broken invariant from spinning.
    for (uint32_t step = 1; step <= GetBucketCount(); ++step)
    {
        const Entry& entry = m_Buckets[slot];
        if (entry.storedHash == kEmpty)
        {
            if (firstFree < 0)
                firstFree = slot;
            return -1;
        }
        // A deleted slot does not end the walk, since an equal key may lie beyond it; it is only
        // remembered for reuse.
        if (entry.storedHash == kDeleted)
        {
            if (firstFree < 0)
                firstFree = slot;
        }
        else if (entry.storedHash == stored && CurveBindingKey::Equal(KeyOf(entry), key))
            return slot;
        slot = (slot + step) & mask;
    }
    return -1;
}

int32_t CurveKeyMap::FindOrInsert(const CurveBindingKey& key)
{
    // Growth comes before the probe because it moves entries and would make a found slot stale. A
    // new or cleared map has no free room and gets its first buckets here.
    if (m_FreeCount == 0)
        Rehash(m_Buckets.empty() ? kInitialBuckets : GetBucketCount() * 2);
    const uint32_t stored = key.hash & kStoredHashMask;
    int64_t freeSlot = -1;
    const int64_t found = Probe(key, stored, freeSlot);
    if (found >= 0)
        return m_Buckets[size_t(found)].index;
    if (freeSlot < 0)
        return -1;
    Entry& entry = m_Buckets[size_t(freeSlot)];
    // Only an empty slot uses up free room: a deleted one was counted off when it was filled.
    if (entry.storedHash == kEmpty)
        --m_FreeCount;
    entry = Entry{stored, key.path, key.classType, key.attribute, key.script, key.hash, static_cast<int32_t>(m_NextIndex)};
    ++m_NextIndex;
    ++m_EntryCount;
    return entry.index;
}

int32_t CurveKeyMap::Find(const CurveBindingKey& key) const
{
    if (m_Buckets.empty())
        return -1;
    int64_t freeSlot = -1;
    const int64_t found = Probe(key, key.hash & kStoredHashMask, freeSlot);
    return found >= 0 ? m_Buckets[size_t(found)].index : -1;
}

bool CurveKeyMap::Erase(const CurveBindingKey& key)
{
    if (m_Buckets.empty())
        return false;
    int64_t freeSlot = -1;
    const int64_t found = Probe(key, key.hash & kStoredHashMask, freeSlot);
    if (found < 0)
        return false;
    // Marking it empty instead would cut the probe path to keys stored beyond it. The free count
    // stays, as the slot is still not empty.
    m_Buckets[size_t(found)].storedHash = kDeleted;
    --m_EntryCount;
    return true;
}

void CurveKeyMap::Reserve()
{
    if (GetBucketCount() < kReservedBuckets)
        Rehash(kReservedBuckets);
}

// Numbering starts again at 0, so arrays indexed by earlier results no longer match.
void CurveKeyMap::Clear()
{
    m_Buckets.clear();
    m_EntryCount = 0;
    m_FreeCount = 0;
    m_NextIndex = 0;
}

void CurveKeyMap::Rehash(uint32_t bucketCount)
{
    dynamic_array<Entry> old(kMemAnimation);
    old.swap(m_Buckets);
    m_Buckets.resize_initialized(bucketCount, Entry{kEmpty, nullptr, nullptr, nullptr, nullptr, 0, -1}, true);
    const uint32_t mask = bucketCount - 1;
    for (const Entry& entry : old)
    {
        if (!entry.IsLive())
            continue;
        uint32_t slot = (entry.fullHash >> 3) & mask;
        // No keys are compared: the old entries are distinct and the new table holds no deleted
        // slots.
        for (uint32_t step = 1; m_Buckets[slot].storedHash != kEmpty; ++step)
            slot = (slot + step) & mask;
        m_Buckets[slot] = entry;
    }
    // Filling stops at two thirds: 64 buckets take 42 entries, and the next insertion call doubles
    // the table to 128, which leaves 85 - 42 = 43 free.
    m_FreeCount = bucketCount * 2 / 3 - m_EntryCount;
}
} // namespace morix
