/*
 * Puts an open mode and a position over counted memory file data, and wraps such streams into
 * entries. Read and Write are ReadAt and WriteAt at m_Position, and these move it to the end of
 * the bytes handled, so a positioned call also shifts where the next plain one starts. m_Data
 * doubles as the open state: Close gives its reference back and nulls it, after which operations
 * on the data refuse or return 0.
 */
#include "Runtime/Files/MemoryFileStream.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/MemoryFileData.h"
#include "Runtime/Files/StreamVfsAdapter.h"

namespace morix
{
MemoryFileStream::MemoryFileStream(MemoryLabel label, MemoryFileData* data, MemoryFileMode mode)
    : m_Data(data)
    , m_Mode(mode)
    , m_MemoryLabel(label)
    , m_Position(0)
{
    // Either branch leaves the stream with one reference to give back: an added one, or the one a
    // new object starts with.
    if (m_Data != nullptr)
        m_Data->AddRef();
    else
        m_Data = MORIX_NEW(ChunkedFileData, label, label, ChunkedFileData::kDefaultChunkSize);
}

MemoryFileStream::~MemoryFileStream() { Close(); }

bool MemoryFileStream::IsOpen() { return m_Data != nullptr; }

bool MemoryFileStream::Close()
{
    if (m_Data != nullptr)
    {
        m_Data->Release();
        m_Data = nullptr;
    }
    return true;
}

bool MemoryFileStream::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* count)
{
    if (m_Data == nullptr || (m_Mode != kMemoryFileRead && m_Mode != kMemoryFileReadWrite))
        return false;
    const uint64_t produced = m_Data->ReadAt(position, size, buffer);
    if (count != nullptr)
        *count = produced;
    if (produced > 0)
    {
        m_Position = position + produced;
        return true;
    }
    return position <= m_Data->GetSize();
}

bool MemoryFileStream::Read(uint64_t size, void* buffer, uint64_t* count) { return ReadAt(m_Position, size, buffer, count); }

bool MemoryFileStream::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* count)
{
    if (m_Data == nullptr || m_Mode == kMemoryFileRead)
        return false;
    const uint64_t stored = m_Data->WriteAt(position, size, data);
    // Set for short writes too: 10 of 20 bytes stored at 90 leave it at 100.
    m_Position = position + stored;
    if (count != nullptr)
        *count = stored;
    return true;
}

bool MemoryFileStream::Write(uint64_t size, const void* data, uint64_t* count) { return WriteAt(m_Position, size, data, count); }

bool MemoryFileStream::Seek(int64_t offset, DataStreamSeekOrigin origin)
{
    if (m_Data == nullptr)
        return false;
    const uint64_t size = m_Data->GetSize();
    // Targets are worked out modulo 2^64, so one unsigned test refuses both directions: from
    // position 3 an offset of -2 gives 1, while -5 wraps to 2^64 - 2, which is past the size.
    const uint64_t distance = static_cast<uint64_t>(offset);
    uint64_t target = 0;
    switch (origin)
    {
        // clang-format off
    case kSeekFromStart: target = distance; break;
    case kSeekFromCurrent: target = m_Position + distance; break;
    case kSeekFromEnd: target = size - distance; break;
        // clang-format on
        default: break;
    }
    if (target > size)
        return false;
    m_Position = target;
    return true;
}

bool MemoryFileStream::SetLength(uint64_t length)
{
    if (m_Data == nullptr || m_Mode == kMemoryFileRead)
        return false;
    m_Data->SetSize(length);
    return true;
}

uint64_t MemoryFileStream::Size() { return m_Data != nullptr ? m_Data->GetSize() : 0; }

void CreateMemoryFileFromBuffer(VfsEntry& entry, MemoryLabel label, MemoryFileMode mode, void* buffer, uint64_t size, bool takeOwnership)
{
    BufferFileData* data = MORIX_NEW(BufferFileData, label, label, buffer, size, takeOwnership);
    MemoryFileStream* stream = MORIX_NEW(MemoryFileStream, label, label, data, mode);
    // The stream has added its own reference, making 2; dropping the creator's leaves 1, so
    // closing the stream destroys the data.
    data->Release();
    AttachStreamToEntry(entry, label, stream, true);
}

void CreateMemoryFileFromData(VfsEntry& entry, MemoryLabel label, MemoryFileMode mode, MemoryFileData* data, bool handOver)
{
    MemoryFileStream* stream = MORIX_NEW(MemoryFileStream, label, label, data, mode);
    // Comes after the stream has added its own reference, or the count could reach zero in
    // between.
    if (data != nullptr && handOver)
        data->Release();
    AttachStreamToEntry(entry, label, stream, true);
}
} // namespace morix
