// A movie texture's sound through the audio module: the clip made a 16-bit stream of the movie
// and its sound made from the movie, a source's channel handed to the movie, the movie's queue
// heard on the pull output against libvorbisfile's own decode of the same file, Stop emptying
// the queue, the links between clip and movie undone from either side, and the scripting
// surface of MorixEngine.MovieTexture from C#.
#include <gtest/gtest.h>

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Runtime/Mono/Runtime/ManagedClasses.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/OggMovieWriter.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr int32_t kMovieRate = test::kAudioTestRate;

std::vector<float> MovieSine(int32_t frames)
{
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int32_t i = 0; i < frames; ++i)
        samples[static_cast<size_t>(i)] = 0.5f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * 440.0 * i / kMovieRate));
    return samples;
}

// A mono movie of the sine, with pictures when asked.
std::vector<uint8_t> SineMovie(int32_t frames, bool pictures, std::vector<std::string> vorbisComments = {})
{
    test::OggMovieRecipe recipe;
    if (pictures)
    {
        recipe.width = 16;
        recipe.height = 16;
        for (int k = 0; k < 8; ++k)
            recipe.pictures.push_back(test::FlatPicture(16, 16, static_cast<uint8_t>(40 + 16 * k), 128, 128));
    }
    recipe.audioChannels = 1;
    recipe.audioRate = kMovieRate;
    recipe.audioSamples = MovieSine(frames);
    recipe.vorbisComments = std::move(vorbisComments);
    return test::WriteOggMovie(recipe);
}

// The Ogg file decoded by libvorbisfile, rounded to 16 bits as a movie queues its samples.
struct MemoryFile
{
    const std::vector<uint8_t>* bytes;
    size_t at = 0;
};
std::vector<int16_t> VorbisfileDecode(const std::vector<uint8_t>& bytes)
{
    MemoryFile file{&bytes};
    ov_callbacks callbacks = {};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        MemoryFile& in = *static_cast<MemoryFile*>(source);
        const size_t wanted = size * count;
        const size_t taken = std::min(wanted, in.bytes->size() - in.at);
        std::memcpy(out, in.bytes->data() + in.at, taken);
        in.at += taken;
        return size != 0 ? taken / size : 0;
    };
    OggVorbis_File vorbis;
    std::vector<int16_t> pcm;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0)
        return pcm;
    float** channels = nullptr;
    int section = 0;
    for (long got; (got = ov_read_float(&vorbis, &channels, 4096, &section)) > 0;)
        for (long i = 0; i < got; ++i)
            pcm.push_back(MoviePlayback::ConvertSample(channels[0][i]));
    ov_clear(&vorbis);
    return pcm;
}

