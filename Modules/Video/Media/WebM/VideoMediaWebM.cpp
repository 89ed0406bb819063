/*
 * Opens a WebM clip through mkvparser, picks its first video track, gives each usable Vorbis track
 * a decoder and fills in the clip's description. OpenRange closes the previous clip, then builds
 * m_Demux step by step, since the tracks, clusters and entries all hang off the segment, and the
 * segment reads through the reader. A failed step frees what was built so far. When the stated
 * frame rate is unusable, opening reads real frames to measure it and then puts the read position
 * back to the first cluster.
 */
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"

#include <vorbis/codec.h>

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/StringUtilities.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"
#include "Modules/Video/Media/WebM/MkvParserInterface.h"
#include "Modules/Video/Media/WebM/VorbisCodecPrivate.h"
#include "Modules/Video/Media/WebM/WebMAudioTrack.h"
#include "Modules/Video/Media/WebM/WebMElementScan.h"

namespace morix
{
namespace
{
// A stated rate above this is not believed; MeasureFrameRate replaces it.
constexpr double kMaximumFrameRate = 120.0;
// Upper bound on the frames read; the probe ends sooner once its timestamps span a second.
constexpr int kFrameRateProbeFrames = 50;
// A clip whose rate cannot be measured plays at this rate.
constexpr double kFallbackFrameRate = 30.0;

// The codec ID for messages: a leading prefix removed when something follows it.
const char* CodecName(const char* codec, const char* prefix)
{
    if (codec == nullptr)
        return "";
    const size_t length = std::strlen(prefix);
    // "V_VP9" with prefix "V_" gives "VP9", while a bare "V_" is returned whole so that the
    // message still shows something.
    return std::strncmp(codec, prefix, length) == 0 && codec[length] != 0 ? codec + length : codec;
}

// Returns a track ready to decode, or null. Each libvorbis stage sets its own flag once it is
// done, so on failure DestroyWebMAudioTrack clears just the stages that were reached.
WebMAudioTrack* MakeAudioTrack(const mkvparser::Track& track)
{
    auto* audio = MORIX_NEW(WebMAudioTrack, kMemVideo);
    if (audio == nullptr)
        return nullptr;
    audio->number = track.GetNumber();
    if (const char* language = track.GetLanguage())
        audio->language = language;
    vorbis_info_init(&audio->info);
    vorbis_comment_init(&audio->comment);
    audio->infoInitialised = true;
    unsigned long privateSize = 0;
    const unsigned char* privateData = track.GetCodecPrivate(privateSize);
    VorbisHeaderPackets packets;
    if (SplitVorbisCodecPrivate(privateData, privateSize, packets) && AcceptVorbisHeaders(packets, audio->info, audio->comment) &&
        vorbis_synthesis_init(&audio->dsp, &audio->info) == 0)
    {
        audio->dspInitialised = true;
        if (vorbis_block_init(&audio->dsp, &audio->block) == 0)
        {
            audio->blockInitialised = true;
            audio->ready = true;
            // The three header packets were numbered 0 to 2 in AcceptVorbisHeaders.
            audio->packetCounter = 3;
            return audio;
        }
    }
    DestroyWebMAudioTrack(audio);
    return nullptr;
}
} // namespace

// Drops both the decoder's overlap from earlier packets and the samples not yet taken, so that
// sound from the old position does not run into the new one.
void RestartWebMAudioTrack(WebMAudioTrack& track)
{
    if (track.dspInitialised)
        vorbis_synthesis_restart(&track.dsp);
    track.samples.resize(0);
}

void DestroyWebMAudioTrack(WebMAudioTrack* track)
{
    if (track == nullptr)
        return;
    // Teardown runs in reverse order of setup: the block refers to the dsp state and the dsp state
    // to the info, so the info has to be cleared last.
    if (track->blockInitialised)
        vorbis_block_clear(&track->block);
    if (track->dspInitialised)
        vorbis_dsp_clear(&track->dsp);
    if (track->infoInitialised)
    {
        vorbis_comment_clear(&track->comment);
        vorbis_info_clear(&track->info);
    }
    MORIX_DELETE(track, kMemVideo);
}

VideoMediaWebM::VideoMediaWebM() = default;

VideoMediaWebM::~VideoMediaWebM() { Close(); }

void VideoMediaWebM::ReleaseDemuxState()
{
    // Entries may be null for undecodable tracks; DestroyWebMAudioTrack accepts that.
    for (WebMAudioTrack* track : m_Demux.audioTracks)
        DestroyWebMAudioTrack(track);
    m_Demux.audioTracks.ReleaseStorage();
    if (m_Demux.segment != nullptr)
    {
        // Freed as the library allocated it (unsized: its size is the library's).
        m_Demux.segment->~Segment();
        ::operator delete(m_Demux.segment);
    }
    MORIX_DELETE(m_Demux.reader, kMemVideo);
    m_Demux.reader = nullptr;
    m_Demux.segment = nullptr;
    // The cluster and entry belonged to the segment and would dangle now that it is gone.
    m_Demux.cluster = nullptr;
    m_Demux.entry = nullptr;
    m_Demux.frameInBlock = 0;
    m_Demux.videoTrackNumber = 0;
    m_Demux.lastTimestamp = 0;
}

// Logs the step, frees the demux state and returns false, so callers can return its result
// directly. It does not touch m_Decoder: a caller that has already initialised the decoder must
// release it first.
bool VideoMediaWebM::FailOpen(const char* step)
{
    MORIX_LOG_ERROR("Error: Unable to read movie header for %s\n\nmkvparser::%s() failed", m_Path.c_str(), step);
    ReleaseDemuxState();
    return false;
}

bool VideoMediaWebM::Close()
{
    if (!m_Open)
    {
        ReleaseDemuxState();
        return true;
    }
    m_Decoder.Release();
    ReleaseDemuxState();
    m_Description.CopyFrom(VideoMediaDescription());
    m_Open = false;
    // From here on the members go back to the values of a source that was never opened.
    m_Mode = 0;
    m_FrameCount = -1;
    m_NextFrameIndex = -1;
    m_NextFrameTime = -1.0;
    return true;
}

// Derived from the frame count and rate, not from the file's stated duration: 300 frames at 30 fps
// give 10 seconds. A rate of zero gives 0 instead of a division by zero.
double VideoMediaWebM::GetDuration() const
{
    const float rate = m_Description.GetFrameRate();
    return rate > 0.0f ? static_cast<double>(m_FrameCount) / static_cast<double>(rate) : 0.0;
}

bool VideoMediaWebM::OpenRange(const char* path, uint64_t offset, uint64_t size, char mode, const VideoMediaDescription* request)
{
    // Checked before Close, so a refused call leaves the current clip open.
    if (mode != 'r' || path == nullptr)
        return false;
    Close();
    // 1. A "file://" prefix goes; the rest names the clip in every message.
    if (CompareIgnoreCaseN(path, "file://", 7) == 0)
        path += 7;
    m_Path = path;
    // 2. The reader's own open result shows in the header parse.
    m_Demux.reader = MORIX_NEW(VideoMediaMkvReader, kMemVideo);
    if (m_Demux.reader == nullptr)
        return FailOpen("EBMLHeader::Parse");
    m_Demux.reader->OpenSource(m_Path.c_str(), offset, size);
    // 3, 4. Header, segment, load.
    long long position = 0;
    {
        mkvparser::EBMLHeader header;
        // A positive result, meaning more bytes are needed, is a failure here just like a negative
        // one. On success position is past the header, where the segment search begins.
        if (header.Parse(m_Demux.reader, position) != 0)
            return FailOpen("EBMLHeader::Parse");
    }
    if (mkvparser::Segment::CreateInstance(m_Demux.reader, position, m_Demux.segment) != 0 || m_Demux.segment == nullptr)
        return FailOpen("Segment::CreateInstance");
    // Only negative results fail; clusters still pending are picked up by the LoadCluster loop
    // further down.
    if (m_Demux.segment->Load() < 0)
        return FailOpen("Segment::Load");
    // 5. The first video track; every audio track in order.
    const mkvparser::Tracks* tracks = m_Demux.segment->GetTracks();
    const mkvparser::VideoTrack* video = nullptr;
    // Audio tracks are only collected here; their decoders are made after the video track has
    // passed its checks.
    dynamic_array<const mkvparser::Track*> audio(kMemVideo);
    const unsigned long trackCount = tracks != nullptr ? tracks->GetTracksCount() : 0;
    for (unsigned long i = 0; i < trackCount; ++i)
    {
        const mkvparser::Track* track = tracks->GetTrackByIndex(i);
        if (track == nullptr)
            continue;
        if (track->GetType() == mkvparser::Track::kVideo && video == nullptr)
        {
            video = static_cast<const mkvparser::VideoTrack*>(track);
            m_Demux.videoTrackNumber = track->GetNumber();
            // The track's own rate comes first, then its default frame duration: 40,000,000 ns
            // gives 25 fps. If neither is present the estimate stays 0 and is measured later.
            m_FrameRateEstimate = video->GetFrameRate();
            if (m_FrameRateEstimate == 0.0 && track->GetDefaultDuration() > 0)
                m_FrameRateEstimate = 1e9 / static_cast<double>(track->GetDefaultDuration());
        }
        else if (track->GetType() == mkvparser::Track::kAudio)
            audio.push_back(track);
    }
    // 6, 7. A VP8 video track.
    if (video == nullptr)
    {
        MORIX_LOG_ERROR("Error: No video tracks were found in %s", m_Path.c_str());
        ReleaseDemuxState();
        return false;
    }
    const char* codec = video->GetCodecId();
    if (codec == nullptr || std::strncmp(codec, "V_VP8", 5) != 0)
    {
        MORIX_LOG_ERROR("Error: Unsupported video codec '%s' found in %s", CodecName(codec, "V_"), m_Path.c_str());
        ReleaseDemuxState();
        return false;
    }
    const long long codedWidth = video->GetWidth();
    const long long codedHeight = video->GetHeight();
    // The limits keep the casts to 32 bits below exact and the frame sizes bounded.
    if (codedWidth <= 0 || codedHeight <= 0 || codedWidth > 16384 || codedHeight > 16384)
        return FailOpen("Segment::Load");
    m_CodedWidth = static_cast<uint32_t>(codedWidth);
    m_CodedHeight = static_cast<uint32_t>(codedHeight);
    const long long displayWidth = video->GetDisplayWidth();
    const long long displayHeight = video->GetDisplayHeight();
    // The installed parser reads no alpha mode: the track's headers are walked for it.
    m_HasAlphaStream = WebMReadTrackAlphaMode(*m_Demux.reader, video->GetNumber()) != 0;
    const mkvparser::SegmentInfo* info = m_Demux.segment->GetInfo();
    // An unknown duration becomes -1, which ends as a frame count of 0: at 25 fps, 25 *
    // (20,000,000 - 1) is still below one billion.
    const long long durationNs = info != nullptr && info->GetDuration() >= 0 ? info->GetDuration() : -1;
    // 8. Audio tracks: Vorbis ones get a decoder, the others a null entry.
    for (size_t j = 0; j < audio.size(); ++j)
    {
        const char* audioCodec = audio[j]->GetCodecId();
        WebMAudioTrack* track = nullptr;
        if (audioCodec != nullptr && std::strncmp(audioCodec, "A_VORBIS", 8) == 0)
            track = MakeAudioTrack(*audio[j]);
        else
            MORIX_LOG_ERROR("Error: Unsupported codec '%s' found in audio track %i of %s", CodecName(audioCodec, "A_"), static_cast<int>(j),
                            m_Path.c_str());
        if (track != nullptr)
        {
            const auto* audioTrack = static_cast<const mkvparser::AudioTrack*>(audio[j]);
            track->channels = static_cast<uint16_t>(audioTrack->GetChannels());
            track->sampleRate = static_cast<uint32_t>(audioTrack->GetSamplingRate());
        }
        // Null entries are stored too, so that an index here stays the track's position among the
        // file's audio tracks, as SetAudioTrackEnabled and TakeAudioSamples expect.
        m_Demux.audioTracks.push_back(track);
    }
    // 9, 10. From the first cluster; a rate outside (0, 120] is measured.
    m_Demux.cluster = m_Demux.segment->GetFirst();
    // Written as a negated range so that a NaN rate is measured as well.
    if (!(m_FrameRateEstimate > 0.0 && m_FrameRateEstimate <= kMaximumFrameRate))
        MeasureFrameRate();
    // 11. Decoders.
    if (!m_Decoder.Init(m_HasAlphaStream))
    {
        // Marked open so that Close takes its full path and releases the decoder along with the
        // demux state.
        m_Open = true;
        Close();
        return false;
    }
    // 12. Output size: a split-alpha request on a file without an alpha stream halves the width.
    const bool alphaExpected = request != nullptr && request->HasAlpha();
    const bool split = alphaExpected && request->GetSplitAlpha() == 1;
    m_OutputWidth = m_CodedWidth;
    m_OutputHeight = m_CodedHeight;
    if (split && !m_HasAlphaStream)
        m_OutputWidth /= 2;
    // 13. Frame count from the whole part of the rate; a product past 64 bits is a damaged file.
    const int64_t wholeRate = static_cast<int64_t>(m_FrameRateEstimate);
    // Half a frame's time is added so that the division below rounds to the nearest frame. For
    // 9.99 s at 25 fps, 25 * (9,990,000,000 + 20,000,000) / 1,000,000,000 gives 250, where plain
    // truncation would give 249.
    const int64_t halfFrame = m_FrameRateEstimate > 0.0 ? static_cast<int64_t>(500000000.0 / m_FrameRateEstimate) : 0;
    int64_t product = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(durationNs), halfFrame, &product) ||
        __builtin_mul_overflow(wholeRate, product, &product))
    {
        m_Decoder.Release();
        return FailOpen("Segment::Load");
    }
    m_FrameCount = product / 1000000000;
    // 14. The description.
    m_Description.SetSize(m_OutputWidth, m_CodedHeight);
    m_Description.SetFrameRate(static_cast<float>(m_FrameRateEstimate));
    // The halved width is doubled again so that the aspect compares like with like: coded and
    // display width 1280 with output 640 give 1, not 2. A coded width of 1 halves to 0, hence the
    // zero check in the next statement.
    const uint32_t aspectWidth = split && !m_HasAlphaStream ? 2 * m_OutputWidth : m_OutputWidth;
    const int32_t aspectX = displayWidth > 0 && aspectWidth > 0 ? static_cast<int32_t>(displayWidth / aspectWidth) : 1;
    const int32_t aspectY = displayHeight > 0 && m_OutputHeight > 0 ? static_cast<int32_t>(displayHeight / m_OutputHeight) : 1;
    m_Description.SetPixelAspect(aspectX, aspectY);
    m_Description.SetFrameCount(m_FrameCount);
    // A split request keeps its own layout; otherwise the layout is 1 with an alpha stream and 0
    // without.
    m_Description.SetAlphaLayout(split ? request->GetAlphaLayout() : (m_HasAlphaStream ? 1 : 0));
    m_Description.SetAudioTrackCount(static_cast<uint16_t>(m_Demux.audioTracks.size()));
    for (uint16_t j = 0; j < m_Demux.audioTracks.size(); ++j)
        if (const WebMAudioTrack* track = m_Demux.audioTracks[j])
        {
            m_Description.SetAudioChannelCount(j, track->channels);
            m_Description.SetAudioSampleRate(j, track->sampleRate);
            m_Description.SetAudioLanguage(j, track->language);
        }
    // 15. Clusters still pending.
    long long clusterPosition = 0;
    long clusterSize = 0;
    while (m_Demux.segment->LoadCluster(clusterPosition, clusterSize) == 0)
    {
    }
    // 16.
    m_Mode = 'r';
    m_Open = true;
    m_NextFrameIndex = 0;
    m_NextFrameTime = 0.0;
    return true;
}

