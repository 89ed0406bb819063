/*
 * Builds and tears down a LegacyClipBindingSet in memory from the caller's BlobAllocator. Creation
 * leaves the owned record and constant pointers null, and destruction gives back those that have
 * been set since, so both calls and the records put into the set must use the same allocator.
 */
#include "Modules/Animation/Evaluation/LegacyClipBindingSet.h"

#include <cstring>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
LegacyClipBindingSet* CreateLegacyClipBindingSet(int32_t bindingCount, BlobAllocator& allocator)
{
    void* storage = allocator.Allocate(sizeof(LegacyClipBindingSet), alignof(LegacyClipBindingSet));
    if (storage == nullptr)
        return nullptr;
    LegacyClipBinding* bindings = nullptr;
    if (bindingCount > 0)
    {
        const size_t size = sizeof(LegacyClipBinding) * size_t(bindingCount);
        bindings = static_cast<LegacyClipBinding*>(allocator.Allocate(size, alignof(LegacyClipBinding)));
        if (bindings == nullptr)
        {
            // The set's storage is already held here and would leak if only the bindings failed.
            allocator.Deallocate(storage);
            return nullptr;
        }
        // Destruction frees each non-null owned record, so a slot that is never filled must read
        // as null.
        std::memset(static_cast<void*>(bindings), 0, size);
    }
    auto* set = static_cast<LegacyClipBindingSet*>(storage);
    std::memset(storage, 0, sizeof(LegacyClipBindingSet));
    set->m_BindingCount = bindingCount > 0 ? uint32_t(bindingCount) : 0;
    set->m_Bindings = bindings;
    set->m_ValueConstant = nullptr;
    set->m_FirstIndex = -1;
    set->m_SecondIndex = -1;
    set->m_HasRootMotion = 0;
    return set;
}

void DestroyLegacyClipBindingSet(LegacyClipBindingSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    if (set->m_Bindings != nullptr)
    {
        // Records go before the bindings array, because their pointers are read from it. m_State,
        // m_SharedRecord and m_MuscleClip are left alone.
        for (uint32_t i = 0; i < set->m_BindingCount; ++i)
            for (void* record : set->m_Bindings[i].m_OwnedRecords)
                if (record != nullptr)
                    allocator.Deallocate(record);
        allocator.Deallocate(set->m_Bindings);
    }
    if (set->m_ValueConstant != nullptr)
        ValueArrayConstantFree(set->m_ValueConstant, allocator);
    allocator.Deallocate(set);
}
} // namespace morix
