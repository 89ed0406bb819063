#pragma once
// A standard-library allocator whose blocks come from the memory system under one fixed
// label, for std::map, std::deque and the like:
//
//   using KeyNameMap = std::map<String, int, std::less<String>,
//                               LabelledAllocator<std::pair<const String, int>, kMemResource>>;
//
// Stateless: every instance of one label frees what any other allocated.

#include <cstddef>

#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
template<class T, MemoryLabel kLabel>
struct LabelledAllocator
{
    using value_type = T;
    template<class U>
    struct rebind
    {
        using other = LabelledAllocator<U, kLabel>;
    };

    LabelledAllocator() = default;
    template<class U>
    LabelledAllocator(const LabelledAllocator<U, kLabel>&)
    {
    }
    T* allocate(size_t count) { return static_cast<T*>(MORIX_MALLOC_ALIGNED(kLabel, count * sizeof(T), alignof(T))); }
    void deallocate(T* block, size_t) { MORIX_FREE(kLabel, block); }
    template<class U>
    bool operator==(const LabelledAllocator<U, kLabel>&) const
    {
        return true;
    }
};
} // namespace morix
