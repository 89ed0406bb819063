#pragma once
// The blob allocator that serves every request separately from the memory system under one
// label: run-time records that are created and freed piece by piece (an animator's bound
// state, a playable's records) live in it. Deallocate of null does nothing.
//
// Holds no state besides its label: any thread that may use the label may use it.

#include <cstddef>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Serialization/BlobAllocator.h"

namespace morix
{
class HeapBlobAllocator final : public BlobAllocator
{
public:
    explicit HeapBlobAllocator(MemoryLabel label) : m_Label(label) {}

    // What the memory system returns for the request under the label (null when refused, or
    // logged for an alignment that is not a power of two).
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;

    MemoryLabel GetLabel() const { return m_Label; }

private:
    MemoryLabel m_Label;
};
} // namespace morix
