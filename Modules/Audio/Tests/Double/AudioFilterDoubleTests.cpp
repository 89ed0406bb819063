// The built-in filters on the recording double: the unit type each makes, the parameters its
// push writes (index, value, order), the clamps of its consistency check, and the activation
// order (made bypassed while disabled, pushed, bypass off; disabling bypasses and never
// releases). The filters stand alone: the behaviour's list rule, which calls AddToManager and
// RemoveFromManager, is the game object's and is called here directly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/ReverbPresetTable.h"
#include "Modules/Audio/Tests/Double/RecordingSoundTest.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

// Each test drives one filter by hand and compares the text log that the double keeps, so the
// index, the value and the order of the engine calls are all checked as strings. The log is
// cleared between the steps of a test, which ties the calls seen afterwards to the step just run.
// Results queued under a call's name in scripted make the double refuse that call. Later tests
// check the stored fields, the low-pass curve and the reverb preset table, which need no unit.
class AudioFilterDouble : public RecordingSoundTest
{
protected:
    // The calls of the unit named, in order.
    static std::vector<std::string> UnitCalls(const std::string& unit)
    {
        // A unit appears in the log as the first argument, such as "setBypass(type5, 1)", so the
        // search is for "(type5". The creation reads "createDSPByType(5)" and does not match;
        // tests that care about it look at the whole log. The match is on the start of the name:
        // "type1" would also pick up type12 and type17.
        std::vector<std::string> calls;
        for (const std::string& call : Engine().calls)
            if (call.find("(" + unit) != std::string::npos)
                calls.push_back(call);
        return calls;
    }
};

// One row of the activation test: how to build the filter, the type number its creation must ask
// for, and the parameter writes expected. The number also gives the unit's name in the log, 12
// becoming "type12".
struct PushCase
{
    const char* name;
    std::function<std::unique_ptr<AudioFilter>()> make;
    int type;
    // The push of the defaults, in the order written.
    std::vector<std::string> parameters;
};

std::vector<PushCase> PushCases()
{
    // Takes ownership of a newly made filter after Reset has given it its defaults, so each case
    // pushes known values. The factories below capture this lambda by copy, because they are
    // called after this function has returned and a reference to it would dangle.
    auto made = [](auto* filter) {
        filter->Reset();
        return std::unique_ptr<AudioFilter>(filter);
    };
    // Gaps in the indices are part of what is checked. The low-pass writes index 1 and leaves the
    // cutoff at index 0 to its owner, the echo skips index 2, and the chorus stops at index 6.
    return {
        {"high-pass", [=] { return made(new AudioHighPassFilter(kMemAudio)); }, 5, {"setParameter(type5, 0, 5000)", "setParameter(type5, 1, 1)"}},
        {"low-pass", [=] { return made(new AudioLowPassFilter(kMemAudio)); }, 3, {"setParameter(type3, 1, 1)"}},
        {"echo",
         [=] { return made(new AudioEchoFilter(kMemAudio)); },
         6,
         {"setParameter(type6, 0, 500)", "setParameter(type6, 1, 0.5)", "setParameter(type6, 3, 1)", "setParameter(type6, 4, 1)"}},
        {"distortion", [=] { return made(new AudioDistortionFilter(kMemAudio)); }, 8, {"setParameter(type8, 0, 0.5)"}},
        {"chorus",
         [=] { return made(new AudioChorusFilter(kMemAudio)); },
         12,
         {"setParameter(type12, 0, 0.5)", "setParameter(type12, 1, 0.5)", "setParameter(type12, 2, 0.5)", "setParameter(type12, 3, 0.5)",
          "setParameter(type12, 4, 40)", "setParameter(type12, 5, 0.8)", "setParameter(type12, 6, 0.03)"}},
    };
}

