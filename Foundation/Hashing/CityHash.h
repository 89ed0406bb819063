#pragma once
// CityHash version 1.1, bit for bit: hashes stored in data files and caches depend on the
// exact values. Inputs are read with unaligned little-endian loads; nothing is allocated.
// Callers cap strings at 255 characters and byte blocks at 4,096 bytes, but any length
// works. Any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
// The published algorithm's 128-bit value: low word first, high word second.
struct CityHash128Value
{
    uint64_t low;
    uint64_t high;

    bool operator==(const CityHash128Value& other) const = default;
};

uint64_t CityHash64(const void* data, size_t length);
uint64_t CityHash64WithSeed(const void* data, size_t length, uint64_t seed);
uint64_t CityHash64WithSeeds(const void* data, size_t length, uint64_t seed0, uint64_t seed1);
uint32_t CityHash32(const void* data, size_t length);
CityHash128Value CityHash128(const void* data, size_t length);
CityHash128Value CityHash128WithSeed(const void* data, size_t length, CityHash128Value seed);
// The 64-bit routine for inputs of at most 16 bytes, shared by the 64- and 128-bit hashes.
uint64_t CityHashLen0to16(const void* data, size_t length);
// CityHash64 of the twelve little-endian bytes of three words (first word first), worked in
// registers: a caller that stored the words one by one and hashed them would read the middle
// eight bytes across two stores, which the processor cannot forward.
uint64_t CityHash64OfWords(uint32_t first, uint32_t second, uint32_t third);
} // namespace morix
