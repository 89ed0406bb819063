// Mixers built from test constants route real sounds through their groups, the built-in units
// and the side-chain buffers into the sound engine's pull output, sample for sample as the
// NumPy model of the units (Tests/Fixtures/mixer_model.py) predicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Shared base of the model tests: the folder with the model's files is made once for all of them,
// while the sound system and the list of sounds are new for each test. Each test creates and
// destroys its own mixer, and TearDown releases the sounds afterwards.
class MixerMix : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        const std::string output =
            CommandOutput(std::string("/usr/bin/python3 ") + MORIX_AUDIO_FIXTURES + "/mixer_model.py " + s_Folder->Path());
        // The model writes its input sounds and expected outputs into the folder, and the tests
        // read both from there, so their comparisons mean nothing unless the script reports "ok".
        ASSERT_NE(output.find("ok"), std::string::npos) << output;
    }
    static void TearDownTestSuite()
    {
        delete s_Folder;
        s_Folder = nullptr;
    }
    static std::string Fixture(const std::string& name) { return s_Folder->Join(name); }

    // A channel playing the float WAV into the group (native rate, so the group's input is the
    // file's samples exactly).
    FMOD::Channel* Play(const std::string& file, FMOD::ChannelGroup* group)
    {
        FMOD::System* system = m_Audio.System();
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(system->createSound(Fixture(file).c_str(), FMOD_DEFAULT, &info, &sound), FMOD_OK);
        m_Sounds.push_back(sound);
        FMOD::Channel* channel = nullptr;
        // Started paused so that the channel is in its group before the first sample is mixed;
        // otherwise the start of the sound could bypass the group and the output would no longer
        // match the model.
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        return channel;
    }
    void TearDown() override
    {
        // gtest calls this before it destroys the fixture's members, so the sounds are released
        // while the sound system in m_Audio still exists.
        for (FMOD::Sound* sound : m_Sounds)
            sound->release();
    }
    FMOD::ChannelGroup* Master() const
    {
        FMOD::ChannelGroup* master = nullptr;
        m_Audio.System()->getMasterChannelGroup(&master);
        return master;
    }

    static TempFolder* s_Folder;
    PulledAudio m_Audio;
    std::vector<FMOD::Sound*> m_Sounds;
};
TempFolder* MixerMix::s_Folder = nullptr;

TEST_F(MixerMix, FaderRampSendReceiveAndMetersFollowTheModel)
{
    ASSERT_TRUE(m_Audio.started);
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master", -1, -6.0f);
    const uint32_t music = builder.AddGroup("Music", 0);
    const uint32_t back = builder.AddGroup("Return", 0);
    // Music's send feeds the receive in the Return group through the one side-chain buffer, so the
    // music also reaches Master by way of Return, at the wet level of -20 dB. The target is the
    // index of an effect, not of a group.
    const uint32_t send = builder.AddEffect(kMixerEffectSend, music);
    builder.AddWetLevel(send, -20.0f);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, back);
    builder.EffectAt(send).sendTarget = receive;
    builder.SetSideChainBuffers(1);
    const uint32_t volume = builder.AddExposed("MasterVolume", builder.GroupAt(master).volumeIndex);
    BuiltMixerConstant constant(builder);
    LogCapture log;
    // With suspend: created silent it suspends at once, and the first update with the channel
    // playing wakes it before any block.
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, m_Audio.System(), constant.Allocator(), 0, true);
    ASSERT_NE(memory, nullptr);
    EXPECT_TRUE(IsAudioMixerSuspended(*memory));
    ConnectAudioMixerOutput(*constant, *memory, Master());
    Play("fader_send_a.wav", memory->groupChannelGroups[music]);

    std::vector<float> mixed;
    // Decibels for the master, two blocks each, eight blocks in all. The first equals the built
    // volume, the next two make the fader move up and then down, and the repeated last one lets it
    // settle.
    const float volumes[] = {-6.0f, 0.0f, -20.0f, -20.0f};
    for (float decibels : volumes)
    {
        // Set, update, pull: the update comes between the other two so that the new volume is in
        // force when its blocks are mixed.
        SetAudioMixerExposedParameter(*memory, volume, decibels);
        UpdateAudioMixer(*constant, *memory, m_Audio.System(), 0.02f, 0.0f);
        const std::vector<float> blocks = m_Audio.Pull(2);
        mixed.insert(mixed.end(), blocks.begin(), blocks.end());
    }
    const std::vector<float> expected = ReadFloats(Fixture("fader_send.f32"));
    EXPECT_EQ(FirstMismatch(mixed, expected, 1e-6f), -1);
    // Within 0.001 of unity the fader passed the blocks on and kept the gain it had reached.
    EXPECT_FLOAT_EQ(memory->vuFaderStates[0].currentGain, FastDecibelToLinear(-20.0f));

    float levels[18];
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(master), false, levels), 2);
    // The file holds the eighteen levels in slot order and then the envelope, so the reads below
    // must keep that order.
    std::ifstream stream(Fixture("fader_send.levels"));
    for (int slot = 0; slot < 18; ++slot)
    {
        float value = 0.0f;
        ASSERT_TRUE(stream >> value);
        EXPECT_NEAR(levels[slot], value, 1e-4f) << "slot " << slot;
    }
    float envelope = 0.0f;
    ASSERT_TRUE(stream >> envelope);
    EXPECT_NEAR(memory->vuFaderStates[master].levelEnvelope.Get(), envelope, 1e-6f * envelope);
    // Only the master group meters: the others read -80 everywhere.
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(music), false, levels), 2);
    for (float level : levels)
        EXPECT_EQ(level, -80.0f);
    // The result is 2 even for a group that does not meter, and 0 for a GUID that is not in the
    // mixer, so it tells whether the group was found, not whether it was measured.
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, GUID(1, 2, 3, 4), false, levels), 0);
    EXPECT_TRUE(log.Records().empty());
    DestroyAudioMixerMemory(memory, *constant, m_Audio.System(), constant.Allocator());
}

