// The mixer asset: its frame update at rest (20 groups, 40 effects; nothing moves, so the figure
// is the walk over the value slots and the checks around it) against a plain loop over the same
// value slots, and the read of a stored 200-group constant through the mixer's blob allocator
// against a binary read of as many plain 32-bit words as its bytes hold.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/mixer/AudioMixerConstantTransfer.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/MixerAssetSupport.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using morix::test::MixerConstantBuilder;

// Groups under the master, each with its volume and pitch and two engine effects of a wet
// level and two parameters; every snapshot holds every slot.
MixerConstantBuilder MixerOf(int32_t groups, int32_t effectsPerGroup)
{
    MixerConstantBuilder builder;
    for (int32_t g = 0; g < groups; ++g)
    {
        const uint32_t group = builder.AddGroup("Group" + std::to_string(g), g == 0 ? -1 : 0, -static_cast<float>(g % 40));
        for (int32_t e = 0; e < effectsPerGroup; ++e)
        {
            const uint32_t effect = builder.AddEffect(5 + e, group);
            builder.AddWetLevel(effect, -3.0f);
            builder.AddEffectParameter(effect, 0.5f);
            builder.AddEffectParameter(effect, 100.0f);
        }
    }
    builder.AddSnapshot("Other");
    builder.AddExposed("Volume", builder.GroupAt(0).volumeIndex);
    return builder;
}

void BM_MixerAssetUpdateAtRest(benchmark::State& state)
{
    morix::AudioManager& audio = morix::GetAudioManager();
    if (!audio.StartSoundSystem(FMOD_OUTPUTTYPE_PULL))
    {
        state.SkipWithError("no sound system");
        return;
    }
    {
        morix::test::MixerAsset asset("Bench", MixerOf(20, 2));
        morix::AudioMixer& mixer = *asset.mixer;
        mixer.SetEnableSuspend(false);
        mixer.Update(0.02f);
        for (auto _ : state)
            mixer.Update(0.02f);
        state.counters["parameters"] = static_cast<double>(mixer.GetRuntime()->parameterCount);
    }
    audio.ShutdownSoundSystem();
}

// The least an update at rest does per slot: take the value, compare it with the one sent, keep it.
void BM_ValueSlotLoopPeer(benchmark::State& state)
{
    const size_t slots = 20 * 2 + 20 * 2 * 3; // volume and pitch, then wet level and two parameters per effect
    std::vector<float> values(slots, -3.0f);
    std::vector<float> sent(slots, -3.0f);
    for (auto _ : state)
    {
        uint32_t changed = 0;
        for (size_t i = 0; i < slots; ++i)
        {
            const float value = values[i];
            changed += value != sent[i] ? 1u : 0u;
            sent[i] = value;
        }
        benchmark::DoNotOptimize(changed);
        benchmark::DoNotOptimize(values.data());
        benchmark::ClobberMemory();
    }
}

morix::dynamic_array<uint8_t> StoredConstant(int32_t groups)
{
    morix::HeapBlobAllocator allocator(morix::kMemAudio);
    morix::AudioMixerConstant* constant = MixerOf(groups, 1).Build(allocator);
    morix::dynamic_array<uint8_t> bytes;
    morix::MemoryStreamCacheWriter cache(bytes);
    morix::BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    write.SetUserData(&allocator);
    write.Transfer(*constant, "m_MixerConstant");
    write.GetCacheWriter().CompleteWriting();
    morix::DestroyAudioMixerConstant(constant, allocator);
    return bytes;
}

void BM_MixerConstantRead200Groups(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = StoredConstant(200);
    morix::HeapBlobAllocator allocator(morix::kMemAudio);
    for (auto _ : state)
    {
        morix::MemoryStreamCacheReader cache(bytes);
        morix::BinaryReadTransfer read;
        read.GetCacheReader().InitRead(cache, 0, bytes.size());
        read.SetUserData(&allocator);
        morix::AudioMixerConstant* constant = morix::ReadAudioMixerConstant(read, allocator, "Bench");
        read.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(constant);
        morix::DestroyAudioMixerConstant(constant, allocator);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_PlainWordsReadPeer(benchmark::State& state)
{
    const morix::dynamic_array<uint8_t> bytes = StoredConstant(200);
    const size_t words = bytes.size() / 4;
    for (auto _ : state)
    {
        morix::MemoryStreamCacheReader cache(bytes);
        morix::BinaryReadTransfer read;
        read.GetCacheReader().InitRead(cache, 0, bytes.size());
        uint32_t sum = 0;
        for (size_t i = 0; i < words; ++i)
        {
            uint32_t word = 0;
            read.Transfer(word, "word");
            sum += word;
        }
        read.GetCacheReader().EndReading();
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL

BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_MixerAssetUpdateAtRest)->Name("MixerAssetUpdate20GroupsAtRest/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_ValueSlotLoopPeer)->Name("MixerAssetUpdate20GroupsAtRest/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_MixerConstantRead200Groups)->Name("MixerConstantRead200Groups/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(MORIX_BENCHMARK_LOCAL::BM_PlainWordsReadPeer)->Name("MixerConstantRead200Groups/Peer")->Unit(benchmark::kMicrosecond);
