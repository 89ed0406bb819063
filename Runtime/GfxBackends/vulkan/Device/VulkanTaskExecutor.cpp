/*
 * Gathers recorded Vulkan work into single queue submissions, either at once on the calling thread
 * or later on a thread of its own. Each public operation has two halves: an inline branch that
 * acts directly, and a threaded branch that writes an id with its arguments, which RunCommands
 * reads back in the same order and acts on alike. Both halves end in the same private helpers, so
 * a change to an operation or its arguments has to be made in the inline branch, the writer and
 * the reader together. Replay fills the submit list, the collected secondaries and the pending
 * barriers; SubmitNow turns these into command buffers, submits them and resets the state. Sync
 * and Shutdown rely on the queue order to know that earlier commands have run.
 */
#include "Runtime/GfxBackends/vulkan/Device/VulkanTaskExecutor.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/CrossThreadStream.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanContext.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanResult.h"
#include "Runtime/GfxBackends/vulkan/Commands/VulkanCommandBuffer.h"
#include "Runtime/GfxBackends/vulkan/Memory/MappedMemoryFlushList.h"
#include "Runtime/GfxBackends/vulkan/Memory/VulkanFence.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanSwapChain.h"

namespace morix
{
namespace
{
// Counterpart of the writers' reinterpret_cast to uintptr_t: only the address travels, so the
// object itself must outlive the command.
template<class T>
T* ReadPointer(CrossThreadStream& queue)
{
    return reinterpret_cast<T*>(queue.ReadValue<uintptr_t>());
}

template<class Handle>
Handle ReadHandle(CrossThreadStream& queue)
{
    // The writers pass handles by value at their own size; a handle of another size would shift
    // each argument read after it.
    static_assert(sizeof(Handle) == 8, "handles travel as 8 bytes");
    return queue.ReadValue<Handle>();
}
} // namespace

VKTaskExecutor::VKTaskExecutor(VKJobDeviceStack* jobDevices, const VKContext& context, bool threaded, MappedMemoryFlushList* flushList,
                               FenceRing* fenceRing)
    : m_JobDevices(jobDevices)
    , m_Device(context.device)
    , m_GraphicsQueue(context.graphicsQueue)
    , m_Threaded(threaded)
    , m_FlushList(flushList)
    , m_FenceRing(fenceRing)
{
    // Inline, m_Queue stays null, so each operation must test m_Threaded before it touches the
    // queue.
    if (m_Threaded)
    {
        m_Queue = MORIX_NEW(CrossThreadStream, kMemUtility, CrossThreadStream::kModeRing, kQueueSize, kMemUtility);
        m_Thread.SetName(kThreadName);
    }
    // Needed in both modes, since presents wait on it whichever thread submits.
    VkSemaphoreCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    g_Vulkan.vkCreateSemaphore(m_Device, &info, nullptr, &m_RenderFinished);
}

VKTaskExecutor::~VKTaskExecutor()
{
    // The thread must have ended before the queue it reads is deleted. The semaphore goes last;
    // Vulkan demands that no submitted work still refers to it by then.
    Shutdown();
    if (m_Queue != nullptr)
        MORIX_DELETE(m_Queue, kMemUtility);
    g_Vulkan.vkDestroySemaphore(m_Device, m_RenderFinished, nullptr);
}

void VKTaskExecutor::StartThread()
{
    // Kept out of the constructor, so commands may be queued before the thread exists; they run
    // once it starts. A second call while the thread runs does nothing.
    if (m_Threaded && !m_Thread.IsRunning())
        m_Thread.Start(&SubmissionThreadMain, this);
}

void* VKTaskExecutor::SubmissionThreadMain(void* executor)
{
    static_cast<VKTaskExecutor*>(executor)->RunCommands();
    return nullptr;
}

// Writes the id alone. The arguments must follow in the order and with the types RunCommands
// reads, then CommitCommand; nothing in the stream describes them.
void VKTaskExecutor::BeginCommand(ExecutorCommand command) { m_Queue->WriteValue(static_cast<uint32_t>(command)); }

void VKTaskExecutor::CommitCommand() { m_Queue->WriteSubmitData(); }

void VKTaskExecutor::SetPrimaryRecorder(VKCommandBuffer* recorder)
{
    // Inline, the caller is the executing thread and may touch the replay state. Threaded, that
    // state belongs to the submission thread, so the change travels in the queue and affects only
    // the commands written after it.
    if (!m_Threaded)
    {
        m_Replay.primary = recorder;
        return;
    }
    BeginCommand(ExecutorCommand::SetPrimaryRecorder);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(recorder));
    CommitCommand();
}

