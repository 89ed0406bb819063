// The CPU colour conversion of decoded frames.
//
// - VideoYCbCrToRGBA: a 320 x 240 frame's 4:2:0 planes to RGBA through VideoYCbCrConverter's
//   SSSE3 rows, against the same converter's pixel-by-pixel rows (reported: the vector path's
//   gain).
// - VideoYCbCrToRGBALibyuv: the same frame through the vector rows, against libyuv's I420ToABGR
//   (bytes R, G, B, A in memory, BT.601 limited range) on the same planes.

#include <benchmark/benchmark.h>
#include <libyuv/convert_argb.h>

#include <cstdint>
#include <vector>

#include "Modules/Video/Conversion/VideoYCbCrConverter.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

struct Frame
{
    std::vector<uint8_t> y = std::vector<uint8_t>(kWidth * kHeight);
    std::vector<uint8_t> u = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> v = std::vector<uint8_t>(kWidth * kHeight / 4);
    std::vector<uint8_t> rgba = std::vector<uint8_t>(kWidth * kHeight * 4);
    Frame()
    {
        uint32_t state = 12345u;
        for (auto* plane : {&y, &u, &v})
            for (uint8_t& b : *plane)
                b = static_cast<uint8_t>((state = state * 1664525u + 1013904223u) >> 24);
    }
};

Frame& SharedFrame()
{
    static Frame frame;
    return frame;
}

void Convert(benchmark::State& state, bool vector)
{
    Frame& frame = SharedFrame();
    VideoYCbCrConverter converter;
    converter.SetPlanes(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2);
    for (auto _ : state)
    {
        converter.Convert(frame.rgba.data(), kWidth * 4, kWidth, kHeight, vector);
        benchmark::ClobberMemory();
    }
}

void VideoYCbCrToRGBAMorix(benchmark::State& state) { Convert(state, true); }
void VideoYCbCrToRGBAPeer(benchmark::State& state) { Convert(state, false); }
void VideoYCbCrToRGBALibyuvMorix(benchmark::State& state) { Convert(state, true); }

void VideoYCbCrToRGBALibyuvPeer(benchmark::State& state)
{
    Frame& frame = SharedFrame();
    for (auto _ : state)
    {
        libyuv::I420ToABGR(frame.y.data(), kWidth, frame.u.data(), kWidth / 2, frame.v.data(), kWidth / 2, frame.rgba.data(), kWidth * 4,
                           kWidth, kHeight);
        benchmark::ClobberMemory();
    }
}

BENCHMARK(VideoYCbCrToRGBAMorix)->Name("VideoYCbCrToRGBA/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBAPeer)->Name("VideoYCbCrToRGBA/Peer")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBALibyuvMorix)->Name("VideoYCbCrToRGBALibyuv/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(VideoYCbCrToRGBALibyuvPeer)->Name("VideoYCbCrToRGBALibyuv/Peer")->Unit(benchmark::kMicrosecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
