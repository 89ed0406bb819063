// The mixer asset on the pull output: output routing into other mixers (circular routes refused,
// a group its mixer does not hold routed to the device), unloading the mixers that feed a
// destroyed one, mute and solo over a group tree, exposed parameters, snapshots and their
// transitions (values from NumPy's evaluation of the transition formulas), the suspend threshold
// (the fast power's polynomials evaluated in Python), recording sinks, and silence with audio
// disabled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Audio/Tests/MixerAssetSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::MixerAsset;
using test::MixerConstantBuilder;

// The order of the calls fixes the indexes: "Master" becomes group 0, and "Music" becomes group 1
// because it names 0 as its parent. The tests reach groups through these numbers, as in Group(1),
// GroupAt(0) and GroupGUID(0), so a group added in between would shift them.
MixerConstantBuilder MasterAndMusic()
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    builder.AddGroup("Music", 0);
    return builder;
}

// A null group and a failed FMOD call both give null, so a mixer without a runtime shows up as a
// failed comparison with a live group and not as a crash in the test.
FMOD::ChannelGroup* ParentOf(FMOD::ChannelGroup* group)
{
    FMOD::ChannelGroup* parent = nullptr;
    if (group == nullptr || group->getParentGroup(&parent) != FMOD_OK)
        return nullptr;
    return parent;
}

// The group is looked up again at each use and not kept, because several tests drop a mixer's
// runtime and have it built again between two checks.
FMOD::ChannelGroup* MasterOf(AudioMixer& mixer) { return mixer.GetGroupChannelGroup(MixerConstantBuilder::GroupGUID(0)); }

// GoogleTest makes a new fixture object for each test, so each starts with its own PulledAudio.
// Mixers that are locals of a test body are destroyed before this member, while the sound system
// is still there.
class AudioMixerAsset : public testing::Test
{
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // sound system that did not start.
    void SetUp() override { ASSERT_TRUE(audio.started); }
    // The group that a mixer's master hangs under when the mixer has no usable output. Tests
    // compare it with ParentOf(MasterOf(...)) to tell a device route from a route into another
    // mixer.
    FMOD::ChannelGroup* Device() const { return GetAudioManager().GetChannelGroupFXUseVolume(); }

    test::PulledAudio audio;
};

TEST_F(AudioMixerAsset, OutputRoutingRefusesCirclesAndSendsABadOutputToTheDevice)
{
    MixerAsset a("A", MasterAndMusic());
    MixerAsset b("B", MasterAndMusic());
    test::LogCapture log;
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), Device());

    // The shortest circle: A routed into a group of its own. The refusal leaves the output null.
    a.mixer->SetOutputAudioMixerGroup(a.Group(1));
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: A, creates curcular routing."));
    EXPECT_EQ(a.mixer->GetOutputAudioMixerGroup(), nullptr);

    a.mixer->SetOutputAudioMixerGroup(b.Group(1));
    EXPECT_EQ(a.mixer->GetOutputAudioMixerGroup(), b.Group(1));
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), b.Group(1)->GetChannelGroup());

    // A already feeds B, so this would close a ring of two mixers. The refused call leaves B as it
    // was, with no output and its master under the device.
    b.mixer->SetOutputAudioMixerGroup(a.Group(0));
    EXPECT_TRUE(log.Contains("Cannot set Output Mixer for AudioMixer: B, creates curcular routing."));
    EXPECT_EQ(b.mixer->GetOutputAudioMixerGroup(), nullptr);
    EXPECT_EQ(ParentOf(MasterOf(*b.mixer)), Device());

    // The same group again changes nothing and says nothing.
    const size_t said = log.Records().size();
    a.mixer->SetOutputAudioMixerGroup(b.Group(1));
    EXPECT_EQ(log.Records().size(), said);

    // A group the other mixer does not hold: an error, and the device.
    AudioMixerGroup* stray = test::ProduceAudioObject<AudioMixerGroup>();
    // The stray group names B as its mixer, but its GUID is not one of the two B holds. The route
    // makes no circle, so it gets past that check and fails later, when B has no channel group for
    // the GUID.
    stray->SetAudioMixer(b.mixer);
    stray->SetGroupID(GUID(9, 9, 9, 9));
    a.mixer->SetOutputAudioMixerGroup(stray);
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: A, routing directly to device output."));
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), Device());
    // The output is cleared before the stray group is deleted, so that A does not go on referring
    // to a destroyed object.
    a.mixer->SetOutputAudioMixerGroup(nullptr);
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), Device());
    Object::Delete(stray);
}

