// An audio source heard on the pull output: a clip played on awake, through its game object's
// filters in component order, as a one-shot, at another pitch, delayed, scheduled and held by
// pauses, each against the sound engine's published designs as numpy and scipy compute them
// (source_model.py); a script generator played without a clip against its sine; the warnings of
// plays and pitches that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::ParentOf;

// The model's clip and the left channel it expects for each case.
struct SourceModel
{
    // The input samples, which the tests turn into a clip.
    std::vector<float> clip;
    // The expected samples by case name, such as "play" or "oneshot_half".
    std::map<std::string, std::vector<float>> cases;
};

// The script runs once, at the first call, and all the tests in the process share the result. It
// writes clip.f32 and one .f32 file for each case, and prints a line with the name and frame count
// of each.
const SourceModel& Model()
{
    static const SourceModel model = [] {
        SourceModel made;
        // The folder lives only as long as this lambda, so all the files must be read into memory
        // before it returns.
        test::TempFolder folder;
        // Error text is joined to the output. The loop below stops at the first pair whose second
        // word is not a number, so a script that fails leaves its cases out, and Expected reports
        // them by name.
        const std::string output =
            test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/source_model.py " + folder.Path() + " 2>&1");
        made.clip = test::ReadFloats(folder.Join("clip.f32"));
        std::istringstream lines(output);
        std::string name;
        // Read only to step over the count on each line; the length of a case comes from its file.
        size_t frames = 0;
        while (lines >> name >> frames)
            made.cases[name] = test::ReadFloats(folder.Join(name + ".f32"));
        return made;
    }();
    return model;
}

// An unknown name records a failure and gives an empty vector, static so that the returned
// reference stays valid. EXPECT is used because gtest's ASSERT needs a function that returns void.
const std::vector<float>& Expected(const char* name)
{
    static const std::vector<float> none;
    auto found = Model().cases.find(name);
    EXPECT_NE(found, Model().cases.end()) << name;
    return found != Model().cases.end() ? found->second : none;
}

// The first frame that is not silent, or the count.
size_t FirstSound(const std::vector<float>& left)
{
    for (size_t i = 0; i < left.size(); ++i)
        if (left[i] != 0.0f)
            return i;
    return left.size();
}

// The engine gives the channel's start on the DSP clock as two 32-bit halves. They are joined as
// high * 2^32 + low, so high 1 and low 5 make 4294967301; the cast comes before the shift because
// a 32-bit value can't be shifted by 32. A missing channel records a failure and answers 0, which
// can also be a real start.
uint64_t StartDelay(const AudioSource& source)
{
    uint32_t high = 0, low = 0;
    SoundChannelInstance* channel = source.GetMainChannel().GetInstance();
    EXPECT_NE(channel, nullptr);
    if (channel == nullptr || channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &high, &low) != FMOD_OK)
        return 0;
    return (static_cast<uint64_t>(high) << 32) | low;
}

