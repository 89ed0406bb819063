/*
 * Runs deferred jobs on a worker queue that is built on first demand, and carries callbacks back
 * to the thread that calls ProcessCallbacks. Submit goes through StartWorkers, which publishes the
 * queue in an atomic pointer so that later calls skip the lock. PostCallback takes a node from a
 * free stack, fills its record and enqueues it; ProcessCallbacks runs it and returns the node to
 * the stack. Init must succeed before callbacks can be posted, and Destroy stops the workers
 * before it takes the callback queue apart.
 */
#include "Foundation/Jobs/LowPriorityJobQueue.h"

#include <atomic>
#include <new>

#include "Foundation/Jobs/JobWorkerQueue.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"

namespace morix
{
namespace
{
std::atomic<LowPriorityJobQueue*> s_Instance{nullptr};
} // namespace

bool LowPriorityJobQueue::Init(MemoryLabel label)
{
    m_Label = label;
    m_CallbackQueue = CreateLockFreeQueue(kMemThread);
    m_FreeCallbackNodes = CreateLockFreeStack();
    if (m_CallbackQueue == nullptr || m_FreeCallbackNodes == nullptr)
    {
        MORIX_LOG_ERROR("Could not create the callback queue of the background workers");
        // Copes with either pointer being null, so a half-built pair is released. It also sets
        // m_Stopped, so an instance whose Init failed starts no workers.
        Destroy();
        return false;
    }
    return true;
}

JobWorkerQueue* LowPriorityJobQueue::StartWorkers()
{
    if (JobWorkerQueue* queue = m_WorkerQueue.load())
        return queue;
    const std::lock_guard<std::mutex> lock(m_StartLock);
    // Second look, under the lock: another thread may have stored a queue while this one waited.
    if (JobWorkerQueue* queue = m_WorkerQueue.load())
        return queue;
    // Tested after the pointer, so a queue started before StopWorkers is still returned and only a
    // new start is refused.
    if (m_Stopped)
        return nullptr;
    const EngineThreadKind& kind = kEngineThreadKinds[kThreadKindBackgroundWorker];
    JobWorkerQueue* queue = MORIX_NEW(JobWorkerQueue, kMemJobScheduler, kWorkerCount, kind.temporaryAllocatorSize, -1, kWorkerQueueFlags,
                                      kind.profilerGroupName, kind.threadName);
    if (queue == nullptr)
    {
        MORIX_LOG_ERROR("Could not create the background workers' job queue");
        // Makes the failure final: later calls return null above instead of trying again.
        m_Stopped = true;
        return nullptr;
    }
    // Done before the store, because from then on other threads fetch the queue without the lock.
    queue->SetThreadsPriority(kind.priorityClass);
    m_WorkerQueue.store(queue);
    return queue;
}

void LowPriorityJobQueue::Destroy()
{
    {
        const std::lock_guard<std::mutex> lock(m_StartLock);
        m_Stopped = true;
        // The workers go first: a job that is still finishing may post callbacks, which need the
        // containers released below.
        if (JobWorkerQueue* queue = m_WorkerQueue.exchange(nullptr))
        {
            queue->Shutdown(JobWorkerQueue::kStopWhenIdle);
            MORIX_DELETE(queue, kMemJobScheduler);
        }
    }
    if (m_CallbackQueue != nullptr && m_FreeCallbackNodes != nullptr)
    {
        // Callbacks still queued are dropped, not run.
        while (LockFreeQueueNode* node = m_CallbackQueue->Dequeue())
            m_FreeCallbackNodes->Push(node);
    }
    // Must precede the release of the stack itself. The drain above moved pending nodes there, so
    // one walk frees them together with the pooled ones.
    FreeCallbackNodes();
    if (m_CallbackQueue != nullptr)
    {
        DestroyLockFreeQueue(m_CallbackQueue, kMemThread);
        m_CallbackQueue = nullptr;
    }
    if (m_FreeCallbackNodes != nullptr)
    {
        FreeThreadLabelBlock(m_FreeCallbackNodes);
        m_FreeCallbackNodes = nullptr;
    }
}

void LowPriorityJobQueue::FreeCallbackNodes()
{
    if (m_FreeCallbackNodes == nullptr)
        return;
    LockFreeNode* node = m_FreeCallbackNodes->PopAll();
    while (node != nullptr)
    {
        // Read before the frees, since the link lives in the node. The record goes before the node
        // for the same reason: payload 0 holds its address.
        LockFreeNode* next = node->GetNext();
        MORIX_FREE(kMemThread, static_cast<LockFreeQueueNode*>(node)->GetPayload(0));
        MORIX_FREE(kMemThread, node);
        node = next;
    }
}

JobGroupHandle LowPriorityJobQueue::Submit(JobFunction function, void* userData, const JobGroupHandle& dependency)
{
    JobWorkerQueue* queue = StartWorkers();
    if (queue == nullptr)
    {
        MORIX_LOG_ERROR("A background job was submitted without background workers; it was not scheduled");
        return JobGroupHandle{};
    }
    return queue->ScheduleJob(function, userData, dependency.group, dependency.version, JobWorkerQueue::kScheduleDeferred);
}

// A pooled node keeps the record it was first given, so only a new node allocates: one block for
// the node and one for the record, tied by payload 0. A reused record still holds its last
// callback, so the caller must set both fields.
LockFreeQueueNode* LowPriorityJobQueue::AcquireCallbackNode()
{
    if (LockFreeNode* pooled = m_FreeCallbackNodes->Pop())
        return static_cast<LockFreeQueueNode*>(pooled);
    void* nodeMemory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(LockFreeQueueNode), 16);
    if (nodeMemory == nullptr)
        return nullptr;
    void* recordMemory = MORIX_MALLOC_ALIGNED(kMemThread, sizeof(CallbackRecord), 16);
    if (recordMemory == nullptr)
    {
        MORIX_FREE(kMemThread, nodeMemory);
        return nullptr;
    }
    LockFreeQueueNode* node = new (nodeMemory) LockFreeQueueNode();
    node->next = nullptr;
    for (void*& word : node->payload)
        word = nullptr;
    node->SetPayload(0, new (recordMemory) CallbackRecord{nullptr, nullptr});
    return node;
}

