// The video module's internal calls driven from C# (Morix.VideoTestScripts.dll): the player's
// property table, the track limit, calls on a destroyed player, the clip's description, the
// registered names against the managed classes, and the player's events delivered to C#
// handlers at the end of the player's update over ffmpeg's fixtures, across a handler that
// throws and a domain reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Video/Bindings/VideoBindings.h"
#include "Modules/Video/Bindings/VideoPlayerManagedCallbacks.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayer.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The scripts' assembly, opened in the current domain from the data folder on first use (the
// boot list's engine slots are all taken).
MonoImage* ScriptsImage()
{
    // The image is opened once and kept for the rest of the program, so every test shares one
    // pointer. Only a success is kept: after a failed open the pointer is still null and the next
    // call tries again.
    static MonoImage* image = nullptr;
    if (image == nullptr)
    {
        const std::string path = test::BuiltDataFolder() + "/Managed/Morix.VideoTestScripts.dll";
        MonoAssembly* assembly = g_ScriptingRuntime.mono_domain_assembly_open(g_ScriptingRuntime.mono_domain_get(), path.c_str());
        image = assembly != nullptr ? g_ScriptingRuntime.mono_assembly_get_image(assembly) : nullptr;
    }
    return image;
}

// A static method of a class of the scripts with the runtime's argument pointers; its text
// result. Fails the test when the method is missing or throws.
std::string ScriptOf(const char* className, const char* method, std::vector<void*> arguments)
{
    // A gtest ASSERT cannot be used in a function that returns a value, so the checks here are
    // EXPECTs and each step guards against the null of the one before. A missing assembly
    // therefore ends in the "(missing)" text instead of a crash.
    MonoImage* image = ScriptsImage();
    EXPECT_NE(image, nullptr) << "Morix.VideoTestScripts.dll opens";
    MonoClass* klass = image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.VideoTests", className) : nullptr;
    // The lookup goes by name and number of arguments only, so two overloads with the same number
    // of parameters cannot be told apart from here. An empty list finds the method without
    // parameters.
    MonoMethod* found =
        klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, static_cast<int>(arguments.size())) : nullptr;
    EXPECT_NE(found, nullptr) << method;
    if (found == nullptr)
        return "(missing)";
    MonoObject* exception = nullptr;
    // The method is static, so no object is passed. A managed exception does not unwind through
    // this native frame: the runtime stores it in the last argument, which is why it is checked
    // after the call. Managed objects and strings go into the array as their own pointers.
    MonoObject* result = g_ScriptingRuntime.mono_runtime_invoke(found, nullptr, arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method << " threw";
    return test::ResultText(result);
}

// Shorthand for the class that holds most of the test scripts; the clip playable's test names its
// own class through ScriptOf.
std::string Script(const char* method, std::vector<void*> arguments)
{
    return ScriptOf("VideoPlayerScripts", method, std::move(arguments));
}

// The video files, made once in a folder that goes away with this object. The folder is a member
// declared first, so it exists when the constructor's body fills it.
struct Fixtures
{
    test::TempFolder folder;
    bool made = false;
    Fixtures()
    {
        test::CopyWebMFixtures(folder.Path());
        // Only clip.webm is looked for, so the flag says nothing about the other fixtures. Tests
        // that play the clip assert it first, to fail with a clear message instead of a timeout.
        made = std::ifstream(Path("clip.webm")).good();
    }
    std::string Path(const char* name) const { return folder.Path() + "/" + name; }
};

Fixtures& SharedFixtures()
{
    // Built on the first call, so a run of tests that play nothing makes no fixtures, and kept
    // until the program ends, so the files outlast the players that read them.
    static Fixtures fixtures;
    return fixtures;
}

