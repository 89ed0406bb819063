// The Ogg movie writer, read back with decoders independent of the engine's: libogg's sync
// layer page by page, libtheoradec's th_ interface and libvorbis. What the movie textures'
// tests rely on: the stream headers (sizes, picture offset, rate, comments), one picture per
// entry with the granule times of its frame number, pictures and sound that decode close to
// what was written, and pages laid out as a reader decoding while data arrives needs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <vorbis/codec.h>

#include "Tools/TestSupport/OggMovieWriter.h"

namespace MORIX_TEST_LOCAL
{
using morix::test::FlatPicture;
using morix::test::OggMovieRecipe;
using morix::test::StudioRangeRgb;
using morix::test::WriteOggMovie;

// What the order test needs of one Ogg page, kept in file order. The granule stays -1 for a page
// on which no packet ends, and such a page has no time of its own.
struct PageRecord
{
    int serial = 0;
    bool beginning = false;
    bool headerPage = false;
    int64_t granule = -1;
};

// One decoded Theora picture, copied out of the decoder. The chroma planes hold half the luma's
// columns and rows, rounded up, so a 33x17 picture has 17x9 chroma samples.
struct DecodedPicture
{
    // The number counts from 0, while the time is when the picture stops being shown: at 12.5
    // pictures a second, picture 0 ends at 0.08 s.
    int64_t frameNumber = -1;
    double endTime = 0.0;
    // The picture's rectangle of the decoded frame, rows top first.
    std::vector<uint8_t> y, cb, cr;
};

// Everything the file holds, decoded.
class DecodedMovie
{
public:
    // The info and comment structures must be initialised before Decode, because the header
    // readers fill them in. All decoding is done when the constructor returns, so tests can hold a
    // const object and just read its results.
    explicit DecodedMovie(const std::vector<uint8_t>& file)
    {
        th_info_init(&theoraInfo);
        th_comment_init(&theoraComment);
        vorbis_info_init(&vorbisInfo);
        vorbis_comment_init(&vorbisComment);
        Decode(file);
    }

    // A file may lack either stream or break off within its headers, so each piece of codec state
    // is released only if it was set up. The Vorbis block goes before the synthesis state it
    // belongs to, and the info structures go last because the decoders were built from them.
    ~DecodedMovie()
    {
        if (m_VorbisDecoding)
        {
            vorbis_block_clear(&m_VorbisBlock);
            vorbis_dsp_clear(&m_VorbisDsp);
        }
        if (m_TheoraDecoder != nullptr)
            th_decode_free(m_TheoraDecoder);
        if (m_SetupInfo != nullptr)
            th_setup_free(m_SetupInfo);
        if (m_HasTheora)
            ogg_stream_clear(&m_TheoraStream);
        if (m_HasVorbis)
            ogg_stream_clear(&m_VorbisStream);
        vorbis_comment_clear(&vorbisComment);
        vorbis_info_clear(&vorbisInfo);
        th_comment_clear(&theoraComment);
        th_info_clear(&theoraInfo);
    }

    // A Theora granule packs a key frame's number and the count of frames since it, so only the
    // decoder, which knows the split, can turn it into seconds. It needs all three Theora headers
    // to have been read.
    double TheoraTime(int64_t granule) const { return th_granule_time(m_TheoraDecoder, granule); }
    // A Vorbis granule is a plain count of sample frames: 22050 at a rate of 44100 is 0.5 s.
    double VorbisTime(int64_t granule) const { return static_cast<double>(granule) / vorbisInfo.rate; }

    bool hasTheora() const { return m_HasTheora; }
    bool hasVorbis() const { return m_HasVorbis; }
    int theoraSerial() const { return m_TheoraSerial; }
    int vorbisSerial() const { return m_VorbisSerial; }

    std::vector<std::string> TheoraComments() const
    {
        // The strings are built from the stored lengths, not up to a terminating zero, so a
        // comment comes back with exactly the bytes the header holds.
        std::vector<std::string> comments;
        for (int i = 0; i < theoraComment.comments; ++i)
            comments.emplace_back(theoraComment.user_comments[i], static_cast<size_t>(theoraComment.comment_lengths[i]));
        return comments;
    }

