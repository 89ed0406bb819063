/*
 * Decodes raw bytes, big-endian integers and NUL-terminated strings from a memory range through
 * one moving position. Each read compares what it needs with Remaining() before it touches the
 * output or the position, so a failure changes neither. The position never passes the size, which
 * keeps the subtraction in Remaining() from wrapping.
 */
#include "Runtime/Files/Archive/ArchiveByteReader.h"

#include <cstring>

#include "Foundation/Strings/String.h"

namespace morix
{
// A null range counts as empty whatever size is given, so no read follows the null pointer.
ArchiveByteReader::ArchiveByteReader(const void* data, uint64_t size)
    : m_Data(static_cast<const uint8_t*>(data))
    , m_Size(data != nullptr ? size : 0)
    , m_Position(0)
{
}

bool ArchiveByteReader::Seek(uint64_t position)
{
    if (position > m_Size)
        return false;
    m_Position = position;
    return true;
}

bool ArchiveByteReader::Skip(uint64_t count)
{
    // Comparing with what is left avoids adding a huge count to the position, which could wrap
    // around.
    if (count > Remaining())
        return false;
    m_Position += count;
    return true;
}

bool ArchiveByteReader::ReadBytes(void* destination, uint64_t count)
{
    if (count > Remaining())
        return false;
    // memcpy must not be given null pointers even for zero bytes, and an empty range may have one.
    if (count != 0)
        std::memcpy(destination, m_Data + m_Position, static_cast<size_t>(count));
    m_Position += count;
    return true;
}

bool ArchiveByteReader::ReadUInt8(uint8_t& value)
{
    if (Remaining() < 1)
        return false;
    value = m_Data[m_Position++];
    return true;
}

bool ArchiveByteReader::ReadBigEndianUInt16(uint16_t& value)
{
    if (Remaining() < 2)
        return false;
    const uint8_t* bytes = m_Data + m_Position;
    value = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
    m_Position += 2;
    return true;
}

bool ArchiveByteReader::ReadBigEndianUInt32(uint32_t& value)
{
    if (Remaining() < 4)
        return false;
    const uint8_t* bytes = m_Data + m_Position;
    // Each byte is widened before its shift, as a promoted int could overflow at 24 bits. Bytes 00
    // 00 01 02 give 258.
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | uint32_t(bytes[3]);
    m_Position += 4;
    return true;
}

bool ArchiveByteReader::ReadBigEndianUInt64(uint64_t& value)
{
    uint32_t high = 0;
    uint32_t low = 0;
    // All eight bytes are checked first, so neither half can fail and leave the other consumed.
    if (Remaining() < 8)
        return false;
    ReadBigEndianUInt32(high);
    ReadBigEndianUInt32(low);
    value = (uint64_t(high) << 32) | low;
    return true;
}

bool ArchiveByteReader::ReadNullTerminatedString(String& value)
{
    const uint8_t* start = m_Data + m_Position;
    const void* terminator = Remaining() != 0 ? std::memchr(start, 0, static_cast<size_t>(Remaining())) : nullptr;
    if (terminator == nullptr)
        return false;
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(terminator) - start);
    value.AssignChars(reinterpret_cast<const char*>(start), length);
    // For "abc" the length is 3 and the position moves 4, past the NUL.
    m_Position += length + 1;
    return true;
}
} // namespace morix
