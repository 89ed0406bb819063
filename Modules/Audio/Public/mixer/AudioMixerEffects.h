#pragma once
// The mixer's own effect units, written as native audio effect definitions: "EmbeddedFader" and
// "VUFader" (a gain ramp that also meters levels and keeps the envelope of the suspend watch),
// "Send" (adds its signal into a side-chain buffer), "Receive" (mixes that buffer back in) and
// "Duck Volume" (a compressor keyed by the buffer). Also the meter set-up and the readout of a
// fader state's levels.
//
// Threads. The process callbacks run on the mixer thread; they allocate and lock nothing. The
// main thread writes a fader's target gain and flags and an effect's wet level as single
// relaxed 32-bit stores; the units pick them up at the start of their next block. The meters
// are read by the main thread while the unit updates them (relaxed loads of whole values).

#include <atomic>
#include <cstdint>

#include "Modules/Audio/Public/AudioEffectDefinition.h"

namespace morix
{
enum AudioMixerFaderFlags : uint32_t
{
    kFaderApplyGain = 1,
    kFaderMeasureLevels = 2,
    kFaderSuspendEnvelope = 4,
};

// A float shared between the mixer thread and the main thread without a lock.
struct SharedFloat
{
    std::atomic<float> value{0.0f};
    float Get() const { return value.load(std::memory_order_relaxed); }
    void Set(float v) { value.store(v, std::memory_order_relaxed); }
};

struct AudioMixerChannelMeter
{
    SharedFloat peak;
    SharedFloat peakHold;
    SharedFloat rmsPower;
    SharedFloat rmsHold;
    int32_t peakHoldCountdown = 0;
    int32_t rmsHoldCountdown = 0;
};

inline constexpr int32_t kFaderMeterChannels = 8;

struct AudioMixerFaderState
{
    SharedFloat targetGain;
    float currentGain = 0.0f;
    float rmsCoefficient = 0.0f;
    float peakFall = 0.0f;
    float holdDecay = 0.0f;
    SharedFloat levelEnvelope;
    int32_t holdTime = 0;
    std::atomic<uint32_t> flags{0}; // AudioMixerFaderFlags
    // Samples still to process before the mixer may be suspended; -1 once suspended.
    std::atomic<int32_t> suspendCountdown{0};
    AudioMixerChannelMeter channels[kFaderMeterChannels];
    SharedFloat overallPeak;
    SharedFloat overallPeakHold;
    SharedFloat overallRMSPower;
    SharedFloat overallRMSHold;

    bool HasFlag(uint32_t flag) const { return (flags.load(std::memory_order_relaxed) & flag) != 0; }
    void SetFlag(uint32_t flag) { flags.fetch_or(flag, std::memory_order_relaxed); }
    void ClearFlag(uint32_t flag) { flags.fetch_and(~flag, std::memory_order_relaxed); }
};

// One effect of a mixer as its unit and the update see it.
struct AudioMixerEffectMemory
{
    FMOD::DSP* unit = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    SharedFloat wetLevel;     // linear; a send's send level
    SharedFloat sendLevelNow; // a send's level reached by its last block
    float* sideChainBuffer = nullptr;
    uint32_t sideChainSamples = 0; // the buffer's length in floats
};

enum DuckVolumeParameter : int32_t
{
    kDuckThreshold,
    kDuckRatio,
    kDuckAttackTime,
    kDuckReleaseTime,
    kDuckMakeupGain,
    kDuckKnee,
    kDuckSidechainMix,
    kDuckParameterCount
};

struct DuckVolumeState
{
    float levelEnvelope;
    float gain;
    float gainStep;
    float parameters[kDuckParameterCount];
    int32_t framesUntilTarget;
};

// The meter coefficients and hold time for rate; a rate of 0 or less gives an RMS coefficient
// of 1 and a peak fall of 0.
void InitFaderMeter(AudioMixerFaderState& state, int32_t sampleRate);

int32_t FaderProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
                             int32_t outputChannels);
int32_t SendProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
                            int32_t outputChannels);
int32_t ReceiveProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
                               int32_t outputChannels);
int32_t DuckVolumeProcessCallback(AudioEffectState* state, float* input, float* output, uint32_t frames, int32_t inputChannels,
                                  int32_t outputChannels);
int32_t DuckVolumeCreateCallback(AudioEffectState* state);
int32_t DuckVolumeReleaseCallback(AudioEffectState* state);
int32_t DuckVolumeSetFloatParameterCallback(AudioEffectState* state, int32_t index, float value);
int32_t DuckVolumeGetFloatBufferCallback(AudioEffectState* state, const char* name, float* buffer, int32_t count);

enum class AudioMixerBuiltinEffect : uint8_t
{
    kEmbeddedFader,
    kVUFader,
    kSend,
    kReceive,
    kDuckVolume,
};

// The definition of a built-in effect, made afresh for one instantiation.
AudioEffectDefinition MakeAudioMixerEffectDefinition(AudioMixerBuiltinEffect effect);
// Duck Volume's seven parameter records.
const AudioEffectParameterDefinition* GetDuckVolumeParameterDefinitions();

// The square root of slot's RMS power or RMS hold (slots 0 to 7 the channels, 8 overall).
float GetFaderRMSLevel(const AudioMixerFaderState& state, int32_t slot);
float GetFaderRMSHoldLevel(const AudioMixerFaderState& state, int32_t slot);
} // namespace morix
