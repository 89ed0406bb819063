#pragma once
// Bulk resource data is read off the main thread by one worker, "AsyncReadManager".
//
// An issuer fills a ReadCommand (path, buffer, size, offset), hands it to Request and later
// calls WaitForCompletion or polls the status. Commands are read in the order they were
// requested, through a cache of ten open files; ExecuteSynchronously reads on the caller's
// thread through the same cache. There is no cancellation beyond the skip flag, which fails
// a command the worker has not taken yet.
//
// The issuer owns the command and keeps it (and its buffer) alive while its status is
// InProgress; only once the status has left InProgress may it read the buffer, reuse or
// destroy the command. Callers close a file with CloseFile before they delete or replace
// it, so that no cached handle outlives the file's use.
//
// Threads: the constructor and destructor (and the global Initialize/Cleanup) belong to
// the owning thread, the main thread for the global manager. Every other operation may be
// called from any thread.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Files/FileHandleCache.h"

namespace morix
{
enum class ReadCommandStatus : int32_t
{
    Complete = 0,   // the full size was read
    InProgress = 1, // queued or being read
    Failed = 2,     // the open failed, the read was short, or the command was skipped
    NotIssued = 3,  // never requested
};

struct ReadCommand
{
    ReadCommand();
    ReadCommand(const ReadCommand&) = delete;
    ReadCommand& operator=(const ReadCommand&) = delete;

    // The global manager's forms of AsyncReadManager::WaitForCompletion and
    // AsyncReadManager::ExecuteSynchronously.
    void WaitForCompletion();
    void ExecuteSynchronously();

    // In the form the virtual file system takes; never empty.
    String path;
    // At least size bytes, owned by the issuer.
    void* buffer;
    uint64_t size;
    uint64_t offset;
    // Stored with release by the manager: a reader that sees a status other than
    // InProgress also sees the bytes in the buffer.
    std::atomic<ReadCommandStatus> status;
    // Non-zero when the worker takes the command: it fails without touching the file.
    std::atomic<int32_t> skip;
    // The issuer's; the manager never reads it.
    void* userData;
    // Guarded by the manager's queue mutex: a thread blocks in WaitForCompletion.
    uint8_t waiting;
    // Posted by the worker when waiting is set.
    Semaphore completion;
};

class AsyncReadManager
{
public:
    // Starts the worker thread.
    explicit AsyncReadManager(MemoryLabel label);
    // Stops the worker once it has finished the batch it holds. Commands still queued then
    // are failed, so that nobody waits for them forever.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Queues the command (status InProgress) and wakes the worker. A command that is
    // still InProgress is refused (logged) and left as it is.
    void Request(ReadCommand& command);
    // Returns once the command is not InProgress; at once when it already is not.
    void WaitForCompletion(ReadCommand& command);
    // Reads on the calling thread; the status becomes Complete or Failed. The skip flag
    // is ignored and nothing is posted. Refused (logged) while the command is InProgress.
    void ExecuteSynchronously(ReadCommand& command);
    // Closes the cached handle of exactly this path, waiting for a read of it in
    // progress; nothing when it is not cached.
    void CloseFile(const String& path);
    void CloseAllFiles();
    // Stores the status and wakes a waiter.
    void FinishCommand(ReadCommand& command, ReadCommandStatus status);
    // Commands requested and not yet taken by the worker, which takes all of them at each
    // wake-up; for diagnosis.
    size_t GetQueuedCount();

private:
    static void* ThreadMain(void* userData);
    void RunWorker();
    // Opens through the cache and reads; cacheMutex must be held.
    ReadCommandStatus ReadThroughCache(ReadCommand& command);

    dynamic_array<ReadCommand*> m_Pending;
    Mutex m_QueueMutex;
    Thread m_Thread;
    Semaphore m_QueueSemaphore;
    FileHandleCache m_FileCache;
    Mutex m_CacheMutex;
};

// Main thread, at engine initialisation and shutdown. Initialize does nothing when the
// manager exists; Cleanup destroys it and clears the pointer.
void InitializeAsyncReadManager();
void CleanupAsyncReadManager();
// Null outside initialisation and shutdown.
AsyncReadManager* GetAsyncReadManager();

// The global manager's operations. Without a manager a request fails at once (logged).
void AsyncReadRequest(ReadCommand& command);
void AsyncReadCloseFile(const String& path);
void AsyncReadCloseAllFiles();
} // namespace morix