    std::vector<std::string> VorbisComments() const
    {
        std::vector<std::string> comments;
        for (int i = 0; i < vorbisComment.comments; ++i)
            comments.emplace_back(vorbisComment.user_comments[i], static_cast<size_t>(vorbisComment.comment_lengths[i]));
        return comments;
    }

    // Tests assert that this is false before they look at anything else, since after a failure the
    // lists below may be incomplete.
    bool failed = false;
    std::string failure;
    th_info theoraInfo{};
    th_comment theoraComment{};
    vorbis_info vorbisInfo{};
    vorbis_comment vorbisComment{};
    std::vector<PageRecord> pages;
    std::vector<DecodedPicture> pictures;
    std::vector<float> audio; // interleaved
    // The granule of the last Vorbis packet that carried one, or -1 if there was none. At the end
    // of the file it is the stream's length in sample frames.
    int64_t lastVorbisGranule = -1;

private:
    // Decoding goes on after a failure, and one fault often causes others, so only the first
    // reason is kept for the message.
    void Fail(const std::string& reason)
    {
        if (!failed)
            failure = reason;
        failed = true;
    }

    void Decode(const std::vector<uint8_t>& file)
    {
        // The whole file is handed to the sync layer at once: it lends a buffer of the size asked
        // for, and the bytes count only once ogg_sync_wrote reports them.
        ogg_sync_state sync;
        ogg_sync_init(&sync);
        char* window = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
        if (!file.empty())
            std::memcpy(window, file.data(), file.size());
        ogg_sync_wrote(&sync, static_cast<long>(file.size()));
        ogg_page page;
        int result = 0;
        // The sync layer answers 1 for a page, 0 when it needs more data and a negative number
        // when it had to skip bytes to find the next page. As all the data is already in, 0 ends
        // the loop.
        while ((result = ogg_sync_pageout(&sync, &page)) != 0)
        {
            if (result < 0)
            {
                Fail("bytes between pages");
                continue;
            }
            TakePage(page);
        }
        // A page points into the sync layer's buffer, but the stream states copied what they took
        // in, so packets can still be drawn after this.
        ogg_sync_clear(&sync);
        DrainTheora();
        DrainVorbis();
    }

    void TakePage(ogg_page& page)
    {
        PageRecord record;
        record.serial = ogg_page_serialno(&page);
        record.beginning = ogg_page_bos(&page) != 0;
        record.granule = ogg_page_granulepos(&page);
        // A beginning page does not say which codec it belongs to. Its packet is therefore drawn
        // through a temporary stream and offered to Theora first, then to Vorbis.
        if (record.beginning)
        {
            ogg_stream_state probe;
            ogg_stream_init(&probe, record.serial);
            ogg_stream_pagein(&probe, &page);
            ogg_packet packet;
            if (ogg_stream_packetout(&probe, &packet) != 1)
                Fail("a beginning page without a whole packet");
            else if (!m_HasTheora && th_decode_headerin(&theoraInfo, &theoraComment, &m_SetupInfo, &packet) > 0)
            {
                // The probe has used up the header packet, so the page is fed again to the lasting
                // stream and its packet drawn and dropped there. The header count starts at 1 for
                // that reason, and DrainTheora begins with the second header.
                m_HasTheora = true;
                m_TheoraSerial = record.serial;
                m_TheoraHeaders = 1;
                ogg_stream_clear(&probe);
                ogg_stream_init(&m_TheoraStream, record.serial);
                ogg_stream_pagein(&m_TheoraStream, &page);
                ogg_stream_packetout(&m_TheoraStream, &packet);
            }
            else if (!m_HasVorbis && vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) == 0)
            {
                // The same hand-over as for Theora: the first header is already read, so the
                // lasting stream must be moved past it or DrainVorbis would offer it to the
                // decoder twice.
                m_HasVorbis = true;
                m_VorbisSerial = record.serial;
                m_VorbisHeaders = 1;
                ogg_stream_clear(&probe);
                ogg_stream_init(&m_VorbisStream, record.serial);
                ogg_stream_pagein(&m_VorbisStream, &page);
                ogg_stream_packetout(&m_VorbisStream, &packet);
            }
            else
            {
                Fail("a beginning page of neither codec");
                ogg_stream_clear(&probe);
            }
            record.headerPage = true;
            pages.push_back(record);
            return;
        }
        // A page is a header page when its stream still lacks headers when the page arrives.
        record.headerPage = (m_HasTheora && record.serial == m_TheoraSerial && m_TheoraHeaders < 3) ||
                            (m_HasVorbis && record.serial == m_VorbisSerial && m_VorbisHeaders < 3);
        // The flag is settled before the drain below raises the header counts, so the page that
        // brings a stream's third header still counts as a header page.
        pages.push_back(record);
        // The stream's flag is tested along with the serial, because a serial of 0 may be a real
        // one or just the starting value of a stream that was never found.
        if (m_HasTheora && record.serial == m_TheoraSerial)
        {
            ogg_stream_pagein(&m_TheoraStream, &page);
            DrainTheora();
        }
        else if (m_HasVorbis && record.serial == m_VorbisSerial)
        {
            ogg_stream_pagein(&m_VorbisStream, &page);
            DrainVorbis();
        }
        else
            Fail("a page of an unknown stream");
    }

