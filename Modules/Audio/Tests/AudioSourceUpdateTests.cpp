// The source's per-frame 3D update: the rolloff modes, the parameter cache (reverb room level,
// spread, Doppler pitch, no listener), and what is heard on the pull output with a listener:
// level and pan against the NumPy model of the rolloff and pan law (spatial_model.py), the
// Doppler-shifted pitch's spectral peak, the distance low-pass, and the effects switched off
// while nothing of the source is audible.
#include "Modules/Audio/Public/AudioSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Tests/AudioSourceTestSupport.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Gains are relative to the source tone, so 1 means a channel carries the tone at its full level.
// The model's answers and the measured blocks share this form and can be compared field by field.
struct ModelGains
{
    float left;
    float right;
};

// The script runs once, on the first call, and its parsed answer is kept for the rest of the run,
// a failed one included. Error output is merged into the text, where it ends the parsing early and
// leaves a short or empty table, so callers check the size before looking up names.
const std::map<std::string, ModelGains>& ModelGainTable()
{
    static const std::map<std::string, ModelGains> table = [] {
        std::map<std::string, ModelGains> gains;
        std::istringstream lines(
            test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/spatial_model.py gains 2>&1"));
        std::string name;
        ModelGains entry{};
        // Each entry is three whitespace-separated fields, so a case name cannot contain a space.
        // Reading stops at the first entry that does not fit, and a repeated name keeps its last
        // gains.
        while (lines >> name >> entry.left >> entry.right)
            gains[name] = entry;
        return gains;
    }();
    return table;
}

// A sine of whole periods per block, so that a block's RMS is exact.
constexpr float kToneHz = 375.0f;
constexpr float kToneAmplitude = 0.5f;

// At 48000 Hz a 1024-frame block holds 375 * 1024 / 48000 = 8 periods of kToneHz. Other
// frequencies, such as 440, do not fit a block evenly and should not be measured by RMS per block.
std::vector<float> Tone(float hz, size_t frames)
{
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i)
        samples[i] = kToneAmplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / test::kAudioTestRate));
    return samples;
}

// The gain of the tone in each output channel over the interleaved stereo blocks.
ModelGains MeasuredGains(const std::vector<float>& stereo)
{
    double left = 0.0, right = 0.0;
    // Samples come in left/right pairs, so there are half as many frames as floats. The input must
    // not be empty, or the division by frames below gives NaN.
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames; ++i)
    {
        left += static_cast<double>(stereo[2 * i]) * stereo[2 * i];
        right += static_cast<double>(stereo[2 * i + 1]) * stereo[2 * i + 1];
    }
    // A sine of amplitude 0.5 has an RMS of about 0.354. Dividing by it turns a channel's RMS into
    // a gain; the sign of the signal is lost.
    const double toneRms = kToneAmplitude / std::sqrt(2.0);
    return {static_cast<float>(std::sqrt(left / frames) / toneRms), static_cast<float>(std::sqrt(right / frames) / toneRms)};
}

// With a single key the curve has the same value everywhere, so a test using it does not depend on
// the source's distance.
AnimationCurve OneKey(float value)
{
    AnimationCurve curve(kMemAudio);
    curve.AddKey(Keyframe(0.0f, value));
    return curve;
}

// The tests change settings on the shared audio manager, such as the rolloff scale and the
// spatializer name. The fixture copies them after the base set-up and puts them back before the
// base tear-down, also when an ASSERT leaves a test early.
class AudioSourceUpdateTest : public test::AudioSourceTest
{
protected:
    void SetUp() override
    {
        AudioSourceTest::SetUp();
        m_Settings = GetAudioManager().GetSettings();
    }
    void TearDown() override
    {
        GetAudioManager().GetSettings() = m_Settings;
        AudioSourceTest::TearDown();
    }
    // The component is added before the object is activated. The object is not moved, and the
    // tests count on it standing at the origin, since their expected distances are the lengths of
    // the source positions.
    AudioListener& MakeListener()
    {
        GameObject& gameObject = MakeObject("ear");
        AudioListener& listener = Add<AudioListener>(gameObject);
        gameObject.SetActive(true);
        return listener;
    }
    // Moves the transform and nothing else; the source's cached distance and pitch follow at its
    // next ComputeParameterCache or audio frame.
    static void Place(Component& component, const Vector3f& position)
    {
        component.GetGameObjectPtr()->QueryTransform()->SetPosition(position);
    }

