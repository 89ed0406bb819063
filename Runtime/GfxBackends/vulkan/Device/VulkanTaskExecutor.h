#pragma once
// VKTaskExecutor: the one caller of vkQueueSubmit and of the present. Each operation either runs
// at once on the caller's thread (inline) or is written as a command into a 64 KiB queue that
// the "Vulkan Submission Thread" executes in order (threaded: the device runs native graphics
// jobs). Threaded, the device thread hands over finished recorders and goes on recording while
// the submission thread replays, submits and presents them.
//
// Commands (ExecutorCommands.inc): a 4-byte id, then 4-byte integers at 4-byte alignment and
// pointers and handles at 8-byte alignment; the writer commits after each whole command. The
// reader releases a command's bytes before acting on it, except ExecuteRecorders, which replays
// the recorder array where it lies in the queue and releases it after. An unknown id is skipped.
//
// A fenced submit that Vulkan refuses would leave its frame fence unsignalled and the frame
// cycle waiting on it for ever: the fence is then submitted alone, and when that fails too it
// is handed back to the fence ring as finished.
//
// Threads: the operations on the thread that owns the main device. All executor state but the
// queue belongs to the executing thread (the submission thread when threaded), so nothing is
// locked. Objects whose pointers travel through the queue stay alive until the command ran
// (the device recycles recorders after their fences and syncs before destroying anything).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Threads/Semaphore.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanEntryPoints.h"
#include "Runtime/GfxBackends/vulkan/Commands/ReplayRecorders.h"

namespace morix
{
class CrossThreadStream;
class FenceRing;
class MappedMemoryFlushList;
class VKCommandBuffer;
class VKSwapChain;
struct VKContext;
class VulkanJobGfxDevice;

enum class ExecutorCommand : uint32_t
{
#define MORIX_EXECUTOR_COMMAND(name, id) name = id,
#include "Runtime/GfxBackends/vulkan/Device/ExecutorCommands.inc"
#undef MORIX_EXECUTOR_COMMAND
};

// Data that the device and the submission thread share: ReleaseObject drops one reference, and
// the object frees itself (under the label it keeps) when that was the last.
class VKSharedObject
{
public:
    virtual void Release() = 0;

protected:
    ~VKSharedObject() = default;
};

// An object that DeleteObject destroys on the executing thread (freed under "GfxDevice").
class VKExecutorOwnedObject
{
public:
    virtual ~VKExecutorOwnedObject() = default;
};

// The main device's stack of idle job devices, to which ReleaseJobDevice returns one.
class VKJobDeviceStack
{
public:
    virtual void ReleaseJobDevice(VulkanJobGfxDevice* jobDevice) = 0;

protected:
    ~VKJobDeviceStack() = default;
};

class VKTaskExecutor
{
public:
    static constexpr uint32_t kQueueSize = 65536;
    static constexpr const char* kThreadName = "Vulkan Submission Thread";
    // The line a refused submit is reported with (log readers match on it).
    static constexpr int kSubmitFailureReportLine = 800;
    // Larger recorder lists travel as several ExecuteRecorders commands, so that one command
    // always fits in the queue with the next.
    static constexpr uint32_t kMaximumRecordersPerCommand = 1024;

    // flushList and fenceRing may be null (nothing to flush; no fence to retire).
    VKTaskExecutor(VKJobDeviceStack* jobDevices, const VKContext& context, bool threaded, MappedMemoryFlushList* flushList,
                   FenceRing* fenceRing);
    ~VKTaskExecutor();
    VKTaskExecutor(const VKTaskExecutor&) = delete;
    VKTaskExecutor& operator=(const VKTaskExecutor&) = delete;

    // Starts the submission thread when threaded; right after construction.
    void StartThread();

    void SetPrimaryRecorder(VKCommandBuffer* recorder);
    void ClearPrimaryRecorder();
    // The next submit waits on the semaphore at the colour-attachment-output stage, once.
    void SetWaitSemaphore(int32_t imageIndex, VkSemaphore semaphore);
    // ReplayRecorders over the array (copied into the queue when threaded).
    void ExecuteRecorders(VKCommandBuffer* const* recorders, uint32_t count);
    // The primary's open command buffer ended into the submit list, then everything submitted.
    void Submit(VkFence fence);
    // Submitted signalling the render-finished semaphore, then the swap chain's image presented
    // waiting on it; without a swap chain (or one without a Vulkan swap chain) only submitted.
    void SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence);
    // The commands after it run once the semaphore is signalled (graphics-job workers).
    void WaitOnSemaphore(Semaphore* semaphore);
    void ReleaseObject(VKSharedObject* object);
    void DeleteObject(VKExecutorOwnedObject* object);
    void ReleaseJobDevice(VulkanJobGfxDevice* jobDevice);
    // Returns once every command queued before it has run.
    void Sync();
    // Ends the submission thread; nothing when inline.
    void Shutdown();

    bool IsThreaded() const { return m_Threaded; }
    Thread* GetThread() { return m_Threaded ? &m_Thread : nullptr; }
    VkSemaphore GetRenderFinishedSemaphore() const { return m_RenderFinished; }

    // Tests: the queue (null when inline). A test that has not started the thread may write and
    // read it itself; the thread's state may be read once Sync returned.
    CrossThreadStream* GetQueueForTesting() { return m_Queue; }
    int32_t GetAcquiredImageIndexForTesting() const { return m_AcquiredImageIndex; }
    VkSemaphore GetWaitSemaphoreForTesting() const { return m_WaitSemaphore; }
    const CommandReplayState& GetReplayStateForTesting() const { return m_Replay; }

private:
    static void* SubmissionThreadMain(void* executor);
    void RunCommands();
    void SubmitNow(VkFence fence, VkSemaphore signalSemaphore);
    void EndPrimaryIntoSubmitList();
    void DoSubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence);
    void BeginCommand(ExecutorCommand command);
    void CommitCommand();

    VKJobDeviceStack* m_JobDevices;
    VkDevice m_Device;
    VkQueue m_GraphicsQueue;
    bool m_Threaded;
    MappedMemoryFlushList* m_FlushList;
    FenceRing* m_FenceRing;

    CrossThreadStream* m_Queue = nullptr;
    Thread m_Thread;
    Semaphore m_SyncSemaphore;

    int32_t m_AcquiredImageIndex = -1;
    VkSemaphore m_WaitSemaphore = VK_NULL_HANDLE;
    VkSemaphore m_RenderFinished = VK_NULL_HANDLE;
    // The primary recorder and the submit list live in the replay state.
    CommandReplayState m_Replay;
};
} // namespace morix
