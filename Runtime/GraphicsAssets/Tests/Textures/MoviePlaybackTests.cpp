// MoviePlayback on movies the Ogg writer makes: pictures against the integer BT.601 formula of
// the encoder's input (orientation, odd sizes, picture offsets), pacing by the game clock and
// its 0.1 s rule, looping and the end, the audio handed to the clip against the sine encoded and
// over the loops of a looping movie against libvorbisfile's decode,
// the duration comments, streams that are not loaded yet, and damaged headers.
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/OggMovieWriter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
class MoviePlaybackTest : public test::TextureTest
{
protected:
    void TearDown() override
    {
        for (MovieTexture* texture : m_Movies)
            Object::Delete(texture);
        m_Movies.clear();
        test::TextureTest::TearDown();
    }
    // A movie texture over the bytes, awoken as after a load.
    MovieTexture* MakeMovie(const std::vector<uint8_t>& bytes, bool loop = false)
    {
        MovieTexture* texture = static_cast<MovieTexture*>(ProduceObject(
            MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Movies.push_back(texture);
        texture->SetMovieData(bytes.data(), bytes.size());
        texture->SetLoop(loop);
        texture->AwakeFromLoad(kAwakeModeDefault);
        return texture;
    }
    // One frame of the player: the clock moves, then the video pass.
    void Frame(double seconds)
    {
        clock.now += seconds;
        BaseVideoTexture::UpdateVideoTextures();
    }
    // Frames until a picture (not the black frame of the sizing) reached the texture.
    void ShowFirstPicture(MovieTexture& movie)
    {
        for (int frame = 0; frame < 5; ++frame)
        {
            Frame(0.1);
            if (movie.DidUpdateThisFrame())
                return;
        }
    }
    const uint8_t* Pixel(MovieTexture& texture, int32_t x, int32_t bufferRow)
    {
        return reinterpret_cast<const uint8_t*>(texture.GetImageBuffer()) +
               (static_cast<size_t>(bufferRow) * texture.GetDataWidth() + x) * 4;
    }

    test::ScopedGameClock clock;
    std::vector<MovieTexture*> m_Movies;
};

// The Ogg pages of a file: offset, size, serial number, the body's start.
struct OggPageSpan
{
    size_t offset, size, bodyOffset;
    uint32_t serial;
    bool bos;
};
std::vector<OggPageSpan> Pages(const std::vector<uint8_t>& bytes)
{
    std::vector<OggPageSpan> pages;
    for (size_t at = 0; at + 27 <= bytes.size();)
    {
        EXPECT_EQ(std::memcmp(&bytes[at], "OggS", 4), 0);
        const uint8_t segments = bytes[at + 26];
        size_t body = 0;
        for (uint8_t s = 0; s < segments; ++s)
            body += bytes[at + 27 + s];
        const size_t header = 27u + segments;
        uint32_t serial = 0;
        std::memcpy(&serial, &bytes[at + 14], 4);
        pages.push_back({at, header + body, at + header, serial, (bytes[at + 5] & 2) != 0});
        at += header + body;
    }
    return pages;
}
// The page checksum (polynomial 0x04C11DB7, not reflected, over the page with its field zeroed).
void FixPageChecksum(std::vector<uint8_t>& bytes, const OggPageSpan& page)
{
    std::memset(&bytes[page.offset + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = 0; i < page.size; ++i)
    {
        crc ^= static_cast<uint32_t>(bytes[page.offset + i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    std::memcpy(&bytes[page.offset + 22], &crc, 4);
}

std::vector<uint8_t> AudioVideoMovie(int32_t channels = 2)
{
    test::OggMovieRecipe recipe = test::CountingPictures(32, 16, 6, 10);
    recipe.audioChannels = channels;
    recipe.audioRate = 44100;
    recipe.audioSamples = test::Sine(channels, 44100, 132300, 440.0, 0.5f);
    return test::WriteOggMovie(recipe);
}

TEST_F(MoviePlaybackTest, AFlatPictureConvertsToTheStudioRangeColourOfTheEncodersInput)
{
    struct Case
    {
        int32_t width, height, x, y;
        uint8_t luma, cb, cr;
    };
    const Case cases[] = {
        {32, 16, 0, 0, 180, 90, 200}, {33, 17, 0, 0, 60, 200, 70}, {35, 21, 3, 5, 120, 128, 128}, {1, 1, 0, 0, 200, 60, 180}};
    for (const Case& c : cases)
    {
        test::OggMovieRecipe recipe;
        recipe.width = c.width;
        recipe.height = c.height;
        recipe.pictureX = c.x;
        recipe.pictureY = c.y;
        for (int i = 0; i < 3; ++i)
            recipe.pictures.push_back(test::FlatPicture(c.width, c.height, c.luma, c.cb, c.cr));
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        ASSERT_FALSE(bytes.empty());
        MovieTexture* movie = MakeMovie(bytes);
        ASSERT_TRUE(movie->GetMoviePlayback().MovieHasVideo()) << c.width;
        EXPECT_FALSE(movie->GetMoviePlayback().MovieHasAudio());
        ASSERT_EQ(movie->GetDataWidth(), c.width);
        ASSERT_EQ(movie->GetDataHeight(), c.height);
        movie->Play();
        ShowFirstPicture(*movie);
        ASSERT_TRUE(movie->DidUpdateThisFrame()) << c.width;
        const std::array<uint8_t, 3> expected = test::StudioRangeRgb(c.luma, c.cb, c.cr);
        int worst = 0;
        for (int32_t row = 0; row < c.height; ++row)
            for (int32_t x = 0; x < c.width; ++x)
            {
                const uint8_t* p = Pixel(*movie, x, row);
                for (int i = 0; i < 3; ++i)
                    worst = std::max(worst, std::abs(p[i] - expected[i]));
                EXPECT_EQ(p[3], 0xFF) << "alpha stays opaque";
            }
        EXPECT_LE(worst, 3) << c.width << " x " << c.height;
    }
}

TEST_F(MoviePlaybackTest, ThePicturesTopRowLandsInTheBuffersLastRow)
{
    // Top half bright, bottom half dark.
    const int32_t width = 16, height = 32;
    test::OggMovieRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    test::OggMovieRecipe::Picture picture = test::FlatPicture(width, height, 50, 128, 128);
    std::fill(picture.y.begin(), picture.y.begin() + width * height / 2, 220);
    recipe.pictures = {picture, picture, picture, picture};
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(recipe));
    movie->Play();
    ShowFirstPicture(*movie);
    ASSERT_TRUE(movie->DidUpdateThisFrame());
    const uint8_t bright = test::StudioRangeRgb(220, 128, 128)[0];
    const uint8_t dark = test::StudioRangeRgb(50, 128, 128)[0];
    EXPECT_NEAR(Pixel(*movie, 3, height - 1)[0], bright, 3);
    EXPECT_NEAR(Pixel(*movie, 3, height - 4)[0], bright, 3);
    EXPECT_NEAR(Pixel(*movie, 3, 0)[0], dark, 3);
    EXPECT_NEAR(Pixel(*movie, 3, 3)[0], dark, 3);
}

TEST_F(MoviePlaybackTest, AVideoOnlyMovieIsPacedByTheGameClockAndStopsAtItsEnd)
{
    // Pictures every 0.1 s, frames every 0.05 s: each picture is decoded ahead and shown when due.
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 8, 10)));
    movie->Play();
    std::vector<int32_t> shown;
    int frames = 0;
    for (; frames < 40 && movie->IsPlaying(); ++frames)
    {
        Frame(0.05);
        if (movie->DidUpdateThisFrame())
            shown.push_back(test::CountingPictureIndex(Pixel(*movie, 0, 0)));
    }
    EXPECT_FALSE(movie->IsPlaying()) << "the end without loop";
    ASSERT_GE(shown.size(), 6u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown[i - 1] + 1) << i;
    EXPECT_EQ(shown.back(), 7);
    // About two frames per picture: neither all at once nor held back.
    EXPECT_GE(frames, 14);
    EXPECT_LE(frames, 20);

    // Much faster frames show no more pictures than have come due.
    MovieTexture* fast = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 8, 10)));
    fast->Play();
    int updates = 0;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(0.01);
        updates += fast->DidUpdateThisFrame();
    }
    EXPECT_LE(updates, 4);
    EXPECT_GE(updates, 2);
}

