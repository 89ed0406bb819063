#pragma once
// A download handler that hands the body to a script as it arrives. The managed subclass of
// DownloadHandler overrides ReceiveData, ReceiveContentLength, CompleteContent and
// GetProgress; they run on the main thread. Between the transfer thread and the once-a-frame
// pump a bounded queue of ring chunks holds at most kMaxQueuedBytes: the first chunk holds
// 64 KiB, each further one the smallest power of two not below the capacity still queued.
// The transfer thread copies what fits and waits on a semaphore when nothing does; each pump
// pass drains what was queued when it began, in pieces that never cross a chunk boundary or a
// ring's wrap, into a new managed array per piece or into the script's pre-allocated array.
//
// Closed (abort, ReceiveData answering false, a throwing ReceiveContentLength, unbinding): it
// takes and delivers nothing more, and a waiting transfer thread wakes and gives up.
//
// Threads: OnReceiveData, OnReceiveContentLength and HasPendingData on the transfer thread;
// the pump, completion, progress, binding and the buffer on the main thread; OnAbort on
// either. The shared counters are atomic; the semaphore pairs the one writer with the reader.

#include <atomic>
#include <cstdint>

#include "Foundation/Threads/Semaphore.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Modules/MorixWebRequest/DownloadHandler.h"

namespace morix
{
// One ring of the queue: positions are the counters masked by capacity - 1.
struct ScriptChunk
{
    uint8_t* data = nullptr;
    uint32_t capacity = 0;
    std::atomic<uint32_t> read{0};
    std::atomic<uint32_t> written{0};
    std::atomic<ScriptChunk*> next{nullptr};
};

class DownloadHandlerScript : public DownloadHandler
{
public:
    static constexpr uint32_t kMaxQueuedBytes = 1048576;
    static constexpr uint32_t kFirstChunkSize = 65536;

    // Bound to the managed object, with one reference the object owns.
    static DownloadHandlerScript* Create(MonoObject* managed);

    void OnUnbindScriptingObject() override;
    void OnBindScriptingObject(void* managedObject) override;
    size_t OnReceiveData(const void* bytes, size_t count) override;
    void OnReceiveContentLength(uint64_t length) override;
    void OnCompleteContent() override;
    bool NeedsMainThreadCompletion() override { return true; }
    const uint8_t* GetData() override { return nullptr; }
    size_t GetDataCapacity() override { return 0; }
    size_t GetDataSize() override { return 0; }
    float GetProgress() override;
    void OnAbort() override;
    bool HasPendingData() override;
    // Main thread, once per frame: delivers what is queued; true once the handler is done
    // (completed or closed) and leaves the pump list.
    bool PumpMainThread() override;

    // Null drops the buffer. An empty array counts as none: its pieces would be 0 bytes long.
    void SetPreallocatedBuffer(MonoArray* buffer);

    // For tests: what waits for the script, and how often the writer had to wait for room.
    uint32_t GetQueuedBytes() const { return m_QueuedBytes.load(std::memory_order_acquire); }
    uint32_t GetWriterWaits() const { return m_WriterWaits.load(std::memory_order_acquire); }
    bool IsClosed() const { return m_Closed.load(std::memory_order_acquire) != 0; }

private:
    DownloadHandlerScript();
    ~DownloadHandlerScript() override;

    ScriptChunk* NewChunk(uint32_t capacity);
    static void FreeChunk(ScriptChunk* chunk);
    MonoObject* BoundObject() const;
    // The array a piece of up to length bytes goes into, and the piece's length.
    MonoArray* DeliveryArray(uint32_t length, uint32_t& piece);
    void Unlist();

    MonoMethod* m_ReceiveData = nullptr;
    MonoMethod* m_GetProgress = nullptr;
    MonoMethod* m_ReceiveContentLength = nullptr;
    MonoMethod* m_CompleteContent = nullptr;
    ManagedObjectHandle m_ScriptingObject;
    ManagedObjectHandle m_PreallocatedBuffer;
    uint32_t m_PreallocatedLength = 0;
    std::atomic<uint32_t> m_ChunkCapacityTotal{0};
    std::atomic<uint32_t> m_QueuedBytes{0};
    ScriptChunk* m_Head = nullptr;
    ScriptChunk* m_Tail = nullptr;
    Semaphore m_Semaphore;
    std::atomic<uint32_t> m_PendingContentLength{0};
    // The transfer's thread's own: the length announced and the bytes written so far.
    uint64_t m_AnnouncedLength = 0;
    uint64_t m_WrittenTotal = 0;
    std::atomic<int32_t> m_Completed{0};
    std::atomic<int32_t> m_Closed{0};
    std::atomic<bool> m_Listed{false};
    std::atomic<uint32_t> m_WriterWaits{0};
};
} // namespace morix
