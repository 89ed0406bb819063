/*
 * Encodes a movie described in memory into the bytes of an Ogg file, with a Theora stream, a
 * Vorbis stream or both. The recipe is checked first; then each writer runs its encoder to the end
 * and keeps its finished pages in three groups: first page, remaining headers, data. Only after
 * that are the groups joined, the data pages being merged by the time at which each ends. Any
 * failure prints a reason to standard error and yields an empty result. The colour helpers at the
 * end build flat pictures and compute the RGB value they should show.
 */
#include "Tools/TestSupport/OggMovieWriter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <ogg/ogg.h>
#include <theora/theoraenc.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisenc.h>

namespace morix::test
{
namespace
{
// Fixed serial numbers keep the output the same from run to run.
constexpr int kTheoraSerial = 0x4d6f7631;
// Must differ from the Theora serial: once the pages are interleaved, a reader tells the two
// streams apart by this number.
constexpr int kVorbisSerial = 0x4d6f7632;
constexpr int kAudioChunkFrames = 1024;

// One finished page, header and body together. The end time is filled in by AssignEndTimes, for
// data pages only; header pages keep 0.0 because they are placed by group and not by time.
struct OggPageBytes
{
    std::vector<uint8_t> bytes;
    int64_t granule = -1;
    double endTime = 0.0;
};

// Takes a deep copy, since an ogg_page only points into buffers of its stream that later calls on
// that stream reuse.
void AppendPage(const ogg_page& page, std::vector<OggPageBytes>& pages)
{
    OggPageBytes copy;
    copy.bytes.reserve(static_cast<size_t>(page.header_len + page.body_len));
    copy.bytes.insert(copy.bytes.end(), page.header, page.header + page.header_len);
    copy.bytes.insert(copy.bytes.end(), page.body, page.body + page.body_len);
    copy.granule = ogg_page_granulepos(&page);
    pages.push_back(std::move(copy));
}

// Every page the stream holds, the last one short if need be.
void FlushPages(ogg_stream_state& stream, std::vector<OggPageBytes>& pages)
{
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(page, pages);
}

// Takes just the pages libogg considers full. What remains stays in the stream and shares a page
// with later packets, so a FlushPages must follow at the end or the tail is lost.
void TakeFullPages(ogg_stream_state& stream, std::vector<OggPageBytes>& pages)
{
    ogg_page page;
    while (ogg_stream_pageout(&stream, &page) != 0)
        AppendPage(page, pages);
}

void Append(std::vector<uint8_t>& out, const std::vector<OggPageBytes>& pages)
{
    for (const OggPageBytes& page : pages)
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
}

// A page on which no packet ends carries granule -1; it belongs to the time of the page that
// ends its packet, the next one with a granule.
template<typename GranuleTime>
void AssignEndTimes(std::vector<OggPageBytes>& pages, GranuleTime granuleTime)
{
    // Walks backwards so that each page without a granule takes the time of the page after it.
    // Granules -1, -1, 5 give all three pages the time of granule 5, which keeps the parts of one
    // large packet together in the merge.
    double following = 0.0;
    for (size_t i = pages.size(); i-- > 0;)
    {
        if (pages[i].granule >= 0)
            following = granuleTime(pages[i].granule);
        pages[i].endTime = following;
    }
}

// Copies a picture plane into the centre of a frame plane and repeats its edge samples into
// the padding, so the codec sees no edge it would have to spend bits on.
void PadPlane(const std::vector<uint8_t>& source, int32_t sourceWidth, int32_t sourceHeight, std::vector<uint8_t>& frame,
              int32_t frameWidth, int32_t frameHeight, int32_t offsetX, int32_t offsetY)
{
    // Needs a source of at least one sample each way, which CheckRecipe ensures. With a picture 5
    // wide at offset 3 in a frame 16 wide, columns 0 to 2 repeat sample 0, columns 3 to 7 hold
    // samples 0 to 4, and columns 8 to 15 repeat sample 4.
    frame.assign(static_cast<size_t>(frameWidth) * static_cast<size_t>(frameHeight), 0);
    for (int32_t row = 0; row < frameHeight; ++row)
    {
        const int32_t sourceRow = std::clamp(row - offsetY, 0, sourceHeight - 1);
        const uint8_t* from = source.data() + static_cast<size_t>(sourceRow) * static_cast<size_t>(sourceWidth);
        uint8_t* to = frame.data() + static_cast<size_t>(row) * static_cast<size_t>(frameWidth);
        for (int32_t column = 0; column < frameWidth; ++column)
            to[column] = from[std::clamp(column - offsetX, 0, sourceWidth - 1)];
    }
}

// Rounds up to a multiple of 16, the macroblock size Theora frames must be built from: 328 becomes
// 336, while 320 stays 320.
int32_t AlignTo16(int32_t value) { return (value + 15) & ~15; }

// Returns false so that a caller can report and give up in one statement.
bool Fail(const char* reason)
{
    std::fprintf(stderr, "WriteOggMovie: %s\n", reason);
    return false;
}

bool CheckRecipe(const OggMovieRecipe& recipe)
{
    // A negative or half-given size still counts as video here, so it reaches the range check
    // below and is refused instead of being taken for a movie without pictures. WriteOggMovie can
    // then test for values above zero alone.
    const bool hasVideo = recipe.width != 0 || recipe.height != 0;
    const bool hasAudio = recipe.audioChannels != 0;
    if (!hasVideo && !hasAudio)
        return Fail("the movie has neither video nor audio");
    if (hasVideo)
    {
        if (recipe.width <= 0 || recipe.height <= 0 || recipe.width > 16384 || recipe.height > 16384)
            return Fail("picture size out of range");
        if (recipe.pictureX < 0 || recipe.pictureX > 255 || recipe.pictureY < 0 || recipe.pictureY > 255)
            return Fail("picture offset out of range (0..255)");
        if (recipe.frameRateNumerator <= 0 || recipe.frameRateDenominator <= 0)
            return Fail("frame rate must be positive");
        if (recipe.theoraQuality < 0 || recipe.theoraQuality > 63 || recipe.theoraTargetBitrate < 0)
            return Fail("Theora quality out of range (0..63) or negative bitrate");
        const size_t lumaSize = static_cast<size_t>(recipe.width) * static_cast<size_t>(recipe.height);
        // Chroma is halved both ways, rounding up: a 5 by 3 picture has 15 luma samples and 3 * 2
        // = 6 samples in each chroma plane. The encoder later reads the planes by these sizes
        // without looking at the vectors' lengths.
        const size_t chromaSize = static_cast<size_t>((recipe.width + 1) / 2) * static_cast<size_t>((recipe.height + 1) / 2);
        for (const OggMovieRecipe::Picture& picture : recipe.pictures)
        {
            if (picture.y.size() != lumaSize || picture.cb.size() != chromaSize || picture.cr.size() != chromaSize)
                return Fail("a picture's planes do not match the picture size");
        }
    }
    else if (!recipe.pictures.empty())
        return Fail("pictures given for a movie without video");
    if (hasAudio)
    {
        if (recipe.audioChannels < 0 || recipe.audioChannels > 255 || recipe.audioRate <= 0)
            return Fail("audio channel count or rate out of range");
        if (recipe.audioSamples.size() % static_cast<size_t>(recipe.audioChannels) != 0)
            return Fail("audio samples are not a whole number of frames");
    }
    else if (!recipe.audioSamples.empty())
        return Fail("audio samples given for a movie without audio");
    return true;
}

// Encodes the pictures into Theora pages. One object serves one call of Write, and its page lists
// are meant to be read only when that returned true.
class TheoraWriter
{
public:
    ~TheoraWriter()
    {
        // Runs also for a movie without video, where Write was never called. The flag and the null
        // pointer skip what was not created, and the zeroed comment and info structures give their
        // clear calls nothing to release.
        if (m_Encoder != nullptr)
            th_encode_free(m_Encoder);
        if (m_StreamReady)
            ogg_stream_clear(&m_Stream);
        th_comment_clear(&m_Comment);
        th_info_clear(&m_Info);
    }

