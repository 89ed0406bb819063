// The halo geometry of 10000 halos in batches of 64 (the fade near the camera and the strip of
// 21 vertices each, on one thread) beside a memcpy of the same 10000 × 504 bytes, the physical
// limit of writing them. The ratio is what building the vertices costs over storing them.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "Runtime/Rendering/Halos/HaloManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr uint32_t kHaloCount = 10000;
constexpr size_t kHaloBytes = sizeof(HaloVertex) * kHaloVerticesPerHalo;

// Halos spread in front of the camera; every eighth close enough to fade.
std::vector<HaloBatch> MakeBatches()
{
    std::vector<HaloBatch> batches((kHaloCount + kHaloBatchCapacity - 1) / kHaloBatchCapacity);
    for (uint32_t i = 0; i < kHaloCount; ++i)
    {
        HaloBatch& batch = batches[i / kHaloBatchCapacity];
        HaloRecord& halo = batch.halos[batch.count++];
        halo.size = 0.5f + float(i % 5) * 0.25f;
        halo.viewPosition = Vector3f(float(i % 97) - 48.0f, float(i % 31) - 15.0f, i % 8 == 0 ? -1.5f * halo.size : -20.0f - float(i % 50));
        halo.color = ColorRGBA32(uint8_t(i), uint8_t(i * 3), uint8_t(i * 7), 255);
    }
    return batches;
}

void FillHaloGeometryMorix(benchmark::State& state)
{
    const std::vector<HaloBatch> batches = MakeBatches();
    std::vector<HaloVertex> out(size_t(kHaloCount) * kHaloVerticesPerHalo);
    for (auto _ : state)
    {
        HaloVertex* at = out.data();
        for (const HaloBatch& batch : batches)
        {
            FillHaloGeometry(batch, at);
            at += size_t(batch.count) * kHaloVerticesPerHalo;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kHaloCount * kHaloBytes));
}

void FillHaloGeometryPeer(benchmark::State& state)
{
    std::vector<uint8_t> source(kHaloCount * kHaloBytes, 0x5A);
    std::vector<uint8_t> out(source.size());
    for (auto _ : state)
    {
        std::memcpy(out.data(), source.data(), source.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
} // namespace

BENCHMARK(FillHaloGeometryMorix)->Name("BM_FillHaloGeometry/Morix");
BENCHMARK(FillHaloGeometryPeer)->Name("BM_FillHaloGeometry/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
