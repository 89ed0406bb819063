// The bit stream and the string compressor of the session layer.
#include "PlatformLayers/PeerNetwork/PeerNetwork.h"

#include <cstdlib>
#include <cstring>

namespace peernet
{
namespace
{
// A stream never grows past this: 512 MiB of bits still fit the 32-bit bit counts.
constexpr uint64_t kMaxStreamBits = 0xFFFFFFFFull - 7;
} // namespace

BitStream::BitStream() = default;

// The bytes are copied into storage the stream owns, whatever the unnamed flag says, so the
// caller's buffer may go away afterwards. A length whose bits would pass kMaxStreamBits leaves the
// stream empty, not cut short.
BitStream::BitStream(const uint8_t* data, size_t lengthInBytes, bool)
{
    if (lengthInBytes * 8 > kMaxStreamBits)
        lengthInBytes = 0;
    if (lengthInBytes > 0)
    {
        Reserve(static_cast<uint32_t>(lengthInBytes * 8));
        std::memcpy(m_Data, data, lengthInBytes);
        m_BitsUsed = static_cast<uint32_t>(lengthInBytes * 8);
    }
}

BitStream::~BitStream() { std::free(m_Data); }

// Only the two positions go back. The storage and its old bits stay for reuse, so WriteBit has to
// clear bits as well as set them.
void BitStream::Reset()
{
    m_BitsUsed = 0;
    m_ReadOffset = 0;
}

// Makes room for extraBits past the write position, doubling from 32 bytes so that a run of small
// writes seldom reallocates: with 32 bytes full, one more bit needs 33 bytes and gets 64. Passing
// the size limit or failing to allocate aborts the process, so writers have no error to return.
// The storage may move, so a pointer into it does not outlast a write.
void BitStream::Reserve(uint32_t extraBits)
{
    // Added in 64 bits, since two 32-bit counts could wrap and slip under the limit.
    const uint64_t neededBits = static_cast<uint64_t>(m_BitsUsed) + extraBits;
    if (neededBits > kMaxStreamBits)
        std::abort();
    const uint32_t neededBytes = static_cast<uint32_t>((neededBits + 7) / 8);
    if (neededBytes <= m_CapacityBytes)
        return;
    uint64_t capacity = m_CapacityBytes < 32 ? 32 : m_CapacityBytes;
    while (capacity < neededBytes)
        capacity *= 2;
    if (capacity > kMaxStreamBits / 8 + 1)
        capacity = kMaxStreamBits / 8 + 1;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(m_Data, capacity));
    if (grown == nullptr)
        std::abort();
    // realloc keeps the old bytes but leaves the new tail undefined, so just the tail is zeroed.
    std::memset(grown + m_CapacityBytes, 0, capacity - m_CapacityBytes);
    m_Data = grown;
    m_CapacityBytes = static_cast<uint32_t>(capacity);
}

// Bits fill each byte from the most significant end: bit 10 of the stream lands in byte 1 under
// mask 0x20.
void BitStream::WriteBit(bool value)
{
    Reserve(1);
    const uint32_t byte = m_BitsUsed >> 3;
    const uint8_t mask = static_cast<uint8_t>(0x80u >> (m_BitsUsed & 7));
    if (value)
        m_Data[byte] |= mask;
    else
        m_Data[byte] &= static_cast<uint8_t>(~mask);
    ++m_BitsUsed;
}

// Appends bitCount bits at any bit position. The alignment flag matters only for a partial last
// byte: for 3 bits of input 0x05, right-aligned reading takes bit indices 5, 6 and 7 and writes 1,
// 0, 1, while left-aligned reading takes the top three bits and writes 0, 0, 0.
void BitStream::WriteBits(const uint8_t* input, uint32_t bitCount, bool rightAligned)
{
    Reserve(bitCount);
    for (uint32_t i = 0; i < bitCount; ++i)
    {
        const uint32_t byte = i >> 3;
        // When bitCount is a multiple of 8 the loop never reaches byte bitCount / 8, so a
        // remainder of 0 is never used as a width.
        const uint32_t bitsInByte = (byte == bitCount / 8) ? bitCount % 8 : 8;
        uint32_t bitIndex = i & 7; // most significant first among the byte's written bits
        if (bitsInByte < 8 && rightAligned)
            bitIndex += 8 - bitsInByte;
        WriteBit(((input[byte] >> (7 - bitIndex)) & 1u) != 0);
    }
}