TEST_F(AudioMixerAsset, WakingAMixerWakesEveryMixerDownItsOutputChain)
{
    MixerAsset a("A", MasterAndMusic());
    MixerAsset b("B", MasterAndMusic());
    MixerAsset c("C", MasterAndMusic());
    // The chain is A into B's Music, then B into C's Master, so C is reached from A in two steps.
    a.mixer->SetOutputAudioMixerGroup(b.Group(1));
    b.mixer->SetOutputAudioMixerGroup(c.Group(0));
    // All three runtimes are dropped first, so a runtime found after the wake must come from the
    // one call on A.
    a.mixer->UnloadRuntime();
    b.mixer->UnloadRuntime();
    c.mixer->UnloadRuntime();
    a.mixer->WakeOutputChain();
    EXPECT_NE(a.mixer->GetRuntime(), nullptr);
    EXPECT_NE(b.mixer->GetRuntime(), nullptr);
    EXPECT_NE(c.mixer->GetRuntime(), nullptr);
    // A built runtime is not enough: the last mixer of the chain must also be out of suspension,
    // or the sound of A and B would end there.
    EXPECT_FALSE(IsAudioMixerSuspended(*c.mixer->GetRuntime()));
    // The chain is whole again: A under B's music, B under C's master.
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), b.Group(1)->GetChannelGroup());
    EXPECT_EQ(ParentOf(MasterOf(*b.mixer)), c.Group(0)->GetChannelGroup());
}

TEST_F(AudioMixerAsset, DestroyingAMixerUnloadsEveryMixerRoutedIntoIt)
{
    // B is held by pointer so that it can be destroyed in the middle of the test while the mixers
    // routed into it live on.
    auto b = std::make_unique<MixerAsset>("B", MasterAndMusic());
    MixerConstantBuilder withExposed = MasterAndMusic();
    // The name is exposed so that the SetFloat at the end fails for want of a constant and not
    // because the name is unknown, which logs a different message.
    withExposed.AddExposed("Volume", withExposed.GroupAt(0).volumeIndex);
    MixerAsset a("A", withExposed);
    MixerAsset c("C", MasterAndMusic());
    MixerAsset apart("Apart", MasterAndMusic());
    a.mixer->SetOutputAudioMixerGroup(b->Group(1));
    // C reaches B through A alone, so its unloading shows that the walk follows indirect routes
    // too.
    c.mixer->SetOutputAudioMixerGroup(a.Group(0));
    // The control: a mixer with a runtime but no route into B, which must keep that runtime.
    ASSERT_TRUE(apart.mixer->EnsureRuntime());
    b.reset();
    for (AudioMixer* fed : {a.mixer, c.mixer})
    {
        // The constant goes along with the runtime here. A shutdown of the sound system, by
        // contrast, takes the runtime and keeps the constant.
        EXPECT_EQ(fed->GetConstant(), nullptr) << fed->GetName();
        EXPECT_EQ(fed->GetRuntime(), nullptr) << fed->GetName();
    }
    EXPECT_NE(apart.mixer->GetRuntime(), nullptr);
    test::LogCapture log;
    EXPECT_FALSE(a.mixer->SetFloat("Volume", -3.0f));
    EXPECT_TRUE(log.Contains("Mixer is not initialized"));
}

