// MovieTexture: its stored form (against hand-written bytes and through a read), a stored loop
// that loops with no script, play on no data, the readiness estimate of a download, the device
// recreation path and the player's stop walk.
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Tests/Fixtures/VideoTextureTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/OggMovieWriter.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Swaps the global graphics device for one that records uploads, drives time by a hand-moved clock
// and owns the movies a test makes. A test only calls Make and Frame, but one that uses a local
// stream must also call DeleteMovies before it returns.
class MovieTextureTest : public test::TextureTest
{
protected:
    void SetUp() override
    {
        test::TextureTest::SetUp();
        SetMainGfxDevice(&video);
        SetBackendGfxDevice(&video);
    }
    void TearDown() override
    {
        // The movies go first, while the device they were used with is still installed. The
        // globals are then pointed back at the base fixture's device, because video is a member of
        // this fixture and must not be reachable through them once it is destroyed.
        DeleteMovies();
        SetMainGfxDevice(&device);
        SetBackendGfxDevice(&device);
        test::TextureTest::TearDown();
    }
    MovieTexture* Make()
    {
        MovieTexture* texture = static_cast<MovieTexture*>(ProduceObject(
            MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        // Kept as a raw pointer so that DeleteMovies can destroy it later; a test must not delete
        // the result itself.
        m_Movies.push_back(texture);
        return texture;
    }
    // Before a stream of the test goes.
    void DeleteMovies()
    {
        for (MovieTexture* texture : m_Movies)
            Object::Delete(texture);
        // Emptying the list makes a second call harmless: a test that has already called this
        // still gets the call in TearDown.
        m_Movies.clear();
    }
    void Frame(double seconds)
    {
        // The clock moves before the update, so the update sees the new time. Six calls with 0.05
        // make 0.3 seconds of game time.
        clock.now += seconds;
        BaseVideoTexture::UpdateVideoTextures();
    }

    test::VideoTextureDevice video;
    test::ScopedGameClock clock;
    std::vector<MovieTexture*> m_Movies;
};

// Pictures of noise, so the movie is large enough to stand for a download.
std::vector<uint8_t> NoisyMovie(int32_t pictures, std::vector<std::string> theoraComments = {})
{
    test::OggMovieRecipe recipe;
    recipe.width = 64;
    recipe.height = 64;
    recipe.theoraComments = std::move(theoraComments);
    // The fixed seed gives the same noise on each run, so the size of the movie, which some tests
    // depend on, does not vary between runs.
    std::mt19937 random(7);
    for (int32_t k = 0; k < pictures; ++k)
    {
        test::OggMovieRecipe::Picture picture = test::FlatPicture(64, 64, 128, 128, 128);
        // The remainder is 0 to 219, so luma lies between 16 and 235, the nominal video range.
        // Chroma stays flat at 128, which leaves the pictures grey.
        for (uint8_t& sample : picture.y)
            sample = static_cast<uint8_t>(16 + random() % 220);
        recipe.pictures.push_back(picture);
    }
    return test::WriteOggMovie(recipe);
}

TEST_F(MovieTextureTest, TheStoredBytesAreTheBaseFieldsThenLoopClipMovieAndColourSpace)
{
    MovieTexture* texture = Make();
    // A new movie texture clamps on every axis and is a video texture of kind 4.
    EXPECT_EQ(texture->GetSettings().wrapU, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().wrapV, kTexWrapClamp);
    EXPECT_EQ(texture->GetSettings().wrapW, kTexWrapClamp);
    EXPECT_EQ(texture->GetVideoTextureKind(), 4);
    texture->SetName("M");
    texture->SetLoop(true);
    texture->SetAudioClipInstanceID(1234);
    const uint8_t movie[] = {1, 2, 3, 4, 5};
    texture->SetMovieData(movie, sizeof(movie));
    texture->SetStoredColorSpace(1);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*texture);
    // The expected form is spelled out by hand, so a change of field order, width or padding shows
    // up even if reader and writer change together. It comes to 48 bytes in all.
    test::HandWrittenBytes expected;
    expected.Int32(1).Bytes({'M', 0, 0, 0});           // m_Name
    expected.Int32(4);                                 // m_ForcedFallbackFormat
    expected.Bytes({0, 0, 0, 0});                      // m_DownscaleFallback, align
    expected.Bytes({1, 0, 0, 0});                      // m_Loop, align
    expected.Int32(1234).Int64(0);                     // m_AudioClip: the instance ID outside files
    // A count of 5, the five bytes, then three zeros that bring the array to a multiple of four.
    // Without them the colour space would start at an odd offset.
    expected.Int32(5).Bytes({1, 2, 3, 4, 5, 0, 0, 0}); // m_MovieData, align
    expected.Int32(1);                                 // m_ColorSpace
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());

