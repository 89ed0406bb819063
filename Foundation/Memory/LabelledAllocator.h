#pragma once
// A standard-library allocator whose blocks come from the memory system under one fixed
// label, for std::map, std::deque and the like:
//
//   using KeyNameMap = std::map<String, int, std::less<String>,
//                               LabelledAllocator<std::pair<const String, int>, kMemResource>>;
//
// Stateless: every instance of one label frees what any other allocated. It carries the
// pre-C++11 allocator members too, for containers that still ask for them (sparsehash).

#include <cstddef>
#include <limits>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
template<class T, MemoryLabel kLabel>
struct LabelledAllocator
{
    using value_type = T;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using pointer = T*;
    using const_pointer = const T*;
    using reference = T&;
    using const_reference = const T&;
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
    size_type max_size() const { return std::numeric_limits<size_type>::max() / sizeof(T); }
    template<class U>
    bool operator==(const LabelledAllocator<U, kLabel>&) const
    {
        return true;
    }
    template<class U>
    bool operator!=(const LabelledAllocator<U, kLabel>&) const
    {
        return false;
    }
};
} // namespace morix
