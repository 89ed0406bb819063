/*
 * Replays a recorded command stream on a back-end device, normally from a dedicated thread, and
 * lets the recording side wait for results. Each command is an identifier followed by its
 * arguments; the identifier picks a replay function from a table built once, and that function
 * consumes exactly the arguments. Stream space goes back to the writer at intervals, after certain
 * commands and while data blocks are read. Results travel the other way through semaphores,
 * atomics and a mutex-guarded statistics copy, written before the signal that announces them. A
 * back end must be attached before the thread starts, and a stopping command must be replayed
 * before destruction can finish joining.
 */
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

namespace morix
{
namespace
{
constexpr size_t kDataBufferAlignment = 16;

std::atomic<uint64_t> s_RenderThreadWaitMicroseconds{0};
// Per thread, because the start and the end of one wait are reported on the thread that waits.
thread_local std::chrono::steady_clock::time_point t_StallStart;

struct ReplayTables
{
    GfxCommandReplayFunction replays[kGfxCommandSlotCount] = {};
    bool publishAfter[kGfxCommandSlotCount] = {};
    bool signalsDone[kGfxCommandSlotCount] = {};

    // Subtracting the first identifier gives the slot: 10001 lands in 0 and 10203 in 202. The
    // header's static assertion on the row range keeps these writes inside the arrays, and
    // identifiers without a row keep null and false.
    ReplayTables()
    {
        gfx_codec::RegisterPlainCommandReplays(replays);
        gfx_codec::RegisterStateCommandReplays(replays);
        gfx_codec::RegisterSurfaceCommandReplays(replays);
        gfx_codec::RegisterBufferCommandReplays(replays);
        gfx_codec::RegisterTextureCommandReplays(replays);
        gfx_codec::RegisterShaderCommandReplays(replays);
        gfx_codec::RegisterComputeCommandReplays(replays);
        gfx_codec::RegisterFrameCommandReplays(replays);
        gfx_codec::RegisterGeometryCommandReplays(replays);
        for (const GfxCommandInfo& row : gfx_command_table::kRows)
        {
            publishAfter[row.id - kGfxCommandFirstId] = row.publishAfter;
            signalsDone[row.id - kGfxCommandFirstId] = row.signalsDone;
        }
    }
};

// The local static is built on first use, under the language's guarantee of a single
// initialization even with several threads, and is constant afterwards, so lookups need no lock.
const ReplayTables& GetReplayTables()
{
    static const ReplayTables tables;
    return tables;
}
} // namespace

// A linear search over the rows; replay itself indexes by slot instead. The returned pointer
// refers to static storage and stays valid.
const GfxCommandInfo* FindGfxCommandInfo(uint32_t id)
{
    for (const GfxCommandInfo& row : gfx_command_table::kRows)
        if (row.id == id)
            return &row;
    return nullptr;
}

const char* GetGfxCommandName(uint32_t id)
{
    const GfxCommandInfo* info = FindGfxCommandInfo(id);
    return info != nullptr ? info->name : "";
}

const GfxCommandReplayFunction* GetGfxCommandReplayTable() { return GetReplayTables().replays; }

uint64_t GetRenderThreadWaitMicroseconds() { return s_RenderThreadWaitMicroseconds.load(std::memory_order_relaxed); }
void ResetRenderThreadWaitMicroseconds() { s_RenderThreadWaitMicroseconds.store(0, std::memory_order_relaxed); }

// Called with true as a wait begins and false as it ends; only the second call adds to the total.
// A wait from 1000 to 1250 microseconds adds 250. Relaxed order is enough because the total guards
// no other data.
void RenderThreadStallHook(bool sleeping)
{
    const auto now = std::chrono::steady_clock::now();
    if (sleeping)
    {
        t_StallStart = now;
        return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(now - t_StallStart).count();
    s_RenderThreadWaitMicroseconds.fetch_add(static_cast<uint64_t>(waited), std::memory_order_relaxed);
}

GfxDeviceWorker::GfxDeviceWorker(CrossThreadStream* stream) : m_Stream(stream) { m_ProgramRequests.InitInPlace(kMemThread); }

// The join comes first, so that nothing is replaying when the device, the queue and the data
// buffer go away.
GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
    {
        m_Thread->Join(true);
        MORIX_DELETE(m_Thread, kMemThread);
        m_Thread = nullptr;
    }
    // The render thread had made itself the owner, so ownership moves to the destroying thread
    // before the device is destroyed.
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    // The device in the back-end slot is the worker's to destroy; one attached without being
    // installed there (a replay-only worker) stays its owner's.
    if (m_Backend != nullptr && m_Backend == BackendGfxDevice())
        DestroyBackendGfxDevice();
    m_Backend = nullptr;
    m_ThreadableBackend = nullptr;
    // Only the queue nodes are freed here; the request records belong to their requesters.
    while (LockFreeQueueNode* node = m_ProgramRequests.Dequeue())
        MORIX_FREE(kMemThread, node);
    m_ProgramRequests.ReleaseInPlace();
    ReleaseDataBuffer();
}

void GfxDeviceWorker::AttachBackend(GfxThreadableDevice* device)
{
    m_Backend = device;
    m_ThreadableBackend = device;
}

// Clearing the threadable pointer keeps it from naming an earlier device, and makes ThreadMain
// skip the context activation.
void GfxDeviceWorker::AttachBackend(GfxDevice* device)
{
    m_Backend = device;
    m_ThreadableBackend = nullptr;
}

void GfxDeviceWorker::StartThread()
{
    if (m_Thread != nullptr || m_Stream == nullptr || m_Backend == nullptr)
    {
        MORIX_LOG_ERROR("GfxDeviceWorker::StartThread: needs a stream and a back-end device, once");
        return;
    }
    m_Thread = MORIX_NEW(Thread, kMemThread);
    m_Thread->SetName("MorixGfxDeviceWorker");
    // The render thread takes the device as it starts; the creating thread lets it go first.
    m_Backend->ReleaseThreadOwnership();
    m_Thread->Start(&GfxDeviceWorker::ThreadMain, this, kThreadStackSize, GetThreadProcessorMask());
    m_Thread->ChangePriority(GetThreadPriority());
}

void* GfxDeviceWorker::ThreadMain(void* argument)
{
    GfxDeviceWorker& worker = *static_cast<GfxDeviceWorker*>(argument);
    worker.m_Backend->AcquireThreadOwnership();
    SetBackendGfxDeviceOwnerThread(Thread::CurrentId());
    // Code the replay reaches that asks for the current device (a released variant freeing its
    // device program, say) must reach the back end, not the client recording on the main thread.
    SetCurrentGfxDevice(worker.m_Backend);
    if (worker.m_ThreadableBackend != nullptr)
        worker.m_ThreadableBackend->ActivateContextForWorker(1);
    worker.m_Stream->SetReaderWaitHook(&RenderThreadStallHook);
    // The render thread starts idle and an idle game leaves it waiting a whole frame at a
    // time: it starts from the shortest spin and earns longer ones from the waits the main
    // thread ends while it spins.
    worker.m_Stream->SetReaderSpinLimit(CrossThreadStream::kMinimumSpinsBeforeSleeping);
    worker.RunCommands(*worker.m_Stream);
    // The destructor may destroy this device after the join, so the thread lets go of it before it
    // ends.
    SetCurrentGfxDevice(nullptr);
    return nullptr;
}

// The count runs on regardless of releases made inside RunCommand. The stop is tested after the
// count, so a stopping command that is the 64th is still followed by a release.
void GfxDeviceWorker::RunCommands(CrossThreadStream& stream)
{
    uint32_t sincePublish = 0;
    for (;;)
    {
        const bool stop = RunCommand(stream);
        if (++sincePublish == kCommandsPerPublish)
        {
            stream.ReadReleaseData();
            sincePublish = 0;
        }
        if (stop)
            return;
    }
}

bool GfxDeviceWorker::RunCommand(CrossThreadStream& stream)
{
    // The bytes before this command are finished with: a reader that sleeps for the rest of
    // it releases them first, so a writer waiting for room cannot wait on us for ever.
    stream.ReadMarkGroupStart();
    const uint32_t id = stream.ReadValue<uint32_t>();
    const ReplayTables& tables = GetReplayTables();
    // Unsigned subtraction lets one comparison reject both sides: identifier 0 wraps to
    // 4294957295, far above the 203 slots.
    const uint32_t slot = id - kGfxCommandFirstId;
    if (slot >= kGfxCommandSlotCount || tables.replays[slot] == nullptr)
    {
        OnCommandNotHandled(id, stream);
        return false;
    }
    tables.replays[slot](*this, stream);
    // Space is released before done is signalled, so for a command that does both, such as 10096,
    // the woken recorder already finds the room free.
    if (tables.publishAfter[slot])
        stream.ReadReleaseData();
    if (tables.signalsDone[slot])
        PostDone();
    // Set only after the replay, so an unhandled command is reported together with the one before
    // it.
    m_LastCommand = id;
    return GfxCommandStopsReplay(id);
}

void GfxDeviceWorker::OnCommandNotHandled(uint32_t id, CrossThreadStream& stream)
{
    (void)stream;
    MORIX_LOG_ERROR("Gfx command not handled: %d (Last command: %d)", static_cast<int>(id), static_cast<int>(m_LastCommand));
    // The arguments of this command would be read as further commands: there is no way back
    // into step with the recorder.
    std::abort();
}

void GfxDeviceWorker::ReplayRecording(const void* bytes, uint32_t size)
{
    CrossThreadStream recording(bytes, size);
    while (!RunCommand(recording))
    {
    }
}

// A key already present is updated in place, so a lookup has one answer. A new key takes the next
// slot; after slot 63 the index returns to 0 and the oldest entry is overwritten.
void GfxDeviceWorker::NoteReplayedDynamicChunk(DynamicChunkKey recorded, DynamicChunkKey granted)
{
    for (int slot = 0; slot < kReplayedChunkSlots; ++slot)
        if (m_ReplayedChunkFrom[slot] == recorded)
        {
            m_ReplayedChunkTo[slot] = granted;
            return;
        }
    m_ReplayedChunkFrom[m_NextReplayedChunkSlot] = recorded;
    m_ReplayedChunkTo[m_NextReplayedChunkSlot] = granted;
    m_NextReplayedChunkSlot = (m_NextReplayedChunkSlot + 1) % kReplayedChunkSlots;
}

// A chunk that was never renumbered, or whose entry has been overwritten, comes back unchanged.
GfxDeviceWorker::DynamicChunkKey GfxDeviceWorker::ReplayedDynamicChunk(DynamicChunkKey recorded) const
{
    for (int slot = 0; slot < kReplayedChunkSlots; ++slot)
        if (m_ReplayedChunkFrom[slot] == recorded)
            return m_ReplayedChunkTo[slot];
    return recorded;
}

const void* GfxDeviceWorker::ReadDataBlock(CrossThreadStream& stream, uint64_t size, bool byPointer)
{
    switch (gfx_codec::ChooseReadForm(stream, size, byPointer))
    {
        case gfx_codec::DataBlockForm::ByPointer:
        {
            const void* pointer = stream.ReadValue<const void*>();
            // Only the pointer value lies in the stream, and it is already copied out.
            stream.ReadReleaseData();
            return pointer;
        }
        case gfx_codec::DataBlockForm::Streamed:
            return ReadStreamedBlock(stream, size);
        case gfx_codec::DataBlockForm::InLine:
            break;
    }
    // The release must precede the read: it gives back what came before the block, while releasing
    // afterwards would let the writer overwrite the bytes the returned pointer refers to.
    stream.ReadReleaseData();
    if (size == 0)
        return nullptr;
    return stream.ReadBytes(static_cast<uint32_t>(size), 4);
}

const void* GfxDeviceWorker::ReadStreamedBlock(CrossThreadStream& stream, uint64_t size)
{
    // The writer refuses blocks of 4 GiB and more and streams an empty one instead.
    const uint32_t streamed = size > UINT32_MAX ? 0u : static_cast<uint32_t>(size);
    // The buffer only grows: with a capacity of 1000, a block of 600 reuses it and one of 1500
    // reallocates. Each streamed block overwrites the previous one.
    if (streamed > m_DataCapacity)
    {
        void* grown = MORIX_REALLOC_ALIGNED(kMemDynamicArray, m_DataBuffer, streamed, kDataBufferAlignment);
        if (grown == nullptr)
        {
            // Consume the chunks anyway, or the next command would start inside them.
            stream.ReadStreamingData(nullptr, streamed, gfx_codec::kStreamAlignment, gfx_codec::kStreamChunkSize);
            return nullptr;
        }
        m_DataBuffer = static_cast<uint8_t*>(grown);
        m_DataCapacity = streamed;
    }
    stream.ReadStreamingData(m_DataBuffer, streamed, gfx_codec::kStreamAlignment, gfx_codec::kStreamChunkSize);
    return streamed != 0 ? m_DataBuffer : nullptr;
}

void GfxDeviceWorker::ReleaseDataBuffer()
{
    MORIX_FREE(kMemDynamicArray, m_DataBuffer);
    m_DataBuffer = nullptr;
    m_DataCapacity = 0;
}

// Takes one signal, so each synchronous command needs exactly one wait. A signal posted before the
// wait begins is kept by the semaphore.
void GfxDeviceWorker::WaitForDone() { m_DoneSemaphore.WaitForSignal(); }

void GfxDeviceWorker::WaitOnSemaphore(int index)
{
    if (index != kPresentSemaphore)
    {
        MORIX_LOG_ERROR("GfxDeviceWorker::WaitOnSemaphore: no semaphore %d", index);
        return;
    }
    m_PresentSemaphore.WaitForSignal();
}

// With the counter at 0xFFFFFFFE, fence 5 is 7 ahead and waits; with it at 7, the difference is -2
// and the call returns. The loop rechecks because signals from earlier increments may still be
// pending.
void GfxDeviceWorker::WaitOnCpuFence(uint32_t fence)
{
    // Signed difference: a fence issued after the counter wrapped still compares as ahead.
    while (static_cast<int32_t>(fence - m_CpuFenceCounter.load(std::memory_order_acquire)) > 0)
        m_CpuFenceSemaphore.WaitForSignal();
}

// Zero is skipped, so 0xFFFFFFFF is followed by 1. The load and the store are separate steps, so
// only one thread may increment. The new value is stored before the signal, so a woken waiter sees
// it.
void GfxDeviceWorker::IncrementCpuFence()
{
    uint32_t next = m_CpuFenceCounter.load(std::memory_order_relaxed) + 1;
    if (next == 0)
        next = 1;
    m_CpuFenceCounter.store(next, std::memory_order_release);
    m_CpuFenceSemaphore.Signal();
}

void GfxDeviceWorker::StorePresentNumber(uint32_t number)
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_PresentNumber.store(number, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Copying under the mutex gives readers a whole snapshot without their touching the back end.
void GfxDeviceWorker::CopyStatsFromBackend()
{
    MutexLock lock(m_StatsMutex);
    m_StatsCopy = m_Backend->GetFrameStats();
}

void GfxDeviceWorker::GetLastFrameStats(GfxDeviceStats& out)
{
    MutexLock lock(m_StatsMutex);
    out = m_StatsCopy;
}

// The node merely carries the pointer, so the record must outlive its service;
// ServeProgramRequests or the destructor frees the node.
void GfxDeviceWorker::EnqueueProgramRequest(GpuProgramRequest* request)
{
    auto* node = static_cast<LockFreeQueueNode*>(MORIX_MALLOC(kMemThread, sizeof(LockFreeQueueNode)));
    if (node == nullptr)
        return;
    node->SetNext(nullptr);
    node->SetPayload(0, request);
    node->SetPayload(1, nullptr);
    node->SetPayload(2, nullptr);
    m_ProgramRequests.Enqueue(node);
}

// Empties the queue, so one call may serve several requests and a later one may find none.
void GfxDeviceWorker::ServeProgramRequests()
{
    while (LockFreeQueueNode* node = m_ProgramRequests.Dequeue())
    {
        auto* request = static_cast<GpuProgramRequest*>(node->GetPayload(0));
        MORIX_FREE(kMemThread, node);
        if (request == nullptr)
            continue;
        GpuProgram* program = request->createInfo != nullptr
                                  ? m_Backend->CreateGpuProgram(request->type, request->code, request->codeSize, *request->createInfo)
                                  : nullptr;
        if (request->result != nullptr)
            *request->result = program;
        // Signalled last, after the result is stored, even when creation gave null. The requester
        // may discard the record once it wakes, so the request must not be touched after this.
        request->finished.Signal();
    }
}
} // namespace morix