class MovieTextureAudioTest : public test::AudioSourceTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
        m_Made.clear();
        test::AudioSourceTest::TearDown();
    }
    AudioClip& MakeMovieClip(const char* name)
    {
        AudioClip& clip = *static_cast<AudioClip*>(
            ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        clip.SetName(name);
        m_Made.push_back(&clip);
        return clip;
    }
    // A movie texture over the bytes with the clip for its sound, awoken as after a load.
    MovieTexture& MakeMovie(const std::vector<uint8_t>& bytes, AudioClip* clip)
    {
        MovieTexture& movie = *static_cast<MovieTexture*>(ProduceObject(
            MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(&movie);
        movie.SetMovieData(bytes.data(), bytes.size());
        movie.SetAudioClipInstanceID(clip != nullptr ? clip->GetInstanceID() : 0);
        movie.AwakeFromLoad(kAwakeModeLoadedFromFile);
        return movie;
    }
    void Forget(Object* object) { std::erase(m_Made, object); }

    test::AudioTestTime time;
    std::vector<Object*> m_Made;
};

TEST_F(MovieTextureAudioTest, TheClipBecomesASixteenBitStreamOfTheMovieWithItsSoundMade)
{
    AudioClip& clip = MakeMovieClip("MovieSound");
    MovieTexture& movie = MakeMovie(SineMovie(24000, true, {"DURATION=0.5"}), &clip);
    ASSERT_TRUE(movie.GetMoviePlayback().MovieHasAudio());
    EXPECT_EQ(clip.GetMovieIfAttached(), &movie.GetMoviePlayback());
    EXPECT_EQ(clip.GetMoviePlayback(), &movie.GetMoviePlayback());
    ASSERT_NE(clip.GetLegacyData(), nullptr);
    EXPECT_EQ(clip.GetLegacyData()->soundFormat, FMOD_SOUND_FORMAT_PCM16);
    EXPECT_EQ(clip.GetLegacyData()->state, 0u) << "the movie's load made the sound";
    EXPECT_TRUE(clip.m_Sound.IsValid());
    EXPECT_EQ(clip.m_BitsPerSample, 16);
    EXPECT_EQ(clip.m_Channels, 1);
    EXPECT_EQ(clip.m_Frequency, kMovieRate);
    EXPECT_TRUE(clip.IsReadyToPlay());
    // The clip's length is the movie's.
    EXPECT_FLOAT_EQ(clip.GetLengthSeconds(), 0.5f);
    EXPECT_EQ(clip.GetLengthMilliseconds(), 500);
    EXPECT_EQ(clip.GetSampleCount(), 24000u);
}

TEST_F(MovieTextureAudioTest, TheMoviesSoundIsHeardThroughASourceAsItsDecodedSamples)
{
    const int32_t frames = 3 * kMovieRate;
    const std::vector<uint8_t> bytes = SineMovie(frames, false);
    const std::vector<int16_t> decoded = VorbisfileDecode(bytes);
    ASSERT_GE(decoded.size(), static_cast<size_t>(frames - 1024));

    AudioClip& clip = MakeMovieClip("MovieSound");
    MovieTexture& movie = MakeMovie(bytes, &clip);
    AudioSource& source = MakeSource("Screen");
    source.SetClip(&clip);
    movie.Play();
    source.Play();
    ASSERT_NE(movie.GetMoviePlayback().GetAudioChannel(), nullptr) << "the source handed its channel to the movie";
    EXPECT_TRUE(source.GetMainChannel().IsValid());

    // Frames of the player: the audio update, the video pass, then a block of the mix.
    std::vector<float> heard;
    for (int block = 0; block < 120; ++block)
    {
        time.Frame(static_cast<double>(test::kAudioTestBlock) / kMovieRate);
        audio.Frames(1);
        BaseVideoTexture::UpdateVideoTextures();
        const std::vector<float> left = PullLeft(1);
        heard.insert(heard.end(), left.begin(), left.end());
    }
    // The mix may start with silence until the first chunk is queued; from the first sound on,
    // every sample is the decoded one.
    size_t start = 0;
    while (start < heard.size() && heard[start] == 0.0f)
        ++start;
    ASSERT_LT(start, heard.size()) << "nothing was heard";
    size_t offset = 0;
    while (offset < decoded.size() && decoded[offset] == 0)
        ++offset;
    const size_t compared = std::min({heard.size() - start, decoded.size() - offset, static_cast<size_t>(kMovieRate)});
    ASSERT_GE(compared, static_cast<size_t>(kMovieRate / 2));
    // A mono source at pan 0 gives each output channel its samples times sqrt(1/2).
    auto expected = [&](size_t i) { return (decoded[offset + i] / 32768.0f) * static_cast<float>(std::sqrt(0.5)); };
    long mismatch = -1;
    for (size_t i = 0; i < compared && mismatch < 0; ++i)
        if (std::fabs(heard[start + i] - expected(i)) > 1e-6f)
            mismatch = static_cast<long>(i);
    EXPECT_EQ(mismatch, -1) << "at " << mismatch << ": " << heard[start + (mismatch > 0 ? mismatch : 0)] << " against "
                            << expected(mismatch > 0 ? static_cast<size_t>(mismatch) : 0);

    // Stop: the channel stops and the queue empties.
    movie.Stop();
    EXPECT_EQ(movie.GetMoviePlayback().GetAudioChannel(), nullptr);
    EXPECT_FALSE(clip.GetQueuedAudioData(nullptr, 1));
    std::vector<uint8_t> one(2);
    void* into = one.data();
    EXPECT_FALSE(clip.GetQueuedAudioData(&into, 2)) << "nothing left queued";
    source.Stop(true);
}

// A looping movie played by a player with little time for its frames: one frame of the game
// to five blocks of the mix. Its sound runs on over every loop's seam, sample for sample the
// decoded track again and again: the next loop's start is queued behind the track's end while
// the pictures, a full queue behind the sound, still play out. A movie shorter than the clip's
// queue (0.68 s of mono at 48 kHz) has its sound more than a loop ahead of its pictures.
TEST_F(MovieTextureAudioTest, ALoopingMoviesSoundRunsOnOverEverySeamWhenFramesComeSlowly)
{
    for (const int32_t pictures : {8, 20})
    {
        SCOPED_TRACE(testing::Message() << pictures << " pictures at 20 a second");
        const int32_t frames = pictures * kMovieRate / 20;
        test::OggMovieRecipe recipe;
        recipe.width = 16;
        recipe.height = 16;
        recipe.frameRateNumerator = 20;
        for (int k = 0; k < pictures; ++k)
            recipe.pictures.push_back(test::FlatPicture(16, 16, static_cast<uint8_t>(40 + 8 * (k % 16)), 128, 128));
        recipe.audioChannels = 1;
        recipe.audioRate = kMovieRate;
        recipe.audioSamples = MovieSine(frames);
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        const std::vector<int16_t> track = VorbisfileDecode(bytes);
        ASSERT_EQ(track.size(), static_cast<size_t>(frames));

        AudioClip& clip = MakeMovieClip("MovieSound");
        MovieTexture& movie = MakeMovie(bytes, &clip);
        movie.SetLoop(true);
        AudioSource& source = MakeSource("Screen");
        source.SetClip(&clip);
        movie.Play();
        source.Play();
        constexpr int kBlocksAFrame = 5;
        std::vector<float> heard;
        for (int frame = 0; frame < 50; ++frame)
        {
            time.Frame(static_cast<double>(kBlocksAFrame * test::kAudioTestBlock) / kMovieRate);
            audio.Frames(1);
            BaseVideoTexture::UpdateVideoTextures();
            const std::vector<float> left = PullLeft(kBlocksAFrame);
            heard.insert(heard.end(), left.begin(), left.end());
        }
        size_t start = 0;
        while (start < heard.size() && heard[start] == 0.0f)
            ++start;
        size_t offset = 0;
        while (offset < track.size() && track[offset] == 0)
            ++offset;
        ASSERT_LT(start + 4 * track.size(), heard.size()) << "the sound started too late to hear four loops";
        auto expected = [&](size_t i) { return (track[(offset + i) % track.size()] / 32768.0f) * static_cast<float>(std::sqrt(0.5)); };
        long mismatch = -1;
        for (size_t i = 0; start + i < heard.size() && mismatch < 0; ++i)
            if (std::fabs(heard[start + i] - expected(i)) > 1e-6f)
                mismatch = static_cast<long>(i);
        EXPECT_EQ(mismatch, -1) << "at " << mismatch << " (loop " << (mismatch + static_cast<long>(offset)) / frames << ", frame "
                                << (mismatch + static_cast<long>(offset)) % frames
                                << " of it): " << heard[start + (mismatch > 0 ? mismatch : 0)] << " against "
                                << expected(mismatch > 0 ? static_cast<size_t>(mismatch) : 0);
        source.Stop(true);
        movie.Stop();
    }
}

// The sample game's movie: a stereo track of a sine a channel (660 and 990 Hz at 0.25, whole
// periods in its length) under pictures at 200 a second, looping, played by frames of five
// blocks each, while the decoder's thread stalls (the sound thread runs on, and the clock): at
// each rewind, and once in the first pass, for longer than the clip's queue and the sound
// layer's ring hold (0.51 s here), or right after the first chunk the first pass decodes, before
// the next (the channel must not start on that chunk alone). The sound of five loops runs on
// unbroken, sample for sample the
// decoded track again and again, from what was decoded before the stall: the clip holds the
// sound decoded past its queue, and the next loop's start goes behind the track's end while the
// pictures play out, for a track the copy of its start holds whole (0.4 s) and one it does not
// (2.5 s).
TEST_F(MovieTextureAudioTest, ALoopingMoviesSoundRunsOnUnbrokenWhileItsDecoderStalls)
{
    struct Case
    {
        int32_t pictures;
        int32_t rewindStallMs;
        int32_t firstPassStallMs;
        int32_t firstChunkStallMs = 0;
    };
    for (const Case& row : {Case{80, 200, 0}, Case{80, 800, 800}, Case{500, 800, 800}, Case{80, 200, 0, 800}, Case{500, 200, 0, 800}})
    {
        SCOPED_TRACE(testing::Message() << row.pictures << " pictures at 200 a second, stalls of " << row.rewindStallMs
                                        << " ms at each rewind, " << row.firstPassStallMs << " ms in the first pass and "
                                        << row.firstChunkStallMs << " ms after its first chunk");
        const int32_t frames = row.pictures * kMovieRate / 200;
        test::OggMovieRecipe recipe;
        recipe.width = 16;
        recipe.height = 16;
        recipe.frameRateNumerator = 200;
        for (int k = 0; k < row.pictures; ++k)
            recipe.pictures.push_back(test::FlatPicture(16, 16, static_cast<uint8_t>(40 + 8 * (k % 16)), 128, 128));
        recipe.audioChannels = 2;
        recipe.audioRate = kMovieRate;
        for (int32_t i = 0; i < frames; ++i)
            for (const double frequency : {660.0, 990.0})
                recipe.audioSamples.push_back(0.25f *
                                              static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * frequency * i / kMovieRate)));
        const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);
        const std::vector<int16_t> track = VorbisfileDecode(bytes);
        ASSERT_EQ(track.size(), static_cast<size_t>(frames));

        AudioClip& clip = MakeMovieClip("MovieSound");
        MovieTexture& movie = MakeMovie(bytes, &clip);
        movie.SetLoop(true);
        AudioSource& source = MakeSource("Screen");
        source.SetClip(&clip);
        using Self = std::remove_pointer_t<decltype(this)>;
        struct Stall
        {
            Self* owner;
            std::vector<float> heard;
            int32_t milliseconds;
            int rewinds = 0;
            // The mix, and the clock, run on while the decoder is held.
            void Hold(int32_t ms)
            {
                const std::vector<float> left = owner->PullLeft(static_cast<uint32_t>(ms * kMovieRate / 1000 / test::kAudioTestBlock + 1));
                heard.insert(heard.end(), left.begin(), left.end());
                owner->time.Frame(static_cast<double>(left.size()) / kMovieRate);
            }
        } stall{this, {}, row.rewindStallMs, 0};
        SetMovieRewindStallForTests(
            [](void* user) {
                Stall& held = *static_cast<Stall*>(user);
                held.Hold(held.milliseconds);
                ++held.rewinds;
            },
            &stall);
        struct ChunkStall
        {
            Stall* stall;
            int32_t milliseconds;
            int chunks = 0;
        } chunkStall{&stall, row.firstChunkStallMs};
        if (row.firstChunkStallMs > 0)
            SetMovieChunkHandedOnForTests(
                [](void* user) {
                    ChunkStall& held = *static_cast<ChunkStall*>(user);
                    if (held.chunks++ == 0)
                        held.stall->Hold(held.milliseconds);
                },
                &chunkStall);
        movie.Play();
        source.Play();
        constexpr int kBlocksAFrame = 5;
        for (int frame = 0; frame < 2000 && (stall.rewinds < 5 || stall.heard.size() < 7 * track.size()); ++frame)
        {
            if (frame == 3 && row.firstPassStallMs > 0)
                stall.Hold(row.firstPassStallMs);
            time.Frame(static_cast<double>(kBlocksAFrame * test::kAudioTestBlock) / kMovieRate);
            audio.Frames(1);
            BaseVideoTexture::UpdateVideoTextures();
            const std::vector<float> left = PullLeft(kBlocksAFrame);
            stall.heard.insert(stall.heard.end(), left.begin(), left.end());
        }
        SetMovieRewindStallForTests(nullptr, nullptr);
        SetMovieChunkHandedOnForTests(nullptr, nullptr);
        const std::vector<float>& heard = stall.heard;
        EXPECT_GE(stall.rewinds, 5);
        EXPECT_EQ(chunkStall.chunks > 0, row.firstChunkStallMs > 0);
        size_t start = 0;
        while (start < heard.size() && heard[start] == 0.0f)
            ++start;
        size_t offset = 0;
        while (offset < track.size() && track[offset] == 0)
            ++offset;
        ASSERT_LT(start + 5 * track.size(), heard.size()) << "the sound started too late to hear five loops";
        // The left channel of a stereo source at pan 0 is the track's left channel.
        auto expected = [&](size_t i) { return track[(offset + i) % track.size()] / 32768.0f; };
        long mismatch = -1;
        for (size_t i = 0; start + i < heard.size() && mismatch < 0; ++i)
            if (std::fabs(heard[start + i] - expected(i)) > 1e-6f)
                mismatch = static_cast<long>(i);
        EXPECT_EQ(mismatch, -1) << "at " << mismatch << " (loop " << (mismatch + static_cast<long>(offset)) / frames << ", frame "
                                << (mismatch + static_cast<long>(offset)) % frames
                                << " of it): " << heard[start + (mismatch > 0 ? mismatch : 0)] << " against "
                                << expected(mismatch > 0 ? static_cast<size_t>(mismatch) : 0);
        source.Stop(true);
        movie.Stop();
    }
}