    bool Write(const OggMovieRecipe& recipe)
    {
        th_info_init(&m_Info);
        th_comment_init(&m_Comment);
        // The frame must hold the offset as well as the picture: offset 8 and width 320 need 328
        // columns, rounded up to 336. A player shows just the picture rectangle given below.
        m_Info.frame_width = static_cast<ogg_uint32_t>(AlignTo16(recipe.pictureX + recipe.width));
        m_Info.frame_height = static_cast<ogg_uint32_t>(AlignTo16(recipe.pictureY + recipe.height));
        m_Info.pic_width = static_cast<ogg_uint32_t>(recipe.width);
        m_Info.pic_height = static_cast<ogg_uint32_t>(recipe.height);
        m_Info.pic_x = static_cast<ogg_uint32_t>(recipe.pictureX);
        m_Info.pic_y = static_cast<ogg_uint32_t>(recipe.pictureY);
        m_Info.fps_numerator = static_cast<ogg_uint32_t>(recipe.frameRateNumerator);
        m_Info.fps_denominator = static_cast<ogg_uint32_t>(recipe.frameRateDenominator);
        m_Info.aspect_numerator = 1;
        m_Info.aspect_denominator = 1;
        m_Info.colorspace = TH_CS_UNSPECIFIED;
        m_Info.pixel_fmt = TH_PF_420;
        // A bitrate above zero turns on bitrate control; at zero the quality setting decides.
        m_Info.target_bitrate = recipe.theoraTargetBitrate;
        m_Info.quality = recipe.theoraQuality;
        m_Encoder = th_encode_alloc(&m_Info);
        if (m_Encoder == nullptr)
            return Fail("the Theora encoder refused the stream's settings");
        ogg_stream_init(&m_Stream, kTheoraSerial);
        m_StreamReady = true;

        for (const std::string& comment : recipe.theoraComments)
        {
            // The library wants a NUL-terminated char pointer and keeps its own copy, so this
            // buffer may go at the end of the pass.
            std::vector<char> text(comment.begin(), comment.end());
            text.push_back('\0');
            th_comment_add(&m_Comment, text.data());
        }
        ogg_packet packet;
        int headerCount = 0;
        int result = 0;
        while ((result = th_encode_flushheader(m_Encoder, &m_Comment, &packet)) > 0)
        {
            // The packet's memory belongs to the encoder and lasts only until the next call on it;
            // the stream copies the data here.
            ogg_stream_packetin(&m_Stream, &packet);
            // The identification header alone on the first page, as a reader scanning the
            // beginning-of-stream pages expects.
            if (++headerCount == 1)
                FlushPages(m_Stream, m_FirstPage);
        }
        // A Theora stream has exactly three headers: identification, comment and setup. All must
        // be drained before the first picture is submitted.
        if (result < 0 || headerCount != 3)
            return Fail("the Theora encoder failed to write its headers");
        // Pushes out the second and third header now, so that the first picture starts on a page
        // of its own.
        FlushPages(m_Stream, m_HeaderPages);

        const int32_t frameWidth = static_cast<int32_t>(m_Info.frame_width);
        const int32_t frameHeight = static_cast<int32_t>(m_Info.frame_height);
        std::vector<uint8_t> planes[3];
        for (size_t index = 0; index < recipe.pictures.size(); ++index)
        {
            const OggMovieRecipe::Picture& picture = recipe.pictures[index];
            const int32_t chromaWidth = (recipe.width + 1) / 2;
            const int32_t chromaHeight = (recipe.height + 1) / 2;
            PadPlane(picture.y, recipe.width, recipe.height, planes[0], frameWidth, frameHeight, recipe.pictureX, recipe.pictureY);
            PadPlane(picture.cb, chromaWidth, chromaHeight, planes[1], frameWidth / 2, frameHeight / 2, recipe.pictureX / 2,
                     recipe.pictureY / 2);
            PadPlane(picture.cr, chromaWidth, chromaHeight, planes[2], frameWidth / 2, frameHeight / 2, recipe.pictureX / 2,
                     recipe.pictureY / 2);
            th_ycbcr_buffer buffer;
            for (int plane = 0; plane < 3; ++plane)
            {
                buffer[plane].width = plane == 0 ? frameWidth : frameWidth / 2;
                buffer[plane].height = plane == 0 ? frameHeight : frameHeight / 2;
                buffer[plane].stride = buffer[plane].width;
                buffer[plane].data = planes[plane].data();
            }
            if (th_encode_ycbcr_in(m_Encoder, buffer) != 0)
                return Fail("the Theora encoder refused a picture");
            // Marks the final picture, so that the encoder sets the end-of-stream flag on its last
            // packet: with three pictures, index 2 gives 1.
            const int last = index + 1 == recipe.pictures.size() ? 1 : 0;
            while ((result = th_encode_packetout(m_Encoder, last, &packet)) > 0)
            {
                ogg_stream_packetin(&m_Stream, &packet);
                // One page per picture: the pages interleave with the audio at picture
                // granularity.
                FlushPages(m_Stream, m_DataPages);
            }
            if (result < 0)
                return Fail("the Theora encoder failed on a picture");
        }
        FlushPages(m_Stream, m_DataPages);
        // The encoder converts the granules because a Theora granule is not a plain frame count:
        // it packs the key frame's number together with the distance from it.
        AssignEndTimes(m_DataPages, [this](int64_t granule) { return th_granule_time(m_Encoder, granule); });
        return true;
    }