TEST_F(AudioMixerAsset, MuteAndSoloSilenceGroupsByTheirAncestors)
{
    // Master > Music > Drums, Master > Voice.
    enum
    {
        // The values double as group indexes, so they must follow the order of the AddGroup calls
        // below. The silenced lists are read by the same index.
        kMaster,
        kMusic,
        kDrums,
        kVoice
    };
    struct Case
    {
        const char* label;
        std::vector<uint32_t> muted;
        std::vector<uint32_t> soloed;
        std::vector<bool> silenced;
    };
    // A flag speaks for sources played straight into that group. Soloing Drums therefore flags
    // Master and Music, its own ancestors, as well as Voice, while Drums stays audible: {true,
    // true, false, true}. Once a solo exists mutes are ignored, so Drums, muted under a soloed
    // Music, is still heard.
    const Case cases[] = {
        {"nothing", {}, {}, {false, false, false, false}},
        {"a muted parent silences its child", {kMusic}, {}, {false, true, true, false}},
        {"a muted master silences everything", {kMaster}, {}, {true, true, true, true}},
        {"a solo silences what is neither it nor below it", {}, {kDrums}, {true, true, false, true}},
        {"a soloed parent keeps its children", {}, {kMusic}, {true, false, false, true}},
        {"with a solo, mutes count for nothing", {kDrums}, {kMusic}, {true, false, false, true}},
        {"two solos", {}, {kDrums, kVoice}, {true, true, false, false}},
        {"a soloed master keeps everything", {kVoice}, {kMaster}, {false, false, false, false}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        MixerConstantBuilder builder;
        builder.AddGroup("Master");
        builder.AddGroup("Music", kMaster);
        builder.AddGroup("Drums", kMusic);
        builder.AddGroup("Voice", kMaster);
        // Mute and solo are written before the asset is made, so the flags checked below come from
        // building the runtime, with no call to ApplyMuteSolo.
        for (uint32_t g : c.muted)
            builder.GroupAt(g).mute = true;
        for (uint32_t g : c.soloed)
            builder.GroupAt(g).solo = true;
        MixerAsset asset("Tree", builder);
        ASSERT_TRUE(asset.mixer->EnsureRuntime());
        AudioMixerMemory& runtime = *asset.mixer->GetRuntime();
        for (uint32_t g = 0; g < 4; ++g)
        {
            EXPECT_EQ(runtime.groupMutedFlags[g] != 0, c.silenced[g]) << g;
            // A source routed into a silenced group plays into the mute group.
            EXPECT_EQ(asset.Group(g)->GetChannelGroup() == runtime.muteGroup, c.silenced[g]) << g;
        }
    }
}

TEST_F(AudioMixerAsset, ExposedParametersOverrideTheSnapshotUntilCleared)
{
    MixerConstantBuilder builder = MasterAndMusic();
    // One index names the same value slot everywhere: in the snapshot's values, behind the exposed
    // name and in the runtime's current values.
    const uint32_t volume = builder.GroupAt(0).volumeIndex;
    builder.SetValue(0, volume, -10.0f);
    builder.AddExposed("MasterVolume", volume);
    const uint32_t silent = builder.AddParameter(-std::numeric_limits<float>::infinity());
    builder.AddExposed("Silent", silent);
    MixerAsset asset("Exposed", builder);
    AudioMixer& mixer = *asset.mixer;
    test::LogCapture log;
    // A start value that no step produces, so the check on -10 shows that GetFloat really wrote
    // its answer.
    float value = 99.0f;
    EXPECT_TRUE(mixer.GetFloat("MasterVolume", &value));
    EXPECT_EQ(value, -10.0f);
    EXPECT_TRUE(mixer.SetFloat("MasterVolume", -3.0f));
    EXPECT_TRUE(mixer.GetFloat("MasterVolume", &value));
    EXPECT_EQ(value, -3.0f);
    // GetFloat already reports the override before any update, while the runtime's own value is
    // checked after one. An update of zero seconds is enough to carry the override there.
    mixer.Update(0.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*mixer.GetRuntime(), volume), -3.0f);
    // Clearing drops the override, and after the next update the slot is back at the snapshot's
    // -10.
    EXPECT_TRUE(mixer.ClearFloat("MasterVolume"));
    mixer.Update(0.0f);
    EXPECT_TRUE(mixer.GetFloat("MasterVolume", &value));
    EXPECT_EQ(value, -10.0f);
    // A value below the lowest finite float is no answer.
    value = 5.0f;
    EXPECT_FALSE(mixer.GetFloat("Silent", &value));
    EXPECT_EQ(value, 5.0f);
    // The refused read of "Silent" logs nothing, since the name exists. The warnings counted below
    // are thus those of the unknown name.
    EXPECT_TRUE(log.Records().empty());

    // Operation 0 sets, 1 clears and 2 reads. Each must fail and log one warning, which gives the
    // three records expected below.
    for (int op = 0; op < 3; ++op)
    {
        const bool answered = op == 0 ? mixer.SetFloat("Nope", 1.0f) : op == 1 ? mixer.ClearFloat("Nope") : mixer.GetFloat("Nope", &value);
        EXPECT_FALSE(answered) << op;
    }
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 3u);
    for (const test::CapturedRecord& record : records)
    {
        EXPECT_EQ(record.message, "Exposed name does not exist: Nope");
        EXPECT_EQ(record.instanceID, mixer.GetInstanceID());
        // The mode is a set of bits, so the warning bit is masked out and not compared with the
        // whole value.
        EXPECT_NE(record.mode & kLogModeWarning, 0);
    }
}

