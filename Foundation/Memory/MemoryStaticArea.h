#pragma once
// The static area in which the memory system, its fallback heap and the allocators of
// the set-ups are placed, one after another, never on the heap and never destroyed.
// Carving happens on the main thread only (first use and set-up).

#include <cstddef>

namespace morix
{
namespace MemoryStaticArea
{
// A block of the area; logs and yields null when the area is exhausted.
void* Carve(size_t size, size_t alignment);
size_t GetUsedBytes();
size_t GetCapacity();
} // namespace MemoryStaticArea
} // namespace morix
