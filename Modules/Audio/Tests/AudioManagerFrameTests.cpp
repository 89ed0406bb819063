// The audio manager's frame: the order of its walks over the registries, members that leave
// during a walk, pending sources started on the DSP clock as heard on the pull output, and the
// pause bookkeeping behind the DSP time.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::vector<std::string> s_Visits;

// A member that records its updates by name and may take itself or another member out of its
// list during its update.
struct RecordingMember : AudioSourceMember
{
    explicit RecordingMember(std::string memberName) : name(std::move(memberName)) {}
    void AudioUpdate() override
    {
        s_Visits.push_back(name);
        if (removeOnUpdate != nullptr)
            removeOnUpdate->m_FrameNode.Unlink();
    }
    void AudioFixedUpdate() override { s_Visits.push_back("fixed " + name); }
    FMOD_RESULT SetStartDelay(uint64_t clock) override
    {
        s_Visits.push_back("delay " + name + " " + std::to_string(clock));
        return FMOD_OK;
    }
    void ApplyPauseState() override { s_Visits.push_back("pause " + name); }

    std::string name;
    AudioFrameMember* removeOnUpdate = nullptr;
};

class AudioManagerFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Visits.clear();
        ASSERT_TRUE(audio.started);
    }
    AudioManager& Manager() { return GetAudioManager(); }

    test::PulledAudio audio;
};

// Listeners are walked from the earliest-linked, so that the one linked last (the active one)
// writes the sound system's listener last; sources and zones front first.
TEST_F(AudioManagerFrameTest, TheFrameWalksListenersThenSourcesThenZones)
{
    RecordingMember listenerA("listener A"), listenerB("listener B"), source("source"), zone("zone");
    Manager().AddListener(listenerA);
    Manager().AddListener(listenerB);
    Manager().AddActiveSource(source);
    Manager().AddReverbZone(zone);
    EXPECT_EQ(Manager().GetActiveListener(), &listenerB);
    Manager().Update();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"listener A", "listener B", "source", "zone"}));
    s_Visits.clear();
    Manager().FixedUpdate();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"fixed listener A", "fixed listener B", "fixed source"}));
    // Added again: unlinked first and put at the front, never twice in the list.
    Manager().AddListener(listenerA);
    EXPECT_EQ(Manager().GetListeners().Count(), 2u);
    EXPECT_EQ(Manager().GetActiveListener(), &listenerA);
    // A member destroyed leaves its list.
    {
        RecordingMember gone("gone");
        Manager().AddListener(gone);
        EXPECT_EQ(Manager().GetListeners().Count(), 3u);
    }
    EXPECT_EQ(Manager().GetListeners().Count(), 2u);
    Manager().RemoveListener(listenerA);
    Manager().RemoveListener(listenerB);
    Manager().RemoveActiveSource(source);
    Manager().RemoveReverbZone(zone);
    EXPECT_EQ(Manager().GetActiveListener(), nullptr);
}

TEST_F(AudioManagerFrameTest, AMemberMayTakeItselfOrItsSuccessorOutDuringTheWalk)
{
    RecordingMember a("a"), b("b"), c("c"), d("d");
    // Zones front first: d c b a.
    for (RecordingMember* member : {&a, &b, &c, &d})
        Manager().AddReverbZone(*member);
    d.removeOnUpdate = &d; // itself
    c.removeOnUpdate = &b; // its successor
    Manager().Update();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"d", "c", "a"}));
    EXPECT_EQ(Manager().GetReverbZones().Count(), 2u);
    Manager().RemoveReverbZone(a);
    Manager().RemoveReverbZone(c);

    // Listeners from the back: a b c d, the successor being the one linked after.
    s_Visits.clear();
    for (RecordingMember* member : {&a, &b, &c, &d})
    {
        member->removeOnUpdate = nullptr;
        Manager().AddListener(*member);
    }
    a.removeOnUpdate = &a;
    b.removeOnUpdate = &c;
    Manager().Update();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(Manager().GetListeners().Count(), 2u);
    EXPECT_EQ(Manager().GetActiveListener(), &d);
    // The back follows removals: a listener linked now is walked last.
    RecordingMember e("e");
    Manager().AddListener(e);
    s_Visits.clear();
    b.removeOnUpdate = nullptr;
    Manager().Update();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"b", "d", "e"}));
    Manager().RemoveListener(b);
    Manager().RemoveListener(d);
    Manager().RemoveListener(e);
}

