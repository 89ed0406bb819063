#pragma once
// A set of bits kept in a plain array of 32-bit words: bit i lives in word i / 32 at bit
// position i % 32 (bit 0 the least significant). There is no owning class; the caller
// keeps the word pointer and the bit count side by side. Bits beyond the count in the last
// word belong to the array and are cleared, copied and combined with the others.
//
// Counts and indices are 64-bit, so word counts of arrays near or beyond 2^32 bits do not
// wrap. Indices and ranges must lie below the bit count; they are not checked here.
//
// No locking: an array belongs to its caller's thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
constexpr uint64_t BitArrayWordCount(uint64_t bitCount) { return bitCount / 32 + (bitCount % 32 != 0 ? 1 : 0); }
constexpr uint64_t BitArrayByteSize(uint64_t bitCount) { return BitArrayWordCount(bitCount) * sizeof(uint32_t); }

inline bool IsBitSet(const uint32_t* words, uint64_t bit) { return ((words[bit / 32] >> (bit % 32)) & 1u) != 0; }
inline void SetBit(uint32_t* words, uint64_t bit, bool value)
{
    const uint32_t mask = 1u << (bit % 32);
    if (value)
        words[bit / 32] |= mask;
    else
        words[bit / 32] &= ~mask;
}

// All bits 0, 16-byte aligned; null (logged) when the memory cannot be had.
uint32_t* AllocateBitArray(uint64_t bitCount, MemoryLabel label);
// Frees with the label and sets the pointer to null; a null pointer is left alone.
void FreeBitArray(uint32_t*& words, MemoryLabel label);
void ClearBitArray(uint32_t* words, uint64_t bitCount);
void CopyBitArray(const uint32_t* source, uint64_t bitCount, uint32_t* destination);
// target[i] &= ~mask[i] for every word.
void ClearBitsOf(const uint32_t* mask, uint64_t bitCount, uint32_t* target);
void SetBitRange(uint32_t* words, uint64_t first, uint64_t count, bool value);
// Forward copy between arrays (whole words where both starts share a bit position);
// returns the destination. Overlapping ranges of one array go through MoveBitRange.
uint32_t* CopyBitRange(const uint32_t* source, uint64_t sourceFirst, uint64_t count, uint32_t* destination, uint64_t destinationFirst);
// Overlap-safe move within one array.
void MoveBitRange(uint32_t* words, uint64_t from, uint64_t count, uint64_t to);
} // namespace morix
