/*
 * Playbacks move through three lists guarded by one lock: active, awaiting release and releasing.
 * Create appends to the first, workers claim entries through PickNext, Release moves an entry to
 * the second, and Update hands it to a release job once no worker holds it. DestroyReleased takes
 * it off the last list and deletes it. Stopping the workers has two phases: StopWorkers(false)
 * only asks the threads to quit, and later Update calls or the next Create join them.
 */
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"

#include <algorithm>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Video/Media/VideoThreadHooks.h"

namespace morix
{
namespace
{
// Removes every entry equal to value, keeping the order of the rest.
template<typename T>
size_t EraseAll(dynamic_array<T>& array, const T& value)
{
    // Compacts in place: kept never runs ahead of i, so no unread entry is overwritten. Erasing B
    // from A B C B writes A and C, then cuts the array to 2 and returns 2.
    size_t kept = 0;
    for (size_t i = 0; i < array.size(); ++i)
        if (array[i] != value)
            array[kept++] = array[i];
    const size_t removed = array.size() - kept;
    array.resize(kept);
    return removed;
}

// The candidate test: prepared, not being serviced, and with work to do.
bool NeedsWork(const VideoMediaPlayback& playback, bool mustPlay)
{
    // A playback that already has a servicing worker is no candidate, which keeps two workers from
    // running Service on it at the same time.
    if (!playback.IsPreparedFlag() || playback.servicingWorker.load() != nullptr || (mustPlay && !playback.IsPlaying()))
        return false;
    const VideoMediaOutput* output = playback.GetOutput();
    // A pending seek or rewind is work even with no free frame or no output at all; plain decoding
    // ahead needs a free frame to write into.
    return playback.IsSeekPending() || playback.IsRewindRequested() || (output != nullptr && output->HasFreeFrame());
}
} // namespace

// The need is an entry's share of the adjusted scores minus its share of the recent picks. Take
// two entries of weight 1, with 0 s and 2 s buffered and 30 and 10 picks. The scores become 1 and
// 0.5, the needs 0.67 - 0.75 = -0.08 and 0.33 - 0.25 = 0.08, so the second wins although it has
// more buffered.
int32_t PickFairShare(PickEntry* entries, size_t count)
{
    if (count == 0)
        return -1;
    float historyTotal = 0.0f, mostBuffered = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        historyTotal += entries[i].history;
        mostBuffered = std::max(mostBuffered, entries[i].buffered);
    }
    // The floors of 1 prevent a division by zero when there is no history or nothing is buffered.
    // They also damp small differences: buffers of 0 s and 0.5 s give factors of 1 and 0.75.
    historyTotal = std::max(historyTotal, 1.0f);
    mostBuffered = std::max(mostBuffered, 1.0f);
    float scoreTotal = 0.0f;
    for (size_t i = 0; i < count; ++i)
    {
        // As buffered is at most mostBuffered, the factor stays between 0.5 and 1: a full buffer
        // halves a weight at most, so that playback still competes.
        entries[i].score = entries[i].score * (2.0f * mostBuffered - entries[i].buffered) / (2.0f * mostBuffered);
        scoreTotal += entries[i].score;
    }
    int32_t best = -1;
    for (size_t i = 0; i < count; ++i)
    {
        // The need reuses the buffered slot.
        entries[i].buffered = entries[i].score / scoreTotal - entries[i].history / historyTotal;
        // The first entry is taken whatever its need, since needs can be negative; a non-empty set
        // therefore gives a valid index.
        if (best < 0 || entries[i].buffered > entries[size_t(best)].buffered)
            best = static_cast<int32_t>(i);
    }
    return best;
}

void VideoDecodeWorker::Start()
{
    m_Thread.SetName(kVideoWorkerThreadName);
    m_Thread.Start(Run, this);
}

