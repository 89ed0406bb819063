/*
 * Takes a media from background preparation through decoding and presentation to its release. The
 * constructor submits BeginPrepare, which opens the media and builds the output; FinishPrepare
 * then creates the textures and raises the done flag before the prepared flag, which the other
 * methods test. Service seeks, rewinds and decodes under m_Lock, while the presenting methods take
 * frames from the output by the clock's time. A seek waits as a single pending frame under
 * m_SeekLock and comes back as a callback entry that Update dispatches, moving the clock. Where
 * both locks are held, m_Lock is taken first.
 */
#include "Modules/Video/Playback/VideoMediaPlayback.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoPlaybackScheduler.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"

namespace morix
{
namespace
{
void FreePrepareJob(VideoPrepareJob* job) { MORIX_DELETE(job, kMemVideo); }
} // namespace

VideoMediaPlayback::VideoMediaPlayback(const VideoPlaybackCreateInfo& info)
{
    m_EndCallback = info.endCallback;
    m_FirstServiceCallback = info.firstServiceCallback;
    m_EndUserData = info.userData;
    m_FirstServiceUserData = info.userData;
    const char* path = info.path != nullptr ? info.path : "";
    VideoMediaKind kind = info.kind;
    if (kind == kVideoMediaKindGeneral)
        kind = VideoPlaybackService::GetMediaKind(path);
    m_Media = CreateVideoMedia(kind);
    if (m_Media == nullptr)
    {
        m_Error.store(2);
        // Nothing will prepare it: the scheduler destroys it at once.
        m_PrepareDone.store(true);
        return;
    }
    auto* job = MORIX_NEW(VideoPrepareJob, kMemVideo);
    if (job == nullptr)
    {
        DestroyVideoMedia(m_Media);
        m_Media = nullptr;
        m_Error.store(2);
        m_PrepareDone.store(true);
        return;
    }
    job->path = String(path, kMemString);
    job->secondPath = String(info.secondPath != nullptr ? info.secondPath : "", kMemString);
    job->playback = this;
    job->media = m_Media;
    job->renderTexture = info.renderTexture ? 1 : 0;
    job->queueCapacity = info.queueCapacity;
    job->size = info.size;
    job->offset = info.offset;
    job->splitAlpha = info.splitAlpha ? 1 : 0;
    // Stored before the job can run: FinishPrepare clears this pointer and frees the job, possibly
    // inside this constructor, so a later store would bring back a dead job.
    m_PrepareJob = job;
    LowPriorityJobQueue* queue = LowPriorityJobQueueInstance();
    if (queue != nullptr)
        m_PreparationFence = queue->Submit(BeginPrepare, job);
    // Without the background queue the preparation runs here.
    if (queue == nullptr || !m_PreparationFence.IsSet())
        BeginPrepare(job);
}

VideoMediaPlayback::~VideoMediaPlayback()
{
    {
        MutexLock lock(m_Lock);
        if (m_PrepareJob != nullptr)
        {
            // Still preparing: the preparation owns the media and destroys it; its main-thread
            // part forgets the playback.
            if (m_PrepareJob->media != nullptr)
                m_PrepareJob->media->Cancel();
            m_PrepareJob->playback = nullptr;
        }
        if (m_Output != nullptr)
        {
            MORIX_DELETE(m_Output, kMemVideo);
            m_Output = nullptr;
        }
        // The output goes before the media because it was built on a reference to it. After a
        // failed preparation m_Media is already null and nothing is left to destroy.
        if (m_PrepareJob == nullptr && m_Media != nullptr)
            DestroyVideoMedia(m_Media);
        m_Media = nullptr;
    }
    ReleaseAudioProviders();
}

// Both BeginPrepare and FinishPrepare build their request here, so opening and preparing see the
// same layout. Split alpha wins over a render texture: with both set the layout is 3, not 2.
void VideoMediaPlayback::BuildOpenRequest(const VideoPrepareJob& job, VideoMediaDescription& request) const
{
    request.SetAlphaLayout(job.splitAlpha != 0 ? 3 : (job.renderTexture != 0 ? 2 : 0));
    request.SetSplitAlpha(job.splitAlpha != 0 ? 1 : 0);
}

void VideoMediaPlayback::BeginPrepare(void* data)
{
    auto* job = static_cast<VideoPrepareJob*>(data);
    VideoMedia* media = job->media;
    VideoMediaDescription request;
    job->playback->BuildOpenRequest(*job, request);
    const bool opened = media->OpenRequest(job->path.c_str(), job->secondPath.c_str(), job->offset, job->size, 'r', &request);
    if (!opened || media->IsCancelled())
    {
        // A cancelled media means the playback is going away: nothing of it is touched here.
        job->failed = !media->IsCancelled();
        DestroyVideoMedia(media);
        // The null tells FinishPrepare and the destructor that the media is gone. The playback's
        // own m_Media keeps the old pointer until FinishPrepare clears it, and until then the done
        // and prepared flags are still down.
        job->media = nullptr;
    }
    else
    {
        auto* output = MORIX_NEW(VideoMediaMemoryOutput, kMemVideo, *media, job->renderTexture != 0, job->queueCapacity);
        if (output == nullptr)
            job->failed = true;
        else
        {
            // Read by the main thread and the workers only after the main-thread part below.
            MutexLock lock(job->playback->m_Lock);
            job->playback->m_Output = output;
        }
    }
    // The main-thread part always runs: it records a failure and completes a requested release.
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->PostCallback(FinishPrepare, job);
    else
        FinishPrepare(job);
}

// Ends the preparation in one of three ways: the playback is gone and only the job's leftovers are
// freed, a release was requested and goes ahead, or the media is prepared and published. The job
// is freed on each path.
void VideoMediaPlayback::FinishPrepare(void* data)
{
    auto* job = static_cast<VideoPrepareJob*>(data);
    VideoMediaPlayback* playback = job->playback;
    if (playback == nullptr)
    {
        // The playback was destroyed meanwhile: the media is the job's.
        if (job->media != nullptr)
            DestroyVideoMedia(job->media);
        FreePrepareJob(job);
        return;
    }
    {
        MutexLock lock(playback->m_Lock);
        // From here the destructor sees no job and treats the media as the playback's own.
        playback->m_PrepareJob = nullptr;
    }
    if (playback->m_ReleaseRequested.load())
    {
        // BeginPrepare has destroyed this media, so the pointer is cleared before the release;
        // ReleaseMediaJob and the destructor would otherwise use it.
        if (job->media == nullptr)
            playback->m_Media = nullptr;
        playback->m_PrepareDone.store(true, std::memory_order_release);
        FreePrepareJob(job);
        VideoPlaybackService::ReleasePlayback(playback);
        return;
    }
    VideoMedia* media = job->media;
    if (media == nullptr)
    {
        playback->m_Media = nullptr;
        // A null media without the failed flag was cancelled, and that leaves the error as it was.
        if (job->failed)
            playback->m_Error.store(2);
    }
    else
    {
        VideoMediaDescription request;
        playback->BuildOpenRequest(*job, request);
        if (!media->Prepare(job, job->offset, job->size, &request))
        {
            MutexLock lock(playback->m_Lock);
            if (playback->m_Output != nullptr)
            {
                // Same order as in the destructor: the output refers to the media and must go
                // first.
                MORIX_DELETE(playback->m_Output, kMemVideo);
                playback->m_Output = nullptr;
            }
            DestroyVideoMedia(media);
            playback->m_Media = nullptr;
            playback->m_Error.store(2);
        }
        else
        {
            uint32_t width = 0, height = 0;
            media->GetDescription().GetSize(width, height);
            playback->m_Width = width;
            playback->m_Height = height;
            // An output that could not be allocated in BeginPrepare shows up here as null. The
            // media then stays with the playback until its release; only the error is set.
            if (playback->m_Output != nullptr && playback->m_Output->GetError() == 0)
            {
                playback->m_Output->CreateTextures();
                // Done before prepared: a main thread that sees the playback prepared seeks at
                // once, and a seek finds the description only once the preparation is done.
                playback->m_PrepareDone.store(true, std::memory_order_release);
                // The media decodes the routed tracks from the first frame on: the workers
                // decode only once the playback is prepared.
                for (uint16_t track = 0; track < playback->GetAudioTrackCount(); ++track)
                    playback->RefreshAudioTrack(track);
                // Raised last, so that the textures and the audio routing are in place before
                // Service may decode.
                playback->m_Prepared.store(true, std::memory_order_release);
            }
            else
            {
                playback->m_Error.store(2);
                playback->m_Prepared.store(false);
            }
        }
    }
    // After success the flag is already up and this changes nothing. After a failure this is where
    // it rises, so the preparation counts as done either way.
    playback->m_PrepareDone.store(true, std::memory_order_release);
    FreePrepareJob(job);
}

// Decodes a track only when it has channels, a sample rate, is enabled and has a target. For any
// other track the media's decoding is switched off, but a provider made earlier is not removed
// here.
void VideoMediaPlayback::RefreshAudioTrack(uint16_t track)
{
    const VideoMediaDescription* description = PreparedDescription();
    if (m_Media == nullptr || description == nullptr)
        return;
    const uint16_t channels = description->GetAudioChannelCount(track);
    const uint32_t rate = description->GetAudioSampleRate(track);
    const bool routed = channels != 0 && rate != 0 && IsAudioTrackEnabled(track) && HasAudioTrackTarget(track);
    {
        // The media has no lock of its own: the workers drive it under this one.
        MutexLock lock(m_Lock);
        m_Media->SetAudioTrackEnabled(track, routed);
    }
    if (routed)
        CreateAudioTrackProvider(track, channels, rate);
}

// Taking m_Lock makes the shutdown wait for a Service pass in progress. The playback is not
// touched after it has been handed to DestroyReleased.
void VideoMediaPlayback::ReleaseMediaJob(void* data)
{
    auto* playback = static_cast<VideoMediaPlayback*>(data);
    {
        MutexLock lock(playback->m_Lock);
        if (playback->m_Media != nullptr)
            playback->m_Media->Shutdown();
        if (playback->m_Output != nullptr)
            playback->m_Output->Close();
    }
    if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
        queue->PostCallback(VideoPlaybackScheduler::DestroyReleased, playback);
    else
        VideoPlaybackScheduler::DestroyReleased(playback);
}

// Gives null until the preparation is done, and for good after one that lost its media. The
// getters below then answer with defaults, such as 30 frames per second, duration 0 and a pixel
// aspect of 1 to 1.
const VideoMediaDescription* VideoMediaPlayback::PreparedDescription() const
{
    return IsPrepareDone() && m_Media != nullptr ? &m_Media->GetDescription() : nullptr;
}

// The clock itself runs on past the end; only this reading is limited. In a looping clip of 5
// seconds a clock at 12.5 reads 2.5, and without looping it stops at the duration less
// kVideoEndMargin.
double VideoMediaPlayback::GetTime() const
{
    const double t = m_Clock.GetTime();
    const double d = static_cast<double>(GetDuration());
    if (!m_Looping)
        return std::min(t, d - kVideoEndMargin);
    // A clip without length has no loop to wrap around.
    return d > 0.0 ? std::fmod(t, d) : 0.0;
}

float VideoMediaPlayback::GetFrameRate() const
{
    const VideoMediaDescription* description = PreparedDescription();
    return description != nullptr ? description->GetFrameRate() : 30.0f;
}

float VideoMediaPlayback::GetDuration() const
{
    return PreparedDescription() != nullptr ? static_cast<float>(m_Media->GetDuration()) : 0.0f;
}

int64_t VideoMediaPlayback::GetFrameCount() const { return PreparedDescription() != nullptr ? m_Media->GetFrameCount() : 0; }

int32_t VideoMediaPlayback::GetAlphaLayout() const
{
    const VideoMediaDescription* description = PreparedDescription();
    return description != nullptr ? description->GetAlphaLayout() : 0;
}

// Stricter than the flag alone, as the output must be ready too. The decoding methods test only
// the flag, since they are what fills the output.
bool VideoMediaPlayback::IsPrepared() const { return IsPreparedFlag() && m_Output != nullptr && m_Output->IsReady(); }

uint16_t VideoMediaPlayback::GetAudioTrackCount() const
{
    const VideoMediaDescription* description = PreparedDescription();
    return description != nullptr ? description->GetAudioTrackCount() : 0;
}

String VideoMediaPlayback::GetAudioLanguageCode(uint16_t track) const
{
    const VideoMediaDescription* description = PreparedDescription();
    return description != nullptr ? description->GetAudioLanguage(track) : String(kMemString);
}

uint16_t VideoMediaPlayback::GetAudioChannelCount(uint16_t track) const
{
    const VideoMediaDescription* description = PreparedDescription();
    return description != nullptr ? description->GetAudioChannelCount(track) : 0;
}

uint32_t VideoMediaPlayback::GetPixelAspectRatioNumerator() const
{
    const VideoMediaDescription* description = PreparedDescription();
    if (description == nullptr)
        return 1;
    int32_t numerator = 1, denominator = 1;
    description->GetPixelAspect(numerator, denominator);
    return static_cast<uint32_t>(numerator);
}

uint32_t VideoMediaPlayback::GetPixelAspectRatioDenominator() const
{
    const VideoMediaDescription* description = PreparedDescription();
    if (description == nullptr)
        return 1;
    int32_t numerator = 1, denominator = 1;
    description->GetPixelAspect(numerator, denominator);
    return static_cast<uint32_t>(denominator);
}

bool VideoMediaPlayback::PresentFrameAt(Texture* texture, int64_t* frameIndex, double time)
{
    // While a seek is pending the output may still hold frames from the old position, so none is
    // shown.
    if (IsSeekPending() || !IsPreparedFlag() || m_Output == nullptr)
        return false;
    VideoMediaFrame* frame = nullptr;
    if (!m_Output->AcquireFrame(m_OutputView, frame, time))
        return false;
    if (IsPlaying())
    {
        // Sound goes out only while playing, so a frame shown in pause stays silent. The output
        // may hand over a list of frames; otherwise the acquired frame alone supplies the audio.
        if (m_Output->TakeFramesForAudio(m_AudioFrames))
            for (const VideoMediaFrame* queued : m_AudioFrames)
                DeliverAudio(queued);
        else
            DeliverAudio(frame);
    }
    int64_t index = -1;
    const bool presented = m_Output->PresentFrame(texture, frame, m_OutputView, IsRewindRequested(), index, time);
    if (presented && frameIndex != nullptr)
        *frameIndex = index;
    return presented;
}

bool VideoMediaPlayback::PresentNextFrame(Texture* texture, int64_t* frameIndex)
{
    if (!IsPreparedFlag() || m_Output == nullptr)
        return false;
    double next = 0.0;
    // The second peek runs only when the first found nothing and the output reports itself ready
    // to present.
    if (!m_Output->PeekNextFrameTime(next) && !(m_Output->IsReadyToPresent() && m_Output->PeekNextFrameTime(next)))
        return false;
    // Taking the earlier time keeps a late clock from skipping frames: with the next frame at 2.0
    // and the clock at 3.0, the request is for 2.0. With the clock at 1.5 it is for 1.5.
    return PresentFrameAt(texture, frameIndex, std::min(next, GetTime()));
}

void VideoMediaPlayback::Update()
{
    VideoPlayback::Update();
    // Runs before the time is read, so a seek that has completed moves the clock first and the end
    // test below works on the new position.
    DispatchPendingCallbacks();
    if (!IsPreparedFlag())
        return;
    const double t = GetTime();
    if (!m_Looping)
    {
        // GetTime clamps to this same bound, so a clip at its end meets it exactly. The clamped
        // time then repeats, and the comparison with the last time keeps the end callback from
        // firing on every update.
        if (t >= static_cast<double>(GetDuration()) - kVideoEndMargin && t != m_LastPresentationTime)
        {
            Pause();
            if (m_EndCallback != nullptr)
                m_EndCallback(m_EndUserData);
        }
    }
    else if (t < m_LastPresentationTime)
    {
        // The time wrapped: an output that does not buffer across the loop rewinds now.
        if (m_Output != nullptr && !m_Output->IsBuffered())
            m_RewindRequested.store(true);
        if (m_EndCallback != nullptr)
            m_EndCallback(m_EndUserData);
    }
    m_LastPresentationTime = t;
}

void VideoMediaPlayback::OnStop()
{
    // The output is the preparation's until it is done.
    if (IsPrepareDone() && m_Output != nullptr)
        m_Output->Flush();
}

void VideoMediaPlayback::SeekToTime(double seconds, VideoPlaybackCallbackFunction callback, void* userData)
{
    // A seek asked for before the preparation is done is dropped, and its callback is not called.
    if (PreparedDescription() == nullptr)
        return;
    SeekToFrame(m_Media->TimeToFrame(seconds), callback, userData);
}

// Leaves a request for the worker and returns; DoPendingSeek carries it out. There is one slot, so
// a newer request replaces one still waiting, along with its callback.
void VideoMediaPlayback::SeekToFrame(int64_t frame, VideoPlaybackCallbackFunction callback, void* userData)
{
    NotifyAudioSeek();
    // With 100 frames, a request for 150 becomes 99. Negative frames and a frame count of 0 end at
    // 0, which matters because a negative pending frame means that no seek is waiting.
    int64_t target = std::min(frame, GetFrameCount() - 1);
    if (target < 1)
        target = 0;
    MutexLock lock(m_SeekLock);
    m_WorkerSeekCallback = callback;
    m_WorkerSeekUserData = userData;
    // The worker's pair is cleared when its seek completes; this second pair stays, so
    // DispatchPendingCallbacks can still tell whose request was the latest.
    m_LatestSeekCallback = callback;
    m_LatestSeekUserData = userData;
    m_SeekKeepsClock = m_NextSeekKeepsClock;
    m_NextSeekKeepsClock = false;
    ++m_SeekGeneration;
    m_PendingSeekFrame.store(target, std::memory_order_seq_cst);
}

void VideoMediaPlayback::SeekToTimeKeepClock(double seconds, VideoPlaybackCallbackFunction callback, void* userData)
{
    // Part of the request itself, so the worker never takes it without the flag.
    {
        MutexLock lock(m_SeekLock);
        m_NextSeekKeepsClock = true;
    }
    // Called without m_SeekLock because SeekToFrame takes it to read the flag.
    SetTime(seconds, callback, userData);
    MutexLock lock(m_SeekLock);
    // SeekToFrame has normally used up the flag. If no seek was made, for instance before the
    // preparation is done, this keeps the next ordinary seek from inheriting it.
    m_NextSeekKeepsClock = false;
}

void VideoMediaPlayback::StepClock()
{
    if (!IsPreparedFlag() || m_Media == nullptr)
        return;
    const double t = m_Clock.GetTime();
    const float rate = GetFrameRate();
    // One frame's length, 0.04 seconds at 25 frames per second. A rate of 0 leaves the clock where
    // it is and avoids the division.
    const double dt = rate != 0.0f ? 1.0 / static_cast<double>(rate) : 0.0;
    m_Clock.SetTime(t + dt);
    if (m_Output != nullptr)
        m_Output->Step(m_OutputView, t, GetTime());
}

bool VideoMediaPlayback::Service()
{
    bool decoded = false;
    {
        MutexLock lock(m_Lock);
        // The order matters: the seek and the rewind come first so that the decode step below
        // reads from the new position.
        if (IsSeekPending())
            DoPendingSeek();
        // The request stays up until a rewind succeeds, so a failed one is tried again on the next
        // pass.
        if (IsRewindRequested() && m_Media != nullptr && m_Media->Rewind())
            m_RewindRequested.store(false);
        decoded = DecodeStep();
        servicingWorker.store(nullptr);
    }
    return decoded;
}

bool VideoMediaPlayback::DoPendingSeek()
{
    if (!IsPreparedFlag() || m_Media == nullptr || m_Output == nullptr)
        return false;
    int64_t target = -1;
    uint32_t generation = 0;
    VideoPlaybackCallback entry;
    bool keepClock = false;
    {
        // m_SeekLock is held just for the copy, so a new request need not wait for the media's
        // seek. The generation copied here shows afterwards whether one arrived.
        MutexLock lock(m_SeekLock);
        target = m_PendingSeekFrame.load();
        generation = m_SeekGeneration;
        entry.function = m_WorkerSeekCallback;
        entry.userData = m_WorkerSeekUserData;
        keepClock = m_SeekKeepsClock;
    }
    if (target < 0)
        return false;
    m_Output->Flush();
    const bool sought = m_Media->SeekToFrame(target);
    // A time of -1 means that the clock is to be left alone, either because the seek failed or
    // because the request keeps the clock. The callback is still queued in both cases.
    entry.time = sought && !keepClock ? m_Media->FrameToTime(target) : -1.0;
    entry.generation = generation;
    m_PendingCallbacks.push_back(entry);
    {
        MutexLock lock(m_SeekLock);
        // A request made while this one ran stays pending for the next pass.
        if (generation == m_SeekGeneration)
        {
            m_SeekKeepsClock = false;
            m_WorkerSeekCallback = nullptr;
            m_WorkerSeekUserData = nullptr;
            m_PendingSeekFrame.store(-1, std::memory_order_seq_cst);
        }
    }
    m_CallbacksPending.store(true, std::memory_order_seq_cst);
    return sought;
}

bool VideoMediaPlayback::DecodeStep()
{
    // Runs once, on the first pass, even if the preparation has not finished. It is called with
    // m_Lock held by Service.
    if (m_FirstServiceCallback != nullptr)
    {
        m_FirstServiceCallback(m_FirstServiceUserData);
        m_FirstServiceCallback = nullptr;
    }
    if (!IsPreparedFlag() || m_Output == nullptr)
        return false;
    int64_t index = 0;
    if (!m_Output->DecodeNext(m_OutputView, index))
        return false;
    if (IsPlaying() && m_Output->HandsAudioAtDecode())
        DeliverAudio(nullptr);
    const int64_t count = GetFrameCount();
    // A buffered output rewinds as soon as the last frame is decoded, frame 99 of 100, ahead of
    // the clock's wrap; Update requests the rewind for the other kind. A clip of a single frame is
    // not rewound here.
    if (m_Output->IsBuffered() && m_Looping && index != 0 && count > 1 && index >= count - 1)
        m_RewindRequested.store(true, std::memory_order_seq_cst);
    return true;
}

void VideoMediaPlayback::DispatchPendingCallbacks()
{
    if (!m_CallbacksPending.load(std::memory_order_acquire))
        return;
    dynamic_array<VideoPlaybackCallback> callbacks(kMemTempAlloc);
    {
        MutexLock lock(m_Lock);
        // The entries are copied out so that the callbacks run with neither lock held and may ask
        // for another seek.
        callbacks = m_PendingCallbacks;
        m_PendingCallbacks.clear();
        // Cleared under the lock: a completion queued after this copy raises it again.
        m_CallbacksPending.store(false, std::memory_order_seq_cst);
    }
    // Only the newest entry moves the clock, before any callback runs, so the callbacks read the
    // new time.
    if (!callbacks.empty() && callbacks.back().time != -1.0)
    {
        // Without this reset, a looping clip sought from 8.0 back to 2.0 would look to Update like
        // a wrap and raise the end callback.
        m_LastPresentationTime = -1.0;
        m_Clock.SetTime(callbacks.back().time);
    }
    uint32_t latestGeneration = 0;
    VideoPlaybackCallbackFunction latestCallback = nullptr;
    void* latestUserData = nullptr;
    {
        MutexLock lock(m_SeekLock);
        latestGeneration = m_SeekGeneration;
        latestCallback = m_LatestSeekCallback;
        latestUserData = m_LatestSeekUserData;
    }
    for (const VideoPlaybackCallback& callback : callbacks)
    {
        // A caller's earlier seek that completed after it asked for another is not reported: its
        // completion would report the later one (the owner's completion reads the latest request).
        const bool superseded =
            callback.generation != latestGeneration && callback.function == latestCallback && callback.userData == latestUserData;
        if (callback.function != nullptr && !superseded)
            callback.function(callback.userData);
    }
}
} // namespace morix
