#pragma once
// HashMap128: 128-bit keys with a value each, kept as a flat array that is sorted by key (first
// word, then second, unsigned) and freed of equal keys lazily, the first time an operation
// needs the order (one entry of equal keys survives, which one is not defined), with a digest
// over the keys alone computed as HashSet128's, so a map and a set of the same keys agree. The
// realtime-GI manager keeps its lights (value: the light's instance ID) and its live systems
// and probe sets (value: the GUID) in it.
//
// Threads: whoever owns the map.

#include <algorithm>
#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Runtime/GI/Enlighten/HashSet128.h"

namespace morix
{
template<class Value>
struct HashMap128Entry
{
    Hash128 key;
    Value value;
};

// What turns one map into another: the entries to add and those to remove, each ascending.
template<class Value>
struct HashMap128Difference
{
    explicit HashMap128Difference(MemoryLabel label = kMemTempAlloc) : added(label), removed(label) {}
    dynamic_array<HashMap128Entry<Value>> added;
    dynamic_array<HashMap128Entry<Value>> removed;
    size_t GetTotalCount() const { return added.size() + removed.size(); }
};

template<class Value>
class HashMap128
{
public:
    using Entry = HashMap128Entry<Value>;

    explicit HashMap128(MemoryLabel label = kMemDefault) : m_Entries(label) {}

    void Append(const Hash128& key, const Value& value)
    {
        m_Entries.push_back(Entry{key, value});
        m_Unsorted = true;
        m_DigestStale = true;
    }

    void Normalise()
    {
        if (!m_Unsorted)
            return;
        std::sort(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
        Entry* end = std::unique(m_Entries.begin(), m_Entries.end(), [](const Entry& a, const Entry& b) { return a.key == b.key; });
        m_Entries.resize_uninitialized(size_t(end - m_Entries.begin()));
        m_Unsorted = false;
    }

    const Hash128& GetDigest()
    {
        if (m_DigestStale)
        {
            Normalise();
            Hash128 seeds;
            for (const Entry& entry : m_Entries)
                SpookyHash128(&entry.key, sizeof(entry.key), seeds);
            m_Digest = seeds;
            m_DigestStale = false;
        }
        return m_Digest;
    }

    Entry* Find(const Hash128& key)
    {
        Entry* found = LowerBound(key);
        return found != m_Entries.end() && found->key == key ? found : nullptr;
    }

    // The last entry moves into the removed one's place; an absent key changes nothing.
    void Remove(const Hash128& key)
    {
        Entry* found = Find(key);
        if (found == nullptr)
            return;
        *found = m_Entries.back();
        m_Entries.pop_back();
        m_Unsorted = true;
        m_DigestStale = true;
    }

    // Each found entry, from the highest index down, takes the last entry in its place.
    void RemoveKeys(const Hash128* keys, size_t count)
    {
        Normalise();
        dynamic_array<size_t> indices(kMemTempAlloc);
        for (size_t i = 0; i < count; ++i)
            if (Entry* found = Find(keys[i]))
                indices.push_back(size_t(found - m_Entries.begin()));
        std::sort(indices.begin(), indices.end());
        for (size_t i = indices.size(); i-- > 0;)
        {
            m_Entries[indices[i]] = m_Entries.back();
            m_Entries.pop_back();
        }
        m_Unsorted = true;
        m_DigestStale = true;
    }

    // The entries wanted has and this map lacks (added, with wanted's values) and those this map
    // has and wanted lacks (removed); equal keys count as the same whatever their values. The
    // number of both; nothing when the digests agree.
    size_t Difference(HashMap128& wanted, HashMap128Difference<Value>& out)
    {
        if (GetDigest() == wanted.GetDigest())
            return 0;
        return Walk(
            wanted.Entries(), [](const Entry& entry) { return entry; }, out);
    }
    // The same against a set: added entries carry the key alone (a default value).
    size_t Difference(HashSet128& wanted, HashMap128Difference<Value>& out)
    {
        if (GetDigest() == wanted.GetDigest())
            return 0;
        return Walk(
            wanted.GetHashes(), [](const Hash128& key) { return Entry{key, Value()}; }, out);
    }

    const dynamic_array<Entry>& Entries()
    {
        Normalise();
        return m_Entries;
    }
    size_t Size()
    {
        Normalise();
        return m_Entries.size();
    }
    bool Empty() const { return m_Entries.empty(); }
    void Clear()
    {
        m_Entries.ReleaseStorage();
        m_Unsorted = false;
        m_DigestStale = true;
    }
    // The entries as they lie, without normalising (tests look at the order removals leave).
    const dynamic_array<Entry>& RawEntries() const { return m_Entries; }

private:
    Entry* LowerBound(const Hash128& key)
    {
        Normalise();
        return std::lower_bound(m_Entries.begin(), m_Entries.end(), key, [](const Entry& entry, const Hash128& k) { return entry.key < k; });
    }

    template<class Wanted, class MakeEntry>
    size_t Walk(const Wanted& wanted, MakeEntry makeEntry, HashMap128Difference<Value>& out)
    {
        Normalise();
        size_t i = 0, j = 0;
        while (i < m_Entries.size() || j < wanted.size())
        {
            if (j == wanted.size())
                out.removed.push_back(m_Entries[i++]);
            else
            {
                const Entry candidate = makeEntry(wanted[j]);
                if (i == m_Entries.size() || candidate.key < m_Entries[i].key)
                    out.added.push_back(candidate), ++j;
                else if (m_Entries[i].key < candidate.key)
                    out.removed.push_back(m_Entries[i++]);
                else
                    ++i, ++j;
            }
        }
        return out.GetTotalCount();
    }

    dynamic_array<Entry> m_Entries;
    Hash128 m_Digest;
    bool m_Unsorted = false;
    bool m_DigestStale = false;
};
} // namespace morix