    test::AudioTestTime time;

private:
    AudioSettings m_Settings;
};

// The distance is passed straight to GetRolloffAttenuation, so neither a listener nor playback is
// needed. One source serves all cases, which is why each case sets the mode and both distances
// again.
TEST_F(AudioSourceUpdateTest, RolloffAttenuationFollowsTheMode)
{
    struct Case
    {
        const char* name;
        AudioRolloffMode mode;
        float minDistance, maxDistance, rolloffScale, distance, expected;
    };
    // Logarithmic is min / (min + scale * (distance - min)): scale 2 at 3 gives 1 / (1 + 2 * 2) =
    // 0.2, and inside min it stays 1. Linear is (max - distance) / (max - min): (12 - 4.5) / 10 =
    // 0.75, and 0 past max. Ranges that would divide by zero, and a mode outside the enum, leave
    // the level at 1.
    const Case cases[] = {
        {"logarithmic at 4 of min 1", kAudioRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 4.0f, 0.25f},
        {"logarithmic inside min", kAudioRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.5f, 1.0f},
        {"logarithmic scale 2 at 3 counts as 5", kAudioRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 3.0f, 0.2f},
        {"logarithmic scale 2 inside min", kAudioRolloffLogarithmic, 1.0f, 500.0f, 2.0f, 0.8f, 1.0f},
        {"linear between", kAudioRolloffLinear, 2.0f, 12.0f, 1.0f, 4.5f, 0.75f},
        {"linear past max", kAudioRolloffLinear, 2.0f, 12.0f, 1.0f, 20.0f, 0.0f},
        {"linear min equals max", kAudioRolloffLinear, 10.0f, 10.0f, 1.0f, 3.0f, 1.0f},
        {"custom with max 0", kAudioRolloffCustom, 0.0f, 0.0f, 1.0f, 3.0f, 1.0f},
        {"unknown mode", static_cast<AudioRolloffMode>(7), 1.0f, 500.0f, 1.0f, 40.0f, 1.0f},
    };
    AudioSource& source = MakeSource("rolloff");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        // The scale belongs to the manager and not to the source, so it would leak into later
        // tests without the fixture's restore.
        GetAudioManager().GetSettings().rolloffScale = c.rolloffScale;
        EXPECT_NEAR(source.GetRolloffAttenuation(c.distance), c.expected, 1e-6f);
    }
    // Custom: the curve at distance / max.
    AnimationCurve curve(kMemAudio);
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 0.0f));
    source.SetCustomCurve(kAudioSourceCurveCustomRolloff, curve);
    source.SetRolloffMode(kAudioRolloffCustom);
    source.SetMinDistance(1.0f);
    source.SetMaxDistance(20.0f);
    // 10 / 20 = 0.5 is halfway along the curve. The minimum distance of 1 plays no part; measuring
    // from it would give 9 / 19 and miss the tolerance.
    EXPECT_NEAR(source.GetRolloffAttenuation(10.0f), 0.5f, 1e-6f);
}

TEST_F(AudioSourceUpdateTest, TheCacheTakesReverbRoomLevelAndSpreadFromTheCurves)
{
    struct Case
    {
        float curveValue;
        bool bypass;
        float mix;
        int32_t room;
    };
    // The mix is clamped to 0..1.1 and turned into hundredths of a decibel: 2000 * log10(0.5) is
    // about -602, and 1 gives 0. The ends are fixed: 1.1 gives 1000 and 0 gives -10000. Bypassing
    // the zones forces the mix to 0 whatever the curve says.
    const Case cases[] = {
        {0.5f, false, 0.5f, -602},   {1.1f, false, 1.1f, 1000},    {1.2f, false, 1.1f, 1000},  {1.0f, false, 1.0f, 0},
        {0.0f, false, 0.0f, -10000}, {-0.5f, false, 0.0f, -10000}, {0.5f, true, 0.0f, -10000},
    };
    MakeListener();
    AudioSource& source = MakeSource("mix");
    Place(source, Vector3f(0.0f, 0.0f, 5.0f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.curveValue << (c.bypass ? " bypassed" : ""));
        source.SetCustomCurve(kAudioSourceCurveReverbZoneMix, OneKey(c.curveValue));
        source.SetBypassReverbZones(c.bypass);
        source.ComputeParameterCache();
        EXPECT_EQ(source.GetParameterCache().reverbZoneMix, c.mix);
        EXPECT_EQ(source.GetParameterCache().reverbRoomLevel, c.room);
    }
    // The spread is kept as a curve value, degrees / 360, so 180 is stored as 0.5 and must come
    // back from the cache as 180.
    source.SetSpread(180.0f);
    source.ComputeParameterCache();
    EXPECT_EQ(source.GetParameterCache().spread, 180.0f) << "a spread curve value of 0.5";
    EXPECT_NEAR(source.GetParameterCache().distance, 5.0f, 1e-6f);
    // The source keeps its default rolloff here, which gives 1 / 5 at distance 5.
    EXPECT_NEAR(source.GetParameterCache().distanceAttenuation, 0.2f, 1e-6f);
}