// The inner loop services playbacks back to back while there is work, and the outer one sleeps
// when a pick comes back empty. Both PickNext and AnyPlaying take the scheduler's lock, so a
// thread that joins a worker must not hold it.
void* VideoDecodeWorker::Run(void* data)
{
    auto* worker = static_cast<VideoDecodeWorker*>(data);
    VideoThreadHooks& hooks = GetVideoThreadHooks();
    hooks.OnThreadStart(kVideoWorkerThreadName);
    Thread& thread = worker->m_Thread;
    while (!thread.IsQuitRequested())
    {
        while (!thread.IsQuitRequested())
        {
            VideoMediaPlayback* playback = worker->m_Scheduler.PickNext(worker);
            if (playback == nullptr)
                break;
            // The short sleep after a false result stops the worker from spinning when the same
            // playback is picked again and again.
            if (!playback->Service())
                Thread::SleepSeconds(0.001);
        }
        if (thread.IsQuitRequested())
            break;
        // With nothing playing, a new playback or a seek can wait about 0.1 s before a sleeping
        // worker looks again; a quit request is also noticed only after the sleep.
        Thread::SleepSeconds(worker->m_Scheduler.AnyPlaying() ? 0.001 : 0.1);
    }
    hooks.OnThreadEnd();
    return nullptr;
}

// No workers (a count of 0) leaves the servicing to the caller of PickNext.
VideoPlaybackScheduler::VideoPlaybackScheduler(int32_t workerCount) : m_WorkerCount(std::max(workerCount, 0)) {}

VideoPlaybackScheduler::~VideoPlaybackScheduler()
{
    // Set first, so that a Release arriving during the teardown returns at once and leaves the
    // lists walked below unchanged.
    m_Destroying = true;
    // Joining comes before everything else: afterwards no worker can pick or service a playback,
    // and the lists can be walked without the lock.
    StopWorkers(true);
    // Every job that still names a playback finishes, and the main-thread parts they posted
    // run, before the playbacks go.
    for (VideoMediaPlayback* playback : m_Active)
        playback->WaitForPreparation();
    for (VideoMediaPlayback* playback : m_AwaitingRelease)
        playback->WaitForPreparation();
    for (JobGroupHandle& handle : m_ReleaseJobs)
        handle.Wait();
    // The posted callbacks reach DestroyReleased, which takes its playback off m_Releasing, so the
    // last loop below does not delete it a second time.
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->ProcessCallbacks();
    for (VideoMediaPlayback* playback : m_Active)
        MORIX_DELETE(playback, kMemVideo);
    for (VideoMediaPlayback* playback : m_AwaitingRelease)
        MORIX_DELETE(playback, kMemVideo);
    // Only without a background queue could a released playback remain.
    for (VideoMediaPlayback* playback : m_Releasing)
        MORIX_DELETE(playback, kMemVideo);
    m_Active.clear();
    m_AwaitingRelease.clear();
    m_Releasing.clear();
    m_History.clear();
}

VideoPlayback* VideoPlaybackScheduler::Create(const VideoPlaybackCreateInfo& info)
{
    if (info.path == nullptr || info.path[0] == '\0')
        return nullptr;
    VideoPlaybackCreateInfo withQueue = info;
    withQueue.queueCapacity = m_FrameQueueCapacity;
    // Made outside the lock: the workers started below may first have to join old ones, which
    // wait for the lock in their pick.
    auto* playback = MORIX_NEW(VideoMediaPlayback, kMemVideo, withQueue);
    if (playback == nullptr)
        return nullptr;
    if (!playback->HasMedia() || playback->GetError() != 0)
    {
        // Preparation may still be using the object even when construction failed, so it has to
        // end before the delete.
        playback->WaitForPreparation();
        MORIX_DELETE(playback, kMemVideo);
        return nullptr;
    }
    playback->scheduler = this;
    StartWorkers(m_WorkerCount);
    MutexLock lock(m_Lock);
    // From this append on a worker can pick the playback, so its scheduler pointer has to be set
    // before.
    m_Active.push_back(playback);
    return playback;
}

