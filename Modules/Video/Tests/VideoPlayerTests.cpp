// The VideoPlayer component: its reset from the game object, its stored bytes against a struct
// model, the consistency rules, the speed and clock rules, and its control over ffmpeg's
// fixtures through the real playback service with the frame loop driven by the test (the
// manager's update per frame): the event sequences, seeks, the end and the rewind, failures,
// disable and enable, presented pixels against ffmpeg's decode, and the flush rules.
#include "Modules/Video/VideoPlayer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Output/VideoMediaMemoryOutput.h"
#include "Modules/Video/Playback/VideoMediaPlayback.h"
#include "Modules/Video/Playback/VideoPlaybackService.h"
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/Tests/WebMFixtureFiles.h"
#include "Modules/Video/VideoClip.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes an object of type T with both type-record arguments set to T's own record, and registers
// it so that its instance ID can be looked up. Nothing here frees the result: the caller owns it
// and must pass it to Object::Delete, as LoosePlayer and the clip test below do.
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// A player on no game object, freed at the end.
struct LoosePlayer
{
    // Holds the constructor's values, since no reset runs until a test calls ResetToDefaults. Keep
    // each one a plain local: an implicit copy would share this pointer and the destructor would
    // delete the same player twice.
    VideoPlayer* player = Produce<VideoPlayer>();
    ~LoosePlayer() { Object::Delete(player); }
    VideoPlayer* operator->() const { return player; }
};

// ---- Reset

TEST(VideoPlayer, TheConstructorStoresTheUnhandledRenderMode)
{
    LoosePlayer player;
    // 5 is a value that none of the reset cases in the next test gives, so a player that was
    // constructed but never reset can be told apart from one that was.
    EXPECT_EQ(player->m_RenderMode, 5);
    EXPECT_EQ(player->m_AspectRatio, 2);
    EXPECT_EQ(player->m_AudioOutputMode, 0);
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 0);
    EXPECT_TRUE(player->m_EnabledAudioTracks.empty());
    EXPECT_FALSE(player->m_TargetMaterialProperty.IsValid());
    EXPECT_TRUE(player->m_PlayOnAwake);
    EXPECT_TRUE(player->m_WaitForFirstFrame);
    EXPECT_TRUE(player->m_SkipOnDrop);
    EXPECT_FALSE(player->m_Looping);
    EXPECT_FALSE(player->m_FrameReadyEventEnabled);
    EXPECT_EQ(player->GetPlayback(), nullptr);
}

