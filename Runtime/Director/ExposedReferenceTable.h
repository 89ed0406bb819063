#pragma once
// ExposedReferenceTable: the objects a playable director lends the playables it builds, by the
// name id of the exposed property that asks for them. Entries stay sorted by id (signed) with
// unique ids, and every operation starts with a binary search for the first entry whose id is
// not below the one asked for. A reference set to null keeps its entry (instance ID 0): it is
// found, and its object is null.
//
// Threads: main thread, as its director.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
struct ExposedReferenceEntry
{
    int32_t id = 0;
    InstanceID object = 0;
};

class ExposedReferenceTable
{
public:
    ExposedReferenceTable();

    // The object of the entry (loaded on demand; null for instance ID 0); found tells whether
    // the id has an entry.
    Object* GetReferenceValue(int32_t id, bool& found) const;
    // Overwrites the entry of the id or inserts one in order; null stores instance ID 0.
    void SetReferenceValue(int32_t id, const Object* object);
    void SetReferenceInstanceID(int32_t id, InstanceID object);
    // Removes the entry of the id, when there is one.
    void ClearReferenceValue(int32_t id);

    size_t size() const { return m_Entries.size(); }
    // The entries as stored data gives them: replaced whole (unsorted), then sorted by id. The
    // sort is unstable and merges nothing, so equal ids read from data stay side by side.
    void AssignStoredEntries(const ExposedReferenceEntry* entries, size_t count);
    void SortByID();
    ExposedReferenceEntry* MutableEntries() { return m_Entries.data(); }
    const ExposedReferenceEntry& operator[](size_t index) const { return m_Entries[index]; }

private:
    size_t LowerBound(int32_t id) const;

    dynamic_array<ExposedReferenceEntry> m_Entries;
};
} // namespace morix
