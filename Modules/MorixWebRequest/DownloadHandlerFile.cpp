/*
 * Streams a response body into a file through a locked path entry. Creating a handler opens, locks
 * and empties the file; each received block is then written under m_Mutex while m_Locked is set.
 * Completion, abort and destruction all go through CloseLocked, so the first of them closes the
 * file and the later ones find nothing left to close.
 */
#include "Modules/MorixWebRequest/DownloadHandlerFile.h"

#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Files/VfsHandler.h"

namespace morix
{
DownloadHandlerFile* DownloadHandlerFile::Create(const String& path, String* error)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerFile), 16);
    DownloadHandlerFile* handler = memory != nullptr ? new (memory) DownloadHandlerFile : nullptr;
    if (handler != nullptr && handler->OpenPath(path))
        return handler;
    if (handler != nullptr)
        handler->Release();
    if (error != nullptr)
        *error = FormatString("Failed to create file %s", path.c_str());
    return nullptr;
}

DownloadHandlerFile::~DownloadHandlerFile()
{
    {
        MutexLock lock(m_Mutex);
        CloseLocked();
    }
    m_Path.Detach();
}

bool DownloadHandlerFile::CloseLocked()
{
    if (!m_Locked.load(std::memory_order_acquire))
        return false;
    // Unlocking through the entry closes the descriptor the file writes through.
    m_Path.Lock(kVfsUnlock, nullptr);
    m_Locked.store(false, std::memory_order_release);
    return true;
}

bool DownloadHandlerFile::OpenPath(const String& path)
{
    MutexLock lock(m_Mutex);
    CloseLocked();
    m_Path.Set(path.c_str());
    // The lock opens the file for writing (made when missing) and never waits for a holder.
    if (path.empty() || !m_Path.Lock(kVfsLockExclusive, &m_File))
        return false;
    m_Locked.store(true, std::memory_order_release);
    if (m_File.SetLength(0))
        return true;
    // The lock was taken but the file could not be emptied, so it is given up here before the
    // failure is reported.
    CloseLocked();
    return false;
}

size_t DownloadHandlerFile::OnReceiveData(const void* bytes, size_t count)
{
    MutexLock lock(m_Mutex);
    // A block arriving after a close is answered with 0, which FileWebRequestTransport treats as a
    // request to stop.
    if (!m_Locked.load(std::memory_order_acquire) || bytes == nullptr)
        return 0;
    uint64_t written = 0;
    m_File.Write(count, bytes, &written);
    // A short write counts just what was written: 600 of 1000 bytes adds 600 and returns 600.
    AddReceivedBytes(written);
    return static_cast<size_t>(written);
}

void DownloadHandlerFile::OnCompleteContent()
{
    {
        MutexLock lock(m_Mutex);
        CloseLocked();
    }
    // Set after the close, so a thread that sees the flag finds the file already unlocked.
    m_Done.store(true, std::memory_order_release);
}

void DownloadHandlerFile::OnAbort()
{
    MutexLock lock(m_Mutex);
    // After completion the lock is gone: the finished file stays whatever the flag says.
    if (CloseLocked() && GetRemoveFileOnAbort())
        m_Path.Delete(false);
}

float DownloadHandlerFile::GetProgress()
{
    return ComputeDownloadProgress(IsDone(), GetReceivedBytes(), m_ExpectedLength.load(std::memory_order_relaxed));
}
} // namespace morix