// The source stands 50 units from the origin, so any use of its world position would show as a
// lower level. The relative position is still a unit vector straight ahead while the distance is
// 0, so the distance cannot be taken as that vector's length.
TEST_F(AudioSourceUpdateTest, WithoutAListenerTheSourceIsAtTheEarAndHeardAtFullLevel)
{
    AudioSource& source = MakeSource("alone");
    Place(source, Vector3f(30.0f, 0.0f, 40.0f));
    source.SetSpatialBlend(1.0f);
    source.ComputeParameterCache();
    const AudioSourceParameterCache& cache = source.GetParameterCache();
    EXPECT_EQ(cache.distance, 0.0f);
    EXPECT_EQ(cache.relativePosition.z, 1.0f);
    EXPECT_EQ(cache.distanceAttenuation, 1.0f);
    EXPECT_EQ(cache.dopplerPitch, 1.0f);
}

TEST_F(AudioSourceUpdateTest, DopplerPitchFollowsTheApproachSpeed)
{
    struct Case
    {
        const char* name;
        float step; // along +Z per frame of 0.02 s, from z = 10 with the listener at the origin
        float dopplerLevel, spatialBlend, expected;
    };
    // The speed is step / 0.02 s, set against a speed of sound of 340: -0.68 is 34 towards the
    // listener, hence 1 + 34 / 340 = 1.1. The level multiplies the shift (2 * 0.1) and the blend
    // fades it towards 1 (half of 0.1). At 340 and beyond, a receding source would reach zero or
    // below, so the pitch stops at 0.000001.
    const Case cases[] = {
        {"approaching at 34", -0.68f, 1.0f, 1.0f, 1.1f},
        {"receding at 340", 6.8f, 1.0f, 1.0f, 0.000001f},
        {"receding faster", 20.0f, 1.0f, 1.0f, 0.000001f},
        {"approaching, half blend", -0.68f, 1.0f, 0.5f, 1.05f},
        {"approaching, level 2", -0.68f, 2.0f, 1.0f, 1.2f},
        {"level 0", -0.68f, 0.0f, 1.0f, 1.0f},
        {"2D", -0.68f, 1.0f, 0.0f, 1.0f},
    };
    MakeListener();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new source per case, because the speed comes from the position remembered by the last
        // update and the previous case's end would count as motion.
        AudioSource& source = MakeSource(c.name);
        source.SetDopplerLevel(c.dopplerLevel);
        source.SetSpatialBlend(c.spatialBlend);
        Place(source, Vector3f(0.0f, 0.0f, 10.0f));
        // The first update records the starting position. The clock must then advance before the
        // second one, which derives the speed from the two positions and the time between them.
        source.ComputeParameterCache();
        time.Frame(0.02);
        Place(source, Vector3f(0.0f, 0.0f, 10.0f + c.step));
        source.ComputeParameterCache();
        // The tolerance is relative so that the 0.000001 floor is really checked; with a fixed
        // 1e-4 a pitch of 0 would pass too.
        EXPECT_NEAR(source.GetParameterCache().dopplerPitch, c.expected, 1e-4f * c.expected);
    }
}