class AudioSourcePlaybackTest : public test::AudioSourceTest
{
protected:
    // The sizes must agree first, then the model must hold some sound, since silence compared with
    // silence would pass. Only then are the samples compared, within 1e-5. A void function, so
    // that ASSERT can stop at the first of these that fails.
    void ExpectHeard(const std::vector<float>& heard, const char* name)
    {
        const std::vector<float>& expected = Expected(name);
        ASSERT_EQ(heard.size(), expected.size()) << name;
        ASSERT_LT(FirstSound(expected), expected.size()) << name;
        // FirstMismatch gives -1 when everything agrees; the message clamps the index so that a
        // negative one is never used on the vectors.
        const long mismatch = test::FirstMismatch(heard, expected, 1e-5f);
        EXPECT_EQ(mismatch, -1) << name << " at frame " << mismatch << ": " << heard[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
    }
    // The whole blocks in the model's clip. The division rounds down, so the size check in
    // ExpectHeard relies on a clip length that is a multiple of the block.
    uint32_t ModelBlocks() const { return static_cast<uint32_t>(Model().clip.size() / test::kAudioTestBlock); }
};

TEST_F(AudioSourcePlaybackTest, ASceneSourceWithAClipPlaysOnAwakeThroughItsGroups)
{
    GameObject& gameObject = MakeObject("Scene");
    AudioSource& source = Add<AudioSource>(gameObject);
    AudioClip& clip = MakeClip(Model().clip);
    // The clip is set while the object is still inactive, so the activation below finds everything
    // it needs to start the play.
    source.SetClip(&clip);
    ASSERT_TRUE(source.GetPlayOnAwake());
    gameObject.SetActive(true);
    // No listener yet: the play waits for the next update.
    EXPECT_TRUE(source.IsPendingPlayOnAwake());
    audio.Frames(2);
    EXPECT_TRUE(source.IsPlaying());
    // Two updates have run, but the clip was started once: the waiting play is taken off the list
    // when it starts.
    EXPECT_EQ(clip.m_PlayCount.load(), 1);
    ASSERT_NE(source.GetDryGroup(), nullptr);
    EXPECT_EQ(ParentOf(source.GetDryGroup()), source.GetWetGroup());
    EXPECT_EQ(ParentOf(source.GetWetGroup()), GetAudioManager().GetChannelGroupFXUseVolume());
    ExpectHeard(PullLeft(ModelBlocks()), "play");
    // The channel that ended stays until the next play or stop; the source no longer plays.
    PullLeft(1);
    // The extra block lets the channel run past its end, and the update lets the source notice it.
    audio.Frames(1);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, FiltersSoundInTheirComponentOrder)
{
    // Distortion is not linear, so filtering before it and after it give different samples. That
    // makes the order audible, and each order has its own model.
    for (bool lowPassFirst : {true, false})
    {
        SCOPED_TRACE(lowPassFirst);
        GameObject& gameObject = MakeObject("Filtered");
        AudioSource& source = Add<AudioSource>(gameObject);
        source.SetPlayOnAwake(false);
        AudioLowPassFilter* lowPass = nullptr;
        // Components keep the order in which they are added, so the low-pass is added on one side
        // of the distortion or the other.
        if (lowPassFirst)
            lowPass = &Add<AudioLowPassFilter>(gameObject);
        Add<AudioDistortionFilter>(gameObject).SetDistortionLevel(0.5f);
        if (!lowPassFirst)
            lowPass = &Add<AudioLowPassFilter>(gameObject);
        source.SetClip(&MakeClip(Model().clip));
        gameObject.SetActive(true);
        // The curve of one key the source's update turns into the cutoff each frame.
        lowPass->SetCutoffFrequency(2000.0f);
        source.Play(AudioPlayTimeNow());
        audio.Frames(1);
        ExpectHeard(PullLeft(ModelBlocks()), lowPassFirst ? "lowpass_distortion" : "distortion_lowpass");
        // The first round's source is stopped and its object switched off, so that nothing of it
        // is mixed into the second round.
        source.Stop(true);
        gameObject.SetActive(false);
    }
}

TEST_F(AudioSourcePlaybackTest, AOneShotStartsAtOnceScaledByItsVolumeAndIsFreedWhenItEnds)
{
    AudioSource& source = MakeSource("Shot");
    AudioClip& clip = MakeClip(Model().clip);
    source.PlayOneShot(clip, 0.5f);
    EXPECT_EQ(source.GetOneShotCount(), 1u);
    // A one-shot does not wait in the pending list for an update as a play on awake does, which is
    // why the output can be pulled below without running a frame.
    EXPECT_FALSE(source.m_PendingNode.IsLinked());
    EXPECT_TRUE(source.IsPlaying());
    // The clip's loop flag never reaches a one-shot.
    source.SetLoop(true);
    ExpectHeard(PullLeft(ModelBlocks()), "oneshot_half");
    PullLeft(1);
    // The ended one-shot is freed by the source's update, not by the mixing. Had the loop flag
    // reached it, it would not have ended and the count would still be 1.
    audio.Frames(2);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, OneShotsFollowThePausesAndAOneShotResumesAPausedSource)
{
    AudioSource& source = MakeSource("Shots");
    // A clip of one second, and the test never pulls the output, so no one-shot can end while the
    // states are being compared.
    AudioClip& clip = MakeClip(std::vector<float>(test::kAudioTestRate, 0.5f));
    // Gives the pause state of the one-shots in the order the source lists them, and checks on the
    // way that the engine's state and the instance's own m_Paused agree.
    auto pausedStates = [&] {
        dynamic_array<SoundChannelInstance*> channels(kMemTempAlloc);
        source.GetOneShotChannels(channels);
        std::vector<bool> paused;
        for (SoundChannelInstance* channel : channels)
        {
            bool engine = false;
            EXPECT_EQ(channel->GetFMODChannel()->getPaused(&engine), FMOD_OK);
            EXPECT_EQ(engine, channel->m_Paused);
            paused.push_back(engine);
        }
        return paused;
    };
    source.PlayOneShot(clip, 1.0f);
    // Under the global pause a new one-shot waits with the others.
    GetAudioManager().SetAudioPause(true);
    source.PlayOneShot(clip, 1.0f);
    EXPECT_EQ(pausedStates(), (std::vector<bool>{true, true}));
    GetAudioManager().SetAudioPause(false);
    EXPECT_EQ(pausedStates(), (std::vector<bool>{false, false}));
    // Paused by the user: the next one-shot resumes every one.
    source.Pause();
    EXPECT_EQ(pausedStates(), (std::vector<bool>{true, true}));
    source.PlayOneShot(clip, 1.0f);
    EXPECT_EQ(pausedStates(), (std::vector<bool>{false, false, false}));
    // A pitch set reaches every one-shot.
    source.SetPitch(1.5f);
    dynamic_array<SoundChannelInstance*> channels(kMemTempAlloc);
    source.GetOneShotChannels(channels);
    for (SoundChannelInstance* channel : channels)
    {
        // The expected frequency is the clip's rate times the pitch: at 48000 Hz a pitch of 1.5
        // gives 72000.
        float frequency = 0.0f;
        ASSERT_EQ(channel->GetFMODChannel()->getFrequency(&frequency), FMOD_OK);
        EXPECT_FLOAT_EQ(frequency, 1.5f * test::kAudioTestRate);
    }
    source.Stop(true);
    EXPECT_EQ(source.GetOneShotCount(), 0u);
}

TEST_F(AudioSourcePlaybackTest, APitchReadsTheDecompressedClipFasterOrSlower)
{
    AudioClip& clip = MakeClip(Model().clip);
    // Both pitches are heard over the same number of output frames. In 1000 of them a pitch of 2
    // reads 2000 clip frames and so reaches the end half-way, while 0.75 reads 750 and is still
    // inside the clip when the pull ends.
    for (float pitch : {2.0f, 0.75f})
    {
        SCOPED_TRACE(pitch);
        AudioSource& source = MakeSource("Pitched");
        source.SetClip(&clip);
        source.SetPitch(pitch);
        source.Play();
        audio.Frames(1);
        ExpectHeard(PullLeft(ModelBlocks()), pitch == 2.0f ? "pitch_2" : "pitch_0.75");
        source.Stop(true);
    }
}

TEST_F(AudioSourcePlaybackTest, APlayDelayedStartsThatManySamplesAfterTheClockOfTheNextUpdate)
{
    AudioSource& source = MakeSource("Delayed");
    source.SetClip(&MakeClip(std::vector<float>(test::kAudioTestRate, 0.5f)));
    // Two blocks move the clock off zero, so a delay counted from zero instead of from the clock
    // would be caught.
    PullLeft(2);
    source.Play(AudioPlayTimeDelayed(0.5));
    // The clock moves only when output is pulled, so it still has this value in the update that
    // starts the channel. With blocks of 1024 frames it is 2048, and half a second at 48 kHz puts
    // the start at 2048 + 24000 = 26048.
    const uint64_t clock = GetAudioManager().GetDSPClock();
    audio.Frames(1);
    EXPECT_EQ(StartDelay(source), clock + 24000);
    // 30 blocks are 30720 frames, enough to reach the start. The first frame pulled lies at the
    // clock read above, so the first sound must be at index 24000.
    const std::vector<float> heard = PullLeft(30);
    EXPECT_EQ(FirstSound(heard) + clock, clock + 24000);
}

TEST_F(AudioSourcePlaybackTest, AScheduledStartMovesWithTheGlobalPauseButNotWithAUserPause)
{
    AudioSource& source = MakeSource("Scheduled");
    source.SetClip(&MakeClip(std::vector<float>(test::kAudioTestRate, 0.5f)));
    AudioManager& manager = GetAudioManager();
    // The clock is at 2048 when the play is scheduled, which tells an absolute time from a delay:
    // the start must be 48000, not 50048.
    PullLeft(2);
    source.Play(AudioPlayTimeScheduled(1.0));
    audio.Frames(1);
    EXPECT_EQ(StartDelay(source), manager.GetPausedTicks() + 48000);
    EXPECT_EQ(manager.GetPausedTicks(), 0u);

    // A user pause holds the channel without moving its start.
    source.Pause();
    // 4096 frames go by under the user's pause, and the start must still be 48000: the schedule
    // does not wait for the user.
    PullLeft(4);
    source.UnPause();
    EXPECT_EQ(StartDelay(source), 48000u);

    // A global pause of 375 blocks (8 s at 48 kHz) moves it by as much.
    manager.SetAudioPause(true);
    // The source notes the clock at which the global pause began; it goes back to 0 once the pause
    // is lifted and the start has been moved.
    EXPECT_NE(source.GetPauseClock(), 0u);
    // Six blocks have been pulled so far, so this is 6144. The clock runs on during the pause and
    // reaches 390144, while the manager counts the 384000 between as paused ticks.
    const uint64_t pausedAt = manager.GetDSPClock();
    PullLeft(375);
    manager.SetAudioPause(false);
    EXPECT_EQ(manager.GetPausedTicks(), 384000u);
    EXPECT_EQ(source.GetPauseClock(), 0u);
    EXPECT_EQ(StartDelay(source), 48000u + 384000u);
    const uint64_t resumedAt = manager.GetDSPClock();
    EXPECT_EQ(resumedAt, pausedAt + 384000u);
    // The start at 432000 is 41856 frames after the clock of the resume, and 45 blocks give 46080,
    // so the first sound falls inside this pull.
    const std::vector<float> heard = PullLeft(45);
    EXPECT_EQ(resumedAt + FirstSound(heard), 432000u);

    // Scheduled after the pause: the paused ticks and the time on the output's rate, exactly.
    source.SetScheduledStartTime(9.5);
    // 9.5 s at 48 kHz are 456000 samples; with the 384000 paused ticks the start is 840000.
    EXPECT_EQ(StartDelay(source), 384000u + 456000u);
    source.SetScheduledEndTime(10.0);
    EXPECT_TRUE(source.HasScheduledEnd());
}

TEST_F(AudioSourcePlaybackTest, PlayResumesAPausedSourceAndRestartsAPlayingOne)
{
    AudioSource& source = MakeSource("Resumed");
    source.SetClip(&MakeClip(std::vector<float>(test::kAudioTestRate, 0.5f)));
    source.Play();
    audio.Frames(1);
    PullLeft(4);
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    // Kept to tell a resume from a restart: the Play below must find this same channel.
    const SoundChannelInstance* paused = source.GetMainChannel().GetInstance();
    ASSERT_NE(paused, nullptr);
    // Four blocks were heard before the pause, so the position is 4096. It must be the same after
    // the resume, which neither rewinds nor skips.
    EXPECT_EQ(source.GetTimeSamples(), 4u * test::kAudioTestBlock);
    source.Play();
    EXPECT_EQ(source.GetMainChannel().GetInstance(), paused);
    EXPECT_TRUE(source.IsPlaying());
    EXPECT_EQ(source.GetTimeSamples(), 4u * test::kAudioTestBlock);
    // Playing: a new channel from the stored position.
    source.SetTimeSamples(1000);
    source.Play();
    EXPECT_NE(source.GetMainChannel().GetInstance(), nullptr);
    audio.Frames(1);
    // The new channel begins at the position set before the restart. No output has been pulled
    // since, so it is still exactly 1000, about 0.0208 s.
    EXPECT_EQ(source.GetTimeSamples(), 1000u);
    EXPECT_NEAR(source.GetTime(), 1000.0f / test::kAudioTestRate, 1e-6f);
    // The same clip again stops nothing; another clip stops the source.
    source.SetClip(source.GetClip());
    EXPECT_TRUE(source.IsPlaying());
    // Taking the clip away also gives up the channel, whereas setting the same clip left the play
    // running.
    source.SetClip(nullptr);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_FALSE(source.IsPlaying());
}

// A reset of the sound system (a new configuration) lets every source's groups and channels go
// before the system closes; the source plays again afterwards on new ones.
TEST_F(AudioSourcePlaybackTest, AResetReleasesTheSourcesGroupsAndTheyPlayAgainAfterIt)
{
    GameObject& gameObject = MakeObject("Reset");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(gameObject);
    AudioClip& clip = MakeClip(Model().clip);
    source.SetClip(&clip);
    gameObject.SetActive(true);
    // A main channel and a one-shot both run when the reset comes, so both kinds must be let go.
    source.Play();
    source.PlayOneShot(clip, 0.5f);
    audio.Frames(1);
    ASSERT_TRUE(source.IsPlaying());
    ASSERT_NE(source.GetWetGroup(), nullptr);
    GetAudioManager().ResetSoundSystem();
    ASSERT_NE(GetAudioManager().GetFMODSystem(), nullptr);
    // The old groups belonged to the system that was closed. The source must hold null here and
    // not the old pointers, since the next play decides by them whether to make new groups.
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_EQ(source.GetWetGroup(), nullptr);
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_FALSE(source.IsPlaying());
    // The clip reads itself again; the low-pass unit is made again at the next placement.
    for (int frame = 0; frame < 500 && clip.GetSoundLoadState() != SoundHandleShared::kLoaded; ++frame)
        audio.Frames(1);
    // The wait above is bounded, so a clip that never loads ends in a failed comparison and not in
    // a hang. The filter is switched off because the "play" model is the unfiltered clip.
    lowPass.SetEnabled(false);
    // The reset does not bring the sound back by itself; the source must be played again.
    source.Play();
    audio.Frames(1);
    ASSERT_NE(source.GetWetGroup(), nullptr);
    EXPECT_EQ(ParentOf(source.GetWetGroup()), GetAudioManager().GetChannelGroupFXUseVolume());
    ExpectHeard(PullLeft(ModelBlocks()), "play");
}

TEST_F(AudioSourcePlaybackTest, TheListenerPauseHoldsOnlySourcesThatDoNotIgnoreIt)
{
    AudioClip& clip = MakeClip(std::vector<float>(test::kAudioTestRate, 0.5f));
    AudioSource& held = MakeSource("Held");
    AudioSource& ignoring = MakeSource("Ignoring");
    ignoring.SetIgnoreListenerPause(true);
    for (AudioSource* source : {&held, &ignoring})
    {
        source->SetClip(&clip);
        source->Play();
    }
    audio.Frames(1);
    // Reads the main channel without checking it, so it may be used only while both sources have
    // one, that is after the frame above.
    auto paused = [](const AudioSource& source) { return source.GetMainChannel().GetInstance()->m_Paused; };
    AudioManager& manager = GetAudioManager();
    manager.SetListenerPause(true);
    EXPECT_TRUE(paused(held));
    EXPECT_FALSE(paused(ignoring));
    EXPECT_TRUE(ignoring.IsPlaying());
    // The flag spares a source from the listener's pause only; the manager's audio pause holds it
    // like the others.
    manager.SetAudioPause(true);
    EXPECT_TRUE(paused(ignoring));
    manager.SetAudioPause(false);
    manager.SetListenerPause(false);
    EXPECT_FALSE(paused(held));
    EXPECT_FALSE(paused(ignoring));
    // The flag changed under the listener pause applies at once.
    manager.SetListenerPause(true);
    held.SetIgnoreListenerPause(true);
    EXPECT_FALSE(paused(held));
    // The pause belongs to the manager and not to the sources, so the test lifts it before it
    // ends.
    manager.SetListenerPause(false);
}

TEST_F(AudioSourcePlaybackTest, ScheduledTimesBeyondTheClockSaturateAndNaNCountsAsZero)
{
    AudioSource& source = MakeSource("Saturated");
    source.SetClip(&MakeClip(std::vector<float>(4096, 0.5f)));
    // Without a channel nothing is scheduled.
    source.SetScheduledStartTime(1.0);
    EXPECT_FALSE(source.m_HasScheduledStart);
    // A start 100 s away gives the source a channel whose sound has not begun, so its start can be
    // set again and again below.
    source.Play(AudioPlayTimeScheduled(100.0));
    audio.Frames(1);
    const uint64_t paused = GetAudioManager().GetPausedTicks();
    struct Case
    {
        double time;
        uint64_t start;
    };
    // A start is the paused ticks plus the time at 48 kHz, so 2.5 s adds 120000. NaN counts as 0
    // s, a time before the clock's beginning gives 0, and 1e30 s is about 4.8e34 samples, far
    // above the largest 64-bit value, so it stops at that. Converting such a double straight to an
    // integer would be undefined.
    const Case cases[] = {{std::nan(""), paused}, {-5.0, 0}, {1e30, UINT64_MAX}, {2.5, paused + 120000}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.time);
        source.SetScheduledStartTime(c.time);
        EXPECT_EQ(StartDelay(source), c.start);
    }
}

