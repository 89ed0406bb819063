// The video audio provider's fill of 1024 stereo frames from its ring with the producer's write
// of them (a pause of the timer per round would cost more than the fill), against two memcpys
// of the same 8 KB (into a buffer and out of it); and the sample ring's write of 1024 stereo
// frames alone (the reader's room given back with one store) against one memcpy of the 8 KB.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Modules/Audio/Public/AudioSampleRing.h"
#include "Modules/Audio/Public/VideoAudioProvider.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kFrames = 1024;

std::vector<float> Frames()
{
    std::vector<float> frames(kFrames * 2);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = 0.5f * std::sin(0.01f * static_cast<float>(i));
    return frames;
}

void BM_VideoAudioProviderFill(benchmark::State& state)
{
    VideoAudioProvider provider(2, 48000);
    const std::vector<float> frames = Frames();
    std::vector<float> out(kFrames * 2);
    // Two blocks buffered, so that every fill is a plain read (no fade, no underrun).
    provider.Write(frames.data(), kFrames);
    provider.Write(frames.data(), kFrames);
    provider.Fill(out.data(), kFrames * 2);
    for (auto _ : state)
    {
        provider.Write(frames.data(), kFrames);
        provider.Fill(out.data(), kFrames * 2);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_VideoAudioProviderFill)->Name("VideoAudioProviderFill1024/Morix");

void BM_VideoAudioProviderFillPeerMemcpy(benchmark::State& state)
{
    const std::vector<float> frames = Frames();
    std::vector<float> ring(kFrames * 2);
    std::vector<float> out(kFrames * 2);
    for (auto _ : state)
    {
        std::memcpy(ring.data(), frames.data(), frames.size() * sizeof(float));
        benchmark::ClobberMemory();
        std::memcpy(out.data(), ring.data(), ring.size() * sizeof(float));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VideoAudioProviderFillPeerMemcpy)->Name("VideoAudioProviderFill1024/Peer");

void BM_AudioSampleRingWrite(benchmark::State& state)
{
    AudioSampleRing ring;
    if (!ring.Allocate(AudioSampleRing::CapacityFor(2, 48000), kMemAudio))
    {
        state.SkipWithError("no ring");
        return;
    }
    const std::vector<float> frames = Frames();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(ring.Write(frames.data(), kFrames * 2, 2));
        benchmark::ClobberMemory();
        // The reader's side: everything consumed.
        ring.read.store(ring.write.load(std::memory_order_relaxed), std::memory_order_release);
    }
}
BENCHMARK(BM_AudioSampleRingWrite)->Name("AudioSampleRingWrite1024/Morix");

void BM_AudioSampleRingWritePeerMemcpy(benchmark::State& state)
{
    const std::vector<float> frames = Frames();
    std::vector<float> buffer(kFrames * 2);
    for (auto _ : state)
    {
        std::memcpy(buffer.data(), frames.data(), frames.size() * sizeof(float));
        benchmark::DoNotOptimize(buffer.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AudioSampleRingWritePeerMemcpy)->Name("AudioSampleRingWrite1024/Peer");
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