TEST_F(AudioFilterDouble, ActivationMakesTheUnitPushesItsDefaultsInOrderThenLiftsTheBypass)
{
    for (const PushCase& c : PushCases())
    {
        SCOPED_TRACE(c.name);
        Engine().Clear();
        std::unique_ptr<AudioFilter> filter = c.make();
        filter->AddToManager();
        const std::string unit = "type" + std::to_string(c.type);
        // The filter is enabled, so its unit is made with the bypass already off. The second
        // bypass call comes from the activation itself and must follow the parameters, so the log
        // holds "setBypass(type5, 0)" twice for the high-pass, with the two parameter writes in
        // between.
        std::vector<std::string> expected = {"createDSPByType(" + std::to_string(c.type) + ")", "setBypass(" + unit + ", 0)"};
        expected.insert(expected.end(), c.parameters.begin(), c.parameters.end());
        expected.push_back("setBypass(" + unit + ", 0)");
        // The creation call does not carry the unit's name, so UnitCalls would miss it and it is
        // taken from the front of the log. An empty log gives an empty string here, since front()
        // on an empty vector is undefined; the comparison then fails with a readable difference.
        std::vector<std::string> seen = {Engine().calls.empty() ? std::string() : Engine().calls.front()};
        const std::vector<std::string> rest = UnitCalls(unit);
        seen.insert(seen.end(), rest.begin(), rest.end());
        EXPECT_EQ(seen, expected);
        // The cleanup must give the unit back exactly once and clear the pointer. The log was
        // cleared at the top of the loop, so the count belongs to this case alone.
        filter->CleanupBeforeDestroy();
        EXPECT_EQ(Engine().Count("DSP::release(" + unit + ")"), 1u);
        EXPECT_EQ(filter->GetDSP(), nullptr);
    }
}

TEST_F(AudioFilterDouble, AUnitAnOwnerAsksForWhileDisabledStartsBypassedAndDisablingNeverReleases)
{
    AudioHighPassFilter filter(kMemAudio);
    filter.Reset();
    // Disabled before the first request, because the enabled state at creation decides the bypass
    // the unit starts with: 1 here, 0 in the activation test.
    filter.SetEnabled(false);
    FMOD::DSP* unit = filter.GetOrCreateDSP();
    ASSERT_NE(unit, nullptr);
    // Made bypassed; the owner's request pushes nothing.
    EXPECT_EQ(UnitCalls("type5"), (std::vector<std::string>{"setBypass(type5, 1)"}));
    EXPECT_TRUE(DoubleUnitBypassed(unit));
    // A second request neither makes another unit nor touches the bypass.
    Engine().Clear();
    EXPECT_EQ(filter.GetOrCreateDSP(), unit);
    EXPECT_TRUE(Engine().calls.empty());

    // Enabling on an active object: the push, then the bypass off.
    filter.SetCutoffFrequency(250.0f);
    // Drops whatever the setter wrote, so the 250 expected below can come only from the
    // activation's push.
    Engine().Clear();
    // The behaviour's list rule runs the activation once the component is enabled.
    filter.SetEnabled(true);
    filter.AddToManager();
    EXPECT_EQ(UnitCalls("type5"),
              (std::vector<std::string>{"setParameter(type5, 0, 250)", "setParameter(type5, 1, 1)", "setBypass(type5, 0)"}));
    EXPECT_FALSE(DoubleUnitBypassed(unit));

    Engine().Clear();
    filter.SetEnabled(false);
    filter.RemoveFromManager();
    // The whole log is compared here, not just the unit's lines, so a release or a parameter write
    // on disabling would fail the test. The pointer stays the same, ready for the next activation.
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"setBypass(type5, 1)"}));
    EXPECT_EQ(filter.GetDSP(), unit);
    filter.ReleaseDSP();
}

TEST_F(AudioFilterDouble, TheSystemsCloseReleasesTheUnitFirstAndTheNextRequestMakesANewOne)
{
    AudioEchoFilter filter(kMemAudio);
    filter.Reset();
    ASSERT_NE(filter.GetOrCreateDSP(), nullptr);
    // Making the unit enters the filter in the manager's list of holders, and releasing it takes
    // the filter out again, as the count of 0 at the end shows. That list is what lets the manager
    // have units released before it closes the system.
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 1u);
    Engine().Clear();
    GetAudioManager().ResetSoundSystem();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    const std::vector<std::string> fromRelease = Engine().From("DSP::release(type6)");
    ASSERT_FALSE(fromRelease.empty());
    // From returns the log from the first matching call to the end, so a longer tail means an
    // earlier call. With release, close, init in the log, the tails are 3 and 2 long, and the
    // release came first.
    EXPECT_LT(Engine().From("close").size(), fromRelease.size());
    // Unlike the script filter, which gets a new unit during the restart, this one stays without a
    // unit until somebody asks.
    EXPECT_NE(filter.GetOrCreateDSP(), nullptr);
    filter.ReleaseDSP();
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 0u);
}

