/*
 * Processes blocks of interleaved float samples for a mixer's fader, send, receive and duck units,
 * and builds the definition tables through which a host calls them. Each process callback takes
 * its settings from the effect state once per block, works through the samples, and stores its
 * running values back for the next block. Send adds its signal into a side-chain buffer that
 * Receive mixes in and Duck Volume listens to, so a sender must run before its reader to be heard
 * in the same block. A unit without its state passes the input through unchanged. Input and output
 * may be the same buffer, since every sample is read before its place is written.
 */
#include "Modules/Audio/Public/mixer/AudioMixerEffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/mixer/AudioMixerMath.h"

namespace morix
{
namespace
{
// Added at each step of the decaying recursions, so in silence they settle at a tiny positive
// value instead of sinking into denormal floats, which are slow on many processors.
constexpr float kRecursionFloor = 1e-16f;
// 1 - 0.99 in single precision: the level the detector's time constants are measured to.
constexpr float kDuckSettleLevel = 0.00999999f;
static_assert(kDuckSettleLevel == 1.0f - 0.99f, "the duck's settle level is 1 - 0.99 in single precision");

// Both factors are widened before the product, so it cannot wrap at 32 bits, and a negative
// channel count gives 0 samples.
size_t Samples(uint32_t frames, int32_t channels) { return static_cast<size_t>(frames) * static_cast<size_t>(std::max(channels, 0)); }

// Copies only when the unit does not run in place: memcpy must not be given overlapping ranges,
// and identical pointers need no work.
void PassOn(const float* input, float* output, size_t samples)
{
    if (input != output && samples != 0)
        std::memcpy(output, input, samples * sizeof(float));
}

// A hold that takes a rising value and, once its countdown has run out, decays every frame.
inline void FollowHold(float value, float& hold, int32_t& countdown, int32_t holdTime, float holdDecay)
{
    // Only a strictly larger value re-arms the countdown; an equal one lets it run on. With a
    // holdTime of 2 the hold stays put for the next two frames (countdown 1, then 0) and first
    // decays on the third, when the count reaches -1.
    if (value > hold)
    {
        hold = value;
        countdown = holdTime;
        return;
    }
    // Kept at -1 once run out, so that a long silence cannot wrap the count.
    if (countdown >= 0)
        --countdown;
    if (countdown < 0)
        hold = hold * holdDecay + kRecursionFloor;
}

// Updates the fader's meters from the finished output. The values are worked on in local copies
// and published once at the end, so a reader on another thread sees block-end values and the inner
// loops touch no atomics.
void Meter(AudioMixerFaderState& fader, const float* output, uint32_t frames, int32_t channels)
{
    const int32_t metered = std::min(channels, kFaderMeterChannels);
    float peak[kFaderMeterChannels];
    float peakHold[kFaderMeterChannels];
    float rms[kFaderMeterChannels];
    float rmsHold[kFaderMeterChannels];
    int32_t peakCountdown[kFaderMeterChannels];
    int32_t rmsCountdown[kFaderMeterChannels];
    for (int32_t c = 0; c < metered; ++c)
    {
        AudioMixerChannelMeter& meter = fader.channels[c];
        peak[c] = meter.peak.Get();
        peakHold[c] = meter.peakHold.Get();
        rms[c] = meter.rmsPower.Get();
        rmsHold[c] = meter.rmsHold.Get();
        peakCountdown[c] = meter.peakHoldCountdown;
        rmsCountdown[c] = meter.rmsHoldCountdown;
    }
    const float coefficient = fader.rmsCoefficient;
    const float fall = fader.peakFall;
    const float decay = fader.holdDecay;
    const int32_t holdTime = fader.holdTime;
    for (uint32_t k = 0; k < frames; ++k)
    {
        // The stride is the full channel count, not the metered one: with more than 8 channels the
        // extra ones are stepped over, not mistaken for the next frame.
        const float* frame = output + static_cast<size_t>(k) * static_cast<size_t>(channels);
        for (int32_t c = 0; c < metered; ++c)
        {
            const float x = frame[c];
            // A one-pole average of the squared sample, so this is mean power; the square root is
            // left to the readout functions. A coefficient of 1 would make it the last sample's
            // square.
            rms[c] += (x * x - rms[c]) * coefficient + kRecursionFloor;
            FollowHold(rms[c], rmsHold[c], rmsCountdown[c], holdTime, decay);
        }
        for (int32_t c = 0; c < metered; ++c)
        {
            const float magnitude = std::fabs(frame[c]);
            // The peak rises at once and falls exponentially by the fall factor per frame.
            if (peak[c] <= magnitude)
                peak[c] = magnitude;
            else
                peak[c] = peak[c] * fall + kRecursionFloor;
            FollowHold(peak[c], peakHold[c], peakCountdown[c], holdTime, decay);
        }
    }
    // The overall values are the largest channel's, rebuilt each block rather than smoothed on
    // their own. The four maxima are taken separately and may come from different channels.
    float overall[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int32_t c = 0; c < metered; ++c)
    {
        AudioMixerChannelMeter& meter = fader.channels[c];
        meter.peak.Set(peak[c]);
        meter.peakHold.Set(peakHold[c]);
        meter.rmsPower.Set(rms[c]);
        meter.rmsHold.Set(rmsHold[c]);
        meter.peakHoldCountdown = peakCountdown[c];
        meter.rmsHoldCountdown = rmsCountdown[c];
        overall[0] = std::max(overall[0], peak[c]);
        overall[1] = std::max(overall[1], peakHold[c]);
        overall[2] = std::max(overall[2], rms[c]);
        overall[3] = std::max(overall[3], rmsHold[c]);
    }
    fader.overallPeak.Set(overall[0]);
    fader.overallPeakHold.Set(overall[1]);
    fader.overallRMSPower.Set(overall[2]);
    fader.overallRMSHold.Set(overall[3]);
}

// Tracks one smoothed power for the whole fader, taken from the loudest channel of each frame.
// Unlike the meters it looks at every channel, so sound in a ninth channel still counts here.
void KeepSuspendEnvelope(AudioMixerFaderState& fader, const float* output, uint32_t frames, int32_t channels)
{
    float envelope = fader.levelEnvelope.Get();
    const float coefficient = fader.rmsCoefficient;
    for (uint32_t k = 0; k < frames; ++k)
    {
        const float* frame = output + static_cast<size_t>(k) * static_cast<size_t>(channels);
        float largest = 0.0f;
        for (int32_t c = 0; c < channels; ++c)
            largest = std::max(largest, std::fabs(frame[c]));
        envelope += (largest * largest - envelope) * coefficient + kRecursionFloor;
    }
    fader.levelEnvelope.Set(envelope);
    // The main thread may set the countdown meanwhile (to wake or to suspend): only a positive
    // count it has not replaced is lowered.
    int32_t countdown = fader.suspendCountdown.load(std::memory_order_relaxed);
    // A failed exchange reloads countdown with the value now stored, so a 0 or -1 written
    // meanwhile ends the loop and is kept. The count falls by frames, not by frames times
    // channels, and stops at 0: with blocks of 512, 1000 becomes 488 and then 0.
    while (countdown > 0)
    {
        const int32_t lowered = frames >= static_cast<uint32_t>(countdown) ? 0 : countdown - static_cast<int32_t>(frames);
        if (fader.suspendCountdown.compare_exchange_weak(countdown, lowered, std::memory_order_relaxed))
            break;
    }
}

// The common case of the ramp, four samples (two frames) at a time: sample i belongs to frame
// i / 2 and takes its gain current + (i / 2) step. The frame numbers are kept as floats, exact
// far beyond any block, so that every gain is the one the scalar form computes.
void RampStereo(const float* input, float* output, int32_t frames, float current, float step)
{
    const int32_t samples = frames * 2;
    const __m128 base = _mm_set1_ps(current);
    const __m128 slope = _mm_set1_ps(step);
    const __m128 four = _mm_set1_ps(4.0f);
    // Both channels of a frame share a frame number, hence the doubled lanes. One pass covers four
    // frames, so both vectors advance by 4.
    __m128 first = _mm_setr_ps(0.0f, 0.0f, 1.0f, 1.0f);
    __m128 second = _mm_setr_ps(2.0f, 2.0f, 3.0f, 3.0f);
    int32_t i = 0;
    for (; i + 8 <= samples; i += 8)
    {
        const __m128 gainA = _mm_add_ps(base, _mm_mul_ps(first, slope));
        const __m128 gainB = _mm_add_ps(base, _mm_mul_ps(second, slope));
        _mm_storeu_ps(output + i, _mm_mul_ps(_mm_loadu_ps(input + i), gainA));
        _mm_storeu_ps(output + i + 4, _mm_mul_ps(_mm_loadu_ps(input + i + 4), gainB));
        first = _mm_add_ps(first, four);
        second = _mm_add_ps(second, four);
    }
    // Handles the up to three frames left over. With 5 frames the vector loop covers samples 0 to
    // 7, and samples 8 and 9 both shift down to frame 4.
    for (; i < samples; ++i)
        output[i] = input[i] * (current + static_cast<float>(i >> 1) * step);
}

// The send's pass: the block passes on while it is added into the buffer with the level of
// sample i, now + i step (a step of 0 at rest), four samples at a time; the sample numbers are
// kept as floats, exact far beyond any block, so that every level is the scalar form's.
void SendInto(const float* input, float* output, float* buffer, int32_t samples, float now, float step)
{
    const __m128 base = _mm_set1_ps(now);
    const __m128 slope = _mm_set1_ps(step);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    int32_t i = 0;
    // The input is loaded before output is stored, which keeps in-place use correct, and the
    // buffer is added to rather than overwritten so that several sends can share it. The loads and
    // stores are the unaligned kind, so no pointer needs 16-byte alignment.
    for (; i + 4 <= samples; i += 4)
    {
        const __m128 x = _mm_loadu_ps(input + i);
        const __m128 level = _mm_add_ps(base, _mm_mul_ps(index, slope));
        _mm_storeu_ps(output + i, x);
        _mm_storeu_ps(buffer + i, _mm_add_ps(_mm_loadu_ps(buffer + i), _mm_mul_ps(x, level)));
        index = _mm_add_ps(index, four);
    }
    for (; i < samples; ++i)
    {
        const float x = input[i];
        output[i] = x;
        buffer[i] += x * (now + static_cast<float>(i) * step);
    }
}

// A fader at rest (its gain reached): the ramp with a step of 0 is this plain gain.
void ApplyGain(const float* input, float* output, size_t samples, float gain)
{
    for (size_t i = 0; i < samples; ++i)
        output[i] = input[i] * gain;
}

// The rows must stay in the order of the DuckVolumeParameter enum, which indexes them. The code
// here relies on the minimum, maximum and default: the defaults seed a new unit and the ranges
// clamp its values during processing. A Ratio minimum above 0 keeps 1 / ratio finite.
const AudioEffectParameterDefinition kDuckVolumeParameters[kDuckParameterCount] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, 0},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, 0},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, 0},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, 0},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0},
    {"Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f, 0},
};