// The pictures follow the sound heard while the clip holds it decoded well past its queue: a
// movie of 20 pictures at 10 a second, each a grey of its own, and a stereo sine, played by
// frames of two blocks. Picture k is due once the sound heard reaches its end, (k + 1) / 10 s:
// the one shown is that one, or up to three ahead (the sound layer's ring, 0.17 s, and a chunk
// are not counted), never the 1.4 s the clip holds past its queue ahead.
TEST_F(MovieTextureAudioTest, ThePicturesFollowTheSoundHeardWhileTheClipHoldsItAhead)
{
    constexpr int32_t kPictures = 20;
    constexpr int32_t kFrames = kPictures * kMovieRate / 10;
    test::OggMovieRecipe recipe;
    recipe.width = 16;
    recipe.height = 16;
    recipe.frameRateNumerator = 10;
    auto luma = [](int32_t k) { return static_cast<uint8_t>(20 + 10 * k); };
    for (int32_t k = 0; k < kPictures; ++k)
        recipe.pictures.push_back(test::FlatPicture(16, 16, luma(k), 128, 128));
    recipe.audioChannels = 2;
    recipe.audioRate = kMovieRate;
    for (int32_t i = 0; i < kFrames; ++i)
        for (const double frequency : {660.0, 990.0})
            recipe.audioSamples.push_back(0.25f * static_cast<float>(std::sin(2.0 * 3.14159265358979323846 * frequency * i / kMovieRate)));
    const std::vector<uint8_t> bytes = test::WriteOggMovie(recipe);

    AudioClip& clip = MakeMovieClip("MovieSound");
    MovieTexture& movie = MakeMovie(bytes, &clip);
    AudioSource& source = MakeSource("Screen");
    source.SetClip(&clip);
    movie.Play();
    source.Play();
    // A grey picture's red byte by the studio-range formula (Cb and Cr at 128 add nothing).
    auto shownPicture = [&]() {
        const int32_t red = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer())[0];
        int32_t nearest = -1;
        for (int32_t k = 0; k < kPictures; ++k)
            if (nearest < 0 || std::abs(red - ((298 * luma(k) - 4768) >> 8)) < std::abs(red - ((298 * luma(nearest) - 4768) >> 8)))
                nearest = k;
        return nearest;
    };
    constexpr int kBlocksAFrame = 2;
    size_t heardFrames = 0;
    bool sounding = false;
    int checked = 0;
    uint32_t mostAhead = 0;
    for (int frame = 0; frame < 120; ++frame)
    {
        time.Frame(static_cast<double>(kBlocksAFrame * test::kAudioTestBlock) / kMovieRate);
        audio.Frames(1);
        BaseVideoTexture::UpdateVideoTextures();
        for (const float sample : PullLeft(kBlocksAFrame))
        {
            sounding = sounding || sample != 0.0f;
            heardFrames += sounding ? 1 : 0;
        }
        mostAhead = std::max(mostAhead, clip.GetAheadAudioBytes());
        const int32_t due = static_cast<int32_t>(heardFrames * 10 / kMovieRate) - 1;
        if (due < 1 || due >= kPictures - 1)
            continue;
        const int32_t shown = shownPicture();
        EXPECT_GE(shown, due) << "at " << heardFrames << " frames heard";
        EXPECT_LE(shown, due + 3) << "at " << heardFrames << " frames heard";
        ++checked;
    }
    EXPECT_GE(checked, 30);
    EXPECT_GT(mostAhead, 200000u) << "the clip held the sound decoded past its queue";
    source.Stop(true);
    movie.Stop();
}

