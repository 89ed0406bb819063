// Movies made by Debian's ffmpeg (libtheora and libvorbis encoders) played by a movie texture and
// held against ffmpeg's own Theora and Vorbis decoders, which share no code with the libtheora
// and libvorbis the engine decodes with: every picture the texture shows, in order on a scripted
// clock, equals ffmpeg's frame converted by a NumPy model of the conversion tables (exact, rows
// bottom-up), and every sample queued to the clip equals ffmpeg's float decode rounded as a movie
// rounds its samples, within 1 LSB.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct PeerMovie
{
    const char* name;
    int32_t width, height, channels;
    // ffmpeg's audio source for a movie ffmpeg makes (one sine a channel at its own frequency,
    // so that channels cannot be mistaken for each other); null for a movie the Ogg writer makes.
    const char* audio;
};

const PeerMovie kMovies[] = {
    {"ffmpeg-mono160x120", 160, 120, 1, "sine=frequency=440:sample_rate=44100:duration=1.5"},
    {"ffmpeg-surround160x120", 160, 120, 6,
     "aevalsrc=exprs=0.5*sin(440*2*PI*t)|0.4*sin(550*2*PI*t)|0.3*sin(660*2*PI*t)|0.2*sin(110*2*PI*t)|0.35*sin(770*2*PI*t)|"
     "0.25*sin(880*2*PI*t):s=48000:d=1.5:c=5.1"},
    // ffmpeg's Theora encoder makes even pictures only: the odd one, placed off the coded frame's
    // top, comes from the Ogg writer. (Not off its left edge: ffmpeg hands a frame cropped from
    // the left on uncropped.)
    {"writer-stereo161x121", 161, 121, 2, nullptr},
};

// 15 pictures at 10 per second of moving gradients with a fixed grain, and 1.5 s of a different
// sine a channel: content Theora codes as inter frames with motion.
std::vector<uint8_t> WriterMovie(const PeerMovie& recipe)
{
    test::OggMovieRecipe movie;
    movie.width = recipe.width;
    movie.height = recipe.height;
    movie.frameRateNumerator = 10;
    movie.pictureX = 0;
    movie.pictureY = 5;
    movie.theoraQuality = 40;
    const int32_t cw = (recipe.width + 1) / 2, ch = (recipe.height + 1) / 2;
    auto grain = [](int32_t x, int32_t y) { return uint8_t((uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) >> 27); };
    for (int32_t k = 0; k < 15; ++k)
    {
        test::OggMovieRecipe::Picture& picture = movie.pictures.emplace_back();
        for (int32_t y = 0; y < recipe.height; ++y)
            for (int32_t x = 0; x < recipe.width; ++x)
                picture.y.push_back(uint8_t(16 + ((x * 3 + y * 2 + k * 9) % 200) + grain(x, y) % 16));
        for (int32_t y = 0; y < ch; ++y)
            for (int32_t x = 0; x < cw; ++x)
            {
                picture.cb.push_back(uint8_t(64 + (x * 2 + k * 5) % 128));
                picture.cr.push_back(uint8_t(64 + (y * 3 + k * 3) % 128));
            }
    }
    movie.audioChannels = recipe.channels;
    movie.audioRate = 44100;
    const int32_t frames = 44100 * 3 / 2;
    for (int32_t i = 0; i < frames; ++i)
        for (int32_t c = 0; c < recipe.channels; ++c)
            movie.audioSamples.push_back(float(0.4 * std::sin(2.0 * M_PI * (330.0 + 110.0 * c) * i / 44100.0)));
    return test::WriteOggMovie(movie);
}

// The movie and ffmpeg's decode of it: yuv420p frames and interleaved float samples.
struct PeerDecode
{
    std::vector<uint8_t> movie;
    std::vector<uint8_t> expectedPictures; // the NumPy model's RGBA buffers, frame after frame
    int32_t pictureCount = 0;
    std::vector<float> samples;
};