TEST_F(AudioManagerFrameTest, PendingSourcesStartOnTheDSPClockAndMoveToTheSources)
{
    RecordingMember now("now"), later("later"), absolute("absolute"), dropped("dropped");
    Manager().SchedulePendingSource(now, 0.0);
    Manager().SchedulePendingSource(later, -2.0);
    Manager().SchedulePendingSource(absolute, 1.5);
    Manager().SchedulePendingSource(dropped, 0.0);
    // Removed while pending: neither started nor updated.
    Manager().RemoveActiveSource(dropped);
    audio.Pull(3);
    const uint64_t clock = Manager().GetDSPClock();
    ASSERT_EQ(clock, 3u * test::kAudioTestBlock);
    Manager().ProcessPendingSources();
    // 48 kHz: -2 s is the clock + 96000; 1.5 s is paused ticks (none yet) + 72000.
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"delay absolute 72000", "pause absolute", "delay later " + std::to_string(clock + 96000),
                                                  "pause later", "pause now"}));
    EXPECT_TRUE(Manager().GetPendingSources().IsEmpty());
    EXPECT_EQ(Manager().GetSources().Count(), 3u);
    EXPECT_FALSE(now.m_HasScheduledStart);
    EXPECT_TRUE(later.m_HasScheduledStart);
    EXPECT_TRUE(absolute.m_HasScheduledStart);
    s_Visits.clear();
    Manager().Update();
    EXPECT_EQ(s_Visits, (std::vector<std::string>{"now", "later", "absolute"}));
    for (RecordingMember* member : {&now, &later, &absolute})
        Manager().RemoveActiveSource(*member);
}

// A source that plays a constant sound on a channel of its own, paused until its pause state
// says otherwise, heard on the pull output.
struct PlayingSource : AudioSourceMember
{
    FMOD_RESULT SetStartDelay(uint64_t clock) override
    {
        return channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(clock >> 32), static_cast<uint32_t>(clock));
    }
    void ApplyPauseState() override { channel->setPaused(GetAudioManager().IsPausedFor(false)); }
    FMOD::Channel* channel = nullptr;
};

class AudioManagerClockTest : public AudioManagerFrameTest
{
protected:
    void SetUp() override
    {
        AudioManagerFrameTest::SetUp();
        const std::string path = m_Folder.Join("constant.wav");
        // Ten seconds of 0.5 at 48 kHz, mono.
        test::WriteWav(path, 1, test::kAudioTestRate, 16, false, std::vector<double>(10 * test::kAudioTestRate, 0.5));
        ASSERT_EQ(audio.System()->createSound(path.c_str(), FMOD_SOFTWARE | FMOD_2D, nullptr, &m_Sound), FMOD_OK);
    }
    void TearDown() override
    {
        if (m_Sound != nullptr)
            m_Sound->release();
    }
    void Play(PlayingSource& source, double time)
    {
        ASSERT_EQ(audio.System()->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &source.channel), FMOD_OK);
        Manager().SchedulePendingSource(source, time);
    }
    // The clock of the first frame with sound in the next blocks, or 0 for none.
    uint64_t FirstSoundingClock(uint32_t blocks)
    {
        const uint64_t start = Manager().GetDSPClock();
        const std::vector<float> out = audio.Pull(blocks);
        for (size_t frame = 0; frame < out.size() / 2; ++frame)
            if (out[frame * 2] != 0.0f)
                return start + frame;
        return 0;
    }

    test::TempFolder m_Folder;
    FMOD::Sound* m_Sound = nullptr;
};

