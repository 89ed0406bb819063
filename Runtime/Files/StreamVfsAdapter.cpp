/*
 * Forwards the operations of an open file to a DataStream and ignores the entry it is given,
 * except in Open and Close. AttachStreamToEntry allocates the adapter and places it in an entry;
 * from then on Close is what ends the adapter's life, along with that of an owned stream. With a
 * null stream the transfers fail and sizes and positions are 0.
 */
#include "Runtime/Files/StreamVfsAdapter.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/DataStream.h"
#include "Runtime/Files/DataStreamHandler.h"
#include "Runtime/Files/VfsEntry.h"

namespace morix
{
StreamVfsAdapter::StreamVfsAdapter(DataStream* stream, MemoryLabel label, bool ownsStream)
    : m_Stream(stream)
    , m_MemoryLabel(label)
    , m_OwnsStream(ownsStream)
{
}

StreamVfsAdapter::~StreamVfsAdapter() = default;

bool StreamVfsAdapter::Open(VfsEntry& entry, VfsOpenMode, VfsOpenFlags)
{
    // Only the pointer's value is stored; the forwarding methods use m_Stream and not this state.
    entry.SetFileState(reinterpret_cast<uintptr_t>(m_Stream));
    return true;
}

bool StreamVfsAdapter::ReadAt(VfsEntry&, uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->ReadAt(position, size, buffer, bytesRead);
}

bool StreamVfsAdapter::Read(VfsEntry&, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    return m_Stream != nullptr && m_Stream->Read(size, buffer, bytesRead);
}

bool StreamVfsAdapter::WriteAt(VfsEntry&, uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->WriteAt(position, size, data, bytesWritten);
}

bool StreamVfsAdapter::Write(VfsEntry&, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    return m_Stream != nullptr && m_Stream->Write(size, data, bytesWritten);
}

bool StreamVfsAdapter::Close(VfsEntry& entry)
{
    bool result = true;
    if (m_OwnsStream && m_Stream != nullptr)
    {
        // The stream's own answer is taken before it is deleted; the deletion happens even when
        // closing failed.
        result = m_Stream->Close();
        MORIX_DELETE(m_Stream, m_MemoryLabel);
    }
    m_Stream = nullptr;
    entry.SetFileState(0);
    // The entry must lose its pointer to this adapter before the adapter deletes itself, or it
    // would be left dangling. The handler is kept as it was.
    entry.SetHandlerAndStream(entry.GetHandler(), nullptr);
    // No member may be touched after this; the answer is returned from a local.
    MORIX_DELETE(this, m_MemoryLabel);
    return result;
}

bool StreamVfsAdapter::Seek(VfsEntry&, int64_t offset, VfsSeekOrigin origin)
{
    return m_Stream != nullptr && m_Stream->Seek(offset, ToDataStreamSeekOrigin(origin));
}

int64_t StreamVfsAdapter::Position(VfsEntry&) { return m_Stream != nullptr ? static_cast<int64_t>(m_Stream->Position()) : 0; }

bool StreamVfsAdapter::SetLength(VfsEntry&, uint64_t length) { return m_Stream != nullptr && m_Stream->SetLength(length); }

uint64_t StreamVfsAdapter::Size(VfsEntry&) { return m_Stream != nullptr ? m_Stream->Size() : 0; }

void AttachStreamToEntry(VfsEntry& entry, MemoryLabel label, DataStream* stream, bool owns)
{
    // Starts as an empty entry, so assigning it also clears the caller's entry when the stream is
    // refused.
    VfsEntry adapted;
    if (stream == nullptr)
    {
        MORIX_LOG_ERROR("AttachStreamToEntry: no stream to attach");
        entry = adapted;
        return;
    }
    StreamVfsAdapter* adapter = MORIX_NEW(StreamVfsAdapter, label, stream, label, owns);
    adapted.SetHandlerAndStream(nullptr, adapter);
    entry = adapted;
    // The caller's entry carries the adapter from here on; the local one lets go of it before
    // leaving scope.
    adapted.Detach();
}
} // namespace morix
