// The script filter's unit on the recording double: made from a description holding only the
// read callback and the filter as user data, started bypassed; the engine's refusals of the
// creation and the release are logged as the filter reports them, and the filter is left
// without a unit either way.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Double/RecordingSoundTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

using AudioCustomFilterDouble = RecordingSoundTest;

TEST_F(AudioCustomFilterDouble, TheUnitHoldsOnlyTheReadCallbackAndStartsBypassed)
{
    AudioCustomFilter filter(nullptr);
    FMOD::DSP* unit = filter.GetDSP();
    ASSERT_NE(unit, nullptr);
    EXPECT_TRUE(DoubleUnitBypassed(unit));
    void* userData = nullptr;
    unit->getUserData(&userData);
    EXPECT_EQ(userData, &filter);
    // Asked again, the unit is handed back untouched.
    Engine().Clear();
    EXPECT_EQ(filter.GetOrCreateDSP(), unit);
    EXPECT_TRUE(Engine().calls.empty());
    filter.ReleaseDSP();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    EXPECT_EQ(Engine().Count("DSP::release"), 1u);
}

TEST_F(AudioCustomFilterDouble, RefusalsAreLoggedWithTheFiltersLinesAndLeaveNoUnit)
{
    Engine().scripted["createDSP"].push_back(FMOD_ERR_MEMORY);
    LogCapture log;
    AudioCustomFilter filter(nullptr);
    EXPECT_EQ(filter.GetDSP(), nullptr);
    const std::string created = std::string("Modules/Audio/Public/AudioCustomFilter(86) : Error executing ") +
                                "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP) (" + FMOD_ErrorString(FMOD_ERR_MEMORY) + ")";
    EXPECT_EQ(log.Messages(), std::vector<std::string>{created});

    // The next request makes it; a refused release is logged and the unit is dropped.
    ASSERT_NE(filter.GetOrCreateDSP(), nullptr);
    Engine().scripted["DSP::release"].push_back(FMOD_ERR_INVALID_HANDLE);
    log.Clear();
    filter.ReleaseDSP();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Modules/Audio/Public/AudioCustomFilter(107) : Error executing m_DSP->release() (" +
                                                       std::string(FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE)) + ")"});
}

TEST_F(AudioCustomFilterDouble, WithAudioDisabledNoUnitIsEverMade)
{
    GetAudioManager().GetSettings().disableAudio = true;
    AudioCustomFilter filter(nullptr);
    EXPECT_EQ(filter.GetOrCreateDSP(), nullptr);
    EXPECT_EQ(Engine().Count("createDSP"), 0u);
}

TEST_F(AudioCustomFilterDouble, ARestartLetsTheUnitGoBeforeTheSystemClosesAndMakesItAgainWithItsBypass)
{
    AudioCustomFilter filter(nullptr);
    ASSERT_NE(filter.GetDSP(), nullptr);
    filter.GetDSP()->setBypass(false);
    Engine().Clear();
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 1u);
    GetAudioManager().ResetSoundSystem();
    // The unit went before the system closed; a new one came with the bypass it had.
    const std::vector<std::string> fromRelease = Engine().From("DSP::release()");
    ASSERT_FALSE(fromRelease.empty());
    EXPECT_LT(Engine().From("close").size(), fromRelease.size());
    ASSERT_NE(filter.GetDSP(), nullptr);
    EXPECT_FALSE(DoubleUnitBypassed(filter.GetDSP()));
    EXPECT_EQ(Engine().Count("createDSP()"), 1u);

    // A plain close lets it go and nothing comes back until asked for.
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 1u);
    EXPECT_NE(GetAudioManager().GetFMODSystem(), nullptr);
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
