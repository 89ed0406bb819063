/*
 * Packs floats, unsigned integers and unit quaternions into byte streams of fixed-width codes, and
 * expands them again. Packing settles the item count and width, has SizePackedStream provide
 * zeroed bytes, and then feeds the codes to PackedBitWriter. Unpacking first asks IsStreamComplete
 * whether count, width and bytes fit together, since they may come from serialized data, and only
 * then lets PackedBitReader run. For floats and integers a width of 0 means that no codes are
 * stored and the items unpack to one common value.
 */
#include "Runtime/GraphicsAssets/Mesh/PackedBitVector.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
// Appends values bit by bit; the stream is sized and zeroed before.
struct PackedBitWriter
{
    // Borrowed, and without a size: the caller must have made room for everything it will write.
    uint8_t* bytes;
    size_t byteIndex = 0;
    uint32_t bitOffset = 0;

    // Splits the value at byte borders, low bits first. Writing 341 in 9 bits at bit offset 3 puts
    // its low five bits, 21, shifted to 168 into the current byte, and the remaining 10 into the
    // low four bits of the next.
    void Write(uint32_t value, uint32_t bits)
    {
        for (uint32_t written = 0; written < bits;)
        {
            const uint32_t take = bits - written < 8 - bitOffset ? bits - written : 8 - bitOffset;
            const uint32_t chunk = (value >> written) & ((1u << take) - 1u);
            // Only sets bits, so leftovers from earlier contents would mix into the codes if the
            // stream were not zeroed.
            bytes[byteIndex] = static_cast<uint8_t>(bytes[byteIndex] | (chunk << bitOffset));
            written += take;
            bitOffset += take;
            if (bitOffset == 8)
            {
                bitOffset = 0;
                ++byteIndex;
            }
        }
    }
};

// Reads values of up to 32 bits. Where eight bytes remain, a value is one 64-bit window
// shifted and masked (the stream is least significant bit first, as the machine's words are);
// near the end of the stream it is gathered byte by byte, so nothing past the bytes is read.
// The position is one bit count, so that consecutive reads depend on each other by an add.
struct PackedBitReader
{
    const uint8_t* bytes;
    size_t size;
    uint64_t bit = 0;

    // The position counts bits from the start of the stream, not from the current place.
    void Seek(uint64_t position) { bit = position; }
    // There is no error result: callers check with IsStreamComplete beforehand that the stream
    // holds all the bits they will read.
    uint32_t Read(uint32_t bits)
    {
        size_t byteIndex = static_cast<size_t>(bit >> 3);
        uint32_t bitOffset = static_cast<uint32_t>(bit & 7);
        bit += bits;
        if constexpr (std::endian::native == std::endian::little)
        {
            if (byteIndex + 8 <= size)
            {
                uint64_t window;
                std::memcpy(&window, bytes + byteIndex, 8);
                // One window always suffices, as an offset of at most 7 plus 32 bits is 39 of its
                // 64. The mask is built in 64 bits because shifting a 32-bit one by 32 is
                // undefined.
                return static_cast<uint32_t>((window >> bitOffset) & ((uint64_t(1) << bits) - 1u));
            }
        }
        // The path for the last bytes, and for big-endian machines throughout, where a loaded word
        // would have its bytes in the wrong order. It mirrors PackedBitWriter::Write, and both
        // must keep the same bit order.
        uint32_t value = 0;
        for (uint32_t read = 0; read < bits;)
        {
            const uint32_t take = bits - read < 8 - bitOffset ? bits - read : 8 - bitOffset;
            const uint32_t chunk = (uint32_t(bytes[byteIndex]) >> bitOffset) & ((1u << take) - 1u);
            value |= chunk << read;
            read += take;
            bitOffset += take;
            if (bitOffset == 8)
            {
                bitOffset = 0;
                ++byteIndex;
            }
        }
        return value;
    }
};

void SizePackedStream(dynamic_array<uint8_t>& data, uint64_t items, uint32_t bits)
{
    data.clear();
    data.resize(static_cast<size_t>(PackedBitVector::GetStreamByteCount(items, bits)));
    if (!data.empty())
        std::memset(data.data(), 0, data.size());
}