void VKTaskExecutor::ClearPrimaryRecorder()
{
    if (!m_Threaded)
    {
        m_Replay.primary = nullptr;
        return;
    }
    BeginCommand(ExecutorCommand::ClearPrimaryRecorder);
    CommitCommand();
}

void VKTaskExecutor::SetWaitSemaphore(int32_t imageIndex, VkSemaphore semaphore)
{
    // There is a single slot: a second call before the next submit replaces the first semaphore.
    // The index is merely kept; a present uses the one given to SubmitAndPresent.
    if (!m_Threaded)
    {
        m_AcquiredImageIndex = imageIndex;
        m_WaitSemaphore = semaphore;
        return;
    }
    BeginCommand(ExecutorCommand::SetWaitSemaphore);
    m_Queue->WriteValue(imageIndex);
    m_Queue->WriteValue(semaphore);
    CommitCommand();
}

void VKTaskExecutor::ExecuteRecorders(VKCommandBuffer* const* recorders, uint32_t count)
{
    if (!m_Threaded)
    {
        ReplayRecorders(m_Replay, recorders, count);
        return;
    }
    // Splits long lists, keeping their order: 2500 recorders travel as 1024, 1024 and 452. A full
    // part takes 1024 x 8 = 8192 bytes, an eighth of the queue. With count 0 the body still runs
    // once and sends an empty command, which the reader skips over.
    do
    {
        const uint32_t part = count < kMaximumRecordersPerCommand ? count : kMaximumRecordersPerCommand;
        BeginCommand(ExecutorCommand::ExecuteRecorders);
        m_Queue->WriteValue(part);
        // The pointers are copied, so the caller may reuse its array on return; the recorders they
        // point to must live on. The 8-byte alignment must match the reader's ReadBytes, which
        // hands out the array in place.
        if (void* array = m_Queue->WriteAllocate(part * sizeof(VKCommandBuffer*), 8); array != nullptr && part != 0)
            std::memcpy(array, recorders, part * sizeof(VKCommandBuffer*));
        CommitCommand();
        recorders += part;
        count -= part;
    } while (count != 0);
}

void VKTaskExecutor::Submit(VkFence fence)
{
    if (!m_Threaded)
    {
        // Work already in the open primary goes into the list first; SubmitNow then opens a fresh
        // command buffer if secondaries or barriers are still waiting.
        EndPrimaryIntoSubmitList();
        SubmitNow(fence, VK_NULL_HANDLE);
        return;
    }
    BeginCommand(ExecutorCommand::Submit);
    m_Queue->WriteValue(fence);
    CommitCommand();
}

void VKTaskExecutor::SubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence)
{
    if (!m_Threaded)
    {
        DoSubmitAndPresent(swapChain, imageIndex, fence);
        return;
    }
    BeginCommand(ExecutorCommand::SubmitAndPresent);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(swapChain));
    m_Queue->WriteValue(imageIndex);
    m_Queue->WriteValue(fence);
    CommitCommand();
}

