// Clip resources played through handles and channels on the pull output, against the NumPy model
// of the sound engine's mix: every parameter is set while the sound is still opening, so it
// reaches the engine through the channel's buffer when Update starts the pending channel.
#include <gtest/gtest.h>

#include "Modules/Audio/Public/sound/SampleClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Plays sounds through the manager, handles and channels on an output the test pulls by hand, then
// compares the mixed samples with those a separate model wrote to disk. The model runs once for
// the whole suite, and its folder supplies both the input sounds and the expected mixes. Each test
// starts its own audio system, opens sounds, and where the open is non-blocking steps frames until
// the loading list is empty. The remaining tests check when a sound is shared, and how a second
// sound is opened for one that can't be.
class SoundLayerMix : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new TempFolder();
        s_Cases = new std::vector<ModelCase>(RunMixModel(s_Folder->Path()));
    }
    static void TearDownTestSuite()
    {
        // Cleared in the reverse order of creation. The folder has to last until every test has
        // run, because they read its files by path.
        delete s_Cases;
        delete s_Folder;
        s_Cases = nullptr;
        s_Folder = nullptr;
    }
    static TempFolder* s_Folder;
    static std::vector<ModelCase>* s_Cases;
};
TempFolder* SoundLayerMix::s_Folder = nullptr;
std::vector<ModelCase>* SoundLayerMix::s_Cases = nullptr;

TEST_F(SoundLayerMix, BufferedChannelsMixAsTheModelPredicts)
{
    ASSERT_FALSE(s_Cases->empty());
    int played = 0;
    for (const ModelCase& entry : *s_Cases)
    {
        // Cases of other scenes are passed over. The count checked after the loop keeps the test
        // from succeeding with hardly anything played.
        if (entry.scene != "master")
            continue;
        SCOPED_TRACE(entry.name);
        // A new audio system for each case keeps voices of the previous one out of the mix. It is
        // declared before the handles and channels, so it is destroyed after them.
        PulledAudio audio;
        ASSERT_TRUE(audio.started);
        LogCapture log;
        std::vector<SoundHandle> handles;
        std::vector<SoundChannel> channels;
        for (const ModelVoice& voice : entry.voices)
        {
            SoundHandle handle =
                audio.Manager().GetHandle(ResourceFor(s_Folder->Join(voice.file)), -1, FMOD_NONBLOCKING, 0, nullptr, false);
            ASSERT_TRUE(handle.IsValid());
            // No frame has run since the open, so the sound can't be loaded yet. A loaded sound
            // would give a channel that isn't pending, and the buffered path would go untested.
            ASSERT_NE(handle->GetLoadState(), SoundHandleShared::kLoaded);
            SoundChannel channel = handle.CreateChannel(true);
            ASSERT_TRUE(channel.IsValid());
            SoundChannelInstance* instance = channel.GetInstance();
            EXPECT_TRUE(instance->IsPending());
            instance->m_Volume = voice.volume;
            instance->m_Pitch = voice.pitch;
            instance->m_Paused = false;
            EXPECT_EQ(instance->setPan(voice.pan), FMOD_OK);
            EXPECT_EQ(instance->SetLoop(voice.loop), FMOD_OK);
            if (voice.delay != 0)
            {
                // The start clock is passed as a high and a low 32-bit half, and the model's
                // delays fit in the low one.
                EXPECT_EQ(instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, voice.delay), FMOD_OK);
            }
            // Copies are kept because the local handle ends with this round of the loop. Without
            // them its sound would lose its last handle while still loading.
            handles.push_back(handle);
            channels.push_back(channel);
        }
        for (int frame = 0; frame < 500 && !audio.Manager().GetLoadingSounds().IsEmpty(); ++frame)
        {
            audio.Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Separates a load that ran out of its 500 frames from a wrong mix.
        ASSERT_TRUE(audio.Manager().GetLoadingSounds().IsEmpty());
        for (SoundChannel& channel : channels)
        {
            ASSERT_TRUE(channel.IsValid());
            EXPECT_FALSE(channel->IsPending());
            EXPECT_NE(channel->GetFMODChannel(), nullptr);
            EXPECT_FALSE(channel->m_Parameters.flags.m_Pending);
        }
        const std::vector<float> mixed = audio.Pull(kTestBlocks);
        const std::vector<float> expected = ReadFloats(s_Folder->Join(entry.name + ".f32"));
        // -1 means no sample differs by more than the tolerance of 0.00002.
        EXPECT_EQ(FirstMismatch(mixed, expected, 2e-5f), -1);
        // The streamed message is evaluated only when the check fails, so front() is not called on
        // an empty list.
        EXPECT_TRUE(log.Records().empty()) << log.Messages().front();
        ++played;
    }
    EXPECT_GE(played, 5);
}