void VideoMediaWebM::DisableAudio(dynamic_array<uint8_t>& saved)
{
    // One flag per track, by index, with 0 for null entries. ReadFrame decodes the audio of
    // enabled tracks it passes, so clearing the flags lets video be read ahead without producing
    // sound.
    saved.resize(m_Demux.audioTracks.size());
    for (size_t i = 0; i < m_Demux.audioTracks.size(); ++i)
    {
        WebMAudioTrack* track = m_Demux.audioTracks[i];
        saved[i] = track != nullptr && track->enabled ? 1 : 0;
        if (track != nullptr)
            track->enabled = false;
    }
}

void VideoMediaWebM::RestoreAudio(const dynamic_array<uint8_t>& saved)
{
    for (size_t i = 0; i < m_Demux.audioTracks.size() && i < saved.size(); ++i)
        if (WebMAudioTrack* track = m_Demux.audioTracks[i])
        {
            track->enabled = saved[i] != 0;
            if (track->enabled)
                RestartWebMAudioTrack(*track);
        }
}

// Rate is frame intervals over elapsed time. With frames every 40 ms from 0, counting starts at
// the second frame (40 ms) and stops at the 27th (1040 ms): 26 frames make 25 intervals over one
// second, so 25 fps.
void VideoMediaWebM::MeasureFrameRate()
{
    dynamic_array<uint8_t> saved(kMemVideo);
    DisableAudio(saved);
    dynamic_array<uint8_t> frame(kMemVideo), alpha(kMemVideo);
    int read = 0;
    int start = -1;
    int64_t startTime = 0;
    int64_t lastTime = 0;
    int counted = 0;
    while (read < kFrameRateProbeFrames)
    {
        // The end of the stream or a read error just ends the probe; the frames read so far still
        // count.
        if (ReadFrame(frame, alpha) != 0)
            break;
        ++read;
        lastTime = m_Demux.lastTimestamp;
        counted = read;
        // Counting starts at the first nonzero timestamp, so leading frames stamped 0 do not
        // distort the rate.
        if (start < 0 && lastTime != 0)
        {
            start = read - 1;
            startTime = lastTime;
        }
        else if (start >= 0 && lastTime - startTime > 999999999)
            break;
    }
    const int p = start < 0 ? 0 : start;
    const double span = static_cast<double>(lastTime - (start < 0 ? 0 : startTime));
    // One frame is subtracted because n frames enclose n - 1 intervals; the factor 1e9 matches the
    // nanoseconds in span.
    const double frames = static_cast<double>(counted - p) * 1e9 - 1e9;
    // Fewer than two timestamped frames leave no span to measure over.
    m_FrameRateEstimate = span > 0.0 && frames > 0.0 ? frames / span : kFallbackFrameRate;
    // Without this reset playback would begin after the probed frames.
    m_Demux.cluster = m_Demux.segment->GetFirst();
    m_Demux.entry = nullptr;
    m_Demux.frameInBlock = 0;
    m_Demux.lastTimestamp = 0;
    RestoreAudio(saved);
}

// An index out of range or an undecodable track is ignored.
void VideoMediaWebM::SetAudioTrackEnabled(uint16_t track, bool enabled)
{
    if (track < m_Demux.audioTracks.size() && m_Demux.audioTracks[track] != nullptr)
        m_Demux.audioTracks[track]->enabled = enabled;
}

bool VideoMediaWebM::TakeAudioSamples(uint16_t track, dynamic_array<float>& samples)
{
    if (track >= m_Demux.audioTracks.size() || m_Demux.audioTracks[track] == nullptr)
        return false;
    dynamic_array<float>& own = m_Demux.audioTracks[track]->samples;
    // The samples are handed over by swapping buffers. The caller's former contents land in the
    // track and are cleared at once, or they would come back as sound on the next call.
    own.swap(samples);
    own.resize(0);
    return true;
}
} // namespace morix
