/*
 * Keeps the entries strictly ascending by CharacterKeyLess; LowerBound finds the position where a
 * key is or would go, and both Find and Insert rest on it.
 */
#include "Modules/TextRendering/Fonts/CharacterCache.h"

namespace morix
{
size_t CharacterCache::LowerBound(const CharacterKey& key) const
{
    size_t first = 0;
    size_t count = m_Entries.size();
    const CharacterInfo* entries = m_Entries.data();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (CharacterKeyLess(KeyOf(entries[first + half]), key))
        {
            // The middle entry sorts before the key, so it and those below it drop out: from first
            // 0 and count 5, half is 2 and the search continues at 3 with 2 left.
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

const CharacterInfo* CharacterCache::Find(const CharacterKey& key) const
{
    const size_t at = LowerBound(key);
    if (at == m_Entries.size() || CharacterKeyLess(key, KeyOf(m_Entries[at])))
        return nullptr;
    return &m_Entries[at];
}

// Changing index, size, style or scale through this pointer would break the order the search
// depends on.
CharacterInfo* CharacterCache::Find(const CharacterKey& key)
{
    return const_cast<CharacterInfo*>(static_cast<const CharacterCache&>(*this).Find(key));
}

bool CharacterCache::Insert(const CharacterInfo& info)
{
    const CharacterKey key = KeyOf(info);
    const size_t at = LowerBound(key);
    if (at != m_Entries.size() && !CharacterKeyLess(key, KeyOf(m_Entries[at])))
        return false;
    m_Entries.insert(m_Entries.begin() + at, info);
    return true;
}
} // namespace morix
