// The audio manager's output capture on the recording double: the start asks for the current
// output and switches to the recorder, the stop switches back to what was saved; a switch the
// engine refuses is logged with its text, and the capture then reads nothing from the recorder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

class AudioCaptureDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine() = RecordingSoundEngine();
        ASSERT_TRUE(manager.StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        Engine().Clear();
    }
    void TearDown() override
    {
        manager.ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    AudioManager manager;
};

TEST_F(AudioCaptureDouble, TheStartSwitchesToTheRecorderAndTheStopSwitchesBack)
{
    ASSERT_TRUE(manager.StartCapture());
    EXPECT_EQ(Engine().From("getCurrentOutput"), (std::vector<std::string>{"getCurrentOutput()", "switchOutput(4, 1)"}));
    Engine().Clear();
    ASSERT_TRUE(manager.StopCapture());
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"switchOutput(3, 0)"}));
}

TEST_F(AudioCaptureDouble, ARefusedSwitchIsLoggedAndNothingIsReadFromTheRecorder)
{
    Engine().scripted["getCurrentOutput"].push_back(FMOD_ERR_INTERNAL);
    Engine().scripted["switchOutput"].push_back(FMOD_ERR_OUTPUT_INIT);
    Engine().scripted["switchOutput"].push_back(FMOD_ERR_OUTPUT_INIT);
    LogCapture log;
    EXPECT_TRUE(manager.StartCapture());
    EXPECT_TRUE(manager.IsCapturing());
    std::vector<float> buffer(2 * 4096, 3.0f);
    EXPECT_TRUE(manager.RenderCapture(buffer.data(), static_cast<int32_t>(buffer.size())));
    for (float sample : buffer)
        ASSERT_EQ(sample, 3.0f);
    EXPECT_TRUE(manager.StopCapture());
    EXPECT_FALSE(manager.IsCapturing());
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{std::string("FMOD failed to switch to get current output ... ") + FMOD_ErrorString(FMOD_ERR_INTERNAL),
                                                        std::string("FMOD failed to switch to output recorder ... ") +
                                                            FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT),
                                                        std::string("FMOD failed to switch back to normal output ... ") +
                                                            FMOD_ErrorString(FMOD_ERR_OUTPUT_INIT)}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
