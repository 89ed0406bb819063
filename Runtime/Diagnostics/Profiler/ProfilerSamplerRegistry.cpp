/*
 * Finds or makes samplers by name, numbers them, and sums their samples' time frame by frame. A
 * recorder attached to a sampler takes begin and end events into running sums; closing a frame
 * moves those sums into published totals, which the getters read. The two sets have separate
 * locks, so reading the last frame does not hold up event recording. A recorder with no references
 * left leaves the active list at once but is deleted later. One atomic pointer publishes the
 * process's registry.
 */
#include "Runtime/Diagnostics/Profiler/ProfilerSamplerRegistry.h"

#include <atomic>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSpinLock.h"

namespace morix
{
namespace
{
std::atomic<ProfilerSamplerRegistry*> s_Registry{nullptr};

using SpinScope = ProfilerSpinLockScope<uint32_t>;
} // namespace

int64_t GetRecorderTime() { return static_cast<int64_t>(GetWallClockTicks()); }

// ---- ProfilerRecorder

ProfilerRecorder::ProfilerRecorder(ProfilerSampler* sampler) : m_Sampler(sampler) {}

// An end without an open sample is dropped; otherwise its whole clock value would be added to the
// frame with no begin to cancel it.
void ProfilerRecorder::RecordEvent(int64_t time, RecorderEventKind kind)
{
    SpinScope lock(m_CurrentLock);
    if (kind == kRecorderEventBegin)
    {
        ++m_FrameSampleCount;
        ++m_OpenCount;
        // Summing signed times avoids pairing events. Begins at 100 and 110 with ends at 150 and
        // 160 give -210 + 310 = 100, whichever end belongs to which begin.
        m_Accumulated -= time;
    }
    else if (kind == kRecorderEventEnd && m_OpenCount > 0)
    {
        m_Accumulated += time;
        --m_OpenCount;
    }
}

// Worked example: a sample begins at 100 and the frame closes at 130. The sum of -100 becomes 30
// for this frame, and the next one starts at -130 with a sample count of 1. An end at 150 then
// brings it to 20, so the two frames share the 50 between them without loss.
void ProfilerRecorder::CloseFrame(int64_t time)
{
    int64_t elapsed;
    uint64_t sampleCount;
    {
        SpinScope lock(m_CurrentLock);
        const uint32_t open = m_OpenCount;
        elapsed = m_Accumulated;
        sampleCount = m_FrameSampleCount;
        m_Accumulated = 0;
        m_FrameSampleCount = open;
        if (open != 0)
        {
            // Each open sample ends at time in this frame and begins at time in the next.
            m_Accumulated = -time * static_cast<int64_t>(open);
            elapsed += time * static_cast<int64_t>(open);
        }
    }
    // The running lock is already released here, so the two spin locks are not nested.
    SpinScope lock(m_PublishedLock);
    m_LastElapsed = elapsed;
    m_LastSampleCount = sampleCount;
}

void ProfilerRecorder::SetEnabled(bool enabled)
{
    // A repeated switch-off must not close another frame, which would replace the last published
    // totals with those of an almost empty one.
    if (IsEnabled() == enabled)
        return;
    if (enabled)
    {
        m_Sampler->SetFlagBits(kProfilerSamplerRecording);
        return;
    }
    // The flag goes first, so a registry frame end that starts after this skips the recorder and
    // leaves the totals published below in place.
    m_Sampler->ClearFlagBits(kProfilerSamplerRecording);
    CloseFrame(GetRecorderTime());
}

bool ProfilerRecorder::IsEnabled() const { return m_Sampler->HasFlags(kProfilerSamplerRecording); }

void ProfilerRecorder::Reset()
{
    SpinScope lock(m_CurrentLock);
    m_Accumulated = 0;
    m_FrameSampleCount = 0;
    m_OpenCount = 0;
}

uint64_t ProfilerRecorder::GetElapsedNanoseconds()
{
    SpinScope lock(m_PublishedLock);
    // A negative sum cast to unsigned would turn into a huge duration, so it is answered as 0.
    return m_LastElapsed < 0 ? 0 : TicksToNanoseconds(static_cast<uint64_t>(m_LastElapsed));
}

uint64_t ProfilerRecorder::GetSampleCount()
{
    SpinScope lock(m_PublishedLock);
    return m_LastSampleCount;
}

// ---- ProfilerSamplerRegistry

ProfilerSamplerRegistry::ProfilerSamplerRegistry()
    : m_SamplersByName(kMemProfiler)
    , m_Recorders(kMemProfiler)
    , m_ReleasedRecorders{dynamic_array<ProfilerRecorder*>(kMemProfiler), dynamic_array<ProfilerRecorder*>(kMemProfiler)}
{
}

// Recorders go before samplers, because detaching a recorder writes to its sampler, which the last
// step may free.
ProfilerSamplerRegistry::~ProfilerSamplerRegistry()
{
    {
        MutexLock lock(m_ReleasedMutex);
        for (dynamic_array<ProfilerRecorder*>& released : m_ReleasedRecorders)
        {
            for (ProfilerRecorder* recorder : released)
                MORIX_DELETE(recorder, kMemProfiler);
            released.clear();
        }
    }
    {
        MutexLock lock(m_RecordersMutex);
        for (ProfilerRecorder* recorder : m_Recorders)
        {
            // Static samplers outlive the registry, so a pointer left here would lead to a deleted
            // recorder.
            recorder->m_Sampler->recorder = nullptr;
            recorder->m_Sampler->ClearFlagBits(kProfilerSamplerRecording);
            MORIX_DELETE(recorder, kMemProfiler);
        }
        m_Recorders.clear();
    }
    WriteLockScope lock(m_Lock);
    for (auto& entry : m_SamplersByName)
    {
        ProfilerSampler* sampler = entry.value();
        // Static declarations are globals and were not allocated by the registry; just the
        // run-time samplers are freed.
        if (sampler->HasFlags(kProfilerSamplerCreatedByName))
            ProfilerSampler::DestroyNamed(sampler);
    }
    m_SamplersByName = StringHashMap<ProfilerSampler*>(kMemProfiler);
}

void ProfilerSamplerRegistry::RegisterStaticSamplers()
{
    WriteLockScope lock(m_Lock);
    for (ProfilerSampler* sampler = GetStaticSamplerList(); sampler != nullptr; sampler = sampler->nextStatic)
    {
        auto found = m_SamplersByName.find(sampler->name);
        if (found != m_SamplersByName.end())
        {
            // A second declaration of a name takes the number but does not enter the map. With
            // list order A, B, A in a new registry, the numbers are 1, 2, 1, and lookups of A
            // answer the first one met.
            sampler->id.store(found->value()->GetId(), std::memory_order_release);
            continue;
        }
        sampler->id.store(m_LastId.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
        m_SamplersByName.insert(sampler->name, sampler);
    }
}

// Looks up under the shared lock, builds the new sampler with no lock held, then looks up again
// under the exclusive lock before inserting. The second lookup is needed because another thread
// may have inserted the name in between.
ProfilerSampler* ProfilerSamplerRegistry::GetOrCreateSampler(const String& name, uint16_t group, ProfilerSamplerFlags flags)
{
    ProfilerSampler* existing = nullptr;
    {
        ReadLockScope lock(m_Lock);
        auto found = m_SamplersByName.find(name);
        if (found != m_SamplersByName.end())
            existing = found->value();
    }
    if (existing != nullptr)
    {
        if (existing->group != group)
            MORIX_LOG_ERROR("Profiler sampler %s exists but has a different group", name.c_str());
        return existing;
    }

    // Adding 1 to the old counter value makes the first number 1, which keeps 0 for samplers not
    // yet registered. The number is used up even if the allocation fails.
    const uint32_t id = m_LastId.fetch_add(1, std::memory_order_acq_rel) + 1;
    ProfilerSampler* created = ProfilerSampler::CreateNamed(name, group, flags, id);
    if (created == nullptr)
        return nullptr;
    {
        WriteLockScope lock(m_Lock);
        auto found = m_SamplersByName.find(name);
        if (found != m_SamplersByName.end())
            existing = found->value();
        else
            m_SamplersByName.insert(created->name, created);
    }
    if (existing != nullptr)
    {
        // Another thread entered the name meanwhile; this number stays unused.
        ProfilerSampler::DestroyNamed(created);
        return existing;
    }
    // Reached just by the thread whose sampler went into the map, and after the lock is released,
    // so a callback can call back into the registry without deadlock.
    m_SamplerCreatedCallbacks.Invoke(created);
    return created;
}

ProfilerSampler* ProfilerSamplerRegistry::FindSampler(const String& name)
{
    ReadLockScope lock(m_Lock);
    auto found = m_SamplersByName.find(name);
    return found != m_SamplersByName.end() ? found->value() : nullptr;
}

void ProfilerSamplerRegistry::RemoveSampler(ProfilerSampler* sampler, bool force)
{
    if (sampler == nullptr)
        return;
    bool removed = false;
    {
        WriteLockScope lock(m_Lock);
        auto found = m_SamplersByName.find(sampler->name);
        // The pointer is compared as well as the name: a second static declaration of a name is
        // not in the map and must not evict the one that is.
        if (found != m_SamplersByName.end() && found->value() == sampler &&
            (force || !sampler->HasFlags(kProfilerSamplerRemovedOnlyWhenForced)))
        {
            m_SamplersByName.erase(found);
            removed = true;
        }
    }
    // Freed after the erase, when lookups can no longer find it. A static sampler is just taken
    // out of the map and keeps its number.
    if (removed && sampler->HasFlags(kProfilerSamplerCreatedByName))
        ProfilerSampler::DestroyNamed(sampler);
}

void ProfilerSamplerRegistry::SetAllSamplersEnabled(bool enabled)
{
    // The shared lock is enough, since the map itself stays unchanged and each flag change is
    // atomic.
    ReadLockScope lock(m_Lock);
    for (auto& entry : m_SamplersByName)
    {
        if (enabled)
            entry.value()->ClearFlagBits(kProfilerSamplerSwitchedOff);
        else
            entry.value()->SetFlagBits(kProfilerSamplerSwitchedOff);
    }
}

void ProfilerSamplerRegistry::AddSamplerCreatedCallback(SamplerCreatedCallbacks::Function function)
{
    WriteLockScope lock(m_Lock);
    m_SamplerCreatedCallbacks.Register(function);
}

void ProfilerSamplerRegistry::AddSamplerCreatedCallback(SamplerCreatedCallbacks::FunctionWithUserData function, void* userData)
{
    WriteLockScope lock(m_Lock);
    m_SamplerCreatedCallbacks.Register(function, userData);
}

void ProfilerSamplerRegistry::RemoveSamplerCreatedCallback(SamplerCreatedCallbacks::Function function)
{
    WriteLockScope lock(m_Lock);
    m_SamplerCreatedCallbacks.Unregister(function);
}

void ProfilerSamplerRegistry::RemoveSamplerCreatedCallback(SamplerCreatedCallbacks::FunctionWithUserData function, void* userData)
{
    WriteLockScope lock(m_Lock);
    m_SamplerCreatedCallbacks.Unregister(function, userData);
}

// The output is appended to, not cleared. With numbers 1 to 5, asking for those above 3 adds 4 and
// 5 and answers 5; asking above 5 adds nothing and still answers 5.
uint32_t ProfilerSamplerRegistry::CollectSamplersNewerThan(uint32_t number, dynamic_array<ProfilerSampler*>& output)
{
    ReadLockScope lock(m_Lock);
    uint32_t highest = 0;
    for (auto& entry : m_SamplersByName)
    {
        ProfilerSampler* sampler = entry.value();
        const uint32_t id = sampler->GetId();
        if (id > number)
            output.push_back(sampler);
        if (id > highest)
            highest = id;
    }
    return highest;
}

size_t ProfilerSamplerRegistry::GetSamplerNames(dynamic_array<String>* output)
{
    ReadLockScope lock(m_Lock);
    const size_t count = m_SamplersByName.size();
    if (output != nullptr)
    {
        output->clear();
        output->reserve(count);
        // Names are copied because a run-time sampler, and its name with it, may be freed once the
        // lock is released.
        for (auto& entry : m_SamplersByName)
            output->push_back(String(entry.value()->name.c_str(), entry.value()->name.length(), output->GetLabel()));
    }
    return count;
}

ProfilerRecorder* ProfilerSamplerRegistry::AcquireRecorder(ProfilerSampler* sampler)
{
    if (sampler == nullptr)
        return nullptr;
    MutexLock lock(m_RecordersMutex);
    if (sampler->recorder != nullptr)
    {
        ++sampler->recorder->m_RefCount;
        return sampler->recorder;
    }
    ProfilerRecorder* recorder = MORIX_NEW(ProfilerRecorder, kMemProfiler, sampler);
    m_Recorders.push_back(recorder);
    sampler->recorder = recorder;
    // The flag is set after the pointer is stored, so a thread that sees the recording flag also
    // sees the recorder. The new recorder's count already starts at 1 for this caller.
    recorder->SetEnabled(true);
    return recorder;
}

void ProfilerSamplerRegistry::ReleaseRecorder(ProfilerRecorder* recorder)
{
    if (recorder == nullptr)
        return;
    {
        MutexLock lock(m_RecordersMutex);
        if (--recorder->m_RefCount != 0)
            return;
        ProfilerSampler* sampler = recorder->m_Sampler;
        sampler->ClearFlagBits(kProfilerSamplerRecording);
        sampler->recorder = nullptr;
        for (size_t i = 0; i < m_Recorders.size(); ++i)
        {
            if (m_Recorders[i] != recorder)
                continue;
            // The last entry fills the gap, so removal moves one element and the list's order is
            // not kept.
            m_Recorders[i] = m_Recorders.back();
            m_Recorders.pop_back();
            break;
        }
    }
    MutexLock lock(m_ReleasedMutex);
    m_ReleasedRecorders[m_ReceivingReleased].push_back(recorder);
}

// Frees one list, then makes it the receiving one. A recorder released into list 0 survives the
// first call, which empties list 1, and is deleted by the second. Threads that fetched the pointer
// before the release thus have at least the time between two calls to finish with it.
void ProfilerSamplerRegistry::FreeReleasedRecorders()
{
    MutexLock lock(m_ReleasedMutex);
    const int waiting = 1 - m_ReceivingReleased;
    for (ProfilerRecorder* recorder : m_ReleasedRecorders[waiting])
        MORIX_DELETE(recorder, kMemProfiler);
    m_ReleasedRecorders[waiting].clear();
    m_ReceivingReleased = waiting;
}

void ProfilerSamplerRegistry::CloseRecorderFrames(int64_t time)
{
    // Holding this mutex keeps a recorder from being released, and later deleted, while its frame
    // is closed.
    MutexLock lock(m_RecordersMutex);
    for (ProfilerRecorder* recorder : m_Recorders)
    {
        if (recorder->m_Sampler->HasFlags(kProfilerSamplerRecording))
            recorder->CloseFrame(time);
    }
}

void ProfilerSamplerRegistry::EndRecorderFrame()
{
    CloseRecorderFrames(GetRecorderTime());
    FreeReleasedRecorders();
}

void ProfilerSamplerRegistry::EndRecorderFrameAt(int64_t time) { CloseRecorderFrames(time); }

// ---- The process's registry

void CreateProfilerSamplerRegistry()
{
    if (s_Registry.load(std::memory_order_acquire) != nullptr)
        return;
    ProfilerSamplerRegistry* registry = MORIX_NEW(ProfilerSamplerRegistry, kMemProfiler);
    ProfilerSamplerRegistry* expected = nullptr;
    // If two threads create at once, one exchange succeeds. The loser deletes a registry that is
    // still empty, so no sampler is touched, and the winner alone registers the static
    // declarations.
    if (!s_Registry.compare_exchange_strong(expected, registry, std::memory_order_acq_rel))
    {
        MORIX_DELETE(registry, kMemProfiler);
        return;
    }
    registry->RegisterStaticSamplers();
}

void DestroyProfilerSamplerRegistry()
{
    // The pointer is taken out before the delete, so later lookups get null and two callers cannot
    // receive the same registry.
    ProfilerSamplerRegistry* registry = s_Registry.exchange(nullptr, std::memory_order_acq_rel);
    MORIX_DELETE(registry, kMemProfiler);
}

ProfilerSamplerRegistry* GetProfilerSamplerRegistry() { return s_Registry.load(std::memory_order_acquire); }
} // namespace morix