TEST(VideoPlayer, ResetChoosesTheRenderModeFromTheGameObject)
{
    struct Row
    {
        // One game object to create: other is the extra component, or null for none, mode is the
        // render mode expected after the reset, and the two flags say whether the player's camera
        // or first audio source must point at that extra component.
        const char* name;
        const char* other;
        int32_t mode;
        bool cameraTarget;
        bool audioTarget;
    };
    const Row rows[] = {
        {"mesh renderer", "MeshRenderer", 3, false, false},
        {"only a camera", "Camera", 0, true, false},
        {"empty", nullptr, 2, false, false},
        {"audio source", "AudioSource", 2, false, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The null argument closes the component list, so a null row.other cannot simply be passed
        // along: the list would end there, before VideoPlayer. Rows without an extra component
        // therefore need the shorter call.
        GameObject* gameObject = row.other != nullptr ? CreateGameObject(row.name, "Transform", row.other, "VideoPlayer", nullptr)
                                                      : CreateGameObject(row.name, "Transform", "VideoPlayer", nullptr);
        ASSERT_NE(gameObject, nullptr);
        auto* player = gameObject->QueryComponent<VideoPlayer>();
        ASSERT_NE(player, nullptr);
        EXPECT_EQ(player->m_RenderMode, row.mode);
        EXPECT_STREQ(player->m_TargetMaterialProperty.GetName(), "_MainTex");
        EXPECT_EQ(player->m_AudioOutputMode, 1);
        EXPECT_EQ(player->m_ControlledAudioTrackCount, 1);
        // Fatal on purpose, because the checks below index element 0 of the track arrays.
        ASSERT_EQ(player->m_TargetAudioSources.size(), 1u);
        // Where the row expects no camera the reference itself must be null, so a reset that
        // picked up something unrelated would fail here too.
        EXPECT_EQ(player->m_TargetCamera.Get(), row.cameraTarget ? gameObject->QueryComponent<Camera>() : nullptr);
        EXPECT_EQ(player->m_TargetAudioSources[0].Get(), row.audioTarget ? gameObject->QueryComponent<AudioSource>() : nullptr);
        EXPECT_EQ(player->m_EnabledAudioTracks[0], true);
        EXPECT_EQ(player->m_DirectAudioVolumes[0], 1.0f);
        EXPECT_EQ(player->m_DirectAudioMutes[0], false);
        DestroyObjectImmediate(gameObject);
    }
    // A game object with nothing to draw on gives mode 2, while having no game object at all gives
    // 4. Both differ from the constructor's 5, which shows that the reset ran.
    LoosePlayer loose;
    loose->ResetToDefaults();
    EXPECT_EQ(loose->m_RenderMode, 4) << "without a game object";
    EXPECT_EQ(loose->m_AudioOutputMode, 1);
}

// ---- Stored form

struct ModelLayout
{
    // What the Python model answers: hex is the whole stored object as lowercase digits, and
    // offsets maps a field name to its byte position in those bytes.
    std::string hex;
    std::map<std::string, size_t> offsets;
};

std::string JoinFlags(const dynamic_array<bool>& values)
{
    // Comma-separated digits with no trailing comma: true, false, true becomes "1,0,1", and an
    // empty array gives an empty string.
    std::string text;
    for (size_t i = 0; i < values.size(); ++i)
        text += std::string(i ? "," : "") + (values[i] ? "1" : "0");
    return text;
}

ModelLayout RunLayoutModel(const VideoPlayer& player)
{
    std::ostringstream input;
    // Nine significant digits are enough for any float to survive the trip through text. The
    // volumes go through std::to_string instead, which writes six decimals: 0.5 becomes
    // "0.500000", but a test volume needing more decimals would reach the model rounded.
    input.precision(9);
    std::string volumes;
    for (size_t i = 0; i < player.m_DirectAudioVolumes.size(); ++i)
        volumes += (i ? "," : "") + std::to_string(player.m_DirectAudioVolumes[i]);
    // One line per field, a key and then its value, with flags written as 1 or 0. References to
    // the clip, camera, texture and audio sources are not sent, so a player compared with the
    // model has to leave them unset, as both rows of the byte test do.
    input << "enabled " << (player.GetEnabled() ? 1 : 0) << "\nalpha " << player.m_TargetCameraAlpha << "\nlayout "
          << player.m_TargetCamera3DLayout << "\ntime_reference " << player.m_TimeReference << "\nproperty "
          << player.m_TargetMaterialProperty.GetName() << "\nrender_mode " << player.m_RenderMode << "\naspect " << player.m_AspectRatio
          << "\nsource " << player.m_DataSource << "\nspeed " << player.m_PlaybackSpeed << "\naudio_mode " << player.m_AudioOutputMode
          << "\nvolumes " << volumes << "\nurl " << player.m_Url.c_str() << "\ntracks " << JoinFlags(player.m_EnabledAudioTracks)
          << "\nmutes " << JoinFlags(player.m_DirectAudioMutes) << "\ncount " << player.m_ControlledAudioTrackCount << "\nplay_on_awake "
          << player.m_PlayOnAwake << "\nskip_on_drop " << player.m_SkipOnDrop << "\nlooping " << player.m_Looping << "\nwait_first "
          << player.m_WaitForFirstFrame << "\nframe_ready " << player.m_FrameReadyEventEnabled << "\n";
    const std::string output = test::RunPythonFixture(MORIX_VIDEO_FIXTURES "/videoplayer_layout.py", {}, input.str());
    ModelLayout layout;
    std::istringstream lines(output);
    std::string key;
    // The answer is read as pairs of words: after "bytes" comes the hex text, after any other key
    // its offset as a number. A value that is not a number fails the stream and ends the loop.
    // With no output at all hex stays empty, which the byte test asserts against before comparing.
    while (lines >> key)
    {
        if (key == "bytes")
            lines >> layout.hex;
        else
            lines >> layout.offsets[key];
    }
    return layout;
}

std::string Hex(const dynamic_array<uint8_t>& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : bytes)
    {
        // High four bits first, so the byte 165 becomes "a5". The digits are lowercase because the
        // result is compared as text with the model's.
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

// Every field away from its default; the lengths make each string and array need padding.
void FillThreeTrackPlayer(VideoPlayer& player)
{
    player.m_TargetCameraAlpha = 0.25f;
    player.m_TargetCamera3DLayout = 2;
    player.m_TimeReference = 1;
    player.m_TargetMaterialProperty.SetName("_Emission");
    player.m_RenderMode = 1;
    player.m_AspectRatio = 5;
    player.m_DataSource = 1;
    player.m_PlaybackSpeed = 1.5f;
    player.m_AudioOutputMode = 2;
    // This URL has 21 characters and the property name above has 9; with three one-byte flags per
    // array, none of these lengths is a multiple of four.
    player.m_Url = "file:///movies/a.webm";
    player.m_ControlledAudioTrackCount = 3;
    // Has to come before the indexed writes below, which need three elements to exist. Each array
    // then gets one odd value at a different index (1, 2 and 0), so swapped arrays or shifted
    // elements change the bytes.
    player.ResizeAudioTrackArrays(3);
    player.m_EnabledAudioTracks[1] = false;
    player.m_DirectAudioVolumes[2] = 0.5f;
    player.m_DirectAudioMutes[0] = true;
    player.m_PlayOnAwake = false;
    player.m_SkipOnDrop = false;
    player.m_Looping = true;
    player.m_FrameReadyEventEnabled = true;
}

TEST(VideoPlayer, TheStoredBytesAreThoseOfTheStructModel)
{
    struct Row
    {
        const char* name;
        bool filled;
    };
    // The constructed row covers empty arrays and a property that was never set, the filled row
    // covers arrays with content; both go through the same checks.
    for (const Row row : {Row{"constructed (property unset)", false}, Row{"three tracks", true}})
    {
        SCOPED_TRACE(row.name);
        LoosePlayer player;
        if (row.filled)
            FillThreeTrackPlayer(*player.player);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*player.player);
        const ModelLayout model = RunLayoutModel(*player.player);
        ASSERT_FALSE(model.hex.empty());
        EXPECT_EQ(Hex(bytes), model.hex);
        // A field added to or removed from the model changes this count. The lookups by name below
        // use at(), which throws for a name the model did not print.
        ASSERT_EQ(model.offsets.size(), 26u);
        int32_t renderMode = -1;
        // Takes the offset from the model but the value from the real bytes, so it checks that the
        // two agree on where the field lies. Copying with memcpy avoids reading an int through a
        // pointer that may not be aligned for it.
        std::memcpy(&renderMode, bytes.data() + model.offsets.at("m_RenderMode"), 4);
        EXPECT_EQ(renderMode, player->m_RenderMode);
        // The count takes two bytes and the flag follows directly: if the count is at offset n,
        // the flag is at n + 2, not at n + 4.
        EXPECT_EQ(model.offsets.at("m_PlayOnAwake"), model.offsets.at("m_ControlledAudioTrackCount") + 2) << "no padding after the UInt16";

        // Binary and tolerant reads give the same bytes back and the same property.
        LoosePlayer copy;
        // The returned size must equal the input, so the read consumed every byte. Writing the
        // copy out again then shows that the values also landed in the right fields.
        EXPECT_EQ(test::ReadObjectBytes(bytes, *copy.player), bytes.size());
        EXPECT_EQ(Hex(test::WriteObjectBytes(*copy.player)), model.hex);
        EXPECT_EQ(copy->m_TargetMaterialProperty.IsValid(), row.filled) << "<noninit> reads back unset";
        TypeTree tree;
        test::BuildObjectTypeTree(*player.player, tree);
        LoosePlayer tolerant;
        // The same bytes read a second way, guided by a type tree built from the source player.
        // Comparing the rewritten bytes covers all fields at once; the URL and the volume count
        // are checked by name as well.
        EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *tolerant.player), bytes.size());
        EXPECT_EQ(Hex(test::WriteObjectBytes(*tolerant.player)), model.hex);
        EXPECT_EQ(tolerant->m_Url, player->m_Url);
        EXPECT_EQ(tolerant->m_DirectAudioVolumes.size(), player->m_DirectAudioVolumes.size());
    }
}

