#pragma once
// The allocator every JSON document, parse stack and writer stack of the JSON transfers
// draws from: a stateless adapter of RapidJSON's allocator concept onto the memory system,
// under "TempAlloc" with 16-byte alignment. TempAlloc is the calling thread's temporary
// memory, so a JSON transfer, its document and its output are made, used and released on
// one thread.

#include <cstddef>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
class JsonAllocator
{
public:
    static constexpr bool kNeedFree = true;
    static constexpr size_t kAlignment = 16;

    void* Malloc(size_t size) { return size != 0 ? MORIX_MALLOC_ALIGNED(kMemTempAlloc, size, kAlignment) : nullptr; }
    void* Realloc(void* block, size_t originalSize, size_t newSize)
    {
        (void)originalSize;
        if (newSize == 0)
        {
            Free(block);
            return nullptr;
        }
        return MORIX_REALLOC_ALIGNED(kMemTempAlloc, block, newSize, kAlignment);
    }
    static void Free(void* block) { MORIX_FREE(kMemTempAlloc, block); }
};
} // namespace morix