TEST_F(MovieTextureAudioTest, ClipAndMovieLetGoOfEachOtherFromEitherSide)
{
    const std::vector<uint8_t> bytes = SineMovie(4800, false);
    AudioClip& clip = MakeMovieClip("First");
    MovieTexture& movie = MakeMovie(bytes, &clip);
    EXPECT_EQ(movie.GetMoviePlayback().GetAudioClip(), &clip);
    Forget(&movie);
    Object::Delete(&movie);
    EXPECT_EQ(clip.GetMovieIfAttached(), nullptr) << "a destroyed movie leaves its clip";

    AudioClip& second = MakeMovieClip("Second");
    MovieTexture& other = MakeMovie(bytes, &second);
    Forget(&second);
    Object::Delete(&second);
    EXPECT_EQ(other.GetMoviePlayback().GetAudioClip(), nullptr) << "a destroyed clip leaves its movie";
    // Its frames no longer reach the clip (ASan would see the freed clip used).
    other.Play();
    for (int frame = 0; frame < 4; ++frame)
    {
        time.Frame(0.02);
        BaseVideoTexture::UpdateVideoTextures();
    }
}

class MovieTextureBindingsTest : public MovieTextureAudioTest
{
protected:
    void SetUp() override
    {
        MovieTextureAudioTest::SetUp();
        RegisterMovieTextureBindings();
    }
    std::string Text(const char* method, MonoObject* argument)
    {
        MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
        MonoClass* klass =
            image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", "AudioBindingScripts") : nullptr;
        MonoMethod* function = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 1) : nullptr;
        EXPECT_NE(function, nullptr) << method;
        if (function == nullptr)
            return "(none)";
        void* arguments[] = {argument};
        MonoObject* exception = nullptr;
        MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(function, nullptr, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << method << " threw";
        return result != nullptr ? test::ToStdString(reinterpret_cast<MonoString*>(result)) : "(null)";
    }