TEST(VideoPlayer, AStoredCountAboveItsArraysGrowsThemOnRead)
{
    LoosePlayer player;
    FillThreeTrackPlayer(*player.player);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*player.player);
    // The same bytes with the count raised to 7 (the arrays stay 3 long in the file).
    const ModelLayout model = RunLayoutModel(*player.player);
    dynamic_array<uint8_t> raised(bytes);
    // Only the first byte of the two-byte count is changed. With the low byte stored first, 3 is
    // held as 3, 0 and becomes 7, 0. The position comes from the model, so this test relies on the
    // layout agreement checked above.
    raised[model.offsets.at("m_ControlledAudioTrackCount")] = 7;
    LoosePlayer copy;
    EXPECT_EQ(test::ReadObjectBytes(raised, *copy.player), raised.size());
    ASSERT_EQ(copy->m_EnabledAudioTracks.size(), 7u);
    ASSERT_EQ(copy->m_TargetAudioSources.size(), 7u);
    ASSERT_EQ(copy->m_DirectAudioVolumes.size(), 7u);
    ASSERT_EQ(copy->m_DirectAudioMutes.size(), 7u);
    // Growing keeps what was read: the stored 0.5 at index 2 stays, while indexes 3 to 6 are new
    // and take the defaults, volume 1 and track enabled.
    EXPECT_EQ(copy->m_DirectAudioVolumes[2], 0.5f);
    EXPECT_EQ(copy->m_DirectAudioVolumes[6], 1.0f);
    EXPECT_TRUE(copy->m_EnabledAudioTracks[6]);
}