PeerDecode MakePeerDecode(const test::TempFolder& folder, const PeerMovie& recipe)
{
    PeerDecode decode;
    const std::string stem = folder.Join(recipe.name);
    const std::string size = std::to_string(recipe.width) + "x" + std::to_string(recipe.height);
    if (recipe.audio != nullptr)
        test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=" + size + ":rate=10:duration=1.5 -f lavfi -i '" +
                            recipe.audio + "' -ac " + std::to_string(recipe.channels) +
                            " -c:v libtheora -q:v 6 -g 6 -c:a libvorbis -q:a 4 -y '" + stem + ".ogv' 2>&1");
    else
    {
        const std::vector<uint8_t> bytes = WriterMovie(recipe);
        std::ofstream(stem + ".ogv", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    test::CommandOutput("ffmpeg -nostdin -v error -c:v theora -c:a vorbis -i '" + stem + ".ogv' -map 0:v -f rawvideo -pix_fmt yuv420p " +
                        "-fps_mode passthrough -y '" + stem + ".yuv' 2>&1");
    test::CommandOutput("ffmpeg -nostdin -v error -c:v theora -c:a vorbis -i '" + stem + ".ogv' -map 0:a -f f32le -y '" + stem +
                        ".f32' 2>&1");
    decode.movie = ReadAll(stem + ".ogv");
    const std::string count = test::RunPythonFixture(
        MORIX_THEORA_PICTURE_REFERENCE, {stem + ".yuv", std::to_string(recipe.width), std::to_string(recipe.height), stem + ".rgba"}, "");
    decode.pictureCount = std::atoi(count.c_str());
    decode.expectedPictures = ReadAll(stem + ".rgba");
    const std::vector<uint8_t> floats = ReadAll(stem + ".f32");
    decode.samples.resize(floats.size() / sizeof(float));
    std::memcpy(decode.samples.data(), floats.data(), decode.samples.size() * sizeof(float));
    return decode;
}

class MoviePeerDecodeTest : public test::TextureTest
{
protected:
    void TearDown() override
    {
        for (MovieTexture* texture : m_Movies)
            Object::Delete(texture);
        m_Movies.clear();
        test::TextureTest::TearDown();
    }
    MovieTexture* MakeMovie(const std::vector<uint8_t>& bytes)
    {
        MovieTexture* texture = static_cast<MovieTexture*>(ProduceObject(
            MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Movies.push_back(texture);
        texture->SetMovieData(bytes.data(), bytes.size());
        texture->AwakeFromLoad(kAwakeModeDefault);
        return texture;
    }
    void Frame(double seconds)
    {
        clock.now += seconds;
        BaseVideoTexture::UpdateVideoTextures();
    }

    test::ScopedGameClock clock;
    std::vector<MovieTexture*> m_Movies;
};

// Played on the game clock by a game a little faster than the movie (11 frames to its 10 a
// second: each next picture is due before the frame after the one that showed the last, so it
// is decoded ahead or dropped late) and by one twice as fast, the texture shows every one of
// ffmpeg's frames in order, each byte for byte as the model converts it (odd sizes included).
TEST_F(MoviePeerDecodeTest, EveryPictureEqualsFfmpegsTheoraDecodeThroughTheTables)
{
    test::TempFolder folder;
    for (const PeerMovie& recipe : kMovies)
    {
        const PeerDecode decode = MakePeerDecode(folder, recipe);
        ASSERT_GT(decode.pictureCount, 10) << recipe.name << ": ffmpeg (Debian's, with libtheora) made no movie";
        const size_t pictureBytes = size_t(recipe.width) * size_t(recipe.height) * 4;
        ASSERT_EQ(decode.expectedPictures.size(), pictureBytes * size_t(decode.pictureCount));
        for (double frameTime : {0.09, 0.05})
        {
            SCOPED_TRACE(std::string(recipe.name) + " at frames of " + std::to_string(frameTime) + " s");
            MovieTexture* movie = MakeMovie(decode.movie);
            ASSERT_EQ(movie->GetDataWidth(), recipe.width);
            ASSERT_EQ(movie->GetDataHeight(), recipe.height);
            movie->Play();
            int32_t shown = 0;
            for (int frame = 0; frame < 4 * decode.pictureCount && movie->IsPlaying(); ++frame)
            {
                Frame(frameTime);
                if (!movie->DidUpdateThisFrame())
                    continue;
                ASSERT_LT(shown, decode.pictureCount) << "more pictures than ffmpeg decoded";
                const uint8_t* buffer = reinterpret_cast<const uint8_t*>(movie->GetImageBuffer());
                const uint8_t* expected = decode.expectedPictures.data() + pictureBytes * size_t(shown);
                size_t first = pictureBytes;
                for (size_t i = 0; i < pictureBytes && first == pictureBytes; ++i)
                    if (buffer[i] != expected[i])
                        first = i;
                EXPECT_EQ(first, pictureBytes) << "picture " << shown << " differs first at pixel " << first / 4 << " byte " << first % 4;
                ++shown;
            }
            EXPECT_EQ(shown, decode.pictureCount) << "every picture, none skipped";
            EXPECT_FALSE(movie->IsPlaying()) << "the end";
        }
    }
}

// The sound queued to the clip, sample for sample, against ffmpeg's Vorbis decode: the same
// count, each within 1 LSB of ffmpeg's float rounded by the movie's rule. ffmpeg hands 5.1
// sound on in its own channel order (FL FR FC LFE BL BR); Vorbis's is FL FC FR BL BR LFE.
TEST_F(MoviePeerDecodeTest, TheQueuedSoundEqualsFfmpegsVorbisDecode)
{
    test::TempFolder folder;
    for (const PeerMovie& recipe : kMovies)
    {
        SCOPED_TRACE(recipe.name);
        const PeerDecode decode = MakePeerDecode(folder, recipe);
        ASSERT_FALSE(decode.samples.empty()) << "ffmpeg decoded no sound";
        test::FakeMovieAudio audio;
        MovieTexture* movie = MakeMovie(decode.movie);
        MoviePlayback& playback = movie->GetMoviePlayback();
        ASSERT_EQ(playback.GetMovieAudioChannelCount(), recipe.channels);
        playback.SetAudioClip(MakeTexture2D());
        playback.SetAudioChannel(audio.channel);
        movie->Play();
        for (int frame = 0; frame < 100 && movie->IsPlaying(); ++frame)
            Frame(0.05);
        EXPECT_FALSE(movie->IsPlaying());
        const int32_t channels = recipe.channels;
        static const int32_t kFfmpegChannelOf51[6] = {0, 2, 1, 4, 5, 3};
        ASSERT_EQ(audio.pcm.size(), decode.samples.size()) << "the same samples, none dropped or added";
        size_t outside = 0, firstOutside = audio.pcm.size();
        for (size_t frameIndex = 0; frameIndex < audio.pcm.size() / size_t(channels); ++frameIndex)
            for (int32_t c = 0; c < channels; ++c)
            {
                const int32_t peerChannel = channels == 6 ? kFfmpegChannelOf51[c] : c;
                const int32_t expected = MoviePlayback::ConvertSample(decode.samples[frameIndex * size_t(channels) + size_t(peerChannel)]);
                const int32_t got = audio.pcm[frameIndex * size_t(channels) + size_t(c)];
                if (std::abs(got - expected) > 1 && outside++ == 0)
                    firstOutside = frameIndex * size_t(channels) + size_t(c);
            }
        EXPECT_EQ(outside, 0u) << "first at sample " << firstOutside;
        playback.DetachAudioClip();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
