#pragma once
// The sampler registry: every sampler by name, each with a number unique while the registry
// exists, the callbacks that hear of new samplers, and the recorders that add up a sampler's
// time per frame.
//
// The registry exists only between CreateProfilerSamplerRegistry and
// DestroyProfilerSamplerRegistry; the player makes neither call, so its users find
// GetProfilerSamplerRegistry null and skip their work. Creating it registers the static
// declarations (ProfilerSampler.h): each gets the number of its name, two declarations of one
// name share one.
//
//     ProfilerSampler* sampler = registry->GetOrCreateSampler(String("Update"), 1, 0);
//     ProfilerRecorder* recorder = registry->AcquireRecorder(sampler);
//     recorder->RecordEvent(begin, kRecorderEventBegin); ... recorder->RecordEvent(end, kRecorderEventEnd);
//     registry->EndRecorderFrame();            // once per frame
//     uint64_t ns = recorder->GetElapsedNanoseconds();
//     registry->ReleaseRecorder(recorder);     // freed by the second FreeReleasedRecorders
//
// Threads: every operation may be called from any thread. The map, the numbers and the
// callback list are guarded by one ReadWriteLock (never nested: lookups release the shared
// lock before an insertion takes it exclusively); callbacks run outside it. The recorder lists
// have two mutexes that are never held together, and each recorder two spin locks.

#include <atomic>
#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/StringHashMap.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/ReadWriteLock.h"
#include "Runtime/Diagnostics/Profiler/ProfilerSampler.h"

namespace morix
{
enum RecorderEventKind : int32_t
{
    kRecorderEventBegin = 0,
    kRecorderEventEnd = 1,
};

// The time of one sampler's samples per frame. Times are microseconds of one clock.
class ProfilerRecorder
{
public:
    explicit ProfilerRecorder(ProfilerSampler* sampler);
    ProfilerRecorder(const ProfilerRecorder&) = delete;
    ProfilerRecorder& operator=(const ProfilerRecorder&) = delete;

    // A begin counts a sample and subtracts its time; an end adds its time when a sample is
    // open; anything else changes nothing.
    void RecordEvent(int64_t time, RecorderEventKind kind);
    // Publishes the frame's totals; samples still open are cut at time and go on in the next
    // frame, where they count again.
    void CloseFrame(int64_t time);
    // Switching off closes the frame at the current time.
    void SetEnabled(bool enabled);
    bool IsEnabled() const;
    void Reset();
    // The last finished frame: its time (0 when negative) and its sample count.
    uint64_t GetElapsedNanoseconds();
    uint64_t GetSampleCount();

    ProfilerSampler* GetSampler() const { return m_Sampler; }
    uint64_t GetReferenceCount() const { return m_RefCount; }

private:
    friend class ProfilerSamplerRegistry;

    ProfilerSampler* m_Sampler;
    uint32_t m_OpenCount = 0;
    int64_t m_Accumulated = 0;
    uint64_t m_FrameSampleCount = 0;
    int64_t m_LastElapsed = 0;
    uint64_t m_LastSampleCount = 0;
    std::atomic<uint32_t> m_CurrentLock{0};
    std::atomic<uint32_t> m_PublishedLock{0};
    uint64_t m_RefCount = 1; // under the registry's recorders mutex
};

class ProfilerSamplerRegistry
{
public:
    using SamplerCreatedCallbacks = CallbackList<void(ProfilerSampler* sampler)>;

    ProfilerSamplerRegistry();
    ~ProfilerSamplerRegistry();
    ProfilerSamplerRegistry(const ProfilerSamplerRegistry&) = delete;
    ProfilerSamplerRegistry& operator=(const ProfilerSamplerRegistry&) = delete;

    // Enters every static declaration under its name (run once, by creation).
    void RegisterStaticSamplers();

    // The sampler of the name; made (with flags | kProfilerSamplerCreatedByName) when there is
    // none, the callbacks then told. A known name asked with another group logs "Profiler
    // sampler %s exists but has a different group" and answers the existing sampler.
    ProfilerSampler* GetOrCreateSampler(const String& name, uint16_t group, ProfilerSamplerFlags flags);
    ProfilerSampler* FindSampler(const String& name);
    // Takes the sampler out of the map unless it carries kProfilerSamplerRemovedOnlyWhenForced
    // and force is false; a run-time sampler taken out is freed.
    void RemoveSampler(ProfilerSampler* sampler, bool force);
    void SetAllSamplersEnabled(bool enabled);

    // A full list refuses with "Callback registration failed. Increase kMaxCallback.".
    void AddSamplerCreatedCallback(SamplerCreatedCallbacks::Function function);
    void AddSamplerCreatedCallback(SamplerCreatedCallbacks::FunctionWithUserData function, void* userData);
    void RemoveSamplerCreatedCallback(SamplerCreatedCallbacks::Function function);
    void RemoveSamplerCreatedCallback(SamplerCreatedCallbacks::FunctionWithUserData function, void* userData);

    // Appends every sampler numbered above `number`, in map order; answers the highest number
    // of all samplers (0 for none).
    uint32_t CollectSamplersNewerThan(uint32_t number, dynamic_array<ProfilerSampler*>& output);
    // The number of samplers; with an output, a copy of every name in map order.
    size_t GetSamplerNames(dynamic_array<String>* output);

    // Null for a null sampler. The first acquirer makes the recorder and switches it on.
    ProfilerRecorder* AcquireRecorder(ProfilerSampler* sampler);
    void ReleaseRecorder(ProfilerRecorder* recorder);
    // Closes the frame of every recording recorder now (gettimeofday) and frees released ones.
    void EndRecorderFrame();
    // The same at the given time, freeing nothing.
    void EndRecorderFrameAt(int64_t time);
    // Frees the recorders released before the previous call.
    void FreeReleasedRecorders();

    uint32_t GetLastId() const { return m_LastId.load(std::memory_order_acquire); }

private:
    void CloseRecorderFrames(int64_t time);

    StringHashMap<ProfilerSampler*> m_SamplersByName;
    std::atomic<uint32_t> m_LastId{0};
    SamplerCreatedCallbacks m_SamplerCreatedCallbacks;
    ReadWriteLock m_Lock;
    dynamic_array<ProfilerRecorder*> m_Recorders;
    Mutex m_RecordersMutex;
    dynamic_array<ProfilerRecorder*> m_ReleasedRecorders[2];
    int m_ReceivingReleased = 0;
    Mutex m_ReleasedMutex;
};

// Does nothing when the registry exists.
void CreateProfilerSamplerRegistry();
void DestroyProfilerSamplerRegistry();
ProfilerSamplerRegistry* GetProfilerSamplerRegistry();

// Microseconds of the tick clock (monotonic), the recorders' clock.
int64_t GetRecorderTime();
} // namespace morix