    void DrainTheora()
    {
        // Without a Theora beginning page the stream state was never initialised and no packet may
        // be drawn from it.
        if (!m_HasTheora)
            return;
        ogg_packet packet;
        while (ogg_stream_packetout(&m_TheoraStream, &packet) == 1)
        {
            // Theora starts with three headers: info, comments and setup. The decoder can be
            // allocated only after the third, since it is built from the setup data as well as the
            // info.
            if (m_TheoraHeaders < 3)
            {
                if (th_decode_headerin(&theoraInfo, &theoraComment, &m_SetupInfo, &packet) <= 0)
                    Fail("a Theora header the decoder rejects");
                if (++m_TheoraHeaders == 3)
                    m_TheoraDecoder = th_decode_alloc(&theoraInfo, m_SetupInfo);
                continue;
            }
            if (m_TheoraDecoder == nullptr)
                return Fail("no Theora decoder");
            ogg_int64_t granule = -1;
            const int result = th_decode_packetin(m_TheoraDecoder, &packet, &granule);
            // TH_DUPFRAME is a success too: the packet repeats the previous frame. It still adds
            // an entry to the list, so pictures that do not change are counted one by one.
            if (result != 0 && result != TH_DUPFRAME)
                return Fail("a Theora packet the decoder rejects");
            th_ycbcr_buffer frame;
            // The planes point into the decoder's own memory, which the next packet overwrites, so
            // the picture is copied out at once.
            if (th_decode_ycbcr_out(m_TheoraDecoder, frame) != 0)
                return Fail("no decoded Theora frame");
            DecodedPicture picture;
            picture.frameNumber = th_granule_frame(m_TheoraDecoder, granule);
            picture.endTime = th_granule_time(m_TheoraDecoder, granule);
            // Appends one rectangle of a plane, row by row. Rows lie a stride apart, which may be
            // more than the width or even negative, hence the signed arithmetic and the copying of
            // only the width.
            const auto copy = [&frame](int plane, uint32_t x, uint32_t y, uint32_t width, uint32_t height, std::vector<uint8_t>& to) {
                for (uint32_t row = 0; row < height; ++row)
                {
                    const unsigned char* from = frame[plane].data + static_cast<ptrdiff_t>(y + row) * frame[plane].stride + x;
                    to.insert(to.end(), from, from + width);
                }
            };
            // The decoder gives out the whole coded frame, padded to multiples of 16. These fields
            // say where the visible picture lies in it.
            const uint32_t x = theoraInfo.pic_x, y = theoraInfo.pic_y;
            const uint32_t width = theoraInfo.pic_width, height = theoraInfo.pic_height;
            copy(0, x, y, width, height, picture.y);
            // Chroma has half the resolution both ways. A 33x17 picture at 5,3 starts at chroma
            // sample 2,1 and takes 17x9 samples, so its last luma column, 37, falls on the last
            // chroma column, 18.
            copy(1, x / 2, y / 2, (width + 1) / 2, (height + 1) / 2, picture.cb);
            copy(2, x / 2, y / 2, (width + 1) / 2, (height + 1) / 2, picture.cr);
            pictures.push_back(std::move(picture));
        }
    }