TEST(VideoPlayer, TheConsistencyCheckTrimsTheUrlAndSizesTheTrackArrays)
{
    LoosePlayer player;
    player->m_Url = "  clip.webm\t";
    // Source 1 is the URL and 0 is the clip, and the choice decides which rule applies to the
    // track count.
    player->m_DataSource = 1;
    player->m_ControlledAudioTrackCount = 100;
    player->CheckConsistency();
    EXPECT_EQ(player->m_Url, String("clip.webm"));
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 64) << "a URL source keeps at most 64";
    EXPECT_EQ(player->m_DirectAudioMutes.size(), 64u);
    // A URL of nothing but blanks trims down to the empty string.
    player->m_Url = " \t ";
    player->CheckConsistency();
    EXPECT_TRUE(player->m_Url.empty());

    // A clip source takes the clip's count, whatever was stored.
    VideoClip* clip = Produce<VideoClip>();
    // The number of entries gives the clip's track count, three here; the channel numbers 1, 2 and
    // 6 do not affect it.
    for (uint16_t channels : {1, 2, 6})
        clip->m_AudioChannelCount.push_back(channels);
    player->m_DataSource = 0;
    // The stored count of 1 is wrong for this clip and the arrays are emptied, so all three
    // elements checked below must have been created by the consistency check with their default
    // values.
    player->m_ControlledAudioTrackCount = 1;
    player->m_EnabledAudioTracks.clear();
    player->m_TargetAudioSources.clear();
    player->m_DirectAudioVolumes.clear();
    player->m_DirectAudioMutes.clear();
    player->m_VideoClip = PPtr<VideoClip>(clip);
    player->CheckConsistency();
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 3);
    ASSERT_EQ(player->m_EnabledAudioTracks.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(player->m_EnabledAudioTracks[i]);
        EXPECT_TRUE(player->m_TargetAudioSources[i].IsNull());
        EXPECT_EQ(player->m_DirectAudioVolumes[i], 1.0f);
        EXPECT_FALSE(player->m_DirectAudioMutes[i]);
    }
    // The player's clip reference still names the deleted object. The next check must treat that
    // as having no clip, dropping the count from 3 to 0 and emptying the arrays.
    Object::Delete(clip);
    player->CheckConsistency();
    EXPECT_EQ(player->m_ControlledAudioTrackCount, 0) << "a clip source without a clip";
    EXPECT_TRUE(player->m_DirectAudioVolumes.empty());
}

// ---- Speed and clocks

TEST(VideoPlayer, TheSpeedIsKeptAboveTheFloorAndBelowTheCeiling)
{
    struct Row
    {
        float value;
        float stored;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Each row is an input and the value read back. The bounds 0.001 and 1000 are themselves
    // accepted, and infinities go to the nearer bound. NaN is the awkward one: every ordered
    // comparison with it is false, so a clamp has to be written so that it still ends at the
    // floor.
    const Row rows[] = {{0.0f, 0.001f}, {-2.0f, 0.001f},    {std::nanf(""), 0.001f}, {0.0005f, 0.001f}, {0.001f, 0.001f}, {0.5f, 0.5f},
                        {2.0f, 2.0f},   {1000.0f, 1000.0f}, {1e6f, 1000.0f},         {inf, 1000.0f},    {-inf, 0.001f}};
    LoosePlayer player;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.value);
        player->SetPlaybackSpeed(row.value);
        EXPECT_EQ(player->GetPlaybackSpeed(), row.stored);
    }
}

TEST(VideoPlayer, TheExternalClockIsSetOnlyInTheExternalReference)
{
    LoosePlayer player;
    player->SetTimeReference(2);
    // Reference 2 is the external one and accepts the time. Switching to 1 afterwards must not
    // lose the stored 4.5.
    player->SetExternalReferenceTime(4.5);
    EXPECT_EQ(player->GetExternalReferenceTime(), 4.5);
    player->SetTimeReference(1);
    // The capture starts after the accepted call, so the warnings counted below can only come from
    // the two refused ones.
    test::LogCapture log;
    player->SetExternalReferenceTime(9.0);
    player->SetExternalReferenceTime(10.0);
    EXPECT_EQ(player->GetExternalReferenceTime(), 4.5);
    int warnings = 0;
    for (const std::string& message : log.Messages())
        warnings += message.find("VideoPlayer::SetExternalReferenceTime : Only in kExternalTimeReference can the clock be set.") !=
                    std::string::npos;
    EXPECT_EQ(warnings, 2) << "one per call";
}

// ---- Control over the fixtures

struct Fixture
{
    // Declared first because the constructor body writes into the folder through Path before it
    // fills the frames.
    test::TempFolder folder;
    std::vector<uint8_t> frames;
    bool made = false;

    Fixture()
    {
        test::CopyWebMFixtures(folder.Path());
        // Decodes the clip's video track to raw planar frames with no headers, one after another,
        // which lets a frame be found by multiplication alone.
        test::CommandOutput("ffmpeg -nostdin -v error -c:v vp8 -i '" + Path("clip.webm") + "' -map 0:v -f rawvideo -pix_fmt yuv420p -y '" +
                            Path("frames.yuv") + "' 2>&1");
        std::ifstream stream(Path("frames.yuv"), std::ios::binary);
        frames.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
        // 90 frames of 115,200 bytes make 10,368,000. When ffmpeg is missing or fails, the output
        // is absent or short, made stays false and every control test stops in SetUp.
        made = frames.size() == size_t(90) * kFrameBytes;
    }
    std::string Path(const std::string& name) const { return folder.Join(name); }
    // Each raw frame begins with its full-size luma plane, so the start of the frame is also the
    // start of its luma: frame 10 begins at byte 1,152,000. The index is not checked and has to be
    // from 0 to 89.
    const uint8_t* Luma(int64_t frame) const { return frames.data() + kFrameBytes * size_t(frame); }
    // 320 by 240 luma bytes plus two quarter-size chroma planes: 76,800 + 38,400 = 115,200.
    static constexpr size_t kFrameBytes = 320 * 240 * 3 / 2;
};

Fixture& SharedFixture()
{
    // Built on the first call and kept for the rest of the program, so the clip is decoded once
    // for all tests. They share the folder, so a test must not change the files in it.
    static Fixture fixture;
    return fixture;
}

