#pragma once
// An open file: an entry and the open-file operations of its stream. Every operation
// answers false (or zero) when the entry has no stream. The open flag is set by the first
// Open attempt, even a failed one, and never cleared: Close then asks the stream, which
// answers true when nothing is open. The destructor closes (when the flag is set) and
// detaches the entry.
//
// One thread at a time per file.

#include <cstdint>

#include "Runtime/Files/VfsEntry.h"

namespace morix
{
class VfsFile
{
public:
    VfsFile();
    virtual ~VfsFile();
    VfsFile(const VfsFile&) = delete;
    VfsFile& operator=(const VfsFile&) = delete;

    // Takes a copy of the entry (attached again, no file state) and opens it. Modes:
    // VfsOpenMode.
    bool Open(const VfsEntry& entry, VfsOpenMode mode, VfsOpenFlags flags);
    // Binds the path as VfsEntry::Set does, then opens it.
    bool OpenPath(const char* path, VfsOpenMode mode, VfsOpenFlags flags);

    bool Read(uint64_t size, void* buffer, uint64_t* bytesRead);
    bool Write(uint64_t size, const void* data, uint64_t* bytesWritten);
    // Positions count from the start of the file.
    bool ReadAt(uint64_t position, uint64_t size, void* buffer, uint64_t* bytesRead);
    bool WriteAt(uint64_t position, uint64_t size, const void* data, uint64_t* bytesWritten);
    bool Seek(int64_t offset, VfsSeekOrigin origin);
    int64_t Position();
    uint64_t Size();
    bool SetLength(uint64_t length);
    // True without asking the stream when Open was never attempted.
    bool Close();

    bool WasOpened() const { return m_OpenAttempted; }
    VfsEntry& GetEntry() { return m_Entry; }
    const VfsEntry& GetEntry() const { return m_Entry; }

private:
    friend class VfsEntry;
    // VfsEntry::Lock: this file closes what it had open and works on the locked entry's
    // descriptor from now on, with its open flag clear so that it never closes it.
    void TakeLockedEntry(const VfsEntry& locked);

    VfsEntry m_Entry;
    bool m_OpenAttempted;
};
} // namespace morix