TEST_F(MoviePlaybackTest, AMovieAtTheGamesOwnFrameRateShowsEveryPicture)
{
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 8, 10)));
    movie->Play();
    std::vector<int32_t> shown;
    for (int frame = 0; frame < 20 && movie->IsPlaying(); ++frame)
    {
        Frame(0.1);
        if (movie->DidUpdateThisFrame())
            shown.push_back(test::CountingPictureIndex(Pixel(*movie, 0, 0)));
    }
    ASSERT_GE(shown.size(), 7u);
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_EQ(shown[i], shown[i - 1] + 1) << i;
    EXPECT_EQ(shown.back(), 7);
}

TEST_F(MoviePlaybackTest, TheGameClockNeverRunsBackAndStepsAtMostATenthPerQuery)
{
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 2, 10)));
    MoviePlayback& playback = movie->GetMoviePlayback();
    playback.Rewind();
    // Until the decoders have primed the clock stands at 0, whatever the rewind's origin.
    clock.now += 3.0;
    EXPECT_EQ(playback.GetMovieTime(false), 0.0);
    movie->Play();
    Frame(0.0);
    ASSERT_TRUE(playback.IsPlaybackStarted());
    // Started now, the clock five seconds on: the first query moves the origin.
    clock.now += 5.0;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.1, 1e-9);
    clock.now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.15, 1e-9);
    clock.now += 2.0; // a hitch of two seconds
    EXPECT_NEAR(playback.GetMovieTime(false), 0.25, 1e-9);
    clock.now += 0.05;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.30, 1e-9) << "the stall moved the origin";
    clock.now -= 1.0;
    EXPECT_NEAR(playback.GetMovieTime(false), 0.40, 1e-9) << "never backwards";
}