    MovieTexture* read = Make();
    // The returned count has to equal the whole size: a smaller one would mean that trailing
    // fields were left unread.
    EXPECT_EQ(test::ReadObjectBytes(written, *read), written.size());
    EXPECT_TRUE(read->GetLoop()) << "the read sets the playback's loop flag at once";
    EXPECT_EQ(read->GetAudioClipInstanceID(), 1234);
    EXPECT_EQ(std::vector<uint8_t>(read->GetMovieData().begin(), read->GetMovieData().end()), std::vector<uint8_t>(movie, movie + 5));
    EXPECT_EQ(read->GetStoredColorSpace(), 1);

    // The same bytes are read again through a type tree built from the object, the path for data
    // that carries its own layout. It must use up all the bytes too.
    TypeTree tree;
    test::BuildObjectTypeTree(*texture, tree);
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, written, *Make()), written.size());
}

TEST_F(MovieTextureTest, AStoredLoopingMovieLoopsAfterPlayWithoutAScript)
{
    MovieTexture* source = Make();
    const std::vector<uint8_t> bytes = test::WriteOggMovie(test::CountingPictures(16, 16, 3, 10));
    source->SetMovieData(bytes.data(), bytes.size());
    source->SetLoop(true);
    // The loop flag reaches the second movie through these bytes alone; nothing calls SetLoop on
    // it.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*source);
    MovieTexture* movie = Make();
    test::ReadObjectBytes(written, *movie);
    movie->AwakeFromLoad(kAwakeModeLoadedFromFile);
    EXPECT_EQ(movie->GetDataWidth(), 16) << "the headers are read at awake";
    EXPECT_FALSE(movie->IsPlaying());
    movie->Play();
    // Thirty frames are 1.5 seconds of game time, well past the end of this short clip, so only
    // looping can keep it playing.
    for (int frame = 0; frame < 30; ++frame)
        Frame(0.05);
    EXPECT_TRUE(movie->IsPlaying());
}

TEST_F(MovieTextureTest, PlayWithoutMovieBytesLogsAndNeverPlays)
{
    MovieTexture* movie = Make();
    {
        test::LogCapture log;
        movie->AwakeFromLoad(kAwakeModeDefault);
        movie->Play();
        // One message comes from the awake and one from Play, which tries the load again when
        // there is no movie yet. The whole list is compared, so an extra message fails as well.
        EXPECT_EQ(log.Messages(),
                  (std::vector<std::string>{"MoviePlayback::LoadMovieData got NULL!", "MoviePlayback::LoadMovieData got NULL!"}));
    }
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->IsReadyToPlay());
    // Minus one stands for an unknown duration.
    EXPECT_FLOAT_EQ(movie->GetDuration(), -1.0f);
    EXPECT_EQ(movie->GetDataWidth(), 16);
    EXPECT_EQ(movie->GetImageBuffer(), nullptr);

    // Bytes that are no movie: the same, without a crash.
    MovieTexture* damaged = Make();
    const std::vector<uint8_t> junk(30000, 0x4F);
    damaged->SetMovieData(junk.data(), junk.size());
    damaged->AwakeFromLoad(kAwakeModeDefault);
    damaged->Play();
    EXPECT_FALSE(damaged->IsPlaying());
    EXPECT_FALSE(damaged->IsReadyToPlay());
}

TEST_F(MovieTextureTest, ADownloadIsReadyWhenATenthMoreThanItsDurationCoversTheRemainingTime)
{
    const std::vector<uint8_t> bytes = NoisyMovie(12, {"DURATION=10"});
    // A download is not loaded below 16384 bytes, so with a smaller movie the awake would read no
    // headers and the checks below would test nothing.
    ASSERT_GE(bytes.size(), 16384u);
    test::TestMovieStream stream(bytes);
    MovieTexture* movie = Make();
    movie->InitStream(&stream);
    movie->AwakeFromLoad(kAwakeModeClone);
    // The third reference is the test's own, which is the one left after DeleteMovies.
    EXPECT_EQ(stream.references, 3) << "the texture and its playback";
    EXPECT_FLOAT_EQ(movie->GetDuration(), 10.0f);
    // The limit is 10 * 1.1 = 11 seconds. With 10.9 seconds of download left the movie is ready,
    // with 11.1 it is not.
    stream.remaining = 10.9;
    EXPECT_TRUE(movie->IsReadyToPlay());
    stream.remaining = 11.1;
    EXPECT_FALSE(movie->IsReadyToPlay());
    // Each lock taken during the load and the queries has been given back.
    EXPECT_EQ(stream.locks, 0);
    // The stream is a local and is gone before TearDown runs, so the movies that hold references
    // to it must be deleted here.
    DeleteMovies();
    EXPECT_EQ(stream.references, 1);
}

