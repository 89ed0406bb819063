/*
 * Moves profiler blocks from recording threads to the receivers and decides when a block returns
 * to the pool. Enqueue takes over the caller's reference and pushes without a mutex;
 * ProcessOneBlock, run by the worker or by PumpIfNoThread, pops a block, and DeliverToAll passes
 * it round and gives that reference up. A receiver that cannot write keeps a reference of its own
 * until a later flush. The pool must outlive the dispatcher, whose destructor still returns blocks
 * to it.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"

#include <sched.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Diagnostics/Profiler/ProfilerBlockPool.h"
#include "Runtime/Diagnostics/Profiler/ProfilerReceiver.h"

namespace morix
{
ProfilerDispatcher::ProfilerDispatcher(ProfilerBlockPool& pool, bool useThread, MemoryLabel label)
    : m_Pool(pool)
    , m_UseThread(useThread)
    , m_Receivers(label)
    , m_Label(label)
{
    m_Pending.InitInPlace(label);
    m_Worker.SetName("Profiler.Dispatch");
}

ProfilerDispatcher::~ProfilerDispatcher()
{
    if (m_Worker.IsRunning())
    {
        // Set before the signal, or the woken worker could read 0 and go back to sleep while Join
        // waits for it.
        m_NoWait.store(1, std::memory_order_release);
        m_Wake.Signal();
        m_Worker.Join(true);
    }
    else
        PumpIfNoThread();
    // Whatever is still pending goes back to the pool.
    while (ProfilerBlock* block = DequeueBlock())
        DropReference(block);
    m_Pending.ReleaseInPlace();
}

void ProfilerDispatcher::Start()
{
    if (!m_UseThread || m_Worker.IsRunning())
        return;
    m_Worker.ChangePriority(Thread::kLowPriority);
    m_Worker.Start(&WorkerEntry, this);
}

void* ProfilerDispatcher::WorkerEntry(void* userData)
{
    static_cast<ProfilerDispatcher*>(userData)->RunWorker();
    return nullptr;
}

ProfilerBlock* ProfilerDispatcher::DequeueBlock()
{
    LockFreeQueueNode* node = m_Pending.Dequeue();
    if (node == nullptr)
        return nullptr;
    ProfilerBlock* block = static_cast<ProfilerBlock*>(node->GetPayload(0));
    MORIX_FREE(m_Label, node);
    return block;
}

void ProfilerDispatcher::Enqueue(ProfilerBlock* block)
{
    if (block == nullptr)
        return;
    if (!IsAccepting())
    {
        // The caller's reference is given up here too, so a refused block still returns to the
        // pool.
        DropReference(block);
        return;
    }
    auto* node = static_cast<LockFreeQueueNode*>(MORIX_MALLOC_MAY_FAIL(m_Label, sizeof(LockFreeQueueNode), 16));
    if (node == nullptr)
    {
        DropReference(block);
        return;
    }
    node->SetNext(nullptr);
    node->SetPayload(0, block);
    node->SetPayload(1, nullptr);
    node->SetPayload(2, nullptr);
    m_Pending.Enqueue(node);
    // Once shutdown has begun the worker no longer sleeps, so it needs no signal.
    if (m_NoWait.load(std::memory_order_acquire) == 0)
        m_Wake.Signal();
}

void ProfilerDispatcher::DeliverToAll(ProfilerBlock* block)
{
    if (block->used != 0)
    {
        MutexLock lock(m_ReceiversMutex);
        for (ProfilerReceiver* receiver : m_Receivers)
            receiver->Deliver(block);
    }
    // Gives up the queue's reference. If one of two receivers queued the block, the count went
    // from 1 to 2 and now returns to 1; that receiver's flush releases it.
    DropReference(block);
}

bool ProfilerDispatcher::ProcessOneBlock()
{
    // Held through the delivery, so once RemoveReceiver returns, no delivery to that receiver is
    // still under way.
    MutexLock lock(m_QueueMutex);
    if (!IsAccepting())
        return false;
    ProfilerBlock* block = DequeueBlock();
    if (block == nullptr)
        return false;
    DeliverToAll(block);
    return true;
}

bool ProfilerDispatcher::FlushReceivers()
{
    MutexLock lock(m_ReceiversMutex);
    for (ProfilerReceiver* receiver : m_Receivers)
    {
        if (!receiver->FlushQueued())
            return false;
    }
    return true;
}

void ProfilerDispatcher::RunWorker()
{
    while (!m_Worker.IsQuitRequested())
    {
        if (ProcessOneBlock())
            continue;
        if (!FlushReceivers())
        {
            // A receiver that cannot write is tried again at once; the yield lets the threads
            // it waits for run.
            sched_yield();
            continue;
        }
        // The semaphore counts, so a block enqueued after the queue was found empty still wakes
        // the worker; surplus signals just cost an idle pass.
        if (m_NoWait.load(std::memory_order_acquire) == 0)
            m_Wake.WaitForSignal();
    }
}

void ProfilerDispatcher::PumpIfNoThread()
{
    if (m_Worker.IsRunning())
        return;
    while (ProcessOneBlock())
    {
    }
    FlushReceivers();
}

void ProfilerDispatcher::EnableAll(uint32_t frameIndex)
{
    MutexLock queueLock(m_QueueMutex);
    {
        MutexLock lock(m_ReceiversMutex);
        for (ProfilerReceiver* receiver : m_Receivers)
            receiver->SetEnabled(true, frameIndex);
    }
    m_Accepting.store(1, std::memory_order_release);
}

void ProfilerDispatcher::DisableAll(uint32_t frameIndex, bool drop)
{
    MutexLock queueLock(m_QueueMutex);
    m_Accepting.store(0, std::memory_order_release);
    // ProcessOneBlock would refuse by now, so the queue is drained directly, and while the
    // receivers are still on: a disabled one turns blocks away.
    while (ProfilerBlock* block = DequeueBlock())
    {
        if (drop)
            DropReference(block);
        else
            DeliverToAll(block);
    }
    MutexLock lock(m_ReceiversMutex);
    for (ProfilerReceiver* receiver : m_Receivers)
    {
        // Must precede SetEnabled, which would first try to write the queued blocks.
        if (drop)
            receiver->DropQueued();
        receiver->SetEnabled(false, frameIndex);
    }
}

void ProfilerDispatcher::AddReceiver(ProfilerReceiver* receiver)
{
    MutexLock queueLock(m_QueueMutex);
    MutexLock lock(m_ReceiversMutex);
    m_Receivers.push_back(receiver);
}

void ProfilerDispatcher::RemoveReceiver(ProfilerReceiver* receiver)
{
    MutexLock queueLock(m_QueueMutex);
    MutexLock lock(m_ReceiversMutex);
    for (size_t i = 0; i < m_Receivers.size(); ++i)
    {
        if (m_Receivers[i] != receiver)
            continue;
        // The last entry fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
        m_Receivers[i] = m_Receivers.back();
        m_Receivers.pop_back();
        return;
    }
}

size_t ProfilerDispatcher::GetReceiverCount()
{
    MutexLock lock(m_ReceiversMutex);
    return m_Receivers.size();
}

ProfilerBlock* ProfilerDispatcher::AcquireBlock(uint32_t size)
{
    ProfilerBlock* block = m_Pool.Acquire(size);
    if (block != nullptr)
    {
        // The block starts empty with one reference, which the caller owns until it passes the
        // block on.
        block->used = 0;
        block->SetReferenceCount(1);
    }
    return block;
}

void ProfilerDispatcher::AddReference(ProfilerBlock* block) { block->SetReferenceCount(block->GetReferenceCount() + 1); }

void ProfilerDispatcher::DropReference(ProfilerBlock* block)
{
    const uint32_t count = block->GetReferenceCount();
    if (count > 1)
    {
        block->SetReferenceCount(count - 1);
        return;
    }
    block->SetReferenceCount(0);
    m_Pool.Release(block);
}
} // namespace morix