TEST_F(MoviePlaybackTest, ALoopingMovieRewindsAtTheEndOfItsData)
{
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 4, 10)), true);
    movie->Play();
    std::vector<int32_t> shown;
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame(0.1);
        if (movie->DidUpdateThisFrame())
            shown.push_back(test::CountingPictureIndex(Pixel(*movie, 0, 0)));
    }
    EXPECT_TRUE(movie->IsPlaying());
    int restarts = 0;
    for (size_t i = 1; i < shown.size(); ++i)
        restarts += shown[i] < shown[i - 1];
    EXPECT_GE(restarts, 3) << "pictures start over after the last";
}

TEST_F(MoviePlaybackTest, TheAudioReachesTheClipInFullChunksAsTheEncodedSine)
{
    struct Case
    {
        int32_t channels;
        uint32_t chunk;
    };
    for (const Case& c : {Case{2, 16384}, Case{1, 16384}, Case{6, 16380}})
    {
        EXPECT_EQ(MovieAudioChunkSize(c.channels), static_cast<int32_t>(c.chunk));
        test::FakeMovieAudio audio;
        test::OggMovieRecipe recipe;
        recipe.audioChannels = c.channels;
        recipe.audioRate = 44100;
        const int32_t frames = 44100;
        recipe.audioSamples = test::Sine(c.channels, 44100, frames, 440.0, 0.5f);
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        MovieTexture* movie = MakeMovie(bytes);
        MoviePlayback& playback = movie->GetMoviePlayback();
        ASSERT_TRUE(playback.MovieHasAudio());
        EXPECT_FALSE(playback.MovieHasVideo());
        EXPECT_EQ(movie->GetDataWidth(), 16) << "no video, no size";
        EXPECT_EQ(playback.GetMovieWidth(), 0);
        EXPECT_EQ(playback.GetMovieAudioChannelCount(), c.channels);
        EXPECT_EQ(playback.GetMovieAudioRate(), 44100);
        EXPECT_EQ(playback.GetAudioBufferSize(), static_cast<int32_t>(c.chunk));

        // The fake audio module takes any object for the clip.
        playback.SetAudioClip(MakeTexture2D());
        EXPECT_EQ(audio.movie, &playback);
        playback.SetAudioChannel(audio.channel);
        movie->Play();
        for (int frame = 0; frame < 10; ++frame)
            Frame(0.1);
        ASSERT_FALSE(audio.chunks.empty());
        // Full chunks, but for the track's last one: the rest of its sound, none of it dropped.
        for (size_t i = 0; i + 1 < audio.chunks.size(); ++i)
            EXPECT_EQ(audio.chunks[i], c.chunk);
        EXPECT_GT(audio.chunks.back(), 0u);
        EXPECT_LE(audio.chunks.back(), c.chunk);
        // Every queued sample against the sine at high quality: signal to noise above 30 dB. The
        // sixth channel of a 5.1 stream is the low-frequency one, which Vorbis codes without
        // the sine's 440 Hz.
        double signal = 0.0, noise = 0.0;
        const size_t count = std::min(audio.pcm.size(), recipe.audioSamples.size());
        EXPECT_EQ(audio.pcm.size(), recipe.audioSamples.size()) << "every sample of the track";
        for (size_t i = 0; i < count; ++i)
        {
            if (c.channels == 6 && i % 6 == 5)
                continue;
            const double expected = recipe.audioSamples[i] * 32767.0;
            signal += expected * expected;
            noise += (audio.pcm[i] - expected) * (audio.pcm[i] - expected);
        }
        EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1e-9)), 30.0) << c.channels;
        playback.DetachAudioClip();
        EXPECT_EQ(audio.movie, nullptr);
    }
}

