// Mixers built from test constants route real sounds through their groups, the built-in units
// and the side-chain buffers into the sound engine's pull output, sample for sample as the
// NumPy model of the units (Tests/Fixtures/mixer_model.py) predicts.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

class MixerMix : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        const std::string output =
            CommandOutput(std::string("/usr/bin/python3 ") + MORIX_AUDIO_FIXTURES + "/mixer_model.py " + s_Folder->Path());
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
        EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
        EXPECT_EQ(channel->setChannelGroup(group), FMOD_OK);
        EXPECT_EQ(channel->setPaused(false), FMOD_OK);
        return channel;
    }
    void TearDown() override
    {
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
    const uint32_t send = builder.AddEffect(kMixerEffectSend, music);
    builder.AddWetLevel(send, -20.0f);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, back);
    builder.EffectAt(send).sendTarget = receive;
    builder.SetSideChainBuffers(1);
    const uint32_t volume = builder.AddExposed("MasterVolume", builder.GroupAt(master).volumeIndex);
    BuiltMixerConstant constant(builder);
    LogCapture log;
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, m_Audio.System(), constant.Allocator(), 0, false);
    ASSERT_NE(memory, nullptr);
    ConnectAudioMixerOutput(*constant, *memory, Master());
    Play("fader_send_a.wav", memory->groupChannelGroups[music]);

    std::vector<float> mixed;
    const float volumes[] = {-6.0f, 0.0f, -20.0f, -20.0f};
    for (float decibels : volumes)
    {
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
    std::ifstream stream(Fixture("fader_send.levels"));
    for (int slot = 0; slot < 18; ++slot)
    {
        float value = 0.0f;
        ASSERT_TRUE(stream >> value);
        EXPECT_NEAR(levels[slot], value, 1e-4f) << "slot " << slot;
    }
    // Only the master group meters: the others read -80 everywhere.
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(music), false, levels), 2);
    for (float level : levels)
        EXPECT_EQ(level, -80.0f);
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
    builder.EffectAt(send).sendTarget = duck;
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
    const std::vector<float> mixed = m_Audio.Pull(16);
    const std::vector<float> expected = ReadFloats(Fixture("duck.f32"));
    EXPECT_EQ(FirstMismatch(mixed, expected, 1e-6f), -1);
    EXPECT_TRUE(log.Records().empty());
    DestroyAudioMixerMemory(memory, *constant, m_Audio.System(), constant.Allocator());
}
} // namespace MORIX_TEST_LOCAL