    std::vector<OggPageBytes> m_FirstPage, m_HeaderPages, m_DataPages;

private:
    th_info m_Info{};
    th_comment m_Comment{};
    th_enc_ctx* m_Encoder = nullptr;
    ogg_stream_state m_Stream{};
    bool m_StreamReady = false;
};

// Encodes the interleaved samples into Vorbis pages, grouped as in TheoraWriter. The library's
// states point at one another (block to analysis state, analysis state to info), so the object has
// to stay where it is once Write has begun.
class VorbisWriter
{
public:
    ~VorbisWriter()
    {
        if (m_AnalysisReady)
        {
            // Takes down in reverse order of set-up: the block uses the analysis state, which uses
            // the info cleared last.
            vorbis_block_clear(&m_Block);
            vorbis_dsp_clear(&m_Dsp);
        }
        if (m_StreamReady)
            ogg_stream_clear(&m_Stream);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }

    bool Write(const OggMovieRecipe& recipe)
    {
        vorbis_info_init(&m_Info);
        vorbis_comment_init(&m_Comment);
        if (vorbis_encode_init_vbr(&m_Info, recipe.audioChannels, recipe.audioRate, recipe.vorbisQuality) != 0)
            return Fail("the Vorbis encoder refused the channel count, rate or quality");
        if (vorbis_analysis_init(&m_Dsp, &m_Info) != 0)
            return Fail("the Vorbis encoder failed to start");
        vorbis_block_init(&m_Dsp, &m_Block);
        m_AnalysisReady = true;
        ogg_stream_init(&m_Stream, kVorbisSerial);
        m_StreamReady = true;
        for (const std::string& comment : recipe.vorbisComments)
            vorbis_comment_add(&m_Comment, comment.c_str());

        ogg_packet identification, comment, setup;
        if (vorbis_analysis_headerout(&m_Dsp, &m_Comment, &identification, &comment, &setup) != 0)
            return Fail("the Vorbis encoder failed to write its headers");
        // The identification header gets the first page to itself, and the flush after the other
        // two makes the audio data begin on a fresh page.
        ogg_stream_packetin(&m_Stream, &identification);
        FlushPages(m_Stream, m_FirstPage);
        ogg_stream_packetin(&m_Stream, &comment);
        ogg_stream_packetin(&m_Stream, &setup);
        FlushPages(m_Stream, m_HeaderPages);

        const size_t channels = static_cast<size_t>(recipe.audioChannels);
        const size_t frameCount = recipe.audioSamples.size() / channels;
        for (size_t first = 0; first < frameCount; first += kAudioChunkFrames)
        {
            // The last chunk may be short: 2500 frames go in as 1024, 1024 and 452.
            const size_t count = std::min<size_t>(kAudioChunkFrames, frameCount - first);
            float** buffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(count));
            for (size_t frame = 0; frame < count; ++frame)
            {
                // Turns interleaved samples into the separate array per channel that the encoder
                // wants. In stereo, channel 1 of frame 2 comes from sample 2 * 2 + 1 = 5.
                for (size_t channel = 0; channel < channels; ++channel)
                    buffer[channel][frame] = recipe.audioSamples[(first + frame) * channels + channel];
            }
            vorbis_analysis_wrote(&m_Dsp, static_cast<int>(count));
            TakePackets();
        }
        // A count of zero tells the encoder that the input has ended. It then releases the blocks
        // it was holding back, and TakePackets must run once more to collect them.
        vorbis_analysis_wrote(&m_Dsp, 0);
        TakePackets();
        FlushPages(m_Stream, m_DataPages);
        AssignEndTimes(m_DataPages, [this](int64_t granule) { return vorbis_granule_time(&m_Dsp, granule); });
        return true;
    }