// The largest value sets one width for all. A maximum of 5 needs 3 bits, since 5 >> 3 is 0, so 100
// such values take 300 bits. A negative count gives an empty vector.
template<class Value>
void PackUnsignedValues(PackedBitVectorInt& vector, const Value* values, int count)
{
    uint32_t maximum = 0;
    for (int i = 0; i < count; ++i)
        maximum = values[i] > maximum ? uint32_t(values[i]) : maximum;
    uint32_t bits = 0;
    // The bound comes first because shifting by 32 is undefined; a maximum with its top bit set
    // ends at 32.
    while (bits < 32 && (maximum >> bits) != 0)
        ++bits;
    vector.m_NumItems = count > 0 ? static_cast<uint32_t>(count) : 0u;
    vector.m_BitSize = static_cast<uint8_t>(bits);
    SizePackedStream(vector.m_Data, vector.m_NumItems, bits);
    if (bits == 0)
        return;
    PackedBitWriter writer{vector.m_Data.data()};
    for (int i = 0; i < count; ++i)
        writer.Write(uint32_t(values[i]), bits);
}

// The destination must have room for m_NumItems values. On an incomplete stream it is left
// untouched and false is returned.
template<class Value>
bool UnpackUnsignedValues(const PackedBitVectorInt& vector, Value* destination)
{
    if (!PackedBitVector::IsStreamComplete(vector))
        return false;
    const uint32_t bits = vector.m_BitSize;
    if (bits == 0)
    {
        for (uint32_t i = 0; i < vector.m_NumItems; ++i)
            destination[i] = 0;
        return true;
    }
    PackedBitReader reader{vector.m_Data.data(), vector.m_Data.size()};
    // The cast keeps the low bits that fit Value, so codes wider than 16 bits call for the 32-bit
    // overload.
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
        destination[i] = static_cast<Value>(reader.Read(bits));
    return true;
}
} // namespace

// The order of these calls is the serialized layout, so moving one changes how existing data
// reads. The Align calls follow the byte array and the one-byte width, after which the position
// may be uneven.
template<class TransferFunction>
void PackedBitVectorFloat::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Range, "m_Range");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(PackedBitVectorFloat);

template<class TransferFunction>
void PackedBitVectorInt::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
    transfer.Transfer(m_BitSize, "m_BitSize");
    transfer.Align();
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(PackedBitVectorInt);

// No width is written, because a rotation always takes kBitsPerItem bits.
template<class TransferFunction>
void PackedBitVectorQuaternion::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NumItems, "m_NumItems");
    transfer.Transfer(m_Data, "m_Data");
    transfer.Align();
}
MORIX_INSTANTIATE_TRANSFER_ROUTINE(PackedBitVectorQuaternion);

// The width is tested before the size because the unpacker shifts by it, and a stored byte can
// hold more than the format permits. Surplus bytes at the end are accepted.
bool PackedBitVector::IsStreamComplete(const PackedBitVectorFloat& vector)
{
    return vector.m_BitSize <= PackedBitVectorFloat::kMaxBitSize &&
           vector.m_Data.size() >= GetStreamByteCount(vector.m_NumItems, vector.m_BitSize);
}

bool PackedBitVector::IsStreamComplete(const PackedBitVectorInt& vector)
{
    return vector.m_BitSize <= PackedBitVectorInt::kMaxBitSize &&
           vector.m_Data.size() >= GetStreamByteCount(vector.m_NumItems, vector.m_BitSize);
}

bool PackedBitVector::IsStreamComplete(const PackedBitVectorQuaternion& vector)
{
    return vector.m_Data.size() >= GetStreamByteCount(vector.m_NumItems, PackedBitVectorQuaternion::kBitsPerItem);
}

namespace
{
// The component after the dropped one (in index order, wrapping) has 9 bits, the others 10.
uint32_t QuaternionComponentBits(int component, int dropped) { return component == ((dropped + 1) & 3) ? 9u : 10u; }
} // namespace

// Stores three components and leaves out the one of largest magnitude, which unpacking rebuilds
// from the unit length; input that is not normalized therefore comes back changed. Header and
// codes fill 3 + 9 + 10 + 10 = 32 bits.
void PackedBitVector::PackQuaternions(PackedBitVectorQuaternion& vector, const Quaternionf* quaternions, int count)
{
    vector.m_NumItems = count > 0 ? static_cast<uint32_t>(count) : 0u;
    SizePackedStream(vector.m_Data, vector.m_NumItems, PackedBitVectorQuaternion::kBitsPerItem);
    PackedBitWriter writer{vector.m_Data.data()};
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        const Quaternionf& q = quaternions[i];
        int dropped = 0;
        float largest = std::fabs(q[0]);
        for (int c = 1; c < 4; ++c)
        {
            // The strict comparison lets the lowest index win a tie: (0.5, 0.5, 0.5, 0.5) drops
            // component 0.
            if (std::fabs(q[c]) > largest)
            {
                largest = std::fabs(q[c]);
                dropped = c;
            }
        }
        // The sign is kept separately because the square root in unpacking yields only a
        // magnitude. Dropping a negative component 2 gives the header 2 | 4 = 6.
        writer.Write(uint32_t(dropped) | (q[dropped] < 0.0f ? 4u : 0u), 3);
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const uint32_t bits = QuaternionComponentBits(c, dropped);
            float t = (q[c] + 1.0f) * 0.5f;
            // Written so that a NaN lands on 0.
            t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
            // Codes are cut down, not rounded: 0.5 in ten bits is 0.75 * 1023 = 767.25, stored as
            // 767 and read back as about 0.4995. Likewise 0 is stored as 511 and returns as about
            // -0.001.
            writer.Write(static_cast<uint32_t>(std::trunc(float((1u << bits) - 1u) * t)), bits);
        }
    }
}