// The Vorbis track of an Ogg file decoded by libvorbisfile, interleaved and rounded to 16 bits
// as a movie queues its samples.
struct MovieSoundFile
{
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};
std::vector<int16_t> DecodeMovieSoundWithVorbisfile(const std::vector<uint8_t>& bytes)
{
    MovieSoundFile file{&bytes};
    ov_callbacks callbacks = {};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        MovieSoundFile& in = *static_cast<MovieSoundFile*>(source);
        const size_t taken = std::min(size * count, in.bytes->size() - in.at);
        std::memcpy(out, in.bytes->data() + in.at, taken);
        in.at += taken;
        return size != 0 ? taken / size : 0;
    };
    OggVorbis_File vorbis;
    std::vector<int16_t> pcm;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0)
        return pcm;
    const int channels = ov_info(&vorbis, -1)->channels;
    float** planes = nullptr;
    int section = 0;
    for (long got; (got = ov_read_float(&vorbis, &planes, 4096, &section)) > 0;)
        for (long i = 0; i < got; ++i)
            for (int channel = 0; channel < channels; ++channel)
                pcm.push_back(MoviePlayback::ConvertSample(planes[channel][i]));
    ov_clear(&vorbis);
    return pcm;
}

// Three loops of a looping movie into a clip whose queue holds what the real one holds, read at
// the pace the sound engine plays it: every loop's samples, the last partly filled chunk of the
// data included, follow the last loop's exactly, none missing at a seam, in chunks of the full
// size but for each loop's last. Fast frames find the queue full when the data ends, slow ones
// find room.
TEST_F(MoviePlaybackTest, ALoopingMovieQueuesAllOfItsSoundInEveryLoop)
{
    struct Case
    {
        const char* name;
        bool pictures;
        double frameSeconds;
    };
    const Case cases[] = {
        {"audio only, 50 frames a second", false, 0.02},
        {"audio only, 10 frames a second", false, 0.1},
        {"with pictures, 50 frames a second", true, 0.02},
        {"with pictures, 10 frames a second", true, 0.1},
    };
    const int32_t rate = 44100, channels = 2;
    const size_t chunkSamples = 16384 / 2;
    for (const Case& c : cases)
    {
        test::OggMovieRecipe recipe = c.pictures ? test::CountingPictures(16, 16, 10, 10) : test::OggMovieRecipe{};
        recipe.audioChannels = channels;
        recipe.audioRate = rate;
        recipe.audioSamples = test::Sine(channels, rate, rate, 440.0, 0.5f);
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        const std::vector<int16_t> track = DecodeMovieSoundWithVorbisfile(bytes);
        const size_t loop = track.size();
        ASSERT_GE(loop, static_cast<size_t>(rate * channels) - 4096) << c.name;
        ASSERT_NE(loop % chunkSamples, 0u) << "each loop ends in a partly filled chunk";

        test::FakeMovieAudio audio;
        audio.queueLimit = 65535;
        MovieTexture* movie = MakeMovie(bytes, true);
        MoviePlayback& playback = movie->GetMoviePlayback();
        ASSERT_EQ(playback.MovieHasVideo(), c.pictures);
        playback.SetAudioClip(MakeTexture2D());
        playback.SetAudioChannel(audio.channel);
        movie->Play();
        const uint32_t readPerFrame = static_cast<uint32_t>(std::lround(c.frameSeconds * rate)) * channels * 2;
        const size_t wanted = 3 * loop + chunkSamples;
        for (int frame = 0; frame < 1000 && audio.pcm.size() < wanted; ++frame)
        {
            Frame(c.frameSeconds);
            audio.Read(readPerFrame);
        }
        ASSERT_GE(audio.pcm.size(), wanted) << c.name;
        long mismatch = -1;
        for (size_t i = 0; i < wanted && mismatch < 0; ++i)
            if (audio.pcm[i] != track[i % loop])
                mismatch = static_cast<long>(i);
        EXPECT_EQ(mismatch, -1) << c.name << ": loop " << mismatch / static_cast<long>(loop) << ", sample "
                                << mismatch % static_cast<long>(loop) << " of " << loop;
        // Chunks of 16384 bytes, and at each loop's end the rest of its sound.
        size_t at = 0;
        for (size_t i = 0; i < audio.chunks.size() && at < 3 * loop; ++i)
        {
            const size_t left = loop - at % loop;
            EXPECT_EQ(audio.chunks[i] / 2, std::min(left, chunkSamples)) << c.name << ": chunk " << i;
            at += audio.chunks[i] / 2;
        }
        movie->Stop();
        playback.DetachAudioClip();
    }
}

