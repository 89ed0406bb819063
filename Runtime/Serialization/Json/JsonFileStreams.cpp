/*
 * Moves JSON text between a file and one fixed buffer, at file positions the streams track
 * themselves. The writer empties its buffer into the file when it is destroyed at the latest; the
 * reader loads a block on opening and another each time Advance moves past the last character, and
 * ends the text with a NUL.
 */
#include "Runtime/Serialization/Json/JsonFileStreams.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
namespace
{
constexpr size_t kBufferAlignment = 16;
// The flags the JSON file writer opens with: the engine-file flag and two more that the
// handlers hand on without reading.
constexpr VfsOpenFlags kJsonWriteOpenFlags = static_cast<VfsOpenFlags>(kVfsOpenEngineFile | 0x60000);
} // namespace

JsonFileWriteStream::JsonFileWriteStream(const char* path, MemoryLabel label) : m_Label(label)
{
    m_Open = path != nullptr && m_File.OpenPath(path, kVfsOpenWrite, kJsonWriteOpenFlags);
    if (m_Open)
        m_Buffer = static_cast<char*>(MORIX_MALLOC_ALIGNED(label, kBufferSize, kBufferAlignment));
}

JsonFileWriteStream::~JsonFileWriteStream()
{
    // Writes out what is still buffered, so it has to run before the file is closed and the buffer
    // freed.
    WriteBuffer();
    if (m_Open)
        m_File.Close();
    MORIX_FREE(m_Label, m_Buffer);
}

void JsonFileWriteStream::WriteBuffer()
{
    if (m_Buffer == nullptr || m_Used == 0)
        return;
    uint64_t written = 0;
    // A short write counts as an error too. The flag is not cleared here, so later successful
    // writes do not hide it.
    if (!m_File.WriteAt(m_FilePosition, m_Used, m_Buffer, &written) || written != m_Used)
        m_WriteError = true;
    m_FilePosition += written;
    m_Used = 0;
}

JsonFileReadStream::JsonFileReadStream(const char* path, MemoryLabel label) : m_Label(label)
{
    // Until a block is read the stream stands on its own NUL, at its end.
    m_BlockStart = m_Current = m_Last = &m_Empty;
    m_AtEnd = true;
    m_Open = path != nullptr && m_File.OpenPath(path, kVfsOpenRead, kVfsOpenEngineFile);
    if (!m_Open)
        return;
    m_Buffer = static_cast<char*>(MORIX_MALLOC_ALIGNED(label, kBufferSize, kBufferAlignment));
    if (m_Buffer != nullptr)
    {
        m_AtEnd = false;
        ReadBlock();
    }
}

JsonFileReadStream::~JsonFileReadStream()
{
    if (m_Open)
        m_File.Close();
    MORIX_FREE(m_Label, m_Buffer);
}

void JsonFileReadStream::Advance()
{
    if (m_Current < m_Last)
        ++m_Current;
    else if (!m_AtEnd)
        ReadBlock();
}

void JsonFileReadStream::ReadBlock()
{
    // False on the first call, when the stream still stands on m_Empty and has consumed nothing.
    // The + 1 is there because m_Last points at the block's last character, not past it.
    if (m_BlockStart == m_Buffer)
        m_Consumed += static_cast<size_t>(m_Last - m_BlockStart) + 1;
    uint64_t read = 0;
    if (!m_File.ReadAt(m_FilePosition, kBufferSize, m_Buffer, &read) || read > kBufferSize)
        read = 0;
    m_FilePosition += read;
    m_BlockStart = m_Buffer;
    m_Current = m_Buffer;
    // A short block has room for the NUL right after its data. A file that exactly fills the
    // buffer gets its NUL from the next call, which reads 0 bytes and puts it at the start.
    if (read < kBufferSize)
    {
        m_Buffer[read] = '\0';
        m_Last = m_Buffer + read;
        m_AtEnd = true;
    }
    else
        m_Last = m_Buffer + read - 1;
}
} // namespace morix
