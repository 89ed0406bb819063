#pragma once
// CharacterCache: a font's sorted lookup copy of its character table, one contiguous array in
// the order of CharacterKeyLess and free of equal keys. Every question about a character goes
// here as a binary search for the first entry not ordered before the key, followed by an
// equality test; lookups never allocate. An insertion shifts the tail.
//
// Main thread only (the font that owns it).

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/TextRendering/Fonts/CharacterInfo.h"

namespace morix
{
class CharacterCache
{
public:
    explicit CharacterCache(MemoryLabel label) : m_Entries(label) {}

    void Clear() { m_Entries.clear(); }
    // The entry equal to the key, or null.
    CharacterInfo* Find(const CharacterKey& key);
    const CharacterInfo* Find(const CharacterKey& key) const;
    // Inserts a copy at its place; false (nothing inserted) when an equal key is there.
    bool Insert(const CharacterInfo& info);

    const dynamic_array<CharacterInfo>& GetEntries() const { return m_Entries; }
    size_t size() const { return m_Entries.size(); }
    bool empty() const { return m_Entries.empty(); }

private:
    size_t LowerBound(const CharacterKey& key) const;

    dynamic_array<CharacterInfo> m_Entries;
};
} // namespace morix