// Turns a little-endian value round so the stream carries its most significant byte first:
// 0x01020304 lies in memory as 04 03 02 01 and is written 01 02 03 04. The scratch array limits
// size to 8.
void BitStream::WriteBytesBigEndian(const uint8_t* value, size_t size)
{
    uint8_t reversed[8];
    for (size_t i = 0; i < size; ++i)
        reversed[i] = value[size - 1 - i];
    WriteBits(reversed, static_cast<uint32_t>(size * 8), true);
}

void BitStream::Write(uint8_t value) { WriteBits(&value, 8, true); }
void BitStream::Write(uint16_t value) { WriteBytesBigEndian(reinterpret_cast<const uint8_t*>(&value), sizeof(value)); }
void BitStream::Write(uint32_t value) { WriteBytesBigEndian(reinterpret_cast<const uint8_t*>(&value), sizeof(value)); }
void BitStream::Write(uint64_t value) { WriteBytesBigEndian(reinterpret_cast<const uint8_t*>(&value), sizeof(value)); }

void BitStream::Write(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Write(bits);
}

void BitStream::Write(double value)
{
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Write(bits);
}

void BitStream::Write(const SystemAddress& address)
{
    const uint8_t* octets = reinterpret_cast<const uint8_t*>(&address.binaryAddress);
    const uint32_t number = (uint32_t(octets[0]) << 24) | (uint32_t(octets[1]) << 16) | (uint32_t(octets[2]) << 8) | octets[3];
    Write(static_cast<uint32_t>(~number));
    Write(address.port);
}

void BitStream::Write(const char* bytes, size_t count)
{
    if (count * 8 > kMaxStreamBits)
        std::abort();
    WriteBits(reinterpret_cast<const uint8_t*>(bytes), static_cast<uint32_t>(count * 8), true);
}

void BitStream::Write(const BitStream& other)
{
    // Whole bytes first, then the leftover high bits of the last byte.
    const uint32_t bits = other.m_BitsUsed;
    if (bits > 0)
        WriteBits(other.m_Data, bits, false);
}

// Pads with zero bits up to the next whole byte: after 13 bits it adds 3, and after 16 it adds
// none.
void BitStream::AlignWriteToByteBoundary()
{
    const uint32_t pad = (8 - (m_BitsUsed & 7)) & 7;
    for (uint32_t i = 0; i < pad; ++i)
        WriteBit(false);
}

bool BitStream::ReadBit(bool& value)
{
    if (m_ReadOffset >= m_BitsUsed)
        return false;
    value = ((m_Data[m_ReadOffset >> 3] >> (7 - (m_ReadOffset & 7))) & 1u) != 0;
    ++m_ReadOffset;
    return true;
}

// All or nothing: with too few bits left it fails before touching the output or the read position.
// A partial last byte holding the bits 1, 0, 1 comes out as 0x05 when right-aligned and as 0xA0
// otherwise.
bool BitStream::ReadBits(uint8_t* output, uint32_t bitCount, bool rightAligned)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    const uint32_t byteCount = (bitCount + 7) / 8;
    for (uint32_t byte = 0; byte < byteCount; ++byte)
    {
        const uint32_t bitsInByte = (byte == bitCount / 8) ? bitCount % 8 : 8;
        uint8_t value = 0;
        for (uint32_t i = 0; i < bitsInByte; ++i)
        {
            bool bit = false;
            ReadBit(bit);
            value = static_cast<uint8_t>((value << 1) | (bit ? 1u : 0u));
        }
        if (!rightAligned)
            value = static_cast<uint8_t>(value << (8 - bitsInByte));
        output[byte] = value;
    }
    return true;
}

bool BitStream::ReadBytesBigEndian(uint8_t* value, size_t size)
{
    uint8_t bytes[8];
    if (!ReadBits(bytes, static_cast<uint32_t>(size * 8), true))
        return false;
    for (size_t i = 0; i < size; ++i)
        value[i] = bytes[size - 1 - i];
    return true;
}

