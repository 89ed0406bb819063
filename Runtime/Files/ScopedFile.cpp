/*
 * Keeps a heap-allocated entry and its VfsFile together, so that an open object has both and a
 * closed one neither. Open turns a path into an entry and hands it to OpenEntry, which works on
 * its own copy. Transfers then go through m_File, while length queries and locks go through
 * m_Entry. Close takes everything down and serves failed opens and destruction too, so it has to
 * cope with a half-built object.
 */
#include "Runtime/Files/ScopedFile.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
ScopedFile::ScopedFile() : m_Entry(nullptr), m_File(nullptr), m_Position(0), m_Locked(false) {}

ScopedFile::~ScopedFile() { Close(); }

bool ScopedFile::Open(const String& path, VfsOpenMode mode, OpenFlags flags)
{
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    if (fileSystem == nullptr)
    {
        MORIX_LOG_ERROR("ScopedFile::Open: the virtual file system does not exist");
        // Refusals close the object as well, so after a false answer from Open the file held
        // before is gone, whichever check failed.
        Close();
        return false;
    }
    const String mapped = fileSystem->ToLocalPath(path.c_str());
    // A cut path could name another file.
    if (!VfsEntry::FitsPath(mapped.c_str()))
    {
        MORIX_LOG_ERROR("ScopedFile::Open: refusing a path of %zu characters: %.64s...", mapped.length(), mapped.c_str());
        Close();
        return false;
    }
    VfsEntry entry(mapped.c_str());
    const bool opened = OpenEntry(entry, mode, flags);
    // OpenEntry made its own copy, so the local entry is detached whether or not the open worked.
    entry.Detach();
    return opened;
}

bool ScopedFile::OpenEntry(const VfsEntry& entry, VfsOpenMode mode, OpenFlags flags)
{
    Close();
    m_Position = 0;
    m_Entry = MORIX_NEW(VfsEntry, kMemResource, entry);
    m_File = MORIX_NEW(VfsFile, kMemResource);
    // Close accepts either pointer being null, so one failed allocation still releases the other
    // object.
    if (m_Entry == nullptr || m_File == nullptr)
    {
        Close();
        return false;
    }
    // With kOpenRetry, a file that stays unavailable holds the calling thread for four sleeps of
    // 0.2 seconds, 0.8 in all, besides the attempts themselves; there is no sleep after the fifth.
    const int attempts = (flags & kOpenRetry) != 0 ? kOpenAttempts : 1;
    for (int attempt = 1; attempt <= attempts; ++attempt)
    {
        if (m_File->Open(*m_Entry, mode, kVfsOpenFlagsNone))
            return true;
        // A failed open may leave a record in the file's entry; the next attempt starts clean.
        m_File->Close();
        if (attempt < attempts)
            Thread::SleepSeconds(kOpenRetryInterval);
    }
    Close();
    return false;
}

bool ScopedFile::RefuseWhenClosed(const char* operation) const
{
    if (IsOpen())
        return false;
    MORIX_LOG_ERROR("ScopedFile::%s on a file that is not open", operation);
    return true;
}

uint64_t ScopedFile::ReadAt(uint64_t offset, void* buffer, uint64_t size)
{
    if (RefuseWhenClosed("ReadAt"))
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    // The second test stops at the wrap of the 64-bit offset: from offset 2^64 - 4 with size 10,
    // four bytes bring offset + total to 0, and going on would read from the start of the file.
    while (total < size && offset + total >= offset)
    {
        uint64_t read = 0;
        // A zero count ends the loop, which would otherwise spin at the end of the file. A count
        // above the request is taken as a failure and not added, so total never exceeds size.
        if (!m_File->ReadAt(offset + total, size - total, bytes + total, &read) || read == 0 || read > size - total)
            break;
        total += read;
    }
    m_Position = offset + total;
    return total;
}

uint64_t ScopedFile::Read(void* buffer, uint64_t size)
{
    if (RefuseWhenClosed("Read"))
        return 0;
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t read = 0;
        if (!m_File->Read(size - total, bytes + total, &read) || read == 0 || read > size - total)
            break;
        total += read;
    }
    // No offset is passed to the file here, so the handler continues from its own position;
    // m_Position is a count kept beside it and does not steer the transfer.
    m_Position += total;
    return total;
}

bool ScopedFile::WriteAt(uint64_t offset, const void* data, uint64_t size)
{
    if (RefuseWhenClosed("WriteAt"))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t total = 0;
    while (total < size && offset + total >= offset)
    {
        uint64_t written = 0;
        if (!m_File->WriteAt(offset + total, size - total, bytes + total, &written) || written == 0 || written > size - total)
            break;
        total += written;
    }
    // The position advances past the bytes that did get written, even when the answer is false.
    m_Position = offset + total;
    return total == size;
}

bool ScopedFile::Write(const void* data, uint64_t size)
{
    if (RefuseWhenClosed("Write"))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    uint64_t total = 0;
    while (total < size)
    {
        uint64_t written = 0;
        if (!m_File->Write(size - total, bytes + total, &written) || written == 0 || written > size - total)
            break;
        total += written;
    }
    m_Position += total;
    return total == size;
}

uint64_t ScopedFile::GetFileLength()
{
    if (RefuseWhenClosed("GetFileLength"))
        return 0;
    return m_Entry->Size();
}

bool ScopedFile::SetLength(uint64_t length)
{
    if (RefuseWhenClosed("SetLength"))
        return false;
    return m_File->SetLength(length);
}

bool ScopedFile::Lock(VfsLockMode mode)
{
    if (RefuseWhenClosed("Lock"))
        return false;
    if (!m_Entry->Lock(mode, nullptr))
        return false;
    // Reached only on success: a failed unlock leaves m_Locked set, and Close then tries to
    // release the lock again.
    m_Locked = mode != kVfsUnlock;
    return true;
}

const char* ScopedFile::GetPath() const { return m_Entry != nullptr ? m_Entry->GetPath() : ""; }

bool ScopedFile::Close()
{
    bool closed = true;
    // The lock is released through the entry, so this comes before the file is closed and the
    // entry deleted.
    if (m_Locked && m_Entry != nullptr)
        m_Entry->Lock(kVfsUnlock, nullptr);
    m_Locked = false;
    // The entry must outlive this call because the error line takes its path from it. A failed
    // close changes only the answer; both objects are still deleted.
    if (m_File != nullptr && !m_File->Close())
    {
        closed = false;
        MORIX_LOG_ERROR("Closing file %s", GetPath());
    }
    if (m_Entry != nullptr)
    {
        m_Entry->Detach();
        MORIX_DELETE(m_Entry, kMemResource);
        m_Entry = nullptr;
    }
    MORIX_DELETE(m_File, kMemResource);
    m_File = nullptr;
    return closed;
}
} // namespace morix
