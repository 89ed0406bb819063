#pragma once
// The WebM media source: libwebm's mkvparser over a byte reader (file, data-file range or
// download), one VP8 video track (with an alpha stream in the blocks' additional data when the
// file carries one) and any number of Vorbis audio tracks, each decoded as its blocks are met.
//
// Sound behaviours beyond the plain rules: a frame-rate measurement with fewer than two
// timestamped frames gives 30 fps; a frame count whose product overflows is refused with the
// segment-load message; frames and block additions longer than the file, or of length 0, end
// the read with an error; a Vorbis track's codec private data is read by full Xiph lacing.
//
// One thread at a time (see VideoMedia.h).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/String.h"
#include "Modules/Video/Media/VideoMedia.h"
#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Media/WebM/WebMVideoDecoder.h"

namespace mkvparser
{
class Segment;
class Cluster;
class BlockEntry;
} // namespace mkvparser

namespace morix
{
class VideoMediaMkvReader;
struct WebMAudioTrack;

struct WebMDemuxState
{
    VideoMediaMkvReader* reader = nullptr;
    // One entry per audio track of the file, null for a track that cannot be decoded.
    dynamic_array<WebMAudioTrack*> audioTracks{kMemVideo};
    mkvparser::Segment* segment = nullptr;
    const mkvparser::Cluster* cluster = nullptr;
    const mkvparser::BlockEntry* entry = nullptr;
    int32_t frameInBlock = 0;
    int64_t videoTrackNumber = 0;
    int64_t lastTimestamp = 0;
};

class VideoMediaWebM final : public VideoMedia
{
public:
    VideoMediaWebM();
    ~VideoMediaWebM() override;

    const VideoMediaDescription& GetDescription() const override { return m_Description; }
    void SetAudioTrackEnabled(uint16_t track, bool enabled) override;
    bool TakeAudioSamples(uint16_t track, dynamic_array<float>& samples) override;
    bool SeekToFrame(int64_t frame) override;
    double GetDuration() const override;
    int64_t GetFrameCount() const override { return m_FrameCount; }
    const String& GetPath() const override { return m_Path; }
    bool OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const VideoMediaDescription* request) override;
    bool Close() override;
    bool DecodeNextFrameRGBA(ImageBuffer* rgba, VideoFrameInfo* info) override;
    bool DecodeNextFramePlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info) override;
    bool SkipFrames(int64_t count) override;
    bool Rewind() override;

    bool IsOpen() const { return m_Open; }
    bool HasAlphaDecoder() const { return m_Decoder.HasAlphaDecoder(); }
    void GetOutputSize(uint32_t& width, uint32_t& height) const
    {
        width = m_OutputWidth;
        height = m_OutputHeight;
    }

    // The next video frame into the frame (and alpha) buffers, decoding every enabled audio
    // block met before it: 0 with a frame, 1 at the end of the stream, -1 on an error.
    int ReadFrame(dynamic_array<uint8_t>& frame, dynamic_array<uint8_t>& alpha);

private:
    void ReleaseDemuxState();
    bool FailOpen(const char* step);
    void AdvanceFrame();
    // Saves and clears the audio enabled flags; the restore restarts the tracks it enables.
    void DisableAudio(dynamic_array<uint8_t>& saved);
    void RestoreAudio(const dynamic_array<uint8_t>& saved);
    void MeasureFrameRate();

    int64_t m_NextFrameIndex = -1;
    double m_NextFrameTime = -1.0;
    int64_t m_FrameCount = -1;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    VideoMediaDescriptionWebM m_Description;
    char m_Mode = 0;
    bool m_Open = false;
    bool m_HasAlphaStream = false;
    String m_Path{kMemVideo};
    WebMVideoDecoder m_Decoder;
    double m_FrameRateEstimate = 0.0;
    uint32_t m_CodedWidth = 0;
    uint32_t m_CodedHeight = 0;
    WebMDemuxState m_Demux;
    dynamic_array<uint8_t> m_FrameData{kMemVideo};
    dynamic_array<uint8_t> m_AlphaData{kMemDynamicArray};
};
} // namespace morix