    test::ScopedScriptingManager scripting;
};

TEST_F(MovieTextureBindingsTest, ScriptsPlayPauseStopAndReadTheMovie)
{
    AudioClip& clip = MakeMovieClip("MovieSound");
    MovieTexture& movie = MakeMovie(SineMovie(24000, true, {"DURATION=2.5"}), &clip);
    MonoObject* managed = GetOrCreateManagedObject(&movie);
    ASSERT_NE(managed, nullptr);
    // A Core class whose managed twin ships in the audio module's assembly.
    EXPECT_STREQ(GetManagedClassName(g_ScriptingRuntime.mono_object_get_class(managed)), "MovieTexture");
    EXPECT_EQ(Text("MovieTextureReport", managed),
              "playing False\nloop True\nplay True\npause False\nstop False\nready True\nduration 2.5\nclip MovieSound");
    EXPECT_TRUE(movie.GetLoop()) << "the script's loop reached the playback";

    MovieTexture& gone = MakeMovie(SineMovie(4800, false), nullptr);
    MonoObject* goneWrapper = GetOrCreateManagedObject(&gone);
    Forget(&gone);
    Object::Delete(&gone);
    const std::string nullReference = "exception System.NullReferenceException []";
    EXPECT_EQ(Text("GoneMovieTextureCalls", goneWrapper), nullReference + "\n" + nullReference + "\n" + nullReference);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
