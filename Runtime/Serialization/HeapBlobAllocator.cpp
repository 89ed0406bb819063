/*
 * Passes each blob request on to the memory system under the allocator's label, after an alignment
 * check that turns a bad alignment away with null before anything is allocated.
 */
#include "Runtime/Serialization/HeapBlobAllocator.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"

namespace morix
{
void* HeapBlobAllocator::Allocate(size_t size, size_t alignment)
{
    if (!CheckBlobAlignment(alignment, "HeapBlobAllocator"))
        return nullptr;
    return GetMemorySystem().AllocateWithLabelEx(size, alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
}

void HeapBlobAllocator::Deallocate(void* pointer)
{
    if (pointer != nullptr)
        GetMemorySystem().FreeWithLabel(pointer, m_Label);
}
} // namespace morix
