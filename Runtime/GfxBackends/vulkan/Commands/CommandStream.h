#pragma once
// The deferred command stream of a VKCommandBuffer: the record types, their writer and their
// reader, all derived from the one list of records (CommandStreamRecords.inc) so the two
// sides cannot disagree on a layout. A record type names its fields as the list does; a
// structure used in place and an array are pointers (to the caller's data when writing, into
// the stream when read back).
//
// WriteRecord appends a record (false, with the stream as it was, when it cannot grow).
// CommandStreamReader walks a stream and checks every field's end against the stream's size:
// a record that would run past it is refused, never read.
//
// Threads: a stream belongs to one thread at a time (its recorder's, then the replaying one's).

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/AlignedByteBuffer.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"

namespace morix
{
// The body of the unused opcode 14.
struct CommandStreamReserved40
{
    alignas(8) uint8_t bytes[40];
};

enum class CommandStreamOpcode : uint32_t
{
#define MORIX_VK_STREAM_RECORD(opcode, Name, fields) Name = opcode,
#include "Runtime/GfxBackends/vulkan/Commands/CommandStreamRecords.inc"
#undef MORIX_VK_STREAM_RECORD
};
// Opcodes above this end a replay's walk of a stream.
constexpr uint32_t kLastCommandStreamOpcode = 17;

#define MORIX_VK_FIELD(Type, name) Type name;
#define MORIX_VK_STRUCT(Type, name) Type* name;
#define MORIX_VK_ARRAY(Type, name, count) const Type* name;
#define MORIX_VK_STREAM_RECORD(opcode, Name, fields)                                                                                       \
    struct Name##Record                                                                                                                    \
    {                                                                                                                                      \
        static constexpr CommandStreamOpcode kOpcode = CommandStreamOpcode::Name;                                                          \
        fields                                                                                                                             \
    };
#include "Runtime/GfxBackends/vulkan/Commands/CommandStreamRecords.inc"
#undef MORIX_VK_STREAM_RECORD
#undef MORIX_VK_ARRAY
#undef MORIX_VK_STRUCT
#undef MORIX_VK_FIELD

class CommandStreamWriter
{
public:
    explicit CommandStreamWriter(AlignedByteBuffer& stream) : m_Stream(stream), m_Start(stream.size()) {}

    template<class T>
    void Put(const T& value)
    {
        if (uint8_t* field = Reserve(sizeof(T), alignof(T)))
            std::memcpy(field, &value, sizeof(T));
    }
    template<class T>
    void PutArray(const T* values, uint32_t count)
    {
        uint8_t* field = Reserve(sizeof(T) * size_t(count), alignof(T));
        if (field != nullptr && count != 0)
            std::memcpy(field, values, sizeof(T) * size_t(count));
    }
    // False when a field could not be written; the stream then ends where the record began.
    bool Finish()
    {
        if (m_Failed)
            m_Stream.Rewind(m_Start);
        return !m_Failed;
    }

private:
    uint8_t* Reserve(size_t byteCount, size_t alignment)
    {
        if (m_Failed)
            return nullptr;
        uint8_t* field = m_Stream.ReserveAligned(byteCount, alignment);
        m_Failed = field == nullptr;
        return field;
    }

    AlignedByteBuffer& m_Stream;
    size_t m_Start;
    bool m_Failed = false;
};

class CommandStreamReader
{
public:
    CommandStreamReader(uint8_t* data, size_t size, size_t offset = 0) : m_Data(data), m_Size(size), m_Offset(offset) {}

    bool AtEnd() const { return m_Offset >= m_Size; }
    size_t GetOffset() const { return m_Offset; }
    // The next record's opcode (at the offset rounded up to 4).
    bool GetOpcode(uint32_t& opcode) { return Get(opcode); }

    template<class T>
    bool Get(T& value)
    {
        const uint8_t* field = Take(sizeof(T), alignof(T));
        if (field == nullptr)
            return false;
        std::memcpy(&value, field, sizeof(T));
        return true;
    }
    template<class T>
    bool GetInPlace(T*& value)
    {
        value = reinterpret_cast<T*>(Take(sizeof(T), alignof(T)));
        return value != nullptr;
    }
    template<class T>
    bool GetArray(const T*& values, uint32_t count)
    {
        values = reinterpret_cast<const T*>(Take(sizeof(T) * size_t(count), alignof(T)));
        return values != nullptr;
    }

private:
    uint8_t* Take(size_t byteCount, size_t alignment)
    {
        const size_t start = (m_Offset + alignment - 1) & ~(alignment - 1);
        if (start < m_Offset || start > m_Size || byteCount > m_Size - start)
            return nullptr;
        m_Offset = start + byteCount;
        return m_Data + start;
    }

    uint8_t* m_Data;
    size_t m_Size;
    size_t m_Offset;
};

#define MORIX_VK_FIELD(Type, name) writer.Put(record.name);
#define MORIX_VK_STRUCT(Type, name) writer.Put(*record.name);
#define MORIX_VK_ARRAY(Type, name, count) writer.PutArray(record.name, record.count);
#define MORIX_VK_STREAM_RECORD(opcode, Name, fields)                                                                                       \
    inline bool WriteRecord(AlignedByteBuffer& stream, [[maybe_unused]] const Name##Record& record)                                        \
    {                                                                                                                                      \
        CommandStreamWriter writer(stream);                                                                                                \
        writer.Put(uint32_t(opcode));                                                                                                      \
        fields return writer.Finish();                                                                                                     \
    }
#include "Runtime/GfxBackends/vulkan/Commands/CommandStreamRecords.inc"
#undef MORIX_VK_STREAM_RECORD
#undef MORIX_VK_ARRAY
#undef MORIX_VK_STRUCT
#undef MORIX_VK_FIELD

// The fields of a record whose opcode the reader has just read.
#define MORIX_VK_FIELD(Type, name)                                                                                                         \
    if (!reader.Get(record.name))                                                                                                          \
        return false;
#define MORIX_VK_STRUCT(Type, name)                                                                                                        \
    if (!reader.GetInPlace(record.name))                                                                                                   \
        return false;
#define MORIX_VK_ARRAY(Type, name, count)                                                                                                  \
    if (!reader.GetArray(record.name, record.count))                                                                                       \
        return false;
#define MORIX_VK_STREAM_RECORD(opcode, Name, fields)                                                                                       \
    inline bool ReadRecord([[maybe_unused]] CommandStreamReader& reader, [[maybe_unused]] Name##Record& record) { fields return true; }
#include "Runtime/GfxBackends/vulkan/Commands/CommandStreamRecords.inc"
#undef MORIX_VK_STREAM_RECORD
#undef MORIX_VK_ARRAY
#undef MORIX_VK_STRUCT
#undef MORIX_VK_FIELD

// Steps over the fields of a record of any known opcode; false for an unknown one or one
// that runs past the stream.
inline bool SkipRecord(CommandStreamReader& reader, uint32_t opcode)
{
    switch (opcode)
    {
#define MORIX_VK_STREAM_RECORD(opcodeValue, Name, fields)                                                                                  \
    case opcodeValue:                                                                                                                      \
    {                                                                                                                                      \
        Name##Record record;                                                                                                               \
        return ReadRecord(reader, record);                                                                                                 \
    }
#include "Runtime/GfxBackends/vulkan/Commands/CommandStreamRecords.inc"
#undef MORIX_VK_STREAM_RECORD
        default: return false;
    }
}
} // namespace morix
