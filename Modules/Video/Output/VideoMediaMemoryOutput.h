#pragma once
// The frame output every source of this player uses: a fixed queue of frames decoded ahead on
// the video worker into CPU images (planar YCbCr for the GPU conversion, or RGBA converted while
// decoding), the choice of the frame for a presentation time, the jump ahead when decoding lags
// and the recycling of presented frames.
//
// The queue order is the order frames were last recycled, so ready frames sit in decode order.
// The lock guards that order and each frame's flags; decoding and uploads run outside it, on a
// frame that is in use and so touched by nobody else. Frames and their images are made once at
// construction and reused.

#include "Foundation/Threads/Mutex.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Output/VideoMediaOutput.h"

namespace morix
{
class Texture2D;

struct VideoMediaFrame
{
    ImageBuffer main; // Y in planar mode (2W wide with alpha beside it), else RGBA
    ImageBuffer u;
    ImageBuffer v;
    int64_t index = 0;
    dynamic_array<dynamic_array<float>*> audio{kMemVideo};
    double time = 0.0;
    bool ready = false;
    bool inUse = false;
    bool audioTaken = false; // its samples were handed on (TakeFramesForAudio)

    VideoMediaFrame() = default;
    ~VideoMediaFrame();
    VideoMediaFrame(const VideoMediaFrame&) = delete;
    VideoMediaFrame& operator=(const VideoMediaFrame&) = delete;
};

class VideoMediaMemoryOutput : public VideoMediaOutput
{
public:
    // The largest picture side a queue allocates frames for.
    static constexpr uint32_t kMaxPictureSide = 16384;
    // GetError: the GPU conversion material is missing, or the picture has no frames to hold.
    static constexpr int32_t kErrorNoConversion = 8;

    VideoMediaMemoryOutput(VideoMedia& media, bool planarRequested, int32_t queueSize);
    ~VideoMediaMemoryOutput() override;
    VideoMediaMemoryOutput(const VideoMediaMemoryOutput&) = delete;
    VideoMediaMemoryOutput& operator=(const VideoMediaMemoryOutput&) = delete;

    void Flush() override;
    bool HasFreeFrame() const override;
    bool IsReady() const override;
    int32_t GetDecodedFrameCount() const override;
    bool AcquireFrame(VideoOutputPlayback& playback, VideoMediaFrame*& frame, double time) override;
    const dynamic_array<float>* GetFrameAudio(const VideoMediaFrame* frame, uint16_t track, uint32_t room) const override;
    bool TakeFramesForAudio(dynamic_array<const VideoMediaFrame*>& frames) override;
    bool PresentFrame(Texture* target, VideoMediaFrame* frame, VideoOutputPlayback& playback, bool rewindRequested, int64_t& index,
                      double time) override;
    bool IsBuffered() const override { return true; }
    bool PeekNextFrameTime(double& time) const override;
    void Step(VideoOutputPlayback& playback, double time, double limit) override;
    bool DecodeNext(VideoOutputPlayback& playback, int64_t& index) override;
    // The Y, U and V textures the planar frames upload into (planar mode only); error 8 when the
    // GPU conversion material is missing.
    void CreateTextures() override;
    void Close() override;
    VideoMedia* GetMedia() const override { return m_Media; }

    // The ready frame for time t in a loop of length L: the nearest one at or before t (circular,
    // within half the loop), the earlier on ties; first and last are the oldest and newest ready
    // frames' times (-1 when none).
    VideoMediaFrame* FindFrameForTime(double t, double loopLength, double& first, double& last) const;

    int32_t GetQueueSize() const { return static_cast<int32_t>(m_Queue.size()); }
    bool IsPlanar() const { return m_Planar; }
    bool HasAlpha() const { return m_Alpha; }
    // Plane 0 (Y), 1 (U) or 2 (V); null before CreateTextures or in RGBA mode.
    Texture2D* GetPlaneTexture(int32_t plane) const;

private:
    bool SkipAhead(VideoOutputPlayback& playback, int64_t index, double t) const;
    double Threshold(VideoOutputPlayback& playback, int32_t frames) const;
    void RecycleUpTo(VideoMediaFrame* frame);

    VideoMedia* m_Media;
    dynamic_array<VideoMediaFrame*> m_Queue{kMemVideo};
    mutable Mutex m_Lock;
    bool m_Planar = false;
    bool m_Alpha = false;
    bool m_SeparateChroma = true;
    int32_t m_TextureIDs[3] = {0, 0, 0};
};
} // namespace morix