// A decoder registered as a native effect of the ambisonic kind: two parameters, the first at 0.7
// until set; what it was given is kept for the test.
float s_DecoderParameters[2] = {0.7f, 0.0f};
// The values live in the static array and not in the effect's state, so the test can read what
// reached the unit. An index outside 0 and 1 is refused with a non-zero result.
int32_t DecoderSet(AudioEffectState*, int32_t index, float value)
{
    if (index < 0 || index > 1)
        return 1;
    s_DecoderParameters[index] = value;
    return 0;
}
// Refuses a bad index like DecoderSet, and a null target as well; the text argument is not used.
int32_t DecoderGet(AudioEffectState*, int32_t index, float* value, char*)
{
    if (index < 0 || index > 1 || value == nullptr)
        return 1;
    *value = s_DecoderParameters[index];
    return 0;
}
int32_t DecoderPass(AudioEffectState*, float* in, float* out, uint32_t frames, int32_t inChannels, int32_t outChannels)
{
    // The samples are interleaved: i / outChannels is the frame and i % outChannels the channel.
    // Output channels the input lacks get silence. With one channel in and two out, i = 4 copies
    // in[2], and i = 5 is channel 1 of the same frame and becomes 0.
    for (uint32_t i = 0; i < frames * static_cast<uint32_t>(outChannels); ++i)
        out[i] = static_cast<int32_t>(i % outChannels) < inChannels ? in[i / outChannels * inChannels + i % outChannels] : 0.0f;
    return 0;
}