// The delivered events as text, in order; a handler action may run for each.
struct EventLog
{
    std::vector<std::string> events;
    // Optional. Its result is handed back to the player, where false stands for a handler that
    // raised; without a handler each event counts as handled.
    std::function<bool(VideoPlayer&, const VideoPlayerEvent&)> handler;

    static bool Listen(VideoPlayer& player, const VideoPlayerEvent& event, void* data)
    {
        auto* log = static_cast<EventLog*>(data);
        // Indexed by the numeric value of the event kind, so the names have to stay in the order
        // of the enum, with an entry for each kind.
        static const char* kNames[] = {"started",        "prepare completed", "loop point reached",
                                       "seek completed", "frame ready",       "clock resync",
                                       "error",          "frame dropped"};
        std::string text = kNames[static_cast<int>(event.kind)];
        if (event.kind == VideoPlayerEventKind::kFrameReady)
            text += " " + std::to_string(event.frame);
        if (event.kind == VideoPlayerEventKind::kErrorReceived)
            text += " " + std::string(event.message.c_str());
        // Recorded before the handler runs, so an event is in the log even when its handler
        // reports failure, and the log keeps the order of delivery.
        log->events.push_back(text);
        return log->handler ? log->handler(player, event) : true;
    }
    size_t Count(const std::string& text) const
    {
        // Compares whole texts. Frame and error events carry a suffix, so "frame ready" alone
        // matches nothing while "frame ready 45" does; tests that want any frame compare the
        // prefix instead.
        size_t n = 0;
        for (const std::string& event : events)
            n += event == text;
        return n;
    }
};

class VideoPlayerControl : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SharedFixture().made) << "ffmpeg made no fixtures";
        // The listener is shared by all players and holds a pointer to this test's log, which is
        // why TearDown has to remove it before the log goes away.
        SetVideoPlayerEventListener(&EventLog::Listen, &m_Log);
        m_WasPlaying = IsPlayModeActive();
        // The engine makes the pool with its graphics, which this program does not start.
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        // Creates the pool only when none exists and remembers that, so TearDown destroys just the
        // pool made here and leaves an existing one alone.
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        // The players go first, while the listener and its log are still in place for anything
        // their destruction may report.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectImmediate(gameObject);
        SetVideoPlayerEventListener(nullptr, nullptr);
        SetPlayModeActive(m_WasPlaying);
        // Releases still waiting for their preparation finish here.
        for (int i = 0; i < 200 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            // Each pass runs a frame and then gives background work a millisecond. The loop ends
            // as soon as the service has no scheduler, and after 200 passes at the latest, so a
            // stuck release cannot hang the run.
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
    }

    // A listed player on an empty game object with the URL source set without a content change.
    VideoPlayer* AddPlayer(const std::string& path, bool playOnAwake = false)
    {
        GameObject* gameObject = CreateGameObject("video", "Transform", "VideoPlayer", nullptr);
        EXPECT_NE(gameObject, nullptr);
        if (gameObject == nullptr)
            return nullptr;
        // Everything in this list is destroyed by TearDown. A test that destroys its object
        // earlier has to take it off the list, as the frame-ready test does.
        m_Objects.push_back(gameObject);
        auto* player = gameObject->QueryComponent<VideoPlayer>();
        // The fields are written directly, not through SetUrl, which can start preparing at once.
        // A player therefore has no playback until the test asks for one.
        player->m_PlayOnAwake = playOnAwake;
        player->m_DataSource = 1;
        player->m_Url = path.c_str();
        return player;
    }

    // One frame of the player's loop as far as video goes.
    static void Frame() { test::VideoManagerFrame(); }

    template<typename Condition>
    bool FramesUntil(Condition condition)
    {
        // Runs real frames, but the scripted clock moves only when a test changes m_Time.now, so
        // waiting here does not advance the video by itself.
        return test::RunFramesUntil(&Frame, condition);
    }

    bool Prepared(VideoPlayer* player)
    {
        // Also stops waiting when the playback is gone, which is how a failed open shows, and then
        // returns false. Call it after Play or Prepare: with no playback yet it would end at once
        // with false.
        return FramesUntil([&] { return player->IsPrepared() || player->GetPlayback() == nullptr; }) && player->IsPrepared();
    }

    // The scripted clock for the test. Adding to its now member is how playback is moved forward,
    // for instance 1.0 for thirty frames of the clip.
    test::ScopedTestTimeManager m_Time;
    EventLog m_Log;
    std::vector<GameObject*> m_Objects;
    bool m_WasPlaying = false;
    bool m_MadePool = false;
};

TEST_F(VideoPlayerControl, PlayBeforePreparationStartsTwiceThenCompletes)
{
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    player->Play();
    ASSERT_NE(player->GetPlayback(), nullptr);
    EXPECT_TRUE(m_Log.events.empty()) << "events wait for the player's update";
    // Play has queued its first "started" but nothing has been delivered. The second one comes
    // when preparation finishes, just ahead of "prepare completed".
    ASSERT_EQ(player->GetQueuedEvents().size(), 1u);
    ASSERT_TRUE(Prepared(player));
    EXPECT_EQ(m_Log.events, (std::vector<std::string>{"started", "started", "prepare completed"}));
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(player->GetFrameCount(), 90u);
    EXPECT_EQ(player->GetAudioTrackCount(), 2);
    ASSERT_NE(player->GetOutputTexture(), nullptr) << "a pooled texture of the video's size";
    EXPECT_EQ(player->GetOutputTexture()->GetDataWidth(), 320);
    EXPECT_TRUE(player->GetQueuedEvents().empty());
}

