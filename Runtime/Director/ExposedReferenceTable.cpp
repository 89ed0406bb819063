/*
 * Maps property ids to objects with an array of id and instance ID pairs, searched by halving.
 * Each lookup, store and removal trusts the position LowerBound returns, which is right only for
 * an ordered array, so AssignStoredEntries must be followed by SortByID before the other
 * operations are used.
 */
#include "Runtime/Director/ExposedReferenceTable.h"

#include <algorithm>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
ExposedReferenceTable::ExposedReferenceTable() : m_Entries(kMemDirector) {}

size_t ExposedReferenceTable::LowerBound(int32_t id) const
{
    // With ids -5, 2, 9 and 2 asked for, the middle entry is not below 2, so one entry remains; -5
    // is below it, and the result is index 1.
    size_t first = 0;
    size_t count = m_Entries.size();
    while (count > 0)
    {
        const size_t half = count / 2;
        if (m_Entries[first + half].id < id)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

Object* ExposedReferenceTable::GetReferenceValue(int32_t id, bool& found) const
{
    const size_t at = LowerBound(id);
    // LowerBound returns size() when every id is smaller, so the bound is tested before the entry
    // is read.
    found = at < m_Entries.size() && m_Entries[at].id == id;
    if (!found)
        return nullptr;
    return DereferenceInstanceID(m_Entries[at].object);
}

void ExposedReferenceTable::SetReferenceValue(int32_t id, const Object* object)
{
    SetReferenceInstanceID(id, object != nullptr ? object->GetInstanceID() : 0);
}

void ExposedReferenceTable::SetReferenceInstanceID(int32_t id, InstanceID object)
{
    const size_t at = LowerBound(id);
    if (at < m_Entries.size() && m_Entries[at].id == id)
    {
        m_Entries[at].object = object;
        return;
    }
    // Inserting at the lower bound keeps the order: id 5 goes between 2 and 9.
    m_Entries.insert(m_Entries.begin() + at, ExposedReferenceEntry{id, object});
}

void ExposedReferenceTable::ClearReferenceValue(int32_t id)
{
    const size_t at = LowerBound(id);
    if (at < m_Entries.size() && m_Entries[at].id == id)
        m_Entries.erase(m_Entries.begin() + at);
}

void ExposedReferenceTable::AssignStoredEntries(const ExposedReferenceEntry* entries, size_t count)
{
    m_Entries.assign(entries, entries + count);
}

void ExposedReferenceTable::SortByID()
{
    std::sort(m_Entries.begin(), m_Entries.end(), [](const ExposedReferenceEntry& a, const ExposedReferenceEntry& b) { return a.id < b.id; });
}
} // namespace morix