TEST_F(AudioMixerAsset, SnapshotsMoveByNameAndAnUnknownOneMovesToTheFirst)
{
    MixerConstantBuilder builder = MasterAndMusic();
    const uint32_t volume = builder.GroupAt(0).volumeIndex;
    const uint32_t quiet = builder.AddSnapshot("Quiet");
    const uint32_t loud = builder.AddSnapshot("Loud");
    // Snapshot 0 keeps the volume at 0, so the three snapshots give 0, -40 and 6 for the same
    // slot, and the value alone tells where a move has gone.
    builder.SetValue(quiet, volume, -40.0f);
    builder.SetValue(loud, volume, 6.0f);
    builder.AddExposed("MasterVolume", volume);
    MixerAsset asset("Snaps", builder);
    AudioMixer& mixer = *asset.mixer;
    AudioMixerSnapshot* quietObject = mixer.FindSnapshot("Quiet");
    AudioMixerSnapshot* loudObject = mixer.FindSnapshot("Loud");
    ASSERT_EQ(quietObject, asset.snapshots[quiet]);
    // Names are matched with their case.
    EXPECT_EQ(mixer.FindSnapshot("quiet"), nullptr);
    ASSERT_TRUE(mixer.EnsureRuntime());
    auto current = [&] { return GetAudioMixerParameterValue(*mixer.GetRuntime(), volume); };

    // A linear move from 0 to -40 in one second: half a second in, the value is -40 * 0.5 = -20.
    quietObject->TransitionTo(1.0f);
    mixer.Update(0.5f);
    EXPECT_FLOAT_EQ(current(), -20.0f);
    // Again to the snapshot already targeted: only the time changes, the move goes on.
    mixer.TransitionToSnapshot(quietObject, 0.25f);
    // Half of the move was done, and 0.125 of the new 0.25 seconds adds the other half, which ends
    // it at -40. A move started afresh from -20 would stand at -30 here.
    mixer.Update(0.125f);
    EXPECT_FLOAT_EQ(current(), -40.0f);

    // A snapshot the constant does not hold: an error, and snapshot 0.
    AudioMixerSnapshot* ghost = test::ProduceAudioObject<AudioMixerSnapshot>();
    ghost->SetName("Ghost");
    {
        test::LogCapture log;
        mixer.TransitionToSnapshot(ghost, 0.0f);
        EXPECT_TRUE(log.Contains("Snapshot name does not exist: Ghost"));
    }
    // A transition of zero seconds still takes an update to show, and an update of zero seconds
    // will do.
    mixer.Update(0.0f);
    EXPECT_EQ(current(), 0.0f);

    // Weighted: 0.25 and 0.75; negative weights count as 0; all zero drives to 0.
    AudioMixerSnapshot* pair[] = {quietObject, loudObject};
    const float weights[] = {0.25f, 0.75f};
    mixer.TransitionToSnapshots(pair, weights, 2, 0.0f);
    mixer.Update(0.0f);
    // -40 * 0.25 + 6 * 0.75 = -10 + 4.5 = -5.5, the value from which the next move starts.
    EXPECT_FLOAT_EQ(current(), -40.0f * 0.25f + 6.0f * 0.75f);
    const float none[] = {0.0f, -1.0f};
    // The weights 0 and -1 both count as 0, so the target is 0: halfway through the second the
    // value is -2.75, and at its end 0.
    mixer.TransitionToSnapshots(pair, none, 2, 1.0f);
    mixer.Update(0.5f);
    EXPECT_FLOAT_EQ(current(), -5.5f * 0.5f);
    mixer.Update(0.5f);
    EXPECT_EQ(current(), 0.0f);
    // One unknown snapshot in the list: an error and no change.
    AudioMixerSnapshot* withGhost[] = {loudObject, ghost};
    {
        test::LogCapture log;
        // The list begins with a snapshot that exists, yet the unknown one cancels the whole call.
        // This differs from the single form above, which falls back to snapshot 0.
        mixer.TransitionToSnapshots(withGhost, weights, 2, 0.0f);
        EXPECT_TRUE(log.Contains("Snapshot name does not exist: Ghost"));
    }
    mixer.Update(0.0f);
    EXPECT_EQ(current(), 0.0f);
    Object::Delete(ghost);

    // Back to the start snapshot at once, overrides gone.
    EXPECT_TRUE(mixer.SetFloat("MasterVolume", -7.0f));
    loudObject->TransitionTo(0.0f);
    // No update follows: the reset must itself end the pending move to "Loud" (6) and drop the
    // override of -7 before the value is read.
    mixer.ResetToStartSnapshot();
    EXPECT_EQ(current(), 0.0f);
    float value = 1.0f;
    EXPECT_TRUE(mixer.GetFloat("MasterVolume", &value));
    EXPECT_EQ(value, 0.0f);
}

