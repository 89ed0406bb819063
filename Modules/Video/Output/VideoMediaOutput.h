#pragma once
// A playing clip's frame output: decoded frames wait in it until the playback picks the one for
// the presentation time and presents it into the player's texture. VideoOutputPlayback is the
// handful of playback queries an output asks; the playback engine implements it.
//
// DecodeNext runs on a video worker; acquiring, presenting, stepping and texture creation on
// the main thread. Each output guards its own queue.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"

namespace morix
{
class Texture;
class VideoMedia;
struct VideoMediaFrame;

class VideoOutputPlayback
{
public:
    virtual ~VideoOutputPlayback() = default;
    virtual double GetDuration() const = 0;
    virtual double GetFrameRate() const = 0;
    virtual float GetPlaybackSpeed() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual bool IsLooping() const = 0;
    virtual bool IsPlaying() const = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual bool IsAudioTrackEnabled(uint16_t track) const = 0;
    // Moves the stream to the time while the presentation clock keeps running.
    virtual void SeekToTimeKeepClock(double seconds) = 0;
};

class VideoMediaOutput
{
public:
    virtual ~VideoMediaOutput() = default;
    virtual void Flush() {}
    virtual bool HasFreeFrame() const = 0;
    virtual bool IsReady() const = 0;
    virtual bool IsReadyToPresent() const { return IsReady(); }
    virtual int32_t GetDecodedFrameCount() const = 0;
    virtual bool AcquireFrame(VideoOutputPlayback& playback, VideoMediaFrame*& frame, double time) = 0;
    // The frame's samples of the track, or null; room is the ring's free sample frames.
    virtual const dynamic_array<float>* GetFrameAudio(const VideoMediaFrame* frame, uint16_t track, uint32_t room) const = 0;
    // Whether the decode step hands samples over (an output whose media presents frames
    // itself); otherwise they come only with an acquired frame. One producer per ring.
    virtual bool HandsAudioAtDecode() const { return false; }
    // For an output with a queue (true): the ready frames whose samples were not handed on yet,
    // oldest first, each marked handed on. Their sound goes to the rings as soon as they are
    // queued behind the presented frame, or skipped before it, so the sound neither runs dry
    // between two presentations nor loses a skipped frame's samples. False: only the acquired
    // frame carries its samples.
    virtual bool TakeFramesForAudio(dynamic_array<const VideoMediaFrame*>& frames)
    {
        frames.clear();
        return false;
    }
    virtual bool PresentFrame(Texture* target, VideoMediaFrame* frame, VideoOutputPlayback& playback, bool rewindRequested, int64_t& index,
                              double time) = 0;
    virtual bool IsBuffered() const = 0;
    virtual bool PeekNextFrameTime(double& time) const = 0;
    virtual void Step(VideoOutputPlayback& playback, double time, double limit) = 0;
    virtual bool DecodeNext(VideoOutputPlayback& playback, int64_t& index) = 0;
    virtual int32_t GetError() const { return m_Error; }
    virtual void CreateTextures() {}
    virtual void Close() {}
    virtual VideoMedia* GetMedia() const = 0;

protected:
    int32_t m_Error = 0;
};
} // namespace morix
