#pragma once
// The dispatcher carries closed blocks from the threads to the receivers: a recording thread
// pushes a block on a lock-free queue and posts a semaphore; the dispatcher's worker, a thread
// of the lowest priority class, hands each block to every receiver and retries receivers whose
// writes failed. Without a worker thread PumpIfNoThread does the same work on the caller's
// thread.
//
// A block is shared between the receivers that queue it through its reference count; the last
// reference returns it to the pool. While the dispatcher does not accept (profiling off) an
// enqueued block goes straight back to the pool.
//
// Threads: Enqueue and AcquireBlock from any thread; the receiver list and the state changes
// from the main thread; the worker delivers. Locks: the queue mutex before the receivers mutex
// (both recursive).

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/LockFree/LockFreeQueue.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlock.h"

namespace morix
{
class ProfilerBlockPool;
class ProfilerReceiver;

class ProfilerDispatcher
{
public:
    ProfilerDispatcher(ProfilerBlockPool& pool, bool useThread, MemoryLabel label);
    // Stops the worker (it finishes its pass), or pumps once without one.
    ~ProfilerDispatcher();
    ProfilerDispatcher(const ProfilerDispatcher&) = delete;
    ProfilerDispatcher& operator=(const ProfilerDispatcher&) = delete;

    // Starts the worker when the dispatcher uses a thread.
    void Start();
    void Enqueue(ProfilerBlock* block);
    void EnableAll(uint32_t frameIndex);
    // Stops accepting; the pending blocks are delivered (or dropped with drop) and every
    // receiver is switched off.
    void DisableAll(uint32_t frameIndex, bool drop);
    // Stops accepting without delivering anything; no lock is taken.
    void StopAccepting() { m_Accepting.store(0, std::memory_order_release); }
    void AddReceiver(ProfilerReceiver* receiver);
    void RemoveReceiver(ProfilerReceiver* receiver);
    void PumpIfNoThread();
    // Delivers the oldest pending block; false when none was pending (or not accepting).
    bool ProcessOneBlock();
    // FlushQueued of every receiver in order until one fails; true when all succeed.
    bool FlushReceivers();
    void DeliverToAll(ProfilerBlock* block);

    ProfilerBlock* AcquireBlock(uint32_t size);
    void DropReference(ProfilerBlock* block);
    void AddReference(ProfilerBlock* block);

    bool IsAccepting() const { return m_Accepting.load(std::memory_order_acquire) != 0; }
    bool IsWorkerRunning() const { return m_Worker.IsRunning(); }
    const Thread& GetWorker() const { return m_Worker; }
    ProfilerBlockPool& GetPool() const { return m_Pool; }
    size_t GetReceiverCount();

private:
    static void* WorkerEntry(void* userData);
    void RunWorker();
    ProfilerBlock* DequeueBlock();

    std::atomic<uint8_t> m_Accepting{1};
    Mutex m_QueueMutex;
    ProfilerBlockPool& m_Pool;
    LockFreeQueue m_Pending;
    std::atomic<uint8_t> m_NoWait{0};
    Semaphore m_Wake;
    Thread m_Worker;
    bool m_UseThread;
    dynamic_array<ProfilerReceiver*> m_Receivers;
    Mutex m_ReceiversMutex;
    MemoryLabel m_Label;
};
} // namespace morix