// Gives the fraction of the remaining distance to cover per step, so that after the given number
// of steps about 1% is left: (1 - c)^steps equals the settle level. At 48000 Hz, 0.1 s and 2
// channels that is 9600 steps and a coefficient near 0.00048. A time of 0 gives 1, an immediate
// jump.
float DetectorCoefficient(float rate, float time, float channels)
{
    const float steps = rate * time * channels;
    return steps > 0.0f ? 1.0f - std::pow(kDuckSettleLevel, 1.0f / steps) : 1.0f;
}
} // namespace

void InitFaderMeter(AudioMixerFaderState& state, int32_t sampleRate)
{
    // Keeps the divisions below from dividing by zero. With these values nothing is smoothed or
    // held: a peak or hold drops to the recursion floor as soon as a lower value arrives.
    if (sampleRate <= 0)
    {
        state.rmsCoefficient = 1.0f;
        state.peakFall = 0.0f;
        state.holdDecay = 0.0f;
        state.holdTime = 0;
        return;
    }
    const float rate = static_cast<float>(sampleRate);
    state.rmsCoefficient = SmoothingFactor(0.99f, 0.3f * rate);
    // Applied once per frame, this takes the peak down to a tenth, or 20 dB, in 1.7 seconds.
    state.peakFall = FastPow(0.1f, 1.0f / (1.7f * rate));
    // One second of decay multiplies a hold by 10^-0.5, about 0.316. That is 10 dB for the peak
    // hold, an amplitude, but 5 dB for the RMS hold, which is a power.
    state.holdDecay = FastPow(10.0f, -0.5f / rate);
    // Two seconds counted in frames, for example 96000 at 48000 Hz.
    state.holdTime = static_cast<int32_t>(2.0f * rate);
}

