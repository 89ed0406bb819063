// The clip's channels on the recording double: a start time becomes one start delay on the DSP
// clock (none for 0), and a delay the engine refuses is logged with the clip's source while the
// channel is still handed back.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

class AudioClipDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine() = RecordingSoundEngine();
        ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        // A range that lies within a file that exists (the double reads nothing of it).
        clip.m_Resource.m_Source = "/proc/self/exe";
        clip.m_Resource.m_Size = 64;
        clip.m_Channels = 1;
        clip.m_Length = 1.0f;
        Engine().Clear();
    }
    void TearDown() override
    {
        clip.ReleaseSound();
        GetAudioManager().ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }

    AudioClip clip{kMemAudio};
};

TEST_F(AudioClipDouble, AStartTimeBecomesOneDelayOnTheDSPClock)
{
    SoundChannel now = clip.CreateChannel(true, 0);
    ASSERT_TRUE(now.IsValid());
    EXPECT_EQ(Engine().Count("setDelay"), 0u);
    const uint64_t start = (uint64_t(3) << 32) | 1234;
    SoundChannel later = clip.CreateChannel(true, start);
    ASSERT_TRUE(later.IsValid());
    EXPECT_EQ(Engine().Count("setDelay(1, 3, 1234)"), 1u);
}

TEST_F(AudioClipDouble, ARefusedDelayIsLoggedAndTheChannelKept)
{
    Engine().scripted["setDelay"].push_back(FMOD_ERR_INVALID_HANDLE);
    LogCapture log;
    SoundChannel channel = clip.CreateChannel(false, 5000);
    EXPECT_TRUE(channel.IsValid());
    bool logged = false;
    for (const std::string& message : log.Messages())
        logged = logged || (message.rfind("Modules/Audio/Public/AudioClip(", 0) == 0 &&
                            message.find("Error executing channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START") != std::string::npos &&
                            message.find(FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE)) != std::string::npos);
    EXPECT_TRUE(logged) << (log.Messages().empty() ? std::string() : log.Messages().back());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
