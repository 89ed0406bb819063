/*
 * Keeps one buffer per registered thread and moves their records through the dispatcher to the
 * receivers. Sample calls go to the calling thread's own buffer and never touch the thread list;
 * NewFrame, FlushAllThreads and the teardown walk that list under m_ThreadListLock. Enabling opens
 * the dispatcher before s_Enabled is published, and disabling clears s_Enabled before the buffers
 * are flushed and the dispatcher is switched off. Pool pressure can stop profiling from another
 * thread, and the next NewFrame finishes that stop and restarts.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerCore.h"

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Thread.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Files/VfsEntry.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Diagnostics/Profiler/ProfilerFileReceiver.h"
#include "Runtime/Diagnostics/Profiler/ProfilerMarkers.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"
#include "Runtime/Diagnostics/Profiler/ProfilerServices.h"
#include "Runtime/Diagnostics/Profiler/ProfilerThreadBuffer.h"

namespace morix
{
// s_Core is set for as long as the core lives, s_Enabled only while profiling runs. IsEnabled is
// just a null test on the second, so clearing that pointer is the switch that stops profiling.
std::atomic<ProfilerCore*> ProfilerCore::s_Core{nullptr};
std::atomic<ProfilerCore*> ProfilerCore::s_Enabled{nullptr};

namespace
{
// Does nothing, but being non-null it marks the main thread's entry. NewFrame writes the main
// buffer's frame itself and skips entries with a callback, so the main thread gets one frame
// record per frame instead of two.
void MainThreadFrameCallback(int32_t, void*) {}

// Read mode 1 when the XR device paces the frames itself, else 3.
int32_t GpuReadMode()
{
    const VRDeviceModuleInterface* device = GetVRDeviceInterface();
    return device != nullptr && device->OwnsFramePacing != nullptr && device->OwnsFramePacing() ? 1 : 3;
}
} // namespace

uint64_t CurrentProfilerThreadId() { return static_cast<uint64_t>(Thread::CurrentId()); }

// m_Dispatcher refers to m_Pool, so the pool has to stay declared before it in the class: members
// are built in declaration order and destroyed in reverse. The pool starts with 32 blocks of
// 16,384 bytes, 524,288 in all, half of kFreeBytesCap.
ProfilerCore::ProfilerCore(MemoryLabel label)
    : m_Threads(label)
    , m_Pool(kBlockSize, kInitialBlockCount, label)
    , m_Dispatcher(m_Pool, true, label)
    , m_OutputFileName(label)
    , m_MainThreadId(CurrentProfilerThreadId())
    , m_Label(label)
{
    // Both limits are only raised, never lowered: a pool that already has a larger value keeps it.
    if (m_Pool.GetFreeBytesCap() < kFreeBytesCap)
        m_Pool.SetFreeBytesCap(kFreeBytesCap);
    if (m_Pool.GetSoftLimit() < kSoftLimit)
        m_Pool.SetSoftLimit(kSoftLimit);
    m_Pool.SetPressureCallback(&OnPoolPressure, this);
    // Started last, once the limits and the pressure callback are in place.
    m_Dispatcher.Start();
}

// Tears down in dependency order: stop and flush while the receivers still exist, then remove the
// receivers, then delete the buffers, and last the members with the dispatcher and the pool.
ProfilerCore::~ProfilerCore()
{
    if (IsEnabled())
    {
        s_Enabled.store(nullptr, std::memory_order_release);
        FlushAllThreads();
        m_Dispatcher.DisableAll(static_cast<uint32_t>(GetFrameIndex()), false);
    }
    {
        WriteLockScope lock(m_ThreadListLock);
        for (ThreadEntry& entry : m_Threads)
        {
            entry.buffer->SetDisabled(true);
            entry.buffer->SetShared(true);
        }
    }
    DestroyReceiver(m_SecondReceiver);
    // DestroyReceiver takes a reference to a base class pointer, which a ProfilerFileReceiver*
    // member cannot bind to, hence the local copy. The member is cleared by hand for the same
    // reason.
    ProfilerReceiver* fileReceiver = m_FileReceiver;
    m_FileReceiver = nullptr;
    DestroyReceiver(fileReceiver);
    {
        WriteLockScope lock(m_ThreadListLock);
        const uint64_t self = CurrentProfilerThreadId();
        for (ThreadEntry& entry : m_Threads)
        {
            if (entry.threadId == self)
                SetCurrentThreadProfilerBuffer(nullptr);
            // Deleted directly instead of through DestroyThreadBuffer: s_Enabled is already null
            // here, so no end of stream frame would be written anyway.
            MORIX_DELETE(entry.buffer, m_Label);
        }
        m_Threads.clear();
    }
}

void ProfilerCore::DestroyReceiver(ProfilerReceiver*& receiver)
{
    if (receiver == nullptr)
        return;
    RemoveReceiver(receiver);
    MORIX_DELETE(receiver, m_Label);
    receiver = nullptr;
}

void ProfilerCore::Initialize()
{
    if (Get() != nullptr)
        return;
    // The label is given twice: first for the allocation of the core itself, then as the
    // constructor's argument for what the core allocates.
    ProfilerCore* core = MORIX_NEW(ProfilerCore, kMemProfiler, kMemProfiler);
    s_Core.store(core, std::memory_order_release);
    core->InitializeThread("", "Main Thread", &MainThreadFrameCallback, nullptr);
    if (ProfilerThreadBuffer* buffer = core->GetCurrentThreadBuffer())
        buffer->SetShared(false);
}

void ProfilerCore::Shutdown()
{
    ProfilerCore* core = Get();
    if (core == nullptr)
        return;
    MORIX_DELETE(core, kMemProfiler);
    s_Core.store(nullptr, std::memory_order_release);
    s_Enabled.store(nullptr, std::memory_order_release);
}

bool ProfilerCore::IsMainThread() const { return CurrentProfilerThreadId() == m_MainThreadId; }

// The caller holds m_ThreadListLock and uses the result only while holding it, since adding or
// erasing an entry can move the others.
ProfilerCore::ThreadEntry* ProfilerCore::FindEntry(uint64_t threadId)
{
    for (ThreadEntry& entry : m_Threads)
    {
        if (entry.threadId == threadId)
            return &entry;
    }
    return nullptr;
}

// ---- Threads

ProfilerThreadBuffer* ProfilerCore::GetOrCreateThreadBuffer()
{
    const uint64_t self = CurrentProfilerThreadId();
    WriteLockScope lock(m_ThreadListLock);
    if (ThreadEntry* entry = FindEntry(self))
        return entry->buffer;
    ProfilerThreadBuffer* buffer = MORIX_NEW(ProfilerThreadBuffer, m_Label, m_Dispatcher, self);
    SetCurrentThreadProfilerBuffer(buffer);
    // The new entry has no callback and empty names, so NewFrame writes this thread's frames.
    // InitializeThread fills in the rest when it is the caller.
    m_Threads.push_back(ThreadEntry{self, buffer, nullptr, nullptr, 0, String(m_Label), String(m_Label)});
    return buffer;
}

ProfilerThreadBuffer* ProfilerCore::GetCurrentThreadBuffer() { return GetCurrentThreadProfilerBuffer(); }

void ProfilerCore::InitializeThread(const char* groupName, const char* threadName, FrameCallback callback, void* userData)
{
    if (GetCurrentThreadBuffer() != nullptr)
    {
        MORIX_LOG_WARNING("Thread %llu(\"%s\"/\"%s\") already initialized", static_cast<unsigned long long>(CurrentProfilerThreadId()),
                          groupName != nullptr ? groupName : "", threadName != nullptr ? threadName : "");
        return;
    }
    ProfilerThreadBuffer* buffer = GetOrCreateThreadBuffer();
    if (callback != nullptr)
        buffer->SetShared(false);
    uint32_t flags = 0;
    {
        WriteLockScope lock(m_ThreadListLock);
        if (ThreadEntry* entry = FindEntry(CurrentProfilerThreadId()))
        {
            if (callback != nullptr)
            {
                entry->callback = callback;
                entry->userData = userData;
            }
            // The flag is 1 for a shared buffer and 0 for an unshared one. The main thread
            // registers with a callback, which makes its buffer unshared, so its flags are 0.
            entry->flags = flags = buffer->IsShared() ? 1 : 0;
            if (groupName != nullptr)
                entry->groupName = groupName;
            if (threadName != nullptr)
                entry->threadName = threadName;
        }
    }
    // With either name null the entry still keeps the one given, but no thread info record goes
    // into the stream.
    if (groupName != nullptr && threadName != nullptr)
        buffer->WriteThreadInfo(buffer->GetThreadId(), flags, groupName, threadName);
    buffer->SetDisabled(false);
}

void ProfilerCore::CleanupThread()
{
    ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer();
    if (buffer == nullptr)
        return;
    // From here the closing writes take the spin lock. The entry then leaves the list before the
    // buffer is deleted, so a walk by NewFrame or FlushAllThreads cannot reach a deleted buffer.
    buffer->SetShared(true);
    {
        WriteLockScope lock(m_ThreadListLock);
        for (size_t i = 0; i < m_Threads.size(); ++i)
        {
            if (m_Threads[i].buffer == buffer)
            {
                m_Threads.erase(m_Threads.begin() + i);
                break;
            }
        }
    }
    DestroyThreadBuffer(buffer);
    SetCurrentThreadProfilerBuffer(nullptr);
}

// Does not touch the thread list: the caller must have removed the buffer's entry first. While
// profiling is on, the boundary closes the open block ahead of the end of stream frame, so the
// thread's last samples come before it.
void ProfilerCore::DestroyThreadBuffer(ProfilerThreadBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    if (IsEnabled())
        buffer->WriteFrameBoundary(GetWallClockTicks(), kProfilerEndOfStreamFrame);
    MORIX_DELETE(buffer, m_Label);
}

void ProfilerCore::CopyThreadList(dynamic_array<ThreadInfo>& out)
{
    out.clear();
    WriteLockScope lock(m_ThreadListLock);
    for (const ThreadEntry& entry : m_Threads)
        out.push_back(ThreadInfo{entry.threadId, entry.flags, String(entry.groupName.c_str(), entry.groupName.length(), out.GetLabel()),
                                 String(entry.threadName.c_str(), entry.threadName.length(), out.GetLabel())});
}

void ProfilerCore::SetThreadEnabled(bool enabled)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->SetDisabled(!enabled);
}

// ---- Switching and frames

void ProfilerCore::SetEnabled(bool enabled)
{
    // Enabling twice must not get past this test, or the frame index would go back to 0 in the
    // middle of a run.
    if (IsEnabled() == enabled)
        return;
    if (enabled)
    {
        m_FrameIndex.store(0, std::memory_order_release);
        m_Dispatcher.EnableAll(0);
        s_Enabled.store(this, std::memory_order_release);
        return;
    }
    // Cleared first so that new work sees profiling off. The flush must come before DisableAll,
    // because the dispatcher has to be accepting still for the last open blocks to be delivered.
    s_Enabled.store(nullptr, std::memory_order_release);
    FlushAllThreads();
    m_Dispatcher.DisableAll(static_cast<uint32_t>(GetFrameIndex()), false);
}

void ProfilerCore::FlushAllThreads()
{
    // The calling thread's own block is closed whether or not it has a callback. The loop below
    // leaves out threads with a callback, so the main thread's block is closed here, and only when
    // the main thread is the caller.
    if (ProfilerThreadBuffer* own = GetCurrentThreadBuffer())
        own->CloseBlockIfUsedLocked();
    WriteLockScope lock(m_ThreadListLock);
    for (ThreadEntry& entry : m_Threads)
    {
        if (entry.callback == nullptr)
            entry.buffer->CloseBlockIfUsedLocked();
    }
}

// Leaves m_SkipPending alone, so unlike a pressure stop, profiling stays off until
// SetEnabled(true).
void ProfilerCore::DisableAndDrop()
{
    if (!IsEnabled())
        return;
    s_Enabled.store(nullptr, std::memory_order_release);
    DropPendingData();
}

void ProfilerCore::DropPendingData()
{
    // Pending and queued blocks are dropped; open blocks are closed into a dispatcher that no
    // longer accepts them.
    m_Dispatcher.DisableAll(static_cast<uint32_t>(GetFrameIndex()), true);
    FlushAllThreads();
}

void ProfilerCore::OnPoolPressure(bool overLimit, void* userData)
{
    ProfilerCore* core = static_cast<ProfilerCore*>(userData);
    // The index is -1 until profiling is first enabled, and there is no frame to skip before that.
    if (!overLimit || core->GetFrameIndex() == -1)
        return;
    MORIX_LOG_WARNING("Skipping profile frame. Receiver can not keep up with the amount of data sent");
    // This thread may be inside a write holding its own buffer's spin lock, or inside a
    // receiver's write under the dispatcher's mutexes: only stop here, the next frame boundary
    // on the main thread drops and flushes (NewFrame).
    s_Enabled.store(nullptr, std::memory_order_release);
    core->m_Dispatcher.StopAccepting();
    // The mark must come last. Set earlier, it could let the main thread restart profiling in
    // NewFrame before the two stops above ran, and they would then switch it off with no mark left
    // to bring it back.
    core->m_SkipPending.store(1, std::memory_order_release);
}

void ProfilerCore::NewFrame()
{
    if (!IsMainThread())
        return;
    // The exchange takes the mark and clears it in one step, so one pressure stop causes one
    // restart.
    if (m_SkipPending.exchange(0, std::memory_order_acq_rel) != 0)
    {
        // The skipped frame's data goes; profiling starts again from frame 0.
        DropPendingData();
        SetEnabled(true);
    }
    if (!IsEnabled())
        return;
    // fetch_add answers the old value, hence the + 1. SetEnabled stores 0, so the first boundary
    // after it is frame 1.
    const int32_t frameIndex = m_FrameIndex.fetch_add(1, std::memory_order_acq_rel) + 1;
    ProfilerThreadBuffer* mainBuffer = GetCurrentThreadBuffer();
    // Still tests the value the previous NewFrame left, so a GPU frame that was begun is ended
    // even if the conditions computed below turn it off for the next one.
    if (m_GpuSamplesActive && mainBuffer != nullptr)
        mainBuffer->EndGpuFrame(GpuReadMode());
    m_Dispatcher.PumpIfNoThread();
    m_GpuSamplesActive =
        m_WantGpuSamples && !ProfilerGraphicsJobsEnabled() && ProfilerHasTimerQuerySupport() && ProfilerWorldWasPlayingAtFrameStart();
    // Read once, so the frame records written here carry the same time in each thread's stream.
    const uint64_t time = GetWallClockTicks();
    if (mainBuffer != nullptr)
        mainBuffer->WriteThreadFrame(time, static_cast<uint32_t>(frameIndex));
    {
        WriteLockScope lock(m_ThreadListLock);
        for (ThreadEntry& entry : m_Threads)
        {
            // Callbacks run on the main thread with the list lock held. A buffer whose thread has
            // a callback is not shared, so it is not written from here.
            if (entry.callback != nullptr)
                entry.callback(frameIndex, entry.userData);
            else
                entry.buffer->WriteThreadFrame(time, static_cast<uint32_t>(frameIndex));
        }
    }
    if (m_GpuSamplesActive && mainBuffer != nullptr)
        mainBuffer->BeginGpuFrame();
}

void ProfilerCore::ReleaseGpuResources()
{
    // Cleared first so that the next NewFrame does not end a GPU frame whose queries are gone. The
    // release covers every listed buffer, those with a callback too.
    m_GpuSamplesActive = false;
    FlushAllThreads();
    WriteLockScope lock(m_ThreadListLock);
    for (ThreadEntry& entry : m_Threads)
        entry.buffer->ReleaseGpuQueries();
}

// ---- The calling thread's samples

void ProfilerCore::WriteThreadFrame(uint64_t time, uint32_t frameIndex)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->WriteThreadFrame(time, frameIndex);
}

// Like the other sample calls, does nothing on a thread without a buffer, and does not test
// IsEnabled itself.
void ProfilerCore::WriteSample(uint32_t markerId, ProfilerRecordKind kind)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->WriteSample(markerId, kind);
}

void ProfilerCore::WriteSampleWithValue(uint32_t markerId, ProfilerRecordKind kind, uint32_t value)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->WriteSampleWithValue(markerId, kind, value);
}

bool ProfilerCore::WriteSampleWithMetadata(uint32_t markerId, ProfilerRecordKind kind, uint8_t count)
{
    ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer();
    // A thread without a buffer answers false, as a dropped record does, and the caller must then
    // write no metadata values.
    return buffer != nullptr && buffer->WriteSampleWithMetadata(markerId, kind, count);
}

void ProfilerCore::WriteSampleFlagged(uint32_t markerId, ProfilerRecordKind kind)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->WriteSampleFlagged(markerId, kind);
}

uint32_t ProfilerCore::NextSampleId()
{
    ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer();
    return buffer != nullptr ? buffer->NextSampleId() : 0;
}

void ProfilerCore::WriteGCAlloc(uint32_t size)
{
    if (ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer())
        buffer->WriteGCAlloc(size);
}

void ProfilerCore::BeginGpuSample(uint32_t tag)
{
    ProfilerThreadBuffer* buffer = GetCurrentThreadBuffer();
    if (m_GpuSamplesActive && buffer != nullptr && !buffer->IsDisabled())
        buffer->BeginGpuSample(tag);
}

// ---- Receivers and the output file

void ProfilerCore::AddReceiver(ProfilerReceiver* receiver)
{
    // The state is set before the dispatcher knows the receiver, so it is ready for its first
    // block. Before profiling was ever enabled the index is -1, which arrives here as
    // 4,294,967,295.
    receiver->SetEnabled(IsEnabled(), static_cast<uint32_t>(GetFrameIndex()));
    m_Dispatcher.AddReceiver(receiver);
}

void ProfilerCore::RemoveReceiver(ProfilerReceiver* receiver)
{
    receiver->SetEnabled(false, static_cast<uint32_t>(GetFrameIndex()));
    m_Dispatcher.RemoveReceiver(receiver);
}

bool ProfilerCore::SetOutputFile(const char* path)
{
    const char* given = path != nullptr ? path : "";
    VfsEntry entry(given);
    bool wasEnabled = false;
    // The old receiver goes before the new path is tried: a path that fails to open leaves no file
    // output and an empty name.
    if (m_FileReceiver != nullptr)
    {
        wasEnabled = !m_FileReceiver->IsDisabled();
        ProfilerReceiver* old = m_FileReceiver;
        m_FileReceiver = nullptr;
        DestroyReceiver(old);
        m_OutputFileName.clear();
    }
    bool opened = false;
    if (given[0] != '\0')
    {
        ProfilerFileReceiver* receiver = MORIX_NEW(ProfilerFileReceiver, m_Label, this, GetProfilerSamplerRegistry(), m_Dispatcher);
        if (receiver->Open(entry))
        {
            // Takes over the replaced receiver's state, not the core's. With no earlier file,
            // wasEnabled is false and the new receiver is added disabled.
            receiver->SetEnabled(wasEnabled, static_cast<uint32_t>(GetFrameIndex()));
            m_Dispatcher.AddReceiver(receiver);
            m_FileReceiver = receiver;
            opened = true;
        }
        else
            MORIX_DELETE(receiver, m_Label);
    }
    entry.Detach();
    if (opened || given[0] == '\0')
    {
        m_OutputFileName = given;
        return true;
    }
    MORIX_LOG_ERROR("Failed to initialize profiler output data file: %s", given);
    return false;
}

void ProfilerCore::SetOutputFileEnabled(bool enabled)
{
    if (m_FileReceiver == nullptr)
    {
        MORIX_LOG_ERROR("No file name has been specified");
        return;
    }
    m_FileReceiver->SetEnabled(enabled, static_cast<uint32_t>(GetFrameIndex()));
}

bool ProfilerCore::IsOutputFileEnabled() const { return m_FileReceiver != nullptr && !m_FileReceiver->IsDisabled(); }
} // namespace morix