TEST_F(AudioMixerAsset, EachTransitionTypeShapesTheMoveAsItsFormula)
{
    // One value slot per type, each from 2 to 10; NumPy's values of the formulas at each t.
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 7};
    // Rows are the types, columns the times 0, 0.25, 0.5 and 1. At 0.25 the linear row gives 2 + 8
    // * 0.25 = 4, the squared one 2 + 8 * 0.0625 = 2.5 and the square root 2 + 8 * 0.5 = 6. The
    // next two rows jump at the start and at the end, and type 7 yields 0 throughout, even at time
    // 0.
    const float expected[7][4] = {
        {2.0f, 4.0f, 6.0f, 10.0f},  {2.0f, 3.25f, 6.0f, 10.0f}, {2.0f, 2.5f, 4.0f, 10.0f}, {2.0f, 6.0f, 7.656854249492381f, 10.0f},
        {2.0f, 10.0f, 10.0f, 10.0f}, {2.0f, 2.0f, 2.0f, 10.0f}, {0.0f, 0.0f, 0.0f, 0.0f},
    };
    MixerConstantBuilder builder = MasterAndMusic();
    const uint32_t target = builder.AddSnapshot("Target");
    std::vector<uint32_t> slots;
    for (uint32_t kind : kinds)
    {
        // The slot holds 2 in the start snapshot, and the next line gives it 10 in the target
        // alone.
        const uint32_t slot = builder.AddParameter(2.0f);
        builder.SetValue(target, slot, 10.0f);
        // The type is stored per slot, with the snapshot that is moved to, so a single transition
        // moves all seven slots, each in its own shape.
        builder.AddTransition(target, static_cast<AudioMixerTransitionKind>(kind), slot);
        slots.push_back(slot);
    }
    MixerAsset asset("Kinds", builder);
    AudioMixer& mixer = *asset.mixer;
    ASSERT_TRUE(mixer.EnsureRuntime());
    mixer.TransitionToSnapshot(asset.snapshots[target], 1.0f);
    // These are time steps, not times: added up they give 0, 0.25, 0.5 and 1, the columns of the
    // table.
    const float steps[] = {0.0f, 0.25f, 0.25f, 0.5f};
    for (int at = 0; at < 4; ++at)
    {
        mixer.Update(steps[at]);
        for (size_t k = 0; k < slots.size(); ++k)
            EXPECT_NEAR(GetAudioMixerParameterValue(*mixer.GetRuntime(), slots[k]), expected[k][at], 1e-5f)
                << "type " << kinds[k] << " at step " << at;
    }
}

TEST_F(AudioMixerAsset, TheSuspendThresholdIsTheFastPowerOfTheDecibels)
{
    MixerAsset asset("Suspend", MasterAndMusic(), false);
    AudioMixer& mixer = *asset.mixer;
    // The mantissa and power polynomials evaluated in Python, and the exact powers they approach.
    const struct
    {
        float decibels;
        // For -10 dB the exact power is 10^(-10 / 10) = 0.1, while the polynomials give 0.10047,
        // about 0.47 % too high. For -80 dB they come out about 0.25 % too low.
        double polynomial;
        double exact;
    } cases[] = {{-80.0f, 9.975135086395078e-09, 1e-8}, {-10.0f, 0.10047038625600947, 0.1}};
    for (const auto& c : cases)
    {
        mixer.SetSuspendThreshold(c.decibels);
        const double power = mixer.GetSuspendPowerThreshold();
        // The tight bound pins the approximation itself, so an exact power function would fail
        // here. The loose bound of 0.5 % on the next line checks that the approximation is still a
        // fair one.
        EXPECT_NEAR(power, c.polynomial, c.polynomial * 1e-5) << c.decibels;
        EXPECT_NEAR(power, c.exact, c.exact * 0.005) << c.decibels;
    }
    mixer.SetEnableSuspend(false);
    EXPECT_EQ(mixer.GetSuspendPowerThreshold(), 0.0f);
    // The last case left -10 dB and suspension has just been turned off, so both checks below see
    // a real change back to the defaults.
    mixer.Reset();
    EXPECT_EQ(mixer.GetSuspendThreshold(), -80.0f);
    EXPECT_TRUE(mixer.GetEnableSuspend());
}

