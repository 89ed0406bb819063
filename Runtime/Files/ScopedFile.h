#pragma once
// An owned open file: opens a path (optionally retrying while the file is busy or not yet
// there), reads and writes at positions, and closes when it goes out of scope, logging
// "Closing file " and the path when the close fails. The caches of downloaded and
// generated data and the read manager's open files are built on it.
//
// One thread at a time per object. Transfers on a closed object are refused (logged) with
// a zero or false answer.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
class VfsEntry;
class VfsFile;

class ScopedFile
{
public:
    enum OpenFlags : int32_t
    {
        kOpenNoRetry = 0,
        // Up to five attempts, 0.2 seconds apart, before giving up.
        kOpenRetry = 2,
    };
    static constexpr int kOpenAttempts = 5;
    static constexpr double kOpenRetryInterval = 0.2;

    ScopedFile();
    ~ScopedFile();
    ScopedFile(const ScopedFile&) = delete;
    ScopedFile& operator=(const ScopedFile&) = delete;

    // Maps the path through the virtual file system and opens it. Modes: VfsOpenMode.
    bool Open(const String& path, VfsOpenMode mode, OpenFlags flags);
    // Closes what the object held, then opens a copy of the entry. The flags choose the
    // retry only; the handler is opened with flags 0.
    bool OpenEntry(const VfsEntry& entry, VfsOpenMode mode, OpenFlags flags);

    // Reads and writes continue where the handler delivers less at a time (a single read
    // of the local disk stops near 2 GiB), so only the end of the file or a failure
    // shortens them. The position is the one after the last transfer.
    uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size);
    uint64_t Read(void* buffer, uint64_t size);
    // True when every byte was written.
    bool WriteAt(uint64_t offset, const void* data, uint64_t size);
    bool Write(const void* data, uint64_t size);

    uint64_t GetFileLength();
    bool SetLength(uint64_t length);
    // Modes: VfsLockMode. A lock still held when the object closes is released then.
    bool Lock(VfsLockMode mode);

    bool IsOpen() const { return m_Entry != nullptr && m_File != nullptr; }
    uint64_t GetPosition() const { return m_Position; }
    // The open entry's path; empty when closed.
    const char* GetPath() const;

    // True when nothing was open. The object is closed afterwards whatever the answer.
    bool Close();

private:
    bool RefuseWhenClosed(const char* operation) const;

    VfsEntry* m_Entry;
    VfsFile* m_File;
    uint64_t m_Position;
    bool m_Locked;
};
} // namespace morix