// The scan, the choice and the claim happen under one lock, so two workers cannot be given the
// same playback. Null means that no active playback needs work.
VideoMediaPlayback* VideoPlaybackScheduler::PickNext(VideoDecodeWorker* worker)
{
    MutexLock lock(m_Lock);
    // Reused from pick to pick: it grows to the active list's size once.
    m_PickEntries.resize_uninitialized(m_Active.size());
    PickEntry* entries = m_PickEntries.data();
    size_t count = 0;
    // The first pass admits only playing playbacks. The others, such as a paused one with a
    // pending seek, get their turn only when no playing one needs work.
    for (bool mustPlay : {true, false})
    {
        count = 0;
        for (VideoMediaPlayback* playback : m_Active)
        {
            if (!NeedsWork(*playback, mustPlay))
                continue;
            PickEntry& entry = entries[count++];
            entry.score = playback->GetSchedulingWeight();
            const float rate = playback->GetFrameRate();
            const VideoMediaOutput* output = playback->GetOutput();
            // Buffered time in seconds: 8 decoded frames at 25 frames per second give 0.32. A
            // pending seek counts as nothing buffered, which raises its need, and a rate of 0 or
            // less must not reach the division.
            entry.buffered = playback->IsSeekPending() || rate <= 0.0f || output == nullptr
                                 ? 0.0f
                                 : static_cast<float>(output->GetDecodedFrameCount()) / rate;
            entry.history = static_cast<float>(playback->pickCount);
            entry.playback = playback;
        }
        if (count > 0)
            break;
    }
    const int32_t picked = PickFairShare(entries, count);
    if (picked < 0)
        return nullptr;
    VideoMediaPlayback* playback = entries[size_t(picked)].playback;
    playback->servicingWorker.store(worker);
    // With a single active playback there is nothing to share, so no history is kept. Otherwise
    // pickCount equals the number of entries the playback has in m_History; each change to one
    // must be matched in the other.
    if (m_Active.size() > 1)
    {
        m_History.insert(m_History.begin(), playback);
        ++playback->pickCount;
        // Two active playbacks keep 120 entries. A release lowers the cap by 60 at once, so a
        // single pick may have to drop several of the oldest.
        while (m_History.size() > kHistoryPerPlayback * m_Active.size())
        {
            --m_History.back()->pickCount;
            m_History.pop_back();
        }
    }
    return playback;
}

void VideoPlaybackScheduler::Release(VideoPlayback* base)
{
    if (base == nullptr || m_Destroying)
        return;
    auto* playback = static_cast<VideoMediaPlayback*>(base);
    playback->Stop();
    MutexLock lock(m_Lock);
    if (EraseAll(m_Active, playback) > 0)
    {
        // The history holds plain pointers that the trimming in PickNext dereferences, so the
        // entries must go before the playback can be destroyed.
        EraseAll(m_History, playback);
        playback->pickCount = 0;
        m_AwaitingRelease.push_back(playback);
        return;
    }
    // A repeated release of a playback already on its way out is ignored; one that is on none of
    // the three lists is deleted directly.
    if (std::find(m_AwaitingRelease.begin(), m_AwaitingRelease.end(), playback) != m_AwaitingRelease.end() ||
        std::find(m_Releasing.begin(), m_Releasing.end(), playback) != m_Releasing.end())
        return;
    MORIX_DELETE(playback, kMemVideo);
}

void VideoPlaybackScheduler::Update()
{
    // While workers are stopping, the playbacks get no update and only the threads are cleaned up;
    // the release stage further down runs in both cases.
    if (m_WorkersStopping)
    {
        for (size_t i = 0; i < m_Workers.size();)
        {
            VideoDecodeWorker* worker = m_Workers[i];
            // Only threads that have ended are joined, so the main thread does not wait here; the
            // rest are tried again at the next Update.
            if (worker->GetThread().IsRunning())
            {
                ++i;
                continue;
            }
            worker->GetThread().Join();
            MORIX_DELETE(worker, kMemVideo);
            m_Workers.erase(m_Workers.begin() + i);
        }
        m_WorkersStopping = !m_Workers.empty();
    }
    else
    {
        // Updates may release playbacks (an end callback): walk a copy.
        dynamic_array<VideoMediaPlayback*> active(kMemTempAlloc);
        {
            // The lock covers only the copy, because the callbacks run by the updates may call
            // Release, which takes it too.
            MutexLock lock(m_Lock);
            active = m_Active;
        }
        for (VideoMediaPlayback* playback : active)
            playback->Update();
        if (m_StepRequested)
            for (VideoMediaPlayback* playback : active)
                if (playback->CanStep())
                    playback->StepForward();
        m_StepRequested = false;
    }
    MutexLock lock(m_Lock);
    for (size_t i = 0; i < m_AwaitingRelease.size();)
    {
        VideoMediaPlayback* playback = m_AwaitingRelease[i];
        // A playback on this list has left the active one, so no new pick can claim it: once this
        // reads null it can be handed on.
        if (playback->servicingWorker.load() != nullptr)
        {
            ++i;
            continue;
        }
        // The index is not advanced after the erase, since the next entry has moved into its
        // place. The playback joins m_Releasing before the job is submitted, so DestroyReleased
        // finds it there.
        m_AwaitingRelease.erase(m_AwaitingRelease.begin() + i);
        m_Releasing.push_back(playback);
        LowPriorityJobQueue* queue = LowPriorityJobQueueInstance();
        JobGroupHandle handle;
        if (queue != nullptr)
            handle = queue->Submit(VideoMediaPlayback::ReleaseMediaJob, playback, playback->GetPreparationFence());
        if (handle.IsSet())
            m_ReleaseJobs.push_back(handle);
        else
        {
            // Without the background queue the release runs here (its destruction included).
            m_Lock.Unlock();
            // The lock is dropped for this call because DestroyReleased takes it.
            VideoMediaPlayback::ReleaseMediaJob(playback);
            m_Lock.Lock();
        }
    }
    // Finished release jobs need no wait at shutdown.
    size_t kept = 0;
    for (size_t i = 0; i < m_ReleaseJobs.size(); ++i)
        if (!m_ReleaseJobs[i].IsCompleted())
            m_ReleaseJobs[kept++] = m_ReleaseJobs[i];
    m_ReleaseJobs.resize(kept);
}