bool BitStream::Read(uint8_t& value) { return ReadBits(&value, 8, true); }
bool BitStream::Read(int8_t& value) { return ReadBits(reinterpret_cast<uint8_t*>(&value), 8, true); }
bool BitStream::Read(uint16_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }
bool BitStream::Read(int16_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }
bool BitStream::Read(uint32_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }
bool BitStream::Read(int32_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }
bool BitStream::Read(uint64_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }
bool BitStream::Read(int64_t& value) { return ReadBytesBigEndian(reinterpret_cast<uint8_t*>(&value), sizeof(value)); }

bool BitStream::Read(float& value)
{
    uint32_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::Read(double& value)
{
    uint64_t bits;
    if (!Read(bits))
        return false;
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool BitStream::Read(SystemAddress& address)
{
    // Checking for all 48 bits first means neither read below can fail halfway, so a short stream
    // changes neither the address nor the read position.
    if (GetNumberOfUnreadBits() < 48)
        return false;
    uint32_t inverted = 0;
    uint16_t port = 0;
    Read(inverted);
    Read(port);
    const uint32_t number = ~inverted;
    uint8_t* octets = reinterpret_cast<uint8_t*>(&address.binaryAddress);
    octets[0] = static_cast<uint8_t>(number >> 24);
    octets[1] = static_cast<uint8_t>(number >> 16);
    octets[2] = static_cast<uint8_t>(number >> 8);
    octets[3] = static_cast<uint8_t>(number);
    address.port = port;
    return true;
}

bool BitStream::Read(RakNetGUID& guid)
{
    uint64_t value;
    if (!Read(value))
        return false;
    guid.g = value;
    return true;
}

bool BitStream::Read(char* bytes, size_t count)
{
    // Dividing the unread bits avoids the overflow that count * 8 could have, and also proves that
    // the cast below fits.
    if (count > GetNumberOfUnreadBits() / 8)
        return false;
    return ReadBits(reinterpret_cast<uint8_t*>(bytes), static_cast<uint32_t>(count * 8), true);
}

bool BitStream::IgnoreBits(uint32_t bitCount)
{
    if (GetNumberOfUnreadBits() < bitCount)
        return false;
    m_ReadOffset += bitCount;
    return true;
}

void BitStream::AlignReadToByteBoundary()
{
    // The stream limit stays 7 below the 32-bit maximum, so this sum cannot wrap. The result is
    // held at the end of the data: offset 13 of a 14-bit stream goes to 14, not 16.
    const uint32_t aligned = (m_ReadOffset + 7) & ~7u;
    m_ReadOffset = aligned <= m_BitsUsed ? aligned : m_BitsUsed;
}

StringCompressor* StringCompressor::Instance()
{
    static StringCompressor compressor;
    return &compressor;
}

// Writes a 16-bit length and then the plain bytes, without a terminator. The limit counts the
// terminator, so a limit of 5 sends "hell" for "hello". Null input is sent as an empty string, and
// any language but 0 writes nothing at all.
void StringCompressor::EncodeString(const char* input, int maxCharsToWrite, BitStream* output, int languageId)
{
    if (output == nullptr || languageId != 0 || maxCharsToWrite <= 0)
        return;
    size_t length = input != nullptr ? std::strlen(input) : 0;
    const size_t limit = static_cast<size_t>(maxCharsToWrite - 1) < 0xFFFFu ? static_cast<size_t>(maxCharsToWrite - 1) : 0xFFFFu;
    if (length > limit)
        length = limit;
    output->Write(static_cast<uint16_t>(length));
    output->Write(input, length);
}

// Leaves a terminated string in output whenever there is room for one, and an empty one on
// failure. A string that does not fit is refused, not truncated, and the read position goes back
// to where it stood before the length.
bool StringCompressor::DecodeString(char* output, int maxCharsToRead, BitStream* input, int languageId)
{
    if (output == nullptr || maxCharsToRead <= 0)
        return false;
    output[0] = '\0';
    if (input == nullptr || languageId != 0)
        return false;
    const uint32_t start = input->GetReadOffset();
    uint16_t length = 0;
    if (!input->Read(length))
        return false;
    if (length > maxCharsToRead - 1 || !input->Read(output, length))
    {
        input->SetReadOffset(start);
        output[0] = '\0';
        return false;
    }
    output[length] = '\0';
    return true;
}
} // namespace peernet
