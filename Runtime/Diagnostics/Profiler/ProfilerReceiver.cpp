/*
 * Turns delivered blocks into one ordered output stream through the virtual Write. The stream
 * header goes first, and descriptions of threads and markers are put ahead of the blocks. What
 * cannot be written waits in m_Queued, and newer blocks line up behind it, so order survives a
 * failed write. The receiver also produces blocks of its own, for descriptions and state records,
 * which ReleaseBlock writes or queues in the same way.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerReceiver.h"

#include <cstring>

#include "Foundation/Time/Clocks.h"
#include "Runtime/Diagnostics/Profiler/ProfilerCore.h"
#include "Runtime/Diagnostics/Profiler/ProfilerDispatcher.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSpinLock.h"

namespace morix
{
void FormatProfilerStreamHeader(uint64_t mainThreadId, uint8_t out[kProfilerStreamHeaderSize])
{
    const TicksToNanosecondsRatio ratio = GetTicksToNanosecondsRatio();
    // Fills bytes 0 to 35 in the machine's byte order. The 8-byte fields start at 12, 20 and 28,
    // which are not multiples of 8, hence the copies.
    std::memcpy(out, &kProfilerStreamMagic, 4);
    out[4] = 1;
    out[5] = 0;
    out[6] = 0;
    out[7] = 0;
    std::memcpy(out + 8, &kProfilerStreamVersion, 4);
    std::memcpy(out + 12, &ratio.numerator, 8);
    std::memcpy(out + 20, &ratio.denominator, 8);
    std::memcpy(out + 28, &mainThreadId, 8);
}

ProfilerReceiver::ProfilerReceiver(ProfilerCore* core, ProfilerSamplerRegistry* registry, ProfilerDispatcher& dispatcher)
    : m_PendingMarkers(kMemProfiler)
    , m_Queued(kMemProfiler)
    , m_Core(core)
    , m_Registry(registry)
    , m_Dispatcher(dispatcher)
{
    // Starts switched off, so Deliver turns blocks away until SetEnabled(true).
    SetDisabled(true);
    SetShared(false);
    SetThreadId(kProfilerReceiverThreadId);
}

ProfilerReceiver::~ProfilerReceiver() { FinishStream(); }

// Runs once however often it is called. A derived class must call it in its own destructor, while
// its Write still exists; the call from the base destructor then does nothing.
void ProfilerReceiver::FinishStream()
{
    if (m_Finished)
        return;
    m_Finished = true;
    // The registry holds a raw pointer to this receiver, so the callback must go before the
    // receiver does.
    if (m_MarkerCallbackRegistered && m_Registry != nullptr)
        m_Registry->RemoveSamplerCreatedCallback(&OnSamplerCreated, this);
    m_MarkerCallbackRegistered = false;
    CloseBlockIfUsed();
    DropQueued();
}

ProfilerBlock* ProfilerReceiver::AcquireBlock(uint32_t minimumSize) { return m_Dispatcher.AcquireBlock(minimumSize); }

void ProfilerReceiver::ReleaseBlock(ProfilerBlock* block)
{
    if (block->used == 0)
        return;
    WriteStreamHeader();
    FlushQueued();
    // Takes over the block's reference: dropped after a write, kept while queued. Writing directly
    // is allowed only with an empty queue, or the block would overtake older ones.
    if (m_Queued.empty() && Write(block->data, block->used))
        m_Dispatcher.DropReference(block);
    else
        m_Queued.push_back(block);
}

bool ProfilerReceiver::WriteStreamHeader()
{
    if (m_HeaderWritten)
        return true;
    uint8_t header[kProfilerStreamHeaderSize];
    FormatProfilerStreamHeader(m_Core != nullptr ? m_Core->GetMainThreadId() : 0, header);
    // A failed write leaves this false, so the next call tries again.
    m_HeaderWritten = Write(header, sizeof header);
    return m_HeaderWritten;
}

void ProfilerReceiver::WriteThreadInfos()
{
    if (m_ThreadsWritten)
        return;
    if (m_Core != nullptr)
    {
        dynamic_array<ProfilerCore::ThreadInfo> threads(kMemTempAlloc);
        m_Core->CopyThreadList(threads);
        for (const ProfilerCore::ThreadInfo& thread : threads)
            WriteThreadInfo(thread.threadId, thread.flags, thread.groupName.c_str(), thread.threadName.c_str());
    }
    m_ThreadsWritten = true;
}

void ProfilerReceiver::OnSamplerCreated(void* userData, ProfilerSampler* sampler)
{
    ProfilerReceiver* receiver = static_cast<ProfilerReceiver*>(userData);
    // Just notes the sampler; its description is written by the next WriteMarkerInfos. The lock
    // guards the list against the swap there.
    ProfilerSpinLockScope<uint32_t> lock(receiver->m_PendingLock);
    receiver->m_PendingMarkers.push_back(sampler);
}

void ProfilerReceiver::WriteMarkerInfos()
{
    if (m_Registry == nullptr)
        return;
    if (!m_MarkersWritten)
    {
        // Registered before the existing samplers are collected, so one created in between is not
        // missed; at worst it is described twice.
        m_Registry->AddSamplerCreatedCallback(&OnSamplerCreated, this);
        m_MarkerCallbackRegistered = true;
        dynamic_array<ProfilerSampler*> markers(kMemTempAlloc);
        m_Registry->CollectSamplersNewerThan(0, markers);
        for (ProfilerSampler* marker : markers)
            WriteMarkerInfo(*marker);
        m_MarkersWritten = true;
        return;
    }
    // Same label as the pending list: the swap hands the storage over.
    dynamic_array<ProfilerSampler*> pending(kMemProfiler);
    {
        // Held just for the swap, so the descriptions are written outside the lock.
        ProfilerSpinLockScope<uint32_t> lock(m_PendingLock);
        pending.swap(m_PendingMarkers);
    }
    for (ProfilerSampler* marker : pending)
        WriteMarkerInfo(*marker);
}

void ProfilerReceiver::WriteDescriptions()
{
    WriteStreamHeader();
    WriteThreadInfos();
    WriteMarkerInfos();
}

bool ProfilerReceiver::Deliver(ProfilerBlock* block)
{
    FlushQueued();
    if (IsDisabled())
        return false;
    WriteDescriptions();
    // Sends the descriptions out ahead of the block that may refer to them.
    CloseBlockIfUsed();
    if (m_Queued.empty() && Write(block->data, block->used))
        return true;
    // The caller keeps its own reference and drops it after delivery, so a queued block needs
    // another.
    m_Dispatcher.AddReference(block);
    m_Queued.push_back(block);
    return false;
}

bool ProfilerReceiver::FlushQueued()
{
    if (!WriteStreamHeader())
        return false;
    size_t written = 0;
    bool complete = true;
    for (; written < m_Queued.size(); ++written)
    {
        ProfilerBlock* block = m_Queued[written];
        if (!Write(block->data, block->used))
        {
            complete = false;
            break;
        }
        m_Dispatcher.DropReference(block);
    }
    // Removes just the written blocks: if the third of five fails, two go and three stay, the
    // failed one first.
    if (written > 0)
        m_Queued.erase(m_Queued.begin(), m_Queued.begin() + written);
    return complete;
}

void ProfilerReceiver::DropQueued()
{
    for (ProfilerBlock* block : m_Queued)
        m_Dispatcher.DropReference(block);
    m_Queued.clear();
}

void ProfilerReceiver::SetEnabled(bool enabled, uint32_t frameIndex)
{
    if (IsDisabled() == !enabled)
        return;
    if (enabled)
    {
        WriteDescriptions();
        // The state record is closed into the stream before blocks are let in, so it precedes
        // them.
        WriteProfilerState(true, GetWallClockTicks(), frameIndex);
        CloseBlockIfUsed();
        SetDisabled(false);
        return;
    }
    SetDisabled(true);
    // Gives waiting blocks one last attempt, then drops the rest, so the closing state record does
    // not wait behind them. If that record itself fails to write, it stays queued for a later
    // flush.
    FlushQueued();
    DropQueued();
    WriteDescriptions();
    WriteProfilerState(false, GetWallClockTicks(), frameIndex);
    CloseBlockIfUsed();
}
} // namespace morix
