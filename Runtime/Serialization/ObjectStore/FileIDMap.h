#pragma once
// FileIDMap: one file's table between global file indices and the file IDs by which that
// file names other files, kept as {key, value} pairs sorted by key (binary search,
// insertion in place). The object store keeps two per file: global index -> local file ID
// and local file ID -> global index; both hold the file itself as local file ID 0.
//
// Threads: the owner serialises every call (the store mutex).

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
class FileIDMap
{
public:
    struct Pair
    {
        int32_t key;
        int32_t value;
    };

    explicit FileIDMap(MemoryLabel label = kMemSerialization) : m_Pairs(label) {}

    // False (value untouched) when the key is absent.
    bool Find(int32_t key, int32_t& value) const;
    bool Contains(int32_t key) const;
    // Inserts the key at its place or overwrites its value.
    void Set(int32_t key, int32_t value);
    // Empties the map and frees its storage.
    void Clear() { m_Pairs.ReleaseStorage(); }

    size_t size() const { return m_Pairs.size(); }
    bool empty() const { return m_Pairs.empty(); }
    const Pair* begin() const { return m_Pairs.begin(); }
    const Pair* end() const { return m_Pairs.end(); }

    static constexpr bool kTriviallyRelocatable = true;

private:
    const Pair* LowerBound(int32_t key) const;

    dynamic_array<Pair> m_Pairs;
};
} // namespace morix