// The shared ground of the binding tests: players on game objects that TearDown destroys, a clock
// the tests push forward by hand, and helpers that run frames and read back the events the C#
// handlers noted. The scripting and time managers are members, so they are still in place while
// TearDown runs its frames.
class VideoBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        // The module's binding registration installed the scripts' listener; another test
        // program part may have replaced it.
        SetVideoPlayerEventListener(&DeliverVideoPlayerEventToScripts, nullptr);
        m_WasPlaying = IsPlayModeActive();
        // A pool that already exists belongs to someone else: it is used as it is, and TearDown
        // destroys the pool only when it was created here.
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        // The players go first, then the frames below let the playback service wind down, and the
        // pool goes last, so it is still there during those frames.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        SetPlayModeActive(m_WasPlaying);
        // Up to 200 frames, a millisecond or more apart, until the service has no scheduler left.
        // The sleep gives other threads time to work between frames. The wait is bounded, and
        // running out of frames does not fail the test.
        for (int i = 0; i < 200 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
    }

    // Returns null, with the test already marked as failed, when the game object could not be
    // made; callers therefore assert the result before using it. The game object is owned by
    // m_Objects, so a test that destroys it early must also take it out of that list.
    VideoPlayer* AddPlayer(const std::string& url)
    {
        GameObject* gameObject = CreateGameObject("video", "Transform", "VideoPlayer", nullptr);
        EXPECT_NE(gameObject, nullptr);
        if (gameObject == nullptr)
            return nullptr;
        m_Objects.push_back(gameObject);
        auto* player = gameObject->QueryComponent<VideoPlayer>();
        // Playback is left to the test's own Play call, so that handlers can be subscribed before
        // the first event.
        player->m_PlayOnAwake = false;
        player->m_DataSource = kVideoSourceUrl;
        player->m_Url = url.c_str();
        return player;
    }

    static void Frame() { test::VideoManagerFrame(); }

    template<typename Condition>
    bool FramesUntil(Condition condition)
    {
        return test::RunFramesUntil(&Frame, condition);
    }

    static std::string Events() { return Script("Events", {}); }
    // The handlers' notes are joined by semicolons. Wrapping both the notes and the wanted text in
    // semicolons matches whole entries only: "frame ready 1" is looked for as ";frame ready 1;"
    // and is not found in ";started;frame ready 10;".
    static bool Has(const std::string& text) { return (";" + Events() + ";").find(";" + text + ";") != std::string::npos; }

    // The second argument names an event whose handler is to throw; the empty default names none.
    void Subscribe(VideoPlayer* player, const char* throwOnce = "")
    {
        Script("Subscribe", {GetOrCreateManagedObject(player), NewManagedString(throwOnce)});
    }

    test::ScopedScriptingManager m_Scripting;
    test::ScopedTestTimeManager m_Time;
    std::vector<GameObject*> m_Objects;
    bool m_WasPlaying = false;
    bool m_MadePool = false;
};

