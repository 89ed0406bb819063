#pragma once
// The open file over a MemoryFileData: a counted reference to the data, the open mode and
// a position of its own, so several streams over one data each read and write at their
// own place. Mode 0 reads only, 1 (write, the data already truncated by the opener) and 3
// (append) write only, 2 does both. A seek from the end goes to size - offset.
//
// One thread at a time per stream; the data it shares has its own lock.

#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Files/DataStream.h"

namespace morix
{
class MemoryFileData;
class VfsEntry;

enum MemoryFileMode : int32_t
{
    kMemoryFileRead = 0,
    kMemoryFileWrite = 1,
    kMemoryFileReadWrite = 2,
    kMemoryFileAppend = 3,
};

class MemoryFileStream final : public DataStream
{
public:
    // Takes a reference to the data; without data a new empty chunked data of 8,192-byte
    // chunks under the label becomes the stream's own.
    MemoryFileStream(MemoryLabel label, MemoryFileData* data, MemoryFileMode mode);
    ~MemoryFileStream() override;
    MemoryFileStream(const MemoryFileStream&) = delete;
    MemoryFileStream& operator=(const MemoryFileStream&) = delete;

    bool IsOpen() override;
    // Gives back the data reference; true also when already closed.
    bool Close() override;
    // Refused (count untouched) when closed or not opened for reading. Nothing read is
    // still a success at the end of the data, a failure past it.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count) override;
    bool Read(uint64_t size, void* buffer, uint64_t* count) override;
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* count) override;
    bool Write(uint64_t size, const void* data, uint64_t* count) override;
    // A target past the data's size (negative ones included) is refused and the position
    // kept; an unknown origin goes to 0.
    bool Seek(int64_t offset, DataStreamSeekOrigin origin) override;
    uint64_t Position() override { return m_Position; }
    bool SetLength(uint64_t length) override;
    uint64_t Size() override;
    bool ExtraQuery() override { return true; }

    MemoryFileData* GetData() const { return m_Data; }
    MemoryFileMode GetMode() const { return m_Mode; }
    MemoryLabel GetMemoryLabel() const { return m_MemoryLabel; }

private:
    MemoryFileData* m_Data;
    MemoryFileMode m_Mode;
    MemoryLabel m_MemoryLabel;
    uint64_t m_Position;
};

// Memory opened as a file: the entry becomes one around an owning stream adapter (see
// AttachStreamToEntry) over a MemoryFileStream with the given open mode; open a VfsFile on
// it with VfsFile::Open, and closing that file frees the stream and its data reference.

// Over a new BufferFileData (label, buffer, size, takeOwnership): a borrowed buffer is used
// in place; an owned one must come from the label.
void CreateMemoryFileFromBuffer(VfsEntry& entry, MemoryLabel label, MemoryFileMode mode, void* buffer, uint64_t size, bool takeOwnership);
// Over the given data, taking a reference of its own; with handOver set one of the
// caller's references goes to the stream instead. Without data the stream has new empty
// chunked data of its own.
void CreateMemoryFileFromData(VfsEntry& entry, MemoryLabel label, MemoryFileMode mode, MemoryFileData* data, bool handOver);
} // namespace morix