    std::vector<OggPageBytes> m_FirstPage, m_HeaderPages, m_DataPages;

private:
    void TakePackets()
    {
        ogg_packet packet;
        while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1)
        {
            // No packet is asked for here: the block goes through the bitrate manager, which hands
            // out the finished packets in the loop below.
            vorbis_analysis(&m_Block, nullptr);
            vorbis_bitrate_addblock(&m_Block);
            while (vorbis_bitrate_flushpacket(&m_Dsp, &packet) != 0)
            {
                ogg_stream_packetin(&m_Stream, &packet);
                // A page at least every tenth of a second: a steady tone codes so small that
                // full pages would hold seconds, and a reader decoding as data arrives would
                // wait for sound behind pictures far ahead of it.
                if (packet.granulepos >= 0 && packet.granulepos - m_PageGranule >= m_Info.rate / 10)
                {
                    FlushPages(m_Stream, m_DataPages);
                    // Granules count samples per channel. At 44100 Hz the step is 4410: a packet
                    // ending at 4416 forces a page, and the next forced one waits for a granule of
                    // at least 8826. Pages taken because they were full do not move this mark.
                    m_PageGranule = packet.granulepos;
                }
                else
                    TakeFullPages(m_Stream, m_DataPages);
            }
        }
    }

    vorbis_info m_Info{};
    vorbis_comment m_Comment{};
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
    ogg_stream_state m_Stream{};
    int64_t m_PageGranule = 0;
    bool m_AnalysisReady = false;
    bool m_StreamReady = false;
};
} // namespace