// Applies the gain first, then meters, then updates the suspend envelope; both measurements read
// the output, so they see the level after the fader. The output channel count is used to step
// through the input too, so both must have the same layout.
int32_t FaderProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t, int32_t outputChannels)
{
    const size_t samples = Samples(frames, outputChannels);
    AudioMixerFaderState* fader = state != nullptr ? static_cast<AudioMixerFaderState*>(state->effectData) : nullptr;
    if (fader == nullptr)
    {
        PassOn(input, output, samples);
        return 0;
    }
    // Flags and target are each read once, so a change by the main thread during the block takes
    // effect at the next one.
    const uint32_t flags = fader->flags.load(std::memory_order_relaxed);
    const float target = fader->targetGain.Get();
    // Within 0.001 of unity the block passes untouched and the current gain stays where it was.
    if ((flags & kFaderApplyGain) != 0 && std::fabs(target - 1.0f) >= 0.001f && frames != 0)
    {
        const float current = fader->currentGain;
        // The first frame gets the current gain and the last stops one step short of the target,
        // where the next block starts. Going from 0 to 1 over 4 frames gives 0, 0.25, 0.5 and
        // 0.75.
        const float step = (target - current) / static_cast<float>(frames);
        const int32_t count = static_cast<int32_t>(frames);
        if (current == target)
            ApplyGain(input, output, samples, target);
        else if (outputChannels == 2)
            RampStereo(input, output, count, current, step);
        else
        {
            const size_t n = static_cast<size_t>(outputChannels);
            for (int32_t k = 0; k < count; ++k)
            {
                const float gain = current + static_cast<float>(k) * step;
                const size_t at = static_cast<size_t>(k) * n;
                for (size_t c = 0; c < n; ++c)
                    output[at + c] = input[at + c] * gain;
            }
        }
        // Stored as the exact target, not as a sum of steps, so no rounding error builds up and
        // the equality test above recognises a fader at rest.
        fader->currentGain = target;
    }
    else
        PassOn(input, output, samples);
    if ((flags & kFaderMeasureLevels) != 0)
        Meter(*fader, output, frames, outputChannels);
    if ((flags & kFaderSuspendEnvelope) != 0)
        KeepSuspendEnvelope(*fader, output, frames, outputChannels);
    return 0;
}