    void DrainVorbis()
    {
        // As in DrainTheora, the stream state exists only once a Vorbis beginning page was seen.
        if (!m_HasVorbis)
            return;
        ogg_packet packet;
        while (ogg_stream_packetout(&m_VorbisStream, &packet) == 1)
        {
            if (m_VorbisHeaders < 3)
            {
                if (vorbis_synthesis_headerin(&vorbisInfo, &vorbisComment, &packet) != 0)
                    Fail("a Vorbis header the decoder rejects");
                // The third header carries the codebooks, so synthesis can start only now. The
                // flag tells the destructor that the block and the synthesis state have to be
                // cleared.
                if (++m_VorbisHeaders == 3)
                {
                    vorbis_synthesis_init(&m_VorbisDsp, &vorbisInfo);
                    vorbis_block_init(&m_VorbisDsp, &m_VorbisBlock);
                    m_VorbisDecoding = true;
                }
                continue;
            }
            // Only the last packet to end on a page carries a granule and the others report -1,
            // which must not overwrite the last real one.
            if (packet.granulepos >= 0)
                lastVorbisGranule = packet.granulepos;
            // Each block overlaps the one before it, so the first sound packet only primes the
            // decoder and gives no samples yet.
            if (vorbis_synthesis(&m_VorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&m_VorbisDsp, &m_VorbisBlock);
            float** pcm = nullptr;
            int frames = 0;
            while ((frames = vorbis_synthesis_pcmout(&m_VorbisDsp, &pcm)) > 0)
            {
                // The decoder keeps one array per channel. The loops interleave them, left 0,
                // right 0, left 1, right 1, to match the layout of the recipe's samples.
                for (int frame = 0; frame < frames; ++frame)
                {
                    for (int channel = 0; channel < vorbisInfo.channels; ++channel)
                        audio.push_back(pcm[channel][frame]);
                }
                // Tells the decoder these frames were used. Without it the next call would offer
                // the same frames again and the loop would not end.
                vorbis_synthesis_read(&m_VorbisDsp, frames);
            }
        }
    }

    bool m_HasTheora = false, m_HasVorbis = false;
    // Meaningful only while the matching flag above is set.
    int m_TheoraSerial = 0, m_VorbisSerial = 0;
    int m_TheoraHeaders = 0, m_VorbisHeaders = 0;
    ogg_stream_state m_TheoraStream{}, m_VorbisStream{};
    th_setup_info* m_SetupInfo = nullptr;
    th_dec_ctx* m_TheoraDecoder = nullptr;
    vorbis_dsp_state m_VorbisDsp{};
    vorbis_block m_VorbisBlock{};
    bool m_VorbisDecoding = false;
};

// Interleaved samples of a sine wave, starting at phase 0 in each call, so equal arguments give
// equal samples.
std::vector<float> Sine(int32_t channels, int32_t rate, double seconds, double frequency, float amplitude)
{
    // The count is cut to whole frames: 1.0 s at 44100 gives 44100 frames, which is 88200 samples
    // for two channels.
    const size_t frames = static_cast<size_t>(seconds * rate);
    std::vector<float> samples(frames * static_cast<size_t>(channels));
    for (size_t frame = 0; frame < frames; ++frame)
    {
        const float value =
            amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * frequency * static_cast<double>(frame) / rate));
        // Odd channels get the inverted wave, so swapped or mixed channels show up as a large
        // error in the comparison.
        for (int32_t channel = 0; channel < channels; ++channel)
            samples[frame * static_cast<size_t>(channels) + static_cast<size_t>(channel)] = channel % 2 == 0 ? value : -value;
    }
    return samples;
}

// The largest distance of any sample from the expected level. An empty plane gives 0, so this says
// nothing about whether the plane has its full size.
int MaxDifference(const std::vector<uint8_t>& decoded, uint8_t expected)
{
    int worst = 0;
    for (uint8_t value : decoded)
        worst = std::max(worst, std::abs(static_cast<int>(value) - static_cast<int>(expected)));
    return worst;
}

