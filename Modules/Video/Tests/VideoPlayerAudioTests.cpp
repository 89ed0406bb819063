// The player's audio tracks: the per-track settings as scripts set them, their routing into the
// playback at each preparation (and only then), and ffmpeg's two-track Vorbis fixture played
// through two AudioSource targets: each ring's samples against ffmpeg's own decode of the track,
// with the player's frames pacing delivery, and a looping run at 8x speed with the mixer thread
// reading the rings while the frames are presented.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Foundation/Jobs/LowPriorityJobQueue.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"
#include "Modules/Video/Manager/VideoManager.h"
#include "Modules/Video/Playback/VideoPlayback.h"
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
constexpr const char* kDirectWarning =
    "Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead.";

size_t CountMessages(const test::LogCapture& log, const std::string& text)
{
    size_t count = 0;
    for (const std::string& message : log.Messages())
        count += message.find(text) != std::string::npos;
    return count;
}

std::vector<float> ReadFloatFile(const std::string& path)
{
    std::ifstream stream(path, std::ios::binary | std::ios::ate);
    std::vector<float> values(stream ? static_cast<size_t>(stream.tellg()) / sizeof(float) : 0);
    stream.seekg(0);
    stream.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(float)));
    return values;
}

// The fixtures and ffmpeg's native Vorbis decode of each of clip.webm's two tracks.
struct AudioFixture
{
    test::TempFolder folder;
    std::vector<float> tracks[2];
    bool made = false;

    AudioFixture()
    {
        test::CopyWebMFixtures(folder.Path());
        for (int track = 0; track < 2; ++track)
        {
            const std::string out = folder.Join("track" + std::to_string(track) + ".f32");
            test::CommandOutput("ffmpeg -nostdin -v error -c:a vorbis -i '" + folder.Join("clip.webm") +
                                "' -map 0:a:" + std::to_string(track) + " -c:a pcm_f32le -f f32le -y '" + out + "' 2>&1");
            tracks[track] = ReadFloatFile(out);
        }
        // 3 s of mono at 44100 Hz and of stereo at 48000 Hz.
        made = tracks[0].size() > 120000 && tracks[1].size() > 2 * 130000;
    }
    std::string Path(const std::string& name) const { return folder.Join(name); }
};

AudioFixture& SharedAudioFixture()
{
    static AudioFixture fixture;
    return fixture;
}

class VideoPlayerAudio : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SharedAudioFixture().made) << "ffmpeg made no fixtures";
        AudioManager& manager = GetAudioManager();
        m_HadSystem = manager.GetFMODSystem() != nullptr;
        if (m_HadSystem)
            manager.ShutdownSoundSystem();
        // Nothing mixes unless the test pulls: the test may read the rings itself.
        ASSERT_TRUE(manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        m_WasPlaying = IsPlayModeActive();
        m_MadePool = TempRenderTexturePool::Instance() == nullptr;
        if (m_MadePool)
            TempRenderTexturePool::CreateInstance();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_Objects)
            if (gameObject != nullptr)
                DestroyObjectImmediate(gameObject);
        SetPlayModeActive(m_WasPlaying);
        for (int i = 0; i < 200 && VideoPlaybackService::GetScheduler() != nullptr; ++i)
        {
            Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (m_MadePool)
            TempRenderTexturePool::Destroy();
        GetAudioManager().ShutdownSoundSystem();
        if (m_HadSystem)
            GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_AUTODETECT);
    }

    GameObject* Track(GameObject* gameObject)
    {
        m_Objects.push_back(gameObject);
        return gameObject;
    }
    // A listed player on its own game object with the URL source, audio to audio sources.
    VideoPlayer* AddPlayer(const std::string& path)
    {
        GameObject* gameObject = Track(CreateGameObject("video", "Transform", "VideoPlayer", nullptr));
        auto* player = gameObject->QueryComponent<VideoPlayer>();
        player->m_PlayOnAwake = false;
        player->m_DataSource = kVideoSourceUrl;
        player->m_Url = path.c_str();
        player->m_AudioOutputMode = kVideoAudioOutputAudioSource;
        return player;
    }
    AudioSource* AddSource(const char* name)
    {
        GameObject* gameObject = Track(CreateGameObject(name, "Transform", "AudioSource", nullptr));
        auto* source = gameObject->QueryComponent<AudioSource>();
        source->SetPlayOnAwake(false);
        return source;
    }
    static void Frame() { test::VideoManagerFrame(); }
    template<typename Condition>
    bool FramesUntil(Condition condition)
    {
        return test::RunFramesUntil(&Frame, condition, 30);
    }
    bool Prepared(VideoPlayer* player)
    {
        return FramesUntil([&] { return player->IsPrepared() || player->GetPlayback() == nullptr; }) && player->IsPrepared();
    }
    static VideoAudioProvider* ProviderOf(VideoPlayer* player, uint16_t track)
    {
        const VideoPlaybackAudioTrack* entry =
            player->GetPlayback() != nullptr ? player->GetPlayback()->GetAudioTrackEntry(track) : nullptr;
        return entry != nullptr ? entry->provider : nullptr;
    }

    test::ScopedTestTimeManager m_Time;
    std::vector<GameObject*> m_Objects;
    bool m_HadSystem = false;
    bool m_WasPlaying = false;
    bool m_MadePool = false;
};