// A unit playing one constant value on every channel.
FMOD_RESULT PlayConstant(FMOD_DSP_STATE* state, float*, float* out, uint32_t length, int32_t, int32_t outChannels)
{
    // The unit's user data is the address of a float, read again for each block, so that float
    // must outlive the unit.
    void* userData = nullptr;
    reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&userData);
    const float value = *static_cast<const float*>(userData);
    // The output is interleaved, so a block holds length times the channel count samples.
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(outChannels); ++i)
        out[i] = value;
    return FMOD_OK;
}

TEST_F(AudioMixerAsset, RecordingSinksCaptureWhatFitsAndGoWhenNotRenewed)
{
    MixerAsset asset("Sinks", MasterAndMusic());
    AudioMixer& mixer = *asset.mixer;
    AudioMixerGroup& music = *asset.Group(1);
    float level = 0.25f;
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &PlayConstant;
    description.userdata = &level;
    FMOD::DSP* generator = nullptr;
    ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    // The channel starts paused so that it sits in the Music group before its first sample is
    // rendered.
    ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(music.GetChannelGroup()), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    // The frame's update wakes the mixer, made silent and so suspended.
    mixer.Update(0.0f);

    EXPECT_FALSE(music.AddRecordingSink(nullptr, 16, false));
    // Eight samples beyond the capacity of 1000 act as a guard: any write past the end would
    // replace their -1.
    std::vector<float> buffer(1000 + 8, -1.0f);
    EXPECT_FALSE(music.AddRecordingSink(buffer.data(), -1, false));
    ASSERT_TRUE(music.AddRecordingSink(buffer.data(), 1000, false));
    // This call gives the sink added above its capture unit, so it has to come before the pull.
    mixer.ConnectRecordingSinks();
    ASSERT_EQ(mixer.GetRecordingSinks().size(), 1u);
    // Kept so that the renewal below can be shown to reuse this very unit.
    FMOD::DSP* capture = mixer.GetRecordingSinks()[0]->dsp;
    ASSERT_NE(capture, nullptr);
    std::vector<float> out = audio.Pull(1);
    EXPECT_EQ(mixer.GetRecordingSinks()[0]->written, 1000);
    // What fits of the first block, nothing past the capacity.
    for (size_t i = 0; i < 1000; ++i)
        ASSERT_EQ(buffer[i], 0.25f) << i;
    for (size_t i = 1000; i < buffer.size(); ++i)
        EXPECT_EQ(buffer[i], -1.0f) << i;
    // The index comes to 2 * block - 1, the last sample of the stereo block. The fader rises over
    // the first block, so the full level is looked for at its end.
    EXPECT_EQ(out[4 * test::kAudioTestBlock / 2 - 1], 0.25f);

    // Renewed and muted: the same unit records on while the group is silent.
    mixer.ClearRecordingSinkBuffers();
    // Wiping the buffer makes the 0.25 found at its end proof of a new recording and not a
    // leftover of the first.
    std::fill(buffer.begin(), buffer.end(), -1.0f);
    ASSERT_TRUE(music.AddRecordingSink(buffer.data(), 1000, true));
    mixer.ConnectRecordingSinks();
    ASSERT_EQ(mixer.GetRecordingSinks().size(), 1u);
    EXPECT_EQ(mixer.GetRecordingSinks()[0]->dsp, capture);
    out = audio.Pull(1);
    EXPECT_EQ(buffer[999], 0.25f);
    for (float sample : out)
        ASSERT_EQ(sample, 0.0f);

    // Not renewed before the next render: the sink and its unit go.
    mixer.ClearRecordingSinkBuffers();
    // The buffers were cleared and no sink was added since, so this call finds nothing to renew
    // and removes the sink.
    mixer.ConnectRecordingSinks();
    EXPECT_TRUE(mixer.GetRecordingSinks().empty());
    // The silence asked for by the muted sink goes with it. The last of two blocks is checked,
    // which leaves the level time to come back.
    out = audio.Pull(2);
    EXPECT_EQ(out.back(), 0.25f);
    // The channel is stopped before the unit it plays is released.
    channel->stop();
    generator->release();
}

