// The audio source's channel groups on the sound engine's own group tree: the dry group under the
// wet group (or beside it with bypassEffects) under the output parent the flags and the output
// mixer group choose; the filters' units on the wet group in component order; the spatializer of
// the test plug-in on the dry group, or after the filters when it runs after the effects.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MixerConstantBuilder;
using test::ParentOf;
using test::UnitsOf;

// The tests judge the routing by the engine's own tree: ParentOf and UnitsOf are asked about the
// live groups, and the answers are compared with the group pointers the manager hands out through
// Manager(). Except where a test is about a source that never played, SetupGroups comes before the
// checks, because the dry and wet groups are read straight afterwards. No test here starts a
// sound.
class AudioSourceGroupsTest : public test::AudioSourceTest
{
protected:
    AudioManager& Manager() { return GetAudioManager(); }
};

TEST_F(AudioSourceGroupsTest, TheDryGroupHangsUnderTheWetGroupUnlessEffectsAreBypassed)
{
    AudioSource& source = MakeSource("Routed");
    source.SetupGroups();
    FMOD::ChannelGroup* dry = source.GetDryGroup();
    FMOD::ChannelGroup* wet = source.GetWetGroup();
    ASSERT_NE(dry, nullptr);
    ASSERT_NE(wet, nullptr);
    // The buffer starts zeroed, so a getName that fails leaves an empty string and the comparison
    // fails cleanly. 32 bytes hold the 12 letters of "ASrcDryGroup" and the terminator.
    char name[32] = {};
    dry->getName(name, sizeof(name));
    EXPECT_EQ(std::string(name), "ASrcDryGroup");
    wet->getName(name, sizeof(name));
    EXPECT_EQ(std::string(name), "ASrcWetGroup");
    EXPECT_EQ(ParentOf(dry), wet);
    EXPECT_EQ(ParentOf(wet), Manager().GetChannelGroupFXUseVolume());

    // Only the dry group moves. It becomes a sibling of the wet group, so the sound goes round the
    // units on the wet group while that group keeps its parent. The setter rewires by itself;
    // SetupGroups is not called again.
    source.SetBypassEffects(true);
    EXPECT_EQ(ParentOf(dry), Manager().GetChannelGroupFXUseVolume());
    EXPECT_EQ(ParentOf(wet), Manager().GetChannelGroupFXUseVolume());
    source.SetBypassEffects(false);
    EXPECT_EQ(ParentOf(dry), wet);
}

TEST_F(AudioSourceGroupsTest, TheListenerFlagsChooseOneOfTheManagersFourGroups)
{
    struct Case
    {
        bool bypassListenerEffects;
        bool ignoreListenerVolume;
        FMOD::ChannelGroup* expected;
    };
    // The two flags are independent: the first chooses between the FX and NoFX groups, the second
    // between UseVolume and IgnoreVolume. So {true, false} must give NoFXUseVolume.
    const Case cases[] = {{false, false, Manager().GetChannelGroupFXUseVolume()},
                          {false, true, Manager().GetChannelGroupFXIgnoreVolume()},
                          {true, false, Manager().GetChannelGroupNoFXUseVolume()},
                          {true, true, Manager().GetChannelGroupNoFXIgnoreVolume()}};
    AudioSource& source = MakeSource("Flags");
    source.SetupGroups();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.bypassListenerEffects << " " << c.ignoreListenerVolume);
        // One source goes through all the cases, so each case starts from the wiring the last one
        // left. Between the second and the third both flags flip, and the parent is checked only
        // after both setters have run.
        source.SetBypassListenerEffects(c.bypassListenerEffects);
        source.SetIgnoreListenerVolume(c.ignoreListenerVolume);
        EXPECT_EQ(ParentOf(source.GetWetGroup()), c.expected);
        // The output parent concerns the wet group alone; the dry group stays beneath it in all
        // four cases.
        EXPECT_EQ(ParentOf(source.GetDryGroup()), source.GetWetGroup());
    }
}

