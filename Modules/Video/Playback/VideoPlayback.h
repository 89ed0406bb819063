#pragma once
// The playback engine's interface: one instance plays one clip, file or URL for one player. The
// main thread controls it (play, pause, stop, seek, speed, looping), updates it once a frame and
// asks it to present a frame; a decode worker services it (seeks, rewinds, decodes ahead); the
// background job queue prepares it. Playbacks are made and released only by the scheduler.
//
// The virtual operations keep their slot order; the base gives the shared behaviours: the
// non-virtual controls, the speed change that keeps the presentation time, the drift
// correction against the time source and the seek completions that re-anchor the clock, and
// the audio output: one track entry per audio track, whose provider (from the target
// AudioSource) is fed with the samples of every presented frame (VideoPlaybackAudio.cpp).
//
// The track table is changed on the main thread only, under its own lock, which a decode
// worker takes to read the enabled flags; the providers are touched on the main thread only.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class AudioSource;
class Texture;
class VideoAudioProvider;
class VideoClock;
class VideoMediaOutput;
class VideoClockSource;
struct VideoMediaFrame;

using VideoPlaybackCallbackFunction = void (*)(void* userData);
using VideoPlaybackResyncFunction = void (*)(void* userData, double time);

// One audio track's routing: the target AudioSource's ID (0 for none), the provider it gave,
// the provider's channel count, the owner's enabled flag and whether the target can be heard
// (refreshed each frame). The three counts are sample frames the outputs handed over, that went
// into the ring, and that were dropped (beyond the speed's share or a full ring).
struct VideoPlaybackAudioTrack
{
    InstanceID source = 0;
    VideoAudioProvider* provider = nullptr;
    uint16_t channelCount = 0;
    bool enabled = false;
    bool targetActive = true;
    uint64_t framesDelivered = 0;
    uint64_t framesWritten = 0;
    uint64_t framesDropped = 0;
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
    // The output whose frames carry the audio DeliverAudio hands on; none without one.
    virtual const VideoMediaOutput* GetFrameOutput() const { return nullptr; }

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

    // ---- Audio output (main thread unless noted)
    // Grows the table to track + 1, stores the target and the flag, then refreshes the track.
    void SetAudioTrackTarget(uint16_t track, bool enabled, AudioSource* source);
    // The track has a target that exists.
    bool HasAudioTrackTarget(uint16_t track) const;
    // The owner's flag; false beyond the table. Any thread.
    bool IsAudioTrackEnabled(uint16_t track) const;
    // True with nothing done for an empty layout, true without a provider when the source is
    // gone; else whether the source gave a provider.
    bool CreateAudioTrackProvider(uint16_t track, uint16_t channels, uint32_t rate);
    // The ring's free room in sample frames; 0 without a usable provider.
    uint32_t GetAudioTrackFreeFrames(uint16_t track) const;
    // The start of the update: the targets' activity, detached providers freed, then the
    // drift correction.
    void UpdateAudioTargets();
    // Every enabled track's samples of the frame (none: the decode step's) into its ring.
    void DeliverAudio(const VideoMediaFrame* frame);
    // Whole frames into the track's ring; false when the track cannot take them.
    bool PushAudioSamples(uint16_t track, const float* samples, uint32_t frames);
    // A seek: what the rings hold counts as handled, so the reader drops it.
    void NotifyAudioSeek();
    // The providers given back to their sources (or freed when the source let go of them).
    void ReleaseAudioProviders();
    size_t GetAudioTrackTableSize() const { return m_AudioTracks.size(); }
    const VideoPlaybackAudioTrack* GetAudioTrackEntry(uint16_t track) const
    {
        return track < m_AudioTracks.size() ? &m_AudioTracks[track] : nullptr;
    }

    // Seeks towards the time source when the clock drifts more than 5 frames from it.
    void SyncToTimeSource();
    double GetResyncGain() const { return m_ResyncGain; }

protected:
    dynamic_array<VideoPlaybackAudioTrack> m_AudioTracks{kMemVideo};
    // Guards the table's shape and flags against the worker's reads.
    mutable Mutex m_AudioTracksLock;

private:
    void ReleaseAudioProvider(VideoPlaybackAudioTrack& entry);

    static void OnSeekComplete(void* userData);
    static void ResyncComplete(void* userData);

    double m_ResyncGain = 0.5;
    VideoPlaybackResyncFunction m_ResyncCallback = nullptr;
    void* m_ResyncUserData = nullptr;
    VideoPlaybackCallbackFunction m_SeekCallback = nullptr;
    void* m_SeekUserData = nullptr;
};
} // namespace morix