TEST_F(AudioManagerClockTest, PlaysStartAtTheClockTheirTimeGives)
{
    struct Case
    {
        double time;
        int64_t offset; // from the clock at the update (absolute when the time is positive)
    };
    // The absolute start first, while the clock is still below it.
    const Case cases[] = {{1.5, 72000}, {0.0, 0}, {-2.0, 96000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        PlayingSource source;
        Play(source, c.time);
        audio.Pull(1);
        const uint64_t clock = Manager().GetDSPClock();
        Manager().Update();
        const uint64_t expected = c.time > 0.0 ? static_cast<uint64_t>(c.offset) + Manager().GetPausedTicks() : clock + c.offset;
        ASSERT_GE(expected, clock);
        EXPECT_EQ(FirstSoundingClock(static_cast<uint32_t>((expected - clock) / test::kAudioTestBlock + 2)), expected);
        source.channel->stop();
        Manager().RemoveActiveSource(source);
    }
}

TEST_F(AudioManagerClockTest, AGlobalPauseAddsItsTicksAndTheDSPTimeStandsStill)
{
    audio.Pull(10);
    Manager().SetAudioPause(true);
    const double atPause = Manager().GetDSPTime();
    EXPECT_DOUBLE_EQ(atPause, 10.0 * test::kAudioTestBlock / test::kAudioTestRate);
    // About two seconds: 94 blocks of 1024 frames.
    audio.Pull(94);
    EXPECT_DOUBLE_EQ(Manager().GetDSPTime(), atPause);
    Manager().SetAudioPause(false);
    EXPECT_EQ(Manager().GetPausedTicks(), 94u * test::kAudioTestBlock);
    EXPECT_EQ(Manager().GetPauseStartClock(), 0u);
    audio.Pull(5);
    EXPECT_DOUBLE_EQ(Manager().GetDSPTime(), atPause + 5.0 * test::kAudioTestBlock / test::kAudioTestRate);
    // Both pauses at once count once; the listener pause alone pauses too.
    Manager().SetListenerPause(true);
    Manager().SetAudioPause(true);
    audio.Pull(2);
    Manager().SetListenerPause(false);
    audio.Pull(3);
    Manager().SetAudioPause(false);
    EXPECT_EQ(Manager().GetPausedTicks(), 99u * test::kAudioTestBlock);
    EXPECT_TRUE(Manager().IsPausedFor(false) == false);

    // A play while paused waits: the channel stays paused until the pause ends.
    PlayingSource source;
    Manager().SetAudioPause(true);
    Play(source, 0.0);
    Manager().Update();
    EXPECT_EQ(FirstSoundingClock(4), 0u);
    Manager().SetAudioPause(false);
    const uint64_t resumed = Manager().GetDSPClock();
    EXPECT_EQ(FirstSoundingClock(2), resumed);
    source.channel->stop();
    Manager().RemoveActiveSource(source);
}

// The DSP clock of a new output starts at 0, and so does the paused time counted on it.
TEST(AudioManagerPause, PausedTimeStartsAgainWithTheOutput)
{
    {
        test::PulledAudio audio;
        ASSERT_TRUE(audio.started);
        audio.Pull(2);
        GetAudioManager().SetAudioPause(true);
        audio.Pull(3);
        GetAudioManager().SetAudioPause(false);
        EXPECT_EQ(GetAudioManager().GetPausedTicks(), 3u * test::kAudioTestBlock);
    }
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    EXPECT_EQ(GetAudioManager().GetPausedTicks(), 0u);
    audio.Pull(1);
    EXPECT_DOUBLE_EQ(GetAudioManager().GetDSPTime(), static_cast<double>(test::kAudioTestBlock) / test::kAudioTestRate);
}

// A device change the output cannot follow at once resets the system at the next frame, with a
// warning; the system callback answers its two types.
TEST_F(AudioManagerFrameTest, ADeviceChangeThatFailsResetsAtTheNextFrame)
{
    int dummy = 0;
    EXPECT_EQ(AudioManagerSystemCallback(nullptr, static_cast<FMOD_SYSTEM_CALLBACKTYPE>(7), nullptr, &dummy), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(AudioManagerSystemCallback(nullptr, static_cast<FMOD_SYSTEM_CALLBACKTYPE>(7), nullptr, nullptr), FMOD_OK);
    EXPECT_EQ(AudioManagerSystemCallback(nullptr, static_cast<FMOD_SYSTEM_CALLBACKTYPE>(3), nullptr, &dummy), FMOD_OK);
    // The pull output lists no driver: a device-list change does nothing.
    EXPECT_EQ(AudioManagerSystemCallback(reinterpret_cast<FMOD_SYSTEM*>(audio.System()), FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr,
                                         nullptr),
              FMOD_OK);
    EXPECT_FALSE(Manager().IsResetPending());
    // The running output cannot change its driver: reset at the next frame.
    test::LogCapture log;
    Manager().OnOutputDeviceListChanged();
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("Default audio device was changed, but the audio system failed to initialize it.", 0), 0u);
    EXPECT_TRUE(Manager().IsResetPending());
    FMOD::System* before = audio.System();
    Manager().Update();
    EXPECT_FALSE(Manager().IsResetPending());
    EXPECT_EQ(audio.System(), before) << "the same system, closed and started again";
    EXPECT_NE(Manager().GetSoundManager(), nullptr);
    EXPECT_FALSE(Manager().IsConfigChangedPending()) << "the reset's notice was sent";
}

TEST_F(AudioManagerFrameTest, TheQueriesAnswerFromTheRunningSystem)
{
    EXPECT_EQ(Manager().GetOutputSampleRate(), test::kAudioTestRate);
    EXPECT_EQ(Manager().GetDSPBufferSize(), static_cast<int32_t>(test::kAudioTestBlock));
    EXPECT_EQ(Manager().GetSpeakerModeChannels(), 2);
    // The listener volume on both "UseVol" groups.
    Manager().SetVolume(0.3f);
    EXPECT_EQ(Manager().GetVolume(), 0.3f);
    float volume = 0.0f;
    ASSERT_EQ(Manager().GetChannelGroupNoFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.3f);
    ASSERT_EQ(Manager().GetChannelGroupFXUseVolume()->getVolume(&volume), FMOD_OK);
    EXPECT_EQ(volume, 0.3f);
    // The manager outlives the test; a restart keeps its listener volume.
    Manager().SetVolume(1.0f);
    // No physics in this program: every game object updates its velocity by frame.
    EXPECT_EQ(FindTypeByName("Rigidbody"), nullptr);
    EXPECT_EQ(AudioManager::GetAutomaticUpdateMode(nullptr), 2);
    // The host state: updated flag set, the pause in bit 1.
    Manager().SetAudioPause(true);
    Manager().Update();
    EXPECT_EQ(Manager().GetHostState().flags.load(), 3u);
    Manager().SetAudioPause(false);
    Manager().Update();
    EXPECT_EQ(Manager().GetHostState().flags.load(), 1u);
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(Manager().GetDSPClock(), 0u);
    EXPECT_EQ(Manager().GetDSPTime(), 0.0);
    EXPECT_EQ(Manager().GetOutputSampleRate(), 0);
    EXPECT_EQ(Manager().GetNumOutputDrivers(), 0);
    EXPECT_EQ(Manager().GetSpeakerModeChannels(), 2);
}
// The script callbacks' sample arrays are asked for from the mixer thread as well: first callers
// racing each other get the one holder.
TEST(AudioManagerScriptArrays, ConcurrentFirstCallersGetOneHolder)
{
    AudioManager manager;
    constexpr int kCallers = 8;
    std::vector<ScriptSampleArrays*> got(kCallers, nullptr);
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int i = 0; i < kCallers; ++i)
        callers.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            got[i] = &manager.GetScriptSampleArrays();
        });
    go.store(true);
    for (std::thread& caller : callers)
        caller.join();
    ASSERT_NE(manager.GetScriptSampleArraysIfCreated(), nullptr);
    for (ScriptSampleArrays* arrays : got)
        EXPECT_EQ(arrays, manager.GetScriptSampleArraysIfCreated());
}

