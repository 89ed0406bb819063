// A mixer asset written by the project's asset writer (mixer, groups and snapshots in one file)
// loads through the object store, builds its runtime at the first frame of the audio manager,
// and a channel routed into its "Music" group is heard through that group's low-pass unit and
// fader: the pulled output equals scipy's filtering of the same signal (mixer_asset_model.py)
// times 10^(-6 / 20) within 0.1 % of full scale, and a one-second snapshot transition to -26 dB
// follows the value each frame's update reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Audio/Tests/MixerAssetSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MixerConstantBuilder;

TEST(AudioMixerLoad, AMixerFromAnAssetFileIsHeardThroughItsGroupsLowPassAndFader)
{
    test::TempFolder folder;
    ASSERT_NE(test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/mixer_asset_model.py " + folder.Path() +
                                  " 2>&1")
                  .find("ok"),
              std::string::npos);
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    bool madeStore = false;
    if (GetObjectStorePtr() == nullptr)
    {
        CreateObjectStore();
        madeStore = true;
    }

    // Master > Music; Music holds the low-pass (cutoff 1000 Hz, Q 1) and sits at -6 dB; the
    // snapshot "Quiet" takes it to -26 dB.
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0, -6.0f);
    const uint32_t lowpass = builder.AddEffect(FMOD_DSP_TYPE_LOWPASS, music);
    builder.AddEffectParameter(lowpass, 1000.0f);
    builder.AddEffectParameter(lowpass, 1.0f);
    const uint32_t quiet = builder.AddSnapshot("Quiet");
    builder.SetValue(quiet, builder.GroupAt(music).volumeIndex, -26.0f);
    const std::string path = folder.Join("mixer.assets");
    {
        test::MixerAsset made("Written", builder, false);
        AssetFileWriter writer;
        EXPECT_EQ(writer.AddObject(*made.mixer), 1);
        EXPECT_EQ(writer.AddObject(*made.groups[0]), 2);
        EXPECT_EQ(writer.AddObject(*made.groups[1]), 3);
        EXPECT_EQ(writer.AddObject(*made.snapshots[0]), 4);
        EXPECT_EQ(writer.AddObject(*made.snapshots[1]), 5);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
    }

    test::LogCapture log;
    auto* mixer = static_cast<AudioMixer*>(DereferenceInstanceID(GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 1)));
    ASSERT_NE(mixer, nullptr);
    ASSERT_TRUE(mixer->IsDerivedFrom(AudioMixer::GetStaticTypeRecord()));
    EXPECT_STREQ(mixer->GetName(), "Written");
    ASSERT_NE(mixer->GetConstant(), nullptr);
    EXPECT_EQ(mixer->GetConstant()->groups.size(), 2u);
    EXPECT_EQ(mixer->GetRuntime(), nullptr);
    AudioMixerGroup* master = mixer->GetMasterGroup();
    ASSERT_NE(master, nullptr);
    ASSERT_EQ(master->GetChildren().size(), 1u);
    AudioMixerGroup* musicGroup = master->GetChildren()[0].Get();
    ASSERT_NE(musicGroup, nullptr);
    EXPECT_STREQ(musicGroup->GetName(), "Music");
    EXPECT_EQ(musicGroup->GetAudioMixer(), mixer);
    ASSERT_EQ(mixer->GetSnapshots().size(), 2u);
    AudioMixerSnapshot* quietSnapshot = mixer->FindSnapshot("Quiet");
    ASSERT_NE(quietSnapshot, nullptr);

    // The first frame makes the runtime.
    audio.Frames(1);
    ASSERT_NE(mixer->GetRuntime(), nullptr);

    test::GeneratedSamples samples;
    samples.values = test::ReadFloats(folder.Join("input.f32"));
    const std::vector<float> filtered = test::ReadFloats(folder.Join("lowpass.f32"));
    ASSERT_EQ(samples.values.size(), filtered.size());
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &test::PlayGeneratedSamples;
    description.userdata = &samples;
    FMOD::DSP* generator = nullptr;
    ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(musicGroup->GetChannelGroup()), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    audio.Frames(1);

    // Eight blocks at -6 dB; the fader comes up over the first block, so the mix is compared
    // from the third on.
    const uint32_t block = test::kAudioTestBlock;
    std::vector<float> heard = audio.Pull(8);
    const double gain = std::pow(10.0, -6.0 / 20.0);
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t frame = 2 * block; frame < 8 * block; ++frame)
        for (int c = 0; c < 2; ++c)
        {
            const double error = std::fabs(heard[frame * 2 + c] - filtered[frame] * gain);
            if (error > worst)
                worst = error, worstAt = frame;
        }
    EXPECT_LT(worst, 1e-3) << "at frame " << worstAt;

    // A one-second move to -26 dB in frames of 0.1 s, one block after each: every block ends at
    // the gain of the value its frame reached.
    mixer->TransitionToSnapshot(quietSnapshot, 1.0f);
    for (int frame = 1; frame <= 10; ++frame)
    {
        GetAudioManager().Update(0.1f, 0.1f);
        const float reached = -6.0f - 20.0f * 0.1f * static_cast<float>(frame);
        EXPECT_NEAR(GetAudioMixerParameterValue(*mixer->GetRuntime(), builder.GroupAt(music).volumeIndex), reached, 1e-4f) << frame;
        const std::vector<float> out = audio.Pull(1);
        const size_t last = (8 + static_cast<size_t>(frame)) * block - 1;
        EXPECT_NEAR(out[(block - 1) * 2], filtered[last] * std::pow(10.0, reached / 20.0), 1e-3) << frame;
    }
    EXPECT_TRUE(log.Records().empty()) << testing::PrintToString(log.Messages());

    channel->stop();
    generator->release();
    Object* loaded[] = {mixer->GetSnapshots()[0].Get(), quietSnapshot, musicGroup, master};
    Object::Delete(mixer);
    for (Object* object : loaded)
        Object::Delete(object);
    if (madeStore)
        DestroyObjectStore();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