// A valid recipe with both streams, shared by several tests. Ten pictures at 10 a second last as
// long as the sound, and the refusal test depends on the 40x30 size, on there being at least four
// pictures and on the two channels.
OggMovieRecipe MovieWithBoth()
{
    OggMovieRecipe recipe;
    recipe.width = 40;
    recipe.height = 30;
    recipe.frameRateNumerator = 10;
    recipe.pictures.assign(10, FlatPicture(40, 30, 81, 90, 240));
    recipe.audioChannels = 2;
    recipe.audioRate = 44100;
    recipe.audioSamples = Sine(2, 44100, 1.0, 440.0, 0.5f);
    return recipe;
}

TEST(OggMovieWriter, HeadersCarrySizesOffsetRateAndComments)
{
    struct Case
    {
        int32_t width, height, pictureX, pictureY;
        uint32_t frameWidth, frameHeight;
    };
    // The frame is the offset plus the size, rounded up to a multiple of 16 each way. For 33x17 at
    // 5,3 that is 38x20, so 48x32; for 16x16 at 255,1 it is 271x17, so 272x32.
    for (const Case& c :
         {Case{64, 48, 0, 0, 64, 48}, Case{40, 30, 0, 0, 48, 32}, Case{33, 17, 5, 3, 48, 32}, Case{16, 16, 255, 1, 272, 32}})
    {
        OggMovieRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.pictureX = c.pictureX;
        recipe.pictureY = c.pictureY;
        recipe.frameRateNumerator = 30000;
        recipe.frameRateDenominator = 1001;
        recipe.pictures.push_back(FlatPicture(c.width, c.height, 128, 128, 128));
        // A comment without a value, and below one with a lower-case key, must come back unchanged
        // and in order, with no tidying by the writer.
        recipe.theoraComments = {"DURATION=12.5", "DURATION"};
        recipe.audioChannels = 1;
        recipe.audioRate = 22050;
        recipe.audioSamples = Sine(1, 22050, 0.1, 440.0, 0.25f);
        recipe.vorbisComments = {"DURATION=3.25", "duration=9"};
        const DecodedMovie movie(WriteOggMovie(recipe));
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.pictureX << "," << c.pictureY);
        ASSERT_FALSE(movie.failed) << movie.failure;
        ASSERT_TRUE(movie.hasTheora());
        ASSERT_TRUE(movie.hasVorbis());
        EXPECT_EQ(movie.theoraInfo.pic_width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(movie.theoraInfo.pic_height, static_cast<uint32_t>(c.height));
        EXPECT_EQ(movie.theoraInfo.pic_x, static_cast<uint32_t>(c.pictureX));
        EXPECT_EQ(movie.theoraInfo.pic_y, static_cast<uint32_t>(c.pictureY));
        EXPECT_EQ(movie.theoraInfo.frame_width, c.frameWidth);
        EXPECT_EQ(movie.theoraInfo.frame_height, c.frameHeight);
        EXPECT_EQ(movie.theoraInfo.fps_numerator, 30000u);
        EXPECT_EQ(movie.theoraInfo.fps_denominator, 1001u);
        EXPECT_EQ(movie.theoraInfo.pixel_fmt, TH_PF_420);
        EXPECT_EQ(movie.TheoraComments(), (std::vector<std::string>{"DURATION=12.5", "DURATION"}));
        EXPECT_EQ(movie.vorbisInfo.channels, 1);
        EXPECT_EQ(movie.vorbisInfo.rate, 22050);
        EXPECT_EQ(movie.VorbisComments(), (std::vector<std::string>{"DURATION=3.25", "duration=9"}));
        EXPECT_EQ(movie.pictures.size(), 1u);
    }
}