// Passes the signal on unchanged and adds a scaled copy to the side-chain buffer, gliding from the
// level the last block reached to the current wet level. Neither this unit nor Receive clears the
// buffer.
int32_t SendProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t)
{
    const size_t samples = Samples(frames, inputChannels);
    AudioMixerEffectMemory* effect = state != nullptr ? static_cast<AudioMixerEffectMemory*>(state->effectData) : nullptr;
    // The test for 0 samples also protects the division that computes the step.
    if (effect == nullptr || state->sideChainBuffer == nullptr || samples == 0)
    {
        PassOn(input, output, samples);
        return 0;
    }
    const float now = effect->sendLevelNow.Get();
    const float wet = effect->wetLevel.Get();
    // The ramp moves per sample, not per frame, so the channels of one frame get slightly
    // different levels while it runs. It spans the whole block even if only part of it fits the
    // buffer.
    const float step = (wet - now) / static_cast<float>(samples);
    // The buffer holds one block of the output format: a longer block sends only what fits.
    const int32_t fits = static_cast<int32_t>(std::min(samples, static_cast<size_t>(state->sideChainSamples)));
    float* buffer = state->sideChainBuffer;
    SendInto(input, output, buffer, fits, now, step);
    PassOn(input + fits, output + fits, samples - static_cast<size_t>(fits));
    effect->sendLevelNow.Set(wet);
    return 0;
}

