// The WebM source's frame reading, decoding and positioning: one video frame per read, with
// every enabled audio block met before it decoded on the way.
#include <vorbis/codec.h>

#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"
#include "Modules/Video/Media/VideoMediaByteReaders.h"
#include "Modules/Video/Media/WebM/MkvParserInterface.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"
#include "Modules/Video/Media/WebM/WebMAudioTrack.h"
#include "Modules/Video/Media/WebM/WebMElementScan.h"

namespace morix
{
namespace
{
// A frame's bytes into the buffer: false for a length of 0, one past the source's size, or a
// failed read.
bool ReadBlockFrame(const mkvparser::Block::Frame& frame, VideoMediaMkvReader& reader, dynamic_array<uint8_t>& buffer)
{
    long long total = 0;
    // The length is compared with total before it is subtracted from it, so total - len cannot go
    // negative and pos + len is never formed, which could overflow. With a total of 1000 and a
    // length of 200, the last position allowed is 800.
    if (frame.len <= 0 || frame.pos < 0 || reader.Length(&total, nullptr) != 0 || frame.len > total || frame.pos > total - frame.len)
        return false;
    buffer.resize_uninitialized(static_cast<size_t>(frame.len));
    if (buffer.size() != static_cast<size_t>(frame.len))
        return false;
    return frame.Read(&reader, buffer.data()) == 0;
}

// Each frame of the block is one Vorbis packet, and its samples are appended to what the track
// already holds. A packet that fails drops the rest of the block, while the samples of the packets
// before it stay.
void DecodeAudioBlock(WebMAudioTrack& track, const mkvparser::Block& block, VideoMediaMkvReader& reader)
{
    const int frames = block.GetFrameCount();
    for (int j = 0; j < frames; ++j)
    {
        if (!ReadBlockFrame(block.GetFrame(j), reader, track.blockData))
            return;
        ogg_packet packet = {};
        packet.packet = track.blockData.data();
        packet.bytes = static_cast<long>(track.blockData.size());
        // Counted before use, and counted even when the decoder then refuses the packet.
        packet.packetno = ++track.packetCounter;
        // The first call decodes the packet into the block, the second overlaps that block into
        // the running synthesis, so they must come in this order.
        if (vorbis_synthesis(&track.block, &packet) != 0 || vorbis_synthesis_blockin(&track.dsp, &track.block) != 0)
            return;
        float** pcm = nullptr;
        // Can be 0 without an error: Vorbis overlaps neighbouring blocks, so the first packet
        // after a start only primes the synthesis.
        const int available = vorbis_synthesis_pcmout(&track.dsp, &pcm);
        if (available > 0)
        {
            // libvorbis hands out one array per channel, and the loop interleaves them. With two
            // channels, sample 3 of channel 1 lands at start + 3 * 2 + 1, which is start + 7.
            const int channels = track.info.channels;
            const size_t start = track.samples.size();
            track.samples.resize_uninitialized(start + static_cast<size_t>(available) * static_cast<size_t>(channels));
            for (int i = 0; i < available; ++i)
                for (int c = 0; c < channels; ++c)
                    track.samples[start + static_cast<size_t>(i) * channels + c] = pcm[c][i];
        }
        // Tells libvorbis the samples were consumed; without this the next pcmout would return
        // them again.
        if (vorbis_synthesis_read(&track.dsp, available > 0 ? available : 0) != 0)
            return;
    }
}
} // namespace

// Returns 0 with a frame, 1 at the end of the stream and -1 on failure. The position is kept in
// m_Demux as cluster, entry and frame within the block, so a call resumes where the last one
// stopped. After finding its frame the loop runs on until the next video frame, so the audio
// stored between the two is decoded in the same call.
int VideoMediaWebM::ReadFrame(dynamic_array<uint8_t>& frame, dynamic_array<uint8_t>& alpha)
{
    frame.resize(0);
    alpha.resize(0);
    if (m_Demux.segment == nullptr || m_Demux.reader == nullptr || m_Demux.cluster == nullptr)
        return -1;
    bool haveFrame = false;
    for (;;)
    {
        const mkvparser::Block* block = m_Demux.entry != nullptr && !m_Demux.entry->EOS() ? m_Demux.entry->GetBlock() : nullptr;
        while (block != nullptr && m_Demux.frameInBlock < block->GetFrameCount())
        {
            // A block of another track is handled whole: its enabled audio track decodes all of
            // its frames, a disabled or unknown track is passed over, and the break moves on to
            // the next entry.
            if (block->GetTrackNumber() != m_Demux.videoTrackNumber)
            {
                for (WebMAudioTrack* track : m_Demux.audioTracks)
                    if (track != nullptr && track->number == block->GetTrackNumber())
                    {
                        if (track->enabled)
                            DecodeAudioBlock(*track, *block, *m_Demux.reader);
                        break;
                    }
                break;
            }
            // The next video frame waits for the next call.
            if (haveFrame)
                return 0;
            // The index advances before the read, so a frame that cannot be read is not tried
            // again by the next call.
            const mkvparser::Block::Frame& data = block->GetFrame(m_Demux.frameInBlock++);
            m_Demux.lastTimestamp = block->GetTime(m_Demux.entry->GetCluster());
            if (!ReadBlockFrame(data, *m_Demux.reader, frame))
                return -1;
            // The alpha picture rides in the group's block addition.
            if (m_Demux.entry->GetKind() == mkvparser::BlockEntry::kBlockGroup && WebMReadBlockAddition(*m_Demux.reader, *block, alpha) < 0)
                return -1;
            haveFrame = true;
        }
        // Moving on to the next entry, or the next cluster.
        m_Demux.frameInBlock = 0;
        // A frame found just before the end is still delivered as 0. The cluster stays at the end,
        // so the following calls give 1.
        if (m_Demux.cluster->EOS())
            return haveFrame ? 0 : 1;
        // Clearing the entry makes the lookup below ask the new cluster for its first entry
        // instead of the one after an entry of the old cluster.
        if (m_Demux.entry != nullptr && m_Demux.entry->EOS())
        {
            m_Demux.cluster = m_Demux.segment->GetNext(m_Demux.cluster);
            m_Demux.entry = nullptr;
        }
        if (m_Demux.cluster == nullptr)
            return -1;
        // Goes round again so that the end test above returns the result.
        if (m_Demux.cluster->EOS())
            continue;
        const mkvparser::BlockEntry* next = nullptr;
        const long status = m_Demux.entry != nullptr ? m_Demux.cluster->GetNext(m_Demux.entry, next) : m_Demux.cluster->GetFirst(next);
        if (status < 0)
            return -1;
        m_Demux.entry = next;
        // No further entry in this cluster. The entry is now null, so the next round starts with
        // the following cluster's first one.
        if (next == nullptr)
        {
            m_Demux.cluster = m_Demux.segment->GetNext(m_Demux.cluster);
            if (m_Demux.cluster == nullptr)
                return -1;
        }
    }
}

void VideoMediaWebM::AdvanceFrame()
{
    // The time is stepped from the frame rate, not taken from the block's timestamp: at 25 frames
    // a second each call adds 0.04. Seeking and rewinding set both values afresh.
    ++m_NextFrameIndex;
    m_NextFrameTime += 1.0 / static_cast<double>(m_Description.GetFrameRate());
}

bool VideoMediaWebM::DecodeNextFramePlanes(ImageBuffer* y, ImageBuffer* u, ImageBuffer* v, VideoFrameInfo* info)
{
    // The end of the stream fails here just as a read error does, and the index and time stay put.
    // DecodeNextFrameRGBA instead succeeds at the end.
    if (!m_Open || ReadFrame(m_FrameData, m_AlphaData) != 0)
        return false;
    if (!m_Decoder.DecodePlanes(m_FrameData.data(), m_FrameData.size(), m_AlphaData.data(), m_AlphaData.size(), y, u, v))
        return false;
    // Filled in before AdvanceFrame, so it describes the frame just decoded and not the next one.
    if (info != nullptr)
        *info = {m_NextFrameIndex, m_NextFrameTime};
    AdvanceFrame();
    return true;
}

bool VideoMediaWebM::DecodeNextFrameRGBA(ImageBuffer* rgba, VideoFrameInfo* info)
{
    if (rgba == nullptr || !m_Open)
        return false;
    const int read = ReadFrame(m_FrameData, m_AlphaData);
    if (read < 0)
        return false;
    if (read == 0 && !m_Decoder.DecodeRGBA(m_FrameData.data(), m_FrameData.size(), m_AlphaData.data(), m_AlphaData.size(),
                                           m_Description.GetAlphaLayout(), *rgba))
        return false;
    // At the end of the stream the frames keep coming, the image left as it was.
    if (info != nullptr)
        *info = {m_NextFrameIndex, m_NextFrameTime};
    AdvanceFrame();
    return true;
}

bool VideoMediaWebM::SkipFrames(int64_t count)
{
    // Skipping nothing succeeds even when no clip is open.
    if (count == 0)
        return true;
    if (!m_Open || count < 0)
        return false;
    dynamic_array<uint8_t> saved(kMemVideo);
    DisableAudio(saved);
    bool ok = true;
    for (int64_t i = 0; i < count; ++i)
    {
        const int read = ReadFrame(m_FrameData, m_AlphaData);
        if (read < 0)
        {
            // Breaks instead of returning, so that RestoreAudio still runs with the saved state.
            ok = false;
            break;
        }
        // The pictures are decoded although nobody sees them, because later VP8 frames are
        // predicted from earlier ones. The result is ignored, so a refused frame does not end the
        // skip. At the end of the stream (1) nothing is decoded but the frame still counts.
        if (read == 0)
            m_Decoder.DecodePlanes(m_FrameData.data(), m_FrameData.size(), m_AlphaData.data(), m_AlphaData.size(), nullptr, nullptr,
                                   nullptr);
        AdvanceFrame();
    }
    RestoreAudio(saved);
    return ok;
}

// Jumps to a key frame listed in the cues, then decodes forward so the next read yields the wanted
// frame. Asking for the frame that is already next changes nothing.
bool VideoMediaWebM::SeekToFrame(int64_t frame)
{
    if (!m_Open || frame < 0 || frame >= m_FrameCount)
        return false;
    if (frame == m_NextFrameIndex)
        return true;
    const mkvparser::Cues* cues = m_Demux.segment->GetCues();
    if (cues == nullptr)
        return false;
    // Cue and block times are in nanoseconds, so a frame at 2.0 seconds becomes 2000000000.
    const long long target = static_cast<long long>(FrameToTime(frame) * 1e9);
    // Cue points are parsed on demand, and only until the last one loaded reaches the target.
    while (!cues->DoneParsing())
    {
        cues->LoadCuePoint();
        const mkvparser::CuePoint* last = cues->GetLast();
        if (last != nullptr && last->GetTime(m_Demux.segment) >= target)
            break;
    }
    const mkvparser::Tracks* tracks = m_Demux.segment->GetTracks();
    const mkvparser::Track* video = nullptr;
    const unsigned long trackCount = tracks != nullptr ? tracks->GetTracksCount() : 0;
    for (unsigned long i = 0; i < trackCount && video == nullptr; ++i)
        if (const mkvparser::Track* track = tracks->GetTrackByIndex(i); track != nullptr && track->GetType() == mkvparser::Track::kVideo)
            video = track;
    const mkvparser::CuePoint* point = nullptr;
    const mkvparser::CuePoint::TrackPosition* position = nullptr;
    if (video == nullptr || !cues->Find(target, video, point, position) || point == nullptr || position == nullptr)
        return false;
    const mkvparser::BlockEntry* entry = cues->GetBlock(point, position);
    // The last check before the position changes: a seek refused up to here leaves the cluster,
    // entry and frame number as they were.
    if (entry == nullptr || entry->EOS() || entry->GetBlock() == nullptr)
        return false;
    const mkvparser::Cluster* cluster = entry->GetCluster();
    const long long keyTime = entry->GetBlock()->GetTime(cluster);
    dynamic_array<uint8_t> saved(kMemVideo);
    DisableAudio(saved);
    m_Demux.cluster = cluster;
    m_Demux.entry = entry;
    m_Demux.frameInBlock = 0;
    // The decoder state from the key frame up to the frame before the target.
    const int64_t frames = TimeToFrame(static_cast<double>(target - keyTime) / 1e9);
    for (int64_t i = 0; i < frames; ++i)
    {
        const int read = ReadFrame(m_FrameData, m_AlphaData);
        if (read < 0)
            break;
        if (read == 0)
            m_Decoder.DecodePlanes(m_FrameData.data(), m_FrameData.size(), m_AlphaData.data(), m_AlphaData.size(), nullptr, nullptr,
                                   nullptr);
    }
    // Set outright from the target, as the loop above does not call AdvanceFrame.
    m_NextFrameTime = FrameToTime(frame);
    m_NextFrameIndex = frame;
    RestoreAudio(saved);
    return true;
}

bool VideoMediaWebM::Rewind()
{
    if (!m_Open)
        return false;
    const mkvparser::Tracks* tracks = m_Demux.segment->GetTracks();
    const unsigned long trackCount = tracks != nullptr ? tracks->GetTracksCount() : 0;
    for (unsigned long i = 0; i < trackCount; ++i)
    {
        const mkvparser::Track* track = tracks->GetTrackByIndex(i);
        if (track == nullptr || track->GetType() != mkvparser::Track::kVideo)
            continue;
        // The track's first key frame is where a seek to time 0 lands in every sound file. The
        // library's seek searches the clusters when the first block's time is below 0 (a damaged
        // file) and aborts on a cluster it cannot parse, so it is not called.
        const mkvparser::BlockEntry* entry = nullptr;
        // Looked up before anything is changed, so a failed rewind leaves the position alone.
        if (track->GetFirst(entry) < 0 || entry == nullptr)
            return false;
        m_Demux.cluster = entry->GetCluster();
        m_Demux.entry = entry;
        m_Demux.frameInBlock = 0;
        m_NextFrameTime = 0.0;
        m_NextFrameIndex = 0;
        // Every audio track restarts, enabled or not: samples and overlap left from the old
        // position do not belong before the first ones.
        for (WebMAudioTrack* audio : m_Demux.audioTracks)
            if (audio != nullptr)
                RestartWebMAudioTrack(*audio);
        return true;
    }
    // Reached when the clip has no video track to rewind to.
    return false;
}
} // namespace morix