TEST_F(MovieTextureTest, WithoutADurationItIsEstimatedFromTheBytesAndTheBitRate)
{
    const std::vector<uint8_t> bytes = NoisyMovie(12);
    test::TestMovieStream stream(bytes);
    stream.done = false;
    // Enough to pass the 16384 byte threshold, so the headers are read although the download is
    // still going on.
    stream.available = 20000;
    MovieTexture* movie = Make();
    movie->InitStream(&stream);
    movie->AwakeFromLoad(kAwakeModeClone);
    ASSERT_TRUE(movie->GetMoviePlayback().MovieHasVideo());
    EXPECT_EQ(movie->GetMoviePlayback().GetMovieBitrate(), 500000) << "a Theora stream in quality mode names no rate";

    // No progress yet: not ready, and the duration stays unknown for the next query.
    stream.progress = 0.0f;
    EXPECT_FALSE(movie->IsReadyToPlay());
    EXPECT_FLOAT_EQ(movie->GetDuration(), -1.0f);

    stream.progress = 0.25f;
    stream.remaining = 0.5;
    // The bytes so far divided by the progress give the full size: 20000 / 0.25 = 80000. The rate
    // is 500000 * 0.125 = 62500 bytes a second, so the movie lasts 80000 / 62500 = 1.28 seconds.
    const float expectedDuration = static_cast<float>(static_cast<int32_t>(20000.0f / 0.25f) / (500000.0 * 0.125));
    // 1.28 * 1.1 is about 1.41, more than the 0.5 seconds remaining, so the movie is ready.
    EXPECT_EQ(movie->IsReadyToPlay(), expectedDuration * 1.1f > 0.5f);
    EXPECT_FLOAT_EQ(movie->GetDuration(), expectedDuration);
    EXPECT_FLOAT_EQ(expectedDuration, 1.28f);
    DeleteMovies();
}

// A download's bytes are taken under its lock every frame: bytes that move to another buffer
// are read there (the old one is gone), and bytes that shrink below what was read end the data
// rather than being read past.
TEST_F(MovieTextureTest, ADownloadWhoseBytesMoveOrShrinkIsReadWhereTheyAreNow)
{
    const std::vector<uint8_t> bytes = NoisyMovie(12);
    test::TestMovieStream stream(bytes);
    stream.done = false;
    MovieTexture* movie = Make();
    movie->InitStream(&stream);
    movie->AwakeFromLoad(kAwakeModeClone);
    movie->Play();
    ASSERT_TRUE(movie->IsPlaying());
    int32_t pictures = 0;
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame(0.05);
        pictures += movie->DidUpdateThisFrame();
    }
    {
        // Moved: a fresh copy, the old storage freed.
        std::vector<uint8_t> moved(stream.data.begin(), stream.data.end());
        // The copy is made while the old storage is still alive, so its address must differ. After
        // the swap the local holds the old storage and frees it at the end of this block.
        stream.data.swap(moved);
    }
    for (int frame = 0; frame < 6; ++frame)
    {
        Frame(0.05);
        pictures += movie->DidUpdateThisFrame();
    }
    EXPECT_GE(pictures, 4) << "pictures go on from the moved bytes";
    EXPECT_TRUE(movie->IsPlaying());
    // Shrunk to a tenth of what was read, in storage of that size.
    stream.data.resize(stream.data.size() / 10);
    // Resizing down keeps the capacity, so the old bytes would still sit behind the end. Giving
    // the storage back lets a memory checker notice a read past the new size.
    stream.data.shrink_to_fit();
    // The stream's count has to follow the smaller buffer, as it is set apart from the data.
    stream.available = static_cast<int64_t>(stream.data.size());
    for (int frame = 0; frame < 10; ++frame)
        Frame(0.05);
    EXPECT_TRUE(movie->IsPlaying()) << "the data ran out but the download is not done";
    stream.done = true;
    // Stops as soon as playback ends, with ten frames as the bound so that a movie that never ends
    // fails the check below instead of hanging.
    for (int frame = 0; frame < 10 && movie->IsPlaying(); ++frame)
        Frame(0.05);
    EXPECT_FALSE(movie->IsPlaying()) << "the end of the shrunken data";
    EXPECT_EQ(stream.locks, 0);
    DeleteMovies();
}

