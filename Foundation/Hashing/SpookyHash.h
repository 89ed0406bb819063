#pragma once
// SpookyHash version 2, bit for bit: the engine's Hash128 values are stored in data files
// and caches. SpookyHash128 takes the two seeds in hash1 and hash2 and returns the result
// in them; inputs below 192 bytes take the short path. Inputs are read with unaligned
// little-endian loads and are never copied, except the final partial block.
//
// The incremental SpookyHash (Init, any number of Update calls, Final) gives the same
// value as one SpookyHash128 call over the concatenated input. One object belongs to one
// thread at a time; the free functions may be called from any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);
// The short path alone (any length works, but only lengths below 192 match SpookyHash128).
void SpookyHashShort(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

class SpookyHash
{
public:
    static constexpr size_t kStateWords = 12;
    static constexpr size_t kBlockSize = kStateWords * 8;
    static constexpr size_t kBufferSize = 2 * kBlockSize;
    static constexpr uint64_t kConstant = 0xdeadbeefdeadbeefULL;

    void Init(uint64_t seed1, uint64_t seed2);
    void Update(const void* data, size_t length);
    // May be called more than once; the state is not changed by it.
    void Final(uint64_t* hash1, uint64_t* hash2) const;

private:
    uint64_t m_Data[2 * kStateWords] = {};
    uint64_t m_State[kStateWords] = {};
    size_t m_Length = 0;
    uint8_t m_Remainder = 0;
};
} // namespace morix
