#pragma once
// A media source: one instance demuxes and decodes one clip, answers what the clip holds
// (description, frame count and rate, duration, audio tracks) and decodes frames on request,
// as planes or RGBA, skipping, seeking and rewinding by frame. The only source of this player
// is the WebM one (kind 4); CreateVideoMedia makes it and DestroyVideoMedia frees it.
//
// One thread at a time: the video worker driving the source, under its playback's lock. The
// source has no lock; Cancel sets a flag that is never cleared.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/Video/Media/VideoMediaDescription.h"

namespace morix
{
class ImageBuffer;

// What a decode reports: the decoded frame's index and presentation time.
struct VideoFrameInfo
{
    int64_t index = 0;
    double time = 0.0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() = default;

    virtual const VideoMediaDescription& GetDescription() const = 0;
    virtual void SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    // Exchanges the caller's array with the track's decoded samples (interleaved floats) and
    // leaves the track's (the caller's old buffer) empty with its capacity.
    virtual bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) = 0;
    virtual bool SeekToFrame(int64_t frame) = 0;
    bool SeekToTime(double seconds) { return SeekToFrame(TimeToFrame(seconds)); }
    bool DecodeNext(ImageBuffer& rgba) { return DecodeNextFrameRGBA(&rgba, nullptr); }
    bool SeekToFrameAndDecode(int64_t frame, ImageBuffer& rgba) { return SeekToFrame(frame) && DecodeNext(rgba); }

    virtual double GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    int64_t TimeToFrame(double seconds) const { return static_cast<int64_t>(seconds * GetDescription().GetFrameRate() + 0.5); }
    double FrameToTime(int64_t frame) const { return static_cast<double>(frame) / GetDescription().GetFrameRate(); }
    virtual const String& GetPath() const = 0;

    bool Open(const char* path, char mode, const VideoMediaDescription* request) { return OpenRange(path, 0, 0, mode, request); }
    // size 0: to the end. Only mode 'r' opens.
    virtual bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const VideoMediaDescription* request) = 0;
    virtual bool Close() = 0;
    // The playback's open: the second path (its other copy of the clip's path) is not used.
    virtual bool OpenRequest(const char* path, const char* secondPath, uint64_t offset, uint64_t size, char mode,
                             const VideoMediaDescription* request)
    {
        (void)secondPath;
        return OpenRange(path, offset, size, mode, request);
    }
    // The main-thread part of a playback's preparation; nothing to do for a file source.
    virtual bool Prepare(const void* job, uint64_t offset, uint64_t size, const VideoMediaDescription* request)
    {
        (void)job, (void)offset, (void)size, (void)request;
        return true;
    }
    void Shutdown() { Close(); }
    // The end of the stream: planes false, RGBA true with the image left as it was.
    virtual bool DecodeNextFrameRGBA(ImageBuffer* rgba, VideoFrameInfo* info) = 0;
    virtual bool DecodeNextFramePlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info) = 0;
    virtual bool SkipFrames(int64_t count) = 0;
    virtual bool Rewind() = 0;

    void Cancel() { m_Cancelled.store(1, std::memory_order_relaxed); }
    bool IsCancelled() const { return m_Cancelled.load(std::memory_order_relaxed) != 0; }
    bool HasSeparateChromaPlanes() const { return true; }
    bool PresentsFrames() const { return false; }

private:
    std::atomic<uint8_t> m_Cancelled{0};
};

// A new source of the kind (4: WebM) under label "Video"; null for any other kind.
VideoMedia* CreateVideoMedia(VideoMediaKind kind);
void DestroyVideoMedia(VideoMedia* media);
} // namespace morix