// Adds the side-chain buffer to the input at unity gain. It needs no effect data of its own;
// without a buffer nothing fits and the whole block is passed on.
int32_t ReceiveProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t)
{
    const size_t samples = Samples(frames, inputChannels);
    const float* buffer = state != nullptr ? state->sideChainBuffer : nullptr;
    const size_t fits = buffer != nullptr ? std::min(samples, static_cast<size_t>(state->sideChainSamples)) : 0;
    for (size_t i = 0; i < fits; ++i)
        output[i] = input[i] + buffer[i];
    PassOn(input + fits, output + fits, samples - fits);
    return 0;
}

// The memory starts zeroed, so gain and frame count begin at 0: the first processed frame works
// out a target at once, and the gain rises to it from silence over 8 frames.
int32_t DuckVolumeCreateCallback(AudioEffectState* state)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(MORIX_CALLOC(kMemAudio, 1, sizeof(DuckVolumeState), 16));
    // Until the mixer sends its values the unit runs on the defaults, not on a ratio of 0.
    for (int32_t i = 0; i < kDuckParameterCount; ++i)
        duck->parameters[i] = kDuckVolumeParameters[i].defaultValue;
    state->effectData = duck;
    return 0;
}

int32_t DuckVolumeReleaseCallback(AudioEffectState* state)
{
    // Clearing the pointer makes a second release do nothing and lets the process callback fall
    // back to passing the signal through.
    if (state != nullptr && state->effectData != nullptr)
    {
        MORIX_FREE(kMemAudio, state->effectData);
        state->effectData = nullptr;
    }
    return 0;
}

// Stores the value as given, since the process callback clamps it when used. An unknown index is
// ignored, and the result is 0 either way.
int32_t DuckVolumeSetFloatParameterCallback(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeState* duck = state != nullptr ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
    if (duck != nullptr && index >= 0 && index < kDuckParameterCount)
        duck->parameters[index] = value;
    return 0;
}

int32_t DuckVolumeGetFloatBufferCallback(AudioEffectState* state, const char*, float* buffer, int32_t count)
{
    const DuckVolumeState* duck = state != nullptr ? static_cast<const DuckVolumeState*>(state->effectData) : nullptr;
    if (duck == nullptr || buffer == nullptr)
        return 0;
    // The envelope is a power and so takes a factor of 10, while the gain is an amplitude and
    // takes 20: a power of 0.01 reads as -20 dB, a gain of 0.5 as about -6 dB. Entries past the
    // second are left untouched.
    if (count > 0)
        buffer[0] = 10.0f * std::log10(duck->levelEnvelope);
    if (count > 1)
        buffer[1] = 20.0f * std::log10(duck->gain);
    return 0;
}

