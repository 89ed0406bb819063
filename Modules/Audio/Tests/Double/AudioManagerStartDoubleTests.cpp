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
        {"getVersion", 1, "FMOD failed to initialize ... ", true},
        {"registerOutput", 1, "FMOD failed to register internal output recorder ... ", true},
        {"setStreamBufferSize", 1, "FMOD failed to initialize ... ", true},
        {"setCallback", 1, "FMOD failed to setup system callbacks ... ", true},
        {"set3DRolloffCallback", 1, "FMOD failed to setup channel callbacks ... ", true},
        {"setDSPBufferSize", 1, "FMOD failed to set DSP Buffer size ... ", false},
        {"setSoftwareFormat", 1, "FMOD failed to get driver capabilities ... ", false},
        {"setSoftwareChannels", 1, "FMOD failed to set software channel count ... ", false},
        {"init", 2, "FMOD failed to initialize ... ", false},
        {"getMasterChannelGroup", 1, "FMOD failed to setup channel groups ... ", true},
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
// The names of the recorded calls from the first one named first, arguments kept.
std::vector<std::string> CallsFrom(const std::string& first)
{
    return GetRecordingSoundEngine().From(first);
}

// The start in its order: the debug level, the system with the engine's memory, the version,
// the output recorder, the stream buffer, the callbacks; the output part (drivers, speaker
// mode, buffer, format with 0 output and 8 input channels, voices, init, the log line); then the
// master group, the host state's rate and buffer, the master DSP, the four groups and their
// tree; the awake's volumes and 3D settings after it.
TEST_F(AudioManagerStartDouble, TheStartRunsItsStepsInOrder)
{
    manager.GetSettings().sampleRate = 44100;
    manager.GetSettings().dspBufferSize = 512;
    manager.GetSettings().rolloffScale = 2.0f;
    manager.GetSettings().volume = 0.25f;
    manager.AwakeFromSettings();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    const std::vector<std::string> expected = {"Debug_GetLevel()",
                                               "Memory_Initialize()",
                                               "System_Create()",
                                               "getVersion()",
                                               "registerOutput(MorixAudioRenderer 0x10000)",
                                               "setStreamBufferSize(64000 8)",
                                               "setCallback()",
                                               "set3DRolloffCallback()",
                                               "getNumDrivers()",
                                               "setOutput(1)",
                                               "setSpeakerMode(2)",
                                               "getDSPBufferSize()",
                                               "getDSPBufferSize()",
                                               "setDSPBufferSize(512 4)",
                                               "getSoftwareFormat()",
                                               "setSoftwareFormat(44100 0 8)",
                                               "setSoftwareChannels(32)",
                                               "init(512)",
                                               "getOutput()",
                                               "getDriverInfo()",
                                               "getMasterChannelGroup()",
                                               "getSoftwareFormat()",
                                               "getDSPBufferSize()",
                                               "createDSP(MasterDSP)",
                                               "createChannelGroup(FX_IgnoreVol)",
                                               "createChannelGroup(FX_UseVol)",
                                               "createChannelGroup(NoFX_IgnoreVol)",
                                               "createChannelGroup(NoFX_UseVol)",
                                               // The shared reverb's re-routing: the double's master head has no output.
                                               "update()",
                                               "getOutput(master.head, 0)"};
    std::vector<std::string> calls;
    for (const std::string& call : CallsFrom("Debug_GetLevel"))
        if (call.rfind("addDSP", 0) != 0 && call.rfind("addGroup", 0) != 0 && call.rfind("ChannelGroup::", 0) != 0 &&
            call.rfind("set3DSettings", 0) != 0)
            calls.push_back(call);
    EXPECT_EQ(calls, expected);
    // The awake: both "UseVol" groups at the volume, the 3D settings with no Doppler scale.
    EXPECT_EQ(Engine().Count("ChannelGroup::setVolume(FX_UseVol 0.25)"), 1u);
    EXPECT_EQ(Engine().Count("ChannelGroup::setVolume(NoFX_UseVol 0.25)"), 1u);
    EXPECT_EQ(Engine().Count("set3DSettings(0 1 2)"), 1u);
    EXPECT_EQ(DoubleGroupParent(manager.GetChannelGroupFXUseVolume()), manager.GetChannelGroupFXIgnoreVolume());
    EXPECT_EQ(DoubleGroupParent(manager.GetChannelGroupNoFXUseVolume()), manager.GetChannelGroupNoFXIgnoreVolume());
    EXPECT_EQ(DoubleGroupName(DoubleGroupParent(manager.GetChannelGroupFXIgnoreVolume())), "master");
    EXPECT_EQ(DoubleGroupName(DoubleGroupParent(manager.GetChannelGroupNoFXIgnoreVolume())), "master");
    // A second start of the same system keeps the recorder it registered.
    manager.ResetSoundSystem();
    EXPECT_EQ(Engine().Count("registerOutput"), 1u);
}

// The active speaker mode's channel count: 1, 2, 4, 5, 6, 8 for modes 1 to 6, 2 for the matrix
// mode and without a system.
TEST_F(AudioManagerStartDouble, SpeakerChannelsFollowTheActiveMode)
{
    EXPECT_EQ(manager.GetSpeakerModeChannels(), 2);
    Engine().driverSpeakerMode = FMOD_SPEAKERMODE_7POINT1;
    const int32_t channels[] = {1, 2, 4, 5, 6, 8, 2};
    for (int32_t mode = 1; mode <= 7; ++mode)
    {
        manager.GetSettings().speakerMode = mode;
        manager.AwakeFromSettings();
        ASSERT_NE(manager.GetFMODSystem(), nullptr);
        EXPECT_EQ(manager.GetSpeakerModeChannels(), channels[mode - 1]) << mode;
    }
}

// A failed init is logged and tried again on the null output; a rate the format refuses as an
// invalid parameter is set again at the engine's own rate.
TEST_F(AudioManagerStartDouble, FailedInitAndRefusedRateFallBack)
{
    Engine().scripted["init"].push_back(FMOD_ERR_OUTPUT_INIT);
    Engine().scripted["setSoftwareFormat"].push_back(FMOD_ERR_INVALID_PARAM);
    manager.GetSettings().sampleRate = 96000;
    LogCapture log;
    manager.AwakeFromSettings();
    ASSERT_NE(manager.GetFMODSystem(), nullptr);
    EXPECT_EQ(CallsFrom("setSoftwareFormat").front(), "setSoftwareFormat(96000 0 8)");
    EXPECT_EQ(Engine().Count("setSoftwareFormat(48000 0 8)"), 1u);
    const std::vector<std::string> retry = CallsFrom("init");
    ASSERT_GE(retry.size(), 3u);
    EXPECT_EQ(retry[1], "setOutput(1)");
    EXPECT_EQ(retry[2], "init(512)");
    std::vector<std::string> errors;
    for (const CapturedRecord& record : log.Records())
        if (record.type == kLogTypeError)
            errors.push_back(record.message);
    EXPECT_EQ(errors, std::vector<std::string>{"FMOD failed to initialize the output device, attempting to initialize the null output."});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