TEST_F(AudioMixerAsset, WithAudioDisabledNothingAnswersAndOnlyConnectingSinksSpeaks)
{
    MixerConstantBuilder builder = MasterAndMusic();
    // The name is exposed, so the refusals below come from the disabled audio and not from an
    // unknown name.
    builder.AddExposed("MasterVolume", builder.GroupAt(0).volumeIndex);
    MixerAsset asset("Off", builder, false);
    AudioMixer& mixer = *asset.mixer;
    GetAudioManager().SetAudioDisabled(true);
    test::LogCapture log;
    float value = 3.0f;
    EXPECT_FALSE(mixer.EnsureRuntime());
    EXPECT_FALSE(mixer.SetFloat("MasterVolume", 1.0f));
    EXPECT_FALSE(mixer.ClearFloat("MasterVolume"));
    EXPECT_FALSE(mixer.GetFloat("MasterVolume", &value));
    EXPECT_EQ(mixer.GetGroupChannelGroup(MixerConstantBuilder::GroupGUID(1)), nullptr);
    mixer.TransitionToSnapshot(asset.snapshots[0], 1.0f);
    mixer.Update(0.1f);
    // With audio on, routing a mixer into its own group logs the circular routing error. Here the
    // call must leave the log empty.
    mixer.SetOutputAudioMixerGroup(asset.Group(1));
    mixer.WakeOutputChain();
    mixer.ApplyMuteSolo();
    mixer.ResetToStartSnapshot();
    dynamic_array<PPtr<AudioMixerGroup>> groups;
    // The empty text would match all groups of a working mixer, so an empty list shows that the
    // search did not run.
    mixer.FindMatchingGroups("", groups);
    EXPECT_TRUE(groups.empty());
    EXPECT_TRUE(log.Records().empty()) << testing::PrintToString(log.Messages());
    mixer.ConnectRecordingSinks();
    // The whole list is compared, so this one message is all that the calls of this test may log.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Mixer is not initialized"});
    EXPECT_EQ(mixer.GetRuntime(), nullptr);
    // The manager is reached through a global accessor, so the switch is set back before the test
    // ends.
    GetAudioManager().SetAudioDisabled(false);
}

TEST_F(AudioMixerAsset, MatchingGroupsAreFoundByPathDepthFirst)
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    builder.AddGroup("Music", 0);
    builder.AddGroup("Drums", 1);
    builder.AddGroup("Voice", 0);
    MixerAsset asset("Paths", builder);
    // The text is sought in a group's full path, with case. The path of Drums runs through Music,
    // so "Music" finds both 1 and 2, while "/Master/V" reaches into the start of the name Voice
    // and "music" finds nothing.
    const struct
    {
        const char* text;
        std::vector<uint32_t> groups;
    } cases[] = {{"", {0, 1, 2, 3}}, {"Music", {1, 2}}, {"/Master/V", {3}}, {"music", {}}, {"Drums", {2}}};
    for (const auto& c : cases)
    {
        dynamic_array<PPtr<AudioMixerGroup>> found;
        // The list starts out holding Master, so the cases that do not expect it show that the
        // search replaces the list and does not append to it.
        found.push_back(asset.Group(0));
        asset.mixer->FindMatchingGroups(c.text, found);
        std::vector<AudioMixerGroup*> got;
        for (const PPtr<AudioMixerGroup>& group : found)
            got.push_back(group.Get());
        std::vector<AudioMixerGroup*> expected;
        for (uint32_t g : c.groups)
            expected.push_back(asset.Group(g));
        EXPECT_EQ(got, expected) << c.text;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stored data can route two mixers into each other, which setting the output refuses: the walks
// end, and the engine's graph never holds the ring (each mixer of it goes to the device).
TEST_F(AudioMixerAsset, MixersThatLoadedDataRoutesInARingStillEndTheirWalks)
{
    MixerAsset a("A", MasterAndMusic());
    MixerAsset b("Bb", MasterAndMusic());
    a.mixer->SetOutputAudioMixerGroup(b.Group(1));
    // B's stored bytes with its output (the reference after the name, "Bb" and its padding)
    // naming A's master group.
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*b.mixer);
    const int32_t target = a.Group(0)->GetInstanceID();
    // Offset 8 belongs to this short name. A longer one that no longer fits its padding would move
    // the reference, and these four bytes would land on something else.
    std::memcpy(bytes.data() + 8, &target, 4);
    test::LogCapture log;
    // Reading the bytes sets the output without SetOutputAudioMixerGroup, so its refusal of
    // circles does not apply.
    test::ReadObjectBytes(bytes, *b.mixer);
    ASSERT_EQ(b.mixer->GetOutputAudioMixerGroup(), a.Group(0));
    // The check has to come to an end on a ring that already exists: from A to B and back to A.
    EXPECT_TRUE(b.mixer->CreatesCircularRouting(a.Group(0)));
    a.mixer->UnloadRuntime();
    // The wake starts at A, goes on to B and would come back to A, so the walk must notice a mixer
    // it has already visited.
    a.mixer->WakeOutputChain();
    ASSERT_NE(a.mixer->GetRuntime(), nullptr);
    ASSERT_NE(b.mixer->GetRuntime(), nullptr);
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: Bb, routing directly to device output."));
    EXPECT_TRUE(log.Contains("Invalid AudioMixerGroup output for mixer: A, routing directly to device output."));
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), Device());
    EXPECT_EQ(ParentOf(MasterOf(*b.mixer)), Device());
    // The frame goes on over both.
    audio.Frames(2);
    audio.Pull(1);
}

