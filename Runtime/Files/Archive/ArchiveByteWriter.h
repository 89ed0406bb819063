#pragma once
// The writing side of ArchiveByteReader: big-endian integers and NUL-terminated strings,
// appended either to a growing byte array or into a fixed buffer whose capacity is checked
// on every write (a write that does not fit writes nothing and fails). One thread at a time.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class String;

class ArchiveByteWriter
{
public:
    // Appends to the end of output.
    explicit ArchiveByteWriter(dynamic_array<uint8_t>& output);
    ArchiveByteWriter(void* buffer, uint64_t capacity);

    // Bytes written through this writer.
    uint64_t Position() const { return m_Position; }

    bool WriteBytes(const void* data, uint64_t count);
    bool WriteZeros(uint64_t count);
    bool WriteUInt8(uint8_t value);
    bool WriteBigEndianUInt16(uint16_t value);
    bool WriteBigEndianUInt32(uint32_t value);
    bool WriteBigEndianUInt64(uint64_t value);
    // The text and one NUL.
    bool WriteNullTerminatedString(const String& value);

private:
    uint8_t* Reserve(uint64_t count);

    dynamic_array<uint8_t>* m_Output;
    uint8_t* m_Buffer;
    uint64_t m_Capacity;
    uint64_t m_Position;
};
} // namespace morix