TEST_F(AudioSourceUpdateTest, ASourceIsHeardWithTheLevelAndPanOfItsPlaceAroundTheListener)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        AudioRolloffMode mode;
        float minDistance, maxDistance, blend, pan, spread;
    };
    // With x = 2 this puts the source at distance sqrt(4 + 12) = 4, 30 degrees to the right of
    // straight ahead, where the logarithmic level is 0.25. The linear cases get (11 - 6) / (11 -
    // 1) = 0.5.
    const float z = 2.0f * std::sqrt(3.0f);
    const Case cases[] = {
        {"log_blend1", {2.0f, 0.0f, z}, kAudioRolloffLogarithmic, 1.0f, 500.0f, 1.0f, 0.0f, 0.0f},
        {"log_blend_half_pan", {2.0f, 0.0f, z}, kAudioRolloffLogarithmic, 1.0f, 500.0f, 0.5f, -0.6f, 0.0f},
        {"linear_left_spread180", {-6.0f, 0.0f, 0.0f}, kAudioRolloffLinear, 1.0f, 11.0f, 1.0f, 0.0f, 180.0f},
        {"linear_spread90", {-6.0f, 0.0f, 0.0f}, kAudioRolloffLinear, 1.0f, 11.0f, 1.0f, 0.0f, 90.0f},
        {"flat_2d", {100.0f, 0.0f, 0.0f}, kAudioRolloffLogarithmic, 1.0f, 500.0f, 0.0f, 0.3f, 0.0f},
    };
    // Stops the test if the script failed or its list of cases differs in length. The names must
    // match as well, since at() throws on an unknown one.
    ASSERT_EQ(ModelGainTable().size(), std::size(cases));
    MakeListener();
    // The clip is a whole number of tone periods long, so looping it leaves no jump at the seam.
    AudioClip& clip = MakeClip(Tone(kToneHz, 16 * test::kAudioTestBlock));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioSource& source = MakeSource(c.name);
        source.SetClip(&clip);
        source.SetLoop(true);
        source.SetRolloffMode(c.mode);
        source.SetMinDistance(c.minDistance);
        source.SetMaxDistance(c.maxDistance);
        source.SetSpatialBlend(c.blend);
        source.SetPanStereo(c.pan);
        source.SetSpread(c.spread);
        // A shifted pitch would break the whole periods per block on which the RMS measurement
        // relies.
        source.SetDopplerLevel(0.0f);
        Place(source, c.position);
        source.Play(AudioPlayTimeNow());
        audio.Frames(2);
        const ModelGains heard = MeasuredGains(audio.Pull(4));
        const ModelGains& expected = ModelGainTable().at(c.name);
        EXPECT_NEAR(heard.left, expected.left, 1e-3f);
        EXPECT_NEAR(heard.right, expected.right, 1e-3f);
        // MeasuredGains sees the complete mix, so a source left playing would add to the next
        // case.
        source.Stop(true);
    }
}