void LowPriorityJobQueue::PostCallback(BackgroundCallback function, void* userData)
{
    if (m_CallbackQueue == nullptr || m_FreeCallbackNodes == nullptr)
    {
        MORIX_LOG_ERROR("A main-thread callback was posted without background workers; it was dropped");
        return;
    }
    // Refused here because ProcessCallbacks calls the pointer without testing it.
    if (function == nullptr)
    {
        MORIX_LOG_ERROR("A null main-thread callback was posted");
        return;
    }
    LockFreeQueueNode* node = AcquireCallbackNode();
    if (node == nullptr)
    {
        MORIX_LOG_ERROR("Could not allocate a main-thread callback; it was dropped");
        return;
    }
    CallbackRecord* record = static_cast<CallbackRecord*>(node->GetPayload(0));
    record->function = function;
    record->userData = userData;
    // Comes last, since the callback may run as soon as its node is queued.
    m_CallbackQueue->Enqueue(node);
}

void LowPriorityJobQueue::ProcessCallbacks()
{
    if (m_CallbackQueue == nullptr)
        return;
    while (LockFreeQueueNode* node = m_CallbackQueue->Dequeue())
    {
        const CallbackRecord* record = static_cast<const CallbackRecord*>(node->GetPayload(0));
        const BackgroundCallback function = record->function;
        void* userData = record->userData;
        function(userData);
        // Returned only after the callback has finished, so a callback that posts another gets a
        // different node. The loop ends when the queue is empty; one that reposts itself every
        // time would keep it running.
        m_FreeCallbackNodes->Push(node);
    }
}

void LowPriorityJobQueue::StopWorkers()
{
    const std::lock_guard<std::mutex> lock(m_StartLock);
    m_Stopped = true;
    // The pointer stays set, so StartWorkers goes on returning this queue. Destroy later calls
    // Shutdown on it again and deletes it.
    if (JobWorkerQueue* queue = m_WorkerQueue.load())
        queue->Shutdown(JobWorkerQueue::kStopWhenIdle);
}

LowPriorityJobQueue* LowPriorityJobQueueInstance() { return s_Instance.load(); }

void CreateLowPriorityJobQueue()
{
    // This test and the store below are separate steps, so creation must stay on one thread.
    if (s_Instance.load() != nullptr)
    {
        MORIX_LOG_ERROR("The background workers already exist");
        return;
    }
    LowPriorityJobQueue* queue = MORIX_NEW(LowPriorityJobQueue, kMemThread);
    if (queue == nullptr)
        return;
    if (!queue->Init(kMemThread))
    {
        MORIX_DELETE(queue, kMemThread);
        return;
    }
    // Published only after Init, so other threads do not see an instance without its callback
    // queue.
    s_Instance.store(queue);
}

void DestroyLowPriorityJobQueue()
{
    // Cleared first, so jobs that finish during Destroy get null from LowPriorityJobQueueInstance.
    // Pointers fetched earlier are valid only until the delete.
    LowPriorityJobQueue* queue = s_Instance.exchange(nullptr);
    if (queue == nullptr)
        return;
    queue->Destroy();
    MORIX_DELETE(queue, kMemThread);
}
} // namespace morix