void VKTaskExecutor::WaitOnSemaphore(Semaphore* semaphore)
{
    // Inline, this blocks the caller itself; threaded, only the submission thread waits and the
    // caller goes on queueing.
    if (!m_Threaded)
    {
        if (semaphore != nullptr)
            semaphore->WaitForSignal();
        return;
    }
    BeginCommand(ExecutorCommand::WaitOnSemaphore);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(semaphore));
    CommitCommand();
}

void VKTaskExecutor::ReleaseObject(VKSharedObject* object)
{
    if (!m_Threaded)
    {
        if (object != nullptr)
            object->Release();
        return;
    }
    // Queued rather than released here, so that commands written earlier can still use the
    // caller's reference.
    BeginCommand(ExecutorCommand::ReleaseObject);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(object));
    CommitCommand();
}

void VKTaskExecutor::DeleteObject(VKExecutorOwnedObject* object)
{
    if (!m_Threaded)
    {
        MORIX_DELETE(object, kMemGfxDevice);
        return;
    }
    BeginCommand(ExecutorCommand::DeleteObject);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(object));
    CommitCommand();
}

void VKTaskExecutor::ReleaseJobDevice(VulkanJobGfxDevice* jobDevice)
{
    if (!m_Threaded)
    {
        if (m_JobDevices != nullptr)
            m_JobDevices->ReleaseJobDevice(jobDevice);
        return;
    }
    BeginCommand(ExecutorCommand::ReleaseJobDevice);
    m_Queue->WriteValue(reinterpret_cast<uintptr_t>(jobDevice));
    CommitCommand();
}

void VKTaskExecutor::Sync()
{
    // Inline, each operation has finished by the time it returns. Without a running thread nobody
    // would signal, and the wait below would never end.
    if (!m_Threaded || !m_Thread.IsRunning())
        return;
    // A fresh count of 0, so that no stale post lets this wait through early.
    m_SyncSemaphore.Destroy();
    m_SyncSemaphore.Create();
    BeginCommand(ExecutorCommand::Sync);
    CommitCommand();
    // Covers execution on the submission thread, not on the GPU: submitted work may still be
    // running when this returns, and only its fence tells when it is done.
    m_SyncSemaphore.WaitForSignal();
}

void VKTaskExecutor::Shutdown()
{
    if (!m_Threaded || !m_Thread.IsRunning())
        return;
    // Quit queues up behind the commands already written, so these still run before the thread
    // ends and Join returns.
    BeginCommand(ExecutorCommand::Quit);
    CommitCommand();
    m_Thread.Join(true);
}

