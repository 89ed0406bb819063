#pragma once
// The allocator interface every blob and blob-shaped run-time record is built from. A blob's
// memory belongs to its allocator, not to the structures inside it: nothing in a blob frees
// anything; an owner releases the allocator's storage as a whole or gives each allocation back
// through Deallocate.
//
// Threads: implementations take no lock; an allocator is used by one thread at a time.

#include <cstddef>
#include <new>

namespace morix
{
class BlobAllocator
{
public:
    // Storage of size bytes at the alignment, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

    // One T at the alignment with T's defaults written, or null (nothing written) when the
    // storage could not be had. Callers pass 8 for structures holding pointers or arrays.
    template<class T>
    T* Construct(size_t alignment = alignof(T))
    {
        void* storage = Allocate(sizeof(T), alignment);
        return storage == nullptr ? nullptr : new (storage) T();
    }

protected:
    ~BlobAllocator() = default;
};
} // namespace morix
