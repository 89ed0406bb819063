/*
 * Keeps integer pairs sorted by key, so that lookups and insertions share one binary search.
 */
#include "Runtime/Serialization/ObjectStore/FileIDMap.h"

#include <algorithm>

namespace morix
{
const FileIDMap::Pair* FileIDMap::LowerBound(int32_t key) const
{
    return std::lower_bound(m_Pairs.begin(), m_Pairs.end(), key, [](const Pair& pair, int32_t k) { return pair.key < k; });
}

bool FileIDMap::Find(int32_t key, int32_t& value) const
{
    const Pair* found = LowerBound(key);
    if (found == m_Pairs.end() || found->key != key)
        return false;
    value = found->value;
    return true;
}

bool FileIDMap::Contains(int32_t key) const
{
    const Pair* found = LowerBound(key);
    return found != m_Pairs.end() && found->key == key;
}

void FileIDMap::Set(int32_t key, int32_t value)
{
    const Pair* found = LowerBound(key);
    const size_t index = static_cast<size_t>(found - m_Pairs.begin());
    if (found != m_Pairs.end() && found->key == key)
    {
        m_Pairs[index].value = value;
        return;
    }
    // The search result is the first pair whose key is not smaller, so inserting there keeps the
    // order: key 5 goes between 3 and 8. The search needs that order.
    m_Pairs.insert(m_Pairs.begin() + index, Pair{key, value});
}
} // namespace morix
