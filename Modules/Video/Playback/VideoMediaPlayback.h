#pragma once
// The playback engine over a media source and a frame output. Preparation runs in two jobs: the
// open on the background queue, then the output's textures on the main thread through the
// queue's callbacks. A decode worker's service pass, under the lock, performs a pending seek,
// rewinds at the loop point and decodes one frame ahead; the main thread presents by its clock,
// dispatches the seek completions at the start of its update and ends or loops the clip.
//
// Sound behaviours beyond the plain rules: a failed preparation still marks the preparation
// done, so a release (requested or later) destroys the playback once its jobs are finished;
// the media's description is read only once the preparation is done (the open writes it on
// another thread); a seek request is taken by the worker as one record, so a new request made
// meanwhile is not lost and a keep-clock seek keeps its clock.
//
// Threads: see VideoPlayback.h. The scheduler sets the servicing worker; the worker clears it.

#include <atomic>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Threads/Mutex.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Output/VideoMediaOutput.h"
#include "Modules/Video/Playback/VideoClock.h"
#include "Modules/Video/Playback/VideoPlayback.h"

namespace morix
{
class VideoMedia;
class VideoDecodeWorker;
class VideoPlaybackScheduler;
class VideoMediaPlayback;

struct VideoPlaybackCallback
{
    VideoPlaybackCallbackFunction function = nullptr;
    void* userData = nullptr;
    // -1.0: no time to move the clock to.
    double time = -1.0;
    // The request the seek served.
    uint32_t generation = 0;
};

struct VideoPrepareJob
{
    String path{kMemString};
    String secondPath{kMemString};
    VideoMediaPlayback* playback = nullptr;
    VideoMedia* media = nullptr;
    int32_t renderTexture = 0;
    int32_t queueCapacity = 0;
    uint64_t size = 0;
    uint64_t offset = 0;
    int32_t splitAlpha = 0;
    // The open failed (the media is destroyed): the main-thread part records the error.
    bool failed = false;
};

struct VideoPlaybackCreateInfo
{
    const char* path = "";
    const char* secondPath = "";
    uint64_t offset = 0;
    uint64_t size = 0;
    int32_t queueCapacity = 16;
    VideoMediaKind kind = kVideoMediaKindGeneral;
    bool renderTexture = false;
    bool splitAlpha = false;
    VideoPlaybackCallbackFunction firstServiceCallback = nullptr;
    VideoPlaybackCallbackFunction endCallback = nullptr;
    void* userData = nullptr;
};

class VideoMediaPlayback final : public VideoPlayback
{
public:
    explicit VideoMediaPlayback(const VideoPlaybackCreateInfo& info);
    ~VideoMediaPlayback() override;

    bool IsPlaying() const override { return m_Clock.IsPlaying(); }
    bool CanSetTime() const override { return true; }
    double GetTime() const override;
    bool CanStep() const override { return true; }
    bool IsLooping() const override { return m_Looping.load(std::memory_order_relaxed); }
    void SetLooping(bool looping) override { m_Looping.store(looping, std::memory_order_relaxed); }
    uint32_t GetWidth() const override { return m_Width; }
    uint32_t GetHeight() const override { return m_Height; }
    float GetFrameRate() const override;
    float GetDuration() const override;
    int64_t GetFrameCount() const override;
    int32_t GetAlphaLayout() const override;
    int32_t GetError() const override { return m_Error.load(std::memory_order_acquire); }
    bool IsPrepared() const override;
    bool PresentCurrentFrame(Texture* texture, int64_t* frameIndex) override { return PresentFrameAt(texture, frameIndex, GetTime()); }
    bool PresentFrameAt(Texture* texture, int64_t* frameIndex, double time) override;
    bool PresentNextFrame(Texture* texture, int64_t* frameIndex) override;
    uint16_t GetAudioTrackCount() const override;
    String GetAudioLanguageCode(uint16_t track) const override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    bool CanSetDirectAudioVolume() const override { return false; }
    float GetDirectAudioVolume(uint16_t) const override { return 0.0f; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) const override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    uint32_t GetPixelAspectRatioNumerator() const override;
    uint32_t GetPixelAspectRatioDenominator() const override;
    void Update() override;
    bool IsPrepareDone() const override { return m_PrepareDone.load(std::memory_order_acquire); }
    void RequestRelease() override { m_ReleaseRequested.store(true); }
    void OnStop() override;
    void SeekToTime(double seconds, VideoPlaybackCallbackFunction callback, void* userData) override;
    void SeekToFrame(int64_t frame, VideoPlaybackCallbackFunction callback, void* userData) override;
    void StepClock() override;
    float GetRate() const override { return static_cast<float>(m_Clock.GetRate()); }
    void SetRate(float rate) override { m_Clock.SetRate(static_cast<double>(rate)); }
    VideoClock& GetClock() override { return m_Clock; }
    // The media decodes the track only when it is enabled with a target; then the target is
    // asked for a provider of the track's layout.
    void RefreshAudioTrack(uint16_t track) override;
    void SeekToTimeKeepClock(double seconds, VideoPlaybackCallbackFunction callback, void* userData) override;
    const VideoMediaOutput* GetFrameOutput() const override { return m_Output; }