TEST_F(AudioSourceGroupsTest, AnOutputGroupWhoseMixerYieldsNoGroupPlaysIntoTheManagersGroup)
{
    // The source is given the group's instance ID and not a pointer, so the group is produced as a
    // registered object. The test owns both objects and deletes them itself at the end.
    auto* group = static_cast<AudioMixerGroup*>(ProduceObject(
        AudioMixerGroup::GetStaticTypeRecord(), AudioMixerGroup::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    auto* mixer = static_cast<AudioMixer*>(
        ProduceObject(AudioMixer::GetStaticTypeRecord(), AudioMixer::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    ASSERT_NE(group, nullptr);
    ASSERT_NE(mixer, nullptr);
    AudioSource& source = MakeSource("Mixed");
    source.SetOutputAudioMixerGroup(group->GetInstanceID());
    // A group without a mixer, then one whose mixer has no data to make a runtime from.
    source.SetupGroups();
    EXPECT_EQ(ParentOf(source.GetWetGroup()), Manager().GetChannelGroupFXUseVolume());
    group->SetAudioMixer(mixer);
    // Changing the volume flag gives the second fallback another expected parent, FXIgnoreVolume
    // in place of FXUseVolume, so a result left over from the first check can't pass for the
    // second.
    source.SetIgnoreListenerVolume(true);
    {
        test::LogCapture log;
        source.SetupGroups();
    }
    // The mixer is still reported as the source's output although the wet group hangs under the
    // manager's group: which mixer is assigned and where the sound goes are separate answers.
    EXPECT_EQ(source.GetOutputMixer(), mixer);
    EXPECT_EQ(ParentOf(source.GetWetGroup()), Manager().GetChannelGroupFXIgnoreVolume());
    // An ID of 0 means no output group. It is set before the deletes, so the source doesn't keep
    // the ID of a group that is gone.
    source.SetOutputAudioMixerGroup(0);
    EXPECT_EQ(source.GetOutputMixer(), nullptr);
    Object::Delete(group);
    Object::Delete(mixer);
}

TEST_F(AudioSourceGroupsTest, AnOutputGroupOfAMixerTakesTheGroupsUnderItsChannelGroup)
{
    // The index AddGroup returns for "Music" ties the test together: GroupGUID(music) gives the ID
    // stored in the group object and the ID used to look up the mixer's channel group, so both
    // must come from the same index.
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0);
    auto* mixer = static_cast<AudioMixer*>(
        ProduceObject(AudioMixer::GetStaticTypeRecord(), AudioMixer::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    auto* group = static_cast<AudioMixerGroup*>(ProduceObject(
        AudioMixerGroup::GetStaticTypeRecord(), AudioMixerGroup::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The data is built in the mixer's own blob allocator and set before the source is pointed at
    // the group. A mixer without data yields no group, and the source would fall back to the
    // manager's.
    mixer->SetConstant(builder.Build(mixer->GetBlobAllocator()));
    group->SetAudioMixer(mixer);
    group->SetGroupID(MixerConstantBuilder::GroupGUID(music));
    AudioSource& source = MakeSource("Music");
    source.SetupGroups();
    source.SetOutputAudioMixerGroup(group->GetInstanceID());
    // Setting up wakes the mixer; its group's channel group takes the wet group.
    FMOD::ChannelGroup* target = mixer->GetGroupChannelGroup(MixerConstantBuilder::GroupGUID(music));
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(ParentOf(source.GetWetGroup()), target);
    EXPECT_EQ(ParentOf(source.GetDryGroup()), source.GetWetGroup());
    // The bypass takes the dry group to the mixer's channel group, not to the manager's: it skips
    // the source's own wet group, but the sound still passes through "Music".
    source.SetBypassEffects(true);
    EXPECT_EQ(ParentOf(source.GetDryGroup()), target);
    // Without the group the manager's group takes them back.
    source.SetOutputAudioMixerGroup(0);
    EXPECT_EQ(ParentOf(source.GetWetGroup()), Manager().GetChannelGroupFXUseVolume());
    source.Stop(true);
    Object::Delete(group);
    Object::Delete(mixer);
}

TEST_F(AudioSourceGroupsTest, UnchangedGroupAndVolumeFlagRewireNothingButTheBypassSettersAlwaysDo)
{
    AudioSource& source = MakeSource("Rewired");
    source.SetupGroups();
    // The engine's master group serves as a parent the source would not choose here. A wet group
    // found under it has not been touched since displace; one found under FXUseVolume has been
    // rewired.
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
    // Moved away behind the source's back, so a re-wiring shows.
    auto displace = [&] { ASSERT_EQ(master->addGroup(source.GetWetGroup()), FMOD_OK); };
    displace();
    // Both calls pass the value the source already holds, no group and false, so they must leave
    // the displaced wet group where it is.
    source.SetOutputAudioMixerGroup(0);
    source.SetIgnoreListenerVolume(false);
    EXPECT_EQ(ParentOf(source.GetWetGroup()), master);
    using Setter = void (AudioSource::*)(bool);
    // These setters also get the value already held, yet each must rewire. The group is displaced
    // anew in each round because the setter before has put it back.
    for (Setter setter : {&AudioSource::SetBypassEffects, &AudioSource::SetBypassListenerEffects, &AudioSource::SetBypassReverbZones})
    {
        displace();
        (source.*setter)(false);
        EXPECT_EQ(ParentOf(source.GetWetGroup()), Manager().GetChannelGroupFXUseVolume());
    }
}

TEST_F(AudioSourceGroupsTest, FilterUnitsGoOnTheWetGroupInComponentOrder)
{
    GameObject& gameObject = MakeObject("Filtered");
    AudioSource& source = Add<AudioSource>(gameObject);
    // Play on awake is off so that activating the object starts nothing; the groups come from
    // SetupGroups alone.
    source.SetPlayOnAwake(false);
    AudioEchoFilter& echo = Add<AudioEchoFilter>(gameObject);
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(gameObject);
    gameObject.SetActive(true);
    source.SetupGroups();
    // The units are asked for in the opposite order to the one expected, so the result shows the
    // engine's order and not that of the question.
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), {lowPass.GetDSP(), echo.GetDSP()}), (std::vector<FMOD::DSP*>{echo.GetDSP(), lowPass.GetDSP()}));
    EXPECT_TRUE(UnitsOf(source.GetDryGroup(), {lowPass.GetDSP(), echo.GetDSP()}).empty());
    // A filter added later joins at its place in the list ("OnDidAddComponent").
    AudioDistortionFilter& distortion = Add<AudioDistortionFilter>(gameObject);
    // The same vector is both the set of units to look for and the order expected: distortion was
    // added last, so it comes last.
    const std::vector<FMOD::DSP*> all = {echo.GetDSP(), lowPass.GetDSP(), distortion.GetDSP()};
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), all), all);
    // The transform, the source, then the filters: the echo and the low-pass change places.
    gameObject.SwapComponents(2, 3);
    // The chain is placed again from the new component order. Distortion, at index 4, is outside
    // the swap and keeps the last place.
    source.ApplyEffectChain();
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), all), (std::vector<FMOD::DSP*>{lowPass.GetDSP(), echo.GetDSP(), distortion.GetDSP()}));

    // With the effects bypassed the built-in units stop running.
    bool active = false;
    // The unit is checked as running first, so that the false after the bypass is a change and not
    // the state it had all along.
    ASSERT_EQ(echo.GetDSP()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
    source.SetBypassEffects(true);
    ASSERT_EQ(echo.GetDSP()->getActive(&active), FMOD_OK);
    EXPECT_FALSE(active);
    source.SetBypassEffects(false);
    ASSERT_EQ(echo.GetDSP()->getActive(&active), FMOD_OK);
    EXPECT_TRUE(active);
}