TEST_F(MixerMix, DuckVolumeKeyedBySendFollowsTheModel)
{
    ASSERT_TRUE(m_Audio.started);
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t voice = builder.AddGroup("Voice", 0);
    const uint32_t music = builder.AddGroup("Music", 0);
    const uint32_t send = builder.AddEffect(kMixerEffectSend, voice);
    builder.AddWetLevel(send, 0.0f);
    const uint32_t duck = builder.AddEffect(kMixerEffectDuckVolume, music);
    // The send writes straight to the duck unit, with no receive between: the voice group's sound
    // sets how far the music group is turned down.
    builder.EffectAt(send).sendTarget = duck;
    // The values are appended without an index, so their order here decides which parameter of the
    // unit each one becomes.
    const float parameters[] = {-30.0f, 4.0f, 0.01f, 0.05f, 2.0f, 6.0f, 1.0f};
    for (float value : parameters)
        builder.AddEffectParameter(duck, value);
    builder.SetSideChainBuffers(1);
    BuiltMixerConstant constant(builder);
    LogCapture log;
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, m_Audio.System(), constant.Allocator(), 0, false);
    ASSERT_NE(memory, nullptr);
    ConnectAudioMixerOutput(*constant, *memory, Master());
    Play("duck_a.wav", memory->groupChannelGroups[voice]);
    Play("duck_b.wav", memory->groupChannelGroups[music]);
    // No update is run first: the values the mixer was created with are enough for its units, and
    // as suspending is off there is nothing to wake.
    const std::vector<float> mixed = m_Audio.Pull(16);
    const std::vector<float> expected = ReadFloats(Fixture("duck.f32"));
    EXPECT_EQ(FirstMismatch(mixed, expected, 1e-6f), -1);
    EXPECT_TRUE(log.Records().empty());
    DestroyAudioMixerMemory(memory, *constant, m_Audio.System(), constant.Allocator());
}
TEST_F(MixerMix, ASilentMixerSuspendsAfterItsCountdownAndAPlayingChannelWakesIt)
{
    ASSERT_TRUE(m_Audio.started);
    std::vector<double> blip(2400 * 2);
    for (size_t i = 0; i < blip.size(); ++i)
        blip[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    WriteWav(Fixture("blip.wav"), 2, kAudioTestRate, 32, true, blip);
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, m_Audio.System(), constant.Allocator(), 0, true);
    ASSERT_NE(memory, nullptr);
    ConnectAudioMixerOutput(*constant, *memory, Master());
    EXPECT_TRUE(IsAudioMixerSuspended(*memory)); // nothing played at creation
    // -60 dB as a power ratio, 10^-6 or 0.000001; an amplitude would divide by 20 and give 0.001.
    // The level envelope is compared with it further down.
    const float threshold = FastPow(10.0f, -60.0f / 10.0f);

    Play("blip.wav", memory->groupChannelGroups[music]);
    UpdateAudioMixer(*constant, *memory, m_Audio.System(), 0.02f, threshold);
    EXPECT_FALSE(IsAudioMixerSuspended(*memory));
    UpdateAudioMixer(*constant, *memory, m_Audio.System(), 0.02f, threshold);
    // With the channel still playing the countdown stands full, at one second of samples.
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), kAudioTestRate);
    int suspendedAt = -1;
    float loudest = 0.0f;
    // The limit of 200 blocks ends the loop for a mixer that never suspends; suspendedAt then
    // stays -1 and fails the lower bound below.
    for (int block = 0; block < 200 && suspendedAt < 0; ++block)
    {
        for (float sample : m_Audio.Pull(1))
            loudest = std::max(loudest, std::fabs(sample));
        m_Audio.System()->update();
        UpdateAudioMixer(*constant, *memory, m_Audio.System(), 0.02f, threshold);
        if (IsAudioMixerSuspended(*memory))
            suspendedAt = block;
    }
    EXPECT_GT(loudest, 0.4f);
    // A second of samples after the sound ended (it played for 3 blocks) and the envelope
    // below the threshold.
    EXPECT_GE(suspendedAt, 47);
    EXPECT_LT(suspendedAt, 200);
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), -1);
    EXPECT_LT(memory->vuFaderStates[master].levelEnvelope.Get(), threshold);
    float levels[18];
    // A suspended mixer still answers for its group, but each level reads -80 even though the
    // master group does meter, so old levels are not left standing.
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(master), false, levels), 2);
    for (float level : levels)
        EXPECT_EQ(level, -80.0f);

    Play("blip.wav", memory->groupChannelGroups[music]);
    // The wake-up happens in the update, not in the call that starts the sound, so it has to run
    // before the pull for these blocks to be heard.
    UpdateAudioMixer(*constant, *memory, m_Audio.System(), 0.02f, threshold);
    EXPECT_FALSE(IsAudioMixerSuspended(*memory));
    loudest = 0.0f;
    for (float sample : m_Audio.Pull(2))
        loudest = std::max(loudest, std::fabs(sample));
    EXPECT_GT(loudest, 0.4f);
    DestroyAudioMixerMemory(memory, *constant, m_Audio.System(), constant.Allocator());
}

