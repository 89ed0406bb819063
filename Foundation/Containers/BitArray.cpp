/*
 * Allocates, clears, copies and shifts arrays of bits stored in 32-bit words. Whole arrays are
 * handled by bytes or words, while ranges go bit by bit, except where CopyBitRange can move whole
 * words. Callers pass the bit count each time, as nothing here stores it.
 */
#include "Foundation/Containers/BitArray.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
constexpr size_t kBitArrayAlignment = 16;

static_assert(sizeof(size_t) == sizeof(uint64_t), "byte sizes of bit arrays are computed in 64 bits");

size_t ByteSize(uint64_t bitCount) { return static_cast<size_t>(BitArrayByteSize(bitCount)); }
} // namespace

uint32_t* AllocateBitArray(uint64_t bitCount, MemoryLabel label)
{
    const size_t bytes = ByteSize(bitCount);
    // At least one word, so that an empty array is still a valid block to free.
    const size_t allocated = bytes == 0 ? sizeof(uint32_t) : bytes;
    uint32_t* words = static_cast<uint32_t*>(MORIX_MALLOC_ALIGNED(label, allocated, kBitArrayAlignment));
    if (words == nullptr)
        return nullptr;
    std::memset(words, 0, allocated);
    return words;
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
void FreeBitArray(uint32_t*& words, MemoryLabel label)
{
    if (words == nullptr)
        return;
    MORIX_FREE(label, words);
    words = nullptr;
}

void ClearBitArray(uint32_t* words, uint64_t bitCount)
{
    const size_t bytes = ByteSize(bitCount);
    if (bytes != 0)
        std::memset(words, 0, bytes);
}

void CopyBitArray(const uint32_t* source, uint64_t bitCount, uint32_t* destination)
{
    const size_t bytes = ByteSize(bitCount);
    if (bytes != 0)
        std::memmove(destination, source, bytes);
}

// Clears in target each bit set in mask: 1110 with mask 0110 leaves 1000. It works in whole words,
// not stopping at bitCount within the last one.
void ClearBitsOf(const uint32_t* mask, uint64_t bitCount, uint32_t* target)
{
    const uint64_t wordCount = BitArrayWordCount(bitCount);
    for (uint64_t i = 0; i < wordCount; ++i)
        target[i] &= ~mask[i];
}

void SetBitRange(uint32_t* words, uint64_t first, uint64_t count, bool value)
{
    for (uint64_t i = 0; i < count; ++i)
        SetBit(words, first + i, value);
}

uint32_t* CopyBitRange(const uint32_t* source, uint64_t sourceFirst, uint64_t count, uint32_t* destination, uint64_t destinationFirst)
{
    uint64_t s = sourceFirst;
    uint64_t d = destinationFirst;
    uint64_t remaining = count;
    // Whole words can be copied only if both starts sit at the same bit of a word. At least 64
    // bits guarantees that the head, at most 31, fits and leaves a full word.
    if (count >= 64 && ((s ^ d) & 31) == 0)
    {
        // For s = 37, d = 5 and count = 100, the head is 27 bits, reaching 64 and 32. Two whole
        // words follow, and the last 9 bits go through the loop below.
        const uint64_t head = (s % 32) == 0 ? 0 : 32 - (s % 32);
        for (uint64_t i = 0; i < head; ++i)
            SetBit(destination, d + i, IsBitSet(source, s + i));
        s += head;
        d += head;
        remaining -= head;
        const uint64_t wholeWords = remaining / 32;
        std::memmove(destination + d / 32, source + s / 32, static_cast<size_t>(wholeWords) * sizeof(uint32_t));
        s += wholeWords * 32;
        d += wholeWords * 32;
        remaining -= wholeWords * 32;
    }
    for (uint64_t i = 0; i < remaining; ++i)
        SetBit(destination, d + i, IsBitSet(source, s + i));
    return destination;
}

void MoveBitRange(uint32_t* words, uint64_t from, uint64_t count, uint64_t to)
{
    if (count == 0 || from == to)
        return;
    if (from < to)
    {
        // Moving up runs from the last bit down, so overlapping bits are read before being
        // overwritten. Moving bits 0 to 2 up by one in ascending order would smear bit 0 over them
        // all.
        for (uint64_t i = count; i > 0; --i)
            SetBit(words, to + i - 1, IsBitSet(words, from + i - 1));
    }
    else
    {
        for (uint64_t i = 0; i < count; ++i)
            SetBit(words, to + i, IsBitSet(words, from + i));
    }
}
} // namespace morix