TEST_F(AudioSourcePlaybackTest, AnAmbisonicClipGetsTheSelectedDecoderWithTheSourcesParameters)
{
    AudioEffectDefinition decoder = {};
    decoder.structSize = kAudioEffectDefinitionSize;
    decoder.parameterStructSize = kAudioEffectParameterDefinitionSize;
    // The flag marks the definition as an ambisonic decoder, the kind the source looks for.
    decoder.flags = kAudioEffectAmbisonicDecoder;
    decoder.parameterCount = 2;
    // Must be the same text that is put into ambisonicDecoderPlugin below, since the decoder is
    // selected by name.
    std::snprintf(decoder.name, sizeof(decoder.name), "%s", "Source Test Decoder");
    decoder.process = &DecoderPass;
    decoder.setFloatParameter = &DecoderSet;
    decoder.getFloatParameter = &DecoderGet;
    // The definition is a local variable registered by its address, so it has to be unregistered
    // before the function returns.
    RegisterAudioEffectDefinition(&decoder);
    AudioSettings& settings = GetAudioManager().GetSettings();
    const String previous = settings.ambisonicDecoderPlugin;

    AudioSource& source = MakeSource("Ambisonic");
    AudioClip& clip = MakeClip(std::vector<float>(4096, 0.5f));
    clip.m_Ambisonic = true;
    source.SetClip(&clip);
    // No decoder selected: the play goes on without one, with a warning.
    {
        test::LogCapture log;
        source.Play();
        EXPECT_TRUE(log.ContainsFor("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created",
                                    source.GetInstanceID()))
            << testing::PrintToString(log.Messages());
        source.Stop(true);
    }
    settings.ambisonicDecoderPlugin = "Source Test Decoder";
    float value = 0.0f;
    // With no unit and no value set, there is nothing to answer with.
    EXPECT_FALSE(source.GetAmbisonicDecoderFloat(0, value)) << "never set";
    // A value may be set before there is a unit; the source keeps it for the next play. Index 2 is
    // refused because the decoder has two parameters, 0 and 1.
    EXPECT_TRUE(source.SetAmbisonicDecoderFloat(1, 0.25f));
    EXPECT_FALSE(source.SetAmbisonicDecoderFloat(2, 1.0f));
    // The array is put back to the decoder's own values here, so the 0.25 found after the play can
    // only have been handed over by the play.
    s_DecoderParameters[0] = 0.7f;
    s_DecoderParameters[1] = 0.0f;
    source.Play();
    SoundChannelInstance* channel = source.GetMainChannel().GetInstance();
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->m_AmbisonicDecoderDSP, nullptr);
    // The value set before reached the new unit; the one never set took the unit's own.
    EXPECT_EQ(s_DecoderParameters[1], 0.25f);
    // The same question was refused before the play; now it is answered, with the unit's own 0.7.
    ASSERT_TRUE(source.GetAmbisonicDecoderFloat(0, value));
    EXPECT_EQ(value, 0.7f);
    // With a unit running, the value goes straight through to it, without another play.
    EXPECT_TRUE(source.SetAmbisonicDecoderFloat(0, 0.125f));
    EXPECT_EQ(s_DecoderParameters[0], 0.125f);
    // A spatialized source warns that its ambisonic clips may not place as asked.
    {
        test::LogCapture log;
        source.SetSpatialize(true);
        source.Play();
        EXPECT_TRUE(log.ContainsFor("calls may not work as expected.", source.GetInstanceID())) << testing::PrintToString(log.Messages());
        // Cleared so that the next check sees only the one-shot's warning, which says "will not"
        // where the play says "may not".
        log.Clear();
        source.PlayOneShot(clip, 1.0f);
        EXPECT_TRUE(log.ContainsFor("calls will not work as expected.", source.GetInstanceID())) << testing::PrintToString(log.Messages());
    }
    // The channels stop before the decoder is unregistered, so that none of them still runs its
    // callbacks.
    source.Stop(true);
    settings.ambisonicDecoderPlugin = previous;
    UnregisterAudioEffectDefinition(&decoder);
}