// The submission thread's loop, which ends only at Quit. Each case must read exactly what its
// writer wrote: one argument too few or too many, and the next id is taken from the wrong bytes.
void VKTaskExecutor::RunCommands()
{
    CrossThreadStream& queue = *m_Queue;
    for (;;)
    {
        queue.ReadMarkGroupStart();
        const uint32_t id = queue.ReadValue<uint32_t>();
        switch (static_cast<ExecutorCommand>(id))
        {
            case ExecutorCommand::WaitOnSemaphore:
            {
                // Arguments are copied into locals before the release, after which the writer may
                // overwrite their bytes. Releasing first also means that a long wait here does not
                // hold back queue space.
                Semaphore* semaphore = ReadPointer<Semaphore>(queue);
                queue.ReadReleaseData();
                if (semaphore != nullptr)
                    semaphore->WaitForSignal();
                break;
            }
            case ExecutorCommand::SetWaitSemaphore:
            {
                const int32_t imageIndex = queue.ReadValue<int32_t>();
                const VkSemaphore semaphore = ReadHandle<VkSemaphore>(queue);
                queue.ReadReleaseData();
                m_AcquiredImageIndex = imageIndex;
                m_WaitSemaphore = semaphore;
                break;
            }
            case ExecutorCommand::SetPrimaryRecorder:
                m_Replay.primary = ReadPointer<VKCommandBuffer>(queue);
                queue.ReadReleaseData();
                break;
            case ExecutorCommand::ClearPrimaryRecorder:
                // Nothing to read but the id, which is already consumed.
                queue.ReadReleaseData();
                m_Replay.primary = nullptr;
                break;
            case ExecutorCommand::Submit:
            {
                const VkFence fence = ReadHandle<VkFence>(queue);
                queue.ReadReleaseData();
                EndPrimaryIntoSubmitList();
                SubmitNow(fence, VK_NULL_HANDLE);
                break;
            }
            case ExecutorCommand::ExecuteRecorders:
            {
                const uint32_t count = queue.ReadValue<uint32_t>();
                // Points into the queue itself, which spares a copy; the release therefore has to
                // wait until the replay is over, or the writer could overwrite the array while it
                // is being walked.
                const void* array = queue.ReadBytes(count * sizeof(VKCommandBuffer*), 8);
                if (array != nullptr && count != 0)
                    ReplayRecorders(m_Replay, static_cast<VKCommandBuffer* const*>(array), count);
                queue.ReadReleaseData();
                break;
            }
            case ExecutorCommand::ReleaseObject:
            {
                VKSharedObject* object = ReadPointer<VKSharedObject>(queue);
                queue.ReadReleaseData();
                if (object != nullptr)
                    object->Release();
                break;
            }
            case ExecutorCommand::DeleteObject:
            {
                VKExecutorOwnedObject* object = ReadPointer<VKExecutorOwnedObject>(queue);
                queue.ReadReleaseData();
                MORIX_DELETE(object, kMemGfxDevice);
                break;
            }
            case ExecutorCommand::SubmitAndPresent:
            {
                // Counted from an 8-byte boundary, the id lies at 0, the swap chain at 8 after 4
                // bytes of padding, the index at 16 and the fence at 24, so the command takes 32
                // bytes.
                VKSwapChain* swapChain = ReadPointer<VKSwapChain>(queue);
                const int32_t imageIndex = queue.ReadValue<int32_t>();
                const VkFence fence = ReadHandle<VkFence>(queue);
                queue.ReadReleaseData();
                DoSubmitAndPresent(swapChain, imageIndex, fence);
                break;
            }
            case ExecutorCommand::Reserved9:
                // Both integers are read and dropped, which leaves the stream at the next
                // command's id.
                queue.ReadValue<int32_t>();
                queue.ReadValue<int32_t>();
                queue.ReadReleaseData();
                break;
            case ExecutorCommand::ReleaseJobDevice:
            {
                VulkanJobGfxDevice* jobDevice = ReadPointer<VulkanJobGfxDevice>(queue);
                queue.ReadReleaseData();
                if (m_JobDevices != nullptr)
                    m_JobDevices->ReleaseJobDevice(jobDevice);
                break;
            }
            case ExecutorCommand::Sync:
                // Released before the signal, as the waiting thread may go on writing the moment
                // it wakes.
                queue.ReadReleaseData();
                m_SyncSemaphore.Signal();
                break;
            case ExecutorCommand::Quit: queue.ReadReleaseData(); return;
            default:
                // Unknown: its arguments, if any, cannot be known; the next id follows.
                queue.ReadReleaseData();
                break;
        }
    }
}

// Closes the primary's open command buffer and appends it, so it runs after those already listed.
// Does nothing without a primary or when nothing is open, so it never adds an empty entry.
void VKTaskExecutor::EndPrimaryIntoSubmitList()
{
    VKCommandBuffer* primary = m_Replay.primary;
    if (primary != nullptr && primary->HasOpenCommandBuffer())
        m_Replay.submitList.push_back(primary->End());
}

void VKTaskExecutor::DoSubmitAndPresent(VKSwapChain* swapChain, int32_t imageIndex, VkFence fence)
{
    // Only a present waits on the render-finished semaphore: signalled with nothing to present
    // (no swap chain, or none on the window), it would still be signalled at the next frame.
    const bool presents = swapChain != nullptr && swapChain->CanPresent();
    // The submit must reach the queue before the present that waits on its signal. The primary is
    // not ended beforehand here: waiting secondaries join its open command buffer, and SubmitNow
    // ends it.
    SubmitNow(fence, presents ? m_RenderFinished : VK_NULL_HANDLE);
    if (presents)
        swapChain->Present(m_RenderFinished, static_cast<uint32_t>(imageIndex));
}