// Returns the whole file, or an empty vector on failure. Both streams are complete in memory
// before the first byte is joined, so a failing encoder never leaves half a movie.
std::vector<uint8_t> WriteOggMovie(const OggMovieRecipe& recipe)
{
    if (!CheckRecipe(recipe))
        return {};
    const bool hasVideo = recipe.width > 0;
    const bool hasAudio = recipe.audioChannels > 0;
    TheoraWriter theora;
    VorbisWriter vorbis;
    if (hasVideo && !theora.Write(recipe))
        return {};
    if (hasAudio && !vorbis.Write(recipe))
        return {};

    std::vector<uint8_t> out;
    // Ogg wants the first page of every stream before any other page, and each decoder needs its
    // remaining headers before data. A stream the movie lacks has empty lists and adds nothing.
    Append(out, theora.m_FirstPage);
    Append(out, vorbis.m_FirstPage);
    Append(out, theora.m_HeaderPages);
    Append(out, vorbis.m_HeaderPages);
    // Data pages by the time they end at; on a tie the picture goes first.
    size_t videoIndex = 0, audioIndex = 0;
    const std::vector<OggPageBytes>& video = theora.m_DataPages;
    const std::vector<OggPageBytes>& audio = vorbis.m_DataPages;
    while (videoIndex < video.size() || audioIndex < audio.size())
    {
        // When the audio has run out, the loop condition guarantees a video page. With video pages
        // ending at 0.04 and 0.08 and audio pages at 0.04 and 0.10, the order is video, audio,
        // video, audio.
        const bool takeVideo =
            audioIndex == audio.size() || (videoIndex < video.size() && video[videoIndex].endTime <= audio[audioIndex].endTime);
        const OggPageBytes& page = takeVideo ? video[videoIndex++] : audio[audioIndex++];
        out.insert(out.end(), page.bytes.begin(), page.bytes.end());
    }
    return out;
}

OggMovieRecipe::Picture FlatPicture(int32_t width, int32_t height, uint8_t y, uint8_t cb, uint8_t cr)
{
    OggMovieRecipe::Picture picture;
    // The empty picture returned here does not pass CheckRecipe in a movie with video, as its
    // planes match no valid size.
    if (width <= 0 || height <= 0)
        return picture;
    const size_t chroma = static_cast<size_t>((width + 1) / 2) * static_cast<size_t>((height + 1) / 2);
    picture.y.assign(static_cast<size_t>(width) * static_cast<size_t>(height), y);
    picture.cb.assign(chroma, cb);
    picture.cr.assign(chroma, cr);
    return picture;
}

std::array<uint8_t, 3> StudioRangeRgb(uint8_t y, uint8_t cb, uint8_t cr)
{
    // Arithmetic shifts of the scaled terms, each rounded down on its own, as a player's
    // lookup tables hold them.
    const int32_t luma = (298 * y - 4768) >> 8;
    // The constant takes off the chroma midpoint and adds half a unit for rounding: at 128, 52352
    // - 52224 = 128, which shifts to 0. Rounding down matters for negative terms: cb 90 gives
    // -3672 in the green term, hence -15 and not -14.
    const int32_t redFromCr = (409 * cr - 52224) >> 8;
    const int32_t greenFromCr = (208 * cr - 26496) >> 8;
    const int32_t greenFromCb = (100 * cb - 12672) >> 8;
    const int32_t blueFromCb = (516 * cb - 65920) >> 8;
    // Clamps only after the terms are summed. For y 81, cb 90, cr 240 the sums are 75 + 179 = 254,
    // 75 - 91 + 15 = -1 and 75 - 77 = -2, so the result is 254, 0, 0.
    const auto clampByte = [](int32_t value) { return static_cast<uint8_t>(std::clamp(value, 0, 255)); };
    return {clampByte(luma + redFromCr), clampByte(luma - greenFromCr - greenFromCb), clampByte(luma + blueFromCb)};
}
} // namespace morix::test
