#pragma once
// The playback engine's interface: one instance plays one clip, file or URL for one player. The
// main thread controls it (play, pause, stop, seek, speed, looping), updates it once a frame and
// asks it to present a frame; a decode worker services it (seeks, rewinds, decodes ahead); the
// background job queue prepares it. Playbacks are made and released only by the scheduler.
//
// The virtual operations keep their slot order; the base gives the shared behaviours: the
// non-virtual controls, the speed change that keeps the presentation time, the drift
// correction against the time source and the seek completions that re-anchor the clock. The
// audio operations are empty until the video audio output exists.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"

namespace morix
{
class Texture;
class VideoClock;
class VideoClockSource;
struct VideoMediaFrame;

using VideoPlaybackCallbackFunction = void (*)(void* userData);
using VideoPlaybackResyncFunction = void (*)(void* userData, double time);

// One audio track's target (filled in by the video audio output).
struct VideoPlaybackAudioTrack
{
    void* target = nullptr;
};

class VideoPlayback
{
public:
    VideoPlayback() = default;
    virtual ~VideoPlayback() = default;
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() const = 0;
    virtual bool CanSetTime() const = 0;
    virtual double GetTime() const = 0;
    virtual bool CanStep() const = 0;
    virtual bool IsLooping() const = 0;
    virtual void SetLooping(bool looping) = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual float GetFrameRate() const = 0;
    virtual float GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual int32_t GetAlphaLayout() const = 0;
    virtual int32_t GetError() const = 0;
    virtual bool IsPrepared() const = 0;
    virtual bool PresentCurrentFrame(Texture* texture, int64_t* frameIndex) = 0;
    virtual bool PresentFrameAt(Texture* texture, int64_t* frameIndex, double time) = 0;
    virtual bool CanSetSkipOnDrop() const { return true; }
    virtual bool PresentNextFrame(Texture* texture, int64_t* frameIndex) { return PresentCurrentFrame(texture, frameIndex); }
    virtual float GetPlaybackSpeed() const { return GetRate(); }
    virtual void SetPlaybackSpeed(float speed);
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual String GetAudioLanguageCode(uint16_t track) const = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) const = 0;
    virtual bool CanSetDirectAudioVolume() const = 0;
    virtual float GetDirectAudioVolume(uint16_t track) const = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) const = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    virtual uint32_t GetPixelAspectRatioNumerator() const { return 1; }
    virtual uint32_t GetPixelAspectRatioDenominator() const { return 1; }
    virtual void Update() { UpdateAudioTargets(); }
    virtual bool IsPrepareDone() const { return true; }
    virtual void RequestRelease() {}
    virtual void OnPlay() {}
    virtual void OnPause() {}
    virtual void OnStop() {}
    virtual void SeekToTime(double seconds, VideoPlaybackCallbackFunction callback, void* userData) = 0;
    virtual void SeekToFrame(int64_t frame, VideoPlaybackCallbackFunction callback, void* userData) = 0;
    virtual void StepClock() = 0;
    virtual float GetRate() const = 0;
    virtual void SetRate(float rate) = 0;
    virtual VideoClock& GetClock() = 0;
    virtual void RefreshAudioTrack(uint16_t track) = 0;
    virtual void SeekToTimeKeepClock(double seconds, VideoPlaybackCallbackFunction callback, void* userData) = 0;

    const VideoClock& GetClock() const { return const_cast<VideoPlayback*>(this)->GetClock(); }
    void Play();
    void Pause();
    void Stop();
    bool IsActive() const;
    // An owner's seek: the clock moves to the reached time when the worker completes it.
    void SetTime(double seconds, VideoPlaybackCallbackFunction callback, void* userData);
    void SetFrame(int64_t frame, VideoPlaybackCallbackFunction callback, void* userData);
    // One frame on, then the clock re-anchored at the presentation time.
    void StepForward();
    void SetTimeSource(VideoClockSource* source, VideoPlaybackResyncFunction callback, void* userData);

    // The video audio output's operations (its own issue fills them in).
    void ReleaseAudioProviders() {}
    void UpdateAudioTargets() { SyncToTimeSource(); }
    void NotifyAudioSeek() {}
    void DeliverAudio(VideoMediaFrame* frame) { (void)frame; }

    // Seeks towards the time source when the clock drifts more than 5 frames from it.
    void SyncToTimeSource();
    double GetResyncGain() const { return m_ResyncGain; }

protected:
    dynamic_array<VideoPlaybackAudioTrack> m_AudioTracks{kMemVideo};

private:
    static void OnSeekComplete(void* userData);
    static void ResyncComplete(void* userData);

    double m_ResyncGain = 0.5;
    VideoPlaybackResyncFunction m_ResyncCallback = nullptr;
    void* m_ResyncUserData = nullptr;
    VideoPlaybackCallbackFunction m_SeekCallback = nullptr;
    void* m_SeekUserData = nullptr;
};
} // namespace morix