// This player has no game object, so TearDown knows nothing of it and the test deletes it itself
// at the end.
TEST_F(VideoBindings, EveryPropertyRoundTripsThroughItsInternalCalls)
{
    // Constructed, never reset (a reset on a game object names a material property).
    auto* player = static_cast<VideoPlayer*>(
        ProduceObject(VideoPlayer::GetStaticTypeRecord(), VideoPlayer::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(player, nullptr);
    // The script answers with an empty text when every property came back as set, so a failure
    // prints what the script reported.
    EXPECT_EQ(Script("RoundTrips", {GetOrCreateManagedObject(player)}), "");
    // The stored fields saw the scripts' values (not only the managed side).
    EXPECT_EQ(player->m_DataSource, kVideoSourceUrl);
    // The escapes are the two UTF-8 bytes of each e with an acute accent. A hex escape swallows
    // all hex digits that follow it; here "t" and "." end it.
    EXPECT_EQ(std::string(player->m_Url.c_str()), "file:///tmp/\xc3\xa9t\xc3\xa9.webm") << "UTF-8 in the engine";
    EXPECT_EQ(player->m_RenderMode, kVideoRenderApiOnly);
    EXPECT_EQ(player->m_AspectRatio, 5);
    EXPECT_FLOAT_EQ(player->m_TargetCameraAlpha, 0.375f);
    EXPECT_EQ(player->m_TargetCamera3DLayout, 2);
    EXPECT_FLOAT_EQ(player->m_PlaybackSpeed, 2.5f);
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 3);
    // An ASSERT, because the next lines index the list and must not run on a shorter one.
    ASSERT_EQ(player->m_EnabledAudioTracks.size(), 3u);
    EXPECT_TRUE(player->m_EnabledAudioTracks[0]);
    EXPECT_FALSE(player->m_EnabledAudioTracks[1]);
    EXPECT_EQ(player->m_TargetAudioSources.size(), 6u) << "the target list grows to the track set";
    EXPECT_TRUE(player->m_DirectAudioMutes[0]) << "stored though not read back without a playback";
    EXPECT_FALSE(player->m_SkipOnDrop);
    EXPECT_TRUE(player->m_FrameReadyEventEnabled);
    EXPECT_EQ(player->m_AudioOutputMode, kVideoAudioOutputDirect);
    Object::Delete(player);
}

TEST_F(VideoBindings, SixtyFourTracksAreTakenAndSixtyFiveThrowsBeforeAnyChange)
{
    VideoPlayer* player = AddPlayer("");
    ASSERT_NE(player, nullptr);
    // The text's fields in order: 64 tracks taken, the exception for 65, and the count read again,
    // still 64.
    EXPECT_EQ(Script("ControlledTrackLimit", {GetOrCreateManagedObject(player)}),
              "64|ArgumentException: Cannot control more than 64 tracks.|64|True");
    // The engine's own list confirms it: had the refused call resized before checking, 65 entries
    // would be here.
    EXPECT_EQ(player->m_EnabledAudioTracks.size(), 64u);
}

TEST_F(VideoBindings, CallsOnADestroyedPlayerThrowTheEmptyNullReference)
{
    VideoPlayer* player = AddPlayer("");
    ASSERT_NE(player, nullptr);
    // The managed object is taken while the player still lives; it stays behind when the native
    // side is destroyed, and the script makes its calls on it.
    MonoObject* managed = GetOrCreateManagedObject(player);
    ASSERT_NE(managed, nullptr);
    DestroyObjectImmediate(m_Objects.back());
    // Without this, TearDown would destroy the same game object a second time.
    m_Objects.pop_back();
    EXPECT_EQ(Script("CallsOnDestroyed", {managed}), "");
}

TEST_F(VideoBindings, TheClipReportsItsStoredDescription)
{
    // The expected text runs: path, width, height, frame count, rate, length, the pixel aspect's 4
    // and 3, and the track count, then channels, sample rate and language of each track asked for.
    // By hand, 250 / 25 is 10 and 2997 / 29.97 is 100. A negative rate is still reported as it is,
    // here -30; only the length becomes 0.
    struct Case
    {
        double rate;
        uint64_t frames;
        const char* expected;
    };
    // Length = frames / rate by hand; 0 when the rate is not positive. Track 2 is beyond the
    // two tracks and reads 0, 0 and "".
    const Case cases[] = {
        {25.0, 250, "Assets/Intro.webm 1920 1080 250 25 10 4 3 2 | 2 48000 eng | 6 44100 deu | 0 0 "},
        {29.97, 2997, "Assets/Intro.webm 1920 1080 2997 29.97 100 4 3 2 | 2 48000 eng | 6 44100 deu | 0 0 "},
        {0.0, 30, "Assets/Intro.webm 1920 1080 30 0 0 4 3 2 | 2 48000 eng | 6 44100 deu | 0 0 "},
        {-30.0, 30, "Assets/Intro.webm 1920 1080 30 -30 0 4 3 2 | 2 48000 eng | 6 44100 deu | 0 0 "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        auto* clip = static_cast<VideoClip*>(
            ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(clip, nullptr);
        clip->m_OriginalPath = "Assets/Intro.webm";
        // The proxy is what plays: a 3840-wide source with a 1920-wide proxy reports 1920.
        clip->m_ProxyWidth = 1920;
        clip->m_ProxyHeight = 1080;
        clip->m_Width = 3840;
        clip->m_Height = 2160;
        clip->m_PixelAspectRatioNumerator = 4;
        clip->m_PixelAspectRatioDenominator = 3;
        clip->m_FrameRate = c.rate;
        clip->m_FrameCount = c.frames;
        // The three audio lists run in parallel, one entry per track: track 0 is 2 channels, 48000
        // and "eng", track 1 is 6, 44100 and "deu". They must be filled to the same length.
        clip->m_AudioChannelCount.push_back(2);
        clip->m_AudioChannelCount.push_back(6);
        clip->m_AudioSampleRate.push_back(48000);
        clip->m_AudioSampleRate.push_back(44100);
        clip->m_AudioLanguage.push_back(String("eng"));
        clip->m_AudioLanguage.push_back(String("deu"));
        EXPECT_EQ(Script("DescribeClip", {GetOrCreateManagedObject(clip)}), c.expected);
        Object::Delete(clip);
    }
}

TEST_F(VideoBindings, EveryManagedInternalCallHasItsNativeEntryAndTheOtherWayRound)
{
    std::vector<std::string> native;
    size_t players = 0;
    size_t clips = 0;
    size_t playables = 0;
    // Each name list ends with a null pointer, so it is counted while it is walked.
    for (const char* const* name = GetVideoPlayerBindingNames(); *name != nullptr; ++name, ++players)
        native.emplace_back(*name);
    for (const char* const* name = GetVideoClipBindingNames(); *name != nullptr; ++name, ++clips)
        native.emplace_back(*name);
    for (const char* const* name = GetVideoClipPlayableBindingNames(); *name != nullptr; ++name, ++playables)
        native.emplace_back(*name);
    // The exact counts, 99 names in all, catch a binding dropped from both sides at once, which
    // the comparison below would not see. Adding or removing an internal call means changing them.
    EXPECT_EQ(players, 76u);
    EXPECT_EQ(clips, 12u);
    EXPECT_EQ(playables, 11u);
    std::vector<std::string> managed;
    std::istringstream lines(Script("InternalCallNames", {}));
    for (std::string line; std::getline(lines, line);)
        managed.push_back(line);
    // Neither side promises an order, so both are sorted; equality then shows a name missing on
    // either side.
    std::sort(native.begin(), native.end());
    std::sort(managed.begin(), managed.end());
    EXPECT_EQ(managed, native);
    // In a sorted list duplicates are neighbours, so this finds any of them. The comparison above
    // would pass if both sides held the same name twice.
    EXPECT_TRUE(std::adjacent_find(native.begin(), native.end()) == native.end()) << "no name twice";
}

// The video clip playable from C#: its properties round trip (a negative pause delay is stored as
// it is: 0 or less is no delay), its own handle converts back, another playable's throws and a
// destroyed playable's calls throw the validity exception.
TEST_F(VideoBindings, TheClipPlayablesCallsFromScripts)
{
    auto* clip = static_cast<VideoClip*>(
        ProduceObject(&VideoClip::s_TypeRecord, &VideoClip::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(clip, nullptr);
    clip->m_FrameRate = 30.0;
    clip->m_FrameCount = 90;
    // The -0.5 is the negative pause delay read back unclamped. After the last two bars come the
    // exception for another playable's handle and the one for a destroyed playable.
    EXPECT_EQ(ScriptOf("VideoClipPlayableScripts", "RoundTrips", {GetOrCreateManagedObject(clip)}),
              "True True True False 1.25 -0.5 False True | True InvalidCastException | InvalidOperationException");
    Object::Delete(clip);
}

TEST_F(VideoBindings, TheCallbackTableHoldsEveryMethodAndTheClass)
{
    const VideoPlayerManagedCallbacks* table = GetVideoPlayerManagedCallbacks();
    // Stops here on a missing table, since the checks below read through it. Each entry has its
    // own check, so a failure names the one that was not found.
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->videoClipPlayableClass, nullptr);
    EXPECT_NE(table->invokeClockResyncOccurred, nullptr);
    EXPECT_NE(table->invokeErrorReceived, nullptr);
    EXPECT_NE(table->invokeFrameDropped, nullptr);
    EXPECT_NE(table->invokeFrameReady, nullptr);
    EXPECT_NE(table->invokeLoopPointReached, nullptr);
    EXPECT_NE(table->invokePrepareCompleted, nullptr);
    EXPECT_NE(table->invokeSeekCompleted, nullptr);
    EXPECT_NE(table->invokeStarted, nullptr);
}

TEST_F(VideoBindings, EventsReachTheScriptsHandlersInOrderAtTheEndOfTheUpdate)
{
    ASSERT_TRUE(SharedFixtures().made) << "ffmpeg made no fixtures";
    VideoPlayer* player = AddPlayer(SharedFixtures().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    Subscribe(player);
    player->Play();
    // Play has already raised its event here, but no frame has run, so the handlers have seen
    // nothing.
    EXPECT_EQ(Events(), "") << "queued until the player's update";
    ASSERT_TRUE(FramesUntil([&] { return Has("prepare completed"); })) << Events();
    EXPECT_EQ(Events(), "started;started;prepare completed");
    // The seek waits for the preparation, and the clock is moved only after the seek has
    // completed. Each step waits for its event, so the final order does not depend on how fast the
    // decoding runs.
    player->SetTime(2.0);
    ASSERT_TRUE(FramesUntil([&] { return Has("seek completed"); })) << Events();
    // From 2.0 seconds, 3.5 more carry the playback to 5.5, past the clip's end, which raises the
    // loop point.
    m_Time.now += 3.5;
    ASSERT_TRUE(FramesUntil([&] { return Has("loop point"); })) << Events();
    // The whole text is compared, where Has only looks for one entry: an extra, repeated or
    // misplaced event fails here.
    EXPECT_EQ(Events(), "started;started;prepare completed;seek completed;loop point");
}

TEST_F(VideoBindings, FrameReadyAndErrorCarryTheirArguments)
{
    ASSERT_TRUE(SharedFixtures().made) << "ffmpeg made no fixtures";
    VideoPlayer* player = AddPlayer(SharedFixtures().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    // Frame events are sent only when asked for; the test above leaves this alone and its exact
    // list has none.
    player->m_FrameReadyEventEnabled = true;
    Subscribe(player);
    player->Play();
    ASSERT_TRUE(FramesUntil([&] { return Has("prepare completed"); })) << Events();
    // Mid-frame 10: frame 10 is due (or 11, within the output's early margin).
    m_Time.now += 10.5 / 30.0;
    // 10.5 / 30 is 0.35 seconds, and frame 10 lasts from 0.333 to 0.367, so about half a frame on
    // either side keeps rounding from landing on a neighbour.
    ASSERT_TRUE(FramesUntil([&] { return Has("frame ready 10") || Has("frame ready 11"); })) << Events();

    const std::string missing = SharedFixtures().Path("missing.webm");
    VideoPlayer* failing = AddPlayer(missing);
    ASSERT_NE(failing, nullptr);
    Subscribe(failing);
    failing->Play();
    // No prepare event can come for a missing file; the failure shows as the player giving up its
    // playback, so that is what the loop waits for.
    ASSERT_TRUE(FramesUntil([&] { return failing->GetPlayback() == nullptr; }));
    // One more update, so that an error still queued when the playback went reaches the handlers.
    Frame();
    EXPECT_TRUE(Has("error VideoPlayer cannot play url : " + missing)) << Events();
}

TEST_F(VideoBindings, AThrowingHandlerIsLoggedAndTheNextEventArrives)
{
    ASSERT_TRUE(SharedFixtures().made) << "ffmpeg made no fixtures";
    VideoPlayer* player = AddPlayer(SharedFixtures().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    Subscribe(player, "started");
    // The capture must exist before Play, or the messages of the first handler call could be
    // missed.
    test::LogCapture log;
    player->Play();
    ASSERT_TRUE(FramesUntil([&] { return Has("prepare completed"); })) << Events();
    // The same list as without an exception: the handler noted its event before it threw, and both
    // the second start and the completed preparation still arrived.
    EXPECT_EQ(Events(), "started;started;prepare completed");
    EXPECT_TRUE(log.Contains("handler failed on started"));
    // Two messages are expected: the exception's own text above, and the engine's line saying that
    // an event handler raised it.
    EXPECT_TRUE(log.Contains("VideoPlayer: an event handler raised an exception"));
}

TEST_F(VideoBindings, ADomainReloadBetweenTwoEventsRebuildsTheTable)
{
    ASSERT_TRUE(SharedFixtures().made) << "ffmpeg made no fixtures";
    VideoPlayer* player = AddPlayer(SharedFixtures().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    Subscribe(player);
    player->Play();
    ASSERT_TRUE(FramesUntil([&] { return Has("prepare completed"); })) << Events();
    // The table goes with the old domain and is built for the new one.
    EXPECT_TRUE(GetDomainUnloadingCallbacks().Contains(&ReleaseVideoPlayerManagedCallbacks));
    EXPECT_TRUE(GetDomainCreatedCallbacks().Contains(&LookupVideoPlayerManagedCallbacks));
    // What a reload runs: the unloading list frees the table, the created list builds it again.
    GetDomainUnloadingCallbacks().Invoke();
    // The order matters: built first and released after, the table would be gone for the next
    // event. Only the registered callbacks run here, with no real change of domain, so the
    // subscribed handlers and the cached scripts image stay usable.
    GetDomainCreatedCallbacks().Invoke();
    // A seek raises a fresh event, which can reach C# only through the rebuilt table.
    player->SetTime(1.0);
    ASSERT_TRUE(FramesUntil([&] { return Has("seek completed"); })) << Events();
    // The earlier entries appear once each, so the rebuild delivered nothing again and lost
    // nothing.
    EXPECT_EQ(Events(), "started;started;prepare completed;seek completed");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