TEST_F(AudioSourceGroupsTest, ASourceNeverPlayedAnswersSilenceForItsOutput)
{
    AudioSource& source = MakeSource("Quiet");
    // The buffer is filled with 7 so that the zeros must have been written by the call. A call
    // that returned early without touching it would leave the sevens and fail.
    std::vector<float> samples(64, 7.0f);
    source.GetOutputData(samples.data(), static_cast<int32_t>(samples.size()), 0);
    EXPECT_EQ(samples, std::vector<float>(64, 0.0f));
    // Filled again, because the call before has left zeros that would hide a spectrum call that
    // writes nothing.
    samples.assign(64, 7.0f);
    source.GetSpectrumData(samples.data(), static_cast<int32_t>(samples.size()), 0, FMOD_DSP_FFT_WINDOW_HANNING);
    EXPECT_EQ(samples, std::vector<float>(64, 0.0f));
}

// Each test runs with the test plug-in's spatializer selected by name in the manager's settings.
// Those settings are shared beyond the test, so the former name is kept in m_Previous and put
// back.
class AudioSourceSpatializerTest : public AudioSourceGroupsTest
{
protected:
    void SetUp() override
    {
        // The plug-ins load before the base set-up. A failed load ends SetUp here, and gtest then
        // skips the test body.
        ASSERT_TRUE(test::LoadTestAudioPlugins().loaded);
        AudioSourceGroupsTest::SetUp();
        m_Previous = Manager().GetSettings().spatializerPlugin;
        Manager().GetSettings().spatializerPlugin = "Test Spatial";
    }
    void TearDown() override
    {
        // The base is torn down first, while the name the test ran with is still selected; the
        // former name returns last.
        AudioSourceGroupsTest::TearDown();
        Manager().GetSettings().spatializerPlugin = m_Previous;
    }
    String m_Previous;
};

