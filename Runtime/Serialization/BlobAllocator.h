#pragma once
// The allocator interface every blob and blob-shaped run-time record is built from. A blob's
// memory belongs to its allocator, not to the structures inside it: nothing in a blob frees
// anything; an owner releases the allocator's storage as a whole or gives each allocation back
// through Deallocate.
//
// Threads: implementations take no lock; an allocator is used by one thread at a time.

#include <cstddef>

namespace morix
{
class BlobAllocator
{
public:
    // Storage of size bytes at the alignment, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

protected:
    ~BlobAllocator() = default;
};
} // namespace morix
