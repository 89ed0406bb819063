/*
 * Binds a private entry to a handler, opens it on the stream that came with the binding, and
 * forwards later reads, writes and seeks there. The stream is fetched from the entry on each call
 * because rebinding or detaching replaces it. What the stream knows of the open file travels in
 * the entry's file state, so binding resets that state and taking over a locked entry carries it
 * across.
 */
#include "Runtime/Files/VfsFile.h"

#include "Runtime/Files/VfsHandler.h"

namespace morix
{
VfsFile::VfsFile() : m_OpenAttempted(false) {}

VfsFile::~VfsFile()
{
    // Close has to come first, since Detach sets the entry's stream to null.
    if (m_OpenAttempted && m_Entry.GetStream() != nullptr)
        m_Entry.GetStream()->Close(m_Entry);
    m_Entry.Detach();
}

bool VfsFile::Open(const VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags)
{
    m_Entry = entry;
    // Zeroed after the assignment, because the handler's Attach has just been handed the entry and
    // could have set a state.
    m_Entry.SetFileState(0);
    m_OpenAttempted = true;
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->Open(m_Entry, mode, flags);
}

bool VfsFile::OpenPath(const char* path, VfsOpenMode mode, VfsOpenFlags flags)
{
    m_Entry.Set(path);
    m_Entry.SetFileState(0);
    m_OpenAttempted = true;
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->Open(m_Entry, mode, flags);
}

bool VfsFile::Read(uint64_t size, void* buffer, uint64_t* bytesRead)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->Read(m_Entry, size, buffer, bytesRead);
}

bool VfsFile::Write(uint64_t size, const void* data, uint64_t* bytesWritten)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->Write(m_Entry, size, data, bytesWritten);
}

bool VfsFile::ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->ReadAt(m_Entry, position, size, buffer, bytesRead);
}

bool VfsFile::WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->WriteAt(m_Entry, position, size, data, bytesWritten);
}

bool VfsFile::Seek(int64_t offset, VfsSeekOrigin origin)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->Seek(m_Entry, offset, origin);
}

int64_t VfsFile::Position()
{
    VfsStream* stream = m_Entry.GetStream();
    // Zero is also the start of a file, so it does not by itself reveal a missing stream.
    return stream != nullptr ? stream->Position(m_Entry) : 0;
}

uint64_t VfsFile::Size()
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr ? stream->Size(m_Entry) : 0;
}

bool VfsFile::SetLength(uint64_t length)
{
    VfsStream* stream = m_Entry.GetStream();
    return stream != nullptr && stream->SetLength(m_Entry, length);
}

bool VfsFile::Close()
{
    if (!m_OpenAttempted)
        return true;
    VfsStream* stream = m_Entry.GetStream();
    // False after an open attempt that found no stream, unlike a file that was never opened.
    return stream != nullptr && stream->Close(m_Entry);
}

void VfsFile::TakeLockedEntry(const VfsEntry& locked)
{
    // A file of its own would be lost when the entry is replaced; and with the open flag
    // set, closing this file would close the locked descriptor under the lock's owner.
    if (m_OpenAttempted && m_Entry.GetStream() != nullptr)
        m_Entry.GetStream()->Close(m_Entry);
    m_OpenAttempted = false;
    m_Entry = locked;
    // Assigning an entry clears its file state, so the locked one is carried over separately for
    // reads and writes to reach that descriptor.
    m_Entry.SetFileState(locked.GetFileState());
}
} // namespace morix