TEST_F(AudioSourceSpatializerTest, TheSpatializerRunsOnTheDryGroupOrAfterTheFilters)
{
    GameObject& gameObject = MakeObject("Spatial");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(gameObject);
    gameObject.SetActive(true);
    source.SetupGroups();
    // Selecting a plug-in in the settings is not enough: the source has no unit until it is asked
    // to spatialize.
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    // Taken just before the switch, so the check below proves that turning the spatializer on
    // raises the chain's version by exactly one.
    const int32_t version = source.GetParameterCache().effectChainVersion;
    source.SetSpatialize(true);
    FMOD::DSP* spatializer = source.GetSpatializerDSP();
    ASSERT_NE(spatializer, nullptr);
    EXPECT_EQ(source.GetParameterCache().effectChainVersion, version + 1);
    // Listed in the order expected once the spatializer runs after the effects, so the vector can
    // also serve as the expected result there.
    const std::vector<FMOD::DSP*> units = {lowPass.GetDSP(), spatializer};
    EXPECT_EQ(UnitsOf(source.GetDryGroup(), units), std::vector<FMOD::DSP*>{spatializer});
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), units), std::vector<FMOD::DSP*>{lowPass.GetDSP()});

    source.SetSpatializePostEffects(true);
    EXPECT_TRUE(UnitsOf(source.GetDryGroup(), units).empty());
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), units), units);
    // The bypass overrides the post-effects setting. The wet group no longer carries the sound, so
    // the spatializer goes back to the dry group, while the low-pass stays on the wet one.
    source.SetBypassEffects(true);
    EXPECT_EQ(UnitsOf(source.GetDryGroup(), units), std::vector<FMOD::DSP*>{spatializer});
    EXPECT_EQ(UnitsOf(source.GetWetGroup(), units), std::vector<FMOD::DSP*>{lowPass.GetDSP()});

    // Off again: the unit goes.
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
}

TEST_F(AudioSourceSpatializerTest, ASpatializerThatIsNotRegisteredIsNamedInAWarning)
{
    // Replaces the name SetUp selected. TearDown restores m_Previous, so this name does not
    // outlive the test.
    Manager().GetSettings().spatializerPlugin = "Missing Spatial";
    AudioSource& source = MakeSource("Unspatial");
    test::LogCapture log;
    source.SetSpatialize(true);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    EXPECT_TRUE(log.ContainsFor("An audio spatializer is specified in the audio project settings, but the associated plugin was not found",
                                source.GetInstanceID()))
        << testing::PrintToString(log.Messages());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