TEST_F(AudioFilterDouble, WithAudioDisabledNoUnitIsMadeAndSettersOnlyStore)
{
    // The setting is changed while the sound system is already running, so the filter has to look
    // at it on each request for a unit. The setter must still store its value with no unit to
    // write to.
    GetAudioManager().GetSettings().disableAudio = true;
    AudioEchoFilter filter(kMemAudio);
    filter.Reset();
    filter.AddToManager();
    EXPECT_EQ(filter.GetOrCreateDSP(), nullptr);
    filter.SetDelay(40);
    EXPECT_EQ(filter.GetDelay(), 40u);
    EXPECT_TRUE(Engine().calls.empty());
}

TEST_F(AudioFilterDouble, ARefusedUnitLeavesTheFilterWithoutOneAndNothingIsWritten)
{
    // One queued result refuses one creation. The request further down finds the queue empty and
    // succeeds, which shows that a refusal is not remembered by the filter.
    Engine().scripted["createDSPByType"].push_back(FMOD_ERR_MEMORY);
    AudioDistortionFilter filter(kMemAudio);
    filter.Reset();
    filter.AddToManager();
    EXPECT_EQ(filter.GetDSP(), nullptr);
    // The creation is the entire log: after a refusal neither the bypass nor a parameter may be
    // written, as there is no unit to receive it.
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"createDSPByType(8)"}));
    // The next owner's request tries again.
    EXPECT_NE(filter.GetOrCreateDSP(), nullptr);
    filter.ReleaseDSP();
}

TEST_F(AudioFilterDouble, ScriptSettersStoreThenPush)
{
    AudioChorusFilter filter(kMemAudio);
    filter.Reset();
    filter.GetOrCreateDSP();
    Engine().Clear();
    filter.SetRate(2.5f);
    const std::vector<std::string> calls = UnitCalls("type12");
    // Changing one field pushes all seven, indices 0 to 6 in order, so calls[5] is the write of
    // index 5, the rate.
    ASSERT_EQ(calls.size(), 7u);
    EXPECT_EQ(calls[5], "setParameter(type12, 5, 2.5)");
    EXPECT_EQ(Engine().Count("setParameter(type12, 7"), 0u);
    filter.ReleaseDSP();
}

TEST_F(AudioFilterDouble, LowPassUpdateWritesOnlyTheResonanceAndTheOwnerWritesTheCutoff)
{
    AudioLowPassFilter filter(kMemAudio);
    filter.Reset();
    filter.GetOrCreateDSP();
    Engine().Clear();
    filter.SetCutoffFrequency(1000.0f);
    filter.SetLowpassResonanceQ(4.0f);
    // Setting the cutoff leaves no write behind; the resonance setter writes index 1 and nothing
    // else. An owner that wants the cutoff on the unit must pass it through SetDSPCutoff, which
    // writes index 0.
    EXPECT_EQ(UnitCalls("type3"), (std::vector<std::string>{"setParameter(type3, 1, 4)"}));
    Engine().Clear();
    filter.SetDSPCutoff(filter.GetCutoffFrequency());
    EXPECT_EQ(UnitCalls("type3"), (std::vector<std::string>{"setParameter(type3, 0, 1000)"}));
    filter.ReleaseDSP();
}

struct ClampCase
{
    const char* name;
    float given;
    float expected;
};

