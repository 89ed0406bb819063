#pragma once
// A bounded cursor over bytes of an archive that are already in memory: big-endian
// integers and NUL-terminated strings, as every archive container stores them. A read that
// would pass the end of the bytes fails and leaves the position where it was, so that a
// caller can tell "the data ends too early" from a bad value and try again with more bytes.
//
// Positions count from the first byte of the range. It only reads the caller's bytes,
// which must stay alive and unchanged while it is used; one thread at a time.

#include <cstdint>

namespace morix
{
class String;

class ArchiveByteReader
{
public:
    ArchiveByteReader(const void* data, uint64_t size);

    uint64_t Position() const { return m_Position; }
    uint64_t Size() const { return m_Size; }
    uint64_t Remaining() const { return m_Size - m_Position; }
    const uint8_t* Data() const { return m_Data; }

    // False (position kept) for a target past the end; the end itself is a valid position.
    bool Seek(uint64_t position);
    bool Skip(uint64_t count);

    bool ReadBytes(void* destination, uint64_t count);
    bool ReadUInt8(uint8_t& value);
    bool ReadBigEndianUInt16(uint16_t& value);
    bool ReadBigEndianUInt32(uint32_t& value);
    bool ReadBigEndianUInt64(uint64_t& value);
    // Reads up to and including the NUL, of any length; false when no NUL comes before
    // the end. The text goes to value without its NUL (value keeps its label).
    bool ReadNullTerminatedString(String& value);

private:
    const uint8_t* m_Data;
    uint64_t m_Size;
    uint64_t m_Position;
};
} // namespace morix
