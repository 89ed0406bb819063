#pragma once
// The decode scheduler: the pool of "MorixVideo" worker threads every playback shares and the
// list of live playbacks. Each worker asks for the playback to service next and runs one service
// pass over it; the pick is a fair share, favouring playbacks with little video buffered and few
// picks of late. Released playbacks wait until no worker services them, then their media close
// on the background queue, which posts their destruction.
//
// Lock order: the scheduler's lock before a playback's, never the reverse. The main thread
// creates, updates, pauses and releases; the workers only pick and service.
//
// Sound behaviour beyond the plain rules: a creation makes its playback and starts the workers
// outside the lock (joining workers that are still stopping waits for their last pick, which
// needs the lock); only the append to the active list is under it.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"

namespace morix
{
class VideoPlaybackScheduler;

class VideoDecodeWorker
{
public:
    explicit VideoDecodeWorker(VideoPlaybackScheduler& scheduler) : m_Scheduler(scheduler) {}
    void Start();
    Thread& GetThread() { return m_Thread; }

private:
    static void* Run(void* worker);

    VideoPlaybackScheduler& m_Scheduler;
    Thread m_Thread;
};

// One candidate of a pick: score starts as the weight, buffered (seconds) becomes the need.
struct PickEntry
{
    float score = 1.0f;
    float buffered = 0.0f;
    float history = 0.0f;
    VideoMediaPlayback* playback = nullptr;
};

// The fair-share choice over the candidates (in active-list order): the index of the largest
// need, the earlier on ties; -1 for none. Rewrites score and buffered.
int32_t PickFairShare(PickEntry* entries, size_t count);

class VideoPlaybackScheduler
{
public:
    static constexpr int32_t kFrameQueueCapacity = 16;
    // The pick history keeps this many entries per active playback.
    static constexpr size_t kHistoryPerPlayback = 60;

    // With no workers the caller services what PickNext gives.
    explicit VideoPlaybackScheduler(int32_t workerCount);
    ~VideoPlaybackScheduler();
    VideoPlaybackScheduler(const VideoPlaybackScheduler&) = delete;
    VideoPlaybackScheduler& operator=(const VideoPlaybackScheduler&) = delete;

    // Null for an empty path, a kind without a source or a playback whose construction failed.
    VideoPlayback* Create(const VideoPlaybackCreateInfo& info);
    VideoMediaPlayback* PickNext(VideoDecodeWorker* worker);
    void Release(VideoPlayback* playback);
    void Update();
    void StartWorkers(int32_t count);
    void StopWorkers(bool destroy);
    bool IsIdle() const;
    void Pause();
    void Resume();
    // Some active playback plays and is prepared: the idle workers look again soon.
    bool AnyPlaying() const;
    // The destruction the release job posts (main thread): the playback leaves its scheduler's
    // releasing list and is destroyed.
    static void DestroyReleased(void* playback);

    int32_t GetWorkerCount() const { return m_WorkerCount; }
    size_t GetRunningWorkerCount() const { return m_Workers.size(); }
    bool AreWorkersStopping() const { return m_WorkersStopping; }
    size_t GetHistorySize() const;
    size_t GetActiveCount() const;
    size_t GetAwaitingReleaseCount() const;
    size_t GetReleasingCount() const;

private:
    void JoinAndDestroyWorkers();

    dynamic_array<VideoDecodeWorker*> m_Workers{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_Active{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_AwaitingRelease{kMemVideo};
    dynamic_array<VideoMediaPlayback*> m_History{kMemVideo};
    // Handed to their release job, destroyed by the callback it posts.
    dynamic_array<VideoMediaPlayback*> m_Releasing{kMemVideo};
    dynamic_array<JobGroupHandle> m_ReleaseJobs{kMemVideo};
    dynamic_array<PickEntry> m_PickEntries{kMemVideo};
    mutable Mutex m_Lock;
    int32_t m_FrameQueueCapacity = kFrameQueueCapacity;
    int32_t m_WorkerCount = 4;
    bool m_Paused = false;
    bool m_StepRequested = false;
    bool m_WorkersStopping = false;
    bool m_Destroying = false;
};
} // namespace morix
