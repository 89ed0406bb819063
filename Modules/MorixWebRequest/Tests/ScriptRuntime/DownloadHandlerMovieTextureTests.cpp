// Movie-texture downloads from Debian's nginx, paced by its limit_rate: an Ogg movie made by
// ffmpeg starts playing while its body still arrives, once 16384 bytes are there and Play was
// called, and every picture it shows equals ffmpeg's own Theora decode converted by the NumPy
// model of the conversion tables; the texture keeps the body alive after the script released
// its handler; readiness follows the remaining download time; the legacy call makes a fresh
// texture each time.
#include "Modules/MorixWebRequest/DownloadHandlerMovieTexture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Audio/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"
#include "Modules/MorixWebRequest/MorixWebRequest.h"
#include "Modules/MorixWebRequest/Tests/WebTestServers.h"
#include "Modules/MorixWebRequest/WebRequestWWW.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/WaitUntil.h"

namespace morix
{
namespace movie_download_tests
{
constexpr int32_t kWidth = 160, kHeight = 120;
constexpr size_t kPictureBytes = size_t(kWidth) * kHeight * 4;
constexpr size_t kHeaderBytes = 16384;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// nginx with two paced copies of the movie's folder: /fast/ at 20 KB/s (the 1.5 s movie arrives
// in about two seconds, its headers' first 16 KB in most of one, which a loaded machine's main
// loop still looks into) and /slow/ at 1 KB/s after its first 17 KB; served as video (not as the
// text that the server compresses, which would hide the length).
struct MovieServer
{
    test::NginxServer nginx{
        "    location /fast/ { rewrite ^/fast/(.*)$ /$1 break; types { video/ogg ogv; } limit_rate 20k; }\n"
        "    location /slow/ { rewrite ^/slow/(.*)$ /$1 break; types { video/ogg ogv; } limit_rate_after 17k; limit_rate 1k; }\n"};
    std::vector<uint8_t> movie;
    std::vector<uint8_t> pictures; // the model's RGBA buffers of ffmpeg's frames, one after another
    int32_t pictureCount = 0;
};

MovieServer& Server()
{
    static MovieServer server;
    static const bool made = [] {
        const std::string stem = server.nginx.FilePath("movie");
        // The audio bodies too (tone.wav), for the legacy clip calls.
        const std::string bodies = "/usr/bin/python3 " MORIX_WEBREQUEST_TEST_FIXTURES "/make_audio_bodies.py " + server.nginx.FilePath("");
        if (std::system(bodies.c_str()) != 0)
            return false;
        test::CommandOutput("ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=10:duration=1.5 -f lavfi -i "
                            "'sine=frequency=440:sample_rate=44100:duration=1.5' -ac 1 -c:v libtheora -q:v 6 -g 6 -c:a libvorbis "
                            "-q:a 4 -y '" +
                            stem + ".ogv' 2>&1");
        test::CommandOutput("ffmpeg -nostdin -v error -c:v theora -i '" + stem + ".ogv' -map 0:v -f rawvideo -pix_fmt yuv420p " +
                            "-fps_mode passthrough -y '" + stem + ".yuv' 2>&1");
        const std::string count = test::RunPythonFixture(
            MORIX_THEORA_PICTURE_REFERENCE, {stem + ".yuv", std::to_string(kWidth), std::to_string(kHeight), stem + ".rgba"}, "");
        server.pictureCount = std::atoi(count.c_str());
        server.movie = ReadAll(stem + ".ogv");
        server.pictures = ReadAll(stem + ".rgba");
        return server.movie.size() > 2 * kHeaderBytes && server.pictureCount > 10 &&
               server.pictures.size() == kPictureBytes * size_t(server.pictureCount);
    }();
    EXPECT_TRUE(made) << "ffmpeg (Debian's, with libtheora) made no movie";
    return server;
}

// The audio module's interface for the test, and a game clock that follows the wall clock so the
// movie plays at its own pace while nginx paces the body.
class MovieScope
{
public:
    MovieScope() : m_PreviousAudio(GetAudioInterface())
    {
        SetAudioInterface(&GetAudioModuleInterface());
        m_PreviousTime = GetGameManagerByIndexUnchecked(kManagerSlotTimeManager);
        m_Time = static_cast<TimeManager*>(
            ProduceObject(&TimeManager::s_TypeRecord, &TimeManager::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotTimeManager, m_Time);
        TimeManagerClock clock;
        clock.now = [](void* user) { return *static_cast<double*>(user); };
        clock.sleep = [](double, void*) {};
        clock.userData = &m_Now;
        m_Time->SetClock(clock);
        m_Time->ResetTime(true);
    }
    ~MovieScope()
    {
        for (Object* texture : textures)
            if (texture != nullptr)
                Object::Delete(texture);
        SetGameManagerByIndex(kManagerSlotTimeManager, m_PreviousTime);
        Object::Delete(m_Time);
        SetAudioInterface(m_PreviousAudio);
    }
    MovieScope(const MovieScope&) = delete;
    MovieScope& operator=(const MovieScope&) = delete;

    // One frame: the background queue's callbacks, then the video textures on a clock moved on by
    // the wall time since the last frame (at most 50 ms, as a slow frame would).
    void Frame()
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (LowPriorityJobQueue* queue = LowPriorityJobQueueInstance())
            queue->ProcessCallbacks();
        const double wall = SecondsSinceLaunch();
        m_Now += m_LastWall == 0.0 ? 0.01 : std::min(0.05, wall - m_LastWall);
        m_LastWall = wall;
        BaseVideoTexture::UpdateVideoTextures();
    }