TEST_F(VideoPlayerControl, WithoutFrameReadyEventsFramesAreStillPresented)
{
    Fixture& fixture = SharedFixture();
    // Two passes over the same steps, differing only in the flag. The log is cleared each time
    // because it belongs to the whole test, not to one player.
    for (bool frameReady : {false, true})
    {
        SCOPED_TRACE(frameReady);
        m_Log.events.clear();
        VideoPlayer* player = AddPlayer(fixture.Path("clip.webm"));
        ASSERT_NE(player, nullptr);
        player->m_FrameReadyEventEnabled = frameReady;
        player->Play();
        ASSERT_TRUE(Prepared(player));
        const double start = m_Time.now;
        // Mid-frame 10: frame 10 is due (or 11, within the output's early margin).
        m_Time.now = start + 10.5 / 30.0;
        // These casts are unchecked and rely on the service using the media playback with its
        // memory output in this program.
        auto* playback = static_cast<VideoMediaPlayback*>(player->GetPlayback());
        auto* output = static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
        // The luma plane the presentation filled, against ffmpeg's frame.
        const auto presentedEquals = [&](int64_t frame) {
            // Answers false while there is no plane texture or no readable image, so it can be
            // polled from before the first presentation.
            ImageBuffer view;
            if (output->GetPlaneTexture(0) == nullptr || !output->GetPlaneTexture(0)->GetWritableImage(view, 0, 0))
                return false;
            // The texture's rows run the opposite way to ffmpeg's, so row 0 is compared with
            // source row 239, which starts 76,480 bytes into the plane. The match must be exact in
            // all 240 rows.
            for (int32_t r = 0; r < 240; ++r)
                if (std::memcmp(view.GetRow(r), fixture.Luma(frame) + size_t(239 - r) * 320, 320) != 0)
                    return false;
            return true;
        };
        ASSERT_TRUE(FramesUntil([&] { return presentedEquals(10) || presentedEquals(11); })) << "ffmpeg's frame 10 or 11 presented";
        size_t ready = 0;
        std::string last;
        for (const std::string& event : m_Log.events)
            if (event.rfind("frame ready", 0) == 0)
            {
                ++ready;
                last = event;
            }
        if (frameReady)
        {
            ASSERT_GE(ready, 1u);
            // "frame ready " is 12 characters long, so for "frame ready 10" the rest is "10".
            const int64_t index = std::stoll(last.substr(12));
            EXPECT_TRUE(index == 10 || index == 11) << last;
            // No frame has run since the wait ended, so the texture still holds the picture that
            // the last event announced.
            EXPECT_TRUE(presentedEquals(index)) << "the event carries the presented frame's index";
        }
        else
            EXPECT_EQ(ready, 0u);
        // Destroyed here so that the second pass runs with its own player only, and removed from
        // the list so that TearDown does not destroy it again.
        DestroyObjectImmediate(m_Objects.back());
        m_Objects.pop_back();
    }
}

// A paused player presents its frame again each update; only a new frame is reported: none
// while it stays paused, one for a seek's frame, none again while that frame is held.
TEST_F(VideoPlayerControl, APausedPlayerReportsEachFrameOnce)
{
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    player->m_FrameReadyEventEnabled = true;
    player->Play();
    ASSERT_TRUE(Prepared(player));
    m_Time.now += 10.5 / 30.0;
    const auto readyCount = [&] {
        size_t n = 0;
        for (const std::string& event : m_Log.events)
            n += event.rfind("frame ready", 0) == 0;
        return n;
    };
    ASSERT_TRUE(FramesUntil([&] { return readyCount() > 0; }));
    player->Pause();
    // A few updates for the pause to settle before the count is taken as the baseline; a frame
    // reported during them is not held against the player.
    for (int i = 0; i < 3; ++i)
        Frame();
    const size_t paused = readyCount();
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(readyCount(), paused) << testing::PrintToString(m_Log.events);
    // Frame 45 lies 1.5 seconds in. The twenty updates after its arrival present the same picture
    // again, so the count may rise by exactly one.
    player->SetFrame(45);
    ASSERT_TRUE(FramesUntil([&] { return readyCount() > paused; })) << testing::PrintToString(m_Log.events);
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(readyCount(), paused + 1) << testing::PrintToString(m_Log.events);
    EXPECT_EQ(m_Log.Count("frame ready 45"), 1u) << testing::PrintToString(m_Log.events);
    EXPECT_EQ(m_Log.Count("seek completed"), 1u);
    // Playing again, the frames after it are reported as they come.
    player->Play();
    // Moves the clock five frames on. Without this there would be no new frame to report, even
    // while playing.
    m_Time.now += 5.0 / 30.0;
    EXPECT_TRUE(FramesUntil([&] { return readyCount() > paused + 1; })) << testing::PrintToString(m_Log.events);
}