TEST_F(AudioSourcePlaybackTest, RefusedPlaysAndPitchesWarnWithTheirContext)
{
    // A disabled source.
    GameObject& inactive = MakeObject("Inactive");
    // The object is never activated, which is what makes this source a disabled one.
    AudioSource& disabled = Add<AudioSource>(inactive);
    AudioClip& clip = MakeClip(std::vector<float>(4096, 0.5f));
    disabled.SetClip(&clip);
    {
        test::LogCapture log;
        disabled.Play();
        disabled.PlayOneShot(clip, 1.0f);
        // One message for each of the two refused calls, and no others.
        EXPECT_EQ(log.Messages().size(), 2u);
        EXPECT_TRUE(log.ContainsFor("Can not play a disabled audio source", disabled.GetInstanceID()));
        EXPECT_FALSE(disabled.GetMainChannel().IsValid());
        EXPECT_EQ(disabled.GetOneShotCount(), 0u);
    }
    // No clip and a built-in filter first: named by the game object, with no object.
    GameObject& filtered = MakeObject("LowPassFirst");
    AudioSource& generator = Add<AudioSource>(filtered);
    generator.SetPlayOnAwake(false);
    Add<AudioLowPassFilter>(filtered);
    filtered.SetActive(true);
    {
        test::LogCapture log;
        generator.Play();
        // ASSERT rather than EXPECT, because the first record is read right after this.
        ASSERT_EQ(log.Records().size(), 1u) << testing::PrintToString(log.Messages());
        EXPECT_NE(log.Messages()[0].find("Only custom filters can be played. Please add a custom filter or an audioclip to the audiosource "
                                         "(LowPassFirst)."),
                  std::string::npos)
            << log.Messages()[0];
        EXPECT_EQ(log.Records()[0].instanceID, 0);
        EXPECT_FALSE(generator.GetMainChannel().IsValid());
    }
    // Pitches.
    AudioSource& source = MakeSource("Pitch");
    // The value a refused pitch must leave in place.
    source.SetPitch(0.5f);
    struct Case
    {
        float pitch;
        int32_t loadType;
        int32_t compression;
        // Null marks a pitch that is accepted without a message.
        const char* warning;
    };
    // Infinity and NaN are refused whatever the clip. A negative pitch is refused only when both
    // conditions meet: the third case streams with compression 1; the fourth keeps the compression
    // but decompresses on load, the fifth streams with compression 0, and both are accepted.
    const Case cases[] = {
        {std::numeric_limits<float>::infinity(), 0, 0, "Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!"},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, "Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!"},
        {-1.0f, kAudioClipStreaming, 1, "Attempt to set pitch to a negative value in AudioSource::SetPitch ignored!"},
        {-1.0f, kAudioClipDecompressOnLoad, 1, nullptr},
        {-1.5f, kAudioClipStreaming, 0, nullptr},
    };
    AudioClip& streamed = MakeClip(std::vector<float>(4096, 0.5f));
    source.SetClip(&streamed);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pitch);
        // The fields are changed on the clip the source already holds, so SetPitch has to read
        // them at the time of the call.
        streamed.m_LoadType = c.loadType;
        streamed.m_CompressionFormat = c.compression;
        // Set before the capture starts, so that each case begins from 0.5 and the log holds only
        // what the pitch under test causes.
        source.SetPitch(0.5f);
        test::LogCapture log;
        source.SetPitch(c.pitch);
        if (c.warning != nullptr)
        {
            EXPECT_TRUE(log.ContainsFor(c.warning, source.GetInstanceID())) << testing::PrintToString(log.Messages());
            EXPECT_EQ(source.GetPitch(), 0.5f);
        }
        else
        {
            EXPECT_TRUE(log.Messages().empty());
            EXPECT_EQ(source.GetPitch(), c.pitch);
        }
    }
}