void VKTaskExecutor::SubmitNow(VkFence fence, VkSemaphore signalSemaphore)
{
    VKCommandBuffer* primary = m_Replay.primary;
    // Opens a primary only if there is something to put into it; with neither secondaries nor
    // barriers, a closed primary stays closed.
    if (primary != nullptr && (!m_Replay.collectedSecondaries.empty() || !m_Replay.pendingBarriers.empty()))
    {
        // Submit has just ended the open command buffer, and a present may come without one.
        if (!primary->HasOpenCommandBuffer())
            primary->Begin(VKCommandBufferMode::Primary);
        const VkCommandBuffer commandBuffer = primary->GetCommandBuffer();
        // The barriers have to precede the secondaries, whose commands count on the states they
        // establish.
        FlushPendingBarriers(m_Replay, commandBuffer);
        // Vulkan does not allow vkCmdExecuteCommands with a count of 0, which would occur when
        // only barriers were pending.
        if (!m_Replay.collectedSecondaries.empty())
        {
            g_Vulkan.vkCmdExecuteCommands(commandBuffer, static_cast<uint32_t>(m_Replay.collectedSecondaries.size()),
                                          m_Replay.collectedSecondaries.data());
            m_Replay.collectedSecondaries.clear();
        }
    }
    if (primary != nullptr && primary->HasOpenCommandBuffer())
        m_Replay.submitList.push_back(primary->End());

    // Host writes to mapped memory that is not coherent must be flushed before the submit, or the
    // GPU may read old data.
    if (m_FlushList != nullptr)
        m_FlushList->Flush();

    // Stages before colour output may start while the image is still being acquired; only writing
    // to it has to wait.
    const VkPipelineStageFlags waitStage = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    if (m_WaitSemaphore != VK_NULL_HANDLE)
    {
        submit.waitSemaphoreCount = 1;
        submit.pWaitSemaphores = &m_WaitSemaphore;
        submit.pWaitDstStageMask = &waitStage;
    }
    // An empty list is still submitted: with no command buffers, the batch nevertheless waits,
    // signals its semaphore and signals the fence.
    submit.commandBufferCount = static_cast<uint32_t>(m_Replay.submitList.size());
    submit.pCommandBuffers = m_Replay.submitList.empty() ? nullptr : m_Replay.submitList.data();
    if (signalSemaphore != VK_NULL_HANDLE)
    {
        submit.signalSemaphoreCount = 1;
        submit.pSignalSemaphores = &signalSemaphore;
    }
    const VkResult result = g_Vulkan.vkQueueSubmit(m_GraphicsQueue, 1, &submit, fence);
    if (result != VK_SUCCESS)
    {
        ReportVulkanError(result, "VKTaskExecutor", kSubmitFailureReportLine);
        // The work is dropped, but the frame fence must still signal: the frame cycle waits on it.
        if (fence != VK_NULL_HANDLE)
        {
            // A submit of zero batches is valid and signals the fence once the work submitted
            // earlier has finished.
            const VkResult fenceOnly = g_Vulkan.vkQueueSubmit(m_GraphicsQueue, 0, nullptr, fence);
            if (fenceOnly != VK_SUCCESS && m_FenceRing != nullptr)
                m_FenceRing->RetireUnsubmitted(fence);
        }
    }

    // One wait consumes a binary semaphore's signal; a later submit waiting on it again without a
    // new signal would hang.
    m_WaitSemaphore = VK_NULL_HANDLE;
    // Starts over for the next submit, which must not hand over the same command buffers again.
    m_Replay.ResetForSubmit();
}
} // namespace morix
