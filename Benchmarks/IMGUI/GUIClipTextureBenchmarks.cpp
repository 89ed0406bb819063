// BM_GUIClipTextureRect100000: the GUI clip texture rect set 100,000 times, as styles set it
// around every background, content and selection. The engine records the rect, builds the clip
// matrix and stores it as the device's built-in value (no device in this program: the store is
// skipped, so the figure is the record and the matrix). The peer writes the same matrix values
// into a plain array; the ratio is what the call, the rect record and the matrix class cost.

#include <benchmark/benchmark.h>

#include "Foundation/Math/Rect.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

constexpr int kRects = 100000;

Rectf RectOf(int i) { return Rectf(static_cast<float>(i & 31), static_cast<float>(i & 15), 100.0f + static_cast<float>(i & 7), 40.0f); }

void GUIClipTextureRectMorix(benchmark::State& state)
{
    const Rectf before = GetGUIClipTextureRect();
    for (auto _ : state)
    {
        for (int i = 0; i < kRects; ++i)
            SetGUIClipTextureRect(RectOf(i));
        benchmark::DoNotOptimize(GetGUIClipTextureRect());
    }
    SetGUIClipTextureRect(before);
}

void GUIClipTextureRectPeer(benchmark::State& state)
{
    float matrix[16] = {};
    float recorded[4] = {};
    for (auto _ : state)
    {
        for (int i = 0; i < kRects; ++i)
        {
            const Rectf r = RectOf(i);
            recorded[0] = r.x;
            recorded[1] = r.y;
            recorded[2] = r.width;
            recorded[3] = r.height;
            const float sx = r.width > 0.0f ? 0.875f / r.width : 1.0e30f;
            const float sy = r.height > 0.0f ? 0.875f / r.height : 1.0e30f;
            for (float& value : matrix)
                value = 0.0f;
            matrix[0] = sx;
            matrix[5] = sy;
            matrix[12] = 0.0625f - r.x * sx;
            matrix[13] = 0.0625f - r.y * sy;
            matrix[14] = 1.0f;
            matrix[15] = 1.0f;
            benchmark::DoNotOptimize(matrix);
        }
        benchmark::DoNotOptimize(recorded);
    }
}
} // namespace

BENCHMARK(GUIClipTextureRectMorix)->Name("BM_GUIClipTextureRect100000/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(GUIClipTextureRectPeer)->Name("BM_GUIClipTextureRect100000/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