void VideoPlaybackScheduler::DestroyReleased(void* data)
{
    auto* playback = static_cast<VideoMediaPlayback*>(data);
    if (VideoPlaybackScheduler* scheduler = playback->scheduler)
    {
        // The lock covers only the removal from the list; the playback's destructor runs after it
        // is given back.
        MutexLock lock(scheduler->m_Lock);
        EraseAll(scheduler->m_Releasing, playback);
    }
    MORIX_DELETE(playback, kMemVideo);
}

// An existing pool is kept at its size whatever count says. A pool that is still stopping is
// joined completely first, which can block the caller until its last service passes end.
void VideoPlaybackScheduler::StartWorkers(int32_t count)
{
    if (m_WorkersStopping)
    {
        JoinAndDestroyWorkers();
        m_WorkersStopping = false;
    }
    if (!m_Workers.empty())
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        auto* worker = MORIX_NEW(VideoDecodeWorker, kMemVideo, *this);
        if (worker == nullptr)
            break;
        m_Workers.push_back(worker);
        worker->Start();
    }
}

void VideoPlaybackScheduler::StopWorkers(bool destroy)
{
    m_WorkersStopping = !destroy;
    // Every thread is asked to quit before any is joined, so their waits overlap: four workers in
    // a 0.1 s sleep end after about 0.1 s, not 0.4 s.
    for (VideoDecodeWorker* worker : m_Workers)
        worker->GetThread().RequestQuit();
    if (destroy)
        JoinAndDestroyWorkers();
}

void VideoPlaybackScheduler::JoinAndDestroyWorkers()
{
    for (VideoDecodeWorker* worker : m_Workers)
    {
        worker->GetThread().Join(true);
        MORIX_DELETE(worker, kMemVideo);
    }
    m_Workers.clear();
}

bool VideoPlaybackScheduler::IsIdle() const
{
    MutexLock lock(m_Lock);
    return m_Active.empty();
}

void VideoPlaybackScheduler::Pause()
{
    // A call while already paused asks for one frame step. The request is a flag, so several calls
    // between two updates still give a single step.
    if (m_Paused)
        m_StepRequested = true;
    m_Paused = true;
}

void VideoPlaybackScheduler::Resume()
{
    m_Paused = false;
    // A step that no Update has taken yet is dropped, so it cannot fire after playing has resumed.
    m_StepRequested = false;
}

bool VideoPlaybackScheduler::AnyPlaying() const
{
    MutexLock lock(m_Lock);
    for (const VideoMediaPlayback* playback : m_Active)
        if (playback->IsPlaying() && playback->IsPreparedFlag())
            return true;
    return false;
}

size_t VideoPlaybackScheduler::GetHistorySize() const
{
    MutexLock lock(m_Lock);
    return m_History.size();
}

size_t VideoPlaybackScheduler::GetActiveCount() const
{
    MutexLock lock(m_Lock);
    return m_Active.size();
}

size_t VideoPlaybackScheduler::GetReleasingCount() const
{
    MutexLock lock(m_Lock);
    return m_Releasing.size();
}

size_t VideoPlaybackScheduler::GetAwaitingReleaseCount() const
{
    MutexLock lock(m_Lock);
    return m_AwaitingRelease.size();
}
} // namespace morix
