// The atlas layout of 1,000 random sizes (PackRectanglesIntoAtlases, one 2048 x 2048 atlas
// after another, in input order) beside stb_rect_pack's skyline packer (stbrp_pack_rects) on the
// same sizes into as many atlases of that size as it needs. The algorithms differ, so each also
// reports its fill: the sizes' area over that of the atlases it opened.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include <stb_rect_pack.h>

#include "Runtime/GraphicsAssets/Textures/TextureAtlasPacking.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int32_t kSizeCount = 1000;
constexpr int32_t kAtlasSide = 2048;

const std::vector<Vector2f>& RandomSizes()
{
    static const std::vector<Vector2f> sizes = [] {
        std::mt19937 random(185);
        std::vector<Vector2f> made;
        for (int32_t i = 0; i < kSizeCount; ++i)
            made.emplace_back(float(8 + random() % 120), float(8 + random() % 120));
        return made;
    }();
    return sizes;
}

double SizesArea()
{
    double area = 0.0;
    for (const Vector2f& size : RandomSizes())
        area += double(size.x) * double(size.y);
    return area;
}

void PackRectanglesMorix(benchmark::State& state)
{
    std::vector<Vector2f> sizes;
    dynamic_array<Vector2f> positions(kMemTempAlloc);
    dynamic_array<int32_t> pages(kMemTempAlloc);
    int32_t atlases = 0;
    for (auto _ : state)
    {
        sizes = RandomSizes();
        const bool packed =
            PackRectanglesIntoAtlases(sizes.data(), kSizeCount, kAtlasSide, kAtlasSide, positions, pages, atlases, 0.0f, nullptr);
        benchmark::DoNotOptimize(packed);
        benchmark::DoNotOptimize(positions.data());
    }
    state.counters["atlases"] = atlases;
    state.counters["fill"] = SizesArea() / (double(atlases) * kAtlasSide * kAtlasSide);
}

void PackRectanglesPeer(benchmark::State& state)
{
    std::vector<stbrp_rect> rects(kSizeCount);
    std::vector<stbrp_node> nodes(kAtlasSide);
    int32_t atlases = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kSizeCount; ++i)
        {
            rects[size_t(i)].id = i;
            rects[size_t(i)].w = int(RandomSizes()[size_t(i)].x);
            rects[size_t(i)].h = int(RandomSizes()[size_t(i)].y);
            rects[size_t(i)].was_packed = 0;
        }
        // One atlas after another, each taking what is left.
        atlases = 0;
        std::vector<stbrp_rect> left = rects;
        while (!left.empty() && atlases < kSizeCount)
        {
            stbrp_context context;
            stbrp_init_target(&context, kAtlasSide, kAtlasSide, nodes.data(), int(nodes.size()));
            stbrp_pack_rects(&context, left.data(), int(left.size()));
            ++atlases;
            std::vector<stbrp_rect> rest;
            for (const stbrp_rect& rect : left)
                if (!rect.was_packed)
                    rest.push_back(rect);
            left.swap(rest);
        }
        benchmark::DoNotOptimize(left.data());
    }
    state.counters["atlases"] = atlases;
    state.counters["fill"] = SizesArea() / (double(atlases) * kAtlasSide * kAtlasSide);
}
} // namespace

BENCHMARK(PackRectanglesMorix)->Name("PackRectanglesIntoAtlases/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(PackRectanglesPeer)->Name("PackRectanglesIntoAtlases/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