    std::vector<Object*> textures;

private:
    const AudioModuleInterface* m_PreviousAudio;
    Object* m_PreviousTime = nullptr;
    TimeManager* m_Time = nullptr;
    double m_Now = 100.0;
    double m_LastWall = 0.0;
};

struct Download
{
    MorixWebRequest* request = nullptr;
    DownloadHandlerMovieTexture* handler = nullptr;
    ~Download()
    {
        if (request != nullptr)
            request->Release();
        if (handler != nullptr)
            handler->Release();
    }
};

void Begin(Download& download, const std::string& path)
{
    const std::string url = Server().nginx.Url(path);
    download.handler = DownloadHandlerMovieTexture::Create(nullptr);
    download.request = MorixWebRequest::Create();
    download.request->SetUrl(String(url.c_str()));
    download.request->SetDownloadHandler(download.handler);
    ASSERT_EQ(download.request->Begin(), 0);
}

// Follows a playing movie to its end: each shown picture must equal one of ffmpeg's, later than
// the one before (a late picture may be dropped, never shown out of order); counts them.
struct PictureFollower
{
    int32_t next = 0;
    int32_t shown = 0;
    int32_t mismatches = 0;
    void Look(const MovieTexture& movie)
    {
        if (!movie.DidUpdateThisFrame())
            return;
        const MovieServer& server = Server();
        const uint8_t* buffer = reinterpret_cast<const uint8_t*>(movie.GetImageBuffer());
        for (int32_t k = next; k < server.pictureCount; ++k)
            if (std::memcmp(buffer, server.pictures.data() + kPictureBytes * size_t(k), kPictureBytes) == 0)
            {
                next = k + 1;
                ++shown;
                return;
            }
        ++mismatches;
    }
};

TEST(DownloadHandlerMovieTexture, PlaysWhileTheBodyArrivesWithFfmpegsPicturesOnceItsHeadersCame)
{
    MovieServer& server = Server();
    ASSERT_TRUE(server.nginx.IsRunning());
    MovieScope scope;
    Download download;
    Begin(download, "/fast/movie.ogv");
    Object* made = download.handler->GetMovieTexture();
    ASSERT_NE(made, nullptr);
    scope.textures.push_back(made);
    ASSERT_TRUE(made->IsDerivedFrom(MovieTexture::GetStaticTypeRecord()));
    MovieTexture& movie = *static_cast<MovieTexture*>(made);
    EXPECT_NE(movie.GetInstanceID(), 0);
    EXPECT_EQ(download.handler->GetMovieTexture(), made) << "kept";
    // Before 16384 bytes, Play starts nothing; the sizes are read before and after the look so
    // that a block arriving in between does not count against it.
    int32_t earlyLooks = 0;
    while (download.handler->GetDataSize() < kHeaderBytes && !download.request->IsDone())
    {
        const size_t before = download.handler->GetDataSize();
        movie.Play();
        const bool playing = movie.IsPlaying();
        if (before < kHeaderBytes && download.handler->GetDataSize() < kHeaderBytes)
        {
            EXPECT_FALSE(playing) << "playing with " << before << " bytes";
            ++earlyLooks;
        }
        scope.Frame();
    }
    // Each look before the headers is checked above; a machine loaded enough to let the first
    // 16 KB arrive before the loop's first look leaves none, which says nothing of the handler.
    if (earlyLooks == 0)
        std::printf("note: the pacing left no moment before the headers (a loaded machine)\n");
    ASSERT_FALSE(download.request->IsDone()) << "the body came too fast to play while it arrives";
    ASSERT_TRUE(test::WaitUntil([&] {
        movie.Play();
        scope.Frame();
        return movie.IsPlaying();
    }));
    EXPECT_EQ(movie.GetDataWidth(), kWidth);
    EXPECT_EQ(movie.GetDataHeight(), kHeight);
    // Once the body is complete the test lets go of the request and the handler: the texture's
    // adapter keeps the body it still reads.
    PictureFollower follower;
    int32_t shownWhileArriving = 0;
    size_t bodySize = 0;
    int64_t error = -1;
    for (int frame = 0; frame < 2000 && movie.IsPlaying(); ++frame)
    {
        scope.Frame();
        follower.Look(movie);
        if (download.request != nullptr && !download.request->IsDone())
            shownWhileArriving = follower.shown;
        else if (download.request != nullptr)
        {
            bodySize = download.handler->GetDataSize();
            error = download.request->GetError();
            EXPECT_EQ(download.handler->GetRefCount(), 3) << "the test's, the request's and the adapter's";
            download.request->Release();
            download.handler->Release();
            download.request = nullptr;
            download.handler = nullptr;
        }
    }
    EXPECT_FALSE(movie.IsPlaying()) << "the end, once the body is complete";
    EXPECT_EQ(download.request, nullptr) << "the movie ended before its body was complete";
    EXPECT_EQ(error, 0);
    EXPECT_EQ(bodySize, server.movie.size());
    EXPECT_GT(shownWhileArriving, 0) << "no picture before the last byte";
    EXPECT_EQ(follower.mismatches, 0) << "pictures that are none of ffmpeg's, in order";
    EXPECT_EQ(follower.next, server.pictureCount) << "the last picture shown";
    EXPECT_GE(follower.shown, server.pictureCount * 3 / 4);
}

// At 1 KB/s after the first 17 KB the movie's headers load, but 1.1 times its duration is less
// than the download still needs at the rate so far: not ready. The same movie complete is ready.
TEST(DownloadHandlerMovieTexture, IsReadyToPlayOnlyWhenTheRestArrivesWithinItsDuration)
{
    MovieServer& server = Server();
    ASSERT_TRUE(server.nginx.IsRunning());
    MovieScope scope;
    Download slow;
    Begin(slow, "/slow/movie.ogv");
    Object* made = slow.handler->GetMovieTexture();
    ASSERT_NE(made, nullptr);
    scope.textures.push_back(made);
    MovieTexture& movie = *static_cast<MovieTexture*>(made);
    const double start = SecondsSinceLaunch();
    // Two seconds in, about 19 KB of the movie's 43 KB came: at that rate, 1.1 x 1.5 s is far short.
    ASSERT_TRUE(test::WaitUntil([&] {
        scope.Frame();
        return SecondsSinceLaunch() - start > 2.0;
    }));
    ASSERT_FALSE(slow.request->IsDone());
    EXPECT_EQ(slow.handler->GetAnnouncedLength(), server.movie.size());
    const double received = double(slow.handler->GetDataSize());
    const double expectedRemaining = (double(server.movie.size()) - received) / (received / (SecondsSinceLaunch() - start));
    EXPECT_GT(expectedRemaining, 1.1 * 1.5 + 0.3);
    EXPECT_NEAR(slow.handler->GetEstimatedTimeRemaining(), expectedRemaining, 0.35 * expectedRemaining);
    EXPECT_FALSE(movie.IsReadyToPlay());
    // The duration of a movie still arriving is the texture's estimate (made by that query); the
    // case is far from the edge.
    EXPECT_GT(movie.GetDuration(), 0.0f);
    EXPECT_LT(1.1 * movie.GetDuration(), 0.65 * expectedRemaining);

    Download fast;
    Begin(fast, "/fast/movie.ogv");
    ASSERT_TRUE(test::PumpUntil([&] { return fast.request->IsDone(); }));
    Object* complete = fast.handler->GetMovieTexture();
    ASSERT_NE(complete, nullptr);
    scope.textures.push_back(complete);
    EXPECT_EQ(fast.handler->GetEstimatedTimeRemaining(), 0.0);
    EXPECT_TRUE(static_cast<MovieTexture*>(complete)->IsReadyToPlay());
}

TEST(DownloadHandlerMovieTexture, TheLegacyCallMakesAFreshTextureEachTimeAndNothingWithoutTheAudioModule)
{
    ASSERT_TRUE(Server().nginx.IsRunning());
    MovieScope scope;
    Download download;
    Begin(download, "/fast/movie.ogv");
    ASSERT_TRUE(test::PumpUntil([&] { return download.request->IsDone(); }));
    SetAudioInterface(nullptr);
    EXPECT_EQ(download.handler->GetMovieTexture(), nullptr);
    EXPECT_EQ(WebRequestWWW::CreateMovieTexture(download.handler), nullptr);
    EXPECT_EQ(download.handler->GetRefCount(), 2) << "no adapter left behind";
    SetAudioInterface(&GetAudioModuleInterface());
    Object* kept = download.handler->GetMovieTexture();
    Object* first = WebRequestWWW::CreateMovieTexture(download.handler);
    Object* second = WebRequestWWW::CreateMovieTexture(download.handler);
    scope.textures.insert(scope.textures.end(), {kept, first, second});
    ASSERT_TRUE(kept != nullptr && first != nullptr && second != nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(first, kept);
    EXPECT_EQ(download.handler->GetMovieTexture(), kept);
    // Each texture holds the handler through its own adapter.
    EXPECT_EQ(download.handler->GetRefCount(), 5);
    for (Object* texture : {first, second})
        EXPECT_EQ(static_cast<MovieTexture*>(texture)->GetDataWidth(), kWidth);
    EXPECT_EQ(WebRequestWWW::CreateMovieTexture(nullptr), nullptr);
    // A kept texture the engine destroyed is not handed out again.
    const InstanceID keptID = kept->GetInstanceID();
    Object::Delete(kept);
    scope.textures[0] = nullptr;
    EXPECT_EQ(download.handler->GetRefCount(), 4);
    Object* again = download.handler->GetMovieTexture();
    ASSERT_NE(again, nullptr);
    scope.textures.push_back(again);
    EXPECT_NE(again->GetInstanceID(), keptID);
}

// Over a buffer handler's WAV body: a fresh clip every call, with the name and flags of that call.
TEST(DownloadHandlerMovieTexture, TheLegacyClipCallMakesAFreshClipWithItsOwnNameAndFlags)
{
    ASSERT_TRUE(Server().nginx.IsRunning());
    MovieScope scope;
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::CreateForEngine();
    MorixWebRequest* request = MorixWebRequest::Create();
    request->SetUrl(String(Server().nginx.Url("/tone.wav").c_str()));
    request->SetDownloadHandler(buffer);
    ASSERT_EQ(request->Begin(), 0);
    ASSERT_TRUE(test::PumpUntil([&] { return request->IsDone(); }));
    Object* first = WebRequestWWW::CreateAudioClip(buffer, "first.wav", true, true, 0);
    Object* second = WebRequestWWW::CreateAudioClip(buffer, "second.wav", false, false, 0);
    scope.textures.insert(scope.textures.end(), {first, second});
    ASSERT_TRUE(first != nullptr && second != nullptr);
    EXPECT_NE(first, second);
    const LegacyClipData* firstData = static_cast<AudioClip*>(first)->GetLegacyData();
    const LegacyClipData* secondData = static_cast<AudioClip*>(second)->GetLegacyData();
    ASSERT_TRUE(firstData != nullptr && secondData != nullptr);
    EXPECT_TRUE(firstData->streamWhileDownloading);
    EXPECT_TRUE(firstData->keepCompressed);
    EXPECT_FALSE(secondData->streamWhileDownloading);
    EXPECT_FALSE(secondData->keepCompressed);
    EXPECT_EQ(WebRequestWWW::CreateAudioClip(nullptr, "x.wav", false, false, 0), nullptr);
    // The name types the sound: a name without an extension makes no clip.
    EXPECT_EQ(WebRequestWWW::CreateAudioClip(buffer, nullptr, false, false, 0), nullptr);
    request->Release();
    buffer->Release();
}

std::string Script(const char* method, std::vector<void*> arguments = {})
{
    return test::ResultText(
        test::CallScriptMethod(test::kMorixWebRequestTestScriptsSlot, "", "WebRequestScripts", method, std::move(arguments)));
}

// From C#: the movie texture of a paced download, played; the script then disposes of its
// request and handler and lets the collector run, and the texture still plays every picture to
// the end from the body its adapter keeps. The disposed handler answers the argument-null
// exception; the legacy calls make a fresh clip and texture on every call.
TEST(DownloadHandlerMovieTexture, ScriptsPlayItAndItKeepsPlayingAfterTheHandlerIsReleased)
{
    MovieServer& server = Server();
    ASSERT_TRUE(server.nginx.IsRunning());
    MovieScope scope;
    test::ScopedScriptingManager manager;
    MonoString* url = NewManagedString(server.nginx.Url("/fast/movie.ogv").c_str());
    EXPECT_EQ(Script("SendMovieTexture", {url}), "False");
    MovieTexture* movie = nullptr;
    ASSERT_TRUE(test::WaitUntil([&] {
        scope.Frame();
        const std::string instance = Script("PlayMovieTexture");
        movie = static_cast<MovieTexture*>(FindInInstanceIDMap(std::atoi(instance.c_str()), false));
        return movie != nullptr && movie->IsPlaying();
    }));
    ASSERT_TRUE(test::PumpUntil([] { return Script("IsMovieTextureSent") == "True"; }));
    EXPECT_EQ(Script("DisposeMovieTexture"), "ArgumentNullException _morix_self");
    PictureFollower follower;
    for (int frame = 0; frame < 2000 && movie->IsPlaying(); ++frame)
    {
        scope.Frame();
        follower.Look(*movie);
    }
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(follower.mismatches, 0);
    EXPECT_EQ(follower.next, server.pictureCount);
    MonoString* wav = NewManagedString(server.nginx.Url("/tone.wav").c_str());
    Script("SendLegacy", {wav});
    ASSERT_TRUE(test::PumpUntil([] { return Script("IsLegacySent") == "True"; }));
    // Fresh clips and fresh textures; null for no handler.
    EXPECT_EQ(Script("LegacyReport"), "clips True textures True null True");
}
} // namespace movie_download_tests
} // namespace morix
