// Native audio plug-ins: two libraries built apart from the engine (Tests/Fixtures/
// TestAudioPlugin.cpp) loaded as the game's plug-ins; the registry takes their checked
// definitions (the first of a name wins), and a gain effect of one put on the master group
// halves what the pull output mixes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
void LoadTestPlugins() { ASSERT_TRUE(test::LoadTestAudioPlugins().loaded); }

std::vector<std::string> Names(const dynamic_array<const AudioEffectDefinition*>& list)
{
    std::vector<std::string> names;
    for (const AudioEffectDefinition* definition : list)
        names.emplace_back(definition->name);
    return names;
}

TEST(AudioEffectPlugins, TheRegistryTakesTheCheckedDefinitionsOfEachLibrary)
{
    LoadTestPlugins();
    // The library of 5000 is refused whole; of the other, the short record and the null entry.
    const std::vector<std::string>& errors = test::LoadTestAudioPlugins().firstRefreshMessages;
    ASSERT_EQ(errors.size(), 3u) << (errors.empty() ? std::string() : errors[0]);
    EXPECT_NE(errors[2].find("offers 5000 effect definitions"), std::string::npos) << errors[2];
    const size_t count = GetAudioEffectDefinitionCount();
    const AudioEffectDefinition* gain = FindAudioEffectDefinition("Test Gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(FindAudioEffectDefinition("Test Short"), nullptr);
    EXPECT_NE(FindAudioEffectDefinition("Test Spatial"), nullptr);
    // Again: nothing new, the first "Test Gain" kept, the faults not logged twice.
    test::LogCapture again;
    EXPECT_EQ(RefreshAudioEffectRegistry(), count);
    EXPECT_TRUE(again.Messages().empty());
    EXPECT_EQ(FindAudioEffectDefinition("Test Gain"), gain);
    dynamic_array<const AudioEffectDefinition*> spatializers(kMemTempAlloc);
    CollectAudioEffectsByFlags(kAudioEffectSpatializer, spatializers);
    EXPECT_EQ(Names(spatializers), std::vector<std::string>{"Test Spatial"});
    // With audio off the plug-ins are not asked.
    GetAudioManager().GetSettings().disableAudio = true;
    EXPECT_EQ(RefreshAudioEffectRegistry(), 0u);
    GetAudioManager().GetSettings().disableAudio = false;
}

TEST(AudioEffectPlugins, APluginGainOnTheMasterHalvesTheMix)
{
    LoadTestPlugins();
    RefreshAudioEffectRegistry();
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    test::TempFolder folder;
    const std::string wav = folder.Join("constant.wav");
    test::WriteWav(wav, 2, test::kAudioTestRate, 16, false, std::vector<double>(2 * test::kAudioTestRate, 0.5));
    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(audio.System()->createSound(wav.c_str(), FMOD_SOFTWARE | FMOD_2D, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(audio.System()->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    const std::vector<float> plain = audio.Pull(2);
    // The spatializer's create checks its identity matrices; the refusing one makes no unit.
    FMOD::DSP* spatial = AudioEffectDefinition::CreateDSP(*FindAudioEffectDefinition("Test Spatial"), audio.System(), nullptr, nullptr, nullptr);
    EXPECT_NE(spatial, nullptr);
    EXPECT_EQ(AudioEffectDefinition::CreateDSP(*FindAudioEffectDefinition("Test Refuses"), audio.System(), nullptr, nullptr, nullptr), nullptr);
    FMOD::DSP* gain = AudioEffectDefinition::CreateDSP(*FindAudioEffectDefinition("Test Gain"), audio.System(), nullptr, nullptr, nullptr);
    ASSERT_NE(gain, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(master->addDSP(gain, nullptr), FMOD_OK);
    const std::vector<float> halved = audio.Pull(2);
    ASSERT_EQ(plain.size(), halved.size());
    ASSERT_NE(plain[100], 0.0f);
    for (size_t i = 0; i < plain.size(); ++i)
        ASSERT_FLOAT_EQ(halved[i], plain[i] * 0.5f) << i;
    gain->remove();
    gain->release();
    if (spatial != nullptr)
        spatial->release();
    channel->stop();
    sound->release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
