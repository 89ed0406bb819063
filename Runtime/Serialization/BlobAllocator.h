#pragma once
// The allocator interface every blob and blob-shaped run-time record is built from. A blob's
// memory belongs to its allocator, not to the structures inside it: nothing in a blob frees
// anything; an owner releases the allocator's storage as a whole or gives each allocation back
// through Deallocate.
//
// Threads: implementations take no lock; an allocator is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <new>

namespace morix
{
class BlobAllocator
{
public:
    // Storage of size bytes at the alignment, or null.
    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* pointer) = 0;

    // Allocate, carved inline from the bump window of an allocator that keeps one (a blob
    // read asks for thousands of small records in a row, each a virtual call otherwise);
    // without a window, or when the request does not fit in it, through Allocate.
    void* AllocateInline(size_t size, size_t alignment)
    {
        if (m_WindowCursor != nullptr && alignment != 0 && (alignment & (alignment - 1)) == 0)
        {
            // Measured from the cursor, so that the result stays a pointer into the window.
            const size_t padding = static_cast<size_t>(-reinterpret_cast<uintptr_t>(m_WindowCursor)) & (alignment - 1);
            const size_t left = static_cast<size_t>(m_WindowEnd - m_WindowCursor);
            if (padding <= left && size <= left - padding)
            {
                uint8_t* start = m_WindowCursor + padding;
                m_WindowCursor = start + size;
                return start;
            }
        }
        return Allocate(size, alignment);
    }

    // One T at the alignment with T's defaults written, or null (nothing written) when the
    // storage could not be had. Callers pass 8 for structures holding pointers or arrays.
    template<class T>
    T* Construct(size_t alignment = alignof(T))
    {
        void* storage = AllocateInline(sizeof(T), alignment);
        return storage == nullptr ? nullptr : new (storage) T();
    }

protected:
    ~BlobAllocator() = default;

    // The free bytes [cursor, end) of a bump allocator, which AllocateInline carves from
    // exactly as the allocator's own Allocate would; both null for allocators without one.
    uint8_t* m_WindowCursor = nullptr;
    uint8_t* m_WindowEnd = nullptr;
};
} // namespace morix
