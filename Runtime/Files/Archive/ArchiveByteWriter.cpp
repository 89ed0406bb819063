/*
 * Encodes bytes, big-endian integers and NUL-terminated strings into a growing array or a fixed
 * buffer. The typed writes build their bytes and pass them to WriteBytes, which, like WriteZeros,
 * first claims room through Reserve and only then copies. A non-null m_Output selects the array;
 * otherwise the buffer and its capacity apply.
 */
#include "Runtime/Files/Archive/ArchiveByteWriter.h"

#include <cstring>

#include "Foundation/Strings/String.h"

namespace morix
{
ArchiveByteWriter::ArchiveByteWriter(dynamic_array<uint8_t>& output) : m_Output(&output), m_Buffer(nullptr), m_Capacity(0), m_Position(0) {}

ArchiveByteWriter::ArchiveByteWriter(void* buffer, uint64_t capacity)
    : m_Output(nullptr)
    , m_Buffer(static_cast<uint8_t*>(buffer))
    , m_Capacity(buffer != nullptr ? capacity : 0)
    , m_Position(0)
{
}

// Advances the position and returns where the claimed bytes start. The caller must fill them
// before the next call, since growing the array may move its storage.
uint8_t* ArchiveByteWriter::Reserve(uint64_t count)
{
    if (m_Output != nullptr)
    {
        const size_t start = m_Output->size();
        if (count > SIZE_MAX - start)
            return nullptr;
        m_Output->resize_uninitialized(start + static_cast<size_t>(count));
        // A resize that did not reach the wanted size is taken as a failed allocation.
        if (m_Output->size() != start + count)
            return nullptr;
        m_Position += count;
        return m_Output->data() + start;
    }
    // The position never exceeds the capacity, so this cannot wrap. With capacity 10 and position
    // 8, a count of 3 is refused and 2 fits.
    if (count > m_Capacity - m_Position)
        return nullptr;
    uint8_t* destination = m_Buffer + m_Position;
    m_Position += count;
    return destination;
}

bool ArchiveByteWriter::WriteBytes(const void* data, uint64_t count)
{
    // Nothing is reserved for zero bytes: an empty array may have a null data pointer, which would
    // look like a failure.
    if (count == 0)
        return true;
    uint8_t* destination = Reserve(count);
    if (destination == nullptr)
        return false;
    std::memcpy(destination, data, static_cast<size_t>(count));
    return true;
}

bool ArchiveByteWriter::WriteZeros(uint64_t count)
{
    if (count == 0)
        return true;
    uint8_t* destination = Reserve(count);
    if (destination == nullptr)
        return false;
    std::memset(destination, 0, static_cast<size_t>(count));
    return true;
}

bool ArchiveByteWriter::WriteUInt8(uint8_t value) { return WriteBytes(&value, 1); }

bool ArchiveByteWriter::WriteBigEndianUInt16(uint16_t value)
{
    const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(bytes, sizeof(bytes));
}

bool ArchiveByteWriter::WriteBigEndianUInt32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    return WriteBytes(bytes, sizeof(bytes));
}

bool ArchiveByteWriter::WriteBigEndianUInt64(uint64_t value)
{
    uint8_t bytes[8];
    // The shift runs from 56 for the first byte down to 0 for the last, so the highest byte comes
    // first.
    for (int i = 0; i < 8; ++i)
        bytes[i] = uint8_t(value >> (56 - 8 * i));
    return WriteBytes(bytes, sizeof(bytes));
}

bool ArchiveByteWriter::WriteNullTerminatedString(const String& value)
{
    // c_str() carries the NUL.
    return WriteBytes(value.c_str(), uint64_t(value.length()) + 1);
}
} // namespace morix
