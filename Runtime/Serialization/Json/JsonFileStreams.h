#pragma once
// The file streams the JSON transfers write to and parse from, through the virtual file
// system, each with a 64 KiB buffer under the memory label it is given.
//
// JsonFileWriteStream opens its path for writing (created, truncated); Put stores a byte and
// writes the buffer out at the running file position when it is full; Flush writes what is
// pending; destruction flushes and closes. JsonFileReadStream opens its path for reading and
// reads it block by block: Peek gives the next byte (0 at the end, and for a file that did not
// open), Take gives it and moves on, Tell counts the bytes taken. A stream whose file did not
// open does nothing.
//
// One thread at a time per stream.

#include <cstddef>
#include <cstdint>

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/VfsFile.h"

namespace morix
{
class JsonFileWriteStream
{
public:
    using Ch = char;
    static constexpr size_t kBufferSize = 64 * 1024;

    JsonFileWriteStream(const char* path, MemoryLabel label);
    ~JsonFileWriteStream();
    JsonFileWriteStream(const JsonFileWriteStream&) = delete;
    JsonFileWriteStream& operator=(const JsonFileWriteStream&) = delete;

    bool IsOpen() const { return m_Open; }
    // True once a write of the file failed.
    bool HasWriteError() const { return m_WriteError; }
    void Put(char c)
    {
        if (m_Used == kBufferSize)
            WriteBuffer();
        if (m_Buffer != nullptr)
            m_Buffer[m_Used++] = c;
    }
    void Flush() { WriteBuffer(); }

private:
    void WriteBuffer();

    VfsFile m_File;
    MemoryLabel m_Label;
    char* m_Buffer = nullptr;
    size_t m_Used = 0;
    uint64_t m_FilePosition = 0;
    bool m_Open = false;
    bool m_WriteError = false;
};

class JsonFileReadStream
{
public:
    using Ch = char;
    static constexpr size_t kBufferSize = 64 * 1024;

    JsonFileReadStream(const char* path, MemoryLabel label);
    ~JsonFileReadStream();
    JsonFileReadStream(const JsonFileReadStream&) = delete;
    JsonFileReadStream& operator=(const JsonFileReadStream&) = delete;

    bool IsOpen() const { return m_Open; }
    char Peek() const { return *m_Current; }
    char Take()
    {
        const char c = *m_Current;
        Advance();
        return c;
    }
    size_t Tell() const { return m_Consumed + static_cast<size_t>(m_Current - m_BlockStart); }

    // The parser's output side, unused by a stream it only reads.
    char* PutBegin() { return nullptr; }
    void Put(char) {}
    void Flush() {}
    size_t PutEnd(char*) { return 0; }

private:
    void Advance();
    void ReadBlock();

    VfsFile m_File;
    MemoryLabel m_Label;
    // A short last block is followed by a NUL, which Peek then gives.
    char* m_Buffer = nullptr;
    // The block being read (the stream's own NUL before the first), the next byte and the
    // block's last byte.
    char* m_BlockStart;
    char* m_Current;
    char* m_Last;
    size_t m_Consumed = 0;
    uint64_t m_FilePosition = 0;
    char m_Empty = '\0';
    bool m_Open = false;
    bool m_AtEnd = false;
};
} // namespace morix
