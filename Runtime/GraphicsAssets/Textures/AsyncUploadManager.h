#pragma once
// AsyncUploadManager: brings the texels of textures that keep them in a resource file onto the
// device without a CPU copy in the texture and without blocking the main thread.
//
// A texture read on the loading thread takes a command (AcquireCommand), fills it and queues it
// (QueueCommand), keeping the handle. Once per frame, and at every integration step of the
// loading queue, ScheduleTimeSlicedUpload asks the device for one step (ProcessAsyncUploads,
// which a threaded client records for the render thread); the step, AsyncResourceUpload, runs
// on the device thread:
//   - reads that completed are taken in order from 32 read slots; crunched data is decoded and
//     the fallback images of padded textures are built on job workers;
//   - ready commands are uploaded by texture dimension while the time slice lasts;
//   - the ring buffer is sized (freed when all is done) and reads of queued commands are
//     started through the asynchronous read service, each into its block of the ring.
// A command finishes (its version moves on) once it is uploaded or its read failed. Waiting for
// one command is the device's WaitForAsyncUpload (SyncAsyncResourceUpload): 2 ms steps that end
// after that texture, with a wait on the oldest read between them.
//
// Threads: AcquireCommand, QueueCommand, IsCommandDone and GetTextureUploadHandle on any thread;
// ScheduleTimeSlicedUpload, CloseFile and CloseAllFiles on the main thread; AsyncResourceUpload
// and WaitForCurrentRead on the device thread only. The pools are lock-free stacks and the two
// queues lock-free queues; a mutex guards filling and emptying the read slots.

#include <atomic>
#include <cstdint>

#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/LockFree/LockFreeStack.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/GfxDevice/Records/AsyncUploadHooks.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class AsyncUploadRingBuffer;
class GfxDevice;
struct AsyncUploadCommand;

class AsyncUploadManager
{
public:
    static constexpr int32_t kReadSlotCount = 32;
    static constexpr int32_t kPreallocatedCount = 32;
    static constexpr uint32_t kMegabyte = 1u << 20;

    AsyncUploadManager();
    // Waits for every read still in progress before it frees the ring and the slots.
    ~AsyncUploadManager();
    AsyncUploadManager(const AsyncUploadManager&) = delete;
    AsyncUploadManager& operator=(const AsyncUploadManager&) = delete;

    // ---- Requests (any thread).
    // A command from the pool (or a new one) with its defaults; its version never 0.
    AsyncUploadCommand* AcquireCommand();
    AsyncUploadHandle QueueCommand(AsyncUploadCommand* command);
    // True once the command has finished since the handle was taken; false for an empty handle.
    static bool IsCommandDone(const AsyncUploadHandle& handle);
    // The handle a texture keeps of its last queued upload; empty for other objects.
    static AsyncUploadHandle GetTextureUploadHandle(const Object* object);

    // ---- Main thread.
    // One device step with the active quality level's time slice and buffer size.
    static void ScheduleTimeSlicedUpload();
    // Closes the read service's handle on the file unless a read slot still uses it.
    void CloseFile(const String& path);
    void CloseAllFiles();

    // ---- Device thread.
    void AsyncResourceUpload(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId);
    void WaitForCurrentRead();

    // The clock the time slice is measured by, in microseconds; null (the default) is the
    // monotonic clock. Set while no device step runs.
    using SliceClock = uint64_t (*)();
    void SetSliceClock(SliceClock clock) { m_SliceClock = clock; }

    // ---- State, for diagnosis.
    int32_t GetIssuedCount() const { return m_Issued; }
    int32_t GetFinishedCount() const { return m_Finished; }
    int32_t GetQueuedCount() const { return m_Queued.load(std::memory_order_acquire); }
    int32_t GetBufferSize() const { return m_BufferSize; }
    int32_t GetNeededSize() const { return m_NeededSize; }
    int32_t GetPeakBufferSize() const { return m_PeakBufferSize; }
    int32_t GetReadIndex() const { return m_ReadIndex; }
    int32_t GetWriteIndex() const { return m_WriteIndex; }
    const AsyncUploadRingBuffer* GetRingBuffer() const { return m_RingBuffer; }
    bool HasHeldCommand() const { return m_HeldCommand != nullptr; }
    const ReadCommand& GetReadSlot(int32_t index) const { return m_ReadSlots[index]; }

private:
    enum class IssueResult
    {
        Issued,
        // No slot or no ring space: the command waits as the held command.
        Held,
        // The command cannot be read at all and has finished.
        Refused,
    };

    void ProcessCompletedReads();
    IssueResult IssueRead(LockFreeQueueNode* node, ReadCommand* slot);
    void ResizeBuffer(int bufferSizeMegabytes);
    void IssueReads();
    bool UploadCommand(GfxDevice& device, AsyncUploadCommand& command);
    // The command's read failed or was refused: the line, then it finishes.
    void FinishFailedCommand(AsyncUploadCommand& command);
    // Ring space back, counters, version, pool: the last steps of every command.
    void FinishCommand(AsyncUploadCommand& command);
    void StartJob(AsyncUploadCommand& command);
    void EmptySlot(ReadCommand& slot);
    void ReleaseCommand(AsyncUploadCommand* command);

    LockFreeQueueNode* TakeNode(LockFreeStack& pool);
    static void ReturnNode(LockFreeStack& pool, LockFreeQueueNode* node);

    int32_t m_Issued = 0;
    int32_t m_Finished = 0;
    std::atomic<int32_t> m_Queued{0};
    int32_t m_BufferSize = 0;
    int32_t m_NeededSize = 0;
    int32_t m_ReadIndex = 0;
    int32_t m_WriteIndex = 0;
    int32_t m_PeakBufferSize = 0;
    LockFreeQueue* m_PendingQueue = nullptr;
    LockFreeQueue* m_UploadQueue = nullptr;
    LockFreeQueueNode* m_HeldCommand = nullptr;
    Mutex m_Mutex;
    ReadCommand m_ReadSlots[kReadSlotCount];
    AsyncUploadRingBuffer* m_RingBuffer = nullptr;
    LockFreeStack m_PendingNodePool;
    MemoryLabel m_PendingNodeLabel = kMemGfxDevice;
    LockFreeStack m_UploadNodePool;
    MemoryLabel m_UploadNodeLabel = kMemGfxDevice;
    LockFreeStack m_CommandPool;
    MemoryLabel m_CommandLabel = kMemGfxDevice;
    // Commands on the upload queue: a failed read behind them gives its ring space back only
    // after theirs, so that blocks go back in the order they were taken.
    int32_t m_UploadQueueLength = 0;
    SliceClock m_SliceClock = nullptr;
};

// Null outside start-up and shutdown.
AsyncUploadManager* AsyncUploadManagerInstance();
// The start-up registry's entry (made before the first frame, destroyed at shutdown).
void CreateAsyncUploadManager();
void DestroyAsyncUploadManager();
// The device's and the loading layer's records of the manager's services, installed with the
// graphics assets layer (main thread).
void InstallAsyncUploadHooks();
void RemoveAsyncUploadHooks();
} // namespace morix