TEST(OggMovieWriter, OnePictureEachWithItsFramesGranuleTime)
{
    OggMovieRecipe recipe = MovieWithBoth();
    // A rate of 12.5 pictures a second shows whether the denominator is honoured: the last of the
    // 70 pictures must end at 70 * 2 / 25 = 5.6 s.
    recipe.frameRateNumerator = 25;
    recipe.frameRateDenominator = 2;
    recipe.pictures.assign(70, FlatPicture(40, 30, 60, 110, 150)); // past one key-frame interval (64)
    const DecodedMovie movie(WriteOggMovie(recipe));
    ASSERT_FALSE(movie.failed) << movie.failure;
    ASSERT_EQ(movie.pictures.size(), 70u);
    for (size_t i = 0; i < movie.pictures.size(); ++i)
    {
        // Past a key frame the granule's two parts change together, the key frame's number going
        // up and the count since it starting over. The frame number must still rise by one.
        EXPECT_EQ(movie.pictures[i].frameNumber, static_cast<int64_t>(i));
        EXPECT_NEAR(movie.pictures[i].endTime, static_cast<double>(i + 1) * 2.0 / 25.0, 1e-9) << i;
    }
}

TEST(OggMovieWriter, FlatPicturesDecodeWithinAFewLevels)
{
    struct Case
    {
        int32_t width, height, pictureX, pictureY;
        uint8_t y, cb, cr;
    };
    // Odd sizes and odd offsets test the rounding of the chroma planes: 7x5 has 4x3 chroma
    // samples. The luma levels include 16 and 235, the two ends of the studio range.
    for (const Case& c : {Case{40, 30, 0, 0, 81, 90, 240}, Case{33, 17, 5, 3, 145, 54, 34}, Case{64, 64, 16, 8, 235, 128, 128},
                          Case{7, 5, 1, 1, 16, 240, 110}})
    {
        OggMovieRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.pictureX = c.pictureX;
        recipe.pictureY = c.pictureY;
        recipe.pictures.assign(3, FlatPicture(c.width, c.height, c.y, c.cb, c.cr));
        const DecodedMovie movie(WriteOggMovie(recipe));
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.pictureX << "," << c.pictureY);
        ASSERT_FALSE(movie.failed) << movie.failure;
        ASSERT_EQ(movie.pictures.size(), 3u);
        for (const DecodedPicture& picture : movie.pictures)
        {
            // Two levels are left for the loss in coding; a flat picture has no detail that would
            // need more.
            EXPECT_LE(MaxDifference(picture.y, c.y), 2);
            EXPECT_LE(MaxDifference(picture.cb, c.cb), 2);
            EXPECT_LE(MaxDifference(picture.cr, c.cr), 2);
        }
    }
}

// Flat pictures cannot show a picture misplaced in its frame: four blocks of different luma
// can, since the edge padding repeats the wrong samples into view.
TEST(OggMovieWriter, PictureLandsAtItsOffsetInTheFrame)
{
    const int32_t width = 24, height = 20;
    OggMovieRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.pictureX = 5;
    recipe.pictureY = 7;
    // The luma given here is only a placeholder, as the loops below set each sample. The neutral
    // chroma stays.
    OggMovieRecipe::Picture picture = FlatPicture(width, height, 0, 128, 128);
    const auto lumaAt = [&](int32_t x, int32_t y) -> uint8_t {
        // Top left 40, bottom left 100, top right 160, bottom right 220. Any two blocks differ by
        // at least 60, so the tolerance of 6 below cannot take one for another.
        return static_cast<uint8_t>(x < width / 2 ? (y < height / 2 ? 40 : 100) : (y < height / 2 ? 160 : 220));
    };
    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
            picture.y[static_cast<size_t>(y * width + x)] = lumaAt(x, y);
    }
    recipe.pictures.push_back(picture);
    const DecodedMovie movie(WriteOggMovie(recipe));
    ASSERT_FALSE(movie.failed) << movie.failure;
    ASSERT_EQ(movie.pictures.size(), 1u);
    const std::vector<uint8_t>& decoded = movie.pictures[0].y;
    // Away from the blocks' shared edges, where the codec may ring.
    for (int32_t y : {0, 1, height / 2 - 3, height / 2 + 2, height - 2, height - 1})
    {
        // Columns 0, 1, 9, 14, 22 and 23 with the block edge at 12. A picture shifted sideways by
        // three samples puts column 9 or 14 into the neighbouring block, and rows 7 and 12 do the
        // same for the edge at 10.
        for (int32_t x : {0, 1, width / 2 - 3, width / 2 + 2, width - 2, width - 1})
            EXPECT_NEAR(decoded[static_cast<size_t>(y * width + x)], lumaAt(x, y), 6) << x << "," << y;
    }
}