// Follows the power of a key signal, turns it into a gain through a threshold, ratio and knee, and
// applies that gain to the input. The key only steers the gain and is never written to the output.
int32_t DuckVolumeProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels, int32_t)
{
    const size_t samples = Samples(frames, inputChannels);
    DuckVolumeState* duck = state != nullptr ? static_cast<DuckVolumeState*>(state->effectData) : nullptr;
    if (duck == nullptr || inputChannels <= 0)
    {
        PassOn(input, output, samples);
        return 0;
    }
    // Values come from the mixer's data as they are stored: outside the table's ranges (a ratio
    // of 0, a NaN) they would drive the gain to infinity and the mix to NaN for good, so they are
    // used clamped to the ranges.
    float p[kDuckParameterCount];
    for (int32_t i = 0; i < kDuckParameterCount; ++i)
    {
        const float value = duck->parameters[i];
        const AudioEffectParameterDefinition& range = kDuckVolumeParameters[i];
        // The negated comparison is deliberate: every comparison with a NaN is false, so a NaN
        // lands on the minimum, where a plain "value < min" would let it through.
        p[i] = !(value >= range.min) ? range.min : value > range.max ? range.max : value;
    }
    const float rate = static_cast<float>(state->sampleRate);
    const float channels = static_cast<float>(inputChannels);
    // The detector runs once a frame, yet its time constants count samples of every channel.
    const float attack = DetectorCoefficient(rate, p[kDuckAttackTime], channels);
    const float release = DetectorCoefficient(rate, p[kDuckReleaseTime], channels);
    const float makeup = std::pow(10.0f, 0.05f * p[kDuckMakeupGain]);
    // The half converts from power to amplitude. At ratio 2 the slope is -0.25, so a key 10 dB
    // over the threshold (q = 10) gives 10^-0.25, about 0.56 or -5 dB. A ratio below 1 makes the
    // slope positive and raises the gain instead.
    const float slope = (1.0f / p[kDuckRatio] - 1.0f) * 0.5f;
    const float knee = p[kDuckKnee];
    // Chosen so the knee's parabola meets both neighbours: at kneeLow the excess is 0 and the gain
    // is the make-up alone; at kneeHigh it is twice the knee, giving the same gain as q^slope.
    // With a knee of 0 both limits are 1 and the knee branch is never entered, so the substitute
    // divisor of 1 only avoids a division by zero.
    const float kneeCoefficient = slope * 0.025f / (knee > 0.0f ? knee : 1.0f);
    // The inverse of the threshold as a power, so that q is 1 exactly at the threshold. For -10 dB
    // the factor is 10.
    const float thresholdFactor = std::pow(10.0f, -0.1f * p[kDuckThreshold]);
    const float kneeLow = std::pow(10.0f, -0.1f * knee);
    const float kneeHigh = 1.0f / kneeLow;
    const float mix = p[kDuckSidechainMix];
    const float* sideChain = state->sideChainBuffer;
    const size_t sideChainSamples = sideChain != nullptr ? state->sideChainSamples : 0;
    float envelope = duck->levelEnvelope;
    float gain = duck->gain;
    float gainStep = duck->gainStep;
    int32_t untilTarget = duck->framesUntilTarget;
    const size_t n = static_cast<size_t>(inputChannels);
    for (uint32_t k = 0; k < frames; ++k)
    {
        const size_t at = static_cast<size_t>(k) * n;
        // A floor of -110 dB keeps the detected power above 0 even in digital silence.
        float detected = 1e-11f;
        for (size_t c = 0; c < n; ++c)
        {
            const float x = input[at + c];
            // Past the end of the side chain, or without one, the key counts as silence. At a mix
            // of 1 that means no ducking.
            const float s = at + c < sideChainSamples ? sideChain[at + c] : 0.0f;
            const float keyed = x + (s - x) * mix;
            detected = std::max(detected, keyed * keyed);
        }
        envelope += (detected > envelope ? attack : release) * (detected - envelope) + kRecursionFloor;
        // The costly curve is evaluated only every 8th frame, with the gain moving in a straight
        // line between. The count is kept in the state, so this rhythm carries on across block
        // boundaries.
        if (--untilTarget <= 0)
        {
            untilTarget = 8;
            const float q = envelope * thresholdFactor;
            float target;
            if (q < kneeLow)
                target = makeup;
            else if (q < kneeHigh)
            {
                const float over = 10.0f * std::log10(q) + knee;
                target = std::pow(10.0f, kneeCoefficient * over * over) * makeup;
            }
            else
                target = std::pow(q, slope) * makeup;
            // An eighth of the distance from the gain actually reached, so rounding errors are
            // corrected at each new target.
            gainStep = (target - gain) * 0.125f;
        }
        gain += gainStep;
        for (size_t c = 0; c < n; ++c)
            output[at + c] = input[at + c] * gain;
    }
    duck->levelEnvelope = envelope;
    duck->gain = gain;
    duck->gainStep = gainStep;
    duck->framesUntilTarget = untilTarget;
    return 0;
}