TEST_F(AudioSourceUpdateTest, AnApproachingToneIsHeardAtItsDopplerShiftedPitch)
{
    MakeListener();
    AudioSource& source = MakeSource("siren");
    source.SetClip(&MakeClip(Tone(440.0f, 64 * test::kAudioTestBlock)));
    source.SetSpatialBlend(1.0f);
    // The source moves from 200 to 183.68, well inside this minimum distance, so its level stays
    // constant and only the pitch changes.
    source.SetMinDistance(1000.0f);
    Place(source, Vector3f(0.0f, 0.0f, 200.0f));
    source.Play(AudioPlayTimeNow());
    audio.Frames(1);
    std::vector<float> left;
    float z = 200.0f;
    // At pitch 1.1 the 24 blocks use about 27000 of the clip's 65536 frames, so it does not run
    // out although it is not looped.
    for (int frame = 0; frame < 24; ++frame)
    {
        // 34 units per second towards the listener.
        z -= 0.68f;
        Place(source, Vector3f(0.0f, 0.0f, z));
        // The source moves before the clock and the audio frame advance, so each update sees one
        // step of 0.68 in 0.02 s. A pulled block lasts about 21.3 ms, but the speed is taken from
        // the test clock and not from the audio.
        time.Frame(0.02);
        audio.Frames(1);
        const std::vector<float> stereo = audio.Pull(1);
        if (frame < 2)
            continue; // the first block still plays at the pitch before the motion
        for (size_t i = 0; i < stereo.size(); i += 2)
            left.push_back(stereo[i]);
    }
    EXPECT_NEAR(source.GetMainChannel()->m_DopplerPitch, 1.1f, 1e-4f);
    const std::string path = m_Folder.Join("doppler.f32");
    // The temporary stream is closed at the end of this statement, so the samples are fully
    // written before the script opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(left.data()), left.size() * sizeof(float));
    const float peak =
        std::stof(test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/spatial_model.py peak " + path));
    // 440 * 1.1 = 484.
    EXPECT_NEAR(peak, 484.0f, 1.0f);
}

TEST_F(AudioSourceUpdateTest, ALowPassOnTheSourceFollowsItsDistanceCurve)
{
    MakeListener();
    GameObject& gameObject = MakeObject("muffled");
    AudioSource& source = Add<AudioSource>(gameObject);
    // Must come before the object is activated, so that activation does not start playback by
    // itself.
    source.SetPlayOnAwake(false);
    AudioLowPassFilter& lowPass = Add<AudioLowPassFilter>(gameObject);
    AnimationCurve curve(kMemAudio);
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(1.0f, 0.0f));
    lowPass.SetCustomCutoffCurve(curve);
    gameObject.SetActive(true);
    source.SetMaxDistance(40.0f);
    Place(source, Vector3f(0.0f, 20.0f, 0.0f));
    source.SetClip(&MakeClip(Tone(kToneHz, 8 * test::kAudioTestBlock)));
    source.Play(AudioPlayTimeNow());
    audio.Frames(2);
    float cutoff = 0.0f;
    ASSERT_NE(lowPass.GetDSP(), nullptr);
    ASSERT_EQ(lowPass.GetDSP()->getParameter(0, &cutoff, nullptr, 0), FMOD_OK);
    // 20 of 40 units reads the curve at 0.5, which gives 0.5, and the cutoff lies midway between
    // 10 and 22000 Hz: 10 + 0.5 * 21990 = 11005. The source is overhead, so the distance counts
    // and not the direction.
    EXPECT_NEAR(cutoff, 11005.0f, 0.01f) << "half the maximum distance";
}

TEST_F(AudioSourceUpdateTest, EffectsGoInactiveWhileNothingOfTheSourceIsAudible)
{
    MakeListener();
    GameObject& gameObject = MakeObject("quiet");
    AudioSource& source = Add<AudioSource>(gameObject);
    source.SetPlayOnAwake(false);
    AudioHighPassFilter& highPass = Add<AudioHighPassFilter>(gameObject);
    gameObject.SetActive(true);
    AudioClip& clip = MakeClip(Tone(kToneHz, 2 * test::kAudioTestBlock));
    auto active = [&] {
        bool on = false;
        EXPECT_EQ(highPass.GetDSP()->getActive(&on), FMOD_OK);
        return on;
    };
    // With virtualizeEffects on, the filter is switched off once the source falls silent; with it
    // off, the filter stays active throughout. Both runs use the same source and filter.
    for (bool virtualize : {true, false})
    {
        SCOPED_TRACE(virtualize);
        GetAudioManager().GetSettings().virtualizeEffects = virtualize;
        source.PlayOneShot(clip, 1.0f);
        audio.Frames(1);
        ASSERT_NE(highPass.GetDSP(), nullptr);
        EXPECT_TRUE(active());
        // The one-shot ends: no channel counts as all virtual.
        audio.Pull(4);
        // The pull of four blocks runs past the two-block clip, but the finished one-shot is
        // dropped, and the filter's state changed, in the manager's update, so frames must follow
        // the pull.
        audio.Frames(2);
        EXPECT_EQ(source.GetOneShotCount(), 0u);
        EXPECT_EQ(active(), !virtualize);
        // Audible again.
        source.PlayOneShot(clip, 1.0f);
        audio.Frames(1);
        EXPECT_TRUE(active());
        audio.Pull(4);
        // Lets the second one-shot end as well, so the next pass starts with nothing playing.
        audio.Frames(2);
    }
}

// What a spatializer's own distance attenuation answers, by the test's choice.
float s_PluginAttenuation = 0.0f;
// A plain function pointer cannot carry state, so the answer comes from the variable above. The
// inputs are ignored and 0 reports success.
int32_t PluginAttenuation(AudioEffectState*, float, float, float* result)
{
    *result = s_PluginAttenuation;
    return 0;
}

