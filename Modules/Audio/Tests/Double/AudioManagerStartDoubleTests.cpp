// The audio manager's start on the recording double: the speaker mode it asks for against the
// device's, and a failing step that logs its message with the engine's text and ends the start.
#include <gtest/gtest.h>

#include <string>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

class AudioManagerStartDouble : public testing::Test
{
protected:
    void SetUp() override { Engine() = RecordingSoundEngine(); }
    void TearDown() override
    {
        manager.ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    AudioManager manager;
};

// A device with fewer speakers than wanted is mixed for its own, except for the matrix mode;
// the settings and the active configuration keep what was asked (so that the next awake does not
// reset the system again).
TEST_F(AudioManagerStartDouble, TheSpeakerModeFollowsADeviceWithFewerSpeakers)
{
    struct Case
    {
        FMOD_SPEAKERMODE device;
        int32_t wanted;
        int32_t applied;
    };
    const Case cases[] = {{FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_7POINT1, FMOD_SPEAKERMODE_STEREO},
                          {FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_STEREO_MATRIX, FMOD_SPEAKERMODE_STEREO_MATRIX},
                          {FMOD_SPEAKERMODE_7POINT1, FMOD_SPEAKERMODE_5POINT1, FMOD_SPEAKERMODE_5POINT1},
                          {FMOD_SPEAKERMODE_MONO, FMOD_SPEAKERMODE_QUAD, FMOD_SPEAKERMODE_MONO}};
    for (const Case& c : cases)
    {
        Engine().driverSpeakerMode = c.device;
        Engine().calls.clear();
        manager.GetSettings().speakerMode = c.wanted;
        manager.AwakeFromSettings();
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        EXPECT_EQ(manager.GetActiveConfig().speakerMode, c.wanted);
        EXPECT_EQ(manager.GetSettings().speakerMode, c.wanted);
        EXPECT_EQ(Engine().Count("setSpeakerMode(" + std::to_string(c.applied) + ")"), 1u) << c.wanted;
        // The same settings again leave the running system alone.
        FMOD::System* system = manager.GetFMODSystem();
        manager.AwakeFromSettings();
        EXPECT_EQ(manager.GetFMODSystem(), system);
        EXPECT_FALSE(manager.IsConfigChangedPending());
        manager.ShutdownSoundSystem();
    }
}

// Each failing step logs its message followed by the engine's text, which is kept; a failure in
// the output part disables audio and leaves no system, a failure at the groups keeps the system.
TEST_F(AudioManagerStartDouble, AFailingStepLogsItsTextAndEndsTheStart)
{
    struct Case
    {
        const char* call;
        int failures;
        const char* message;
        bool systemKept;
    };
    const Case cases[] = {
        {"getDSPBufferSize", 1, "FMOD failed to get number of DSP buffers", false},
        {"getSoftwareFormat", 1, "FMOD failed to get driver capabilities ... ", false},
        {"setSpeakerMode", 2, "FMOD failed to set speaker mode ... ", false},
        {"createChannelGroup", 1, "FMOD failed to setup channel groups ... ", true},
        {"addGroup", 1, "FMOD failed to setup channel groups ... ", true},
    };
    for (const Case& c : cases)
    {
        AudioManager local;
        Engine() = RecordingSoundEngine();
        for (int i = 0; i < c.failures; ++i)
            Engine().scripted[c.call].push_back(FMOD_ERR_INVALID_HANDLE);
        LogCapture log;
        EXPECT_FALSE(local.InitFMOD()) << c.call;
        const std::string expected = std::string(c.message) + FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE);
        bool logged = false;
        for (const CapturedRecord& record : log.Records())
            logged = logged || (record.type == kLogTypeError && record.message == expected);
        EXPECT_TRUE(logged) << c.call << ": " << expected;
        EXPECT_STREQ(local.GetLastErrorText(), FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE)) << c.call;
        EXPECT_EQ(local.GetLastError(), FMOD_ERR_INVALID_HANDLE);
        EXPECT_EQ(local.GetFMODSystem() != nullptr, c.systemKept) << c.call;
        EXPECT_EQ(local.GetSettings().disableAudio, !c.systemKept) << c.call;
        EXPECT_EQ(local.GetSoundManager(), nullptr) << c.call;
        local.ShutdownSoundSystem();
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