TEST(OggMovieWriter, SineDecodesWithinVorbisTolerance)
{
    for (int32_t channels : {1, 2})
    {
        // The recipe has no size and no pictures, so this also covers a movie with sound alone.
        OggMovieRecipe recipe;
        recipe.audioChannels = channels;
        recipe.audioRate = 44100;
        recipe.audioSamples = Sine(channels, 44100, 1.0, 440.0, 0.5f);
        const DecodedMovie movie(WriteOggMovie(recipe));
        SCOPED_TRACE(channels);
        ASSERT_FALSE(movie.failed) << movie.failure;
        EXPECT_FALSE(movie.hasTheora());
        ASSERT_TRUE(movie.hasVorbis());
        // The last page's granule trims the decoded sound to exactly what was written.
        EXPECT_EQ(movie.lastVorbisGranule, 44100);
        // Fatal on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(movie.audio.size(), recipe.audioSamples.size());
        // 30 dB means the signal has 1000 times the energy of the error. One channel of this sine
        // sums to about 0.125 * 44100 = 5512, so its squared errors may add up to about 5.5.
        double errorEnergy = 0.0, signalEnergy = 0.0;
        for (size_t i = 0; i < movie.audio.size(); ++i)
        {
            const double error = movie.audio[i] - recipe.audioSamples[i];
            errorEnergy += error * error;
            signalEnergy += static_cast<double>(recipe.audioSamples[i]) * recipe.audioSamples[i];
        }
        // A signal-to-noise ratio of 30 dB or better: far beyond any misplaced or dropped block.
        EXPECT_GT(10.0 * std::log10(signalEnergy / errorEnergy), 30.0);
    }
}

TEST(OggMovieWriter, PagesComeHeadersFirstThenDataInTimeOrder)
{
    const DecodedMovie movie(WriteOggMovie(MovieWithBoth()));
    ASSERT_FALSE(movie.failed) << movie.failure;
    ASSERT_GE(movie.pages.size(), 6u);
    // Both beginning pages first, Theora's before Vorbis's.
    EXPECT_TRUE(movie.pages[0].beginning);
    EXPECT_EQ(movie.pages[0].serial, movie.theoraSerial());
    EXPECT_TRUE(movie.pages[1].beginning);
    EXPECT_EQ(movie.pages[1].serial, movie.vorbisSerial());
    // Then the remaining header pages, before any data page.
    size_t firstData = 2;
    // Stops at the first page that is not a header page; the loop after it then proves that no
    // header or beginning page comes later.
    while (firstData < movie.pages.size() && movie.pages[firstData].headerPage)
        ++firstData;
    for (size_t i = firstData; i < movie.pages.size(); ++i)
        EXPECT_FALSE(movie.pages[i].headerPage || movie.pages[i].beginning) << i;
    // Data pages by the time they end at, across both streams.
    double previous = 0.0;
    size_t changes = 0;
    for (size_t i = firstData; i < movie.pages.size(); ++i)
    {
        const PageRecord& page = movie.pages[i];
        // No packet ends on this page, so it has no end time to compare.
        if (page.granule < 0)
            continue;
        const double time = page.serial == movie.theoraSerial() ? movie.TheoraTime(page.granule) : movie.VorbisTime(page.granule);
        // Equal times are allowed, since pages of the two streams may end at the same moment.
        EXPECT_GE(time, previous) << "page " << i;
        previous = time;
        // The first data page is left out because the page before it is a header page, and that
        // change of stream says nothing about interleaving.
        if (i > firstData && page.serial != movie.pages[i - 1].serial)
            ++changes;
    }
    // One second of each: the streams take turns many times, not one after the other.
    EXPECT_GT(changes, 4u);
    EXPECT_EQ(movie.pictures.size(), 10u);
    // The sound is interleaved, so one second of two channels is 88200 floats.
    EXPECT_EQ(movie.audio.size(), 2u * 44100u);
}