// ---- Settings

TEST_F(VideoPlayerAudio, TheTrackSettingsFollowTheirRules)
{
    VideoPlayer* player = AddPlayer(SharedAudioFixture().Path("clip.webm"));
    player->SetControlledAudioTrackCount(100);
    EXPECT_EQ(player->GetControlledAudioTrackCount(), 64);
    EXPECT_EQ(player->m_EnabledAudioTracks.size(), 64u);
    EXPECT_EQ(player->m_TargetAudioSources.size(), 64u);
    EXPECT_EQ(player->m_DirectAudioVolumes.size(), 64u);
    EXPECT_EQ(player->m_DirectAudioMutes.size(), 64u);
    EXPECT_TRUE(player->IsAudioTrackEnabled(63));
    EXPECT_EQ(player->GetDirectAudioVolume(63), 1.0f);
    EXPECT_EQ(player->m_DirectAudioMutes[63], false);
    EXPECT_EQ(player->GetTargetAudioSource(63), nullptr);
    player->SetControlledAudioTrackCount(2);
    EXPECT_EQ(player->m_EnabledAudioTracks.size(), 2u);
    // Beyond the arrays: setters ignored, getters neutral.
    player->EnableAudioTrack(5, true);
    player->SetDirectAudioVolume(5, 0.5f);
    EXPECT_FALSE(player->IsAudioTrackEnabled(5));
    EXPECT_EQ(player->GetDirectAudioVolume(5), 0.0f);
    EXPECT_FALSE(player->GetDirectAudioMute(0)) << "no playback";
    EXPECT_EQ(player->GetAudioChannelCount(5), 0);
    EXPECT_STREQ(player->GetAudioLanguageCode(5).c_str(), "");
    // One track per source: the earlier entry is cleared.
    AudioSource* source = AddSource("a");
    player->SetTargetAudioSource(0, source);
    player->SetTargetAudioSource(2, source);
    EXPECT_EQ(player->GetTargetAudioSource(0), nullptr);
    EXPECT_EQ(player->GetTargetAudioSource(2), source);
    // A target beyond the count grows the sources alone; the consistency check trims them.
    player->SetTargetAudioSource(7, AddSource("b"));
    EXPECT_EQ(player->m_TargetAudioSources.size(), 8u);
    EXPECT_EQ(player->m_EnabledAudioTracks.size(), 2u);
    player->CheckConsistency();
    EXPECT_EQ(player->m_TargetAudioSources.size(), 2u);
    // A clip decides its own count.
    auto* clip = static_cast<VideoClip*>(
        ProduceObject(VideoClip::GetStaticTypeRecord(), VideoClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    player->m_DataSource = kVideoSourceClip;
    player->m_VideoClip = clip;
    player->SetControlledAudioTrackCount(9);
    EXPECT_EQ(player->GetControlledAudioTrackCount(), 2);
    Object::Delete(clip);
}

// ---- Routing at preparation

TEST_F(VideoPlayerAudio, RoutingReachesThePlaybackOnlyWhenItIsPrepared)
{
    VideoPlayer* player = AddPlayer(SharedAudioFixture().Path("clip.webm"));
    player->SetControlledAudioTrackCount(2);
    AudioSource* first = AddSource("first");
    AudioSource* second = AddSource("second");
    player->SetTargetAudioSource(1, first);
    player->EnableAudioTrack(0, true);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    VideoPlayback* playback = player->GetPlayback();
    ASSERT_EQ(playback->GetAudioTrackTableSize(), 2u);
    EXPECT_FALSE(playback->IsAudioTrackEnabled(0)) << "no target: not enabled";
    EXPECT_TRUE(playback->IsAudioTrackEnabled(1));
    ASSERT_NE(ProviderOf(player, 1), nullptr);
    EXPECT_EQ(ProviderOf(player, 1)->GetChannelCount(), 2);
    EXPECT_EQ(ProviderOf(player, 1)->GetRingCapacity(), 524288u);
    EXPECT_EQ(first->GetVideoAudioProviderCount(), 1u);
    // Changed while playing: nothing moves until the next preparation.
    player->SetTargetAudioSource(1, second);
    player->m_AudioOutputMode = kVideoAudioOutputNone;
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_EQ(playback->GetAudioTrackEntry(1)->source, first->GetInstanceID());
    EXPECT_EQ(first->GetVideoAudioProviderCount(), 1u);
    player->m_AudioOutputMode = kVideoAudioOutputAudioSource;
    player->Stop();
    EXPECT_TRUE(FramesUntil([&] { return first->GetVideoAudioProviderCount() == 0; })) << "the released playback gives its provider back";
    player->Play();
    ASSERT_TRUE(Prepared(player));
    EXPECT_EQ(player->GetPlayback()->GetAudioTrackEntry(1)->source, second->GetInstanceID());
    EXPECT_EQ(second->GetVideoAudioProviderCount(), 1u);
    // The target destroyed while playing: the track goes silent, the provider is freed.
    const size_t secondIndex = 2;
    ASSERT_EQ(m_Objects[secondIndex], &second->GetGameObject());
    DestroyObjectImmediate(m_Objects[secondIndex]);
    m_Objects[secondIndex] = nullptr;
    m_Time.now += 0.2;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(ProviderOf(player, 1), nullptr);
    EXPECT_FALSE(player->GetPlayback()->HasAudioTrackTarget(1));
}

TEST_F(VideoPlayerAudio, DirectOutputWarnsAtEveryPreparationAndStaysSilent)
{
    VideoPlayer* player = AddPlayer(SharedAudioFixture().Path("clip.webm"));
    player->SetControlledAudioTrackCount(2);
    player->m_AudioOutputMode = kVideoAudioOutputDirect;
    player->SetTargetAudioSource(0, AddSource("ignored"));
    test::LogCapture log;
    for (int preparation = 1; preparation <= 2; ++preparation)
    {
        SCOPED_TRACE(preparation);
        player->Play();
        ASSERT_TRUE(Prepared(player));
        EXPECT_EQ(CountMessages(log, kDirectWarning), static_cast<size_t>(preparation));
        VideoPlayback* playback = player->GetPlayback();
        for (uint16_t track = 0; track < 2; ++track)
        {
            EXPECT_FALSE(playback->IsAudioTrackEnabled(track));
            EXPECT_EQ(ProviderOf(player, track), nullptr);
        }
        player->Stop();
    }
    // No enabled track: no warning.
    player->EnableAudioTrack(0, false);
    player->EnableAudioTrack(1, false);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    EXPECT_EQ(CountMessages(log, kDirectWarning), 2u);
}

// ---- The fixture's sound

// Cross-correlation of a against b at lags -maxLag..maxLag over the first n samples.
int PeakLag(const std::vector<float>& a, const std::vector<float>& b, size_t n, int maxLag)
{
    int best = 0;
    double bestValue = -1e300;
    for (int lag = -maxLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (size_t i = static_cast<size_t>(maxLag); i + static_cast<size_t>(maxLag) < n; ++i)
            sum += static_cast<double>(a[i]) * static_cast<double>(b[static_cast<size_t>(static_cast<long>(i) + lag)]);
        if (sum > bestValue)
        {
            bestValue = sum;
            best = lag;
        }
    }
    return best;
}

TEST_F(VideoPlayerAudio, EachTracksRingHoldsFfmpegsDecodeOfTheTrack)
{
    AudioFixture& fixture = SharedAudioFixture();
    VideoPlayer* player = AddPlayer(fixture.Path("clip.webm"));
    player->SetControlledAudioTrackCount(2);
    AudioSource* sources[2] = {AddSource("english"), AddSource("french")};
    player->SetTargetAudioSource(0, sources[0]);
    player->SetTargetAudioSource(1, sources[1]);
    player->m_FrameReadyEventEnabled = true;
    int64_t presented = -1;
    SetVideoPlayerEventListener(
        [](VideoPlayer&, const VideoPlayerEvent& event, void* data) {
            if (event.kind == VideoPlayerEventKind::kFrameReady)
                *static_cast<int64_t*>(data) = event.frame;
            return true;
        },
        &presented);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    const uint16_t channels[2] = {1, 2};
    std::vector<float> captured[2];
    // The test is the rings' reader: nothing pulls the mixer.
    const auto drain = [&] {
        for (uint16_t track = 0; track < 2; ++track)
            if (VideoAudioProvider* provider = ProviderOf(player, track))
            {
                float block[4096];
                uint32_t got = 0;
                while ((got = provider->GetRing().Read(block, 4096, channels[track])) > 0)
                    captured[track].insert(captured[track].end(), block, block + got);
            }
    };
    ASSERT_NE(ProviderOf(player, 0), nullptr);
    ASSERT_NE(ProviderOf(player, 1), nullptr);
    const double start = m_Time.now;
    // Each frame presented before the clock moves on: no frame (and no sound) is skipped.
    for (int64_t frame = 0; frame < 90; ++frame)
    {
        m_Time.now = start + (static_cast<double>(frame) + 0.5) / 30.0;
        ASSERT_TRUE(FramesUntil([&] { return presented >= frame; })) << frame;
        drain();
    }
    SetVideoPlayerEventListener(nullptr, nullptr);
    for (uint16_t track = 0; track < 2; ++track)
    {
        SCOPED_TRACE(track);
        const std::vector<float>& reference = fixture.tracks[track];
        const std::vector<float>& heard = captured[track];
        // Everything up to the last frame's block: at least 2.8 of the 3 seconds.
        const double rate = track == 0 ? 44100.0 : 48000.0;
        ASSERT_GE(static_cast<double>(heard.size()), 2.8 * rate * channels[track]) << "of " << reference.size();
        ASSERT_LE(heard.size(), reference.size());
        // The left channel (the only one of track 0) lines up at lag 0.
        std::vector<float> left, referenceLeft;
        for (size_t i = 0; i < 8192 * channels[track]; i += channels[track])
        {
            left.push_back(heard[i]);
            referenceLeft.push_back(reference[i]);
        }
        EXPECT_EQ(PeakLag(left, referenceLeft, left.size(), 40), 0);
        float worst = 0.0f;
        size_t at = 0;
        for (size_t i = 0; i < heard.size(); ++i)
            if (std::fabs(heard[i] - reference[i]) > worst)
            {
                worst = std::fabs(heard[i] - reference[i]);
                at = i;
            }
        EXPECT_LE(worst, 1e-4f) << "at sample " << at;
        const VideoPlaybackAudioTrack* entry = player->GetPlayback()->GetAudioTrackEntry(track);
        EXPECT_EQ(entry->framesWritten * channels[track], heard.size());
        EXPECT_EQ(entry->framesDropped, 0u);
    }
}

// Presentations that skip frames (the clock 2.5 frames on each time) still hand on every
// decoded frame's samples, in order, and the first presentation already hands on those of the
// frames queued behind it, so the mixer does not run dry waiting for the next one: the ring
// holds ffmpeg's decode of the track without a gap.
TEST_F(VideoPlayerAudio, SkippedAndQueuedFramesHandOnTheirSoundInOrder)
{
    AudioFixture& fixture = SharedAudioFixture();
    VideoPlayer* player = AddPlayer(fixture.Path("clip.webm"));
    player->SetControlledAudioTrackCount(1);
    player->SetTargetAudioSource(0, AddSource("english"));
    player->m_FrameReadyEventEnabled = true;
    std::vector<int64_t> presented;
    SetVideoPlayerEventListener(
        [](VideoPlayer&, const VideoPlayerEvent& event, void* data) {
            if (event.kind == VideoPlayerEventKind::kFrameReady)
                static_cast<std::vector<int64_t>*>(data)->push_back(event.frame);
            return true;
        },
        &presented);
    player->Play();
    ASSERT_TRUE(Prepared(player));
    VideoAudioProvider* provider = ProviderOf(player, 0);
    ASSERT_NE(provider, nullptr);
    std::vector<float> heard;
    const auto drain = [&] {
        float block[4096];
        uint32_t got = 0;
        while ((got = provider->GetRing().Read(block, 4096, 1)) > 0)
            heard.insert(heard.end(), block, block + got);
    };
    const double start = m_Time.now;
    ASSERT_TRUE(FramesUntil([&] { return !presented.empty(); }));
    drain();
    // 44100 / 30 = 1470 samples a frame: more than two frames' worth is already there.
    EXPECT_GT(heard.size(), 2u * 1470u) << "first frame " << presented.front();
    for (double at = 2.5; at < 80.0; at += 2.5)
    {
        m_Time.now = start + at / 30.0;
        const size_t before = presented.size();
        ASSERT_TRUE(FramesUntil([&] { return presented.size() > before; })) << at;
        drain();
    }
    SetVideoPlayerEventListener(nullptr, nullptr);
    bool skipped = false;
    for (size_t i = 1; i < presented.size(); ++i)
        skipped = skipped || presented[i] > presented[i - 1] + 1;
    EXPECT_TRUE(skipped) << "the presentations skipped no frame";
    const std::vector<float>& reference = fixture.tracks[0];
    ASSERT_GE(heard.size(), size_t(80.0 / 30.0 * 44100.0)) << "of " << reference.size();
    ASSERT_LE(heard.size(), reference.size());
    float worst = 0.0f;
    size_t at = 0;
    for (size_t i = 0; i < heard.size(); ++i)
        if (std::fabs(heard[i] - reference[i]) > worst)
        {
            worst = std::fabs(heard[i] - reference[i]);
            at = i;
        }
    EXPECT_LE(worst, 1e-4f) << "at sample " << at;
}

// The mixer thread reads the rings (through the sources' channels) while the main thread
// presents frames at 8x speed, looping, for 60 s of the clip's time: every frame handed over is
// either written or counted as dropped, and the rings' counters agree with what was written.
TEST_F(VideoPlayerAudio, TheMixerReadsWhileFramesArePresentedAtEightTimesSpeed)
{
    VideoPlayer* player = AddPlayer(SharedAudioFixture().Path("clip.webm"));
    player->SetControlledAudioTrackCount(2);
    AudioSource* sources[2] = {AddSource("english"), AddSource("french")};
    player->SetTargetAudioSource(0, sources[0]);
    player->SetTargetAudioSource(1, sources[1]);
    player->m_Looping = true;
    player->m_PlaybackSpeed = 8.0f;
    player->Play();
    ASSERT_TRUE(Prepared(player));
    VideoAudioProvider* providers[2] = {ProviderOf(player, 0), ProviderOf(player, 1)};
    ASSERT_NE(providers[0], nullptr);
    ASSERT_NE(providers[1], nullptr);
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    std::atomic<bool> stop{false};
    std::thread mixer([&] {
        std::vector<float> out(1024 * 2);
        while (!stop.load())
        {
            system->pullOutput(out.data(), 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const double start = m_Time.now;
    // Just over 60 s of the clip at 8x (20 loops): 7.5 s of wall time, a frame's step at a time.
    for (int step = 1; step <= 226; ++step)
    {
        m_Time.now = start + step / 30.0;
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop.store(true);
    mixer.join();
    EXPECT_GT(player->GetPlayback()->GetTime(), 0.0);
    for (uint16_t track = 0; track < 2; ++track)
    {
        SCOPED_TRACE(track);
        const VideoPlaybackAudioTrack* entry = player->GetPlayback()->GetAudioTrackEntry(track);
        ASSERT_EQ(entry->provider, providers[track]);
        const uint32_t frameBytes = 4u * entry->channelCount;
        EXPECT_GT(entry->framesDelivered, 0u);
        EXPECT_EQ(entry->framesDelivered, entry->framesWritten + entry->framesDropped);
        // At 8x at most an eighth of each frame's samples is written.
        EXPECT_LE(entry->framesWritten * 8, entry->framesDelivered);
        EXPECT_GT(entry->framesWritten, 0u);
        const AudioSampleRing& ring = providers[track]->GetRing();
        EXPECT_EQ(static_cast<uint64_t>(ring.write.load()) / frameBytes, entry->framesWritten) << "no wrap in this run";
        EXPECT_LE(ring.read.load(), ring.write.load());
        EXPECT_GT(ring.read.load(), 0u) << "the mixer read the ring meanwhile";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