TEST_F(SoundLayerMix, ASecondHandleWhileLoadingOpensASecondSoundAndSharesOnceLoaded)
{
    PulledAudio audio;
    ASSERT_TRUE(audio.started);
    const StreamedResource resource = ResourceFor(s_Folder->Join("pcm16_mono.wav"));
    SoundHandle first = audio.Manager().GetHandle(resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    SoundHandle second = audio.Manager().GetHandle(resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_NE(first.GetRecord(), second.GetRecord());
    // Sharing considers loaded sounds only, so two opens in a row give two entries for one file.
    EXPECT_EQ(audio.Manager().GetLoadingSounds().CountEntries(), 2u);
    for (int frame = 0; frame < 500 && !audio.Manager().GetLoadingSounds().IsEmpty(); ++frame)
    {
        audio.Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(first->GetLoadState(), SoundHandleShared::kLoaded);
    // Both sounds match now, and the first to be loaded is the one handed out.
    SoundHandle third = audio.Manager().GetHandle(resource, -1, FMOD_NONBLOCKING, 0, nullptr, false);
    EXPECT_EQ(third.GetRecord(), first.GetRecord());
}

TEST_F(SoundLayerMix, ANonShareableSoundPlayedTwiceOpensASiblingCountedByMemoryInfo)
{
    PulledAudio audio;
    ASSERT_TRUE(audio.started);
    SampleClip clip(SampleClip::Standalone{11});
    clip.m_Resource = ResourceFor(s_Folder->Join("pcm16_stereo.wav"));
    SoundHandle handle = audio.Manager().GetHandle(clip.m_Resource, -1, FMOD_DEFAULT, kSoundFlagNotShareable, &clip, false);
    ASSERT_EQ(handle->GetLoadState(), SoundHandleShared::kLoaded);
    SoundHandle::Instance* original = handle.GetInstance();
    const uint32_t alone = handle->GetMemoryInfo(true);
    // With no sibling yet, including siblings or leaving them out gives the same size.
    EXPECT_EQ(alone, handle->GetMemoryInfo(false));
    SoundChannel firstChannel = handle.CreateChannel(true);
    ASSERT_TRUE(firstChannel.IsValid());
    // CreateChannel may point the handle it is called on at another sound. Calling it on a copy
    // keeps the original handle on the first sound for the comparisons below.
    SoundHandle caller = handle;
    SoundChannel secondChannel = caller.CreateChannel(true);
    ASSERT_TRUE(secondChannel.IsValid());
    EXPECT_NE(caller.GetInstance(), original); // redirected to the sibling
    // The two instances form a ring, each one's next sibling being the other, so a walk can start
    // from either.
    EXPECT_EQ(original->m_NextSibling, caller.GetInstance());
    EXPECT_EQ(caller.GetInstance()->m_NextSibling, original);
    EXPECT_NE(secondChannel->GetFMODChannel(), nullptr);
    // Passing true adds up the whole ring, which here is the original and its one sibling.
    EXPECT_EQ(handle->GetMemoryInfo(true), handle->GetMemoryInfo(false) + caller->GetMemoryInfo(false));
    EXPECT_GT(handle->GetMemoryInfo(true), alone);
    // Unloading the clip stops both channels and releases both sounds.
    audio.Manager().UnloadClip(&clip);
    // The channels play two different sounds, so unloading has to reach the sibling as well as the
    // sound first opened for the clip.
    EXPECT_FALSE(firstChannel.IsValid());
    EXPECT_FALSE(secondChannel.IsValid());
    EXPECT_FALSE(caller.IsValid());
    EXPECT_TRUE(audio.Manager().GetLoadedSounds().IsEmpty());
    EXPECT_TRUE(audio.Manager().GetDisposedSounds().IsEmpty());
}
} // namespace MORIX_TEST_LOCAL
