#pragma once
// Fills memory with a repeated 32-bit pattern (debug fills of freed and new blocks).
// Any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
// Writes the pattern to every whole 4-byte word from the start, then the pattern's first
// bytes in memory order into the 1 to 3 bytes left. The buffer needs no alignment.
void FillPattern32(void* buffer, uint32_t pattern, size_t lengthInBytes);
} // namespace morix
