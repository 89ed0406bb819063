#pragma once
// Bit-packed number arrays: value i occupies bits i*B .. i*B+B-1 of the stream, least
// significant bit first, stream bit k being bit (k mod 8) of byte k/8. The float kind quantises
// to B bits between m_Start and m_Start + m_Range; the integer kind stores values as they are.
//
// Stored arrays come from files: the unpackers refuse (false, nothing written) a stream shorter
// than m_NumItems * B bits, a bit size past the kind's limit (24 float, 32 integer) or items
// asked for past m_NumItems. IsStreamComplete says the same before any output is sized.
//
// Plain data and pure functions: any thread, one vector per thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Quaternion.h"

namespace morix
{
// Numbers quantised to m_BitSize bits between m_Start and m_Start + m_Range.
struct PackedBitVectorFloat
{
    uint32_t m_NumItems = 0;
    float m_Range = 0.0f;
    float m_Start = 0.0f;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr size_t kMinimumStoredBytes = 20;
    static constexpr uint32_t kMaxBitSize = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Rotations of 32 bits each (PackedBitVector::PackQuaternions); no bit size is stored.
struct PackedBitVectorQuaternion
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr size_t kMinimumStoredBytes = 8;
    static constexpr uint32_t kBitsPerItem = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Unsigned integers stored in m_BitSize bits each.
struct PackedBitVectorInt
{
    uint32_t m_NumItems = 0;
    dynamic_array<uint8_t> m_Data;
    uint8_t m_BitSize = 0;

    static const char* GetTypeString() { return "PackedBitVector"; }
    static constexpr size_t kMinimumStoredBytes = 12;
    static constexpr uint32_t kMaxBitSize = 32;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PackedBitVector
{
    // chunkCount chunks of itemsPerChunk floats, chunk c starting chunkStrideBytes * c bytes
    // after values. With adaptToRange the bit count grows by ceil(log2(range)) (shrinks for
    // ranges below 1), kept within 0..24.
    static void PackFloats(PackedBitVectorFloat& vector, const float* values, int itemsPerChunk, int chunkStrideBytes, int chunkCount,
                           int bits, bool adaptToRange);
    // chunkCount chunks (-1: m_NumItems / itemsPerChunk) of itemsPerChunk floats from item
    // firstItem on, chunk c written chunkStrideBytes * c bytes after destination.
    static bool UnpackFloats(const PackedBitVectorFloat& vector, float* destination, int itemsPerChunk, int chunkStrideBytes,
                             int firstItem, int chunkCount);
    // The fewest bits that hold the largest value (0 bits, no data, for all zeros).
    static void PackUInt16(PackedBitVectorInt& vector, const uint16_t* values, int count);
    static void PackUInt32(PackedBitVectorInt& vector, const uint32_t* values, int count);
    // m_NumItems values, each masked to the bit size.
    static bool UnpackInts(const PackedBitVectorInt& vector, uint16_t* destination);
    static bool UnpackInts(const PackedBitVectorInt& vector, uint32_t* destination);

    // Each rotation in 32 bits: its largest component (by magnitude, the first of equals) is
    // dropped and rebuilt as sqrt(1 - the others' squares); the 3-bit header holds its index
    // (bits 0-1) and sign (bit 2). The others follow in index order, truncated onto 10 bits
    // between -1 and 1, 9 bits for the one after the dropped one.
    static void PackQuaternions(PackedBitVectorQuaternion& vector, const Quaternionf* quaternions, int count);
    static bool UnpackQuaternions(const PackedBitVectorQuaternion& vector, Quaternionf* destination);
    // PackFloats with 6 bits fixed: equal values store 0 bits and no data, no values store
    // range -infinity, start +infinity and 6 bits.
    static void PackFloatsSixBit(PackedBitVectorFloat& vector, const float* values, int count);

    static bool IsStreamComplete(const PackedBitVectorFloat& vector);
    static bool IsStreamComplete(const PackedBitVectorInt& vector);
    static bool IsStreamComplete(const PackedBitVectorQuaternion& vector);
    // (items * bits + 7) >> 3, the byte count a packer stores.
    static uint64_t GetStreamByteCount(uint64_t items, uint32_t bits) { return (items * bits + 7) >> 3; }
};
} // namespace morix
