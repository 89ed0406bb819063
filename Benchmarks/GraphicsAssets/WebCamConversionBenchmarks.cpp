// A camera frame's conversion: one 1280 x 720 YUYV frame into the camera texture's ARGB32
// buffer with the video textures' integer tables (rows bottom-up, as the texture stores them),
// against libyuv's YUY2ToARGB over the same frame (its vector code and its own BT.601 constants;
// the ratio is what the table look-ups cost against it). A paired row: vs_peer, cores, load.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdint>
#include <random>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"
#include "Benchmarks/Support/BenchmarkPairedRows.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

void WebCamYUYVToARGB1280x720(benchmark::State& state)
{
    std::vector<uint8_t> frame(static_cast<size_t>(kWidth) * kHeight * 2);
    std::mt19937 random(7);
    for (uint8_t& byte : frame)
        byte = static_cast<uint8_t>(random());
    std::vector<uint8_t> engine(static_cast<size_t>(kWidth) * kHeight * 4);
    std::vector<uint8_t> peer(engine.size());
    GetVideoYCbCrTables();
    bench::RunPairedRow(
        state,
        [&] {
            ConvertYUYVToARGB(frame.data(), kWidth * 2, kWidth, kHeight, engine.data());
            benchmark::DoNotOptimize(engine.data());
            benchmark::ClobberMemory();
        },
        [&] {
            // A negative height writes the rows bottom-up, as the engine does.
            libyuv::YUY2ToARGB(frame.data(), kWidth * 2, peer.data(), kWidth * 4, kWidth, -kHeight);
            benchmark::DoNotOptimize(peer.data());
            benchmark::ClobberMemory();
        });
}
} // namespace

BENCHMARK(WebCamYUYVToARGB1280x720)->Name("WebCamYUYVToARGB1280x720")->Unit(benchmark::kMillisecond)->UseManualTime();
} // namespace MORIX_BENCHMARK_LOCAL
