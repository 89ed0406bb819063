// The mixer runtime: the frame's update of a mixer of 32 groups at rest (every parameter
// compared, none sent: the time per parameter is the figure), the fast decibel conversion
// against powf, and the fader's gain and the send's copy into its side-chain buffer on a
// 1024-frame stereo block, ramping (a new level every block) and at rest, each against a plain
// gain loop over the same block.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::test::BuiltMixerConstant;
using morix::test::MixerConstantBuilder;

constexpr uint32_t kFrames = 1024;
constexpr int32_t kChannels = 2;

// 32 groups, each with its volume and pitch and two engine effects of a wet level and two
// parameters.
MixerConstantBuilder MixerOf32Groups()
{
    MixerConstantBuilder builder;
    for (int32_t g = 0; g < 32; ++g)
    {
        // Group 0 has parent -1 and is the root; the other 31 hang directly below it. Levels step
        // down from 0 to -31. The returned index ties the effects to their group, so the group is
        // added first.
        const uint32_t group = builder.AddGroup("Group" + std::to_string(g), g == 0 ? -1 : 0, -static_cast<float>(g));
        for (int e = 0; e < 2; ++e)
        {
            const uint32_t effect = builder.AddEffect(5 + e, group);
            builder.AddWetLevel(effect, -3.0f);
            builder.AddEffectParameter(effect, 0.5f);
            builder.AddEffectParameter(effect, 100.0f);
        }
    }
    return builder;
}