namespace
{
// code / ((2^bits - 1) / 2) - 1 in double, stored as float, for every 9- and 10-bit code: a
// table read in place of three divisions per rotation, with the same values.
template<uint32_t Bits>
struct QuaternionComponentTable
{
    float values[1u << Bits];
    constexpr QuaternionComponentTable() : values()
    {
        for (uint32_t code = 0; code < (1u << Bits); ++code)
            values[code] = static_cast<float>(double(code) / (double((1u << Bits) - 1u) * 0.5) - 1.0);
    }
};
constexpr QuaternionComponentTable<9> kNineBitComponents;
constexpr QuaternionComponentTable<10> kTenBitComponents;
} // namespace

bool PackedBitVector::UnpackQuaternions(const PackedBitVectorQuaternion& vector, Quaternionf* destination)
{
    if (!IsStreamComplete(vector))
        return false;
    PackedBitReader reader{vector.m_Data.data(), vector.m_Data.size()};
    for (uint32_t i = 0; i < vector.m_NumItems; ++i)
    {
        // One word per rotation: header in bits 0-2, the components after it in index order.
        const uint32_t word = reader.Read(PackedBitVectorQuaternion::kBitsPerItem);
        const int dropped = int(word & 3u);
        Quaternionf& q = destination[i];
        float squares = 0.0f;
        uint32_t position = 3;
        for (int c = 0; c < 4; ++c)
        {
            if (c == dropped)
                continue;
            const uint32_t bits = QuaternionComponentBits(c, dropped);
            // Fields follow the packing order. With component 1 dropped, component 0 sits in bits
            // 3-12, component 2 in bits 13-21 with its nine bits, and component 3 in bits 22-31.
            const uint32_t code = (word >> position) & ((1u << bits) - 1u);
            position += bits;
            q[c] = bits == 9 ? kNineBitComponents.values[code] : kTenBitComponents.values[code];
            squares += q[c] * q[c];
        }
        // Codes no packer writes can sum above 1; their component is 0 rather than NaN.
        const float rest = 1.0f - squares;
        const float magnitude = std::sqrt(rest > 0.0f ? rest : 0.0f);
        q[dropped] = (word & 4u) != 0 ? -magnitude : magnitude;
    }
    return true;
}

// Treats the values as one chunk, so the stride of 0 has no effect. Six bits give 63 steps across
// the range, hence an error of at most about range / 126.
void PackedBitVector::PackFloatsSixBit(PackedBitVectorFloat& vector, const float* values, int count)
{
    PackFloats(vector, values, count > 0 ? count : 0, 0, 1, 6, false);
}