TEST_F(MixerMix, TheAudioManagersFrameUpdatesLoadedMixersWithTheirTimeStep)
{
    ASSERT_TRUE(m_Audio.started);
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t quiet = builder.AddSnapshot("Quiet");
    builder.SetValue(quiet, builder.GroupAt(master).volumeIndex, -40.0f);
    auto* mixer = static_cast<AudioMixer*>(
        ProduceObject(AudioMixer::GetStaticTypeRecord(), AudioMixer::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // Built with the mixer's own allocator, because the mixer object holds this constant; in the
    // other tests a BuiltMixerConstant does.
    mixer->SetConstant(builder.Build(mixer->GetBlobAllocator()));
    mixer->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(GetAudioManager().GetMixerCount(), 1u);
    // The first frame makes the runtime.
    GetAudioManager().Update(0.25f, 0.5f);
    AudioMixerMemory* memory = mixer->GetRuntime();
    ASSERT_NE(memory, nullptr);
    const uint32_t volume = builder.GroupAt(master).volumeIndex;
    // Needs the runtime, so it comes after the first frame. Going from 0 to -40 dB over a length
    // of 1.0, the volume moves 10 dB for each 0.25 of time.
    AudioMixerTransitionToSnapshot(*memory, quiet, 1.0f);
    GetAudioManager().Update(0.25f, 0.5f);
    // The first argument of Update counts in this mode: 0.25 * -40 = -10.
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -10.0f);
    mixer->SetUpdateMode(kAudioMixerUpdateUnscaledTime);
    GetAudioManager().Update(0.25f, 0.5f);
    // In unscaled time the second argument counts, so the transition stands at 0.25 + 0.5 = 0.75
    // and the volume at 0.75 * -40 = -30.
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -30.0f);
    // Disabled audio leaves every mixer where it is.
    GetAudioManager().SetAudioDisabled(true);
    EXPECT_TRUE(GetAudioManager().IsAudioDisabled());
    GetAudioManager().Update(0.25f, 0.5f);
    // Another step of 0.5 would have finished the transition at -40, so an unchanged -30 shows
    // that the mixer was not updated.
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -30.0f);
    GetAudioManager().SetAudioDisabled(false);
    GetAudioManager().RemoveMixer(*mixer);
    GetAudioManager().Update(0.25f, 0.5f);
    // Audio is enabled again, so now it is the removal that keeps the mixer from moving. Its
    // runtime can still be read: taking the mixer out of the manager does not destroy it.
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -30.0f);
    EXPECT_EQ(GetAudioManager().GetOutputSpeakerCount(), 2);
    Object::Delete(mixer);
    EXPECT_EQ(GetAudioManager().GetMixerCount(), 0u);
}