// The settings name native effects: found by exact name among the definitions of their kind.
TEST(AudioManagerPlugins, TheSettingsNameTheirEffectsByKind)
{
    AudioManager manager;
    auto make = [](const char* name, AudioEffectDefinitionFlags flags) {
        AudioEffectDefinition definition = {};
        definition.structSize = kAudioEffectDefinitionSize;
        definition.parameterStructSize = kAudioEffectParameterDefinitionSize;
        definition.flags = flags;
        std::snprintf(definition.name, sizeof(definition.name), "%s", name);
        return definition;
    };
    const AudioEffectDefinition spatializer = make("Test Spatializer", kAudioEffectSpatializer);
    const AudioEffectDefinition decoder = make("Test Decoder", kAudioEffectAmbisonicDecoder);
    RegisterAudioEffectDefinition(&spatializer);
    RegisterAudioEffectDefinition(&decoder);
    // Empty settings: no plug-in, no name.
    EXPECT_FALSE(manager.HasSpatializerPlugin());
    EXPECT_EQ(manager.GetSpatializerDefinition(), nullptr);
    EXPECT_STREQ(manager.GetSpatializerPluginName(), "");
    manager.GetSettings().spatializerPlugin = "Test Spatializer";
    manager.GetSettings().ambisonicDecoderPlugin = "Test Decoder";
    EXPECT_EQ(manager.GetSpatializerDefinition(), &spatializer);
    EXPECT_STREQ(manager.GetSpatializerPluginName(), "Test Spatializer");
    EXPECT_EQ(manager.GetAmbisonicDecoderDefinition(kAudioEffectAmbisonicDecoder), &decoder);
    EXPECT_EQ(manager.GetAmbisonicDecoderDefinition(kAudioEffectSpatializer), nullptr) << "another kind";
    EXPECT_STREQ(manager.GetAmbisonicDecoderPluginName(kAudioEffectAmbisonicDecoder), "Test Decoder");
    // A name of another kind, or none registered: empty.
    manager.GetSettings().spatializerPlugin = "Test Decoder";
    EXPECT_EQ(manager.GetSpatializerDefinition(), nullptr);
    EXPECT_STREQ(manager.GetSpatializerPluginName(), "");
    manager.GetSettings().spatializerPlugin = "Missing";
    EXPECT_STREQ(manager.GetSpatializerPluginName(), "");
    UnregisterAudioEffectDefinition(&spatializer);
    UnregisterAudioEffectDefinition(&decoder);
    // The cached name answers while the setting equals it, without a lookup.
    manager.GetSettings().ambisonicDecoderPlugin = "Test Decoder";
    EXPECT_STREQ(manager.GetAmbisonicDecoderPluginName(kAudioEffectAmbisonicDecoder), "Test Decoder");
    EXPECT_GE(manager.GetEffectDefinitions().capacity(), 1024u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