// Pictures follow the sound a full queue behind, so the data of a movie whose pictures run past
// its sound ends long after the last sample was decoded: that sample's chunk goes to the clip
// then, not when the data ends, or the clip would play out what it holds and wait.
TEST_F(MoviePlaybackTest, TheTracksLastChunkIsQueuedOnceItsLastSampleIsDecoded)
{
    test::OggMovieRecipe recipe = test::CountingPictures(16, 16, 20, 10);
    recipe.audioChannels = 2;
    recipe.audioRate = 44100;
    recipe.audioSamples = test::Sine(2, 44100, 22050, 440.0, 0.5f);
    const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
    const std::vector<int16_t> track = DecodeMovieSoundWithVorbisfile(bytes);
    ASSERT_NE(track.size() % (16384 / 2), 0u);
    test::FakeMovieAudio audio;
    audio.queueLimit = 65535;
    MovieTexture* movie = MakeMovie(bytes, true);
    MoviePlayback& playback = movie->GetMoviePlayback();
    playback.SetAudioClip(MakeTexture2D());
    playback.SetAudioChannel(audio.channel);
    movie->Play();
    // Half a second of sound, two of pictures: after a second the track is played out and the
    // pictures run on.
    int32_t last = -1;
    for (int frame = 0; frame < 50; ++frame)
    {
        Frame(0.02);
        audio.Read(static_cast<uint32_t>(0.02 * 44100) * 4);
        if (movie->DidUpdateThisFrame())
            last = test::CountingPictureIndex(Pixel(*movie, 0, 0));
    }
    ASSERT_GE(last, 0);
    EXPECT_LT(last, 19) << "the pictures have not reached their end";
    ASSERT_EQ(audio.pcm.size(), track.size()) << "all of the track is queued, its last chunk too";
    EXPECT_TRUE(std::equal(track.begin(), track.end(), audio.pcm.begin()));
    movie->Stop();
    playback.DetachAudioClip();
}

