#pragma once
// Small builders of blob records made at run time: arrays copied or pointed into the blob's
// allocator, and their release. Shared by the controller and state machine builders.

#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Serialization/BlobAllocator.h"
#include "Runtime/Serialization/OffsetPtr.h"

namespace morix
{
// count entries copied from source (zeroed first), or null for none; false when refused.
template<class T>
bool CopyIntoBlobArray(BlobArray<T>& array, uint32_t count, const T* source, BlobAllocator& allocator)
{
    array.Assign(nullptr, 0);
    if (count == 0 || source == nullptr)
        return true;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), 4);
    if (storage == nullptr)
        return false;
    std::memset(storage, 0, sizeof(T) * size_t(count));
    std::memcpy(storage, source, sizeof(T) * size_t(count));
    array.Assign(static_cast<T*>(storage), count);
    return true;
}

// An array of count offsets to the given records (null entries stay null); false when refused.
template<class T>
bool PointTo(OffsetPtr<OffsetPtr<T>>& data, uint32_t& storedCount, uint32_t count, T* const* targets, BlobAllocator& allocator)
{
    storedCount = 0;
    data = nullptr;
    if (count == 0)
        return true;
    void* storage = allocator.Allocate(sizeof(OffsetPtr<T>) * size_t(count), 8);
    if (storage == nullptr)
        return false;
    OffsetPtr<T>* entries = static_cast<OffsetPtr<T>*>(storage);
    for (uint32_t i = 0; i < count; ++i)
    {
        new (entries + i) OffsetPtr<T>();
        entries[i] = targets != nullptr ? targets[i] : nullptr;
    }
    data = entries;
    storedCount = count;
    return true;
}

template<class T>
bool PointTo(BlobArray<OffsetPtr<T>>& array, uint32_t count, T* const* targets, BlobAllocator& allocator)
{
    return PointTo(array.m_Data, array.m_Count, count, targets, allocator);
}

template<class T>
void GiveBack(const BlobArray<T>& array, BlobAllocator& allocator)
{
    if (array.data() != nullptr)
        allocator.Deallocate(array.data());
}

template<class T>
void GiveBack(const OffsetPtr<T>& pointer, BlobAllocator& allocator)
{
    if (!pointer.IsNull())
        allocator.Deallocate(pointer.Get());
}
} // namespace morix
