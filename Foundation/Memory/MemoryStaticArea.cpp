#include "Foundation/Memory/MemoryStaticArea.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace morix
{
namespace
{
// Sized for the memory system with its custom table, the fallback heap and the largest
// allocator set-up.
constexpr size_t kStaticAreaSize = 256 * 1024;
alignas(64) constinit unsigned char s_Area[kStaticAreaSize] = {};
constinit size_t s_Used = 0;
} // namespace

void* MemoryStaticArea::Carve(size_t size, size_t alignment)
{
    const size_t start = (s_Used + alignment - 1) & ~(alignment - 1);
    if (start + size > kStaticAreaSize)
    {
        // Nothing else can report this: the memory system is what is being built.
        std::fputs("The memory system's static area is exhausted\n", stderr);
        std::abort();
    }
    s_Used = start + size;
    return s_Area + start;
}

size_t MemoryStaticArea::GetUsedBytes() { return s_Used; }

size_t MemoryStaticArea::GetCapacity() { return kStaticAreaSize; }
} // namespace morix