void BM_MixerUpdateAtRest(benchmark::State& state)
{
    morix::AudioManager& audio = morix::GetAudioManager();
    if (!audio.StartSoundSystem(FMOD_OUTPUTTYPE_PULL))
    {
        state.SkipWithError("no sound system");
        return;
    }
    {
        // The inner scope ends the constant's life before the sound system shuts down. The mixer
        // memory is made from this constant and its allocator, so it must be destroyed before the
        // scope closes.
        BuiltMixerConstant constant(MixerOf32Groups());
        morix::AudioMixerMemory* memory = morix::CreateAudioMixerMemory(*constant, audio.GetFMODSystem(), constant.Allocator(), 0, false);
        // One update ahead of the timing takes the work of a first frame out of the loop, which
        // then repeats the same step with nothing changed in between.
        morix::UpdateAudioMixer(*constant, *memory, audio.GetFMODSystem(), 0.02f, 0.0f);
        for (auto _ : state)
            morix::UpdateAudioMixer(*constant, *memory, audio.GetFMODSystem(), 0.02f, 0.0f);
        const double parameters = static_cast<double>(memory->parameterCount);
        state.counters["parameters"] = parameters;
        // A rate divided by time and then inverted gives time per parameter. With 256 parameters,
        // 1000 iterations and 256 microseconds in total, that is 256 us / 256000 = 1 ns. The value
        // is in seconds, and iterations() is complete only after the loop.
        state.counters["ns_per_parameter"] = benchmark::Counter(parameters * static_cast<double>(state.iterations()),
                                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
        morix::DestroyAudioMixerMemory(memory, *constant, audio.GetFMODSystem(), constant.Allocator());
    }
    audio.ShutdownSoundSystem();
}

// An even sweep from -80 dB up to just under +20 dB in steps of 100 / 1024, about 0.098 dB; the
// last value is about 19.9. Both conversions get this same input.
std::vector<float> Decibels()
{
    std::vector<float> values(1024);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = -80.0f + 100.0f * static_cast<float>(i) / static_cast<float>(values.size());
    return values;
}

void BM_DecibelsMorix(benchmark::State& state)
{
    const std::vector<float> decibels = Decibels();
    std::vector<float> linear(decibels.size());
    for (auto _ : state)
    {
        // The whole table is converted in each iteration, so the reported time is for 1024 values,
        // not for one.
        for (size_t i = 0; i < decibels.size(); ++i)
            linear[i] = morix::FastDecibelToLinear(decibels[i]);
        benchmark::DoNotOptimize(linear.data());
        benchmark::ClobberMemory();
    }
}

void BM_DecibelsPeer(benchmark::State& state)
{
    const std::vector<float> decibels = Decibels();
    std::vector<float> linear(decibels.size());
    for (auto _ : state)
    {
        // The exact form of the conversion, 10 to the power dB / 20: -20 dB gives powf(10, -1) =
        // 0.1.
        for (size_t i = 0; i < decibels.size(); ++i)
            linear[i] = powf(10.0f, decibels[i] * 0.05f);
        benchmark::DoNotOptimize(linear.data());
        // Together with the escaped pointer above, this makes the compiler treat the output as
        // read, so the stores of each pass must really happen.
        benchmark::ClobberMemory();
    }
}

// A sine taken over the interleaved index, so neighbouring left and right samples differ slightly.
// The block has 1024 x 2 = 2048 floats.
std::vector<float> Block()
{
    std::vector<float> block(kFrames * kChannels);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = std::sin(0.01f * static_cast<float>(i));
    return block;
}

// The fader moving between two gains (a ramp on every block) or at rest on one, no meters.
void BM_FaderBlockMorix(benchmark::State& state)
{
    std::vector<float> input = Block();
    std::vector<float> output(input.size());
    morix::AudioMixerFaderState fader;
    // The flag and the target gain are all that is set up by hand; the callback is then called
    // directly with the state in effectData, without a sound system.
    fader.SetFlag(morix::kFaderApplyGain);
    morix::AudioEffectState effect = {};
    effect.effectData = &fader;
    const bool ramp = state.range(0) != 0;
    bool high = false;
    for (auto _ : state)
    {
        fader.targetGain.Set(high ? 0.75f : 0.25f);
        // With argument 1 the target goes 0.25, 0.75, 0.25 and so on, a new one for every block.
        // With argument 0 it stays at 0.25.
        high = ramp ? !high : high;
        morix::FaderProcessCallback(&effect, input.data(), output.data(), kFrames, kChannels, kChannels);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}

void BM_SendBlockMorix(benchmark::State& state)
{
    std::vector<float> input = Block();
    std::vector<float> output(input.size());
    std::vector<float> buffer(input.size());
    morix::AudioMixerEffectMemory send;
    morix::AudioEffectState effect = {};
    effect.effectData = &send;
    effect.sideChainBuffer = buffer.data();
    // The count is in floats over both channels, 2048, not in frames.
    effect.sideChainSamples = static_cast<uint32_t>(buffer.size());
    const bool ramp = state.range(0) != 0;
    bool high = false;
    for (auto _ : state)
    {
        send.wetLevel.Set(high ? 0.75f : 0.25f);
        high = ramp ? !high : high;
        morix::SendProcessCallback(&effect, input.data(), output.data(), kFrames, kChannels, kChannels);
        // The side-chain buffer is the result being measured, so it is the one kept alive here.
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}

// The plain loop both are measured against: one gain over the block.
void BM_GainLoopPeer(benchmark::State& state)
{
    std::vector<float> input = Block();
    std::vector<float> output(input.size());
    float gain = 0.25f;
    for (auto _ : state)
    {
        for (size_t i = 0; i < input.size(); ++i)
            output[i] = input[i] * gain;
        // Swaps between 0.25 and 0.75, both exact in float, so the gain never drifts. It changes
        // between blocks but is constant within one, so there is no ramp inside the loop.
        gain = 1.0f - gain;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_MixerUpdateAtRest)->Name("MixerUpdate32GroupsAtRest")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DecibelsMorix)->Name("MixerFastDecibels1024/Morix");
BENCHMARK(BM_DecibelsPeer)->Name("MixerFastDecibels1024/Peer");
// The argument selects the mode: 1 ramps, 0 rests. The peer has no such mode, so the same gain
// loop is registered again under each name to give every figure its counterpart.
BENCHMARK(BM_FaderBlockMorix)->Name("MixerFaderStereoBlockRamp/Morix")->Arg(1);
BENCHMARK(BM_GainLoopPeer)->Name("MixerFaderStereoBlockRamp/Peer");
BENCHMARK(BM_FaderBlockMorix)->Name("MixerFaderStereoBlockAtRest/Morix")->Arg(0);
BENCHMARK(BM_GainLoopPeer)->Name("MixerFaderStereoBlockAtRest/Peer");
BENCHMARK(BM_SendBlockMorix)->Name("MixerSendStereoBlockRamp/Morix")->Arg(1);
BENCHMARK(BM_GainLoopPeer)->Name("MixerSendStereoBlockRamp/Peer");
BENCHMARK(BM_SendBlockMorix)->Name("MixerSendStereoBlockAtRest/Morix")->Arg(0);
BENCHMARK(BM_GainLoopPeer)->Name("MixerSendStereoBlockAtRest/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