TEST_F(AudioFilterDouble, ConsistencyClampsEachFieldToItsRangeAndKeepsNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // High-pass cutoff [10, 22000], resonance [1, 10].
    for (const ClampCase& c : {ClampCase{"below", 5.0f, 10.0f}, {"above", 30000.0f, 22000.0f}, {"inside", 440.0f, 440.0f}})
    {
        SCOPED_TRACE(c.name);
        AudioHighPassFilter filter(kMemAudio);
        filter.Reset();
        filter.SetCutoffFrequency(c.given);
        filter.SetHighpassResonanceQ(c.given);
        filter.CheckConsistency();
        EXPECT_EQ(filter.GetCutoffFrequency(), c.expected);
        // The same input goes to both fields but meets a different range: 5 gives a cutoff of 10
        // and a resonance of 5, while 440 gives 440 and 10.
        EXPECT_EQ(filter.GetHighpassResonanceQ(), std::fmin(std::fmax(c.given, 1.0f), 10.0f));
    }
    AudioChorusFilter chorus(kMemAudio);
    chorus.Reset();
    chorus.SetDelay(0.01f);
    // NaN has to pass through the clamp unchanged. Plain comparisons with the bounds are false for
    // NaN and leave it alone, whereas fmin and fmax would replace it with a bound. The check uses
    // isnan because NaN never compares equal to itself.
    chorus.SetRate(nan);
    chorus.SetDepth(2.0f);
    chorus.SetWetMix2(-1.0f);
    chorus.CheckConsistency();
    EXPECT_EQ(chorus.GetDelay(), 0.1f);
    EXPECT_TRUE(std::isnan(chorus.GetRate()));
    EXPECT_EQ(chorus.GetDepth(), 1.0f);
    EXPECT_EQ(chorus.GetWetMix2(), 0.0f);

    // Reset is left out on purpose of the case: the curve starts with no keys, and the consistency
    // check must add one. Its value 0.22727273 stands for 0.22727273 x 21990 + 10, about 5007.73
    // Hz.
    AudioLowPassFilter lowPass(kMemAudio);
    lowPass.SetLowpassResonanceQ(0.5f);
    EXPECT_EQ(lowPass.GetCutoffCurve().GetKeyCount(), 0);
    lowPass.CheckConsistency();
    EXPECT_EQ(lowPass.GetLowpassResonanceQ(), 1.0f);
    ASSERT_EQ(lowPass.GetCutoffCurve().GetKeyCount(), 1);
    EXPECT_EQ(lowPass.GetCutoffCurve().GetKey(0).value, 0.22727273f);
}

TEST_F(AudioFilterDouble, EchoDelayIsClampedAsASignedNumber)
{
    struct DelayCase
    {
        uint32_t given;
        uint32_t expected;
    };
    // The range is 10 to 5000, applied after reading the 32 bits as signed. 3000000000 becomes
    // 3000000000 - 4294967296 = -1294967296 and ends at 10; an unsigned clamp would give 5000.
    // 2147483647 is the largest positive value and ends at 5000.
    for (const DelayCase& c : {DelayCase{5001, 5000}, {9, 10}, {3000000000u, 10}, {2147483647u, 5000}, {700, 700}})
    {
        SCOPED_TRACE(c.given);
        AudioEchoFilter filter(kMemAudio);
        filter.Reset();
        filter.SetDelay(c.given);
        filter.CheckConsistency();
        EXPECT_EQ(filter.GetDelay(), c.expected);
    }
    AudioEchoFilter filter(kMemAudio);
    filter.Reset();
    filter.SetDecayRatio(std::numeric_limits<float>::quiet_NaN());
    filter.SetWetMix(1.5f);
    filter.CheckConsistency();
    EXPECT_TRUE(std::isnan(filter.GetDecayRatio()));
    EXPECT_EQ(filter.GetWetMix(), 1.0f);
}