TEST_F(AudioMixerAsset, AStartSnapshotThatDoesNotResolveBecomesTheFirstSnapshot)
{
    MixerConstantBuilder builder = MasterAndMusic();
    builder.AddSnapshot("Second");
    MixerAsset asset("Start", builder, false);
    asset.mixer->SetStartSnapshot(asset.snapshots[1]);
    asset.mixer->CheckConsistency();
    EXPECT_EQ(asset.mixer->GetStartSnapshot(), asset.snapshots[1]);
    EXPECT_EQ(asset.mixer->GetStartSnapshotIndex(), 1);
    // A deleted object leaves a start reference that no longer resolves, which is what
    // CheckConsistency has to repair.
    AudioMixerSnapshot* gone = test::ProduceAudioObject<AudioMixerSnapshot>();
    asset.mixer->SetStartSnapshot(gone);
    Object::Delete(gone);
    asset.mixer->CheckConsistency();
    EXPECT_EQ(asset.mixer->GetStartSnapshot(), asset.snapshots[0]);
    // With no snapshot left there is no first one to fall back on: the start becomes null, and its
    // index still reads 0.
    asset.mixer->GetSnapshots().clear();
    AudioMixerSnapshot* goneAgain = test::ProduceAudioObject<AudioMixerSnapshot>();
    asset.mixer->SetStartSnapshot(goneAgain);
    Object::Delete(goneAgain);
    asset.mixer->CheckConsistency();
    EXPECT_EQ(asset.mixer->GetStartSnapshot(), nullptr);
    EXPECT_EQ(asset.mixer->GetStartSnapshotIndex(), 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A constant the runtime refuses is checked once; every frame after says the mixer is not
// initialized, and a new constant is checked again.
TEST_F(AudioMixerAsset, ARefusedConstantIsCheckedOnceUntilItChanges)
{
    MixerConstantBuilder broken = MasterAndMusic();
    // Music becomes its own parent, so the way up from it never reaches the master, and the
    // runtime refuses the tree.
    broken.GroupAt(1).parentConstantIndex = 1;
    MixerAsset asset("Broken", broken);
    test::LogCapture log;
    audio.Frames(3);
    std::vector<std::string> messages = log.Messages();
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [](const std::string& m) { return m.find("cannot be used") != std::string::npos; }), 1);
    // Three frames give this message three times, while the check of the constant above is
    // reported once.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), std::string("Mixer is not initialized")), 3);
    // The new constant is built in the mixer's own allocator. Setting it lifts the remembered
    // refusal, and the next frame builds the runtime.
    asset.mixer->SetConstant(MasterAndMusic().Build(asset.mixer->GetBlobAllocator()));
    audio.Frames(1);
    EXPECT_NE(asset.mixer->GetRuntime(), nullptr);
}

// The sound system's close takes every mixer's runtime and leaves the constant; the first frame
// after the restart builds the runtime again.
TEST_F(AudioMixerAsset, ARestartOfTheSoundSystemRebuildsTheRuntimeFromTheKeptConstant)
{
    MixerAsset a("A", MasterAndMusic());
    MixerAsset b("B", MasterAndMusic());
    a.mixer->SetOutputAudioMixerGroup(b.Group(1));
    ASSERT_NE(a.mixer->GetRuntime(), nullptr);
    GetAudioManager().ShutdownSoundSystem();
    EXPECT_EQ(a.mixer->GetRuntime(), nullptr);
    EXPECT_EQ(b.mixer->GetRuntime(), nullptr);
    EXPECT_NE(a.mixer->GetConstant(), nullptr);
    ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
    audio.Frames(1);
    ASSERT_NE(a.mixer->GetRuntime(), nullptr);
    ASSERT_NE(b.mixer->GetRuntime(), nullptr);
    // The output was not set again after the restart: the route into B's Music comes back from the
    // reference that A kept.
    EXPECT_EQ(ParentOf(MasterOf(*a.mixer)), b.Group(1)->GetChannelGroup());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
