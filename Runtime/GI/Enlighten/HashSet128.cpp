/*
 * Inserts append and raise two flags; sorting is put off until a lookup, a removal, a size, a
 * digest or a difference needs it, so a run of inserts costs one sort. Normalise is the shared
 * step that restores the order, and for that reason even the reading methods are not const. The
 * digest has a flag of its own, since sorting changes the array but not the contents of the set.
 */
#include "Runtime/GI/Enlighten/HashSet128.h"

#include <algorithm>

namespace morix
{
void HashSet128::Insert(const Hash128& hash)
{
    m_Hashes.push_back(hash);
    m_Unsorted = true;
    m_DigestStale = true;
}

void HashSet128::Normalise()
{
    if (!m_Unsorted)
        return;
    std::sort(m_Hashes.begin(), m_Hashes.end());
    m_Hashes.resize_uninitialized(size_t(std::unique(m_Hashes.begin(), m_Hashes.end()) - m_Hashes.begin()));
    m_Unsorted = false;
}

void HashSet128::Remove(const Hash128& hash)
{
    Normalise();
    Hash128* found = std::lower_bound(m_Hashes.begin(), m_Hashes.end(), hash);
    if (found == m_Hashes.end() || !(*found == hash))
        return;
    *found = m_Hashes.back();
    m_Hashes.pop_back();
    // The element moved into the gap breaks the order, so the next read has to sort again.
    m_Unsorted = true;
    m_DigestStale = true;
}

bool HashSet128::Contains(const Hash128& hash)
{
    Normalise();
    return std::binary_search(m_Hashes.begin(), m_Hashes.end(), hash);
}

const Hash128& HashSet128::GetDigest()
{
    if (m_DigestStale)
    {
        Normalise();
        Hash128 seeds;
        for (const Hash128& hash : m_Hashes)
            SpookyHash128(&hash, sizeof(hash), seeds);
        m_Digest = seeds;
        m_DigestStale = false;
    }
    return m_Digest;
}

const dynamic_array<Hash128>& HashSet128::GetHashes()
{
    Normalise();
    return m_Hashes;
}

size_t HashSet128::Size()
{
    Normalise();
    return m_Hashes.size();
}

void HashSet128::Clear()
{
    m_Hashes.ReleaseStorage();
    m_Unsorted = false;
    // A default digest is what GetDigest would compute from no elements, so it need not be marked
    // stale.
    m_Digest = Hash128();
    m_DigestStale = false;
}

void HashSet128::Difference(HashSet128& from, HashSet128& to, HashSet128Difference& result)
{
    result.toAdd.clear();
    result.toRemove.clear();
    const dynamic_array<Hash128>& a = from.GetHashes();
    const dynamic_array<Hash128>& b = to.GetHashes();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size())
    {
        // With from {1, 3} and to {2, 3}, 1 goes to toRemove, 2 to toAdd, and 3 advances both
        // sides.
        if (j == b.size() || (i < a.size() && a[i] < b[j]))
            result.toRemove.push_back(a[i++]);
        else if (i == a.size() || b[j] < a[i])
            result.toAdd.push_back(b[j++]);
        else
            ++i, ++j;
    }
}
} // namespace morix