TEST_F(MovieTextureTest, ADownloadLoadsOnceSixteenKilobytesArrived)
{
    const std::vector<uint8_t> bytes = NoisyMovie(12);
    test::TestMovieStream stream(bytes);
    // Below the threshold, so neither the awake nor the first Play finds a movie. The second Play,
    // once all bytes are there, does the load itself.
    stream.available = 1000;
    stream.done = false;
    MovieTexture* movie = Make();
    movie->InitStream(&stream);
    movie->AwakeFromLoad(kAwakeModeClone);
    EXPECT_FALSE(movie->HasMovie());
    movie->Play();
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_FALSE(movie->IsReadyToPlay());
    stream.available = static_cast<int64_t>(bytes.size());
    movie->Play();
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetDataWidth(), 64);
    // Playing on bytes that are still arriving: the end waits for the download.
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.05);
    EXPECT_TRUE(movie->IsPlaying()) << "the data ran out but the download is not done";
    stream.done = true;
    // One frame is enough: the data had already run out, and only the unfinished download kept the
    // movie playing.
    Frame(0.05);
    EXPECT_FALSE(movie->IsPlaying());
    DeleteMovies();
}

TEST_F(MovieTextureTest, AfterTheDeviceIsRecreatedThePlayingMovieShowsItsLastPictureAtItsSize)
{
    MovieTexture* movie = Make();
    const std::vector<uint8_t> bytes = test::WriteOggMovie(test::CountingPictures(16, 8, 8, 10));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AwakeFromLoad(kAwakeModeDefault);
    movie->Play();
    for (int frame = 0; frame < 6; ++frame)
        Frame(0.05);
    ASSERT_TRUE(movie->IsPlaying());
    // A copy of 16 * 8 pixels at 4 bytes each, taken now because the frame buffer belongs to the
    // movie and may change later.
    const std::vector<uint8_t> shown(reinterpret_cast<const uint8_t*>(movie->GetImageBuffer()),
                                     reinterpret_cast<const uint8_t*>(movie->GetImageBuffer()) + 16 * 8 * 4);
    // The movie must be past its first picture, otherwise a reload that started over would look
    // the same as one that kept the current picture.
    ASSERT_GT(test::CountingPictureIndex(shown.data()), 0);
    video.uploads.clear();
    video.subUploads.clear();
    // The call log is not cleared, so its length is remembered and the search below starts behind
    // it; an earlier DeleteTexture cannot satisfy the check.
    const std::vector<std::string> before = video.Names();
    Texture::ReloadAllTextures(true, true, false);
    const std::vector<std::string> names = video.Names();
    EXPECT_NE(std::find(names.begin() + static_cast<ptrdiff_t>(before.size()), names.end(), "DeleteTexture"), names.end());
    const std::vector<test::KeptUpload> uploads = video.UploadsTo(movie->GetTextureID());
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0].upload.width, 16);
    EXPECT_EQ(uploads[0].upload.height, 8);
    EXPECT_EQ(uploads[0].bytes, shown) << "made again from the frame buffer";
    EXPECT_TRUE(movie->IsPlaying());
    EXPECT_EQ(movie->GetDataWidth(), 16);
}

TEST_F(MovieTextureTest, ThePlayersStopWalkRewindsEveryMovie)
{
    MovieTexture* movie = Make();
    const std::vector<uint8_t> bytes = test::WriteOggMovie(test::CountingPictures(16, 8, 8, 10));
    movie->SetMovieData(bytes.data(), bytes.size());
    movie->AwakeFromLoad(kAwakeModeDefault);
    movie->Play();
    // Plays 0.4 seconds so that the movie is well past its start before it is stopped.
    for (int frame = 0; frame < 8; ++frame)
        Frame(0.05);
    BaseVideoTexture::StopVideoTextures();
    EXPECT_FALSE(movie->IsPlaying());
    movie->Play();
    // Minus one means that no new picture has been seen. The loop ends at the first one, or after
    // six frames, and then the lower bound below fails.
    int32_t first = -1;
    for (int frame = 0; frame < 6 && first < 0; ++frame)
    {
        Frame(0.05);
        if (movie->DidUpdateThisFrame())
            first = test::CountingPictureIndex(reinterpret_cast<const uint8_t*>(movie->GetImageBuffer()));
    }
    EXPECT_GE(first, 0);
    // Picture 0 or 1 is accepted, since the clock has already moved when the first picture is
    // shown. A movie that was paused but not rewound would go on from a later one.
    EXPECT_LE(first, 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