// The update, the level readout and the exposed values move on the main thread while the null
// output's mixer thread runs the units (the ThreadSanitizer build checks that they share only
// the single values meant for it).
TEST(MixerThreads, TheUpdateAndTheMixerThreadShareOnlySingleValues)
{
    // This output mixes on a thread of its own, unlike the pulled output of the other tests, so
    // sample values depend on timing and the checks ask only for progress and a level.
    ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_NOSOUND));
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    TempFolder folder;
    std::vector<double> tone(4800 * 2);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.3 * std::sin(0.01 * static_cast<double>(i));
    WriteWav(folder.Join("tone.wav"), 2, kAudioTestRate, 32, true, tone);
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t voice = builder.AddGroup("Voice", 0);
    const uint32_t music = builder.AddGroup("Music", 0);
    builder.AddEffect(kMixerEffectEmbeddedFader, music);
    const uint32_t send = builder.AddEffect(kMixerEffectSend, voice);
    const uint32_t sendLevel = builder.AddWetLevel(send, -6.0f);
    const uint32_t duck = builder.AddEffect(kMixerEffectDuckVolume, music);
    for (float value : {-20.0f, 3.0f, 0.01f, 0.1f, 0.0f, 6.0f, 1.0f})
        builder.AddEffectParameter(duck, value);
    builder.EffectAt(send).sendTarget = duck;
    builder.SetSideChainBuffers(1);
    const uint32_t masterVolume = builder.AddExposed("Master", builder.GroupAt(master).volumeIndex);
    const uint32_t musicVolume = builder.AddExposed("Music", builder.GroupAt(music).volumeIndex);
    const uint32_t sendVolume = builder.AddExposed("Send", sendLevel);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, system, constant.Allocator(), 0, true);
    ASSERT_NE(memory, nullptr);
    FMOD::ChannelGroup* output = nullptr;
    system->getMasterChannelGroup(&output);
    ConnectAudioMixerOutput(*constant, *memory, output);
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(info);
    FMOD::Sound* sound = nullptr;
    // Looped, as the tone is only 4800 frames long and must keep sounding while the main thread
    // works.
    ASSERT_EQ(system->createSound(folder.Join("tone.wav").c_str(), FMOD_LOOP_NORMAL, &info, &sound), FMOD_OK);
    for (uint32_t group : {voice, music})
    {
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        channel->setMode(FMOD_LOOP_NORMAL);
        channel->setChannelGroup(memory->groupChannelGroups[group]);
        channel->setPaused(false);
    }
    uint32_t before = 0;
    system->getDSPClock(nullptr, &before);
    float levels[18];
    for (int frame = 0; frame < 120; ++frame)
    {
        // Periods of 30, 7 and 11 frames move the three parameters out of step, so the mixer
        // thread meets changing combinations: the master runs from 0 to -29 dB, the music from 0
        // to -6 dB, and the send drops to -80 dB on every eleventh frame.
        SetAudioMixerExposedParameter(*memory, masterVolume, -static_cast<float>(frame % 30));
        SetAudioMixerExposedParameter(*memory, musicVolume, -static_cast<float>(frame % 7));
        SetAudioMixerExposedParameter(*memory, sendVolume, frame % 11 == 0 ? -80.0f : -3.0f);
        UpdateAudioMixer(*constant, *memory, system, 0.005f, 1e-6f);
        GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(master), true, levels);
        system->update();
        // 120 waits of at least 2 ms give the mixer thread about a quarter of a second to run
        // alongside, which the clock comparison below depends on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    uint32_t after = 0;
    system->getDSPClock(nullptr, &after);
    EXPECT_GT(after, before); // the mixer thread ran meanwhile
    EXPECT_GT(levels[8], -80.0f);
    // The mixer memory and the sound go before the sound system, since both were created from it.
    DestroyAudioMixerMemory(memory, *constant, system, constant.Allocator());
    sound->release();
    GetAudioManager().ShutdownSoundSystem();
}
} // namespace MORIX_TEST_LOCAL
