// The mixer's fast decibel conversion, the meter set-up, the bounds of the side-chain units and
// Duck Volume's curve, against values computed in Python (mixer_model.py's fast power) and by
// hand; and the effect host's side-chain clear rule on the sound engine's pull output.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

TEST(MixerMath, FastDecibelsFollowThePolynomialsAndNaNIsSilence)
{
    const struct
    {
        float decibels;
        float linear;
    } cases[] = {{0.0f, 1.0f},        {-6.0f, 0.5010595f}, {-20.0f, 0.100470394f},
                 {-3.0f, 0.7110594f}, {6.0f, 1.9959166f},  {-100.0f, 9.9928975e-06f}};
    for (const auto& entry : cases)
        EXPECT_FLOAT_EQ(FastDecibelToLinear(entry.decibels), entry.linear) << entry.decibels;
    EXPECT_EQ(FastDecibelToLinear(0.0f), 1.0f);
    EXPECT_EQ(FastDecibelToLinear(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_FLOAT_EQ(FastPow(10.0f, -4.0f), 1.0024002e-4f); // the level readout's floor
    // Clamped at 2^-127 far below, not wrapped.
    EXPECT_EQ(FastPow2(-1000.0f), std::ldexp(1.0f, -127));
    EXPECT_FLOAT_EQ(SmoothingFactor(0.5f, 4.0f), 0.15910359f); // 1 - 0.5^0.25
    EXPECT_EQ(SmoothingFactor(0.5f, 0.0f), 1.0f);
    EXPECT_EQ(SmoothingFactor(0.5f, -2.0f), 1.0f);
}

// Against the C library's power over the envelopes' range of fractions and step counts (up to a
// second of frames at 48 kHz): within 1e-3 of the exact factor, relatively.
TEST(MixerEffects, SmoothingFactorFollowsTheExactPowerOverAGrid)
{
    EXPECT_EQ(SmoothingFactor(0.99f, 0.0f), 1.0f);
    const float fractions[] = {0.01f, 0.1f, 0.5f, 0.9f, 0.99f, 0.999f};
    const float steps[] = {0.5f, 1.0f, 2.0f, 10.0f, 100.0f, 1000.0f, 14400.0f, 48000.0f};
    for (float a : fractions)
        for (float n : steps)
        {
            const double exact = 1.0 - std::pow(1.0 - static_cast<double>(a), 1.0 / static_cast<double>(n));
            EXPECT_NEAR(SmoothingFactor(a, n), exact, 1e-3 * exact) << a << " " << n;
        }
}

TEST(MixerEffects, MeterCoefficientsFollowTheRateAndTheirTimes)
{
    const struct
    {
        int32_t rate;
        float rms;
        float fall;
        float decay;
        int32_t hold;
    } cases[] = {{48000, 0.0003197524f, 0.99997324f, 0.9999772f, 96000},
                 {44100, 0.00034802489f, 0.99997073f, 0.9999752f, 88200},
                 {0, 1.0f, 0.0f, 0.0f, 0},
                 {-5, 1.0f, 0.0f, 0.0f, 0}};
    for (const auto& entry : cases)
    {
        AudioMixerFaderState state;
        InitFaderMeter(state, entry.rate);
        EXPECT_FLOAT_EQ(state.rmsCoefficient, entry.rms) << entry.rate;
        EXPECT_FLOAT_EQ(state.peakFall, entry.fall) << entry.rate;
        EXPECT_FLOAT_EQ(state.holdDecay, entry.decay) << entry.rate;
        EXPECT_EQ(state.holdTime, entry.hold) << entry.rate;
    }
}

// A state for calling a unit's callbacks by hand.
AudioEffectState StateFor(void* effectData, float* sideChain, uint32_t sideChainSamples)
{
    AudioEffectState state = {};
    state.structSize = 80;
    state.sampleRate = 48000;
    state.effectData = effectData;
    state.sideChainBuffer = sideChain;
    state.sideChainSamples = sideChainSamples;
    return state;
}

TEST(MixerEffects, SendAndReceiveTouchNoMoreOfTheBufferThanItHolds)
{
    constexpr uint32_t kFrames = 64;
    constexpr uint32_t kFits = 100; // fewer than 64 frames x 2 channels
    std::vector<float> input(kFrames * 2);
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = 0.01f * static_cast<float>(i + 1);
    std::vector<float> output(input.size(), -1.0f);
    // Exactly the buffer's size, so that the sanitizer sees any access past it.
    float* buffer = new float[kFits]();
    AudioMixerEffectMemory effect;
    effect.wetLevel.Set(0.5f);
    effect.sendLevelNow.Set(0.5f);
    AudioEffectState state = StateFor(&effect, buffer, kFits);
    EXPECT_EQ(SendProcessCallback(&state, input.data(), output.data(), kFrames, 2, 2), 0);
    EXPECT_EQ(output, input);
    for (uint32_t i = 0; i < kFits; ++i)
        EXPECT_FLOAT_EQ(buffer[i], input[i] * 0.5f);
    // A second send adds; its level ramps from the level reached to the new wet level.
    effect.wetLevel.Set(1.0f);
    SendProcessCallback(&state, input.data(), output.data(), kFrames, 2, 2);
    EXPECT_FLOAT_EQ(buffer[64], input[64] * 0.5f + input[64] * (0.5f + 64.0f * 0.5f / 128.0f));
    EXPECT_EQ(effect.sendLevelNow.Get(), 1.0f);
    EXPECT_EQ(ReceiveProcessCallback(&state, input.data(), output.data(), kFrames, 2, 2), 0);
    EXPECT_FLOAT_EQ(output[10], input[10] + buffer[10]);
    EXPECT_EQ(output[kFits], input[kFits]); // beyond the buffer the input passes on
    EXPECT_EQ(output.back(), input.back());
    delete[] buffer;
}

TEST(MixerEffects, FaderPassesNearUnityOnAndKeepsTheGainItReached)
{
    AudioMixerFaderState fader;
    fader.SetFlag(kFaderApplyGain);
    fader.currentGain = 0.25f;
    std::vector<float> input(8, 1.0f);
    std::vector<float> output(8, 0.0f);
    AudioEffectState state = StateFor(&fader, nullptr, 0);
    const struct
    {
        float target;
        float second;  // the last frame's gain
        float reached; // the current gain afterwards
    } cases[] = {{1.0005f, 1.0f, 0.25f}, {0.9991f, 1.0f, 0.25f}, {0.5f, 0.25f + 3.0f * 0.0625f, 0.5f}, {1.0f, 1.0f, 0.5f}};
    for (const auto& entry : cases)
    {
        fader.targetGain.Set(entry.target);
        FaderProcessCallback(&state, input.data(), output.data(), 4, 2, 2);
        EXPECT_FLOAT_EQ(output[7], entry.second) << entry.target;
        EXPECT_FLOAT_EQ(fader.currentGain, entry.reached) << entry.target;
    }
}

TEST(MixerEffects, DuckVolumeCurveParametersAndBuffer)
{
    AudioEffectState state = StateFor(nullptr, nullptr, 0);
    ASSERT_EQ(DuckVolumeCreateCallback(&state), 0);
    ASSERT_NE(state.effectData, nullptr);
    const DuckVolumeState* duck = static_cast<const DuckVolumeState*>(state.effectData);
    const AudioEffectParameterDefinition* table = GetDuckVolumeParameterDefinitions();
    EXPECT_STREQ(table[kDuckSidechainMix].name, "Sidechain Mix");
    EXPECT_EQ(table[kDuckSidechainMix].displayScale, 100.0f);
    struct Case
    {
        const char* name;
        float threshold, ratio, makeup, knee, key;
        float gain; // settled, linear
    };
    const Case cases[] = {
        {"ratio 1 keeps only the make-up", -40.0f, 1.0f, 6.0f, 10.0f, 1.0f, std::pow(10.0f, 0.3f)},
        {"hard knee above the threshold", -20.0f, 2.0f, 0.0f, 0.0f, 1.0f, std::pow(10.0f, -0.5f)},
        {"hard knee below the threshold", -20.0f, 2.0f, 0.0f, 0.0f, 0.05f, 1.0f},
        {"inside the soft knee", -6.0f, 4.0f, 0.0f, 10.0f, 0.5f,
         // 10 log10 q = 0.0206 dB over the threshold: 10^(p 0.025 / knee (10 log10 q + knee)^2)
         std::pow(10.0f,
                  (0.25f - 1.0f) * 0.5f * 0.025f / 10.0f * std::pow(10.0f * std::log10(0.25f * std::pow(10.0f, 0.6f)) + 10.0f, 2.0f))},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const float values[kDuckParameterCount] = {entry.threshold, entry.ratio, 0.0f, 0.0f, entry.makeup, entry.knee, 1.0f};
        for (int32_t i = 0; i < kDuckParameterCount; ++i)
            DuckVolumeSetFloatParameterCallback(&state, i, values[i]);
        DuckVolumeSetFloatParameterCallback(&state, 7, 123.0f); // past the table: ignored
        EXPECT_EQ(duck->parameters[kDuckSidechainMix], 1.0f);
        std::vector<float> key(64 * 2, entry.key);
        std::vector<float> input(64 * 2, 0.5f);
        std::vector<float> output(input.size());
        state.sideChainBuffer = key.data();
        state.sideChainSamples = static_cast<uint32_t>(key.size());
        DuckVolumeProcessCallback(&state, input.data(), output.data(), 64, 2, 2);
        EXPECT_NEAR(output.back(), 0.5f * entry.gain, 1e-5f);
        float levels[2] = {0.0f, 0.0f};
        DuckVolumeGetFloatBufferCallback(&state, "", levels, 2);
        EXPECT_NEAR(levels[0], 20.0f * std::log10(entry.key), 1e-3f);
        EXPECT_NEAR(levels[1], 20.0f * std::log10(entry.gain), 1e-3f);
    }
    // Stored values outside the table's ranges are kept, and used clamped: the gain stays finite.
    const float hostile[kDuckParameterCount] = {std::numeric_limits<float>::quiet_NaN(), 0.0f, -1.0f, 1e30f, 500.0f, -3.0f, 2.0f};
    for (int32_t i = 0; i < kDuckParameterCount; ++i)
        DuckVolumeSetFloatParameterCallback(&state, i, hostile[i]);
    EXPECT_EQ(duck->parameters[kDuckRatio], 0.0f);
    {
        std::vector<float> key(64 * 2, 1.0f);
        std::vector<float> input(64 * 2, 0.5f);
        std::vector<float> output(input.size());
        state.sideChainBuffer = key.data();
        for (int block = 0; block < 4; ++block)
            DuckVolumeProcessCallback(&state, input.data(), output.data(), 64, 2, 2);
        for (float sample : output)
            ASSERT_TRUE(std::isfinite(sample));
        // Used as threshold -80, ratio 0.2 (below 1 it expands), make-up 40 dB, no knee: a key
        // 80 dB over the threshold gives (10^8)^((1 / 0.2 - 1) / 2) x 100.
        EXPECT_NEAR(output.back() / (0.5f * 1e18f), 1.0f, 1e-4f);
    }
    // A buffer of one float gets one.
    float one[2] = {7.0f, 7.0f};
    DuckVolumeGetFloatBufferCallback(&state, "", one, 1);
    EXPECT_NE(one[0], 7.0f);
    EXPECT_EQ(one[1], 7.0f);
    EXPECT_EQ(DuckVolumeReleaseCallback(&state), 0);
    EXPECT_EQ(state.effectData, nullptr);
}

TEST(MixerEffectHost, ASideChainTargetsBufferIsClearedAfterItsBlockOrBeforeItWhenStale)
{
    PulledAudio audio;
    ASSERT_TRUE(audio.started);
    const uint32_t samples = kAudioTestBlock * 2;
    std::vector<float> buffer(samples, 0.0f);
    AudioMixerEffectMemory effect;
    const AudioEffectDefinition receive = MakeAudioMixerEffectDefinition(AudioMixerBuiltinEffect::kReceive);
    FMOD::DSP* unit = AudioEffectDefinition::CreateDSP(receive, audio.System(), &effect, buffer.data(), nullptr, samples);
    ASSERT_NE(unit, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
    ASSERT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
    void* userData = nullptr;
    ASSERT_EQ(unit->getUserData(&userData), FMOD_OK);
    const AudioEffectState* state = static_cast<const AudioEffectState*>(userData);
    EXPECT_EQ(state->flags, kAudioEffectStateSideChainTarget);
    EXPECT_EQ(state->sampleRate, 48000u);
    EXPECT_EQ(state->hostApiVersion, 0x10400u);

    std::fill(buffer.begin(), buffer.end(), 0.25f);
    std::vector<float> out = audio.Pull(1);
    EXPECT_EQ(out[0], 0.25f);
    EXPECT_EQ(out.back(), 0.25f);
    EXPECT_EQ(buffer[0], 0.0f); // cleared once the block was processed
    // A block passes without the unit: the next one finds a stale buffer and clears it first.
    ASSERT_EQ(unit->setBypass(true), FMOD_OK);
    audio.Pull(1);
    ASSERT_EQ(unit->setBypass(false), FMOD_OK);
    std::fill(buffer.begin(), buffer.end(), 0.5f);
    out = audio.Pull(1);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(state->currentClock, 2u * kAudioTestBlock);
    EXPECT_EQ(unit->release(), FMOD_OK);
}
} // namespace MORIX_TEST_LOCAL
