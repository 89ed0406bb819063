/*
 * Serves read commands on one worker thread, with a path for reading on the caller's thread. A
 * request marks the command, queues its pointer and signals; the worker takes the whole queue,
 * reads each command through the file cache and publishes the result. The queue mutex guards the
 * pending list and the waiter counts, and the cache mutex is held for the length of each read, so
 * reads run one at a time whichever thread makes them. The two mutexes are not held together, and
 * code added here should keep it that way.
 */
#include "Runtime/Files/AsyncReadManager.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/VfsFile.h"

namespace morix
{
namespace
{
constexpr size_t kInitialQueueCapacity = 16;
constexpr uint32_t kAnyProcessor = 0xFFFFFFFFu;

std::atomic<AsyncReadManager*> g_AsyncReadManager{nullptr};

// The acquire pairs with the release store of the result: whoever sees the command finished also
// sees the bytes that were read.
bool IsInProgress(const ReadCommand& command) { return command.status.load(std::memory_order_acquire) == ReadCommandStatus::InProgress; }
} // namespace

ReadCommand::ReadCommand()
    : buffer(nullptr)
    , size(0)
    , offset(0)
    , status(ReadCommandStatus::NotIssued)
    , skip(0)
    , userData(nullptr)
    , waiting(0)
{
}

// Without a manager this returns at once, whatever the status is.
void ReadCommand::WaitForCompletion()
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->WaitForCompletion(*this);
}

void ReadCommand::ExecuteSynchronously()
{
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("Could not read %s: the asynchronous read manager is not running", path.c_str());
        status.store(ReadCommandStatus::Failed, std::memory_order_release);
        return;
    }
    manager->ExecuteSynchronously(*this);
}

// The thread is started in the body, when every member exists. The semaphore and the cache are
// declared after the thread, yet the worker uses them as soon as it runs.
AsyncReadManager::AsyncReadManager(MemoryLabel label) : m_Pending(label), m_FileCache(label)
{
    m_Pending.reserve(kInitialQueueCapacity);
    m_Thread.SetName("AsyncReadManager");
    m_Thread.Start(&AsyncReadManager::ThreadMain, this, 0, kAnyProcessor);
}

// The quit request must come before the signal: the worker sleeps on the semaphore and looks at
// the request only after waking.
AsyncReadManager::~AsyncReadManager()
{
    m_Thread.RequestQuit();
    m_QueueSemaphore.Signal();
    m_Thread.Join();

    // Whatever the worker did not take would otherwise stay InProgress and hold its
    // waiters for ever.
    dynamic_array<ReadCommand*> leftovers(kMemFile);
    // FinishCommand takes the queue mutex itself, so the leftovers are copied out and the mutex is
    // released before they are failed.
    m_QueueMutex.Lock();
    leftovers.assign(m_Pending.begin(), m_Pending.end());
    m_Pending.clear();
    m_QueueMutex.Unlock();
    for (ReadCommand* command : leftovers)
        FinishCommand(*command, ReadCommandStatus::Failed);

    m_CacheMutex.Lock();
    m_FileCache.CloseAll();
    m_CacheMutex.Unlock();
}

void AsyncReadManager::Request(ReadCommand& command)
{
    // A worker that could not be started never takes the queue: such a manager serves
    // every request on the caller's thread.
    const bool queued = m_Thread.IsRunning();
    // The test and the change to InProgress share one lock, so two threads requesting the same
    // command cannot both queue it.
    m_QueueMutex.Lock();
    if (IsInProgress(command))
    {
        m_QueueMutex.Unlock();
        MORIX_LOG_ERROR("The read of %s was requested again while it is in progress", command.path.c_str());
        return;
    }
    // Set before the worker can get at the command. Set later, it could overwrite the worker's
    // result and leave waiters blocked.
    command.status.store(ReadCommandStatus::InProgress, std::memory_order_relaxed);
    if (queued)
        m_Pending.push_back(&command);
    m_QueueMutex.Unlock();

    if (queued)
    {
        // From the unlock on, the worker may already have finished the command and its issuer
        // destroyed it, so this path no longer touches it.
        m_QueueSemaphore.Signal();
        return;
    }
    m_CacheMutex.Lock();
    const ReadCommandStatus result = ReadThroughCache(command);
    m_CacheMutex.Unlock();
    FinishCommand(command, result);
}

void AsyncReadManager::WaitForCompletion(ReadCommand& command)
{
    if (!IsInProgress(command))
        return;
    m_QueueMutex.Lock();
    // A post left over from a failed wait wakes the loop early; it then waits again.
    while (IsInProgress(command))
    {
        // Counting itself under the lock closes the gap between test and sleep: FinishCommand
        // either stores the status before the test or finds this thread counted and posts for it.
        ++command.waiting;
        m_QueueMutex.Unlock();
        command.completion.WaitForSignal();
        m_QueueMutex.Lock();
        --command.waiting;
    }
    // Taking the lock after the wake also keeps the command alive until the worker's post
    // has returned.
    m_QueueMutex.Unlock();
}

// The status keeps its earlier value during the read, so a WaitForCompletion from another thread
// does not wait for this one.
void AsyncReadManager::ExecuteSynchronously(ReadCommand& command)
{
    if (IsInProgress(command))
    {
        MORIX_LOG_ERROR("The read of %s was executed while it is in progress", command.path.c_str());
        return;
    }
    m_CacheMutex.Lock();
    const ReadCommandStatus result = ReadThroughCache(command);
    m_CacheMutex.Unlock();
    command.status.store(result, std::memory_order_release);
}