TEST(OggMovieWriter, VideoOnlyMovieHasOneStream)
{
    OggMovieRecipe recipe;
    recipe.width = 32;
    recipe.height = 16;
    recipe.pictures.assign(4, FlatPicture(32, 16, 200, 60, 60));
    const DecodedMovie movie(WriteOggMovie(recipe));
    ASSERT_FALSE(movie.failed) << movie.failure;
    EXPECT_TRUE(movie.hasTheora());
    EXPECT_FALSE(movie.hasVorbis());
    EXPECT_EQ(movie.pictures.size(), 4u);
    // Sound left at its defaults must leave no trace, not even an empty second stream.
    for (const PageRecord& page : movie.pages)
        EXPECT_EQ(page.serial, movie.theoraSerial());
}

// Anything drawn from a clock or a random source, such as a stream serial, would make the two
// files differ.
TEST(OggMovieWriter, SameRecipeGivesSameBytes) { EXPECT_EQ(WriteOggMovie(MovieWithBoth()), WriteOggMovie(MovieWithBoth())); }

TEST(OggMovieWriter, RefusesRecipesItCannotWrite)
{
    struct Case
    {
        const char* name;
        // The lambdas below capture nothing, so they convert to this plain function pointer.
        void (*change)(OggMovieRecipe&);
    };
    // Each change breaks one rule of a recipe that is otherwise valid. For example, the 40x30
    // picture needs 1200 luma samples and gets 1199, its 20x15 chroma plane gets 1200 in place of
    // 300, and 88199 samples do not divide between two channels.
    const Case cases[] = {
        {"no stream", [](OggMovieRecipe& s) { s = OggMovieRecipe{}; }},
        {"width without height",
         [](OggMovieRecipe& s) {
             s.height = 0;
             // The pictures go too, so that the width left without a height is what gets refused
             // and not planes of the wrong size.
             s.pictures.clear();
         }},
        {"short luma plane", [](OggMovieRecipe& s) { s.pictures[3].y.pop_back(); }},
        {"chroma of the full size", [](OggMovieRecipe& s) { s.pictures[0].cb.resize(40 * 30); }},
        {"offset past 255", [](OggMovieRecipe& s) { s.pictureX = 256; }},
        {"negative offset", [](OggMovieRecipe& s) { s.pictureY = -1; }},
        {"quality past 63", [](OggMovieRecipe& s) { s.theoraQuality = 64; }},
        {"zero frame rate", [](OggMovieRecipe& s) { s.frameRateDenominator = 0; }},
        {"samples not whole frames", [](OggMovieRecipe& s) { s.audioSamples.pop_back(); }},
        {"channels without rate", [](OggMovieRecipe& s) { s.audioRate = 0; }},
        {"samples without channels", [](OggMovieRecipe& s) { s.audioChannels = 0; }},
        {"pictures without size", [](OggMovieRecipe& s) { s.width = s.height = 0; }},
    };
    for (const Case& c : cases)
    {
        // Built anew for each case, so that one change cannot carry over into the next. An empty
        // result is how the writer refuses.
        OggMovieRecipe recipe = MovieWithBoth();
        c.change(recipe);
        EXPECT_TRUE(WriteOggMovie(recipe).empty()) << c.name;
    }
}

TEST(OggMovieWriter, StudioRangeRgbRoundsEachTermDown)
{
    // White shows the rounding: (298 * 235 - 4768) >> 8 is 254, not 255. A luma of 255 gives 278,
    // which is clamped to 255.
    struct Case
    {
        uint8_t y, cb, cr;
        std::array<uint8_t, 3> rgb;
    };
    // Worked by hand from the integer coefficients: (298 * 81 - 4768) >> 8 = 75, the green
    // term of Cb = 90 is floor(-14.3) = -15, and so on.
    for (const Case& c : {Case{16, 128, 128, {0, 0, 0}}, Case{235, 128, 128, {254, 254, 254}}, Case{255, 128, 128, {255, 255, 255}},
                          Case{81, 90, 240, {254, 0, 0}}, Case{145, 54, 34, {0, 255, 1}}, Case{126, 128, 128, {128, 128, 128}}})
        EXPECT_EQ(StudioRangeRgb(c.y, c.cb, c.cr), c.rgb) << int(c.y) << " " << int(c.cb) << " " << int(c.cr);
}
} // namespace MORIX_TEST_LOCAL