TEST(AudioLowPassFilterCurve, ACutoffInHertzBecomesOneNormalisedKey)
{
    struct CutoffCase
    {
        float hz;
        float value;
        float back;
    };
    // (hz - 10) / 21990, clamped; back: value x 21990 + 10.
    for (const CutoffCase& c : {CutoffCase{10.0f, 0.0f, 10.0f}, {22000.0f, 1.0f, 22000.0f}, {30000.0f, 1.0f, 22000.0f}, {1.0f, 0.0f, 10.0f}})
    {
        SCOPED_TRACE(c.hz);
        AudioLowPassFilter filter(kMemAudio);
        filter.Reset();
        // The cutoff is stored as a curve key and not in hertz, so an input outside the range is
        // lost: 30000 is kept as 1 and reads back as 22000, and 1 is kept as 0 and reads back as
        // 10.
        filter.SetCutoffFrequency(c.hz);
        ASSERT_EQ(filter.GetCutoffCurve().GetKeyCount(), 1);
        EXPECT_EQ(filter.GetCutoffCurve().GetKey(0).time, 0.0f);
        EXPECT_EQ(filter.GetCutoffCurve().GetKey(0).value, c.value);
        EXPECT_EQ(filter.GetCutoffFrequency(), c.back);
    }
    AudioLowPassFilter defaults(kMemAudio);
    // No key yet: the default cutoff, without reading a key.
    EXPECT_NEAR(defaults.GetCutoffFrequency(), 5007.7273f, 1e-3f);
    defaults.Reset();
    EXPECT_NEAR(defaults.GetCutoffFrequency(), 0.22727273 * 21990.0 + 10.0, 1e-3);
}

TEST(AudioLowPassFilterCurve, ACustomCurveIsNormalisedByItsLastKeyTime)
{
    AnimationCurve curve(kMemAudio);
    Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(50.0f, 0.0f)};
    // The slope of the straight line between the two keys: (0 - 1) / 50 = -0.02.
    keys[0].outSlope = -0.02f;
    keys[1].inSlope = -0.02f;
    curve.Assign(keys, keys + 2);
    AudioLowPassFilter filter(kMemAudio);
    filter.Reset();
    filter.SetCustomCutoffCurve(curve);
    const AnimationCurve& stored = filter.GetCutoffCurve();
    ASSERT_EQ(stored.GetKeyCount(), 2);
    EXPECT_EQ(stored.GetKey(0).time, 0.0f);
    EXPECT_EQ(stored.GetKey(1).time, 1.0f);
    // Dividing the times by 50 squeezes the curve, so the slopes must be multiplied by 50 to keep
    // its shape: -0.02 x 50 = -1.
    EXPECT_FLOAT_EQ(stored.GetKey(0).outSlope, -1.0f);
    EXPECT_FLOAT_EQ(stored.GetKey(1).inSlope, -1.0f);
    EXPECT_FLOAT_EQ(filter.GetCutoffCurve().Evaluate(0.5f), 0.5f);

    // An equal curve changes nothing (the stored one would be normalised again otherwise).
    AnimationCurve same = stored;
    same.GetKey(1).time = 1.0f;
    filter.SetCustomCutoffCurve(same);
    EXPECT_EQ(filter.GetCutoffCurve().GetKey(1).time, 1.0f);

    // A last key at 0 or NaN has nothing to normalise by: the keys stay as given.
    for (float last : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        SCOPED_TRACE(last);
        // Dividing by a last time of 0 would make -4 infinite, and dividing by -2 would turn the
        // times -4 and -2 into 2 and 1, out of order. A negative last time is therefore left alone
        // as well.
        Keyframe odd[2] = {Keyframe(-4.0f, 0.5f), Keyframe(last, 0.25f)};
        odd[0].outSlope = 3.0f;
        curve.Assign(odd, odd + 2);
        filter.SetCustomCutoffCurve(curve);
        EXPECT_EQ(filter.GetCutoffCurve().GetKey(0).time, -4.0f);
        EXPECT_EQ(filter.GetCutoffCurve().GetKey(0).outSlope, 3.0f);
        EXPECT_TRUE(std::isfinite(filter.GetCutoffCurve().GetKey(0).value));
    }
}