// A scene written by the asset writer: a game object with a transform and a source whose clip is
// in the same file, loaded and integrated as a scene load does it.
class AudioSourceSceneTest : public test::LoadedGameObjectTest
{
protected:
    // The module's own audio interface is installed for the test, so that loading and integrating
    // the scene reaches the real audio code. The one found before is kept for TearDown.
    void SetUp() override
    {
        test::LoadedGameObjectTest::SetUp();
        ASSERT_TRUE(audio.started);
        m_PreviousInterface = GetAudioInterface();
        SetAudioInterface(&GetAudioModuleInterface());
    }
    void TearDown() override
    {
        // The base goes first, so that what it tears down still finds the module's interface; only
        // then does the former one return.
        test::LoadedGameObjectTest::TearDown();
        SetAudioInterface(m_PreviousInterface);
    }

    test::PulledAudio audio;
    const AudioModuleInterface* m_PreviousInterface = nullptr;
};

TEST_F(AudioSourceSceneTest, ALoadedSourceWithAClipPlaysOnAwakeInFXUseVol)
{
    const std::string wav = m_Folder.Join("scene_clip.wav");
    test::WriteWav(wav, 1, test::kAudioTestRate, 32, true, std::vector<double>(Model().clip.begin(), Model().clip.end()));
    AudioClip* clip = test::ProduceForTest<AudioClip>();
    clip->Reset();
    clip->SetName("SceneClip");
    // The clip is not imported but described by hand, so these fields must agree with the WAV just
    // written: one channel, the test rate, 32 bits, and the length in seconds, which is frames
    // divided by rate.
    clip->m_Channels = 1;
    clip->m_Frequency = test::kAudioTestRate;
    clip->m_BitsPerSample = 32;
    clip->m_Length = static_cast<float>(Model().clip.size()) / test::kAudioTestRate;
    clip->m_Resource = test::ResourceFor(wav);
    // The size is that of the whole file in bytes, so it can be taken only after the WAV has been
    // written.
    clip->m_Resource.m_Size = std::filesystem::file_size(wav);
    GameObject* gameObject = m_Builder.MakeNode("Speaker");
    AudioSource* written = test::ProduceForTest<AudioSource>();
    written->Reset();
    written->SetClip(clip);
    // Not a full volume, so the value read back after the load shows that it came through the
    // file.
    written->SetVolume(0.5f);
    gameObject->AppendComponentPair(written);
    AssetFileWriter writer;
    // The order of the AddObject calls gives the IDs 1 to 4. The list of loaded objects follows
    // it, so the source, ID 3, is loaded[2] and the clip is loaded[3].
    EXPECT_EQ(writer.AddObject(*gameObject), 1);
    EXPECT_EQ(writer.AddObject(*gameObject->QueryTransform()), 2);
    EXPECT_EQ(writer.AddObject(*written), 3);
    EXPECT_EQ(writer.AddObject(*clip), 4);
    const std::string path = WriteFile(writer, "speaker.assets");
    // The originals are deleted before the load, so what is found afterwards can only have come
    // from the file.
    m_Builder.DeleteAll();
    Object::Delete(clip);

    const std::vector<InstanceID> loaded = Load(path, 4, test::LoadKind::kScene);
    AudioSource* source = Find<AudioSource>(loaded[2]);
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->GetClip(), nullptr);
    // The reference within the file has been resolved to the clip loaded with it.
    EXPECT_EQ(source->GetClip()->GetInstanceID(), loaded[3]);
    EXPECT_EQ(source->GetVolume(), 0.5f);
    EXPECT_TRUE(source->IsAddedToManager());
    // A preloading clip decompressed on load has its sound from its awake.
    EXPECT_EQ(source->GetClip()->GetSoundLoadState(), SoundHandleShared::kLoaded);
    EXPECT_TRUE(source->IsPendingPlayOnAwake());
    audio.Frames(2);
    ASSERT_TRUE(source->IsPlaying());
    EXPECT_EQ(ParentOf(source->GetWetGroup()), GetAudioManager().GetChannelGroupFXUseVolume());
    const std::vector<float> stereo = audio.Pull(static_cast<uint32_t>(Model().clip.size() / test::kAudioTestBlock));
    // The output holds left and right in turn, so the left sample of frame i is at 2 * i. It is
    // doubled to undo the volume of 0.5, which doubles the error too; hence a tolerance of 2e-5
    // where the other tests use 1e-5.
    std::vector<float> heard(stereo.size() / 2);
    for (size_t i = 0; i < heard.size(); ++i)
        heard[i] = 2.0f * stereo[2 * i];
    const std::vector<float>& expected = Expected("play");
    const long mismatch = test::FirstMismatch(heard, expected, 2e-5f);
    EXPECT_EQ(mismatch, -1) << "frame " << mismatch;
    source->Stop(true);
}