// Runs over the chunks twice, first for the minimum and maximum, then to write each value as a
// step between them. The stride is in bytes, so items can be picked out of interleaved data, such
// as three floats every 32 bytes.
void PackedBitVector::PackFloats(PackedBitVectorFloat& vector, const float* values, int itemsPerChunk, int chunkStrideBytes,
                                 int chunkCount, int bits, bool adaptToRange)
{
    if (itemsPerChunk < 0 || chunkCount < 0)
        itemsPerChunk = chunkCount = 0;
    const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
    auto chunkAt = [base, chunkStrideBytes](int chunk) {
        return reinterpret_cast<const float*>(base + ptrdiff_t(chunk) * chunkStrideBytes);
    };
    float minimum = std::numeric_limits<float>::infinity();
    float maximum = -std::numeric_limits<float>::infinity();
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = chunkAt(c);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            // Comparisons with a NaN are false, so a NaN does not disturb the range.
            minimum = chunk[i] < minimum ? chunk[i] : minimum;
            maximum = chunk[i] > maximum ? chunk[i] : maximum;
        }
    }
    const float range = maximum - minimum;
    // Here bits is the precision per unit, and the range adds or removes some. Asking for 8 with a
    // range of 10 adds ceil(3.32) = 4 for 12 bits; a range of 0.2 adds -2 for 6.
    if (adaptToRange && range > 0.0f)
        bits += static_cast<int>(std::ceil(std::log2(range)));
    bits = bits < 0 ? 0 : bits > int(PackedBitVectorFloat::kMaxBitSize) ? int(PackedBitVectorFloat::kMaxBitSize) : bits;
    // Equal values need no codes, as m_Start alone restores them.
    if (minimum == maximum)
        bits = 0;
    vector.m_Range = range;
    vector.m_Start = minimum;
    vector.m_NumItems = static_cast<uint32_t>(itemsPerChunk) * static_cast<uint32_t>(chunkCount);
    vector.m_BitSize = static_cast<uint8_t>(bits);
    SizePackedStream(vector.m_Data, vector.m_NumItems, static_cast<uint32_t>(bits));
    if (bits == 0)
        return;
    const uint32_t maxCode = (1u << bits) - 1u;
    const float inverse = range > 0.0f ? 1.0f / range : 0.0f;
    const float codeScale = static_cast<float>(maxCode);
    PackedBitWriter writer{vector.m_Data.data()};
    for (int c = 0; c < chunkCount; ++c)
    {
        const float* chunk = chunkAt(c);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            float t = (chunk[i] - minimum) * inverse;
            // Written so that a NaN lands on 0.
            t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
            // Rounds to the nearest step. For a range from 2 to 4 in 6 bits, 2.5 gives t = 0.25
            // and 15.75 + 0.5, cut to 16, which unpacks to about 2.508.
            const float code = std::trunc(t * codeScale + 0.5f);
            // The top is taken from the integer maxCode, so rounding in codeScale cannot produce a
            // code that overflows the width.
            const uint32_t q = code >= codeScale ? maxCode : static_cast<uint32_t>(code);
            writer.Write(q, static_cast<uint32_t>(bits));
        }
    }
}

// Writes itemsPerChunk floats at the start of each chunk and leaves the bytes between chunks
// alone, so one channel of interleaved vertices can be filled.
bool PackedBitVector::UnpackFloats(const PackedBitVectorFloat& vector, float* destination, int itemsPerChunk, int chunkStrideBytes,
                                   int firstItem, int chunkCount)
{
    if (!IsStreamComplete(vector) || itemsPerChunk <= 0 || firstItem < 0)
        return false;
    // A negative count asks for the whole chunks the vector holds, 3 for 10 items in threes.
    // firstItem is not subtracted, so a start of 2 would need 11 items and fails the check below.
    if (chunkCount < 0)
        chunkCount = static_cast<int>(vector.m_NumItems / uint32_t(itemsPerChunk));
    if (uint64_t(firstItem) + uint64_t(itemsPerChunk) * uint64_t(chunkCount) > vector.m_NumItems)
        return false;
    const uint32_t bits = vector.m_BitSize;
    // At width 0 the divisor would be 0. The code is 0 in that case, so the items become m_Start.
    const double scale = bits > 0 ? double(vector.m_Range) / double((1u << bits) - 1u) : double(vector.m_Range);
    const double start = vector.m_Start;
    PackedBitReader reader{vector.m_Data.data(), vector.m_Data.size()};
    // Fixed widths make any item reachable directly: item 5 at 6 bits starts at bit 30.
    reader.Seek(uint64_t(firstItem) * bits);
    uint8_t* out = reinterpret_cast<uint8_t*>(destination);
    for (int c = 0; c < chunkCount; ++c)
    {
        float* chunk = reinterpret_cast<float*>(out + ptrdiff_t(c) * chunkStrideBytes);
        for (int i = 0; i < itemsPerChunk; ++i)
        {
            const uint32_t code = bits == 0 ? 0u : reader.Read(bits);
            chunk[i] = static_cast<float>(double(code) * scale + start);
        }
    }
    return true;
}

void PackedBitVector::PackUInt16(PackedBitVectorInt& vector, const uint16_t* values, int count) { PackUnsignedValues(vector, values, count); }
void PackedBitVector::PackUInt32(PackedBitVectorInt& vector, const uint32_t* values, int count) { PackUnsignedValues(vector, values, count); }
bool PackedBitVector::UnpackInts(const PackedBitVectorInt& vector, uint16_t* destination) { return UnpackUnsignedValues(vector, destination); }
bool PackedBitVector::UnpackInts(const PackedBitVectorInt& vector, uint32_t* destination) { return UnpackUnsignedValues(vector, destination); }
} // namespace morix