// Since the cache mutex spans whole reads, this waits for a read of any file, not just this one. A
// command still queued for the path opens it again when its turn comes.
void AsyncReadManager::CloseFile(const String& path)
{
    m_CacheMutex.Lock();
    m_FileCache.CloseFile(path);
    m_CacheMutex.Unlock();
}

void AsyncReadManager::CloseAllFiles()
{
    m_CacheMutex.Lock();
    m_FileCache.CloseAll();
    m_CacheMutex.Unlock();
}

void AsyncReadManager::FinishCommand(ReadCommand& command, ReadCommandStatus status)
{
    m_QueueMutex.Lock();
    // Read before the store: once the status has left InProgress a poller may destroy the
    // command. A waiter cannot: it takes this lock before it returns.
    const uint8_t waiters = command.waiting;
    command.status.store(status, std::memory_order_release);
    // One post for each waiting thread: with three waiters a single post would leave two asleep.
    if (waiters != 0)
        command.completion.Signal(waiters);
    m_QueueMutex.Unlock();
}

size_t AsyncReadManager::GetQueuedCount()
{
    MutexLock lock(m_QueueMutex);
    return m_Pending.size();
}

void* AsyncReadManager::ThreadMain(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->RunWorker();
    return nullptr;
}

void AsyncReadManager::RunWorker()
{
    dynamic_array<ReadCommand*> batch(kMemFile);
    batch.reserve(kInitialQueueCapacity);
    if (m_Thread.IsQuitRequested())
        return;
    for (;;)
    {
        // Failed waits are logged by the semaphore and taken as a wake-up.
        m_QueueSemaphore.WaitForSignal();

        m_QueueMutex.Lock();
        // Taking everything at once leaves surplus signals behind. If three requests are taken on
        // the first wake-up, the next two find an empty queue and do nothing.
        batch.assign(m_Pending.begin(), m_Pending.end());
        m_Pending.clear();
        m_QueueMutex.Unlock();

        for (ReadCommand* command : batch)
        {
            ReadCommandStatus result = ReadCommandStatus::Failed;
            if (command->skip.load(std::memory_order_relaxed) == 0)
            {
                // Locked for each command and not for the batch, so that closes and synchronous
                // reads from other threads can get in between.
                m_CacheMutex.Lock();
                result = ReadThroughCache(*command);
                m_CacheMutex.Unlock();
            }
            FinishCommand(*command, result);
        }
        batch.clear();
        // Tested after the batch, so commands already taken are still read, or failed if skipped,
        // before the worker ends.
        if (m_Thread.IsQuitRequested())
            return;
    }
}

ReadCommandStatus AsyncReadManager::ReadThroughCache(ReadCommand& command)
{
    // A free cache slot has an empty path too: an empty path must never reach the cache.
    if (command.path.empty())
    {
        MORIX_LOG_ERROR("A read command without a path was refused");
        return ReadCommandStatus::Failed;
    }
    // A null buffer is accepted for a size of 0; the file is still opened, so such a command fails
    // when the open does.
    if (command.buffer == nullptr && command.size != 0)
    {
        MORIX_LOG_ERROR("The read of %s has no buffer", command.path.c_str());
        return ReadCommandStatus::Failed;
    }
    VfsFile* file = m_FileCache.Open(command.path);
    if (file == nullptr)
        return ReadCommandStatus::Failed;
    // A short read counts as a failure: 100 bytes asked for where the file has 60 left gives
    // Failed, not a partial success.
    const uint64_t bytesRead = FileHandleCache::ReadFully(*file, command.offset, command.size, command.buffer);
    return bytesRead == command.size ? ReadCommandStatus::Complete : ReadCommandStatus::Failed;
}

void InitializeAsyncReadManager()
{
    if (g_AsyncReadManager.load() != nullptr)
        return;
    g_AsyncReadManager.store(MORIX_NEW(AsyncReadManager, kMemFile, kMemFile));
}

void CleanupAsyncReadManager()
{
    // The pointer is cleared before the manager is destroyed, so calls that look it up while the
    // worker is being stopped find none.
    AsyncReadManager* manager = g_AsyncReadManager.exchange(nullptr);
    MORIX_DELETE(manager, kMemFile);
}

AsyncReadManager* GetAsyncReadManager() { return g_AsyncReadManager.load(std::memory_order_acquire); }

void AsyncReadRequest(ReadCommand& command)
{
    AsyncReadManager* manager = GetAsyncReadManager();
    if (manager == nullptr)
    {
        MORIX_LOG_ERROR("Could not read %s: the asynchronous read manager is not running", command.path.c_str());
        // Leaving InProgress out altogether means that a later wait on this command returns at
        // once.
        command.status.store(ReadCommandStatus::Failed, std::memory_order_release);
        return;
    }
    manager->Request(command);
}

void AsyncReadCloseFile(const String& path)
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseFile(path);
}

void AsyncReadCloseAllFiles()
{
    if (AsyncReadManager* manager = GetAsyncReadManager())
        manager->CloseAllFiles();
}
} // namespace morix