TEST(AudioLowPassFilterCurve, TheCopyIsTheCallersAndHoldsTheKeys)
{
    AudioLowPassFilter filter(kMemAudio);
    filter.Reset();
    // 11005 Hz is the middle of the range: (11005 - 10) / 21990 = 0.5. Moving the filter to 10 Hz
    // afterwards turns its own key to 0, while the copy must keep 0.5.
    filter.SetCutoffFrequency(11005.0f);
    AnimationCurve* copy = filter.CopyCutoffCurve();
    ASSERT_EQ(copy->GetKeyCount(), 1);
    EXPECT_FLOAT_EQ(copy->GetKey(0).value, 0.5f);
    filter.SetCutoffFrequency(10.0f);
    EXPECT_FLOAT_EQ(copy->GetKey(0).value, 0.5f);
    // The caller owns the copy and frees it under the audio memory label.
    MORIX_DELETE(copy, kMemAudio);
}

// The fourteen values the reverb unit was given last, by index.
std::vector<std::string> ReverbPush(const std::vector<std::string>& calls)
{
    // The common prefix is cut off, so "setParameter(type17, 1, -500)" is kept as "1, -500)".
    std::vector<std::string> pushed;
    for (const std::string& call : calls)
        if (call.rfind("setParameter(type17, ", 0) == 0)
            pushed.push_back(call.substr(std::string("setParameter(type17, ").size()));
    // A log may hold several pushes, and the last fourteen writes are the newest. With fewer than
    // fourteen, everything found is returned, so the callers' size checks and comparisons fail
    // instead of reading past the end.
    return pushed.size() >= 14 ? std::vector<std::string>(pushed.end() - 14, pushed.end()) : pushed;
}

TEST_F(AudioFilterDouble, AReverbFilterPushesItsFourteenFieldsInMemoryOrder)
{
    AudioReverbFilter filter(kMemAudio);
    filter.Reset();
    filter.AddToManager();
    EXPECT_EQ(Engine().calls.front(), "createDSPByType(17)");
    // The defaults, p 0 to 13.
    EXPECT_EQ(ReverbPush(Engine().calls),
              (std::vector<std::string>{"0, 0)", "1, 0)", "2, 0)", "3, 1)", "4, 0.5)", "5, -10000)", "6, 0)", "7, 0)", "8, 0.04)", "9, 100)",
                                        "10, 100)", "11, 5000)", "12, 0)", "13, 250)"}));
    // A user reverb (27, and any preset below 0) pushes the fields as they stand.
    for (int32_t preset : {27, -1, 40})
    {
        SCOPED_TRACE(preset);
        // None of the three numbers has a row in the preset table, so nothing overwrites the
        // fields set next. The number 40 shows that values above 27 are treated the same way.
        filter.SetReverbPreset(preset);
        filter.SetRoom(-500.0f);
        filter.SetReflectionsDelay(-1.0f);
        filter.SetLFReference(5000.0f);
        filter.CheckConsistency();
        // Cleared after the consistency check, so the fourteen writes come from Update. They also
        // show that the check lets a reflections delay of -1 and a low-frequency reference of 5000
        // stand.
        Engine().Clear();
        filter.Update();
        const std::vector<std::string> pushed = ReverbPush(Engine().calls);
        ASSERT_EQ(pushed.size(), 14u);
        EXPECT_EQ(pushed[1], "1, -500)");
        EXPECT_EQ(pushed[6], "6, -1)");
        EXPECT_EQ(pushed[13], "13, 5000)");
    }
    filter.ReleaseDSP();
}