TEST_F(AudioSourceUpdateTest, ASpatializedSourceLeavesPanAndDistanceToThePlugInAndScalesItsVolume)
{
    ASSERT_TRUE(test::LoadTestAudioPlugins().loaded);
    // The plug-ins must be loaded before one can be chosen by name, and the name must be set
    // before SetSpatialize creates the unit.
    String previous = GetAudioManager().GetSettings().spatializerPlugin;
    GetAudioManager().GetSettings().spatializerPlugin = "Test Spatial";
    MakeListener();
    AudioSource& source = MakeSource("spatial");
    source.SetClip(&MakeClip(Tone(kToneHz, 16 * test::kAudioTestBlock)));
    source.SetLoop(true);
    source.SetSpatialBlend(1.0f);
    source.SetDopplerLevel(0.0f);
    source.SetReverbZoneMix(0.5f);
    Place(source, Vector3f(4.0f, 0.0f, 0.0f));
    source.SetSpatialize(true);
    ASSERT_NE(source.GetSpatializerDSP(), nullptr);
    void* userData = nullptr;
    ASSERT_EQ(source.GetSpatializerDSP()->getUserData(&userData), FMOD_OK);
    // The unit's user data is the effect state, and this reference looks into its live spatializer
    // data, so the values read after the frames below are those the source has written.
    SpatializerData& data = *static_cast<SpatializerData*>(static_cast<AudioEffectState*>(userData)->spatializerData);
    source.Play(AudioPlayTimeNow());
    audio.Frames(3);

    SoundChannelInstance& channel = *source.GetMainChannel().GetInstance();
    EXPECT_EQ(channel.GetRolloffGain(), 1.0f) << "the plug-in attenuates";
    EXPECT_NE(channel.m_ChannelFlags & kSoundChannelSpatialized, 0u);
    EXPECT_EQ(data.spatialBlend, 1.0f);
    EXPECT_EQ(data.reverbZoneMix, 0.5f);
    FMOD_REVERB_CHANNELPROPERTIES props = {};
    ASSERT_EQ(channel.getReverbProperties(&props), FMOD_OK);
    // The channel's own reverb send is shut, although the mix is 0.5; that mix goes to the plug-in
    // instead.
    EXPECT_EQ(props.Room, -10000);
    // The listener's matrix is its world-to-local, the source's its local-to-world.
    EXPECT_EQ(data.sourceMatrix[12], 4.0f);
    // Element 12 is the x translation: 4 for the source, 0 for the listener at the origin.
    EXPECT_EQ(data.listenerMatrix[12], 0.0f);
    // Before the effects: the volume carries the logarithmic 0.25; the plug-in halves; no pan.
    EXPECT_NEAR(source.GetParameterCache().volume, 0.25f, 1e-6f);
    ModelGains heard = MeasuredGains(audio.Pull(4));
    // 0.25 * 0.5 * 0.707 is about 0.088 in each ear, the last factor being the equal-power share
    // of a centred mono sound. The source is fully to the right, so equal channels show that no
    // pan was applied.
    EXPECT_NEAR(heard.left, 0.25f * 0.5f * std::sqrt(0.5f), 1e-3f);
    EXPECT_NEAR(heard.right, heard.left, 1e-4f);

    // The plug-in's own attenuation replaces the rolloff; a NaN or negative answer does not.
    data.distanceAttenuationCallback = &PluginAttenuation;
    for (float answer : {0.6f, std::nanf(""), -2.0f})
    {
        SCOPED_TRACE(answer);
        s_PluginAttenuation = answer;
        source.ComputeParameterCache();
        // 0.6 is taken as it is; NaN and -2 fall back to the logarithmic 1 / 4 = 0.25.
        EXPECT_NEAR(source.GetParameterCache().distanceAttenuation, std::isfinite(answer) && answer >= 0.0f ? answer : 0.25f, 1e-6f);
    }
    // The callback is removed before the source is stopped and its spatializer switched off, after
    // which data is no longer used.
    data.distanceAttenuationCallback = nullptr;
    source.Stop(true);
    source.SetSpatialize(false);
    GetAudioManager().GetSettings().spatializerPlugin = previous;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