// Script components: the managed runtime up, the script sample arrays allocated.
class AudioSourceScriptTest : public AudioSourcePlaybackTest
{
protected:
    // The arrays belong to the manager, so they are allocated after the base set-up. A capacity of
    // 0 would leave the script filters no room, so the test stops there.
    void SetUp() override
    {
        AudioSourcePlaybackTest::SetUp();
        GetAudioManager().GetScriptSampleArrays().Allocate();
        ASSERT_GT(GetAudioManager().GetScriptSampleArrays().GetFilterCapacity(), 0);
    }
    void TearDown() override
    {
        // The arrays are released only after the base has torn down, so they are still there while
        // it does.
        AudioSourcePlaybackTest::TearDown();
        GetAudioManager().GetScriptSampleArrays().Release();
    }
    // Gives null when the test assembly is not loaded, and CallStatic then reports the missing
    // method.
    MonoClass* ScriptClass(const char* name)
    {
        MonoImage* image = test::BootManager().GetAssemblyImage(test::kAudioTestScriptsSlot);
        return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, "Morix.AudioTests", name) : nullptr;
    }
    // Calls a static method without parameters and gives its integer result. With forBool the
    // result is read as a bool and turned into 1 or 0. A method that is not found records a
    // failure and gives -1, so the test goes on without invoking anything.
    int32_t CallStatic(const char* className, const char* method, bool forBool = false)
    {
        MonoClass* klass = ScriptClass(className);
        MonoMethod* found = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 0) : nullptr;
        EXPECT_NE(found, nullptr) << className << "." << method;
        if (found == nullptr)
            return -1;
        ManagedMethodCall call;
        call.InitStatic(found);
        return forBool ? (call.InvokeForBool() ? 1 : 0) : call.InvokeForInt();
    }

    // Declared before the objects, so it is constructed before them and destroyed after them: the
    // managed runtime is still up when they go.
    test::ScopedScriptingManager scripting;
    test::TestObjects objects;
};