TEST_F(MoviePlaybackTest, SamplesConvertRoundedAndClamped)
{
    struct Case
    {
        float in;
        int16_t out;
    };
    const Case cases[] = {{1.0f, 32767},   {-1.0f, -32767}, {0.0f, 0},       {2.0f, 32767},
                          {-2.0f, -32768}, {0.5f, 16384},   {-0.5f, -16384}, {NAN, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(MoviePlayback::ConvertSample(c.in), c.out) << c.in;
}

TEST_F(MoviePlaybackTest, DurationComesFromTheCommentsWithTheVorbisTagExact)
{
    struct Case
    {
        std::vector<std::string> theora, vorbis;
        float duration;
    };
    const Case cases[] = {
        {{}, {"DURATION=12.5"}, 12.5f},
        {{"DURATION=7"}, {}, 7.0f},
        {{}, {"duration=12.5"}, -1.0f},
        {{"DURATION=7"}, {"DURATION=3.25"}, 3.25f},
        {{}, {}, -1.0f},
    };
    for (const Case& c : cases)
    {
        test::OggMovieRecipe recipe = test::CountingPictures(16, 16, 2, 10);
        recipe.audioChannels = 1;
        recipe.audioRate = 22050;
        recipe.audioSamples = test::Sine(1, 22050, 4410, 440.0, 0.3f);
        recipe.theoraComments = c.theora;
        recipe.vorbisComments = c.vorbis;
        MovieTexture* movie = MakeMovie(test::WriteOggMovie(recipe));
        EXPECT_FLOAT_EQ(movie->GetDuration(), c.duration);
    }
}

TEST_F(MoviePlaybackTest, DamagedHeadersLogAndLeaveNothingLoaded)
{
    const std::vector<uint8_t> good = AudioVideoMovie();
    const std::vector<OggPageSpan> pages = Pages(good);
    ASSERT_GE(pages.size(), 4u);
    // The first page after the two beginning pages carries the first stream's comment header.
    auto firstHeaderPageOf = [&](uint32_t serial) {
        for (const OggPageSpan& page : pages)
            if (!page.bos && page.serial == serial)
                return page;
        return OggPageSpan{};
    };
    const OggPageSpan theoraComment = firstHeaderPageOf(pages[0].serial);
    const OggPageSpan vorbisComment = firstHeaderPageOf(pages[1].serial);
    std::vector<uint8_t> badTheora = good;
    badTheora[theoraComment.bodyOffset] = 0x85;
    FixPageChecksum(badTheora, theoraComment);
    std::vector<uint8_t> badVorbis = good;
    badVorbis[vorbisComment.bodyOffset] = 0x07;
    FixPageChecksum(badVorbis, vorbisComment);
    // Cut inside the second stream's header pages, after the first data-less page: the scan
    // succeeded, the headers ran out.
    const std::vector<uint8_t> truncated(good.begin(), good.begin() + static_cast<ptrdiff_t>(vorbisComment.offset + 10));
    // Cut inside the beginning pages: the scan itself finds no data page (no message).
    const std::vector<uint8_t> cutEarly(good.begin(), good.begin() + static_cast<ptrdiff_t>(pages[1].offset + 10));
    const std::vector<uint8_t> garbage(20000, 0x5A);

    struct Case
    {
        const char* name;
        const std::vector<uint8_t>* bytes;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"theora", &badTheora, {"Error parsing Theora stream headers; corrupt stream?\n"}},
        {"vorbis", &badVorbis, {"Error parsing Vorbis stream headers; corrupt stream?\n"}},
        {"truncated", &truncated, {"End of file while searching for codec headers.\n"}},
        {"cut early", &cutEarly, {}},
        {"garbage", &garbage, {}},
        {"null", nullptr, {"MoviePlayback::LoadMovieData got NULL!"}},
    };
    for (const Case& c : cases)
    {
        MoviePlayback playback(nullptr);
        test::LogCapture log;
        EXPECT_FALSE(playback.LoadMovieData(c.bytes != nullptr ? c.bytes->data() : nullptr,
                                            c.bytes != nullptr ? static_cast<int32_t>(c.bytes->size()) : 0))
            << c.name;
        EXPECT_EQ(log.Messages(), c.messages) << c.name;
        EXPECT_FALSE(playback.IsLoaded()) << c.name;
        EXPECT_FALSE(playback.MovieHasAudio()) << c.name;
        EXPECT_FALSE(playback.MovieHasVideo()) << c.name;
        EXPECT_EQ(playback.GetMovieWidth(), 0) << c.name;
        // The same playback then loads a good movie.
        EXPECT_TRUE(playback.LoadMovieData(good.data(), static_cast<int32_t>(good.size()))) << c.name;
        EXPECT_TRUE(playback.MovieHasAudio() && playback.MovieHasVideo()) << c.name;
    }
}

// A picture that does not lie inside its coded frame (too wide, too tall, or pushed out by its
// offset) is no movie of pictures: refused with the headers, never converted past the frame.
// The picture fields of the Theora identification header: width and height in macroblocks (16
// bits each) at bytes 10 and 12, the picture's width and height (24 bits) at 14 and 17, its
// offsets at 20 and 21, all big-endian. The movie loads without its pictures and says why.
TEST_F(MoviePlaybackTest, APictureOutsideItsCodedFrameIsRefusedWithTheHeaders)
{
    const std::vector<uint8_t> good = test::WriteOggMovie(test::CountingPictures(32, 16, 4, 10));
    const std::vector<OggPageSpan> pages = Pages(good);
    ASSERT_FALSE(pages.empty());
    const size_t header = pages[0].bodyOffset;
    ASSERT_EQ(std::memcmp(&good[header], "\x80theora", 7), 0);
    ASSERT_EQ(good[header + 11], 2) << "two macroblocks wide";
    struct Case
    {
        const char* name;
        int32_t pictureWidth, pictureHeight, x, y;
    };
    const Case cases[] = {
        {"wider than the frame", 33, 16, 0, 0},
        {"taller than the frame", 32, 17, 0, 0},
        {"pushed right", 24, 16, 9, 0},
        {"pushed down", 32, 8, 0, 9},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        auto put24 = [&](size_t at, int32_t value) {
            bytes[at] = uint8_t(value >> 16);
            bytes[at + 1] = uint8_t(value >> 8);
            bytes[at + 2] = uint8_t(value);
        };
        put24(header + 14, c.pictureWidth);
        put24(header + 17, c.pictureHeight);
        bytes[header + 20] = uint8_t(c.x);
        bytes[header + 21] = uint8_t(c.y);
        FixPageChecksum(bytes, pages[0]);
        test::LogCapture log;
        MovieTexture* movie = MakeMovie(bytes);
        EXPECT_FALSE(movie->GetMoviePlayback().MovieHasVideo()) << c.name;
        EXPECT_TRUE(log.Contains("Error parsing Theora stream headers; corrupt stream?")) << c.name;
        EXPECT_EQ(movie->GetDataWidth(), 16) << c.name << ": the texture keeps its first size";
        movie->Play();
        for (int frame = 0; frame < 8; ++frame)
            Frame(0.1);
        EXPECT_FALSE(movie->DidUpdateThisFrame()) << c.name;
    }
}

TEST_F(MoviePlaybackTest, EveryPrefixOfAMovieLoadsOrFailsCleanly)
{
    const std::vector<uint8_t> good = AudioVideoMovie();
    for (size_t size = 0; size < good.size(); size += 97)
    {
        std::vector<uint8_t> prefix(good.begin(), good.begin() + static_cast<ptrdiff_t>(size));
        prefix.shrink_to_fit();
        MoviePlayback playback(nullptr);
        test::LogCapture log;
        if (playback.LoadMovieData(prefix.data(), static_cast<int32_t>(prefix.size())))
        {
            playback.Play();
            for (int i = 0; i < 5; ++i)
                playback.Update();
        }
    }
}

TEST_F(MoviePlaybackTest, AStreamShorterThanSixteenKilobytesIsNotLoadedYet)
{
    const std::vector<uint8_t> small = test::WriteOggMovie(test::CountingPictures(16, 16, 2, 10));
    ASSERT_LT(small.size(), 16384u);
    test::TestMovieStream stream(small);
    {
        MoviePlayback playback(nullptr);
        EXPECT_FALSE(playback.LoadMovieDataFromStream(&stream));
        EXPECT_EQ(stream.references, 2) << "kept";
        EXPECT_EQ(stream.locks, 0);
        EXPECT_TRUE(playback.LoadMovieData(small.data(), static_cast<int32_t>(small.size()))) << "the same bytes given directly";
    }
    EXPECT_EQ(stream.references, 1);

    const std::vector<uint8_t> large = AudioVideoMovie();
    ASSERT_GE(large.size(), 16384u);
    test::TestMovieStream growing(large);
    growing.available = 16383;
    MoviePlayback playback(nullptr);
    EXPECT_FALSE(playback.LoadMovieDataFromStream(&growing));
    growing.available = 16384;
    EXPECT_TRUE(playback.LoadMovieDataFromStream(&growing));
    EXPECT_EQ(growing.locks, 0);
}

TEST_F(MoviePlaybackTest, StopRewindsClearsTheClipAndStopsTheChannelWhilePauseKeepsThePlace)
{
    test::FakeMovieAudio audio;
    MovieTexture* movie = MakeMovie(test::WriteOggMovie(test::CountingPictures(16, 16, 8, 10)));
    MoviePlayback& playback = movie->GetMoviePlayback();
    playback.SetAudioClip(MakeTexture2D());
    playback.SetLoop(true);
    playback.SetAudioChannel(audio.channel);
    EXPECT_TRUE(audio.channelLoop) << "the channel loops as the movie";
    EXPECT_EQ(audio.channel->GetRefCount(), 2);
    movie->Play();
    EXPECT_FALSE(audio.channelPaused);
    int32_t last = -1;
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame(0.1);
        if (movie->DidUpdateThisFrame())
            last = test::CountingPictureIndex(Pixel(*movie, 0, 0));
    }
    ASSERT_GE(last, 3);
    movie->Pause();
    EXPECT_TRUE(audio.channelPaused);
    EXPECT_FALSE(movie->IsPlaying());
    Frame(0.1);
    movie->Play();
    int32_t resumed = -1;
    for (int frame = 0; frame < 4 && resumed < 0; ++frame)
    {
        Frame(0.1);
        if (movie->DidUpdateThisFrame())
            resumed = test::CountingPictureIndex(Pixel(*movie, 0, 0));
    }
    EXPECT_GT(resumed, last) << "pause keeps the place";

    movie->Stop();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(audio.stops, 1);
    EXPECT_EQ(audio.clears, 1);
    EXPECT_EQ(playback.GetAudioChannel(), nullptr);
    EXPECT_EQ(audio.channel->GetRefCount(), 1) << "the handle released";
    movie->Play();
    int32_t first = -1;
    for (int frame = 0; frame < 4 && first < 0; ++frame)
    {
        Frame(0.1);
        if (movie->DidUpdateThisFrame())
            first = test::CountingPictureIndex(Pixel(*movie, 0, 0));
    }
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2) << "stop rewinds";
    playback.DetachAudioClip();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
