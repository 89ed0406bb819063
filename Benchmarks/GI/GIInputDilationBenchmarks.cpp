// The GI input images' dilation and halving of a 512 x 512 albedo image (one pass of each, as
// the hand-over makes them), against a plain loop of the same arithmetic over a copy of the
// image: the engine path's cost over the arithmetic itself is its buffers and chart test.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "Runtime/GI/Enlighten/GIInputDilation.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/GraphicsFormats/Image/ImageBuffer.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
constexpr int32_t kSize = 512;

// Charts of covered texels with gaps between them, as a rendered albedo image has.
std::vector<uint8_t> AlbedoImage()
{
    std::vector<uint8_t> texels(size_t(kSize) * kSize * 4, 0);
    std::mt19937 random(512);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
        {
            uint8_t* texel = &texels[(size_t(y) * kSize + size_t(x)) * 4];
            if ((x % 16) < 13 && (y % 16) < 13)
            {
                for (int c = 0; c < 3; ++c)
                    texel[c] = uint8_t(byte(random));
                texel[3] = 255;
            }
        }
    return texels;
}

void BM_GIInputDilationMorix(benchmark::State& state)
{
    std::vector<uint8_t> image = AlbedoImage();
    std::vector<uint8_t> result(size_t(kSize / 2) * (kSize / 2) * 4);
    morix::ImageBuffer source;
    source.InitView(kSize, kSize, kSize * 4, morix::kTexFormatRGBA32, image.data());
    for (auto _ : state)
    {
        morix::DilateAndDownsampleAlbedo(source, 1, 1, result.data(), nullptr);
        benchmark::DoNotOptimize(result.data());
    }
}

// The same dilation and halving written out as plain loops over a copy, of a size known at run
// time only, as the engine's is.
void BM_GIInputDilationPeer(benchmark::State& state)
{
    const int32_t kSize = int32_t(state.range(0));
    const std::vector<uint8_t> image = AlbedoImage();
    std::vector<uint8_t> current(image.size()), other(image.size()), result(size_t(kSize / 2) * (kSize / 2) * 4);
    for (auto _ : state)
    {
        memcpy(current.data(), image.data(), image.size());
        memset(other.data(), 0, other.size());
        for (int32_t y = 0; y < kSize; ++y)
            for (int32_t x = 0; x < kSize; ++x)
            {
                const size_t i = (size_t(y) * kSize + size_t(x)) * 4;
                if (current[i + 3] != 0)
                {
                    memcpy(&other[i], &current[i], 4);
                    continue;
                }
                float n = 0.0f, weight = 0.0f, sums[3] = {0.0f, 0.0f, 0.0f};
                for (int32_t ny = y - 1; ny <= y + 1; ++ny)
                    for (int32_t nx = x - 1; nx <= x + 1; ++nx)
                    {
                        if (nx < 0 || ny < 0 || nx >= kSize || ny >= kSize)
                            continue;
                        const uint8_t* t = &current[(size_t(ny) * kSize + size_t(nx)) * 4];
                        if (t[3] == 0)
                            continue;
                        const float w = float(t[3]) / 255.0f;
                        n += 1.0f;
                        weight += w;
                        for (int c = 0; c < 3; ++c)
                            sums[c] += (float(t[c]) / 255.0f) * w;
                    }
                if (n > 0.5f)
                {
                    for (int c = 0; c < 3; ++c)
                        other[i + size_t(c)] = uint8_t(sums[c] * (1.0f / weight) * 255.0f);
                    other[i + 3] = uint8_t(weight * (1.0f / n) * 255.0f);
                }
            }
        for (int32_t y = 0; y < kSize / 2; ++y)
            for (int32_t x = 0; x < kSize / 2; ++x)
                for (int k = 0; k < 4; ++k)
                {
                    const size_t a = (size_t(2 * y) * kSize + size_t(2 * x)) * 4 + size_t(k);
                    other[(size_t(y) * (kSize / 2) + size_t(x)) * 4 + size_t(k)] =
                        uint8_t((uint32_t(other[a]) + other[a + 4] + other[a + kSize * 4] + other[a + kSize * 4 + 4]) >> 2);
                }
        memcpy(result.data(), other.data(), result.size());
        benchmark::DoNotOptimize(result.data());
    }
}
} // namespace

BENCHMARK(BM_GIInputDilationMorix)->Name("BM_GIInputDilation512/Morix")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GIInputDilationPeer)->Name("BM_GIInputDilation512/Peer")->Arg(kSize)->Unit(benchmark::kMillisecond);
} // namespace MORIX_BENCHMARK_LOCAL