    // The two preparation jobs and the release job (background queue; FinishPrepare on the main
    // thread through the queue's callbacks).
    static void BeginPrepare(void* job);
    static void FinishPrepare(void* job);
    static void ReleaseMediaJob(void* playback);
    // The main thread's wait for the preparation's first job (shutdown only).
    void WaitForPreparation() const { m_PreparationFence.Wait(); }
    const JobGroupHandle& GetPreparationFence() const { return m_PreparationFence; }

    // One worker pass under the lock: the pending seek, the rewind, a decode step; the
    // servicing worker cleared. False when the decode step did nothing.
    bool Service();
    bool DoPendingSeek();
    bool DecodeStep();
    void DispatchPendingCallbacks();

    bool HasMedia() const { return m_Media != nullptr; }
    bool IsPreparedFlag() const { return m_Prepared.load(std::memory_order_acquire); }
    bool IsSeekPending() const { return m_PendingSeekFrame.load(std::memory_order_acquire) != -1; }
    bool IsRewindRequested() const { return m_RewindRequested.load(std::memory_order_acquire); }
    bool IsReleaseRequested() const { return m_ReleaseRequested.load(); }
    VideoMediaOutput* GetOutput() const { return m_Output; }
    float GetSchedulingWeight() const { return m_SchedulingWeight; }
    // The scheduler's fields: the pick count under its lock, the servicing worker.
    int32_t pickCount = 0;
    std::atomic<VideoDecodeWorker*> servicingWorker{nullptr};
    // The scheduler that made it, which its posted destruction tells.
    VideoPlaybackScheduler* scheduler = nullptr;

private:
    // The output's view of the playback: the queries it asks while deciding frames.
    class OutputView final : public VideoOutputPlayback
    {
    public:
        explicit OutputView(VideoMediaPlayback& playback) : m_Playback(playback) {}
        double GetDuration() const override { return m_Playback.GetDuration(); }
        double GetFrameRate() const override { return m_Playback.GetFrameRate(); }
        float GetPlaybackSpeed() const override { return m_Playback.GetPlaybackSpeed(); }
        int64_t GetFrameCount() const override { return m_Playback.GetFrameCount(); }
        bool IsLooping() const override { return m_Playback.IsLooping(); }
        bool IsPlaying() const override { return m_Playback.IsPlaying(); }
        uint16_t GetAudioTrackCount() const override { return m_Playback.GetAudioTrackCount(); }
        bool IsAudioTrackEnabled(uint16_t track) const override { return m_Playback.IsAudioTrackEnabled(track); }
        void SeekToTimeKeepClock(double seconds) override { m_Playback.SeekToTimeKeepClock(seconds, nullptr, nullptr); }

    private:
        VideoMediaPlayback& m_Playback;
    };

    // The description once the preparation is done, else null.
    const VideoMediaDescription* PreparedDescription() const;
    void BuildOpenRequest(const VideoPrepareJob& job, VideoMediaDescription& request) const;

    OutputView m_OutputView{*this};
    std::atomic<bool> m_Prepared{false};
    std::atomic<bool> m_PrepareDone{false};
    Mutex m_Lock;
    // The seek request: written by the main thread, taken by the worker, under m_SeekLock.
    Mutex m_SeekLock;
    std::atomic<int64_t> m_PendingSeekFrame{-1};
    uint32_t m_SeekGeneration = 0;
    bool m_SeekKeepsClock = false;
    bool m_NextSeekKeepsClock = false;
    VideoPlaybackCallbackFunction m_WorkerSeekCallback = nullptr;
    void* m_WorkerSeekUserData = nullptr;
    // The latest request's callback, kept after the worker takes it (under m_SeekLock).
    VideoPlaybackCallbackFunction m_LatestSeekCallback = nullptr;
    void* m_LatestSeekUserData = nullptr;
    std::atomic<bool> m_RewindRequested{false};
    dynamic_array<VideoPlaybackCallback> m_PendingCallbacks{kMemVideo};
    std::atomic<bool> m_CallbacksPending{false};
    VideoMedia* m_Media = nullptr;
    VideoMediaOutput* m_Output = nullptr;
    // The queued frames whose samples a presentation hands on (main thread).
    dynamic_array<const VideoMediaFrame*> m_AudioFrames{kMemVideo};
    VideoRealtimeClock m_Clock;
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    float m_SchedulingWeight = 1.0f;
    // Set by the main thread, read by the worker's decode step.
    std::atomic<bool> m_Looping{false};
    std::atomic<int32_t> m_Error{0};
    VideoPlaybackCallbackFunction m_EndCallback = nullptr;
    void* m_EndUserData = nullptr;
    VideoPlaybackCallbackFunction m_FirstServiceCallback = nullptr;
    void* m_FirstServiceUserData = nullptr;
    std::atomic<bool> m_ReleaseRequested{false};
    double m_LastPresentationTime = -1.0;
    JobGroupHandle m_PreparationFence;
    // The preparation's job record until its main-thread part frees it.
    VideoPrepareJob* m_PrepareJob = nullptr;
};

// 2^-52: a clip that does not loop stops this far short of its duration.
inline constexpr double kVideoEndMargin = 2.220446049250313e-16;
} // namespace morix