TEST_F(AudioSourceScriptTest, AScriptFilterPlaysAsTheGeneratorOfASourceWithoutAClip)
{
    GameObject& gameObject = MakeObject("Generator");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, &gameObject, ScriptClass("SineGenerator"));
    ASSERT_NE(behaviour, nullptr);
    gameObject.SetActive(true);
    // Script statics outlive a single test, so the generator is cleared before it is used.
    CallStatic("SineGenerator", "Clear");
    // Listening has to start before the play, or the event would pass uncounted.
    CallStatic("AudioEvents", "ListenForSourcePlays");
    source.Play();
    EXPECT_EQ(CallStatic("AudioEvents", "SourcePlays"), 1);
    EXPECT_EQ(CallStatic("AudioEvents", "LastPlayHadSource", true), 1);
    FMOD::DSP* unit = static_cast<FMOD::DSP*>(behaviour->GetAudioFilterDSP());
    ASSERT_NE(unit, nullptr);
    // Without a clip the source plays the script filter's own unit. The link goes both ways: the
    // source names the unit, and the filter kept in the unit's user data names the source.
    EXPECT_EQ(source.GetPlayingDSP(), unit);
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    EXPECT_EQ(static_cast<AudioCustomFilter*>(userData)->m_PlayingSource, &source);
    audio.Frames(1);
    const std::vector<float> heard = PullLeft(8);
    std::vector<float> sine(heard.size());
    // A 1000 Hz sine of amplitude 0.5 at 48 kHz repeats every 48 frames, with its first peak, 0.5,
    // at n = 12. It starts at phase 0, so the first frame pulled must be the first one generated.
    for (size_t n = 0; n < sine.size(); ++n)
        sine[n] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(n) / 48000.0));
    const long mismatch = test::FirstMismatch(heard, sine, 1e-6f);
    EXPECT_EQ(mismatch, -1) << "frame " << mismatch;
    source.Stop(true);
    // Stopping clears both ends of the link. The filter is still read through userData, because
    // the unit outlives the play.
    EXPECT_EQ(source.GetPlayingDSP(), nullptr);
    EXPECT_EQ(static_cast<AudioCustomFilter*>(userData)->m_PlayingSource, nullptr);
    CallStatic("AudioEvents", "StopListening");
}

TEST_F(AudioSourceScriptTest, AScriptFilterTheListenerTookIsNotPlayed)
{
    GameObject& gameObject = MakeObject("Shared");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, &gameObject, ScriptClass("SineGenerator"));
    gameObject.SetActive(true);
    // The unit is asked for before any play, so that there is a filter to mark as taken by a
    // listener.
    FMOD::DSP* unit = static_cast<FMOD::DSP*>(behaviour->GetOrCreateAudioFilterDSP());
    ASSERT_NE(unit, nullptr);
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);
    // Any listener will do: the source only asks whether there is one.
    filter.m_OwnerListener = reinterpret_cast<AudioListener*>(&source);
    test::LogCapture log;
    source.Play();
    // The pointer is not a real listener, so it is taken back right after the play, before
    // anything else could follow it.
    filter.m_OwnerListener = nullptr;
    EXPECT_TRUE(log.ContainsFor("GameObject has both an AudioSource and an AudioListener attached.", source.GetInstanceID()))
        << testing::PrintToString(log.Messages());
    EXPECT_FALSE(source.GetMainChannel().IsValid());
    EXPECT_EQ(source.GetPlayingDSP(), nullptr);
}

TEST_F(AudioSourceScriptTest, AListenerLeavesTheSourcesPlayingScriptFilterAndTakesTheBuiltInOnes)
{
    GameObject& gameObject = MakeObject("Both");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    MonoBehaviour* behaviour = test::AddScriptComponent(objects, &gameObject, ScriptClass("SineGenerator"));
    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(gameObject);
    gameObject.SetActive(true);
    // The play comes before the listener is added, so the script unit is already in use as the
    // source's generator when the listener gathers its filters.
    source.Play();
    FMOD::DSP* unit = static_cast<FMOD::DSP*>(behaviour->GetAudioFilterDSP());
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(source.GetPlayingDSP(), unit);
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    AudioCustomFilter& filter = *static_cast<AudioCustomFilter*>(userData);

    // The capture starts before the listener is added, since adding it to the active object is
    // what logs the warning. The warning names the listener, not the source.
    test::LogCapture log;
    AudioListener& listener = Add<AudioListener>(gameObject);
    EXPECT_TRUE(log.ContainsFor("GameObject has both an AudioSource and an AudioListener attached.", listener.GetInstanceID()))
        << testing::PrintToString(log.Messages());
    // The listener has claimed nothing: the filter still names the source and has no owning
    // listener.
    EXPECT_EQ(filter.m_PlayingSource, &source);
    EXPECT_EQ(filter.m_OwnerListener, nullptr);
    EXPECT_EQ(source.GetPlayingDSP(), unit);
    // The group that takes the listener's filters. Both units are asked for, so the answer shows
    // the high-pass there and also that the playing script unit is not.
    FMOD::ChannelGroup* effects = GetAudioManager().GetChannelGroupFXIgnoreVolume();
    EXPECT_EQ(test::UnitsOf(effects, {highPass.GetDSP(), unit}), std::vector<FMOD::DSP*>({highPass.GetDSP()}));
    source.Stop(true);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
