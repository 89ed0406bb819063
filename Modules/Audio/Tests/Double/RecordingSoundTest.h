#pragma once
// The fixture of the tests over the recording double: the sound system started on the pull
// output over a fresh double with its start-up calls cleared, and after the test audio enabled
// again, the system shut down and the double fresh for the next test. Main thread only.

#include <gtest/gtest.h>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"

namespace morix::test
{
class RecordingSoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine() = RecordingSoundEngine();
        ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        Engine().Clear();
    }
    void TearDown() override
    {
        GetAudioManager().GetSettings().disableAudio = false;
        GetAudioManager().ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
};
} // namespace morix::test
