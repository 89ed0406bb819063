// The upload manager's object, its pools and queues, the request side and the file guards.
// The device-thread step is in AsyncUploadManagerUpload.cpp.
#include "Runtime/GraphicsAssets/Textures/AsyncUploadManager.h"

#include <cstring>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Assets/AsyncUploadServices.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadCommand.h"
#include "Runtime/GraphicsAssets/Textures/AsyncUploadRingBuffer.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"

namespace morix
{
namespace
{
// Published with release and read with acquire, so a thread that sees the pointer also sees the
// constructed manager behind it.
std::atomic<AsyncUploadManager*> s_Instance{nullptr};

// Leaves the version alone, because handles from earlier uses are still compared with it: set back
// to 1, it would make an old handle of version 1 look pending again. Pointers are dropped without
// being freed, so decoded data must be gone before this runs.
void ResetCommand(AsyncUploadCommand& command)
{
    command.textureId = command.secondTextureId = 0;
    command.imageSize = command.faceSize = command.elementSize = 0;
    command.imageCount = 1;
    command.cubeCount = 0;
    command.uploadWidth = command.uploadHeight = command.depth = 0;
    command.dataWidth = command.dataHeight = 0;
    command.uploadFlags = 0;
    command.mipBias = 0.0f;
    command.format = kTexFormatNone;
    command.fallbackFormat = kTexFormatRGBA32;
    command.samplerWord = 0;
    command.flags = 0;
    command.readBuffer = nullptr;
    command.decodedData = nullptr;
    command.storedFormatImage = TextureDataView();
    command.primaryImage = TextureDataView();
    command.owner = nullptr;
    command.fileOffset = 0;
    command.reservedBytes = 0;
    command.count = 0;
    command.job.Clear();
    // Cleared, not freed: a pooled command keeps its strings' storage for the next texture.
    command.path.clear();
    command.name.clear();
    command.jobState = kAsyncUploadNoJob;
}

// ---- The records the device layer and the loading layer call the manager through.

void HookAsyncResourceUpload(GfxDevice& device, int timeSliceMilliseconds, int bufferSizeMegabytes, TextureID stopTextureId)
{
    if (AsyncUploadManager* manager = AsyncUploadManagerInstance())
        manager->AsyncResourceUpload(device, timeSliceMilliseconds, bufferSizeMegabytes, stopTextureId);
}

void HookWaitForCurrentRead()
{
    if (AsyncUploadManager* manager = AsyncUploadManagerInstance())
        manager->WaitForCurrentRead();
}

// Without a manager nothing will ever finish a command: a wait for one ends at once.
bool HookIsCommandDone(const AsyncUploadHandle& handle)
{
    return AsyncUploadManagerInstance() == nullptr || AsyncUploadManager::IsCommandDone(handle);
}

const GfxAsyncUploadHooks kDeviceHooks = {
    .asyncResourceUpload = &HookAsyncResourceUpload,
    .waitForCurrentRead = &HookWaitForCurrentRead,
    .isCommandDone = &HookIsCommandDone,
};

// Splits a handle into the pointer and integer the loading layer stores. Both outputs are written
// even when the result is false.
bool ServiceGetPendingUpload(const Object* object, void*& uploadCommand, int32_t& uploadFence)
{
    const AsyncUploadHandle handle = AsyncUploadManager::GetTextureUploadHandle(object);
    uploadCommand = handle.command;
    uploadFence = static_cast<int32_t>(handle.version);
    return !handle.IsEmpty();
}

bool ServiceIsUploadFinished(void* uploadCommand, int32_t uploadFence)
{
    // The cast back restores the version bit for bit, so versions above 2147483647, which travel
    // as negative fences, still compare correctly.
    return AsyncUploadManager::IsCommandDone({static_cast<AsyncUploadCommand*>(uploadCommand), static_cast<uint32_t>(uploadFence)});
}

// Without a manager there are no read slots that could use the file, so the close goes straight to
// the read service. A null path is passed on as an empty one.
void ServiceCloseFile(const char* path)
{
    if (AsyncUploadManager* manager = AsyncUploadManagerInstance())
        manager->CloseFile(String(path != nullptr ? path : ""));
    else
        AsyncReadCloseFile(String(path != nullptr ? path : ""));
}

const AsyncUploadServices kLoadingServices = {
    .runFrameUploadStep = &AsyncUploadManager::ScheduleTimeSlicedUpload,
    .getPendingUpload = &ServiceGetPendingUpload,
    .isUploadFinished = &ServiceIsUploadFinished,
    .closeFile = &ServiceCloseFile,
};

// The manager exists from start-up to shutdown, before the first frame.
RegisterRuntimeInitializeAndCleanup s_AsyncUploadManagerEntry([](void*) { CreateAsyncUploadManager(); },
                                                              [](void*) { DestroyAsyncUploadManager(); }, kRuntimeInitializeOrderDefault);
} // namespace

AsyncUploadManager::AsyncUploadManager()
{
    m_PendingQueue = CreateLockFreeQueue(kMemThread);
    m_UploadQueue = CreateLockFreeQueue(kMemThread);
    for (ReadCommand& slot : m_ReadSlots)
        slot.path.SetLabel(kMemManager);
    // A failed allocation here only leaves a pool smaller; TakeNode and AcquireCommand allocate
    // again when a pool is empty.
    for (int32_t i = 0; i < kPreallocatedCount; ++i)
    {
        if (LockFreeQueueNode* node = MORIX_NEW(LockFreeQueueNode, m_PendingNodeLabel))
            m_PendingNodePool.Push(node);
        if (LockFreeQueueNode* node = MORIX_NEW(LockFreeQueueNode, m_UploadNodeLabel))
            m_UploadNodePool.Push(node);
        if (AsyncUploadCommand* command = MORIX_NEW(AsyncUploadCommand, m_CommandLabel))
            m_CommandPool.Push(command);
    }
}

// The order matters: reads end first, then each remaining command and node goes back to its pool,
// then the pools are emptied, and the ring and queues go last.
AsyncUploadManager::~AsyncUploadManager()
{
    // The read thread may still be filling a slot's block of the ring.
    if (AsyncReadManager* reads = GetAsyncReadManager())
    {
        for (ReadCommand& slot : m_ReadSlots)
            reads->WaitForCompletion(slot);
    }
    // Commands still on their way go back to the pool, so that every record is freed once.
    for (ReadCommand& slot : m_ReadSlots)
    {
        const ReadCommandStatus status = slot.status.load(std::memory_order_acquire);
        if ((status == ReadCommandStatus::Complete || status == ReadCommandStatus::Failed) && slot.userData != nullptr)
            ReleaseCommand(static_cast<AsyncUploadCommand*>(slot.userData));
        slot.userData = nullptr;
    }
    // The held command has already left the pending queue, so draining the queues below would miss
    // it.
    if (m_HeldCommand != nullptr)
    {
        ReleaseCommand(static_cast<AsyncUploadCommand*>(m_HeldCommand->GetPayload(0)));
        ReturnNode(m_PendingNodePool, m_HeldCommand);
        m_HeldCommand = nullptr;
    }
    for (LockFreeQueue* queue : {m_PendingQueue, m_UploadQueue})
    {
        if (queue == nullptr)
            continue;
        while (LockFreeQueueNode* node = queue->Dequeue())
        {
            ReleaseCommand(static_cast<AsyncUploadCommand*>(node->GetPayload(0)));
            ReturnNode(queue == m_PendingQueue ? m_PendingNodePool : m_UploadNodePool, node);
        }
    }

    // PopAll detaches the whole chain, and the next link is read before its node is deleted.
    auto freeNodes = [](LockFreeStack& pool, MemoryLabel label) {
        LockFreeNode* node = pool.PopAll();
        while (node != nullptr)
        {
            LockFreeNode* next = node->GetNext();
            MORIX_DELETE(static_cast<LockFreeQueueNode*>(node), label);
            node = next;
        }
    };
    freeNodes(m_PendingNodePool, m_PendingNodeLabel);
    freeNodes(m_UploadNodePool, m_UploadNodeLabel);
    LockFreeNode* command = m_CommandPool.PopAll();
    while (command != nullptr)
    {
        LockFreeNode* next = command->GetNext();
        MORIX_DELETE(static_cast<AsyncUploadCommand*>(command), m_CommandLabel);
        command = next;
    }

    // Jobs read from the ring block of their command, so the ring may go only after ReleaseCommand
    // has waited for them above.
    AsyncUploadRingBuffer::Destroy(m_RingBuffer);
    m_RingBuffer = nullptr;
    DestroyLockFreeQueue(m_PendingQueue, kMemThread);
    DestroyLockFreeQueue(m_UploadQueue, kMemThread);
}

// Returns null when the pool is empty and the allocation fails. The pool's address picks the
// label, which must match the one the destructor deletes that pool's nodes with.
LockFreeQueueNode* AsyncUploadManager::TakeNode(LockFreeStack& pool)
{
    if (LockFreeNode* node = pool.Pop())
        return static_cast<LockFreeQueueNode*>(node);
    // Kept once made: the pools only grow.
    return MORIX_NEW(LockFreeQueueNode, &pool == &m_PendingNodePool ? m_PendingNodeLabel : m_UploadNodeLabel);
}

void AsyncUploadManager::ReturnNode(LockFreeStack& pool, LockFreeQueueNode* node)
{
    // A pooled node must not keep pointing at a command that may by then serve another texture.
    node->SetPayload(0, nullptr);
    pool.Push(node);
}

// Waits for the job before looking at the decoded data, since the decode job may still be about to
// store its buffer there. Null is accepted.
void AsyncUploadManager::ReleaseCommand(AsyncUploadCommand* command)
{
    if (command == nullptr)
        return;
    SyncJobGroup(command->job);
    if (command->decodedData != nullptr)
    {
        MORIX_FREE(kMemTempJobAlloc, command->decodedData);
        command->decodedData = nullptr;
    }
    // From here another thread may acquire the command, so nothing may touch it after the push.
    m_CommandPool.Push(command);
}

// Gives null when the pool is empty and no memory is left. The defaults are restored here rather
// than on release, so a pooled command may still hold values of its last use.
AsyncUploadCommand* AsyncUploadManager::AcquireCommand()
{
    AsyncUploadCommand* command = static_cast<AsyncUploadCommand*>(m_CommandPool.Pop());
    if (command == nullptr)
    {
        command = MORIX_NEW(AsyncUploadCommand, m_CommandLabel);
        if (command == nullptr)
            return nullptr;
    }
    ResetCommand(*command);
    // A handle never holds version 0 (a wrapped counter starts again at 1).
    if (command->version.load(std::memory_order_relaxed) == 0)
        command->version.store(1, std::memory_order_release);
    return command;
}

// Takes the command over: after this call the caller may use only the handle. An empty handle
// means that nothing was queued.
AsyncUploadHandle AsyncUploadManager::QueueCommand(AsyncUploadCommand* command)
{
    if (command == nullptr)
        return {};
    LockFreeQueueNode* node = TakeNode(m_PendingNodePool);
    if (node == nullptr)
    {
        MORIX_LOG_ERROR("AsyncUploadManager: no memory to queue the upload of '%s'", command->name.c_str());
        // The device thread has not seen this command, so it goes straight back to the pool with
        // its version unchanged.
        m_CommandPool.Push(command);
        return {};
    }
    // Read before the command can be seen by the device thread, which may finish it at once.
    const AsyncUploadHandle handle{command, command->version.load(std::memory_order_acquire)};
    node->SetPayload(0, command);
    // Counted before it becomes visible. CloseFile, CloseAllFiles and WaitForCurrentRead take a
    // count of 0 as idle, and the other order would let them do so with a command already in the
    // queue.
    m_Queued.fetch_add(1, std::memory_order_acq_rel);
    m_PendingQueue->Enqueue(node);
    return handle;
}

bool AsyncUploadManager::IsCommandDone(const AsyncUploadHandle& handle)
{
    // Tests for a difference, not for a larger value, so a counter that wraps still works: a
    // handle of version 7 is done at 8, and also at 9 after the command was reused for another
    // texture.
    return handle.command != nullptr && handle.command->version.load(std::memory_order_acquire) != handle.version;
}

AsyncUploadHandle AsyncUploadManager::GetTextureUploadHandle(const Object* object)
{
    if (object == nullptr)
        return {};
    const TypeRecord* type = object->GetTypeRecord();
    // The type record is checked first because the static cast below does no check of its own.
    if (type == nullptr || !type->IsDerivedFrom(&Texture::s_TypeRecord))
        return {};
    return static_cast<const Texture*>(object)->GetUploadHandle();
}

void AsyncUploadManager::ScheduleTimeSlicedUpload()
{
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    const QualitySetting* quality = GetQualitySettingsPtr() != nullptr ? GetCurrentQualityLevel() : nullptr;
    // Lives until the end of the function, as the reference below may bind to it when there are no
    // quality settings.
    const QualitySetting defaults;
    const QualitySetting& level = quality != nullptr ? *quality : defaults;
    device->AsyncResourceUpload(level.asyncUploadTimeSlice, level.asyncUploadBufferSize, 0);
}

void AsyncUploadManager::CloseFile(const String& path)
{
    if (m_Queued.load(std::memory_order_acquire) > 0)
    {
        MutexLock lock(m_Mutex);
        // Starts at the oldest slot and wraps around: with a read index of 30, step 3 looks at
        // slot 1. Slots are filled in order, so the first one not issued ends the search.
        for (int32_t i = 0; i < kReadSlotCount; ++i)
        {
            const ReadCommand& slot = m_ReadSlots[(m_ReadIndex + i) % kReadSlotCount];
            if (slot.status.load(std::memory_order_acquire) == ReadCommandStatus::NotIssued)
                break;
            if (slot.path.length() == path.length() && std::memcmp(slot.path.c_str(), path.c_str(), path.length()) == 0)
            {
                MORIX_LOG_ERROR("AsyncUploadManager: Failed to close file %s. Ensure all async operations are complete before unloading bundles.",
                                path.c_str());
                return;
            }
        }
    }
    AsyncReadCloseFile(path);
}

// Stricter than CloseFile: one queued command of whatever file is enough to refuse.
void AsyncUploadManager::CloseAllFiles()
{
    if (m_Queued.load(std::memory_order_acquire) > 0)
    {
        MORIX_LOG_ERROR("AsyncUploadManager: Cannot close all files. Ensure all async operations are complete before unloading bundles.");
        return;
    }
    AsyncReadCloseAllFiles();
}

void AsyncUploadManager::WaitForCurrentRead()
{
    if (m_Queued.load(std::memory_order_acquire) == 0)
        return;
    ReadCommand* slot = nullptr;
    {
        // The lock covers only the index. The wait runs outside it, so a slow read does not block
        // CloseFile on the mutex.
        MutexLock lock(m_Mutex);
        slot = &m_ReadSlots[m_ReadIndex];
    }
    if (AsyncReadManager* reads = GetAsyncReadManager())
        reads->WaitForCompletion(*slot);
}

AsyncUploadManager* AsyncUploadManagerInstance() { return s_Instance.load(std::memory_order_acquire); }

// A second call changes nothing. The check and the store are separate steps, so creation belongs
// on one thread. If the allocation fails, the pointer stays null and the hooks act as if there
// were no manager.
void CreateAsyncUploadManager()
{
    if (s_Instance.load(std::memory_order_acquire) != nullptr)
        return;
    s_Instance.store(MORIX_NEW(AsyncUploadManager, kMemManager), std::memory_order_release);
}

void DestroyAsyncUploadManager()
{
    // Cleared before the delete, so that new lookups get null while the destructor waits for
    // reads. A pointer fetched earlier must no longer be in use.
    AsyncUploadManager* manager = s_Instance.exchange(nullptr, std::memory_order_acq_rel);
    MORIX_DELETE(manager, kMemManager);
}

// The hooks that need the manager look it up on each call, so this may run before the manager is
// created.
void InstallAsyncUploadHooks()
{
    SetGfxAsyncUploadHooks(&kDeviceHooks);
    SetAsyncUploadServices(&kLoadingServices);
}

void RemoveAsyncUploadHooks()
{
    // Each record is removed only if it is still this one; a record installed since by other code
    // stays in place.
    if (GetGfxAsyncUploadHooks() == &kDeviceHooks)
        SetGfxAsyncUploadHooks(nullptr);
    if (GetAsyncUploadServices() == &kLoadingServices)
        SetAsyncUploadServices(nullptr);
}
} // namespace morix