AudioEffectDefinition MakeAudioMixerEffectDefinition(AudioMixerBuiltinEffect effect)
{
    AudioEffectDefinition definition;
    // Zeroing first leaves each callback and flag a case does not set as null or 0, and it
    // supplies the terminator that the bounded name copy at the end relies on.
    std::memset(&definition, 0, sizeof(definition));
    definition.structSize = kAudioEffectDefinitionSize;
    definition.parameterStructSize = kAudioEffectParameterDefinitionSize;
    const char* name = "";
    switch (effect)
    {
        case AudioMixerBuiltinEffect::kEmbeddedFader:
            name = "EmbeddedFader";
            definition.process = &FaderProcessCallback;
            break;
        // Both faders run the same callback and differ here only in name; what a fader does
        // depends on the flags in its state.
        case AudioMixerBuiltinEffect::kVUFader:
            name = "VUFader";
            definition.process = &FaderProcessCallback;
            break;
        case AudioMixerBuiltinEffect::kSend:
            name = "Send";
            definition.process = &SendProcessCallback;
            break;
        case AudioMixerBuiltinEffect::kReceive:
            name = "Receive";
            definition.flags = kAudioEffectSideChainTarget;
            definition.process = &ReceiveProcessCallback;
            break;
        case AudioMixerBuiltinEffect::kDuckVolume:
            name = "Duck Volume";
            definition.flags = kAudioEffectSideChainTarget;
            definition.parameterCount = kDuckParameterCount;
            // All Duck Volume definitions share this one constant table. The cast only satisfies
            // the field's type: writing through the pointer would be undefined behaviour.
            definition.parameters = const_cast<AudioEffectParameterDefinition*>(kDuckVolumeParameters);
            definition.create = &DuckVolumeCreateCallback;
            definition.release = &DuckVolumeReleaseCallback;
            definition.process = &DuckVolumeProcessCallback;
            definition.setFloatParameter = &DuckVolumeSetFloatParameterCallback;
            definition.getFloatBuffer = &DuckVolumeGetFloatBufferCallback;
            break;
    }
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    return definition;
}

const AudioEffectParameterDefinition* GetDuckVolumeParameterDefinitions() { return kDuckVolumeParameters; }

// Any slot outside 0 to 7, negative ones included, reads the overall value. The stored figure is a
// power, so 0.25 returns 0.5.
float GetFaderRMSLevel(const AudioMixerFaderState& state, int32_t slot)
{
    if (slot >= 0 && slot < kFaderMeterChannels)
        return std::sqrt(state.channels[slot].rmsPower.Get());
    return std::sqrt(state.overallRMSPower.Get());
}

float GetFaderRMSHoldLevel(const AudioMixerFaderState& state, int32_t slot)
{
    if (slot >= 0 && slot < kFaderMeterChannels)
        return std::sqrt(state.channels[slot].rmsHold.Get());
    return std::sqrt(state.overallRMSHold.Get());
}
} // namespace morix