TEST_F(AudioFilterDouble, APresetOverwritesEveryFieldButTheDryLevelAndTheReflectionsDelayAtEachPush)
{
    AudioReverbFilter filter(kMemAudio);
    filter.Reset();
    filter.SetDryLevel(-300.0f);
    filter.SetReflectionsDelay(0.05f);
    // No unit exists yet, so the preset must reach the stored fields at once and not wait for a
    // push. Row 0 has a reflections delay of 0.007, yet the 0.05 set before has to survive, as
    // does the dry level.
    filter.SetReverbPreset(0);
    EXPECT_EQ(filter.GetRoom(), -10000.0f);
    EXPECT_EQ(filter.GetRoomHF(), -10000.0f);
    EXPECT_EQ(filter.GetDiffusion(), 0.0f);
    EXPECT_EQ(filter.GetDensity(), 0.0f);
    EXPECT_EQ(filter.GetDryLevel(), -300.0f);
    EXPECT_EQ(filter.GetReflectionsDelay(), 0.05f);
    EXPECT_EQ(filter.GetReflectionsLevel(), -2602.0f);

    // Row 8 (the concert hall): a script's room of -500 is undone at the push.
    filter.GetOrCreateDSP();
    filter.SetReverbPreset(8);
    Engine().Clear();
    filter.SetRoom(-500.0f);
    const std::vector<std::string> pushed = ReverbPush(Engine().calls);
    ASSERT_EQ(pushed.size(), 14u);
    EXPECT_EQ(pushed[1], "1, -1000)");
    EXPECT_EQ(pushed[3], "3, 3.92)");
    EXPECT_EQ(pushed[0], "0, -300)");
    // The row replaces the stored field too, not just the value sent to the unit, so the script
    // reads back -1000 after setting -500.
    EXPECT_EQ(filter.GetRoom(), -1000.0f);
    filter.ReleaseDSP();
}

TEST(ReverbPresetTable, RowsZeroAndOneAreTheOffAndGenericSettings)
{
    struct Expected
    {
        int32_t environment;
        float envDiffusion;
        int32_t room, roomHF;
        float decayTime, decayHFRatio;
        int32_t reflections;
        float reflectionsDelay;
        int32_t reverb;
        float reverbDelay, modulationTime, modulationDepth, diffusion, density;
        uint32_t flags;
    };
    const Expected rows[2] = {{-1, 1.0f, -10000, -10000, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 0.0f, 0.0f, 0x33F},
                              {0, 1.0f, -1000, -100, 1.49f, 0.83f, -2602, 0.007f, 200, 0.011f, 0.25f, 0.0f, 100.0f, 100.0f, 0x3F}};
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const ReverbProperties& row = *ReverbPresetTable::GetRow(i);
        const Expected& e = rows[i];
        EXPECT_EQ(row.environment, e.environment);
        EXPECT_EQ(row.envDiffusion, e.envDiffusion);
        EXPECT_EQ(row.room, e.room);
        EXPECT_EQ(row.roomHF, e.roomHF);
        EXPECT_EQ(row.decayTime, e.decayTime);
        EXPECT_EQ(row.decayHFRatio, e.decayHFRatio);
        EXPECT_EQ(row.reflections, e.reflections);
        EXPECT_EQ(row.reflectionsDelay, e.reflectionsDelay);
        EXPECT_EQ(row.reverb, e.reverb);
        EXPECT_EQ(row.reverbDelay, e.reverbDelay);
        EXPECT_EQ(row.modulationTime, e.modulationTime);
        EXPECT_EQ(row.modulationDepth, e.modulationDepth);
        EXPECT_EQ(row.diffusion, e.diffusion);
        EXPECT_EQ(row.density, e.density);
        EXPECT_EQ(row.flags, e.flags);
    }
    // Every row: instance 0, room LF 0, LF decay ratio 1, references 5000 and 250 Hz; the
    // environments count the rows from 0 after the off row.
    for (int i = 0; i < ReverbPresetTable::kRowCount; ++i)
    {
        SCOPED_TRACE(i);
        const ReverbProperties& row = *ReverbPresetTable::GetRow(i);
        EXPECT_EQ(row.instance, 0);
        EXPECT_EQ(row.roomLF, 0);
        EXPECT_EQ(row.decayLFRatio, 1.0f);
        EXPECT_EQ(row.hfReference, 5000.0f);
        EXPECT_EQ(row.lfReference, 250.0f);
        // Row 0 has environment -1 and row 1 has 0, so a row number is always one more than its
        // environment.
        EXPECT_EQ(row.environment, i - 1);
    }
    // Numbers outside the table give null. 27 is the user reverb's number, and having no row is
    // consistent with the filter pushing its own fields for it.
    EXPECT_EQ(ReverbPresetTable::GetRow(-1), nullptr);
    EXPECT_EQ(ReverbPresetTable::GetRow(27), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