TEST_F(VideoPlayerControl, SeeksBeforePreparationGiveNoCompletionAndAfterItOne)
{
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    player->SetTime(1.0);
    EXPECT_EQ(player->GetPlayback(), nullptr) << "stored for the next preparation";
    // The scripted clock stands still: the playing time is the seek's.
    player->Play();
    ASSERT_TRUE(Prepared(player));
    // The stored time is applied during preparation: 1.0 second at 30 frames per second is frame
    // 30, reached with the clock standing still.
    ASSERT_TRUE(FramesUntil([&] { return std::fabs(player->GetTime() - 1.0) < 1e-6; })) << player->GetTime();
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_Log.events, (std::vector<std::string>{"started", "started", "prepare completed"})) << "no seek completed";
    EXPECT_EQ(player->GetFrame(), 30);
    // The same call with a prepared playback is a seek of its own, to frame 60, and has to be
    // answered by one completion. The updates afterwards would reveal a second.
    player->SetTime(2.0);
    ASSERT_TRUE(FramesUntil([&] { return m_Log.Count("seek completed") == 1; }))
        << "time " << player->GetTime() << ", events: " << testing::PrintToString(m_Log.events);
    EXPECT_EQ(player->GetFrame(), 60);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(m_Log.Count("seek completed"), 1u);
}

TEST_F(VideoPlayerControl, PlayAtTheEndRewindsWithASeekCompletion)
{
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    // The clip lasts 90 / 30 = 3 seconds, so 3.5 puts the clock beyond its end.
    m_Time.now += 3.5;
    ASSERT_TRUE(FramesUntil([&] { return m_Log.Count("loop point reached") == 1; }))
        << player->GetTime() << " " << player->IsPlaying() << " " << m_Time.SecondsSinceStart();
    EXPECT_FALSE(player->IsPlaying());
    // At the end the frame number is 90, one past the last frame's index of 89.
    EXPECT_EQ(player->GetFrame(), 90);
    // Emptied so that front() below is the first event of the second Play and not one left from
    // the first run.
    m_Log.events.clear();
    player->Play();
    ASSERT_TRUE(FramesUntil([&] { return m_Log.Count("seek completed") >= 1; }));
    EXPECT_EQ(m_Log.events.front(), "started");
    EXPECT_LT(player->GetFrame(), 5) << "rewound to the start; time " << player->GetTime() << ", events "
                                     << testing::PrintToString(m_Log.events);
}

TEST_F(VideoPlayerControl, AMissingFileReportsTheUrlAndLeavesThePlayerIdle)
{
    const std::string path = SharedFixture().Path("missing.webm");
    VideoPlayer* player = AddPlayer(path);
    ASSERT_NE(player, nullptr);
    player->Play();
    ASSERT_TRUE(FramesUntil([&] { return player->GetPlayback() == nullptr; }));
    // One more update, so that an error queued in the frame that dropped the playback is delivered
    // before it is counted.
    Frame();
    EXPECT_EQ(m_Log.Count("error VideoPlayer cannot play url : " + path), 1u);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(m_Log.Count("prepare completed"), 0u);
}

TEST_F(VideoPlayerControl, UrlsOfOtherKindsAreRefusedAndWebMUrlsPrepare)
{
    SetPlayModeActive(true);
    VideoPlayer* player = AddPlayer("");
    ASSERT_NE(player, nullptr);
    // Starts from the clip source so that the refused URL can be seen to leave the source at 0 and
    // the accepted one to change it to 1.
    player->m_DataSource = 0;
    player->m_PlayOnAwake = true;
    player->SetUrl("movies/intro.mp4");
    EXPECT_EQ(player->GetSource(), 0) << "the source is kept";
    EXPECT_TRUE(player->m_Url.empty());
    EXPECT_EQ(player->GetPlayback(), nullptr);
    const std::string path = SharedFixture().Path("clip.webm");
    player->SetUrl(path.c_str());
    EXPECT_EQ(player->GetSource(), 1);
    EXPECT_EQ(player->GetUrl(), String(path.c_str()));
    EXPECT_NE(player->GetPlayback(), nullptr) << "play on awake prepares";
    ASSERT_TRUE(Prepared(player));
    // No frame ran between the two SetUrl calls, so the refusal was still queued and is delivered
    // first. The two "started" events come from play on awake; this test never calls Play.
    EXPECT_EQ(m_Log.events,
              (std::vector<std::string>{"error Can't play movie [movies/intro.mp4]", "started", "started", "prepare completed"}));
}

TEST_F(VideoPlayerControl, DisablingReleasesThePlaybackAndEnablingStartsOver)
{
    SetPlayModeActive(true);
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"), true);
    ASSERT_NE(player, nullptr);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    m_Time.now += 1.0;
    // One second is frame 30, so waiting for 25 proves that playback has clearly left the start
    // before the player is disabled.
    ASSERT_TRUE(FramesUntil([&] { return player->GetFrame() >= 25; }));
    player->SetEnabled(false);
    EXPECT_EQ(player->GetPlayback(), nullptr) << "released at once";
    EXPECT_EQ(player->GetOutputTexture(), nullptr);
    EXPECT_FALSE(player->IsAddedToManager());
    player->SetEnabled(true);
    ASSERT_NE(player->GetPlayback(), nullptr) << "play on awake prepares a new playback";
    ASSERT_TRUE(Prepared(player));
    // The clock has not moved since the new playback was made, so any frame other than 0 would be
    // a position carried over from the old one.
    EXPECT_EQ(player->GetFrame(), 0);
}

