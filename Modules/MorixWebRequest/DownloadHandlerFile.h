#pragma once
// A download handler that writes the body straight into a file. The file is opened, locked
// exclusively (without waiting for another holder) and truncated when the handler is made, so
// a second handler on the path, or another process that honours file locks, cannot write it
// at the same time. Completion closes and unlocks it; an abort before completion does too and
// deletes the file when removeFileOnAbort is set; the handler's end releases a remaining lock
// and keeps the file. The body is never held in memory: GetData is null.
//
//     String why;
//     DownloadHandlerFile* handler = DownloadHandlerFile::Create(String("/tmp/level.bin"), &why);
//     if (handler == nullptr) ...                 // why: "Failed to create file /tmp/level.bin"
//     request->SetDownloadHandler(handler);
//     handler->Release();
//
// Threads: creation, the flag and destruction on the main thread; writes, completion and the
// aborts of failed transfers on the transfer thread; a script's abort on the main thread. A
// small lock orders a write against a close from the other thread.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Files/VfsFile.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
class DownloadHandlerFile : public DownloadHandler
{
public:
    // Unbound, with one reference the caller owns; null when the path cannot be opened,
    // locked or truncated, with the failure's text in error when given.
    static DownloadHandlerFile* Create(const String& path, String* error = nullptr);

    size_t OnReceiveData(const void* bytes, size_t count) override;
    void OnReceiveContentLength(uint64_t length) override { m_ExpectedLength.store(length, std::memory_order_relaxed); }
    void OnCompleteContent() override;
    void OnAbort() override;
    const uint8_t* GetData() override { return nullptr; }
    size_t GetDataCapacity() override { return static_cast<size_t>(GetReceivedBytes()); }
    size_t GetDataSize() override { return static_cast<size_t>(GetReceivedBytes()); }
    float GetProgress() override;

    bool GetRemoveFileOnAbort() const { return m_RemoveFileOnAbort.load(std::memory_order_relaxed); }
    void SetRemoveFileOnAbort(bool remove) { m_RemoveFileOnAbort.store(remove, std::memory_order_relaxed); }
    // Whether this handler still holds the file's lock.
    bool IsLocked() const { return m_Locked.load(std::memory_order_acquire); }
    const char* GetPath() const { return m_Path.GetPath(); }

private:
    DownloadHandlerFile() = default;
    ~DownloadHandlerFile() override;

    // Gives up a lock still held, then opens, locks and truncates the path.
    bool OpenPath(const String& path);
    // Closes and unlocks when locked; whether it was. Under m_Mutex.
    bool CloseLocked();

    Mutex m_Mutex;
    VfsEntry m_Path;
    VfsFile m_File;
    std::atomic<bool> m_Locked{false};
    std::atomic<uint64_t> m_ExpectedLength{0};
    std::atomic<bool> m_RemoveFileOnAbort{false};
};
} // namespace morix