// Render-texture output: a target of the video's own size (320 x 240) takes the frames
// directly and never goes to the pool; any other size, or another render mode, gets a pooled
// texture of the video's size that the stop gives back.
TEST_F(VideoPlayerControl, ASameSizeTargetIsTheOutputAndOtherwiseAPooledTextureIsUsed)
{
    struct Row
    {
        const char* name;
        int32_t renderMode;
        int32_t width, height;
        // True when the target itself must be the output, in which case the pool's used count must
        // not change.
        bool direct;
    } rows[] = {
        {"same size", kVideoRenderRenderTexture, 320, 240, true},
        {"half size", kVideoRenderRenderTexture, 160, 120, false},
        {"same width only", kVideoRenderRenderTexture, 320, 120, false},
        {"api only", kVideoRenderApiOnly, 320, 240, false},
    };
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    ASSERT_NE(pool, nullptr);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Registered like the objects from Produce. The test owns this target and deletes it at
        // the end of the row, after the player has stopped using it.
        auto* target = static_cast<RenderTexture*>(ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(),
                                                                 0, kMemBaseObject, CreationMode::kRegister));
        ASSERT_NE(target, nullptr);
        target->SetWidth(row.width);
        target->SetHeight(row.height);
        // Taken anew for each row, before the player exists, so the checks compare differences and
        // do not depend on what else the pool has handed out.
        const int32_t usedBefore = pool->GetUsedCount();
        VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
        ASSERT_NE(player, nullptr);
        player->m_RenderMode = row.renderMode;
        player->m_TargetTexture = target;
        EXPECT_EQ(player->GetTexture(), nullptr) << "nothing before preparation";
        player->Prepare();
        ASSERT_TRUE(Prepared(player));
        Texture* output = player->GetTexture();
        ASSERT_NE(output, nullptr);
        EXPECT_EQ(output == target, row.direct);
        EXPECT_EQ(output->GetDataWidth(), 320);
        EXPECT_EQ(output->GetDataHeight(), 240);
        EXPECT_EQ(pool->GetUsedCount(), usedBefore + (row.direct ? 0 : 1));
        // A second creation gives the previous pooled texture back before taking one.
        player->CreateOutputTexture();
        // The count is unchanged by the second creation: a pooled row stays at one above the
        // start, where a texture that was not given back would make it two.
        EXPECT_EQ(pool->GetUsedCount(), usedBefore + (row.direct ? 0 : 1));
        player->Stop();
        EXPECT_EQ(player->GetOutputTexture(), nullptr);
        EXPECT_EQ(pool->GetUsedCount(), usedBefore) << "the pooled texture went back";
        EXPECT_NE(DereferenceInstanceID(target->GetInstanceID()), nullptr) << "the target is never released";
        Object::Delete(target);
    }
}

TEST_F(VideoPlayerControl, AFlushDeliversHandlersEventsAndSurvivesARaisingHandler)
{
    VideoPlayer* player = AddPlayer(SharedFixture().Path("clip.webm"));
    ASSERT_NE(player, nullptr);
    // The first handler raises and queues a refused URL's error: both the next queued event and
    // the handler's own arrive in the same flush.
    bool first = true;
    m_Log.handler = [&](VideoPlayer& target, const VideoPlayerEvent&) {
        // The refused URL's own error event calls this handler again. Without the flag each of
        // those calls would queue another error, and the flush would never run out of events.
        if (!first)
            return true;
        first = false;
        target.SetUrl("late.mp4");
        return false;
    };
    player->Play();
    player->Pause();
    player->Play();
    // Each Play queues one "started" and the Pause between them queues nothing, which makes two.
    ASSERT_EQ(player->GetQueuedEvents().size(), 2u);
    test::LogCapture log;
    Frame();
    // At least three, because further events may follow in the same frame. It is fatal because the
    // checks below index the first three.
    ASSERT_GE(m_Log.events.size(), 3u);
    EXPECT_EQ(m_Log.events[0], "started");
    EXPECT_EQ(m_Log.events[1], "started");
    // Queued during the delivery of the first event, yet it comes after the second "started",
    // which was already waiting: new events join the end of the queue being flushed.
    EXPECT_EQ(m_Log.events[2], "error Can't play movie [late.mp4]");
    bool logged = false;
    // The text and the instance ID must be found in the same record, so a message logged for
    // another object does not count.
    for (const test::CapturedRecord& record : log.Records())
        logged |= record.message.find("event handler raised") != std::string::npos && record.instanceID == player->GetInstanceID();
    EXPECT_TRUE(logged) << "logged with the player as context";
    EXPECT_TRUE(player->GetQueuedEvents().empty());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
